/*
 * Reports the RAID levels a controller builds, both as single bytes and combined into one type
 * code.
 */
#include "records/controller_summary.h"

#include <rqdx/le_bytes.h>

namespace rqdxemu::summary {

namespace r = rqdx::summary;

// RAID 1 adds nothing to the code and shows only in its own byte; without the other four levels
// the code is 0.
std::uint8_t typeCode(const Controller& c) {
    const RaidLevels& l = c.raid;
    return static_cast<std::uint8_t>((l.raid0 ? r::kTypeRaid0 : 0) | (l.raid10 ? r::kTypeRaid10 : 0) |
                                     (l.raid4 ? r::kTypeRaid4 : 0) | (l.raid5 ? r::kTypeRaid5 : 0));
}

std::array<std::uint8_t, r::kSize> encode(const Controller& c) {
    std::array<std::uint8_t, r::kSize> b{};
    le::put8(b.data(), r::kChaining, c.raid.chaining);
    le::put8(b.data(), r::kRaid0, c.raid.raid0);
    le::put8(b.data(), r::kRaid1, c.raid.raid1);
    le::put8(b.data(), r::kTypeCode, typeCode(c));
    return b;
}

}  // namespace rqdxemu::summary
