/*
 * Checks how each of the 256 code page 437 characters is turned into something a terminal can
 * show: a Unicode character, a letter of the line-drawing map or plain ASCII. The first test walks
 * every code through both shade modes and both locales and restates the rules as a chain of
 * conditions. The others check the Unicode and ASCII tables directly, mostly by samples, and the
 * one shade that ignores the mode.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <pavona/cp437.h>

using pavona::Glyph;
using pavona::MapCp437;

namespace {

// The line and block characters that go through the terminal's line-drawing
// map, with the map letter of each.
const std::map<int, char> kLineDrawing = {
    {179, 'x'}, {186, 'x'}, {187, 'k'}, {191, 'k'}, {188, 'j'}, {217, 'j'}, {192, 'm'}, {200, 'm'},
    {194, 'w'}, {195, 't'}, {196, 'q'}, {205, 'q'}, {197, 'n'}, {201, 'l'}, {218, 'l'}, {219, '0'},
};

// Covers 0 to 0x1F and 0x7F to 0x9F. 0xA0 is left out on purpose, as code 255 maps to it.
bool IsControl(std::uint32_t u) { return u < 0x20 || (u >= 0x7F && u < 0xA0); }

}  // namespace

TEST(Cp437, EveryCodeInBothShadeModesAndLocales) {
    for (int shade = 0; shade <= 1; ++shade) {
        for (bool utf8 : {true, false}) {
            for (int c = 0; c < 256; ++c) {
                SCOPED_TRACE(testing::Message() << "code " << c << " shade " << shade << " utf8 " << utf8);
                const Glyph g = MapCp437(static_cast<std::uint8_t>(c), shade, utf8);
                // The order of these branches is the precedence of the rules. Code 219 is also in
                // kLineDrawing and 177 is also a shade, so this test has to come first; in a UTF-8
                // locale both ignore the shade mode.
                if (utf8 && (c == 219 || c == 177)) {
                    // The bars' value and peak cells: whole cells in a Unicode terminal.
                    EXPECT_EQ(g, (Glyph{Glyph::Kind::Unicode, c == 219 ? 0x2588u : 0x2592u}));
                } else if (auto it = kLineDrawing.find(c); it != kLineDrawing.end()) {
                    EXPECT_EQ(g, (Glyph{Glyph::Kind::Acs, static_cast<std::uint32_t>(it->second)}));
                } else if (c == 176 || c == 177) {
                    // Reached by 176 in both locales but by 177 only without UTF-8. Shade mode 1
                    // gives the map letter 'h', mode 0 a blank.
                    EXPECT_EQ(g, (shade ? Glyph{Glyph::Kind::Acs, 'h'} : Glyph{Glyph::Kind::Ascii, ' '}));
                } else if (c >= 32 && c < 127) {
                    EXPECT_EQ(g, (Glyph{Glyph::Kind::Ascii, static_cast<std::uint32_t>(c)}));
                } else if (c == 0) {
                    EXPECT_EQ(g, (Glyph{Glyph::Kind::Ascii, ' '}));
                } else if (utf8) {
                    EXPECT_EQ(g.kind, Glyph::Kind::Unicode);
                    EXPECT_EQ(g.code, pavona::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
                } else {
                    // Only the kind is checked here; the range check below and the samples in a
                    // later test cover the character.
                    EXPECT_EQ(g.kind, Glyph::Kind::Ascii);
                }
                // Nothing ever reaches the terminal as a control code.
                if (g.kind == Glyph::Kind::Ascii) {
                    EXPECT_GE(g.code, 32u);
                    EXPECT_LT(g.code, 127u);
                } else if (g.kind == Glyph::Kind::Unicode) {
                    EXPECT_FALSE(IsControl(g.code));
                }
            }
        }
    }
}

TEST(Cp437, UnicodeGlyphsAreTheCodePage) {
    // Every character has a glyph of its own (0 shows as a blank like 32).
    std::set<std::uint32_t> seen;
    // Starts at 1 because 0 is shown as a blank and would have no glyph of its own.
    for (int c = 1; c < 256; ++c) {
        const std::uint32_t u = pavona::Cp437ToUnicode(static_cast<std::uint8_t>(c));
        EXPECT_FALSE(IsControl(u)) << c;
        // insert returns false in second when the value is already in the set, which means two
        // codes share a glyph.
        EXPECT_TRUE(seen.insert(u).second) << "code " << c << " repeats U+" << std::hex << u;
    }
    const std::pair<int, std::uint32_t> samples[] = {
        {1, 0x263A},   {3, 0x2665},   {24, 0x2191},  {27, 0x2190},  {127, 0x2302}, {128, 0x00C7},
        {130, 0x00E9}, {155, 0x00A2}, {176, 0x2591}, {178, 0x2593}, {180, 0x2524}, {193, 0x2534},
        {206, 0x256C}, {219, 0x2588}, {220, 0x2584}, {223, 0x2580}, {224, 0x03B1}, {225, 0x00DF},
        {227, 0x03C0}, {241, 0x00B1}, {248, 0x00B0}, {254, 0x25A0}, {255, 0x00A0},
    };
    for (const auto& [c, u] : samples) EXPECT_EQ(pavona::Cp437ToUnicode(static_cast<std::uint8_t>(c)), u) << c;
}

TEST(Cp437, AsciiStandInsLookLikeTheirCharacters) {
    const std::pair<int, char> samples[] = {
        {24, '^'}, {25, 'v'}, {26, '>'}, {27, '<'}, {130, 'e'}, {142, 'A'}, {164, 'n'}, {178, '#'},
        {180, '+'}, {186, '|'}, {196, '-'}, {205, '='}, {219, '#'}, {225, 'B'}, {241, '+'}, {255, ' '},
    };
    for (const auto& [c, a] : samples) EXPECT_EQ(pavona::Cp437ToAscii(static_cast<std::uint8_t>(c)), a) << c;
    // Printable ASCII maps to itself; 127 is excluded because the code page has a picture
    // character there.
    for (int c = 32; c < 127; ++c) EXPECT_EQ(pavona::Cp437ToAscii(static_cast<std::uint8_t>(c)), c);
}

// 178 is not handled with the shades 176 and 177, so the mode must make no difference and the code
// page's own character comes out.
TEST(Cp437, DarkShadeIsTheSameInBothShadeModes) {
    EXPECT_EQ(MapCp437(178, 0, true), MapCp437(178, 1, true));
    EXPECT_EQ(MapCp437(178, 1, true), (Glyph{Glyph::Kind::Unicode, 0x2593}));
}
