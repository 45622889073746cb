// The menu of one drive of the array drive list, and the maintenance screens
// behind it: hot fix drives, parity verification, the replacement of a
// component, the removal of a logical drive, the patch of a failed array and
// the RAID-1 components of an array.
#pragma once

#include <cstdint>

class CArrayDrive;
class CController;
class CMirrorDrive;

// The menu of an array drive, or of a mirror drive that stands alone. 1.
int ConfigureArrayDrive(CController* controller, CArrayDrive* array, CMirrorDrive* mirror);
// type: 0 ask, 1 dedicated, 2 pool. True when the hot fix drive was added.
bool ArrayAddHotFix(CController* controller, CArrayDrive* array, int type);
bool ArrayRemoveHotFix(CController* controller, CArrayDrive* array, int removeDrive);
bool ParityVerify(CArrayDrive* array);
// The chosen component position, -1 on Escape; *failed the position of the
// last component marked failed (-1 none). closeOnly removes the list kept
// on the screen since the last call.
int SelectLdr(CController* controller, CArrayDrive* array, int* failed, int closeOnly);
bool ReplaceLogDrive(CController* controller, CArrayDrive* array, int position);
bool ReplaceDrive(CController* controller, CArrayDrive* array);
// Removes the logical drive at index of the controller's list.
bool RemoveLdr(CController* controller, int logIndex);
bool PatchArrayDrive(CArrayDrive* array, int quiet);
int ArrayAddMirrorComponent(CController* controller, CArrayDrive* array);
bool ArrayRemoveMirrorComponent(CController* controller, CArrayDrive* array);

// ---- the rules the menu applies, for the menu and its tests ----

// Tags of the drive menu.
enum ArrayMenuTag {
    kTagName = 0,
    kTagExpand = 1,
    kTagAddMirror = 2,
    kTagReplace = 3,
    kTagRemoveMirror = 4,
    kTagRemove = 5,
    kTagAddHotFix = 6,
    kTagRemoveHotFix = 7,
    kTagPoolAccess = 8,
    kTagParityVerify = 9,
    kTagRecalculate = 10,
    kTagProgress = 11,
    kTagPeriodic = 12,
};

// What the disable rules read of a drive and its controller.
struct ArrayMenuFacts {
    bool mirror = false;          // a mirror drive that stands alone
    bool mirrorBuilding = false;
    int level = 0;
    int state = 0;
    bool expanding = false;
    bool byte317 = false;
    bool readOnly = false;
    bool offline = false;
    int firmwareMinor = 0;
    bool clusterHost = false;     // its first host drive has cluster type 1
    bool raid1 = true;            // the controller offers RAID-1 (summary byte 2)
    std::uint32_t version = 0;    // low 24 bits of the firmware version
};
ArrayMenuFacts ArrayMenuFactsOf(CController& controller, const CArrayDrive* array, const CMirrorDrive* mirror);
// Bit t set: tag t is disabled.
std::uint32_t ArrayMenuDisabledTags(const ArrayMenuFacts& facts);
