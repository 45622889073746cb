// The enclosure object: construction, copies, the refresh of its
// identification and summary, and its background refresh.
#include <vemorlib/controller.h>
#include <vemorlib/enclosure.h>

#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/enclosure.h>
#include <rqdx/records/fault_bus.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

namespace en = rqdx::enclosure;
namespace ei = rqdx::enclosureinfo;
namespace es = rqdx::enclosuresummary;
namespace ec = rqdx::enclosureconfig;
namespace st = rqdx::enclosurestatus;
namespace fb = rqdx::faultbus;
namespace cr = rqdx::controllerrecord;

// The part of the configuration the identification shows: the vendor's
// first 8 characters and the whole 12-byte name field.
constexpr std::size_t kConfigVendorShown = ei::kVendorSize;
constexpr std::size_t kConfigNameShown = ei::kNameSize;
// RefreshFaultBus copies these lengths out of the configuration head; a field there shorter than
// the copy would bring bytes of its neighbour into the identification.
static_assert(kConfigVendorShown <= ec::kVendorSize && kConfigNameShown <= ec::kNameSize);
// The configuration head's read brings the first entry along.
static_assert(ec::entry(0) + ec::kEntrySize <= ec::kHeadSize);

// When a signal interrupts the sleep, nanosleep stores the time left in pause, and the loop sleeps
// just that rest: interrupted after 0.4 seconds, it goes on for 0.6.
void SleepOneSecond() {
    timespec pause{1, 0};
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

}  // namespace

CEnclosure::CEnclosure(std::uint16_t handle, std::uint16_t kind, std::uint16_t id, CController* controller)
    : CThreadList(1), kind_(kind), id_(id), controller_(controller), handle_(handle) {}

// For an enclosure known only by its place on the bus. Its kind and id stay provisional until the
// first successful identification in RefreshIntelligent supplies the real ones.
CEnclosure::CEnclosure(std::uint16_t handle, std::uint8_t channel, std::uint8_t target, std::uint8_t lun,
                       CController* controller)
    : CThreadList(1),
      kind_(kKindByDevice),
      id_(0),
      channel_(channel),
      target_(target),
      lun_(lun),
      controller_(controller),
      handle_(handle) {}

// The fields are copied before the threads resume, because the refresh thread works on this
// object's interval, kind and handle.
CEnclosure::CEnclosure(const CEnclosure& other) : CVemorBase(other), CThreadList(other) {
    CopyFields(other);
    ResumeCopiedThreads();
}

CEnclosure& CEnclosure::operator=(const CEnclosure& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    CopyFields(other);
    ResumeCopiedThreads();
    return *this;
}

// Only the CThreadList part of other is moved from; its enclosure fields are untouched and can
// still be copied afterwards. Unlike the copy, this does not call ResumeCopiedThreads.
CEnclosure::CEnclosure(CEnclosure&& other) noexcept : CVemorBase(other), CThreadList(std::move(other)) {
    CopyFields(other);
}

CEnclosure& CEnclosure::operator=(CEnclosure&& other) noexcept {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(std::move(other));
    CopyFields(other);
    return *this;
}

// Used by both copies and both moves, so a field added to the class must be added here too, or it
// is silently lost in all four. The copy points to the same controller as the original.
void CEnclosure::CopyFields(const CEnclosure& other) {
    refreshInterval_ = other.refreshInterval_;
    kind_ = other.kind_;
    id_ = other.id_;
    channel_ = other.channel_;
    target_ = other.target_;
    lun_ = other.lun_;
    info_ = other.info_;
    controller_ = other.controller_;
    handle_ = other.handle_;
}

bool CEnclosure::ControllerHasSafte() const {
    // An enclosure without a controller counts as unsupported, which makes Refresh fail for every
    // kind except the fault bus.
    if (!controller_) return false;
    const std::uint8_t* record = controller_->GetInfoArea() + ControllerInfoArea::kControllerRecord;
    return (record[cr::kFeatureByte] & cr::kSafteBit) != 0;
}

bool CEnclosure::Refresh() {
    // Cleared first, so a refresh that fails does not leave the previous identification or summary
    // standing.
    info_ = EnclosureInfo{};
    info_.kindCopy = kind_;
    if (kind_ == kKindFaultBus) return RefreshFaultBus();
    // A controller without SAF-TE support has no intelligent enclosure: every device, and every id
    // counted up by the scan, is "not present" rather than an enclosure of nothing.
    if (!ControllerHasSafte()) return false;
    return RefreshIntelligent();
}

