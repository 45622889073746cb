// Encodes the controller record (opcode 0x5F), laid out in
// rqdx/records/controller_record.h.
#pragma once

#include <rqdx/records/controller_record.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::controllerrecord {

// Fields the firmware version does not carry yet stay zero: the PCI speeds
// before 0x1C0000 and the battery bytes before 0x270000.
std::array<std::uint8_t, rqdx::controllerrecord::kSize> encode(const Controller& controller);

}  // namespace rqdxemu::controllerrecord
