/*
 * Checks windows and shadowed windows against an in-memory screen: frames, clipping, saving and
 * restoring what lies under, child windows, resizing, scrolling and colours. Results are read at
 * two levels: GetCell and Row show the window's own buffer, while display->CellAt and
 * display->Text show what reached the screen. A test that checks both can tell a drawing error
 * from a refresh error. The windows are locals of the test body, so they are destroyed before the
 * fixture's TearDown runs.
 */
#include <memory>
#include <string>

#include <pavona/window.h>

#include "screen_fixture.h"

namespace {

// The values are frame style, frame attribute, fill attribute, text attribute and fill character.
// The three attributes differ, so a cell shows which of them was used.
constexpr windowStyle kSingle = {4, 0x1E, 0x17, 0x1F, ' '};
// Style 0 draws no frame, so content starts at column 0, and the dots stand out from a blank
// screen.
constexpr windowStyle kPlain = {0, 0x07, 0x70, 0x71, '.'};

class WindowTest : public ScreenTest {
protected:
    // Paints the screen with a known pattern, so that what a window saves and
    // restores can be told apart from a blank screen.
    void PaintBackground() {
        // A row holds 80 cells and the letters repeat after 26, so each row starts two letters
        // further on than the row above (80 % 26 = 2). Cells put back one row or one column off
        // therefore differ from the original.
        std::vector<textCell> cells(80 * 25);
        for (int i = 0; i < 80 * 25; ++i) cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>('a' + i % 26), 0x30};
        PutText(rect(0, 0, 80, 25), cells.data());
    }
    // Reads the window's buffer and not the screen, so it can also show content that has not been
    // refreshed.
    std::string Row(const window& w, int y) {
        std::string s;
        for (int x = 0; x < w.GetRect().GetWidth(); ++x) s.push_back(static_cast<char>(w.GetCell(x, y).ch));
        return s;
    }
};

// Takes ints because codes such as 218 would be a narrowing error in a braced list of chars where
// char is signed.
std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s.push_back(static_cast<char>(c));
    return s;
}

}  // namespace

TEST_F(WindowTest, SingleLineFrame) {
    // The rect is x, y, width, height: columns 2 to 11 and rows 3 to 5, which puts the bottom
    // right corner at (11, 5).
    window w(rect(2, 3, 10, 3), &kSingle);
    ASSERT_EQ(w.Show(), 1);
    EXPECT_EQ(display->Text(2, 3, 10), Bytes({218, 196, 196, 196, 196, 196, 196, 196, 196, 191}));
    EXPECT_EQ(display->Text(2, 4, 10), Bytes({179, 32, 32, 32, 32, 32, 32, 32, 32, 179}));
    EXPECT_EQ(display->Text(2, 5, 10), Bytes({192, 196, 196, 196, 196, 196, 196, 196, 196, 217}));
    EXPECT_EQ(display->CellAt(2, 3).attr, 0x1E);
    EXPECT_EQ(display->CellAt(11, 5).attr, 0x1E);
    EXPECT_EQ(display->CellAt(3, 4), (textCell{' ', 0x17}));
}

TEST_F(WindowTest, EveryFrameStyleDrawsItsSet) {
    for (int s = 1; s <= kFrameStyleCount; ++s) {
        const windowStyle st = {s, 0x0F, 0x07, 0x07, ' '};
        window w(rect(0, 0, 4, 3), &st);
        w.Show();
        // Styles count from 1 and the table from 0, so style 5 is entry 4.
        const frameSet& f = FrameStyles[s - 1];
        EXPECT_EQ(Row(w, 0), Bytes({f.topLeft, f.top, f.top, f.topRight})) << s;
        EXPECT_EQ(Row(w, 1), Bytes({f.left, ' ', ' ', f.right})) << s;
        EXPECT_EQ(Row(w, 2), Bytes({f.bottomLeft, f.bottom, f.bottom, f.bottomRight})) << s;
    }
    EXPECT_EQ(FrameStyles[4].topLeft, 201);  // style 5: double line
    EXPECT_EQ(FrameStyles[9].top, 223);      // style 10: half block on top
}

