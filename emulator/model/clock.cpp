/*
 * Answers with the host's time or a stored manual second, depending on the clock mode; advancing
 * samples the present time first, then freezes the clock at that plus the step.
 */
#include "model/clock.h"

#include <ctime>

namespace rqdxemu {

std::int64_t clockNow(const World& world) {
    return world.clock.mode == ClockMode::manual ? world.clock.manualNow
                                                 : static_cast<std::int64_t>(std::time(nullptr));
}

void setRealClock(World& world) { world.clock.mode = ClockMode::real; }

void setManualClock(World& world, std::int64_t seconds) {
    world.clock.mode = ClockMode::manual;
    world.clock.manualNow = seconds;
}

void advanceClock(World& world, std::int64_t seconds) { setManualClock(world, clockNow(world) + seconds); }

}  // namespace rqdxemu
