// Capacity expansion and RAID-level migration of an array, and the array
// option through which its capacity is read and set.
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <algorithm>

#include "longops/array_runs.h"
#include "ops/arrays_common.h"
#include "ops/drive_common.h"
#include "ops/ops.h"
#include "records/array_record.h"

namespace rqdxemu {

namespace {

namespace ar = rqdx::arrayrecord;

// The option exists in the controller's own width only.
bool ownWidth(CommandContext& ctx, bool wide) {
    // The width is tested before the size, so an option of the wrong width answers "unknown
    // operation" even when its data is too short as well.
    const std::size_t size = wide ? 8 : 4;
    if (isWide(ctx.controller()) != wide) {
        ctx.setStatus(kStatusUnknownOperation);
        return false;
    }
    if (ctx.data().size() < size) {
        ctx.setStatus(kStatusInvalidRequest);
        return false;
    }
    return true;
}

// Answers the capacity the members could give at the present level, which is also the upper limit
// for a write, not the capacity the array has now.
void readOption(CommandContext& ctx, bool wide) {
    if (!ownWidth(ctx, wide)) return;
    const ArrayDrive* a = commandArray(ctx);
    if (!a) return;
    const std::uint64_t possible = arrayrecord::possibleCapacity(ctx.controller(), a->raidLevel, a->members);
    // The narrow form is held at its largest value instead of being cut to 32 bits: a capacity of
    // 5,000,000,000 answers 4,294,967,295, where a plain cast would give 705,032,704.
    if (wide)
        le::put64(ctx.data().data(), 0, possible);
    else
        le::put32(ctx.data().data(), 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(possible, UINT32_MAX)));
}

// The capacity may grow up to what the members hold, and never below the end of a host drive.
void writeOption(CommandContext& ctx, bool wide) {
    if (!ownWidth(ctx, wide)) return;
    ArrayDrive* a = commandArray(ctx);
    if (!a || !driveChangeAllowed(ctx)) return;
    const Controller& c = ctx.controller();
    const std::uint64_t value = wide ? le::get64(ctx.data().data(), 0) : le::get32(ctx.data().data(), 0);
    // Becomes the highest end of the array's host drives. With one at 0 of length 1000 and one at
    // 1000 of length 500 it is 1500, so 1499 is refused and 1500 accepted. Without host drives it
    // stays 0, which is why a value of 0 has its own test.
    std::uint64_t used = 0;
    for (const HostDrive& h : c.hostDrives)
        if (h.drive == a->number) used = std::max(used, h.start + h.capacity);
    if (value == 0 || value < used || value > arrayrecord::possibleCapacity(c, a->raidLevel, a->members))
        return ctx.setStatus(kStatusInvalidRequest);
    a->capacity = value;
    ctx.markDirty();
}

// The first loop only checks and the second only changes, so when this returns false the array and
// the host drives are untouched. The caller sets the status.
bool takeNewMembers(CommandContext& ctx, ArrayDrive& a, const std::vector<arrayrecord::Component>& entries) {
    Controller& c = ctx.controller();
    for (const auto& e : entries) {
        const LogicalDrive* ld = findLogicalDrive(c, e.drive);
        // Unlike creation, expansion takes logical drives only, no mirror drives. A drive marked
        // as a hot fix is refused, and each entry has to carry this array's identification.
        if (!ld || ld->hotFix || memberOfArray(c, e.drive) || e.identification != a.identification) return false;
    }
    for (const auto& e : entries) {
        a.members.push_back(e.drive);
        std::erase_if(c.hostDrives, [&](const HostDrive& h) { return h.drive == e.drive; });
    }
    // The states of the old members are kept; the new ones, appended at the end, start at 0.
    a.componentStates.resize(a.members.size(), 0);
    return true;
}

// Sets the status itself on refusal, so callers just return. The flag is tested beside the state
// because starting an expansion sets the flag and leaves the state at ready; the state alone would
// let a second one in.
bool canMigrate(CommandContext& ctx, const ArrayDrive& a) {
    if (!driveChangeAllowed(ctx)) return false;
    if (a.state == ArrayState::ready && !(a.flags & ar::kFlagExpanding)) return true;
    ctx.setStatus(kStatusInvalidRequest);
    return false;
}

// Records only the target level; the array's present level is left as it is. A frozen array is
// marked as expanding too but gets no operation, so its progress stays at 0 %.
void startExpansion(CommandContext& ctx, ArrayDrive& a, std::uint8_t target) {
    a.expandTarget = target;
    a.flags |= ar::kFlagExpanding;
    ctx.markDirty();
    if (!a.stateFrozen) ctx.startOperation(kArrayExpand, a.number, kArrayExpandSeconds);
}

void expandWithComponents(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !canMigrate(ctx, *a)) return;
    arrayrecord::Request r;
    if (!arrayrecord::decode(ctx.data(), r) || (r.level != 4 && r.level != 5 && r.level != 0 && r.level != 10))
        return ctx.setStatus(kStatusInvalidRequest);
    // New components bring new space, which the controller gives a host drive numbered from byte 3.
    if (!r.entries.empty() && !isFreeNumber(ctx.controller(), r.number)) return ctx.setStatus(kStatusInvalidRequest);
    // The last step that can refuse, since it changes the array when it succeeds. An empty entry
    // list passes without a change and leaves a pure change of level.
    if (!takeNewMembers(ctx, *a, r.entries)) return ctx.setStatus(kStatusInvalidRequest);
    a->expandHostDrive = r.entries.empty() ? kNoDrive : r.number;
    startExpansion(ctx, *a, r.level);
}

