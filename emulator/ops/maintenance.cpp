// Maintenance (configuration) locks: the whole-controller lock of older
// firmware (0x0C, 0x0D), the timed drive locks from minor version 23 on
// (0x72, 0x73), exclusive access (0x70, 0x71) and the enclosure
// configuration lock (0x20026, 0x20027), and the synchronisation of a
// logical drive's host drives that precedes the whole-controller lock
// (0x12). A lock that overlaps one already
// granted is refused; every release succeeds.
#include <rqdx/le_bytes.h>

#include <algorithm>

#include "model/locks.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

constexpr std::uint8_t kDriveLockMinor = 23;
constexpr std::uint32_t kLastVersionWithoutEnclosureLock = 0x200000;

bool knowsDriveLocks(CommandContext& ctx) {
    if (firmwareMinor(ctx.controller()) >= kDriveLockMinor) return true;
    ctx.setStatus(kStatusUnknownOperation);
    return false;
}

bool knowsEnclosureLock(CommandContext& ctx) {
    if ((ctx.controller().firmware.version & 0xFFFFFF) > kLastVersionWithoutEnclosureLock && !ctx.data().empty())
        return true;
    ctx.setStatus(ctx.data().empty() ? kStatusInvalidRequest : kStatusUnknownOperation);
    return false;
}

void lockController(CommandContext& ctx) {
    Locks& locks = ctx.controller().locks;
    if (locks.configuration || !locks.drives.empty()) return ctx.setStatus(kStatusIllegalOperation);
    locks.configuration = true;
    ctx.markDirty();
}

void unlockController(CommandContext& ctx) {
    ctx.controller().locks.configuration = false;
    ctx.markDirty();
}

bool driveWord(CommandContext& ctx, std::int32_t& drive) {
    if (ctx.data().size() < 4) {
        ctx.setStatus(kStatusInvalidRequest);
        return false;
    }
    drive = static_cast<std::int32_t>(le::get32(ctx.data().data(), 0));
    return true;
}

void lockDrive(CommandContext& ctx) {
    std::int32_t drive = 0;
    if (!knowsDriveLocks(ctx) || !driveWord(ctx, drive)) return;
    Locks& locks = ctx.controller().locks;
    const bool overlaps = locks.configuration || std::any_of(locks.drives.begin(), locks.drives.end(), [&](std::int32_t held) {
                              return held == kAllDrives || drive == kAllDrives || held == drive;
                          });
    if (overlaps) return ctx.setStatus(kStatusIllegalOperation);
    locks.drives.push_back(drive);
    ctx.markDirty();
}

void unlockDrive(CommandContext& ctx) {
    std::int32_t drive = 0;
    if (!knowsDriveLocks(ctx) || !driveWord(ctx, drive)) return;
    auto& drives = ctx.controller().locks.drives;
    drives.erase(std::remove(drives.begin(), drives.end(), drive), drives.end());
    ctx.markDirty();
}

void beginExclusive(CommandContext& ctx) {
    ++ctx.controller().locks.exclusiveLevel;
    ctx.markDirty();
}

void endExclusive(CommandContext& ctx) {
    std::uint32_t& level = ctx.controller().locks.exclusiveLevel;
    if (level > 0) --level;
    ctx.markDirty();
}

void lockEnclosures(CommandContext& ctx) {
    if (!knowsEnclosureLock(ctx)) return;
    Locks& locks = ctx.controller().locks;
    if (locks.enclosure) return ctx.setStatus(kStatusIllegalOperation);
    locks.enclosure = true;
    ctx.markDirty();
}

void unlockEnclosures(CommandContext& ctx) {
    if (!knowsEnclosureLock(ctx)) return;
    ctx.controller().locks.enclosure = false;
    ctx.markDirty();
}

// A logical drive's host drives are synchronised before the controller is
// locked; the drive is kept in the request record for tests.
void syncDrive(CommandContext& ctx) {
    Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    if (object > 0xFFFF || !findLogicalDrive(c, static_cast<std::uint16_t>(object))) return ctx.setStatus(kStatusNoSuchObject);
    auto& synced = c.driveRequests.synced;
    synced.push_back(static_cast<std::uint16_t>(object));
    if (synced.size() > kReleasedDrivesKept) synced.erase(synced.begin());
    ctx.markDirty();
}

constexpr OpEntry kMaintenanceOps[] = {
    {0x0C, "configuration lock", lockController},
    {0x0D, "configuration unlock", unlockController},
    {0x12, "synchronise host drives", syncDrive},
    {0x70, "exclusive access", beginExclusive},
    {0x71, "end of exclusive access", endExclusive},
    {0x72, "drive configuration lock", lockDrive},
    {0x73, "drive configuration unlock", unlockDrive},
    {0x20026, "enclosure configuration lock", lockEnclosures},
    {0x20027, "enclosure configuration unlock", unlockEnclosures},
};

}  // namespace

std::span<const OpEntry> maintenanceOps() { return kMaintenanceOps; }

}  // namespace rqdxemu
