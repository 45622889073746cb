// The copy of a mirror drive onto components that joined it: the mirror is
// in state "build" (or "rebuild" when it was degraded) until the copy has
// run its time, then "ready" and every component is a full copy.
#pragma once

#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

inline constexpr const char* kMirrorBuild = "mirror-build";
inline constexpr std::int64_t kMirrorBuildSeconds = 120;
inline constexpr std::uint16_t kEventMirrorBuildStarted = 44;   // the mirror at event value 0
inline constexpr std::uint16_t kEventMirrorBuildFinished = 24;  // the mirror at event value 2

// Puts the mirror into its build or rebuild state and starts the copy, or
// starts it again from 0 % when one runs already. Null when there is no
// such mirror.
LongOperation* startMirrorBuild(World& world, std::uint16_t controller, std::uint16_t mirror, std::int64_t now);

void completeMirrorBuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now);

// The copy's percentage: 100 for a mirror that is not copying.
std::uint32_t mirrorBuildPercent(World& world, std::uint16_t controller, const MirrorDrive& mirror, std::int64_t now);

// Moves a running copy along when the mirror's number changes.
void renumberMirrorBuild(World& world, std::uint16_t controller, std::uint16_t from, std::uint16_t to);

}  // namespace rqdxemu
