/*
 * Checks menus from the parsing of their item texts to the painted rows and the choice made with
 * scripted keys. SetItems takes a list ended by a null pointer and has to come before showing or
 * running. Run then shows the menu and reads keys until an item is chosen or Escape is pressed,
 * while HandleKey lets a caller feed keys from its own loop. A plain menu is started with and
 * answers with item indexes, a tagMenu with the caller's tags; GetCurrent gives an index in both.
 * Disabled items, hidden items and separators keep their indexes but cannot be selected.
 */
#include <string>
#include <vector>

#include <pavona/menu.h>
#include <pavona/tagmenu.h>

#include "widget_fixture.h"

using widget_test::Bytes;
using widget_test::Repeat;

namespace {

// Framed menu at (5, 2): item i (of those shown) on screen row 3 + i from
// column 6.
constexpr int kX = 5;
constexpr int kY = 2;
// The upper four bits are the background and the lower four the foreground, so a hot key on a
// normal row is 0x10 | 0x0C = 0x1C.
constexpr std::uint8_t kText = 0x1F, kHigh = 0x70, kHot = 0x0C, kOff = 0x18, kFrame = 0x1E;
// The '.' fill makes the padding behind short items visible in the expected rows. The 0 before
// kOff leaves out the shadow.
constexpr menuStyle kStyle = {{4, kFrame, 0x17, kText, '.'}, kHigh, kHot, 0, kOff};

// A leading 0xC4 or 0xCD makes an item a separator drawn with that character; text after it
// becomes a label.
const char kSep[] = "\xC4";

class MenuTest : public WidgetTest {
protected:
    // 0 Open, 1 separator, 2 Save, 3 Save as, 4 Print (disabled),
    // 5 Hidden (hidden), 6 Exit.
    void MakeFileMenu(tagMenu& m) {
        // A failed assertion here returns from this helper alone, and the calling test goes on.
        ASSERT_EQ(m.SetItems(fileTexts, fileTags, "File", "Esc"), 1);
        // Disable and HideItem take tags and not indexes: 40 is item 4 and 50 is item 5.
        m.Disable(40);
        m.HideItem(50);
    }
    const char* fileTexts[8] = {"&Open", kSep, "&Save", "Save &as", "&Print", "&Hidden", "E&xit", nullptr};
    // Tags run parallel to the texts, so the separator needs an entry too, or the tags behind it
    // would shift.
    const int fileTags[7] = {10, -100, 20, 30, 40, 50, 60};
};

}  // namespace

