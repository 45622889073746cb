// The statistics pass of a controller: its own counters and those of its
// devices, logical drives and host drives, in the separate form of newer
// firmware or the combined form of controllers that know only opcode 0x30.
#include <vemorlib/controller.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxrequest.h>
#include <krxlib/krxstatistics.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/statistics.h>
#include <vemorlib/vemor_memory.h>

#include <algorithm>
#include <cstring>

namespace {

namespace st = rqdx::statistics;
namespace sc = rqdx::statistics::counters;
namespace cr = rqdx::controllerrecord;

// Controllers of a bus class above this one restart their time stamp at a
// period their clock word gives.
constexpr int kLastBusClassWithFullStamp = 35;
constexpr std::uint32_t kStampPeriodFactor = 8;

// Sample words the object classes receive.
constexpr std::size_t kDriveWords = 7;
constexpr std::size_t kDeviceWords = CPhysDrive::kSampleWords;
// Word 1 is not filled by the code here; it stays zero from the initialisation of the sample
// arrays.
constexpr std::size_t kWordStamp = 0;
constexpr std::size_t kWordName = 2;      // drive number, or the device entry's first four bytes
constexpr std::size_t kWordCounters = 3;
// The asserts tie the sample sizes to the counter layouts: 7 drive words are 3 leading words and 4
// counters. A changed layout stops the build before PutCounters could read the wrong number of
// words.
static_assert(kWordCounters + sc::kDriveSize / 4 == kDriveWords);
static_assert(kWordCounters + sc::kDeviceSize / 4 == kDeviceWords);

// The entry's counters as sample words, from counters on.
template <std::size_t N>
void PutCounters(std::array<std::uint32_t, N>& sample, const std::uint8_t* counters) {
    // The sample's length decides how much is read: word 3 comes from byte 0 of the counters, word
    // 4 from byte 4, and so on.
    for (std::size_t w = kWordCounters; w < N; ++w) sample[w] = le::get32(counters, 4 * (w - kWordCounters));
}

// A buffer of the object model's memory, freed on every path.
class Answer {
public:
    // The allocation may fail, so every user tests get() before touching the buffer. Zeroing means
    // that fields the controller leaves unwritten read as 0, an entry count among them.
    explicit Answer(std::size_t size) : bytes_(static_cast<std::uint8_t*>(VemorAllocate(size))), size_(size) {
        if (bytes_) std::memset(bytes_, 0, size_);
    }
    ~Answer() { VemorFree(bytes_); }
    // A copy would hold the same pointer, and both destructors would free it.
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    std::uint8_t* get() const { return bytes_; }
    // The requests take a 16-bit length, so a larger size would be cut off here; the callers that
    // size a buffer by a device or drive count limit that count first.
    std::uint16_t length() const { return static_cast<std::uint16_t>(size_); }

private:
    std::uint8_t* bytes_;
    std::size_t size_;
};

// The entries an answer claims, no more than were asked for and its buffer holds.
std::size_t ClampEntries(std::uint32_t claimed, std::size_t room) { return std::min<std::size_t>(claimed, room); }

}  // namespace

// The controller's own counters double as the probe for the separate form. Its status is not
// passed to Keep, because a refusal only selects the combined form. Once the probe succeeded, a
// later failure is returned and does not fall back. A nonzero init restarts the histories; the
// periodic thread passes 0.
bool CController::RefreshStatistics(int init) {
    const std::uint16_t controller = Address();
    Answer answer(st::controller::kSize);
    if (!answer.get()) return Fail(vemorErrNoMemory);
    if (krxGetControllerStatistics(controller, answer.get(), answer.length()) == krxSuccess)
        return SeparateStatistics(controller, answer.get(), init);
    return CombinedStatistics(controller, init);
}

