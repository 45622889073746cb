// The physical-device scan of the rescan: every target of every channel,
// the controller's own processor on each channel, and then the enclosures
// with the links between them and the devices.
#include <vemorlib/controller.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>
#include <rqdx/records/enclosure.h>
#include <rqdx/records/fault_bus.h>

#include <algorithm>
#include <cstring>

#include "controller_rescan.h"

namespace {

namespace dv = rqdx::deviceinfo;
namespace sb = rqdx::slotblock;
namespace ei = rqdx::enclosureinfo;
namespace ec = rqdx::enclosureconfig;
namespace st = rqdx::enclosurestatus;
namespace fb = rqdx::faultbus;
namespace ct = krxChannelTableLayout;

// From this minor version on the controller counts its enclosures by kind;
// below it each device is asked, and the fault-bus tables place the disks.
constexpr std::uint8_t kEnclosureKindsMinor = 42;
// Configuration block 1 keeps the controller's own ID per channel from this byte on (Fibre Channel boards).
constexpr std::size_t kOwnIdBytes = 16;
// Set on processors whose address matches an enclosure and on the pseudo devices made for
// fault-bus enclosures.
constexpr std::uint32_t kLinkedByScan = 1;
// Devices with this link value and no slot kind in their block get their enclosure by address in
// RefreshEnclosures.
constexpr std::uint32_t kLinkedByDevice = 2;

// Must run before UpdateProgress on the new object, so that the update starts from the earlier
// samples and progress and not from a fresh state.
void TakeSamples(CPhysDrive& to, const CPhysDrive& from) {
    for (int i = 0; i < CPhysDrive::kSamples; ++i) to.SetSample(i, from.GetSample(i));
    to.SetProgress(from.GetProgress());
}

// A device is the same one as before when channel, target ID and LUN agree; its position in the
// list plays no part. The pointer refers into the old list and is valid only as long as that list
// is left alone.
const CPhysDrive* FindOld(const KRXArray<CPhysDrive>& old, const CPhysDrive& now) {
    for (const CPhysDrive& d : old)
        if (d.GetChannelIndex() == now.GetChannelIndex() && d.GetTargetId() == now.GetTargetId() &&
            d.GetLun() == now.GetLun())
            return &d;
    return nullptr;
}

// An enclosure that sits behind a device (every kind but the fault bus) and that device's address.
bool HasDevice(const CEnclosure& e) { return e.GetKind() != CEnclosure::kKindFaultBus; }
// A fault-bus enclosure has no device behind it, so it matches nothing here, whatever its identity
// bytes hold.
bool SameAddress(const CEnclosure& e, const CPhysDrive& d) {
    const std::uint8_t* id = e.GetInfo().identity.data();
    return HasDevice(e) && d.GetChannelIndex() == id[ei::kChannel] && d.GetTargetId() == id[ei::kTarget] &&
           d.GetLun() == id[ei::kLun];
}

}  // namespace

// The old list is kept until the scan ends so that samples can move to the new objects. Channels
// come first and enclosures last, because enclosure discovery and linking walk the finished
// physDrives_.
bool CController::RefreshPhysDrives() {
    if (!IsFirmwareSupported()) return Fail(vemorErrLevelUnsupported);
    KRXArray<CPhysDrive> old = std::move(physDrives_);
    // The table has room for kChannels entries, so the reported count is limited before it sets
    // the request length and the loop bound.
    const int channels = std::clamp<int>(summary_.channelCount, 0, kChannels);
    std::uint8_t table[kChannels * ct::kEntrySize] = {};
    le::put16(table, ct::kController, Address());
    // With no channels the request is skipped, and the scan goes straight on to the enclosures.
    if (channels > 0 && !Keep(krxEnumChannels(table, static_cast<std::size_t>(channels) * ct::kEntrySize)))
        return false;
    for (int c = 0; c < channels; ++c) {
        const std::uint8_t* entry = table + static_cast<std::size_t>(c) * ct::kEntrySize;
        if (!ScanChannelDevices(c, le::get16(entry, ct::kDeviceCount), entry[ct::kOwnId], old)) return false;
        // The flag is stored inverted: a zero byte in the table becomes 1, and any other value
        // becomes 0.
        channels_[static_cast<std::size_t>(c)].flag = entry[ct::kFlag] == 0 ? 1 : 0;
        // On these boards the own IDs just read replace the ones in the cached configuration
        // block, one byte per channel.
        if (GetBusType(kBusClass) == kBusFibre)
            config_[ControllerConfigArea::kBlock + kOwnIdBytes + static_cast<std::size_t>(c)] = entry[ct::kOwnId];
    }
    return RefreshEnclosures();
}

