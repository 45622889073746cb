// What a channel reports of its hardware: the channel information
// (0x2000003E) and the two Fibre Channel records (0x20000080, 0x20000081).
// Each goes to the channel's address with its low 16 bits set, or, from a
// reader that could not describe the channels, to the undescribed address;
// the request names the channel by the controller's own number.
#include <rqdx/le_bytes.h>

#include "ops/ops.h"
#include "records/channel_info.h"

namespace rqdxemu {

namespace {

namespace ci = rqdx::channelinfo;
namespace fc = rqdx::fibrechannel;

const Channel* addressedChannel(CommandContext& ctx, std::uint32_t number) {
    const std::uint32_t object = ctx.command().object;
    if ((object & 0xFFFF) != 0xFFFF) return nullptr;
    const Channel* ch = channelByNumber(ctx.controller(), number);
    if (!ch) return nullptr;
    const std::uint32_t high = object & 0xFFFF0000u;
    return high == kUndescribedChannels || high == (ch->address & 0xFFFF0000u) ? ch : nullptr;
}

void getChannelInfo(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < ci::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Channel* ch = addressedChannel(ctx, data[ci::kChannel]);
    if (!ch) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(channelinfo::encode(*ch));
}

// Only a Fibre Channel channel answers its records.
const Channel* fibreChannel(CommandContext& ctx, std::size_t size) {
    const auto data = ctx.data();
    if (data.size() < size) return nullptr;
    const Channel* ch = addressedChannel(ctx, le::get32(data.data(), 0));
    return ch && ch->type == kChannelFibre ? ch : nullptr;
}

void getFibreCapabilities(CommandContext& ctx) {
    const Channel* ch = fibreChannel(ctx, fc::capabilities::kSize);
    if (!ch) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(channelinfo::encodeFibre(ctx.controller(), *ch));
}

void getFibreState(CommandContext& ctx) {
    const Channel* ch = fibreChannel(ctx, fc::state::kSize);
    if (!ch) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(channelinfo::encodeFibreState(*ch));
}

constexpr OpEntry kChannelInfoOps[] = {
    {0x2000003E, "channel information", getChannelInfo},
    {0x20000080, "fibre channel capabilities", getFibreCapabilities},
    {0x20000081, "fibre channel state", getFibreState},
};

}  // namespace

std::span<const OpEntry> channelInfoOps() { return kChannelInfoOps; }

}  // namespace rqdxemu
