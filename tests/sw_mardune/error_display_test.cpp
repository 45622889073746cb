/*
 * Checks the path from a 32-bit error word to a message id, a finished text and a coloured box on
 * the screen. The ErrorMapping tests call the mapping and formatting functions directly.
 * ErrorBoxTest runs Error() against a display held in memory; since the box is closed again before
 * Error() returns, the display copies its cells at each waiting key read, and the checks of text
 * and colour use that copy. The key must therefore be queued before the call. SW_Version and
 * BackgWindow are globals that the cases change and TearDown resets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pavona/memory_display.h>
#include <pavona/msgbox.h>
#include <pavona/screen.h>
#include <pavona/window.h>

#include "console_globals.h"
#include "error_display.h"
#include "messages.h"

namespace {

std::string Text(std::uint32_t word) {
    char buffer[kScratchPadSize];
    return FormatErrorText(word, buffer, sizeof buffer);
}

}  // namespace

// The high 16 bits, 0x0400, give the class and the low 16 the code. Ids cannot be worked out from
// codes: 0x05 and 0x12 share M4009, 0x15 leads to M5025, and 0x21 has a message while its
// neighbours 0x20 and 0x22 fall back to M4003.
TEST(ErrorMapping, ObjectModelCodesToTheirMessages) {
    const struct {
        std::uint32_t word;
        const char* id;
    } cases[] = {
        {0x04000001, "M4005"}, {0x04000002, "M4006"}, {0x04000003, "M4007"}, {0x04000004, "M4008"},
        {0x04000005, "M4009"}, {0x04000006, "M4010"}, {0x04000007, "M4011"}, {0x04000008, "M4012"},
        {0x04000009, "M4013"}, {0x0400000A, "M4014"}, {0x0400000B, "M4015"}, {0x0400000C, "M4016"},
        {0x0400000D, "M4017"}, {0x0400000E, "M4018"}, {0x0400000F, "M4019"}, {0x04000010, "M4020"},
        {0x04000011, "M4021"}, {0x04000012, "M4009"}, {0x04000013, "M4027"}, {0x04000014, "M4028"},
        {0x04000015, "M5025"}, {0x04000016, "M4031"}, {0x04000017, "M4032"}, {0x04000018, "M4033"},
        {0x04000021, "M4064"},
        // Codes without a message of their own show the raw word.
        {0x04000000, "M4003"}, {0x04000019, "M4003"}, {0x04000020, "M4003"}, {0x04000022, "M4003"},
        {0x04000023, "M4003"}, {0x04000024, "M4003"}, {0x0400FFFF, "M4003"},
    };
    for (const auto& c : cases) {
        const ErrorReport r = DescribeError(c.word);
        EXPECT_STREQ(r.messageId, c.id) << std::hex << c.word;
        EXPECT_EQ(r.statusName, nullptr);
        EXPECT_EQ(r.specialText, nullptr);
        EXPECT_EQ(r.colorSet, 2) << std::hex << c.word;
    }
    EXPECT_EQ(Text(0x04000012), "Error: Unable to open file !");
    EXPECT_EQ(Text(0x04000012), Text(0x04000005));
    EXPECT_EQ(Text(0x04000015), "Sorry: The capacity of the\nselected disk is too low !");
    EXPECT_EQ(Text(0x04000022), "Error: Return code = 0x04000022 !");
    EXPECT_EQ(Text(0x04000019), "Error: Return code = 0x04000019 !");
}

// The low 16 bits are a signed status. From -15 to -1 each value has its own name; a positive one
// takes the name of its lowest set bit, as far as bit 9. So 0x0006 has bits 1 and 2 set and gives
// REASSIGN FAILURE, and 0x000C gives the name of bit 2. 0xFFF0 has bits 4 to 9 set too, but as -16
// it stays unknown.
TEST(ErrorMapping, ControllerStatusesToTheirNames) {
    const struct {
        std::uint32_t word;
        const char* text;
    } cases[] = {
        {0x01000006, "Error: Controller returned error code\n0x0006 (REASSIGN FAILURE) !"},
        {0x0100FFFF, "Error: Controller returned error code\n0xffff (UNKNOWN NODE) !"},
        {0x0100FFF1, "Error: Controller returned error code\n0xfff1 (COMMON ERROR) !"},
        {0x0100FFF0, "Error: Controller returned error code\n0xfff0 (UNKNOWN ERROR) !"},  // below -15
        {0x01008000, "Error: Controller returned error code\n0x8000 (UNKNOWN ERROR) !"},
        {0x01000400, "Error: Controller returned error code\n0x0400 (UNKNOWN ERROR) !"},  // bit 10 only
        {0x01000000, "Error: Controller returned error code\n0x0000 (UNKNOWN ERROR) !"},
        {0x01000001, "Error: Controller returned error code\n0x0001 (REASSIGN SUCCESSFUL) !"},
        {0x01000300, "Error: Controller returned error code\n0x0300 (DRIVE NOT AVAILABLE) !"},  // bit 8 first
        {0x01000200, "Error: Controller returned error code\n0x0200 (DRIVE NOT EXIST) !"},
        {0x0100000C, "Error: Controller returned error code\n0x000c (DRIVE NOT AVAILABLE) !"},
    };
    for (const auto& c : cases) {
        const ErrorReport r = DescribeError(c.word);
        EXPECT_STREQ(r.messageId, "M4004");
        EXPECT_EQ(r.colorSet, 2);
        EXPECT_EQ(Text(c.word), c.text) << std::hex << c.word;
    }
}

TEST(ErrorMapping, TheSpecialStatusStandsAloneInTheErrorColours) {
    // Read as a signed status, 0xFFE6 is -26, which lies outside the named range, so it needs a
    // case of its own. The message id is null here, so code that uses an ErrorReport must not
    // assume there is one.
    const ErrorReport r = DescribeError(0x0100FFE6);
    EXPECT_EQ(r.messageId, nullptr);
    EXPECT_EQ(r.statusName, nullptr);
    EXPECT_EQ(r.colorSet, 3);
    EXPECT_EQ(Text(0x0100FFE6), "Chaining Drives larger than 2 Tera Byte are not supported.\nPress any key.");
    // The same low bits in another class are no controller status.
    EXPECT_STREQ(DescribeError(0x0400FFE6).messageId, "M4003");
    EXPECT_EQ(SpecialStatusText(0), nullptr);
    EXPECT_EQ(SpecialStatusText(0xFFE7), nullptr);
}

// The whole word is printed, in eight upper-case hex digits with leading zeros. Zero is not
// treated as success but formatted like the rest, so a caller for whom it means no error has to
// test for it first.
TEST(ErrorMapping, EveryOtherClassShowsTheRawWord) {
    const struct {
        std::uint32_t word;
        const char* text;
    } cases[] = {
        {0x10000002, "Error: Return code = 0x10000002 !"},  // a failed system call, errno 2
        {0x80000003, "Error: Return code = 0x80000003 !"},
        {0x0200FFFF, "Error: Return code = 0x0200FFFF !"},
        {0x00000000, "Error: Return code = 0x00000000 !"},
        {0x01010006, "Error: Return code = 0x01010006 !"},  // the class is all 16 high bits
        {0x04010001, "Error: Return code = 0x04010001 !"},
    };
    for (const auto& c : cases) {
        const ErrorReport r = DescribeError(c.word);
        EXPECT_STREQ(r.messageId, "M4003");
        EXPECT_EQ(r.colorSet, 2);
        EXPECT_EQ(Text(c.word), c.text);
    }
}

TEST(ErrorMapping, StatusNameTable) {
    const char* const negative[15] = {
        "COMMON ERROR", "FLASH_WRITE_ERROR", "FLASH_CNF_ERROR", "FLASH_FULL_ERROR", "NODE NOT AVAILABLE",
        "ARRAY DRIVE ERROR", "EXTERNAL ABORT", "MEMORY FAILURE", "LOGICAL FAILURE", "ILLEGAL OPERATION",
        "NOT INSTALLED", "NO MORE HANDLES", "UNKNOWN OPERATION", "UNKNOWN DEVICE", "UNKNOWN NODE"};
    for (int s = -15; s <= -1; ++s) EXPECT_STREQ(ControllerStatusName(static_cast<std::int16_t>(s)), negative[s + 15]);
    // Entry b names bit b. Bits 2 and 8 share a name, and bit 3 carries the same words as the
    // fallback, so UNKNOWN ERROR alone does not tell which path was taken.
    const char* const bits[10] = {"REASSIGN SUCCESSFUL", "REASSIGN FAILURE", "DRIVE NOT AVAILABLE", "UNKNOWN ERROR",
                                  "DATA_PROTECT",        "MEDIA CHANGED",    "DRIVE NOT READY",     "GENERAL ERROR",
                                  "DRIVE NOT AVAILABLE", "DRIVE NOT EXIST"};
    // 0x7C00 sets bits 10 to 14 and leaves bit 15 clear, which keeps the 16-bit value positive and
    // away from the negative names.
    for (int b = 0; b < 10; ++b) {
        EXPECT_STREQ(ControllerStatusName(static_cast<std::int16_t>(1 << b)), bits[b]);
        // Higher bits do not matter once a lower one is set.
        EXPECT_STREQ(ControllerStatusName(static_cast<std::int16_t>((1 << b) | 0x7C00)), bits[b]);
    }
    EXPECT_STREQ(ControllerStatusName(-32768), "UNKNOWN ERROR");
    EXPECT_STREQ(ControllerStatusName(0x7C00), "UNKNOWN ERROR");
}

TEST(ErrorMapping, TheTextIsCutToTheCallersBuffer) {
    char small[12];
    FormatErrorText(0x10000002, small, sizeof small);
    EXPECT_STREQ(small, "Error: Retu");
}

namespace {

// Keeps the screen as it stood whenever the program waited for a key.
class SnapshotDisplay : public pavona::MemoryDisplay {
public:
    using MemoryDisplay::MemoryDisplay;
    // The copy is made before the base class hands out the key, because the box is closed once the
    // key arrives. A poll with wait false adds nothing, so the number of shots is the number of
    // waits.
    int ReadKey(bool wait) override {
        if (wait) {
            std::vector<textCell> cells;
            for (int y = 0; y < 25; ++y)
                for (int x = 0; x < 80; ++x) cells.push_back(CellAt(x, y));
            shots.push_back(cells);
        }
        return MemoryDisplay::ReadKey(wait);
    }
    // Each shot is stored row by row, so column x of row y is at y * 80 + x; Row and AttrAt depend
    // on this order.
    std::vector<std::vector<textCell>> shots;
};

constexpr windowStyle kBackground = {0, 0x00, 0x78, 0x78, 176};

class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = std::make_unique<SnapshotDisplay>(80, 25);
        display = d.get();
        owned = std::move(d);
        pavona::SetDisplay(owned.get());
        ScreenInit();
        background = std::make_unique<window>(rect(0, 0, 80, 25), &kBackground);
        ASSERT_EQ(background->Show(), 1);
        background->SetAutoRefresh(0);
        BackgWindow = background.get();
    }
    // An open box goes first, then the global pointer is cleared before its window is destroyed,
    // and the display is detached only after ScreenExit. The display object itself lives until the
    // fixture is destroyed.
    void TearDown() override {
        MsgBoxClose();
        BackgWindow = nullptr;
        background.reset();
        SW_Version = 0;
        ScreenExit();
        pavona::SetDisplay(nullptr);
    }
    // The text of row y of the last snapshot.
    std::string Row(int y) const {
        std::string s;
        for (int x = 0; x < 80; ++x) s.push_back(static_cast<char>(display->shots.back()[y * 80 + x].ch));
        return s;
    }
    std::uint8_t AttrAt(int x, int y) const { return display->shots.back()[y * 80 + x].attr; }

    SnapshotDisplay* display = nullptr;
    std::unique_ptr<pavona::MemoryDisplay> owned;
    std::unique_ptr<window> background;
};

}  // namespace

// Each box: its lines centred over an 80 x 25 background, the text in the
// text byte and the frame in the frame byte of the colour set the word gives.
TEST_F(ErrorBoxTest, ShowsTheTextCentredInTheRightColoursAndWaitsForAKey) {
    const msgBoxStyle busy = {{4, 0x3E, 0x30, 0x38, ' '}, 1, 1};
    // Version 1 changes the colours: 0x10000002 is in colour set 2 like 0x01000006, yet its box is
    // expected in 0x0F and 0x07 instead of 0x38 and 0x3E.
    const struct {
        std::uint32_t word;
        int version;
        bool busyBoxOpen;
        bool background;
        std::vector<std::string> lines;
        std::uint8_t text, frame;
    } cases[] = {
        {0x01000006, 0, false, true,
         {"Error: Controller returned error code", "0x0006 (REASSIGN FAILURE) !"}, 0x38, 0x3E},
        {0x0100FFE6, 0, false, true,
         {"Chaining Drives larger than 2 Tera Byte are not supported.", "Press any key."}, 0x4F, 0x4E},
        {0x10000002, 1, false, true, {"Error: Return code = 0x10000002 !"}, 0x0F, 0x07},
        {0x04000001, 0, true, true, {"Error: Memory allocation failed !"}, 0x38, 0x3E},
        {0x04000013, 0, false, false, {"Error: Protocol error detected !"}, 0x38, 0x3E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        SW_Version = c.version;
        BackgWindow = c.background ? background.get() : nullptr;
        if (c.busyBoxOpen) {
            ASSERT_EQ(MsgBoxOpen("Processing input/command. Please wait...", &busy, background.get()), 1);
        }
        display->shots.clear();
        display->PushBurst({'x'});
        Error(c.word);
        ASSERT_EQ(display->shots.size(), 1u);

        std::size_t width = 0;
        for (const auto& line : c.lines) width = std::max(width, line.size());
        // For the 33 characters of the raw word line the text begins at column (80 - 33) / 2 = 23
        // and row (25 - 1) / 2 = 12, which puts the frame's corner at column 22, row 11.
        const int areaX = (80 - static_cast<int>(width)) / 2;
        const int areaY = (25 - static_cast<int>(c.lines.size())) / 2;
        // A shorter line is centred on its own: with a width of 37, the 27 characters of the
        // second REASSIGN FAILURE line begin at 21 - 1 + (39 - 27) / 2 = 26.
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            // Centred in the framed box, which is two columns wider than the text.
            const int x = areaX - 1 + (static_cast<int>(width) + 2 - static_cast<int>(c.lines[i].size())) / 2;
            const int y = areaY + static_cast<int>(i);
            EXPECT_EQ(Row(y).substr(static_cast<std::size_t>(x), c.lines[i].size()), c.lines[i]);
            EXPECT_EQ(AttrAt(x, y), c.text);
        }
        EXPECT_EQ(Row(areaY).find("Processing"), std::string::npos);
        // 218 is the upper left corner among the PC's line-drawing characters; the cast keeps a
        // signed char from turning it negative.
        EXPECT_EQ(static_cast<unsigned char>(Row(areaY - 1)[static_cast<std::size_t>(areaX - 1)]), 218u);
        EXPECT_EQ(AttrAt(areaX - 1, areaY - 1), c.frame);
        // The key closed the box; what lay under it is back.
        EXPECT_EQ(CurrentMsgBox(), nullptr);
        // Read from the live display, not from the shot, which still shows the box.
        EXPECT_EQ(display->CellAt(areaX, areaY).ch, 176);
        EXPECT_EQ(background->GetAutoRefresh(), 0);
    }
}
