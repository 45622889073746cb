// Encodes the controller summary (opcode 0x15), laid out in
// rqdx/records/controller_summary.h, from the RAID levels the firmware builds.
#pragma once

#include <rqdx/records/controller_summary.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::summary {

// The controller type code: non-zero on firmware that builds RAID levels.
std::uint8_t typeCode(const Controller& controller);
std::array<std::uint8_t, rqdx::summary::kSize> encode(const Controller& controller);

}  // namespace rqdxemu::summary
