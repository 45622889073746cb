/*
 * Encodes a channel's short description entry and its device list. The list's layout depends on
 * the parameter version, and its length on the caller's room.
 */
#include "records/channel_records.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>

#include <algorithm>

namespace rqdxemu::channelrecords {

namespace e = rqdx::channels::entry;
namespace dl = rqdx::channels::devicelist;

std::array<std::uint8_t, e::kSize> encodeEntry(const Channel& ch) {
    std::array<std::uint8_t, e::kSize> b{};
    le::put32(b.data(), e::kAddress, ch.address);
    le::put8(b.data(), e::kType, ch.type);
    le::put8(b.data(), e::kNumber, ch.number);
    le::put16(b.data(), e::kWord, ch.word);
    return b;
}

std::vector<std::uint8_t> encodeDeviceList(const Channel& ch, std::uint32_t version, std::size_t room) {
    // Version 262 has no count field, and its values start at an offset of their own.
    const bool counted = version != rqdx::cacheinfo::kVersion262;
    const std::size_t valuesAt = counted ? dl::kValues : dl::kValues262;
    // The comparison prevents an unsigned wrap when the room is smaller than the header; a partial
    // value at the end is dropped.
    const std::size_t fits = room > valuesAt ? (room - valuesAt) / dl::kValueSize : 0;
    const std::size_t count = std::min(ch.devices.size(), fits);
    std::vector<std::uint8_t> b(valuesAt + dl::kValueSize * count, 0);
    le::put32(b.data(), dl::kChannel, ch.number);
    // This counts the values written, which can be fewer than the channel's devices.
    if (counted) le::put32(b.data(), dl::kCount, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        le::put32(b.data(), valuesAt + dl::kValueSize * i, deviceValue(ch, ch.devices[i]));
    return b;
}

}  // namespace rqdxemu::channelrecords
