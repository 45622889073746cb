/*
 * Maps a preset's name to the function that builds its world, so that callers can list the presets
 * or build one by name. One constant table holds name, description and builder together, and both
 * the listing and the lookup read it, so a row added there appears in both. A build by name goes
 * through the lookup, runs the builder found and then marks the resulting world with the name. The
 * table never changes at run time, and no world is kept here between calls.
 */
#include "presets/presets.h"

namespace rqdxemu {

namespace {
// Each row is name, description, builder. The lookup takes the first row whose name matches, so a
// second row of the same name would be listed but could not be built by name. The builders must be
// declared before this point, which is why even the one defined below the table can be used in it.
// Long descriptions are adjacent literals that the compiler joins without a separator, so the
// space at a break has to stay inside the quotes.
constexpr PresetInfo kPresets[] = {
    {"default",
     "two controllers that open the main menu: SCSI with arrays of RAID-0, 5 and 10, mirrors, a chain, hot fixes, "
     "free disks and a SAF-TE enclosure; SATA with wide firmware",
     buildDefaultPreset},
    {"gate",
     "the firmware gate: controller 0 (firmware 2.32) is offered the firmware update instead of its menus; "
     "controller 1 is SATA with wide firmware",
     buildGatePreset},
    {"single", "one controller, one SCSI channel, three free disks", buildSinglePreset},
    {"empty", "a driver without controllers", buildEmptyPreset},
    {"wide", "one controller of firmware 2.42 (the wide drive lists): two SATA channels and a Fibre Channel loop",
     buildWidePreset},
    {"old", "one controller of parameter version 262 (the oldest record layouts), below the supported levels",
     buildOldPreset},
    {"legacy", "one controller of firmware 1.18: the old flash protocol and a short edition record", buildLegacyPreset},
    {"modern", "one of the maker's controllers of firmware 2.40: SAF-TE, battery, cluster, a fault-bus enclosure",
     buildModernPreset},
    {"sata", "one controller of firmware 2.30 whose channel 0 is SATA, on a board of bus code 0xFD",
     buildSataPreset},
    {"enclosures", "one controller of firmware 2.40 with an enclosure of every kind: SAF-TE, self-placing, fault bus",
     buildEnclosuresPreset},
    {"building", "one controller of firmware 2.42: a RAID-5 array in its build, a mirror copying",
     buildBuildingPreset},
    {"unbuilt",
     "one controller of firmware 2.36: six drives of one disk without host drives (one of the older disk format), "
     "a removable and a read-only drive, a RAID-5 array whose host drive covers half of it, a free disk",
     buildUnbuiltPreset},
    {"crowded", "one controller of firmware 2.36 whose host drives take every drive number: none is free",
     buildCrowdedPreset},
    {"fcscsi", "one of the maker's controllers of firmware 2.40: a Fibre Channel loop before two SCSI channels",
     buildFibreScsiPreset},
    {"degraded",
     "one controller of firmware 2.40 to repair: RAID-5 arrays failed (alarm on), in state 128, missing a member, "
     "missing a hot fix and rebuilding; mirrors missing a component and copying",
     buildDegradedPreset},
    {"hotfix",
     "one controller of firmware 2.40: a RAID-5 array missing its dedicated hot fix drive, larger free disks, a "
     "ready RAID-5 array",
     buildRepairHotFixPreset},
    {"cluster",
     "one controller of firmware 2.40 with the cluster features: a cluster drive other nodes use, one another node "
     "configures, a private local drive",
     buildClusterPreset},
    {"faultbus",
     "the modern controller's fault bus in every state: a swap counter above 99999, a SHELF fault, channel C "
     "switched on in the running block only, configured disks working and failed; a SAF-TE slot the enclosure placed",
     buildFaultBusPreset},
    {"clusterfc",
     "a cluster board of firmware 2.40 with a Fibre Channel loop and a SCSI channel: a cluster drive and a plain "
     "host drive",
     buildClusterFibrePreset},
    {"hosts",
     "two controllers of firmware 2.40 for the host drive screens: one with the cluster features and a host drive "
     "on every kind of drive (an array split in three, cluster drives of every access, another controller's "
     "private drive), one without them: a SAF-TE array with a failed and a pulled member, a mirror missing one",
     buildHostDrivesPreset},
    {"fibre", "one controller of firmware 2.40 with a Fibre Channel loop beside two SCSI channels", buildFibrePreset},
    {"disks",
     "one controller of firmware 2.36 with free disks of every kind: uninitialised, old format, write-protected, "
     "520-byte sectors, not ready",
     buildDisksPreset},
    {"diskinfo",
     "two controllers of firmware 2.42: disks of every S.M.A.R.T. state, last status, errors, defects and transfer "
     "setting, a SATA disk, a Fibre Channel disk on two paths; the second controller without disks",
     buildDiskInfoPreset},
    {"busy", "two controllers of firmware 2.42 on a manual clock: drives of every kind under load; an enclosure only",
     buildBusyPreset},
    {"devices",
     "two controllers of firmware 2.38 with a device of every kind: SCSI channels of six speed classes with disks "
     "clean, with defects, uninitialised, removable, old format, not ready, write-protected, of fixed write cache, "
     "without settings, with domain validation, in a drive, a fragment, of another controller's private drives, "
     "tapes and a SAF-TE processor; two Fibre Channel loops with a dual-ported disk, and SATA",
     buildDevicesPreset},
    {"maintenance",
     "one controller of firmware 2.40 on a manual clock for the array drive menu: a RAID-5 array with damaged "
     "parity (the periodic tasks repair parity), a RAID-0 array to migrate, a RAID-5 array using half of its "
     "members, a mirror, a RAID-5 array in state 128 whose disks are back, free disks",
     buildMaintenancePreset},
    {"hostcreate",
     "one controller of firmware 2.36 for new host drives: three free disks under a SAF-TE enclosure whose slots "
     "are all unassigned, and a single-disk host drive",
     buildHostCreationPreset},
    {"nonbuild", "the hostcreate world in Non-Build mode: new parity arrays get no redundancy information",
     buildNonBuildPreset},
    {"lastnumber", "the hostcreate world whose single-disk host drive has the last number, 99",
     buildLastNumberPreset},
    {"autohotplug",
     "one controller of firmware 2.36 with a fault bus and no SAF-TE enclosure: five free disks, the last the "
     "smallest, and an enclosure on the fault bus not configured yet",
     buildAutoHotPlugPreset},
    {"legacyfree", "the firmware 1.18 controller with three free disks", buildLegacyFreePreset},
    {"standalone",
     "one controller of firmware 2.40 with the cluster features in no cluster: its cluster information reports "
     "none; a cluster channel with three free disks and one that is not with a free disk",
     buildStandalonePreset},
};
}  // namespace

// A default-constructed world, with no clock or controller set up. An unknown name gives the same
// contents in buildPreset, and only the preset name written there tells the two apart.
World buildEmptyPreset() { return World{}; }

// A view of the table itself, without a copy. It keeps the order of the rows, takes its length
// from the array and stays valid for the whole run of the program.
std::span<const PresetInfo> presetCatalog() { return kPresets; }

// Compares whole names and minds case: "hosts" finds its row, while "host" or "Hosts" finds none,
// although "hosts" and "hostcreate" both begin with "host".
const PresetInfo* findPreset(std::string_view name) {
    // The loop variable must stay a reference: its address is returned, and the address of a copy
    // would dangle once the loop moved on.
    for (const auto& p : kPresets)
        if (name == p.name) return &p;
    // Also the result for an empty name, since no row has one. Callers have to test for null
    // before using the row.
    return nullptr;
}

// Runs the builder anew on each call, so a caller that wants to keep the changes it made to a
// world must hold on to that world.
World buildPreset(std::string_view name) {
    const PresetInfo* p = findPreset(name);
    // An unknown name is not reported as an error: the caller gets a default world whose preset
    // name was never set here. A caller that must tell a mistyped name from "empty" can ask
    // findPreset first.
    if (!p) return World{};
    World w = p->build();
    // Set after the build because builders take no arguments and so are not told the name they
    // were found under. For "empty", this turns the default world into one that carries the name
    // "empty".
    w.preset = p->name;
    return w;
}

}  // namespace rqdxemu
