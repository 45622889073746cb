#include "records/event_record.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

namespace rqdxemu::eventrecord {

namespace r = rqdx::eventrecord;

namespace {

// The driver reports ages. An age of 0 would read as "no time" to the
// library, so an event of this very second is one second old.
std::uint32_t ageOf(std::int64_t time, std::int64_t now) {
    if (time <= 0) return 0;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(now - time, 1, 0xFFFFFFFF));
}

}  // namespace

void encode(const Event& e, std::int64_t now, std::span<std::uint8_t, r::kSize> out) {
    std::uint8_t* b = out.data();
    std::memset(b, 0, r::kSize);
    le::put32(b, r::kFirstTime, ageOf(e.first, now));
    le::put32(b, r::kLastTime, e.first > 0 ? ageOf(e.last, now) : 0);
    le::put16(b, r::kCount, e.count);
    le::put16(b, r::kSource, e.source);
    le::put16(b, r::kIndex, e.index);
    le::put8(b, r::kApplication, e.application);
    const std::size_t dataBytes = std::min(e.data.bytes.size(), r::kDataBytes);
    if (dataBytes) std::memcpy(b + r::kData, e.data.bytes.data(), dataBytes);
    le::put16(b, r::kDataSize, e.text.empty() ? static_cast<std::uint16_t>(dataBytes) : 0);
    le::putText(b, r::kText, r::kTextSize, e.text.c_str());
}

}  // namespace rqdxemu::eventrecord
