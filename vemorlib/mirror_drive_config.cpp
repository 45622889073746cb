// The mirror operations: components added and split off, the mirror
// removed and renamed, its hot-fix pool and its build progress.
#include <vemorlib/array_drive.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include "drive_common.h"

namespace {

// Changes a mirror by sending commands to the controller. Components to add, as mirror halves or
// as pool drives, are taken from the pending list; components to release are found through the
// member list. Linking, splitting, removing and renaming end with Commit, and a rebuild of the
// drive lists or a rescan follows where the caller asks for it. Until then the counts and indexes
// used here are those of the last scan, and several steps depend on that.
constexpr std::uint8_t kProgressQuery = 3;
constexpr std::uint32_t kLastRunning = 99;

}  // namespace

// The outcome lands in the error and is not returned, so an operation can return true after a
// failed commit. Without a controller this does nothing, which SetName relies on.
void CMirrorDrive::Commit() {
    if (controller_) Keep(drive_common::Commit(*controller_));
}

bool CMirrorDrive::UpdateDriveLists() { return controller_ && drive_common::UpdateDriveLists(*controller_, *this); }

bool CMirrorDrive::IsOnlyRedundantDrive() const { return controller_ && drive_common::OnlyMirror(*controller_); }

// Makes each pending logical drive a component of this mirror, giving up its host drives first.
// Indexes are checked one at a time, so a bad third entry is noticed after two components have
// been added; the return then comes before Commit.
bool CMirrorDrive::LinkComponents(bool refresh) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    // The guard covers each early return below, up to the call of Done.
    drive_common::PendingOnFailure emptyOnFailure(pending_);
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    for (int p : pending_) {
        if (p < 0 || p >= drives.Count()) return Fail(vemorErrInvalidParameter);
        const std::uint16_t component = drives[p].GetNumber();
        drive_common::ReleaseHostDrives(*controller_, component);
        std::uint8_t word[4];
        le::put32(word, 0, number_);
        if (!Keep(krxAddDriveComponent(handle_, component, word))) return false;
    }
    emptyOnFailure.Done();
    Commit();
    return refresh ? UpdateDriveLists() : true;
}

// Releases one component, which carries on as a logical drive under newNumber. It is then deleted,
// left as it is, or given a host drive of the same number. The caller must have checked
// controller_, as Split does; ldIndex is a place in the drive list, not a drive number.
bool CMirrorDrive::SplitComponent(int ldIndex, std::uint16_t newNumber, bool removeDrives) {
    KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    if (ldIndex < 0 || ldIndex >= drives.Count()) return Fail(vemorErrInvalidParameter);
    std::uint8_t word[4];
    le::put32(word, 0, newNumber);
    if (!Keep(krxRemoveDriveComponent(handle_, drives[ldIndex].GetNumber(), word))) return false;
    if (removeDrives) return Keep(krxDeleteLogDrive(handle_, newNumber));
    if (!drive_common::ReleasesHostDrives(*controller_)) return true;
    CLogDrive released(handle_, newNumber, 0, 0, 0, controller_, 1);
    // The temporary object keeps its own error, so it has to be handed over before the object
    // goes.
    if (!released.CreateHostDrive(newNumber)) return Fail(released.GetError());
    return true;
}

// Takes one member by its place in members_, or with -1 dissolves the whole mirror. Other negative
// values are refused.
bool CMirrorDrive::Split(bool removeDrives, bool refresh, int index) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    if (index >= members_.Count() || index < -1) return Fail(vemorErrInvalidParameter);
    // No list update is asked for here, because the steps below still need members_ and its
    // indexes as they are.
    if (info_.missingCount && !Remove(false)) return false;
    // Every released component needs a number of its own: they are taken
    // from one copy of the free list, never handed out twice.
    drive_common::FreeNumbers free(*controller_);
    if (index >= 0) {
        const int n = free.Take(0xFFFF);
        if (n < 0) return Fail(vemorErrNoFreeSpace);
        if (!SplitComponent(members_[index], static_cast<std::uint16_t>(n), removeDrives)) return false;
    } else {
        int previous = -1;
        // Starts at 1: the first component stays behind as the remaining drive and is deleted
        // last, if at all.
        for (int i = 1; i < members_.Count(); ++i) {
            // The first call passes 0xFFFF, later ones the number after the last one taken: after
            // 5 the next call passes 6.
            const int n = free.Take(previous < 0 ? 0xFFFF : previous + 1);
            if (n < 0) return Fail(vemorErrNoFreeSpace);
            if (!SplitComponent(members_[i], static_cast<std::uint16_t>(n), removeDrives)) return false;
            previous = n;
        }
        if (removeDrives) {
            CLogDrive* first = GetFirstComponent();
            if (first && !first->Remove(false)) return Fail(first->GetError());
        }
    }
    // The counts date from before the split. One ready and one building component make 2, so
    // taking one away leaves a single drive and no mirror for the pool to serve.
    if ((index == -1 || info_.readyCount + info_.buildingCount == 2) && IsOnlyRedundantDrive())
        controller_->ClearHotFixPool(removeDrives);
    Commit();
    return refresh ? UpdateDriveLists() : true;
}

