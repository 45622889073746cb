// A controller of firmware 2.40 for the array drive menu's maintenance work,
// on a manual clock so that every verification, rebuild, expansion pass and
// mirror copy moves only when the clock is moved on.
//
//   channel A: a RAID-5 array whose parity is damaged (a verification finds
//              it), a RAID-0 array of two disks to migrate, a free disk of
//              its size;
//   channel B: a RAID-5 array that uses only half of its members (the rest
//              is free member space for an expansion), a mirror;
//   channel C: free disks for hot fixes, components and new members, and a
//              RAID-5 array left in state 128 with two members marked
//              failed whose disks are all back (a patch makes it whole).
// The periodic tasks repair parity errors (block 1, byte 365 bit 1), so a
// verification first asks whether that is wanted.
#include <rqdx/records/config_block.h>

#include "presets/builders.h"
#include "presets/presets.h"

namespace rqdxemu {

using namespace preset;

namespace {

constexpr std::int64_t kStartSeconds = 1780444800;  // any fixed moment
constexpr std::uint8_t kParityRepair = 0x02;

constexpr std::uint16_t kDamagedParity = 0;  // RAID-5 over 0-2
constexpr std::uint16_t kStriped = 3;        // RAID-0 over 3, 4
constexpr std::uint16_t kHalfUsed = 6;       // RAID-5 over 6-8, half of it in use
constexpr std::uint16_t kMirrored = 9;       // mirror over 9, 10
constexpr std::uint16_t kToPatch = 11;       // RAID-5 over 11-13 in state 128

Controller maintenanceController() {
    Controller c = makeController("RX-8540RS", 0x00E20D41, {2, 40, 7, 0x1B3}, 512);
    setPciSlot(c, {4, 5, 0, 0x8540, 10});
    brandForKelda(c);
    c.audibleAlarm = false;
    for (int i = 0; i < 3; ++i) addChannel(c, kChannelScsi, 12);
    addDisks(c, 0, kKestrel36, {0, 1, 2, 3, 4, 5});
    addDisks(c, 1, kTallis73, {0, 1, 2, 3, 4});
    addDisks(c, 2, kTallis73, {0, 1});
    addDisks(c, 2, kMeridian146, {2});
    addDisks(c, 2, kKestrel36, {8, 9, 10});

    addDiskDrives(c, kDamagedParity, 0, {0, 1, 2, 3, 4});
    addArray(c, 5, {0, 1, 2}).parityDamaged = true;
    addArray(c, 0, {3, 4});
    addDiskDrives(c, kHalfUsed, 1, {0, 1, 2, 3, 4});
    ArrayDrive& half = addArray(c, 5, {6, 7, 8});
    half.capacity /= 2;
    addMirror(c, {kMirrored, kMirrored + 1});
    addDiskDrives(c, kToPatch, 2, {8, 9, 10});
    ArrayDrive& patch = addArray(c, 5, {kToPatch, kToPatch + 1, kToPatch + 2});
    patch.state = ArrayState::error;
    patch.componentStates = {1, 1, 0};
    for (std::uint16_t drive : {kDamagedParity, kStriped, kHalfUsed, kMirrored, kToPatch}) addHostDrive(c, drive);
    return c;
}

}  // namespace

World buildMaintenancePreset() {
    World w = worldOf({maintenanceController()});
    Controller& c = w.controllers[0];
    c.config1.bytes.at(rqdx::configblock::kSecondOptions) |= kParityRepair;
    c.config2 = c.config1;
    w.clock.mode = ClockMode::manual;
    w.clock.manualNow = kStartSeconds;
    return w;
}

}  // namespace rqdxemu
