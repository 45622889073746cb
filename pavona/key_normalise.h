// Linux terminal keys, normalised to the codes the widgets expect.
#pragma once

namespace pavona {

// NormaliseTerminalKey's result for a key that is dropped.
inline constexpr int kDropKey = -100;

// code: what curses returned for one key; name: curses' name of the key
// (only looked at for codes above the standard range, may be null).
// Returns the key code to hand on, or kDropKey.
int NormaliseTerminalKey(int code, const char* name);

}  // namespace pavona
