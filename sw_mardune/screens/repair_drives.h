// Repair Array Drives: the controller's array and mirror drives sorted by
// state, a summary, and the repair of the drive the operator picks: a failed
// array member or mirror disk is replaced through hot plug, a missing
// dedicated hot fix drive by a new one. Drives in ERROR state are only
// patched from the list.
#pragma once

#include <cstdint>

#include <list/list.h>

#include "repair.h"

class CArrayDrive;
class CController;
class CLogDrive;
class CMirrorDrive;
class CPhysDrive;

// The repair lists of one run of RepairDrives. The entries of the first four
// are allocated here; lstHotFixMiss points into the controller's logical
// drives (valid until its next rescan).
extern CList<RepEntry*> lstBuild;
extern CList<RepEntry*> lstRebuild;
extern CList<RepEntry*> lstFail;
extern CList<RepEntry*> lstError;
extern CList<CLogDrive*> lstHotFixMiss;

// Frees the entries of lstBuild, lstRebuild, lstFail and lstError and empties them.
void RepFreeArrayListEntries();
// Sorts the controller's drives into the lists (emptied first; the caller
// frees their entries before). False after "M4005" when memory runs out.
bool RepBuildArrayLists(CController* controller);

// What RepSelectDriveToRepair lists (bits of lists).
inline constexpr int kRepListFail = 0x01;
inline constexpr int kRepListError = 0x02;
inline constexpr int kRepListHotFix = 0x04;

// The list of drives to repair. Its window stays on the screen until the
// next call (closeOnly removes it and gives null). The chosen entry, or null
// on Escape; a missing hot fix line gives an entry of kind kLogical for the
// missing drive, kept by this unit.
RepEntry* RepSelectDriveToRepair(int lists, int closeOnly);

// One disk of a member-disk list.
struct RepMemberDisk {
    static constexpr std::uint8_t kNoAddress = 0xFF;
    std::uint8_t channel = kNoAddress;
    std::uint8_t target = kNoAddress;
    std::uint8_t lun = 0;
    std::uint8_t logical = 0;  // the logical drive the disk belongs to
    bool failed = false;
};

// Every disk slot a member-disk list of this console asks for; a controller
// that reports more gets only this many read.
inline constexpr int kRepMaxMemberDisks = 35;

// The array's first failed member: missing, or marked failed, missing or
// invalid in its component entry. Null when none.
CLogDrive* RepArrayFindFailedLdr(CArrayDrive* array);
// The failed disk of the mirror: the first disk of its member-disk list that
// is marked failed. False when none or the list cannot be read.
bool RepMirrorFindFailedDisk(CMirrorDrive* mirror, RepMemberDisk* disk);
// The disk of a failed array member: its one disk, or (without a disk
// object) the first address of the array's member-disk list, channel
// kNoAddress when the controller lists none. False with more than one disk
// or when the list cannot be read.
bool RepFindFailedHDisk(CLogDrive* drive, CPhysDrive** disk, RepMemberDisk* entry);

bool RepRepairArrayDrive(CArrayDrive* array);
bool RepRepairMirrorDrive(CMirrorDrive* mirror);
bool RepRepairHotFix(CLogDrive* missing);

// The screen of the main menu entry.
bool RepairDrives(CController* controller);
