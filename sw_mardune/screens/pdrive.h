#pragma once

class CController;
class CPhysDrive;

// One device's line of the disk lists into ScratchPad: where it is (the
// label on SATA, else channel name, ID and LUN), vendor and product, and for
// a ready disk its write protection, removable media, capacity in MB, an "i"
// for an initialised disk and the logical drive it belongs to. The lists
// put their mark and a blank in front.
const char* BuildPdriveString(const CController* controller, const CPhysDrive* device);
