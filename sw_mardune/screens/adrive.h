// The array drive screens: the list of the controller's array drives and of
// the mirror drives that stand alone, the repair of an inconsistent
// host-drive size, the creation of an array drive from logical drives, and
// the pieces the other array screens share: the maintenance-mode bracket of
// an array, what it belongs to and the list of its components.
#pragma once

#include <cstdint>

class CArrayDrive;
class CController;

// The list screen. 1 when it is left.
int SetupArrayDrives(CController* controller);
// "Host  %d" with the array's first host drive, or nothing; into ScratchPad.
const char* GetAdrParent(CController* controller, const CArrayDrive* array);
// Maintenance mode for the array's first host drive, or for all drives when
// allDrives is non-zero. An array without host drive needs none (true at
// once, no request). A refusal is tried once more after the controller's
// mode for all drives has been ended; a second refusal shows "M5042".
bool AdrStartMaintMode(CArrayDrive* array, int allDrives);
// Leaves that mode; true.
bool AdrStopMaintMode(CArrayDrive* array, int allDrives);
// The fix of a host-drive size that does not fit the array; the result of
// the chosen operation, false when nothing was done.
bool AdrFixHostSize(CArrayDrive* array);
// indexes: count indexes into the logical-drive list (SelectLogicalDrives),
// master the master's position among them (-1 none). True when the array
// drive (or RAID-1 drive) was made.
bool CreateArrayDrive(CController* controller, int count, int* indexes, int master);
// The member drives of the array (and the pool hot fix drives when it may
// use the pool), until Escape. 1.
int ViewADriveComponents(CController* controller, CArrayDrive* array);

// ---- the rules the screens apply, for the screens and their tests ----

// The controller's firmware runs in Non-Build mode.
bool IsNonBuildMode(const CController& controller);

// The host drives over an array against its capacity: S the sum of their
// sizes, T the start sector and N the chain length of the last first-of-chain
// host drive (0 and 1 without one), all in sectors.
struct HostSizeCheck {
    std::uint64_t capacity = 0;
    std::uint64_t sum = 0;
    std::uint64_t start = 0;
    std::uint64_t chain = 1;
    int hostDrives = 0;
    std::uint64_t Used() const { return sum + start * chain; }
    bool Consistent() const { return capacity == Used(); }
    // The space no host drive uses; 0 when there is none.
    std::uint64_t Free() const { return capacity > Used() ? capacity - Used() : 0; }
};
HostSizeCheck CheckHostSize(const CController& controller, const CArrayDrive& array);

// The two entries of the fix menu that may be chosen.
struct HostSizeFixes {
    bool setSize = false;   // tag 0: the first host drive takes the array's size
    bool useFree = false;   // tag 1: the free space becomes a host drive
};
HostSizeFixes AllowedHostSizeFixes(const HostSizeCheck& check);

// The RAID levels offered for count selected drives of which mirrored
// belong to mirror drives.
struct ArrayTypeChoices {
    bool raid0 = false;
    bool raid1 = false;
    bool raid4 = false;
    bool raid5 = false;
    bool raid10 = false;
    bool Any() const { return raid0 || raid1 || raid4 || raid5 || raid10; }
};
ArrayTypeChoices AllowedArrayTypes(const CController& controller, int count, int mirrored);
