/*
 * Turns the controller model into fixed-size binary records. Each encoder allocates a buffer of
 * the record's full size filled with zeros, writes fields at the offsets from rqdx::extended and
 * returns the buffer by value, so nothing is shared between calls. Bytes left unwritten stay zero,
 * and putTextField depends on that for its padding. Channel indexes and object numbers go straight
 * into vector subscripts, so callers must pass ones that exist.
 */
#include "records/extended_data.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/extended_data.h>

#include <algorithm>

#include "records/text_field.h"

namespace rqdxemu::extendeddata {

namespace ex = rqdx::extended;

std::vector<std::uint8_t> encodeSummary(const Controller& c) {
    std::vector<std::uint8_t> r(ex::summary::kSize, 0);
    std::uint8_t* p = r.data();
    std::uint32_t devices = 0;
    // Sums over the channels whatever state a device is in: channels holding 3 and 4 devices give
    // 7.
    for (const Channel& ch : c.channels) devices += static_cast<std::uint32_t>(ch.devices.size());
    le::put32(p, ex::summary::kLength, ex::summary::kSize);
    le::put32(p, ex::summary::kChannelCount, static_cast<std::uint32_t>(c.channels.size()));
    le::put32(p, ex::summary::kSerialNumber, c.serialNumber);
    le::put32(p, ex::summary::kFirmware, c.firmware.version);
    le::put32(p, ex::summary::kDeviceCount, devices);
    le::put32(p, ex::summary::kDriveCount, static_cast<std::uint32_t>(c.logicalDrives.size()));
    putTextField(p, ex::summary::kName, ex::summary::kNameSize, c.name);
    return r;
}

std::vector<std::uint8_t> encodeChannel(const Controller& c, std::uint32_t index) {
    std::vector<std::uint8_t> r(ex::channel::kSize, 0);
    const Channel& ch = c.channels[index];
    std::uint8_t* p = r.data();
    le::put32(p, ex::channel::kIndex, index);
    le::put8(p, ex::channel::kNumber, ch.number);
    le::put8(p, ex::channel::kType, ch.type);
    le::put8(p, ex::channel::kOwnId, ch.ownId);
    le::put8(p, ex::channel::kBusType, ch.busType);
    le::put32(p, ex::channel::kEntryCount, static_cast<std::uint32_t>(ch.devices.size()));
    le::put32(p, ex::channel::kAddress, ch.address);
    return r;
}

std::vector<std::uint8_t> encodeEntry(const Controller& c, std::uint32_t object) {
    std::vector<std::uint8_t> r(ex::entry::kSize, 0);
    // The object number packs two vector positions: the channel's index from bit kChannelShift up,
    // the device's index in the low 16 bits. The low part is a position in ch.devices, not the
    // device's target number.
    const Channel& ch = c.channels[object >> ex::entry::kChannelShift];
    const PhysicalDevice& d = ch.devices[object & 0xFFFF];
    std::uint8_t* p = r.data();
    le::put32(p, ex::entry::kObject, object);
    le::put8(p, ex::entry::kTarget, d.target);
    le::put8(p, ex::entry::kLun, d.lun);
    le::put8(p, ex::entry::kType, d.type);
    // Reduces the state to two values: 0 for ready, 1 for every other state.
    le::put8(p, ex::entry::kState, d.state == DeviceState::ready ? 0 : 1);
    le::put64(p, ex::entry::kCapacity, d.capacity);
    putTextField(p, ex::entry::kVendor, ex::entry::kVendorSize, d.vendor);
    putTextField(p, ex::entry::kProduct, ex::entry::kProductSize, d.product);
    return r;
}

std::vector<std::uint8_t> encodeList(const Controller& c) {
    std::vector<std::uint8_t> r(ex::list::kSize, 0);
    std::uint8_t* p = r.data();
    // The count is the full number of drives, even when the list below is cut to kRoom, so it can
    // exceed the numbers that follow.
    le::put32(p, ex::list::kCount, static_cast<std::uint32_t>(c.logicalDrives.size()));
    const std::size_t listed = std::min(c.logicalDrives.size(), ex::list::kRoom);
    for (std::size_t i = 0; i < listed; ++i) le::put32(p, ex::list::kItems + 4 * i, c.logicalDrives[i].number);
    return r;
}

std::vector<std::uint8_t> encodeItem(const LogicalDrive& d) {
    std::vector<std::uint8_t> r(ex::item::kSize, 0);
    std::uint8_t* p = r.data();
    le::put32(p, ex::item::kItem, d.number);
    le::put32(p, ex::item::kKind, static_cast<std::uint32_t>(d.kind));
    le::put64(p, ex::item::kCapacity, d.capacity);
    le::put32(p, ex::item::kMemberCount, static_cast<std::uint32_t>(d.members.size()));
    putTextField(p, ex::item::kName, ex::item::kNameSize, d.name);
    // Members past kRoom are dropped to stay inside the record, while kMemberCount above still
    // tells the full number.
    const std::size_t listed = std::min(d.members.size(), ex::item::kRoom);
    for (std::size_t i = 0; i < listed; ++i) {
        // Members lie kMemberSize bytes apart, and three bytes of each are written here.
        const std::size_t at = ex::item::kMembers + ex::item::kMemberSize * i;
        p[at] = d.members[i].channel;
        p[at + 1] = d.members[i].target;
        p[at + 2] = d.members[i].lun;
    }
    return r;
}

}  // namespace rqdxemu::extendeddata
