// The progress words of an array's long operations (the percentage in byte
// 2 of the word), and the start and stop of builds and parity verifications.
#include <rqdx/records/array_record.h>

#include "longops/array_build.h"
#include "longops/array_runs.h"
#include "model/longops.h"
#include "ops/arrays_common.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

namespace ar = rqdx::arrayrecord;

// Request and answer share one word: the code is read from byte 0 and the percentage written to
// byte 2, leaving the other bytes as they came.
constexpr std::size_t kRequest = 0;
constexpr std::size_t kPercent = 2;
constexpr std::uint8_t kStart = 0;
constexpr std::uint8_t kStop = 2;
constexpr std::uint8_t kQuery = 3;

// Has to pass before the word's bytes are indexed.
bool wordOf(CommandContext& ctx) {
    if (ctx.data().size() >= 4) return true;
    ctx.setStatus(kStatusInvalidRequest);
    return false;
}

// A finished (or never started) operation answers 100 %; a hung one stays at 0 %.
void answerPercent(CommandContext& ctx, const char* kind, const ArrayDrive& a) {
    const LongOperation* op = findLongOperation(ctx.world(), ctx.command().controller, kind, a.number);
    // The frozen test comes first because a start on a frozen array creates no operation; the
    // missing operation would otherwise read as 100 %.
    const std::uint32_t percent = a.stateFrozen ? 0 : op ? progressPercent(*op, ctx.now()) : 100;
    ctx.data()[kPercent] = static_cast<std::uint8_t>(percent);
}

void buildProgress(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !wordOf(ctx)) return;
    // Only the start code is told apart here; every other value, the stop code included, just asks
    // for the percentage.
    if (ctx.data()[kRequest] == kStart) {
        // A build starts from idle only, and RAID-0 has no parity to build.
        if (a->state != ArrayState::idle || a->raidLevel == 0) return ctx.setStatus(kStatusInvalidRequest);
        ctx.data()[kPercent] = 0;
        // A frozen array accepts the start and answers 0 %, but nothing runs.
        if (!a->stateFrozen) startArrayBuild(ctx.world(), ctx.command().controller, a->number, kArrayBuildSeconds, ctx.now());
        ctx.markDirty();
        return;
    }
    answerPercent(ctx, kArrayBuild, *a);
}

void rebuildProgress(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    // The order matters: with no array found its status is already set, and the size check must
    // not replace it.
    if (a && wordOf(ctx)) answerPercent(ctx, kArrayRebuild, *a);
}

void expandProgress(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (a && wordOf(ctx)) answerPercent(ctx, kArrayExpand, *a);
}

void parityVerify(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !wordOf(ctx)) return;
    const std::uint16_t controller = ctx.command().controller;
    switch (ctx.data()[kRequest]) {
    case kStart:
        // An array runs one verification at a time, and only while it is ready and has redundancy
        // to check.
        if (a->state != ArrayState::ready || a->raidLevel == 0 ||
            findLongOperation(ctx.world(), controller, kParityVerify, a->number))
            return ctx.setStatus(kStatusInvalidRequest);
        ctx.data()[kPercent] = 0;
        // The start still succeeds with 0 %, but the array's verify state and error flag keep
        // their old values.
        if (a->stateFrozen) return;
        a->parityVerifyState = ar::kParityRunning2;
        // The error mark of an earlier run is cleared so that it is not taken for a result of this
        // one.
        a->flags = static_cast<std::uint8_t>(a->flags & ~ar::kFlagParityError);
        ctx.startOperation(kParityVerify, a->number, kParityVerifySeconds);
        return;
    case kStop: {
        LongOperation* op = findLongOperation(ctx.world(), controller, kParityVerify, a->number);
        // Stopping needs a running verification, so a second stop after a successful one is
        // refused.
        if (!op) return ctx.setStatus(kStatusInvalidRequest);
        if (a->stateFrozen) return;
        abortLongOperation(ctx.world(), op->id, ctx.now());
        ctx.markDirty();
        return;
    }
    case kQuery:
        return answerPercent(ctx, kParityVerify, *a);
    default:
        ctx.setStatus(kStatusInvalidRequest);
    }
}

// The plain and the extended build progress share one handler and behave alike.
constexpr OpEntry kArrayProgressOps[] = {
    {0x1000001A, "array build progress", buildProgress},
    {0x1000001B, "array rebuild progress", rebuildProgress},
    {0x1000001C, "array parity verification", parityVerify},
    {0x1000002B, "array expansion progress", expandProgress},
    {0x10000033, "array build progress, extended", buildProgress},
};

}  // namespace

std::span<const OpEntry> arrayProgressOps() { return kArrayProgressOps; }

}  // namespace rqdxemu
