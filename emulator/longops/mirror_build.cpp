/*
 * Copies a mirror onto its components as a timed operation. The mirror's build or rebuild state
 * and the operation in the world's list together make a running copy: the state decides whether
 * completion still applies, the operation gives the percentage. The operation finds its mirror by
 * number, so a mirror that changes its number must go through renumberMirrorBuild.
 */
#include "longops/mirror_build.h"

#include <algorithm>

#include "model/events.h"
#include "model/longops.h"

namespace rqdxemu {

namespace {

bool copying(const MirrorDrive& m) { return m.state == MirrorState::build || m.state == MirrorState::rebuild; }

// The two events name the mirror at different places of their values.
void raiseMirrorEvent(World& world, std::uint16_t controller, std::uint16_t mirror, std::uint16_t number,
                      std::int64_t now) {
    Event event = controllerEvent(controller, number, Severity::information);
    putEventValue16(event, number == kEventMirrorBuildFinished ? eventdata::kValues + 2 : eventdata::kValues, mirror);
    raiseEvent(world, std::move(event), now);
}

}  // namespace

LongOperation* startMirrorBuild(World& world, std::uint16_t controller, std::uint16_t mirror, std::int64_t now) {
    Controller* c = findController(world, controller);
    MirrorDrive* m = c ? findMirrorDrive(*c, mirror) : nullptr;
    if (!m) return nullptr;
    auto& ops = world.operations;
    // Any earlier copy of this mirror is removed without its completion, so only the new one can
    // make the mirror ready.
    ops.erase(std::remove_if(ops.begin(), ops.end(),
                             [&](const LongOperation& op) {
                                 return op.controller == controller && op.kind == kMirrorBuild && op.object == mirror;
                             }),
              ops.end());
    // A mirror that is already copying keeps its state on a restart. Otherwise a ready one goes to
    // build, and one in another state, such as degraded, goes to rebuild.
    if (!copying(*m)) m->state = m->state == MirrorState::ready ? MirrorState::build : MirrorState::rebuild;
    raiseMirrorEvent(world, controller, mirror, kEventMirrorBuildStarted, now);
    return startLongOperation(world, kMirrorBuild, controller, mirror, kMirrorBuildSeconds, now);
}

void completeMirrorBuild(World& world, Controller& controller, const LongOperation& op, std::int64_t now) {
    MirrorDrive* m = findMirrorDrive(controller, static_cast<std::uint16_t>(op.object));
    // A mirror that lost a component meanwhile stays as it is.
    if (!m || !copying(*m)) return;
    m->state = MirrorState::ready;
    raiseMirrorEvent(world, op.controller, m->number, kEventMirrorBuildFinished, now);
}

std::uint32_t mirrorBuildPercent(World& world, std::uint16_t controller, const MirrorDrive& mirror, std::int64_t now) {
    // Also gives 100 further down when the state says copying but no operation is found.
    if (!copying(mirror)) return 100;
    const LongOperation* op = findLongOperation(world, controller, kMirrorBuild, mirror.number);
    return op ? progressPercent(*op, now) : 100;
}

void renumberMirrorBuild(World& world, std::uint16_t controller, std::uint16_t from, std::uint16_t to) {
    // Without this, completion would look for the old number and the mirror would stay in its
    // copying state.
    if (LongOperation* op = findLongOperation(world, controller, kMirrorBuild, from)) op->object = to;
}

}  // namespace rqdxemu
