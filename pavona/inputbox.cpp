/*
 * Asks for one line of text in a three-row window with an optional prompt before the field. Open
 * allocates the buffers, the window and the editor, and Show and Run return 0 until that has
 * succeeded. Run edits a private copy, which reaches the caller's buffer only when the editor
 * reports 1, so a cancelled edit leaves the caller's text as it was.
 */
#include <pavona/inputbox.h>

#include <algorithm>
#include <cstring>
#include <new>

inputBox::inputBox(const point& pos, const inputStyle* s, window* parentWindow)
    : widgetWindow(pos, parentWindow, s->style), promptAttr(s->promptAttr), shadow(s->shadow) {}

inputBox::~inputBox() { Close(); }

void inputBox::Close() {
    // The editor goes first because it holds a plain pointer to the window.
    editor.reset();
    wnd.reset();
    prompt.reset();
    editBuffer.reset();
    promptLength = 0;
}

int inputBox::Open(int length, const char* promptText) {
    Close();
    fieldLength = std::max(length, 0);
    editBuffer.reset(new (std::nothrow) char[static_cast<std::size_t>(fieldLength) + 1]);
    if (!editBuffer) return 0;
    editBuffer[0] = '\0';
    if (promptText) {
        const std::size_t n = std::strlen(promptText);
        prompt.reset(new (std::nothrow) char[n + 1]);
        if (!prompt) return 0;
        std::memcpy(prompt.get(), promptText, n + 1);
        promptLength = static_cast<int>(n);
    }
    // Two cells are left on each side: a prompt of 6 and a field of 10 give width 20, with the
    // field in columns 8 to 17.
    if (!MakeWindow(promptLength + fieldLength + 4, 3, shadow)) return 0;
    fieldPos = point(promptLength + 2, 1);
    const editStyle field = {style.textAttr, style.fillChar, fieldLength};
    editor.reset(new (std::nothrow) lineEditor(fieldPos, &field, wnd.get()));
    return editor ? 1 : 0;
}

void inputBox::SetText(const char* text) {
    if (!editBuffer) return;
    const auto n = static_cast<std::size_t>(fieldLength);
    const std::size_t copied = text ? strnlen(text, n) : 0;
    if (copied) std::memcpy(editBuffer.get(), text, copied);
    // Pads to the full field, so a shorter text leaves nothing of the previous one; null gives an
    // empty field.
    std::fill(editBuffer.get() + copied, editBuffer.get() + n, static_cast<char>(style.fillChar));
    editBuffer[n] = '\0';
}

int inputBox::Show(const char* text, const char* title) {
    if (!wnd || !editor || !editBuffer) return 0;
    SetText(text);
    const int result = wnd->Show();
    if (result != 1) return result;
    refreshHold hold(wnd.get());
    // What an earlier question drew (a longer title) must not show through.
    wnd->ClearWithFrame();
    if (title) wnd->PrintCentredAttr(0, title, style.frameAttr);
    if (prompt) wnd->PrintAttr(2, 1, prompt.get(), promptAttr);
    // Through the editor, so that a masked field never shows its text.
    editor->PaintText(editBuffer.get());
    return result;
}

void inputBox::Hide() {
    if (wnd) wnd->Hide();
}

int inputBox::Run(char* buffer, int cursor, const char* title) {
    const int result = Show(buffer, title);
    if (result == 1 && editor->Run(editBuffer.get(), cursor) == 1 && buffer)
        std::memcpy(buffer, editBuffer.get(), std::strlen(editBuffer.get()) + 1);
    return result;
}
