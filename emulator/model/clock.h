// The world's clock: real time, or a manual clock that stands still until
// it is set or advanced.
#pragma once

#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

std::int64_t clockNow(const World& world);
void setRealClock(World& world);
void setManualClock(World& world, std::int64_t seconds);
// Moves the clock on. A real clock becomes a manual one that starts from
// the real time, so that an advance is never lost to the next real tick.
void advanceClock(World& world, std::int64_t seconds);

}  // namespace rqdxemu
