// What the controller says about its channels: the channel description
// (0x5D) in its count and list forms, a channel's device count
// (0x20000005) and its device list (0x20000006).
#include <rqdx/le_bytes.h>

#include <algorithm>

#include "ops/ops.h"
#include "records/channel_records.h"

namespace rqdxemu {

namespace {

namespace cr = rqdx::channels;

constexpr std::uint16_t kStatusNoSuchChannel = 0xFFFE;  // -2
constexpr std::uint16_t kStatusBadRequest = 0xFFFC;     // -4
constexpr std::uint32_t kWholeController = 0xFFFF;

void describeChannels(CommandContext& ctx) {
    namespace d = cr::description;
    const auto data = ctx.data();
    if (ctx.command().object != kWholeController || data.size() < d::kCountFormSize)
        return ctx.setStatus(kStatusBadRequest);
    const auto& channels = ctx.controller().channels;
    const std::uint8_t entries = le::get8(data.data(), d::kEntryCount);
    if (entries == 0) {
        le::put8(data.data(), d::kChannelCount, static_cast<std::uint8_t>(std::min<std::size_t>(channels.size(), 255)));
        return;
    }
    const std::uint8_t first = le::get8(data.data(), d::kFirst);
    const std::uint8_t last = le::get8(data.data(), d::kLast);
    const std::uint32_t at = le::get32(data.data(), d::kEntriesAt);
    if (first > last || last - first + 1 != entries || at < d::kEntries) return ctx.setStatus(kStatusBadRequest);
    if (at > data.size() || (data.size() - at) / cr::entry::kSize < entries) return ctx.setStatus(kStatusBadRequest);
    if (last >= channels.size()) return ctx.setStatus(kStatusNoSuchChannel);
    for (std::size_t i = first; i <= last; ++i) {
        const auto entry = channelrecords::encodeEntry(channels[i]);
        std::copy(entry.begin(), entry.end(), data.begin() + at + cr::entry::kSize * (i - first));
    }
}

// The channel an object and the number in the request's first word name:
// the channel address with its low 16 bits set and the channel's number, or
// the undescribed object and any channel's number.
const Channel* namedChannel(CommandContext& ctx, std::span<const std::uint8_t> data) {
    const std::uint32_t object = ctx.command().object;
    if ((object & 0xFFFF) != 0xFFFF || data.size() < 4) return nullptr;
    const std::uint32_t number = le::get32(data.data(), 0);
    const Channel* ch = channelByNumber(ctx.controller(), number);
    if (!ch) return nullptr;
    const std::uint32_t high = object & 0xFFFF0000u;
    return high == kUndescribedChannels || high == (ch->address & 0xFFFF0000u) ? ch : nullptr;
}

void channelDevices(CommandContext& ctx) {
    namespace dv = cr::devices;
    const Channel* ch = namedChannel(ctx, ctx.data());
    if (!ch) return ctx.setStatus(kStatusNoSuchChannel);
    std::uint8_t record[dv::kSize] = {};
    le::put32(record, dv::kChannel, ch->number);
    le::put32(record, dv::kDeviceCount, static_cast<std::uint32_t>(ch->devices.size()));
    le::put8(record, dv::kOwnId, ch->ownId);
    le::put8(record, dv::kFlag, ch->flag);
    ctx.answer(record);
}

void deviceList(CommandContext& ctx) {
    const Channel* ch = namedChannel(ctx, ctx.data());
    if (!ch) return ctx.setStatus(kStatusNoSuchChannel);
    ctx.answer(channelrecords::encodeDeviceList(*ch, parameterVersion(ctx.controller()), ctx.data().size()));
}

constexpr OpEntry kChannelOps[] = {
    {0x5D, "channel description", describeChannels},
    {0x20000005, "channel device count", channelDevices},
    {0x20000006, "channel device list", deviceList},
};

}  // namespace

std::span<const OpEntry> channelOps() { return kChannelOps; }

}  // namespace rqdxemu
