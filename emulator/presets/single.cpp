// One controller, one SCSI channel, three free disks: the smallest world
// with something to configure. It is one of the maker's own controllers.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildSinglePreset() {
    Controller c = makeController("RX-2120S", 0x00A10001, {2, 32, 5, 0x4A}, 64);
    brandAsMaker(c);
    addChannel(c, kChannelScsi, 10);
    addDevice(c, 0, makeDisk(0, "KESTREL", "KS1807LW", k18GB, "1KS000"));
    addDevice(c, 0, makeDisk(1, "KESTREL", "KS3607LW", k36GB, "3KS001"));
    addDevice(c, 0, makeDisk(2, "TALLIS", "TL7300UW", k73GB, "TLS002"));
    return worldOf({c});
}

}  // namespace rqdxemu
