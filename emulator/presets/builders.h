// The pieces presets are built from: a controller with a given firmware,
// channels with distinct addresses, disks, and drives that own them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/world.h"

namespace rqdxemu::preset {

// Typical capacities, in 512-byte sectors.
inline constexpr std::uint64_t k18GB = 35566480;
inline constexpr std::uint64_t k36GB = 71132000;
inline constexpr std::uint64_t k73GB = 143374000;
inline constexpr std::uint64_t k146GB = 286749480;
inline constexpr std::uint64_t k250GB = 488397168;
inline constexpr std::uint64_t k500GB = 976773168;

struct FirmwareLevel {
    std::uint8_t major, minor, subVersion;
    std::uint32_t build;
};

Controller makeController(const std::string& name, std::uint32_t serial, FirmwareLevel fw, std::uint32_t cacheMb);

struct PciSlot {
    std::uint8_t bus, device;
    std::uint16_t deviceId, subsystemId;
    std::uint8_t interruptLine;
};
// The controller's place on the PCI bus, with the maker's subsystem vendor.
void setPciSlot(Controller& c, PciSlot slot);
// Appends a channel numbered after the existing ones, with an address of its own.
Channel& addChannel(Controller& c, std::uint8_t type, std::uint8_t busType, std::uint8_t targets = 16);
PhysicalDevice makeDisk(std::uint8_t target, const std::string& vendor, const std::string& product,
                        std::uint64_t capacity, const std::string& serial);
// What a disk on a SATA channel runs with: the interface's rate (SATA-I,
// 150 MB/s) with command queueing and both caches on.
inline constexpr std::uint8_t kSataTransferFlags = 0x01;  // settings given, neither wide nor DT
inline constexpr std::uint8_t kSataCacheBits = 0x28;      // bit 5 read cache, bit 3 write cache
inline constexpr std::uint32_t kSataRate = 150000;        // thousandths of MB/s
TransferSettings sataTransfer();
// Puts the device on the channel in target order; a disk on a SATA channel
// without transfer settings of its own gets the interface's (sataTransfer).
void addDevice(Controller& c, std::uint8_t channel, PhysicalDevice device);

// A disk model as its maker sells it; the disks of one model differ by
// serial number only.
struct DiskModel {
    const char* vendor;
    const char* product;
    std::uint64_t capacity;  // sectors
    const char* serialPrefix;
};
inline constexpr DiskModel kKestrel18{"KESTREL", "KS1807LW", k18GB, "1KL"};
inline constexpr DiskModel kKestrel36{"KESTREL", "KS3607LW", k36GB, "3KL"};
inline constexpr DiskModel kTallis73{"TALLIS", "TL7300UW", k73GB, "TL73"};
inline constexpr DiskModel kMeridian146{"MERIDIAN", "MD14600LW", k146GB, "MD146"};
// Disks of the model at the targets of a channel; their serial numbers name
// the controller, the channel and the target.
void addDisks(Controller& c, std::uint8_t channel, const DiskModel& model, const std::vector<std::uint8_t>& targets);
// The disk a preset added at the channel and target, to give it a kind of its own.
PhysicalDevice& diskAt(Controller& c, std::uint8_t channel, std::uint8_t target);
// A logical drive of one disk that the drive now owns.
void addDiskDrive(Controller& c, std::uint16_t number, DeviceRef disk);
// Logical drives of one disk each, numbered from `first`, over the targets of a channel.
void addDiskDrives(Controller& c, std::uint16_t first, std::uint8_t channel, const std::vector<std::uint8_t>& targets);
// A logical drive over several disks of a channel: striped (RAID-0) or chained.
void addMultiDiskDrive(Controller& c, std::uint16_t number, LogicalKind kind, std::uint8_t channel,
                       const std::vector<std::uint8_t>& targets);
// A drive of one disk given to the controller's hot-fix pool.
void addPoolHotFix(Controller& c, std::uint16_t number, DeviceRef disk);
// An array drive over logical drives (RAID-0, 4, 5) or mirror drives (RAID-10).
ArrayDrive& addArray(Controller& c, std::uint8_t raidLevel, const std::vector<std::uint16_t>& members);
// A drive of one disk that serves the array alone as its hot fix.
void addDedicatedHotFix(Controller& c, std::uint16_t array, std::uint16_t number, DeviceRef disk);
MirrorDrive& addMirror(Controller& c, const std::vector<std::uint16_t>& components);
// A host drive over the whole of the topmost drive of the same number.
void addHostDrive(Controller& c, std::uint16_t number);
// Host drives that share the topmost drive of the first number in equal
// parts, in the order given: the first keeps the drive's number.
void splitIntoHostDrives(Controller& c, const std::vector<std::uint16_t>& numbers);
// The maker's own controllers, with the maker's edition id as their PCI
// device id, and controllers built for Kelda; both name their firm in the
// controller record and in their edition source record.
void brandAsMaker(Controller& c);
void brandForKelda(Controller& c);
// A SAF-TE enclosure built by Tallis: its processor device at the
// target on the channel, and its slots, the first `used` of them holding
// disks. The controller then supports SAF-TE. The enclosure is returned
// for its fans, supplies and sensors.
Enclosure& addSafteEnclosure(Controller& c, std::uint8_t channel, std::uint8_t target, const std::string& product,
                             const std::string& serial, std::uint8_t slots, std::uint8_t used);
// An enclosure on the controller's fault bus, which runs along the channel.
void addFaultBusEnclosure(Controller& c, std::uint8_t channel, const std::string& vendor, const std::string& product,
                          std::uint8_t slots);
// Both configuration blocks as the controller's defaults make them.
void setDefaultConfigBlocks(Controller& c);
// A SATA controller of firmware 2.42, which exchanges the wide drive lists:
// four single-port channels, three disks, one drive with a host drive on it.
Controller wideSataController();
// Marks channels (bit c: channel c) as cluster channels in both configuration
// blocks; after worldOf, which writes the blocks.
void setClusterChannels(Controller& c, std::uint8_t channels);
// A world of the given controllers, each with its default configuration blocks.
World worldOf(std::vector<Controller> controllers);

}  // namespace rqdxemu::preset
