// Encodes the controller information record (opcode 0x28), laid out in
// rqdx/records/controller_info.h.
#pragma once

#include <rqdx/records/controller_info.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::controllerinfo {

std::array<std::uint8_t, rqdx::controllerinfo::kSize> encode(const Controller& controller);

}  // namespace rqdxemu::controllerinfo
