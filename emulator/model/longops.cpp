/*
 * Keeps timed operations in the world's list and ends them when a caller passes in the current
 * time. Starting adds an entry, progress is worked out from its start and duration, and an abort
 * or a completion removes the entry before its kind's function changes the world.
 */
#include "model/longops.h"

#include <algorithm>

namespace rqdxemu {

const LongOperationKind* findLongOperationKind(std::string_view name) {
    for (const auto& kind : longOperationKinds())
        if (name == kind.name) return &kind;
    return nullptr;
}

LongOperation* startLongOperation(World& world, std::string_view kind, std::uint16_t controller, std::uint32_t object,
                                  std::int64_t duration, std::int64_t now, std::uint32_t argument) {
    // Both tests come before an id is taken, so a refused start leaves the world unchanged.
    if (!findLongOperationKind(kind) || controller >= world.controllers.size()) return nullptr;
    LongOperation op;
    op.id = world.nextOperationId++;
    op.kind = std::string(kind);
    op.controller = controller;
    op.object = object;
    op.start = now;
    op.duration = std::max<std::int64_t>(duration, 0);
    op.argument = argument;
    world.operations.push_back(std::move(op));
    // Points into the list; starting or ending another operation may invalidate it.
    return &world.operations.back();
}

LongOperation* findLongOperation(World& world, std::uint16_t controller, std::string_view kind, std::uint32_t object) {
    for (auto& op : world.operations)
        if (op.controller == controller && op.kind == kind && op.object == object) return &op;
    return nullptr;
}

std::uint32_t progressPercent(const LongOperation& op, std::int64_t now) {
    const std::int64_t elapsed = now - op.start;
    if (elapsed <= 0) return op.duration == 0 ? 100 : 0;
    if (elapsed >= op.duration) return 100;
    // 30 seconds into 120 gives 3000 / 120 = 25; the returns above keep the divisor greater than
    // 0.
    return static_cast<std::uint32_t>(elapsed * 100 / op.duration);
}

bool abortLongOperation(World& world, std::uint32_t id, std::int64_t now) {
    auto it = std::find_if(world.operations.begin(), world.operations.end(),
                           [id](const LongOperation& op) { return op.id == id; });
    if (it == world.operations.end()) return false;
    const LongOperationKind* kind = findLongOperationKind(it->kind);
    if (!kind || !kind->abort) return false;
    // Copied because erase destroys the element that abort still needs.
    const LongOperation op = *it;
    world.operations.erase(it);
    kind->abort(world, world.controllers[op.controller], op, now);
    return true;
}

bool completeDueOperations(World& world, std::int64_t now) {
    bool changed = false;
    // Searches again after each completion, as the kind's function may itself start operations;
    // one that is already due runs in this same call. On equal due times the earlier in the list
    // goes first.
    for (;;) {
        auto due = world.operations.end();
        for (auto it = world.operations.begin(); it != world.operations.end(); ++it)
            if (it->start + it->duration <= now &&
                (due == world.operations.end() || it->start + it->duration < due->start + due->duration))
                due = it;
        if (due == world.operations.end()) return changed;
        // The copy outlives the erase. Completion is given the due time, not now, so a late
        // request does not shift its date.
        const LongOperation op = *due;
        world.operations.erase(due);
        changed = true;
        const LongOperationKind* kind = findLongOperationKind(op.kind);
        // An operation of a kind this build does not know, or on a controller
        // that has gone, is dropped rather than kept for ever.
        if (kind && op.controller < world.controllers.size())
            kind->complete(world, world.controllers[op.controller], op, op.start + op.duration);
    }
}

}  // namespace rqdxemu
