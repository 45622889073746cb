/*
 * Runs a disk's surface check, with the visible progress and result kept on the disk and the
 * timing kept in a long operation whose object is the device address. Starting sets both;
 * updateSurfaceCheck carries the clock's progress over to the disk; completion and abort close the
 * record through endCheck.
 */
#include "longops/surface_check.h"

#include <algorithm>

#include "model/longops.h"

namespace rqdxemu {

namespace {

// Null for an unknown controller, an empty address or a device that is not a disk.
PhysicalDevice* diskAt(World& world, std::uint16_t controller, std::uint32_t address) {
    Controller* c = findController(world, controller);
    PhysicalDevice* d = c ? deviceAtAddress(*c, address) : nullptr;
    return d && d->type == kDeviceTypeDisk ? d : nullptr;
}

void endCheck(Controller& controller, const LongOperation& op, std::uint32_t result) {
    PhysicalDevice* d = deviceAtAddress(controller, op.object);
    // A check that is no longer marked running keeps the result it has.
    if (!d || !d->surfaceCheck.running) return;
    d->surfaceCheck.running = false;
    d->surfaceCheck.percent = 100;
    d->surfaceCheck.result = result;
}

}  // namespace

std::uint32_t deviceAddressOf(const Channel& channel, const PhysicalDevice& device) {
    // The upper 16 bits come from the channel and the device value is added below: channel address
    // 0x00010000 with device value 0x0203 gives 0x00010203.
    return (channel.address & 0xFFFF0000u) | deviceValue(channel, device);
}

LongOperation* startSurfaceCheck(World& world, std::uint16_t controller, std::uint32_t address, std::int64_t now) {
    PhysicalDevice* d = diskAt(world, controller, address);
    if (!d || d->surfaceCheck.running) return nullptr;
    // Replaces the whole record, so nothing of an earlier check's result shows during the new one.
    d->surfaceCheck = SurfaceCheck{true, 0, 0, 0};
    return startLongOperation(world, kSurfaceCheck, controller, address, kSurfaceCheckSeconds, now);
}

bool stopSurfaceCheck(World& world, std::uint16_t controller, std::uint32_t address, std::int64_t now) {
    LongOperation* op = findLongOperation(world, controller, kSurfaceCheck, address);
    return op && abortLongOperation(world, op->id, now);
}

void updateSurfaceCheck(World& world, std::uint16_t controller, std::uint32_t address, std::int64_t now) {
    PhysicalDevice* d = diskAt(world, controller, address);
    const LongOperation* op = findLongOperation(world, controller, kSurfaceCheck, address);
    if (!d || !op || !d->surfaceCheck.running) return;
    // A running check never shows 100 %: that is its end, applied by completion.
    d->surfaceCheck.percent = static_cast<std::uint8_t>(std::min<std::uint32_t>(progressPercent(*op, now), 99));
}

// A check finds what the disk's grown defects say.
void completeSurfaceCheck(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    PhysicalDevice* d = deviceAtAddress(controller, op.object);
    // A disk with 3 grown defects ends with 3 both here and as the result; one without any ends
    // with 0.
    if (d) d->surfaceCheck.second = d->grownDefects;
    endCheck(controller, op, d ? d->grownDefects : 0);
}

void abortSurfaceCheck(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    endCheck(controller, op, kSurfaceCheckStopped);
}

}  // namespace rqdxemu
