// The error display: any error word an object-model operation left behind
// becomes one message box. The choice of text and colours is a pure function,
// so that it can be checked without a screen.
#pragma once

#include <cstddef>
#include <cstdint>

// What the display shows for one error word.
struct ErrorReport {
    // The message id whose text is shown, formatted when it has placeholders
    // ("M4003" with the word, "M4004" with the status and its name); null for
    // a special controller status, whose text stands alone.
    const char* messageId;
    // The controller status name inside "M4004", else null.
    const char* statusName;
    // A special controller status text, shown unchanged, else null.
    const char* specialText;
    // The colour set of the box (2 message, 3 error).
    int colorSet;
};

ErrorReport DescribeError(std::uint32_t errorWord);

// The name of a controller status (the low 16 bits of a class-0x0100 word,
// read as a signed number).
const char* ControllerStatusName(std::int16_t status);
// The text of a special controller status, or null.
const char* SpecialStatusText(std::uint16_t status);

// The text the display shows for the word, formatted into buffer (cut to its
// capacity); returns buffer.
const char* FormatErrorText(std::uint32_t errorWord, char* buffer, std::size_t capacity);

// Shows the text for the word in a message box over the console's background
// and waits for a key.
void Error(std::uint32_t errorWord);
