// The mirror's disks leave the enclosures' slot tables and stored
// configurations before the mirror goes.
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include "drive_enclosure.h"

namespace {

// The component logical drives the rescan linked; indexes outside the list are left out.
int ComponentDrives(CController& c, const KRXArray<int>& members, KRXArray<CLogDrive*>& out) {
    KRXArray<CLogDrive>& drives = c.GetLogDrives();
    // Sized for the case that all indexes are good. With six drives, members 2, 9 and 4 fill two
    // places and return 2; the third place must not be read. A return of -1 means no memory.
    if (!out.SetSize(members.Count())) return -1;
    int n = 0;
    for (int index : members)
        if (index >= 0 && index < drives.Count()) out[n++] = &drives[index];
    return n;
}

}  // namespace

bool CMirrorDrive::ReleaseEnclosureSlots() {
    // Checked before the first step, so that the slot table is not cleared when the second step
    // would refuse.
    if (controller_ && controller_->GetFirmwareMinor() > drive_enclosure::kLastCleanupMinor)
        return Fail(vemorErrNeedsMinor41);
    return ClearSlotTableEntries() && RemoveEnclosureConfigEntries();
}

// Also catches a null controller for ReleaseEnclosureSlots, which passes it on untested.
bool CMirrorDrive::ClearSlotTableEntries() {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    KRXArray<CLogDrive*> drives;
    const int n = ComponentDrives(*controller_, members_, drives);
    if (n < 0) return Fail(vemorErrNoMemory);
    return drive_enclosure::ClearSlotTableEntries(*controller_, drives.Data(), n, *this);
}

bool CMirrorDrive::RemoveEnclosureConfigEntries() {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    // Repeated here because this step can be called without ReleaseEnclosureSlots.
    if (controller_->GetFirmwareMinor() > drive_enclosure::kLastCleanupMinor) return Fail(vemorErrNeedsMinor41);
    KRXArray<CLogDrive*> drives;
    const int n = ComponentDrives(*controller_, members_, drives);
    if (n < 0) return Fail(vemorErrNoMemory);
    return drive_enclosure::RemoveConfigEntries(*controller_, drives.Data(), n, *this);
}
