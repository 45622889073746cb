// The console's widgets: every menu, list, settings dialog, progress window,
// input field and message box of the console is one of these. Each class
// takes one definition record (menu_records.h), builds the window library's
// widget from it in the colours of the record's set, opens it at the record's
// position or cascaded below the line last chosen in the widget under it,
// and runs the modal key loop with the console's hot-key rules: the digit
// keys 0 and 1 to 9 stand for F10 and F1 to F9 wherever those are hot keys.
//
// Widgets live within one screen function and are deleted in the reverse
// order of their creation. A widget that could not be built (no memory, or
// the nesting limits below reached) stays invalid: SetUp gives 0, Select
// gives kModalNoWindow and the rest does nothing; callers then show "M4000".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pavona/format.h>
#include <pavona/hlroll.h>
#include <pavona/inputbox.h>
#include <pavona/progress.h>
#include <pavona/roll.h>
#include <pavona/tagmenu.h>
#include <pavona/window.h>

#include "menu_records.h"

// ---- function keys ------------------------------------------------------------

// The function keys the screens name, in the screen layer's key codes.
inline constexpr int kF2 = kKeyF0 + 2;
inline constexpr int kF3 = kKeyF0 + 3;
inline constexpr int kF4 = kKeyF0 + 4;
inline constexpr int kF5 = kKeyF0 + 5;
inline constexpr int kF8 = kKeyF0 + 8;
inline constexpr int kF9 = kKeyF0 + 9;
inline constexpr int kF10 = kKeyF0 + 10;
inline constexpr int kF14 = kKeyF0 + 14;
inline constexpr int kF16 = kKeyF0 + 16;

// ---- cascade state ----------------------------------------------------------

// At most this many console widgets exist at a time; a further one is refused.
inline constexpr int kMaxWidgetDepth = 9;
// Scrolling lists and settings dialogs that may exist at a time, each.
inline constexpr int kMaxRollMenus = 8;
inline constexpr int kMaxCombiMenus = 8;

// The console widgets that exist (of the five classes).
extern int Windows;
// By depth (index 1 to kMaxWidgetDepth; 0 is the screen itself): where the
// widget at that depth stands on the screen, and the row, inside it, of the
// line last chosen there.
extern int Last_X[kMaxWidgetDepth + 1];
extern int Last_Y[kMaxWidgetDepth + 1];
extern int Y_Offset[kMaxWidgetDepth + 1];
// 1 while a busy box is shown.
extern int BusyBoxOpen;

// Text buffer of one formatted menu entry or list line, terminator included.
inline constexpr std::size_t kEntryTextSize = 256;

// A widget window in a colour set's frame, fill and text bytes of the
// current half, with a blank fill character.
windowStyle WidgetWindowStyle(int colorSet, int frameStyle);

// The pressed key k against the listed hot key h: "0" stands for F10 and "1"
// to "9" for F1 to F9; otherwise only the same key matches. Gives the key
// the loop reports (h on a match), or 0 for no match.
int MatchHotKey(int h, int k);

// The depth slot a widget took; releases it when the widget goes.
class CWidgetDepth {
public:
    CWidgetDepth();
    ~CWidgetDepth();
    CWidgetDepth(const CWidgetDepth&) = delete;
    CWidgetDepth& operator=(const CWidgetDepth&) = delete;
    // 1 to kMaxWidgetDepth, or 0 when the limit was reached.
    int Level() const { return level_; }

private:
    int level_ = 0;
};

// ---- CTagMenu: a menu of a tag-menu record -----------------------------------

class CTagMenu {
public:
    // fixedPos 1 opens at the record's position, 0 cascades. maxEntries in 0
    // to count - 1 shows only that many entries; with indexTags 1 the menu
    // has maxEntries entries, each a copy of the record's first text (to be
    // formatted by SetMenuEntry) tagged with its index.
    CTagMenu(const TagMenuDef* def, int fixedPos, int maxEntries = -1, int indexTags = 0);
    virtual ~CTagMenu();
    CTagMenu(const CTagMenu&) = delete;
    CTagMenu& operator=(const CTagMenu&) = delete;

