// Named starting worlds. Each preset is built by code in a file of its own
// from the shared builders; the catalogue lists them.
#pragma once

#include <span>
#include <string_view>

#include "model/world.h"

namespace rqdxemu {

struct PresetInfo {
    const char* name;
    const char* summary;
    World (*build)();
};

std::span<const PresetInfo> presetCatalog();
const PresetInfo* findPreset(std::string_view name);
// The named preset's world; an unknown name gives a world without controllers.
World buildPreset(std::string_view name);

World buildDefaultPreset();
World buildGatePreset();
World buildSinglePreset();
World buildEmptyPreset();
World buildWidePreset();
World buildOldPreset();
World buildLegacyPreset();
World buildModernPreset();
World buildSataPreset();
World buildEnclosuresPreset();
World buildBuildingPreset();
World buildUnbuiltPreset();
World buildCrowdedPreset();
World buildFibreScsiPreset();
World buildClusterPreset();
World buildFaultBusPreset();
World buildClusterFibrePreset();
World buildHostDrivesPreset();
World buildDegradedPreset();
World buildRepairHotFixPreset();
World buildFibrePreset();
World buildDisksPreset();
World buildDiskInfoPreset();
World buildBusyPreset();
World buildDevicesPreset();
World buildMaintenancePreset();
World buildHostCreationPreset();
World buildNonBuildPreset();
World buildLastNumberPreset();
World buildAutoHotPlugPreset();
World buildLegacyFreePreset();
World buildStandalonePreset();

}  // namespace rqdxemu
