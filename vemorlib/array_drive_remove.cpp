// Removing an array drive, and the enclosure clean-up the console runs before it.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include "array_drive_internal.h"

using namespace arraydrive;

bool CArrayDrive::Remove(bool removeMembers, bool refresh) {
    ReleaseHostDrives(number_);
    if (!Keep(krxRemoveArrayDrive(handle_, number_))) return false;

    CLogDrive* members[ar::kMaxEntries];
    const int count = MemberDrives(*this, controller_, members, static_cast<int>(ar::kMaxEntries));
    // Each member carries its own host drive again; a failure there does not undo the removal.
    if (Minor(controller_) >= 19)
        for (int i = 0; i < count; ++i) {
            members[i]->SetArrayIndex(-1);
            members[i]->CreateHostDrive(members[i]->GetNumber());
        }
    if (removeMembers)
        for (int i = 0; i < count; ++i) {
            const int mirror = members[i]->GetMirrorIndex();
            const bool inMirror = controller_ && mirror >= 0 && mirror < controller_->GetMirrorDrives().Count();
            const bool removed = inMirror ? controller_->GetMirrorDrives()[mirror].Split(true, false, -1)
                                          : members[i]->Remove(false);
            if (!removed) return Fail(inMirror ? controller_->GetMirrorDrives()[mirror].GetError() : members[i]->GetError());
        }
    if (!ClearPoolIfLastArray(removeMembers)) return false;
    if (!Commit()) return false;
    return UpdateDriveLists(refresh);
}

// TODO(enclosure object): the slot-table and enclosure-configuration clean-up needs the
// enclosure's slot table and configuration reads, which the enclosure object does not offer yet.
bool CArrayDrive::ReleaseEnclosureSlots() {
    if (Minor(controller_) > 41) return Fail(vemorErrNeedsMinor41);
    return Fail(vemorErrNotSupported);
}
