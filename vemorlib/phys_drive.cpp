// The physical device object: construction, copies, the label, the
// controller's own processor as a pseudo device, statistics samples and
// the background refresh.
#include <vemorlib/controller.h>
#include <vemorlib/phys_drive.h>

#include <rqdx/le_bytes.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "drive_common.h"

namespace dv = rqdx::deviceinfo;

namespace {

// The names of the controller's own processor, by channel type.
struct ProcessorName {
    // Compared with the type byte of a ControllerChannel; a type without an entry falls back to
    // kScsiProcessor.
    std::uint8_t channelType;
    const char* name;
};
constexpr ProcessorName kProcessorNames[] = {
    {3, "FC I/O Processor"},
    {4, "SATA I/O Processor"},
};
constexpr const char* kScsiProcessor = "SCSI I/O Processor";
constexpr std::uint8_t kChannelSata = 4;

// ChannelType() gives 0 when the channel can't be looked up, and 0 has no entry either, so such a
// device also gets the SCSI name.
const char* ProcessorNameFor(std::uint8_t channelType) {
    for (const ProcessorName& p : kProcessorNames)
        if (p.channelType == channelType) return p.name;
    return kScsiProcessor;
}

}  // namespace

// Builds one of three forms: the target alone ("7"), the channel letter alone for a negative
// target ("C"), or both ("C:7"). The caller's buffer must hold kLabelSize bytes, since up to
// kLabelSize - 1 characters and a terminator are written.
void FormatDeviceLabel(char* out, std::uint32_t channel, int target, bool withChannel) {
    // Letters repeat after 26 channels: channel 2 gives 'C' and channel 27 gives 'B'.
    const char letter = static_cast<char>('A' + static_cast<int>(channel % 26));
    // The longest text is a letter, a colon and a ten-digit target, 12 characters plus the
    // terminator.
    char text[16];
    if (!withChannel)
        std::snprintf(text, sizeof text, "%d", target);
    else if (target < 0)
        std::snprintf(text, sizeof text, "%c", letter);
    else
        std::snprintf(text, sizeof text, "%c:%d", letter, target);
    const std::size_t n = std::min(std::strlen(text), CPhysDrive::kLabelSize - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// A pseudo device is filled in locally and never read here, even when refresh is set too. With
// both zero the record stays unread until a later Refresh(). The result of Refresh() is dropped,
// so construction succeeds even for a device that doesn't answer.
CPhysDrive::CPhysDrive(std::uint32_t handle, std::uint32_t channel, std::uint32_t target, std::uint32_t pseudo,
                       CController* controller, std::uint32_t refresh)
    : CThreadList(1), channel_(channel), target_(target), controller_(controller), handle_(handle) {
    if (pseudo)
        MakePseudo();
    else if (refresh)
        Refresh();
}

// Needs controller_ and channel_ in place, because both the name and the label depend on the
// channel type.
void CPhysDrive::MakePseudo() {
    targetId_ = target_;
    lun_ = 0;
    info_[dv::kType] = dv::kTypeIoProcessor;
    // The name runs over the vendor and product fields: 16 bytes, then the rest from 16.
    const char* name = ProcessorNameFor(ChannelType());
    // The 18-character names spill two characters into the second part. No terminator is copied.
    std::memcpy(info_.data() + dv::kVendor, name, std::strlen(name));
    const bool sata = IsSataChannel();
    // On SATA the processor is labelled by its channel letter alone, which the target of -1 asks
    // for; on other channels by its target alone.
    FormatDeviceLabel(label_, channel_, sata ? -1 : static_cast<int>(target_), sata);
}

// Copies the plain fields but leaves out infoPages_: that buffer is freed by the object holding
// it, so two objects sharing the pointer would free it twice. A new field has to be added here, or
// the copies and moves below will miss it.
void CopyPhysDriveFields(CPhysDrive& to, const CPhysDrive& from) {
    to.SetError(from.GetError());
    to.channel_ = from.channel_;
    to.targetId_ = from.targetId_;
    to.lun_ = from.lun_;
    to.target_ = from.target_;
    to.info_ = from.info_;
    to.samples_ = from.samples_;
    to.owner_ = from.owner_;
    to.block_ = from.block_;
    to.enclosureLink_ = from.enclosureLink_;
    to.refreshInterval_ = from.refreshInterval_;
    std::memcpy(to.label_, from.label_, sizeof to.label_);
    to.errorCount8_ = from.errorCount8_;
    to.errorCount16_ = from.errorCount16_;
    to.controller_ = from.controller_;
    to.handle_ = from.handle_;
    to.logDriveLink_ = from.logDriveLink_;
    to.enclosureIndex_ = from.enclosureIndex_;
    to.progress_ = from.progress_;
    to.reserved_ = from.reserved_;
}

// The copy gets no information pages of its own; GetInfoItem() reads them again on demand. Threads
// are resumed last because the refresh loop works with refreshInterval_ and the other fields
// copied just before.
CPhysDrive::CPhysDrive(const CPhysDrive& other) : CVemorBase(other), CThreadList(other) {
    CopyPhysDriveFields(*this, other);
    ResumeCopiedThreads();
}

CPhysDrive& CPhysDrive::operator=(const CPhysDrive& other) {
    // Without this test a self-assignment would throw away the object's own pages.
    if (this == &other) return *this;
    CThreadList::operator=(other);
    // The old pages describe the device this object stood for before, so they must not survive the
    // change of address.
    FreeInfoPages();
    CopyPhysDriveFields(*this, other);
    ResumeCopiedThreads();
    return *this;
}

// The cast to an rvalue serves the thread list only; the other fields are copied and stay readable
// in the source. The pages change hands, and the null left behind keeps the source's destructor
// from freeing them.
CPhysDrive::CPhysDrive(CPhysDrive&& other) noexcept : CVemorBase(other), CThreadList(std::move(other)) {
    CopyPhysDriveFields(*this, other);
    infoPages_ = std::exchange(other.infoPages_, nullptr);
}

CPhysDrive& CPhysDrive::operator=(CPhysDrive&& other) noexcept {
    if (this == &other) return *this;
    CThreadList::operator=(std::move(other));
    // Frees this object's old buffer before the pointer is overwritten below, which would
    // otherwise leak it.
    FreeInfoPages();
    CopyPhysDriveFields(*this, other);
    infoPages_ = std::exchange(other.infoPages_, nullptr);
    return *this;
}

CPhysDrive::~CPhysDrive() { FreeInfoPages(); }

// Gives 0 without a controller or for a channel beyond its table. The comparison is unsigned, so a
// very large channel number is caught before it is cast to int.
std::uint8_t CPhysDrive::ChannelType() const {
    if (!controller_ || channel_ >= static_cast<std::uint32_t>(CController::kChannels)) return 0;
    return controller_->GetChannel(static_cast<int>(channel_)).type;
}

bool CPhysDrive::IsSataChannel() const { return ChannelType() == kChannelSata; }

// Uses the target id the device reported, so it must follow any change of targetId_. Target 3 on
// channel 1 becomes "B:3" on SATA and "3" elsewhere.
void CPhysDrive::MakeLabel() {
    FormatDeviceLabel(label_, channel_, static_cast<int>(targetId_), IsSataChannel());
}

// No length is passed: the caller must supply at least block_.size() bytes.
void CPhysDrive::SetEnclosureBlock(const std::uint8_t* block53) {
    std::memcpy(block_.data(), block53, block_.size());
}

// Both owner getters decode what ReadOwnerInfo() last stored and send no request themselves.
std::uint32_t CPhysDrive::GetOwnerController() const { return le::get32(owner_.data(), kOwnerController); }
std::uint32_t CPhysDrive::GetOwnerSelf() const { return le::get32(owner_.data(), kOwnerSelf); }

// Refresh() has already cut the stored word to its low 16 bits, so the cast loses nothing after a
// read. This getter and those below decode the kept record and are only as fresh as the last
// Refresh().
std::uint16_t CPhysDrive::GetLogicalDrive() const {
    return static_cast<std::uint16_t>(le::get32(info_.data(), rqdx::deviceinfo::kLogicalDrive));
}
std::uint32_t CPhysDrive::GetCapacity() const { return le::get32(info_.data(), rqdx::deviceinfo::kCapacity); }
std::uint16_t CPhysDrive::GetSectorSize() const { return le::get16(info_.data(), rqdx::deviceinfo::kSectorSize); }
std::uint32_t CPhysDrive::GetTransferRate() const { return le::get32(info_.data(), rqdx::deviceinfo::kTransferRate); }
std::uint32_t CPhysDrive::GetDeviceFlags() const { return le::get32(info_.data(), rqdx::deviceinfo::kFlags); }
std::uint32_t CPhysDrive::GetLastStatus() const { return le::get32(info_.data(), rqdx::deviceinfo::kLastStatus); }
std::uint16_t CPhysDrive::GetFrameSize() const { return le::get16(info_.data(), rqdx::deviceinfo::kFrameSize); }
// The name is held as two little-endian words with the high one first, so the low half sits four
// bytes further on.
std::uint32_t CPhysDrive::GetWorldWideNameHigh() const {
    return le::get32(info_.data(), rqdx::deviceinfo::kWorldWideName);
}
std::uint32_t CPhysDrive::GetWorldWideNameLow() const {
    return le::get32(info_.data(), rqdx::deviceinfo::kWorldWideName + 4);
}

// ---- statistics -----------------------------------------------------------

void CPhysDrive::SetSample(int i, const std::uint32_t* sample) {
    std::memcpy(samples_[static_cast<std::size_t>(i)].data(), sample, kSampleWords * sizeof(std::uint32_t));
}

// Keeps three samples: 0 the newest, 1 the one before it and 2 the first, which later calls leave
// alone as the baseline. Word 0 of a sample is the controller's stamp; word 1 is replaced by the
// milliseconds since the first sample.
void CPhysDrive::AddStatisticsSample(const std::uint32_t* sample, bool first) {
    auto& current = samples_[0];
    if (first) {
        SetSample(0, sample);
        current[1] = 0;
        samples_[1] = current;
        samples_[2] = current;
        return;
    }
    // current refers to samples_[0], which SetSample() overwrites, so the old stamp and the old
    // total must be taken before that call.
    const std::uint32_t then = current[0];
    const std::uint32_t now = sample[0];
    // The controller knows where its stamp wraps.
    const std::uint32_t elapsed = controller_ ? controller_->StatisticsStampDifference(then, now) : now - then;
    // With a plain difference, stamps 5000000 and 7500400 add 2500 ms; the remainder below 1000 is
    // dropped at each sample.
    const std::uint32_t elapsedMs = current[1] + elapsed / 1000;
    samples_[1] = current;
    SetSample(0, sample);
    // Stored after SetSample(), which has just put the caller's own word 1 here.
    current[1] = elapsedMs;
}

// ---- background refresh ------------------------------------------------------

void CPhysDrive::SetRefreshInterval(int seconds) { drive_common::SwitchRefresh(*this, refreshInterval_, seconds); }

// The result of Refresh() is discarded, so the loop isn't told when a read fails.
void CPhysDrive::RefreshThread(ThreadRec& thread) {
    drive_common::RefreshLoop(thread, refreshInterval_, [this] { Refresh(); });
}
