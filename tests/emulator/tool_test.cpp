// The control program, run as the operator runs it.
#include "model/events.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

class Tool : public EmulatorTest {
protected:
    ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--state", state_});
        return runTool(args);
    }
};

TEST_F(Tool, InitAndShowDescribeThePreset) {
    ASSERT_EQ(tool({"init", "--preset", "single"}).exitCode, 0);
    const ToolRun show = tool({"show"});
    EXPECT_EQ(show.exitCode, 0);
    for (const char* text :
         {"preset \"single\"", "Controller 0: RX-2120S", "channel 0: SCSI", "target  2", "free", "Events: 0"})
        EXPECT_NE(show.output.find(text), std::string::npos) << text << "\n" << show.output;
    const ToolRun presets = runTool({"presets"});
    for (const char* name : {"default", "single", "empty", "wide", "old"})
        EXPECT_NE(presets.output.find(name), std::string::npos) << name;
    const ToolRun unknown = tool({"init", "--preset", "huge"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.output.find("no preset \"huge\""), std::string::npos) << unknown.output;
}

TEST_F(Tool, MistakesInTheCommandLineAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"frobnicate"},
        {"show", "extra"},
        {"clock", "set"},
        {"clock", "set", "-5"},
        {"clock", "advance", "12x"},
        {"trace", "sideways"},
        {"fail-disk", "0", "0"},
        {"fail-disk", "0", "0", "300"},
        {"plug", "0", "0", "4", "--capacity"},
        {"plug", "0", "0", "4", "--vendor", "MUCH-TOO-LONG"},
        {"inject", "event", "--data", "00112233445566778899aabbccddeeff0011223344"},
        {"inject", "event", "--data", "0g"},
        {"fault", "add", "--ioctl", "0x4A05"},
        {"fault", "add", "--ioctl", "0x4A05", "--status", "2"},
        {"fault", "add", "--ioctl", "0x4A05", "--opcode", "4", "--errno", "5"},
        {"fault", "add", "--ioctl", "0x4A00", "--errno", "5", "--status", "2"},
        {"fault", "add", "--ioctl", "0x4A00", "--bogus"},
    };
    ASSERT_EQ(tool({"init"}).exitCode, 0);
    const std::string before = readFile(state_);
    for (const auto& args : cases) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "") << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("rqdxemu: ", 0), 0u) << "a message says what is wrong";
    }
    EXPECT_EQ(readFile(state_), before) << "nothing was changed";
}

TEST_F(Tool, FailDiskAndPlugChangeTheHardware) {
    ASSERT_EQ(tool({"init"}).exitCode, 0);
    ASSERT_EQ(tool({"fail-disk", "0", "0", "1"}).exitCode, 0);
    ASSERT_EQ(tool({"plug", "1", "3", "0", "--capacity", "1953525168", "--sector-size", "4096"}).exitCode, 0);
    const ToolRun refused = tool({"fail-disk", "0", "0", "9"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("no device"), std::string::npos) << refused.output;
    const World w = worldFromFile();
    EXPECT_EQ(w.controllers[0].arrayDrives[0].state, ArrayState::fail);
    ASSERT_EQ(w.controllers[1].hotPlug.arrivals.size(), 1u);
    EXPECT_EQ(w.controllers[1].hotPlug.arrivals[0].device.capacity, 1953525168u);
    EXPECT_EQ(w.controllers[1].hotPlug.arrivals[0].device.sectorSize, 4096u);
    EXPECT_NE(tool({"show"}).output.find("plugged in, not yet scanned: channel 3 target 0"), std::string::npos);
}

TEST_F(Tool, DiskChangesSayWhatTheyDid) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"fail-disk", "0", "0", "1"}, 0,
         "controller 0 channel 0 target 1: disk failed (logical drive 1, member of array drive 0)\n"},
        {{"plug", "0", "0", "1"}, 0,
         "controller 0 channel 0 target 1: failed disk taken out, new disk plugged in; the controller sees it when "
         "it next scans the target (logical drive 1, member of array drive 0)\n"},
        {{"pull", "0", "0", "2"}, 0, "controller 0 channel 0 target 2: disk pulled (logical drive 2, member of array drive 0)\n"},
        {{"pull", "0", "0", "3"}, 0,
         "controller 0 channel 0 target 3: disk pulled (logical drive 3, hot fix of array drive 0)\n"},
        {{"plug", "0", "0", "2"}, 0,
         "controller 0 channel 0 target 2: disk plugged in; the controller sees it when it next scans the target\n"},
        {{"pull", "0", "0", "2"}, 1, "rqdxemu: no device at channel 0 target 2\n"},
        {{"plug", "0", "0", "0"}, 1, "rqdxemu: a device already sits at that target\n"},
        {{"pull", "0", "0"}, 2, "rqdxemu: expected CTL CH TGT\n"},
    };
    ASSERT_EQ(tool({"init", "--preset", "default"}).exitCode, 0);
    for (const auto& c : cases) {
        const ToolRun run = tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << "\n" << run.output;
        EXPECT_EQ(run.output.substr(0, std::string(c.said).size()), c.said) << c.args[0] << " " << c.args.back();
    }
    const World w = worldFromFile();
    const Controller& ctl = w.controllers[0];
    EXPECT_EQ(findLogicalDrive(ctl, 2)->state, LogicalState::missing);
    EXPECT_EQ(findLogicalDrive(ctl, 3)->state, LogicalState::missing);
    EXPECT_EQ(ctl.hotPlug.arrivals.size(), 2u);
}

