// The state file: created on first use, shared between processes, written
// only when something changed, and refused when damaged.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "model/state_json.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// These tests follow a world into the JSON state file and back. The Persistence tests open devices
// and run the control program on files in the test's own folder, and check that changes made
// elsewhere reach a device that is already open. The StateRules tests need no device: they pass
// text to worldFromJson, which either fills a World or returns false with a reason in its last
// argument.
class Persistence : public EmulatorTest {};

TEST_F(Persistence, FirstOpenCreatesTheDefaultState) {
    const std::string fresh = dir_ + "/fresh.json";
    {
        Device d(fresh);
        EXPECT_EQ(controllerCount(d), 2u);
    }
    World w;
    std::string error;
    ASSERT_TRUE(worldFromJson(readFile(fresh), w, error)) << error;
    EXPECT_EQ(w.preset, "default");
    EXPECT_EQ(w.controllers.size(), 2u);
}

// A mistyped path leaves nothing behind: no folder is made for it.
TEST_F(Persistence, AStateInAFolderThatIsNotThereIsRefused) {
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir_ + "/a/b/state.json", ENOENT}, {dir_ + "/plain/state.json", ENOTDIR}};
    // Puts a plain file where the second path needs a folder, which gives ENOTDIR instead of
    // ENOENT.
    std::ofstream(dir_ + "/plain") << "a file, not a folder";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared first, so that an errno left by an earlier call cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(deviceOpen(c.path.c_str(), 0), -1);
        EXPECT_EQ(errno, c.error);
        struct stat st {};
        // Cutting at the last slash gives the parent, for example dir_/a/b. In the second case
        // stat succeeds on the plain file, so S_ISDIR is needed to tell it from a folder.
        const bool folder = ::stat(c.path.substr(0, c.path.rfind('/')).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        EXPECT_FALSE(folder) << "no folder was made";
    }
}

