// Code-page-437 translation for terminals.
#include <pavona/cp437.h>

#include <array>

#include <common/cp437_text.h>

namespace pavona {
namespace {

// Stand-ins for a locale without Unicode, row by row of 16.
constexpr char kAscii[] =
    " *******#o#*****"   // 0: faces, suits, bullets, notes
    "><|!PS-|^v><L-^v"   // 16: triangles and arrows
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"   // 127: the house
    "CueaaaaceeeiiiAA"   // 128: accented letters
    "EaAooouuyOUcLYPf"
    "aiounNao?--?\?!<>"
    "::#|++++++|+++++"   // 176: shades and box drawing
    "++++-++++++++=++"
    "+++++++++++#####"   // 219: blocks
    "aBGpSsutFOOd8fen"   // 224: Greek letters and mathematics
    "=+><()/~o..vn2# ";
static_assert(sizeof(kAscii) == 257);

// The line and block characters the frames use, by the terminal's
// line-drawing map. Double and single lines are drawn alike.
struct AcsEntry {
    std::uint8_t ch;
    char acs;
};
constexpr AcsEntry kAcs[] = {
    {179, 'x'}, {186, 'x'},  // verticals
    {187, 'k'}, {191, 'k'},  // upper right corners
    {188, 'j'}, {217, 'j'},  // lower right corners
    {192, 'm'}, {200, 'm'},  // lower left corners
    {194, 'w'},              // tee pointing down
    {195, 't'},              // tee pointing right
    {196, 'q'}, {205, 'q'},  // horizontals
    {197, 'n'},              // cross
    {201, 'l'}, {218, 'l'},  // upper left corners
    {219, '0'},              // full block
};

constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kMediumShade = 177;

}  // namespace

std::uint32_t Cp437ToUnicode(std::uint8_t ch) { return cp437::kUnicode[ch]; }

char Cp437ToAscii(std::uint8_t ch) { return kAscii[ch]; }

Glyph MapCp437(std::uint8_t ch, int shadeMode, bool utf8) {
    // The statistics bars fill with the full block and mark their peak with
    // the medium shade; the line-drawing map shows the block narrower than a
    // cell and the shade not at all, so a Unicode terminal gets the glyphs.
    if (utf8 && (ch == kFullBlock || ch == kMediumShade)) return {Glyph::Kind::Unicode, cp437::kUnicode[ch]};
    for (const AcsEntry& e : kAcs)
        if (e.ch == ch) return {Glyph::Kind::Acs, static_cast<std::uint32_t>(e.acs)};
    if (ch == 176 || ch == 177)
        return shadeMode == 1 ? Glyph{Glyph::Kind::Acs, 'h'} : Glyph{Glyph::Kind::Ascii, ' '};
    if (ch >= 32 && ch < 127) return {Glyph::Kind::Ascii, ch};
    if (ch == 0) return {Glyph::Kind::Ascii, ' '};
    if (utf8) return {Glyph::Kind::Unicode, cp437::kUnicode[ch]};
    return {Glyph::Kind::Ascii, static_cast<std::uint32_t>(static_cast<unsigned char>(Cp437ToAscii(ch)))};
}

}  // namespace pavona
