/*
 * Walks the controller's event log along its chain handles and shows it as a list, opens one event
 * in detail, and saves or clears the log. GetEvtCount fills evtRows and nEvtCount first, then
 * CreateEvtTable formats those rows in reverse into pstrEvtTable, from which the list window takes
 * its lines. ViewEvents drives this loop and makes the window anew on each pass. Saving doesn't
 * use the text table: it reads the log again from its start and formats the rows as they arrive.
 * The tables are shared static state, so the old cells must be freed before new ones are made.
 */
#include "event.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

#include <krxlib/krxevent.h>
#include <rqdx/le_bytes.h>
#include <vemorlib/controller.h>
#include <vemorlib/edition.h>
#include <vemorlib/vemor.h>

#include "console_globals.h"
#include "console_options.h"
#include "error_display.h"
#include "main_menu.h"
#include "messages.h"
#include "my_menu.h"

namespace ev = krxEventLayout;

// Cells are cut to cellLength, so the trailing blanks of a format may be lost: a time of 24
// characters plus two blanks makes 26 and is cut to 25. displayWidth serves only the list's
// headline.
const EventColumn ecCols[nColCount] = {
    {"Ctr", "%3d ", 4, 4},
    {"Time", "%s  ", 25, 25},
    {"Cnt", "%3d ", 4, 4},
    {"Evt", "%3d  ", 4, 4},
    {"Text", "%s", 37, 256},
};

// Ties both tables together: text row i belongs to event row nEvtCount - 1 - i, so a change of the
// count without a rebuild of the text table would pair the wrong rows.
int nEvtCount = 0;

namespace {

constexpr std::size_t kRowSize = CController::kEventRowSize;
// Has two roles: put into a row before the first read it asks for the start of the log, and found
// in a row after a read it marks the end of the chain.
constexpr std::uint32_t kChainStart = 0xFFFFFFFFu;
constexpr int kWrapWidth = 50;
// Saving walks the whole log; a chain that never ends stops here.
constexpr int kMaxSavedEvents = 65536;
constexpr const char* kDefaultFileName = "raidevent.log";

// The event table: rows in the order the controller returned them.
std::uint8_t evtRows[kMaxEvents][kRowSize];
// The text table: row 0 the last event read.
char* pstrEvtTable[kMaxEvents][nColCount];

char saveName[kEventFileNameLength + 1];
// Has static storage because hsEvtTemplate, which is given this text, outlives the call that
// builds it.
char evtHeadline[kEntryTextSize];

// The offset counts from the record inside the row. The handle and the code lie outside the record
// and are read with their own row offsets.
std::uint32_t RecordWord(const std::uint8_t* row, std::size_t offset) {
    return le::get32(row, CController::kEventRowRecord + offset);
}
std::uint16_t RecordHalf(const std::uint8_t* row, std::size_t offset) {
    return le::get16(row, CController::kEventRowRecord + offset);
}

// The local-time text of a time stamp, without its final newline.
void TimeText(std::uint32_t stamp, char* out, std::size_t size) {
    const std::time_t t = static_cast<std::time_t>(stamp);
    std::tm local{};
    char text[64] = "";
    // A time that cannot be converted gives an empty text instead of a failure.
    if (localtime_r(&t, &local) == nullptr || asctime_r(&local, text) == nullptr) text[0] = '\0';
    const std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
    std::snprintf(out, size, "%s", text);
}

bool ColumnShown(int column, bool timeShown) { return column != kColTime || timeShown; }

// The five cells of an event row, each formatted and cut to its cell length.
struct EventCells {
    // Room for the longest cellLength in ecCols, 256, plus the terminator. A longer column there
    // needs this size raised too.
    char cell[nColCount][257];
};
static_assert(sizeof EventCells::cell[0] > 256);

// The case numbers follow the order of ecCols, so a column moved there must be moved here as well.
void FormatCells(CController& c, const std::uint8_t* row, EventCells& cells) {
    char text[kScratchPadSize];
    for (int col = 0; col < nColCount; ++col) {
        const EventColumn& column = ecCols[col];
        switch (col) {
            case 0: FormatBuffer(text, column.format, static_cast<int>(RecordHalf(row, ev::kData + ev::kDataAdapter))); break;
            case 1: {
                char time[64];
                TimeText(RecordWord(row, ev::kLastTime), time, sizeof time);
                FormatBuffer(text, column.format, time);
                break;
            }
            case 2: FormatBuffer(text, column.format, static_cast<int>(RecordHalf(row, ev::kCount))); break;
            case 3: FormatBuffer(text, column.format, static_cast<int>(RecordHalf(row, ev::kData + ev::kDataNumber))); break;
            default: {
                char formatted[CController::kEventTextSize];
                c.FormatEvent(row, formatted, sizeof formatted);
                const char* comma = std::strchr(formatted, ',');
                const char* from = formatted;
                // Drops everything up to the first comma and the one character after it: "Ctr 1,
                // disk failed" becomes "disk failed". With the comma at the very end the text is
                // empty, and without a comma it is kept whole.
                if (comma != nullptr) from = comma[1] != '\0' ? comma + 2 : comma + 1;
                // A literal copy: a percent sign in the text stays as it is.
                std::snprintf(text, sizeof text, "%s", from);
                break;
            }
        }
        std::snprintf(cells.cell[col], static_cast<std::size_t>(column.cellLength) + 1, "%s", text);
    }
}

// Forgets the pointers without freeing them. Cells still in the table would leak, so
// DeleteEvtTable has to run before a table is made again.
void ClearTablePointers() {
    for (auto& row : pstrEvtTable)
        for (char*& cell : row) cell = nullptr;
}

}  // namespace

