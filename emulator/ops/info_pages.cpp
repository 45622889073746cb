// A physical device's information pages (opcode 0x20000061), for the device
// address in the object (deviceAtAddress).
#include "ops/ops.h"
#include "records/item_table.h"

namespace rqdxemu {

namespace {

constexpr std::uint16_t kStatusUnknownDevice = 0xFFFE;  // -2
// Firmware before this minor version has no information pages.
constexpr std::uint8_t kFirstMinorWithPages = 30;

void readInfoPages(CommandContext& ctx) {
    if (firmwareMinor(ctx.controller()) < kFirstMinorWithPages) return ctx.setStatus(kStatusUnknownOperation);
    const PhysicalDevice* device = deviceAtAddress(ctx.controller(), ctx.command().object);
    if (!device) return ctx.setStatus(kStatusUnknownDevice);
    ctx.answer(itemtable::encode(*device));
}

constexpr OpEntry kInfoPageOps[] = {
    {0x20000061, "device information pages", readInfoPages},
};

}  // namespace

std::span<const OpEntry> infoPageOps() { return kInfoPageOps; }

}  // namespace rqdxemu
