// Encodes the cache information record (opcode 0x04), laid out in
// rqdx/records/cache_info.h.
#pragma once

#include <rqdx/records/cache_info.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::cacheinfo {

// Bytes 12 to 35 carry nothing this controller reports and stay zero.
std::array<std::uint8_t, rqdx::cacheinfo::kSize> encode(const Controller& controller);

}  // namespace rqdxemu::cacheinfo