TEST_F(Persistence, TheDescriptorIsARealClosableOne) {
    setPreset("single");
    const int fd = deviceOpen(state_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Close-on-exec keeps the descriptor from passing into programs that the process starts.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(deviceClose(fd), 0);
    // Asks the kernel directly, past the emulator. Nothing may open a file between the first close
    // and the last check, because the freed number could be handed out again and EBADF would not
    // come.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed for real";
    EXPECT_EQ(deviceClose(fd), -1);
    EXPECT_EQ(errno, EBADF);
    std::uint8_t word[4];
    EXPECT_EQ(deviceIoctl(fd, rqdx::kIoctlControllerCount, word), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Persistence, AChangeMadeInAChildProcessIsSeenByTheParent) {
    setPreset("default");
    Device d(state_);
    ASSERT_EQ(announceConfigMode(d, 1, 2, 1, 120, 0), 0);  // this process now holds the world in memory
    const pid_t child = ::fork();
    // The child opens its own Device on the same file. It leaves through _exit, so it does not run
    // the parent's test teardown or flush copied output buffers, and it reports its result in the
    // exit code because a failed expectation in the child would not reach the parent.
    if (child == 0) {
        Device own(state_);
        ::_exit(announceConfigMode(own, 1, 2, 0, 0, 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const ConfigModes modes = world().controllers[1].configModes;
    // One begin from the parent and one end from the child make 2; a parent still using its own
    // memory would see 1 and an active mode.
    EXPECT_EQ(modes.announcements, 2u);
    EXPECT_TRUE(modes.active.empty()) << "the child's end was applied to the parent's begin";
}

TEST_F(Persistence, TheControlProgramAndTheDeviceShareOneState) {
    setPreset("single");
    Device d(state_);
    EXPECT_EQ(controllerCount(d), 1u);
    ASSERT_EQ(runTool({"--state", state_, "init", "--preset", "default"}).exitCode, 0);
    EXPECT_EQ(controllerCount(d), 2u) << "the open device reads the new state";
    ASSERT_EQ(runTool({"--state", state_, "inject", "event", "--text", "hello"}).exitCode, 0);
    const World w = world();
    // init replaced the whole world, so the injected event is the only one in the log.
    ASSERT_EQ(w.eventLog.events.size(), 1u);
    EXPECT_EQ(w.eventLog.events[0].text, "hello");
}

TEST_F(Persistence, RequestsThatChangeNothingDoNotRewriteTheFile) {
    setPreset("default");
    Device d(state_);
    struct stat before {};
    ASSERT_EQ(::stat(state_.c_str(), &before), 0);
    std::uint8_t data[36];
    for (int i = 0; i < 50; ++i) ASSERT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).error, 0);
    EXPECT_EQ(controllerCount(d), 2u);
    struct stat after {};
    ASSERT_EQ(::stat(state_.c_str(), &after), 0);
    // A write puts a new file in place of the old one, so the inode number gives it away even when
    // the timestamps are too coarse to differ.
    EXPECT_EQ(before.st_ino, after.st_ino);
    ASSERT_EQ(announceConfigMode(d, 0, 1, 1, 120, 0), 0);
    ASSERT_EQ(::stat(state_.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "a change is written through a new file";
    EXPECT_FALSE(std::ifstream(state_ + ".tmp").good()) << "no temporary file is left";
}

TEST_F(Persistence, ADamagedStateFileIsRefusedAndKept) {
    { std::ofstream(state_) << "{ \"controllers\": [ "; }
    // Kept to show that the refused open leaves the damaged text as it was, neither repaired nor
    // replaced by a default state.
    const std::string damaged = readFile(state_);
    errno = 0;
    EXPECT_EQ(deviceOpen(state_.c_str(), 0), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(readFile(state_), damaged);
    const ToolRun show = runTool({"--state", state_, "show"});
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_NE(show.output.find(state_), std::string::npos) << show.output;
    // init must work although the present content cannot be parsed, since it is the way back from
    // a damaged file.
    ASSERT_EQ(runTool({"--state", state_, "init", "--preset", "single"}).exitCode, 0);
    Device d(state_);
    EXPECT_EQ(controllerCount(d), 1u);
}

TEST_F(Persistence, AStateFileWithoutNewerKeysLoadsWithDefaults) {
    // The address is 0x100000, whose low 16 bits are zero as the address rule demands; the keys
    // left out must come from defaults.
    const char* older = R"({"controllers": [{"name": "OLDER", "channels": [{"address": 1048576}]}]})";
    World w;
    std::string error;
    ASSERT_TRUE(worldFromJson(older, w, error)) << error;
    ASSERT_EQ(w.controllers.size(), 1u);
    EXPECT_EQ(w.controllers[0].name, "OLDER");
    EXPECT_EQ(w.controllers[0].channels[0].ownId, 7);
    EXPECT_EQ(w.driver.version, 0x0305u);
    EXPECT_EQ(w.clock.mode, ClockMode::real);
}

TEST(StateRules, EveryPresetKeepsTheRules) {
    for (const PresetInfo& p : presetCatalog()) {
        const World w = buildPreset(p.name);
        EXPECT_EQ(checkWorld(w), "") << p.name;
        World back;
        std::string error;
        ASSERT_TRUE(worldFromJson(worldToJson(w), back, error)) << p.name << ": " << error;
        // Comparing the two texts covers the written values at once: one that loading drops or
        // alters makes the second text differ.
        EXPECT_EQ(worldToJson(back), worldToJson(w)) << p.name;
    }
}

TEST(StateRules, BrokenWorldsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*breakIt)(World&);
        const char* reason;
    };
    // Each entry breaks one rule of a gate world, and the reason is a piece of the expected
    // message, so a refusal on other grounds does not count. Address 0x20000 has a clean low half
    // and is still refused, and 21 data bytes are one over the limit.
    const Case cases[] = {
        {"channel address with a low half", [](World& w) { w.controllers[0].channels[0].address |= 1; }, "address"},
        {"channel address like the fallback", [](World& w) { w.controllers[0].channels[0].address = 0x20000; },
         "address"},
        {"two channels on one address",
         [](World& w) { w.controllers[0].channels[1].address = w.controllers[0].channels[0].address; }, "twice"},
        {"device owned by no drive", [](World& w) { w.controllers[0].channels[1].devices[2].owner = 20; },
         "missing logical drive"},
        {"array numbered off its first member", [](World& w) { w.controllers[0].arrayDrives[0].number = 1; },
         "first member"},
        {"host drive over nothing", [](World& w) { w.controllers[0].hostDrives[0].drive = 30; }, "no drive"},
        {"short configuration block", [](World& w) { w.controllers[0].config1.bytes.resize(10); }, "380"},
        {"event with too much data",
         [](World& w) { w.eventLog.events.push_back(Event{}), w.eventLog.events[0].data.bytes.resize(21); },
         "20 data bytes"},
    };
    for (const auto& c : cases) {
        World w = buildPreset("gate");
        c.breakIt(w);
        World out;
        std::string error;
        // worldToJson writes the broken world as it is; the rules are applied when the text is
        // loaded.
        EXPECT_FALSE(worldFromJson(worldToJson(w), out, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST(StateRules, ValuesThatDoNotFitTheirFieldsAreRefused) {
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"({"controllers": [{"channels": [{"address": 1048576, "targets": 300}]}]})",
         "/controllers/0/channels/0/targets"},
        {R"({"driver": {"version": -1}})", "/driver/version"},
        {R"({"eventLog": {"capacity": 2.5}})", "/eventLog/capacity"},
        {R"({"trace": 1})", ""},
        {R"({"controllers": [{"channels": [{"devices": [{"state": "smoking"}]}]}]})", "smoking"},
        {R"({"controllers": [{"config1": "0g"}]})", "hexadecimal"},
    };
    for (const auto& c : cases) {
        World out;
        std::string error;
        EXPECT_FALSE(worldFromJson(c.text, out, error)) << c.text;
        // For numbers out of range the reason is the path of the value inside the document, so the
        // message has to say where the bad value sits.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
    }
    World out;
    std::string error;
    // An unknown key is skipped, unlike a known key with an unfit value, so a file with additional
    // keys still loads.
    EXPECT_TRUE(worldFromJson(R"({"someNewerKey": {"x": 1}, "driver": {"version": 773}})", out, error)) << error;
    EXPECT_EQ(out.driver.version, 773u);
}

}  // namespace
}  // namespace rqdxemu::test
