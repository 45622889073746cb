// The control program's `set` and `enclosure` commands and the settings
// lines of `show`.
#include "test_support.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/config_block.h>

namespace rqdxemu::test {
namespace {

// Runs the control program as a separate process on the fixture's state file; the tests then read
// the file or the program's output to see what the command did.
class ToolSettings : public EmulatorTest {
protected:
    ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--state", state_});
        return runTool(args);
    }
};

TEST_F(ToolSettings, SetChangesWhatTheControllerReportsOfItself) {
    ASSERT_EQ(tool({"init", "--preset", "modern"}).exitCode, 0);
    // Seven settings in one command, with numbers accepted in hexadecimal (0x1C0) as well as
    // decimal (11).
    const ToolRun run = tool({"set", "0", "firmware=2.38.04", "build=0x1C0", "block-version=0x50000",
                              "bus-code=0xFD", "board-id=0x202", "channel1-type=fibre", "channel0-bus=11"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const World w = worldFromFile();
    const Controller& c = w.controllers[0];
    // The major and minor numbers take one byte each and the last part the low 16 bits: 2 is 0x02,
    // 38 is 0x26 and 04 is 0x0004, together 0x02260004. The level is the upper half, 0x0226.
    EXPECT_EQ(c.firmware.version, 0x02260004u);
    EXPECT_EQ(c.firmware.level, 0x0226) << "the level follows the version";
    EXPECT_EQ(c.firmware.build, 0x1C0u);
    EXPECT_EQ(c.bus.code, 0xFD);
    EXPECT_EQ(c.hardware.boardCode, 0x202u);
    EXPECT_EQ(c.channels[1].type, kChannelFibre);
    EXPECT_EQ(c.channels[0].busType, 11);
    // The block version has to reach both configuration blocks. The size is asserted first because
    // the reads below index straight into the bytes.
    for (const Bytes* block : {&c.config1, &c.config2}) {
        ASSERT_EQ(block->bytes.size(), rqdx::configblock::kSize);
        EXPECT_EQ(le::get32(block->bytes.data(), rqdx::configblock::kVersion), 0x50000u);
        // The board terminates its channels itself.
        for (std::size_t n = 0; n < c.channels.size(); ++n) EXPECT_EQ(block->bytes[36 + n], 0) << "channel " << n;
    }
}

TEST_F(ToolSettings, ASettingThatCannotBeTakenChangesNothing) {
    ASSERT_EQ(tool({"init", "--preset", "modern"}).exitCode, 0);
    // Kept as text and not as a parsed world, so any rewrite that alters even one byte of the file
    // is noticed.
    const std::string before = readFile(state_);
    // Each row breaks one rule: a version needs three parts, a minor number or a bus code of 256
    // does not fit its byte, and channel 9 and controller 3 do not exist. In the row with build=5
    // and board-id=x the first setting is good, so it shows that settings are checked together
    // before any is kept.
    const std::vector<std::vector<std::string>> refused = {
        {"set", "0", "firmware=2.38"},          {"set", "0", "firmware=2.256.0"},   {"set", "0", "build=-1"},
        {"set", "0", "bus-code=256"},           {"set", "0", "channel9-type=scsi"}, {"set", "0", "channel0-type=ide"},
        {"set", "0", "channelx-bus=1"},         {"set", "0", "colour=blue"},        {"set", "0", "firmware"},
        {"set", "0", "build=5", "board-id=x"},  {"set", "3", "build=5"},
    };
    for (const auto& args : refused) {
        const ToolRun run = tool(args);
        EXPECT_EQ(run.exitCode, 1) << args.back() << "\n" << run.output;
        // rfind with position 0 matches only at the very start, so the message must begin with the
        // program's name.
        EXPECT_EQ(run.output.rfind("rqdxemu: ", 0), 0u) << run.output;
    }
    // A command missing its controller or settings, or with a controller that is not a number, is
    // a usage error and exits with 2. A well-formed command whose setting is refused exits with 1.
    for (const auto& args : std::vector<std::vector<std::string>>{{"set"}, {"set", "0"}, {"set", "x", "build=1"}})
        EXPECT_EQ(tool(args).exitCode, 2) << args.size();
    EXPECT_EQ(readFile(state_), before) << "the build of a refused pair was not kept";
}

TEST_F(ToolSettings, ShowPrintsTheSettingsTheConsoleChanges) {
    ASSERT_EQ(tool({"init", "--preset", "modern"}).exitCode, 0);
    const ToolRun show = tool({"show"});
    ASSERT_EQ(show.exitCode, 0);
    // Each text may stand anywhere in the output, so the order of the lines is not checked.
    // Entries that end in a newline also fix the end of their line; the others fix only its
    // beginning, and more may follow.
    for (const char* line : {
             "    settings: alarm on, cache on, delayed write on, Non-Build mode off, board id 0x27\n",
             // BIOS on, own ID 7 with termination on, termination settable, two bytes in each list.
             "    block 1 (stored): [12-21] 01 00 00 00 87 87 87 00 00 00 [36-41] 01 01 01 00 00 00 [100-103] 00 02 00 00"
             " [364-366] 02 00 00\n",
             "    block 2 (running): [12-21] 01 00 00 00 87 87 87",
             "    cache set 1: DO_EVENT_HIT=0 READ_AHEAD=1 ADD_FLUSH_PROCS=1 USE_XOR_ENGINE=1 NUM_SETS=4 BLOCK_SIZE=16",
             "    active cache set 0; log word 0, 0 service message(s)\n",
         })
        EXPECT_NE(show.output.find(line), std::string::npos) << line << "\n" << show.output;
    // A second init replaces the state in the same file, so the next show describes the legacy
    // preset, whose controller does not offer Non-Build mode.
    const ToolRun legacy = tool({"init", "--preset", "legacy"});
    ASSERT_EQ(legacy.exitCode, 0);
    EXPECT_NE(tool({"show"}).output.find("Non-Build mode off (not offered)"), std::string::npos);
}

TEST_F(ToolSettings, EnclosureChangesWhatAnIntelligentEnclosureReports) {
    ASSERT_EQ(tool({"init", "--preset", "enclosures"}).exitCode, 0);
    // Controller 0, channel 0, target 6, with all four kinds of change in one command. Fans and
    // supplies are given as INDEX=STATE, counted from 0.
    const ToolRun run =
        tool({"enclosure", "0", "0", "6", "--fan", "7=1", "--supply", "1=17", "--alarm", "on", "--door", "locked"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const World w = worldFromFile();
    const Enclosure* bay = nullptr;
    // Found by channel and target, so the test does not depend on the order of the list. The
    // pointer leads into w, which must outlive it.
    for (const Enclosure& e : w.controllers[0].enclosures)
        if (e.channel == 0 && e.target == 6) bay = &e;
    ASSERT_NE(bay, nullptr);
    // Eight fans make 7 the last valid index. This is asserted before the states are read, since
    // indexing past the end is undefined.
    ASSERT_EQ(bay->fanStates.size(), 8u);
    EXPECT_EQ(bay->fanStates[7], 1);
    EXPECT_EQ(bay->fanStates[6], 1) << "the other fans stay";
    EXPECT_EQ(bay->supplyStates[1], 17);
    EXPECT_TRUE(bay->alarm);
    EXPECT_TRUE(bay->doorLocked);
    EXPECT_NE(tool({"show"}).output.find("alarm on, door locked"), std::string::npos);
}

TEST_F(ToolSettings, AnEnclosureChangeThatCannotBeTakenChangesNothing) {
    ASSERT_EQ(tool({"init", "--preset", "enclosures"}).exitCode, 0);
    // Compared once after all the commands: as they share one file, a change kept by any of them
    // would still show at the end.
    const std::string before = readFile(state_);
    const std::vector<std::vector<std::string>> refused = {
        {"enclosure", "0", "0", "6", "--fan", "8=1"},          // the enclosure has eight fans
        {"enclosure", "0", "0", "6", "--supply", "2=0"},       // and two supplies
        {"enclosure", "0", "1", "5", "--alarm", "on"},         // the shelf has no alarm
        {"enclosure", "0", "1", "5", "--door", "locked"},      // nor a door lock
        {"enclosure", "0", "2", "0", "--fan", "0=1"},          // a non-intelligent enclosure reports nothing
        {"enclosure", "0", "0", "5", "--fan", "0=1"},          // no enclosure there
        {"enclosure", "1", "0", "6", "--fan", "0=1"},          // no controller 1
        {"enclosure", "0", "0", "6", "--fan", "1=256"},        // a state is a byte
        {"enclosure", "0", "0", "6", "--fan", "x=1"},          // an index is a number
        {"enclosure", "0", "0", "6", "--alarm", "loud"},
        {"enclosure", "0", "0", "6", "--door", "open"},
        {"enclosure", "0", "0", "6"},
        {"enclosure", "0", "0", "6", "--fan", "0=1", "--supply", "5=0"},  // one part refused: none kept
    };
    for (const auto& args : refused) {
        const ToolRun run = tool(args);
        // Any exit code but 0 will do, because the rows mix malformed arguments with well-formed
        // requests that the enclosure cannot take.
        EXPECT_NE(run.exitCode, 0) << args.back() << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("rqdxemu: ", 0), 0u) << run.output;
    }
    EXPECT_EQ(readFile(state_), before);
}

}  // namespace
}  // namespace rqdxemu::test
