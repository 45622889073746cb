// An array's own (dedicated) hot fix drives and the replacement of a
// component, after which the array rebuilds onto the new drive.
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <algorithm>
#include <vector>

#include "longops/array_runs.h"
#include "ops/arrays_common.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

namespace ar = rqdx::arrayrecord;
namespace hf = rqdx::hotfixlist;

// The drives a dedicated hot fix list names, up to its end marker; false for an entry of another array.
bool listedDrives(CommandContext& ctx, const ArrayDrive& a, std::vector<std::uint16_t>& out) {
    const auto data = ctx.data();
    // Only whole entries are read. A list without an end marker ends at the data's end or the
    // entry limit and is accepted.
    for (std::size_t i = 0; i < hf::kMaxEntries && (i + 1) * hf::kEntrySize <= data.size(); ++i) {
        const std::uint8_t* e = data.data() + i * hf::kEntrySize;
        // The marker needs both its drive and its state value, and is tested before the
        // identification because it need not carry the array's.
        if (e[ar::entry::kDrive] == ar::entry::kEndDrive && e[ar::entry::kState] == ar::entry::kEndState) return true;
        if (le::get32(e, ar::entry::kIdentification) != a.identification) return false;
        out.push_back(e[ar::entry::kDrive]);
    }
    return true;
}

// The whole list is checked before the first drive is added, so one bad entry refuses the command
// with nothing changed.
void addHotFixes(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    std::vector<std::uint16_t> drives;
    if (!listedDrives(ctx, *a, drives)) return ctx.setStatus(kStatusInvalidRequest);
    for (std::uint16_t n : drives) {
        const LogicalDrive* ld = findLogicalDrive(c, n);
        // The list being searched contains n itself, so a count of 1 is normal and only a higher
        // one means a repeated drive.
        if (!ld || ld->hotFix || memberOfArray(c, n) || mirrorOf(c, n) || std::count(drives.begin(), drives.end(), n) > 1)
            return ctx.setStatus(kStatusInvalidRequest);
    }
    for (std::uint16_t n : drives) {
        // The drive is dedicated by standing in this list, which the membership test searches; the
        // logical drive's own hot-fix mark is not set.
        a->hotFixes.push_back(n);
        std::erase_if(c.hostDrives, [n](const HostDrive& h) { return h.drive == n; });
    }
    ctx.markDirty();
}

// Every drive named has to be a hot fix of this array, or none is removed. The drives get no host
// drive back.
void removeHotFixes(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !driveChangeAllowed(ctx)) return;
    std::vector<std::uint16_t> drives;
    if (!listedDrives(ctx, *a, drives)) return ctx.setStatus(kStatusInvalidRequest);
    for (std::uint16_t n : drives)
        if (!std::count(a->hotFixes.begin(), a->hotFixes.end(), n)) return ctx.setStatus(kStatusInvalidRequest);
    // A number listed twice does no harm: the second erase finds nothing.
    for (std::uint16_t n : drives) std::erase(a->hotFixes, n);
    ctx.markDirty();
}

// The new drive comes from the array's own hot fixes, the pool or the free drives.
bool takeReplacement(Controller& c, ArrayDrive& a, std::uint16_t n) {
    LogicalDrive* ld = findLogicalDrive(c, n);
    if (!ld || mirrorOf(c, n)) return false;
    // Has to come before the membership test, which counts hot fixes as well and would refuse the
    // array's own.
    if (std::count(a.hotFixes.begin(), a.hotFixes.end(), n)) {
        std::erase(a.hotFixes, n);
        return true;
    }
    if (memberOfArray(c, n)) return false;
    // A drive from the pool gives up its hot-fix mark on becoming a member, so it is no longer
    // offered as a spare.
    ld->hotFix = false;
    std::erase_if(c.hostDrives, [n](const HostDrive& h) { return h.drive == n; });
    return true;
}

void replaceComponent(CommandContext& ctx) {
    namespace rp = rqdx::arrayreplace;
    ArrayDrive* a = commandArray(ctx);
    if (!a || !driveChangeAllowed(ctx)) return;
    const auto data = ctx.data();
    if (data.size() < rp::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint8_t oldDrive = data[rp::kOldDrive];
    const std::uint8_t newDrive = data[rp::kNewDrive];
    if (le::get32(data.data(), rp::kOldIdentification) != a->identification ||
        le::get32(data.data(), rp::kNewIdentification) != a->identification)
        return ctx.setStatus(kStatusInvalidRequest);
    const auto it = std::find(a->members.begin(), a->members.end(), oldDrive);
    if (it == a->members.end()) return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    // Comes after the other checks because it changes the controller on success. It alters the hot
    // fixes but not the members, so the iterator found above stays valid.
    if (!takeReplacement(c, *a, newDrive)) return ctx.setStatus(kStatusInvalidRequest);
    const auto position = static_cast<std::size_t>(it - a->members.begin());
    *it = newDrive;
    // The array carries the number of its first member; its host drives move with it.
    if (position == 0) {
        // Runs while the array still has its old number, which the comparison needs. When drive 9
        // replaces drive 3 in array 3 with members 3, 4, 5, the members become 9, 4, 5, host
        // drives on 3 move to 9, and the array is then numbered 9.
        for (HostDrive& h : c.hostDrives)
            if (h.drive == a->number) h.drive = newDrive;
        a->number = newDrive;
    }
    a->componentStates.resize(a->members.size(), 0);
    a->componentStates[position] = 0;
    ctx.markDirty();
    // Both calls from here on use the array's number as it stands after a possible renumbering.
    raiseDriveReplaced(ctx.world(), ctx.command().controller, a->number, newDrive, ctx.now());
    // RAID-0 has no redundancy to rebuild from, so there only the drive is exchanged.
    if (a->raidLevel != 0 && !a->stateFrozen)
        startArrayRebuild(ctx.world(), ctx.command().controller, a->number, ctx.now());
}

constexpr OpEntry kArrayHotFixOps[] = {
    {0x10000015, "add array hot fix drives", addHotFixes},
    {0x10000016, "remove array hot fix drives", removeHotFixes},
    {0x10000018, "replace array component", replaceComponent},
};

}  // namespace

std::span<const OpEntry> arrayHotFixOps() { return kArrayHotFixOps; }

}  // namespace rqdxemu
