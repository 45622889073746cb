/*
 * Resolves and checks the drives that commands name, and keeps host drives and member disks in
 * step when a logical drive changes. The command helpers set the failure status themselves, so a
 * handler only has to return. The others work on the controller directly and mark nothing dirty.
 */
#include "ops/drive_common.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

#include "ops/arrays_common.h"

namespace rqdxemu {

namespace {
constexpr std::uint32_t kHighestNumber = 254;
constexpr std::size_t kNameSize = 8;
}  // namespace

LogicalDrive* commandLogicalDrive(CommandContext& ctx) {
    const std::uint32_t object = ctx.command().object;
    LogicalDrive* ld = object <= 0xFFFF ? findLogicalDrive(ctx.controller(), static_cast<std::uint16_t>(object)) : nullptr;
    if (!ld) ctx.setStatus(kStatusNoSuchObject);
    return ld;
}

bool commandWord(CommandContext& ctx, std::uint32_t& word) {
    if (ctx.data().size() < 4) {
        ctx.setStatus(kStatusInvalidRequest);
        return false;
    }
    word = le::get32(ctx.data().data(), 0);
    return true;
}

bool isFreeNumber(const Controller& c, std::uint32_t number) {
    // Checked before the cast, which would otherwise turn 0x10005 into 5.
    if (number > kHighestNumber) return false;
    const auto n = static_cast<std::uint16_t>(number);
    if (findLogicalDrive(c, n)) return false;
    return std::none_of(c.hostDrives.begin(), c.hostDrives.end(), [n](const HostDrive& h) { return h.number == n; });
}

bool isUnusedDrive(const Controller& c, const LogicalDrive& ld) {
    if (ld.state != LogicalState::ready || ld.hotFix || memberOfArray(c, ld.number)) return false;
    for (const MirrorDrive& m : c.mirrorDrives)
        if (std::count(m.components.begin(), m.components.end(), ld.number)) return false;
    return true;
}

void dropHostDrives(Controller& c, std::uint16_t drive) {
    auto& hs = c.hostDrives;
    hs.erase(std::remove_if(hs.begin(), hs.end(), [drive](const HostDrive& h) { return h.drive == drive; }), hs.end());
}

void hostNewDriveOnOldFirmware(Controller& c, std::uint16_t drive, std::uint64_t capacity) {
    constexpr std::uint8_t kLastMinorWithoutHostRequests = 18;
    if (firmwareMinor(c) > kLastMinorWithoutHostRequests) return;
    // Host drives already on this drive go first, so exactly one is left on it.
    dropHostDrives(c, drive);
    HostDrive h;
    h.number = drive;
    h.drive = drive;
    h.capacity = capacity;
    c.hostDrives.push_back(h);
}

// Host drives, arrays and mirrors that name the old number are not updated here.
void renumberLogicalDrive(Controller& c, LogicalDrive& ld, std::uint16_t number) {
    // Runs while ld.number still holds the old number, since that is how the drive's own disks are
    // told apart. A disk at a member's address with another owner keeps that owner.
    for (const DeviceRef& ref : ld.members)
        if (PhysicalDevice* d = findDevice(c, ref); d && d->owner == ld.number) d->owner = number;
    ld.number = number;
}

std::string nameField(const std::uint8_t* name8) {
    // The field need not end in a zero: eight nonzero bytes give an eight-character name, and an
    // earlier zero ends it.
    return std::string(reinterpret_cast<const char*>(name8), strnlen(reinterpret_cast<const char*>(name8), kNameSize));
}

}  // namespace rqdxemu
