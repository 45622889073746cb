// A fixed-length text field edited in place inside a window: cursor and word
// moves, insert or overwrite, delete, delete word, clear, and a mask
// character that hides what is typed.
#pragma once

#include <cstdint>

#include <pavona/geometry.h>
#include <pavona/window.h>

// 1 insert, 0 overwrite (the start); shared by every editor of the program:
// Insert in one editor holds for the next edit too.
extern int InsertMode;

struct editStyle {
    std::uint8_t attribute;  // field cells
    std::uint8_t fillChar;   // marks the empty cells of the field
    int length;              // field cells
};

class lineEditor {
public:
    // pos: the field's column and row inside w (which stays the caller's).
    lineEditor(const point& pos, const editStyle* style, window* w);
    ~lineEditor() = default;
    lineEditor(const lineEditor&) = delete;
    lineEditor& operator=(const lineEditor&) = delete;

    // Edits buffer (at least length + 1 bytes) in place, from cursor column
    // cursor; the field is padded with the fill character while editing and
    // the buffer holds the trimmed text afterwards, whatever key ended the
    // edit. The terminal cursor is restored. 1 for Enter, 0 for Escape.
    int Run(char* buffer, int cursor);
    // The key loop on the buffer Run has set; 1 when it ended with Enter.
    int Edit();
    void PaintIt();
    // Draws text (length cells) as the field, masked when a mask is set.
    void PaintText(const char* text);

    int GetLastKey() const { return lastKey; }
    void SetMaskChar(char c) { maskChar = c; }
    char GetMaskChar() const { return maskChar; }
    int GetCursor() const { return cursor; }
    int GetLength() const { return length; }
    point GetScreenPos() const;

    void PadBuffer();
    void TrimBuffer();
    int IsSeparator(char c) const;

    // The word moves from cell p of the buffer, in cells; 0 when there is no
    // word to go to.
    int WordRightDistance(int p) const;
    int WordLeftDistance(int p) const;

private:
    // One key of the loop; true when the field must be painted again.
    bool Apply(int key);
    void DeleteAt(int p, int n);
    bool Type(char c);
    int TextEnd() const;  // after the last cell that is not the fill character

    point fieldPos;
    std::uint8_t attribute;
    std::uint8_t fillChar;
    int length;
    window* wnd;
    char* buffer = nullptr;
    int cursor = 0;
    int lastKey = 0;
    char maskChar = 0;
};
