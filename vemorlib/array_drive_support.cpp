// What the array operations need of the controller around them: look-ups in
// its lists, a free drive number, the release, and the commit and the
// drive-list update or rescan that end every change.
#include <vemorlib/array_drive.h>

#include <krxlib/krxdrives.h>
#include <krxlib/krxhostdrives.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>

#include "array_drive_internal.h"
#include "drive_common.h"

namespace arraydrive {

CLogDrive* LogDriveAt(CController* c, int index) {
    if (!c || index < 0 || index >= c->GetLogDrives().Count()) return nullptr;
    return &c->GetLogDrives()[index];
}

CLogDrive* FindLogDrive(CController* c, int number) { return c ? LogDriveAt(c, c->FindLogDrive(number)) : nullptr; }

int FreeDriveNumber(const CController* c) {
    if (!c || c->GetLogDriveBuilders().Count() == 0) return -1;
    const int number = c->FindFreeDriveNumber(0xFFFF);
    return number >= 0 && number < 0xFFFF ? number : -1;
}

// The member logical drives: the rescan's links, or, on an object the rescan did not link, the
// drives the record's component entries name.
int MemberDrives(CArrayDrive& a, CController* c, CLogDrive** out, int room) {
    int n = 0;
    if (a.GetMembers().Count() > 0) {
        for (int i = 0; i < a.GetMembers().Count() && n < room; ++i)
            if (CLogDrive* ld = LogDriveAt(c, a.GetMembers()[i])) out[n++] = ld;
        return n;
    }
    int components = a.GetComponentCount() + (a.GetLevel() == 4 ? 1 : 0);
    if (components > a.GetEntryCount()) components = a.GetEntryCount();
    for (int i = 0; i < components && i < static_cast<int>(ar::kMaxEntries) && n < room; ++i)
        if (CLogDrive* ld = FindLogDrive(c, a.GetComponentDrive(i))) out[n++] = ld;
    return n;
}


}  // namespace arraydrive

void CArrayDrive::ReleaseHostDrives(std::uint16_t drive) {
    if (arraydrive::Minor(controller_) > 18) krxCmd_0x10010004(handle_, drive);
}

bool CArrayDrive::Commit() { return Keep(krxCommitConfig(handle_, 0xFFFF)); }

bool CArrayDrive::UpdateDriveLists(bool wanted) {
    if (!wanted) return true;
    return controller_ ? drive_common::UpdateDriveLists(*controller_, *this) : Fail(vemorErrInvalidParameter);
}

bool CArrayDrive::RescanController(bool wanted) {
    if (!wanted) return true;
    return controller_ ? drive_common::Rescan(*controller_, *this) : Fail(vemorErrInvalidParameter);
}

bool CArrayDrive::ClearPoolIfLastArray(bool removeDrives) {
    if (!controller_) return true;
    if (controller_->GetMirrorDrives().Count() != 0 || controller_->GetArrayDrives().Count() != 1) return true;
    if (controller_->ClearHotFixPool(removeDrives)) return true;
    return Fail(controller_->GetError());
}
