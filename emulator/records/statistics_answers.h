// The statistics answers (<rqdx/records/statistics.h>) from the counters
// of the world: the controller's own answer and the counters of one drive
// or device entry.
#pragma once

#include <rqdx/records/statistics.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::statisticsanswers {

// The controller's time stamp at clock second now: statisticsClock units a
// second from its base, running the full 32 bits.
std::uint32_t stamp(const Controller& controller, std::int64_t now);

// The controller answer; separate: the placing of the separate form (with
// request words), else the older placing of the combined form.
std::array<std::uint8_t, rqdx::statistics::controller::kSize> encodeController(const Controller& controller,
                                                                               std::int64_t now, bool separate);

// The counters of an entry (each counter's low 32 bits, as the controller's
// own registers wrap).
void putDriveCounters(std::uint8_t* at, const IoCounters& io);
void putDeviceCounters(std::uint8_t* at, const PhysicalDevice& device);

}  // namespace rqdxemu::statisticsanswers
