/*
 * Holds the position, style and parent of a widget apart from its window, so that changes made
 * before MakeWindow reach the window it creates.
 */
#include <pavona/widget.h>

#include <new>

point widgetWindow::GetScreenPos() const {
    point p = position;
    if (parent) p += parent->GetScreenPos();
    return p;
}

void widgetWindow::MoveTo(int px, int py) {
    position.Set(px, py);
    if (wnd) wnd->MoveTo(px, py);
}

bool widgetWindow::MakeWindow(int w, int h, int shadow) {
    const rect r(position, w, h);
    // The old window goes first; its destructor hides it if it is shown.
    wnd.reset();
    if (shadow == 1)
        wnd.reset(new (std::nothrow) shadWindow(r, &style, parent));
    else
        wnd.reset(new (std::nothrow) window(r, &style, parent));
    return wnd != nullptr;
}

void widgetWindow::StoreFrame(int frameStyle) {
    style.frameStyle = frameStyle;
    if (wnd) wnd->SetFrame(frameStyle);
}

void widgetWindow::StoreFrameAttr(std::uint8_t attribute) {
    style.frameAttr = attribute;
    if (wnd) wnd->SetFrameAttr(attribute);
}
