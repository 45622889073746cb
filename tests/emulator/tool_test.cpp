// The control program, run as the operator runs it.
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "model/events.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// Runs the control program on the fixture's state file and checks its exit code, the text it
// prints and the world it leaves in the file. The tool() helper names that file for the program,
// so successive calls in one test act on the same world and their order matters: init or
// setWorld() has to come before a command that needs a world. Exit code 0 means done, 1 a
// well-formed command that was refused, and 2 a mistake in the command line. Tests call runTool()
// directly where they need no state, another path or an environment setting.
class Tool : public EmulatorTest {
protected:
    // The argument list is taken by value because the option pair is inserted into it. The pair
    // goes in front of the command word, so {"show"} runs as --state, the path, show.
    ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--state", state_});
        return runTool(args);
    }
};

TEST_F(Tool, InitAndShowDescribeThePreset) {
    // ASSERT rather than EXPECT: without a state file the show below would fail for a reason that
    // has nothing to do with its text.
    ASSERT_EQ(tool({"init", "--preset", "single"}).exitCode, 0);
    const ToolRun show = tool({"show"});
    EXPECT_EQ(show.exitCode, 0);
    // Each text is searched for on its own, so neither order nor neighbours are checked. Target
    // numbers are padded to two places, which is why "target  2" has two spaces here while the
    // fibre preset further down shows "target 33" with one.
    for (const char* text :
         {"preset \"single\"", "Controller 0: RX-2120S", "channel 0: SCSI", "target  2", "free", "Events: 0"})
        EXPECT_NE(show.output.find(text), std::string::npos) << text << "\n" << show.output;
    const ToolRun presets = runTool({"presets"});
    for (const char* name : {"default", "single", "empty", "wide", "old"})
        EXPECT_NE(presets.output.find(name), std::string::npos) << name;
    // The command line is well formed and only the name is unknown, so this is a refusal with exit
    // code 1, not a usage error with 2.
    const ToolRun unknown = tool({"init", "--preset", "huge"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.output.find("no preset \"huge\""), std::string::npos) << unknown.output;
}

TEST_F(Tool, MistakesInTheCommandLineAreUsageErrors) {
    // Some cases turn on a limit or a combination. "12x" has a valid number in front but text
    // after it; 300 does not fit in a byte; the long --data string is 21 bytes and "0g" is not
    // hexadecimal. A fault on 0x4A05 needs an outcome and takes neither --status nor --opcode, and
    // one on 0x4A00 takes --errno or --status but not both.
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
    // Taken after init, so the comparison at the end covers the complete file and shows a change
    // in any part of the world, not just in the part a command is about.
    const std::string before = readFile(state_);
    for (const auto& args : cases) {
        const ToolRun run = tool(args);
        // The first case is a single word, so args[1] may be read only after the size check.
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "") << "\n" << run.output;
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix test; the same idiom is used for line starts further down.
        EXPECT_EQ(run.output.rfind("rqdxemu: ", 0), 0u) << "a message says what is wrong";
    }
    EXPECT_EQ(readFile(state_), before) << "nothing was changed";
}

