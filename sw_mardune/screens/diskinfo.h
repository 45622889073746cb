// The hard disk information screen: a list of the controller's disks with
// their transfer rate, retries and reassigns, grown defects and either the
// S.M.A.R.T. state or the last status, and a detail page of one disk.
#pragma once

#include <string>
#include <vector>

class CController;
class CPhysDrive;
class CHRollMenu;

// The list's last column: 1 the S.M.A.R.T. state (at program start), 0 the
// last status. It stays as the operator left it.
extern int DiskInfoSmartMode;

// The main menu's screen: 1 after it was shown and left, 0 when it cannot be shown.
int ViewDiskInfo(CController* controller);
// The detail page of one disk: 1, or 0 when its window cannot be made.
int ShowDiskDetails(CController* controller, CPhysDrive* disk);
// The lines of the detail page, in their order (the page is as long as they are).
std::vector<std::string> DiskDetailLines(CController& controller, CPhysDrive& disk);
// The rows of the list: the line of every disk. cached: the grown defects as
// read before, without asking the controller.
void FillDiskInfoMenu(CPhysDrive* const* disks, int count, CHRollMenu& list, int cached);
// One disk's line in the current column mode, into ScratchPad.
const char* FormatDiskInfoLine(CPhysDrive* disk, int cached);
// The controller's disks (the physical devices of device type 0), by their
// place in its device list, in its order.
std::vector<int> DiskInfoDisks(const CController& controller);
