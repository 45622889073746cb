// Changes that happen to the hardware rather than being commanded: a disk
// fails, is pulled out, a disk is plugged in. Each raises the events the
// controller would report and leaves the drives as the controller shows
// them. Each returns an empty text, or what was wrong with the request.
// Preset builders call them too, so that a world's failures look exactly
// like those made at run time.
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

// What a failed disk reports: the status of its last command (sense key 4,
// hardware error, with its additional sense code 0x44) and the retries the
// controller spent on it before it gave up.
inline constexpr std::uint32_t kFailedDiskStatus = 0x00044400;
inline constexpr std::uint32_t kFailedDiskRetries = 8;

// The disk stops working; the drive built on it loses it: an array marks
// the component failed (and remembers the first failed position), a mirror
// counts it as missing. The alarm sounds.
std::string failDisk(World& world, std::uint16_t controller, DeviceRef disk, std::int64_t now);

// The disk is taken out of its channel. A member of a drive stays in the
// drive as a missing member whose address the member-disk lists keep; a
// dedicated hot fix becomes a missing hot fix.
std::string pullDisk(World& world, std::uint16_t controller, DeviceRef disk, std::int64_t now);

// A disk is inserted at a free target, or at the target of a failed disk,
// which is pulled first; the controller sees it on its next rescan of that
// target (applyArrivals).
std::string plugDisk(World& world, std::uint16_t controller, std::uint8_t channel, PhysicalDevice disk);

// Moves the disks plugged in on the channel (at the target, or at every
// target when target is negative) into its device list. Returns how many.
int applyArrivals(Controller& controller, std::uint8_t channel, int target);

}  // namespace rqdxemu
