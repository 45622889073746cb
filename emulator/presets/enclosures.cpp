// A controller of firmware 2.40 with SAF-TE support and one enclosure of
// every kind: a SAF-TE enclosure with a door lock, failing parts, eight fans
// and two temperature sensors; an enclosure of the second intelligent class
// without alarm and door lock; and two non-intelligent enclosures on the
// fault bus, whose stored configurations place disks in their slots.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildEnclosuresPreset() {
    Controller c = makeController("RX-8540RS", 0x00E20541, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {4, 3, 0, 0x8540, 11});
    brandAsMaker(c);
    c.hardware.faultBus = true;
    for (int i = 0; i < 3; ++i) addChannel(c, kChannelScsi, 12);
    // Channel A: four disks, three of them in the SAF-TE enclosure's slots.
    for (std::uint8_t t = 0; t < 4; ++t)
        addDevice(c, 0, makeDisk(t, "MERIDIAN", "MD14600LW", k146GB, "MD146E0" + std::to_string(t)));
    Enclosure& bay = addSafteEnclosure(c, 0, 6, "SAF-TE BAY 8", "TB8-0117", 8, 3);
    bay.revision = "2.02";
    bay.hasDoorLock = true;
    bay.powerSupplies = 2;
    bay.supplyStates = {0, 1};
    // Eight fans, so that a fan past the first few and a state above 3 show.
    bay.fans = 8;
    bay.fanStates = {0, 7, 2, 0, 0, 0, 1, 9};
    bay.temperatureSensors = 2;
    bay.sensorTemperatures = {25, 27};
    bay.sensorStates = {0, 2};
    bay.temperatureState = 1;
    // Channel B: two disks and the processor of an enclosure that places its disks itself.
    addDevice(c, 1, makeDisk(0, "TALLIS", "TL7300UW", k73GB, "TL73EB0"));
    addDevice(c, 1, makeDisk(1, "TALLIS", "TL7300UW", k73GB, "TL73EB1"));
    Enclosure& shelf = addSafteEnclosure(c, 1, 5, "JBOD SHELF 4", "JS4-0007", 4, 2);
    shelf.kind = kEnclosureIntelligent;
    shelf.hasAlarm = false;
    shelf.fans = 1;
    // Channel C: the fault bus with four disks in two configured enclosures.
    for (std::uint8_t t = 0; t < 4; ++t)
        addDevice(c, 2, makeDisk(t, "KESTREL", "KS3607LW", k36GB, "3KEC0" + std::to_string(t)));
    addFaultBusEnclosure(c, 2, "KESTREL", "SHELF 8", 8);
    c.enclosures.back().entries = {{0, 2, 0, 0}, {0, 2, 1, 1}, {0, 2, 2, 2}};
    addFaultBusEnclosure(c, 2, "KESTREL", "SHELF 4", 4);
    c.enclosures.back().entries = {{1, 2, 3, 0}};
    return worldOf({c});
}

}  // namespace rqdxemu
