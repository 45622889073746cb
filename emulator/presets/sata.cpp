// A controller of firmware 2.30 whose channels, channel 0 first, are SATA:
// a board of bus code 0xFD whose summary reports type code 1 and marks the
// board in its controller information, built for Kelda.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildSataPreset() {
    Controller c = makeController("RX-4430SA", 0x00C30230, {2, 30, 2, 0x9C}, 128);
    setPciSlot(c, {1, 5, 0x9430, 0x4430, 9});
    c.bus.code = 0xFD;
    c.hardware.boardCode = 0x27;
    c.hardware.forcedType = true;
    c.raid = RaidLevels{true, true, true, false, false, false};
    brandForKelda(c);
    for (int i = 0; i < 4; ++i) addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addDevice(c, 0, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25T00"));
    addDevice(c, 1, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25T01"));
    addDiskDrive(c, 0, {0, 0, 0});
    addHostDrive(c, 0);
    return worldOf({c});
}

}  // namespace rqdxemu
