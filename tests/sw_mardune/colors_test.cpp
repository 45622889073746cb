/*
 * Checks the console's colour tables byte by byte, what numbers outside them give, and how the
 * styles built from them come out. One global, SW_Version, chooses the half that is read: 1 is
 * monochrome, and the tests expect colour for the other values they try. The tests set it directly
 * and the fixture puts it back to 0, so each test starts in the colour half. The last test goes
 * one step further and sends attributes through the screen library to a memory display, to compare
 * what an operator would see.
 */
#include <gtest/gtest.h>

#include <pavona/memory_display.h>
#include <pavona/screen.h>

#include "colors.h"
#include "console_box.h"
#include "console_globals.h"

namespace {

// The nine bytes of each half, as the colour table gives them.
struct SetBytes {
    // Held as a number because it is used to compute the position in color_sets and to name the
    // set in a failure message.
    int set;
    std::uint8_t colour[9];
    std::uint8_t mono[9];
};
// The expected bytes are written out by hand, in role order, so that a changed byte in the
// program's table fails here. Sets 2 and 4 hold the same bytes, and so do sets 3 and 5.
const SetBytes kSets[] = {
    {0, {0x1E, 0x17, 0x1F, 0x70, 0x1E, 0x18, 0x1F, 0x17, 0x17}, {0x07, 0x07, 0x0F, 0x70, 0x0F, 0x07, 0x0F, 0x07, 0x07}},
    {1, {0x1E, 0x17, 0x1F, 0x1F, 0x1E, 0x18, 0x1F, 0x17, 0x17}, {0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x07}},
    {2, {0x3E, 0x30, 0x38, 0x38, 0x3E, 0x38, 0x38, 0x30, 0x30}, {0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x07}},
    {3, {0x4E, 0x47, 0x4F, 0x4F, 0x4E, 0x48, 0x4F, 0x47, 0x47}, {0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x07}},
    {4, {0x3E, 0x30, 0x38, 0x38, 0x3E, 0x38, 0x38, 0x30, 0x30}, {0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x07}},
    {5, {0x4E, 0x47, 0x4F, 0x4F, 0x4E, 0x48, 0x4F, 0x47, 0x47}, {0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x07, 0x0F, 0x07, 0x07}},
};

class ColorTest : public ::testing::Test {
protected:
    // The global outlives a test, so without this a later test would start in the monochrome half.
    void TearDown() override { SW_Version = 0; }
};

}  // namespace

TEST_F(ColorTest, EachRoleOfEachSetInBothHalves) {
    for (const SetBytes& s : kSets) {
        for (int role = 0; role < kColorRoleCount; ++role) {
            SW_Version = 0;
            EXPECT_EQ(ColorSetAttr(s.set, role), s.colour[role]) << "set " << s.set << " role " << role;
            SW_Version = 1;
            EXPECT_EQ(ColorSetAttr(s.set, role), s.mono[role]) << "set " << s.set << " role " << role;
            // The layout the widgets index directly: set * 18 + half * 9 + role.
            EXPECT_EQ(color_sets[s.set * 18 + role], s.colour[role]);
            // For example, role 2 of set 3 is entry 3 * 18 + 2 = 56 in colour and entry 65 in
            // monochrome.
            EXPECT_EQ(color_sets[s.set * 18 + 9 + role], s.mono[role]);
        }
    }
}

TEST_F(ColorTest, SwitchingBackRestoresTheColourBytes) {
    SW_Version = 1;
    EXPECT_EQ(ColorSetAttr(kSetMenu, kRoleHighlight), 0x70);
    EXPECT_EQ(ColorSetAttr(kSetError, kRoleText), 0x0F);
    // The attribute is looked up at each call, so changing the global takes effect at once in
    // either direction.
    SW_Version = 0;
    EXPECT_EQ(ColorSetAttr(kSetError, kRoleText), 0x4F);
    // Set 1 differs from set 0 only in its highlight, the text attribute.
    for (int role = 0; role < kColorRoleCount; ++role) {
        // The highlight is the one role in which the two sets differ, and it is checked on its own
        // after the loop.
        if (role == kRoleHighlight) continue;
        EXPECT_EQ(ColorSetAttr(kSetInformation, role), ColorSetAttr(kSetMenu, role)) << role;
    }
    EXPECT_EQ(ColorSetAttr(kSetInformation, kRoleHighlight), ColorSetAttr(kSetInformation, kRoleText));
}