TEST_F(WindowTest, StylesOutsideTheTableDrawNoFrame) {
    // Without a frame set the window still shows, and the fill also covers the edge rows where a
    // frame would stand.
    for (int s : {0, 16, -1, 1000}) {
        EXPECT_EQ(FindFrameSet(s), nullptr) << s;
        const windowStyle st = {s, 0x0F, 0x07, 0x07, '.'};
        window w(rect(0, 0, 4, 3), &st);
        w.Show();
        EXPECT_EQ(Row(w, 0), "....") << s;
        EXPECT_EQ(Row(w, 2), "....") << s;
    }
}

TEST_F(WindowTest, PrintClipsToTheWindow) {
    window w(rect(0, 0, 4, 3), &kPlain);
    w.Show();
    // Columns -2 and -1 swallow "ab", and the other four characters fill the window exactly.
    w.PrintAttr(-2, 1, "abcdef", 0x4F);
    EXPECT_EQ(Row(w, 1), "cdef");
    EXPECT_EQ(w.GetCell(0, 1).attr, 0x4F);
    w.ClearWithFrame();
    w.PrintAttr(2, 1, "abcdef", 0x4F);
    EXPECT_EQ(Row(w, 1), "..ab");
    w.PrintAttr(0, 3, "zz", 0x4F);   // y = height
    w.PrintAttr(0, -1, "zz", 0x4F);
    w.PrintAttr(4, 0, "zz", 0x4F);   // x = width
    // Six characters from column -6 end at column -1, so the text just misses the window.
    w.PrintAttr(-6, 0, "abcdef", 0x4F);
    EXPECT_EQ(Row(w, 0), "....");
    EXPECT_EQ(Row(w, 2), "....");
    // Print takes the style's text attribute, 0x71 here, where PrintAttr uses the one it is given.
    w.Print(1, 2, "q");
    EXPECT_EQ(w.GetCell(1, 2), (textCell{'q', 0x71}));
    EXPECT_EQ(display->CellAt(1, 2), (textCell{'q', 0x71}));  // auto refresh
}

TEST_F(WindowTest, PrintCentredTruncatesTowardZero) {
    window w(rect(0, 0, 10, 2), &kPlain);
    w.Show();
    // (10 - 3) / 2 gives column 3. The twelve characters below give (10 - 12) / 2 = -1, which cuts
    // one character at each end.
    w.PrintCentred(0, "abc");
    EXPECT_EQ(Row(w, 0), "...abc....");
    w.PrintCentred(1, "0123456789AB");  // starts at column -1
    EXPECT_EQ(Row(w, 1), "123456789A");
}

TEST_F(WindowTest, FillIsAClippedRun) {
    window w(rect(0, 0, 6, 1), &kPlain);
    w.Show();
    // The run covers columns -2 to 1, of which 0 and 1 are inside. Of the next run only its first
    // cell, column 5, remains.
    w.Fill(-2, 0, 4, '#', 0x07);
    w.Fill(5, 0, 10, '*', 0x07);
    EXPECT_EQ(Row(w, 0), "##...*");
}

TEST_F(WindowTest, HideRestoresWhatLayUnder) {
    PaintBackground();
    std::vector<textCell> before(80 * 25), after(80 * 25);
    GetText(rect(0, 0, 80, 25), before.data());
    window w(rect(30, 10, 12, 4), &kSingle);
    w.Show();
    EXPECT_EQ(display->CellAt(30, 10).ch, 218);
    w.Hide();
    GetText(rect(0, 0, 80, 25), after.data());
    // Comparing the whole screen also proves that nothing outside the window was touched.
    EXPECT_EQ(after, before);
    // Shown again, the content it had is back.
    w.Print(1, 1, "kept");
    // The text was printed while the window was hidden, so it went into the buffer alone. Window
    // cell (1, 1) is screen cell (31, 11).
    w.Show();
    EXPECT_EQ(display->Text(31, 11, 4), "kept");
}

