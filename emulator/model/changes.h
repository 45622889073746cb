// Changes that happen to the hardware rather than being commanded: a disk
// fails, a disk is plugged in. Each raises the events the controller would
// report. Each returns an empty text, or what was wrong with the request.
#pragma once

#include <cstdint>
#include <string>

#include "model/world.h"

namespace rqdxemu {

inline constexpr std::uint16_t kEventMirrorFailed = 5;
inline constexpr std::uint16_t kEventHostDriveOffline = 9;
inline constexpr std::uint16_t kEventArrayMemberFailed = 13;
inline constexpr std::uint16_t kEventArrayFailState = 14;
inline constexpr std::uint16_t kEventArrayErrorState = 15;

// The disk stops working; the drives built on it lose it.
std::string failDisk(World& world, std::uint16_t controller, DeviceRef disk, std::int64_t now);

// A disk is inserted at a free target; the controller sees it on its next
// rescan of that target (applyArrivals).
std::string plugDisk(World& world, std::uint16_t controller, std::uint8_t channel, PhysicalDevice disk);

// Moves the disks plugged in on the channel (at the target, or at every
// target when target is negative) into its device list. Returns how many.
int applyArrivals(Controller& controller, std::uint8_t channel, int target);

}  // namespace rqdxemu