bool CMirrorDrive::Remove(bool refresh) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    if (!Keep(krxRemoveMirrorDrive(handle_, number_))) return false;
    if (IsOnlyRedundantDrive()) controller_->ClearHotFixPool(false);
    Commit();
    return refresh ? UpdateDriveLists() : true;
}

bool CMirrorDrive::SetName(const char* name) {
    // Looking one character past the limit tells a name that just fits from one that is too long,
    // without running through an endless string.
    if (!name || strnlen(name, CLogDrive::kNameSize + 1) > CLogDrive::kNameSize) return Fail(vemorErrInvalidParameter);
    std::uint8_t name8[CLogDrive::kNameSize];
    drive_common::PutName(name8, name);
    if (!Keep(krxSetDriveName(handle_, number_, name8))) return false;
    Commit();
    // GetName reads from the first component's information, so that has to be fetched again for
    // the new name to show.
    if (CLogDrive* first = GetFirstComponent()) first->Refresh();
    return true;
}

// Tries the drive form and, if that fails, the array form, in the same order as Refresh. The
// second status then decides.
bool CMirrorDrive::SwitchPoolAccess(bool on) {
    if (Keep(on ? krxEnableDrivePoolAccess(handle_, number_) : krxDisableDrivePoolAccess(handle_, number_)))
        return true;
    return Keep(on ? krxEnableArrayPoolAccess(handle_, number_) : krxDisableArrayPoolAccess(handle_, number_));
}

bool CMirrorDrive::SetHotFixPoolAccess(bool on) {
    if (!SwitchPoolAccess(on)) return false;
    // The switch has already succeeded, so a failed query does not change the result; the flag
    // then reads 0.
    Refresh();
    return true;
}

// Sends the pending drives as a list for the pool, then switches on this mirror's access to it.
// The pending guard is released after both have succeeded.
bool CMirrorDrive::AddPoolHotFix(bool rescan) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    drive_common::PendingOnFailure emptyOnFailure(pending_);
    if (pending_.Count() > kMaxPoolDrives) return Fail(vemorErrInvalidParameter);
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    std::uint8_t list[drive_common::kPoolEntries * drive_common::kPoolEntrySize] = {};
    std::size_t n = 0;
    for (int p : pending_) {
        if (p < 0 || p >= drives.Count()) return Fail(vemorErrInvalidParameter);
        drive_common::ReleaseHostDrives(*controller_, drives[p].GetNumber());
        // The drive number sits 4 bytes into its entry and the rest stays zero. The increment
        // takes effect after the offset is worked out, so the first drive goes into entry 0.
        le::put32(list, drive_common::kPoolEntrySize * n++ + 4, drives[p].GetNumber());
    }
    // A full list has no room for the end mark and relies on its length. Two drives give three
    // entries: two numbers and the mark.
    if (n < static_cast<std::size_t>(drive_common::kPoolEntries))
        le::put32(list, drive_common::kPoolEntrySize * n++ + 4, drive_common::kPoolEnd);
    if (!Keep(krxAddPoolHotFix(handle_, list, static_cast<std::uint16_t>(drive_common::kPoolEntrySize * n))))
        return false;
    if (!SwitchPoolAccess(true)) return false;
    emptyOnFailure.Done();
    Commit();
    return rescan ? drive_common::Rescan(*controller_, *this) : true;
}

bool CMirrorDrive::RemovePoolHotFix(int ldIndex, bool removeDrive, bool rescan) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    if (ldIndex < 0 || ldIndex >= drives.Count()) return Fail(vemorErrInvalidParameter);
    // This refers into the controller's list, so all work on the drive has to come before the
    // rescan.
    CLogDrive& drive = drives[ldIndex];
    std::uint8_t list[2 * drive_common::kPoolEntrySize] = {};
    le::put32(list, 4, drive.GetNumber());
    le::put32(list, drive_common::kPoolEntrySize + 4, drive_common::kPoolEnd);
    if (!Keep(krxRemovePoolHotFix(handle_, list, sizeof list))) return false;
    if (removeDrive) {
        if (!drive.Remove(false)) return Fail(drive.GetError());
    } else if (drive_common::ReleasesHostDrives(*controller_)) {
        drive.SetArrayIndex(-1);
        if (controller_->GetLogDriveBuilders().Count() > 0 && !drive.CreateHostDrive(drive.GetNumber()))
            return Fail(drive.GetError());
    }
    return rescan ? drive_common::Rescan(*controller_, *this) : true;
}

bool CMirrorDrive::GetProgress(ArrayOpRequest& op) {
    if (op.Kind() != ArrayOpRequest::kQuery) return Fail(vemorErrInvalidParameter);
    // Tests the count from the last scan, not the present state of the controller.
    if (info_.buildingCount == 0) return Fail(vemorErrWrongState);
    std::uint8_t word[4] = {kProgressQuery, 0, 0, 0};
    if (!Keep(krxGetRebuildProgress(handle_, number_, word))) return false;
    op.SetState(0);
    op.SetValue(word[krxArrayProgressWord::kPercent]);
    op.SetCapacity(0);
    // True means still running: 42 gives true, 100 gives false. A failed query also gives false,
    // but returns before the value is set.
    return op.Value() <= kLastRunning;
}
