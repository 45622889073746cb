// The requests a controller refresh sends, in order, for every preset:
// each golden file holds, per controller, the trace lines of the emulated
// driver and the error word the object was left with.
//
// After a deliberate change of the refresh or of a preset the goldens are
// written anew with REFRESH_UPDATE_GOLDENS=1 in the environment; review the
// difference before committing it.
#include "emulated_driver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string GoldenPath(const char* preset) { return std::string(REFRESH_GOLDENS) + "/" + preset + ".trace"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.is_open()) << "no golden " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The refresh of every controller of the installed world, as the scan
// constructs them.
std::string TraceOfRefresh(std::size_t controllers) {
    std::string out;
    emulated::TakeTrace();
    for (std::size_t n = 0; n < controllers; ++n) {
        const CController c(static_cast<int>(n), 0, HostInfoBlock());
        out += "# controller " + std::to_string(n) + "\n";
        for (const std::string& line : emulated::TakeTrace()) out += line + "\n";
        char result[64];
        std::snprintf(result, sizeof result, "# error 0x%08X number %d\n", c.GetError(), c.GetNumber());
        out += result;
    }
    return out;
}

class RefreshTrace : public emulated::Test {};

TEST_F(RefreshTrace, EveryPresetAsksInTheRefreshOrder) {
    const char* const presets[] = {"default", "gate", "single", "empty", "wide", "old", "legacy", "modern", "sata"};
    const bool update = std::getenv("REFRESH_UPDATE_GOLDENS") != nullptr;
    for (const char* preset : presets) {
        const rqdxemu::World world = emulated::Preset(preset);
        emulated::Install(world);
        const std::string trace = TraceOfRefresh(world.controllers.size());
        if (update) {
            std::ofstream(GoldenPath(preset)) << trace;
            continue;
        }
        EXPECT_EQ(trace, ReadFile(GoldenPath(preset))) << preset;
    }
}

}  // namespace
