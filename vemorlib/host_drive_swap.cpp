// Host-drive number swap, removal and deletion, and what a host drive asks
// of the drive underneath it.
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include "drive_common.h"
#include "host_drive_list.h"

namespace {

// From this minor version on Swap also reads and rewrites the host-drive lists; below it only the
// number exchange is sent.
constexpr std::uint8_t kListMinor = 19;
constexpr std::uint8_t kOldFormatMinor = 30;
constexpr std::uint32_t kOldFormatVersion = 0x210000;
constexpr int kNone = -1;

// What the controller's lists tell of one drive number.
struct NumberFacts {
    bool isDrive = false;        // a logical drive carries the number
    bool isArrayMember = false;  // that logical drive belongs to an array drive
    int array = kNone;           // the number of that array drive
};

// Turns a drive number into list facts. The array is returned by its drive number, not its index,
// since that number is what later requests are addressed with. An unknown number leaves the
// defaults.
NumberFacts FactsOf(const CController& c, int number) {
    NumberFacts f;
    const int i = c.FindLogDrive(number);
    if (i < 0) return f;
    f.isDrive = true;
    const int a = c.GetLogDrives()[i].GetArrayIndex();
    if (a >= 0 && a < c.GetArrayDrives().Count()) {
        f.isArrayMember = true;
        f.array = c.GetArrayDrives()[a].GetNumber();
    }
    return f;
}

// Every entry moves to drive N; with exchange the two host-drive numbers trade places.
void Renumber(HostDriveListBuffer& list, std::uint8_t drive, bool exchange, std::uint8_t a, std::uint8_t b) {
    for (std::uint32_t i = 0; i < list.Count(); ++i) {
        std::uint8_t* e = list.Entry(i);
        hostentry::SetDrive(e, drive);
        if (!exchange) continue;
        // The two cases exclude each other, so an entry just given b is not turned back into a.
        // With a = 3 and b = 7, the numbers 3, 5, 7 become 7, 5, 3.
        if (hostentry::Number(e) == a)
            hostentry::SetNumber(e, b);
        else if (hostentry::Number(e) == b)
            hostentry::SetNumber(e, a);
    }
}

}  // namespace

// Trades this host drive's number with newNumber, which may be in use or free. The steps are: read
// the lists concerned, release their host drives, exchange the drive numbers, then write the lists
// back under the numbers the drives have afterwards. Asking for the present number succeeds
// without any request.
bool CHostDrive::Swap(std::uint16_t newNumber, bool rescan) {
    if (ldIndex_ == -1 || !controller_) return false;
    if (newNumber == number_) return true;
    const CController& c = *controller_;
    const int d = GetDriveNumber();
    const NumberFacts own = FactsOf(c, number_);
    // True when the drive underneath takes the new number itself. Host drive 3 on plain logical
    // drive 3, swapped to 7, has its list written to drive 7; if it lies on array 10 whose member
    // is drive 3, the list still belongs to drive 10.
    const bool ownKeepsNumber = own.isDrive && (!own.isArrayMember || d == number_);
    const int h = c.FindHostDrive(newNumber);
    const int dh = h >= 0 ? c.GetHostDrives()[h].GetDriveNumber() : kNone;
    const NumberFacts other = FactsOf(c, newNumber);
    // The array touched only because one of its members carries newNumber; kNone when newNumber is
    // itself the drive under that host drive.
    const int a = other.isArrayMember && dh != newNumber ? other.array : kNone;
    const bool newKeepsNumber = other.isDrive && (!other.isArrayMember || dh == newNumber);

    const bool lists = Minor() >= kListMinor;
    HostDriveListBuffer ownList;
    HostDriveListBuffer otherList;
    // When both host drives lie on the same drive they share one list, and a second read is needed
    // only if an array is involved.
    const bool second = (h >= 0 && dh != d) || a != kNone;
    const int secondDrive = a != kNone ? a : dh;
    if (lists) {
        // The list has to be in the buffer before its host drives are released, because the
        // rewrite at the end starts from these entries.
        if (!Keep(ownList.Read(handle_, static_cast<std::uint16_t>(d)))) return false;
        if (!Keep(drive_common::ReleaseHostDrives(c, static_cast<std::uint16_t>(d)))) return false;
        if (second) {
            if (!Keep(otherList.Read(handle_, static_cast<std::uint16_t>(secondDrive)))) return false;
            if (!Keep(drive_common::ReleaseHostDrives(c, static_cast<std::uint16_t>(secondDrive)))) return false;
        }
    }

    std::uint8_t word[4] = {};
    // Sends one exchange for object, with the other number in word. Only the plain form is
    // followed by a Commit, and either request failing makes the result false.
    auto exchange = [&](bool arrayForm, std::uint16_t object, std::uint16_t to) {
        le::put32(word, 0, to);
        if (arrayForm) return Keep(krxCmd_0x10000019(handle_, object, word));
        return Keep(krxCmd_0x6(handle_, object, word)) && Keep(drive_common::Commit(c));
    };
    bool sent = true;
    // At most one command is sent, since an exchange covers both numbers. An array member on
    // either side takes precedence and selects the array form; if neither number belongs to a
    // logical drive, only the lists change.
    if (own.isArrayMember)
        sent = exchange(true, number_, newNumber);
    else if (other.isArrayMember)
        sent = exchange(true, newNumber, number_);
    else if (own.isDrive)
        sent = exchange(false, number_, newNumber);
    else if (other.isDrive)
        sent = exchange(false, newNumber, number_);
    if (!sent) return false;

    if (lists) {
        const auto n1 = static_cast<std::uint8_t>(number_);
        const auto n2 = static_cast<std::uint8_t>(newNumber);
        auto rewrite = [&](HostDriveListBuffer& list, int drive, bool swapNumbers) {
            Renumber(list, static_cast<std::uint8_t>(drive), swapNumbers, n1, n2);
            return Keep(list.Write(handle_, static_cast<std::uint16_t>(drive)));
        };
        if (d != dh) {
            // Two different drives: each list is written to its drive's number after the exchange,
            // and both get the renumbering, since either may hold one of the two numbers.
            if (!rewrite(ownList, ownKeepsNumber ? newNumber : d, true)) return false;
            if (h >= 0 && second) {
                if (!rewrite(otherList, newKeepsNumber ? number_ : dh, true)) return false;
            } else if (a != kNone) {
                // No host drive carries newNumber, but the array's list was released above and
                // must be written back, with its host-drive numbers unchanged.
                if (!rewrite(otherList, a, false)) return false;
            }
        } else {
            // One shared list holds both entries, so a single write does it. The target follows
            // whichever of the two numbers the drive underneath carried, or stays dh if it carried
            // neither.
            const int target = ownKeepsNumber ? newNumber : newKeepsNumber ? number_ : dh;
            if (!rewrite(ownList, target, true)) return false;
        }
    }
    return !rescan || UpdateDriveLists(true);
}

