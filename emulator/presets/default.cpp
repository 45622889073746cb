// The world the console opens when nothing else is asked for: two
// controllers built for Kelda that both reach the main menu.
//
// The first, of firmware 2.36, holds a working configuration on three SCSI
// channels with disks from 18 to 146 GB: a RAID-5 array drive with a
// dedicated hot fix and access to the hot-fix pool, carrying two host
// drives; a mirror drive; a RAID-10 array drive over two mirror drives; a
// RAID-0 array drive; a striped and a chained logical drive and a drive of
// one disk; two drives in the hot-fix pool; free disks; and a SAF-TE
// enclosure whose slots hold the first channel's disks. The second is the
// SATA controller of wide firmware.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

// Drive numbers, in the order an operator would have made them.
constexpr std::uint16_t kRaid5 = 0;          // members 0-2, dedicated hot fix 3
constexpr std::uint16_t kRaid5HotFix = 3;
constexpr std::uint16_t kPoolHotFixA = 4;
constexpr std::uint16_t kMirror = 5;         // components 5, 6
constexpr std::uint16_t kRaid10 = 7;         // over the mirrors 7 (7, 8) and 9 (9, 10)
constexpr std::uint16_t kRaid10Second = 9;
constexpr std::uint16_t kPoolHotFixB = 11;
constexpr std::uint16_t kRaid0 = 12;         // members 12, 13
constexpr std::uint16_t kChain = 14;
constexpr std::uint16_t kSingle = 15;
constexpr std::uint16_t kStriped = 16;
constexpr std::uint16_t kRaid5SecondHost = 17;  // the second host drive on the RAID-5 array

Controller scsiController() {
    Controller c = makeController("RX-6536RS", 0x00C41A36, {2, 36, 4, 0x7C}, 256);
    setPciSlot(c, {1, 3, 0x0201, 0x6536, 11});
    c.battery = Battery{true, true, "1.06", "VOLTARIS", 98, 8200, 30, 1800, 21, false};
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 10);

    // Channel A: the RAID-5 array with its hot fix, a pool hot fix and a
    // free disk, all in the SAF-TE enclosure's slots.
    addDisks(c, 0, kKestrel36, {0, 1, 2, 3, 4});
    addDisks(c, 0, kKestrel18, {5});
    Enclosure& bay = addSafteEnclosure(c, 0, 6, "SAF-TE BAY 8", "TB8-0136", 8, 6);
    bay.fans = 2;
    bay.powerSupplies = 2;
    bay.temperatureSensors = 1;
    bay.temperature = 27;
    addDiskDrives(c, kRaid5, 0, {0, 1, 2});
    ArrayDrive& raid5 = addArray(c, 5, {0, 1, 2});
    raid5.poolAccess = true;
    addDedicatedHotFix(c, kRaid5, kRaid5HotFix, {0, 3, 0});
    addPoolHotFix(c, kPoolHotFixA, {0, 4, 0});

    // Channel B: a mirror, the RAID-10 array's two mirrors, a pool hot fix
    // and a free disk.
    addDisks(c, 1, kTallis73, {0, 1, 2, 3, 4, 5, 9});
    addDisks(c, 1, kMeridian146, {8});
    addDiskDrives(c, kMirror, 1, {0, 1, 2, 3, 4, 5});
    addMirror(c, {kMirror, kMirror + 1});
    addMirror(c, {kRaid10, kRaid10 + 1});
    addMirror(c, {kRaid10Second, kRaid10Second + 1});
    addArray(c, 10, {kRaid10, kRaid10Second});
    addPoolHotFix(c, kPoolHotFixB, {1, 9, 0});

    // Channel C: a RAID-0 array, a chain of two disks of different sizes,
    // a drive of one disk, a striped drive and two free disks.
    addDisks(c, 2, kKestrel18, {0, 1, 2});
    addDisks(c, 2, kKestrel36, {3, 8, 9});
    addDisks(c, 2, kMeridian146, {4, 11});
    addDisks(c, 2, kTallis73, {10});
    addDiskDrives(c, kRaid0, 2, {0, 1});
    addArray(c, 0, {kRaid0, kRaid0 + 1});
    addMultiDiskDrive(c, kChain, LogicalKind::chain, 2, {2, 3});
    addDiskDrive(c, kSingle, {2, 4, 0});
    addMultiDiskDrive(c, kStriped, LogicalKind::raid0, 2, {8, 9});

    splitIntoHostDrives(c, {kRaid5, kRaid5SecondHost});
    for (std::uint16_t drive : {kMirror, kRaid10, kRaid0, kChain, kSingle, kStriped}) addHostDrive(c, drive);
    return c;
}

}  // namespace

World buildDefaultPreset() {
    return worldOf({scsiController(), wideSataController()});
}

}  // namespace rqdxemu
