// The host drive screens: the list of the controller's host drives, the
// per-drive menu with its actions (rename, swap, remove, merge, boot code,
// cluster type, transaction tracking, write-back cache, write protection),
// the view of the drive underneath, and the partition check the logical and
// array drive screens share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CController;
class CHostDrive;

// Set after the first swap of the run (successful or not): the next swap
// waits for a reboot.
extern int bDriveSwapPerformed;

// The list screen. 1.
int SetupHostDrives(CController* controller);
// What the host drive lives on, into ScratchPad: "Array  %2d", "RAID-1 %2d"
// or "Logic. %2d", with " part/count" when the drive carries several host
// drives; "???" without a logical drive.
const char* GetHdrParent(CController* controller, const CHostDrive* host);
// The per-drive menu, one action per call: 0 refused, 1 done.
int ConfigureHostDrive(CController* controller, CHostDrive* host);
// The array, mirror or logical drive under the host drive, until Escape. 1.
int ViewHDriveComponents(CController* controller, CHostDrive* host);

// Whether a host drive may go without a look at its data: 1 when the
// partition check is switched off ("PARTITION"), when no host drive has the
// number, or when all four entries of its partition table are empty; 0 when
// a partition is there, and 0 after "M5089" when its table could not be read.
int HdrCheckPartitionTableEmpty(CController* controller, std::uint16_t hostNumber);

int SwapHostDrive(CController* controller, CHostDrive* host);
int MergeHostDrive(CController* controller, CHostDrive* host);
int ClusterDrvTypes(CController* controller, CHostDrive* host);

// ---- the rules the screens apply, for the screens and their tests ----

// The host drive's name: its list entry holds eight characters without a
// terminator.
inline constexpr std::size_t kHdrNameSize = 9;
void HdrName(const CHostDrive& host, char (&name)[kHdrNameSize]);

// The entries of the host drive menu (tags 0 to 13) as the drive and the
// controller allow them.
inline constexpr int kHdrMenuTags = 14;
struct HdrMenuRules {
    bool disabled[kHdrMenuTags] = {};
    bool hidden[kHdrMenuTags] = {};
};
HdrMenuRules HdrMenuRulesFor(CController& controller, const CHostDrive& host);
// "Not configured", "Cluster", "Priv./remote", "Priv./local" or "---".
const char* HdrClusterTypeText(const CHostDrive& host);

// The numbers of the host drives of a removal, "%2d," each, at most eight,
// then "..." when more follow, else without the last comma.
std::string HdrRemovalNumbers(const std::vector<int>& numbers);
// The numbers of the host drives on the host drive's logical drive, in the
// logical drive's order.
std::vector<int> HdrSiblingNumbers(const CController& controller, const CHostDrive& host);
