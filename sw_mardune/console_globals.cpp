/*
 * Defines the shared display state with its values before start-up changes it.
 */
#include "console_globals.h"

int SW_Version = 0;
window* BackgWindow = nullptr;
int Width = 80;
int Height = 25;
