/*
 * A vertical menu in its own window. SetItems turns the marked texts into items padded to one
 * width and makes a window that fits them; Run shows it, picks a start item and enters the key
 * loop, where HandleKey moves the selection or returns a result. The selection is an item index,
 * or -1 when nothing can be selected. Changes set dirty, and PaintIt draws only while it is set.
 */
#include <pavona/menu.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool IsSeparatorText(const char* text) {
    const auto c = static_cast<unsigned char>(text[0]);
    return c == kMenuSeparatorSingle || c == kMenuSeparatorDouble;
}

int UpperLetter(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

}  // namespace

menu::menu(const point& pos, const menuStyle* s, window* parentWindow)
    : widgetWindow(pos, parentWindow, s->style),
      highlightAttr(s->highlightAttr),
      hotKeyAttr(s->hotKeyAttr),
      shadow(s->shadow) {}

menu::~menu() = default;

// Must count cells just as FormatItem produces them, because the result sizes the window: "Sa&ve"
// is 4 and "A&&B" is 3. After the marker, further "&" characters are ordinary text.
int menu::ItemLength(const char* text) {
    if (!text) return 0;
    int length = 0;
    bool marked = false;
    for (const char* p = text; *p; ++p) {
        if (!marked && *p == '&') {
            if (p[1] == '&') {
                ++p;  // "&&" before the hot key is one literal "&"
            } else {
                marked = true;  // the marker itself takes no cell
                continue;
            }
        }
        ++length;
    }
    return length;
}

menu::item menu::FormatItem(const char* text, int widest) const {
    item it;
    const auto w = static_cast<std::size_t>(widest);
    if (IsSeparatorText(text)) {
        it.separator = true;
        it.text.assign(w, text[0]);
        const char* label = text + 1;
        const std::size_t length = std::strlen(label);
        // A shorter label is centred in the line: width 10 and length 4 start it at 3. One that
        // fills or exceeds the width replaces the whole line and is cut.
        if (length > 0 && length < w)
            it.text.replace((w - length) / 2, length, label);
        else if (length > 0)
            it.text.replace(0, w, label, w);
        return it;
    }
    bool marked = false;
    for (const char* p = text; *p; ++p) {
        if (!marked && *p == '&') {
            if (p[1] == '&') {
                ++p;
            } else {
                // Stored counting from 1, so that 0 can mean no hot key: "Sa&ve" gives 3, the cell
                // of the "v".
                marked = true;
                // A marker at the very end marks nothing.
                if (p[1]) it.hotKey = static_cast<int>(it.text.size()) + 1;
                continue;
            }
        }
        it.text.push_back(*p);
    }
    // Padding lets the highlight cover the full row, not just the text.
    if (it.text.size() < w) it.text.append(w - it.text.size(), static_cast<char>(style.fillChar));
    return it;
}

int menu::SetItems(const char* const* texts, const char* titleText, const char* footerText) {
    // The old window and items go first, so a failure below cannot leave them on show with the new
    // texts. The array must end with a null pointer.
    wnd.reset();
    items.clear();
    title = titleText;
    footer = footerText;
    int count = 0;
    int widest = 0;
    for (; texts && texts[count]; ++count)
        // A separator's label is cut to the items; it never widens the menu.
        if (!IsSeparatorText(texts[count])) widest = std::max(widest, ItemLength(texts[count]));
    // The frame takes one cell on each side: 3 items of width 8 need 10 by 5.
    const int extra = Framed() ? 2 : 0;
    if (!MakeWindow(widest + extra, count + extra, shadow)) return 0;
    try {
        items.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) items.push_back(FormatItem(texts[i], widest));
    } catch (const std::bad_alloc&) {
        // Undoes a half-built list; with no window, ShowAt then returns 0.
        items.clear();
        wnd.reset();
        return 0;
    }
    current = -1;
    dirty = 1;
    return 1;
}

std::string menu::ItemText(int index) const {
    return index >= 0 && index < GetCount() ? items[static_cast<std::size_t>(index)].text : std::string();
}

int menu::ItemHotKey(int index) const {
    return index >= 0 && index < GetCount() ? items[static_cast<std::size_t>(index)].hotKey : 0;
}

int menu::IsSeparator(int index) const {
    return index >= 0 && index < GetCount() && items[static_cast<std::size_t>(index)].separator ? 1 : 0;
}

std::uint8_t menu::ItemAttr(int index) const {
    // Separators take the frame's attribute and never the highlight.
    if (IsSeparator(index)) return style.frameAttr;
    if (hiliting == 1 && index == current) return highlightAttr;
    return style.textAttr;
}

int menu::IsSelectable(int index) const { return index >= 0 && index < GetCount() && !IsSeparator(index) ? 1 : 0; }

