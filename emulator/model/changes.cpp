#include "model/changes.h"

#include <algorithm>

#include "model/events.h"

namespace rqdxemu {

namespace {

void raiseHostDrivesOffline(World& world, std::uint16_t controller, std::uint16_t drive, std::int64_t now) {
    for (const HostDrive& h : world.controllers[controller].hostDrives) {
        if (h.drive != drive) continue;
        Event e = controllerEvent(controller, kEventHostDriveOffline, Severity::critical);
        putEventValue32(e, eventdata::kValues, h.number);
        raiseEvent(world, std::move(e), now);
    }
}

std::size_t failedMembers(Controller& c, const ArrayDrive& a) {
    return static_cast<std::size_t>(std::count_if(a.members.begin(), a.members.end(), [&](std::uint16_t m) {
        const LogicalDrive* ld = findLogicalDrive(c, m);
        return !ld || ld->state != LogicalState::ready;
    }));
}

void arrayLosesMember(World& world, std::uint16_t controller, ArrayDrive& a, std::uint16_t logical, std::int64_t now) {
    Controller& c = world.controllers[controller];
    Event lost = controllerEvent(controller, kEventArrayMemberFailed, Severity::critical);
    putEventValue16(lost, eventdata::kValues, a.number);
    putEventValue16(lost, eventdata::kValues + 2, logical);
    raiseEvent(world, std::move(lost), now);
    // A redundant array survives one lost member; the next one ends it.
    const bool redundant = a.raidLevel != 0 && failedMembers(c, a) <= 1 && a.state != ArrayState::fail;
    const ArrayState next = redundant ? ArrayState::fail : ArrayState::error;
    if (a.state == next) return;
    a.state = next;
    Event state =
        controllerEvent(controller, redundant ? kEventArrayFailState : kEventArrayErrorState, Severity::critical);
    putEventValue16(state, eventdata::kValues, a.number);
    raiseEvent(world, std::move(state), now);
    if (!redundant) raiseHostDrivesOffline(world, controller, a.number, now);
}

void mirrorLosesComponent(World& world, std::uint16_t controller, MirrorDrive& m, std::int64_t now) {
    Controller& c = world.controllers[controller];
    const bool anyLeft = std::any_of(m.components.begin(), m.components.end(), [&](std::uint16_t comp) {
        const LogicalDrive* ld = findLogicalDrive(c, comp);
        return ld && ld->state == LogicalState::ready;
    });
    m.state = anyLeft ? MirrorState::degraded : MirrorState::error;
    Event e = controllerEvent(controller, kEventMirrorFailed, Severity::critical);
    putEventValue32(e, eventdata::kValues, m.number);
    raiseEvent(world, std::move(e), now);
    if (!anyLeft) raiseHostDrivesOffline(world, controller, m.number, now);
}

}  // namespace

std::string failDisk(World& world, std::uint16_t controller, DeviceRef disk, std::int64_t now) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    PhysicalDevice* d = findDevice(*c, disk);
    if (!d) return "no device at channel " + std::to_string(disk.channel) + " target " + std::to_string(disk.target);
    if (d->state == DeviceState::failed) return "the device has already failed";
    d->state = DeviceState::failed;
    LogicalDrive* ld = d->owner == kNoDrive ? nullptr : findLogicalDrive(*c, d->owner);
    if (!ld || ld->state != LogicalState::ready) return {};
    ld->state = LogicalState::fault;
    const std::uint16_t number = ld->number;
    if (ArrayDrive* a = arrayOf(*c, number))
        arrayLosesMember(world, controller, *a, number, now);
    else if (MirrorDrive* m = mirrorOf(*c, number))
        mirrorLosesComponent(world, controller, *m, now);
    else
        raiseHostDrivesOffline(world, controller, number, now);
    return {};
}

std::string plugDisk(World& world, std::uint16_t controller, std::uint8_t channel, PhysicalDevice disk) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    if (channel >= c->channels.size()) return "no channel " + std::to_string(channel);
    const Channel& ch = c->channels[channel];
    if (disk.target >= ch.targets) return "target " + std::to_string(disk.target) + " is beyond the channel";
    if (ch.type != kChannelSata && disk.target == ch.ownId)
        return "target " + std::to_string(disk.target) + " is the controller's own ID";
    if (findDevice(*c, {channel, disk.target, disk.lun})) return "a device already sits at that target";
    for (const PendingArrival& p : c->hotPlug.arrivals)
        if (p.channel == channel && p.device.target == disk.target && p.device.lun == disk.lun)
            return "a disk is already waiting at that target";
    if (disk.sectorSize == 0) return "a sector size of 0";
    disk.owner = kNoDrive;
    disk.state = DeviceState::ready;
    c->hotPlug.arrivals.push_back(PendingArrival{channel, std::move(disk)});
    return {};
}

int applyArrivals(Controller& c, std::uint8_t channel, int target) {
    if (channel >= c.channels.size()) return 0;
    Channel& ch = c.channels[channel];
    int moved = 0;
    auto& arrivals = c.hotPlug.arrivals;
    for (auto it = arrivals.begin(); it != arrivals.end();) {
        if (it->channel == channel && (target < 0 || it->device.target == target)) {
            ch.devices.push_back(std::move(it->device));
            it = arrivals.erase(it);
            ++moved;
        } else {
            ++it;
        }
    }
    sortDevices(ch);
    return moved;
}

}  // namespace rqdxemu
