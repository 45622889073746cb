// The screen frame every console screen draws over: the background covering
// the whole screen (BackgWindow, console_globals.h), the four-row header at
// the top and the one-row prompt line at the bottom.
#pragma once

#include <pavona/window.h>

extern window* HeaderWindow;
extern window* PromptbWindow;
// The previous and the current prompt-line text (as wide as the prompt line).
extern char* SaveText;
extern char* ActText;

// Reads the screen size into Width and Height and shows the three windows
// with the header and the notice line. 1 when every window was shown.
int CreateScreen();
// Deletes what CreateScreen made (each part once) and shows the cursor again.
void DeleteScreen();

// Title and version, each centred on its header row.
void PrintHeader();
// restore 0: text becomes the current prompt text and the one before is
// kept; restore 1: the kept text comes back (text unused). Shown centred.
void PrintPrompt(int restore, const char* text);
// The effective edition's notice line in the prompt line, or an empty one.
void PrintCopyright();
void ClearCopyright();

// Chooses a line mode (25, 28, 43 or 50). The terminal keeps its own size
// on this platform, so only LineMode changes.
void SetLineMode(int lines);
// The mode after the given one in the cycle 25, 28, 43, 50 (others give 25).
int NextLineMode(int lines);
