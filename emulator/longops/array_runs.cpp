/*
 * Starts array rebuilds and applies the ends of rebuilds, parity verifications and expansions to
 * the array. An operation names its array by number, and each handler looks it up again and does
 * nothing when it is gone. Rebuild and expansion also check that the array is still in the
 * matching state, so an operation that has been overtaken by another change alters nothing.
 */
#include "longops/array_runs.h"

#include <rqdx/records/array_record.h>

#include "model/events.h"
#include "model/longops.h"
#include "records/array_record.h"

namespace rqdxemu {

namespace ar = rqdx::arrayrecord;

namespace {
ArrayDrive* arrayOfOperation(Controller& c, const LongOperation& op) {
    return findArrayDrive(c, static_cast<std::uint16_t>(op.object));
}

// The space an expansion with new components added becomes a host drive of
// its own, unless its number was taken while the expansion ran.
void addExpansionHostDrive(Controller& c, ArrayDrive& a, std::uint64_t before) {
    // The wanted number is taken out before the checks, so it is used up even when no host drive
    // comes of it.
    const std::uint16_t number = a.expandHostDrive;
    a.expandHostDrive = kNoDrive;
    // The capacity test also keeps the unsigned subtraction below from wrapping. An array grown
    // from 1000 to 1500 gets a host drive that starts at 1000 with capacity 500.
    if (number == kNoDrive || a.capacity <= before || findLogicalDrive(c, number) || findHostDrive(c, number)) return;
    HostDrive h;
    h.number = number;
    h.drive = a.number;
    h.start = before;
    h.capacity = a.capacity - before;
    h.name = a.name;
    c.hostDrives.push_back(h);
}

void raiseRebuildEvent(World& world, std::uint16_t controller, std::uint16_t array, std::uint16_t number,
                       std::int64_t now) {
    Event event = controllerEvent(controller, number, Severity::information);
    putEventValue16(event, eventdata::kValues, array);
    raiseEvent(world, std::move(event), now);
}

}  // namespace

LongOperation* startArrayRebuild(World& world, std::uint16_t controller, std::uint16_t array, std::int64_t now) {
    Controller* c = findController(world, controller);
    ArrayDrive* a = c ? findArrayDrive(*c, array) : nullptr;
    if (!a) return nullptr;
    // The earlier rebuild is dropped directly from the list, without its completion handler, so it
    // raises no finished event and cannot end the new run early.
    std::erase_if(world.operations, [&](const LongOperation& op) {
        return op.controller == controller && op.kind == kArrayRebuild && op.object == array;
    });
    a->state = ArrayState::rebuild;
    raiseRebuildEvent(world, controller, array, kEventArrayRebuildStarted, now);
    return startLongOperation(world, kArrayRebuild, controller, array, kArrayRebuildSeconds, now);
}

void raiseDriveReplaced(World& world, std::uint16_t controller, std::uint16_t array, std::uint16_t drive,
                        std::int64_t now) {
    Event event = controllerEvent(controller, kEventArrayDriveReplaced, Severity::information);
    putEventValue16(event, eventdata::kValues, array);
    // The array's number takes the first two bytes of the values and the new drive's number the
    // next two.
    putEventValue16(event, eventdata::kValues + 2, drive);
    raiseEvent(world, std::move(event), now);
}

void completeArrayRebuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now) {
    ArrayDrive* a = arrayOfOperation(controller, op);
    if (!a || a->state != ArrayState::rebuild) return;
    a->state = ArrayState::ready;
    // Clears the failed and missing bits of every component and fits the list to the present
    // member count.
    a->componentStates.assign(a->members.size(), 0);
    raiseRebuildEvent(world, op.controller, a->number, kEventArrayRebuildFinished, now);
}

void completeParityVerify(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    ArrayDrive* a = arrayOfOperation(controller, op);
    if (!a) return;
    // The outcome depends on the array's damage mark alone; the check itself reads no data.
    if (a->parityDamaged) {
        a->parityVerifyState = ar::kParityError;
        a->flags |= ar::kFlagParityError;
    } else {
        a->parityVerifyState = ar::kParityInOrder;
    }
}

void abortParityVerify(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    if (ArrayDrive* a = arrayOfOperation(controller, op)) a->parityVerifyState = 0;
}

void completeArrayExpand(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    ArrayDrive* a = arrayOfOperation(controller, op);
    if (!a || !(a->flags & ar::kFlagExpanding)) return;
    // The order matters: the new level goes in first because the capacity is computed from it, and
    // the old capacity is kept because the added space starts there.
    a->raidLevel = a->expandTarget;
    const std::uint64_t before = a->capacity;
    a->capacity = arrayrecord::possibleCapacity(controller, a->raidLevel, a->members);
    addExpansionHostDrive(controller, *a, before);
    a->componentStates.assign(a->members.size(), 0);
    a->flags = static_cast<std::uint8_t>(a->flags & ~ar::kFlagExpanding);
}

std::uint8_t expandPhase(World& world, std::uint16_t controller, const ArrayDrive& a, std::int64_t now) {
    const LongOperation* op = findLongOperation(world, controller, kArrayExpand, a.number);
    if (!op) return 0;
    // Integer division splits the run into thirds: 33 % gives 1 + 99 / 100 = 1, 34 % gives 2, 67 %
    // gives 3. At 100 % the sum is 4, which the next line holds at 3.
    const std::uint32_t phase = 1 + progressPercent(*op, now) * 3 / 100;
    return static_cast<std::uint8_t>(phase > 3 ? 3 : phase);
}

}  // namespace rqdxemu