TEST_F(Tool, FailDiskAndPlugChangeTheHardware) {
    ASSERT_EQ(tool({"init"}).exitCode, 0);
    ASSERT_EQ(tool({"fail-disk", "0", "0", "1"}).exitCode, 0);
    // Controller 1, channel 3, target 0. The disk goes into the controller's list of arrivals and
    // becomes a device only when the controller scans the target, so the checks below look in
    // hotPlug.arrivals and not among the channel's devices.
    ASSERT_EQ(tool({"plug", "1", "3", "0", "--capacity", "1953525168", "--sector-size", "4096"}).exitCode, 0);
    // Target 9 is a valid number with nothing behind it, so the answer is exit code 1; compare
    // target 300 in the usage cases, which is rejected while the arguments are read.
    const ToolRun refused = tool({"fail-disk", "0", "0", "9"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("no device"), std::string::npos) << refused.output;
    const World w = worldFromFile();
    // One lost member is enough to take the RAID-5 array from ready to fail, although its data can
    // still be worked out from the other two.
    EXPECT_EQ(w.controllers[0].arrayDrives[0].state, ArrayState::fail);
    // The size must be asserted before the element is used, because the lines below index the list
    // without a check.
    ASSERT_EQ(w.controllers[1].hotPlug.arrivals.size(), 1u);
    EXPECT_EQ(w.controllers[1].hotPlug.arrivals[0].device.capacity, 1953525168u);
    EXPECT_EQ(w.controllers[1].hotPlug.arrivals[0].device.sectorSize, 4096u);
    EXPECT_NE(tool({"show"}).output.find("plugged in, not yet scanned: channel 3 target 0"), std::string::npos);
}

TEST_F(Tool, DiskChangesSayWhatTheyDid) {
    // The rows run in order on one world, and later rows rely on earlier ones. Target 1 must have
    // failed before plugging there counts as a replacement, and target 2 must be pulled before a
    // new disk fits. The second pull of target 2 is refused because the disk plugged in just
    // before is still only an arrival, not a device. Target 0 still has its disk, so plugging
    // there is refused as well.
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
        // Only the start of the output is compared, so the program may print more after the
        // expected sentence. Output shorter than the sentence still fails, since substr then
        // returns just what is there.
        EXPECT_EQ(run.output.substr(0, std::string(c.said).size()), c.said) << c.args[0] << " " << c.args.back();
    }
    const World w = worldFromFile();
    const Controller& ctl = w.controllers[0];
    // Plugging a new disk into target 2 does not bring logical drive 2 back: it stays missing, as
    // does drive 3, whose slot was left empty.
    EXPECT_EQ(findLogicalDrive(ctl, 2)->state, LogicalState::missing);
    EXPECT_EQ(findLogicalDrive(ctl, 3)->state, LogicalState::missing);
    // The arrivals are the disks for targets 1 and 2; the refused plug at target 0 adds none.
    EXPECT_EQ(ctl.hotPlug.arrivals.size(), 2u);
}

TEST_F(Tool, InjectedEventsCarryWhatWasGiven) {
    ASSERT_EQ(tool({"init", "--preset", "single"}).exitCode, 0);
    // A set clock stands still, so the first and last times of the events are exactly 5000 and the
    // printed lines can be compared whole.
    ASSERT_EQ(tool({"clock", "set", "5000"}).exitCode, 0);
    // The short form: --number names a controller event, and the program supplies the source and
    // index itself. The number is stored in the event data as a 16-bit little-endian value, which
    // is read back below.
    ASSERT_EQ(tool({"inject", "event", "--controller", "0", "--number", "43", "--severity", "0"}).exitCode, 0);
    // The general form gives source, index and raw bytes. The spaces between the hexadecimal pairs
    // are part of one argument and are skipped. This is the second event in the log, hence "#2" in
    // the output.
    const ToolRun data = tool({"inject", "event", "--source", "2", "--index", "14", "--data", "01 00 02 00"});
    ASSERT_EQ(data.exitCode, 0);
    EXPECT_EQ(data.output, "event raised: #2 source 2 index 14 count 1 first 5000 last 5000: data 01 00 02 00\n");
    const ToolRun text = tool({"inject", "event", "--source", "3", "--index", "0", "--text", "Test"});
    ASSERT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.output, "event raised: #3 source 3 index 0 count 1 first 5000 last 5000: text \"Test\"\n");
    const World w = worldFromFile();
    // The log keeps the order of raising, so positions 0, 1 and 2 hold the numbered, the data and
    // the text event.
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
    // Numbers may be given in hexadecimal: 0x10 is 16, and 100 + 16 gives the 116 expected below.
    // The result is exact because a manual clock does not move between two runs of the program.
    ASSERT_EQ(tool({"clock", "advance", "0x10"}).exitCode, 0);
    EXPECT_EQ(tool({"clock"}).output, "manual 116\n");
    ASSERT_EQ(tool({"clock", "real"}).exitCode, 0);
    EXPECT_EQ(worldFromFile().clock.mode, ClockMode::real);
}