// ---- the tables ---------------------------------------------------------------

int GetEvtCount(CController* c) {
    nEvtCount = 0;
    if (c == nullptr) return 0;
    le::put32(evtRows[0], CController::kEventRowHandle, kChainStart);
    for (;;) {
        // The row is both input and output: its handle says which event to read, and the read
        // leaves the handle of the next one there. Rows read before a failure stay counted.
        if (!c->GetEvent(0, evtRows[nEvtCount])) break;
        ++nEvtCount;
        // Must come before the next handle is stored: after event 100 the count is 100, and
        // evtRows[100] lies past the array.
        if (nEvtCount >= kMaxEvents) break;
        const std::uint32_t next = le::get32(evtRows[nEvtCount - 1], CController::kEventRowHandle);
        le::put32(evtRows[nEvtCount], CController::kEventRowHandle, next);
        if (next == kChainStart) break;
    }
    return nEvtCount;
}

int CreateEvtTable(CController* c) {
    ClearTablePointers();
    if (c == nullptr) return 0;
    auto cells = std::make_unique<EventCells>();
    for (int i = 0; i < nEvtCount; ++i) {
        // Turns the reading order round: with three events, text row 0 comes from evtRows[2] and
        // text row 2 from evtRows[0].
        FormatCells(*c, evtRows[nEvtCount - 1 - i], *cells);
        for (int col = 0; col < nColCount; ++col) {
            const std::size_t length = static_cast<std::size_t>(ecCols[col].cellLength);
            char* cell = new (std::nothrow) char[length + 1];
            // Leaves a partly filled table whose remaining cells are null. The caller frees it
            // with DeleteEvtTable.
            if (cell == nullptr) return 0;
            std::snprintf(cell, length + 1, "%s", cells->cell[col]);
            pstrEvtTable[i][col] = cell;
        }
    }
    return 1;
}

// Goes through all kMaxEvents rows, whatever nEvtCount says, and sets each cell to null, so it may
// run on a partial table, after the count has changed, or twice.
void DeleteEvtTable() {
    for (auto& row : pstrEvtTable)
        for (char*& cell : row) {
            delete[] cell;
            cell = nullptr;
        }
}

const char* EvtTableCell(int row, int column) {
    if (row < 0 || row >= kMaxEvents || column < 0 || column >= nColCount) return nullptr;
    return pstrEvtTable[row][column];
}

const std::uint8_t* EvtRow(int i) {
    // Bounded by the count and not by the array, since rows beyond it may hold bytes of an earlier
    // reading.
    if (i < 0 || i >= nEvtCount) return nullptr;
    return evtRows[i];
}

bool EvtTimeShown() {
    // The first event read decides for the list, the detail view and the saved file alike, so
    // evtRows must be filled before this is asked.
    return bAdminMode != 0 || (nEvtCount > 0 && RecordWord(evtRows[0], ev::kLastTime) != 0);
}

// ---- the list -------------------------------------------------------------------

void FormatEventLine(int row, int width, char* line, std::size_t size) {
    if (size == 0) return;
    line[0] = '\0';
    const bool timeShown = EvtTimeShown();
    std::string text;
    for (int col = 0; col < nColCount; ++col) {
        if (!ColumnShown(col, timeShown)) continue;
        const char* cell = EvtTableCell(row, col);
        if (cell == nullptr) continue;
        // With a width of 76 the four cells before the text take 4 + 25 + 4 + 4 = 37, which leaves
        // 39: a longer text keeps 36 characters and gets the three dots.
        const std::size_t room = width > static_cast<int>(text.size()) ? static_cast<std::size_t>(width) - text.size() : 0;
        if (col == kColText && std::strlen(cell) > room) {
            text.append(cell, room >= 3 ? room - 3 : 0);
            text.append("...", room >= 3 ? 3 : room);
        } else {
            text += cell;
        }
    }
    // Matters when the width is too small even for the columns before the text.
    if (width >= 0 && text.size() > static_cast<std::size_t>(width)) text.resize(static_cast<std::size_t>(width));
    std::snprintf(line, size, "%s", text.c_str());
}