    // Fits the menu into the background and makes its items; null texts
    // take the record's. 0 when it does not fit or cannot be made. Entries
    // are formatted (SetMenuEntry) before this.
    int SetUp(const char* title = nullptr, const char* footer = nullptr);
    // The modal loop from the entry of initialTag. hotKeys ends with -1
    // (null: none). A hot key ends the loop: with pHotKey the key goes there
    // and the result is the current tag, else the result is the key. With
    // forcedKey other than -2 the menu is only painted and forcedKey is the
    // result. A tag, kModalEscape, kModalNoWindow or a hot key.
    int Select(int initialTag, const int* hotKeys = nullptr, int* pHotKey = nullptr, int forcedKey = -2);

    template <class... Args>
    int SetMenuEntry(int index, const Args&... args) {
        if (!valid_ || index < 0 || index >= count_) return 0;
        char text[kEntryTextSize];
        FormatBuffer(text, EntryFormat(index), args...);
        return StoreEntry(index, text);
    }
    template <class... Args>
    int SetMenuEntryByTag(int tag, const Args&... args) {
        return SetMenuEntry(IndexOfTag(tag), args...);
    }

    void DisableEntry(int tag);
    void EnableEntry(int tag);
    void HideEntry(int tag);
    void ShowEntry(int tag);
    int IsEntryEnabled(int tag) const;

    int GetIndex() const;
    void Hide();
    void Show();
    void SetHiliting(int on);
    void SetFrameColor(std::uint8_t attribute);
    std::uint8_t GetInactFrame() const;

    int IsValid() const { return valid_; }
    int GetCount() const { return count_; }
    // The entry text as stored (after SetMenuEntry), empty out of range.
    const char* GetEntryText(int index) const;
    tagMenu* GetMenu() const { return menu_.get(); }
    point GetPosition() const { return position_; }

private:
    const char* EntryFormat(int index) const;
    int StoreEntry(int index, const char* text);
    int IndexOfTag(int tag) const;
    void SetEntryFlag(int tag, bool enable, bool show);

    CWidgetDepth depth_;
    std::unique_ptr<tagMenu> menu_;
    const TagMenuDef* def_;
    std::vector<std::string> texts_;
    std::vector<const char*> textPointers_;
    std::vector<int> tags_;
    // Kept here as well, so that entries may be disabled or hidden before
    // the menu's items exist.
    std::vector<int> enabled_;
    std::vector<int> shown_;
    std::string title_;
    std::string footer_;
    bool hasTitle_ = false;
    bool hasFooter_ = false;
    int count_ = 0;
    int valid_ = 0;
    int setUp_ = 0;
    int indexTags_ = 0;
    point position_;
};

// ---- CHRollMenu: a scrolling list of a scrolling-list record ------------------

class CHRollMenu {
public:
    // nLines lines, formatted by SetMenuEntry; fixedPos as for CTagMenu.
    CHRollMenu(const RollMenuDef* def, int nLines, int fixedPos);
    ~CHRollMenu();
    CHRollMenu(const CHRollMenu&) = delete;
    CHRollMenu& operator=(const CHRollMenu&) = delete;

    // Opens the list with count lines (-1: all); null texts take the
    // record's. 1 or 0.
    int SetUp(const char* title = nullptr, const char* footer = nullptr, const char** headlines = nullptr,
              int count = -1);
    // The text of a line of the newest list (the one the window paints).
    static const char* RollCallback(int line);
    // A line index, kModalEscape, kModalNoWindow or a hot key (as CTagMenu).
    // trackCursor 1 shows the terminal cursor on the current line meanwhile.
    int Select(int initialLine, const int* hotKeys = nullptr, int* pHotKey = nullptr, int forcedKey = -2,
               int trackCursor = 0);

