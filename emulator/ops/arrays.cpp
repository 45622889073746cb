// Array drives: the array list, the array record, creation, deletion,
// renaming, state writes, the member-disk list and hot-fix pool access.
// The drive form of pool access (0x63) belongs to the mirror commands.
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>

#include <algorithm>
#include <optional>

#include "longops/array_build.h"
#include "longops/array_runs.h"
#include "model/longops.h"
#include "ops/arrays_common.h"
#include "ops/drive_common.h"
#include "ops/ops.h"
#include "records/array_record.h"

namespace rqdxemu {

namespace {

namespace ar = rqdx::arrayrecord;
namespace al = rqdx::arraylist;

// Each entry is encoded into a local buffer first and then copied, so the reply grows by whole
// entries. The numbers run upward from 0 and the request's own contents are never read.
void narrowList(CommandContext& ctx) {
    const auto data = ctx.data();
    std::uint8_t entry[al::kEntrySize];
    // Writing stops where the next entry would no longer fit completely, without an error. With
    // room for two and a half entries, n = 0 and n = 1 pass the test and n = 2 fails it, so
    // numbers 0 and 1 are answered.
    for (std::size_t n = 0; n < al::kNarrowEntries && (n + 1) * al::kEntrySize <= data.size(); ++n) {
        arrayrecord::encodeListEntry(ctx.controller(), static_cast<std::uint16_t>(n), entry);
        std::copy(entry, entry + al::kEntrySize, data.begin() + static_cast<std::ptrdiff_t>(n * al::kEntrySize));
    }
}

// The caller's head names the first number and how many entries it wants.
void wideList(CommandContext& ctx) {
    const auto data = ctx.data();
    // The head must be there before its fields are read, and this also keeps the subtraction for
    // the room from wrapping. Data of exactly the head's size is accepted and answers zero
    // entries.
    if (data.size() < al::wide::kEntries) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t first = le::get32(data.data(), al::wide::kFirst);
    const std::uint32_t wanted = le::get32(data.data(), al::wide::kCount);
    const std::size_t room = (data.size() - al::wide::kEntries) / al::kEntrySize;
    // Must stand before the count is worked out: 256 - first would wrap for a larger number.
    if (first > 255) return ctx.setStatus(kStatusInvalidRequest);
    // The smallest of three limits wins. With first = 250, 20 entries wanted and room for 10, only
    // 256 - 250 = 6 remain, so entries 250 to 255 are answered.
    const std::size_t count = std::min<std::size_t>({wanted, room, 256u - first});
    // The reply reuses the request's count field, so the wanted count has to be read before this
    // overwrites it with the number actually delivered.
    le::put32(data.data(), al::wide::kCount, static_cast<std::uint32_t>(count));
    le::put32(data.data(), al::wide::kOffset, static_cast<std::uint32_t>(al::wide::kEntries));
    for (std::size_t i = 0; i < count; ++i)
        arrayrecord::encodeListEntry(ctx.controller(), static_cast<std::uint16_t>(first + i),
                                     data.data() + al::wide::kEntries + i * al::kEntrySize);
}

void getRecord(CommandContext& ctx) {
    const ArrayDrive* a = commandArray(ctx);
    if (!a) return;
    // The expansion phase is worked out for the moment of the command and handed to the encoder
    // beside the array.
    ctx.answer(arrayrecord::encode(ctx.controller(), *a, expandPhase(ctx.world(), ctx.command().controller, *a, ctx.now())));
}

// A member may be a logical drive or a mirror drive. The membership test covers hot fixes too, so
// a drive dedicated to another array is not free either.
bool freeForArray(const Controller& c, std::uint16_t number) {
    return (findLogicalDrive(c, number) || findMirrorDrive(c, number)) && !memberOfArray(c, number);
}

// The array is put together in a local record and the controller is changed only after the last
// check, so a refused request leaves its drives and host drives as they were.
void createArray(CommandContext& ctx) {
    if (!driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    arrayrecord::Request r;
    if (!arrayrecord::decode(ctx.data(), r)) return ctx.setStatus(kStatusInvalidRequest);
    if (r.level != 0 && r.level != 4 && r.level != 5 && r.level != 10) return ctx.setStatus(kStatusInvalidRequest);
    // For RAID-4 the component count leaves out the parity drive, for the other levels it is the
    // whole number of members. A count of 3 therefore reads four entries at level 4 and three at
    // level 5.
    const std::size_t members = r.level == 4 ? r.componentCount + 1u : r.componentCount;
    // The upper bound keeps the loop below inside the decoded entries.
    if (members < 2 || members > r.entries.size()) return ctx.setStatus(kStatusInvalidRequest);
    ArrayDrive a;
    for (std::size_t i = 0; i < members; ++i) {
        const std::uint16_t n = r.entries[i].drive;
        // Each number is compared with those already taken, so a list 3, 4, 3 is refused at its
        // third entry.
        if (!freeForArray(c, n) || std::count(a.members.begin(), a.members.end(), n))
            return ctx.setStatus(kStatusInvalidRequest);
        a.members.push_back(n);
    }
    a.number = a.members.front();
    // An array goes by the number of its first member, so the command's object has to agree with
    // the first entry.
    if (ctx.command().object != a.number || findArrayDrive(c, a.number)) return ctx.setStatus(kStatusInvalidRequest);
    a.raidLevel = r.level;
    a.identification = r.identification;
    a.stripe = r.stripe;
    a.name = r.name;
    // Only the destructive flag is taken from the request; every other bit starts cleared.
    a.flags = r.flags & ar::kFlagDestructive;
    a.componentStates.assign(a.members.size(), 0);
    // The capacity follows from the level and the members, not from the request.
    a.capacity = arrayrecord::possibleCapacity(c, a.raidLevel, a.members);
    a.state = ArrayState::idle;
    // The array's drives no longer carry host drives of their own.
    std::erase_if(c.hostDrives, [&](const HostDrive& h) {
        return std::count(a.members.begin(), a.members.end(), h.drive) != 0;
    });
    // Has to follow the erasure: the array's number is also its first member's, so a host drive
    // entered under it any earlier would be erased with those of the members.
    hostNewDriveOnOldFirmware(c, a.number, a.capacity);
    // The list holds a copy from here on, so later changes go to back() and no longer to the local
    // record.
    c.arrayDrives.push_back(a);
    ctx.markDirty();
    // RAID-0 has no parity to build; the others build it at once.
    if (a.raidLevel == 0)
        c.arrayDrives.back().state = ArrayState::ready;
    else
        startArrayBuild(ctx.world(), ctx.command().controller, a.number, kArrayBuildSeconds, ctx.now());
}

// Only the array, its host drives and its long operations go. The members stay on the controller
// and can be used for another array.
void deleteArray(CommandContext& ctx) {
    Controller& c = ctx.controller();
    const ArrayDrive* a = commandArray(ctx);
    if (!a || !driveChangeAllowed(ctx)) return;
    // Copied because erasing from the array list below invalidates the pointer, while the
    // comparisons still need the number.
    const std::uint16_t number = a->number;
    std::erase_if(c.hostDrives, [&](const HostDrive& h) { return h.drive == number; });
    std::erase_if(ctx.world().operations, [&](const LongOperation& op) {
        // The operation list spans controllers, and an array shares its number with its first
        // member. Controller and kind are compared as well, so that operations of other kinds
        // under the same number survive.
        return op.controller == ctx.command().controller && op.object == number &&
               (op.kind == kArrayBuild || op.kind == kArrayRebuild || op.kind == kParityVerify ||
                op.kind == kArrayExpand);
    });
    std::erase_if(c.arrayDrives, [&](const ArrayDrive& x) { return x.number == number; });
    ctx.markDirty();
}

void setName(CommandContext& ctx) {
    // A name is no drive change: it needs no maintenance lock.
    ArrayDrive* a = commandArray(ctx);
    if (!a) return;
    // The data need not carry a terminator: one byte less than the local buffer is enough.
    if (ctx.data().size() < rqdx::arrayrecord::kNameSize - 1) return ctx.setStatus(kStatusInvalidRequest);
    char name[ar::kNameSize];
    le::getText(name, sizeof name, ctx.data().data(), 0, ar::kNameSize - 1);
    a->name = name;
    ctx.markDirty();
}

// Compares the raw byte with the states in the enum table, so that a value without an enumerator
// is never stored as a state.
std::optional<ArrayState> knownState(std::uint8_t value) {
    for (const auto& e : enumTable<ArrayState>())
        if (static_cast<std::uint8_t>(e.value) == value) return e.value;
    return std::nullopt;
}

// A written record sets the state and the component states; the rest of the array is the controller's.
void writeRecord(CommandContext& ctx) {
    ArrayDrive* a = commandArray(ctx);
    if (!a || !driveChangeAllowed(ctx)) return;
    arrayrecord::Request r;
    if (!arrayrecord::decode(ctx.data(), r)) return ctx.setStatus(kStatusInvalidRequest);
    const auto state = knownState(r.state);
    if (!state) return ctx.setStatus(kStatusInvalidRequest);
    // An array written out of the build state loses its build operation; left in the list, it
    // would go on answering the build progress with its own percentage.
    if (a->state == ArrayState::build && *state != ArrayState::build)
        std::erase_if(ctx.world().operations, [&](const LongOperation& op) {
            return op.controller == ctx.command().controller && op.kind == kArrayBuild && op.object == a->number;
        });
    // Compares the old state with the new one, so it has to run before the assignment.
    if (a->state == ArrayState::error && *state != ArrayState::error) a->flags |= ar::kFlagPatched;
    a->state = *state;
    // A component state is taken only where the written entry names the drive at the same
    // position. For members 2, 5, 7 and entries 2, 6, 7 the first and last states are set, while
    // drive 5 keeps its own.
    for (std::size_t i = 0; i < a->members.size() && i < r.entries.size(); ++i)
        if (r.entries[i].drive == a->members[i]) {
            if (a->componentStates.size() < a->members.size()) a->componentStates.resize(a->members.size(), 0);
            a->componentStates[i] = r.entries[i].state;
        }
    ctx.markDirty();
    // A frozen array takes on the rebuild state but gets no operation.
    if (*state == ArrayState::rebuild && !a->stateFrozen)
        startArrayRebuild(ctx.world(), ctx.command().controller, a->number, ctx.now());
}

// The disks of one component: request u16 at 0 the component position, u16 at 22 the room in entries.
void memberList(CommandContext& ctx) {
    namespace ml = rqdx::memberlist;
    const ArrayDrive* a = commandArray(ctx);
    if (!a) return;
    const auto data = ctx.data();
    if (data.size() < ml::kEntries + ml::kEntrySize) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint16_t position = le::get16(data.data(), 0);
    // Positions run on from the members into the hot fixes. With three members and one hot fix,
    // position 3 is the hot fix and position 4 answers "no such object".
    std::vector<std::uint16_t> components = a->members;
    components.insert(components.end(), a->hotFixes.begin(), a->hotFixes.end());
    if (position >= components.size()) return ctx.setStatus(kStatusNoSuchObject);
    const Controller& c = ctx.controller();
    // A plain logical drive stands for itself; a mirror drive is replaced by its components, so
    // the disks of all its sides are listed.
    std::vector<std::uint16_t> drives{components[position]};
    if (const MirrorDrive* m = findMirrorDrive(c, components[position])) drives = m->components;
    const std::size_t room = (data.size() - ml::kEntries) / ml::kEntrySize;
    // Request and reply share this memory, so the position must have been read before it is
    // cleared.
    std::fill(data.begin(), data.end(), std::uint8_t{0});
    le::put16(data.data(), 0, position);
    le::put16(data.data(), ml::kDrive, components[position]);
    std::size_t n = 0;
    for (std::uint16_t number : drives) {
        const LogicalDrive* ld = findLogicalDrive(c, number);
        if (!ld) continue;
        // The name comes from the first logical drive found, not from the mirror drive above it.
        if (n == 0) le::putText(data.data(), ml::kName, ml::kNameSize, ld->name.c_str());
        for (const DeviceRef& ref : ld->members) {
            // Entries stop at the room but the counting goes on. With room for 4 and 6 disks, four
            // entries are written and the count says 6.
            if (n < room) {
                std::uint8_t* e = data.data() + ml::kEntries + n * ml::kEntrySize;
                const PhysicalDevice* d = findDevice(c, ref);
                e[ml::kChannel] = ref.channel;
                e[ml::kTarget] = ref.target;
                e[ml::kLun] = ref.lun;
                e[ml::kLogical] = static_cast<std::uint8_t>(number);
                // A disk also counts as failed when its device is not found or its logical drive
                // is not ready, even if the disk itself reports no failure.
                e[ml::kFailed] = (!d || d->state == DeviceState::failed || ld->state != LogicalState::ready) ? 1 : 0;
            }
            ++n;
        }
    }
    le::put16(data.data(), ml::kCount, static_cast<std::uint16_t>(n));
}

// Mirror drives answer it too: a controller without the drive form (0x63) switches and reports
// their pool access through this one.
void arrayPoolAccess(CommandContext& ctx) {
    Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    // Checked before the number is narrowed; otherwise object 0x10008 would be taken for drive 8.
    if (object <= 0xFFFF) {
        const auto number = static_cast<std::uint16_t>(object);
        // Arrays are looked up first because an array shares its number with its first member. For
        // an array over mirror drives 8 and 9, object 8 reaches the array and object 9 the second
        // mirror drive.
        if (ArrayDrive* a = findArrayDrive(c, number)) return poolAccessWord(ctx, a->poolAccess);
        if (MirrorDrive* m = findMirrorDrive(c, number)) return poolAccessWord(ctx, m->poolAccess);
    }
    ctx.setStatus(kStatusNoSuchObject);
}

constexpr OpEntry kArrayOps[] = {
    {0x1000000A, "array pool access", arrayPoolAccess},
    {0x1000000F, "array list", narrowList},
    {0x10000010, "create array drive", createArray},
    {0x10000011, "remove array drive", deleteArray},
    {0x10000012, "array record", getRecord},
    {0x10000013, "array name", setName},
    {0x10000028, "write array record", writeRecord},
    {0x10000032, "array member disks", memberList},
    {0x10000034, "array list, wide", wideList},
};

}  // namespace

std::span<const OpEntry> arrayOps() { return kArrayOps; }

}  // namespace rqdxemu
