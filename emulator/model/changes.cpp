/*
 * Applies a disk's failure, removal, insertion and arrival to the controller's model. failDisk and
 * pullDisk change the disk first, then its logical drive, and driveLost carries the loss up
 * through mirror and array to the host drives, raising events on the way. plugDisk only queues the
 * new disk; it joins its channel when applyArrivals runs. The entry points that return a string
 * give an empty one on success and the reason otherwise.
 */
#include "model/changes.h"

#include <rqdx/records/array_record.h>

#include <algorithm>

#include "longops/mirror_build.h"
#include "model/events.h"

namespace rqdxemu {

namespace {

namespace ar = rqdx::arrayrecord;

std::string noDevice(DeviceRef disk) {
    return "no device at channel " + std::to_string(disk.channel) + " target " + std::to_string(disk.target);
}

// Raises one critical event per host drive on the given drive. The controller number indexes the
// list directly, so it must have been checked before.
void raiseHostDrivesOffline(World& world, std::uint16_t controller, std::uint16_t drive, std::int64_t now) {
    for (const HostDrive& h : world.controllers[controller].hostDrives) {
        if (h.drive != drive) continue;
        Event e = controllerEvent(controller, kEventHostDriveOffline, Severity::critical);
        putEventValue32(e, eventdata::kValues, h.number);
        raiseEvent(world, std::move(e), now);
    }
}

// Counts a member whose logical drive is gone as failed too. The drive just lost is included only
// because its state was changed before the loss was passed up.
std::size_t failedMembers(Controller& c, const ArrayDrive& a) {
    return static_cast<std::size_t>(std::count_if(a.members.begin(), a.members.end(), [&](std::uint16_t m) {
        const LogicalDrive* ld = findLogicalDrive(c, m);
        return !ld || ld->state != LogicalState::ready;
    }));
}

// The component entry of the member gets the bit; the first component to
// fail in an array that had none is the one the array remembers.
void markComponent(ArrayDrive& a, std::uint16_t member, std::uint8_t bit) {
    const auto at = std::find(a.members.begin(), a.members.end(), member);
    if (at == a.members.end()) return;
    // The state list may be shorter than the member list; it is filled up with 0 so that the
    // position below is valid.
    if (a.componentStates.size() < a.members.size()) a.componentStates.resize(a.members.size(), 0);
    // Must be asked before the new bit is set. If position 2 fails in a clean array, firstFailed
    // becomes 2, and it stays 2 when position 0 fails later.
    const bool first = std::none_of(a.componentStates.begin(), a.componentStates.end(), [](std::uint8_t s) {
        return (s & (ar::kComponentFailed | ar::kComponentMissing)) != 0;
    });
    const auto position = static_cast<std::size_t>(at - a.members.begin());
    a.componentStates[position] |= bit;
    if (first) a.firstFailed = static_cast<std::uint32_t>(position);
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
    // An array already in error reports the lost member above but does not announce its state or
    // its host drives again.
    if (a.state == next) return;
    a.state = next;
    Event state =
        controllerEvent(controller, redundant ? kEventArrayFailState : kEventArrayErrorState, Severity::critical);
    putEventValue16(state, eventdata::kValues, a.number);
    raiseEvent(world, std::move(state), now);
    if (!redundant) raiseHostDrivesOffline(world, controller, a.number, now);
}

// A mirror carries the number of its first component. When that one is
// lost, the first one left takes its place at the head, and the mirror's
// number, host drives, array membership and copy go with it; the lost
// components move behind the others.
void promoteMirrorHead(World& world, std::uint16_t controller, MirrorDrive& m) {
    Controller& c = world.controllers[controller];
    auto& comps = m.components;
    const auto present = std::find_if(comps.begin(), comps.end(),
                                      [&](std::uint16_t n) { return mirrorComponentPresent(c, n); });
    // Nothing to do when the head is still present, and no one to promote when no component is.
    if (present == comps.begin() || present == comps.end()) return;
    const std::uint16_t before = m.number;
    // With components 2, 5, 7 and 2 lost, the list becomes 5, 7, 2 and the mirror's number changes
    // from 2 to 5.
    std::rotate(comps.begin(), present, comps.end());
    m.number = comps.front();
    // Host drives refer to what they lie on by number alone, so this also moves those of an array
    // that carried the mirror's old number.
    for (HostDrive& h : c.hostDrives)
        if (h.drive == before) h.drive = m.number;
    for (ArrayDrive& a : c.arrayDrives) {
        std::replace(a.members.begin(), a.members.end(), before, m.number);
        // An array with the same number as its mirror is renumbered with it, or the host drives
        // moved above would point to nothing.
        if (a.number == before) a.number = m.number;
    }
    renumberMirrorBuild(world, controller, before, m.number);
}

// Returns whether the mirror still has a component to work from.
bool mirrorLosesComponent(World& world, std::uint16_t controller, MirrorDrive& m, std::int64_t now) {
    Controller& c = world.controllers[controller];
    const bool anyLeft = std::any_of(m.components.begin(), m.components.end(),
                                     [&](std::uint16_t comp) { return mirrorComponentPresent(c, comp); });
    // Both states end any copying state, so completeMirrorBuild leaves the mirror alone if a copy
    // is still running out.
    m.state = anyLeft ? MirrorState::degraded : MirrorState::error;
    // Raised before the promotion, so the event names the mirror by the number it had until now.
    Event e = controllerEvent(controller, kEventMirrorFailed, Severity::critical);
    putEventValue32(e, eventdata::kValues, m.number);
    raiseEvent(world, std::move(e), now);
    if (anyLeft) {
        promoteMirrorHead(world, controller, m);
        return true;
    }
    raiseHostDrivesOffline(world, controller, m.number, now);
    return false;
}

// The drive lost a disk and is no longer ready: whatever is built on it
// learns of it, and the alarm sounds. A RAID-10 array loses a member only
// when one of its mirrors has nothing left.
void driveLost(World& world, std::uint16_t controller, std::uint16_t number, std::uint8_t componentBit,
               std::int64_t now) {
    Controller& c = world.controllers[controller];
    // The alarm is set for each loss that gets here, even when a mirror carries on without the
    // component.
    c.audibleAlarm = true;
    std::uint16_t lost = number;
    if (MirrorDrive* m = mirrorOf(c, number)) {
        // While the mirror still works, an array above it sees no loss. Once it has nothing left,
        // the array loses the mirror's number rather than the component's.
        if (mirrorLosesComponent(world, controller, *m, now)) return;
        lost = m->number;
    }
    if (ArrayDrive* a = arrayOf(c, lost)) {
        markComponent(*a, lost, componentBit);
        arrayLosesMember(world, controller, *a, lost, now);
        return;
    }
    // A drive that an array lists as a hot fix raises no host drive events of its own.
    const bool dedicatedHotFix = std::any_of(c.arrayDrives.begin(), c.arrayDrives.end(), [&](const ArrayDrive& a) {
        return std::count(a.hotFixes.begin(), a.hotFixes.end(), number) != 0;
    });
    if (!dedicatedHotFix && lost == number) raiseHostDrivesOffline(world, controller, number, now);
}

// A drive none of whose disks is left is missing; one that keeps some is at fault.
bool anyDiskLeft(const Controller& c, const LogicalDrive& ld) {
    return std::any_of(ld.members.begin(), ld.members.end(), [&](const DeviceRef& ref) {
        const PhysicalDevice* d = findDevice(c, ref);
        // A failed disk still in place counts as left, since only its owner is compared. A
        // replacement at the same place does not count, because it arrives without an owner.
        return d && d->owner == ld.number;
    });
}

void releaseSlot(Controller& c, DeviceRef disk) {
    for (Enclosure& e : c.enclosures)
        for (EnclosureSlot& s : e.slots)
            if (s.used && s.device == disk) s.used = false;
}

}  // namespace

std::string failDisk(World& world, std::uint16_t controller, DeviceRef disk, std::int64_t now) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    PhysicalDevice* d = findDevice(*c, disk);
    if (!d) return noDevice(disk);
    // Refused rather than repeated, so the retries are not added twice.
    if (d->state == DeviceState::failed) return "the device has already failed";
    d->state = DeviceState::failed;
    d->lastStatus = kFailedDiskStatus;
    d->errors.retries += kFailedDiskRetries;
    LogicalDrive* ld = d->owner == kNoDrive ? nullptr : findLogicalDrive(*c, d->owner);
    // A drive that was not ready has had its loss passed up already, so a second failed disk in it
    // changes only the disk.
    if (!ld || ld->state != LogicalState::ready) return {};
    // The state must change before driveLost, which counts the members that are not ready.
    ld->state = LogicalState::fault;
    driveLost(world, controller, ld->number, ar::kComponentFailed, now);
    return {};
}

