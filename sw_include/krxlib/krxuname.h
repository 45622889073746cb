// The three version numbers the local transport reads from the host's
// uname version field.
#pragma once

#include <cstddef>
#include <cstdint>

struct krxUnameVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t third = 0;
};

// Major from the start, then minor and third each one character after the
// end of the number before; the separator is skipped whatever it is. Never
// reads past size or the terminator; missing numbers are 0.
krxUnameVersion krxParseUnameVersion(const char* text, std::size_t size);