// Appends the channel's targets in order and then the controller's own processor, so a channel
// reporting no targets still contributes one entry. The first device that reports an error ends
// the whole scan.
bool CController::ScanChannelDevices(int channel, std::uint16_t targets, std::uint8_t ownId,
                                     KRXArray<CPhysDrive>& old) {
    const auto c = static_cast<std::uint32_t>(channel);
    // The count is the controller's; the device list of a channel is never longer than this.
    const int count = std::min<int>(targets, kMaxScanTargets);
    for (int t = 0; t < count; ++t) {
        CPhysDrive device(Address(), c, static_cast<std::uint32_t>(t), 0, this, 1);
        if (device.GetError() != krxSuccess) return Fail(device.GetError());
        if (const CPhysDrive* before = FindOld(old, device)) TakeSamples(device, *before);
        device.UpdateProgress();
        if (!rescan::Append(physDrives_, std::move(device))) return Fail(vemorErrNoMemory);
    }
    if (!rescan::Append(physDrives_, CPhysDrive(Address(), c, ownId, 1, this, 1))) return Fail(vemorErrNoMemory);
    return true;
}

// The order of steps matters. Enclosures are collected first, then processors are linked to them,
// then pseudo devices join physDrives_, and slot blocks are matched last, when the enclosure list
// is final and its indexes can be stored.
bool CController::RefreshEnclosures() {
    enclosures_.SetSize(0);
    if (GetFirmwareMinor() < kEnclosureKindsMinor) {
        for (const CPhysDrive& d : physDrives_) {
            // Negative IDs are skipped because the casts to a byte below would turn them into
            // ordinary-looking addresses, -1 into 255.
            if (d.GetTargetId() < 0 || d.GetLun() < 0) continue;
            CEnclosure e(Address(), static_cast<std::uint8_t>(d.GetChannelIndex()),
                         static_cast<std::uint8_t>(d.GetTargetId()), static_cast<std::uint8_t>(d.GetLun()), this);
            // A device that does not answer as an enclosure is passed over; only a list that
            // cannot grow is an error.
            if (e.Refresh() && !rescan::Append(enclosures_, std::move(e))) return Fail(vemorErrNoMemory);
        }
    } else {
        CountEnclosures(CEnclosure::kKindSafte);
        CountEnclosures(CEnclosure::kKindIntelligent2);
    }
    AddFaultBusEnclosures();
    LinkEnclosureDevices();
    // The loop walks enclosures_ while appending to physDrives_, so the growing list is not the
    // one being iterated.
    for (int e = 0; e < enclosures_.Count(); ++e) {
        if (enclosures_[e].GetKind() != CEnclosure::kKindFaultBus) continue;
        CPhysDrive pseudo(Address(), enclosures_[e].GetChannel(), static_cast<std::uint32_t>(-1), 0, this, 0);
        // The identification carries vendor and product where an inquiry answer has them.
        std::uint8_t identity[ei::kSize];
        std::memcpy(identity, enclosures_[e].GetInfo().identity.data(), sizeof identity);
        // The change is made in the local copy, so the enclosure keeps its own identity while the
        // pseudo device is given no target.
        identity[ei::kTarget] = sb::kNone;
        pseudo.SetFromInquiry(identity, sizeof identity);
        pseudo.SetEnclosureIndex(e);
        pseudo.SetEnclosureLink(kLinkedByScan);
        if (!rescan::Append(physDrives_, std::move(pseudo))) return Fail(vemorErrNoMemory);
    }
    for (CPhysDrive& d : physDrives_) {
        // A block with a slot kind is left for MatchSlotBlocks; without one, the device's own
        // address is all there is to go by.
        if (d.GetEnclosureLink() != kLinkedByDevice || d.GetEnclosureBlock()[sb::kSlotKind] != sb::kNone) continue;
        for (int e = 0; e < enclosures_.Count(); ++e)
            if (SameAddress(enclosures_[e], d)) {
                d.SetEnclosureIndex(e);
                break;
            }
    }
    // Has to come before MatchSlotBlocks, which works from the blocks written here.
    if (GetFirmwareMinor() < kEnclosureKindsMinor) RewriteFaultBusSlots();
    MatchSlotBlocks();
    return Keep(krxSuccess);
}

