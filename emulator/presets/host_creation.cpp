// A controller of firmware 2.36 for the creation of host drives from free
// disks: channel A holds three free disks under a SAF-TE enclosure whose
// eight slots are all unassigned, so that a new array's disks can be given
// their slots; channel B holds a single-disk host drive.
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

World buildHostCreationPreset() {
    Controller c = makeController("RX-6536RS", 0x00C51A36, {2, 36, 4, 0x224}, 256);
    setPciSlot(c, {1, 4, 0, 0x6536, 11});
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kTallis73, {0, 1, 2});
    addSafteEnclosure(c, 0, 6, "SAF-TE BAY 8", "TB8-0236", 8, 0);
    addDisks(c, 1, kKestrel36, {0});
    addDiskDrive(c, 0, {1, 0, 0});
    addHostDrive(c, 0);
    return worldOf({c});
}

}  // namespace rqdxemu
