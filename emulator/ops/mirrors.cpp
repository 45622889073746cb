// Mirror drives: logical drives joined to a first one as its copies, split
// off again as drives of their own, the mirror's name, its missing
// components dropped, its member disks, its hot-fix pool access and the
// progress of its copy.
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <algorithm>

#include "longops/array_build.h"
#include "longops/array_runs.h"
#include "longops/mirror_build.h"
#include "model/longops.h"
#include "ops/arrays_common.h"
#include "ops/drive_common.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

constexpr std::size_t kPercent = 2;

MirrorDrive* commandMirror(CommandContext& ctx) {
    const std::uint32_t object = ctx.command().object;
    MirrorDrive* m = object <= 0xFFFF ? findMirrorDrive(ctx.controller(), static_cast<std::uint16_t>(object)) : nullptr;
    if (!m) ctx.setStatus(kStatusNoSuchObject);
    return m;
}

void dropMirrorBuild(World& w, std::uint16_t controller, std::uint16_t mirror) {
    auto& ops = w.operations;
    ops.erase(std::remove_if(ops.begin(), ops.end(),
                             [&](const LongOperation& op) {
                                 return op.controller == controller && op.kind == kMirrorBuild && op.object == mirror;
                             }),
              ops.end());
}

// The mirror goes; its components stay as drives of their own, the first
// with the mirror's host drives.
void dissolve(CommandContext& ctx, std::uint16_t number) {
    Controller& c = ctx.controller();
    dropMirrorBuild(ctx.world(), ctx.command().controller, number);
    auto& ms = c.mirrorDrives;
    ms.erase(std::remove_if(ms.begin(), ms.end(), [number](const MirrorDrive& m) { return m.number == number; }),
             ms.end());
}

// Failed components count as missing too: the mirror no longer reads them.
bool isMissing(const Controller& c, std::uint16_t number) { return !mirrorComponentPresent(c, number); }

void setMirrorName(CommandContext& ctx) {
    // A name is no drive change: it needs no maintenance lock.
    MirrorDrive* m = commandMirror(ctx);
    if (!m) return;
    if (ctx.data().size() < 8) return ctx.setStatus(kStatusInvalidRequest);
    m->name = nameField(ctx.data().data());
    ctx.markDirty();
}

// A drive that may become the first component of a new mirror: an unused
// one, or a member of a RAID-0 array, whose members so become the mirrors a
// RAID-10 array is made of.
bool mayHeadMirror(const Controller& c, const LogicalDrive& first) {
    if (isUnusedDrive(c, first)) return true;
    if (first.state != LogicalState::ready || first.hotFix) return false;
    for (const ArrayDrive& a : c.arrayDrives)
        if (std::count(a.members.begin(), a.members.end(), first.number)) return a.raidLevel == 0;
    return false;
}

