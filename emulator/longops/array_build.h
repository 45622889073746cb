// The parity build of a new array drive: the array is in state "build"
// until the build has run its time, then "ready".
#pragma once

#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

inline constexpr const char* kArrayBuild = "array-build";
inline constexpr std::uint16_t kEventArrayBuildStarted = 42;
inline constexpr std::uint16_t kEventArrayBuildFinished = 20;
inline constexpr std::uint16_t kEventArrayBuildAborted = 60;

// Puts the array into its build state, raises the start event and starts
// the operation. Null when there is no such array or controller.
LongOperation* startArrayBuild(World& world, std::uint16_t controller, std::uint16_t array, std::int64_t duration,
                               std::int64_t now);

void completeArrayBuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
void abortArrayBuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now);

}  // namespace rqdxemu
