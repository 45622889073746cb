// A controller whose drives are still being made redundant: a RAID-5 array
// drive in its parity build and a mirror drive copying onto its second
// component, both from the same moment of a manual clock, so that the
// progress moves only when the clock is moved on.
#include "longops/array_build.h"
#include "longops/mirror_build.h"
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {
// Any fixed moment: only the seconds the clock is moved on count.
constexpr std::int64_t kStartSeconds = 1780358340;
constexpr std::int64_t kArrayBuildDuration = 600;
// Long enough to outlast the array's build.
constexpr std::int64_t kMirrorBuildDuration = 1200;
}  // namespace

World buildBuildingPreset() {
    Controller c = makeController("RX-6530RS", 0x00C51B11, {2, 42, 1, 0x112}, 128);
    brandForKelda(c);
    addChannel(c, kChannelScsi, 12);
    for (std::uint8_t t = 0; t < 5; ++t)
        addDevice(c, 0, makeDisk(t, "KESTREL", "KS3607LW", k36GB, "3KB0A" + std::to_string(t)));
    for (std::uint16_t n = 0; n < 5; ++n) addDiskDrive(c, n, {0, static_cast<std::uint8_t>(n), 0});
    addArray(c, 5, {0, 1, 2});
    addHostDrive(c, 0);
    addMirror(c, {3, 4});
    addHostDrive(c, 3);

    World w = worldOf({c});
    w.clock.mode = ClockMode::manual;
    w.clock.manualNow = kStartSeconds;
    startArrayBuild(w, 0, 0, kArrayBuildDuration, kStartSeconds);
    if (LongOperation* copy = startMirrorBuild(w, 0, 3, kStartSeconds)) copy->duration = kMirrorBuildDuration;
    return w;
}

}  // namespace rqdxemu