TEST_F(Tool, TheDriverSettingChoosesTheStateFile) {
    const std::string other = dir_ + "/other.json";
    ASSERT_EQ(tool({"init", "--preset", "empty"}).exitCode, 0);
    // Both a --state path and the environment setting are given, and they name different files.
    // The first init wrote "empty" to state_, so finding "single" in the other file and "empty"
    // still in state_ shows which one was used.
    const ToolRun viaEnvironment = runTool({"--state", state_, "init", "--preset", "single"}, "RQDX_DRIVER=" + other);
    ASSERT_EQ(viaEnvironment.exitCode, 0) << viaEnvironment.output;
    EXPECT_NE(readFile(other).find("\"single\""), std::string::npos) << "RQDX_DRIVER wins over --state";
    EXPECT_NE(readFile(state_).find("\"empty\""), std::string::npos);
    // The value "real" is not taken as a path: it selects the real driver, where the control
    // program has no emulated world to act on and exits with 1.
    const ToolRun real = runTool({"show"}, "RQDX_DRIVER=real");
    EXPECT_EQ(real.exitCode, 1);
    EXPECT_NE(real.output.find("nothing to control"), std::string::npos) << real.output;
}

TEST_F(Tool, StrictModeAndFibreNotReadyAreSetAndShown) {
    ASSERT_EQ(tool({"init"}).exitCode, 0);
    // Strict mode belongs to one controller. It is switched on for controller 1 only, and the
    // check that controller 0 stays off catches a setting applied to the wrong one or to both.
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

    // Each setting is taken back by the same command: "off" ends strict mode, and a count of 0
    // cancels the not-ready answers still outstanding.
    ASSERT_EQ(tool({"strict", "1", "off"}).exitCode, 0);
    ASSERT_EQ(tool({"fibre-not-ready", "0", "0"}).exitCode, 0);
    // The world has to be read again, since w is a copy from before these two commands.
    w = worldFromFile();
    EXPECT_FALSE(w.controllers[1].locks.strict);
    EXPECT_EQ(w.controllers[0].hotPlug.fibreNotReady, 0u);
}

TEST_F(Tool, SettingsSwitchMistakesChangeNothing) {
    // The first row gives a missing value, a word that is neither on nor off, and a controller
    // that is not a number. The second gives a missing count, a negative one, and 5000000000,
    // which is above 4294967295, the largest unsigned 32-bit value.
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
    // Controller 9 is a proper number, so the mistake shows only against the world: exit code 1,
    // with the file still untouched.
    const ToolRun missing = tool({"strict", "9", "on"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("no controller 9"), std::string::npos) << missing.output;
    EXPECT_EQ(readFile(state_), before);
}

TEST_F(Tool, HelpIsAskedForInEveryUsualWay) {
    const ToolRun help = runTool({"help"});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("usage: rqdxemu", 0), 0u) << help.output;
    // The two spaces in front tie the match to an indented entry in the command list, so a word
    // used in running text does not count.
    for (const char* command : {"init", "presets", "show", "fail-disk", "pull", "plug", "inject", "fault"})
        EXPECT_NE(help.output.find(std::string("  ") + command), std::string::npos) << command;
    for (const char* asked : {"-h", "--help"}) {
        const ToolRun run = runTool({asked});
        EXPECT_EQ(run.exitCode, 0) << asked;
        EXPECT_EQ(run.output, help.output) << asked;
    }
    // Running without a command prints the same help but exits with 2, so a script that forgot the
    // command does not take it for success.
    const ToolRun nothing = runTool({});
    EXPECT_EQ(nothing.exitCode, 2) << "no command is a usage error";
    EXPECT_EQ(nothing.output, help.output);
}

