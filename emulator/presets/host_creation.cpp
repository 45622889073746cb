// Controllers for the creation of host drives from free disks.
//
// hostcreate: firmware 2.36; channel A holds three free disks under a
// SAF-TE enclosure whose eight slots are all unassigned, so that a new
// array's disks can be given their slots; channel B holds a single-disk
// host drive.
//
// nonbuild: the same controller in Non-Build mode, where a new parity array
// is made without its redundancy information.
//
// lastnumber: the same controller whose single-disk host drive carries the
// last host drive number, 99, so that no further host drive can be made.
//
// autohotplug: firmware 2.36 with a fault bus along channel B and no SAF-TE
// enclosure: five free disks on channel A, the last of them the smallest,
// and an enclosure on the fault bus that holds no configuration yet, free
// for the disks of a new array.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::uint16_t kLastHostNumber = 99;

Controller hostCreationController(std::uint16_t singleDrive) {
    Controller c = makeController("RX-6536RS", 0x00C51A36, {2, 36, 4, 0x224}, 256);
    setPciSlot(c, {1, 4, 0, 0x6536, 11});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kTallis73, {0, 1, 2});
    addSafteEnclosure(c, 0, 6, "SAF-TE BAY 8", "TB8-0236", 8, 0);
    addDisks(c, 1, kKestrel36, {0});
    addDiskDrive(c, singleDrive, {1, 0, 0});
    addHostDrive(c, singleDrive);
    return c;
}

}  // namespace

World buildHostCreationPreset() { return worldOf({hostCreationController(0)}); }

World buildNonBuildPreset() {
    Controller c = hostCreationController(0);
    c.capabilities.nonBuildMode = true;
    c.nonBuild = true;
    return worldOf({c});
}

World buildLastNumberPreset() { return worldOf({hostCreationController(kLastHostNumber)}); }

World buildAutoHotPlugPreset() {
    Controller c = makeController("RX-6536RS", 0x00C61A36, {2, 36, 4, 0x224}, 256);
    setPciSlot(c, {1, 6, 0, 0x6536, 11});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kTallis73, {0, 1, 2, 3});
    addDisks(c, 0, kKestrel36, {4});
    addDisks(c, 1, kKestrel36, {0});
    addDiskDrive(c, 0, {1, 0, 0});
    addHostDrive(c, 0);
    addFaultBusEnclosure(c, 1, "KESTREL", "SHELF 8", 8);
    return worldOf({c});
}

}  // namespace rqdxemu
