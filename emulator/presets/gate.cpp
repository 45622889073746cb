// The firmware gate: the first controller runs firmware 2.32 on a level
// above x.29, so the console offers it the firmware update instead of its
// menus (it holds a RAID-5 array drive, a mirror drive, an enclosure and
// free disks of several sizes); the second, a SATA controller whose
// firmware exchanges the wide drive lists, opens as usual. Both are built
// for Kelda and carry its branding.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

Controller scsiController() {
    Controller c = makeController("RX-6528RS", 0x00C41A07, {2, 32, 5, 0x4A}, 128);
    setPciSlot(c, {1, 3, 0x0201, 0x6528, 11});
    c.battery = Battery{true, true, "1.04", "VOLTARIS", 96, 8150, 31, 1800, 12, false};
    brandForKelda(c);
    c.hardware.boardCode = 0x27;  // a board of the 600 MHz processor, past the ones held to x.31
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 10);
    // Channel A: the array's members, one free disk and the enclosure.
    for (std::uint8_t t = 0; t < 3; ++t)
        addDevice(c, 0, makeDisk(t, "KESTREL", "KS3607LW", k36GB, "3KL0A" + std::to_string(t)));
    addDevice(c, 0, makeDisk(3, "KESTREL", "KS3607LW", k36GB, "3KL0A3"));
    Enclosure& e = addSafteEnclosure(c, 0, 6, "SAF-TE BAY 8", "TB8-0091", 8, 4);
    e.fans = 2;
    e.powerSupplies = 2;
    e.temperatureSensors = 1;
    e.temperature = 28;
    // Channel B: the mirror's two disks and free disks of three sizes.
    addDevice(c, 1, makeDisk(0, "TALLIS", "TL7300UW", k73GB, "TL73M0"));
    addDevice(c, 1, makeDisk(1, "TALLIS", "TL7300UW", k73GB, "TL73M1"));
    addDevice(c, 1, makeDisk(2, "KESTREL", "KS1807LW", k18GB, "1KL0B2"));
    addDevice(c, 1, makeDisk(4, "TALLIS", "TL7300UW", k73GB, "TL73B4"));
    addDevice(c, 1, makeDisk(5, "MERIDIAN", "MD14600", k146GB, "MD146B5"));
    for (std::uint16_t n = 0; n < 3; ++n) addDiskDrive(c, n, {0, static_cast<std::uint8_t>(n), 0});
    addArray(c, 5, {0, 1, 2});
    addHostDrive(c, 0);
    addDiskDrive(c, 3, {1, 0, 0});
    addDiskDrive(c, 4, {1, 1, 0});
    addMirror(c, {3, 4});
    addHostDrive(c, 3);
    return c;
}

}  // namespace

World buildGatePreset() {
    return worldOf({scsiController(), wideSataController()});
}

}  // namespace rqdxemu
