// The driver's bus information record (ioctl 0x4A0B, 20 bytes). The caller
// fills the size and the controller number; the driver fills the rest:
//
//   offset  width  field
//   4       u16    bus code (low byte; high byte 0)
//   6       u16    PCI location: bus << 8 | device << 3 | function
//   8       u16    PCI device id (bus word D)
//   10      u16    bus word A: device family << 8 | board sub-type << 4
//   12      u16    PCI subsystem vendor (bus word B)
//   14      u16    PCI subsystem id (bus word C)
//   16      u8     interrupt line
//   17..19         zero
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/world.h"

namespace rqdxemu::businfo {

inline constexpr std::size_t kBusCode = 4;
inline constexpr std::size_t kPciLocation = 6;
inline constexpr std::size_t kDeviceId = 8;
inline constexpr std::size_t kWordA = 10;
inline constexpr std::size_t kSubsystemVendor = 12;
inline constexpr std::size_t kSubsystemId = 14;
inline constexpr std::size_t kInterruptLine = 16;
inline constexpr std::size_t kFilledFrom = 4;
inline constexpr std::size_t kSize = 20;

std::uint16_t pciLocation(const BusIdentity& bus);
std::uint16_t wordA(const BusIdentity& bus);

// Fills offsets 4 to 19 of the record; the first four bytes stay the caller's.
void encode(const Controller& controller, std::span<std::uint8_t, kSize> record);

}  // namespace rqdxemu::businfo
