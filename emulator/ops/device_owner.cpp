// Which host drive owns a physical device (opcode 0x10010007): the disk's
// logical drive, the array or mirror drive over it, and the host drives on
// any of these. The device address comes in the record's first word.
#include <rqdx/le_bytes.h>

#include "ops/ops.h"

namespace rqdxemu {

namespace {

constexpr std::uint16_t kStatusNoSuchDevice = 0xFFFE;  // -2
constexpr std::size_t kAddress = 0;     // u32 in
constexpr std::size_t kPrivate = 4;     // u8: a private host drive holds the disk
constexpr std::size_t kFlag = 5;        // u8
constexpr std::size_t kElsewhere = 6;   // u8: that host drive belongs to another cluster node
constexpr std::size_t kOwner = 8;       // u32: the identity of the controller that owns it
constexpr std::size_t kSelf = 12;       // u32: this controller's identity
constexpr std::size_t kSize = 16;

// The first host drive on the disk's logical drive or on the drive over it.
const HostDrive* hostDriveOver(Controller& c, std::uint16_t logical) {
    std::uint16_t numbers[3] = {logical, kNoDrive, kNoDrive};
    if (const ArrayDrive* a = arrayOf(c, logical)) numbers[1] = a->number;
    if (const MirrorDrive* m = mirrorOf(c, logical)) numbers[2] = m->number;
    for (const HostDrive& h : c.hostDrives)
        for (std::uint16_t n : numbers)
            if (n != kNoDrive && h.drive == n) return &h;
    return nullptr;
}

void deviceOwner(CommandContext& ctx) {
    if (ctx.data().size() < kSize) return ctx.setStatus(kStatusInvalidRequest);
    std::uint8_t* p = ctx.data().data();
    Controller& c = ctx.controller();
    const PhysicalDevice* d = deviceAtAddress(c, le::get32(p, kAddress));
    if (!d) return ctx.setStatus(kStatusNoSuchDevice);
    const HostDrive* h = d->owner != kNoDrive ? hostDriveOver(c, d->owner) : nullptr;
    const bool isPrivate = h && h->privateLocal;
    p[kPrivate] = isPrivate;
    p[kFlag] = 0;
    p[kElsewhere] = isPrivate && (h->clusterOwned || h->mountedElsewhere);
    // A drive of another controller names that controller; another cluster
    // node's identity is not known here, so a drive held there names no owner.
    std::uint32_t owner = 0;
    if (isPrivate) owner = h->ownerSerial != 0 ? h->ownerSerial : h->clusterOwned ? 0 : c.serialNumber;
    le::put32(p, kOwner, owner);
    le::put32(p, kSelf, c.serialNumber);
}

constexpr OpEntry kDeviceOwnerOps[] = {
    {0x10010007, "device owner", deviceOwner},
};

}  // namespace

std::span<const OpEntry> deviceOwnerOps() { return kDeviceOwnerOps; }

}  // namespace rqdxemu
