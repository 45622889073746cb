// Worlds of the fault bus and the cluster channels.
//
// faultbus: the modern controller whose fault bus on channel C shows every
// state: the swap counter past 99999, a SHELF fault, the channel switched on
// in the running block but not in the stored one, a configured disk that
// works and one that is gone; one of its SAF-TE enclosure's slots the
// enclosure placed itself.
//
// clusterfc: a cluster board of firmware 2.40 with a Fibre Channel loop and
// a SCSI channel, neither a cluster channel yet; a cluster drive on the loop
// and a plain host drive on the SCSI channel.
#include <rqdx/records/controller_settings.h>

#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::uint8_t kFaultBusChannel = 2;
constexpr std::uint32_t kSwaps = 123456;
constexpr std::uint8_t kLoopTargets = 126;

Enclosure* faultBusEnclosure(Controller& c) {
    for (Enclosure& e : c.enclosures)
        if (e.kind == kEnclosureFaultBus) return &e;
    return nullptr;
}

}  // namespace

World buildFaultBusPreset() {
    World w = buildModernPreset();
    Controller& c = w.controllers[0];
    Channel& bus = c.channels.at(kFaultBusChannel);
    bus.swapCounter = kSwaps;
    bus.shelfFault = true;
    c.config2.bytes[rqdx::settings::block::kFaultBusEnable + kFaultBusChannel] = 1;
    c.config2.bytes[rqdx::settings::block::kFaultBusSwitch0] = 1;  // SHELF monitoring runs
    if (Enclosure* shelf = faultBusEnclosure(c)) {
        shelf->entries.push_back({0, kFaultBusChannel, 0, 0});
        shelf->entries.push_back({0, kFaultBusChannel, 9, 3});  // a disk no longer there
    }
    for (Enclosure& e : c.enclosures)
        if (e.kind == kEnclosureSafte && !e.slots.empty()) e.slots[0].placed = true;
    return w;
}

World buildClusterFibrePreset() {
    Controller c = makeController("RX-8542CF", 0x00E20C42, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {5, 2, 0x8542, 0x8542, 10});
    brandAsMaker(c);
    c.capabilities.cluster = true;
    addChannel(c, kChannelFibre, 0, kLoopTargets);
    addChannel(c, kChannelScsi, 12);
    addDevice(c, 0, makeDisk(1, "TALLIS", "TF14600FC", k146GB, "TF146C01"));
    addDevice(c, 1, makeDisk(0, "TALLIS", "TL7300UW", k73GB, "TL73C10"));
    addDiskDrive(c, 0, {0, 1, 0});
    addDiskDrive(c, 1, {1, 0, 0});
    addHostDrive(c, 0);
    addHostDrive(c, 1);
    findHostDrive(c, 0)->clusterOwned = true;
    // The cluster drive's write-back cache is still on, the plain drive's off:
    // saving the cluster channels sets both the other way.
    findHostDrive(c, 1)->attributes |= 0x01;
    return worldOf({c});
}

}  // namespace rqdxemu
