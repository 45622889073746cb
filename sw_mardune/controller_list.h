// The console's outer loop: the list of controllers with its function keys,
// the firmware-level gate, the opening of a controller's main menu and the
// check made before quitting.
#pragma once

#include <cstdint>

class CController;
class CHRollMenu;
class CMachine;
class CRoot;

// How the loop ended: the exit status, and a text for standard error once
// the terminal is restored (null for none).
struct ConsoleEnd {
    int status;
    const char* notice;
};

// Runs from a full scan of the root's first transport until the operator
// quits or the console cannot go on. The frame exists when it starts.
ConsoleEnd RunControllerList(CRoot& root);

// One list line per controller of the machine, in the layout of the list.
void SetCtrMenuEntries(CHRollMenu* list, CMachine* machine);
// "C ", "0 ", "1 ", "4 ", "5 " and "10 " for what the firmware builds, into
// buf (at least 16 bytes); returns buf.
char* FormatFeatures(const CController& controller, char* buf);
// The firmware levels the console configures: 1.18 to 1.42 and 2.18 to 2.42.
bool IsSupportedFirmwareLevel(std::uint16_t level);
// Older than x.33.00 on a level above x.29: the console offers the update
// instead of its menus.
bool NeedsFirmwareUpgrade(const CController& controller);
