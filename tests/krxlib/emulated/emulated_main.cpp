// Every test of this program talks to an emulated controller whose state
// lives in a private temporary directory.
#include "emulated_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string g_dir;
}

const std::string& emulatedStateFile() {
    static const std::string file = g_dir + "/state.json";
    return file;
}

int runEmulatorTool(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(RQDXEMU_TOOL));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(RQDXEMU_TOOL, argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int main(int argc, char** argv) {
    char dir[] = "/tmp/krxemu.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    g_dir = dir;
    // Death tests re-run this program; they must see the same state file.
    if (const char* inherited = std::getenv("KRX_TEST_STATE_DIR")) {
        std::filesystem::remove_all(g_dir);
        g_dir = inherited;
    } else {
        setenv("KRX_TEST_STATE_DIR", dir, 1);
    }
    setenv("RQDX_DRIVER", emulatedStateFile().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (g_dir == dir) std::filesystem::remove_all(g_dir);
    return result;
}
