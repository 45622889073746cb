// The control program's commands for the disk information and the event
// log: what a disk reports, a disk seen at once, repeated events.
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>

#include "model/events.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// Runs the control program against the test's own state file. The tests then load that file again
// and judge a command by what it left there, not just by its exit code and output.
class DiskTool : public EmulatorTest {
protected:
    // args is taken by value, so putting the state option in front does not alter the caller's
    // list. The option has to precede the command word, hence the insertion at the beginning.
    ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--state", state_});
        return runTool(args);
    }
    // Returns a default-made device when the address is empty, so a missing disk shows up as a
    // failed comparison and not as a null dereference that ends the run. Otherwise the reference
    // points into w, which must outlive it.
    static const PhysicalDevice& DiskOf(const World& w, std::uint8_t channel, std::uint8_t target) {
        static const PhysicalDevice none;
        const PhysicalDevice* d = findDevice(w.controllers[0], DeviceRef{channel, target, 0});
        return d ? *d : none;
    }
};

// Each option gets a different number, so two fields swapped on the way to the file or back would
// be noticed. The value for --reassigns is found in errors.mediaErrors.
TEST_F(DiskTool, DiskSetsWhatTheDiskReports) {
    ASSERT_EQ(tool({"init", "--preset", "diskinfo"}).exitCode, 0);
    // The three numbers after the command are controller, channel and target. The last status is
    // given in hexadecimal and the others in decimal, and both forms are accepted.
    const ToolRun set = tool({"disk", "0", "0", "1", "--smart", "3", "--last-status", "0x00020005", "--retries", "7",
                              "--reassigns", "9", "--grown", "11", "--primary", "13"});
    ASSERT_EQ(set.exitCode, 0) << set.output;
    // -1 is the one negative value accepted here and is stored as kSmartUnknown. The next test
    // shows -2 being refused.
    ASSERT_EQ(tool({"disk", "0", "0", "0", "--smart", "-1"}).exitCode, 0);
    const World w = worldFromFile();
    const PhysicalDevice& d = DiskOf(w, 0, 1);
    EXPECT_EQ(d.smartStatus, 3);
    EXPECT_EQ(d.lastStatus, 0x00020005u);
    EXPECT_EQ(d.errors.retries, 7u);
    EXPECT_EQ(d.errors.mediaErrors, 9u);
    EXPECT_EQ(d.grownDefects, 11u);
    EXPECT_EQ(d.primaryDefects, 13u);
    EXPECT_EQ(DiskOf(w, 0, 0).smartStatus, kSmartUnknown);
}

// Exit code 2 stands for arguments that are malformed, out of range or too few, and 1 for
// well-formed ones that name something absent. 4294967296 is 2 to the power 32, one more than an
// unsigned 32-bit field can hold.
TEST_F(DiskTool, DiskMistakesChangeNothing) {
    ASSERT_EQ(tool({"init", "--preset", "diskinfo"}).exitCode, 0);
    const World before = worldFromFile();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"disk", "0", "0", "1", "--smart", "-2"}, 2},
        {{"disk", "0", "0", "1", "--retries", "x"}, 2},
        {{"disk", "0", "0", "1", "--grown", "4294967296"}, 2},
        {{"disk", "0", "0"}, 2},
        {{"disk", "0", "0", "9", "--smart", "1"}, 1},   // no disk there
        {{"disk", "5", "0", "1", "--smart", "1"}, 1},   // no controller 5
    };
    for (const Case& c : cases) EXPECT_EQ(tool(c.args).exitCode, c.exitCode) << c.args.back();
    // The file is loaded afresh and compared with the copy taken before the mistakes, for two of
    // the fields the commands tried to set.
    const World after = worldFromFile();
    EXPECT_EQ(DiskOf(after, 0, 1).smartStatus, DiskOf(before, 0, 1).smartStatus);
    EXPECT_EQ(DiskOf(after, 0, 1).errors.retries, DiskOf(before, 0, 1).errors.retries);
}

