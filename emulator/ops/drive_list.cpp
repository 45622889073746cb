// The drive count and the drive list: the logical drives a walk of the
// controller's drives starts from. A mirror's later components are reached
// through their predecessor's successor number, so only the first present
// component of a mirror is listed, and its failed or missing components not
// at all; everything else is listed once, in the order the controller holds
// its drives.
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <vector>

#include "ops/ops.h"

namespace rqdxemu {

namespace {

constexpr std::size_t kCountSize = 4;
constexpr std::size_t kEntrySize = 4;

bool mirrorTail(const Controller& c, std::uint16_t number) {
    for (const MirrorDrive& m : c.mirrorDrives)
        if (std::count(m.components.begin(), m.components.end(), number)) return mirrorHead(c, m) != number;
    return false;
}

std::vector<std::uint16_t> listedDrives(const Controller& c) {
    std::vector<std::uint16_t> out;
    for (const LogicalDrive& ld : c.logicalDrives)
        if (!mirrorTail(c, ld.number)) out.push_back(ld.number);
    return out;
}

void driveCount(CommandContext& ctx) {
    if (ctx.data().size() < kCountSize) return ctx.setStatus(kStatusInvalidRequest);
    std::uint8_t answer[kCountSize] = {};
    le::put32(answer, 0, static_cast<std::uint32_t>(listedDrives(ctx.controller()).size()));
    ctx.answer(answer);
}

// As many numbers as the caller's buffer holds.
void driveList(CommandContext& ctx) {
    const auto data = ctx.data();
    const std::vector<std::uint16_t> drives = listedDrives(ctx.controller());
    const std::size_t count = std::min(drives.size(), data.size() / kEntrySize);
    for (std::size_t i = 0; i < count; ++i) le::put32(data.data(), i * kEntrySize, drives[i]);
}

constexpr OpEntry kDriveListOps[] = {
    {0x01, "drive count", driveCount},
    {0x02, "drive list", driveList},
};

}  // namespace

std::span<const OpEntry> driveListOps() { return kDriveListOps; }

}  // namespace rqdxemu
