// Host-drive lists: read for one drive or the whole controller and written
// for one drive, in the narrow entry form on controllers without the wide
// flag and in the wide form on the others; each controller knows only its
// own form.
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "ops/arrays_common.h"
#include "ops/ops.h"
#include "records/host_drive_list.h"

namespace rqdxemu {

namespace {

namespace hl = rqdx::hostdrivelist;

constexpr std::uint16_t kStatusNoSuchDrive = 0xFFFE;  // -2
constexpr std::uint16_t kStatusBadRequest = 0xFFFC;   // -4

// The capacity of the topmost drive with this number, if there is one.
std::optional<std::uint64_t> driveCapacity(const Controller& c, std::uint32_t number) {
    if (number > 0xFFFF) return std::nullopt;
    const auto n = static_cast<std::uint16_t>(number);
    if (const ArrayDrive* a = findArrayDrive(c, n)) return a->capacity;
    if (const MirrorDrive* m = findMirrorDrive(c, n)) return m->capacity;
    if (const LogicalDrive* ld = findLogicalDrive(c, n)) return ld->capacity;
    return std::nullopt;
}

// Whether the command's form is the controller's own.
bool ownForm(CommandContext& ctx, bool wide) {
    if (isWide(ctx.controller()) == wide) return true;
    ctx.setStatus(kStatusUnknownOperation);
    return false;
}

void answerList(CommandContext& ctx, std::vector<const HostDrive*> drives, bool wide) {
    const auto data = ctx.data();
    if (data.size() < hl::kEntries) return ctx.setStatus(kStatusBadRequest);
    std::vector<std::uint8_t> list = hostdrivelist::encode(drives, wide, data.size(), le::get32(data.data(), hl::kCount));
    list[hl::kHeads] = ctx.controller().hostListHeads;
    list[hl::kSectorsPerTrack] = ctx.controller().hostListSectorsPerTrack;
    ctx.answer(list);
}

void readDriveList(CommandContext& ctx, bool wide) {
    if (!ownForm(ctx, wide)) return;
    const Controller& c = ctx.controller();
    const std::uint32_t drive = ctx.command().object;
    if (!driveCapacity(c, drive)) return ctx.setStatus(kStatusNoSuchDrive);
    std::vector<const HostDrive*> drives;
    for (const HostDrive& h : c.hostDrives)
        if (h.drive == drive) drives.push_back(&h);
    std::sort(drives.begin(), drives.end(), [](const HostDrive* a, const HostDrive* b) { return a->start < b->start; });
    answerList(ctx, std::move(drives), wide);
}

void readAllLists(CommandContext& ctx, bool wide) {
    if (!ownForm(ctx, wide)) return;
    std::vector<const HostDrive*> drives;
    for (const HostDrive& h : ctx.controller().hostDrives) drives.push_back(&h);
    std::sort(drives.begin(), drives.end(), [](const HostDrive* a, const HostDrive* b) { return a->number < b->number; });
    answerList(ctx, std::move(drives), wide);
}

// Whether the written entries can be the host drives of the drive: theirs,
// inside its capacity, not overlapping, numbered apart from every other
// host drive of the controller.
bool acceptable(const Controller& c, std::uint32_t drive, std::uint64_t capacity,
                std::vector<hostdrivelist::Entry> entries) {
    std::set<std::uint16_t> numbers;
    for (const HostDrive& h : c.hostDrives)
        if (h.drive != drive) numbers.insert(h.number);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::uint64_t end = 0;
    for (const auto& e : entries) {
        if (e.drive != drive || e.sectors == 0 || !numbers.insert(e.number).second) return false;
        if (e.start < end || e.start > capacity || e.sectors > capacity - e.start) return false;
        end = e.start + e.sectors;
    }
    return true;
}

// A list that keeps every host drive of the drive where it is, with its
// number and size, and changes at most names, attributes and the cluster
// type: no drive change, so strict mode lets it pass without a lock.
bool onlyLabelsChange(const Controller& c, std::uint32_t drive, const std::vector<hostdrivelist::Entry>& entries) {
    std::size_t before = 0;
    for (const HostDrive& h : c.hostDrives)
        if (h.drive == drive) ++before;
    if (before != entries.size()) return false;
    for (const auto& e : entries) {
        const auto same = std::find_if(c.hostDrives.begin(), c.hostDrives.end(), [&](const HostDrive& h) {
            return h.drive == drive && h.number == e.number && h.start == e.start && h.capacity == e.sectors;
        });
        if (same == c.hostDrives.end()) return false;
    }
    return true;
}

void writeDriveList(CommandContext& ctx, bool wide) {
    if (!ownForm(ctx, wide)) return;
    Controller& c = ctx.controller();
    const std::uint32_t drive = ctx.command().object;
    const auto capacity = driveCapacity(c, drive);
    if (!capacity) return ctx.setStatus(kStatusNoSuchDrive);
    std::vector<hostdrivelist::Entry> entries;
    std::string why;
    if (!hostdrivelist::decode(ctx.data(), wide, entries, why) || !acceptable(c, drive, *capacity, entries))
        return ctx.setStatus(kStatusBadRequest);
    if (!onlyLabelsChange(c, drive, entries) && !driveChangeAllowed(ctx)) return;

    // The header's cluster type is the drive's: every host drive on it takes
    // it. Another value in the byte is no cluster type and changes nothing.
    const std::uint8_t clusterType = le::get8(ctx.data().data(), hl::kClusterType);
    const bool typed = clusterType <= hl::kClusterPrivate;
    std::vector<HostDrive> kept;
    std::vector<HostDrive> before;
    for (HostDrive& h : c.hostDrives) (h.drive == drive ? before : kept).push_back(h);
    for (const auto& e : entries) {
        HostDrive h;
        // A host drive that keeps its number keeps its counters and cluster state.
        for (const HostDrive& old : before)
            if (old.number == e.number) h = old;
        h.number = e.number;
        h.drive = e.drive;
        h.start = e.start;
        h.capacity = e.sectors;
        h.name = e.name;
        h.attributes = e.attributes;
        if (typed) {
            h.clusterOwned = clusterType == hl::kClusterDrive;
            h.privateLocal = clusterType == hl::kClusterPrivate;
        }
        kept.push_back(h);
    }
    c.hostDrives = std::move(kept);
    ctx.markDirty();
}

constexpr OpEntry kHostDriveOps[] = {
    {0x10010001, "host drives of a drive", [](CommandContext& ctx) { readDriveList(ctx, false); }},
    {0x10010002, "host drives of the controller", [](CommandContext& ctx) { readAllLists(ctx, false); }},
    {0x10010003, "write host drives of a drive", [](CommandContext& ctx) { writeDriveList(ctx, false); }},
    {0x10010008, "host drives of a drive, wide", [](CommandContext& ctx) { readDriveList(ctx, true); }},
    {0x10010009, "host drives of the controller, wide", [](CommandContext& ctx) { readAllLists(ctx, true); }},
    {0x1001000A, "write host drives of a drive, wide", [](CommandContext& ctx) { writeDriveList(ctx, true); }},
};

}  // namespace

std::span<const OpEntry> hostDriveOps() { return kHostDriveOps; }

}  // namespace rqdxemu
