// The surface check of one disk: it runs on the clock from its start to
// 100 %, and an operator's stop ends it at once with the stopped result.
// The operation's object is the device address of the disk.
#pragma once

#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

inline constexpr const char* kSurfaceCheck = "surface-check";
// How long a check of the whole disk takes on the emulator's clock.
inline constexpr std::int64_t kSurfaceCheckSeconds = 100;

// The device address of a disk as the controller's commands name it.
std::uint32_t deviceAddressOf(const Channel& channel, const PhysicalDevice& device);

// Starts the check of the disk at address; null when there is no such disk
// or a check of it is already running.
LongOperation* startSurfaceCheck(World& world, std::uint16_t controller, std::uint32_t address, std::int64_t now);
// Ends a running check as the operator's stop; false when none runs.
bool stopSurfaceCheck(World& world, std::uint16_t controller, std::uint32_t address, std::int64_t now);
// Brings the percentage of a running check to the clock.
void updateSurfaceCheck(World& world, std::uint16_t controller, std::uint32_t address, std::int64_t now);

void completeSurfaceCheck(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
void abortSurfaceCheck(World& world, Controller& controller, const LongOperation& op, std::int64_t now);

}  // namespace rqdxemu
