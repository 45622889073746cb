// The Save Information screen: the controller's report in a scrolling view,
// then, when the operator wants it, written to a file.
#pragma once

class CController;

// 0 when the file name was left empty, else 1.
int SaveInformation(CController* controller);
// Stores one line of the report in the view while there is room.
int InfoCallback(char* line);

// Lines the view holds: the report's first lines and, when it is longer,
// the notice that the rest is only in the file.
inline constexpr int kInfoViewLines = 3000;
