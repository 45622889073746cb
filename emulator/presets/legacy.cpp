// One controller of firmware 1.18, the oldest level the console supports:
// it flashes by the old protocol, fills only part of its edition source
// record and names Kelda in its controller record. An older board: EDO
// memory with parity on a 32-bit PCI bus, one narrow SCSI channel.
//
// legacyfree: the same controller with a fourth disk, so that three disks
// are free for new drives made the old way.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

Controller legacyController(std::uint8_t disks) {
    Controller c = makeController("RX-1180", 0x00470118, {1, 18, 3, 0x31}, 32);
    setPciSlot(c, {0, 9, 0x0118, 0x1180, 11});
    c.bus.code = 0x26;
    brandForKelda(c);
    c.branding.recordLength = 400;
    c.raid.raid10 = false;
    c.board = Board{3, 1, 60, false, false, false, 0, 0, false, 0x00490001, 0x00000003};
    c.flash.baseKb = 512;
    addChannel(c, kChannelScsi, 6, 8);
    for (std::uint8_t t = 0; t < disks; ++t)
        addDevice(c, 0, makeDisk(t, "KESTREL", "KS0907N", k18GB / 2, "0KL00" + std::to_string(t)));
    addDiskDrive(c, 0, {0, 0, 0});
    addHostDrive(c, 0);
    return c;
}

}  // namespace

World buildLegacyPreset() { return worldOf({legacyController(3)}); }
World buildLegacyFreePreset() { return worldOf({legacyController(4)}); }

}  // namespace rqdxemu
