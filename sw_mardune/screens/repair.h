#pragma once

class CPhysDrive;

// A disk's display name: its vendor and product identification, trailing
// blanks removed. The text lives in one buffer of this unit, which the next
// call overwrites.
const char* GetPhysDiskName(const CPhysDrive* disk);
