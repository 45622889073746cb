// Code page 437 on a terminal: which glyph a cell's character shows as.
//
// The line and block characters the window frames use go through the
// terminal's line-drawing map (ACS), the shade characters depend on the
// shade mode (in a Unicode locale the full block and the medium shade show
// as their own glyphs, which the bars need), and every other character is shown by its Unicode glyph, or
// by an ASCII stand-in when the locale cannot show Unicode. No control code
// is ever handed to the terminal.
#pragma once

#include <cstdint>

namespace pavona {

struct Glyph {
    enum class Kind : std::uint8_t {
        Acs,      // code: the ACS map letter (e.g. 'q' for the horizontal line)
        Unicode,  // code: the Unicode scalar value
        Ascii,    // code: a printable ASCII character (32 to 126)
    };
    Kind kind;
    std::uint32_t code;
    bool operator==(const Glyph&) const = default;
};

// The glyph of a code-page-437 character under the given shade mode (1: the
// light and medium shades show as the board character; 0: as blanks) and
// locale (utf8: Unicode glyphs can be shown).
Glyph MapCp437(std::uint8_t ch, int shadeMode, bool utf8);

// The Unicode glyph of every code-page-437 character (0 shows as a blank).
std::uint32_t Cp437ToUnicode(std::uint8_t ch);

// A printable ASCII stand-in for every code-page-437 character.
char Cp437ToAscii(std::uint8_t ch);

}  // namespace pavona
