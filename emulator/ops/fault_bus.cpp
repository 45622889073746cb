// The fault-bus summary (0x20023): how many non-intelligent enclosures the
// controller's fault bus has and on how many channels it runs.
#include <rqdx/le_bytes.h>
#include <rqdx/records/fault_bus.h>

#include "ops/ops.h"

namespace rqdxemu {

namespace {

namespace fb = rqdx::faultbus;

void getFaultBusSummary(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < fb::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t address = le::get32(data.data(), fb::kAddress);
    if ((address >> fb::kKindShift) != fb::kNonIntelligentKind) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    std::uint32_t enclosures = 0, channels = 0;
    for (const Enclosure& e : c.enclosures) enclosures += e.kind == kEnclosureFaultBus;
    for (const Channel& ch : c.channels) channels += ch.faultBus;
    // Id 0 asks for the whole bus; any other id for that enclosure.
    const std::uint32_t id = address & 0xFFFF;
    if (id != 0 && id >= enclosures) return ctx.setStatus(kStatusNoSuchObject);
    std::uint8_t record[fb::kSize] = {};
    le::put32(record, fb::kAddress, address);
    le::put32(record, fb::kEnclosureCount, enclosures);
    le::put32(record, fb::kChannelCount, channels);
    ctx.answer(record);
}

constexpr OpEntry kFaultBusOps[] = {
    {0x20023, "fault-bus summary", getFaultBusSummary},
};

}  // namespace

std::span<const OpEntry> faultBusOps() { return kFaultBusOps; }

}  // namespace rqdxemu