    // Formats line with the record's format of that number (the last format
    // for every line beyond it).
    template <class... Args>
    int SetMenuEntry(int line, const Args&... args) {
        if (!valid_ || line < 0 || line >= nLines_ || nFormats_ == 0) return 0;
        char text[kEntryTextSize];
        FormatBuffer(text, def_->formats[line < nFormats_ ? line : nFormats_ - 1], args...);
        return SetMenuEntryString(line, text);
    }
    int SetMenuEntryString(int line, const char* text);

    void SetHiliting(int on);
    void SetFrameColor(std::uint8_t attribute);
    int GetIndex() const;
    void Hide();
    void Show();
    // Paints the lines again after SetMenuEntry changed them.
    void Redraw();
    std::uint8_t GetInactFrame() const;

    int IsValid() const { return valid_; }
    int GetVisibleLines() const { return visible_; }
    const char* GetLine(int line) const;
    headlineRoll* GetRoll() const { return roll_.get(); }
    point GetPosition() const { return position_; }

private:
    CWidgetDepth depth_;
    std::unique_ptr<headlineRoll> roll_;
    const RollMenuDef* def_;
    std::vector<std::string> lines_;
    const char* recordHeadline_[1] = {nullptr};
    std::string title_;
    std::string footer_;
    int nLines_ = 0;
    int nFormats_ = 0;
    int visible_ = 0;
    int valid_ = 0;
    int stacked_ = 0;
    point position_;
};

// ---- CCombiMenu: a settings dialog of a combined record -----------------------

// Fixed entries on top (a menu), below them a list of lines repeated from
// the record's templates (for example one group of lines per channel); the
// menu's lower frame row is the list's upper one.
class CCombiMenu {
public:
    // nLines: fixed entries plus list lines.
    CCombiMenu(const CombiMenuDef* def, int nLines, int fixedPos);
    ~CCombiMenu();
    CCombiMenu(const CCombiMenu&) = delete;
    CCombiMenu& operator=(const CCombiMenu&) = delete;

    int SetUp(const char* title = nullptr, const char* footer = nullptr);
    static const char* CombiCallback(int line);
    // initialIndex below nFixed: that fixed entry; else list line
    // initialIndex - nFixed. The tag of a fixed entry, nFixed + line for a
    // list line, kModalEscape, kModalNoWindow or a hot key.
    int Select(int initialIndex, const int* hotKeys = nullptr, int forcedKey = -2);

    template <class... Args>
    int SetMenuEntry(int index, const Args&... args) {
        const char* format = EntryTemplate(index);
        if (format == nullptr) return 0;
        char text[kEntryTextSize];
        FormatBuffer(text, format, args...);
        return SetMenuEntryString(index, text);
    }
    int SetMenuEntryString(int index, const char* text);

    void DisableEntry(int tag);
    void EnableEntry(int tag);
    // Menu index while the menu has the focus, nFixed + list line while the
    // list has it, 0 before any.
    int GetIndex() const;
    void Hide();
    void Show();
    void SetHiliting(int on);
    void SetFrameColor(std::uint8_t attribute);

    int IsValid() const { return valid_; }
    int GetListLines() const { return listLines_; }
    int GetVisibleLines() const { return visible_; }
    int GetHeight() const { return height_; }
    const char* GetText(int index) const;
    point GetPosition() const { return position_; }
    tagMenu* GetMenu() const { return menu_.get(); }
    roll* GetList() const { return list_.get(); }

private:
    // The record text an index is formatted from: the fixed entry, or the
    // list line's template (the last groupSize templates repeat).
    const char* EntryTemplate(int index) const;
    int TemplateOfLine(int line) const;
    void Paint();
    void SetFocus(int focus);

