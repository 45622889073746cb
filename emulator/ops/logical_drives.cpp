// Logical drives made from disks and taken apart again, their capacity and
// names, the hot-fix pool, and the requests that close every configuration
// change: the commit and the host-drive release.
#include <krxlib/krxdevices.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/drive_info.h>

#include <algorithm>
#include <vector>

#include "ops/arrays_common.h"
#include "ops/drive_common.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

namespace cr = krxCreateLogDriveRecord;

// The create request names the kind the drive information will report.
constexpr std::uint32_t kTypeDisk = rqdx::driveinfo::kKindDisk;
constexpr std::uint32_t kTypeRaid0 = rqdx::driveinfo::kKindRaid0;
constexpr std::uint32_t kTypeChain = rqdx::driveinfo::kKindChain;
// A pool list is read in steps of two 32-bit words: the drive number sits in the second word, at
// byte 4, and the end marker is looked for in that same word.
constexpr std::size_t kPoolEntrySize = 8;
constexpr std::uint32_t kPoolEnd = 0xFFFF;

// The disks of a create request, each a free, ready disk named once.
bool createMembers(const Controller& c, std::span<const std::uint8_t> data, std::uint32_t count,
                   std::vector<DeviceRef>& out) {
    // The caller must already have checked that count entries fit into data, since the reads here
    // are not bounded. A false return may leave out partly filled.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t address = le::get32(data.data(), cr::kMembers + cr::kMemberSize * i + cr::kMemberAddress);
        const Channel* ch = nullptr;
        const PhysicalDevice* d = deviceAtAddress(c, address, &ch);
        if (!d || d->type != kDeviceTypeDisk || d->state != DeviceState::ready || d->owner != kNoDrive) return false;
        // The channel number is the distance of the found channel from the start of the
        // controller's channel array, so ch must point into that array.
        const DeviceRef ref{static_cast<std::uint8_t>(ch - c.channels.data()), d->target, d->lun};
        // The owner test above can't catch a disk named twice, because createDrive sets owners
        // only after the whole list has passed.
        if (std::find(out.begin(), out.end(), ref) != out.end()) return false;
        out.push_back(ref);
    }
    return true;
}

// What the disks give: one disk whole, a RAID-0 the smallest disk times their
// number, a chain all of them one after the other.
std::uint64_t fullCapacity(const Controller& c, LogicalKind kind, const std::vector<DeviceRef>& members) {
    std::uint64_t smallest = UINT64_MAX, sum = 0;
    for (const DeviceRef& ref : members) {
        const PhysicalDevice* d = findDevice(c, ref);
        // A disk that can't be found counts as zero, which brings a RAID-0 down to nothing but
        // costs a chain only that disk's share.
        const std::uint64_t cap = d ? d->capacity : 0;
        smallest = std::min(smallest, cap);
        sum += cap;
    }
    if (members.empty()) return 0;
    // Disks of 1000, 800 and 1200 sectors give 3 * 800 = 2400 as RAID-0 and 3000 as a chain; a
    // single disk takes the sum as well.
    return kind == LogicalKind::raid0 ? smallest * members.size() : sum;
}

