// The fault-bus summary (0x20023): how many non-intelligent enclosures the
// controller's fault bus has and on how many channels it runs; the LED
// codes of an enclosure's slots (0x50), the LED test (0x51) and the removal
// of the stored enclosure configurations (0x20025).
#include <rqdx/le_bytes.h>
#include <rqdx/records/fault_bus.h>

#include <rqdx/records/controller_settings.h>

#include <vector>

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

namespace fs = rqdx::settings::faultbus;

// The LED code a slot shows: 7 empty, 1 a working disk, 3 a failed one.
constexpr std::uint16_t kLedEmpty = 7;
constexpr std::uint16_t kLedDisk = 1;
constexpr std::uint16_t kLedFailed = 3;

void getSlotStates(CommandContext& ctx) {
    if (ctx.data().size() < fs::kAnswerSize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    std::vector<const Enclosure*> bus;
    for (const Enclosure& e : c.enclosures)
        if (e.kind == kEnclosureFaultBus) bus.push_back(&e);
    std::uint8_t* p = ctx.data().data();
    const std::uint8_t selector = p[fs::kAnswerSelector];
    if (selector >= bus.size()) return ctx.setStatus(kStatusNoSuchObject);
    const Enclosure& e = *bus[selector];
    std::fill(p + 1, p + fs::kAnswerSize, 0);
    for (std::size_t slot = 0; slot < fs::kSlots && slot < e.slots.size(); ++slot) {
        std::uint16_t code = kLedEmpty;
        if (e.slots[slot].used) {
            const PhysicalDevice* d = findDevice(c, e.slots[slot].device);
            code = d && d->state == DeviceState::ready ? kLedDisk : kLedFailed;
        }
        if (c.faultBusTest.on && c.faultBusTest.channel == e.channel) code = c.faultBusTest.code;
        le::put16(p, fs::kAnswerCodes + 2 * slot, code);
    }
}

void ledTest(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.empty()) return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    if (data[fs::kTestOn] == 0) {
        c.faultBusTest = FaultBusTest{};
        ctx.markDirty();
        return;
    }
    if (data.size() < fs::kTestSize || data[fs::kTestSlots] != fs::kTestSlotsValue) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint8_t channel = data[fs::kTestChannel];
    if (channel >= c.channels.size() || !c.channels[channel].faultBus) return ctx.setStatus(kStatusNoSuchObject);
    c.faultBusTest = FaultBusTest{true, channel, le::get16(data.data(), fs::kTestCodes)};
    ctx.markDirty();
}

// Removes every stored enclosure configuration of one type: selector 1 the
// slot assignments of the SAF-TE enclosures, 2 the configurations of the
// non-intelligent enclosures on the fault bus.
constexpr std::uint8_t kRemoveSafte = 1;
constexpr std::uint8_t kRemoveFaultBus = 2;

void removeEnclosureConfig(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.empty()) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint8_t selector = data[0];
    if (selector != kRemoveSafte && selector != kRemoveFaultBus) return ctx.setStatus(kStatusInvalidRequest);
    for (Enclosure& e : ctx.controller().enclosures) {
        if (selector == kRemoveSafte && e.kind == kEnclosureSafte) {
            for (EnclosureSlot& slot : e.slots) {
                slot.used = false;
                slot.device = DeviceRef{};
            }
        } else if (selector == kRemoveFaultBus && e.kind == kEnclosureFaultBus) {
            e.vendor.clear();
            e.product.clear();
            e.entries.clear();
        }
    }
    ctx.markDirty();
}

constexpr OpEntry kFaultBusOps[] = {
    {0x50, "fault-bus slot states", getSlotStates},
    {0x51, "fault-bus LED test", ledTest},
    {0x20023, "fault-bus summary", getFaultBusSummary},
    {0x20025, "remove enclosure configurations", removeEnclosureConfig},
};

}  // namespace

std::span<const OpEntry> faultBusOps() { return kFaultBusOps; }

}  // namespace rqdxemu
