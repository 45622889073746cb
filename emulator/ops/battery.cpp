// The battery backup unit page.
#include "ops/ops.h"
#include "records/battery_page.h"

namespace rqdxemu {

namespace {

// A unit the firmware knows but that is not fitted.
constexpr std::uint16_t kStatusNoUnit = 0xFFF9;

void getBbuInfo(CommandContext& ctx) {
    const Battery& b = ctx.controller().battery;
    if (!b.supported) return ctx.setStatus(kStatusUnknownOperation);
    if (!b.present) return ctx.setStatus(kStatusNoUnit);
    ctx.answer(batterypage::encode(ctx.controller()));
}

constexpr OpEntry kBatteryOps[] = {
    {0x85, "battery unit information", getBbuInfo},
};

}  // namespace

std::span<const OpEntry> batteryOps() { return kBatteryOps; }

}  // namespace rqdxemu
