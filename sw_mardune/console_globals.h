// Console-wide state that the colour tables and the message boxes read. The
// start-up code and the screen frame set it; nothing here changes it.
#pragma once

#include <pavona/window.h>

// 0: the colour half of every colour set and style; 1: the monochrome half.
extern int SW_Version;

// The full-screen window every console widget lies on; null until the screen
// frame has made it (message boxes are then centred on the screen itself).
extern window* BackgWindow;
