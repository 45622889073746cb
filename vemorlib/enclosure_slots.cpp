// The slot table of an intelligent enclosure: which device id each slot
// reports, which slots hold a disk, and which of the controller's physical
// devices sits there; and the slot assignments written back (kind 1).
#include <vemorlib/controller.h>
#include <vemorlib/enclosure.h>
#include <vemorlib/phys_drive.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>
#include <rqdx/records/enclosure.h>

#include <cstring>
#include <ctime>

namespace {

namespace en = rqdx::enclosure;
namespace ei = rqdx::enclosureinfo;
namespace pg = rqdx::enclosurepage;
namespace sb = rqdx::slotblock;
namespace dv = rqdx::deviceinfo;

// Fills a caller's array with the state of an enclosure's slots and sends such an array back, one
// request per slot. Reading runs two page requests through one buffer and then joins the reported
// ids to the controller's device list, so a slot's device field is an index into that list.
// Writing turns the index back into a device address, which makes a table valid only as long as
// the device list has not changed since it was read. Refusals land in the object's error word and
// the table methods answer false.
constexpr std::uint32_t kNoDevice = 0xFFFFFFFFu;

// The enclosure a device sits in: the scan's link when it has one, else the
// kind and id of the device's own slot block.
bool DeviceInEnclosure(const CController& c, const CPhysDrive& d, std::uint32_t address) {
    const int index = d.GetEnclosureIndex();
    // A link inside the list settles the question, even with a no; the slot block is consulted
    // only when the index is negative or past the end.
    if (index >= 0 && index < c.GetEnclosures().Count()) return c.GetEnclosures()[index].GetAddress() == address;
    const std::uint8_t* block = d.GetEnclosureBlock();
    if (block[sb::kSlotKind] == sb::kNone) return false;
    return en::makeAddress(block[sb::kSlotKind], block[sb::kEnclosureId]) == address;
}

}  // namespace

// Returns an index into GetPhysDrives, or -1 with no controller or no match. The scan runs to the
// end without stopping, so if devices 3 and 7 both fit the slot the answer is 7.
int CEnclosure::MatchSlotDevice(int slot, std::uint8_t deviceId) const {
    if (!controller_) return -1;
    // In this mode the reported device id is ignored and the slot number in the device's own block
    // decides.
    const bool bySlotOnly = info_.identity[ei::kBusMark] == ei::kMatchBySlot;
    const KRXArray<CPhysDrive>& devices = controller_->GetPhysDrives();
    int found = -1;
    for (int i = 0; i < devices.Count(); ++i) {
        const CPhysDrive& d = devices[i];
        if (d.GetDeviceType() != dv::kTypeDisk || !DeviceInEnclosure(*controller_, d, GetAddress())) continue;
        if (!bySlotOnly && d.GetTargetId() != deviceId) continue;
        if (d.GetEnclosureBlock()[sb::kSlot] == slot) found = i;
    }
    return found;
}

bool CEnclosure::ReadSlotTable(EnclosureSlot* slots, int capacity) {
    if (kind_ == kKindFaultBus) return Fail(vemorErrNotSupported);
    const int count = GetSlotCount();
    if (!slots || capacity < count) return Fail(vemorErrInvalidParameter);
    KRXArray<std::uint8_t> buffer;
    // Sized for the status page, so the id page with its single byte per slot can share the
    // buffer.
    const std::size_t length = pg::kHeadSize + pg::kSlotStatusSize * static_cast<std::size_t>(count);
    if (!buffer.SetSize(static_cast<int>(length))) return Fail(vemorErrNoMemory);
    std::uint8_t* record = buffer.Data();
    const std::uint8_t* data = record + pg::kData;

    if (!SendPage(record, length, pg::kSlotDevices, static_cast<std::uint32_t>(count))) return false;
    // The ids must be copied out now, because the next SendPage zeroes the whole record.
    for (int s = 0; s < count; ++s) slots[s].deviceId = data[s];
    if (!SendPage(record, length, pg::kSlotStatus, pg::kSlotStatusSize * static_cast<std::uint32_t>(count)))
        return false;
    for (int s = 0; s < count; ++s) {
        const std::uint8_t flags = data[pg::kSlotStatusSize * static_cast<std::size_t>(s) + pg::kSlotStatusFlags];
        slots[s].occupied = (flags & pg::kSlotOccupied) != 0;
        slots[s].device = -1;
    }
    // Empty slots are matched too, so device can be set where occupied is not; WriteSlotTable
    // tests both.
    for (int s = 0; s < count; ++s) slots[s].device = MatchSlotDevice(s, slots[s].deviceId);
    return true;
}

