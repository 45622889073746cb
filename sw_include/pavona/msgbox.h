// Message boxes: a text of one or more lines ("\n" between them) centred over
// a parent window, either waiting for one key of a list or staying open while
// the program works. At most one message box is open at a time.
#pragma once

#include <pavona/geometry.h>
#include <pavona/widget.h>
#include <pavona/window.h>

// Filled by the caller.
struct msgBoxStyle {
    windowStyle style;
    int shadow;   // 1: a shadowed window
    int centred;  // 1: each line centred in the box, else from the first text column
};

// Characters up to the first newline or the end.
int MsgLineLength(const char* text);
// width: the longest line (at least 1); lines: 1 + the number of newlines.
void MsgTextExtent(int* width, int* lines, const char* text);
// The text area, centred over the parent (or the screen without one) and cut
// to fit inside it together with the frame and the shadow.
rect MsgBoxRect(const char* text, const msgBoxStyle* style, window* parent);
// Prints the first count lines of text into the open box, from row first.
void MsgBoxPrintLines(const char* text, int first, int count, int centred);
// keys ends with 0; a null list accepts every key.
int IsKeyInList(const int* keys, int key);

// Opens the box and prints the text: 1. When a box is already open it is
// closed instead and the result is 0; also 0 when the box cannot be made or
// shown, or does not fit its parent at all.
int MsgBoxOpen(const char* text, const msgBoxStyle* style, window* parent);
// Closes the open box, restoring what lay under it; nothing when none is open.
void MsgBoxClose();
// Opens the box, waits for a key of the list (null: any key), closes the box
// and returns the key; -1 when the box cannot be opened or the keyboard has
// gone away.
int MsgBox(const char* text, const msgBoxStyle* style, const int* keys, window* parent);
// The open box, or null.
window* CurrentMsgBox();