namespace {

// The list of the table from the given first column: headline, place and
// lines set before it is made.
std::unique_ptr<CHRollMenu> CreateEventWindow(int firstColumn) {
    const int screenWidth = BackgWindow != nullptr ? BackgWindow->GetWidth() : Width;
    const int available = screenWidth - 4;
    const bool timeShown = EvtTimeShown();

    std::string headline;
    for (int col = firstColumn; col < nColCount; ++col) {
        if (!ColumnShown(col, timeShown)) continue;
        // Stops at the first column that doesn't fit, so no later, narrower one is put in its
        // place.
        if (static_cast<int>(headline.size()) + ecCols[col].displayWidth > available) break;
        char title[64];
        std::snprintf(title, sizeof title, "%-*s", ecCols[col].displayWidth, ecCols[col].title);
        headline += title;
    }
    std::snprintf(evtHeadline, sizeof evtHeadline, "%s", headline.c_str());

    // An empty log still needs one line, for the message that stands in place of the events.
    const int lines = nEvtCount > 0 ? nEvtCount : 1;
    // On a screen 25 lines high, 4 events give y = 12 - 6 = 6 and a height of 7. 100 events give y
    // = 3 and a height cut to 20, so 17 lines show at once and the rest are reached by scrolling.
    int y = Height / 2 - (lines + 2);
    if (y < 3) y = 3;
    int height = lines + 3;
    if (height > Height - 5) height = Height - 5;
    hsEvtTemplate.y = y;
    hsEvtTemplate.width = available;
    hsEvtTemplate.maxLines = height - 3;
    hsEvtTemplate.headline = evtHeadline;

    auto list = std::unique_ptr<CHRollMenu>(new (std::nothrow) CHRollMenu(&hsEvtTemplate, lines, 1));
    if (!list || !list->IsValid()) return nullptr;
    if (nEvtCount == 0) {
        list->SetMenuEntryString(0, MyGetMessage("M0008"));
    } else {
        char line[kEntryTextSize];
        for (int i = 0; i < nEvtCount; ++i) {
            FormatEventLine(i, available, line, sizeof line);
            list->SetMenuEntryString(i, line);
        }
    }
    if (!list->SetUp()) return nullptr;
    return list;
}

const char* SeverityName(std::uint32_t severity) {
    switch (severity) {
        case 0: return "critical";
        case 1: return "warning";
        default: return "information";
    }
}

const char* TypeName(std::uint16_t source) {
    switch (source) {
        case 1: return "asynchronous";
        case 2: return "driver";
        case 3: return "test";
        case 4: return "synchronous";
        default: return "unknown";
    }
}

// A service without a name here is shown by its number, as in "Controller (service 5)".
void OriginName(std::uint16_t index, char* out, std::size_t size) {
    switch (index) {
        case 3: std::snprintf(out, size, "Controller (raw service)"); break;
        case 9: std::snprintf(out, size, "Controller (cache service)"); break;
        case 11: std::snprintf(out, size, "Controller (screen service)"); break;
        default: std::snprintf(out, size, "Controller (service %d)", static_cast<int>(index)); break;
    }
}

}  // namespace

char* WordWrap(char* text, int width) {
    // A width of 0 must not reach the loop: at a character other than a blank the line would
    // advance by nothing and the loop would never end.
    if (text == nullptr || width <= 0) return text;
    char* line = text;
    while (std::strlen(line) > static_cast<std::size_t>(width)) {
        // Looks back from the character just after the full width, so a word that fills the line
        // exactly still fits: at width 5 "alpha beta" breaks at the blank at index 5.
        char* at = line + width;
        while (at > line && *at != ' ') --at;
        if (*at == ' ') {
            *at = '\n';
            line = at + 1;
        } else {
            // Only skips ahead and inserts nothing, so the text never grows and its buffer needs
            // no spare room.
            line += width;
        }
    }
    return text;
}

