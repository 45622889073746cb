#include "presets/presets.h"

namespace rqdxemu {

namespace {
constexpr PresetInfo kPresets[] = {
    {"default", "two controllers: SCSI with a RAID-5 array, a mirror and free disks; SATA with wide firmware",
     buildDefaultPreset},
    {"single", "one controller, one SCSI channel, three free disks", buildSinglePreset},
    {"empty", "a driver without controllers", buildEmptyPreset},
    {"wide", "one SATA controller whose firmware exchanges the wide drive lists", buildWidePreset},
    {"old", "one controller of parameter version 262 (the oldest record layouts)", buildOldPreset},
};
}  // namespace

World buildEmptyPreset() { return World{}; }

std::span<const PresetInfo> presetCatalog() { return kPresets; }

const PresetInfo* findPreset(std::string_view name) {
    for (const auto& p : kPresets)
        if (name == p.name) return &p;
    return nullptr;
}

World buildPreset(std::string_view name) {
    const PresetInfo* p = findPreset(name);
    if (!p) return World{};
    World w = p->build();
    w.preset = p->name;
    return w;
}

}  // namespace rqdxemu
