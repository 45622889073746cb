// The controller configuration dialogs' rules apart from the controller:
// the advanced cache record and the dialog's values, the number texts, the
// days until the periodic parity verification, the channel lines of the
// settings dialog, the termination texts and the BIOS flag bytes; and the
// advanced cache value question on the in-memory screen.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_tuning.h>

#include "console_widget_fixture.h"
#include "ctr.h"
#include "ctr_cache.h"

namespace {

namespace ct = rqdx::cachetuning;

using Record = std::array<std::uint8_t, ct::kSize>;

// A set whose every field differs, with the head bytes 0 to 7 marked.
Record SampleSet() {
    Record r{};
    for (std::size_t i = 0; i < 8; ++i) r[i] = static_cast<std::uint8_t>(0xA0 + i);
    r[ct::kEventHit] = 1;
    r[ct::kReadAhead] = 0;
    r[ct::kAddFlushProcs] = 1;
    r[ct::kUseXorEngine] = 0;
    const std::pair<std::size_t, std::uint32_t> words[] = {
        {ct::kNumSets, 8},          {ct::kBlockSize, 16},          {ct::kParityFraction, 3},
        {ct::kMaxReadAheadProcs, 4}, {ct::kMinReadAheadDepth, 64},  {ct::kMaxReadAheadDepth, 2048},
        {ct::kReadAheadFactor, 5},  {ct::kMaxBlocks, 128},         {ct::kFlushStartRate, 6},
        {ct::kMaxTimeStopped, 20999999}, {ct::kMaxAgeDirty, 2500000}, {ct::kStrategy1Threshold, 7},
        {ct::kStrategy2Length, 9},  {ct::kStrategy2Count, 31},     {ct::kMinPercentDirty, 55},
    };
    for (const auto& [offset, value] : words) le::put32(r.data(), offset, value);
    return r;
}

TEST(AdvancedCacheValues, TheRecordBecomesTheDialogsValuesInItsOrder) {
    const Record r = SampleSet();
    int values[kAdvCacheValues];
    ccnf2int(r.data(), values);
    // MIN_PERCENT_DIRTY (the last word of the set) comes before the flush
    // strategies; the times are whole units, rounded down.
    const int expected[kAdvCacheValues] = {1, 0, 1, 0, 8, 16, 3, 4, 64, 2048, 5, 128, 6, 20, 2, 55, 7, 9, 31};
    for (int i = 0; i < kAdvCacheValues; ++i) EXPECT_EQ(values[i], expected[i]) << "value " << i;
}

TEST(AdvancedCacheValues, TheValuesGoBackIntoTheRecord) {
    Record r = SampleSet();
    int values[kAdvCacheValues];
    ccnf2int(r.data(), values);
    values[0] = 0x100;  // a flag keeps only its low byte
    values[4] = 999;    // handed to the controller as entered
    values[13] = 1;
    values[14] = 7;
    values[15] = 100;
    int2ccnf(values, r.data());
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(r[i], 0xA0 + i) << "head byte " << i << " as read";
    EXPECT_EQ(r[ct::kEventHit], 0);
    EXPECT_EQ(le::get32(r.data(), ct::kNumSets), 999u);
    EXPECT_EQ(le::get32(r.data(), ct::kMaxTimeStopped), 1000000u);
    EXPECT_EQ(le::get32(r.data(), ct::kMaxAgeDirty), 7000000u);
    EXPECT_EQ(le::get32(r.data(), ct::kMinPercentDirty), 100u);
    EXPECT_EQ(le::get32(r.data(), ct::kStrategy2Count), 31u);
}

TEST(AdvancedCacheValues, TimesBeyondTheFieldStayAtItsLargestValue) {
    const struct {
        int units;
        std::uint32_t stored;
    } cases[] = {
        {4294, 4294000000u},       // still fits
        {4295, 0xFFFFFFFFu},       // 4 295 000 000 does not
        {INT_MAX, 0xFFFFFFFFu},
        {0, 0u},
    };
    for (const auto& k : cases) {
        Record r{};
        int values[kAdvCacheValues] = {};
        values[14] = k.units;
        int2ccnf(values, r.data());
        EXPECT_EQ(le::get32(r.data(), ct::kMaxAgeDirty), k.stored) << k.units;
    }
}

TEST(AdvancedCacheValues, NumberTexts) {
    char buf[12];
    const struct {
        int value;
        const char* text;
    } numbers[] = {{0, "0"}, {7, "7"}, {1200, "1200"}, {INT_MAX, "2147483647"}};
    for (const auto& n : numbers) EXPECT_STREQ(myitoa(n.value, buf), n.text);

    const struct {
        const char* text;
        int value;
    } texts[] = {{"12", 12}, {"   42", 42}, {"007", 7}, {"abc", 0}, {"", 0}, {" 12x", 0}, {"12 ", 0}, {"-5", 0}};
    for (const auto& t : texts) EXPECT_EQ(myatoi(t.text), t.value) << '"' << t.text << '"';
}

constexpr std::int64_t kDay = 86400;

TEST(PeriodicParityVerify, DaysLeftFollowTheDayCount) {
    const struct {
        int period;
        std::int64_t day;
        int left;
    } cases[] = {
        {3, 20000, 0},  // 20000 mod 3 = 2: the verification starts again today
        {3, 19999, 1},  // mod 3 = 1
        {3, 19998, 2},  // mod 3 = 0
        {1, 20001, 0},  // every day: always today
        {7, 20006, 6},  // mod 7 = 0
        {7, 20005, 0},  // mod 7 = 6
        {2, 0, 1},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ParityVerifyDaysLeft(k.period, k.day * kDay), k.left) << k.period << " on day " << k.day;
        EXPECT_EQ(ParityVerifyDaysLeft(k.period, k.day * kDay + kDay - 1), k.left) << "the day's last second";
    }
}

