// The creation of host drives from free disks: the operator marks disks and
// chooses one of eleven types; the console initialises the disks, makes one
// logical drive per disk, combines them into a mirror or array drive as the
// type asks, adds the hot fix, lets the operator limit the capacity, may make
// the new drives cluster drives and offers the enclosure's automatic set-up.
#pragma once

#include <cstdint>

class CController;

// The highest host drive number in use when the disk selection opened, -1 for none.
extern int nLastHdrNo;

// The disk and type selection. 0 when nothing could be offered, else 1.
int SelectHdrDisks(CController* controller);
// Makes host drives of the type from count disks (physical-device indexes).
// 1 when maintenance mode was entered (the creation was attempted), else 0.
int CreateHostDrive(CController* controller, int count, int* disks, int type);
// 1 when the operator wants the new drives made cluster drives.
int AskForClusterDrive(CController* controller, int count, int* disks, std::uint8_t raidCode);
// Makes the host drive a cluster drive; the result of setting the type.
int DoClusterDrive(CController* controller, int hostNumber);
// The SAF-TE slot or automatic hot-plug set-up of the disks of a new array.
// 1 when a configuration was written or already present.
int AutoConfigureEnclosure(CController* controller, int count, int* disks);

// ---- the rules the screens apply, for the screens and their tests ----

// The host drive types (tags of the type menu).
enum HdrType {
    kHdrSingle = 0,
    kHdrChain = 1,
    kHdrRaid0 = 2,
    kHdrRaid1 = 3,
    kHdrRaid1HotFix = 4,
    kHdrRaid4 = 5,
    kHdrRaid4HotFix = 6,
    kHdrRaid5 = 7,
    kHdrRaid5HotFix = 8,
    kHdrRaid10 = 9,
    kHdrRaid10HotFix = 10,
    kHdrTypes = 11,
};
// Bit t set: type t may be chosen for k selected disks.
std::uint32_t HdrAllowedTypes(const CController& controller, int k);
// The type the type menu starts on for k disks.
int HdrInitialType(int k);
// The disks a host drive may be made of, as physical-device indexes in list order.
// Free disk numbers a creation of the type from count disks needs above nLastHdrNo.
int HdrNumbersNeeded(const CController& controller, int count, int type);
// The per-disk capacity in MB of an array of c components of the RAID code
// (0, 4, 5 or 10), from its capacity in sectors; and the array capacity in
// sectors for v MB per disk. In 64 bits: arrays of large disks pass 2 TB.
std::uint64_t HdrPerDiskMb(std::uint64_t arraySectors, int raidCode, int components);
std::uint64_t HdrArraySectors(std::uint64_t perDiskMb, int raidCode, int components);
