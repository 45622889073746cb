// What every widget of the window library shares: the modal results of the
// widget loops, and the one window a widget owns at a position inside its
// parent.
#pragma once

#include <cstdint>
#include <memory>

#include <pavona/geometry.h>
#include <pavona/window.h>

// Results of the modal loops of menus, lists and message boxes; a chosen
// index (or tag) is 0 or more.
enum : int {
    kModalEscape = -1,          // the operator left with Escape
    kModalContinue = -2,        // the key did not end the loop (HandleKey only)
    kModalNoWindow = -3,        // the widget's window cannot be shown
    kModalNothingSelectable = -4,  // a menu without a single selectable item
};

// The owned window of a widget, created by the widget when it knows its size.
class widgetWindow {
public:
    widgetWindow(const widgetWindow&) = delete;
    widgetWindow& operator=(const widgetWindow&) = delete;

    // The window's flags; 0 while there is no window.
    int IsShown() const { return wnd && wnd->IsShown(); }
    int GetSaveUnder() const { return wnd ? wnd->GetSaveUnder() : 0; }
    int SetSaveUnder(int on) { return wnd ? wnd->SetSaveUnder(on) : 0; }

    // The position in the parent's coordinates, and on the screen.
    point GetPos() const { return position; }
    point GetScreenPos() const;
    window* GetParent() const { return parent; }
    // The widget's window (null until the widget has made it).
    window* GetWindow() const { return wnd.get(); }

    // A shown window is hidden, moved and shown again.
    void MoveTo(int px, int py);
    void MoveToPoint(const point& p) { MoveTo(p.GetX(), p.GetY()); }

    // The widget's copy of its window style.
    int GetFrame() const { return style.frameStyle; }
    std::uint8_t GetFrameAttr() const { return style.frameAttr; }

protected:
    widgetWindow(const point& pos, window* parentWindow, const windowStyle& windowLook)
        : position(pos), parent(parentWindow), style(windowLook) {}
    ~widgetWindow() = default;

    // A window of w x h cells at the position in the widget's style (a
    // shadowed one when shadow is 1), replacing any earlier one; false when
    // out of memory.
    bool MakeWindow(int w, int h, int shadow);
    // The style counts as framed whenever its frame style is not 0.
    int Framed() const { return style.frameStyle != 0; }
    // Into the copy and into the window; the caller repaints.
    void StoreFrame(int frameStyle);
    void StoreFrameAttr(std::uint8_t attribute);

    point position;
    window* parent;
    windowStyle style;
    std::unique_ptr<window> wnd;
};

// The modal loop of a shown widget: paint, hand it one key, until a key ends
// the loop; a last paint shows the outcome. Gives what ended the loop.
template <class Widget>
int RunKeyLoop(Widget& w) {
    int result;
    do {
        w.PaintIt();
        result = w.HandleKey(GetKey());
    } while (result == kModalContinue);
    w.PaintIt();
    return result;
}

// Holds a window's automatic refresh off for one repaint, so that the repaint
// reaches the screen as one update when the hold ends.
class refreshHold {
public:
    explicit refreshHold(window* w) : held(w), saved(w ? w->GetAutoRefresh() : 0) {
        if (held) held->SetAutoRefresh(0);
    }
    ~refreshHold() {
        if (held) held->SetAutoRefresh(saved);
    }
    refreshHold(const refreshHold&) = delete;
    refreshHold& operator=(const refreshHold&) = delete;

private:
    window* held;
    int saved;
};
