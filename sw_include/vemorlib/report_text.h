// CReportText: the line writer of the Save Information report. Lines go
// either to a text file or, one by one, to a callback that fills the
// console's on-screen view. It knows four indent levels of 4 blanks, a line
// width (80 columns), key/value lines with fixed value columns and headings
// with an optional underline (the rule).
//
// The report is written by the super user to a name the operator typed, most
// often in the working directory, so the file is never reached through a
// symbolic link, only a regular file is ever written, and a file that must not
// be overwritten is created exclusively.
#pragma once

#include <vemorlib/template.h>
#include <vemorlib/vemor_string.h>

#include <cstdint>
#include <cstdio>

class CReportText {
public:
    // Receives each finished line, without a newline; its result is not used.
    using LineCallback = int (*)(char* line);

    // The code Create gives when the file cannot be had; the report adds the
    // object model's class to it.
    static constexpr int kCannotCreate = 5;
    static constexpr int kCannotWrite = 6;
    static constexpr int kMaxIndentLevel = 3;
    static constexpr int kIndentWidth = 4;
    static constexpr int kDefaultWidth = 80;
    // Size of the result of ToShortFileName: 8 + 3 characters and the terminator.
    static constexpr int kShortNameSize = 12;

    // File output (no file yet).
    CReportText() = default;
    // Line output to the callback; a null callback means file output.
    explicit CReportText(LineCallback callback) : callback_(callback) {}
    ~CReportText();
    CReportText(const CReportText&) = delete;
    CReportText& operator=(const CReportText&) = delete;

    // Widths below 0 count as 0.
    void SetWidth(int width) { width_ = width < 0 ? 0 : width; }
    int Width() const { return width_; }
    int IndentLevel() const { return level_; }

    // False with a callback. True when something that can be opened for
    // reading stands at the name, or a symbolic link does (the name is taken;
    // Create will refuse it). Never blocks on a pipe.
    bool Exists(const char* fileName) const;
    // 0 with a callback. Otherwise 0 when the file is open for writing, or
    // kCannotCreate: the name is empty, is a symbolic link or anything but a
    // regular file, exists while overwrite is false, or cannot be opened.
    // An existing regular file is emptied only with overwrite. A file still
    // open from an earlier Create is closed first.
    int Create(const char* fileName, bool overwrite);
    // Closes the file if one is open; returns 0, or kCannotWrite when what
    // was still buffered could not be written (a full disk), so a report cut
    // short is never taken for a complete one.
    int Close();

    // One level in or out; false, with no change, at level 3 or 0.
    bool Indent();
    bool Unindent();

    // Line writes return the output's result: for a file the number of bytes
    // written, negative on failure (also with no file open); with a callback
    // a positive value; 0 when the line buffer cannot grow (the line is dropped).

    // The indent followed by the text. A file gets "\n" when newline is asked
    // for; a callback receives the line uncut.
    //
    // Lines are code page 437, as the screen shows them; a file gets them in
    // UTF-8, each character as its screen glyph (no control characters).
    int Write(const char* text, bool newline);
    int WriteLine(const char* text) { return Write(text, true); }
    // n empty lines; stops at the first failed write and returns its result
    // (n below 1 writes nothing and returns 1).
    int WriteEmptyLines(int n);
    // Level 0: no underline and the rule is kept. Level 1 underlines with "-",
    // any other level with "=", as long as the text; that underline becomes
    // the rule. Centred, the heading and its rule are each centred in the
    // width, and the rule keeps the centring. The rule is written only when
    // the heading was; the result is that of the last line written.
    int WriteHeading(const char* text, int level, bool centred);
    // The rule again as a line; 0 when the rule is empty.
    int WriteRule();
    // The key at column 0 and the value at column 18, or one blank after a
    // key of 18 characters or more; then the indent. A callback receives the
    // line cut at the width, a file the whole line.
    int WriteKeyValue(const char* key, const char* value);
    // As WriteKeyValue with key 1, value 1, key 2 and value 2 at columns 0, 18,
    // 34 and 52, each moved right to one blank after the text before it when
    // that text reaches its column.
    int WriteColumns(const char* key1, const char* value1, const char* key2, const char* value2);

    // The 8.3 form of the last part of a path (after the last ":", "\" or
    // "/"), without the dot: 8 base and 3 extension characters, blank-padded,
    // digits, upper-case letters and "_" kept, lower case raised, everything
    // else "X"; then the terminator. A null name gives 11 blanks.
    static char* ToShortFileName(const char* name, char (&result)[kShortNameSize]);

    // Column positions of the key/value and two-pair lines.
    static constexpr int kValueColumn = 18;
    static constexpr int kSecondKeyColumn = 34;
    static constexpr int kSecondValueColumn = 52;

private:
    // The smallest line buffer of a key/value or two-pair line.
    static constexpr std::uint32_t kMinFieldLine = 101;

    int IndentBlanks() const { return level_ * kIndentWidth; }
    // Makes the line buffer hold at least n bytes; false when it cannot grow.
    bool Reserve(std::uint64_t n);
    // Places the fields at their columns (each moved right past the one
    // before), indents the line and sends it; cut applies to a callback only.
    int WriteFields(const char* const* texts, const int* columns, int count);
    // Sends the first length bytes of the line buffer, which has room for two
    // more: "\n" for a file when newline is asked, then the terminator.
    int Emit(std::uint32_t length, bool newline);

    CVemorString rule_;
    int level_ = 0;
    LineCallback callback_ = nullptr;
    int width_ = kDefaultWidth;
    CBuffer<char> line_;
    std::FILE* file_ = nullptr;
};