// The component joins the drive the word names: a mirror that has that
// number, or a drive that becomes the first component of a new mirror.
void addComponent(CommandContext& ctx) {
    LogicalDrive* comp = commandLogicalDrive(ctx);
    std::uint32_t target = 0;
    if (!comp || !commandWord(ctx, target) || !driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    if (!isUnusedDrive(c, *comp) || target > 0xFFFF || target == comp->number || !c.raid.raid1)
        return ctx.setStatus(kStatusInvalidRequest);
    const auto head = static_cast<std::uint16_t>(target);
    MirrorDrive* m = findMirrorDrive(c, head);
    if (!m) {
        const LogicalDrive* first = findLogicalDrive(c, head);
        if (!first || !mayHeadMirror(c, *first)) return ctx.setStatus(kStatusInvalidRequest);
        MirrorDrive created;
        created.number = head;
        created.components = {head};
        created.capacity = first->capacity;
        c.mirrorDrives.push_back(created);
        m = &c.mirrorDrives.back();
    }
    if (comp->capacity < m->capacity) {
        if (m->components.size() == 1) c.mirrorDrives.pop_back();
        return ctx.setStatus(kStatusInvalidRequest);
    }
    const std::uint16_t number = comp->number;
    dropHostDrives(c, number);
    m->components.push_back(number);
    startMirrorBuild(ctx.world(), ctx.command().controller, head, ctx.now());
    ctx.markDirty();
}

// The component leaves its mirror as the drive the word numbers.
void removeComponent(CommandContext& ctx) {
    LogicalDrive* comp = commandLogicalDrive(ctx);
    std::uint32_t number = 0;
    if (!comp || !commandWord(ctx, number)) return;
    Controller& c = ctx.controller();
    MirrorDrive* m = mirrorOf(c, comp->number);
    if (m && !driveChangeAllowed(ctx)) return;
    if (!m || (number != comp->number && !isFreeNumber(c, number))) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint16_t old = comp->number;
    auto& comps = m->components;
    comps.erase(std::remove(comps.begin(), comps.end(), old), comps.end());
    renumberLogicalDrive(c, *comp, static_cast<std::uint16_t>(number));
    if (m->number == old && !comps.empty()) {
        // The next component carries the mirror on, with its host drives.
        for (HostDrive& h : c.hostDrives)
            if (h.drive == old) h.drive = comps.front();
        renumberMirrorBuild(ctx.world(), ctx.command().controller, old, comps.front());
        m->number = comps.front();
    }
    if (comps.size() < 2) dissolve(ctx, m->number);
    ctx.markDirty();
}

// Drops the mirror's missing components; a mirror without any is taken
// apart, and so is one left with a single component.
void removeMirror(CommandContext& ctx) {
    MirrorDrive* m = commandMirror(ctx);
    if (!m || !driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    auto& comps = m->components;
    const auto missing = std::stable_partition(comps.begin(), comps.end(),
                                               [&c](std::uint16_t n) { return !isMissing(c, n); });
    if (missing == comps.end()) return dissolve(ctx, m->number), ctx.markDirty();
    for (auto it = missing; it != comps.end(); ++it) {
        auto& lds = c.logicalDrives;
        const std::uint16_t n = *it;
        if (const LogicalDrive* gone = findLogicalDrive(c, n))
            for (const DeviceRef& ref : gone->members)
                if (PhysicalDevice* d = findDevice(c, ref); d && d->owner == n) d->owner = kNoDrive;
        lds.erase(std::remove_if(lds.begin(), lds.end(), [n](const LogicalDrive& ld) { return ld.number == n; }),
                  lds.end());
    }
    comps.erase(missing, comps.end());
    if (m->state == MirrorState::degraded) m->state = MirrorState::ready;
    if (comps.size() < 2) dissolve(ctx, m->number);
    ctx.markDirty();
}

// The disks of a mirror's components (or of one drive), in the member-list
// layout of the array commands.
void memberDisks(CommandContext& ctx) {
    namespace ml = rqdx::memberlist;
    const auto data = ctx.data();
    if (data.size() < ml::kEntries + ml::kEntrySize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    const auto number = static_cast<std::uint16_t>(object);
    std::vector<std::uint16_t> drives{number};
    if (const MirrorDrive* m = object <= 0xFFFF ? findMirrorDrive(c, number) : nullptr)
        drives = m->components;
    else if (object > 0xFFFF || !findLogicalDrive(c, number))
        return ctx.setStatus(kStatusNoSuchObject);
    const std::size_t room = (data.size() - ml::kEntries) / ml::kEntrySize;
    std::fill(data.begin(), data.end(), std::uint8_t{0});
    le::put16(data.data(), ml::kDrive, number);
    std::size_t n = 0;
    for (std::uint16_t d : drives) {
        const LogicalDrive* ld = findLogicalDrive(c, d);
        if (!ld) continue;
        if (n == 0) le::putText(data.data(), ml::kName, ml::kNameSize, ld->name.c_str());
        for (const DeviceRef& ref : ld->members) {
            if (n < room) {
                std::uint8_t* e = data.data() + ml::kEntries + n * ml::kEntrySize;
                const PhysicalDevice* disk = findDevice(c, ref);
                e[ml::kChannel] = ref.channel;
                e[ml::kTarget] = ref.target;
                e[ml::kLun] = ref.lun;
                e[ml::kLogical] = static_cast<std::uint8_t>(d);
                e[ml::kFailed] = (!disk || disk->state == DeviceState::failed || ld->state != LogicalState::ready) ? 1 : 0;
            }
            ++n;
        }
    }
    le::put16(data.data(), ml::kCount, static_cast<std::uint16_t>(std::min<std::size_t>(n, UINT16_MAX)));
}

std::uint32_t arrayPercent(CommandContext& ctx, const ArrayDrive& a) {
    const std::uint16_t controller = ctx.command().controller;
    const LongOperation* op = findLongOperation(ctx.world(), controller, kArrayRebuild, a.number);
    if (!op) op = findLongOperation(ctx.world(), controller, kArrayBuild, a.number);
    return a.stateFrozen ? 0 : op ? progressPercent(*op, ctx.now()) : 100;
}

// The copy of a mirror, or the build and rebuild of an array: the percentage
// in byte 2 of the word. A RAID-10 array carries the number of its first
// mirror and is asked this way for its own progress, so it answers first.
void rebuildProgress(CommandContext& ctx) {
    if (ctx.data().size() < 4) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t object = ctx.command().object;
    if (object > 0xFFFF) return ctx.setStatus(kStatusNoSuchObject);
    const auto number = static_cast<std::uint16_t>(object);
    const ArrayDrive* a = findArrayDrive(ctx.controller(), number);
    const MirrorDrive* m = findMirrorDrive(ctx.controller(), number);
    std::uint32_t percent = 100;
    if (a && (a->raidLevel == 10 || !m))
        percent = arrayPercent(ctx, *a);
    else if (m)
        percent = mirrorBuildPercent(ctx.world(), ctx.command().controller, *m, ctx.now());
    else
        return ctx.setStatus(kStatusNoSuchObject);
    ctx.data()[kPercent] = static_cast<std::uint8_t>(percent);
}

// The drive form of the hot-fix pool access, for mirror drives.
void mirrorPoolAccess(CommandContext& ctx) {
    if (MirrorDrive* m = commandMirror(ctx)) poolAccessWord(ctx, m->poolAccess);
}

constexpr OpEntry kMirrorOps[] = {
    {0x08, "mirror drive name", setMirrorName},
    {0x09, "remove mirror drive", removeMirror},
    {0x10, "add drive component", addComponent},
    {0x11, "remove drive component", removeComponent},
    {0x63, "mirror pool access", mirrorPoolAccess},
    {0x6F, "drive member disks", memberDisks},
    {0x10000009, "rebuild progress", rebuildProgress},
};

}  // namespace

std::span<const OpEntry> mirrorOps() { return kMirrorOps; }

}  // namespace rqdxemu
