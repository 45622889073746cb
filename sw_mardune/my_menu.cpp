/*
 * Builds the console's modal menus, scrolling lists and settings dialogs on top of the window
 * library's widgets. Each constructor takes a depth level, works out a position, creates the
 * library widget and sets valid_ as its last step, so an early return leaves an object that
 * refuses work. The caller then formats the entry texts, calls SetUp to fit and fill the widget,
 * and calls Select, which runs the shared key loop. Placement is shared through Last_X, Last_Y and
 * Y_Offset: each widget records its corner there, and a chosen line's row decides where the next
 * one cascades. Lists and dialogs also register on a stack, because their line callbacks receive a
 * line number and no object.
 */
#include "my_menu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <pavona/screen.h>

#include "colors.h"
#include "console_globals.h"

int Windows = 0;
int Last_X[kMaxWidgetDepth + 1] = {};
int Last_Y[kMaxWidgetDepth + 1] = {};
int Y_Offset[kMaxWidgetDepth + 1] = {};
int BusyBoxOpen = 0;

namespace {

// The lists and dialogs that exist, in creation order; their line callbacks
// read the newest.
CHRollMenu* RollMenuStack[kMaxRollMenus] = {};
int RollMenuCount = 0;
CCombiMenu* CombiMenuStack[kMaxCombiMenus] = {};
int CombiMenuCount = 0;

// A full stack refuses the item and stays unchanged; callers then leave their object invalid and
// not marked as stacked.
template <class T, int N>
bool Push(T* (&stack)[N], int& count, T* item) {
    if (count >= N) return false;
    stack[count++] = item;
    return true;
}

// Widgets go in the reverse order of their creation, but the entry is looked
// for all the same, so that a stray order cannot leave a dangling pointer.
template <class T, int N>
void Pop(T* (&stack)[N], int& count, T* item) {
    // Searching from the top finds the item at once in the usual newest-first order.
    for (int i = count - 1; i >= 0; --i) {
        if (stack[i] != item) continue;
        // Closes the gap so that the remaining entries keep their creation order and the last one
        // is still the newest: A, B, C without B becomes A, C and a null.
        for (int j = i; j + 1 < count; ++j) stack[j] = stack[j + 1];
        stack[--count] = nullptr;
        return;
    }
}

std::uint8_t Attr(int set, int role) { return ColorSetAttr(set, role); }

menuStyle MenuStyleOf(int set, int shadow) {
    return {WidgetWindowStyle(set, 4), Attr(set, kRoleHighlight), Attr(set, kRoleHotKey), shadow,
            Attr(set, kRoleDisabled)};
}

rollStyle RollStyleOf(int set, int width, int lines, int shadow) {
    return {WidgetWindowStyle(set, 4), Attr(set, kRoleHighlight), shadow, width, lines};
}

// The widgets' parent: the background, or the screen before the frame exists.
void ParentSize(int* w, int* h) {
    if (BackgWindow != nullptr) {
        *w = BackgWindow->GetRect().GetWidth();
        *h = BackgWindow->GetRect().GetHeight();
        return;
    }
    GetScreenSize(w, h);
    // A size of zero or less would make every fit test fail, so the console's own Width and Height
    // stand in for it.
    if (*w <= 0 || *h <= 0) {
        *w = Width;
        *h = Height;
    }
}

// Three columns right of the widget below, one row below its chosen line.
point CascadeOrigin(int level) {
    // Needs a level of at least 1, which the constructors check first. With a widget below at
    // column 10, row 5 and its third entry chosen (Y_Offset 3), the new one starts at column 13,
    // row 9. While slot 0 holds zeros, a first widget starts at column 3, row 1.
    return point(Last_X[level - 1] + 3, Last_Y[level - 1] + Y_Offset[level - 1] + 1);
}

void Place(int level, const point& p) {
    Last_X[level] = p.GetX();
    Last_Y[level] = p.GetY();
}

// The row of a chosen list line inside its widget; a scrolled list counts
// from its first visible line, so that a widget cascaded from it opens next
// to the line, not below the list.
int ListRowOffset(const roll& list) { return list.GetCurrent() - list.GetTop() + 2; }

void SetBackgroundRefresh(int on) {
    if (BackgWindow != nullptr) BackgWindow->SetAutoRefresh(on);
}

// The shared modal loop of the three menu classes: paint, read a key, test
// it against the hot keys, else hand it to the widget.
template <class Paint, class Handle, class Current>
int SelectLoop(const int* hotKeys, int* pHotKey, int forcedKey, Paint paint, Handle handle, Current current) {
    int result = kModalContinue;
    do {
        paint();
        // A forced key skips the keyboard, but the break still reaches the paint after the loop.
        // pHotKey is not written on this path, so a caller that passes both must not read it
        // without having set it.
        if (forcedKey != kModalContinue) {
            result = forcedKey;
            break;
        }
        const int key = GetKey();
        int hit = 0;
        // Stops at the closing -1 or at the first match. Zero means no match, so a key code of 0
        // cannot serve as a hot key.
        for (const int* h = hotKeys; h != nullptr && *h != -1 && hit == 0; ++h) hit = MatchHotKey(*h, key);
        if (hit != 0) {
            if (pHotKey != nullptr) {
                *pHotKey = hit;
                result = current();
            } else {
                result = hit;
            }
        } else {
            result = handle(key);
            // Zero tells the caller that the result came from the widget itself and not from a hot
            // key.
            if (pHotKey != nullptr) *pHotKey = 0;
        }
    } while (result == kModalContinue);
    // Paints once more so that the screen shows the state the last key left behind.
    paint();
    return result;
}

}  // namespace