TEST_F(WindowTest, WithoutSaveUnderTheCellsStayAfterHide) {
    PaintBackground();
    window w(rect(30, 10, 12, 4), &kSingle);
    // Switched off before Show, so there is no background to put back and the frame corner remains
    // on the screen.
    ASSERT_EQ(w.SetSaveUnder(0), 1);
    w.Show();
    w.Hide();
    EXPECT_EQ(display->CellAt(30, 10).ch, 218);
}

TEST_F(WindowTest, ShadowDarkensWhatLiesRightAndBelow) {
    PaintBackground();
    std::vector<textCell> before(80 * 25), after(80 * 25);
    GetText(rect(0, 0, 80, 25), before.data());
    auto at = [&](int x, int y) { return before[static_cast<std::size_t>(y * 80 + x)]; };
    // The shadow adds one column and one row to the size asked for, so 8 by 4 becomes 9 by 5.
    shadWindow w(rect(10, 5, 8, 4), &kSingle);
    EXPECT_EQ(w.GetWidth(), 9);
    EXPECT_EQ(w.GetHeight(), 5);
    ASSERT_EQ(w.Show(), 1);
    // A shadow cell keeps the character under it and changes only its attribute. The shadow is set
    // off by one cell: columns 11 to 18 of row 9 and rows 6 to 9 of column 18.
    for (int x = 11; x <= 18; ++x) EXPECT_EQ(display->CellAt(x, 9), (textCell{at(x, 9).ch, kShadowAttr})) << x;
    for (int y = 6; y <= 9; ++y) EXPECT_EQ(display->CellAt(18, y), (textCell{at(18, y).ch, kShadowAttr})) << y;
    EXPECT_EQ(display->CellAt(10, 9), at(10, 9));  // the corners stay as they were
    EXPECT_EQ(display->CellAt(18, 5), at(18, 5));
    w.Hide();
    GetText(rect(0, 0, 80, 25), after.data());
    EXPECT_EQ(after, before);
}

TEST_F(WindowTest, ChildDrawsIntoItsParent) {
    window parent(rect(5, 5, 30, 10), &kPlain);
    parent.Show();
    // A child's position counts from its parent's corner: (5 + 2, 5 + 1) is screen cell (7, 6).
    window child(rect(2, 1, 6, 3), &kSingle, &parent);
    child.Show();
    EXPECT_EQ(parent.GetCell(2, 1).ch, 218);
    EXPECT_EQ(display->CellAt(7, 6).ch, 218);
    EXPECT_EQ(child.GetScreenPos(), point(7, 6));
    child.Hide();
    // What the child covered is restored in the parent's buffer as well as on the screen.
    EXPECT_EQ(parent.GetCell(2, 1), (textCell{'.', 0x70}));
    EXPECT_EQ(display->CellAt(7, 6), (textCell{'.', 0x70}));
}

TEST_F(WindowTest, ChildOutsideItsParentIsClipped) {
    window parent(rect(5, 5, 10, 4), &kPlain);
    parent.Show();
    // Hangs over the parent's right and bottom edges, with its shadow.
    shadWindow child(rect(7, 2, 6, 4), &kSingle, &parent);
    ASSERT_EQ(child.Show(), 1);
    // Of the child, only columns 7 to 9 and rows 2 and 3 of the 10 by 4 parent remain. The parent
    // ends at screen column 14, so column 15 below is the first cell past it.
    EXPECT_EQ(parent.GetCell(7, 2).ch, 218);
    EXPECT_EQ(parent.GetCell(9, 3), (textCell{' ', 0x17}));  // rows 2 and 3 fell outside
    EXPECT_EQ(display->CellAt(15, 7).ch, ' ');  // nothing drawn past the parent
    child.Print(0, 1, "hello!");
    EXPECT_EQ(parent.GetCell(7, 3).ch, 'h');
    child.Hide();
    EXPECT_EQ(parent.GetCell(7, 2), (textCell{'.', 0x70}));
    EXPECT_EQ(parent.GetCell(9, 3), (textCell{'.', 0x70}));
    // Placed wholly outside: nothing to draw, nothing broken.
    window away(rect(-20, 40, 5, 5), &kSingle, &parent);
    EXPECT_EQ(away.Show(), 1);
    away.Hide();
}