// The controller's sample is stored last, so a failed channel or drive request leaves its history
// as it was, while samples already handed to devices or drives remain. The host request totals are
// passed as 0 in this form.
bool CController::SeparateStatistics(std::uint16_t controller, const std::uint8_t* answer, int init) {
    for (int c = 0; c < summary_.channelCount; ++c)
        if (!ChannelStatistics(controller, c, init)) return false;
    if (!DriveStatistics(controller, false, init) || !DriveStatistics(controller, true, init)) return false;
    StoreControllerSample(answer, 0, 0, init);
    SetError(krxSuccess);
    return true;
}

bool CController::ChannelStatistics(std::uint16_t controller, int channel, int init) {
    namespace dv = st::devices;
    // The channel entry supplies two different things: the number that goes into the request, and
    // the address that becomes the object the request is sent to.
    std::uint8_t entry[krxChannelEntryLayout::kSize] = {};
    krxGetChannelAddress(controller, static_cast<std::uint8_t>(channel), entry);
    // The request's length field is 16 bits wide: the room stops where it would overflow.
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(physDrives_.Count()),
                                                   (0xFFFF - dv::kEntries) / dv::kEntrySize);
    Answer answer(dv::size(room));
    if (!answer.get()) return Fail(vemorErrNoMemory);
    le::put32(answer.get(), dv::kChannel, le::get8(entry, krxChannelEntryLayout::kNumber));
    le::put32(answer.get(), dv::kRoom, static_cast<std::uint32_t>(room));
    const std::uint32_t object = krxChannelObject(le::get32(entry, krxChannelEntryLayout::kAddress));
    if (!Keep(krxGetChannelDeviceStatistics(controller, object, answer.get(), answer.length()))) return false;

    // The claimed count comes from the controller and bounds the loop below. With room for 12
    // entries and a claim of 300, only 12 are read.
    const std::size_t count = ClampEntries(le::get32(answer.get(), dv::kEntryCount), room);
    const std::uint32_t stamp = le::get32(answer.get(), dv::kStamp);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = answer.get() + dv::kEntries + dv::kEntrySize * i;
        for (CPhysDrive& device : physDrives_) {
            // Channel, target id and LUN must all agree. An entry for a device that is not in the
            // list is dropped without an error.
            if (device.GetChannelIndex() != channel || device.GetTargetId() != le::get8(e, dv::kId) ||
                device.GetLun() != le::get8(e, dv::kLun))
                continue;
            std::array<std::uint32_t, kDeviceWords> sample{};
            sample[kWordStamp] = stamp;
            sample[kWordName] = le::get32(e, dv::kId);
            PutCounters(sample, e + dv::kCounters);
            device.AddStatisticsSample(sample.data(), init != 0);
        }
    }
    return true;
}

// Both kinds of drive share one request and entry layout; hostDrives picks the list and the call.
// With no drives the room is 0, the request is still sent, and the clamp keeps the loop from
// running.
bool CController::DriveStatistics(std::uint16_t controller, bool hostDrives, int init) {
    namespace dr = st::drives;
    const int drives = hostDrives ? hostDrives_.Count() : logDrives_.Count();
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(drives), (0xFFFF - dr::kEntries) / dr::kEntrySize);
    Answer answer(dr::size(room));
    if (!answer.get()) return Fail(vemorErrNoMemory);
    le::put32(answer.get(), dr::kFirst, 0);
    le::put32(answer.get(), dr::kRoom, static_cast<std::uint32_t>(room));
    const krxStatus status = hostDrives ? krxGetHostDriveStatistics(controller, answer.get(), answer.length())
                                        : krxGetLogDriveStatistics(controller, answer.get(), answer.length());
    if (!Keep(status)) return false;

    const std::size_t count = ClampEntries(le::get32(answer.get(), dr::kEntryCount), room);
    const std::uint32_t stamp = le::get32(answer.get(), dr::kStamp);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = answer.get() + dr::kEntries + dr::kEntrySize * i;
        std::array<std::uint32_t, kDriveWords> sample{};
        sample[kWordStamp] = stamp;
        // The 16-bit drive number is widened into the name word, which is then compared with each
        // object's GetNumber().
        sample[kWordName] = le::get16(e, dr::kNumber);
        PutCounters(sample, e + dr::kCounters);
        if (hostDrives) {
            for (CHostDrive& d : hostDrives_)
                if (d.GetNumber() == sample[kWordName]) d.AddStatisticsSample(sample, init != 0);
        } else {
            for (CLogDrive& d : logDrives_)
                if (d.GetNumber() == sample[kWordName]) d.AddStatisticsSample(sample, init != 0);
        }
    }
    return true;
}

