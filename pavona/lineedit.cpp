/*
 * Edits one fixed-length field in place in the caller's buffer, which must hold length + 1 bytes.
 * Run pads the text to the full length, lets Edit read keys, apply them and repaint until Enter or
 * Escape, then trims the padding off again. The helpers in between index the buffer without
 * looking for a terminator, so they depend on that padding.
 */
#include <pavona/lineedit.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <pavona/screen.h>

// Shared by all editors, so a switch made in one field carries over to the next.
int InsertMode = 0;

namespace {

// The cursor shapes of the two modes, for terminals that have shapes.
constexpr int kOverwriteShape = 0;
constexpr int kInsertShape = 1;

void ShapeForMode() { SetCursorShape(InsertMode ? kInsertShape : kOverwriteShape); }

}  // namespace

lineEditor::lineEditor(const point& pos, const editStyle* s, window* w)
    : fieldPos(pos), attribute(s->attribute), fillChar(s->fillChar), length(std::max(s->length, 0)), wnd(w) {}

point lineEditor::GetScreenPos() const {
    point p = fieldPos;
    if (wnd) p += wnd->GetScreenPos();
    return p;
}

int lineEditor::IsSeparator(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return u == fillChar || u == ' ' ? 1 : 0;
}

void lineEditor::PadBuffer() {
    if (!buffer) return;
    const auto n = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(length)));
    std::fill(buffer + n, buffer + length, static_cast<char>(fillChar));
    buffer[length] = '\0';
}

void lineEditor::TrimBuffer() {
    if (!buffer) return;
    auto n = static_cast<int>(strnlen(buffer, static_cast<std::size_t>(length)));
    while (n > 0 && IsSeparator(buffer[n - 1])) --n;
    buffer[n] = '\0';
}

// Strips fill characters only, so unlike TrimBuffer it counts typed blanks as text and End lands
// behind them.
int lineEditor::TextEnd() const {
    int end = length;
    while (end > 0 && static_cast<unsigned char>(buffer[end - 1]) == fillChar) --end;
    return end;
}

// Distance to the start of the next word, or 0 when none follows. In "ab cd" position 0 gives 3
// and position 3 gives 0.
int lineEditor::WordRightDistance(int p) const {
    int i = p;
    while (i < length && !IsSeparator(buffer[i])) ++i;
    while (i < length && IsSeparator(buffer[i])) ++i;
    return i < length ? i - p : 0;
}

// Skips separators to the left, then goes to the start of that word: in "ab cd" position 5 gives 2
// and position 3 gives 3. With only separators on the left it gives 0 and the cursor stays.
int lineEditor::WordLeftDistance(int p) const {
    int q = p > 0 ? p - 1 : 0;
    while (q > 0 && IsSeparator(buffer[q])) --q;
    while (q > 0 && !IsSeparator(buffer[q - 1])) --q;
    if (q == 0 && IsSeparator(buffer[0])) return 0;
    return p - q;
}

// Closes the gap and refills the end, which keeps the field at its full length. The count is cut
// to the cells right of p.
void lineEditor::DeleteAt(int p, int n) {
    n = std::min(n, length - p);
    if (n <= 0) return;
    std::memmove(buffer + p, buffer + p + n, static_cast<std::size_t>(length - p - n));
    std::fill(buffer + length - n, buffer + length, static_cast<char>(fillChar));
}

bool lineEditor::Type(char c) {
    if (cursor >= length) return false;
    if (InsertMode) {
        // Insert never pushes a character out of the field.
        if (!IsSeparator(buffer[length - 1])) return false;
        // The last cell, known to be a separator, is the one that drops out.
        std::memmove(buffer + cursor + 1, buffer + cursor, static_cast<std::size_t>(length - 1 - cursor));
    }
    buffer[cursor++] = c;
    return true;
}

