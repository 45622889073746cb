// A controller of firmware 2.40 after things went wrong, for the repair
// screens: each failure made the way it happens at run time (a disk fails,
// a disk is pulled), so the drives look as the controller shows them. The
// clock is manual and stands at the moment of the failures, so the mirror's
// copy and the array's rebuild move only when it is moved on.
//
//   channel A: a RAID-5 array with one failed member (the alarm sounds), a
//              RAID-5 array that lost two members (state 128);
//   channel B: a RAID-5 array missing a member, a RAID-5 array missing its
//              dedicated hot fix;
//   channel C: a mirror missing a component, a mirror with a valid and a
//              building component, a RAID-5 array rebuilding, free disks
//              to repair with.
#include "longops/array_runs.h"
#include "longops/mirror_build.h"
#include "model/changes.h"
#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::int64_t kFailureSeconds = 1780444800;  // any fixed moment
constexpr std::int64_t kRebuildDuration = 1800;
constexpr std::int64_t kMirrorCopyDuration = 1200;
constexpr std::uint16_t kController = 0;

constexpr std::uint16_t kFailedMember = 0;      // RAID-5 over 0-2, member 1 failed
constexpr std::uint16_t kTwoFailed = 3;         // RAID-5 over 3-5, members 3 and 4 failed
constexpr std::uint16_t kMissingMember = 6;     // RAID-5 over 6-8, member 7 pulled
constexpr std::uint16_t kMissingHotFix = 9;     // RAID-5 over 9-11, hot fix 12 pulled
constexpr std::uint16_t kMissingComponent = 13; // mirror over 13, 14; 14 pulled
constexpr std::uint16_t kCopying = 15;          // mirror over 15, 16 copying onto 16
constexpr std::uint16_t kRebuilding = 17;       // RAID-5 over 17-19

Controller degradedController() {
    Controller c = makeController("RX-8540RS", 0x00E20D40, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {4, 5, 0, 0x8540, 10});
    brandForKelda(c);
    c.audibleAlarm = false;  // the first failure switches it on
    for (int i = 0; i < 3; ++i) addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kKestrel36, {0, 1, 2, 3, 4, 5});
    addDisks(c, 1, kTallis73, {0, 1, 2, 3, 4, 5, 6});
    addDisks(c, 2, kTallis73, {0, 1, 2, 3});
    addDisks(c, 2, kKestrel36, {4, 5, 8});
    addDisks(c, 2, kKestrel36, {9});
    addDisks(c, 2, kMeridian146, {10});

    addDiskDrives(c, kFailedMember, 0, {0, 1, 2, 3, 4, 5});
    addArray(c, 5, {0, 1, 2});
    addArray(c, 5, {3, 4, 5});
    addDiskDrives(c, kMissingMember, 1, {0, 1, 2, 3, 4, 5});
    addArray(c, 5, {6, 7, 8});
    addArray(c, 5, {9, 10, 11});
    addDedicatedHotFix(c, kMissingHotFix, 12, {1, 6, 0});
    addDiskDrives(c, kMissingComponent, 2, {0, 1, 2, 3});
    addMirror(c, {kMissingComponent, kMissingComponent + 1});
    addMirror(c, {kCopying, kCopying + 1});
    addDiskDrives(c, kRebuilding, 2, {4, 5, 8});
    addArray(c, 5, {kRebuilding, kRebuilding + 1, kRebuilding + 2});
    for (std::uint16_t drive :
         {kFailedMember, kTwoFailed, kMissingMember, kMissingHotFix, kMissingComponent, kCopying, kRebuilding})
        addHostDrive(c, drive);
    return c;
}

}  // namespace

World buildDegradedPreset() {
    World w = worldOf({degradedController()});
    w.clock.mode = ClockMode::manual;
    w.clock.manualNow = kFailureSeconds;
    const std::int64_t now = kFailureSeconds;
    failDisk(w, kController, {0, 1, 0}, now);
    failDisk(w, kController, {0, 3, 0}, now);
    failDisk(w, kController, {0, 4, 0}, now);
    pullDisk(w, kController, {1, 1, 0}, now);
    pullDisk(w, kController, {1, 6, 0}, now);
    pullDisk(w, kController, {2, 1, 0}, now);
    if (LongOperation* copy = startMirrorBuild(w, kController, kCopying, now)) copy->duration = kMirrorCopyDuration;
    if (LongOperation* rebuild = startArrayRebuild(w, kController, kRebuilding, now))
        rebuild->duration = kRebuildDuration;
    return w;
}

}  // namespace rqdxemu