std::string pullDisk(World& world, std::uint16_t controller, DeviceRef disk, std::int64_t now) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    // This check also ensures that the channel index and the search below hit an existing device.
    if (!findDevice(*c, disk)) return noDevice(disk);
    auto& devices = c->channels[disk.channel].devices;
    const auto at = std::find_if(devices.begin(), devices.end(),
                                 [&](const PhysicalDevice& d) { return d.target == disk.target && d.lun == disk.lun; });
    // Taken before the erase, which ends the device's record.
    const std::uint16_t owner = at->owner;
    devices.erase(at);
    releaseSlot(*c, disk);
    LogicalDrive* ld = owner == kNoDrive ? nullptr : findLogicalDrive(*c, owner);
    if (!ld) return {};
    // Read before the state is overwritten; it decides whether this is a new loss or one already
    // reported.
    const bool wasReady = ld->state == LogicalState::ready;
    // Asked after the erase, so the pulled disk no longer counts. For a drive of two disks,
    // pulling the first gives fault with the failed bit, and pulling the second gives missing with
    // the missing bit and no new event.
    const bool missing = !anyDiskLeft(*c, *ld);
    if (missing) ld->state = LogicalState::missing;
    else if (wasReady) ld->state = LogicalState::fault;
    const std::uint8_t bit = missing ? ar::kComponentMissing : ar::kComponentFailed;
    if (wasReady) {
        driveLost(world, controller, ld->number, bit, now);
    } else if (ArrayDrive* a = arrayOf(*c, ld->number)) {
        markComponent(*a, ld->number, bit);  // a failed member taken out is missing now
    }
    return {};
}