// A doubled "&" is shown as one, and the first single "&" marks the character after it. The hot
// key is a position in the shown text counted from 1, with 0 for none: in "Load & Go" the G is
// character 8. No screen is needed, since nothing is shown.
TEST(MenuItems, LengthAndRecordTable) {
    const struct {
        const char* text;
        int length;
        const char* shown;
        int hotKey;
    } cases[] = {
        {"&Save", 4, "Save", 1},
        {"Load && &Go", 9, "Load & Go", 8},
        {"A && B", 5, "A & B", 0},
        {"&&&X", 2, "&X", 2},
        {"a&b&c", 4, "ab&c", 2},  // later "&" characters are text
        {"Trail&", 5, "Trail", 0},  // a marker at the end marks nothing
        {"", 0, "", 0},
        {"plain", 5, "plain", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The length counts shown characters, without markers, because the menu's width is
        // computed from it.
        EXPECT_EQ(menu::ItemLength(c.text), c.length);
        menu m(point(0, 0), &kStyle, nullptr);
        const char* texts[] = {c.text, nullptr};
        ASSERT_EQ(m.SetItems(texts, nullptr, nullptr), 1);
        EXPECT_EQ(m.ItemText(0), c.shown);
        EXPECT_EQ(m.ItemHotKey(0), c.hotKey);
        EXPECT_FALSE(m.IsSeparator(0));
    }
    EXPECT_EQ(menu::ItemLength(nullptr), 0);
}

TEST_F(MenuTest, HotKeyIsDrawnInItsColour) {
    menu m(point(kX, kY), &kStyle, nullptr);
    const char* texts[] = {"&Save", "Load && &Go", "A && B", nullptr};
    ASSERT_EQ(m.SetItems(texts, nullptr, nullptr), 1);
    ASSERT_EQ(m.ShowAt(1), 1);
    EXPECT_EQ(m.GetWindow()->GetRect().GetWidth(), 11);  // widest 9 + 2
    EXPECT_EQ(Row(kX + 1, kY + 1, 9), "Save.....");
    EXPECT_EQ(Row(kX + 1, kY + 2, 9), "Load & Go");
    EXPECT_EQ(Row(kX + 1, kY + 3, 9), "A & B....");
    // The hot key keeps the item's background and takes the hot-key foreground.
    EXPECT_EQ(AttrAt(kX + 1, kY + 1), (kText & 0xF0) | kHot);
    EXPECT_EQ(AttrAt(kX + 2, kY + 1), kText);
    // Character 8 is the G; on the highlighted row its attribute is 0x70 | 0x0C = 0x7C.
    EXPECT_EQ(AttrAt(kX + 8, kY + 2), (kHigh & 0xF0) | kHot);  // current item
    EXPECT_EQ(AttrAt(kX + 7, kY + 2), kHigh);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(AttrAt(kX + 1 + i, kY + 3), kText) << i;  // no hot key
}

TEST_F(MenuTest, SeparatorsWithLabels) {
    menu m(point(kX, kY), &kStyle, nullptr);
    // The literals are split because a hex escape takes in all hex digits that follow, and the D
    // of Disk is one.
    const char* texts[] = {"Ten chars!", "\xC4" "Disk", "\xC4" "Twelve chars", "\xCD", "&Last", nullptr};
    ASSERT_EQ(m.SetItems(texts, nullptr, nullptr), 1);
    ASSERT_EQ(m.ShowAt(0), 1);
    // The widest item is 10: the labels neither widen the menu nor show the
    // hot-key marker rules.
    EXPECT_EQ(m.GetWindow()->GetRect().GetWidth(), 12);
    // (10 - 4) / 2 = 3 line cells before the label.
    EXPECT_EQ(Row(kX + 1, kY + 2, 10), Repeat(196, 3) + "Disk" + Repeat(196, 3));
    // Twelve characters are cut to the ten inside the frame.
    EXPECT_EQ(Row(kX + 1, kY + 3, 10), "Twelve cha");
    EXPECT_EQ(Row(kX + 1, kY + 4, 10), Repeat(205, 10));
    EXPECT_EQ(display->CellAt(kX + 11, kY + 3).ch, 179);  // the frame stays
    EXPECT_TRUE(m.IsSeparator(1));
    EXPECT_TRUE(m.IsSeparator(2));
    EXPECT_TRUE(m.IsSeparator(3));
    EXPECT_EQ(AttrAt(kX + 1, kY + 2), kFrame);
    // The fourth cell is the D of the label, which takes the frame's colour like the line around
    // it.
    EXPECT_EQ(AttrAt(kX + 4, kY + 2), kFrame);
    // Down from the first item skips every separator.
    m.HandleKey(kKeyDown);
    // Items 1 to 3 are separators, so the next selectable index is 4.
    EXPECT_EQ(m.GetCurrent(), 4);
}

TEST_F(MenuTest, KeyTable) {
    const struct Case {
        const char* name;
        // A tag that is unknown or belongs to a disabled item falls back to the first selectable
        // item instead of failing.
        int startTag;
        std::vector<int> keys;
        // The chosen tag, or kModalEscape, which leaves the selection where it was.
        int result;
        int current;  // item index afterwards
    } cases[] = {
        {"enter chooses the start item", 10, {kKeyEnter}, 10, 0},
        {"down skips the separator", 10, {kKeyDown, kKeyEnter}, 20, 2},
        {"down skips disabled and hidden items", 30, {kKeyDown, kKeyEnter}, 60, 6},
        {"down on the last item wraps to the first", 60, {kKeyDown, kKeyEnter}, 10, 0},
        {"up on the first item wraps to the last", 10, {kKeyUp, kKeyEnter}, 60, 6},
        {"up skips the separator", 20, {kKeyUp, kKeyEnter}, 10, 0},
        {"up skips hidden and disabled items", 60, {kKeyUp, kKeyEnter}, 30, 3},
        {"a hot key chooses at once", 10, {'s'}, 20, 2},
        {"upper case hot key", 10, {'S'}, 20, 2},
        {"hot key in the middle of a text", 10, {'a'}, 30, 3},
        {"hot key x", 10, {'X'}, 60, 6},
        {"hot key of a disabled item is ignored", 10, {'p', kKeyEnter}, 10, 0},
        {"hot key of a hidden item is ignored", 10, {'h', kKeyEnter}, 10, 0},
        {"keys that are no hot key are ignored", 10, {'z', '1', kKeyF0 + 1, 's' + 256, kKeyEnter}, 10, 0},
        {"escape", 20, {kKeyEscape}, kModalEscape, 2},
        {"a disabled start tag starts on the first item", 40, {kKeyEnter}, 10, 0},
        {"an unknown start tag starts on the first item", 99, {kKeyDown, kKeyEnter}, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRecording();
        tagMenu m(point(kX, kY), &kStyle, nullptr);
        MakeFileMenu(m);
        // One row sends 's' + 256, which must not be cut down to the hot key s.
        Keys(c.keys);
        EXPECT_EQ(m.Run(c.startTag), c.result);
        EXPECT_EQ(m.GetCurrent(), c.current);
        EXPECT_EQ(display->BurstsLeft(), 0u);
        EXPECT_EQ(widget_test::endOfInputCalls, 0);
        // The current item is the highlighted row (rows of hidden items
        // are taken by the items below them).
        const int row = kY + 1 + (c.current > 5 ? c.current - 1 : c.current);
        // Column 3 is free of hot keys in the items that end up current: they sit at 1 in Open and
        // Save, 6 in Save as and 2 in Exit. With the hidden item above it, Exit is on row 2 + 1 +
        // 6 - 1 = 8.
        EXPECT_EQ(AttrAt(kX + 3, row), kHigh);
    }
}

TEST_F(MenuTest, DisabledAndHiddenItemsOnTheScreen) {
    tagMenu m(point(kX, kY), &kStyle, nullptr);
    MakeFileMenu(m);
    ASSERT_EQ(m.ShowTag(20), 1);
    // Seven items, one hidden: six rows inside the frame.
    EXPECT_EQ(m.GetWindow()->GetRect().GetHeight(), 8);
    EXPECT_EQ(Row(kX + 1, kY + 5, 6), "Print.");
    EXPECT_EQ(AttrAt(kX + 1, kY + 5), kOff);  // no hot-key colour when disabled
    EXPECT_EQ(AttrAt(kX + 2, kY + 5), kOff);
    // Exit has index 6 but stands on the sixth row, since the hidden item takes none.
    EXPECT_EQ(Row(kX + 1, kY + 6, 6), "Exit..");
    EXPECT_EQ(AttrAt(kX + 2, kY + 6), (kText & 0xF0) | kHot);
    // "Save as" is the widest with 7, so the frame is 9 wide and the lower text starts at (9 - 3)
    // / 2 = 3.
    EXPECT_EQ(Row(kX, kY + 7, 9), Bytes({192, 196, 196}) + "Esc" + Bytes({196, 196, 217}));
    EXPECT_EQ(Row(kX, kY, 9), Bytes({218, 196}) + "File" + Bytes({196, 196, 191}));  // (9 - 4) / 2
    EXPECT_EQ(m.IsEnabled(40), 0);
    EXPECT_EQ(m.IsEnabled(50), 0);
    EXPECT_EQ(m.IsEnabled(20), 1);
    EXPECT_EQ(m.IsEnabled(-100), 0);  // a separator
    // With 0 as second argument FindTag passes over items that cannot be selected; with 1 it finds
    // these too. -1 means not found.
    EXPECT_EQ(m.FindTag(40, 0), -1);
    EXPECT_EQ(m.FindTag(40, 1), 4);
    EXPECT_EQ(m.FindTag(-100, 1), 1);
}

TEST_F(MenuTest, HideAndShowItemResizeTheMenu) {
    tagMenu m(point(kX, kY), &kStyle, nullptr);
    const char* texts[] = {"One", "Two", "Three", nullptr};
    const int tags[] = {1, 2, 3};
    ASSERT_EQ(m.SetItems(texts, tags, nullptr, nullptr), 1);
    ASSERT_EQ(m.ShowTag(2), 1);
    const std::string bottom = Bytes({192}) + Repeat(196, 5) + Bytes({217});
    EXPECT_EQ(Row(kX, kY + 4, 7), bottom);

    m.HideItem(2);  // the current item: the selection moves down
    m.PaintIt();
    // Indexes are not renumbered when an item is hidden: Three is still 2 although it is now on
    // the second row.
    EXPECT_EQ(m.GetCurrent(), 2);
    EXPECT_EQ(m.GetWindow()->GetRect().GetHeight(), 4);
    EXPECT_EQ(Row(kX + 1, kY + 1, 5), "One..");
    EXPECT_EQ(Row(kX + 1, kY + 2, 5), "Three");
    EXPECT_EQ(AttrAt(kX + 1, kY + 2), kHigh);
    EXPECT_EQ(Row(kX, kY + 3, 7), bottom);  // a whole frame below the items
    EXPECT_EQ(Row(kX, kY + 4, 7), Repeat(' ', 7));  // what lay under it is back

    // The window grows again, and the frame's bottom line moves back down one row.
    m.ShowItem(2);
    m.PaintIt();
    EXPECT_EQ(m.GetWindow()->GetRect().GetHeight(), 5);
    EXPECT_EQ(Row(kX + 1, kY + 2, 5), "Two..");
    EXPECT_EQ(Row(kX + 1, kY + 3, 5), "Three");
    EXPECT_EQ(Row(kX, kY + 4, 7), bottom);
    EXPECT_EQ(m.IsEnabled(2), 1);
    // Hiding twice or hiding a separator changes nothing.
    m.HideItem(3);
    m.HideItem(3);
    // Two items and two frame lines. The second call must not take away another row, and the
    // height is right without a repaint.
    EXPECT_EQ(m.GetWindow()->GetRect().GetHeight(), 4);
}

TEST_F(MenuTest, DisableMovesOffTheCurrentItemAndEnableRestores) {
    tagMenu m(point(kX, kY), &kStyle, nullptr);
    const char* texts[] = {"One", "Two", "Three", nullptr};
    const int tags[] = {1, 2, 3};
    ASSERT_EQ(m.SetItems(texts, tags, nullptr, nullptr), 1);
    ASSERT_EQ(m.ShowTag(3), 1);
    m.Disable(3);
    EXPECT_EQ(m.GetCurrent(), 0);  // down from the last wraps to the first
    m.PaintIt();
    EXPECT_EQ(AttrAt(kX + 1, kY + 3), kOff);
    m.Enable(3);
    EXPECT_EQ(m.IsEnabled(3), 1);
    // Up from One wraps to Three only if it is enabled again; otherwise it would stop on Two and
    // give 2.
    Keys({kKeyUp, kKeyEnter});
    EXPECT_EQ(m.Run(1), 3);
}

TEST_F(MenuTest, NothingSelectable) {
    const struct {
        const char* name;
        std::vector<const char*> texts;
        bool disableAll;
    } cases[] = {
        {"no items", {nullptr}, false},
        {"only separators", {kSep, "\xCD" "Label", nullptr}, false},
        {"every item disabled", {"One", "Two", nullptr}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an empty key script: the Enter of the case before was left unread and would
        // spoil the count of 1 below.
        StartRecording();
        tagMenu m(point(kX, kY), &kStyle, nullptr);
        const int tags[] = {1, 2};
        // An empty list is accepted, so the menu can be shown and gives kModalNothingSelectable,
        // unlike a menu that never had SetItems.
        ASSERT_EQ(m.SetItems(c.texts.data(), tags, nullptr, nullptr), 1);
        if (c.disableAll) {
            m.Disable(1);
            m.Disable(2);
        }
        // Queued to prove that Run returns before it reads a key.
        Keys({kKeyEnter});
        EXPECT_EQ(m.Run(1), kModalNothingSelectable);
        EXPECT_EQ(m.GetCurrent(), -1);
        EXPECT_EQ(m.IsShown(), 1);
        EXPECT_EQ(display->BurstsLeft(), 1u);  // no key was read
        // Driven from the caller's own loop, nothing can be chosen either.
        EXPECT_EQ(m.HandleKey(kKeyEnter), kModalContinue);
        EXPECT_EQ(m.HandleKey(kKeyDown), kModalContinue);
        EXPECT_EQ(m.GetCurrent(), -1);
    }
}

TEST_F(MenuTest, MenuWithoutItemsCannotBeShown) {
    tagMenu m(point(kX, kY), &kStyle, nullptr);
    // Without SetItems there is nothing to show, and Run reports that with a result of its own
    // instead of waiting for a key.
    EXPECT_EQ(m.Run(1), kModalNoWindow);
    EXPECT_EQ(m.Show(), 0);
    m.Disable(1);  // nothing to act on
    m.HideItem(1);
    EXPECT_EQ(m.FindTag(1, 1), -1);
}

TEST_F(MenuTest, SeparatorFirstThenTagSeven) {
    tagMenu m(point(kX, kY), &kStyle, nullptr);
    const char* texts[] = {kSep, "Seven", "Eight", nullptr};
    const int tags[] = {0, 7, 8};
    ASSERT_EQ(m.SetItems(texts, tags, nullptr, nullptr), 1);
    Keys({kKeyEnter});
    // The tag 7 is looked up and not used as an index; it belongs to item 1, behind the separator.
    EXPECT_EQ(m.Run(7), 7);
    EXPECT_EQ(m.GetCurrent(), 1);
    Keys({kKeyUp, kKeyEnter});  // up from Seven skips the separator to Eight
    EXPECT_EQ(m.Run(7), 8);
}

TEST_F(MenuTest, PlainMenuChoosesIndexes) {
    // Frame type 0 leaves no line for the two titles passed below, and the 1 switches the shadow
    // on.
    const menuStyle plain = {{0, kFrame, 0x17, kText, ' '}, kHigh, kHot, 1, kOff};
    menu m(point(kX, kY), &plain, nullptr);
    const char* texts[] = {"Alpha", "&Beta", "Gamma", nullptr};
    ASSERT_EQ(m.SetItems(texts, "no", "frame"), 1);
    EXPECT_EQ(m.GetExtraWidth(), 2);
    EXPECT_EQ(m.GetSize(), point(6, 4));  // 5 x 3 and the shadow
    Keys({'b'});
    // The plain menu gives the index 1 for Beta, and its hot key needs no Enter.
    EXPECT_EQ(m.Run(0), 1);
    EXPECT_EQ(Row(kX, kY, 5), "Alpha");  // items from the window's edge
    EXPECT_EQ(Row(kX, kY + 1, 5), "Beta ");
    // Column 5 is the first one right of the five text columns, where the shadow falls.
    EXPECT_EQ(AttrAt(kX + 5, kY + 1), kShadowAttr);
    m.Hide();
    EXPECT_EQ(Row(kX, kY, 6), Repeat(' ', 6));
}

TEST_F(MenuTest, FrameColourChangeRepaints) {
    tagMenu m(point(kX, kY), &kStyle, nullptr);
    const char* texts[] = {"One", nullptr};
    const int tags[] = {1};
    ASSERT_EQ(m.SetItems(texts, tags, "T", nullptr), 1);
    ASSERT_EQ(m.Show(), 1);
    m.SetFrameAttr(0x13);
    EXPECT_EQ(m.GetFrameAttr(), 0x13);
    // The new colour is on the screen without a call to PaintIt.
    EXPECT_EQ(AttrAt(kX, kY), 0x13);
    // The frame is 3 + 2 = 5 wide, so the one-character title stands at (5 - 1) / 2 = 2.
    EXPECT_EQ(AttrAt(kX + 2, kY), 0x13);  // the title too
    EXPECT_EQ(Row(kX + 2, kY, 1), "T");
}
