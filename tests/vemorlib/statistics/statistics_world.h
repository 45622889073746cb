// The emulated world of the statistics and event tests: a preset under the
// manual clock, a controller object read from it with its object lists
// filled from the world as a rescan would, and the clock moved on.
#pragma once

#include <vemorlib/vemor.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emulated_driver.h"
#include "model/world.h"

namespace stats {

inline constexpr std::int64_t kClock = 2'000'000;

// The preset's world under the manual clock at kClock.
rqdxemu::World ManualWorld(const char* preset);
// The world as the emulator holds it now, and a change of it.
rqdxemu::World Current();
void Change(void (*change)(rqdxemu::World&, std::int64_t), std::int64_t value);
void AdvanceClock(std::int64_t seconds);

// Fills the controller object's device, logical-drive and host-drive lists
// from the world's controller n: one processor-style device per disk (its
// ID and LUN 0), missing-drive objects by number, host drives from entries.
void FillLists(CController& controller, const rqdxemu::Controller& world);

// The trace lines since the last call, without the errno field.
std::vector<std::string> Requests();

// Runs the emulator's control program on this program's state file.
int RunTool(const std::vector<std::string>& arguments);

}  // namespace stats
