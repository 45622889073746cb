// Worlds for the drive screens' rarer roads. "unbuilt": logical drives not
// built into anything yet (one on a disk of the older format), a removable
// and a read-only drive, and an array whose host drive no longer covers it. "crowded": every drive number is
// taken, so no new drive can be made.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::uint16_t kRemovable = 6;
constexpr std::uint16_t kReadOnly = 7;
constexpr std::uint16_t kShortHost = 8;  // a RAID-5 array over 8 to 10
constexpr std::uint16_t kLastNumber = 254;

Controller unbuiltController() {
    Controller c = makeController("RX-6536RS", 0x00C41B36, {2, 36, 4, 0x7C}, 256);
    setPciSlot(c, {1, 4, 0x0201, 0x6536, 11});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    // Six drives of one disk each, three on each channel, without host drives.
    addDisks(c, 0, kKestrel36, {0, 1, 2});
    addDisks(c, 1, kKestrel36, {0, 1, 2});
    addDiskDrives(c, 0, 0, {0, 1, 2});
    addDiskDrives(c, 3, 1, {0, 1, 2});
    // The last of them on a disk of the controller's older format.
    findDevice(c, {1, 2, 0})->oldFormat = true;
    // A drive of removable media and a read-only one, each with its host drive.
    addDisks(c, 0, kTallis73, {3, 4});
    addDiskDrive(c, kRemovable, {0, 3, 0});
    findLogicalDrive(c, kRemovable)->removable = true;
    addDiskDrive(c, kReadOnly, {0, 4, 0});
    findLogicalDrive(c, kReadOnly)->readOnly = true;
    addHostDrive(c, kRemovable);
    addHostDrive(c, kReadOnly);
    // A RAID-5 array whose host drive covers only half of it.
    addDisks(c, 1, kKestrel18, {3, 4, 5});
    addDiskDrives(c, kShortHost, 1, {3, 4, 5});
    addArray(c, 5, {kShortHost, kShortHost + 1, kShortHost + 2});
    addHostDrive(c, kShortHost);
    findHostDrive(c, kShortHost)->capacity /= 2;
    // And a free disk.
    addDisks(c, 0, kMeridian146, {5});
    return c;
}

Controller crowdedController() {
    Controller c = makeController("RX-6536RS", 0x00C41C36, {2, 36, 4, 0x7C}, 256);
    setPciSlot(c, {1, 5, 0x0201, 0x6536, 11});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    // Four drives whose host drives take every other number.
    addDisks(c, 0, kMeridian146, {0, 1, 2, 3, 4});
    addDiskDrives(c, 0, 0, {0, 1, 2, 3});
    for (std::uint16_t drive = 0; drive < 4; ++drive) {
        std::vector<std::uint16_t> numbers{drive};
        for (std::uint16_t n = 4 + drive; n <= kLastNumber; n += 4) numbers.push_back(n);
        splitIntoHostDrives(c, numbers);
    }
    return c;
}

}  // namespace

World buildUnbuiltPreset() { return worldOf({unbuiltController()}); }
World buildCrowdedPreset() { return worldOf({crowdedController()}); }

}  // namespace rqdxemu
