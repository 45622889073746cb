// The extended commands (0x40000000 + sub-command): the extended summary
// (3), a channel's record (4), a device's entry record (5), the item list
// (6) and an item's record (7), all made from the controller's state; the
// event mask read (10) and written (11).
#include <rqdx/le_bytes.h>
#include <rqdx/records/extended_data.h>

#include "ops/ops.h"
#include "ops/request_size.h"
#include "records/extended_data.h"

namespace rqdxemu {

namespace {

namespace ex = rqdx::extended;
namespace em = ex::eventmask;

// The event classes this controller has; a mask keeps only these.
constexpr std::uint32_t kEventClasses = 0xFFFF;

void summary(CommandContext& ctx) {
    if (!sized(ctx, ex::summary::kSize)) return;
    ctx.answer(extendeddata::encodeSummary(ctx.controller()));
}

void channelRecord(CommandContext& ctx) {
    if (!sized(ctx, ex::channel::kSize)) return;
    const Controller& c = ctx.controller();
    const std::uint32_t index = ctx.command().object;
    if (index >= c.channels.size()) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(extendeddata::encodeChannel(c, index));
}

void entryRecord(CommandContext& ctx) {
    if (!sized(ctx, ex::entry::kSize)) return;
    const Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    const std::uint32_t channel = object >> ex::entry::kChannelShift;
    if (channel >= c.channels.size() || (object & 0xFFFF) >= c.channels[channel].devices.size())
        return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(extendeddata::encodeEntry(c, object));
}

// The caller's length decides how much of the list it gets; the count tells the whole.
void itemList(CommandContext& ctx) {
    if (!sized(ctx, ex::list::kItems)) return;
    ctx.answer(extendeddata::encodeList(ctx.controller()));
}

void itemRecord(CommandContext& ctx) {
    if (!sized(ctx, ex::item::kSize)) return;
    const std::uint32_t object = ctx.command().object;
    const LogicalDrive* d = object <= 0xFFFF ? findLogicalDrive(ctx.controller(), static_cast<std::uint16_t>(object)) : nullptr;
    if (!d) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(extendeddata::encodeItem(*d));
}

void readEventMask(CommandContext& ctx) {
    if (!sized(ctx, em::kReadSize)) return;
    std::uint8_t* p = ctx.data().data();
    if (ctx.command().object != ex::kWholeController || p[em::kRead] != 1) return ctx.setStatus(kStatusInvalidRequest);
    le::put32(p, em::kMask, ctx.controller().eventMask);
    le::put32(p, em::kKnown, kEventClasses);
}

void writeEventMask(CommandContext& ctx) {
    if (!sized(ctx, em::kWriteSize)) return;
    if (ctx.command().object != ex::kWholeController) return ctx.setStatus(kStatusInvalidRequest);
    ctx.controller().eventMask = le::get32(ctx.data().data(), em::kMask) & kEventClasses;
    ctx.markDirty();
}

constexpr OpEntry kExtendedOps[] = {
    {ex::kOpcodeBase + ex::kSubSummary, "extended summary", summary},
    {ex::kOpcodeBase + ex::kSubChannel, "extended channel record", channelRecord},
    {ex::kOpcodeBase + ex::kSubEntry, "extended entry record", entryRecord},
    {ex::kOpcodeBase + ex::kSubList, "extended item list", itemList},
    {ex::kOpcodeBase + ex::kSubItem, "extended item record", itemRecord},
    {ex::kOpcodeBase + ex::kSubReadEventMask, "event mask", readEventMask},
    {ex::kOpcodeBase + ex::kSubWriteEventMask, "set event mask", writeEventMask},
};

}  // namespace

std::span<const OpEntry> extendedOps() { return kExtendedOps; }

}  // namespace rqdxemu