windowStyle WidgetWindowStyle(int colorSet, int frameStyle) {
    return {frameStyle, Attr(colorSet, kRoleFrame), Attr(colorSet, kRoleFill), Attr(colorSet, kRoleText), ' '};
}

// The result is the listed key h and not the pressed digit, so callers compare with function key
// codes alone: '3' against kKeyF0 + 3 gives kKeyF0 + 3. A digit listed as a hot key in its own
// right still matches through the last line.
int MatchHotKey(int h, int k) {
    if (k == '0' && h == kKeyF0 + 10) return h;
    if (k >= '1' && k <= '9' && h == kKeyF0 + (k - '0')) return h;
    return k == h ? h : 0;
}

CWidgetDepth::CWidgetDepth() {
    // Windows is both the count of widgets and the level of the newest. At the limit it stays
    // unchanged and the level stays 0, which the destructor checks so that a refused widget gives
    // nothing back.
    if (Windows < kMaxWidgetDepth) level_ = ++Windows;
}

CWidgetDepth::~CWidgetDepth() {
    // Levels stay unique only if widgets go newest first: with levels 1 and 2 taken, releasing 1
    // first would hand out 2 again while its owner still exists.
    if (level_ != 0) --Windows;
}

// ---- CTagMenu ---------------------------------------------------------------