TEST_F(Tool, InjectedEventsCarryWhatWasGiven) {
    ASSERT_EQ(tool({"init", "--preset", "single"}).exitCode, 0);
    ASSERT_EQ(tool({"clock", "set", "5000"}).exitCode, 0);
    ASSERT_EQ(tool({"inject", "event", "--controller", "0", "--number", "43", "--severity", "0"}).exitCode, 0);
    ASSERT_EQ(tool({"inject", "event", "--source", "2", "--index", "14", "--data", "01 00 02 00"}).exitCode, 0);
    ASSERT_EQ(tool({"inject", "event", "--source", "3", "--index", "0", "--text", "Test"}).exitCode, 0);
    const World w = worldFromFile();
    ASSERT_EQ(w.eventLog.events.size(), 3u);
    const Event& numbered = w.eventLog.events[0];
    EXPECT_EQ(numbered.source, kSourceController);
    EXPECT_EQ(numbered.index, kIndexControllerEvents);
    EXPECT_EQ(le::get16(numbered.data.bytes.data(), eventdata::kNumber), 43);
    EXPECT_EQ(numbered.first, 5000);
    EXPECT_EQ(w.eventLog.events[1].data.bytes, (std::vector<std::uint8_t>{1, 0, 2, 0}));
    EXPECT_EQ(w.eventLog.events[1].source, 2);
    EXPECT_TRUE(w.eventLog.events[2].data.bytes.empty()) << "a text-only event";
    EXPECT_EQ(w.eventLog.events[2].text, "Test");
}

TEST_F(Tool, TheClockCanBeSetAdvancedAndMadeRealAgain) {
    ASSERT_EQ(tool({"init", "--preset", "empty"}).exitCode, 0);
    ASSERT_EQ(tool({"clock", "set", "100"}).exitCode, 0);
    ASSERT_EQ(tool({"clock", "advance", "0x10"}).exitCode, 0);
    EXPECT_EQ(tool({"clock"}).output, "manual 116\n");
    ASSERT_EQ(tool({"clock", "real"}).exitCode, 0);
    EXPECT_EQ(worldFromFile().clock.mode, ClockMode::real);
}

TEST_F(Tool, TheDriverSettingChoosesTheStateFile) {
    const std::string other = dir_ + "/other.json";
    ASSERT_EQ(tool({"init", "--preset", "empty"}).exitCode, 0);
    const ToolRun viaEnvironment = runTool({"--state", state_, "init", "--preset", "single"}, "RQDX_DRIVER=" + other);
    ASSERT_EQ(viaEnvironment.exitCode, 0) << viaEnvironment.output;
    EXPECT_NE(readFile(other).find("\"single\""), std::string::npos) << "RQDX_DRIVER wins over --state";
    EXPECT_NE(readFile(state_).find("\"empty\""), std::string::npos);
    const ToolRun real = runTool({"show"}, "RQDX_DRIVER=real");
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_NE(real.output.find("nothing to control"), std::string::npos) << real.output;
}

TEST_F(Tool, StrictModeAndFibreNotReadyAreSetAndShown) {
    ASSERT_EQ(tool({"init"}).exitCode, 0);
    ASSERT_EQ(tool({"strict", "1", "on"}).exitCode, 0);
    ASSERT_EQ(tool({"fibre-not-ready", "0", "3"}).exitCode, 0);
    World w = worldFromFile();
    EXPECT_FALSE(w.controllers[0].locks.strict);
    EXPECT_TRUE(w.controllers[1].locks.strict);
    EXPECT_EQ(w.controllers[0].hotPlug.fibreNotReady, 3u);
    const ToolRun show = tool({"show"});
    EXPECT_NE(show.output.find("strict: drive changes while no maintenance lock is held are refused"), std::string::npos)
        << show.output;
    EXPECT_NE(show.output.find("the next 3 hot-plug preparations answer not ready"), std::string::npos);

    ASSERT_EQ(tool({"strict", "1", "off"}).exitCode, 0);
    ASSERT_EQ(tool({"fibre-not-ready", "0", "0"}).exitCode, 0);
    w = worldFromFile();
    EXPECT_FALSE(w.controllers[1].locks.strict);
    EXPECT_EQ(w.controllers[0].hotPlug.fibreNotReady, 0u);
}

TEST_F(Tool, SettingsSwitchMistakesChangeNothing) {
    const std::vector<std::vector<std::string>> usage = {
        {"strict", "0"}, {"strict", "0", "maybe"}, {"strict", "x", "on"},
        {"fibre-not-ready", "0"}, {"fibre-not-ready", "0", "-1"}, {"fibre-not-ready", "0", "5000000000"},
    };
    ASSERT_EQ(tool({"init"}).exitCode, 0);
    const std::string before = readFile(state_);
    for (const auto& args : usage) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args[1] << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("rqdxemu: ", 0), 0u);
    }
    const ToolRun missing = tool({"strict", "9", "on"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("no controller 9"), std::string::npos) << missing.output;
    EXPECT_EQ(readFile(state_), before);
}

}  // namespace
}  // namespace rqdxemu::test
