// Removing an array drive, and the enclosure clean-up the console runs before it.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include "array_drive_internal.h"
#include "drive_enclosure.h"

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

namespace {

CMirrorDrive* MirrorOf(CController* c, const CLogDrive& member) {
    const int m = member.GetMirrorIndex();
    return c && m >= 0 && m < c->GetMirrorDrives().Count() ? &c->GetMirrorDrives()[m] : nullptr;
}

bool Append(KRXArray<CLogDrive*>& list, CLogDrive* drive) {
    const int n = list.Count();
    if (!list.SetSize(n + 1)) return false;
    list[n] = drive;
    return true;
}

// A member inside a mirror stands for the logical drives of all the mirror's components.
bool AppendMemberDrives(CController& c, CLogDrive* member, KRXArray<CLogDrive*>& out) {
    const CMirrorDrive* mirror = MirrorOf(&c, *member);
    if (!mirror) return Append(out, member);
    for (int index : mirror->GetMembers())
        if (CLogDrive* ld = LogDriveAt(&c, index); ld && !Append(out, ld)) return false;
    return true;
}

}  // namespace

bool CArrayDrive::ReleaseEnclosureSlots() {
    if (Minor(controller_) > drive_enclosure::kLastCleanupMinor) return Fail(vemorErrNeedsMinor41);
    return ClearSlotTableEntries() && RemoveEnclosureConfigEntries();
}

bool CArrayDrive::ClearSlotTableEntries() {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    CLogDrive* members[ar::kMaxEntries];
    const int count = MemberDrives(*this, controller_, members, static_cast<int>(ar::kMaxEntries));
    KRXArray<CLogDrive*> drives;
    for (int i = 0; i < count; ++i)
        if (!AppendMemberDrives(*controller_, members[i], drives)) return Fail(vemorErrNoMemory);
    return drive_enclosure::ClearSlotTableEntries(*controller_, drives.Data(), drives.Count(), *this);
}

// The members outside mirrors are edited here, those of a mirror by the mirror; the run collected
// before a mirror member is written first, so that the configurations are edited in member order.
bool CArrayDrive::RemoveEnclosureConfigEntries() {
    if (Minor(controller_) > drive_enclosure::kLastCleanupMinor) return Fail(vemorErrNeedsMinor41);
    if (!controller_) return Fail(vemorErrInvalidParameter);
    CLogDrive* members[ar::kMaxEntries];
    const int count = MemberDrives(*this, controller_, members, static_cast<int>(ar::kMaxEntries));
    CLogDrive* run[ar::kMaxEntries];
    int inRun = 0;
    for (int i = 0; i < count; ++i) {
        CMirrorDrive* mirror = MirrorOf(controller_, *members[i]);
        if (!mirror) {
            run[inRun++] = members[i];
            continue;
        }
        if (!drive_enclosure::RemoveConfigEntries(*controller_, run, inRun, *this)) return false;
        inRun = 0;
        if (!mirror->RemoveEnclosureConfigEntries()) return Fail(mirror->GetError());
    }
    return drive_enclosure::RemoveConfigEntries(*controller_, run, inRun, *this);
}
