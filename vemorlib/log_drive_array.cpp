// Array creation from a logical drive: the array record, the pairing of
// drives into mirrors for RAID-10 (each mirror across two channels where
// the drives allow it), the new array's host drive and its capacity.
#include <vemorlib/array_drive.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <array>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

#include "drive_common.h"

namespace {

namespace ar = rqdx::arrayrecord;

constexpr int kLevelRaid4 = 4;
constexpr int kLevelRaid10 = 10;
// Travels inside the level argument. SendCreateArray strips it before using the level, so 0x8A
// asks for RAID 10 (0x0A) with the destructive flag set in the record.
constexpr int kDestructiveBuild = 0x80;
// Channels the RAID-10 pairing sorts drives by.
constexpr int kPairingChannels = 19;
// Width of the mask ChannelSet returns. A channel outside 0 to 31 is left out, because shifting a
// 32-bit value by 32 or more is undefined.
constexpr int kChannelBits = 32;

// Writes only these three fields, so other bytes of the entry keep what the record held.
// SendCreateArray relies on overwriting: it fills all entries first and then replaces the ones it
// uses.
void PutEntry(std::uint8_t* record, std::size_t i, std::uint32_t identification, std::uint8_t drive,
              std::uint8_t state) {
    std::uint8_t* e = record + ar::entryAt(i);
    le::put32(e, ar::entry::kIdentification, identification);
    le::put8(e, ar::entry::kDrive, drive);
    le::put8(e, ar::entry::kState, state);
}

struct Pair {
    int master;
    int partner;
};

}  // namespace

// Gives one bit per channel that carries a member disk: disks on channels 0 and 3 give 0x9. An
// index outside the list gives 0, which callers see as sharing no channel with anything.
std::uint32_t CLogDrive::ChannelSet(int ldIndex) const {
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    const KRXArray<CPhysDrive>& disks = controller_->GetPhysDrives();
    if (ldIndex < 0 || ldIndex >= drives.Count()) return 0;
    std::uint32_t set = 0;
    for (int d : drives[ldIndex].GetDisks())
        if (d >= 0 && d < disks.Count()) {
            const int channel = disks[d].GetChannelIndex();
            if (channel >= 0 && channel < kChannelBits) set |= 1u << channel;
        }
    return set;
}

// True only when every two components of the mirror have a channel in common; a single disjoint
// pair makes it false. A mirror with fewer than two components has no pair to test and also gives
// true, while a drive without a valid mirror gives false.
bool CLogDrive::ComponentsShareChannel(int ldIndex) const {
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    const KRXArray<CMirrorDrive>& mirrors = controller_->GetMirrorDrives();
    if (ldIndex < 0 || ldIndex >= drives.Count()) return false;
    const int m = drives[ldIndex].GetMirrorIndex();
    if (m < 0 || m >= mirrors.Count()) return false;
    const KRXArray<int>& components = mirrors[m].GetMembers();
    for (int a = 0; a < components.Count(); ++a)
        for (int b = a + 1; b < components.Count(); ++b)
            if ((ChannelSet(components[a]) & ChannelSet(components[b])) == 0) return false;
    return true;
}

// The pairs hold positions in the drives argument, not logical drive indexes. Returns -1 for bad
// arguments, for a position outside the list, or for a drive used twice; otherwise the number of
// pairs whose halves overlap in ChannelSet.
int CLogDrive::CountSameChannelPairs(const std::uint8_t (*pairs)[2], int pairCount,
                                     const KRXArray<int>& drives) const {
    if (!controller_ || pairCount < 0 || (pairCount > 0 && !pairs)) return -1;
    std::vector<int> uses(static_cast<std::size_t>(drives.Count()), 0);
    for (int p = 0; p < pairCount; ++p)
        for (std::uint8_t position : pairs[p]) {
            // The range test has to come first, since uses has exactly one slot per entry of
            // drives.
            if (position >= drives.Count() || ++uses[position] > 1) return -1;
        }
    int same = 0;
    for (int p = 0; p < pairCount; ++p)
        if (ChannelSet(drives[pairs[p][0]]) & ChannelSet(drives[pairs[p][1]])) ++same;
    return same;
}

