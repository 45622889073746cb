// A physical device's information pages (opcode 0x20000061), for the device
// address in the object: the high 16 bits of its channel's address or'ed
// with its device value.
#include "ops/ops.h"
#include "records/item_table.h"

namespace rqdxemu {

namespace {

constexpr std::uint16_t kStatusUnknownDevice = 0xFFFE;  // -2
// Firmware before this minor version has no information pages.
constexpr std::uint8_t kFirstMinorWithPages = 30;

const PhysicalDevice* deviceAt(const Controller& c, std::uint32_t address) {
    for (const Channel& channel : c.channels) {
        if ((channel.address & 0xFFFF0000u) != (address & 0xFFFF0000u)) continue;
        for (const PhysicalDevice& d : channel.devices)
            if (deviceValue(d) == (address & 0xFFFFu)) return &d;
    }
    return nullptr;
}

void readInfoPages(CommandContext& ctx) {
    if (firmwareMinor(ctx.controller()) < kFirstMinorWithPages) return ctx.setStatus(kStatusUnknownOperation);
    const PhysicalDevice* device = deviceAt(ctx.controller(), ctx.command().object);
    if (!device) return ctx.setStatus(kStatusUnknownDevice);
    ctx.answer(itemtable::encode(*device));
}

constexpr OpEntry kInfoPageOps[] = {
    {0x20000061, "device information pages", readInfoPages},
};

}  // namespace

std::span<const OpEntry> infoPageOps() { return kInfoPageOps; }

}  // namespace rqdxemu
