// Injected faults: an errno for any request, a controller status for a
// command, once or every time, for commands whose data begins with a given
// word, after letting a number of matches through.
#include <cerrno>
#include <cstring>

#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// Most tests here store a world with faults in the state file, open a Device on it, send requests
// and compare the answers with what a fault should change. withFaults builds that world from the
// gate preset, and the helper functions build the entries. A one-shot fault leaves the list once
// it has answered, so the length of the stored list tells whether it was used up. The two control
// program tests add their faults with runTool instead, and one of them does so while a device is
// already open.
class Faults : public EmulatorTest {
protected:
    // Starts from a fresh preset on each call, so a loop over cases carries no locks or leftover
    // faults from one case into the next.
    void withFaults(std::vector<Fault> faults) {
        World w = buildPreset("gate");
        w.faults = std::move(faults);
        setWorld(w);
    }
};

// Leaves matchOpcode unset, so with kIoctlCommand the fault hits a command of any opcode.
Fault errnoFault(std::uint32_t ioctl, int error, bool once) {
    Fault f;
    f.ioctl = ioctl;
    f.error = error;
    f.once = once;
    return f;
}

// Sets no errno: the request itself succeeds, and the failure is seen only in the status of the
// command's record.
Fault statusFault(std::uint32_t opcode, std::uint16_t status, bool once) {
    Fault f;
    f.ioctl = rqdx::kIoctlCommand;
    f.matchOpcode = true;
    f.opcode = opcode;
    f.status = status;
    f.once = once;
    return f;
}

TEST_F(Faults, AnErrnoFaultFailsTheRequestOnceOrAlways) {
    const struct {
        bool once;
        int secondResult;
    } cases[] = {{true, 0}, {false, ENODEV}};
    for (const auto& c : cases) {
        // With once set, the first call takes the fault with it and the second returns 0; without
        // it, both calls return ENODEV and the list keeps its one entry.
        withFaults({errnoFault(rqdx::kIoctlControllerCount, ENODEV, c.once)});
        Device d(state_);
        std::uint8_t word[4];
        EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), ENODEV);
        EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), c.secondResult) << "once " << c.once;
        EXPECT_EQ(d.call(rqdx::kIoctlDriverVersion, word), 0) << "other requests are not touched";
        EXPECT_EQ(worldFromFile().faults.size(), c.once ? 0u : 1u);
    }
}

TEST_F(Faults, AStatusFaultAnswersTheCommandWithoutRunningIt) {
    withFaults({statusFault(0x04, 0xFFF8, true)});
    Device d(state_);
    std::uint8_t data[36];
    // A known filler makes an untouched buffer recognisable after the faulted command.
    std::memset(data, 0xAA, sizeof data);
    const CommandResult failed = command(d, 0, 0x04, 0xFFFF, data, sizeof data);
    EXPECT_EQ(failed.error, 0);
    EXPECT_EQ(failed.status, 0xFFF8);
    EXPECT_EQ(failed.info, 0u);
    EXPECT_EQ(data[0], 0xAA) << "the handler did not run";
    const CommandResult next = command(d, 0, 0x04, 0xFFFF, data, sizeof data);
    EXPECT_EQ(next.status, 1);
    // The fault is spent, so the same command now reaches its handler. 0x0220 is stored low byte
    // first, which turns data[0] from 0xAA into 0x20.
    EXPECT_EQ(le::get32(data, 0), 0x0220u);
}

TEST_F(Faults, AnOpcodeFaultLeavesOtherOpcodesAlone) {
    withFaults({statusFault(0x28, 0xFFFF, false)});
    Device d(state_);
    std::uint8_t data[36];
    EXPECT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).status, 1);
    EXPECT_EQ(command(d, 0, 0x28, 0xFFFF, data, sizeof data).status, 0xFFFF);
    EXPECT_EQ(command(d, 0, 0x28, 0xFFFF, data, sizeof data).status, 0xFFFF);
}

TEST_F(Faults, ACommandErrnoFaultComesBeforeTheRecordIsChecked) {
    // Both calls name controller 7. The fault answers the first with EIO before that number is
    // looked at; once it is used up, the second gets ENXIO.
    withFaults({errnoFault(rqdx::kIoctlCommand, EIO, true)});
    Device d(state_);
    std::uint8_t data[4];
    EXPECT_EQ(command(d, 7, 0x04, 0xFFFF, data, sizeof data).error, EIO);
    EXPECT_EQ(command(d, 7, 0x04, 0xFFFF, data, sizeof data).error, ENXIO);
}

TEST_F(Faults, TheControlProgramAddsAndClearsFaults) {
    setPreset("gate");
    // Opened before the faults are added, so the device has to pick up changes that the control
    // program makes to the state behind it.
    Device d(state_);
    ASSERT_EQ(runTool({"--state", state_, "fault", "add", "--ioctl", "0x4A00", "--opcode", "4", "--status", "0xFFFD",
                       "--once"})
                  .exitCode,
              0);
    // Without --opcode the fault is listed as "any", and without --once it stays until it is
    // cleared. Errno 5 is EIO on Linux.
    ASSERT_EQ(runTool({"--state", state_, "fault", "add", "--ioctl", "0x4a05", "--errno", "5"}).exitCode, 0);
    std::uint8_t data[36];
    EXPECT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).status, 0xFFFD);
    EXPECT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).status, 1);
    std::uint8_t word[4];
    EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), EIO);
    const ToolRun list = runTool({"--state", state_, "fault", "list"});
    EXPECT_NE(list.output.find("ioctl=0x4A05 opcode=any errno=5"), std::string::npos) << list.output;
    // The count fault is not a one-shot, so the 0 that follows comes from the clearing and not
    // from the fault having been spent.
    ASSERT_EQ(runTool({"--state", state_, "fault", "clear"}).exitCode, 0);
    EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), 0);
}