bool CHostDrive::Delete(bool rescan) {
    if (!Keep(krxDeleteHostDrive(handle_, number_))) return false;
    if (controller_) Keep(drive_common::Commit(*controller_));
    // Covers the Commit as well, whose result is not tested on its own line.
    if (GetError() != krxSuccess) return false;
    return !rescan || UpdateDriveLists(true);
}

// Removes what lies under the host drive, not just the host drive: the array if the logical drive
// belongs to one, else its mirror, else the logical drive itself. The error of the object that did
// the work is copied here so the caller can ask this object for it.
bool CHostDrive::Remove(bool rescan, bool releaseSlots) {
    if (!controller_ || ldIndex_ < 0 || ldIndex_ >= controller_->GetLogDrives().Count()) return false;
    CController& c = *controller_;
    CLogDrive& ld = c.GetLogDrives()[ldIndex_];
    bool done = false;
    if (const int ai = ld.GetArrayIndex(); ai >= 0 && ai < c.GetArrayDrives().Count()) {
        CArrayDrive& array = c.GetArrayDrives()[ai];
        // Has to happen while the array still exists, so before its Remove. The flag has no effect
        // for mirrors and plain logical drives.
        if (releaseSlots) array.ReleaseEnclosureSlots();
        done = array.Remove(true, false);
        SetError(array.GetError());
    } else if (const int mi = ld.GetMirrorIndex(); mi >= 0 && mi < c.GetMirrorDrives().Count()) {
        CMirrorDrive& mirror = c.GetMirrorDrives()[mi];
        done = mirror.Split(true, false, -1);
        SetError(mirror.GetError());
    } else {
        done = ld.Remove(false);
        SetError(ld.GetError());
    }
    // Runs only after a successful removal, and its own result does not alter the return value.
    // The references above should not be used after it.
    if (done && rescan) drive_common::Rescan(c, *this);
    return done;
}

// Picks the object in the same order as Remove: array, mirror, logical drive.
bool CHostDrive::Identify() {
    if (!controller_ || ldIndex_ < 0 || ldIndex_ >= controller_->GetLogDrives().Count()) return false;
    CController& c = *controller_;
    CLogDrive& ld = c.GetLogDrives()[ldIndex_];
    bool done = false;
    if (const int ai = ld.GetArrayIndex(); ai >= 0 && ai < c.GetArrayDrives().Count()) {
        done = c.GetArrayDrives()[ai].Identify();
        SetError(c.GetArrayDrives()[ai].GetError());
    } else if (const int mi = ld.GetMirrorIndex(); mi >= 0 && mi < c.GetMirrorDrives().Count()) {
        done = c.GetMirrorDrives()[mi].Identify();
        SetError(c.GetMirrorDrives()[mi].GetError());
    } else {
        done = ld.Identify();
        SetError(ld.GetError());
    }
    return done;
}

bool CHostDrive::HasOldFormatMember() {
    // Without a controller, or below this minor version, the answer is true without asking any
    // drive.
    if (!controller_ || Minor() < kOldFormatMinor) return true;
    // Only the low 24 bits are compared, so 0x05210000 counts as 0x210000 and passes.
    if ((controller_->GetFirmwareVersion() & 0xFFFFFF) < kOldFormatVersion) return false;
    CController& c = *controller_;
    if (ldIndex_ < 0 || ldIndex_ >= c.GetLogDrives().Count()) return false;
    CLogDrive& ld = c.GetLogDrives()[ldIndex_];
    if (const int ai = ld.GetArrayIndex(); ai >= 0 && ai < c.GetArrayDrives().Count())
        return c.GetArrayDrives()[ai].HasOldFormatMember();
    if (const int mi = ld.GetMirrorIndex(); mi >= 0 && mi < c.GetMirrorDrives().Count())
        return c.GetMirrorDrives()[mi].HasOldFormatMember();
    return ld.HasOldFormatMember();
}
