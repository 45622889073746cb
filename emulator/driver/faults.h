// Fault injection: a request can be made to fail with an errno (the ioctl
// returns -1) or, for controller commands, to be answered with a
// controller status other than success, once or every time.
#pragma once

#include <cstdint>
#include <optional>

#include "model/world.h"

namespace rqdxemu {

// The first fault that matches the request. A fault that fires once is
// removed from the world (dirty is then set).
std::optional<Fault> takeFault(World& world, std::uint32_t ioctl, bool isCommand, std::uint32_t opcode, bool& dirty);

}  // namespace rqdxemu
