// Encodes the edition source record (opcode 0x84), laid out in
// rqdx/records/edition_source.h, from the controller's branding and its
// bus identity.
#pragma once

#include <rqdx/records/edition_source.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::editionsource {

// The record as a caller that wants the given number of bytes receives it:
// the controller fills what it has, at most what is wanted.
std::array<std::uint8_t, rqdx::editionsource::kSize> encode(const Controller& controller, std::uint32_t wanted);

}  // namespace rqdxemu::editionsource