// Every refusal comes before the first change, so a rejected disk leaves a failed one sitting
// where it was.
std::string plugDisk(World& world, std::uint16_t controller, std::uint8_t channel, PhysicalDevice disk) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    if (channel >= c->channels.size()) return "no channel " + std::to_string(channel);
    const Channel& ch = c->channels[channel];
    if (disk.target >= ch.targets) return "target " + std::to_string(disk.target) + " is beyond the channel";
    // The controller takes up one ID on its own channel, except on SATA, where this test does not
    // apply.
    if (ch.type != kChannelSata && disk.target == ch.ownId)
        return "target " + std::to_string(disk.target) + " is the controller's own ID";
    const DeviceRef ref{channel, disk.target, disk.lun};
    const PhysicalDevice* sitting = findDevice(*c, ref);
    // Only a failed disk may be replaced in place; a working one must be pulled first.
    if (sitting && sitting->state != DeviceState::failed) return "a device already sits at that target";
    // A waiting disk is not yet among the channel's devices, so the queue needs its own search, or
    // two disks could arrive at one place.
    for (const PendingArrival& p : c->hotPlug.arrivals)
        if (p.channel == channel && p.device.target == disk.target && p.device.lun == disk.lun)
            return "a disk is already waiting at that target";
    if (disk.sectorSize == 0) return "a sector size of 0";
    // The failed disk comes out before the new one goes in; it was lost already, so nothing new is raised.
    if (sitting) pullDisk(world, controller, ref, 0);
    // The new disk belongs to no drive and is ready, whatever the caller's record said.
    disk.owner = kNoDrive;
    disk.state = DeviceState::ready;
    c->hotPlug.arrivals.push_back(PendingArrival{channel, std::move(disk)});
    return {};
}

// Moves the waiting disks of one channel into its device list and returns how many. A negative
// target takes them all: with disks waiting at targets 3 and 5, target 3 moves one and -1 moves
// both.
int applyArrivals(Controller& c, std::uint8_t channel, int target) {
    if (channel >= c.channels.size()) return 0;
    Channel& ch = c.channels[channel];
    int moved = 0;
    auto& arrivals = c.hotPlug.arrivals;
    for (auto it = arrivals.begin(); it != arrivals.end();) {
        if (it->channel == channel && (target < 0 || it->device.target == target)) {
            ch.devices.push_back(std::move(it->device));
            // The emptied entry is erased at once, and erase returns the next one, so the loop
            // must not step on in this branch.
            it = arrivals.erase(it);
            ++moved;
        } else {
            ++it;
        }
    }
    // Arrivals were added at the end, so the list is put back in order once after the last one.
    sortDevices(ch);
    return moved;
}

}  // namespace rqdxemu
