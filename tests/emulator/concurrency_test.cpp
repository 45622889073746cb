// Processes that use the emulated controller at the same time lose none of
// each other's changes.
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "test_support.h"

namespace rqdxemu::test {
namespace {

class Concurrency : public EmulatorTest {};

// Runs body in n child processes at once and expects each to exit with 0.
template <class Body>
void inChildren(int n, Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body(i));
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST_F(Concurrency, TwoProcessesAnnouncingAtOnceLoseNothing) {
    setPreset("wide");
    // The parent uses the device first, so the children inherit its open
    // lock file and must still exclude each other.
    Device parent(state_);
    ASSERT_EQ(announceConfigMode(parent, 0, 1, 1, 120, 0), 0);
    constexpr int kEach = 100;
    inChildren(2, [&](int which) {
        Device d(state_);
        for (int i = 0; i < kEach; ++i)
            if (announceConfigMode(d, 0, static_cast<std::uint8_t>(2 + which), 1, 120, static_cast<std::uint16_t>(i)) !=
                0)
                return 1;
        return 0;
    });
    EXPECT_EQ(world().controllers[0].configModes.announcements, 1u + 2 * kEach);
    EXPECT_EQ(worldFromFile().controllers[0].configModes.announcements, 1u + 2 * kEach);
}

TEST_F(Concurrency, TwoControlProgramsInjectingEventsLoseNothing) {
    setPreset("single");
    constexpr int kEach = 25;
    inChildren(2, [&](int which) {
        for (int i = 0; i < kEach; ++i) {
            // Distinct texts, so that no event counts as a repeat of another.
            const std::string text = "event " + std::to_string(which) + "/" + std::to_string(i);
            if (runTool({"--state", state_, "inject", "event", "--text", text}).exitCode != 0) return 1;
        }
        return 0;
    });
    const World w = worldFromFile();
    EXPECT_EQ(w.eventLog.events.size(), 2u * kEach);
    EXPECT_EQ(w.eventLog.nextId, 2u * kEach + 1);
}

}  // namespace
}  // namespace rqdxemu::test
