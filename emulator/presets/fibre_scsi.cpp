// One of the maker's controllers of firmware 2.40 whose first channel is a
// Fibre Channel loop, followed by two SCSI channels of the fast bus kind
// 0x0C: the controller settings show channel lines for the second and
// third channel only.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildFibreScsiPreset() {
    Controller c = makeController("RX-8542FS", 0x00E20542, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {4, 3, 0x8542, 0x8542, 10});
    brandAsMaker(c);
    c.capabilities.nonBuildMode = true;
    addChannel(c, kChannelFibre, 0, 126);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addDevice(c, 0, makeDisk(1, "TALLIS", "TF14600FC", k146GB, "TF146F01"));
    addDevice(c, 1, makeDisk(0, "TALLIS", "TL7300UW", k73GB, "TL73F10"));
    addDevice(c, 2, makeDisk(0, "KESTREL", "KS3607LW", k36GB, "3KF20"));
    addDiskDrive(c, 0, {1, 0, 0});
    addHostDrive(c, 0);
    return worldOf({c});
}

}  // namespace rqdxemu
