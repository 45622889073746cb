// Whole reports of emulated presets, byte for byte: written to a file and
// through the line callback. The date is pinned, the host fixed and the
// emulated clock stands still, so a report reads the same everywhere.
//
// After a deliberate change of the report or of a preset the goldens are
// written anew with SAVEINFO_UPDATE_GOLDENS=1 in the environment; review
// the difference before committing it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <common/cp437_text.h>

#include "saveinfo_world.h"

namespace {

std::string GoldenPath(const char* preset) { return std::string(SAVEINFO_GOLDENS) + "/" + preset + ".txt"; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.is_open()) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The preset with a message log long enough for several blocks.
rqdxemu::World PresetWithLog(const char* name) {
    rqdxemu::World world = emulated::Preset(name);
    saveinfo::AddMessages(world, 60);
    return world;
}

class Golden : public saveinfo::Test, public ::testing::WithParamInterface<const char*> {};

TEST_P(Golden, FileReportMatchesItsGolden) {
    Read(PresetWithLog(GetParam()));
    char dir[] = "/tmp/saveinfo-golden-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/saveinfo.txt";
    ASSERT_TRUE(controller_.SaveInformation(file.c_str(), "Save Information", nullptr))
        << std::hex << controller_.GetError();
    EXPECT_EQ(controller_.GetError(), 0u);
    const std::string text = ReadFile(file);
    std::remove(file.c_str());
    rmdir(dir);
    if (std::getenv("SAVEINFO_UPDATE_GOLDENS")) {
        std::ofstream(GoldenPath(GetParam()), std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, ReadFile(GoldenPath(GetParam())));
}

// The console's on-screen view gets the same lines, without newlines, cut
// at 80 columns where a key/value line would be longer, and in the screen's
// code page (the file has them in UTF-8).
TEST_P(Golden, CallbackReportIsTheFileReportLineByLine) {
    Read(PresetWithLog(GetParam()));
    bool ok = false;
    const std::vector<std::string> lines = Report(&ok);
    ASSERT_TRUE(ok);
    std::istringstream golden(ReadFile(GoldenPath(GetParam())));
    std::vector<std::string> expected;
    for (std::string line; std::getline(golden, line);) expected.push_back(line);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = cp437::ToUtf8(lines[i].data(), lines[i].size());
        EXPECT_LE(lines[i].size(), std::max<std::size_t>(80, expected[i].size())) << i;
        EXPECT_EQ(line, expected[i].substr(0, line.size())) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Presets, Golden, ::testing::Values("default", "gate", "sata", "modern"));

}  // namespace