// Without SAF-TE support every id refreshes without asking, so the count
// would never end: such a controller has no enclosures of these kinds. With
// it the controller's answers end the count, within kMaxEnclosureIds.
void CController::CountEnclosures(std::uint16_t kind) {
    const std::uint8_t* record = GetInfoArea() + ControllerInfoArea::kControllerRecord;
    if ((record[ControllerRecordLayout::kFeatureByte] & ControllerRecordLayout::kSafteBit) == 0) return;
    for (int id = 0; id < kMaxEnclosureIds; ++id) {
        CEnclosure e(Address(), kind, static_cast<std::uint16_t>(id), this);
        // IDs are expected without gaps: if 0 and 1 refresh and 2 does not, the count ends with
        // two enclosures and 3 is not tried.
        if (!e.Refresh() || !rescan::Append(enclosures_, std::move(e))) return;
    }
}

void CController::AddFaultBusEnclosures() {
    std::uint8_t bus[fb::kSize] = {};
    le::put32(bus, fb::kAddress, fb::kAllNonIntelligent);
    // A refused request adds no fault-bus enclosures and does not fail the rescan.
    if (krxCmd_0x20023(Address(), bus) != krxSuccess) return;
    // The minimum is taken while the count is still unsigned. Converted first, a count of
    // 0xFFFFFFFF would turn into -1 and slip under the limit.
    const int count = static_cast<int>(std::min<std::uint32_t>(le::get32(bus, fb::kEnclosureCount),
                                                               kMaxFaultBusEnclosures));
    for (int i = 0; i < count; ++i) {
        CEnclosure e(Address(), CEnclosure::kKindFaultBus, static_cast<std::uint16_t>(i), this);
        // Unlike in CountEnclosures, an enclosure that does not refresh is skipped and the next
        // index is still tried.
        if (e.Refresh() && !rescan::Append(enclosures_, std::move(e))) return;
    }
}

// Gives each processor the first enclosure at its address. It runs before the pseudo devices
// exist, and those set their own link.
void CController::LinkEnclosureDevices() {
    for (CPhysDrive& d : physDrives_) {
        if (d.GetDeviceType() != dv::kTypeProcessor) continue;
        for (int e = 0; e < enclosures_.Count(); ++e)
            if (SameAddress(enclosures_[e], d)) {
                d.SetEnclosureIndex(e);
                d.SetEnclosureLink(kLinkedByScan);
                break;
            }
    }
}

