// The logical drive as the controller reports it: construction from the
// array list, the drive information and its texts, the pending list, the
// statistics samples and the background refresh.
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>

#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/drive_chain.h>

#include <cstring>

#include "drive_common.h"

namespace {

namespace di = rqdx::driveinfo;
namespace rec = rqdx::driveinfo::record;

// Shown numbers of drives whose stored number has bit 15 set.
constexpr int kDisplayOffset = 32513;
// Marks the drive numbers that GetDisplayNumber shifts down before they are shown.
constexpr std::uint16_t kHighNumberBit = 0x8000;

// Ties a kind code from the drive information to the flags and the text shown for it.
struct KindText {
    std::uint16_t kind;
    std::uint32_t flags;
    const char* text;
};
constexpr KindText kKinds[] = {
    {di::kKindDisk, LogDriveKind::kDisk, "Disk"},
    {di::kKindRaid0, LogDriveKind::kRaid0, "raid-0"},
    {di::kKindChain, LogDriveKind::kChain, "Chain"},
};

// Byte 0 is the lowest: byte 2 of 0x11223344 is 0x22.
std::uint8_t ByteOf(std::uint32_t word, int byte) { return static_cast<std::uint8_t>(word >> (8 * byte)); }

}  // namespace


// The two array words are taken as bytes 4 to 7 and 8 to 11 of the array entry, so byte 2 of the
// first word is arrayByte6_. With refresh 0 the controller is not asked and the drive starts out
// as missing.
CLogDrive::CLogDrive(int handle, int number, std::uint32_t, std::uint32_t arrayWord1, std::uint32_t arrayWord2,
                     CController* controller, int refresh)
    : CThreadList(1),
      number_(static_cast<std::uint16_t>(number)),
      arrayByte6_(ByteOf(arrayWord1, 2)),
      arrayByte7_(ByteOf(arrayWord1, 3)),
      arrayByte8_(ByteOf(arrayWord2, 0)),
      controller_(controller),
      handle_(static_cast<std::uint16_t>(handle)) {
    if (refresh)
        RefreshInfo();
    else
        SetMissing();
}

CLogDrive::CLogDrive(const CLogDrive& other) : CVemorBase(other), CThreadList(other) {
    CopyFrom(other);
    // Must come last: a resumed refresh thread works with the number, handle and interval that
    // CopyFrom has just set.
    ResumeCopiedThreads();
}

CLogDrive& CLogDrive::operator=(const CLogDrive& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    CopyFrom(other);
    ResumeCopiedThreads();
    return *this;
}

// Copies the drive's own members; the base classes are left to the callers. Both objects then
// point to the same controller.
void CLogDrive::CopyFrom(const CLogDrive& other) {
    number_ = other.number_;
    flags_ = other.flags_;
    info_ = other.info_;
    std::memcpy(name_, other.name_, sizeof name_);
    std::memcpy(stateText_, other.stateText_, sizeof stateText_);
    std::memcpy(accessText_, other.accessText_, sizeof accessText_);
    std::memcpy(typeText_, other.typeText_, sizeof typeText_);
    arrayByte6_ = other.arrayByte6_;
    arrayByte7_ = other.arrayByte7_;
    arrayByte8_ = other.arrayByte8_;
    samples_ = other.samples_;
    refreshInterval_ = other.refreshInterval_;
    controller_ = other.controller_;
    mirrorIndex_ = other.mirrorIndex_;
    arrayIndex_ = other.arrayIndex_;
    handle_ = other.handle_;
    // Stops at the first list that cannot be assigned, leaving the later ones as they were, and
    // reports this only through the error status.
    if (!pending_.Assign(other.pending_) || !disks_.Assign(other.disks_) || !hostDrives_.Assign(other.hostDrives_))
        SetError(vemorErrNoMemory);
}

void CLogDrive::SetMissing() {
    flags_ = LogDriveKind::kMissing;
    info_.fill(0);
    name_[0] = 0;
    drive_common::SetText(typeText_, kTextSize, "???");
    drive_common::SetText(stateText_, kTextSize, "missing");
    drive_common::SetText(accessText_, kTextSize, "");
}

// Reads into a local record and takes it over only on success, so a failed request leaves the
// former information and texts standing.
bool CLogDrive::RefreshInfo() {
    std::array<std::uint8_t, rec::kSize> record{};
    le::put16(record.data(), rec::kController, handle_);
    le::put16(record.data(), rec::kDrive, number_);
    if (!Keep(krxGetDriveInfoReq(record.data()))) return false;
    info_ = record;
    DeriveTexts();
    return true;
}