void FormatEventDetails(CController* c, const std::uint8_t* row, char* out, std::size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    if (c == nullptr || row == nullptr) return;
    std::string text;
    const char* severity = SeverityName(le::get32(row, CController::kEventRowCode));
    const char* type = TypeName(RecordHalf(row, ev::kSource));
    char piece[kScratchPadSize];
    if (EvtTimeShown()) {
        char time[64];
        // The detail view gives the first time of the event, while the list's Time column gives
        // the last.
        TimeText(RecordWord(row, ev::kFirstTime), time, sizeof time);
        std::snprintf(piece, sizeof piece, "Time    : %s\nSeverity: %s\nType    : %s\n", time, severity, type);
    } else {
        std::snprintf(piece, sizeof piece, "Severity: %s\nType    : %s\n", severity, type);
    }
    text += piece;
    // Only asynchronous events, source 1, get an origin line.
    if (RecordHalf(row, ev::kSource) == 1) {
        char origin[64];
        OriginName(RecordHalf(row, ev::kIndex), origin, sizeof origin);
        std::snprintf(piece, sizeof piece, "Origin  : %s\n", origin);
        text += piece;
    }
    char formatted[CController::kEventTextSize];
    c->FormatEvent(row, formatted, sizeof formatted);
    text += "\nText:\n";
    // Wraps the local copy in place. Unlike the list's cell, this text keeps the part before the
    // comma.
    text += WordWrap(formatted, kWrapWidth);
    std::snprintf(out, size, "%s", text.c_str());
}

