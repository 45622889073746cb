#include "console_box.h"

#include "colors.h"
#include "console_globals.h"

msgBoxStyle MessageBoxStyle(int colorSet, int centred) {
    msgBoxStyle s{};
    s.style.frameStyle = 4;
    s.style.frameAttr = ColorSetAttr(colorSet, kRoleFrame);
    s.style.fillAttr = ColorSetAttr(colorSet, kRoleFill);
    s.style.textAttr = ColorSetAttr(colorSet, kRoleText);
    s.style.fillChar = ' ';
    s.shadow = 1;
    s.centred = centred;
    return s;
}

int ShowConsoleBox(const char* text, int colorSet, int centred, const int* keys) {
    // Only one box is open at a time, and opening a second one would merely
    // close the first: a busy notice gives way before the box is opened.
    if (CurrentMsgBox() != nullptr) MsgBoxClose();
    const msgBoxStyle style = MessageBoxStyle(colorSet, centred);
    window* parent = BackgWindow;
    const int autoRefresh = parent != nullptr ? parent->GetAutoRefresh() : 0;
    if (parent != nullptr) parent->SetAutoRefresh(1);
    const int key = MsgBox(text, &style, keys, parent);
    if (parent != nullptr) parent->SetAutoRefresh(autoRefresh);
    return key;
}
