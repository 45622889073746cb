// Hot plug: the controller's hot-plug state (begin 0x20, end 0x21), the
// announcement of the disk to come (0x10000002, 0x10000003 on a logical
// drive), the check of what arrived (0x23), the new drive (0x24) or the
// replacement of a member (0x10000004); the target list (0x75), the
// rescans that let plugged disks in (0x74, 0x20000014), the Fibre Channel
// preparation (0x20000082) and the automatic hot-plug table (0x20028).
// Disks arrive only when they were plugged (rqdxemu plug, plugDisk) and
// the controller looks at their target.
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>

#include <algorithm>
#include <array>

#include "longops/array_runs.h"
#include "longops/mirror_build.h"
#include "model/changes.h"
#include "model/enclosures.h"
#include "model/locks.h"
#include "ops/ops.h"
#include "ops/request_size.h"

namespace rqdxemu {

namespace {

namespace hp = rqdx::settings::hotplug;

constexpr std::uint8_t kAllTargets = 0xFF;
constexpr std::uint32_t kObjectAnyDrive = 0xFFFFFFFF;

HotPlug& state(CommandContext& ctx) { return ctx.controller().hotPlug; }

void setPhase(CommandContext& ctx, std::uint8_t phase) {
    state(ctx).phase = phase;
    state(ctx).active = phase != kHotPlugIdle;
    ctx.markDirty();
}

bool inPhase(CommandContext& ctx, std::uint8_t a, std::uint8_t b = 0xFF) {
    const std::uint8_t phase = state(ctx).phase;
    if (phase == a || phase == b) return true;
    ctx.setStatus(kStatusIllegalOperation);
    return false;
}

// A target of the channel that is not the controller's own ID.
bool targetAddressable(const Channel& ch, unsigned target) {
    return target < ch.targets && (ch.type == kChannelSata || target != ch.ownId);
}

bool deviceAt(const Channel& ch, unsigned target) {
    return std::any_of(ch.devices.begin(), ch.devices.end(), [&](const PhysicalDevice& d) { return d.target == target; });
}

bool occupiedByWorkingDevice(const Channel& ch, unsigned target) {
    return std::any_of(ch.devices.begin(), ch.devices.end(),
                       [&](const PhysicalDevice& d) { return d.target == target && d.state != DeviceState::failed; });
}

void begin(CommandContext& ctx) {
    // A state left over from an earlier session must be ended first.
    if (!inPhase(ctx, kHotPlugIdle)) return;
    setPhase(ctx, kHotPlugBegun);
}

void end(CommandContext& ctx) { setPhase(ctx, kHotPlugIdle); }

void arm(CommandContext& ctx, bool onDrive) {
    if (!inPhase(ctx, kHotPlugBegun, kHotPlugArmed) || !sized(ctx, hp::kAddDrives)) return;
    Controller& c = ctx.controller();
    const std::uint8_t* p = ctx.data().data();
    if (onDrive && (ctx.command().object > 0xFFFF || !findLogicalDrive(c, static_cast<std::uint16_t>(ctx.command().object))))
        return ctx.setStatus(kStatusNoSuchObject);
    if (!onDrive && ctx.command().object != kObjectAnyDrive) return ctx.setStatus(kStatusInvalidRequest);
    const int channel = channelIndexByNumber(c, p[hp::kAddChannel]);
    if (channel < 0) return ctx.setStatus(kStatusNoSuchObject);
    const Channel& ch = c.channels[static_cast<std::size_t>(channel)];
    const std::uint8_t target = p[hp::kAddTarget];
    const bool anyId = ch.type == kChannelFibre && target == kHotPlugAnyTarget;
    if (!anyId && !targetAddressable(ch, target)) return ctx.setStatus(kStatusInvalidRequest);
    // Plugging in where a working disk still sits is not hot plug; the
    // slot of a failed or pulled member is where its replacement goes.
    if (!anyId && occupiedByWorkingDevice(ch, target)) return ctx.setStatus(kStatusIllegalOperation);
    state(ctx).channel = static_cast<std::uint8_t>(channel);
    state(ctx).target = target;
    setPhase(ctx, kHotPlugArmed);
}

void armForController(CommandContext& ctx) { arm(ctx, false); }
void armForDrive(CommandContext& ctx) { arm(ctx, true); }

// The device a hot-plug record names, after the controller looked at its target.
PhysicalDevice* arrived(CommandContext& ctx, std::uint8_t channelNumber, std::uint8_t target, int* channelIndex) {
    Controller& c = ctx.controller();
    const int channel = channelIndexByNumber(c, channelNumber);
    if (channel < 0) return nullptr;
    if (applyArrivals(c, static_cast<std::uint8_t>(channel), target) > 0) ctx.markDirty();
    if (channelIndex) *channelIndex = channel;
    return findDevice(c, DeviceRef{static_cast<std::uint8_t>(channel), target, 0});
}

void check(CommandContext& ctx) {
    if (!inPhase(ctx, kHotPlugArmed) || !sized(ctx, hp::kCheckSize)) return;
    const std::uint8_t* p = ctx.data().data();
    std::array<std::uint8_t, hp::kCheckSize> info{};
    info[hp::kCheckChannel] = p[hp::kCheckChannel];
    info[hp::kCheckTarget] = p[hp::kCheckTarget];
    if (const PhysicalDevice* d = arrived(ctx, p[hp::kCheckChannel], p[hp::kCheckTarget], nullptr);
        d && d->type == kDeviceTypeDisk) {
        le::put32(info.data(), hp::kCheckWord4, 1);
        le::put32(info.data(), hp::kCheckWord12, 1);
        info[hp::kCheckByte46] = d->state == DeviceState::ready;
        info[hp::kCheckByte47] = 1;
        le::put32(info.data(), hp::kCheckCapacity,
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(d->capacity, 0xFFFFFFFF)));
        le::put32(info.data(), hp::kCheckSectorSize, d->sectorSize);
    }
    ctx.answer(info);
}

// The disk of a finish or replace record: arrived, a ready disk of no drive.
PhysicalDevice* newDisk(CommandContext& ctx, DeviceRef& ref) {
    if (!inPhase(ctx, kHotPlugArmed) || !sized(ctx, hp::kFinishSize)) return nullptr;
    const std::uint8_t* p = ctx.data().data();
    int channel = -1;
    PhysicalDevice* d = arrived(ctx, p[hp::kFinishChannel], p[hp::kFinishTarget], &channel);
    if (!d || d->type != kDeviceTypeDisk || d->owner != kNoDrive || d->state != DeviceState::ready) {
        ctx.setStatus(kStatusNoSuchObject);
        return nullptr;
    }
    ref = DeviceRef{static_cast<std::uint8_t>(channel), d->target, 0};
    return d;
}

void finish(CommandContext& ctx) {
    DeviceRef ref;
    PhysicalDevice* d = newDisk(ctx, ref);
    if (!d) return;
    Controller& c = ctx.controller();
    const std::uint32_t number = le::get32(ctx.data().data(), hp::kFinishNumber);
    const auto free = freeDriveNumbers(c);
    if (std::find(free.begin(), free.end(), number) == free.end()) return ctx.setStatus(kStatusIllegalOperation);
    LogicalDrive drive;
    drive.number = static_cast<std::uint16_t>(number);
    drive.members.push_back(ref);
    drive.capacity = d->capacity;
    c.logicalDrives.push_back(drive);
    d->owner = drive.number;
    d->oldFormat = ctx.data()[hp::kFinishFormat] == hp::kFormatOld;
    setPhase(ctx, kHotPlugFinished);
}

// The drive takes the new disk back into whatever it is a member of: an
// array marks the component in order again and rebuilds onto it, a mirror
// copies onto it.
void memberReplaced(CommandContext& ctx, std::uint16_t number) {
    Controller& c = ctx.controller();
    const std::uint16_t controller = ctx.command().controller;
    if (const MirrorDrive* m = mirrorOf(c, number)) {
        startMirrorBuild(ctx.world(), controller, m->number, ctx.now());
        return;
    }
    ArrayDrive* a = arrayOf(c, number);
    if (!a) return;
    const auto at = std::find(a->members.begin(), a->members.end(), number);
    const auto position = static_cast<std::size_t>(at - a->members.begin());
    if (position < a->componentStates.size()) a->componentStates[position] = 0;
    const std::uint16_t array = a->number;
    const bool rebuilds = a->raidLevel != 0 && !a->stateFrozen;
    raiseDriveReplaced(ctx.world(), controller, array, number, ctx.now());
    if (rebuilds) startArrayRebuild(ctx.world(), controller, array, ctx.now());
}

// The new disk takes the place of the member of the logical drive that
// failed or went missing: one whose disk is gone, failed, or was replaced
// in its slot by a disk of no drive.
void replace(CommandContext& ctx) {
    Controller& c = ctx.controller();
    LogicalDrive* drive =
        ctx.command().object <= 0xFFFF ? findLogicalDrive(c, static_cast<std::uint16_t>(ctx.command().object)) : nullptr;
    if (!drive) return ctx.setStatus(kStatusNoSuchObject);
    DeviceRef ref;
    PhysicalDevice* d = newDisk(ctx, ref);
    if (!d) return;
    const std::uint16_t number = drive->number;
    auto lost = std::find_if(drive->members.begin(), drive->members.end(), [&](const DeviceRef& m) {
        const PhysicalDevice* old = findDevice(c, m);
        return !old || old->state == DeviceState::failed || old->owner != number;
    });
    if (lost == drive->members.end()) return ctx.setStatus(kStatusIllegalOperation);
    if (PhysicalDevice* old = findDevice(c, *lost); old && old->owner == number) old->owner = kNoDrive;
    *lost = ref;
    d->owner = number;
    d->oldFormat = ctx.data()[hp::kFinishFormat] == hp::kFormatOld;
    const bool whole = std::all_of(drive->members.begin(), drive->members.end(), [&](const DeviceRef& m) {
        const PhysicalDevice* disk = findDevice(c, m);
        return disk && disk->owner == number && disk->state == DeviceState::ready;
    });
    setPhase(ctx, kHotPlugFinished);
    if (!whole) return;
    drive->state = LogicalState::ready;
    memberReplaced(ctx, number);
}

void targetList(CommandContext& ctx) {
    if (!sized(ctx, hp::kTargetsSize)) return;
    std::uint8_t* p = ctx.data().data();
    const Controller& c = ctx.controller();
    const int channel = channelIndexByNumber(c, p[hp::kTargetsChannel]);
    if (channel < 0) return ctx.setStatus(kStatusNoSuchObject);
    const Channel& ch = c.channels[static_cast<std::size_t>(channel)];
    const unsigned targets = std::min<unsigned>(ch.targets, hp::kMaxTargets);
    p[hp::kTargetsCount] = static_cast<std::uint8_t>(targets);
    p[hp::kTargetsUsable] = static_cast<std::uint8_t>(targets);
    std::fill(p + hp::kTargetsBitmap, p + hp::kTargetsSize, 0);
    // Only targets where no device sits are offered: neither a disk nor an
    // enclosure's processor, and never the controller's own ID.
    for (unsigned t = 0; t < targets; ++t)
        if (targetAddressable(ch, t) && !deviceAt(ch, t))
            p[hp::kTargetsBitmap + t / 8] |= static_cast<std::uint8_t>(1u << (t % 8));
}

void scan(CommandContext& ctx, int channel) {
    if (!sized(ctx, 4)) return;
    if (channel < 0) return ctx.setStatus(kStatusNoSuchObject);
    const std::uint8_t target = ctx.data()[1];
    if (applyArrivals(ctx.controller(), static_cast<std::uint8_t>(channel), target == kAllTargets ? -1 : target) > 0)
        ctx.markDirty();
}

void scanTarget(CommandContext& ctx) {
    if (!sized(ctx, 4)) return;
    scan(ctx, channelIndexByNumber(ctx.controller(), ctx.data()[0]));
}

void scanDevice(CommandContext& ctx) { scan(ctx, channelIndexByObject(ctx.controller(), ctx.command().object)); }

// A Fibre Channel loop is told of the disk to come, then each channel
// until it reports ready; the state says how many tries answer "not ready".
void prepareFibre(CommandContext& ctx) {
    if (!sized(ctx, 32)) return;
    Controller& c = ctx.controller();
    const int channel = channelIndexByObject(c, ctx.command().object);
    if (channel < 0) return ctx.setStatus(kStatusNoSuchObject);
    const Channel& ch = c.channels[static_cast<std::size_t>(channel)];
    std::uint8_t* p = ctx.data().data();
    if (ch.type != kChannelFibre || le::get16(p, hp::kFibreLength) != hp::kFibreLengthValue)
        return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t step = le::get32(p, hp::kFibreStep);
    if (step == hp::kFibreStepLoop) return;
    if (step != hp::kFibreStepChannel) return ctx.setStatus(kStatusInvalidRequest);
    ++c.hotPlug.fibreTries;
    ctx.markDirty();
    if (c.hotPlug.fibreNotReady > 0) {
        --c.hotPlug.fibreNotReady;
        return ctx.setStatus(kStatusNotReady);
    }
    // The answer: the channel's number and how many devices it sees.
    std::fill(p + hp::kFibreAnswer, p + hp::kFibreAnswer + 16, 0);
    p[hp::kFibreAnswer] = ch.number;
    p[hp::kFibreAnswer + 1] = static_cast<std::uint8_t>(std::min<std::size_t>(ch.devices.size(), 0xFF));
}

// The automatic hot-plug table: one entry for every member of an array
// and every component of a mirror that lost its disk, at the slot the disk
// had (kept when it is gone). Byte 0 names the mirror's first component
// (0xFF for an array member), byte 1 the member, byte 2 the slot state,
// byte 3 the slot's hot plug mode, bytes 4 to 6 the address and byte 7 the
// slot's manual override.
void autoHotPlugTable(CommandContext& ctx) {
    constexpr std::size_t kHead = 32, kEntry = 8;
    constexpr std::uint16_t kArrayMember = 0xFF;
    if (!sized(ctx, kHead)) return;
    const Controller& c = ctx.controller();
    std::vector<std::array<std::uint8_t, kEntry>> entries;
    auto add = [&](std::uint16_t mirror, std::uint16_t member) {
        const LogicalDrive* ld = findLogicalDrive(c, member);
        if (!ld || ld->state == LogicalState::ready) return;
        std::array<std::uint8_t, kEntry> e{};
        e[0] = static_cast<std::uint8_t>(mirror);
        e[1] = static_cast<std::uint8_t>(member);
        e[2] = kSlotAwaitingDisk;
        if (!ld->members.empty()) {
            const DeviceRef at = ld->members[0];
            const HotPlugSlot slot = hotPlugSlotOf(c, at);
            e[2] = slot.state;
            e[3] = slot.mode;
            e[4] = at.channel;
            e[5] = at.target;
            e[6] = at.lun;
            e[7] = slot.manualOverride ? 1 : 0;
        }
        entries.push_back(e);
    };
    // A mirror inside an array has its components' entries as a mirror.
    auto inMirror = [&](std::uint16_t logical) {
        return std::any_of(c.mirrorDrives.begin(), c.mirrorDrives.end(), [&](const MirrorDrive& m) {
            return std::find(m.components.begin(), m.components.end(), logical) != m.components.end();
        });
    };
    for (const ArrayDrive& a : c.arrayDrives)
        for (std::uint16_t m : a.members)
            if (!inMirror(m)) add(kArrayMember, m);
    for (const MirrorDrive& m : c.mirrorDrives)
        for (std::uint16_t comp : m.components) add(m.components.empty() ? 0 : m.components[0], comp);
    std::uint8_t* p = ctx.data().data();
    const std::size_t room = std::min<std::size_t>(p[2], (ctx.data().size() - kHead) / kEntry);
    const std::size_t returned = std::min(room, entries.size());
    std::fill(p + 4, p + kHead, 0);
    p[1] = static_cast<std::uint8_t>(std::min<std::size_t>(entries.size(), 0xFF));
    p[3] = static_cast<std::uint8_t>(returned);
    for (std::size_t i = 0; i < returned; ++i) std::copy(entries[i].begin(), entries[i].end(), p + kHead + kEntry * i);
}

constexpr OpEntry kHotPlugOps[] = {
    {0x20, "hot plug begin", begin},
    {0x21, "hot plug end", end},
    {0x23, "hot plug check", check},
    {0x24, "hot plug finish", finish},
    {0x74, "scan target", scanTarget},
    {0x75, "hot plug targets", targetList},
    {0x20028, "automatic hot plug table", autoHotPlugTable},
    {0x10000002, "hot plug disk", armForController},
    {0x10000003, "hot plug disk for a drive", armForDrive},
    {0x10000004, "hot plug replace", replace},
    {0x20000014, "scan device", scanDevice},
    {0x20000082, "fibre channel hot plug", prepareFibre},
};

}  // namespace

std::span<const OpEntry> hotPlugOps() { return kHotPlugOps; }

}  // namespace rqdxemu
