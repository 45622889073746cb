// Terminals differ from the PC console the key codes were laid out for:
//
// - A resize of the terminal arrives as a key (410). The curses backend turns
//   it into a repaint before it gets here; should one slip through it is
//   dropped, as is a mouse event: neither is a key.
// - Delete (330) and Insert (331) arrive as curses' "delete character" and
//   "insert character"; the editor and the lists expect the codes of
//   "delete line" (328) and "insert line" (329) for them. Shift+Delete (383)
//   clears an input field (521). Keypad Enter (343) is Enter (13).
// - Keys with Ctrl, Alt or Shift held come, on xterm-like terminals, as
//   extended codes above 511 that curses numbers afresh for every terminal
//   description, so any of them could land on the widgets' fixed codes 515 to
//   522 by accident. They are recognised by their names instead: the Ctrl
//   keys below get the fixed codes they stand for on the PC console, and
//   every other extended code is dropped.
#include "key_normalise.h"

#include <cstring>

#include <pavona/screen.h>

namespace pavona {
namespace {

struct Mapping {
    int from;
    int to;
};
constexpr Mapping kStandard[] = {
    {330, kKeyDeleteChar},  // KEY_DC
    {331, kKeyInsert},      // KEY_IC
    {343, kKeyEnter},       // KEY_ENTER (keypad)
    {383, kKeyClearField},  // KEY_SDC (Shift+Delete)
    {409, kDropKey},        // KEY_MOUSE
    {410, kDropKey},        // KEY_RESIZE
};

struct Named {
    const char* name;
    int to;
};
// The "5" in a terminfo key name is the Ctrl modifier.
constexpr Named kExtended[] = {
    {"kHOM5", kKeyListFirst},  {"kEND5", kKeyListLast},  {"kPRV5", kKeyListFirst2},
    {"kNXT5", kKeyListLast2},  {"kRIT5", kKeyWordRight}, {"kLFT5", kKeyWordLeft},
    {"kDC5", kKeyDeleteWord},
};

constexpr int kLastStandardKey = 511;  // KEY_MAX

}  // namespace

int NormaliseTerminalKey(int code, const char* name) {
    if (code > kLastStandardKey) {
        if (name)
            for (const Named& n : kExtended)
                if (std::strcmp(n.name, name) == 0) return n.to;
        return kDropKey;
    }
    for (const Mapping& m : kStandard)
        if (m.from == code) return m.to;
    return code;
}

}  // namespace pavona