// Returns whether the field or the cursor needs a repaint; a move that hits the edge does not.
bool lineEditor::Apply(int key) {
    const int before = cursor;
    switch (key) {
        case kKeyLeft:
            if (cursor > 0) --cursor;
            return cursor != before;
        case kKeyRight:
            if (cursor < length) ++cursor;
            return cursor != before;
        case kKeyHome:
            cursor = 0;
            return cursor != before;
        case kKeyEnd:
            cursor = TextEnd();
            return cursor != before;
        case kKeyWordLeft:
            cursor -= WordLeftDistance(cursor);
            return cursor != before;
        case kKeyWordRight:
            cursor += WordRightDistance(cursor);
            return cursor != before;
        case kKeyBackspace:
            if (cursor == 0) return false;
            --cursor;
            // Insert mode pulls the rest of the text left, while overwrite mode blanks the cell
            // and leaves the text after it in place.
            if (InsertMode)
                DeleteAt(cursor, 1);
            else
                buffer[cursor] = static_cast<char>(fillChar);
            return true;
        case kKeyDeleteChar:
            if (cursor >= length) return false;
            DeleteAt(cursor, 1);
            return true;
        case kKeyInsert:
            InsertMode = 1 - InsertMode;
            ShapeForMode();
            // Only the cursor shape has changed, so there is nothing to paint.
            return false;
        case kKeyClearField:
            std::fill(buffer, buffer + length, static_cast<char>(fillChar));
            cursor = 0;
            return true;
        case kKeyDeleteWord: {
            // Takes the separators after the word along, so "ab cd" at 0 becomes "cd".
            int n = WordRightDistance(cursor);
            if (n == 0)  // the last word: up to its end
                while (cursor + n < length && !IsSeparator(buffer[cursor + n])) ++n;
            DeleteAt(cursor, n);
            return true;
        }
        default:
            if (key >= 32 && key <= 255) return Type(static_cast<char>(key));
            return false;
    }
}

int lineEditor::Edit() {
    if (!buffer) return 0;
    bool paint = true;
    for (;;) {
        if (paint) {
            PaintIt();
            MoveCursor(GetScreenPos() + point(cursor, 0));
        }
        lastKey = GetKey();
        if (lastKey == kKeyEnter || lastKey == kKeyEscape) break;
        paint = Apply(lastKey);
    }
    return lastKey == kKeyEnter ? 1 : 0;
}

int lineEditor::Run(char* text, int startCursor) {
    if (!text) {
        // Without a buffer the run counts as cancelled, for callers that look at lastKey.
        lastKey = kKeyEscape;
        return 0;
    }
    buffer = text;
    // Position, shape and visibility of the cursor belong to whoever had it before, so they are
    // saved here and restored after the edit.
    const point savedPos = GetCursorPoint();
    const int savedShape = GetCursorShape();
    const int wasOn = IsCursorOn();
    ShapeForMode();
    CursorOn();
    cursor = std::clamp(startCursor, 0, length);
    PadBuffer();
    const int result = Edit();
    TrimBuffer();
    if (!wasOn) CursorOff();
    MoveCursor(savedPos);
    SetCursorShape(savedShape);
    // The text is the caller's; a later PaintIt then does nothing instead of reading memory that
    // may be gone.
    buffer = nullptr;
    return result;
}

void lineEditor::PaintIt() {
    if (buffer) PaintText(buffer);
}

void lineEditor::PaintText(const char* text) {
    if (!wnd || !text) return;
    const auto n = static_cast<std::size_t>(length);
    std::string cells(text, strnlen(text, n));
    cells.resize(n, static_cast<char>(fillChar));
    if (maskChar) {
        // Trailing separators stay unmasked: "abc" in a field of 8 shows three mask characters and
        // five fill characters.
        std::size_t end = n;
        while (end > 0 && IsSeparator(cells[end - 1])) --end;
        std::fill_n(cells.begin(), end, maskChar);
    }
    wnd->PrintAttr(fieldPos.GetX(), fieldPos.GetY(), cells.c_str(), attribute);
}
