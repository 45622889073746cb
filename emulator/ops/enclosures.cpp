// Intelligent enclosures: the identification (0x20000), asked by address or
// through the enclosure's processor device; the summary (0x20001); the
// status and control pages (0x20002); and the slot assignments the
// controller keeps for them (0x20010 assigns a disk to a slot, 0x20012
// frees a slot).
#include <rqdx/le_bytes.h>
#include <rqdx/records/device_slot_block.h>
#include <rqdx/records/enclosure.h>

#include <algorithm>
#include <vector>

#include "model/enclosures.h"
#include "ops/ops.h"
#include "records/enclosure_records.h"

namespace rqdxemu {

namespace {

namespace en = rqdx::enclosure;
namespace ei = rqdx::enclosureinfo;
namespace es = rqdx::enclosuresummary;
namespace pg = rqdx::enclosurepage;
namespace sb = rqdx::slotblock;
namespace er = enclosurerecords;

// Gives null both for an address with no enclosure and for a fault-bus one, so callers report the
// two cases alike. The page and slot commands look up through this filter; identification and
// summary call enclosureAt directly and therefore also accept fault-bus enclosures.
Enclosure* intelligentAt(Controller& c, std::uint32_t address) {
    Enclosure* e = enclosureAt(c, address);
    return e && e->kind != kEnclosureFaultBus ? e : nullptr;
}

void getEnclosureInfo(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < ei::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    const std::uint32_t object = ctx.command().object;
    // The command's object word is either the enclosure's address or the marker kAddressByDevice.
    // Only with the marker are the channel, target and LUN bytes of the caller's buffer read as
    // input.
    const Enclosure* e = object == en::kAddressByDevice
                             ? enclosureOfProcessor(c, data[ei::kChannel], data[ei::kTarget], data[ei::kLun])
                             : enclosureAt(c, object);
    if (!e) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(er::encodeInfo(c, *e));
}

void getEnclosureSummary(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < es::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    // Unlike the identification, the address comes from the caller's buffer here, not from the
    // command's object word.
    const Enclosure* e = enclosureAt(c, le::get32(data.data(), es::kAddress));
    if (!e) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(er::encodeSummary(c, *e));
}

// ---- pages ----------------------------------------------------------------

// One page's bytes, or false when the enclosure has no such page or the
// count asks for more than it holds.
bool readPage(const Enclosure& e, std::uint8_t page, std::size_t count, std::uint8_t* out) {
    // Each case checks the count before it writes, so a false return leaves out untouched. A
    // smaller count yields the start of the page, and a count of 0 succeeds without writing if the
    // enclosure has the page.
    switch (page) {
    case pg::kAlarm:
        if (!e.hasAlarm || count > 1) return false;
        if (count) out[0] = e.alarm;
        return true;
    case pg::kDoorLock:
        if (!e.hasDoorLock || count > 1) return false;
        if (count) out[0] = e.doorLocked;
        return true;
    case pg::kSlotDevices:
        if (count > e.slots.size()) return false;
        for (std::size_t s = 0; s < count; ++s) out[s] = e.slots[s].target;
        return true;
    case pg::kSlotStatus: {
        if (count > pg::kSlotStatusSize * e.slots.size()) return false;
        std::uint8_t status[pg::kSlotStatusSize] = {};
        // Works byte by byte because the count may end in the middle of a slot's record: the
        // quotient picks the slot, the remainder the byte within its record. Bytes other than the
        // target and the flags stay 0.
        for (std::size_t at = 0; at < count; ++at) {
            const EnclosureSlot& slot = e.slots[at / pg::kSlotStatusSize];
            status[0] = slot.target;
            status[pg::kSlotStatusFlags] = slot.used ? pg::kSlotOccupied : 0;
            out[at] = status[at % pg::kSlotStatusSize];
        }
        return true;
    }
    case pg::kSupplies:
        if (count > e.powerSupplies) return false;
        for (std::size_t i = 0; i < count; ++i) out[i] = er::supplyState(e, i);
        return true;
    case pg::kFans:
        if (count > e.fans) return false;
        for (std::size_t i = 0; i < count; ++i) out[i] = er::fanState(e, i);
        return true;
    case pg::kTemperatures: {
        const std::size_t sensors = e.temperatureSensors;
        // One record per sensor plus a final byte for the overall temperature state, so the page
        // has one byte even with no sensors. It is built whole and then cut to the count; the
        // state byte is returned only when the count equals the full size.
        const std::size_t size = pg::kSensorSize * sensors + 1;
        if (count > size) return false;
        std::vector<std::uint8_t> page6(size, 0);
        for (std::size_t i = 0; i < sensors; ++i) {
            const std::size_t at = pg::kSensorSize * i;
            le::put16(page6.data(), at + pg::kSensorCelsius, static_cast<std::uint16_t>(er::sensorCelsius(e, i)));
            page6[at + pg::kSensorStatus] = er::sensorState(e, i);
        }
        page6[size - 1] = e.temperatureState;
        std::copy_n(page6.begin(), count, out);
        return true;
    }
    default:
        return false;
    }
}

bool writePage(Enclosure& e, std::uint8_t page, std::size_t count, const std::uint8_t* in) {
    // A control page takes exactly one byte. This check comes first because the cases below read
    // in[0]; any nonzero value there switches the alarm or lock on.
    if (count != 1) return false;
    switch (page) {
    case pg::kSetAlarm:
        if (!e.hasAlarm) return false;
        e.alarm = in[0] != 0;
        return true;
    case pg::kSetDoorLock:
        if (!e.hasDoorLock) return false;
        e.doorLocked = in[0] != 0;
        return true;
    default:
        return false;
    }
}

void enclosurePage(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < pg::kHeadSize || data[pg::kDataOffset] != pg::kData) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t count = le::get32(data.data(), pg::kCount);
    // The size check above guarantees at least kHeadSize bytes, so the subtraction cannot wrap,
    // and a huge count is rejected without being added to anything.
    if (count > data.size() - pg::kHeadSize) return ctx.setStatus(kStatusInvalidRequest);
    Enclosure* e = intelligentAt(ctx.controller(), le::get32(data.data(), pg::kAddress));
    if (!e) return ctx.setStatus(kStatusNoSuchObject);
    const std::uint8_t page = data[pg::kPage];
    std::uint8_t* pageData = data.data() + pg::kData;
    // The two control pages take their byte from the caller's buffer and change the enclosure;
    // every other page number goes to readPage, which refuses those it does not know.
    if (page == pg::kSetAlarm || page == pg::kSetDoorLock) {
        if (!writePage(*e, page, count, pageData)) return ctx.setStatus(kStatusInvalidRequest);
        return ctx.markDirty();
    }
    // The page is read straight into the caller's buffer behind the head, so the head words stay
    // as they were sent.
    if (!readPage(*e, page, count, pageData)) ctx.setStatus(kStatusInvalidRequest);
}

// ---- slot assignments -----------------------------------------------------

// The slot a device block names, after checking that the block carries the
// enclosure's own identification.
EnclosureSlot* blockSlot(CommandContext& ctx) {
    const auto data = ctx.data();
    // Every failure here gives null, which both callers report as an invalid request; a short
    // block and an unknown enclosure look the same to the requester.
    if (data.size() < sb::kSize) return nullptr;
    Controller& c = ctx.controller();
    const std::uint32_t address = en::makeAddress(data[sb::kSlotKind], data[sb::kEnclosureId]);
    Enclosure* e = intelligentAt(c, address);
    // Both identity words must match, so a block made for a different enclosure cannot change the
    // slots of the one now at this address.
    if (!e || le::get32(data.data(), sb::kIdentWord1) != enclosureIdentity1(*e) ||
        le::get32(data.data(), sb::kIdentWord2) != enclosureIdentity2(*e))
        return nullptr;
    const std::size_t slot = data[sb::kSlot];
    // The pointer refers to an element inside the enclosure's own slots, so callers must not
    // resize that list while they hold it.
    return slot < e->slots.size() ? &e->slots[slot] : nullptr;
}

// All checks run before the first change, so a refused request leaves the earlier assignments as
// they were.
void assignSlot(CommandContext& ctx) {
    EnclosureSlot* slot = blockSlot(ctx);
    if (!slot) return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    Channel* ch = nullptr;
    const PhysicalDevice* d = deviceAtAddress(c, le::get32(ctx.data().data(), sb::kDeviceAddress), &ch);
    if (!d || d->type != kDeviceTypeDisk) return ctx.setStatus(kStatusNoSuchObject);
    // The channel number is the distance of ch from the start of the channel array: a pointer to
    // the third channel gives 2. ch is used only after the check that a device was found.
    const DeviceRef ref{static_cast<std::uint8_t>(ch - c.channels.data()), d->target, d->lun};
    // A disk sits in one slot: an earlier assignment moves.
    for (Enclosure& e : c.enclosures)
        for (EnclosureSlot& other : e.slots)
            if (other.used && other.device == ref) other = EnclosureSlot{other.target, false, DeviceRef{}};
    // Must follow the loop: if the disk already sits in this very slot, the loop has just cleared
    // it. A different disk assigned here before is simply replaced, and the slot keeps its target.
    slot->used = true;
    slot->device = ref;
    ctx.markDirty();
}

void freeSlot(CommandContext& ctx) {
    EnclosureSlot* slot = blockSlot(ctx);
    // The block's device address is not looked at, and freeing an empty slot succeeds too. The
    // reset below carries the target over because it belongs to the slot, not to the disk, and the
    // slot pages still report it.
    if (!slot) return ctx.setStatus(kStatusInvalidRequest);
    *slot = EnclosureSlot{slot->target, false, DeviceRef{}};
    ctx.markDirty();
}

constexpr OpEntry kEnclosureOps[] = {
    {0x20000, "enclosure identification", getEnclosureInfo},
    {0x20001, "enclosure summary", getEnclosureSummary},
    {0x20002, "enclosure page", enclosurePage},
    {0x20010, "enclosure slot assignment", assignSlot},
    {0x20012, "enclosure slot release", freeSlot},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const OpEntry> enclosureOps() { return kEnclosureOps; }

}  // namespace rqdxemu
