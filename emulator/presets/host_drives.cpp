// Two controllers for the host drive screens. Controller 0, firmware 2.40
// with the cluster features, carries a host drive on every kind of drive
// and of every cluster kind; controller 1 is the same board without them,
// with a SAF-TE enclosure.
//
//   channel A (cluster): a RAID-5 array split into host drives 2, 5 and 7,
//              a mirror (host drive 8, a cluster drive other nodes use);
//   channel B (cluster): a chain, a RAID-0 and a RAID-4 array (a cluster
//              drive only this node uses, write-back cache off);
//   channel C (no cluster): a RAID-10 array, a single disk;
//   channel D (cluster): a read-only, an offline and a destructively
//              building RAID-5 array; single disks with a cluster drive
//              mounted on another controller, one another node configures,
//              another controller's private drive.
// Host drive 30 lies on the mirror's second component: only the controller's
// whole list has it.
// Controller 1's SAF-TE enclosure holds a RAID-5 array with a failed and a
// pulled member (slot 0 overridden by hand) and a mirror that lost a
// component.
#include "model/changes.h"
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::int64_t kFailureSeconds = 1780444800;
constexpr std::uint32_t kOtherController = 0x00E20C41;

constexpr std::uint16_t kSplitArray = 2;     // RAID-5 over 2-4; host drives 2, 5, 7
constexpr std::uint16_t kSharedMirror = 8;   // mirror over 8, 9
constexpr std::uint16_t kChain = 10;
constexpr std::uint16_t kRaid0 = 11;         // over 11, 12
constexpr std::uint16_t kRaid4 = 13;         // over 13-15
constexpr std::uint16_t kRaid10 = 16;        // over 16-19
constexpr std::uint16_t kPlainDisk = 20;
constexpr std::uint16_t kReadOnly = 21;      // over 21-23
constexpr std::uint16_t kOffline = 24;       // over 24-26
constexpr std::uint16_t kDestructive = 27;   // over 27-29
constexpr std::uint16_t kUnlisted = 30;      // on the mirror's second component
constexpr std::uint16_t kMountedRemotely = 31;
constexpr std::uint16_t kConfiguredElsewhere = 32;
constexpr std::uint16_t kOtherPrivate = 33;
constexpr std::uint16_t kPlainController = 1;
constexpr std::uint16_t kSafteArray = 0;     // controller 1: RAID-5 over 0-3 in the enclosure
constexpr std::uint16_t kSafteMirror = 4;    // controller 1: mirror over 4, 5 in the enclosure

HostDrive& host(Controller& c, std::uint16_t number) { return *findHostDrive(c, number); }

