/*
 * Drives the one-line text editor and the prompt box built around it with scripted keys, then
 * compares the caller's buffer, the cursor and the painted cells. Keys queues the codes first and
 * Run then reads them until Enter or Escape, so a script ends with one of the two. While an edit
 * runs, the buffer is padded to the field's width with the fill character; on return trailing
 * blanks and fill are cut off again. inputBox lays out a window with such an editor in it and
 * hands the text back on Enter. InsertMode lives outside these objects and outlasts an edit, so
 * the fixture resets it.
 */
#include <cstring>
#include <string>
#include <vector>

#include <pavona/inputbox.h>
#include <pavona/lineedit.h>

#include "widget_fixture.h"

using widget_test::Bytes;
using widget_test::Repeat;

namespace {

// Where char is signed this is -6 as an int while the style holds 250, so the editor has to
// recognise the fill in its char form too.
constexpr char kFill = '\xFA';  // 250, the middle dot
const std::string F(1, kFill);
// Text and fill of an expected field add up to its eight cells, as in "ab" + Fills(6).
std::string Fills(int n) { return Repeat(250, n); }

// Blank fill and attribute 0x1F differ from the field's 250 and 0x70, so a field cell can be told
// from the window around it.
constexpr windowStyle kBoxStyle = {4, 0x1E, 0x17, 0x1F, ' '};
constexpr editStyle kField = {0x70, 250, 8};
// The field's first cell on the screen.
constexpr int kFieldX = 12;
// The box's corner (10, 5) plus the editor's point (2, 1) gives (12, 6): the point counts from the
// window's corner, with the frame included.
constexpr int kFieldY = 6;

class EditorTest : public WidgetTest {
protected:
    // The base class goes first because the box is shown on the screen it prepares.
    void SetUp() override {
        WidgetTest::SetUp();
        InsertMode = 0;
        box = std::make_unique<window>(rect(10, 5, 20, 3), &kBoxStyle);
        box->Show();
    }
    // The box is destroyed before the base class takes its state down, and a toggled InsertMode
    // must not reach the next test.
    void TearDown() override {
        box.reset();
        InsertMode = 0;
        WidgetTest::TearDown();
    }
    // Reads the cells on the screen and not the buffer, so it gives the last painted state even
    // after Run has trimmed the text.
    std::string Field() const { return Row(kFieldX, kFieldY, 8); }
    // Editors get this pointer without owning it. They are locals of the test bodies and so are
    // gone before TearDown resets it.
    std::unique_ptr<window> box;
};

}  // namespace

