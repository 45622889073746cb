// A message box of the console: the window library's message box in one of
// the console's colour sets, centred over the background window.
#pragma once

#include <pavona/msgbox.h>

// The box style of a colour set: single-line frame in the set's frame, fill
// and text bytes of the current half, blank fill, shadow.
msgBoxStyle MessageBoxStyle(int colorSet, int centred);

// Closes a box that is still open (a busy notice), shows the text in the
// colour set and waits for one of the keys (ending with 0; null: any key).
// The background's auto-refresh is on while the box waits. Returns the key,
// or -1 when the box cannot be shown.
int ShowConsoleBox(const char* text, int colorSet, int centred, const int* keys);
