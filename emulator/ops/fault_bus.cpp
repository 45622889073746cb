// The fault-bus summary (0x20023): how many non-intelligent enclosures the
// controller's fault bus has and on how many channels it runs; the LED
// codes of an enclosure's slots (0x50), the LED test (0x51) and the removal
// of the stored enclosure configurations (0x20025).
#include <rqdx/le_bytes.h>
#include <rqdx/records/fault_bus.h>

#include <rqdx/records/controller_settings.h>

#include <iterator>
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

// The LED codes of a slot, by the legend the console shows: 7 the disk is
// OK, 1 remove or insert a disk, 3 a build or rebuild runs; a slot without
// a configured disk has no id (-2).
constexpr std::uint16_t kLedOk = 7;
constexpr std::uint16_t kLedRemoveInsert = 1;
constexpr std::uint16_t kLedRebuild = 3;
constexpr std::uint16_t kLedNoId = 0xFFFE;

bool Rebuilding(const Controller& c, const DeviceRef& ref) {
    for (const LogicalDrive& d : c.logicalDrives)
        if (d.kind == LogicalKind::disk && d.members.size() == 1 && d.members[0] == ref)
            for (const ArrayDrive& a : c.arrayDrives)
                for (std::uint16_t m : a.members)
                    if (m == d.number && a.state == ArrayState::rebuild) return true;
    return false;
}

std::uint16_t SlotCode(const Controller& c, const FaultBusEntry& entry) {
    const DeviceRef ref{entry.channel, entry.target, 0};
    const PhysicalDevice* d = findDevice(c, ref);
    if (d == nullptr || d->state != DeviceState::ready) return kLedRemoveInsert;
    return Rebuilding(c, ref) ? kLedRebuild : kLedOk;
}

// The slot states of the fault bus of one channel (selector byte 0): the
// head tells whether the bus runs (the running block's enable byte), its
// swap counter and the SHELF state; the codes come from the configuration
// of the channel's non-intelligent enclosure.
void getSlotStates(CommandContext& ctx) {
    if (ctx.data().size() < fs::kAnswerSize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    std::uint8_t* p = ctx.data().data();
    const std::uint8_t channel = p[fs::kAnswerSelector];
    if (channel >= c.channels.size() || !c.channels[channel].faultBus) return ctx.setStatus(kStatusNoSuchObject);
    const Channel& ch = c.channels[channel];
    std::fill(p + 1, p + fs::kAnswerSize, 0);
    const std::size_t enable = rqdx::settings::block::kFaultBusEnable + channel;
    const bool active = enable < c.config2.bytes.size() && c.config2.bytes[enable] != 0;
    p[fs::kHeadActive] = active ? 1 : 0;
    le::put32(p, fs::kHeadSwapCounter, ch.swapCounter);
    p[fs::kHeadShelf] = ch.shelfFault ? 1 : 0;
    std::uint16_t codes[fs::kSlots];
    std::fill(std::begin(codes), std::end(codes), kLedNoId);
    for (const Enclosure& e : c.enclosures) {
        if (e.kind != kEnclosureFaultBus || e.channel != channel) continue;
        for (const FaultBusEntry& entry : e.entries)
            if (entry.slot < fs::kSlots) codes[entry.slot] = SlotCode(c, entry);
        break;
    }
    for (std::size_t slot = 0; slot < fs::kSlots; ++slot) {
        std::uint16_t code = codes[slot];
        if (c.faultBusTest.on && c.faultBusTest.channel == channel) code = c.faultBusTest.code;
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