CTagMenu::CTagMenu(const TagMenuDef* def, int fixedPos, int maxEntries, int indexTags)
    : def_(def), indexTags_(indexTags == 1 ? 1 : 0) {
    const int level = depth_.Level();
    if (def == nullptr || level == 0) return;
    const int entries = CountEntries(def->entries);
    count_ = entries;
    // In index mode the record's entry count does not matter, and a negative maxEntries, the
    // default included, gives an empty menu. Otherwise a maxEntries that is negative or not below
    // the record's count leaves all entries in.
    if (indexTags_ == 1)
        count_ = std::max(maxEntries, 0);
    else if (maxEntries >= 0 && maxEntries < entries)
        count_ = maxEntries;

    point p(def->x, def->y);
    if (fixedPos == 0) {
        p = CascadeOrigin(level);
        int x = p.GetX();
        int y = p.GetY();
        // The texts are not measured until SetUp, so a width of 52 columns is assumed here; SetUp
        // corrects the column with the real width.
        if (x + 52 >= Width) x = 1;
        const int rows = count_ + 2;
        // With Height 25, ten entries need 12 rows: a start at row 14 would overrun, so the menu
        // moves to row 4. Twenty entries need 22 rows, too many from row 4, so it starts at row 2.
        // A menu taller than the screen gets a row below 1, which SetUp refuses.
        if (y + rows >= Height) y = Height - rows < 5 ? Height - rows - 1 : 4;
        p.Set(x, y);
    }
    Place(level, p);
    position_ = p;

    const menuStyle style = MenuStyleOf(def->colorSet, 1);
    menu_.reset(new (std::nothrow) tagMenu(p, &style, BackgWindow));
    if (!menu_) return;
    try {
        texts_.resize(static_cast<std::size_t>(count_));
        tags_.resize(static_cast<std::size_t>(count_));
        enabled_.assign(static_cast<std::size_t>(count_), 1);
        shown_.assign(static_cast<std::size_t>(count_), 1);
        for (int i = 0; i < count_; ++i) {
            const char* text = EntryFormat(i);
            // A std::string must not be built from a null pointer, so an entry without text
            // becomes an empty one.
            texts_[static_cast<std::size_t>(i)] = text != nullptr ? text : "";
            tags_[static_cast<std::size_t>(i)] = indexTags_ == 1 ? i : def->entries[i].tag;
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    // Set last: the other methods test this flag before they use menu_ or index the vectors, which
    // are complete from here on.
    valid_ = 1;
}

// Members go in reverse order of declaration, so menu_ is destroyed before depth_ gives its level
// back.
CTagMenu::~CTagMenu() = default;

// The index must lie within 0 to count_ - 1 and def_ must not be null; nothing is checked here,
// and the callers make sure of both.
const char* CTagMenu::EntryFormat(int index) const {
    if (indexTags_ == 1) return CountEntries(def_->entries) > 0 ? def_->entries[0].text : "";
    return def_->entries[index].text;
}

int CTagMenu::StoreEntry(int index, const char* text) {
    try {
        texts_[static_cast<std::size_t>(index)] = text;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// With duplicate tags the first entry wins. The -1 for an unknown tag may be passed on to
// SetMenuEntry, which refuses negative indexes.
int CTagMenu::IndexOfTag(int tag) const {
    for (int i = 0; i < count_; ++i)
        if (tags_[static_cast<std::size_t>(i)] == tag) return i;
    return -1;
}

int CTagMenu::SetUp(const char* title, const char* footer) {
    if (!valid_) return 0;
    try {
        title_ = title != nullptr ? title : def_->title != nullptr ? def_->title : "";
        footer_ = footer != nullptr ? footer : def_->footer != nullptr ? def_->footer : "";
        textPointers_.clear();
        // These pointers lead into the strings of texts_, and assigning a string can move its
        // characters. Hence entries are formatted before SetUp, and the list is rebuilt on each
        // call. The null after the loop ends it.
        for (const std::string& t : texts_) textPointers_.push_back(t.c_str());
        textPointers_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Kept apart from the strings because an empty title is still a title, while a null in both
    // the argument and the record means none at all.
    hasTitle_ = title != nullptr || def_->title != nullptr;
    hasFooter_ = footer != nullptr || def_->footer != nullptr;

    std::size_t widest = std::max(title_.size(), footer_.size());
    for (const std::string& t : texts_) widest = std::max(widest, t.size());
    // Capped before the conversion to int, so that the sums below cannot overflow on a very long
    // text.
    const int w = static_cast<int>(std::min<std::size_t>(widest, 10000));
    const int e = menu_->GetExtraWidth();
    int pw = 0, ph = 0;
    ParentSize(&pw, &ph);
    int x = position_.GetX();
    int y = position_.GetY();
    // Moves the menu left just far enough: with a parent 80 wide, an extra width of 4 and a widest
    // text of 40, column 50 becomes 36. A column of 0 or less, or a row below 1, means that it
    // does not fit.
    if (x + e + w > pw) x = pw - (e + w);
    if (y + count_ + e > ph) y = ph - (e + count_);
    if (x <= 0 || y < 1) return 0;
    position_.Set(x, y);
    // The constructor recorded the position before this move; widgets cascaded from this menu need
    // the final one.
    if (depth_.Level() != 0) Place(depth_.Level(), position_);
    menu_->MoveTo(x, y);
    if (!menu_->SetItems(textPointers_.data(), tags_.data(), hasTitle_ ? title_.c_str() : nullptr,
                         hasFooter_ ? footer_.c_str() : nullptr))
        return 0;
    // Entries disabled or hidden before the items existed take effect now.
    for (int i = 0; i < count_; ++i) {
        const int tag = tags_[static_cast<std::size_t>(i)];
        // Hidden is tested first because HideEntry clears the enabled flag too; a hidden entry
        // would otherwise count as merely disabled.
        if (!shown_[static_cast<std::size_t>(i)]) menu_->HideItem(tag);
        else if (!enabled_[static_cast<std::size_t>(i)]) menu_->Disable(tag);
    }
    setUp_ = 1;
    return 1;
}

int CTagMenu::Select(int initialTag, const int* hotKeys, int* pHotKey, int forcedKey) {
    if (!valid_ || !setUp_) return kModalNoWindow;
    if (menu_->ShowTag(initialTag) != 1) return kModalNoWindow;
    menu_->SetFrameAttr(Attr(def_->colorSet, kRoleFrame));
    // From here to the end there is no early return. One added in between would leave the
    // background refreshing itself and the frame in its active colour.
    SetBackgroundRefresh(1);
    tagMenu& m = *menu_;
    const int result = SelectLoop(
        hotKeys, pHotKey, forcedKey, [&m] { m.PaintIt(); }, [&m](int key) { return m.HandleKey(key); },
        [this, &m]() -> int {
            const int i = m.GetCurrent();
            return i >= 0 ? tags_[static_cast<std::size_t>(i)] : kModalNothingSelectable;
        });
    // Negative results such as a refusal leave the recorded row as it was. The choice of index 3
    // records row 4, counted from the menu's upper edge; a current index of -1 is treated as 0.
    if (result >= 0 && depth_.Level() != 0) Y_Offset[depth_.Level()] = std::max(m.GetCurrent(), 0) + 1;
    SetBackgroundRefresh(0);
    menu_->SetFrameAttr(GetInactFrame());
    return result;
}

void CTagMenu::SetEntryFlag(int tag, bool enable, bool show) {
    const int i = IndexOfTag(tag);
    // Separators and unknown tags keep their flags. In index mode all entries are copies of the
    // record's first, so that one is tested for them all.
    if (i < 0 || IsSeparator(def_->entries[indexTags_ == 1 ? 0 : i])) return;
    enabled_[static_cast<std::size_t>(i)] = enable ? 1 : 0;
    shown_[static_cast<std::size_t>(i)] = show ? 1 : 0;
}

void CTagMenu::DisableEntry(int tag) {
    if (!valid_) return;
    const int i = IndexOfTag(tag);
    // Passes the present shown flag along, so that disabling does not bring a hidden entry back.
    // The test of i comes first because an unknown tag gives -1, which must not be used as an
    // index.
    SetEntryFlag(tag, false, i >= 0 && shown_[static_cast<std::size_t>(i)]);
    if (setUp_) menu_->Disable(tag);
}

void CTagMenu::EnableEntry(int tag) {
    if (!valid_) return;
    const int i = IndexOfTag(tag);
    SetEntryFlag(tag, true, i >= 0 && shown_[static_cast<std::size_t>(i)]);
    if (setUp_) menu_->Enable(tag);
}

void CTagMenu::HideEntry(int tag) {
    if (!valid_) return;
    SetEntryFlag(tag, false, false);
    if (setUp_) menu_->HideItem(tag);
}

// Sets both flags, so an entry that was disabled, then hidden and shown again, is recorded as
// enabled.
void CTagMenu::ShowEntry(int tag) {
    if (!valid_) return;
    SetEntryFlag(tag, true, true);
    if (setUp_) menu_->ShowItem(tag);
}

int CTagMenu::IsEntryEnabled(int tag) const {
    if (!valid_) return 0;
    // Once the items exist the library's menu holds the true state; before that the flags kept
    // here answer.
    if (setUp_) return menu_->IsEnabled(tag);
    const int i = IndexOfTag(tag);
    return i >= 0 && enabled_[static_cast<std::size_t>(i)] && shown_[static_cast<std::size_t>(i)] ? 1 : 0;
}

// An invalid menu gives 0, which is also the index of the first entry, so callers must ask IsValid
// to tell them apart.
int CTagMenu::GetIndex() const { return valid_ ? menu_->GetCurrent() : 0; }

void CTagMenu::Hide() {
    if (valid_) menu_->Hide();
}

void CTagMenu::Show() {
    if (valid_ && setUp_) menu_->Show();
}

void CTagMenu::SetHiliting(int on) {
    if (valid_) menu_->SetHiliting(on);
}

void CTagMenu::SetFrameColor(std::uint8_t attribute) {
    if (valid_) menu_->SetFrameAttr(attribute);
}

std::uint8_t CTagMenu::GetInactFrame() const {
    // May be called on a menu built from a null record; colour set 0 is used then.
    return Attr(def_ != nullptr ? def_->colorSet : 0, kRoleInactiveFrame);
}

const char* CTagMenu::GetEntryText(int index) const {
    if (index < 0 || index >= static_cast<int>(texts_.size())) return "";
    return texts_[static_cast<std::size_t>(index)].c_str();
}

// ---- CHRollMenu -----------------------------------------------------------

CHRollMenu::CHRollMenu(const RollMenuDef* def, int nLines, int fixedPos) : def_(def) {
    const int level = depth_.Level();
    if (def == nullptr || level == 0) return;
    nLines_ = std::max(nLines, 0);
    nFormats_ = CountFormats(*def);
    int visible = def->maxLines;
    // A maxLines of -1 sets no limit; otherwise the window is no taller than the lines there are.
    if (visible == -1 || nLines_ < visible) visible = nLines_;

    point p(def->x, def->y);
    if (fixedPos != 0) {
        // A fixed position is kept and the list is shortened instead: with Height 25 and row 10,
        // 20 lines are cut to 11, and 10 + 11 + 3 stays below 25.
        if (p.GetY() + visible + 3 >= Height) visible = Height - p.GetY() - 4;
    } else {
        p = CascadeOrigin(level);
        int x = p.GetX();
        int y = p.GetY();
        if (x + def->width + 2 >= Width) x = 1;
        const int rows = visible + 3;
        // A cascaded list first moves up to row 4 and is shortened only if it is still too tall:
        // with Height 25, 30 lines become 17, and 4 + 17 + 3 is 24.
        if (y + rows >= Height) {
            y = 4;
            if (Height - rows < 5) visible = Height - 8;
        }
        p.Set(x, y);
    }
    // A list keeps at least one row, however small the screen.
    visible_ = std::max(visible, 1);
    Place(level, p);
    position_ = p;

    headlineRollStyle style;
    // Fills the part that headlineRollStyle shares with a plain list; the headline fields follow
    // one by one.
    static_cast<rollStyle&>(style) = RollStyleOf(def->colorSet, def->width, visible_, 1);
    style.headlineCount = def->headlineCount;
    style.headlineAttr = Attr(def->colorSet, kRoleHeadline);
    style.centred = 0;
    roll_.reset(new (std::nothrow) headlineRoll(p, &style, BackgWindow));
    if (!roll_) return;
    try {
        lines_.resize(static_cast<std::size_t>(nLines_));
    } catch (const std::bad_alloc&) {
        return;
    }
    recordHeadline_[0] = def->headline;
    if (!Push(RollMenuStack, RollMenuCount, this)) return;
    // Records that Push succeeded, so that the destructor removes nothing that was not entered.
    stacked_ = 1;
    valid_ = 1;
}

CHRollMenu::~CHRollMenu() {
    // The list goes first, while this object is still on the stack and lines_ still exists. Left
    // to the member order, lines_ would be destroyed before roll_, and a callback made while the
    // list closes would read freed strings.
    roll_.reset();
    if (stacked_) Pop(RollMenuStack, RollMenuCount, this);
}

int CHRollMenu::SetUp(const char* title, const char* footer, const char** headlines, int count) {
    if (!valid_) return 0;
    try {
        title_ = title != nullptr ? title : def_->title != nullptr ? def_->title : "";
        footer_ = footer != nullptr ? footer : def_->footer != nullptr ? def_->footer : "";
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const bool hasTitle = title != nullptr || def_->title != nullptr;
    const bool hasFooter = footer != nullptr || def_->footer != nullptr;
    // The callback reads only lines the list holds.
    if (count < 0 || count > nLines_) count = nLines_;
    return roll_->Open(count, RollCallback, headlines != nullptr ? headlines : recordHeadline_,
                       hasTitle ? title_.c_str() : nullptr, hasFooter ? footer_.c_str() : nullptr);
}

// The library passes nothing but a line number, so the object has to be found through the stack.
const char* CHRollMenu::RollCallback(int line) {
    if (RollMenuCount == 0) return "";
    return RollMenuStack[RollMenuCount - 1]->GetLine(line);
}

const char* CHRollMenu::GetLine(int line) const {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return "";
    return lines_[static_cast<std::size_t>(line)].c_str();
}

int CHRollMenu::SetMenuEntryString(int line, const char* text) {
    if (!valid_ || line < 0 || line >= nLines_) return 0;
    try {
        lines_[static_cast<std::size_t>(line)] = text != nullptr ? text : "";
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CHRollMenu::Select(int initialLine, const int* hotKeys, int* pHotKey, int forcedKey, int trackCursor) {
    // A valid list has no window until SetUp has opened it, so this also catches a Select made too
    // early.
    if (!valid_ || roll_->GetWindow() == nullptr) return kModalNoWindow;
    if (roll_->ShowAt(initialLine) != 1) return kModalNoWindow;
    roll_->SetFrameAttr(Attr(def_->colorSet, kRoleFrame));
    SetBackgroundRefresh(1);
    const point cursorBefore = GetCursorPoint();
    headlineRoll& r = *roll_;
    const int headlines = r.GetHeadlineCount();
    auto paint = [&r, trackCursor, headlines] {
        r.PaintIt();
        if (trackCursor == 1) {
            MoveCursor(r.GetScreenPos() + point(1, 1 + headlines + r.GetCurrent() - r.GetTop()));
            CursorOn();
        }
    };
    const int result = SelectLoop(
        hotKeys, pHotKey, forcedKey, paint, [&r](int key) { return r.HandleKey(key); },
        [&r] { return r.GetCurrent(); });
    // Done after the loop because its closing paint moves the cursor once more.
    if (trackCursor == 1) {
        MoveCursor(cursorBefore);
        CursorOff();
    }
    if (result >= 0) Y_Offset[depth_.Level()] = ListRowOffset(r);
    SetBackgroundRefresh(0);
    roll_->SetFrameAttr(GetInactFrame());
    return result;
}

void CHRollMenu::SetHiliting(int on) {
    if (valid_) roll_->SetHiliting(on);
}

void CHRollMenu::SetFrameColor(std::uint8_t attribute) {
    if (valid_) roll_->SetFrameAttr(attribute);
}

int CHRollMenu::GetIndex() const { return valid_ ? roll_->GetCurrent() : 0; }

void CHRollMenu::Hide() {
    if (valid_) roll_->Hide();
}

void CHRollMenu::Show() {
    if (valid_) roll_->Show();
}

void CHRollMenu::Redraw() {
    if (valid_) roll_->Redraw();
}

std::uint8_t CHRollMenu::GetInactFrame() const {
    return Attr(def_ != nullptr ? def_->colorSet : 0, kRoleInactiveFrame);
}

// ---- CCombiMenu -----------------------------------------------------------

CCombiMenu::CCombiMenu(const CombiMenuDef* def, int nLines, int fixedPos) : def_(def) {
    const int level = depth_.Level();
    if (def == nullptr || level == 0) return;
    const int entries = CountEntries(def->entries);
    // Clamped so that a wrong count in the record cannot lead past its entries; those after the
    // fixed ones are the templates.
    nFixed_ = std::clamp(def->nFixed, 0, entries);
    nTemplates_ = entries - nFixed_;
    listLines_ = std::max(nLines - nFixed_, 0);
    int visible = def->maxVisible;
    if (visible == -1 || visible > listLines_) visible = listLines_;

    point p(def->x, def->y);
    if (fixedPos == 0) {
        p = CascadeOrigin(level);
        int x = p.GetX();
        int y = p.GetY();
        if (def->width + x + 2 >= Width) x = 1;
        const int rows = nFixed_ + visible + 3;
        if (y + rows >= Height) {
            y = 4;
            if (Height - rows < 5) {
                visible = Height - nFixed_ - 8;
                // Rounds down to whole groups: with Height 25 and 3 fixed entries 14 rows are
                // left, and groups of 4 make that 12, so that no group is cut at the lower edge.
                if (def->groupSize > 0) visible -= visible % def->groupSize;
            }
        }
        p.Set(x, y);
    }
    if (listLines_ > 0) visible = std::max(visible, 1);
    visible_ = listLines_ > 0 ? visible : 0;
    Place(level, p);
    position_ = p;
    // The shared frame row is counted once: 3 fixed entries and 12 visible lines give 3 + 12 + 3 =
    // 18 rows, while a menu alone needs its entries and two frame rows.
    height_ = listLines_ > 0 ? nFixed_ + visible_ + 3 : nFixed_ + 2;

    const windowStyle outer = WidgetWindowStyle(def->colorSet, 0);
    window_.reset(new (std::nothrow) shadWindow(rect(p, def->width + 2, height_), &outer, BackgWindow));
    if (!window_) return;
    const menuStyle menuLook = MenuStyleOf(def->colorSet, 0);
    menu_.reset(new (std::nothrow) tagMenu(point(0, 0), &menuLook, window_.get()));
    if (!menu_) return;
    if (listLines_ > 0) {
        const rollStyle listLook = RollStyleOf(def->colorSet, def->width, visible_, 0);
        // Row 0 is the menu's upper frame and rows 1 to nFixed_ its entries, so nFixed_ + 1 puts
        // the list's upper frame on the menu's lower one.
        list_.reset(new (std::nothrow) roll(point(0, nFixed_ + 1), &listLook, window_.get()));
        if (!list_) return;
    }
    try {
        texts_.resize(static_cast<std::size_t>(nFixed_ + listLines_));
        tags_.resize(static_cast<std::size_t>(nFixed_));
        for (int i = 0; i < nFixed_ + listLines_; ++i) {
            // EntryTemplate relies on nFixed_, nTemplates_ and listLines_, which therefore have to
            // be set before this loop.
            const char* text = EntryTemplate(i);
            texts_[static_cast<std::size_t>(i)] = text != nullptr ? text : "";
        }
        for (int i = 0; i < nFixed_; ++i) tags_[static_cast<std::size_t>(i)] = def->entries[i].tag;
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!Push(CombiMenuStack, CombiMenuCount, this)) return;
    stacked_ = 1;
    valid_ = 1;
}

CCombiMenu::~CCombiMenu() {
    // The list and the menu were created with window_ as their parent, so they go before it. All
    // three go while texts_ and the stack entry still exist, because CombiCallback reads both.
    list_.reset();
    menu_.reset();
    window_.reset();
    if (stacked_) Pop(CombiMenuStack, CombiMenuCount, this);
}

int CCombiMenu::TemplateOfLine(int line) const {
    if (line < nTemplates_) return nFixed_ + line;
    const int group = def_->groupSize;
    // Without a group to repeat, the last template serves every further line.
    if (group <= 0 || group > nTemplates_) return nTemplates_ > 0 ? nFixed_ + nTemplates_ - 1 : -1;
    return nFixed_ + (line - nTemplates_) % group + nTemplates_ - group;
}

const char* CCombiMenu::EntryTemplate(int index) const {
    // SetMenuEntry calls this without testing valid_, so a null record has to be handled here; the
    // null result makes it return 0.
    if (def_ == nullptr || index < 0) return nullptr;
    if (index < nFixed_) return def_->entries[index].text;
    if (index >= nFixed_ + listLines_) return nullptr;
    const int t = TemplateOfLine(index - nFixed_);
    return t >= 0 ? def_->entries[t].text : nullptr;
}

int CCombiMenu::SetMenuEntryString(int index, const char* text) {
    if (!valid_ || index < 0 || index >= nFixed_ + listLines_) return 0;
    try {
        texts_[static_cast<std::size_t>(index)] = text != nullptr ? text : "";
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

const char* CCombiMenu::GetText(int index) const {
    if (index < 0 || index >= static_cast<int>(texts_.size())) return "";
    return texts_[static_cast<std::size_t>(index)].c_str();
}

const char* CCombiMenu::CombiCallback(int line) {
    if (CombiMenuCount == 0) return "";
    const CCombiMenu* newest = CombiMenuStack[CombiMenuCount - 1];
    // The list counts its lines from 0, while texts_ holds the fixed entries first.
    return newest->GetText(newest->nFixed_ + line);
}

int CCombiMenu::SetUp(const char* title, const char* footer) {
    if (!valid_) return 0;
    try {
        title_ = title != nullptr ? title : def_->title != nullptr ? def_->title : "";
        footer_ = footer != nullptr ? footer : def_->footer != nullptr ? def_->footer : "";
        menuTexts_.clear();
        // Only the fixed entries are handed over as pointers, so they must be formatted before
        // SetUp; the list asks for its lines through CombiCallback.
        for (int i = 0; i < nFixed_; ++i) menuTexts_.push_back(texts_[static_cast<std::size_t>(i)].c_str());
        menuTexts_.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const char* shownTitle = title != nullptr || def_->title != nullptr ? title_.c_str() : nullptr;
    const char* shownFooter = footer != nullptr || def_->footer != nullptr ? footer_.c_str() : nullptr;
    // The outer window must be on the screen before the menu and the list are opened inside it.
    if (window_->Show() != 1) return 0;
    // Without list lines the footer goes on the menu's own lower frame.
    if (!menu_->SetItems(menuTexts_.data(), tags_.data(), shownTitle, list_ ? nullptr : shownFooter)) return 0;
    if (list_ && !list_->Open(listLines_, CombiCallback, nullptr, shownFooter)) return 0;
    setUp_ = 1;
    return 1;
}

// Highlights the current line in just one of the two parts, so that the user sees which one takes
// the keys.
void CCombiMenu::SetFocus(int focus) {
    focus_ = focus;
    menu_->SetHiliting(focus == 1 ? 1 : 0);
    if (list_) list_->SetHiliting(focus == 2 ? 1 : 0);
}

void CCombiMenu::Paint() {
    menu_->PaintIt();
    if (!list_) return;
    list_->PaintIt();
    // The menu's lower frame row is the list's upper one: the list's frame,
    // with its scroll mark, must stay on top.
    if (window* w = list_->GetWindow()) w->Refresh();
}

int CCombiMenu::Select(int initialIndex, const int* hotKeys, int forcedKey) {
    if (!valid_ || !setUp_) return kModalNoWindow;
    const bool onList = list_ && initialIndex >= nFixed_;
    // A start in the list leaves the menu on its last fixed entry, next to the list, so that
    // moving up out of the list continues there. A start in the menu puts the list on its first
    // line for the same reason.
    if (menu_->ShowAt(onList ? nFixed_ - 1 : initialIndex) != 1) return kModalNoWindow;
    if (list_ && list_->ShowAt(onList ? initialIndex - nFixed_ : 0) != 1) return kModalNoWindow;
    SetFocus(onList ? 2 : 1);
    window_->SetFrameAttr(Attr(def_->colorSet, kRoleFrame));
    SetBackgroundRefresh(1);

    // Tests the indexes from from up to but not including to. An empty range counts as having
    // nothing selectable, which is what the first and the last entry need.
    auto noSelectable = [this](int from, int to) {
        for (int i = from; i < to; ++i)
            if (menu_->IsSelectable(i) && menu_->IsVisible(i)) return false;
        return true;
    };
    auto handle = [&, this](int key) -> int {
        if (focus_ == 1) {
            const int current = menu_->GetCurrent();
            // Down on the last selectable entry moves into the list, but only for records with a
            // group size of at least 1; for others the menu handles the key itself.
            if (key == kKeyDown && list_ && def_->groupSize >= 1 && noSelectable(current + 1, nFixed_)) {
                SetFocus(2);
                return kModalContinue;
            }
            // Up on the first selectable entry is swallowed, so the menu does not get the chance
            // to act on it.
            if (key == kKeyUp && noSelectable(0, current)) return kModalContinue;
            return menu_->HandleKey(key);
        }
        if (key == kKeyUp && list_->GetCurrent() <= 0) {
            SetFocus(1);
            return kModalContinue;
        }
        const int line = list_->HandleKey(key);
        return line >= 0 ? nFixed_ + line : line;
    };
    // Without a pHotKey a hot key is itself the result, so the last callback is not called and its
    // 0 has no meaning.
    const int result = SelectLoop(hotKeys, nullptr, forcedKey, [this] { Paint(); }, handle, [] { return 0; });
    if (result >= 0) {
        Y_Offset[depth_.Level()] = focus_ == 2 ? ListRowOffset(*list_) : std::max(menu_->GetCurrent(), 0) + 1;
    }
    SetBackgroundRefresh(0);
    window_->SetFrameAttr(Attr(def_->colorSet, kRoleInactiveFrame));
    return result;
}

void CCombiMenu::DisableEntry(int tag) {
    // Unlike CTagMenu, no flags are kept here, so a call before SetUp has no effect and is not
    // made up for later.
    if (valid_ && setUp_) menu_->Disable(tag);
}

void CCombiMenu::EnableEntry(int tag) {
    if (valid_ && setUp_) menu_->Enable(tag);
}

int CCombiMenu::GetIndex() const {
    if (!valid_) return 0;
    if (focus_ == 1) return menu_->GetCurrent();
    if (focus_ == 2) return nFixed_ + list_->GetCurrent();
    return 0;
}

void CCombiMenu::Hide() {
    if (!valid_) return;
    // The inner widgets are hidden before the window that holds them; Show goes the other way
    // round.
    if (list_) list_->Hide();
    menu_->Hide();
    window_->Hide();
}

void CCombiMenu::Show() {
    if (!valid_ || !setUp_) return;
    window_->Show();
    menu_->Show();
    if (list_) list_->Show();
}

void CCombiMenu::SetHiliting(int on) {
    if (!valid_) return;
    // Sets both parts alike without touching focus_; the next Select highlights a single part
    // again through SetFocus.
    menu_->SetHiliting(on);
    if (list_) list_->SetHiliting(on);
}

void CCombiMenu::SetFrameColor(std::uint8_t attribute) {
    if (valid_) window_->SetFrameAttr(attribute);
}
