#pragma once

class CController;
class CPhysDrive;

// One device's line of the disk lists into ScratchPad: where it is (the
// label on SATA, else channel name, ID and LUN), vendor and product, and for
// a ready disk its write protection, removable media, capacity in MB, an "i"
// for an initialised disk and the logical drive it belongs to. The lists
// put their mark and a blank in front.
const char* BuildPdriveString(const CController* controller, const CPhysDrive* device);

#include <cstdint>
#include <vector>

// The multi-selection of free disks for a new drive: disks on a present
// channel, ready, in no logical drive, not write-protected, of 512-byte
// sectors, that hold sectors in the configuration format (capacity mode).
// Space toggles a disk's physical-device index in selected, which stays
// sorted; 1 when ended with Enter, 0 otherwise ("M5003" when no disk fits).
// Escape keeps the toggles made so far.
int SelectFreePDrives(CController* controller, std::vector<int>* selected, std::uint32_t sectors,
                      std::uint8_t capacityMode);
// The disks SelectFreePDrives offers, as physical-device indexes in list order.
std::vector<int> FreePDriveCandidates(CController& controller, std::uint32_t sectors, std::uint8_t capacityMode);
