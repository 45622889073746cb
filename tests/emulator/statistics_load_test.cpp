// The emulated controller's load: the steady middle, the varying profile
// that repeats with the clock, idle and fixed host drives, the cache's hits
// and buffers in the controller's answer, and the control program's load
// command.
#include <gtest/gtest.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/statistics.h>

#include <cstdint>
#include <string>

#include "model/statistics_load.h"
#include "presets/presets.h"
#include "records/statistics_answers.h"
#include "test_support.h"

namespace rqdxemu {
namespace {

namespace ct = rqdx::statistics::controller;

// An arbitrary clock value in seconds; the tests count their steps from it.
constexpr std::int64_t kStart = 1000000;

// Returns a copy of the first controller of the "busy" preset, so each test advances its own
// without a store or file. Its load is the varying profile and its counters start at zero at
// kStart, because the first advance only sets the mark.
Controller busy() {
    World w = buildPreset("busy");
    Controller c = w.controllers.at(0);
    advanceStatisticsLoad(c, kStart);  // the first request starts the load
    return c;
}

// Looks a host drive up by its number, since numbers have gaps (there is no 4) and need not match
// positions. The reference points into c and is valid only as long as c and its list of drives
// stay in place. An unknown number throws, which fails the test.
const HostDrive& host(const Controller& c, std::uint16_t number) {
    for (const HostDrive& h : c.hostDrives)
        if (h.number == number) return h;
    throw std::runtime_error("no host drive");
}

TEST(StatisticsLoad, SteadyLoadIsTheMiddleOfEveryHostDrive) {
    Controller c = busy();
    // The profile is chosen at kStart itself, so no second of the varying load gets into the
    // counts.
    ASSERT_EQ(setStatisticsLoad(c, kStart, "steady"), "");
    EXPECT_TRUE(advanceStatisticsLoad(c, kStart + 2));
    const HostDrive& h0 = host(c, 0);
    // Two seconds at 12 reads and 6 writes give 24 and 12. With 16 sectors a read and 8 a write,
    // that makes 384 and 96 sectors.
    EXPECT_EQ(h0.io.readCommands, 24u);
    EXPECT_EQ(h0.io.writeCommands, 12u);
    EXPECT_EQ(h0.io.sectorsRead, 384u);
    EXPECT_EQ(h0.io.sectorsWritten, 96u);
    EXPECT_EQ(host(c, 9).io.readCommands, 56u);  // 12 + 4 x (9 mod 5) a second
    // Six host drives: 108 reads and 44 writes a second, three reads in four
    // and every second write hit, a quarter of the buffers dirty.
    EXPECT_EQ(c.statistics.readCommands, 216u);
    EXPECT_EQ(c.statistics.writeCommands, 88u);
    EXPECT_EQ(c.statisticsLoad.readHits, 162u);
    EXPECT_EQ(c.statisticsLoad.writeHits, 44u);
    // Unlike the counters, this holds one second's requests, 108 + 44 = 152, and not the 304 of
    // both seconds.
    EXPECT_EQ(c.statisticsLoad.recentRequests, 152u);
    // A percentage, not a count of buffers: 25 percent of 152 is the 38 dirty buffers expected in
    // the controller's answer further down.
    EXPECT_EQ(c.statisticsLoad.recentDirty, 25u);
    // The array's members and the chain's disks took their shares.
    std::uint64_t toDisks = 0;
    for (const Channel& ch : c.channels)
        for (const PhysicalDevice& d : ch.devices) toDisks += d.io.readCommands;
    EXPECT_GT(toDisks, 0u);
    // The clock stands: nothing changes.
    EXPECT_FALSE(advanceStatisticsLoad(c, kStart + 2));
    EXPECT_EQ(host(c, 0).io.readCommands, 24u);
}

TEST(StatisticsLoad, VaryingLoadRepeatsWithTheClock) {
    Controller a = busy();
    std::uint64_t previous = 0;
    std::vector<std::uint64_t> perSecond;
    // Runs two full periods in steps of one second. The counters only grow, so each second's load
    // is the difference from the previous reading, and entry s must equal entry s + kLoadPeriod.
    for (int s = 1; s <= 2 * kLoadPeriod; ++s) {
        advanceStatisticsLoad(a, kStart + s);
        perSecond.push_back(host(a, 0).io.readCommands - previous);
        previous = host(a, 0).io.readCommands;
    }
    bool varies = false;
    for (int s = 0; s < kLoadPeriod; ++s) {
        EXPECT_EQ(perSecond[static_cast<std::size_t>(s)], perSecond[static_cast<std::size_t>(s + kLoadPeriod)]) << s;
        varies = varies || perSecond[static_cast<std::size_t>(s)] != perSecond[0];
    }
    EXPECT_TRUE(varies) << "the profile changes from second to second";
    // Phased by number: drives of the same middle load differ in the same second.
    Controller b = busy();
    advanceStatisticsLoad(b, kStart + 1);
    // Numbers 0 and 5 both give 0 modulo 5, hence the same middle of 12 reads a second. Only the
    // phase can make them differ here.
    EXPECT_NE(host(b, 0).io.readCommands, host(b, 5).io.readCommands);
}

TEST(StatisticsLoad, ALongStepCountsLikeSecondsOneByOne) {
    Controller once = busy(), stepwise = busy();
    // One step of 1003 seconds against 1003 steps of one. If hits or parity requests were rounded
    // each second without carrying the remainder, the stepwise controller would drift away from
    // the other.
    advanceStatisticsLoad(once, kStart + 1003);
    for (int s = 1; s <= 1003; ++s) advanceStatisticsLoad(stepwise, kStart + s);
    for (std::size_t i = 0; i < once.hostDrives.size(); ++i) {
        EXPECT_EQ(once.hostDrives[i].io.readCommands, stepwise.hostDrives[i].io.readCommands) << i;
        EXPECT_EQ(once.hostDrives[i].io.sectorsWritten, stepwise.hostDrives[i].io.sectorsWritten) << i;
    }
    EXPECT_EQ(once.statisticsLoad.readHits, stepwise.statisticsLoad.readHits);
    EXPECT_EQ(once.statisticsLoad.writeHits, stepwise.statisticsLoad.writeHits);
    EXPECT_EQ(once.statisticsLoad.parityRequests, stepwise.statisticsLoad.parityRequests);
    // This covers only the latest second, so the long step has to end with the load of its last
    // second and not with a sum or an average.
    EXPECT_EQ(once.statisticsLoad.recentRequests, stepwise.statisticsLoad.recentRequests);
}

TEST(StatisticsLoad, OffFixedAndIdleHostDrives) {
    Controller c = busy();
    ASSERT_EQ(setStatisticsLoad(c, kStart, "off"), "");
    advanceStatisticsLoad(c, kStart + 5);
    EXPECT_EQ(c.statistics.readCommands, 0u);
    EXPECT_EQ(c.statisticsLoad.recentRequests, 0u);

    // The load runs from kStart + 5 to kStart + 7, two seconds. Twice 4294967295 is 8589934590,
    // which no longer fits in 32 bits, and 2 x 7 writes make 14.
    ASSERT_EQ(setFixedLoad(c, kStart + 5, 3, 4294967295u, 7), "");
    advanceStatisticsLoad(c, kStart + 7);
    EXPECT_EQ(host(c, 3).io.readCommands, 2 * 4294967295ull) << "64-bit counters";
    EXPECT_EQ(host(c, 3).io.writeCommands, 14u);
    EXPECT_EQ(host(c, 0).io.readCommands, 0u) << "the others stay idle while the load is off";

    ASSERT_EQ(setStatisticsLoad(c, kStart + 7, "steady"), "");
    // Must follow the choice of the profile, because choosing one drops all fixed loads, this one
    // included.
    ASSERT_EQ(setFixedLoad(c, kStart + 7, 0, 0, 0), "");
    advanceStatisticsLoad(c, kStart + 8);
    EXPECT_EQ(host(c, 0).io.readCommands, 0u) << "0 0 idles a host drive";
    // Drive 3 is back at its steady middle, 12 + 4 x 3 = 24 reads, for the one second since kStart
    // + 7.
    EXPECT_EQ(host(c, 3).io.readCommands, 2 * 4294967295ull + 24) << "choosing a profile ends the fixed loads";

    EXPECT_EQ(setFixedLoad(c, kStart + 8, 4, 1, 1), "no host drive 4");
    EXPECT_NE(setStatisticsLoad(c, kStart + 8, "fast"), "");
    EXPECT_EQ(c.statisticsLoad.profile, LoadProfile::steady);
}

TEST(StatisticsLoad, AClockSetBackOnlyMovesTheMark) {
    Controller c = busy();
    advanceStatisticsLoad(c, kStart + 4);
    const std::uint64_t reads = c.statistics.readCommands;
    // The clock goes back three seconds. Nothing is taken off the counters, but the mark follows,
    // so the next second counts at once instead of waiting for the clock to pass kStart + 4 again.
    advanceStatisticsLoad(c, kStart + 1);
    EXPECT_EQ(c.statistics.readCommands, reads);
    EXPECT_EQ(c.statisticsLoad.since, kStart + 1);
    advanceStatisticsLoad(c, kStart + 2);
    EXPECT_GT(c.statistics.readCommands, reads);
}

TEST(StatisticsLoad, TheControllerAnswerCarriesTheHitsAndTheRecentBuffers) {
    Controller c = busy();
    setStatisticsLoad(c, kStart, "steady");
    advanceStatisticsLoad(c, kStart + 2);
    const auto a = statisticsanswers::encodeController(c, kStart + 2, true);
    EXPECT_EQ(le::get32(a.data(), ct::kReadRequests), 216u);
    EXPECT_EQ(le::get32(a.data(), ct::kReadHits), 162u);
    EXPECT_EQ(le::get32(a.data(), ct::kWriteHits), 44u);
    // Used buffers are the last second's 152 requests, while the requests and hits above are
    // totals over both seconds.
    EXPECT_EQ(le::get32(a.data(), ct::kUsedBuffers), 152u);
    EXPECT_EQ(le::get32(a.data(), ct::kDirtyBuffers), 38u);
    // Replacements are the reads that missed: 216 - 162 = 54.
    EXPECT_EQ(le::get32(a.data(), ct::kReplacements), 54u);
    // The RAID-5 array sends a quarter of the writes through the parity cache.
    EXPECT_EQ(le::get32(a.data(), ct::kParity + ct::kReadRequests), 22u);
    // Used buffers never exceed what the cache holds.
    setFixedLoad(c, kStart + 2, 0, 4000000000u, 0);
    // Four billion reads in one second are far more than the cache has buffers, so the answer must
    // stop at its maximum.
    advanceStatisticsLoad(c, kStart + 3);
    const auto b = statisticsanswers::encodeController(c, kStart + 3, true);
    EXPECT_EQ(le::get32(b.data(), ct::kUsedBuffers), le::get32(b.data(), ct::kMaxBuffers));
    // A cache switched off hits nothing and holds nothing.
    c.cache.cacheOn = 0;
    // Hits are a running total, so with the cache off the right result is the earlier value
    // unchanged, not zero. Used buffers describe the present and do drop to 0.
    const std::uint32_t hits = le::get32(b.data(), ct::kReadHits);
    advanceStatisticsLoad(c, kStart + 4);
    const auto off = statisticsanswers::encodeController(c, kStart + 4, true);
    EXPECT_EQ(le::get32(off.data(), ct::kReadHits), hits);
    EXPECT_EQ(le::get32(off.data(), ct::kUsedBuffers), 0u);
}

class LoadCommand : public test::EmulatorTest {
protected:
    // Puts the test's own state file in front of the arguments, so the separate process works on
    // the same state as the fixture.
    test::ToolRun tool(std::vector<std::string> args) {
        args.insert(args.begin(), {"--state", state_});
        return test::runTool(args);
    }
};

TEST_F(LoadCommand, SetsTheLoadAndShowListsTheCounters) {
    ASSERT_EQ(tool({"init", "--preset", "busy"}).exitCode, 0);
    // The cases run in order on one state file, and the checks after the loop rely on what they
    // leave: the steady profile with fixed loads for host drives 0 and 3. Badly formed arguments
    // exit with 2, a controller or host drive that does not exist with 1. 4294967296 is one above
    // the largest rate allowed.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"load", "0", "steady"}, 0, ""},
        {{"load", "0", "0", "4294967295", "0"}, 0, ""},
        {{"load", "0", "3", "0", "0"}, 0, ""},
        {{"load", "0", "0", "4294967296", "0"}, 2, "READS must be a number from 0 to 4294967295"},
        {{"load", "0", "fast"}, 2, "load takes CTL varying | steady | off | HOST READS WRITES"},
        {{"load", "0"}, 2, "load takes CTL"},
        {{"load", "0", "1", "2"}, 2, "load takes CTL"},
        {{"load", "9", "steady"}, 1, "no controller 9"},
        {{"load", "0", "4", "1", "1"}, 1, "no host drive 4"},
    };
    for (const auto& c : cases) {
        const test::ToolRun run = tool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    ASSERT_EQ(tool({"clock", "advance", "2"}).exitCode, 0);
    // The counters follow the clock on the next request; show brings none.
    const test::ToolRun show = tool({"show"});
    EXPECT_NE(show.output.find("load: steady, host drive 0 4294967295 reads 0 writes a second, host drive 3 0 reads "
                               "0 writes a second"),
              std::string::npos)
        << show.output;
    EXPECT_NE(show.output.find("      host drive 0: 0 reads, 0 writes, 0 sectors read, 0 written"), std::string::npos);
    EXPECT_NE(show.output.find("      controller: 0 reads"), std::string::npos);
    // Host drives 0 and 3 only: the refused commands added no entry.
    EXPECT_EQ(world().controllers[0].statisticsLoad.fixed.size(), 2u);
}

}  // namespace
}  // namespace rqdxemu