// Builds the drive in a local record and touches the controller only after every check has passed,
// so a refused request leaves disks and drive list as they were.
void createDrive(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < cr::kMembers) return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    const std::uint32_t number = le::get32(data.data(), cr::kDrive);
    const std::uint32_t count = le::get32(data.data(), cr::kCount);
    const std::uint32_t type = le::get32(data.data(), cr::kType) >> cr::kTypeShift;
    if (!driveChangeAllowed(ctx)) return;
    // Dividing the room instead of multiplying count keeps a huge count from overflowing past the
    // check, and the size test at the top keeps the subtraction from wrapping.
    if (count == 0 || count > (data.size() - cr::kMembers) / cr::kMemberSize || !isFreeNumber(c, number))
        return ctx.setStatus(kStatusInvalidRequest);
    LogicalDrive ld;
    ld.number = static_cast<std::uint16_t>(number);
    // The kind must agree with the number of disks: exactly one for a plain disk, at least two for
    // RAID-0 or a chain, which also need the controller's matching feature flag.
    if (type == kTypeDisk && count == 1)
        ld.kind = LogicalKind::disk;
    else if (type == kTypeRaid0 && count >= 2 && c.raid.raid0)
        ld.kind = LogicalKind::raid0;
    else if (type == kTypeChain && count >= 2 && c.raid.chaining)
        ld.kind = LogicalKind::chain;
    else
        return ctx.setStatus(kStatusInvalidRequest);
    if (!createMembers(c, data, count, ld.members)) return ctx.setStatus(kStatusInvalidRequest);
    ld.capacity = fullCapacity(c, ld.kind, ld.members);
    // From here on the disks are taken: a later create request fails on their owner. The look-up
    // needs no null test because createMembers has just found each disk.
    for (const DeviceRef& ref : ld.members) findDevice(c, ref)->owner = ld.number;
    hostNewDriveOnOldFirmware(c, ld.number, ld.capacity);
    c.logicalDrives.push_back(std::move(ld));
    ctx.markDirty();
}

void deleteDrive(CommandContext& ctx) {
    LogicalDrive* ld = commandLogicalDrive(ctx);
    if (!ld || !driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    // A mirror or an array refers to its parts by number, so a drive still used by one can't be
    // deleted.
    if (mirrorOf(c, ld->number) || memberOfArray(c, ld->number)) return ctx.setStatus(kStatusInvalidRequest);
    // The number is copied because ld points into the list that the erase below shifts.
    const std::uint16_t number = ld->number;
    for (const DeviceRef& ref : ld->members)
        if (PhysicalDevice* d = findDevice(c, ref); d && d->owner == number) d->owner = kNoDrive;
    dropHostDrives(c, number);
    auto& lds = c.logicalDrives;
    lds.erase(std::remove_if(lds.begin(), lds.end(), [number](const LogicalDrive& x) { return x.number == number; }),
              lds.end());
    ctx.markDirty();
}

void getCapacity(CommandContext& ctx) {
    const LogicalDrive* ld = commandLogicalDrive(ctx);
    if (!ld) return;
    if (ctx.data().size() < 4) return ctx.setStatus(kStatusInvalidRequest);
    // A capacity too large for the 32-bit answer is reported as 0xFFFFFFFF instead of being cut to
    // its low bits.
    le::put32(ctx.data().data(), 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(ld->capacity, UINT32_MAX)));
}

