// The array drive's long operations besides its first build: the rebuild
// onto a replacement member, the parity verification, and an expansion or
// RAID-level migration. Each runs on the clock; its end changes the array.
#pragma once

#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

inline constexpr const char* kArrayRebuild = "array-rebuild";
inline constexpr const char* kParityVerify = "parity-verify";
inline constexpr const char* kArrayExpand = "array-expand";
// Seconds each takes on the emulator's clock.
inline constexpr std::int64_t kArrayBuildSeconds = 60;
inline constexpr std::int64_t kArrayRebuildSeconds = 60;
inline constexpr std::int64_t kParityVerifySeconds = 40;
inline constexpr std::int64_t kArrayExpandSeconds = 90;

inline constexpr std::uint16_t kEventArrayRebuildStarted = 26;
inline constexpr std::uint16_t kEventArrayRebuildFinished = 21;
inline constexpr std::uint16_t kEventArrayDriveReplaced = 16;

// Rebuild: the array is in state rebuild until it ends ready with its components in order.
// The start puts it into that state, raises the start event and starts the operation again
// from 0 % when one runs already; null when there is no such array or controller.
LongOperation* startArrayRebuild(World& world, std::uint16_t controller, std::uint16_t array, std::int64_t now);
// The event that a failed member of the array was replaced by the drive.
void raiseDriveReplaced(World& world, std::uint16_t controller, std::uint16_t array, std::uint16_t drive,
                        std::int64_t now);
void completeArrayRebuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
// Parity verification: ends "in order" (3) or, for an array with damaged parity, "parity error" (4)
// with the parity-error flag; a stop leaves it never verified.
void completeParityVerify(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
void abortParityVerify(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
// Expansion: the array takes its target level and the capacity of its members; the flag bit clears.
void completeArrayExpand(World& world, Controller& controller, const LongOperation& op, std::int64_t now);

// The expansion phase 1 to 3 of a running expansion by its progress.
std::uint8_t expandPhase(World& world, std::uint16_t controller, const ArrayDrive& a, std::int64_t now);

}  // namespace rqdxemu
