// Physical devices by device address, and the member devices of a logical
// drive as device addresses.
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <vector>

#include "longops/surface_check.h"
#include "ops/ops.h"
#include "records/device_info.h"

namespace rqdxemu {

namespace {

constexpr std::uint16_t kStatusNoSuchDevice = 0xFFFE;  // -2
constexpr std::size_t kMemberSize = 8;                 // {u32 0, u32 device address}
constexpr std::size_t kMemberAddress = 4;

void getDeviceInfo(CommandContext& ctx) {
    const Channel* ch = nullptr;
    const PhysicalDevice* d = deviceAtAddress(ctx.controller(), ctx.command().object, &ch);
    if (!d) return ctx.setStatus(kStatusNoSuchDevice);
    updateSurfaceCheck(ctx.world(), ctx.command().controller, ctx.command().object, ctx.now());
    ctx.answer(deviceinfo::encodeFor(parameterVersion(ctx.controller()), *ch, *d));
}

void logicalDriveDevices(CommandContext& ctx) {
    const Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    const LogicalDrive* ld = object <= 0xFFFF ? findLogicalDrive(c, static_cast<std::uint16_t>(object)) : nullptr;
    if (!ld) return ctx.setStatus(kStatusNoSuchDevice);
    std::vector<std::uint8_t> list(kMemberSize * ld->members.size(), 0);
    for (std::size_t i = 0; i < ld->members.size(); ++i) {
        const DeviceRef& m = ld->members[i];
        // A disk put in at a lost member's address is not the drive's yet.
        const PhysicalDevice* d = findDevice(c, m);
        if (!d || d->owner != ld->number) continue;
        const Channel& ch = c.channels[m.channel];
        le::put32(list.data(), kMemberSize * i + kMemberAddress,
                  (ch.address & 0xFFFF0000u) | deviceValue(ch, *d));
    }
    ctx.answer(list);
}

constexpr OpEntry kDeviceOps[] = {
    {0x20000000, "device information", getDeviceInfo},
    {0x80000005, "logical drive devices", logicalDriveDevices},
};

}  // namespace

std::span<const OpEntry> deviceOps() { return kDeviceOps; }

}  // namespace rqdxemu
