/*
 * Pins down the formatter of pavona/format.h, which resembles printf but departs from it in
 * places. Most tests run a format through one helper and compare the whole text; the others call
 * the buffer, append, sink and number functions directly to check capacity and returned pointers.
 * Two rules run through them: an argument's own type decides how it is read, and output to a
 * buffer is cut to fit and still terminated. Tab expansion and line wrapping are checked at the
 * end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <pavona/format.h>

namespace {

// Arguments go on by reference with their own types, which the type tests rely on. Results longer
// than 199 characters would be cut.
template <class... Args>
std::string Format(const char* format, const Args&... args) {
    char buffer[200];
    FormatBuffer(buffer, format, args...);
    return buffer;
}

}  // namespace

TEST(Format, EdgeCaseTable) {
    const std::int64_t minus5 = -5;
    const std::uint64_t two32 = std::uint64_t{1} << 32;
    const char* null = nullptr;
    EXPECT_EQ(Format("%5d", 42), "   42");
    EXPECT_EQ(Format("%-5d|", 42), "42   |");
    EXPECT_EQ(Format("%05d", -42), "-0042");
    // The zero flag still counts with left alignment, so zeros go on the right. Standard printf
    // would ignore the zero flag here.
    EXPECT_EQ(Format("%-03d", 7), "700");
    EXPECT_EQ(Format("%x/%X/%o/%u", 255, 255, 8, -1), "ff/FF/10/4294967295");
    EXPECT_EQ(Format("%lld %I64d", minus5, minus5), "-5 -5");
    EXPECT_EQ(Format("%llx", two32), "100000000");
    EXPECT_EQ(Format("%.3s", "abcdef"), "abc");
    EXPECT_EQ(Format("%s", null), "(null)");
    EXPECT_EQ(Format("%8s", "ab"), "      ab");
    EXPECT_EQ(Format("%i", 5), "i");  // no argument taken
    // The percent sign is padded like a one-character value, zeros included, whereas %05s below
    // pads with blanks.
    EXPECT_EQ(Format("%05%"), "0000%");
    EXPECT_EQ(Format("%*d", 6, 7), "     7");
    // %c keeps the low byte: 0x14B becomes 0x4B, which is 'K'.
    EXPECT_EQ(Format("%c%c", 'o', 0x14B), "oK");
    EXPECT_EQ(Format("%05s|%-4c|", "ab", 'z'), "   ab|z   |");
    EXPECT_EQ(Format("%.*s", 2, "abcdef"), "ab");
    EXPECT_EQ(Format("%1*d", 2, 3), "           3");  // 1, then *: width 12
    EXPECT_EQ(Format("100%"), "100");                 // a directive cut off at the end
    // Unsupported letters are printed as they stand and take no argument; %n in particular stores
    // nothing.
    EXPECT_EQ(Format("%p %n %E", 1), "p n E");
}

TEST(Format, FloatConversionsConsumeTheirArgument) {
    // Each prints a question mark, and the next directive gets the next
    // argument, not the bytes of the double.
    EXPECT_EQ(Format("%f %d", 1.5, 7), "? 7");
    // Width applies to the question mark too, giving four blanks before it.
    EXPECT_EQ(Format("%e|%5g|%s", 2.0, 3.0f, "x"), "?|    ?|x");
}

TEST(Format, TheArgumentsOwnTypeDecidesNotTheLengthLetter) {
    const std::uint64_t big = 0x1234567890ULL;
    const short small = -3;
    const unsigned char byte = 200;
    EXPECT_EQ(Format("%x %d", big, 9), "1234567890 9");    // no ll, still 64 bits
    EXPECT_EQ(Format("%lld %d", 5, 6), "5 6");             // ll, still one int
    // The short is widened to 32 bits with its sign, so unsigned it reads 2^32 - 3.
    EXPECT_EQ(Format("%d %u", small, small), "-3 4294967293");
    EXPECT_EQ(Format("%d %c", byte, byte), "200 \xC8");
    EXPECT_EQ(Format("%u", std::int64_t{-1}), "18446744073709551615");
    EXPECT_EQ(Format("%d", 0xFFFFFFFFu), "-1");
    // The magnitude of this value does not fit in a signed 64-bit integer, so simple negation
    // would overflow.
    EXPECT_EQ(Format("%d", INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(Format("%s", std::string("str")), "str");
}

TEST(Format, WrongOrMissingArgumentsPrintAQuestionMark) {
    // The number 5 must not be followed as a string pointer.
    EXPECT_EQ(Format("%d %s", "text", 5), "? ?");
    EXPECT_EQ(Format("%d|%s|%c"), "?|?|?");
}

TEST(Format, BufferIsCutAtItsCapacity) {
    char small[6];
    char* end = FormatBuffer(small, "%s-%d", "abcdef", 12345);
    EXPECT_STREQ(small, "abcde");
    // The returned pointer is the terminator actually written, not where the uncut text would have
    // ended.
    EXPECT_EQ(end, small + 5);
    char tiny[1] = {'x'};
    // With a capacity of one there is room for the terminator only.
    EXPECT_EQ(FormatBuffer(tiny, "%d", 5), tiny);
    EXPECT_EQ(tiny[0], '\0');
    char wide[12] = {};
    FormatBuffer(wide, "%100d", 1);  // width beyond the buffer
    EXPECT_EQ(std::strlen(wide), 11u);
    char huge[20];
    // In 16 bits 70000 becomes 4464, still far more than the 19 characters that fit.
    FormatBuffer(huge, "%65535d%*d", 1, 70000, 2);  // 16-bit widths
    EXPECT_EQ(std::strlen(huge), 19u);
}

TEST(Format, ReturnsTheNulSoFormattingCanContinue) {
    char buffer[32];
    char* end = FormatBuffer(buffer, "%d-", 1);
    EXPECT_EQ(*end, '\0');
    // The capacity passed is what remains: 32 - 2 = 30 bytes, starting on the old terminator so
    // that it is overwritten.
    end = FormatBuffer(end, static_cast<std::size_t>(buffer + sizeof buffer - end), "%s", "two");
    EXPECT_STREQ(buffer, "1-two");
    AppendFormat(buffer, "+%X", 0xAB);
    EXPECT_STREQ(buffer, "1-two+AB");
    char full[4] = {'a', 'b', 'c', 'd'};  // no terminator inside
    // Without a terminator the array counts as full: its last byte is given up for one and nothing
    // is appended.
    EXPECT_EQ(AppendFormat(full, "%d", 1), full + 3);
    EXPECT_STREQ(full, "abc");
}

namespace {
// The sink is a plain function without a context argument, so it collects into a global that the
// test must clear first.
std::string sunk;
void Sink(char c) { sunk.push_back(c); }
}  // namespace

TEST(Format, FunctionSink) {
    sunk.clear();
    FormatToSink(Sink, "[%3d]", 5);
    EXPECT_EQ(sunk, "[  5]");
}

TEST(Format, IntegerToText) {
    char b[80];
    EXPECT_STREQ(IntToText(-123, b, 10), "-123");
    EXPECT_STREQ(IntToText(INT_MIN, b, 10), "-2147483648");
    // A base the function does not support gives an empty string. The accepted bases differ:
    // IntToText refuses 16, UIntToText refuses 2, and U64ToText takes both.
    EXPECT_STREQ(IntToText(5, b, 16), "");
    EXPECT_STREQ(LongToText(-7, b, 10), "-7");
    EXPECT_STREQ(UIntToText(255, b, 16), "ff");
    EXPECT_STREQ(UIntToText(8, b, 8), "10");
    EXPECT_STREQ(UIntToText(4294967295u, b, 10), "4294967295");
    EXPECT_STREQ(UIntToText(5, b, 2), "");
    EXPECT_STREQ(U64ToText(0, b, 10), "0");
    EXPECT_STREQ(U64ToText(UINT64_MAX, b, 16), "ffffffffffffffff");
    EXPECT_STREQ(U64ToText(5, b, 2), "101");
    EXPECT_STREQ(U64ToText(5, b, 17), "");  // beyond the digit string
    EXPECT_STREQ(U64ToText(5, b, 0), "");
    EXPECT_STREQ(I64ToText(INT64_MIN, b, 10), "-9223372036854775808");
    EXPECT_STREQ(I64ToText(-255, b, 16), "-ff");
    // The longest result, 64 binary digits and a terminator, sets the least size of b.
    EXPECT_EQ(std::strlen(U64ToText(UINT64_MAX, b, 2)), 64u);
}

TEST(Format, UpperCaseInPlace) {
    char text[] = "abc-xyz 09 \xE4";
    EXPECT_EQ(UpperCaseInPlace(text), text);
    // Only ASCII letters change; the byte 0xE4 stays.
    EXPECT_STREQ(text, "ABC-XYZ 09 \xE4");
    EXPECT_EQ(UpperCaseInPlace(nullptr), nullptr);
}

TEST(Format, PrintOutExpandsTabsToTheNextMultipleOfEight) {
    testing::internal::CaptureStdout();
    PrintOut("\tab\tc\n12345678\tx%d\n", 9);
    // Flushed so that buffered output is in the capture before it is read.
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "        ab      c\n12345678        x9\n");
}

TEST(WrapAtBlanks, LinesBreakAtTheLastBlankThatFits) {
    struct Case {
        const char* text;
        int width;
        const char* wrapped;
    };
    // The blank at a break is dropped. In the first row "small for the console" would be 21
    // characters, one too many for 20, so "console" moves down. Width 0 turns wrapping off.
    const Case cases[] = {
        {"The terminal is too small for the console", 20, "The terminal is too\nsmall for the\nconsole"},
        {"short", 20, "short"},
        {"exactly ten", 11, "exactly ten"},
        {"exactly ten more", 11, "exactly ten\nmore"},            // the blank at the edge is the break
        {"abcdefghijkl mn", 5, "abcde\nfghij\nkl mn"},            // a word longer than the line is cut
        {"one two\nthree four five", 10, "one two\nthree four\nfive"},  // newlines stay
        {"a b c", 0, "a b c"},
        {"", 10, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapAtBlanks(c.text, c.width), c.wrapped) << c.text << " / " << c.width;
}