namespace {

void DisplayEvent(CController* c, const std::uint8_t* row) {
    char text[1024];
    FormatEventDetails(c, row, text, sizeof text);
    MBoxAnyKey(text, le::get32(row, CController::kEventRowCode) == 0 ? 1 : 0, 0);
}

// ---- saving -----------------------------------------------------------------------

void AppendRow(CController& c, const std::uint8_t* row, bool timeShown, std::string& out) {
    auto cells = std::make_unique<EventCells>();
    FormatCells(c, row, *cells);
    // Takes the cells at their full length of up to 256 characters, not cut to the screen as
    // FormatEventLine does.
    for (int col = 0; col < nColCount; ++col)
        if (ColumnShown(col, timeShown)) out += cells->cell[col];
    out += '\n';
}

std::string FileHeader(CController& c, bool timeShown) {
    std::string out;
    char piece[kScratchPadSize];
    std::snprintf(piece, sizeof piece, "%s RAID Controller event log\n", CEdition::Instance().GetCurrent().GetVendor());
    out += piece;
    char now[64];
    TimeText(static_cast<std::uint32_t>(std::time(nullptr)), now, sizeof now);
    out += "Time: ";
    out += now;
    out += '\n';
    const ControllerSummary& s = c.GetSummary();
    char memory[64];
    FormatMemoryText(c, memory, sizeof memory);
    std::snprintf(piece, sizeof piece, "%s on %s, %s, RAM %s, FW: %s\n\n", s.typeName,
                  pMachine != nullptr ? pMachine->GetName() : "", s.busLocation, memory, s.firmwareText);
    out += piece;
    for (int col = 0; col < nColCount; ++col) {
        if (!ColumnShown(col, timeShown)) continue;
        char title[300];
        // Pads to cellLength, not displayWidth, so that each title stands above the cells
        // AppendRow writes.
        std::snprintf(title, sizeof title, "%-*s", ecCols[col].cellLength, ecCols[col].title);
        out += title;
    }
    out += '\n';
    return out;
}

// Every event of the log, in reading order, along the chain handles; a
// handle met twice ends the walk. False when a read failed.
bool ReadWholeLog(CController& c, bool timeShown, std::string& out) {
    std::uint8_t row[kRowSize] = {};
    std::unordered_set<std::uint32_t> seen;
    le::put32(row, CController::kEventRowHandle, kChainStart);
    for (int n = 0; n < kMaxSavedEvents; ++n) {
        // A read that fails with error 0 counts as the end of the log, an empty log included. Any
        // other error makes the whole save fail.
        if (!c.GetEvent(0, row)) return c.GetError() == 0;
        AppendRow(c, row, timeShown, out);
        const std::uint32_t next = le::get32(row, CController::kEventRowHandle);
        // If the reads return next handles 5, 6 and 5, the walk stops after the third event, and
        // the event at 5 isn't written a second time.
        if (next == kChainStart || !seen.insert(next).second) break;
    }
    return true;
}

// The file for appending: made anew (then created is set), or an existing
// regular file; a symbolic link is never followed. -1 when neither.
int OpenEventFile(const char* name, bool& created) {
    created = false;
    // With O_EXCL the check and the creation are one step, so created is true only for a file this
    // call made. That decides whether a header is written.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST) return -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no reader.
    fd = open(name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // Asks the open descriptor and not the name, so the answer is about the very file that will be
    // written.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, since trying again could loop without end. A
        // short write goes on with the rest.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

const char* EventFileName() { return saveName[0] != '\0' ? saveName : kDefaultFileName; }

// A null name empties the buffer, which brings the default name back. A longer name is cut to
// kEventFileNameLength.
void SetEventFileName(const char* name) { std::snprintf(saveName, sizeof saveName, "%s", name != nullptr ? name : ""); }

int SaveEvents(CController* c) {
    if (c == nullptr) return 0;
    if (saveName[0] == '\0') SetEventFileName(kDefaultFileName);
    // The operator edits a copy, so leaving the input without Enter keeps the remembered name.
    char name[kEventFileNameLength + 1];
    std::snprintf(name, sizeof name, "%s", saveName);
    {
        CWinput input(&MenuPathName);
        if (!input.IsValid() || !input.SetUp("File: ", nullptr, 0)) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 0;
        }
        if (!input.Do(name) || input.GetLastKey() != kKeyEnter) return 0;
    }
    name[kEventFileNameLength] = '\0';
    if (name[0] == '\0') return 0;
    // Remembered before anything is written, so the next save offers this name even if this one
    // fails.
    SetEventFileName(name);

    const bool timeShown = EvtTimeShown();
    std::string rows;
    // The whole log is gathered in memory before the file is opened, so a failed read neither
    // creates a file nor changes an existing one.
    if (!UnderBusyBox([&] { return ReadWholeLog(*c, timeShown, rows); })) {
        Error(c->GetError());
        return 0;
    }
    bool created = false;
    const int fd = OpenEventFile(name, created);
    if (fd < 0) {
        MBoxAnyKey(MyGetMessage("M5055"), 0, 1);
        return 0;
    }
    bool written = true;
    // An existing file gets only the new rows, appended below what it already holds.
    if (created) written = WriteAll(fd, FileHeader(*c, timeShown));
    written = written && WriteAll(fd, rows);
    // A close can report a write error that came late. It counts as a failure because ViewEvents
    // clears the log once this function returns 1.
    if (close(fd) != 0) written = false;
    if (!written) {
        MBoxAnyKey(MyGetMessage("M5055"), 0, 1);
        return 0;
    }
    return 1;
}

int ClearEvents(CController* c) {
    if (c == nullptr) return 0;
    // After a refusal the tables are rebuilt all the same and show what the controller still
    // holds. The result is 0 only when a cell cannot be allocated.
    if (!UnderBusyBox([&] { return c->ClearEvents(); })) Error(c->GetError());
    DeleteEvtTable();
    GetEvtCount(c);
    return CreateEvtTable(c);
}

// ---- the screen ---------------------------------------------------------------------

int ViewEvents(CController* c) {
    if (c == nullptr) return 0;
    GetEvtCount(c);
    if (!CreateEvtTable(c)) {
        DeleteEvtTable();
        MBoxAnyKey(MyGetMessage("M5051"), 0, 1);
        return 0;
    }
    // Passed without a count, so the -1 has to stay last.
    static const int kHotKeys[] = {kF2, kF8, -1};
    int line = 0;
    for (;;) {
        std::unique_ptr<CHRollMenu> list = CreateEventWindow(0);
        int key = 0;
        const int result = list ? list->Select(line, kHotKeys, &key) : kModalNoWindow;
        if (result == kModalEscape && key == 0) {
            list.reset();
            DeleteEvtTable();
            return 1;
        }
        if (result < 0) {
            list.reset();
            DeleteEvtTable();
            MBoxAnyKey(MyGetMessage("M5052"), 0, 1);
            return 0;
        }
        // With an empty log there is nothing to save, clear or open, so the list with its message
        // is simply shown again.
        if (nEvtCount == 0) continue;
        bool rebuilt = true;
        if (key == kF2) {
            // The log is cleared only after a complete save. A cancelled or failed one leaves it
            // and the tables as they are.
            if (SaveEvents(c)) rebuilt = ClearEvents(c) != 0;
        } else if (key == kF8) {
            if (MBoxYesNo(MyGetMessage("M3103"), 0)) rebuilt = ClearEvents(c) != 0;
        } else if (result < nEvtCount) {
            line = result;
            DisplayEvent(c, evtRows[nEvtCount - 1 - result]);
        }
        if (!rebuilt) {
            list.reset();
            DeleteEvtTable();
            MBoxAnyKey(MyGetMessage("M5051"), 0, 1);
            return 0;
        }
        // After a clear the log may be shorter than the remembered line, so the selection goes
        // back to the top.
        if (line >= nEvtCount) line = 0;
    }
}
