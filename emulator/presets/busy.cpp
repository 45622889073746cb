// A controller with a drive of every kind under load, for the statistics
// windows: a RAID-5 array, a mirror, a chain, a RAID-0 array and plain
// disks, each under a host drive, over two channels of disks (one of them
// with 4096-byte sectors), on a manual clock so that the counters move only
// when the clock is moved on. A second controller holds nothing but an
// enclosure's processor.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

// Any fixed moment: only the seconds the clock is moved on count.
constexpr std::int64_t kStartSeconds = 1780400000;
constexpr std::uint32_t kLargeSector = 4096;

void addDisks(Controller& c, std::uint8_t channel, const std::string& prefix) {
    for (std::uint8_t t = 0; t < 6; ++t)
        addDevice(c, channel, makeDisk(t, "KESTREL", "KS3607LW", k36GB, prefix + std::to_string(t)));
}

// A logical drive over several disks: a chain, or striped (RAID-0).
void addJoinedDrive(Controller& c, std::uint16_t number, LogicalKind kind, const std::vector<DeviceRef>& disks) {
    LogicalDrive ld;
    ld.number = number;
    ld.kind = kind;
    std::uint64_t smallest = 0, sum = 0;
    for (const DeviceRef& r : disks) {
        PhysicalDevice* d = findDevice(c, r);
        if (!d) continue;
        d->owner = number;
        sum += d->capacity;
        smallest = smallest == 0 || d->capacity < smallest ? d->capacity : smallest;
        ld.members.push_back(r);
    }
    ld.capacity = kind == LogicalKind::raid0 ? smallest * ld.members.size() : sum;
    c.logicalDrives.push_back(ld);
}

void nameHostDrive(Controller& c, std::uint16_t number, const std::string& name) {
    for (HostDrive& h : c.hostDrives)
        if (h.number == number) h.name = name;
}

Controller busyController() {
    Controller c = makeController("RX-6530RS", 0x00C51B42, {2, 42, 1, 0x112}, 256);
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, "3KB1A");
    addDisks(c, 1, "3KB1B");
    for (Channel& ch : c.channels)
        for (PhysicalDevice& d : ch.devices)
            if (ch.number == 1 && d.target == 3) {
                d.sectorSize = kLargeSector;
                d.capacity /= kLargeSector / 512;
                d.product = "KS3607LX";
            }
    // Channel A: the RAID-5 array and the mirror.
    for (std::uint16_t n = 0; n < 5; ++n) addDiskDrive(c, n, {0, static_cast<std::uint8_t>(n), 0});
    addArray(c, 5, {0, 1, 2});
    addHostDrive(c, 0);
    addMirror(c, {3, 4});
    addHostDrive(c, 3);
    // A chain across both channels, a RAID-0 array, plain disks and a free one.
    addJoinedDrive(c, 5, LogicalKind::chain, {{0, 5, 0}, {1, 0, 0}});
    addHostDrive(c, 5);
    addDiskDrive(c, 7, {1, 1, 0});
    addDiskDrive(c, 8, {1, 2, 0});
    addArray(c, 0, {7, 8});
    addHostDrive(c, 7);
    addDiskDrive(c, 9, {1, 3, 0});
    addHostDrive(c, 9);
    addDiskDrive(c, 10, {1, 4, 0});
    addHostDrive(c, 10);
    // Names fill their eight characters, with no end in the field.
    nameHostDrive(c, 0, "DATABASE");
    nameHostDrive(c, 3, "MAIL");
    nameHostDrive(c, 5, "ARCHIVE");
    nameHostDrive(c, 7, "SCRATCH");
    nameHostDrive(c, 9, "BIGBLOCK");
    nameHostDrive(c, 10, "LOGS");
    return c;
}

Controller enclosureOnlyController() {
    Controller c = makeController("RX-4810SA", 0x00C51B43, {2, 42, 1, 0x112}, 64);
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addSafteEnclosure(c, 0, 6, "SAF-TE BAY 8", "TB08-0042", 8, 0);
    return c;
}

}  // namespace

World buildBusyPreset() {
    World w = worldOf({busyController(), enclosureOnlyController()});
    w.clock.mode = ClockMode::manual;
    w.clock.manualNow = kStartSeconds;
    return w;
}

}  // namespace rqdxemu
