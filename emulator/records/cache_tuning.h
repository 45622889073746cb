// Encodes an advanced cache parameter set (opcode 0x31), laid out in
// rqdx/records/cache_tuning.h.
#pragma once

#include <rqdx/records/cache_tuning.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::cachetuning {

// The set as asked for with the given selector byte; setNumber is the
// active set as the controller names it (with the offset of RAID firmware).
std::array<std::uint8_t, rqdx::cachetuning::kSize> encode(const CacheTuning& set, std::uint8_t selector,
                                                           std::uint8_t setNumber);
// The parameters of a set being written (opcode 0x32); the selector and
// set-number bytes are the caller's to read.
CacheTuning decode(const std::uint8_t* record);

}  // namespace rqdxemu::cachetuning
