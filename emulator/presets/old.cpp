#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

// Firmware 1.06: its level is parameter version 262, the oldest layouts,
// and lies below the levels the console supports. Its edition source
// record is short.
World buildOldPreset() {
    Controller c = makeController("RX-1010", 0x00310042, {1, 6, 2, 0x21}, 16);
    brandForKelda(c);
    c.branding.recordLength = 256;
    addChannel(c, kChannelScsi, 4, 8);
    addDevice(c, 0, makeDisk(0, "KESTREL", "KS0907N", k18GB / 2, "0KO000"));
    addDevice(c, 0, makeDisk(1, "KESTREL", "KS0907N", k18GB / 2, "0KO001"));
    return worldOf({c});
}

}  // namespace rqdxemu
