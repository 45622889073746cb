// The drive information of one logical drive.
#include "ops/ops.h"
#include "records/drive_info.h"

namespace rqdxemu {

namespace {

constexpr std::uint16_t kStatusNoSuchDrive = 0xFFFE;  // -2

void getDriveInfo(CommandContext& ctx) {
    const std::uint32_t object = ctx.command().object;
    // The range test comes before the cast: object 0x10005 would otherwise be cut to 5 and answer
    // for drive 5.
    const LogicalDrive* ld = object <= 0xFFFF ? findLogicalDrive(ctx.controller(), static_cast<std::uint16_t>(object))
                                              : nullptr;
    if (!ld) return ctx.setStatus(kStatusNoSuchDrive);
    // Where the caller's buffer is shorter than the record, it receives the leading bytes and no
    // error status is set here.
    ctx.answer(driveinfo::encode(ctx.controller(), *ld));
}

constexpr OpEntry kDriveInfoOps[] = {
    {0x07, "drive information", getDriveInfo},
};

}  // namespace

std::span<const OpEntry> driveInfoOps() { return kDriveInfoOps; }

}  // namespace rqdxemu