TEST_F(ColorTest, NumbersOutsideTheTableReadSetZeroRoleZero) {
    // The sets run from 0 to 5, so 6 is the first number past the end. A bad set falls back to set
    // 0 and keeps the role asked for.
    EXPECT_EQ(ColorSetAttr(6, kRoleText), ColorSetAttr(0, kRoleText));
    EXPECT_EQ(ColorSetAttr(-1, kRoleText), ColorSetAttr(0, kRoleText));
    // A bad role falls back to role 0 of the same set: the error set gives its own 0x4E and not
    // the 0x1E of set 0.
    EXPECT_EQ(ColorSetAttr(kSetError, 9), ColorSetAttr(kSetError, 0));
    EXPECT_EQ(ColorSetAttr(kSetError, -1), 0x4E);
    SW_Version = 7;  // anything but 1 is colour
    EXPECT_EQ(ColorSetAttr(kSetMessage, kRoleText), 0x38);
}

TEST_F(ColorTest, FrameAndStatisticsStylesInBothHalves) {
    const struct {
        // Points at two styles in a row, the colour one first and the monochrome one second.
        const windowStyle* pair;
        windowStyle colour, mono;
    } styles[] = {
        {wdHeader, {4, 0x38, 0x38, 0x38, ' '}, {4, 0x07, 0x07, 0x07, ' '}},
        {wdPrompt, {0, 0x38, 0x38, 0x38, ' '}, {0, 0x07, 0x07, 0x07, ' '}},
        {wdDrvStatWin, {0, 0x1E, 0x18, 0x1E, ' '}, {0, 0x08, 0x08, 0x07, ' '}},
        {wdCacheStatWin, {0, 0x1E, 0x18, 0x1E, ' '}, {0, 0x08, 0x08, 0x07, ' '}},
    };
    for (const auto& s : styles) {
        for (int half = 0; half < 2; ++half) {
            const windowStyle& want = half == 0 ? s.colour : s.mono;
            const windowStyle& got = s.pair[half];
            EXPECT_EQ(got.frameStyle, want.frameStyle);
            EXPECT_EQ(got.frameAttr, want.frameAttr);
            EXPECT_EQ(got.fillAttr, want.fillAttr);
            EXPECT_EQ(got.textAttr, want.textAttr);
            EXPECT_EQ(got.fillChar, want.fillChar);
        }
    }
    const struct {
        // Points at two rows of bar colours, indexed first by half and then by colour.
        const std::uint8_t (*pair)[kStatBarColorCount];
        std::uint8_t colour[5];
    } bars[] = {
        {sbStatDrives, {0x1A, 0x1C, 0x1E, 0x0A, 0x0C}},
        {sbStatCacheRead, {0x1A, 0x12, 0x1E, 0x0A, 0x02}},
        {sbStatCacheWrite, {0x1C, 0x14, 0x1E, 0x0C, 0x04}},
        {sbStatCacheDirty, {0x1E, 0x16, 0x1E, 0x0E, 0x06}},
    };
    // One row is enough, since all four bars share the same monochrome colours.
    const std::uint8_t mono[5] = {0x07, 0x07, 0x0F, 0x07, 0x07};
    for (const auto& b : bars) {
        for (int k = 0; k < kStatBarColorCount; ++k) {
            EXPECT_EQ(b.pair[0][k], b.colour[k]) << k;
            EXPECT_EQ(b.pair[1][k], mono[k]) << k;
        }
    }
    EXPECT_EQ(clStatAxis[0], 0x17);
    EXPECT_EQ(clStatAxis[1], 0x08);
}

TEST_F(ColorTest, CurrentHalfFollowsTheVersion) {
    // CurrentHalf works on a pair of styles, of arrays or of single bytes. The checks cover each
    // kind, and the entry at index 1 is taken once SW_Version is 1.
    EXPECT_EQ(CurrentHalf(wdHeader).frameAttr, 0x38);
    EXPECT_EQ(CurrentHalf(clStatAxis), 0x17);
    SW_Version = 1;
    EXPECT_EQ(CurrentHalf(wdHeader).frameAttr, 0x07);
    EXPECT_EQ(CurrentHalf(sbStatCacheRead)[2], 0x0F);
    EXPECT_EQ(CurrentHalf(clStatAxis), 0x08);
}