    CWidgetDepth depth_;
    std::unique_ptr<shadWindow> window_;
    std::unique_ptr<tagMenu> menu_;
    std::unique_ptr<roll> list_;
    const CombiMenuDef* def_;
    // The fixed entries, a null that ends the menu's list, then the lines.
    std::vector<std::string> texts_;
    std::vector<const char*> menuTexts_;
    std::vector<int> tags_;
    std::string title_;
    std::string footer_;
    int setUp_ = 0;
    int nFixed_ = 0;
    int nTemplates_ = 0;
    int listLines_ = 0;
    int visible_ = 0;
    int height_ = 0;
    int focus_ = 0;  // 1 menu, 2 list
    int valid_ = 0;
    int stacked_ = 0;
    point position_;
};

// ---- CProgress: the progress window -------------------------------------------

class CProgress {
public:
    explicit CProgress(const ProgressDef* def);
    ~CProgress();
    CProgress(const CProgress&) = delete;
    CProgress& operator=(const CProgress&) = delete;

    // Range 0 to 100, shows the window with its title and footer (null: the
    // record's). 1 or 0.
    int SetUp(const char* title = nullptr, const char* footer = nullptr);
    int Show();
    // elapsedSeconds or estimatedSeconds -1: not known (blank).
    void SetValues(int percent, int elapsedSeconds, int estimatedSeconds);

    int IsValid() const { return valid_; }
    shadWindow* GetWindow() const { return window_.get(); }
    progressBar* GetBar() const { return bar_.get(); }

private:
    CWidgetDepth depth_;
    const ProgressDef* def_;
    std::unique_ptr<shadWindow> window_;
    std::unique_ptr<progressBar> bar_;
    int valid_ = 0;
};

// ---- CWinput: one question for a short text -------------------------------------

class CWinput {
public:
    // The record's x is moved left (and kept) when a box does not fit.
    explicit CWinput(InputDef* def);
    ~CWinput();
    CWinput(const CWinput&) = delete;
    CWinput& operator=(const CWinput&) = delete;

    // prompt null: the record's; maskChar 0 shows the text. 0 when the box
    // cannot be made or would start left of column 1.
    int SetUp(const char* prompt, const char* title, int maskChar);
    // Edits buffer (at least the record's maxLen + 1 bytes); it holds the
    // edited text when the edit ended with Enter. 1 when the box was shown.
    int Do(char* buffer);
    int GetLastKey() const;

    int IsValid() const { return valid_; }
    inputBox* GetBox() const { return box_.get(); }

private:
    CWidgetDepth depth_;
    std::unique_ptr<inputBox> box_;
    InputDef* def_;
    const char* title_ = nullptr;
    int valid_ = 0;
    int open_ = 0;
};

// ---- message boxes ----------------------------------------------------------------

// Closes a busy box first; shows the text in the error (isError 1) or the
// message colours and waits for any key. The key, or -1 when no box could
// be shown.
int MBoxAnyKey(const char* text, int isError, int centred);
// "Y", "y", "Z" and "z" answer yes (1); "N", "n" and Escape no (0), and so
// does a box that cannot be shown.
int MBoxYesNo(const char* text, int isError);
// A box that stays while the console works; closes an open busy box first.
void MBoxBusyOn(const char* text, int isError);
void MBoxBusyOff();
// The text of the busy box the console shows while the controller works:
// "M2000" ("Processing input/command. Please wait...").
const char* BusyBoxText();
// Runs call under that busy box, which is closed again before the result
// is returned.
template <class Call>
auto UnderBusyBox(Call call) {
    MBoxBusyOn(BusyBoxText(), 0);
    auto result = call();
    MBoxBusyOff();
    return result;
}
// Waits for one of keys (ending with 0); the key, or -1 when the box cannot
// be shown.
int MBoxCertainKey(const char* text, const int* keys, int isError, int centred);

// One value from a value menu: a cascaded menu of the record opens on the
// entry of *pTag; another entry chosen sets *pTag and gives 1; Escape or the
// same entry give 0. "M4000" when the menu cannot be made.
int SelectEntry(const TagMenuDef* def, int* pTag);
