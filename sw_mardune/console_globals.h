// Console-wide state that the colour tables, the widgets and the message
// boxes read. The start-up code and the screen frame set it; nothing here
// changes it.
#pragma once

#include <pavona/window.h>

// 0: the colour half of every colour set and style; 1: the monochrome half.
extern int SW_Version;

// The full-screen window every console widget lies on; null until the screen
// frame has made it (message boxes are then centred on the screen itself).
extern window* BackgWindow;

// The screen's columns and rows, read when the screen frame is made (80 by 25
// until then); the widgets cascade within them.
extern int Width;
extern int Height;
