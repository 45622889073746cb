// The statistics commands: the controller's counters (0x3E), a channel's
// devices (0x2000004B), the logical drives (0x3D) and host drives (0x3F),
// and the combined answer (0x30) that older firmware gives instead.
//
// The counters follow the controller's load (model/statistics_load.h);
// every request brings them up to the clock.
#include <rqdx/le_bytes.h>
#include <rqdx/records/statistics.h>

#include <algorithm>

#include "model/statistics_load.h"
#include "ops/ops.h"
#include "records/statistics_answers.h"

namespace rqdxemu {

namespace {

namespace st = rqdx::statistics;
namespace sa = statisticsanswers;

// Firmware below this minor version answers only the combined form.
constexpr std::uint8_t kSeparateFormMinor = 20;

// Brings the counters up to the clock.
void advanceLoad(CommandContext& ctx) {
    // The state is marked dirty only when the load reports true, so a request that moves nothing
    // does not mark it.
    if (advanceStatisticsLoad(ctx.controller(), ctx.now())) ctx.markDirty();
}

// Sets the status itself on refusal, so callers just return. Minor version 19 is refused, 20 is
// accepted.
bool knowsSeparateForm(CommandContext& ctx) {
    if (firmwareMinor(ctx.controller()) >= kSeparateFormMinor) return true;
    ctx.setStatus(kStatusUnknownOperation);
    return false;
}

void controllerStatistics(CommandContext& ctx) {
    if (!knowsSeparateForm(ctx)) return;
    // Advanced only after the version check, so a refused request leaves the counters alone.
    advanceLoad(ctx);
    ctx.answer(sa::encodeController(ctx.controller(), ctx.now(), true));
}

// The channel the object and the request's first word name together.
const Channel* requestedChannel(CommandContext& ctx) {
    // The caller must have checked the request size, because the channel word is read here without
    // a test. The object's low half has to be 0xFFFF; its high half is either kUndescribedChannels
    // or the channel's own address. A channel at 0x00110000 is therefore reached with object
    // 0x0011FFFF.
    const std::uint32_t object = ctx.command().object;
    if ((object & 0xFFFF) != 0xFFFF) return nullptr;
    const Channel* ch = channelByNumber(ctx.controller(), le::get32(ctx.data().data(), st::devices::kChannel));
    if (!ch) return nullptr;
    const std::uint32_t high = object & 0xFFFF0000u;
    return high == kUndescribedChannels || high == (ch->address & 0xFFFF0000u) ? ch : nullptr;
}

void deviceStatistics(CommandContext& ctx) {
    namespace dv = st::devices;
    if (!knowsSeparateForm(ctx)) return;
    const auto data = ctx.data();
    if (data.size() < dv::kEntries) return ctx.setStatus(kStatusInvalidRequest);
    const Channel* ch = requestedChannel(ctx);
    if (!ch) return ctx.setStatus(kStatusNoSuchObject);
    // ch points into the controller and is used after this call, so advancing the load must not
    // add or remove channels.
    advanceLoad(ctx);
    // The count is the smallest of the host's stated room, the entries the buffer can hold and the
    // devices present: room 10, space for 4 and 6 devices give 4. The size check above keeps the
    // subtraction from wrapping.
    const std::size_t n = std::min({static_cast<std::size_t>(le::get32(data.data(), dv::kRoom)),
                                    (data.size() - dv::kEntries) / dv::kEntrySize, ch->devices.size()});
    le::put32(data.data(), dv::kEntryCount, static_cast<std::uint32_t>(n));
    le::put32(data.data(), dv::kStamp, sa::stamp(ctx.controller(), ctx.now()));
    for (std::size_t i = 0; i < n; ++i) {
        const PhysicalDevice& d = ch->devices[i];
        std::uint8_t* e = data.data() + dv::kEntries + dv::kEntrySize * i;
        le::put8(e, dv::kId, d.target);
        le::put8(e, dv::kLun, d.lun);
        le::put16(e, dv::kWord, 0);
        sa::putDeviceCounters(e + dv::kCounters, d);
    }
}

// Works for any indexable list whose elements have number and io. Callers must run
// driveRequestFits first, or the subtraction from the data size could wrap, and advanceLoad too,
// since nothing here updates the counters. Bytes after the last entry stay as the host sent them.
template <class Drives>
void driveStatistics(CommandContext& ctx, const Drives& drives) {
    namespace dr = st::drives;
    const auto data = ctx.data();
    const std::size_t n = std::min({static_cast<std::size_t>(le::get32(data.data(), dr::kRoom)),
                                    (data.size() - dr::kEntries) / dr::kEntrySize, drives.size()});
    le::put32(data.data(), dr::kEntryCount, static_cast<std::uint32_t>(n));
    le::put32(data.data(), dr::kStamp, sa::stamp(ctx.controller(), ctx.now()));
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* e = data.data() + dr::kEntries + dr::kEntrySize * i;
        le::put16(e, dr::kNumber, drives[i].number);
        // The buffer still holds request bytes, so the two bytes behind the 16-bit number are
        // cleared explicitly.
        le::put16(e, dr::kNumber + 2, 0);
        sa::putDriveCounters(e + dr::kCounters, drives[i].io);
    }
}

// The version is tested before the size, so older firmware answers "unknown operation" even to a
// request that is too short.
bool driveRequestFits(CommandContext& ctx) {
    if (!knowsSeparateForm(ctx)) return false;
    if (ctx.data().size() >= st::drives::kEntries) return true;
    ctx.setStatus(kStatusInvalidRequest);
    return false;
}

void logicalDriveStatistics(CommandContext& ctx) {
    if (!driveRequestFits(ctx)) return;
    advanceLoad(ctx);
    driveStatistics(ctx, ctx.controller().logicalDrives);
}

void hostDriveStatistics(CommandContext& ctx) {
    if (!driveRequestFits(ctx)) return;
    advanceLoad(ctx);
    driveStatistics(ctx, ctx.controller().hostDrives);
}

// Entries are placed by drive number, not packed: drive 3 fills entry 3 even if drives 0 to 2 do
// not exist. Gaps are recognised by a kValid byte of 0, which relies on the caller having zeroed
// the buffer.
template <class Drives>
void putDriveTable(std::uint8_t* table, const Drives& drives) {
    namespace cb = st::combined;
    for (const auto& d : drives) {
        // A number past the table has no entry and would be written outside it, so that drive is
        // left out.
        if (d.number >= cb::kDrives) continue;
        std::uint8_t* e = table + cb::kDriveEntrySize * d.number;
        le::put8(e, cb::kValid, 1);
        sa::putDriveCounters(e + cb::kCounters, d.io);
    }
}

// Does not ask for a firmware version, so firmware with the separate commands answers this one as
// well.
void combinedStatistics(CommandContext& ctx) {
    namespace cb = st::combined;
    const auto data = ctx.data();
    if (ctx.command().object != kObjectController || data.size() < cb::kDevices)
        return ctx.setStatus(kStatusInvalidRequest);
    advanceLoad(ctx);
    const Controller& c = ctx.controller();
    // Must precede the tables: it wipes the request and marks each entry as not valid until one is
    // filled.
    std::fill(data.begin(), data.end(), 0);
    const auto head = sa::encodeController(c, ctx.now(), false);
    std::copy(head.begin(), head.end(), data.begin() + cb::kController);
    putDriveTable(data.data() + cb::kHostDrives, c.hostDrives);
    putDriveTable(data.data() + cb::kLogDrives, c.logicalDrives);
    // Only whole channel tables that fit behind kDevices are written; the division drops a partial
    // one at the end.
    const std::size_t channels = std::min(c.channels.size(), (data.size() - cb::kDevices) / cb::kChannelSize);
    for (std::size_t ci = 0; ci < channels; ++ci)
        for (const PhysicalDevice& d : c.channels[ci].devices) {
            // One entry an ID: the table has no room for further LUNs.
            if (d.target >= cb::kIds || d.lun != 0) continue;
            // Placed by channel position and target: target 3 on the second channel lies at
            // kDevices + kChannelSize + 3 * kDeviceEntrySize.
            std::uint8_t* e = data.data() + cb::kDevices + cb::kChannelSize * ci + cb::kDeviceEntrySize * d.target;
            le::put8(e, cb::kValid, 1);
            sa::putDeviceCounters(e + cb::kCounters, d);
        }
}

constexpr OpEntry kStatisticsOps[] = {
    {0x30, "combined statistics", combinedStatistics},
    {0x3D, "logical drive statistics", logicalDriveStatistics},
    {0x3E, "controller statistics", controllerStatistics},
    {0x3F, "host drive statistics", hostDriveStatistics},
    {0x2000004B, "channel device statistics", deviceStatistics},
};

}  // namespace

std::span<const OpEntry> statisticsOps() { return kStatisticsOps; }

}  // namespace rqdxemu