bool CEnclosure::ResolveSlotDevice(const EnclosureSlot& record, std::uint32_t* address) {
    *address = kNoDevice;
    // A slot without a device is a success and leaves kNoDevice in place.
    if (record.device < 0) return true;
    const KRXArray<CPhysDrive>* devices = controller_ ? &controller_->GetPhysDrives() : nullptr;
    if (!devices || record.device >= devices->Count()) return Fail(vemorErrInvalidParameter);
    const CPhysDrive& d = (*devices)[record.device];
    return Keep(krxDeviceAddress(handle_, static_cast<std::uint16_t>(d.GetChannelIndex()),
                                 static_cast<std::uint16_t>(d.GetTarget()), address));
}

// Returns the raw status instead of keeping it, so WriteSlotTable can go on after a refusal.
krxStatus CEnclosure::SendSlot(int slot, std::uint32_t device, bool assign, std::uint32_t now) {
    const std::uint8_t* identity = info_.identity.data();
    std::uint8_t block[sb::kSize] = {};
    le::put32(block, sb::kTime, now);
    le::put32(block, sb::kDeviceAddress, device);
    std::memcpy(block + sb::kIdentification, identity + ei::kSlotCopy, ei::kSlotCopySize);
    block[sb::kSlot] = static_cast<std::uint8_t>(slot);
    block[sb::kEnclosureChannel] = identity[ei::kChannel];
    block[sb::kEnclosureTarget] = identity[ei::kTarget];
    block[sb::kEnclosureLun] = identity[ei::kLun];
    // Just the low byte of the kind word fits here: 0x0103 goes out as 3. DeviceInEnclosure
    // rebuilds an enclosure address from this field and the id below.
    block[sb::kSlotKind] = static_cast<std::uint8_t>(le::get16(identity, ei::kKindWord));
    block[sb::kCleared] = 0;
    block[sb::kEnclosureId] = static_cast<std::uint8_t>(GetAddress());
    return assign ? krxCmd_0x20010(handle_, block, sizeof block) : krxCmd_0x20012(handle_, block, sizeof block);
}

// A device that cannot be named ends the write. A slot the controller
// refuses does not stop the others, but the table is not reported written:
// the first refusal stays in the error word.
bool CEnclosure::WriteSlotTable(const EnclosureSlot* slots, int capacity) {
    if (kind_ != kKindSafte) return Fail(vemorErrNotSupported);
    const int count = GetSlotCount();
    if (!slots || capacity < count) return Fail(vemorErrInvalidParameter);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    krxStatus firstFailure = krxSuccess;
    for (int s = 0; s < count; ++s) {
        std::uint32_t device = kNoDevice;
        // Slots sent before this failure stay sent.
        if (!ResolveSlotDevice(slots[s], &device)) return false;
        // An occupied slot with no known device goes out through the other command, carrying
        // kNoDevice.
        const bool assign = slots[s].occupied != 0 && slots[s].device >= 0;
        const krxStatus status = SendSlot(s, device, assign, now);
        if (status != krxSuccess && firstFailure == krxSuccess) firstFailure = status;
    }
    return Keep(firstFailure);
}