TEST_F(ColorTest, MessageBoxStyleTakesFrameFillAndTextOfItsSet) {
    const struct {
        int set, version;
        std::uint8_t frame, fill, text;
    } cases[] = {
        {kSetMessage, 0, 0x3E, 0x30, 0x38},
        {kSetError, 0, 0x4E, 0x47, 0x4F},
        {kSetBusy, 0, 0x3E, 0x30, 0x38},
        {kSetBusyError, 0, 0x4E, 0x47, 0x4F},
        {kSetMessage, 1, 0x07, 0x07, 0x0F},
        {kSetError, 1, 0x07, 0x07, 0x0F},
    };
    for (const auto& c : cases) {
        SW_Version = c.version;
        // Centring is passed through to the result and must leave the colours alone.
        for (int centred : {0, 1}) {
            const msgBoxStyle s = MessageBoxStyle(c.set, centred);
            EXPECT_EQ(s.style.frameStyle, 4);
            EXPECT_EQ(s.style.frameAttr, c.frame) << c.set;
            EXPECT_EQ(s.style.fillAttr, c.fill) << c.set;
            EXPECT_EQ(s.style.textAttr, c.text) << c.set;
            EXPECT_EQ(s.style.fillChar, ' ');
            EXPECT_EQ(s.shadow, 1);
            EXPECT_EQ(s.centred, centred);
        }
    }
}

namespace {

// The menus' current, normal and disabled entries of one colour set, each
// as the terminal shows it.
struct EntryLooks {
    pavona::CellLook current, normal, disabled;
};

// Draws the three entries side by side on a display of its own and returns how each one looks. It
// leaves SW_Version at the half asked for, which the fixture's TearDown resets.
EntryLooks LooksOnTerminal(int half, bool terminalColours) {
    pavona::MemoryDisplay display(80, 25);
    display.SetHasColours(terminalColours);
    pavona::SetDisplay(&display);
    ScreenInit();
    SW_Version = half;
    // The order fixes the columns: highlight at 0, text at 1, disabled at 2. The looks are read
    // back in the same order below.
    const int roles[] = {kRoleHighlight, kRoleText, kRoleDisabled};
    for (int i = 0; i < 3; ++i) {
        const textCell cell{'x', ColorSetAttr(kSetMenu, roles[i])};
        PutText(rect(i, 0, 1, 1), &cell);
    }
    // The looks are copied out while the screen is still running, before ScreenExit.
    const EntryLooks looks{display.LookAt(0, 0), display.LookAt(1, 0), display.LookAt(2, 0)};
    ScreenExit();
    // The display is a local of this function, so the library must let go of the pointer before it
    // is destroyed.
    pavona::SetDisplay(nullptr);
    return looks;
}

}  // namespace

TEST_F(ColorTest, CurrentNormalAndDisabledEntriesLookDifferentOnEveryTerminal) {
    using L = pavona::CellLook;
    // The members of a look are, in order, the colour pair, bold, dim and reverse. A default look
    // has none of them set.
    const L plain{}, bold{0, true}, dim{0, false, true}, reverse{0, false, false, true};
    struct Case {
        int half;
        bool terminalColours;
        const char* what;
    };
    const Case cases[] = {
        {0, false, "colour set, terminal without colours"},
        {1, false, "monochrome set, terminal without colours"},
        {0, true, "colour set, colour terminal"},
        {1, true, "monochrome set, colour terminal"},
    };
    for (const Case& c : cases) {
        const EntryLooks looks = LooksOnTerminal(c.half, c.terminalColours);
        // All three pairs are compared, because two entries that each differ from the third could
        // still look the same.
        EXPECT_NE(looks.current, looks.normal) << c.what;
        EXPECT_NE(looks.current, looks.disabled) << c.what;
        EXPECT_NE(looks.normal, looks.disabled) << c.what;
        if (c.terminalColours) {
            // Colours carry the difference; the highlight is black on light grey.
            EXPECT_NE(looks.current.pair, 0) << c.what;
            EXPECT_FALSE(looks.current.reverse) << c.what;
            // The exact looks checked below hold only for a terminal without colours.
            continue;
        }
        // Without colours the current entry is in reverse video and the
        // normal entries are bold; disabled entries are dim in the colour
        // set (dark grey) and plain in the monochrome set.
        EXPECT_EQ(looks.current, reverse) << c.what;
        EXPECT_EQ(looks.normal, bold) << c.what;
        EXPECT_EQ(looks.disabled, c.half == 0 ? dim : plain) << c.what;
    }
}
