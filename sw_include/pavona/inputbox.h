// A three-row window with a title on its top frame, a prompt and one edit
// field: the question for a file name, a number or another short text.
#pragma once

#include <cstdint>
#include <memory>

#include <pavona/lineedit.h>
#include <pavona/widget.h>
#include <pavona/window.h>

// Filled by the caller. The window style's textAttr is the field's
// attribute and its fillChar the field's fill character.
struct inputStyle {
    windowStyle style;
    std::uint8_t promptAttr;
    int shadow;  // 1: a shadowed window
};

class inputBox : public widgetWindow {
public:
    inputBox(const point& pos, const inputStyle* style, window* parent);
    ~inputBox();

    // Makes the window (prompt length + field length + 4 by 3), the field
    // right after the prompt and its editor; an earlier Open is dropped.
    // prompt may be null. 1 when everything exists.
    int Open(int fieldLength, const char* prompt);
    void Close();
    // The first fieldLength characters of text, padded with the fill.
    void SetText(const char* text);
    // Shows text in the field, the title centred on the top frame (when
    // given) and the prompt; the window's result.
    int Show(const char* text, const char* title);
    void Hide();
    // Shows buffer and edits a copy of it from column cursor; Enter copies
    // the trimmed edit back into buffer (fieldLength + 1 bytes), Escape
    // leaves it unchanged. Show's result; GetLastKey tells the two apart.
    int Run(char* buffer, int cursor, const char* title);

    int GetLastKey() const { return editor ? editor->GetLastKey() : 0; }
    void SetMaskChar(char c) {
        if (editor) editor->SetMaskChar(c);
    }
    // -1 without an editor.
    int GetMaskChar() const { return editor ? static_cast<unsigned char>(editor->GetMaskChar()) : -1; }
    // The frame's share of the width on each side: 3 with a shadow, else 2.
    int GetFrameSize() const { return shadow == 1 ? 3 : 2; }
    void SetFrame(int frameStyle) { StoreFrame(frameStyle); }
    void SetFrameAttr(std::uint8_t attribute) { StoreFrameAttr(attribute); }

    point GetFieldPos() const { return fieldPos; }
    int GetFieldLength() const { return fieldLength; }
    const char* GetEditBuffer() const { return editBuffer.get(); }
    lineEditor* GetEditor() const { return editor.get(); }

private:
    point fieldPos;
    std::uint8_t promptAttr;
    int shadow;
    std::unique_ptr<lineEditor> editor;
    std::unique_ptr<char[]> prompt;
    std::unique_ptr<char[]> editBuffer;  // fieldLength + 1 bytes
    int promptLength = 0;
    int fieldLength = 0;
};
