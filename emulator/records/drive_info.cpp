#include "records/drive_info.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/drive_chain.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace rqdxemu::driveinfo {

namespace {

namespace r = rqdx::driveinfo;

// The fields both layouts carry, taken from the state.
struct Fields {
    std::string headName;
    std::uint8_t usable = 0;
    std::uint8_t removable = 0;
    std::uint8_t readOnly = 0;
    std::uint8_t state = 0;
    std::uint8_t pool = 0;
    std::uint32_t capacity = 0;
    std::uint32_t sectorSize = 512;
    std::uint32_t deviceCount = 0;
    std::uint32_t kindWord = 0;
    std::string name;
    std::uint16_t successor = rqdx::drivechain::kNoSuccessor;
    std::uint32_t mirrorMembers = 0;
};

// A drive that is there and all of whose disks are ready can be built on
// (the controller offers only these for arrays and repairs).
bool usable(const Controller& c, const LogicalDrive& ld) {
    if (ld.state != LogicalState::ready || ld.members.empty()) return false;
    return std::all_of(ld.members.begin(), ld.members.end(), [&](const DeviceRef& ref) {
        const PhysicalDevice* d = findDevice(c, ref);
        return d && d->owner == ld.number && d->state == DeviceState::ready;
    });
}

const MirrorDrive* mirrorContaining(const Controller& c, std::uint16_t number) {
    for (const MirrorDrive& m : c.mirrorDrives)
        if (std::find(m.components.begin(), m.components.end(), number) != m.components.end()) return &m;
    return nullptr;
}

std::uint16_t kindOf(const LogicalDrive& ld) {
    if (ld.state == LogicalState::missing) return r::kKindMissing;
    switch (ld.kind) {
        case LogicalKind::disk: return r::kKindDisk;
        case LogicalKind::raid0: return r::kKindRaid0;
        case LogicalKind::chain: return r::kKindChain;
    }
    return r::kKindMissing;
}

Fields fieldsOf(const Controller& c, const LogicalDrive& ld) {
    Fields f;
    const MirrorDrive* mirror = mirrorContaining(c, ld.number);
    // The mirror's name belongs to its first present component, which
    // carries the mirror's number; while it builds, the other components are
    // the copies.
    const bool head = mirror && mirrorHead(c, *mirror) == ld.number;
    if (head) f.headName = mirror->name;
    const bool copying =
        mirror && !head && (mirror->state == MirrorState::build || mirror->state == MirrorState::rebuild);
    f.usable = usable(c, ld) ? 1 : 0;
    if (ld.state == LogicalState::fault) f.state |= r::kStateFault;
    if (copying) f.state |= r::kStateBuilding;
    f.removable = ld.removable ? 1 : 0;
    f.readOnly = ld.readOnly ? 1 : 0;
    f.pool = ld.hotFix ? r::kPoolHotFix : 0;
    f.capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(ld.capacity, 0xFFFFFFFFu));
    if (!ld.members.empty())
        if (const PhysicalDevice* d = findDevice(c, ld.members.front())) f.sectorSize = d->sectorSize;
    f.deviceCount = static_cast<std::uint32_t>(ld.members.size());
    f.kindWord = std::uint32_t{kindOf(ld)} << r::kKindShift;
    f.name = ld.name;
    // A mirror is walked as a chain from its first present component: each
    // present component names the next present one, and the first tells how
    // many the mirror should have, so that the missing and failed ones are
    // counted as missing.
    if (mirror) {
        const auto& comps = mirror->components;
        const auto at = std::find(comps.begin(), comps.end(), ld.number);
        for (auto next = at + 1; next != comps.end(); ++next)
            if (mirrorComponentPresent(c, *next)) {
                f.successor = *next;
                break;
            }
        if (head) f.mirrorMembers = static_cast<std::uint32_t>(comps.size());
    }
    if (ld.chainSuccessor >= 0) f.successor = static_cast<std::uint16_t>(ld.chainSuccessor);
    return f;
}

// Names fill their 8 bytes without a terminator when they are 8 long.
void putName(std::uint8_t* p, std::size_t offset, const std::string& name) {
    std::memcpy(p + offset, name.data(), std::min(name.size(), r::kNameSize));
}

// Where each field goes in one layout; kAbsent for what it has no place for.
constexpr std::size_t kAbsent = SIZE_MAX;
struct Layout {
    std::size_t headName, usable, removable, readOnly, pool, capacity, sectorSize, deviceCount, kind, name, state, successor,
        mirrorMembers;
};
constexpr Layout kCurrent{
    .headName = r::current::kHeadName,
    .usable = r::current::kByte20,
    .removable = r::current::kRemovable,
    .readOnly = r::current::kReadOnly,
    .pool = r::current::kPool,
    .capacity = r::current::kCapacity,
    .sectorSize = r::current::kSectorSize,
    .deviceCount = r::current::kDeviceCount,
    .kind = r::current::kKind,
    .name = r::current::kName,
    .state = r::current::kState,
    .successor = rqdx::drivechain::kAnswerSuccessor,
    .mirrorMembers = rqdx::drivechain::kAnswerMirrorMembers,
};
// The old layout has no pool byte, no sector size and no usable byte.
constexpr Layout kV262{
    .headName = r::v262::kHeadName,
    .usable = kAbsent,
    .removable = r::v262::kRemovable,
    .readOnly = r::v262::kReadOnly,
    .pool = kAbsent,
    .capacity = r::v262::kCapacity,
    .sectorSize = kAbsent,
    .deviceCount = r::v262::kDeviceCount,
    .kind = r::v262::kKind,
    .name = r::v262::kName,
    .state = r::v262::kState,
    .successor = rqdx::drivechain::kAnswerSuccessorV262,
    .mirrorMembers = rqdx::drivechain::kAnswerMirrorMembersV262,
};

void encodeInto(const Fields& f, const Layout& l, std::uint8_t* p) {
    putName(p, l.headName, f.headName);
    if (l.usable != kAbsent) le::put8(p, l.usable, f.usable);
    le::put8(p, l.removable, f.removable);
    le::put8(p, l.readOnly, f.readOnly);
    if (l.pool != kAbsent) le::put8(p, l.pool, f.pool);
    le::put32(p, l.capacity, f.capacity);
    if (l.sectorSize != kAbsent) le::put32(p, l.sectorSize, f.sectorSize);
    le::put32(p, l.deviceCount, f.deviceCount);
    le::put32(p, l.kind, f.kindWord);
    putName(p, l.name, f.name);
    le::put8(p, l.state, f.state);
    le::put16(p, l.successor, f.successor);
    le::put32(p, l.mirrorMembers, f.mirrorMembers);
}

}  // namespace

std::array<std::uint8_t, r::kAnswerSize> encode(const Controller& c, const LogicalDrive& ld) {
    std::array<std::uint8_t, r::kAnswerSize> b{};
    const bool old = parameterVersion(c) == rqdx::cacheinfo::kVersion262;
    encodeInto(fieldsOf(c, ld), old ? kV262 : kCurrent, b.data());
    return b;
}

}  // namespace rqdxemu::driveinfo
