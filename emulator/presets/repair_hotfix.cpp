// A controller of firmware 2.40 whose only trouble is a RAID-5 array that
// lost its dedicated hot fix drive (the disk was pulled): free disks of the
// members' size stand by to take its place, and a second array is ready.
#include "model/changes.h"
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::int64_t kPullSeconds = 1780444800;  // any fixed moment
constexpr std::uint16_t kController = 0;
constexpr std::uint16_t kMissingHotFix = 0;  // RAID-5 over 0-2, hot fix 3 pulled
constexpr std::uint16_t kReady = 4;          // RAID-5 over 4-6

Controller hotFixController() {
    Controller c = makeController("RX-8540RS", 0x00E20D41, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {4, 5, 0, 0x8540, 10});
    brandForKelda(c);
    c.audibleAlarm = false;
    for (int i = 0; i < 2; ++i) addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kKestrel36, {0, 1, 2, 3});
    addDisks(c, 0, kTallis73, {4, 5});
    addDisks(c, 1, kKestrel36, {0, 1, 2});
    addDiskDrives(c, kMissingHotFix, 0, {0, 1, 2});
    addArray(c, 5, {0, 1, 2});
    addDedicatedHotFix(c, kMissingHotFix, 3, {0, 3, 0});
    addDiskDrives(c, kReady, 1, {0, 1, 2});
    addArray(c, 5, {kReady, kReady + 1, kReady + 2});
    addHostDrive(c, kMissingHotFix);
    addHostDrive(c, kReady);
    return c;
}

}  // namespace

World buildRepairHotFixPreset() {
    World w = worldOf({hotFixController()});
    pullDisk(w, kController, {0, 3, 0}, kPullSeconds);
    return w;
}

}  // namespace rqdxemu