// Two disks go in by the two routes. The one at target 5 joins the arrivals, while the one at 6 is
// given --now and goes straight onto the channel without taking the waiting disk along.
TEST_F(DiskTool, PlugNowPutsTheDiskOnTheChannelAtOnce) {
    ASSERT_EQ(tool({"init", "--preset", "diskinfo"}).exitCode, 0);
    ASSERT_EQ(tool({"plug", "0", "0", "5"}).exitCode, 0);
    World w = worldFromFile();
    EXPECT_EQ(findDevice(w.controllers[0], DeviceRef{0, 5, 0}), nullptr) << "without --now the disk waits for a scan";
    EXPECT_EQ(w.controllers[0].hotPlug.arrivals.size(), 1u);
    const ToolRun now = tool({"plug", "0", "0", "6", "--now"});
    ASSERT_EQ(now.exitCode, 0) << now.output;
    EXPECT_NE(now.output.find("sees it at once"), std::string::npos) << now.output;
    // w is a snapshot from before the second command, so it has to be loaded again.
    w = worldFromFile();
    EXPECT_NE(findDevice(w.controllers[0], DeviceRef{0, 6, 0}), nullptr);
    EXPECT_EQ(w.controllers[0].hotPlug.arrivals.size(), 1u) << "the disk at 5 still waits";
}

// The commands add up to six entries: three numbered texts, two from --repeat 2, and one for the
// last two plain injections, which are equal and merge into a single entry with count 2.
TEST_F(DiskTool, RepeatedEventsAreDistinct) {
    ASSERT_EQ(tool({"init", "--preset", "single"}).exitCode, 0);
    const ToolRun texts = tool({"inject", "event", "--text", "Numbered", "--repeat", "3"});
    ASSERT_EQ(texts.exitCode, 0) << texts.output;
    EXPECT_NE(texts.output.find("3 events raised"), std::string::npos) << texts.output;
    ASSERT_EQ(tool({"inject", "event", "--number", "7", "--repeat", "2"}).exitCode, 0);
    ASSERT_EQ(tool({"inject", "event", "--number", "7"}).exitCode, 0);
    ASSERT_EQ(tool({"inject", "event", "--number", "7"}).exitCode, 0);
    const World w = worldFromFile();
    ASSERT_EQ(w.eventLog.events.size(), 6u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(w.eventLog.events[static_cast<std::size_t>(k)].text, "Numbered #" + std::to_string(k + 1));
        EXPECT_EQ(w.eventLog.events[static_cast<std::size_t>(k)].count, 1);
    }
    // The first value in the data holds the running number, 1 and then 2. This difference keeps
    // the two events of one --repeat apart even though both have number 7.
    EXPECT_EQ(le::get32(w.eventLog.events[3].data.bytes.data(), eventdata::kValues), 1u);
    EXPECT_EQ(le::get32(w.eventLog.events[4].data.bytes.data(), eventdata::kValues), 2u);
    EXPECT_EQ(w.eventLog.events[5].count, 2) << "a plain repeat still counts up";
    // A repeat of zero and a repeated text of 250 letters are both treated as mistakes in the
    // arguments, with exit code 2. Repeating also lengthens a text, since it adds a suffix such as
    // " #1".
    EXPECT_EQ(tool({"inject", "event", "--repeat", "0"}).exitCode, 2);
    EXPECT_EQ(tool({"inject", "event", "--text", std::string(250, 'x'), "--repeat", "2"}).exitCode, 2);
}

// An opcode can be given along with request 0x4A08 and is stored as the value to match. With
// 0x4A05 the same option is refused with exit code 2, and the single entry in faults shows that
// the refused command added nothing.
TEST_F(DiskTool, AnEventRequestCodeNamesTheFault) {
    ASSERT_EQ(tool({"init", "--preset", "single"}).exitCode, 0);
    ASSERT_EQ(tool({"fault", "add", "--ioctl", "0x4A08", "--opcode", "254", "--errno", "5"}).exitCode, 0);
    EXPECT_EQ(tool({"fault", "add", "--ioctl", "0x4A05", "--opcode", "1", "--errno", "5"}).exitCode, 2);
    const World w = worldFromFile();
    ASSERT_EQ(w.faults.size(), 1u);
    EXPECT_TRUE(w.faults[0].matchOpcode);
    EXPECT_EQ(w.faults[0].opcode, 254u);
}

}  // namespace
}  // namespace rqdxemu::test
