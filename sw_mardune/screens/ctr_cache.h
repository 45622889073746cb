// The advanced cache parameters of the controller settings dialog: the 19
// tuning values of the controller's parameter set, their defaults, and the
// set the controller runs on.
#pragma once

#include <cstdint>

class CController;

inline constexpr int kAdvCacheValues = 19;

// The dialog (F2 or F4 in the controller settings with the "CACHE" keyword).
void AdvCacheConfig(CController* controller);
// Asks for a new value of parameter index (4 to 18) with the current one as
// the edit text. 1 with the value entered (negative values count as 0),
// 0 when the operator left with Escape or the field could not be shown.
int AdvCacheNewValue(int index, int current, int* value);

// The 72-byte parameter set as the dialog's 19 values, in the order of its
// entries (the flags widened, the two times in whole units) and back (the
// flags as their low byte, the times in millionths, at most 0xFFFFFFFF).
void ccnf2int(const std::uint8_t* record, int values[kAdvCacheValues]);
void int2ccnf(const int values[kAdvCacheValues], std::uint8_t* record);
// The decimal digits of a non-negative value ("0" for 0); buf holds 11 bytes.
char* myitoa(int value, char* buf);
// Leading blanks skipped, the decimal value of the digits that follow; 0
// when a character other than a digit follows them or there are none.
int myatoi(const char* text);
