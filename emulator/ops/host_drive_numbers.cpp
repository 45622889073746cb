// Drive numbers as the host-drive operations change them: the exchange of
// two drive numbers (0x06 for drives outside arrays, 0x10000019 for array
// members), the deletion of a host drive (0x0A) and the host-drive cluster
// test (0x10010005).
//
// Drive numbers of every kind share one range, and a host drive normally
// carries the number of the drive under it; an exchange therefore renames
// the two numbers wherever they stand: logical drives, the arrays and
// mirrors built of them, the host drives on them and the host drives that
// carry them, and the disks they own.
#include <rqdx/le_bytes.h>

#include <set>
#include <utility>

#include <rqdx/records/config_block.h>

#include "ops/arrays_common.h"
#include "ops/ops.h"

namespace rqdxemu {

namespace {

constexpr std::uint32_t kHighestNumber = 254;

template <class T>
void Exchange(T& value, std::uint16_t a, std::uint16_t b) {
    if (value == a)
        value = b;
    else if (value == b)
        value = a;
}

void ExchangeNumbers(Controller& c, std::uint16_t a, std::uint16_t b) {
    for (LogicalDrive& ld : c.logicalDrives) Exchange(ld.number, a, b);
    for (ArrayDrive& ad : c.arrayDrives) {
        Exchange(ad.number, a, b);
        for (std::uint16_t& m : ad.members) Exchange(m, a, b);
        for (std::uint16_t& m : ad.hotFixes) Exchange(m, a, b);
    }
    for (MirrorDrive& md : c.mirrorDrives) {
        Exchange(md.number, a, b);
        for (std::uint16_t& m : md.components) Exchange(m, a, b);
    }
    for (HostDrive& h : c.hostDrives) {
        Exchange(h.drive, a, b);
        Exchange(h.number, a, b);
    }
    for (Channel& ch : c.channels)
        for (PhysicalDevice& d : ch.devices) Exchange(d.owner, a, b);
}

// The new number of a 4-byte request, or false with the status set.
bool NewNumber(CommandContext& ctx, std::uint16_t& out) {
    const auto data = ctx.data();
    if (data.size() < 4) {
        ctx.setStatus(kStatusInvalidRequest);
        return false;
    }
    const std::uint32_t n = le::get32(data.data(), 0);
    if (n > kHighestNumber || n == ctx.command().object) {
        ctx.setStatus(kStatusInvalidRequest);
        return false;
    }
    out = static_cast<std::uint16_t>(n);
    return true;
}

// Renumbers a logical drive, inside (arrayMember) or outside an array.
void Renumber(CommandContext& ctx, bool arrayMember) {
    if (!driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    if (object > kHighestNumber) return ctx.setStatus(kStatusNoSuchObject);
    const auto number = static_cast<std::uint16_t>(object);
    if (!findLogicalDrive(c, number)) return ctx.setStatus(kStatusNoSuchObject);
    if ((arrayOf(c, number) != nullptr) != arrayMember) return ctx.setStatus(kStatusInvalidRequest);
    std::uint16_t to = 0;
    if (!NewNumber(ctx, to)) return;
    ExchangeNumbers(c, number, to);
    ctx.markDirty();
}

void DeleteHostDrive(CommandContext& ctx) {
    if (!driveChangeAllowed(ctx)) return;
    Controller& c = ctx.controller();
    for (auto it = c.hostDrives.begin(); it != c.hostDrives.end(); ++it)
        if (it->number == ctx.command().object) {
            c.hostDrives.erase(it);
            ctx.markDirty();
            return;
        }
    ctx.setStatus(kStatusNoSuchObject);
}

// The channels the disks under a drive sit on, through arrays and mirrors
// down to the logical drives' members.
void ChannelsUnder(const Controller& c, std::uint16_t drive, std::set<std::uint8_t>& channels, int depth = 0) {
    if (depth > 3) return;
    if (const ArrayDrive* a = findArrayDrive(c, drive)) {
        for (std::uint16_t m : a->members) ChannelsUnder(c, m, channels, depth + 1);
        return;
    }
    for (const MirrorDrive& m : c.mirrorDrives)
        if (m.number == drive) {
            for (std::uint16_t comp : m.components)
                if (const LogicalDrive* ld = findLogicalDrive(c, comp))
                    for (const DeviceRef& d : ld->members) channels.insert(d.channel);
            return;
        }
    if (const LogicalDrive* ld = findLogicalDrive(c, drive))
        for (const DeviceRef& d : ld->members) channels.insert(d.channel);
}

// 1 when every channel of the drive's disks is a cluster channel.
void HostDriveCluster(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < 1) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    const HostDrive* h = object <= 0xFFFF ? findHostDrive(ctx.controller(), static_cast<std::uint16_t>(object)) : nullptr;
    if (!h) return ctx.setStatus(kStatusNoSuchObject);
    std::set<std::uint8_t> channels;
    ChannelsUnder(c, h->drive, channels);
    const std::uint8_t mask = c.config1.bytes.size() > rqdx::configblock::kClusterMask
                                  ? c.config1.bytes[rqdx::configblock::kClusterMask]
                                  : 0;
    bool all = !channels.empty();
    for (std::uint8_t ch : channels) all = all && ch < 8 && (mask & (1u << ch)) != 0;
    data[0] = all ? 1 : 0;
}

constexpr OpEntry kHostDriveNumberOps[] = {
    {0x06, "exchange drive numbers", [](CommandContext& ctx) { Renumber(ctx, false); }},
    {0x0A, "delete host drive", DeleteHostDrive},
    {0x10000019, "exchange array member numbers", [](CommandContext& ctx) { Renumber(ctx, true); }},
    {0x10010005, "host-drive cluster test", HostDriveCluster},
};

}  // namespace

std::span<const OpEntry> hostDriveNumberOps() { return kHostDriveNumberOps; }

}  // namespace rqdxemu
