// The controller properties the control program's `set` command changes:
// what the firmware reports of itself (version, build, configuration block
// version), the board (bus code, board id) and each channel's kind and bus
// type, so that a test reaches every form of the console's settings
// dialogs from a few presets.
#pragma once

#include <string>

#include "model/world.h"

namespace rqdxemu {

// Applies one KEY=VALUE to the controller; an empty text, or what is wrong
// (the controller may then be half changed: apply to a copy).
std::string applyControllerSetting(Controller& controller, const std::string& assignment);

}  // namespace rqdxemu
