// One of the maker's own controllers of firmware 2.40: SAF-TE enclosures,
// a battery backup unit, cluster features, Non-Build mode and a fault bus
// along its third channel with a non-intelligent enclosure on it. Every
// drive starts behind the 1 MB the controller keeps at its start.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::uint32_t kReservedArea = 1u << 20;
constexpr std::uint32_t kSector = 512;

}  // namespace

World buildModernPreset() {
    Controller c = makeController("RX-8540RS", 0x00E20540, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {4, 2, 0, 0x8540, 10});
    brandAsMaker(c);
    c.battery = Battery{true, true, "2.01", "VOLTARIS", 100, 8320, 29, 2200, 40, false};
    c.capabilities.cluster = true;
    c.capabilities.nonBuildMode = true;
    c.capabilities.reservedArea = kReservedArea;
    c.hardware.faultBus = true;
    c.hardware.boardCode = 0x27;  // a board of the 600 MHz processor, past the ones held to x.31
    c.flash.extensionKb = 2048;
    c.firmware.minimumUpdate = 0x1E0000;
    c.firmware.imageType = 2;
    c.firmware.filePattern = "KRX_V9FW.*";
    c.firmware.family = 3;
    for (int i = 0; i < 3; ++i) addChannel(c, kChannelScsi, 12);
    // Channel A: the array and the SAF-TE enclosure's processor.
    for (std::uint8_t t = 0; t < 4; ++t)
        addDevice(c, 0, makeDisk(t, "MERIDIAN", "MD14600LW", k146GB, "MD146M0" + std::to_string(t)));
    Enclosure& bay = addSafteEnclosure(c, 0, 6, "SAF-TE BAY 12", "TB12-0210", 12, 4);
    bay.revision = "2.02";
    bay.fans = 3;
    bay.powerSupplies = 2;
    bay.temperatureSensors = 2;
    bay.temperature = 26;
    // Channel B: a mirror; channel C: free disks in the fault-bus enclosure.
    addDevice(c, 1, makeDisk(0, "TALLIS", "TL7300UW", k73GB, "TL73MB0"));
    addDevice(c, 1, makeDisk(1, "TALLIS", "TL7300UW", k73GB, "TL73MB1"));
    for (std::uint8_t t = 0; t < 3; ++t)
        addDevice(c, 2, makeDisk(t, "KESTREL", "KS3607LW", k36GB, "3KMC0" + std::to_string(t)));
    for (std::uint16_t n = 0; n < 4; ++n) addDiskDrive(c, n, {0, static_cast<std::uint8_t>(n), 0});
    addArray(c, 5, {0, 1, 2, 3});
    addHostDrive(c, 0);
    addDiskDrive(c, 4, {1, 0, 0});
    addDiskDrive(c, 5, {1, 1, 0});
    addMirror(c, {4, 5});
    addHostDrive(c, 4);
    for (HostDrive& h : c.hostDrives) {
        h.start = kReservedArea / kSector;
        h.capacity -= h.start;
    }
    addFaultBusEnclosure(c, 2, "KESTREL", "SHELF 8", 8);
    return worldOf({c});
}

}  // namespace rqdxemu
