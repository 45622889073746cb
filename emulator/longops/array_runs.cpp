#include "longops/array_runs.h"

#include <rqdx/records/array_record.h>

#include "model/longops.h"
#include "records/array_record.h"

namespace rqdxemu {

namespace ar = rqdx::arrayrecord;

namespace {
ArrayDrive* arrayOfOperation(Controller& c, const LongOperation& op) {
    return findArrayDrive(c, static_cast<std::uint16_t>(op.object));
}
}  // namespace

void completeArrayRebuild(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    ArrayDrive* a = arrayOfOperation(controller, op);
    if (!a || a->state != ArrayState::rebuild) return;
    a->state = ArrayState::ready;
    a->componentStates.assign(a->members.size(), 0);
}

void completeParityVerify(World&, Controller& controller, const LongOperation& op, std::int64_t) {
    ArrayDrive* a = arrayOfOperation(controller, op);
    if (!a) return;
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
    a->raidLevel = a->expandTarget;
    a->capacity = arrayrecord::possibleCapacity(controller, a->raidLevel, a->members);
    a->componentStates.assign(a->members.size(), 0);
    a->flags = static_cast<std::uint8_t>(a->flags & ~ar::kFlagExpanding);
}

std::uint8_t expandPhase(World& world, std::uint16_t controller, const ArrayDrive& a, std::int64_t now) {
    const LongOperation* op = findLongOperation(world, controller, kArrayExpand, a.number);
    if (!op) return 0;
    const std::uint32_t phase = 1 + progressPercent(*op, now) * 3 / 100;
    return static_cast<std::uint8_t>(phase > 3 ? 3 : phase);
}

}  // namespace rqdxemu
