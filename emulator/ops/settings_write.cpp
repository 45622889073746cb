// Settings the controller takes: configuration block 1 written (0x2B),
// stored (0x2C) and confirmed (0x2D), staged in the flash first (0x2E) on
// a controller that keeps it there; the cache switches (0x05); the
// advanced cache parameter sets written (0x32), reset to their defaults
// (0x33) and their limits (0x34); the reset of the logical drives (0x0B)
// and the log buffer (0x2000002E, 0x7E).
#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/flash_transfer.h>

#include <algorithm>

#include "model/locks.h"
#include "ops/ops.h"
#include "ops/request_size.h"
#include "records/cache_tuning.h"
#include "records/controller_summary.h"

namespace rqdxemu {

namespace {

namespace ct = rqdx::cachetuning;
namespace ci = rqdx::cacheinfo;
namespace fh = rqdx::flashhandle;
namespace lim = rqdx::settings::cachelimit;

constexpr std::uint32_t kObjectLog = 0x2FFFF;
// What the firmware takes in a parameter set.
constexpr std::uint32_t kMaxSets = 16;
constexpr std::uint32_t kMaxBlockSize = 128;
constexpr std::uint32_t kMaxParityFraction = 50;

void writeBlock(CommandContext& ctx) {
    if (!sized(ctx, kConfigBlockSize)) return;
    if (le::get32(ctx.data().data(), 0) != kConfigBlockSize) return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    c.config2.bytes.assign(ctx.data().begin(), ctx.data().begin() + kConfigBlockSize);
    c.settingsStore.unstored = true;
    c.settingsStore.unconfirmed = true;
    c.settingsStore.stagedInFlash = false;
    ++c.settingsStore.writes;
    ctx.markDirty();
}

void storeBlock(CommandContext& ctx) {
    if (!sized(ctx, 4)) return;
    Controller& c = ctx.controller();
    SettingsStore& s = c.settingsStore;
    if (s.throughFlash && !s.stagedInFlash) return ctx.setStatus(kStatusStoreThroughFlash);
    if (c.config2.bytes.size() == kConfigBlockSize) c.config1 = c.config2;
    s.unstored = false;
    s.stagedInFlash = false;
    ++s.stores;
    ctx.markDirty();
}

void confirmBlock(CommandContext& ctx) {
    if (!sized(ctx, 4)) return;
    SettingsStore& s = ctx.controller().settingsStore;
    // Only a stored block can be confirmed.
    if (s.unstored) return ctx.setStatus(kStatusIllegalOperation);
    s.unconfirmed = false;
    ctx.markDirty();
}

void stageInFlash(CommandContext& ctx) {
    if (!sized(ctx, fh::kSize)) return;
    const std::uint8_t* p = ctx.data().data();
    Controller& c = ctx.controller();
    if (le::get32(p, fh::kLength) != fh::kSize || le::get32(p, fh::kLogWord) != c.logWord)
        return ctx.setStatus(kStatusInvalidRequest);
    if (!c.flash.open || c.flash.handle != le::get32(p, fh::kHandle)) return ctx.setStatus(kStatusNoSuchObject);
    c.settingsStore.stagedInFlash = true;
    ctx.markDirty();
}

void setCacheSwitches(CommandContext& ctx) {
    if (!sized(ctx, 12)) return;
    Controller& c = ctx.controller();
    c.cache.cacheOn = le::get32(ctx.data().data(), ci::kCacheSwitch) & 1;
    c.cache.delayedWrite = le::get32(ctx.data().data(), ci::kDelayedWrite) & 1;
    ctx.markDirty();
}

std::uint8_t setOffset(const Controller& c) { return summary::typeCode(c) != 0 ? ct::kSetOffset : 0; }

// The set a selector byte names, or -1.
int setIndex(const Controller& c, std::uint8_t selector) {
    const std::uint8_t offset = setOffset(c);
    if (selector < offset || static_cast<std::size_t>(selector - offset) >= c.advancedCache.sets.size()) return -1;
    return selector - offset;
}

void writeCacheSet(CommandContext& ctx) {
    if (!sized(ctx, ct::kSize)) return;
    Controller& c = ctx.controller();
    const std::uint8_t* p = ctx.data().data();
    const std::uint8_t offset = setOffset(c);
    // The selector alone (the offset) with a set in byte 0 makes that set the active one.
    const bool activate = p[ct::kSelector] == offset && p[ct::kSetNumber] != offset;
    const int set = setIndex(c, activate ? p[ct::kSetNumber] : p[ct::kSelector]);
    if (set < 0) return ctx.setStatus(kStatusNoSuchObject);
    // The firmware keeps what it can run with: values above its limits are lowered to them.
    CacheTuning t = cachetuning::decode(p);
    t.numSets = std::min(t.numSets, kMaxSets);
    t.blockSize = std::min(t.blockSize, kMaxBlockSize);
    t.parityFraction = std::min(t.parityFraction, kMaxParityFraction);
    c.advancedCache.sets[static_cast<std::size_t>(set)] = t;
    if (activate) c.advancedCache.active = static_cast<std::uint8_t>(set);
    ctx.markDirty();
}

void defaultCacheSet(CommandContext& ctx) {
    if (!sized(ctx, ct::kSize)) return;
    Controller& c = ctx.controller();
    const int set = setIndex(c, ctx.data()[ct::kSelector]);
    if (set < 0) return ctx.setStatus(kStatusNoSuchObject);
    c.advancedCache.sets[static_cast<std::size_t>(set)] = CacheTuning{};
    ctx.markDirty();
}

void cacheLimits(CommandContext& ctx) {
    if (!sized(ctx, lim::kSize)) return;
    std::uint8_t* p = ctx.data().data();
    le::put32(p, lim::kFirst, kMaxSets);
    le::put32(p, lim::kSecond, kMaxBlockSize);
    le::put32(p, lim::kThird, kMaxParityFraction);
}

// Logical drives that lost nothing come back from their fault state.
void resetLogicalDrives(CommandContext& ctx) {
    if (!sized(ctx, 1)) return;
    Controller& c = ctx.controller();
    if (!driveChangeCovered(c)) return ctx.setStatus(kStatusIllegalOperation);
    for (LogicalDrive& d : c.logicalDrives) {
        const bool whole = std::all_of(d.members.begin(), d.members.end(), [&](const DeviceRef& m) {
            const PhysicalDevice* p = findDevice(c, m);
            return p && p->state == DeviceState::ready;
        });
        if (d.state == LogicalState::fault && whole) d.state = LogicalState::ready;
    }
    ctx.markDirty();
}

// Clearing the log empties the service message log and starts it anew at
// a new position, which the host acknowledges with 0x7E.
void clearLog(CommandContext& ctx) {
    if (ctx.command().object != kObjectLog) return ctx.setStatus(kStatusInvalidRequest);
    ctx.controller().serviceMessages.clear();
    ++ctx.controller().logWord;
    ctx.markDirty();
}

void acknowledgeLog(CommandContext& ctx) {
    if (!sized(ctx, 4)) return;
    if (le::get32(ctx.data().data(), 0) != ctx.controller().logWord) return ctx.setStatus(kStatusInvalidRequest);
}

constexpr OpEntry kSettingsWriteOps[] = {
    {0x05, "set cache switches", setCacheSwitches},
    {0x0B, "reset logical drives", resetLogicalDrives},
    {0x2B, "write configuration block", writeBlock},
    {0x2C, "store configuration", storeBlock},
    {0x2D, "confirm configuration", confirmBlock},
    {0x2E, "stage configuration in the flash", stageInFlash},
    {0x32, "write advanced cache parameters", writeCacheSet},
    {0x33, "advanced cache defaults", defaultCacheSet},
    {0x34, "advanced cache limits", cacheLimits},
    {0x7E, "acknowledge log position", acknowledgeLog},
    {0x2000002E, "clear log buffer", clearLog},
};

}  // namespace

std::span<const OpEntry> settingsWriteOps() { return kSettingsWriteOps; }

}  // namespace rqdxemu
