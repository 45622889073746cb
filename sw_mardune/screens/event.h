// The event log viewer: the controller's event log as a list of fixed
// columns, newest first, one event in detail, saving the log to a file and
// clearing it.
#pragma once

#include <cstddef>
#include <cstdint>

class CController;

// At most this many events are read into the table; further events of the
// controller stay unread (saving walks the whole log all the same).
inline constexpr int kMaxEvents = 100;
// The table's columns: controller, time, count, event number, text.
inline constexpr int nColCount = 5;
inline constexpr int kColTime = 1;
inline constexpr int kColText = 4;
// The characters of the save file's name, kept between calls.
inline constexpr std::size_t kEventFileNameLength = 64;

struct EventColumn {
    const char* title;
    const char* format;
    int displayWidth;
    int cellLength;
};
extern const EventColumn ecCols[nColCount];

// Rows of the table in use (0 to kMaxEvents).
extern int nEvtCount;

// The main menu's event screen: 1 after Escape, 0 after a failure.
int ViewEvents(CController* controller);
// Reads the log from its start into the event table, at most kMaxEvents
// events; a failed read ends the reading. The number of events read.
int GetEvtCount(CController* controller);
// The text table from the event table, the last event read in row 0. 1, or
// 0 when a cell cannot be allocated.
int CreateEvtTable(CController* controller);
void DeleteEvtTable();
// A cell of the text table; null where there is none.
const char* EvtTableCell(int row, int column);
// The event row behind row i of the event table (in reading order).
const std::uint8_t* EvtRow(int i);
// Whether the Time column is shown: the first event read carries a time, or
// the console runs in administrator mode.
bool EvtTimeShown();
// The list line of text-table row: its visible cells, cut to width, the
// text ending in "..." when it does not fit.
void FormatEventLine(int row, int width, char* line, std::size_t size);
// The detail view's text of an event row.
void FormatEventDetails(CController* controller, const std::uint8_t* row, char* text, std::size_t size);
// Saves the log to the file the operator names: 1 when every event was
// written and the file closed.
int SaveEvents(CController* controller);
// Clears the controller's log (a refusal is shown) and rebuilds both tables.
int ClearEvents(CController* controller);
// Breaks the text in place into lines of at most width characters at
// blanks; a line without a blank breaks nowhere. Returns text.
char* WordWrap(char* text, int width);
// The save file's name as the next save offers it.
const char* EventFileName();
void SetEventFileName(const char* name);