TEST(ControllerSettingsLines, EachLineNamesItsChannelAndField) {
    const int fibreThenScsi[] = {1, 2};
    const int threeScsi[] = {0, 1, 2};
    const struct {
        const int* channels;
        int count;
        int perChannel;
        int line;
        int channel;
        int field;
    } cases[] = {
        {fibreThenScsi, 2, 2, 0, 1, kFieldTermination},  // the first group is the second channel
        {fibreThenScsi, 2, 2, 1, 1, kFieldScsiId},
        {fibreThenScsi, 2, 2, 2, 2, kFieldTermination},
        {fibreThenScsi, 2, 2, 3, 2, kFieldScsiId},
        {fibreThenScsi, 2, 2, 4, -1, -1},
        {threeScsi, 3, 3, 5, 1, kFieldDomainValidation},
        {threeScsi, 3, 4, 11, 2, kFieldBusSpeed},
        {threeScsi, 3, 4, 4, 1, kFieldTermination},
        {threeScsi, 3, 4, 12, -1, -1},
        {threeScsi, 3, 4, -1, -1, -1},
        {threeScsi, 0, 2, 0, -1, -1},
    };
    for (const auto& k : cases) {
        const ChannelLineRef ref = ChannelLineOf(k.line, k.perChannel, k.channels, k.count);
        EXPECT_EQ(ref.channel, k.channel) << "line " << k.line << " of " << k.perChannel;
        EXPECT_EQ(ref.field, k.field) << "line " << k.line << " of " << k.perChannel;
    }
}

TEST(ControllerSettingsLines, TerminationTexts) {
    const struct {
        std::uint8_t bus;
        std::uint32_t board;
        int termination;
        const char* text;
    } cases[] = {
        {0xFE, 0, 0, "Off"},   {0xFE, 0, 1, "On"},    {0xFE, 0, 2, "Auto"},  {0xFE, 0x202, 2, "Auto"},
        {0xFD, 0x104, 2, "Set by jumper"}, {0xFD, 0x202, 2, "Set by jumper"}, {0xFD, 0x205, 2, "Set by jumper"},
        {0xFD, 0x200, 2, "Auto"}, {0xFD, 0x201, 2, "Auto"}, {0xFD, 0x203, 2, "N/A"}, {0xFD, 0x204, 2, "N/A"},
        {0xFD, 0x206, 2, "Error"}, {0xFD, 0x27, 2, "Error"},
        {0xFD, 0x202, 1, "Error"},  // a settable termination on such a board is an error
        {0xFD, 0x202, 0, "Error"},
    };
    for (const auto& k : cases)
        EXPECT_STREQ(TerminationText(k.bus, k.board, k.termination), k.text)
            << std::hex << int(k.bus) << " board " << k.board << " termination " << k.termination;
}

