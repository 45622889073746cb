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
void addDevice(Controller& c, std::uint8_t channel, PhysicalDevice device);
// A logical drive of one disk that the drive now owns.
void addDiskDrive(Controller& c, std::uint16_t number, DeviceRef disk);
void addArray(Controller& c, std::uint8_t raidLevel, const std::vector<std::uint16_t>& members);
void addMirror(Controller& c, const std::vector<std::uint16_t>& components);
// A host drive over the whole of the topmost drive of the same number.
void addHostDrive(Controller& c, std::uint16_t number);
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
// A world of the given controllers, each with its default configuration blocks.
World worldOf(std::vector<Controller> controllers);

}  // namespace rqdxemu::preset
