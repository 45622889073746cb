// Fault injection: a request can be made to fail with an errno (the ioctl
// returns -1) or, for controller commands, to be answered with a
// controller status other than success, once or every time, after letting
// a number of matching requests through.
#pragma once

#include <cstdint>
#include <optional>

#include "model/world.h"

namespace rqdxemu {

// What a fault is matched against: the request code and, for a controller
// command, its opcode and the first u32 of its data (none when shorter); for
// an event request its code (walk, next, clear) as the opcode.
struct FaultRequest {
    std::uint32_t ioctl = 0;
    bool isCommand = false;
    std::uint32_t opcode = 0;
    std::optional<std::uint32_t> firstWord;
    bool hasOpcode = false;
};

// The first fault that matches the request and has no matches left to let
// through. A match let through counts down its fault's skip; a fault that
// fires once is removed from the world. Either sets dirty.
std::optional<Fault> takeFault(World& world, const FaultRequest& request, bool& dirty);

}  // namespace rqdxemu
