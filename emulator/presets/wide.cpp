// One SATA controller with firmware 2.42, which exchanges the wide drive lists.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildWidePreset() {
    Controller c = makeController("RX-4820SA", 0x00D80101, {2, 42, 1, 0x112}, 256);
    addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addChannel(c, kChannelSata, kBusTypeSataSinglePort, 1);
    addDevice(c, 0, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25W00"));
    addDevice(c, 1, makeDisk(0, "MERIDIAN", "MS5000AS", k500GB, "MS50W01"));
    return worldOf({c});
}

}  // namespace rqdxemu