// Turns pending_ from a list of chosen drives into a list of RAID-10 components, one per mirror.
// Drives without a mirror are paired and linked here, and existing mirrors are carried over. The
// redundant result drops to 0 as soon as one mirror has its halves on the same channel.
bool CLogDrive::BuildMirrorPairs(int* redundantOut) {
    KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    const KRXArray<CPhysDrive>& disks = controller_->GetPhysDrives();
    const int own = OwnIndex();
    int redundant = 1;
    std::vector<int> unmirrored;
    std::vector<int> mirrored;
    if (mirrorIndex_ == -1) unmirrored.push_back(own);
    for (int p : pending_) {
        if (p < 0 || p >= drives.Count()) return Fail(vemorErrInvalidParameter);
        if (drives[p].GetMirrorIndex() == -1) {
            unmirrored.push_back(p);
        } else {
            mirrored.push_back(p);
            if (ComponentsShareChannel(p)) redundant = 0;
        }
    }
    if (unmirrored.empty()) {
        *redundantOut = redundant;
        return true;
    }

    std::array<std::deque<int>, kPairingChannels> channels;
    for (int ld : unmirrored) {
        // A negative index must be caught before drives[ld] is touched, and the disk count before
        // element 0 is read. Only the first disk decides the channel a drive is sorted under.
        if (ld < 0 || drives[ld].GetDisks().Count() == 0) return Fail(vemorErrInvalidParameter);
        const int d = drives[ld].GetDisks()[0];
        const int channel = d >= 0 && d < disks.Count() ? disks[d].GetChannelIndex() : -1;
        if (channel < 0 || channel >= kPairingChannels) return Fail(vemorErrInvalidParameter);
        channels[static_cast<std::size_t>(channel)].push_back(ld);
    }
    // The fullest channel, ties to the lowest; -1 when every channel (but skip) is empty.
    const auto fullest = [&channels](int skip) {
        int best = -1;
        for (int c = 0; c < kPairingChannels; ++c)
            if (c != skip && !channels[static_cast<std::size_t>(c)].empty() &&
                (best < 0 || channels[static_cast<std::size_t>(c)].size() > channels[static_cast<std::size_t>(best)].size()))
                best = c;
        return best;
    };
    // Every pair is settled before the first request goes out, so a set that
    // cannot be paired changes nothing.
    std::vector<Pair> pairs;
    std::size_t ownPair = 0;
    // Taking from the two fullest channels keeps one channel from being left over with only its
    // own drives. With channel 0 holding a and b, channel 1 holding c and channel 2 holding d, the
    // turns give a-c and b-d, both across channels.
    for (int mc = fullest(-1); mc >= 0; mc = fullest(-1)) {
        auto& masterChannel = channels[static_cast<std::size_t>(mc)];
        Pair pair{masterChannel.front(), -1};
        masterChannel.pop_front();
        const int pc = fullest(mc);
        if (pc >= 0) {
            pair.partner = channels[static_cast<std::size_t>(pc)].front();
            channels[static_cast<std::size_t>(pc)].pop_front();
        } else {
            // An odd number of unmirrored drives ends here, with one drive and no partner.
            if (masterChannel.empty()) return Fail(vemorErrInvalidParameter);
            pair.partner = masterChannel.front();
            masterChannel.pop_front();
            // Both halves come from one channel. With three drives on channel 0 and one on channel
            // 1, the second turn gets here.
            redundant = 0;
        }
        if (pair.master == own || pair.partner == own) ownPair = pairs.size();
        pairs.push_back(pair);
    }
    // The own drive's pair goes first, because SendCreateArray takes the new array's number from
    // the first component.
    if (ownPair != 0) std::swap(pairs[0], pairs[ownPair]);

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Pair& pair = pairs[i];
        // The smaller drive becomes the master, since a mirror holds no more than its smaller
        // half: 1000 and 800 sectors swap so that 800 leads. This can make the own drive the
        // partner.
        if (drives[pair.partner].GetCapacity() < drives[pair.master].GetCapacity()) std::swap(pair.master, pair.partner);
        const std::uint16_t master = drives[pair.master].GetNumber();
        const std::uint16_t partner = drives[pair.partner].GetNumber();
        SendHostDriveRelease(partner);
        std::uint8_t word[4];
        // The request is addressed to the partner, and the word carries the master it joins.
        le::put32(word, 0, master);
        if (!Keep(krxAddDriveComponent(handle_, partner, word))) return false;
        char text[16];
        std::snprintf(text, sizeof text, "LD_%03d", static_cast<int>(i));
        std::uint8_t name[kNameSize];
        drive_common::PutName(name, text);
        Keep(krxSetDriveName(handle_, master, name));
    }
    Commit();

    // Order matters: an already mirrored own drive first, then the new masters, then the other
    // mirrors. Pairs 0-2 and 1-3 plus an existing mirror 5 give 0, 1, 5.
    KRXArray<int> rebuilt;
    const auto append = [&](int v) { return drive_common::AppendIndex(rebuilt, v, *this) >= 0; };
    if (mirrorIndex_ != -1) {
        if (!append(own)) return false;
        // The earlier loop tested only the mirrors named in pending_, so the own one is tested
        // here.
        if (ComponentsShareChannel(own)) redundant = 0;
    }
    for (const Pair& pair : pairs)
        if (!append(pair.master)) return false;
    // The own drive heads the list already; a pending entry naming it again would make it a
    // component twice.
    for (int p : mirrored)
        if (p != own && !append(p)) return false;
    pending_ = std::move(rebuilt);
    *redundantOut = redundant;
    return true;
}

