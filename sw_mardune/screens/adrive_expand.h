// The expansion of an array drive while it stays online: by the free space
// of its member logical drives, by a change of its RAID level, or by new
// disks; and whether a RAID-0 array may become RAID-10.
#pragma once

#include <vector>

class ArrayOpRequest;
class CArrayDrive;
class CController;

bool ArrayExpand(CController* controller, CArrayDrive* array);
bool ArrayExpandUseFreeSpace(CController* controller, CArrayDrive* array, ArrayOpRequest* request);
bool ArrayExpandChangeRAIDType(CController* controller, CArrayDrive* array);
bool ArrayExpandAddDrive(CController* controller, CArrayDrive* array);
// Runs the passes of the change to target with their progress windows and
// names an array whose name begins with "RAID" after the level reached.
// False when a pass could not be started or ended otherwise than by
// finishing.
bool ArrayExpandProcess(CController* controller, CArrayDrive* array, ArrayOpRequest* request, int target);
bool ArrayRAID0_10(CController* controller, CArrayDrive* array);

// One pass of a change: its target level, and whether the first pending
// drive leaves the array's list after it.
struct ExpandPass {
    int target;
    bool dropFirstPending;
};
std::vector<ExpandPass> ExpandPassPlan(int level, int target);