TEST_F(WindowTest, TopLevelWindowOnASmallScreenIsClipped) {
    StartScreen(20, 6);
    shadWindow w(rect(15, 3, 10, 5), &kSingle);
    ASSERT_EQ(w.Show(), 1);
    EXPECT_EQ(display->CellAt(15, 3).ch, 218);
    EXPECT_EQ(display->CellAt(19, 4).ch, ' ');
    w.Hide();
    EXPECT_EQ(display->CellAt(15, 3).ch, ' ');
    // The terminal shrinks under a shown window.
    window big(rect(0, 0, 20, 6), &kSingle);
    big.Show();
    // The window's buffer is now larger than the screen, so Print and Hide have to clip to the
    // present size and not to the size at Show.
    display->Resize(10, 3);
    big.Print(1, 1, "abcdefghijkl");
    EXPECT_EQ(display->Text(1, 1, 9), "abcdefghi");
    big.Hide();
}

TEST_F(WindowTest, ResizeKeepsTheOldContentTopLeft) {
    window w(rect(0, 0, 10, 5), &kSingle);
    w.Show();
    w.Print(1, 1, "text");
    // The old five rows are copied unchanged before the frame is drawn at the new size, which is
    // why two bottom lines appear.
    ASSERT_EQ(w.Resize(10, 6), 1);
    EXPECT_TRUE(w.IsShown());
    EXPECT_EQ(Row(w, 1).substr(1, 4), "text");
    EXPECT_EQ(w.GetCell(0, 4).ch, 192);  // the old bottom frame row is kept
    EXPECT_EQ(w.GetCell(0, 5).ch, 192);  // and the new one drawn below it
    EXPECT_EQ(w.GetCell(9, 5).ch, 217);
    EXPECT_EQ(display->CellAt(0, 5).ch, 192);
    w.Hide();
    EXPECT_EQ(display->CellAt(0, 5).ch, ' ');  // the larger area was saved
}

TEST_F(WindowTest, ResizeBeforeShowOnlyChangesTheSize) {
    window w(rect(0, 0, 4, 4), &kSingle);
    w.SetSaveUnder(1);
    EXPECT_EQ(w.ResizeTo(point(12, 6)), 1);
    EXPECT_EQ(w.GetWidth(), 12);
    ASSERT_EQ(w.Show(), 1);
    // Cell (11, 5) is the corner of a 12 by 6 window, so the frame was drawn for the new size.
    EXPECT_EQ(display->CellAt(11, 5).ch, 217);
    w.Hide();
}

TEST_F(WindowTest, MoveToHidesAndShowsAtTheNewPlace) {
    window w(rect(0, 0, 3, 3), &kSingle);
    w.Show();
    w.MoveTo(10, 10);
    EXPECT_EQ(display->CellAt(0, 0).ch, ' ');
    EXPECT_EQ(display->CellAt(10, 10).ch, 218);
}

TEST_F(WindowTest, ScrollMovesRowsAndClearsTheRest) {
    window w(rect(0, 0, 3, 4), &kPlain);
    w.Show();
    // Each row is filled with its own number, so after a scroll its content tells where it came
    // from.
    for (int y = 0; y < 4; ++y) w.Print(0, y, std::string(3, static_cast<char>('0' + y)).c_str());
    w.ScrollUp(rect(0, 0, 3, 4), 1);
    EXPECT_EQ(Row(w, 0), "111");
    EXPECT_EQ(Row(w, 2), "333");
    EXPECT_EQ(Row(w, 3), "...");
    // The rows now read 1, 2, 3 and blank. Moving down by two pushes row 3 out and clears the top
    // two.
    w.ScrollDown(rect(0, 0, 3, 4), 2);
    EXPECT_EQ(Row(w, 0), "...");
    EXPECT_EQ(Row(w, 1), "...");
    EXPECT_EQ(Row(w, 2), "111");
    EXPECT_EQ(Row(w, 3), "222");
    w.ScrollUp(rect(0, 0, 3, 4), 10);  // more rows than there are
    EXPECT_EQ(Row(w, 2), "...");
}

