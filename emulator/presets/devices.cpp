// Two controllers of firmware 2.38 with a device of every kind the physical
// device screens tell apart. Controller 0 has parallel SCSI channels of
// speed classes 4, 6, 7, 8, 10 and 3: a clean disk, one with defects and a
// last status, uninitialised ones, removable media locked and unlocked, an
// old-format, a not ready and a write-protected disk, tapes with and
// without the raw-service reservation, a disk whose write cache is fixed,
// one without settings support, one with domain validation on, one in a
// logical drive, a fragment, a SAF-TE processor while SAF-TE support is off,
// and the disks of another controller's private host drives, one mounted
// there and one not. Controller 1 has two Fibre Channel loops with a disk
// reaching both, and a SATA channel of a multi-port bus.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr DiskModel kTallisFibre73{"TALLIS", "TF7300FC", k73GB, "TF73"};
constexpr std::uint8_t kTypeTape = 1;
constexpr std::uint8_t kBusOther = 3;
constexpr std::uint8_t kBusSataMultiPort = 66;
constexpr std::uint8_t kLoopTargets = 126;
constexpr std::uint32_t kOtherController = 0x00C41B99;
constexpr std::uint32_t kLastStatus = 0x02040403;

// The channels of controller 0, by speed class.
constexpr std::uint8_t kBus4 = 0, kBus6 = 1, kBus7 = 2, kBus8 = 3, kBus10 = 4, kBusOtherChannel = 5;
// Logical and host drive numbers.
constexpr std::uint16_t kDriveOfDisk = 0;
constexpr std::uint16_t kMountedElsewhere = 1;
constexpr std::uint16_t kNotMounted = 2;

void addTape(Controller& c, std::uint8_t channel, std::uint8_t target, const std::string& serial, bool rawService) {
    PhysicalDevice tape = makeDisk(target, "KESTREL", "KT4000 DAT", 0, serial);
    tape.type = kTypeTape;
    tape.initialized = false;
    if (rawService) tape.transfer.deviceFlags = kDeviceRawService;
    addDevice(c, channel, tape);
}

// A host drive of another controller on one disk of this one.
void addForeignPrivateDrive(Controller& c, std::uint16_t number, DeviceRef disk, bool mounted) {
    addDiskDrive(c, number, disk);
    addHostDrive(c, number);
    HostDrive& h = c.hostDrives.back();
    h.privateLocal = true;
    h.ownerSerial = kOtherController;
    h.mountedElsewhere = mounted;
}

Controller scsiController() {
    Controller c = makeController("RX-6638RS", 0x00C41B38, {2, 38, 2, 0x150}, 128);
    setPciSlot(c, {1, 5, 0x0201, 0x6638, 11});
    brandForKelda(c);
    for (std::uint8_t bus : {4, 6, 7, 8, 10}) addChannel(c, kChannelScsi, bus);
    addChannel(c, kChannelScsi, kBusOther, 8);

    addDisks(c, kBus4, kKestrel18, {0, 1, 2, 3, 4});
    PhysicalDevice& defects = diskAt(c, kBus4, 1);
    defects.grownDefects = 3;
    defects.primaryDefects = 41;
    defects.lastStatus = kLastStatus;
    diskAt(c, kBus4, 2).initialized = false;
    diskAt(c, kBus4, 3).removable = true;
    diskAt(c, kBus4, 3).locked = true;
    diskAt(c, kBus4, 4).removable = true;

    addDisks(c, kBus6, kKestrel36, {0, 1, 2});
    diskAt(c, kBus6, 0).oldFormat = true;
    diskAt(c, kBus6, 1).state = DeviceState::notReady;
    diskAt(c, kBus6, 2).writeProtected = true;
    addTape(c, kBus6, 5, "KT40B05", true);
    addTape(c, kBus6, 6, "KT40B06", false);

    addDisks(c, kBus7, kTallis73, {0, 1, 2});
    diskAt(c, kBus7, 0).transfer.deviceFlags = kDeviceWriteCacheFixed;
    diskAt(c, kBus7, 1).supportsSettings = false;
    diskAt(c, kBus7, 2).initialized = false;
    addSafteEnclosure(c, kBus7, 6, "TS-SAFTE8", "TSE00006", 4, 0);
    c.capabilities.safte = false;

    addDisks(c, kBus8, kMeridian146, {0, 1, 2, 3});
    diskAt(c, kBus8, 0).initialized = false;
    diskAt(c, kBus8, 1).transfer.deviceFlags = kDeviceDomainValidation;
    addDiskDrive(c, kDriveOfDisk, {kBus8, 2, 0});
    addHostDrive(c, kDriveOfDisk);
    diskAt(c, kBus8, 3).fragment = true;

    addDisks(c, kBus10, kMeridian146, {0, 1, 2});
    addForeignPrivateDrive(c, kMountedElsewhere, {kBus10, 1, 0}, true);
    addForeignPrivateDrive(c, kNotMounted, {kBus10, 2, 0}, false);

    addDisks(c, kBusOtherChannel, kKestrel18, {0, 1});
    diskAt(c, kBusOtherChannel, 1).initialized = false;
    return c;
}

Controller fibreController() {
    Controller c = makeController("RX-6838FC", 0x00F10638, {2, 38, 2, 0x150}, 256);
    setPciSlot(c, {3, 5, 0x9640, 0x6838, 5});
    c.bus.family = 0x62;
    brandForKelda(c);
    addChannel(c, kChannelFibre, 0, kLoopTargets);
    addChannel(c, kChannelFibre, 0, kLoopTargets);
    addChannel(c, kChannelSata, kBusSataMultiPort, 4);
    addDisks(c, 0, kTallisFibre73, {3, 5});
    diskAt(c, 0, 3).ports.dualPorted = true;
    addDisks(c, 1, kTallisFibre73, {8});
    diskAt(c, 1, 8).ports = FibrePorts{true, true, false, 0};
    addDevice(c, 2, makeDisk(0, "MERIDIAN", "MS2500AS", k250GB, "MS25D20"));
    PhysicalDevice sata = makeDisk(1, "MERIDIAN", "MS5000AS", k500GB, "MS50D21");
    sata.initialized = false;
    addDevice(c, 2, sata);
    return c;
}

}  // namespace

World buildDevicesPreset() { return worldOf({scsiController(), fibreController()}); }

}  // namespace rqdxemu