// One answer holds the tables for devices, logical drives and host drives as well as the
// controller part, so all samples of this pass carry the same stamp. Nothing is added to any
// history until the request has succeeded.
bool CController::CombinedStatistics(std::uint16_t controller, int init) {
    namespace cb = st::combined;
    const auto channels = static_cast<std::size_t>(summary_.channelCount);
    Answer answer(cb::size(channels));
    if (!answer.get()) return Fail(vemorErrNoMemory);
    if (!Keep(krxGetCombinedStatistics(controller, krxObjectController, answer.get(), answer.length()))) return false;
    const std::uint8_t* a = answer.get();
    const std::uint32_t stamp = le::get32(a, st::controller::kStamp);

    for (CPhysDrive& device : physDrives_) {
        const int c = device.GetChannelIndex(), id = device.GetTargetId();
        // Channel and id index straight into the answer below, so a device outside the table must
        // be skipped before the offset is formed.
        if (c < 0 || static_cast<std::size_t>(c) >= channels || id < 0 || static_cast<std::size_t>(id) >= cb::kIds)
            continue;
        // Entries are found by channel and id alone; devices that differ only in LUN therefore
        // receive the same counters.
        const std::uint8_t* e = a + cb::kDevices + cb::kChannelSize * static_cast<std::size_t>(c) +
                                cb::kDeviceEntrySize * static_cast<std::size_t>(id);
        if (le::get8(e, cb::kValid) == 0) continue;
        // Builds the four name bytes that the separate form copies from its entry. Id 5 with the
        // entry bytes 0x34 and 0x12 gives 05 00 34 12, read as 0x12340005.
        std::array<std::uint8_t, 4> name = {static_cast<std::uint8_t>(id), 0, e[cb::kWord], e[cb::kWord + 1]};
        std::array<std::uint32_t, kDeviceWords> sample{};
        sample[kWordStamp] = stamp;
        sample[kWordName] = le::get32(name.data(), 0);
        PutCounters(sample, e + cb::kCounters);
        device.AddStatisticsSample(sample.data(), init != 0);
    }

    // The drive tables, and the two request totals the controller part lacks.
    auto driveSample = [&](std::size_t table, std::uint16_t number, std::array<std::uint32_t, kDriveWords>& sample) {
        // A false return leaves the sample as the previous drive filled it, so callers may use it
        // only after true.
        if (number >= cb::kDrives) return false;
        const std::uint8_t* e = a + table + cb::kDriveEntrySize * number;
        if (le::get8(e, cb::kValid) == 0) return false;
        sample[kWordStamp] = stamp;
        sample[kWordName] = number;
        PutCounters(sample, e + cb::kCounters);
        return true;
    };
    // One buffer serves all drives; each successful call overwrites the stamp, the name and every
    // counter word.
    std::array<std::uint32_t, kDriveWords> sample{};
    for (CLogDrive& d : logDrives_)
        if (driveSample(cb::kLogDrives, d.GetNumber(), sample)) d.AddStatisticsSample(sample, init != 0);
    for (CHostDrive& d : hostDrives_)
        if (driveSample(cb::kHostDrives, d.GetNumber(), sample)) d.AddStatisticsSample(sample, init != 0);
    std::uint32_t hostReads = 0, hostWrites = 0;
    // The totals run over the whole host drive table and not over hostDrives_, so valid entries
    // without an object count too. The sums wrap at 32 bits.
    for (std::uint16_t n = 0; n < cb::kDrives; ++n)
        if (driveSample(cb::kHostDrives, n, sample)) {
            // The counter's byte offset is divided by 4 to get its word, counted from the first
            // counter word.
            hostReads += sample[kWordCounters + sc::kReadRequests / 4];
            hostWrites += sample[kWordCounters + sc::kWriteRequests / 4];
        }
    // The controller part is laid out like the separate answer, so the same function can unpack
    // both.
    StoreControllerSample(a + cb::kController, hostReads, hostWrites, init);
    SetError(krxSuccess);
    return true;
}

