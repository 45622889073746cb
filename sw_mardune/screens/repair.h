// The repair unit's pieces every drive screen uses to get a new logical
// drive for an array or mirror drive: the capacity a new drive needs, the
// choice among free logical drives and free disks, the making of a logical
// drive from one disk, the maintenance-mode bracket of the drive the new one
// is meant for, and the display name of a disk.
#pragma once

#include <cstdint>
#include <vector>

class CArrayDrive;
class CController;
class CLogDrive;
class CMirrorDrive;
class CPhysDrive;

// A disk's display name: its vendor and product identification, trailing
// blanks removed. The text lives in one buffer of this unit, which the next
// call overwrites.
const char* GetPhysDiskName(const CPhysDrive* disk);

// The drive a new drive is meant for (or a drive to repair). Only the
// pointer of the kind is set; it is stale after any rescan, which is why
// RepEntryFromDriveNumber finds it again.
struct RepEntry {
    enum Kind { kArray = 0, kMirror = 1, kLogical = 2 };
    int kind = -1;
    CArrayDrive* array = nullptr;
    CMirrorDrive* mirror = nullptr;
    CLogDrive* drive = nullptr;
};
RepEntry RepArrayEntry(CArrayDrive* array);
RepEntry RepMirrorEntry(CMirrorDrive* mirror);
RepEntry RepLogDriveEntry(CLogDrive* drive);

// A drive the operator may choose: a free logical drive or a free disk, by
// its index into the controller's list at the time the list was made.
struct RepCandidate {
    enum Kind { kLogical = 1, kDisk = 2, kHotPlug = 8 };
    int kind = 0;
    int index = -1;
};

// What RepSelectNewDrive offers (bits of kinds).
inline constexpr int kRepLogDrives = 0x01;
inline constexpr int kRepDisks = 0x02;
inline constexpr int kRepHotPlug = 0x08;

// Sectors reserved on a disk for the configuration data of the old format
// (1) and of the current one (2).
inline constexpr std::uint32_t kReserveOldFormat = 1200;
inline constexpr std::uint32_t kReserveCurrentFormat = 65536 + 1200;

// The capacity a new component needs, in sectors: an array's capacity per
// data component (one less for RAID-5; 0 for an array without data
// components), a mirror's first component's, a logical drive's own.
std::uint32_t GetAdrMinCap(const CArrayDrive* array);
std::uint32_t GetMdrMinCap(const CMirrorDrive* mirror);
std::uint32_t GetMinCap(const RepEntry* entry);
// Whether the disk holds sectors beside the reserved area of the
// configuration format (counted in 64 bits, so a small disk never wraps).
bool RepPdrHasEnoughCapacity(const CPhysDrive* disk, std::uint32_t sectors, std::uint8_t format);

// The free logical drives for the entry's drive; 1.
int BuildNewLogDriveList(CController* controller, const RepEntry* entry, std::vector<RepCandidate>* list);
// The free disks that hold sectors in the format; 1.
int BuildNewPhysDriveList(CController* controller, std::uint32_t sectors, std::vector<RepCandidate>* list,
                          std::uint8_t format);
// The choice of a new drive for the entry's drive; with kRepHotPlug the last
// line plugs a new disk in (kind kHotPlug). False on Escape or when nothing
// fits ("M5006").
bool RepSelectNewDrive(CController* controller, const RepEntry* entry, RepCandidate* chosen, int kinds);

bool RepStartMaintMode(const RepEntry* entry, int allDrives);
bool RepStopMaintMode(const RepEntry* entry, int allDrives);
int RepEntryDriveNumber(const RepEntry* entry);
bool RepEntryCheck(const RepEntry* entry);
void RepEntryFromDriveNumber(CController* controller, RepEntry* entry, int number);

// Makes the disk a logical drive through the controller's free-number
// builder builderIndex, initialising it in the format first where needed.
// *number gets the new drive's number (0xFFFF until then). A builder index
// beyond the free numbers fails with the no-free-space word.
bool MonCreateCacheDrive(CController* controller, CPhysDrive* disk, std::uint16_t* number, int refresh,
                         int builderIndex, std::uint8_t format);
// The index of a new logical drive for the entry's drive, chosen by the
// operator (with ask, each choice is confirmed), -1 for none. A disk is made
// a logical drive inside the entry's maintenance mode; the entry's pointer is
// then set again by number. The hot plug line gives the new drive's index,
// or -2 when the plugged disk replaced oldDrive itself.
int MonGetNewLogDriveIdx(CController* controller, RepEntry* entry, int kinds, CLogDrive* oldDrive, int ask);

// The controller's enclosure configuration lock, held for one change and
// released on every path out of it.
class EnclosureLock {
public:
    explicit EnclosureLock(CController& controller);
    ~EnclosureLock();
    EnclosureLock(const EnclosureLock&) = delete;
    EnclosureLock& operator=(const EnclosureLock&) = delete;

private:
    CController& controller_;
};