int menu::IsVisible(int index) const { return index >= 0 && index < GetCount() ? 1 : 0; }

int menu::ShowAt(int index) {
    if (!wnd) return 0;
    const int result = wnd->Show();
    if (result == 1) {
        // An index past either end is clamped, not wrapped, and the search for a selectable item
        // goes downwards from there.
        Select(std::max(std::min(index, GetCount() - 1), 0), 1);
        PaintIt();
    }
    return result;
}

void menu::Hide() {
    if (wnd) wnd->Hide();
    // Makes the next ShowAt paint even if the selection is still the same.
    dirty = 1;
}

void menu::Select(int index, int direction) {
    const int before = current;
    const int count = GetCount();
    bool any = false;
    // The search loop below ends only at a selectable item, so there must be at least one before
    // it starts.
    for (int i = 0; i < count && !any; ++i) any = IsVisible(i) && IsSelectable(i);
    if (!any) {
        current = -1;
        if (current != before) dirty = 1;
        return;
    }
    // One step past an end wraps round, which lets HandleKey pass current + 1 or current - 1
    // unchecked.
    current = index < 0 ? count - 1 : index >= count ? 0 : index;
    while (!IsVisible(current) || !IsSelectable(current)) {
        if (direction == 1)
            current = current == count - 1 ? 0 : current + 1;
        else
            current = current == 0 ? count - 1 : current - 1;
    }
    if (current != before) dirty = 1;
}

int menu::SelectByHotKey(int key) {
    // Both sides are raised to upper case, so "s" finds a marked "S"; letters outside a to z must
    // match exactly. With duplicate hot keys the first selectable item wins.
    key = UpperLetter(key);
    for (int i = 0; i < GetCount(); ++i) {
        const item& it = items[static_cast<std::size_t>(i)];
        if (!IsSelectable(i) || it.hotKey == 0) continue;
        const auto c = static_cast<unsigned char>(it.text[static_cast<std::size_t>(it.hotKey - 1)]);
        if (UpperLetter(c) == key) {
            current = i;
            dirty = 1;
            return 1;
        }
    }
    return 0;
}

int menu::HandleKey(int key) {
    switch (key) {
        case kKeyEscape:
            return kModalEscape;
        case kKeyEnter:
            // With nothing selected, Enter is ignored rather than returning -1 as a choice.
            return current >= 0 ? current : kModalContinue;
        case kKeyDown:
            Select(current + 1, 1);
            return kModalContinue;
        case kKeyUp:
            Select(current - 1, 0);
            return kModalContinue;
        default:
            // A hot key selects and confirms in one step, without Enter.
            return SelectByHotKey(key) ? current : kModalContinue;
    }
}

void menu::PaintIt() {
    if (!wnd || !dirty) return;
    refreshHold hold(wnd.get());
    const int x0 = Framed() ? 1 : 0;
    // Counted apart from i, because an item that is not visible takes no row.
    int row = x0;
    for (int i = 0; i < GetCount(); ++i) {
        if (!IsVisible(i)) continue;
        const item& it = items[static_cast<std::size_t>(i)];
        const std::uint8_t attr = ItemAttr(i);
        wnd->PrintAttr(x0, row, it.text.c_str(), attr);
        if (it.hotKey > 0 && IsSelectable(i)) {
            // Upper four bits from the item, lower four from the hot key: 0x70 and 0x0E give 0x7E,
            // so the letter keeps the background of its row, highlighted or not.
            const std::uint8_t hot = static_cast<std::uint8_t>((attr & 0xF0) | (hotKeyAttr & 0x0F));
            wnd->Fill(x0 + it.hotKey - 1, row, 1, static_cast<std::uint8_t>(it.text[static_cast<std::size_t>(it.hotKey - 1)]),
                      hot);
        }
        ++row;
    }
    // Title and footer sit in the frame's own rows, so without a frame they would overwrite items.
    if (Framed()) {
        wnd->PrintCentredAttr(0, title, style.frameAttr);
        wnd->PrintCentredAttr(wnd->GetRect().GetHeight() - 1, footer, style.frameAttr);
    }
    dirty = 0;
}

int menu::Run(int index) {
    if (ShowAt(index) != 1) return kModalNoWindow;
    // Checked after ShowAt, which makes the selection; the menu is already on the screen at this
    // point.
    if (current < 0) return kModalNothingSelectable;
    return RunKeyLoop(*this);
}

void menu::SetHiliting(int on) {
    hiliting = on;
    dirty = 1;
}

void menu::SetFrame(int frameStyle) {
    StoreFrame(frameStyle);
    // PaintIt returns at once unless dirty is set, so this has to come before the call.
    dirty = 1;
    PaintIt();
}

void menu::SetFrameAttr(std::uint8_t attribute) {
    StoreFrameAttr(attribute);
    dirty = 1;
    PaintIt();
}