// Below the enclosure kinds the fault-bus tables say which disk sits in
// which slot; the disks' slot blocks are rewritten from them.
void CController::RewriteFaultBusSlots() {
    // For each fault-bus table this asks the status for the number of entries, then reads a
    // configuration of that size. A table that fails either request is skipped, and its disks keep
    // the blocks they had.
    std::uint8_t bus[fb::kSize] = {};
    le::put32(bus, fb::kAddress, fb::kAllNonIntelligent);
    if (krxCmd_0x20023(Address(), bus) != krxSuccess) return;
    const std::uint32_t tables = std::min<std::uint32_t>(le::get32(bus, fb::kEnclosureCount), kMaxFaultBusEnclosures);
    KRXArray<std::uint8_t> config;
    for (std::uint32_t i = 0; i < tables; ++i) {
        // The table index goes into the low bits of the address, so table 2 is asked for as
        // kAllNonIntelligent | 2.
        const std::uint32_t address = fb::kAllNonIntelligent | i;
        std::uint8_t status[st::kSize] = {};
        le::put32(status, st::kAddress, address);
        if (krxGetEnclosureStatus(Address(), status) != krxSuccess) continue;
        const std::uint32_t n = std::min<std::uint32_t>(le::get32(status, st::kCount), ec::kMaxEntries);
        if (n == 0 || !config.SetSize(static_cast<int>(ec::size(n)))) continue;
        // The buffer is reused from table to table, so remains of the previous answer are wiped
        // before the new request is written.
        std::memset(config.Data(), 0, ec::size(n));
        le::put32(config.Data(), ec::kAddress, address);
        le::put32(config.Data(), ec::kCount, n);
        if (krxGetEnclosureConfig(Address(), config.Data(), static_cast<std::uint16_t>(ec::size(n))) != krxSuccess)
            continue;
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint8_t* entry = config.Data() + ec::entry(j);
            // Entries name a disk by channel and target, with LUN 0 assumed. An address with no
            // device in physDrives_, such as an empty slot, is skipped.
            const int d = FindPhysDrive(entry[ec::kEntryChannel], entry[ec::kEntryTarget], 0);
            if (d < 0) continue;
            std::uint8_t block[sb::kSize] = {};
            // The block's identification is a copy of the enclosure identity starting at
            // kSlotCopy, so subtracting that offset turns an identity position into one inside the
            // block. The name below is placed the same way.
            std::memcpy(block + sb::kIdentification + (ei::kVendor - ei::kSlotCopy), config.Data() + ec::kVendor,
                        ei::kVendorSize);
            std::memcpy(block + sb::kIdentification + (ei::kName - ei::kSlotCopy), config.Data() + ec::kName,
                        ei::kNameSize);
            block[sb::kSlot] = entry[ec::kEntrySlot];
            // Kind and enclosure ID together let MatchSlotBlocks find the enclosure by address
            // instead of by identification.
            block[sb::kSlotKind] = CEnclosure::kKindFaultBus;
            block[sb::kEnclosureId] = entry[ec::kEntryEnclosure];
            block[sb::kAssigned] = 1;
            physDrives_[d].SetEnclosureBlock(block);
        }
    }
}

// A block that names its enclosure only by identification learns the
// enclosure's id from the list; one that names the id finds it by address.
void CController::MatchSlotBlocks() {
    for (CPhysDrive& d : physDrives_) {
        const std::uint8_t* block = d.GetEnclosureBlock();
        // Without a slot kind the block names no enclosure, and any link made earlier by address
        // stays.
        if (block[sb::kSlotKind] == sb::kNone) continue;
        for (int e = 0; e < enclosures_.Count(); ++e) {
            const CEnclosure& enc = enclosures_[e];
            bool match = false;
            if (block[sb::kEnclosureId] == sb::kNone) {
                const std::uint8_t* id = enc.GetInfo().identity.data();
                // The identification is eight bytes, compared as two words; both must agree.
                match = le::get32(id, ei::kIdentity) == le::get32(block, sb::kIdentWord1) &&
                        le::get32(id, ei::kIdentity + 4) == le::get32(block, sb::kIdentWord2);
                if (match) {
                    // The block is read through a const pointer, so the ID is filled in on a copy,
                    // which then replaces the device's block as a whole.
                    std::uint8_t updated[sb::kSize];
                    std::memcpy(updated, block, sizeof updated);
                    updated[sb::kEnclosureId] = static_cast<std::uint8_t>(enc.GetId());
                    updated[sb::kAssigned] = 1;
                    d.SetEnclosureBlock(updated);
                }
            } else {
                match = enc.GetAddress() == rqdx::enclosure::makeAddress(block[sb::kSlotKind], block[sb::kEnclosureId]);
            }
            if (match) {
                // The first match wins and replaces an index set earlier in the scan. A block that
                // matches no enclosure leaves the device as it was.
                d.SetEnclosureIndex(e);
                break;
            }
        }
    }
}
