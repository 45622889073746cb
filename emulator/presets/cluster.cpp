// A controller of a cluster: firmware 2.40 with the cluster features, whose
// host drives show each kind of access. The RAID-5 array's host drive is a
// cluster drive the other nodes use too; the mirror's is a cluster drive
// whose configuration another node holds, so this node may not change it;
// a single disk carries a private local drive of this node; another one a
// plain host drive. Two disks are free. Both channels are cluster channels.
//
// standalone: a board of firmware 2.40 with the cluster features that runs
// in no cluster, so its cluster information reports none; channel A is a
// cluster channel with three free disks, channel B is none and has one.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::uint16_t kShared = 0;       // RAID-5 over 0-2
constexpr std::uint16_t kOtherNodes = 3;   // mirror over 3, 4
constexpr std::uint16_t kPrivate = 5;
constexpr std::uint16_t kPlain = 6;

HostDrive& hostDriveOf(Controller& c, std::uint16_t number) { return *findHostDrive(c, number); }

}  // namespace

World buildClusterPreset() {
    Controller c = makeController("RX-8540CL", 0x00E20C40, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {5, 1, 0, 0x8540, 10});
    brandAsMaker(c);
    c.capabilities.cluster = true;
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    // Channel A: the shared array; channel B: the mirror, the local drives and free disks.
    addDisks(c, 0, kMeridian146, {0, 1, 2});
    addDisks(c, 1, kTallis73, {0, 1, 2, 3, 4, 5});
    addDiskDrives(c, kShared, 0, {0, 1, 2});
    addArray(c, 5, {0, 1, 2});
    addDiskDrives(c, kOtherNodes, 1, {0, 1, 2, 3});
    addMirror(c, {kOtherNodes, kOtherNodes + 1});
    for (std::uint16_t drive : {kShared, kOtherNodes, kPrivate, kPlain}) addHostDrive(c, drive);
    hostDriveOf(c, kShared).clusterOwned = true;
    hostDriveOf(c, kOtherNodes).clusterOwned = true;
    hostDriveOf(c, kOtherNodes).configuredElsewhere = true;
    hostDriveOf(c, kPrivate).privateLocal = true;
    World w = worldOf({c});
    setClusterChannels(w.controllers[0], 0b11);
    return w;
}

World buildStandalonePreset() {
    Controller c = makeController("RX-8540CL", 0x00E20C41, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {5, 3, 0, 0x8540, 10});
    brandAsMaker(c);
    c.capabilities.cluster = true;
    c.capabilities.standalone = true;
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kMeridian146, {0, 1, 2});
    addDisks(c, 1, kTallis73, {0, 1});
    addDiskDrive(c, 0, {1, 0, 0});
    addHostDrive(c, 0);
    World w = worldOf({c});
    setClusterChannels(w.controllers[0], 0b01);
    return w;
}

}  // namespace rqdxemu
