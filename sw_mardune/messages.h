// The console's texts: one table of "id,text" entries looked up by id, and the
// shared buffer that texts with placeholders are formatted into.
#pragma once

#include <cstddef>
#include <cstring>

#include <pavona/format.h>

// 326 texts and the empty entry that ends the table.
inline constexpr int kMessageCount = 326;
extern const char* const Messages[kMessageCount + 1];

// The text of the first entry, in table order, whose first strlen(id)
// characters equal id: everything after that entry's first comma. "???" when
// no entry matches (and for a null id), never null.
const char* MyGetMessage(const char* id);

// The console's shared formatting buffer. A text formatted into it is valid
// only until the next one.
inline constexpr std::size_t kScratchPadSize = 400;
extern char ScratchPad[kScratchPadSize];

// Formats into ScratchPad, cut to its size. An argument may itself point into
// ScratchPad: the text is built aside and then copied in.
template <class... Args>
const char* FormatScratch(const char* format, const Args&... args) {
    char text[kScratchPadSize];
    FormatBuffer(text, format, args...);
    std::memcpy(ScratchPad, text, sizeof text);
    return ScratchPad;
}

// The text of a message id formatted with the arguments into ScratchPad.
template <class... Args>
const char* FormatMessageText(const char* id, const Args&... args) {
    return FormatScratch(MyGetMessage(id), args...);
}