TEST(BiosFlagBytes, TheDialogsValuesGoIntoTheControllersBytes) {
    // Byte 102 keeps bits 0-3 and 6 and takes Ctrl-G off (bit 4), SETUP from
    // Flash-RAM disabled (bit 5) and CD-ROM boot enabled (bit 7).
    EXPECT_EQ(BiosFlagByte(0xFF, 1, 1, 0), 0x4F);
    EXPECT_EQ(BiosFlagByte(0x00, 0, 0, 1), 0xB0);
    EXPECT_EQ(BiosFlagByte(0x4A, 1, 1, 1), 0xCA);
    // Byte 103 keeps bits 3-7, clears 1 and 2; bit 0 is halt off.
    EXPECT_EQ(HaltFlagByte(0xFF, 1), 0xF8);
    EXPECT_EQ(HaltFlagByte(0x06, 0), 0x01);
    // The advanced settings keep bits 4, 5 and 7 of byte 102.
    const struct {
        std::uint8_t current;
        int shrink, ram, dpmem;
        std::uint8_t byte;
    } advanced[] = {
        {0xFF, 2, 0, 0, 0xB0},  // auto: bits 0 and 1 clear
        {0x00, 0, 0, 0, 0x02},  // off: 10
        {0x00, 1, 1, 1, 0x47},  // on: 11, older, do not move
        {0x08, 2, 1, 0, 0x04},  // bit 3 is not kept
    };
    for (const auto& k : advanced)
        EXPECT_EQ(AdvancedFlagByte(k.current, k.shrink, k.ram, k.dpmem), k.byte)
            << std::hex << int(k.current) << " " << k.shrink << k.ram << k.dpmem;
    // Two flag bytes above x.27.00 (byte 103 goes along), one up to it.
    EXPECT_EQ(BiosFlagCount(0x021B0000), 1);
    EXPECT_EQ(BiosFlagCount(0x021B0001), 2);
    EXPECT_EQ(BiosFlagCount(0x02280007), 2);
    EXPECT_EQ(BiosFlagCount(0x01120000), 1);
}

class AdvancedCacheQuestion : public ConsoleScreenTest {};

TEST_F(AdvancedCacheQuestion, TheEnteredTextBecomesTheValue) {
    const struct {
        const char* typed;
        int result;
        int value;
    } cases[] = {
        {"16", 1, 16}, {"abc", 1, 0}, {" 12x", 1, 12}, {"999", 1, 999}, {"-1", 1, 0}, {"-5", 1, 0},
        {"99999999999", 1, INT_MAX},
    };
    for (const auto& k : cases) {
        display->PushTyped(k.typed);
        Keys({kKeyEnter});
        int value = -7;
        EXPECT_EQ(AdvCacheNewValue(4, 4, &value), k.result) << k.typed;
        EXPECT_EQ(value, k.value) << k.typed;
    }
}

TEST_F(AdvancedCacheQuestion, EscapeLeavesTheValueAndThePromptShowsTheRange) {
    display->PushTyped("8");
    Keys({kKeyEscape});
    int value = -7;
    EXPECT_EQ(AdvCacheNewValue(4, 4, &value), 0);
    EXPECT_EQ(value, -7);
    // The field waits at the edit text, right of the prompt "New value (2,4,8,16): ".
    ASSERT_FALSE(recorder->waits.empty());
    EXPECT_EQ(recorder->waits.front().cursor.GetY(), 12);
    // Column 1 of the record, its frame and margin, the prompt.
    EXPECT_EQ(recorder->waits.front().cursor.GetX(), 1 + 2 + static_cast<int>(std::strlen("New value (2,4,8,16): ")));
}

}  // namespace