// The skip also decides once: with skip 0 each match fails, while with skip 1 the first match
// passes, the second fails and the fault is gone.
Fault wordFault(std::uint32_t opcode, std::uint32_t word, std::uint32_t skip) {
    Fault f = statusFault(opcode, 0xFFF9, skip > 0);
    f.matchWord = true;
    f.word = word;
    f.skip = skip;
    return f;
}

// Each call is a drive lock (0x72) and its release (0x73) with the drive as
// the data's first word, so that a refused lock leaves nothing held.
TEST_F(Faults, AWordFaultFailsOnlyCommandsWhoseDataBeginsWithTheWordAfterTheSkippedMatches) {
    const struct {
        const char* name;
        Fault fault;
        std::vector<std::uint32_t> drives;      // locked one after the other
        std::vector<std::uint16_t> statuses;  // of each lock
        std::size_t faultsLeft;
    } rows[] = {
        {"one drive's lock", wordFault(0x72, 3, 0), {2, 3, 4, 3}, {1, 0xFFF9, 1, 0xFFF9}, 1},
        {"the second match only", wordFault(0x72, 3, 1), {3, 2, 3, 3}, {1, 1, 0xFFF9, 1}, 0},
        {"skip without a word", [] {
             // No word is set, so each lock counts as a match whatever its drive: 1 and 2 pass, 3
             // is refused, and 4 passes because the fault is spent.
             Fault f = statusFault(0x72, 0xFFF9, true);
             f.skip = 2;
             return f;
         }(), {1, 2, 3, 4}, {1, 1, 0xFFF9, 1}, 0},
        {"a word of 32 bits", wordFault(0x72, 0x10003, 0), {3, 0x10003}, {1, 0xFFF9}, 1},
    };
    // In the second row drive 3 uses up the skip, drive 2 neither matches nor counts, the next 3
    // gets 0xFFF9 and the last 3 locks again. In the last row 0x10003 shares its low 16 bits with
    // 3, so comparing only half the word would refuse the wrong lock.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        withFaults({r.fault});
        Device d(state_);
        std::vector<std::uint16_t> statuses;
        for (std::uint32_t drive : r.drives) {
            std::uint8_t word[4];
            le::put32(word, 0, drive);
            statuses.push_back(command(d, 0, 0x72, 0xFFFF, word, sizeof word).status);
            // The lock command was given this buffer as its data, so the drive is written again to
            // make the release name the same one.
            le::put32(word, 0, drive);
            // Opcode 0x73 matches none of the faults, so a release neither fails nor uses up a
            // skip.
            command(d, 0, 0x73, 0xFFFF, word, sizeof word);
        }
        EXPECT_EQ(statuses, r.statuses);
        EXPECT_EQ(worldFromFile().faults.size(), r.faultsLeft);
        EXPECT_TRUE(world().controllers[0].locks.drives.empty());
    }
}

TEST_F(Faults, AWordFaultDoesNotMatchACommandWithoutFourBytesOfData) {
    // The word is 0 on purpose: missing data must not pass for a zero word. The fault is not a
    // one-shot, so it is still there for the second command.
    withFaults({wordFault(0x20, 0, 0)});
    Device d(state_);
    EXPECT_EQ(command(d, 0, 0x20, 0xFFFF, nullptr, 0).status, 1) << "hot plug begins: no data, no word";
    std::uint8_t zero[4] = {};
    EXPECT_EQ(command(d, 0, 0x20, 0xFFFF, zero, sizeof zero).status, 0xFFF9);
}

TEST_F(Faults, TheControlProgramAddsWordAndSkipFaults) {
    setPreset("default");
    // Gives --skip without --once; the stored fault must come out as a one-shot all the same.
    ASSERT_EQ(runTool({"--state", state_, "fault", "add", "--ioctl", "0x4A00", "--opcode", "0x72", "--word", "3",
                       "--status", "0xFFF9", "--skip", "1"})
                  .exitCode,
              0);
    const World w = worldFromFile();
    ASSERT_EQ(w.faults.size(), 1u);
    EXPECT_TRUE(w.faults[0].matchWord);
    EXPECT_EQ(w.faults[0].word, 3u);
    EXPECT_EQ(w.faults[0].skip, 1u);
    EXPECT_TRUE(w.faults[0].once) << "only the match after the skipped ones fails";
    const ToolRun list = runTool({"--state", state_, "fault", "list"});
    EXPECT_NE(list.output.find("opcode=0x72 errno=0 status=0xFFF9 once=1 word=0x00000003 skip=1"), std::string::npos)
        << list.output;
    const ToolRun show = runTool({"--state", state_, "show"});
    EXPECT_NE(show.output.find("opcode 0x72 first word 0x00000003 answers status 0xFFF9 after 1 more matches, once"),
              std::string::npos)
        << show.output;

    // In order: a word on a request that is not a command, a word one past the 32-bit range, a
    // negative skip, and a --skip whose value is missing, so that the next option stands in its
    // place.
    const std::vector<std::vector<std::string>> refused = {
        {"--ioctl", "0x4A05", "--word", "1", "--errno", "5"},
        {"--ioctl", "0x4A00", "--word", "0x100000000", "--status", "1"},
        {"--ioctl", "0x4A00", "--skip", "-1", "--status", "1"},
        {"--ioctl", "0x4A00", "--skip", "--status", "1"},
    };
    for (const auto& extra : refused) {
        std::vector<std::string> args = {"--state", state_, "fault", "add"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(runTool(args).exitCode, 2) << extra[2];
    }
    EXPECT_EQ(worldFromFile().faults.size(), 1u) << "a refused fault adds nothing";
}

}  // namespace
}  // namespace rqdxemu::test
