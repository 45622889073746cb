// The per-controller main menu in its Express and Advanced forms.
#pragma once

class CController;

// One screen of the main menu, reached by its entry's tag.
using MainMenuScreen = void (*)(CController* controller);

// The screen behind a tag, or null while that screen is not part of the
// console yet: its entry is shown disabled.
MainMenuScreen FindMainMenuScreen(int tag);

// Shows the controller in the prompt line and runs the menu until Escape
// (or until it cannot be shown); F2 and F4 switch between the two forms.
// Returns 1.
int MainMenu(CController* controller);

// "%d MB %s" of the cache memory and its type, with "/P" for parity or
// "/ECC", into buf (capacity bytes); returns buf.
char* FormatMemoryText(const CController& controller, char* buf, unsigned long capacity);