// Builds the array record from this drive and pending_, releases the host drives of the components
// and sends the create request. For RAID 10 number_ may change, so FinishCreateArray and the
// caller must use the number from after this call.
bool CLogDrive::SendCreateArray(int level, int* redundantOut, int* numberOut, std::uint32_t stripe) {
    if (!controller_ || !redundantOut || !numberOut) return Fail(vemorErrInvalidParameter);
    drive_common::PendingOnFailure emptyOnFailure(pending_);
    *redundantOut = 1;
    const int raid = level & ~kDestructiveBuild;
    std::array<std::uint8_t, ar::kSize> record{};
    record[ar::kLevel] = static_cast<std::uint8_t>(raid);
    if (level & kDestructiveBuild) record[ar::kFlags] |= ar::kFlagDestructive;
    le::put32(record.data(), ar::kStripe, stripe);
    char name[16];
    std::snprintf(name, sizeof name, "RAID%d", raid);
    le::putText(record.data(), ar::kName, ar::kNameSize, name);
    const std::uint32_t identification = le::get32(controller_->GetInfoArea(), 0);
    le::put32(record.data(), ar::kIdentification, identification);
    record[ar::kNumber] = static_cast<std::uint8_t>(number_);
    // Every entry starts out naming this drive with state 0. That is why the branch for other
    // levels can leave entry 0 alone.
    for (std::size_t i = 0; i < ar::kMaxEntries; ++i)
        PutEntry(record.data(), i, identification, static_cast<std::uint8_t>(number_), 0);

    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    std::size_t used = 0;
    if (raid == kLevelRaid10) {
        if (!BuildMirrorPairs(redundantOut)) return false;
        if (pending_.Count() == 0 || static_cast<std::size_t>(pending_.Count()) > ar::kMaxEntries)
            return Fail(vemorErrInvalidParameter);
        for (int p : pending_) {
            if (p < 0 || p >= drives.Count()) return Fail(vemorErrInvalidParameter);
            // The entry takes the drive's number, while pending_ holds its index in the
            // controller's list.
            PutEntry(record.data(), used++, identification, static_cast<std::uint8_t>(drives[p].GetNumber()), 0);
        }
        record[ar::kComponentCount] = static_cast<std::uint8_t>(used);
        // The pairing may have made this drive the partner of a smaller one, so the number is read
        // back from entry 0 instead of keeping the old number_.
        record[ar::kNumber] = record[ar::entryAt(0) + ar::entry::kDrive];
        number_ = record[ar::kNumber];
    } else {
        if (static_cast<std::size_t>(pending_.Count()) + 1 > ar::kMaxEntries) return Fail(vemorErrInvalidParameter);
        ++used;  // entry 0 stays this drive
        for (int p : pending_) {
            if (p < 0 || p >= drives.Count()) return Fail(vemorErrInvalidParameter);
            PutEntry(record.data(), used++, identification, static_cast<std::uint8_t>(drives[p].GetNumber()), 0);
        }
        // RAID 4 leaves its parity drive out of the component count: four drives give 3
        // components, while the entry count below stays 4.
        record[ar::kComponentCount] = static_cast<std::uint8_t>(raid == kLevelRaid4 ? used - 1 : used);
    }
    record[ar::kEntryCount] = static_cast<std::uint8_t>(used);
    *numberOut = number_;
    // A record that uses every entry has no room for the end mark, so only its entry count tells
    // where it stops.
    if (used < ar::kMaxEntries) PutEntry(record.data(), used, 0, ar::entry::kEndDrive, ar::entry::kEndState);
    for (std::size_t i = 0; i < used; ++i) SendHostDriveRelease(record[ar::entryAt(i) + ar::entry::kDrive]);
    if (!Keep(krxCreateArrayDrive(handle_, number_, record.data()))) return false;
    emptyOnFailure.Done();
    return true;
}

// Works on number_, so it belongs after a successful SendCreateArray. A failed host drive is
// remembered in ok and does not stop the refresh, so the lists still pick up the new array.
bool CLogDrive::FinishCreateArray(bool refresh) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    bool ok = true;
    if (drive_common::ReleasesHostDrives(*controller_)) {
        CArrayDrive array(handle_, number_, controller_, 1);
        ok = array.CreateHostDrive(number_);
        SetError(array.GetError());
    }
    if (refresh && !UpdateDriveLists()) return false;
    return ok;
}

bool CLogDrive::CreateArray(int level, int* redundantOut, int* numberOut, std::uint32_t stripe, bool refresh) {
    return SendCreateArray(level, redundantOut, numberOut, stripe) && FinishCreateArray(refresh);
}

// The current capacity comes from a temporary array object and the maximum from a request of its
// own. If that request fails, currentOut has already been written.
bool CLogDrive::GetArrayCapacity(std::uint64_t* maximumOut, std::uint64_t* currentOut) {
    if (!controller_ || !maximumOut || !currentOut) return Fail(vemorErrInvalidParameter);
    const CArrayDrive array(handle_, number_, controller_, 1);
    *currentOut = array.GetCapacity();
    std::uint8_t value[krxArrayOptionSize] = {};
    if (!Keep(krxCmd_0x1000002C(handle_, number_, value))) return false;
    *maximumOut = le::get64(value, 0);
    return true;
}

// Zero means the capacity is to stay as it is: no request is sent and the call succeeds.
bool CLogDrive::SetArrayCapacity(std::uint64_t sectors) {
    if (sectors == 0) return true;
    std::uint8_t value[krxArrayOptionSize] = {};
    le::put64(value, 0, sectors);
    return Keep(krxCmd_0x1000002D(handle_, number_, value));
}
