// The logical drive screens: the list of the controller's logical drives,
// the per-drive menu, the selection of free disks with the creation of a new
// logical drive, a drive's member disks, and the pieces the array, mirror,
// repair and hot-plug screens share: what a drive belongs to, the choice of
// logical drives with a master, and the maintenance-mode bracket of a drive.
#pragma once

#include <vemorlib/log_drive.h>
#include <vemorlib/phys_drive.h>

#include <cstdint>
#include <vector>

class CController;
struct InputDef;
class CLogDrive;

// The list screen. 1.
int SetupLogicalDrives(CController* controller);
// The per-drive menu, one action per call.
void ConfigureLogicalDrive(CController* controller, CLogDrive* drive);
// Disk selection and creation; 1 when a creation was attempted.
int SelectLdrDisks(CController* controller);
// 1 when maintenance mode was entered (a creation was attempted), 0 when
// nothing was done. diskIndexes: indexes into the physical-device list.
int CreateLogicalDrive(CController* controller, int count, const int* diskIndexes);
// The member disks of a drive, until Escape. 1.
int ViewLDriveComponents(CController* controller, CLogDrive* drive);
// What the drive belongs to, into ScratchPad: "RAID-1 %d", "Array  %d",
// "Host   %d", the pool hot-fix text or nothing.
const char* GetLdrParent(CController* controller, const CLogDrive* drive);
// Mode 0: at least two candidates, one of them may be marked master; mode 1:
// a plain selection. indexes (room for one entry per logical drive) get the
// chosen drives' indexes into the logical-drive list in list order, master
// the master's position among them (-1 none). 1 when ended with Enter.
int SelectLogicalDrives(CController* controller, int mode, std::uint32_t minSectors, int* count, int* indexes,
                        int* master);
// The controller's maintenance mode for the drive's number, or for all drives
// (-1) when all is non-zero; a refusal shows "M5042" and gives 0.
int LdrStartMaintMode(CLogDrive* drive, int all);
// Leaves the mode LdrStartMaintMode entered; 1.
int LdrStopMaintMode(CLogDrive* drive, int all);

// A drive size in MB from low to high, asked in the drive-size field that
// starts with proposed each time; a value out of range, or text that is not
// a number, is asked again, and so is Escape unless escapeKeeps (then the
// proposal stands). The proposal when the field cannot be shown, -1 when it
// cannot be made.
long AskDriveSizeMb(long low, long high, long proposed, bool escapeKeeps);
// The same in another size field of the same kind (its prompt a format of low and high).
long AskDriveSizeMb(InputDef* record, long low, long high, long proposed, bool escapeKeeps);
// The transfer parameters a free disk is initialised with before it joins a
// new drive, in the current configuration format.
PhysDriveParams LdrNewDiskParams(const CController& controller, const CPhysDrive& disk);
// The least size of a new drive: 1 MB, or from firmware x.31 on the
// controller's reserved area and 1 MB more.
long LeastDriveSizeMb(const CController& controller);

// ---- the choices the screens offer, for the screens and their tests ----

// The free disks a new logical drive may be made of, as physical-device
// indexes in list order: a disk on a present channel, ready, not write
// protected, of 512-byte sectors, in no logical drive, and (firmware minor
// above 29) not a member of a private host drive.
std::vector<int> LdrDiskCandidates(CController& controller);
// The logical drives an array may be built from, as logical-drive indexes.
std::vector<int> LdrSelectCandidates(const CController& controller, std::uint32_t minSectors);
// The create request's type for count disks: single 0, chain 32, RAID-0 16.
inline constexpr int kLdrTypeSingle = LogDriveType::kDisk;
inline constexpr int kLdrTypeRaid0 = LogDriveType::kRaid0;
inline constexpr int kLdrTypeChain = LogDriveType::kChain;
// The "s" of a special number (bit 15) or a blank, and the number shown.
char LdrNumberMark(std::uint16_t number);
int LdrShownNumber(std::uint16_t number);
