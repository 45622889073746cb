// A controller of firmware 2.40 with a Fibre Channel loop beside two SCSI
// channels, on a board of the Fibre Channel device family. The loop's
// disks sit at scattered loop IDs: a RAID-5 array drive over three of them
// and two free ones; the SCSI channels carry a mirror drive and free disks.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {
constexpr DiskModel kTallisFibre146{"TALLIS", "TF14600FC", k146GB, "TF146"};
constexpr std::uint8_t kLoopTargets = 126;
constexpr std::uint16_t kMirror = 0;  // over 0, 1
constexpr std::uint16_t kLoopArray = 2;  // over 2-4
}  // namespace

World buildFibrePreset() {
    Controller c = makeController("RX-6840FC", 0x00F10640, {2, 40, 3, 0x1A0}, 256);
    setPciSlot(c, {3, 4, 0x9640, 0x6840, 5});
    c.bus.family = 0x62;
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelFibre, 0, kLoopTargets);
    addDisks(c, 0, kTallis73, {0, 1, 2});
    addDisks(c, 1, kKestrel36, {0, 1});
    addDisks(c, 2, kTallisFibre146, {1, 2, 4, 17, 33});
    addDiskDrives(c, kMirror, 0, {0, 1});
    addMirror(c, {kMirror, kMirror + 1});
    addDiskDrives(c, kLoopArray, 2, {1, 2, 4});
    addArray(c, 5, {kLoopArray, kLoopArray + 1, kLoopArray + 2});
    addHostDrive(c, kMirror);
    addHostDrive(c, kLoopArray);
    return worldOf({c});
}

}  // namespace rqdxemu