TEST_F(EditorTest, KeyTable) {
    const int kHome = kKeyHome, kEnd = kKeyEnd, kBs = kKeyBackspace, kDel = kKeyDeleteChar;
    const int kWL = kKeyWordLeft, kWR = kKeyWordRight, kDW = kKeyDeleteWord;
    // The result is the trimmed buffer and the field is what was painted before trimming. Two
    // blanks typed after "ab" give the result "ab", but the field shows "ab", two blanks and four
    // fill cells, with the cursor at 4.
    const struct Case {
        const char* name;
        int insert;
        const char* text;
        int cursor;
        std::vector<int> keys;  // then Enter
        std::string result;
        int cursorAfter;
        std::string field;  // as last painted
    } cases[] = {
        {"padded while editing, trimmed after", 0, "ab", 0, {}, "ab", 0, "ab" + Fills(6)},
        {"typed trailing blanks are trimmed", 0, "ab", 2, {' ', ' '}, "ab", 4, "ab  " + Fills(4)},
        {"insert into a full field is refused", 1, "abcdefgh", 3, {'X'}, "abcdefgh", 3, "abcdefgh"},
        {"overwrite in a full field replaces", 0, "abcdefgh", 3, {'X'}, "abcXefgh", 4, "abcXefgh"},
        {"insert at the field end is refused", 1, "abc", 8, {'X'}, "abc", 8, "abc" + Fills(5)},
        {"overwrite at the field end is refused", 0, "abcdefgh", 8, {'X'}, "abcdefgh", 8, "abcdefgh"},
        {"overwrite of the last cell", 0, "abcdefg", 7, {'X'}, "abcdefgX", 8, "abcdefgX"},
        {"insert in the middle", 1, "abcd", 1, {'X'}, "aXbcd", 2, "aXbcd" + Fills(3)},
        {"insert pushes out a blank last cell", 1, "abcdefg ", 1, {'X'}, "aXbcdefg", 2, "aXbcdefg"},
        {"insert into the last free cell", 1, "abcdefg", 7, {'X'}, "abcdefgX", 8, "abcdefgX"},
        {"characters 128 to 255 are typed", 0, "", 0, {0x82, 0xE1}, "\x82\xE1", 2, "\x82\xE1" + Fills(6)},
        {"keys without an action are ignored", 0, "ab", 1, {kKeyF0 + 1, 515, 338, 7, 0x1FF}, "ab", 1, "ab" + Fills(6)},
        {"backspace at cell 0 does nothing", 0, "abc", 0, {kBs}, "abc", 0, "abc" + Fills(5)},
        {"overwrite backspace leaves a fill cell", 0, "", 0, {'a', 'b', 'c', kBs}, "ab", 2, "ab" + Fills(6)},
        {"overwrite backspace inside the text", 0, "abcd", 2, {kBs}, "a" + F + "cd", 1, "a" + F + "cd" + Fills(4)},
        {"insert backspace deletes", 1, "abcd", 2, {kBs}, "acd", 1, "acd" + Fills(5)},
        {"delete at the cursor", 0, "abcd", 1, {kDel}, "acd", 1, "acd" + Fills(5)},
        {"delete at the last cell", 0, "abcdefgh", 7, {kDel}, "abcdefg", 7, "abcdefg" + F},
        {"delete past the end does nothing", 0, "abcd", 8, {kDel}, "abcd", 8, "abcd" + Fills(4)},
        {"end goes after the last character", 0, "ab cd", 0, {kEnd}, "ab cd", 5, "ab cd" + Fills(3)},
        {"end counts typed blanks", 0, "ab  ", 0, {kEnd}, "ab", 4, "ab  " + Fills(4)},
        {"end of an empty field", 0, "", 3, {kEnd}, "", 0, Fills(8)},
        {"home", 0, "abcd", 3, {kHome}, "abcd", 0, "abcd" + Fills(4)},
        {"right stops one past the last cell", 0, "ab", 6, {kKeyRight, kKeyRight, kKeyRight}, "ab", 8, "ab" + Fills(6)},
        {"left stops at cell 0", 0, "ab", 1, {kKeyLeft, kKeyLeft}, "ab", 0, "ab" + Fills(6)},
        {"word right over three blanks", 0, "ab   cd", 0, {kWR}, "ab   cd", 5, "ab   cd" + F},
        {"word right inside the last word stays", 0, "ab   cd", 6, {kWR}, "ab   cd", 6, "ab   cd" + F},
        {"word right from the blanks", 0, "ab   cd", 3, {kWR}, "ab   cd", 5, "ab   cd" + F},
        {"word right over fill and blank", 0, "ab\xFA cd", 0, {kWR}, "ab\xFA cd", 4, "ab" + F + " cd" + Fills(2)},
        {"word left to the word start", 0, "ab   cd", 6, {kWL}, "ab   cd", 5, "ab   cd" + F},
        {"word left over blanks to the word before", 0, "ab   cd", 5, {kWL}, "ab   cd", 0, "ab   cd" + F},
        {"word left from the field end", 0, "ab   cd", 8, {kWL, kWL}, "ab   cd", 0, "ab   cd" + F},
        {"word left before the first word stays", 0, "  ab", 2, {kWL}, "  ab", 2, "  ab" + Fills(4)},
        {"word left at cell 0", 0, "ab", 0, {kWL}, "ab", 0, "ab" + Fills(6)},
        {"delete word at the last word", 0, "ab cd", 3, {kDW}, "ab", 3, "ab " + Fills(5)},
        {"delete word on the blanks after the last", 0, "ab cd", 6, {kDW}, "ab cd", 6, "ab cd" + Fills(3)},
        {"delete word with a word after it", 0, "ab cd ef", 0, {kDW}, "cd ef", 0, "cd ef" + Fills(3)},
        {"delete word inside a word", 0, "abc de", 1, {kDW}, "ade", 1, "ade" + Fills(5)},
        {"clear field", 0, "abc", 2, {521, 'x'}, "x", 1, "x" + Fills(7)},
        {"insert toggles to insert", 0, "abcd", 0, {kKeyInsert, 'X'}, "Xabcd", 1, "Xabcd" + Fills(3)},
        {"insert toggles to overwrite", 1, "abcd", 0, {kKeyInsert, 'X'}, "Xbcd", 1, "Xbcd" + Fills(4)},
        {"start cursor is clamped", 0, "ab", 42, {}, "ab", 8, "ab" + Fills(6)},
        {"negative start cursor is clamped", 0, "ab", -5, {'X'}, "Xb", 1, "Xb" + Fills(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, since the rows that press Insert leave it toggled.
        InsertMode = c.insert;
        lineEditor ed(point(2, 1), &kField, box.get());
        // Eight cells and the terminator. Padding fills all eight, so a buffer sized for the start
        // text alone would be overrun.
        char buffer[9];
        std::strcpy(buffer, c.text);
        Keys(c.keys);
        // Each key is a burst of its own; an Escape sharing a burst with a following key would be
        // decoded as one combined code.
        Keys({kKeyEnter});
        EXPECT_EQ(ed.Run(buffer, c.cursor), 1);
        EXPECT_EQ(ed.GetLastKey(), kKeyEnter);
        // The expected value is a std::string, so this compares characters and not addresses.
        EXPECT_EQ(buffer, c.result);
        EXPECT_EQ(ed.GetCursor(), c.cursorAfter);
        EXPECT_EQ(Field(), c.field);
        EXPECT_EQ(AttrAt(kFieldX, kFieldY), 0x70);
        // Nothing left over means that no earlier key ended the edit.
        EXPECT_EQ(display->BurstsLeft(), 0u);
    }
    // A script that ran dry would have called the handler and been answered with an Escape.
    EXPECT_EQ(widget_test::endOfInputCalls, 0);
}

// Run gives 0 for Escape, yet the buffer has changed: End goes to 2, c and a blank make "abc ",
// and trimming leaves "abc". A caller that wants to cancel needs its own copy, which is how
// inputBox differs.
TEST_F(EditorTest, EscapeKeepsTheTrimmedEdit) {
    lineEditor ed(point(2, 1), &kField, box.get());
    char buffer[9] = "ab";
    Keys({kKeyEnd, 'c', ' ', kKeyEscape});
    EXPECT_EQ(ed.Run(buffer, 0), 0);
    EXPECT_EQ(ed.GetLastKey(), kKeyEscape);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(EditorTest, CursorFollowsTheEditAndIsRestored) {
    // Hidden and far from the field, so that both the position and the visibility have to be
    // changed by Run and put back.
    CursorOff();
    MoveCursor(point(3, 20));
    lineEditor ed(point(2, 1), &kField, box.get());
    EXPECT_EQ(ed.GetScreenPos(), point(kFieldX, kFieldY));
    char buffer[9] = "abcd";
    // One entry is recorded per wait for a key, before that key acts, so the first one shows the
    // start cursor.
    recorder->waits.clear();
    Keys({kKeyRight, kKeyLeft, kKeyLeft, kKeyInsert, kKeyEnd, kKeyWordLeft, kKeyEnter});
    ASSERT_EQ(ed.Run(buffer, 2), 1);
    // From 2: right 3, left 2, left 1, Insert stays at 1, End goes behind "abcd" to 4, word left
    // to 0, where Enter is read.
    const std::vector<int> expected = {2, 3, 2, 1, 1, 4, 0};
    // An assertion, because the loop below indexes waits by the expected size.
    ASSERT_EQ(recorder->waits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder->waits[i].cursor, point(kFieldX + expected[i], kFieldY)) << i;
        EXPECT_TRUE(recorder->waits[i].visible) << i;
    }
    EXPECT_EQ(IsCursorOn(), 0);
    EXPECT_FALSE(display->CursorVisible());
    EXPECT_EQ(display->Cursor(), point(3, 20));
}

// The mask affects painting only; the buffer gets the real characters. Masking runs up to the last
// character that is not blank, so the length of the text still shows.
TEST_F(EditorTest, MaskHidesTheTypedText) {
    lineEditor ed(point(2, 1), &kField, box.get());
    ed.SetMaskChar('*');
    EXPECT_EQ(ed.GetMaskChar(), '*');
    const struct {
        std::vector<int> typed;
        const char* result;
        std::string field;
    } cases[] = {
        {{'p', 'a', 's', 's'}, "pass", "****" + Fills(4)},
        {{'a', ' ', 'b'}, "a b", "***" + Fills(5)},       // blanks inside are masked
        {{'a', 'b', ' ', ' '}, "ab", "**  " + Fills(4)},  // trailing ones are not
        {{}, "", Fills(8)},
    };
    for (const auto& c : cases) {
        char buffer[9] = "";
        Keys(c.typed);
        Keys({kKeyEnter});
        ASSERT_EQ(ed.Run(buffer, 0), 1);
        EXPECT_STREQ(buffer, c.result);
        EXPECT_EQ(Field(), c.field) << c.result;
    }
}

// Blank and fill character both separate words, which is why the word keys treat a gap left by an
// overwriting backspace like a space.
TEST_F(EditorTest, PadAndTrim) {
    const editStyle st = {0x70, 250, 8};
    lineEditor ed(point(2, 1), &st, box.get());
    EXPECT_EQ(ed.IsSeparator(kFill), 1);
    EXPECT_EQ(ed.IsSeparator(' '), 1);
    EXPECT_EQ(ed.IsSeparator('a'), 0);
    // Without a running edit there is no buffer: nothing is touched.
    ed.PadBuffer();
    ed.TrimBuffer();
    // A null buffer gives 0, the same value as Escape.
    EXPECT_EQ(ed.Run(nullptr, 0), 0);
}

// With a length of 0 the buffer has room for the terminator alone, so a single stored character
// would overrun it. The start cursor 3 is clamped to 0 and each editing key has to leave it there.
TEST_F(EditorTest, EmptyFieldTakesNothing) {
    const editStyle st = {0x70, 250, 0};
    lineEditor ed(point(2, 1), &st, box.get());
    char buffer[1] = "";
    Keys({'a', kKeyBackspace, kKeyDeleteChar, kKeyWordLeft, kKeyWordRight, kKeyDeleteWord, kKeyEnd, kKeyEnter});
    EXPECT_EQ(ed.Run(buffer, 3), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(ed.GetCursor(), 0);
}

namespace {

// The window part's 0x70 and 250 serve the field as well, 0x1B colours the prompt, and the last
// value switches the shadow.
constexpr inputStyle kInput = {{4, 0x1E, 0x17, 0x70, 250}, 0x1B, 0};

// The inherited box stays on the screen in rows 5 to 7; the input boxes whose cells are read stand
// at row 8 or below.
class InputBoxTest : public EditorTest {};

}  // namespace

TEST_F(InputBoxTest, LayoutOfPromptAndField) {
    inputBox ib(point(5, 10), &kInput, nullptr);
    ASSERT_EQ(ib.Open(20, "Name: "), 1);
    ASSERT_EQ(ib.Show("Anna", "New user"), 1);
    const rect r = ib.GetWindow()->GetRect();
    // Two frame columns, a gap cell at either side, 6 for the prompt and 20 for the field make 30.
    // The field therefore starts at 1 + 1 + 6 = 8.
    EXPECT_EQ(r.GetWidth(), 30);
    EXPECT_EQ(r.GetHeight(), 3);
    EXPECT_EQ(ib.GetFieldPos(), point(8, 1));
    EXPECT_EQ(Row(5, 10, 30), Bytes({218}) + Repeat(196, 10) + "New user" + Repeat(196, 10) + Bytes({191}));
    // The window's fill character is the field's too.
    EXPECT_EQ(Row(5, 11, 30), Bytes({179, 250}) + "Name: " + "Anna" + Fills(16) + Bytes({250, 179}));
    EXPECT_EQ(AttrAt(7, 11), 0x1B);
    EXPECT_EQ(AttrAt(13, 11), 0x70);
    // Column 15 is the last line cell before the title, which starts at 5 + 1 + 10 = 16.
    EXPECT_EQ(AttrAt(15, 10), 0x1E);
    EXPECT_EQ(ib.GetFrameSize(), 2);
    inputBox bare(point(0, 0), &kInput, nullptr);
    // A null prompt takes no room: 5 + 4 = 9 columns, with the field right after frame and gap.
    ASSERT_EQ(bare.Open(5, nullptr), 1);
    EXPECT_EQ(bare.GetFieldPos(), point(2, 1));
    EXPECT_EQ(bare.GetWindow()->GetRect().GetWidth(), 9);
}

// Run gives 1 for Enter and Escape alike, unlike the editor's own Run, so a caller has to ask
// GetLastKey whether the text was accepted.
TEST_F(InputBoxTest, EnterCopiesBackAndEscapeLeavesTheBuffer) {
    inputBox ib(point(5, 10), &kInput, nullptr);
    ASSERT_EQ(ib.Open(10, "File: "), 1);
    char buffer[11] = "old.txt";
    Keys({kKeyEnd, kKeyBackspace, kKeyBackspace, kKeyBackspace, 'l', 'o', 'g', kKeyEscape});
    EXPECT_EQ(ib.Run(buffer, 0, "Save"), 1);
    EXPECT_EQ(ib.GetLastKey(), kKeyEscape);
    EXPECT_STREQ(buffer, "old.txt");
    // Starts from "old.txt" again. The three overwriting backspaces leave fill cells that l, o and
    // g then replace, and the typed blank is trimmed.
    Keys({kKeyEnd, kKeyBackspace, kKeyBackspace, kKeyBackspace, 'l', 'o', 'g', ' ', kKeyEnter});
    EXPECT_EQ(ib.Run(buffer, 0, "Save"), 1);
    EXPECT_EQ(ib.GetLastKey(), kKeyEnter);
    EXPECT_STREQ(buffer, "old.log");
    // A text longer than the field is cut to it.
    char longer[11] = "0123456789";
    inputBox small(point(5, 15), &kInput, nullptr);
    ASSERT_EQ(small.Open(4, nullptr), 1);
    // Enter alone is enough to lose the characters beyond the field's four cells from the caller's
    // buffer.
    Keys({kKeyEnter});
    EXPECT_EQ(small.Run(longer, 0, nullptr), 1);
    EXPECT_STREQ(longer, "0123");
}

TEST_F(InputBoxTest, InsertModeCarriesOverToTheNextBox) {
    inputBox first(point(5, 10), &kInput, nullptr);
    inputBox second(point(5, 15), &kInput, nullptr);
    ASSERT_EQ(first.Open(10, nullptr), 1);
    ASSERT_EQ(second.Open(10, nullptr), 1);
    char a[11] = "abc";
    char b[11] = "abc";
    // The fixture starts in overwrite mode, so this Insert switches to inserting, and the second
    // box finds that state.
    Keys({kKeyInsert, 'X', kKeyEnter});
    first.Run(a, 0, nullptr);
    EXPECT_STREQ(a, "Xabc");
    Keys({'Y', kKeyEnter});
    second.Run(b, 0, nullptr);
    EXPECT_STREQ(b, "Yabc");  // still inserting
    EXPECT_EQ(InsertMode, 1);
}

TEST_F(InputBoxTest, MaskedBoxNeverShowsTheText) {
    inputBox ib(point(5, 10), &kInput, nullptr);
    EXPECT_EQ(ib.GetMaskChar(), -1);  // no editor yet
    ASSERT_EQ(ib.Open(8, "Password: "), 1);
    ib.SetMaskChar('*');
    EXPECT_EQ(ib.GetMaskChar(), '*');
    char buffer[9] = "secret";
    ASSERT_EQ(ib.Show(buffer, nullptr), 1);
    // The field starts at 5 + 1 + 1 + 10 = 17. Show has to mask as well, before any key is read.
    EXPECT_EQ(Row(17, 11, 8), "******" + Fills(2));
    Keys({kKeyEnd, '!', kKeyEnter});
    ASSERT_EQ(ib.Run(buffer, 0, nullptr), 1);
    EXPECT_EQ(Row(17, 11, 8), "*******" + Fills(1));
    EXPECT_STREQ(buffer, "secret!");
}

TEST_F(InputBoxTest, ATitleLeavesNothingOfAnEarlierOne) {
    inputBox ib(point(5, 10), &kInput, nullptr);
    ASSERT_EQ(ib.Open(20, "Name: "), 1);
    ASSERT_EQ(ib.Show("", "A rather long title"), 1);
    ASSERT_EQ(ib.Show("", "Short"), 1);
    // The line has to be redrawn under the new title: the 19 characters of the old one reach
    // beyond "Short" on both sides. Of the 28 - 5 = 23 line cells the odd one goes to the right.
    EXPECT_EQ(Row(5, 10, 30), Bytes({218}) + Repeat(196, 11) + "Short" + Repeat(196, 12) + Bytes({191}));
}

TEST_F(InputBoxTest, UnopenedBoxDoesNothing) {
    inputBox ib(point(5, 10), &kInput, nullptr);
    char buffer[9] = "keep";
    Keys({'x', kKeyEnter});
    EXPECT_EQ(ib.Run(buffer, 0, "T"), 0);
    EXPECT_STREQ(buffer, "keep");
    // Both keys are still waiting, so Run returned without reading.
    EXPECT_EQ(display->BurstsLeft(), 2u);
    EXPECT_EQ(ib.GetLastKey(), 0);
    ASSERT_EQ(ib.Open(4, "x"), 1);
    ib.Close();
    // After Close the box refuses to run just as it did before Open.
    EXPECT_EQ(ib.Run(buffer, 0, "T"), 0);
}

TEST_F(InputBoxTest, CursorStandsInTheFieldWhileEditing) {
    const inputStyle shadowed = {{4, 0x1E, 0x17, 0x70, 250}, 0x1B, 1};
    const windowStyle backStyle = {0, 0x07, 0x07, 0x07, ' '};
    // Covers the whole screen with blanks, so the row checked after Hide has a known background.
    window back(rect(0, 0, 80, 25), &backStyle);
    back.Show();
    inputBox ib(point(20, 8), &shadowed, &back);
    ASSERT_EQ(ib.Open(12, "Size: "), 1);
    EXPECT_EQ(ib.GetFrameSize(), 3);
    char buffer[13] = "10 GB";
    recorder->waits.clear();
    Keys({kKeyEnd, kKeyWordLeft, kKeyDeleteChar, kKeyEnter});
    ASSERT_EQ(ib.Run(buffer, 1, nullptr), 1);
    EXPECT_STREQ(buffer, "10 B");
    const int x0 = 20 + 8;  // the field's first cell
    // Start 1, End 5, word left to the G at 3; deleting it leaves the cursor at 3, where Enter is
    // read.
    const std::vector<int> expected = {1, 5, 3, 3};
    ASSERT_EQ(recorder->waits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(recorder->waits[i].cursor, point(x0 + expected[i], 9)) << i;
    ib.Hide();
    // 27 cells reach past the box's 2 + 6 + 12 + 2 = 22 columns.
    EXPECT_EQ(Row(20, 8, 27), Repeat(' ', 27));
}
