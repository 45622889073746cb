#pragma once

#include <cstddef>
#include <string>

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

// ---- the device list and its actions (pdrive_list.cpp) ----

// The list of the controller's physical devices, until Escape. 1.
int ConfigurePhysicalDrive(CController* controller);
// The channel and ID of a rescan: the ID -2 ("*") for the whole channel.
// 1 chosen, 0 cancelled.
int GetRescanCoords(CController* controller, int* channel, int* id);
// The highest ID the rescan question offers on a channel.
int HighestRescanId(const CController& controller, int channel);
// Rewrites every suitable disk's configuration data with its own values,
// after a question; the result of the last write, 0 when none was made.
int PdrRepairConfigurationData(CController* controller);

// ---- one disk (pdrive_disk.cpp) ----

// The tags of the disk menu.
enum DiskMenuTag {
    kDiskParameters = 0,
    kDiskCheckSurface = 2,
    kDiskDefects = 3,
    kDiskDeinitialize = 4,
    kDiskLock = 5,
    kDiskUnlock = 6,
    kDiskEnclosureStatus = 7,
    kDiskSlotConfiguration = 8,
};
// Whether the disk menu offers the entry of tag for the device.
bool DiskMenuEntryEnabled(const CPhysDrive& device, int tag);
// The per-disk menu, one action per call. 1.
int ConfigureDisk(CController* controller, CPhysDrive* device);
// The transfer parameters of a parallel SCSI disk, and its initialisation. 1.
int InitializeDisk(CController* controller, CPhysDrive* device);
int InitializeDiskATA(CController* controller, CPhysDrive* device);
int InitializeDiskFC(CPhysDrive* device);
// Domain validation in *deviceFlags; whether it changed.
int AdvancedConfig(CPhysDrive* device, std::uint32_t* deviceFlags);
// The surface check under its progress window; Escape stops it. 1.
int CheckSurface(CPhysDrive* device);

// ---- Fibre Channel (pdrive_fc.cpp) ----

// The ports and the loop data of one device in a message box. 1.
int FCDeviceInfo(CController* controller, CPhysDrive* device);
// The text FCDeviceInfo shows, into ScratchPad.
const char* BuildFCDeviceText(const CController& controller, const CPhysDrive& device);
// The Fibre Channel information of a channel, until Escape. 1.
int DisplayFCInfo(CController* controller, int channel);

// Vendor and product of a device as its information holds them, each cut to
// and padded to its field ("%-8.8s%-16.16s"); the fields need no terminator.
// out holds at least kDeviceIdentitySize bytes.
inline constexpr std::size_t kDeviceIdentitySize = 8 + 16 + 1;
const char* FormatDeviceIdentity(const CPhysDrive* device, char* out);
// The name of a channel of the controller, bounded by its field; empty for
// a channel the controller does not have.
std::string ChannelNameOf(const CController& controller, int channel);
