// The console's colours: six colour sets for the widgets, each in a colour and
// a monochrome half chosen by SW_Version, and the styles of the screen frame
// and of the statistics windows.
#pragma once

#include <cstdint>

#include <pavona/window.h>

inline constexpr int kColorSetCount = 6;
inline constexpr int kColorRoleCount = 9;

// The sets.
enum : int {
    kSetMenu = 0,         // menus and most lists
    kSetInformation = 1,  // information lists (no highlight bar)
    kSetMessage = 2,      // message boxes
    kSetError = 3,        // error message boxes
    kSetBusy = 4,         // busy boxes
    kSetBusyError = 5,    // busy boxes with an error
};

// The roles of the nine bytes of one half.
enum : int {
    kRoleFrame = 0,          // frame of the active widget
    kRoleFill = 1,
    kRoleText = 2,
    kRoleHighlight = 3,      // current item
    kRoleHotKey = 4,         // hot-key letter
    kRoleDisabled = 5,       // disabled item
    kRolePrompt = 6,         // input prompt
    kRoleHeadline = 7,
    kRoleInactiveFrame = 8,  // frame of an inactive widget
};

// Set s, half m (0 colour, 1 monochrome), role k: byte s * 18 + m * 9 + k.
extern const std::uint8_t color_sets[kColorSetCount * 2 * kColorRoleCount];

// The attribute of a role of a set in the half SW_Version selects (any value
// other than 1 counts as colour). A set or role outside the table gives the
// byte of set 0 or role 0, so that no stray number reads past the table.
std::uint8_t ColorSetAttr(int set, int role);

// Styles kept as a pair: [0] colour, [1] monochrome.
extern const windowStyle wdHeader[2];        // the header window of the frame
extern const windowStyle wdPrompt[2];        // the prompt line
extern const windowStyle wdDrvStatWin[2];    // the drive statistics windows
extern const windowStyle wdCacheStatWin[2];  // the cache and driver statistics windows

// Statistics bar colours, 5 bytes a half: row-0 label, row-1 label,
// description, first bar, second bar.
inline constexpr int kStatBarColorCount = 5;
extern const std::uint8_t sbStatDrives[2][kStatBarColorCount];
extern const std::uint8_t sbStatCacheRead[2][kStatBarColorCount];
extern const std::uint8_t sbStatCacheWrite[2][kStatBarColorCount];
extern const std::uint8_t sbStatCacheDirty[2][kStatBarColorCount];
// The statistics axis: one byte a half.
extern const std::uint8_t clStatAxis[2];

// The half of a pair that SW_Version selects.
int CurrentColorHalf();
template <class T>
const T& CurrentHalf(const T (&pair)[2]) {
    return pair[CurrentColorHalf()];
}
