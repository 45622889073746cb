/*
 * Builds the cache information record from zeros, then stores the controller's parameter version
 * and its two cache settings as 32-bit values.
 */
#include "records/cache_info.h"

#include <rqdx/le_bytes.h>

namespace rqdxemu::cacheinfo {

namespace r = rqdx::cacheinfo;

std::array<std::uint8_t, r::kSize> encode(const Controller& c) {
    std::array<std::uint8_t, r::kSize> b{};
    le::put32(b.data(), r::kParameterVersion, parameterVersion(c));
    le::put32(b.data(), r::kCacheSwitch, c.cache.cacheOn);
    le::put32(b.data(), r::kDelayedWrite, c.cache.delayedWrite);
    return b;
}

}  // namespace rqdxemu::cacheinfo
