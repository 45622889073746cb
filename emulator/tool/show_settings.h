// The controller's own settings in "rqdxemu show": the alarm, the cache
// switches, the Non-Build mode, the bytes of both configuration blocks that
// the console's settings dialogs change, the advanced cache parameter sets
// and the one in force, and the controller's log.
#pragma once

#include <cstdio>

#include "model/world.h"

namespace rqdxemu {

void printSettings(std::FILE* out, const Controller& controller);

}  // namespace rqdxemu