TEST_F(WindowTest, AutoRefreshOffCollectsChanges) {
    window w(rect(0, 0, 5, 1), &kPlain);
    w.Show();
    w.SetAutoRefresh(0);
    w.Print(0, 0, "abc");
    EXPECT_EQ(display->CellAt(0, 0).ch, '.');
    // Switching refresh on draws the collected changes by itself, with no further print.
    w.SetAutoRefresh(1);
    EXPECT_EQ(display->Text(0, 0, 3), "abc");
}

TEST_F(WindowTest, SetFrameRedraws) {
    window w(rect(0, 0, 4, 3), &kSingle);
    w.Show();
    w.SetFrame(5);
    EXPECT_EQ(display->CellAt(0, 0).ch, 201);
    w.SetFrameAttr(0x4F);
    // 188 is the bottom right corner of style 5, so the new attribute keeps the frame chosen
    // before.
    EXPECT_EQ(display->CellAt(3, 2), (textCell{188, 0x4F}));
    w.SetFrame(0);  // leaves the old frame cells as they are
    EXPECT_EQ(display->CellAt(0, 0).ch, 201);
}

TEST_F(WindowTest, ColourSchemeFromATable) {
    const windowStyle table[2] = {kPlain, {5, 0x4E, 0x40, 0x4F, ' '}};
    window w(rect(0, 0, 4, 3), &kSingle, nullptr, table);
    w.Show();
    EXPECT_EQ(w.SetColorScheme(1), 1);
    EXPECT_EQ(w.GetColorScheme(), 1);
    EXPECT_EQ(display->CellAt(0, 0), (textCell{201, 0x4E}));
    EXPECT_EQ(display->CellAt(1, 1).attr, 0x40);
    // A negative number is refused with 0. The window below has no table, so even scheme 0 is
    // refused.
    EXPECT_EQ(w.SetColorScheme(-1), 0);
    window none(rect(0, 0, 4, 3), &kSingle);
    EXPECT_EQ(none.SetColorScheme(0), 0);
}

TEST_F(WindowTest, CopyCellsBetweenWidths) {
    textCell src[6] = {{'a', 1}, {'b', 1}, {'c', 1}, {'d', 1}, {'e', 1}, {'f', 1}};  // 3 x 2
    textCell dst[4] = {};                                                          // 2 x 2
    // Each buffer is stepped by its own width, so 'c' and 'f' are dropped. With a single width for
    // both, dst[2] would be 'c'.
    window::CopyCells(dst, 2, 2, src, 3, 2);
    EXPECT_EQ(dst[0].ch, 'a');
    EXPECT_EQ(dst[1].ch, 'b');
    EXPECT_EQ(dst[2].ch, 'd');
    EXPECT_EQ(dst[3].ch, 'e');
}

TEST_F(WindowTest, DestroyingAShownWindowHidesIt) {
    PaintBackground();
    const textCell under = display->CellAt(20, 10);
    {
        auto w = std::make_unique<shadWindow>(rect(20, 10, 5, 3), &kSingle);
        w->Show();
        EXPECT_EQ(display->CellAt(20, 10).ch, 218);
    }
    EXPECT_EQ(display->CellAt(20, 10), under);
    // Column 25 is the shadow's column (20 + 5), so the destructor gave back the shadowed cells
    // too.
    EXPECT_EQ(display->CellAt(25, 12).attr, 0x30);
}