// One line per preset, in the catalogue's order, each with what it is for;
// those whose clock stands still say so.
TEST_F(Tool, PresetsListEveryWorldAndTheClockItRunsOn) {
    const ToolRun run = runTool({"presets"});
    ASSERT_EQ(run.exitCode, 0);
    std::istringstream lines(run.output);
    std::vector<std::string> manual;
    for (const PresetInfo& p : presetCatalog()) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << p.name;
        SCOPED_TRACE(line);
        // The space after the name stops a longer name with the same beginning from matching.
        EXPECT_EQ(line.rfind(std::string(p.name) + " ", 0), 0u);
        EXPECT_NE(line.find(p.summary), std::string::npos);
        const bool saysManual = line.find("manual clock") != std::string::npos;
        // The printed note is compared with the clock of the world that the preset really builds,
        // so the text and the preset cannot drift apart unnoticed.
        EXPECT_EQ(saysManual, buildPreset(p.name).clock.mode == ClockMode::manual);
        if (saysManual) manual.push_back(p.name);
    }
    // With the catalogue used up no line may be left, which catches a preset printed twice or one
    // missing from the catalogue.
    std::string extra;
    EXPECT_FALSE(std::getline(lines, extra)) << extra;
    // The loop proves only that text and preset agree. This fixed list also fails when a preset
    // changes its clock or the catalogue changes its order.
    EXPECT_EQ(manual, (std::vector<std::string>{"building", "degraded", "busy", "maintenance"}));
}