// Puts the identification together from several answers: vendor, name and channel come from the
// stored configuration, the slot count from the status. All three requests must succeed before
// anything is written to info_.
bool CEnclosure::RefreshFaultBus() {
    const std::uint32_t address = GetAddress();
    std::uint8_t bus[fb::kSize] = {};
    le::put32(bus, fb::kAddress, address);
    if (krxCmd_0x20023(handle_, bus) != krxSuccess) return false;
    std::uint8_t status[st::kSize] = {};
    le::put32(status, st::kAddress, address);
    if (krxGetEnclosureStatus(handle_, status) != krxSuccess) return false;
    std::uint8_t head[ec::kHeadSize] = {};
    le::put32(head, ec::kAddress, address);
    le::put32(head, ec::kCount, 0);
    if (krxGetEnclosureConfig(handle_, head, sizeof head) != krxSuccess) return false;
    channel_ = FaultBusChannel(head);
    std::uint8_t* identity = info_.identity.data();
    identity[ei::kChannel] = channel_;
    le::put32(identity, ei::kAddress, address);
    std::memcpy(identity + ei::kVendor, head + ec::kVendor, kConfigVendorShown);
    std::memcpy(identity + ei::kName, head + ec::kName, kConfigNameShown);
    info_.summary[es::kSlots] = status[st::kSlots];
    return true;
}

// The fault bus runs along a channel: the one its configured disks sit on
// (the first entry, which a 40-byte head read brings along), else the first
// channel the controller reports a fault bus on.
std::uint8_t CEnclosure::FaultBusChannel(const std::uint8_t* head) const {
    // The first entry counts only if the record claims at least one entry and the entry carries
    // its mark. Otherwise the lowest flagged channel wins: flags 0, 0, 1 give channel 2. The final
    // 0 is also the answer when nothing is known, so it does not prove a fault bus on channel 0.
    const std::uint8_t* first = head + ec::entry(0);
    if (le::get32(head, ec::kCount) > 0 && first[ec::kEntryMark] == ec::kEntryMarkValue) return first[ec::kEntryChannel];
    if (controller_) {
        const std::uint8_t* record = controller_->GetInfoArea() + ControllerInfoArea::kControllerRecord;
        for (std::uint8_t c = 0; c < cr::kFaultBusChannels; ++c)
            if (record[cr::kFaultBusPresent + c] != 0) return c;
    }
    return 0;
}

bool CEnclosure::RefreshIntelligent() {
    std::uint8_t* identity = info_.identity.data();
    std::uint32_t object = GetAddress();
    // The device's place travels inside the identity buffer, and the special address tells the
    // controller to look there instead of at an enclosure number.
    if (kind_ == kKindByDevice) {
        identity[ei::kChannel] = channel_;
        identity[ei::kTarget] = target_;
        identity[ei::kLun] = lun_;
        object = en::kAddressByDevice;
    }
    if (krxGetEnclosureInfo(handle_, object, identity) != krxSuccess) return false;
    // The answer carries the enclosure's real address. Once kind_ and id_ are taken from it, later
    // refreshes no longer ask by device.
    if (kind_ == kKindByDevice) {
        const std::uint32_t found = le::get32(identity, ei::kAddress);
        kind_ = en::kindOf(found);
        id_ = en::idOf(found);
    }
    // GetAddress is called again rather than reusing object, which may still hold the by-device
    // address; the summary request needs the enclosure's own.
    le::put32(info_.summary.data(), es::kAddress, GetAddress());
    return krxCmd_0x20001(handle_, info_.summary.data()) == krxSuccess;
}

void CEnclosure::SetRefreshInterval(int seconds) {
    if (seconds < 0) seconds = 0;
    const int before = refreshInterval_;
    // Stored before the thread starts, since RefreshThread reads it. Only changes between zero and
    // non-zero start or stop the thread; going from 60 to 5 just shortens the running wait.
    refreshInterval_ = seconds;
    if (before == 0 && seconds != 0)
        StartThread(1, 0, 0);
    else if (before != 0 && seconds == 0)
        StopThread(-1, true);
}

void CEnclosure::RefreshThread(ThreadRec& thread) {
    while (!thread.IsStopRequested()) {
        // Sleeping in steps of one second lets a stop request take effect without waiting out the
        // interval. The interval is read anew at each step, so a value lowered below s ends the
        // wait at once.
        for (int s = 0; s < refreshInterval_; ++s) {
            if (thread.IsStopRequested()) return;
            SleepOneSecond();
        }
        // The result is not looked at: after a failed refresh the thread simply tries again when
        // the next interval is over.
        Refresh();
    }
}
