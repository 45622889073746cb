// Every message id the console's code names must be in the table: a missing
// one would show "???" to the operator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "messages.h"

namespace {

bool InTable(const std::string& id) {
    for (int i = 0; i < kMessageCount; ++i) {
        if (std::string(Messages[i]).rfind(id + ",", 0) == 0) return true;
    }
    return false;
}

}  // namespace

TEST(MessageIds, EveryIdTheConsoleNamesIsInTheTable) {
    const std::regex quotedId("\"(M[0-9]{4})\"");
    std::set<std::string> named;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(MARDUNE_SOURCE_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator m(source.begin(), source.end(), quotedId), end; m != end; ++m) {
            const std::string id = (*m)[1];
            named.insert(id);
            EXPECT_TRUE(InTable(id)) << id << " in " << entry.path().filename();
        }
    }
    EXPECT_GT(files, 0);
    // The error display alone names these; finding them shows the search works.
    for (const char* id : {"M4003", "M4004", "M4005", "M4064", "M5025"}) EXPECT_EQ(named.count(id), 1u) << id;
}
