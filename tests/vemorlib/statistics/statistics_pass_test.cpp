// One statistics pass against the emulated controller: the requests of the
// separate and the combined form, the controller samples across passes
// under the manual clock (elapsed time, rates, wraps of the time stamp and
// of the counters) and the samples the drives and devices receive.
#include <rqdx/le_bytes.h>
#include <rqdx/records/statistics.h>

#include <cstdio>

#include "statistics_world.h"

namespace {

namespace st = rqdx::statistics;

// Index of the read counter in a sample, counted in 32-bit words. The counters lie one word
// earlier in the sample's counter area than in the controller's answer: a field at byte 8 of the
// answer would be word 8 / 4 - 1 = 1 of that area. Word takes bytes, so users multiply by 4.
constexpr std::uint32_t kSampleWordReads = CController::kSampleCounters / 4 + st::controller::kReadRequests / 4 - 1;

// Record 0 is the latest sample and record 1 the one before it. After two passes record 2 still
// holds the first. The offset is in bytes.
std::uint32_t Word(CController& c, int record, std::size_t offset) { return le::get32(c.GetStatRecord(record), offset); }

// Has to match the trace text to the character, with eight upper-case hex digits for opcode and
// object, because the tests compare whole lines. The errno field is absent, as stats::Requests
// removes it.
std::string Line(std::uint32_t opcode, std::uint32_t object, std::size_t length, std::uint16_t status) {
    char line[160];
    std::snprintf(line, sizeof line, "ioctl=0x4A00 controller=0 opcode=0x%08X object=0x%08X length=%zu status=0x%04X",
                  opcode, object, length, status);
    return line;
}

// What a pass of the separate form asks, from the world's own channels and lists.
std::vector<std::string> SeparateRequests(const rqdxemu::Controller& c) {
    // The devices of all channels together. Each channel's request brings room for this total, not
    // for its own share: channels with 3 and 4 devices would both ask for size(7).
    std::size_t devices = 0;
    for (const auto& ch : c.channels) devices += ch.devices.size();
    std::vector<std::string> lines = {Line(0x3E, 0xFFFF, st::controller::kSize, 1)};
    for (const auto& ch : c.channels) {
        lines.push_back(Line(0x5D, 0xFFFF, 20, 1));
        lines.push_back(Line(0x2000004B, ch.address | 0xFFFF, st::devices::size(devices), 1));
    }
    lines.push_back(Line(0x3D, 0xFFFF, st::drives::size(c.logicalDrives.size()), 1));
    lines.push_back(Line(0x3F, 0xFFFF, st::drives::size(c.hostDrives.size()), 1));
    return lines;
}

// The controller request comes first here too and is refused with 0xFFFD; the refusal is what
// leads to the single combined request. Its size depends on the number of channels alone, so the
// room for drives does not grow with the lists.
std::vector<std::string> CombinedRequests(const rqdxemu::Controller& c) {
    return {Line(0x3E, 0xFFFF, st::controller::kSize, 0xFFFD), Line(0x30, 0xFFFF, st::combined::size(c.channels.size()), 1)};
}

class StatisticsPass : public emulated::Test {
protected:
    // The world installed, its controller 0 read and its lists filled.
    CController& Read(const rqdxemu::World& world) {
        // Install, open, fill: the constructor needs the world, and the list entries need the
        // controller at its final address.
        emulated::Install(world);
        controller_ = CController(0, 0, HostInfoBlock());
        EXPECT_EQ(controller_.GetError(), 0u);
        stats::FillLists(controller_, world.controllers[0]);
        // Throws away the trace of opening the controller, so that the next call returns the
        // requests of the pass alone.
        stats::Requests();
        return controller_;
    }