// Rebuilds name, flags and texts from info_, so it has to run after each change of that record. An
// unknown kind makes the drive missing but, unlike SetMissing, keeps the name and the record.
void CLogDrive::DeriveTexts() {
    le::getText(name_, sizeof name_, info_.data(), rec::kName, kNameSize);
    const std::uint16_t kind = le::get16(info_.data(), rec::kKind);
    const KindText* found = nullptr;
    for (const KindText& k : kKinds)
        if (k.kind == kind) found = &k;
    if (!found) {
        flags_ = LogDriveKind::kMissing;
        drive_common::SetText(typeText_, kTextSize, "???");
        drive_common::SetText(stateText_, kTextSize, "missing");
        drive_common::SetText(accessText_, kTextSize, "");
        return;
    }
    flags_ = found->flags;
    drive_common::SetText(typeText_, kTextSize, found->text);
    drive_common::SetText(stateText_, kTextSize, (info_[rec::kState] & di::kStateFault) ? "fault" : "ready");
    char access[kTextSize] = {};
    // Gives "RO " or "RW ", with "RM" added for a removable drive, as in "RW RM".
    std::strcpy(access, info_[rec::kReadOnly] ? "RO " : "RW ");
    if (info_[rec::kRemovable]) std::strcat(access, "RM");
    drive_common::SetText(accessText_, kTextSize, access);
    // Has to follow the assignment of flags_ above, which would wipe this bit.
    if (info_[rec::kPool] & di::kPoolHotFix) flags_ |= LogDriveKind::kPoolHotFix;
}

int CLogDrive::GetDisplayNumber() const {
    // The lowest such number, 0x8000, shows as 32768 - 32513 = 255, and 0x8001 as 256.
    return (number_ & kHighNumberBit) ? number_ - kDisplayOffset : number_;
}

std::uint32_t CLogDrive::GetCapacity() const { return le::get32(info_.data(), rec::kCapacity); }

// Comes from the record of the last successful refresh, like the capacity and the member count; no
// request is sent.
std::uint16_t CLogDrive::GetSuccessor() const {
    return le::get16(info_.data(), rqdx::drivechain::kRecordSuccessor);
}

std::uint32_t CLogDrive::GetMirrorMemberCount() const {
    return le::get32(info_.data(), rqdx::drivechain::kRecordMirrorMembers);
}

int CLogDrive::AddComponent(int ldIndex) { return drive_common::AppendIndex(pending_, ldIndex, *this); }

int CLogDrive::RemoveComponent(int i) { return drive_common::RemoveIndex(pending_, i, *this); }

// Slot 0 holds the newest sample, slot 1 the one before, and slot 2 stays at the sample given with
// first, as a fixed base. Word 0 is the controller's stamp, and word 1 is replaced by a running
// time that starts at 0.
void CLogDrive::AddStatisticsSample(const LogDriveSample& sample, bool first) {
    if (first) {
        LogDriveSample s = sample;
        s[1] = 0;
        samples_ = {s, s, s};
        return;
    }
    const std::uint32_t stamp = sample[0];
    const std::uint32_t last = samples_[0][0];
    // The controller knows where its stamp wraps.
    const std::uint32_t elapsed = controller_ ? controller_->StatisticsStampDifference(last, stamp) : stamp - last;
    LogDriveSample s = sample;
    // Adds whole thousands of stamp units: stamps 5000 and then 7500 raise the running time by 2.
    s[1] = samples_[0][1] + elapsed / 1000;
    // The newest sample moves to slot 1 before slot 0 is overwritten.
    samples_[1] = samples_[0];
    samples_[0] = s;
}

void CLogDrive::SetRefreshInterval(int seconds) { drive_common::SwitchRefresh(*this, refreshInterval_, seconds); }

void CLogDrive::RefreshThread(ThreadRec& thread) {
    // The loop is handed the interval member of this object, and a failed RefreshInfo does not
    // reach it, because the lambda returns nothing.
    drive_common::RefreshLoop(thread, refreshInterval_, [this] { RefreshInfo(); });
}

// Looks for this very object first, then for the same number, so a copy held outside the
// controller's list still finds its place. Gives -1 without a controller or a match.
int CLogDrive::OwnIndex() const {
    if (!controller_) return -1;
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    for (int i = 0; i < drives.Count(); ++i)
        if (&drives[i] == this) return i;
    for (int i = 0; i < drives.Count(); ++i)
        if (drives[i].GetNumber() == number_) return i;
    return -1;
}
