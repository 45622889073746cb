// The mirror drive as the rescan finds it: its counts, pool access and
// texts, the pending list, and what it answers through its components.
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include "drive_common.h"

namespace {

// Keeps the state of one mirror drive, reached by controller handle and drive number, and answers
// questions about it. Its components are held as indexes into the controller's list of logical
// drives, so each lookup here checks the controller and the index range before it touches a drive.
// Refresh asks for the pool access and works out the texts from the counts given at construction;
// the constructor calls it once and the refresh thread repeats it. Copies take over the fields
// first and resume threads afterwards.
constexpr std::uint8_t kOldFormatFromMinor = 30;
constexpr std::uint32_t kOldFormatFirmware = 0x210000;

}  // namespace

CMirrorDrive::CMirrorDrive(int handle, int number, std::uint32_t readyCount, std::uint32_t buildingCount,
                           std::uint32_t missingCount, CController* controller)
    : CThreadList(1),
      number_(static_cast<std::uint16_t>(number)),
      controller_(controller),
      handle_(static_cast<std::uint16_t>(handle)) {
    info_.readyCount = readyCount;
    info_.buildingCount = buildingCount;
    info_.missingCount = missingCount;
    Refresh();
}

CMirrorDrive::CMirrorDrive(const CMirrorDrive& other) : CVemorBase(other), CThreadList(other) {
    CopyFrom(other);
    // The threads resume last because RefreshThread works with the interval, handle and number
    // that CopyFrom has just set.
    ResumeCopiedThreads();
}

CMirrorDrive& CMirrorDrive::operator=(const CMirrorDrive& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    CopyFrom(other);
    ResumeCopiedThreads();
    return *this;
}

void CMirrorDrive::CopyFrom(const CMirrorDrive& other) {
    number_ = other.number_;
    info_ = other.info_;
    refreshInterval_ = other.refreshInterval_;
    arrayIndex_ = other.arrayIndex_;
    controller_ = other.controller_;
    handle_ = other.handle_;
    // The first list that fails to copy stops the rest. There is no return value, so a caller
    // learns of it from the error alone.
    if (!pending_.Assign(other.pending_) || !members_.Assign(other.members_) || !hostDrives_.Assign(other.hostDrives_))
        SetError(vemorErrNoMemory);
}

bool CMirrorDrive::Refresh() {
    // Cleared first, so that a failed query leaves "no access" and not the previous answer.
    info_.poolAccess = 0;
    // Both forms tell a query from a switch by the word sent: -1 asks.
    std::uint8_t word[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (!Keep(krxGetDrivePoolAccess(handle_, number_, word))) {
        // The word is set to -1 again because the first call may have written to it; any other
        // value would turn the array form into a switch.
        le::put32(word, 0, 0xFFFFFFFF);
        if (!Keep(krxGetArrayPoolAccess(handle_, number_, word))) return false;
    }
    info_.poolAccess = le::get32(word, 0) != 0 ? 1 : 0;
    drive_common::SetText(info_.typeText, MirrorDriveInfo::kTextSize, "RAID-1");
    // The worst condition wins: with one component ready, one building and none missing the text
    // is "build", and a single missing one makes it "fail".
    const char* state = info_.missingCount ? "fail" : info_.buildingCount ? "build" : "ready";
    drive_common::SetText(info_.stateText, MirrorDriveInfo::kTextSize, state);
    return true;
}

// Collects indexes in pending_; nothing reaches the controller until LinkComponents or
// AddPoolHotFix works through that list.
int CMirrorDrive::AddComponent(int ldIndex) { return drive_common::AppendIndex(pending_, ldIndex, *this); }

int CMirrorDrive::RemoveComponentAt(int i) { return drive_common::RemoveIndex(pending_, i, *this); }

// The pointer leads into the controller's own list, so it must not be kept across a rebuild of
// that list. An index out of range gives null; the next component is not tried.
CLogDrive* CMirrorDrive::GetFirstComponent() const {
    if (!controller_ || members_.Count() == 0) return nullptr;
    KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    const int i = members_[0];
    return i >= 0 && i < drives.Count() ? &drives[i] : nullptr;
}

const std::uint8_t* CMirrorDrive::GetFirstComponentInfo() const {
    const CLogDrive* first = GetFirstComponent();
    return first ? first->GetInfo() : nullptr;
}

void CMirrorDrive::GetName(char (&name)[rqdx::driveinfo::kNameSize + 1]) const {
    name[0] = '\0';
    if (const std::uint8_t* info = GetFirstComponentInfo())
        le::getText(name, sizeof name, info, rqdx::driveinfo::record::kHeadName, rqdx::driveinfo::kNameSize);
}

// Goes on after a failure so that the remaining drives are still identified, and reports the error
// of the first one that failed. Indexes outside the list are skipped without counting as failures.
bool CMirrorDrive::Identify() {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    bool all = true;
    std::uint32_t first = krxSuccess;
    for (int i : members_) {
        if (i < 0 || i >= drives.Count()) continue;
        if (!drives[i].Identify()) {
            if (all) first = drives[i].GetError();
            all = false;
        }
    }
    SetError(first);
    return all;
}

// The buffer goes both ways: on entry it holds the number of entries it has room for, and the
// caller must really have allocated the size worked out from that number.
bool CMirrorDrive::ReadMemberDiskList(std::uint8_t* buffer) {
    if (!buffer) return Fail(vemorErrInvalidParameter);
    const std::size_t n = le::get16(buffer, drive_common::kMemberListRoom);
    const std::size_t length = krxArrayMemberList::size(n);
    // The command takes a 16-bit length; a larger one would be cut off by the cast below.
    if (length > UINT16_MAX) return Fail(vemorErrInvalidParameter);
    return Keep(krxCmd_0x6F(handle_, number_, buffer, static_cast<std::uint16_t>(length)));
}

bool CMirrorDrive::HasConfigAccess() const { return drive_common::HasConfigAccess(controller_, hostDrives_); }

bool CMirrorDrive::IsAccessedByOtherNodes() const {
    return drive_common::IsAccessedByOtherNodes(controller_, hostDrives_);
}

bool CMirrorDrive::IsClusterDrive() const { return drive_common::IsClusterDrive(controller_, hostDrives_); }

bool CMirrorDrive::HasOldFormatMember() const {
    // Below this minor, or without a controller, the answer is yes without a look at the members.
    if (!controller_ || controller_->GetFirmwareMinor() < kOldFormatFromMinor) return true;
    // The top byte is masked off before comparing: 0x03210000 counts as 0x210000, which is not
    // below the limit, so the members are asked.
    if ((controller_->GetFirmwareVersion() & 0xFFFFFF) < kOldFormatFirmware || members_.Count() == 0) return false;
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    for (int i : members_)
        if (i >= 0 && i < drives.Count() && drives[i].HasOldFormatMember()) return true;
    return false;
}

void CMirrorDrive::SetRefreshInterval(int seconds) { drive_common::SwitchRefresh(*this, refreshInterval_, seconds); }

void CMirrorDrive::RefreshThread(ThreadRec& thread) {
    // The callback holds a pointer to this object, so the object must outlive the thread.
    drive_common::RefreshLoop(thread, refreshInterval_, [this] { Refresh(); });
}