// A new drive may be made smaller than its disks give, never larger, and
// only while no host drive sits on it.
void setCapacity(CommandContext& ctx) {
    LogicalDrive* ld = commandLogicalDrive(ctx);
    std::uint32_t sectors = 0;
    if (!ld || !commandWord(ctx, sectors) || !driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    const bool hosted = std::any_of(c.hostDrives.begin(), c.hostDrives.end(),
                                    [ld](const HostDrive& h) { return h.drive == ld->number; });
    // The limit is worked out afresh from the disks, not taken from the current capacity: a drive
    // on a 1000-sector disk that was set to 600 can be set back to 1000.
    if (sectors == 0 || sectors > fullCapacity(c, ld->kind, ld->members) || hosted || mirrorOf(c, ld->number))
        return ctx.setStatus(kStatusInvalidRequest);
    ld->capacity = sectors;
    ctx.markDirty();
}

void setName(CommandContext& ctx) {
    // A name is no drive change: it needs no maintenance lock.
    LogicalDrive* ld = commandLogicalDrive(ctx);
    if (!ld) return;
    if (ctx.data().size() < 8) return ctx.setStatus(kStatusInvalidRequest);
    ld->name = nameField(ctx.data().data());
    ctx.markDirty();
}

// The drive numbers of a pool list: pairs {0, number} up to the end marker.
std::vector<std::uint16_t> poolList(std::span<const std::uint8_t> data) {
    std::vector<std::uint16_t> numbers;
    // A list without an end marker stops at the last whole entry; 20 bytes hold two entries and
    // the remaining 4 are ignored.
    for (std::size_t at = 0; at + kPoolEntrySize <= data.size(); at += kPoolEntrySize) {
        const std::uint32_t number = le::get32(data.data(), at + 4);
        if (number == kPoolEnd) break;
        // Clamping comes before the narrowing, so 0x10005 turns into kNoDrive and not into drive
        // 5.
        numbers.push_back(static_cast<std::uint16_t>(std::min<std::uint32_t>(number, kNoDrive)));
    }
    return numbers;
}

void addPoolDrives(CommandContext& ctx) {
    Controller& c = ctx.controller();
    const std::vector<std::uint16_t> numbers = poolList(ctx.data());
    if (numbers.empty()) return ctx.setStatus(kStatusInvalidRequest);
    if (!driveChangeAllowed(ctx)) return;
    // The whole list is checked before the first drive changes, so one bad or repeated number
    // refuses the request with no drive added.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const LogicalDrive* ld = findLogicalDrive(c, numbers[i]);
        if (!ld || !isUnusedDrive(c, *ld) || std::count(numbers.begin(), numbers.end(), numbers[i]) > 1)
            return ctx.setStatus(kStatusInvalidRequest);
    }
    for (std::uint16_t n : numbers) {
        findLogicalDrive(c, n)->hotFix = true;
        dropHostDrives(c, n);
    }
    ctx.markDirty();
}

void removePoolDrives(CommandContext& ctx) {
    Controller& c = ctx.controller();
    const std::vector<std::uint16_t> numbers = poolList(ctx.data());
    if (!driveChangeAllowed(ctx)) return;
    // Checked in full before any flag is cleared, which also lets a repeated number pass. An empty
    // list succeeds here, unlike when adding.
    for (std::uint16_t n : numbers) {
        const LogicalDrive* ld = findLogicalDrive(c, n);
        if (!ld || !ld->hotFix) return ctx.setStatus(kStatusInvalidRequest);
    }
    for (std::uint16_t n : numbers) findLogicalDrive(c, n)->hotFix = false;
    ctx.markDirty();
}

// The other handlers have already applied their changes to the controller, so a commit is only
// counted.
void commit(CommandContext& ctx) {
    ++ctx.controller().driveRequests.commits;
    ctx.markDirty();
}

void releaseHostDrives(CommandContext& ctx) {
    Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    const auto n = static_cast<std::uint16_t>(object);
    // The range test covers the narrowing above, where object 0x10005 would otherwise pass as
    // drive 5.
    if (object > 0xFFFF || (!findLogicalDrive(c, n) && !findMirrorDrive(c, n) && !findArrayDrive(c, n)))
        return ctx.setStatus(kStatusNoSuchObject);
    auto& released = c.driveRequests.released;
    released.push_back(n);
    // One entry is added per request, so dropping the oldest one is enough to hold the limit.
    if (released.size() > kReleasedDrivesKept) released.erase(released.begin());
    ctx.markDirty();
}

// The order is free because the registry sorts all entries, but an opcode that another family also
// lists aborts the program when the table is built.
constexpr OpEntry kLogicalDriveOps[] = {
    {0x03, "commit configuration", commit},
    {0x0E, "create logical drive", createDrive},
    {0x0F, "delete logical drive", deleteDrive},
    {0x1E, "new drive capacity", getCapacity},
    {0x1F, "set new drive capacity", setCapacity},
    {0x60, "add pool hot fix drives", addPoolDrives},
    {0x61, "remove pool hot fix drives", removePoolDrives},
    {0x8000000F, "logical drive name", setName},
    {0x10010004, "release host drives", releaseHostDrives},
};

}  // namespace

std::span<const OpEntry> logicalDriveOps() { return kLogicalDriveOps; }

}  // namespace rqdxemu