    CController controller_;
};

TEST_F(StatisticsPass, EachFirmwareProfileAsksItsForm) {
    struct Row {
        const char* preset;
        bool separate;
    };
    const Row rows[] = {{"single", true}, {"default", true}, {"wide", true}, {"modern", true}, {"sata", true},
                        {"legacy", false}};
    for (const Row& row : rows) {
        // A fresh world and controller for each preset, so no samples carry over from the row
        // before.
        const rqdxemu::World world = stats::ManualWorld(row.preset);
        CController& c = Read(world);
        ASSERT_TRUE(c.RefreshStatistics(1)) << row.preset << std::hex << c.GetError();
        const rqdxemu::Controller& wc = world.controllers[0];
        EXPECT_EQ(stats::Requests(), row.separate ? SeparateRequests(wc) : CombinedRequests(wc)) << row.preset;
        // The first counter word tells which form filled the sample: 1 for the separate requests,
        // 0 for the combined one.
        EXPECT_EQ(Word(c, 0, CController::kSampleCounters), row.separate ? 1u : 0u) << "layout word, " << row.preset;
    }
}

TEST_F(StatisticsPass, ARefusedControllerRequestFallsBackToTheCombinedForm) {
    rqdxemu::World world = stats::ManualWorld("single");
    // A different refusal from the 0xFFFD of the legacy preset, with the same outcome. The literal
    // 184 below also pins the length of the controller request.
    world.faults.push_back(emulated::CommandFault(0x3E, 0xFFFC));
    CController& c = Read(world);
    ASSERT_TRUE(c.RefreshStatistics(1));
    EXPECT_EQ(stats::Requests(), (std::vector<std::string>{Line(0x3E, 0xFFFF, 184, 0xFFFC),
                                                           Line(0x30, 0xFFFF, st::combined::size(1), 1)}));
}

// Two passes two seconds apart: the elapsed time, the counters and their
// rates match what the emulator counted, in every record and every object.
TEST_F(StatisticsPass, TwoPassesGiveTheElapsedTimeAndTheCountedRequests) {
    for (const char* preset : {"default", "legacy"}) {
        CController& c = Read(stats::ManualWorld(preset));
        // The argument 1 starts a new series and 0 continues it, so the first pass is the one the
        // second is measured from.
        ASSERT_TRUE(c.RefreshStatistics(1)) << preset;
        // The clock is manual, so this copy, taken after the pass, still shows the counters the
        // pass saw.
        const rqdxemu::World before = stats::Current();
        stats::AdvanceClock(2);
        ASSERT_TRUE(c.RefreshStatistics(0)) << preset;
        const rqdxemu::World after = stats::Current();
        const rqdxemu::Controller& wb = before.controllers[0];
        const rqdxemu::Controller& wa = after.controllers[0];

        // Elapsed time is in milliseconds and grows from the first sample of the series. The stamp
        // moves by 2,000,000 in the same two seconds, which is 1000 ticks for each millisecond.
        EXPECT_EQ(Word(c, 0, CController::kSampleElapsed), 2000u) << preset;
        EXPECT_EQ(Word(c, 1, CController::kSampleElapsed), 0u) << preset;
        EXPECT_EQ(Word(c, 2, CController::kSampleElapsed), 0u) << preset;
        EXPECT_EQ(Word(c, 0, CController::kSampleStamp) - Word(c, 2, CController::kSampleStamp), 2'000'000u);

        // The emulator's own growth between the passes, against which the difference of records 0
        // and 1 is held.
        const auto reads = static_cast<std::uint32_t>(wa.statistics.readCommands - wb.statistics.readCommands);
        ASSERT_GT(reads, 0u) << "the load runs with the clock";
        const std::uint32_t elapsed = Word(c, 0, CController::kSampleElapsed) - Word(c, 1, CController::kSampleElapsed);
        // A running total rather than a growth, because the combined form stores the sum of the
        // host drives' counters as they stand.
        std::uint32_t hostReads = 0;
        for (const auto& h : wa.hostDrives) hostReads += static_cast<std::uint32_t>(h.io.readCommands);
        if (std::string(preset) == "default") {
            EXPECT_EQ(Word(c, 0, 4 * kSampleWordReads) - Word(c, 1, 4 * kSampleWordReads), reads);
            EXPECT_EQ(Word(c, 0, CController::kSampleHostReads), 0u) << "the separate form leaves the totals 0";
        } else {
            EXPECT_EQ(Word(c, 0, CController::kSampleHostReads), hostReads) << "the combined form totals the host drives";
        }
        // Requests a second, as the statistics windows work them out.
        EXPECT_EQ(reads * 1000 / elapsed, reads / 2) << preset;

        for (int i = 0; i < c.GetHostDrives().Count(); ++i) {
            const CHostDrive& h = c.GetHostDrives()[i];
            const auto& wh = wa.hostDrives[static_cast<std::size_t>(i)];
            // A drive sample holds the number in word 2, then read and write requests in 3 and 4
            // and sectors read and written in 5 and 6. The emulator's counters are cut to 32 bits
            // to compare with them.
            EXPECT_EQ(h.GetSample(0)[2], wh.number) << preset;
            EXPECT_EQ(h.GetSample(0)[3], static_cast<std::uint32_t>(wh.io.readCommands)) << preset;
            EXPECT_EQ(h.GetSample(0)[4], static_cast<std::uint32_t>(wh.io.writeCommands)) << preset;
            EXPECT_EQ(h.GetSample(0)[5], static_cast<std::uint32_t>(wh.io.sectorsRead)) << preset;
            // The previous sample has to differ, which shows that it was kept and not overwritten
            // by the second pass.
            EXPECT_NE(h.GetSample(0)[3], h.GetSample(1)[3]) << preset;
        }
        for (int i = 0; i < c.GetLogDrives().Count(); ++i) {
            const CLogDrive& d = c.GetLogDrives()[i];
            const auto& wd = wa.logicalDrives[static_cast<std::size_t>(i)];
            EXPECT_EQ(d.GetSample(0)[2], wd.number) << preset;
            EXPECT_EQ(d.GetSample(0)[6], static_cast<std::uint32_t>(wd.io.sectorsWritten)) << preset;
        }
        // Runs on across the channels, because FillLists puts the devices of all channels into one
        // list in this same order.
        int i = 0;
        for (const auto& ch : wa.channels)
            for (const auto& wd : ch.devices) {
                const std::uint32_t* s = c.GetPhysDrives()[i++].GetSample(0);
                // The low byte of word 2 alone is the device's ID.
                EXPECT_EQ(s[2] & 0xFF, wd.target) << preset;
                EXPECT_EQ(s[3], static_cast<std::uint32_t>(wd.io.readCommands)) << preset;
                EXPECT_EQ(s[7], wd.sectorSize) << preset;
            }
    }
}

TEST_F(StatisticsPass, APassInTheSameSecondAddsNoTime) {
    CController& c = Read(stats::ManualWorld("single"));
    ASSERT_TRUE(c.RefreshStatistics(1));
    stats::AdvanceClock(1);
    ASSERT_TRUE(c.RefreshStatistics(0));
    // The clock has not moved since the pass before, so stamp and counters are the same. Record 0
    // adds 0 to the 1000 it follows, and record 1 is the second pass with its own 1000.
    ASSERT_TRUE(c.RefreshStatistics(0));
    EXPECT_EQ(Word(c, 0, CController::kSampleElapsed), 1000u);
    EXPECT_EQ(Word(c, 1, CController::kSampleElapsed), 1000u);
    EXPECT_EQ(Word(c, 0, 4 * kSampleWordReads), Word(c, 1, 4 * kSampleWordReads));
}

// The stamp and the counters run over the top of their 32 bits between two
// passes; the differences stay right on both bus classes.
TEST_F(StatisticsPass, StampAndCountersWrapBetweenPasses) {
    for (const char* preset : {"default", "legacy"}) {
        rqdxemu::World world = stats::ManualWorld(preset);
        rqdxemu::Controller& wc = world.controllers[0];
        // The stamp is base + clock * rate in 32 bits, so the base takes that product away and
        // leaves the stamp 500,000 ticks below the wrap at kClock. Three seconds add 3,000,000
        // ticks: 500,000 reach the top and 2,500,000 remain, and the elapsed time is 3,000,000 /
        // 1000 = 3000.
        wc.statisticsLoad.stampBase =
            0u - 500'000u - static_cast<std::uint32_t>(static_cast<std::uint64_t>(stats::kClock) * wc.statisticsClock);
        // 0xFFFFFFFC, so the fourth further request brings the low 32 bits back to 0.
        wc.statistics.readCommands = 0xFFFFFFFFull - 3;
        wc.hostDrives[0].io.readCommands = 0xFFFFFFFFull - 3;
        CController& c = Read(world);
        ASSERT_TRUE(c.RefreshStatistics(1)) << preset;
        EXPECT_EQ(Word(c, 0, CController::kSampleStamp), 0u - 500'000u) << preset;
        stats::AdvanceClock(3);
        ASSERT_TRUE(c.RefreshStatistics(0)) << preset;
        EXPECT_EQ(Word(c, 0, CController::kSampleStamp), 2'500'000u) << preset;
        EXPECT_EQ(Word(c, 0, CController::kSampleElapsed), 3000u) << preset;

        const rqdxemu::World after = stats::Current();
        // Counted in 64 bits, where nothing wraps, as the measure for the 32-bit difference below.
        const std::uint64_t grown = after.controllers[0].hostDrives[0].io.readCommands - (0xFFFFFFFFull - 3);
        const CHostDrive& h = c.GetHostDrives()[0];
        // Makes sure that the wrap took place; without it the next check would prove nothing. Had
        // the counter grown by 10, the samples would be 0xFFFFFFFC and 6, and the unsigned
        // difference 6 - 0xFFFFFFFC is again 10.
        EXPECT_LT(h.GetSample(0)[3], h.GetSample(1)[3]) << "the counter wrapped, " << preset;
        EXPECT_EQ(h.GetSample(0)[3] - h.GetSample(1)[3], grown) << preset;
    }
}

// Controllers above bus class 35 restart their stamp at the period their
// clock word gives; one without a clock word is taken to run 32 bits.
TEST_F(StatisticsPass, TheStampPeriodComesFromTheClockWord) {
    struct Row {
        std::uint32_t clock;
        std::uint32_t older, newer;
        std::uint32_t elapsed;
    };
    // The period for a clock word of 1000: 4,294,967 * 8 = 34,359,736 ticks. In the second row 500
    // ticks lead up to it and 500 follow, together 1000 ticks or 1 millisecond. A stamp already
    // beyond the period cannot have restarted there, so the third row is worked out over 32 bits.
    constexpr std::uint32_t kPeriod = (0xFFFFFFFFu / 1000) * 8;
    const Row rows[] = {
        {1000, 0, 1000, 1},                   // no wrap
        {1000, kPeriod - 500, 500, 1},        // restarted at the period
        {1000, kPeriod + 10, 990, (990u - (kPeriod + 10)) / 1000},  // beyond the period: 32 bits
        {0, 5000, 1000, (0u - 4000u) / 1000}, // no clock word: no division
        {1, 5000, 1000, (0u - 4000u) / 1000}, // a period wider than 32 bits
    };
    for (const Row& row : rows) {
        rqdxemu::World world = stats::ManualWorld("single");
        world.controllers[0].statisticsClock = row.clock;
        CController& c = Read(world);
        // The period rule holds for these bus classes alone, so on a lower one the rows would not
        // test it.
        ASSERT_GT(c.GetBusType(CController::kBusClass), 35);
        std::uint8_t sample[CController::kStatRecordSize] = {};
        le::put32(sample, CController::kSampleStamp, row.older);
        // The samples are handed in directly, without a pass, so the stamps can be chosen freely.
        // The same buffer is used twice and the test changes nothing but the stamp.
        c.UpdateStatisticsSample(sample, 1);
        le::put32(sample, CController::kSampleStamp, row.newer);
        c.UpdateStatisticsSample(sample, 0);
        EXPECT_EQ(Word(c, 0, CController::kSampleElapsed), row.elapsed) << row.clock << " " << row.older;
    }
}

TEST_F(StatisticsPass, TheFirstSampleOfASeriesIsTheBaselineOfAllThree) {
    CController& c = Read(stats::ManualWorld("single"));
    std::uint8_t sample[CController::kStatRecordSize] = {};
    le::put32(sample, CController::kSampleStamp, 7000);
    // A value that must not be taken over: the first sample sets the elapsed time to 0 in the
    // records, and the second gives (8000 - 7000) / 1000 = 1.
    le::put32(sample, CController::kSampleElapsed, 99);
    c.UpdateStatisticsSample(sample, 1);
    le::put32(sample, CController::kSampleStamp, 8000);
    c.UpdateStatisticsSample(sample, 0);
    EXPECT_EQ(Word(c, 0, CController::kSampleElapsed), 1u);
    EXPECT_EQ(Word(c, 1, CController::kSampleElapsed), 0u);
    EXPECT_EQ(Word(c, 2, CController::kSampleElapsed), 0u);
    EXPECT_EQ(Word(c, 2, CController::kSampleStamp), 7000u);
}

TEST_F(StatisticsPass, TheCombinedFormHasNoRoomForDriveFortyOrIdEight) {
    rqdxemu::World world = stats::ManualWorld("legacy");
    rqdxemu::Controller& wc = world.controllers[0];
    rqdxemu::LogicalDrive forty;
    forty.number = 40;
    // Added at the end, so FillLists makes it the last entry of the object's list, where the test
    // looks for it.
    wc.logicalDrives.push_back(forty);
    CController& c = Read(world);
    ASSERT_TRUE(c.RefreshStatistics(1));
    stats::AdvanceClock(1);
    ASSERT_TRUE(c.RefreshStatistics(0));
    const CLogDrive& last = c.GetLogDrives()[c.GetLogDrives().Count() - 1];
    ASSERT_EQ(last.GetNumber(), 40);
    EXPECT_EQ(last.GetSample(0)[0], 0u) << "drive 40 received no sample";
    // The counterpart: another drive did get its sample from the same pass, so the 0 above is not
    // the mark of a pass that stored nothing.
    EXPECT_NE(c.GetLogDrives()[0].GetSample(0)[0], 0u);
}

TEST_F(StatisticsPass, AFailingDriveRequestEndsThePassAndKeepsTheSamples) {
    rqdxemu::World world = stats::ManualWorld("single");
    // The last argument makes the fault a one-time one, which is why the second pass at the end
    // succeeds.
    world.faults.push_back(emulated::CommandFault(0x3D, 0xFFFC, true));
    CController& c = Read(world);
    EXPECT_FALSE(c.RefreshStatistics(1));
    // The refused command's status 0xFFFC sits in the low half of the error.
    EXPECT_EQ(c.GetError(), 0x0100FFFCu);
    // The drive request is the last one traced, so the host drives were not asked for any more.
    EXPECT_EQ(stats::Requests().back(), Line(0x3D, 0xFFFF, st::drives::size(c.GetLogDrives().Count()), 0xFFFC));
    // The controller had answered by then, but its sample is not stored when a later request of
    // the pass fails. The devices had received theirs as their channels were answered.
    EXPECT_EQ(Word(c, 0, CController::kSampleStamp), 0u) << "no controller sample";
    EXPECT_NE(c.GetPhysDrives()[0].GetSample(0)[0], 0u) << "the devices' samples stay";
    EXPECT_TRUE(c.RefreshStatistics(1));
    EXPECT_EQ(c.GetError(), 0u);
}

}  // namespace
