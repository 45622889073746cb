// Pop-up menus: short item texts with "&" hot keys and separator lines, in a
// window sized to the items.
//
// An item text marks its hot key with "&" before the letter ("&Save"); "&&"
// before it stands for one "&". A text that begins with 196 or 205 is a
// separator line (single or double), optionally with a label centred in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <pavona/widget.h>
#include <pavona/window.h>

// Filled by the caller and copied by the constructor.
struct menuStyle {
    windowStyle style;
    std::uint8_t highlightAttr;  // the current item
    std::uint8_t hotKeyAttr;     // only its foreground is used
    int shadow;                  // 1: a shadowed window
    std::uint8_t disabledAttr;   // read by tagMenu only
};

inline constexpr std::uint8_t kMenuSeparatorSingle = 196;
inline constexpr std::uint8_t kMenuSeparatorDouble = 205;

class menu : public widgetWindow {
public:
    menu(const point& pos, const menuStyle* style, window* parent);
    virtual std::uint8_t ItemAttr(int index) const;
    virtual int IsSelectable(int index) const;
    virtual int IsVisible(int index) const;
    virtual ~menu();

    // texts ends with null; title and footer are the caller's and must
    // outlive the menu. (Re)makes the window: widest item + 2 by count + 2
    // when framed, else widest by count. 1 when the window and the items
    // exist.
    int SetItems(const char* const* texts, const char* title, const char* footer);
    // The visible length of an item text (without its hot-key marker).
    static int ItemLength(const char* text);

    int Show() { return ShowAt(current); }
    int ShowAt(int index);
    void Hide();
    // direction 1 moves down past items that cannot be chosen, any other
    // value up; both wrap around. current is -1 when nothing can be chosen.
    void Select(int index, int direction);
    // 1 when a selectable item has key as its hot key ("a" to "z" count as
    // upper case); that item becomes current.
    int SelectByHotKey(int key);
    // The chosen index, kModalEscape or kModalContinue. A hot key chooses
    // its item at once.
    int HandleKey(int key);
    void PaintIt();
    // The modal loop from item index: the chosen index, kModalEscape,
    // kModalNoWindow or kModalNothingSelectable. The window stays shown.
    int Run(int index);

    int GetCurrent() const { return current; }
    int GetCount() const { return static_cast<int>(items.size()); }
    int GetHiliting() const { return hiliting; }
    void SetHiliting(int on);
    void SetFrame(int frameStyle);
    void SetFrameAttr(std::uint8_t attribute);
    // The window's size with its shadow; 0 without a window.
    int GetWidth() const { return wnd ? wnd->GetWidth() : 0; }
    int GetHeight() const { return wnd ? wnd->GetHeight() : 0; }
    point GetSize() const { return point(GetWidth(), GetHeight()); }
    // What the frame and the margins add to the widest item.
    int GetExtraWidth() const { return Framed() ? 4 : 2; }

    // The item as drawn (padded to the widest item) and its hot key: the
    // 1-based position of the hot-key character, 0 for none. An index
    // outside the menu has an empty text and no hot key.
    std::string ItemText(int index) const;
    int ItemHotKey(int index) const;
    int IsSeparator(int index) const;

protected:
    struct item {
        bool separator = false;
        int hotKey = 0;    // 1-based position in text, 0 for none
        std::string text;  // widest cells
    };
    item FormatItem(const char* text, int widest) const;

    std::uint8_t highlightAttr;
    std::uint8_t hotKeyAttr;
    int shadow;
    std::vector<item> items;
    int current = -1;
    int dirty = 1;
    const char* title = nullptr;
    const char* footer = nullptr;
    int hiliting = 1;
};
