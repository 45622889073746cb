// A controller of firmware 2.36 whose disks are of every kind the drive
// screens tell apart when they offer disks: on channel A beside a plain free
// disk one that was never initialised, one in the controller's old disk
// format, a write-protected one, one of 520-byte sectors and one that is not
// ready; on channel B a RAID-5 array drive with a member in the old format
// (which keeps it from the hot-fix pool) and a drive in that pool.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {
constexpr std::uint8_t kPlain = 0, kUninitialised = 1, kOldFormat = 2, kWriteProtected = 3, kLargeSectors = 4,
                       kNotReady = 5;
constexpr std::uint32_t kLargeSectorSize = 520;
constexpr std::uint16_t kArray = 0;    // over 0-2, member 1 in the old format
constexpr std::uint16_t kPoolHotFix = 3;
}  // namespace

World buildDisksPreset() {
    Controller c = makeController("RX-6536RS", 0x00C41B36, {2, 36, 4, 0x7C}, 128);
    setPciSlot(c, {1, 4, 0x0201, 0x6536, 11});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);

    addDisks(c, 0, kKestrel36, {kPlain, kUninitialised, kOldFormat, kWriteProtected, kLargeSectors, kNotReady});
    diskAt(c, 0, kUninitialised).initialized = false;
    diskAt(c, 0, kOldFormat).oldFormat = true;
    diskAt(c, 0, kWriteProtected).writeProtected = true;
    diskAt(c, 0, kLargeSectors).sectorSize = kLargeSectorSize;
    diskAt(c, 0, kNotReady).state = DeviceState::notReady;

    addDisks(c, 1, kTallis73, {0, 1, 2, 3});
    diskAt(c, 1, 1).oldFormat = true;
    addDiskDrives(c, kArray, 1, {0, 1, 2});
    addArray(c, 5, {kArray, kArray + 1, kArray + 2});
    addHostDrive(c, kArray);
    addPoolHotFix(c, kPoolHotFix, {1, 3, 0});
    return worldOf({c});
}

}  // namespace rqdxemu
