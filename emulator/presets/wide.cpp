// One controller with firmware 2.42, which exchanges the wide drive lists:
// two SATA channels and a Fibre Channel loop, on a board of device family
// 0x62 (Fibre Channel class), built for Kelda.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildWidePreset() {
    Controller c = makeController("RX-4820SA", 0x00D80101, {2, 42, 1, 0x112}, 256);
    setPciSlot(c, {3, 2, 0x9421, 0x4820, 5});
    c.bus.family = 0x62;
    brandForKelda(c);
    addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addChannel(c, kChannelFibre, 0, 126);
    addDevice(c, 0, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25W00"));
    addDevice(c, 1, makeDisk(0, "MERIDIAN", "MS5000AS", k500GB, "MS50W01"));
    addDevice(c, 2, makeDisk(1, "TALLIS", "TF14600FC", k146GB, "TF146W21"));
    addDevice(c, 2, makeDisk(2, "TALLIS", "TF14600FC", k146GB, "TF146W22"));
    return worldOf({c});
}

}  // namespace rqdxemu
