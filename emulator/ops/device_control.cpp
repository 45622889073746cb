// What the controller does to one physical device: transfer parameters,
// deinitialising, the removal lock, the surface check, error counters,
// sector reads, identification and the enclosure slot that holds it.
// Device commands name the device by its address in the object; channel
// commands name the channel in the object and the device in their record.
#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>
#include <rqdx/records/disk_requests.h>

#include <algorithm>

#include "longops/surface_check.h"
#include "model/enclosures.h"
#include "ops/ops.h"
#include "records/device_info.h"

namespace rqdxemu {

namespace {

namespace r = rqdx::deviceinfo;
namespace sb = rqdx::slotblock;
namespace sr = rqdx::sectorread;

constexpr std::uint16_t kStatusNoSuchDevice = 0xFFFE;  // -2
constexpr std::uint16_t kStatusDeviceFailed = 0xFFF6;  // -10: the disk no longer answers
constexpr std::uint8_t kTransferNegotiate = 17;

// The error counter record: the selector in, the count back.
constexpr std::size_t kCounterSelector = 0;  // u16
constexpr std::size_t kCounterValue = 4;     // u32
constexpr std::size_t kCounterSize = 8;
constexpr std::uint16_t kCounterGrown = 8;
constexpr std::uint16_t kCounterPrimary = 16;

// The slot-use record of opcode 0x20000025: the channel's own number, the
// target and the LUN in, whether the device holds a slot back.
constexpr std::size_t kSlotUseChannel = 0;
constexpr std::size_t kSlotUseTarget = 1;
constexpr std::size_t kSlotUseLun = 2;
constexpr std::size_t kSlotUseAnswer = 3;
constexpr std::size_t kSlotUseSize = 4;

// The device the object names, with its channel and place.
struct Target {
    Channel* channel = nullptr;
    PhysicalDevice* device = nullptr;
    DeviceRef ref;
};

Target targetOf(Controller& c, std::uint32_t address) {
    Target t;
    t.device = deviceAtAddress(c, address, &t.channel);
    if (t.device) {
        t.ref.channel = static_cast<std::uint8_t>(t.channel - c.channels.data());
        t.ref.target = t.device->target;
        t.ref.lun = t.device->lun;
    }
    return t;
}

// The disk a device command names; null (with the status set) otherwise.
PhysicalDevice* diskOf(CommandContext& ctx, Channel** channel = nullptr) {
    Target t = targetOf(ctx.controller(), ctx.command().object);
    if (!t.device) {
        ctx.setStatus(kStatusNoSuchDevice);
        return nullptr;
    }
    if (t.device->type != kDeviceTypeDisk) {
        ctx.setStatus(kStatusInvalidRequest);
        return nullptr;
    }
    if (channel) *channel = t.channel;
    return t.device;
}

bool needs(CommandContext& ctx, std::size_t length) {
    if (ctx.data().size() >= length) return true;
    ctx.setStatus(kStatusInvalidRequest);
    return false;
}

// Caches switched on as the set request names them (0x10 read, 0x04
// write) read back also in the bits the device information reports them in
// (bit 5 read, bit 3 write).
std::uint8_t readBackCacheBits(std::uint8_t sent) {
    std::uint8_t bits = sent;
    if (sent & 0x10) bits |= 0x20;
    if (sent & 0x04) bits |= 0x08;
    return bits;
}

// Older layouts carry no transfer parameters: the request then only puts
// the controller's format on the disk.
void setParameters(CommandContext& ctx) {
    Channel* ch = nullptr;
    PhysicalDevice* d = diskOf(ctx, &ch);
    if (!d || !needs(ctx, r::kSize)) return;
    const std::uint8_t* p = ctx.data().data();
    d->initialized = true;
    if (r::olderLayout(parameterVersion(ctx.controller())).empty()) {
        TransferSettings& t = d->transfer;
        t.set = true;
        t.flags = p[r::kTransferFlags] == kTransferNegotiate ? deviceinfo::negotiatedFlags(*ch) : p[r::kTransferFlags];
        t.synchronous = p[r::kSynchronous] != 0;
        t.disconnect = p[r::kDisconnect] != 0;
        t.taggedQueues = p[r::kTaggedQueues] != 0;
        t.cacheBits = readBackCacheBits(p[r::kCacheBits]);
        t.rate = le::get32(p, r::kTransferRate);
        t.deviceFlags = le::get32(p, r::kFlags);
        if (p[r::kFormat] == r::kFormatOld) d->oldFormat = true;
        if (p[r::kFormat] == r::kFormatCurrent) d->oldFormat = false;
    }
    ctx.markDirty();
}

// A disk that a logical drive holds keeps its format.
void deinitialize(CommandContext& ctx) {
    PhysicalDevice* d = diskOf(ctx);
    if (!d) return;
    if (d->owner != kNoDrive) return ctx.setStatus(kStatusInvalidRequest);
    d->initialized = false;
    // What the device is (raw-service reservation, fixed write cache) outlives its settings.
    const std::uint32_t fixed = d->transfer.deviceFlags & (kDeviceRawService | kDeviceWriteCacheFixed);
    d->transfer = TransferSettings{};
    d->transfer.deviceFlags = fixed;
    ctx.markDirty();
}

void setLock(CommandContext& ctx, bool locked) {
    PhysicalDevice* d = diskOf(ctx);
    if (!d) return;
    d->locked = locked;
    ctx.markDirty();
}
void lockDevice(CommandContext& ctx) { setLock(ctx, true); }
void unlockDevice(CommandContext& ctx) { setLock(ctx, false); }

void deviceByte(CommandContext& ctx) {
    PhysicalDevice* d = diskOf(ctx);
    if (!d || !needs(ctx, 1)) return;
    d->deviceByte = ctx.data()[0];
    ctx.markDirty();
}

void startCheck(CommandContext& ctx) {
    if (!diskOf(ctx)) return;
    if (!startSurfaceCheck(ctx.world(), ctx.command().controller, ctx.command().object, ctx.now()))
        return ctx.setStatus(kStatusInvalidRequest);
    ctx.markDirty();
}

void stopCheck(CommandContext& ctx) {
    if (!diskOf(ctx)) return;
    if (!stopSurfaceCheck(ctx.world(), ctx.command().controller, ctx.command().object, ctx.now()))
        return ctx.setStatus(kStatusInvalidRequest);
    ctx.markDirty();
}

void errorCount(CommandContext& ctx) {
    PhysicalDevice* d = diskOf(ctx);
    if (!d || !needs(ctx, kCounterSize)) return;
    std::uint8_t* p = ctx.data().data();
    const std::uint16_t selector = le::get16(p, kCounterSelector);
    if (selector != kCounterGrown && selector != kCounterPrimary) return ctx.setStatus(kStatusInvalidRequest);
    le::put32(p, kCounterValue, selector == kCounterGrown ? d->grownDefects : d->primaryDefects);
}

// The emulated disks hold no data of their own: every sector reads as
// written by nobody, all zeros, within the disk's capacity. A failed disk
// stays in its slot but reads nothing, which is how the controller's users
// tell a member that is there from one they can still use.
void readSectors(CommandContext& ctx) {
    PhysicalDevice* d = diskOf(ctx);
    if (!d || !needs(ctx, sr::kHeadSize)) return;
    if (d->state == DeviceState::failed) return ctx.setStatus(kStatusDeviceFailed);
    std::uint8_t* p = ctx.data().data();
    const std::uint64_t first = le::get32(p, sr::kBlock);
    const std::uint16_t count = le::get16(p, sr::kSectors);
    if (count == 0 || count * sr::kSectorSize > ctx.data().size() || first + count > d->capacity)
        return ctx.setStatus(kStatusInvalidRequest);
    std::fill_n(p, count * sr::kSectorSize, std::uint8_t{0});
    d->io.readCommands += 1;
    d->io.sectorsRead += count;
    ctx.markDirty();
}

// A channel command: the channel with the controller's own number in the
// record's first byte and the object's channel address.
Channel* channelOf(CommandContext& ctx, std::uint8_t number) {
    Channel* ch = channelByNumber(ctx.controller(), number);
    if (!ch || (ch->address | 0xFFFF) != ctx.command().object) return nullptr;
    return ch;
}

void slotInUse(CommandContext& ctx) {
    if (!needs(ctx, kSlotUseSize)) return;
    std::uint8_t* p = ctx.data().data();
    Controller& c = ctx.controller();
    Channel* ch = channelOf(ctx, p[kSlotUseChannel]);
    if (!ch) return ctx.setStatus(kStatusNoSuchDevice);
    const DeviceRef ref{static_cast<std::uint8_t>(ch - c.channels.data()), p[kSlotUseTarget], p[kSlotUseLun]};
    if (!findDevice(c, ref)) return ctx.setStatus(kStatusNoSuchDevice);
    p[kSlotUseAnswer] = slotOfDevice(c, ref).enclosure ? 1 : 0;
}

// The listed disks show themselves until the clock passes the time given.
void identify(CommandContext& ctx) {
    namespace id = rqdx::identify;
    if (!needs(ctx, id::size(0))) return;
    const std::uint8_t* p = ctx.data().data();
    const std::uint32_t count = le::get32(p, id::kCount);
    if (count == 0 || count > (ctx.data().size() - id::kEntries) / id::kEntrySize)
        return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = p + id::kEntries + id::kEntrySize * i;
        PhysicalDevice* d = findDevice(c, DeviceRef{e[id::kEntryChannel], e[id::kEntryTarget], e[id::kEntryLun]});
        if (!d) return ctx.setStatus(kStatusNoSuchDevice);
        d->identifyUntil = ctx.now() + le::get32(p, id::kSeconds);
    }
    ctx.markDirty();
}

// The slot block of a device: the enclosure and slot that hold it. A device
// in no enclosure keeps the caller's presets with no slot kind.
void slotBlock(CommandContext& ctx) {
    if (!needs(ctx, sb::kSize)) return;
    std::uint8_t* p = ctx.data().data();
    Controller& c = ctx.controller();
    const Target t = targetOf(c, le::get32(p, sb::kDeviceAddress));
    if (!t.device) return ctx.setStatus(kStatusNoSuchDevice);
    const SlotPlace place = slotOfDevice(c, t.ref);
    if (!place.enclosure) {
        p[sb::kSlotKind] = sb::kNone;
        return;
    }
    const Enclosure& e = *place.enclosure;
    le::put32(p, sb::kIdentWord1, enclosureIdentity1(e));
    le::put32(p, sb::kIdentWord2, enclosureIdentity2(e));
    p[sb::kSlot] = static_cast<std::uint8_t>(place.slot);
    p[sb::kEnclosureChannel] = e.channel;
    p[sb::kEnclosureTarget] = e.target;
    p[sb::kEnclosureLun] = 0;
    p[sb::kSlotKind] = static_cast<std::uint8_t>(place.address >> 16);
    const HotPlugSlot hotPlug = hotPlugSlotOf(c, t.ref);
    p[sb::kManualOverride] = hotPlug.manualOverride ? 1 : 0;
    p[sb::kHotPlugMode] = hotPlug.mode;
    p[sb::kSlotState] = hotPlug.state;
    p[sb::kEnclosureId] = static_cast<std::uint8_t>(place.address);
    // Enclosures of the second intelligent class place their disks themselves;
    // an intelligent enclosure may have placed one of its disks itself.
    const bool placed = place.slot < e.slots.size() && e.slots[place.slot].placed;
    p[sb::kAssigned] = e.kind == kEnclosureIntelligent || placed ? 0 : 1;
}

constexpr OpEntry kDeviceControlOps[] = {
    {0x20000002, "device parameters", setParameters},
    {0x20000008, "deinitialize device", deinitialize},
    {0x2000000D, "unlock device", unlockDevice},
    {0x2000000E, "lock device", lockDevice},
    {0x20000012, "device byte", deviceByte},
    {0x20000013, "start surface check", startCheck},
    {0x20000015, "device error counter", errorCount},
    {0x20000018, "stop surface check", stopCheck},
    {0x20000025, "device slot in use", slotInUse},
    {0x20000027, "read device sectors", readSectors},
    {0x20000054, "identify disks", identify},
    {0x20011, "device slot block", slotBlock},
};

}  // namespace

std::span<const OpEntry> deviceControlOps() { return kDeviceControlOps; }

}  // namespace rqdxemu