void CController::StoreControllerSample(const std::uint8_t* answer, std::uint32_t hostReads, std::uint32_t hostWrites,
                                        int init) {
    // Rearranges the answer into the record kept in the history: stamp, counters from kLayout to
    // the end of the answer, then the two totals. The elapsed field is left for
    // UpdateStatisticsSample.
    std::array<std::uint8_t, kStatRecordSize> sample{};
    std::memcpy(sample.data() + kSampleStamp, answer + st::controller::kStamp, 4);
    std::memcpy(sample.data() + kSampleCounters, answer + st::controller::kLayout,
                st::controller::kSize - st::controller::kLayout);
    le::put32(sample.data(), kSampleHostReads, hostReads);
    le::put32(sample.data(), kSampleHostWrites, hostWrites);
    UpdateStatisticsSample(sample.data(), init);
}

void CController::UpdateStatisticsSample(const std::uint8_t* sample, int init) {
    std::array<std::uint8_t, kStatRecordSize> newest{};
    std::memcpy(newest.data(), sample, kStatRecordSize);
    if (init) {
        le::put32(newest.data(), kSampleElapsed, 0);
        // Every slot gets the same sample, so differences between slots start at zero, as does the
        // elapsed time.
        stats_.fill(newest);
        return;
    }
    const std::uint8_t* current = stats_[0].data();
    const std::uint32_t difference =
        StatisticsStampDifference(le::get32(current, kSampleStamp), le::get32(newest.data(), kSampleStamp));
    // Elapsed time accumulates from sample to sample in whole thousands of stamp units: a
    // difference of 2500 adds 2.
    le::put32(newest.data(), kSampleElapsed, le::get32(current, kSampleElapsed) + difference / 1000);
    // The current sample must move to slot 1 before slot 0 is overwritten.
    stats_[1] = stats_[0];
    stats_[0] = newest;
}

std::uint32_t CController::StatisticsStampDifference(std::uint32_t older, std::uint32_t newer) const {
    // Unsigned arithmetic carries a stamp that runs the full 32 bits across its wrap.
    const std::uint32_t plain = newer - older;
    // Only a stamp that went backwards on a higher bus class can have restarted early; the rest
    // use the plain difference.
    if (newer >= older || GetBusType(kBusClass) <= kLastBusClassWithFullStamp) return plain;
    const std::uint32_t clock = le::get32(info_.data(), ControllerInfoArea::kControllerRecord + cr::kClockWord);
    // Guards the division below.
    if (clock == 0) return plain;
    // These controllers restart their stamp after (0xFFFFFFFF / clock) * 8
    // units; a stamp at or beyond that period shows it runs the full 32 bits.
    const std::uint64_t period = std::uint64_t{0xFFFFFFFFu / clock} * kStampPeriodFactor;
    // A clock word of 7 or less gives a period beyond 32 bits, which a 32-bit stamp cannot reach.
    if (period > 0xFFFFFFFFu || older >= period) return plain;
    // Adds the rest of the old period to the new stamp. A clock word of 0x10000000 gives 15 * 8 =
    // 120; from 100 to 10 the difference is 10 + 20 = 30.
    return newer + (static_cast<std::uint32_t>(period) - older);
}

// The driver fills the caller's buffer directly, and a null buffer is reported as
// vemorErrNoMemory, not as an invalid parameter.
bool CController::GetDriverStatistics(std::uint8_t* record22) {
    if (record22 == nullptr) return Fail(vemorErrNoMemory);
    return Keep(krxGetDriverStatistics(Address(), record22));
}
