/*
 * Runs the build of an array as a state change plus a timed operation. startArrayBuild sets the
 * build state, raises the event and registers the operation; the kinds table names the completion
 * and abort handlers, which share endBuild and differ only in the final state, the event and its
 * severity.
 */
#include "longops/array_build.h"

#include "model/events.h"
#include "model/longops.h"

namespace rqdxemu {

namespace {

void raiseArrayEvent(World& world, std::uint16_t controller, std::uint16_t array, std::uint16_t number,
                     Severity severity, std::int64_t now) {
    Event event = controllerEvent(controller, number, severity);
    putEventValue16(event, eventdata::kValues, array);
    raiseEvent(world, std::move(event), now);
}

// A build ends only an array that is still building: one that failed or
// went away meanwhile keeps its state.
void endBuild(World& world, Controller& controller, const LongOperation& op, ArrayState next, std::uint16_t event,
              Severity severity, std::int64_t now) {
    // The operation carries the array's number as its object, so the array is looked up again at
    // the end instead of being held by pointer.
    ArrayDrive* a = findArrayDrive(controller, static_cast<std::uint16_t>(op.object));
    if (!a || a->state != ArrayState::build) return;
    a->state = next;
    raiseArrayEvent(world, op.controller, a->number, event, severity, now);
}

}  // namespace

LongOperation* startArrayBuild(World& world, std::uint16_t controller, std::uint16_t array, std::int64_t duration,
                               std::int64_t now) {
    Controller* c = findController(world, controller);
    ArrayDrive* a = c ? findArrayDrive(*c, array) : nullptr;
    // Nothing has changed yet here, so an unknown controller or array leaves no event and no
    // operation behind.
    if (!a) return nullptr;
    a->state = ArrayState::build;
    raiseArrayEvent(world, controller, array, kEventArrayBuildStarted, Severity::information, now);
    return startLongOperation(world, kArrayBuild, controller, array, duration, now);
}

void completeArrayBuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now) {
    endBuild(world, controller, op, ArrayState::ready, kEventArrayBuildFinished, Severity::information, now);
}

// A stopped build leaves the array idle, not ready, and reports it as a warning.
void abortArrayBuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now) {
    endBuild(world, controller, op, ArrayState::idle, kEventArrayBuildAborted, Severity::warning, now);
}

}  // namespace rqdxemu
