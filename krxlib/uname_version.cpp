#include <krxlib/krxuname.h>

namespace {

// Reads a decimal number at pos (none gives 0) and leaves pos behind it.
unsigned long readNumber(const char* text, std::size_t size, std::size_t& pos) {
    unsigned long value = 0;
    while (pos < size && text[pos] >= '0' && text[pos] <= '9') {
        if (value < 0xFFFFFFFFul / 10) value = value * 10 + static_cast<unsigned long>(text[pos] - '0');
        ++pos;
    }
    return value;
}

// Skips the separator after a number, but never the end of the text.
void skipSeparator(const char* text, std::size_t size, std::size_t& pos) {
    if (pos < size && text[pos] != '\0') ++pos;
}

}  // namespace

krxUnameVersion krxParseUnameVersion(const char* text, std::size_t size) {
    krxUnameVersion v;
    if (!text) return v;
    std::size_t pos = 0;
    v.major = static_cast<std::uint8_t>(readNumber(text, size, pos));
    skipSeparator(text, size, pos);
    v.minor = static_cast<std::uint8_t>(readNumber(text, size, pos));
    skipSeparator(text, size, pos);
    v.third = static_cast<std::uint16_t>(readNumber(text, size, pos));
    return v;
}