Controller hostDrivesController() {
    Controller c = makeController("RX-8540CL", 0x00E20C40, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {5, 1, 0, 0x8540, 10});
    brandAsMaker(c);
    c.capabilities.cluster = true;
    for (int i = 0; i < 4; ++i) addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kKestrel36, {0, 1, 2, 3, 4});
    addDisks(c, 1, kTallis73, {0, 1, 2, 3, 4, 5, 6});
    addDisks(c, 2, kKestrel36, {0, 1, 2, 3, 4, 5});
    addDisks(c, 3, kKestrel18, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});

    addDiskDrives(c, kSplitArray, 0, {0, 1, 2});
    addArray(c, 5, {2, 3, 4});
    splitIntoHostDrives(c, {kSplitArray, 5, 7});
    addDiskDrives(c, kSharedMirror, 0, {3, 4});
    addMirror(c, {kSharedMirror, kSharedMirror + 1});
    addHostDrive(c, kSharedMirror);

    addMultiDiskDrive(c, kChain, LogicalKind::chain, 1, {0, 1});
    addHostDrive(c, kChain);
    addDiskDrives(c, kRaid0, 1, {2, 3});
    addArray(c, 0, {kRaid0, kRaid0 + 1});
    addHostDrive(c, kRaid0);
    addDiskDrives(c, kRaid4, 1, {4, 5, 6});
    addArray(c, 4, {kRaid4, kRaid4 + 1, kRaid4 + 2});
    addHostDrive(c, kRaid4);

    addDiskDrives(c, kRaid10, 2, {0, 1, 2, 3});
    addArray(c, 10, {kRaid10, kRaid10 + 1, kRaid10 + 2, kRaid10 + 3});
    addHostDrive(c, kRaid10);
    addDiskDrives(c, kPlainDisk, 2, {4});
    addHostDrive(c, kPlainDisk);

    addDiskDrives(c, kReadOnly, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    addArray(c, 5, {kReadOnly, kReadOnly + 1, kReadOnly + 2}).readOnly = true;
    addArray(c, 5, {kOffline, kOffline + 1, kOffline + 2}).offline = true;
    ArrayDrive& building = addArray(c, 5, {kDestructive, kDestructive + 1, kDestructive + 2});
    building.state = ArrayState::build;
    building.flags = 0x20;  // destructive build
    for (std::uint16_t drive : {kReadOnly, kOffline, kDestructive}) addHostDrive(c, drive);
    addDiskDrives(c, kMountedRemotely, 3, {9, 10, 11});
    for (std::uint16_t drive : {kMountedRemotely, kConfiguredElsewhere, kOtherPrivate}) addHostDrive(c, drive);

    // The controller reads a mirror's host drives through its first
    // component: one on the second component is in no drive's list.
    HostDrive unlisted;
    unlisted.number = kUnlisted;
    unlisted.drive = kSharedMirror + 1;
    unlisted.capacity = 2048 * 100;
    unlisted.name = "UNLISTED";
    c.hostDrives.push_back(unlisted);

    // Names of all eight characters, attributes and cluster kinds.
    host(c, kSplitArray).name = "SPLIT-AA";
    host(c, 5).name = "SPLIT-BB";
    host(c, 7).name = "SPLIT-CC";
    host(c, kChain).name = "CHAIN-10";
    host(c, kChain).attributes = 0x01;
    host(c, kRaid0).attributes = 0x02;
    host(c, kSharedMirror).clusterOwned = true;
    host(c, kRaid4).clusterOwned = true;
    host(c, kRaid4).onlyThisNode = true;
    host(c, kRaid4).attributes = 0x01;
    host(c, kMountedRemotely).clusterOwned = true;
    host(c, kMountedRemotely).ownerSerial = kOtherController;
    host(c, kConfiguredElsewhere).clusterOwned = true;
    host(c, kConfiguredElsewhere).configuredElsewhere = true;
    host(c, kOtherPrivate).privateLocal = true;
    host(c, kOtherPrivate).ownerSerial = kOtherController;
    return c;
}

Controller plainController() {
    Controller c = makeController("RX-8540", 0x00E20C42, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {6, 1, 0, 0x8540, 10});
    brandAsMaker(c);
    addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kTallis73, {0, 1, 2, 3, 4, 5});
    addSafteEnclosure(c, 0, 15, "SAFTE-BAY6", "0040E1", 6, 6);
    c.enclosures.back().slots[0].manualOverride = true;
    addDiskDrives(c, kSafteArray, 0, {0, 1, 2, 3, 4, 5});
    addArray(c, 5, {kSafteArray, kSafteArray + 1, kSafteArray + 2, kSafteArray + 3});
    addMirror(c, {kSafteMirror, kSafteMirror + 1});
    for (std::uint16_t drive : {kSafteArray, kSafteMirror}) addHostDrive(c, drive);
    return c;
}

}  // namespace

World buildHostDrivesPreset() {
    World w = worldOf({hostDrivesController(), plainController()});
    setClusterChannels(w.controllers[0], 0b1011);
    failDisk(w, kPlainController, {0, 1, 0}, kFailureSeconds);
    pullDisk(w, kPlainController, {0, 2, 0}, kFailureSeconds);
    pullDisk(w, kPlainController, {0, 5, 0}, kFailureSeconds);
    return w;
}

}  // namespace rqdxemu