// What show tells of each preset's drives: names, stripe, access, pool
// access, component and parity states, disk kinds, cluster roles, the
// alarm and the hot-plug phase.
TEST_F(Tool, ShowTellsWhatThePresetsHold) {
    // Two rows can be checked by hand. Array drive 0 holds 69464 MB, twice the 34732 MB shown for
    // a single disk, because a RAID-5 of three members gives one member's room to parity. In the
    // degraded preset, array drive 0 has lost one member and is "fail", while array drive 3 has
    // lost two, more than its parity can make up for, and is "error".
    const struct {
        const char* preset;
        std::vector<const char*> texts;
    } cases[] = {
        {"default",
         {"array drive 0: RAID-5 ready, members 0 1 2, hot fix 3, 69464 MB \"RAID5\"", "stripe 64 KB",
          "pool access on", "parity never verified", "components 0:ok 1:ok 2:ok hot fix 3:ok",
          "array drive 7: RAID-10 ready, members 7 9", "logical drive 4: disk ready, disks 0:4, 34732 MB \"\"",
          "pool hot fix", "logical drive 14: chain ready, disks 2:2 2:3", "logical drive 16: raid-0 ready",
          "host drive 17: on drive 0 from sector 71132000", "alarm on", "hot plug idle",
          "enclosure at channel 0 target 6: TALLIS SAF-TE BAY 8"}},
        {"degraded",
         {"array drive 0: RAID-5 fail", "components 0:ok 1:failed 2:ok", "first failed 1",
          "array drive 3: RAID-5 error", "components 3:failed 4:failed 5:ok", "components 6:ok 7:missing 8:ok",
          "hot fix 12:missing", "mirror drive 13: degraded", "components 13:valid 14:missing",
          "components 15:valid 16:building", "array drive 17: RAID-5 rebuild", "alarm on",
          "array-rebuild on controller 0 object 17, 0%"}},
        {"disks",
         {"target  1 lun 0: type   0 KESTREL  KS3607LW", "free, uninitialised", "free, old format",
          "free, write-protected", "free, 520-byte sectors", "not ready  free", "logical drive 1, old format"}},
        {"cluster",
         {"cluster drive, other nodes use it", "cluster drive, configured by another node", "private local drive"}},
        {"fibre", {"channel 2: Fibre Channel", "target 33 lun 0", "array drive 2: RAID-5 ready, members 2 3 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // Each init replaces the world left by the preset before it, so the rows do not depend on
        // their order.
        ASSERT_EQ(tool({"init", "--preset", c.preset}).exitCode, 0);
        const ToolRun show = tool({"show"});
        ASSERT_EQ(show.exitCode, 0);
        for (const char* text : c.texts) EXPECT_NE(show.output.find(text), std::string::npos) << text << "\n" << show.output;
    }
}

// The columns after each drive's sentence begin in the same place for every
// drive of a kind.
TEST_F(Tool, ShowAlignsTheColumnsOfEachKindOfDrive) {
    // This preset has several array and mirror drives in different states, so their sentences
    // differ in length and the columns line up only through padding.
    ASSERT_EQ(tool({"init", "--preset", "degraded"}).exitCode, 0);
    const std::string output = tool({"show"}).output;
    const struct {
        const char* lines;
        const char* column;
    } cases[] = {{"    array drive ", "stripe "}, {"    array drive ", "pool access "}, {"    array drive ", "parity "},
                 {"    mirror drive ", "pool access "}, {"    mirror drive ", "  components "}, {"    array drive ", "  components "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + c.column);
        std::istringstream lines(output);
        // The set keeps the distinct positions at which the column begins; perfect alignment
        // leaves exactly one.
        std::set<std::size_t> at;
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(c.lines, 0) == 0) {
                at.insert(line.find(c.column));
                ++count;
            }
        // A single line is aligned with itself, so at least two are needed for the check to mean
        // anything.
        EXPECT_GE(count, 2);
        EXPECT_EQ(at.size(), 1u);
        // If the column were absent from the matching lines, find would return npos each time and
        // the set would still have one element; this line rules that out.
        EXPECT_EQ(at.count(std::string::npos), 0u);
    }
}

TEST_F(Tool, ShowTellsTheHotPlugPhase) {
    // Only the armed phase names a target. The other rows set target 4 as well, and it must not
    // appear in their text. The semicolon in front and the line break behind mean that nothing may
    // follow the phase on its line.
    const struct {
        std::uint8_t phase;
        std::uint8_t target;
        const char* said;
    } cases[] = {{kHotPlugIdle, 4, "; hot plug idle\n"},
                 {kHotPlugBegun, 4, "; hot plug begun\n"},
                 {kHotPlugArmed, 4, "; hot plug armed at channel 0, ID 4\n"},
                 {kHotPlugArmed, kHotPlugAnyTarget, "; hot plug armed at channel 0, any ID\n"},
                 {kHotPlugFinished, 4, "; hot plug finished\n"}};
    for (const auto& c : cases) {
        // The world is written directly, which puts the controller into each phase without going
        // through the hot-plug requests that lead there.
        World w = buildPreset("single");
        w.controllers[0].hotPlug.phase = c.phase;
        w.controllers[0].hotPlug.target = c.target;
        setWorld(w);
        EXPECT_NE(tool({"show"}).output.find(c.said), std::string::npos) << c.said;
    }
}

// A state file whose folder is not there is refused; no folder is made.
TEST_F(Tool, AStateInAFolderThatIsNotThereIsRefused) {
    const std::string folder = dir_ + "/not-there";
    const std::string file = folder + "/state.json";
    // The commands include ones that create, read and change a state, so each of these paths has
    // to make the folder check. runTool() is used because tool() would put the fixture's own path
    // in front.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"init"}, {"show"}, {"clock", "set", "5"}, {"trace", "show"}, {"fail-disk", "0", "0", "1"}}) {
        std::vector<std::string> full{"--state", file};
        full.insert(full.end(), args.begin(), args.end());
        const ToolRun run = runTool(full);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "rqdxemu: cannot use " + file + ": the folder " + folder + " does not exist\n");
        struct stat st {};
        // Checked after each command, so a folder that was made is blamed on the command that made
        // it.
        EXPECT_NE(::stat(folder.c_str(), &st), 0) << "no folder was made";
    }
}

}  // namespace
}  // namespace rqdxemu::test
