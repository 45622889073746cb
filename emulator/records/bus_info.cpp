/*
 * Packs a controller's bus identity into the driver's fixed record, combining several small fields
 * into 16-bit words.
 */
#include "records/bus_info.h"

#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <cstring>

namespace rqdxemu::businfo {

static_assert(kSize == rqdx::businfo::kSize);

// Bus 4, device 5, function 1 give 0x0400 | 0x28 | 1 = 0x0429.
std::uint16_t pciLocation(const BusIdentity& bus) {
    return static_cast<std::uint16_t>((bus.pciBus << 8) | ((bus.pciDevice & 0x1F) << 3) | (bus.pciFunction & 7));
}

// Family 0x62 with sub-type 3 gives 0x6230.
std::uint16_t wordA(const BusIdentity& bus) {
    return static_cast<std::uint16_t>((bus.family << 8) | ((bus.boardSubType & 7) << 4));
}

void encode(const Controller& c, std::span<std::uint8_t, kSize> record) {
    std::uint8_t* r = record.data();
    // Clearing first leaves the unwritten tail zero, whatever the caller's buffer held.
    std::memset(r + kFilledFrom, 0, kSize - kFilledFrom);
    le::put16(r, kBusCode, c.bus.code);
    le::put16(r, kPciLocation, pciLocation(c.bus));
    le::put16(r, kDeviceId, c.bus.deviceId);
    le::put16(r, kWordA, wordA(c.bus));
    le::put16(r, kSubsystemVendor, c.bus.subsystemVendor);
    le::put16(r, kSubsystemId, c.bus.subsystemId);
    le::put8(r, kInterruptLine, c.bus.interruptLine);
}

}  // namespace rqdxemu::businfo