void raid0ToParity(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !canMigrate(ctx, *a)) return;
    arrayrecord::Request r;
    // Exactly one new component is needed, the one that makes room for parity.
    if (a->raidLevel != 0 || !arrayrecord::decode(ctx.data(), r) || r.entries.size() != 1)
        return ctx.setStatus(kStatusInvalidRequest);
    if (!takeNewMembers(ctx, *a, r.entries)) return ctx.setStatus(kStatusInvalidRequest);
    // The target is fixed at RAID-4; the level in the request is not looked at.
    startExpansion(ctx, *a, 4);
}

// The parity component leaves at once; it stays a logical drive of its own.
void parityToRaid0(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !canMigrate(ctx, *a)) return;
    // With three members two remain afterwards, the smallest number creation accepts as well.
    if ((a->raidLevel != 4 && a->raidLevel != 5) || a->members.size() < 3) return ctx.setStatus(kStatusInvalidRequest);
    // The component taken out is the last in the list, so the positions of the others stay and
    // cutting the states to the new length keeps them matched.
    a->members.pop_back();
    a->componentStates.resize(a->members.size());
    a->raidLevel = 0;
    // Without parity a former verification result no longer applies.
    a->parityVerifyState = 0;
    ctx.markDirty();
}

// Takes no new members and reads no data; the change of level runs as an expansion operation.
void raid0ToRaid10(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !canMigrate(ctx, *a)) return;
    if (a->raidLevel != 0) return ctx.setStatus(kStatusInvalidRequest);
    startExpansion(ctx, *a, 10);
}

// The way back needs no operation: the level changes at once and the member list stays as it is.
void raid10ToRaid0(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !canMigrate(ctx, *a)) return;
    if (a->raidLevel != 10) return ctx.setStatus(kStatusInvalidRequest);
    a->raidLevel = 0;
    ctx.markDirty();
}

// The narrow and wide options share one reader and one writer; the lambdas only fix the width that
// is checked against the controller's.
constexpr OpEntry kArrayExpandOps[] = {
    {0x1000002A, "expand or migrate array", expandWithComponents},
    {0x1000002C, "array option", [](CommandContext& ctx) { readOption(ctx, false); }},
    {0x1000002D, "set array option", [](CommandContext& ctx) { writeOption(ctx, false); }},
    {0x1000002E, "migrate RAID-0 to RAID-4", raid0ToParity},
    {0x1000002F, "migrate to RAID-0", parityToRaid0},
    {0x10000030, "migrate RAID-0 to RAID-10", raid0ToRaid10},
    {0x10000031, "migrate RAID-10 to RAID-0", raid10ToRaid0},
    {0x10000036, "set array option, wide", [](CommandContext& ctx) { writeOption(ctx, true); }},
    {0x10000037, "array option, wide", [](CommandContext& ctx) { readOption(ctx, true); }},
};

}  // namespace

std::span<const OpEntry> arrayExpandOps() { return kArrayExpandOps; }

}  // namespace rqdxemu
