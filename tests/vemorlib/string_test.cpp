// The heap text of the report writer.
#include "alloc_hook.h"

#include <vemorlib/vemor_string.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Built from Length and not from the terminator, so a wrong length shows up in each comparison.
std::string S(const CVemorString& s) { return std::string(s.Text(), static_cast<std::size_t>(s.Length())); }

TEST(VemorString, Construction) {
    EXPECT_EQ(S(CVemorString()), "");
    EXPECT_EQ(CVemorString().Length(), 0);
    EXPECT_EQ(S(CVemorString('-', 4)), "----");
    // A negative count gives an empty text, as does a null source.
    EXPECT_EQ(S(CVemorString('-', -1)), "");
    EXPECT_EQ(S(CVemorString("text")), "text");
    EXPECT_EQ(S(CVemorString(static_cast<const char*>(nullptr))), "");
    EXPECT_EQ(S(CVemorString("abcdef", 3)), "abc");
    EXPECT_EQ(S(CVemorString("ab", 10)), "ab");  // never reads past the terminator
    const CVemorString empty;
    const CVemorString copy(empty);
    ASSERT_NE(copy.At(0), nullptr);  // an empty source gives an empty text, not a null one
    EXPECT_EQ(*copy.At(0), '\0');
}

TEST(VemorString, CopiesOwnTheirText) {
    CVemorString a("one");
    CVemorString b(a);
    *b.At(0) = 'O';
    EXPECT_EQ(S(a), "one");
    EXPECT_EQ(S(b), "One");
    // Assigning a text to itself must not release the buffer before it has been copied.
    a = a;
    EXPECT_EQ(S(a), "one");
    b = a;
    EXPECT_EQ(S(b), "one");
}

TEST(VemorString, AppendGrowsTheLength) {
    CVemorString a("ab");
    a += CVemorString("cde");
    EXPECT_EQ(S(a), "abcde");
    EXPECT_EQ(a.Length(), 5);
    // Source and target are the same buffer, so the old text has to stay readable until both
    // halves are in the new one.
    a += a;
    EXPECT_EQ(S(a), "abcdeabcde");
    // Declared after the other appends, since it acts until the end of the test.
    FailingAllocations fail;
    a += CVemorString("x");  // out of memory: unchanged, not truncated
    EXPECT_EQ(S(a), "abcdeabcde");
}

TEST(VemorString, FindAndAt) {
    const CVemorString s("a=b=c");
    EXPECT_EQ(s.Find('='), 1);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(*s.At(4), 'c');
    // The position equal to the length is still valid and gives the terminator; one further, or a
    // negative one, gives null.
    EXPECT_EQ(*s.At(5), '\0');
    EXPECT_EQ(s.At(6), nullptr);
    EXPECT_EQ(s.At(-1), nullptr);
}

TEST(VemorString, TrimAndComments) {
    struct Case {
        const char* in;
        const char* trimLeft;
        const char* trimRight;
        const char* stripped;
    };
    // Trimming takes spaces, tabs and line ends from one side only. Stripping cuts at the first
    // double slash and keeps the space before it, so "value // note" becomes "value "; a single
    // slash starts no comment.
    const Case cases[] = {
        {" \t a b \r\n", "a b \r\n", " \t a b", " \t a b \r\n"},
        {"", "", "", ""},
        {"   ", "", "", "   "},
        {"//all comment", "//all comment", "//all comment", ""},
        {"value // note", "value // note", "value // note", "value "},
        {"/", "/", "/", "/"},
        {"a/b", "a/b", "a/b", "a/b"},
    };
    for (const Case& c : cases) {
        // Each operation changes its text in place, so each gets a copy of its own.
        CVemorString l(c.in), r(c.in), k(c.in);
        l.TrimLeft();
        r.TrimRight();
        k.StripComment();
        EXPECT_EQ(S(l), c.trimLeft) << '"' << c.in << '"';
        EXPECT_EQ(S(r), c.trimRight) << '"' << c.in << '"';
        EXPECT_EQ(S(k), c.stripped) << '"' << c.in << '"';
        EXPECT_EQ(k.Length(), static_cast<int>(std::string(c.stripped).size()));
    }
}

TEST(VemorString, LeftRightCenter) {
    const CVemorString abc("abc");
    // The flag asks for padding to the full width. Left pads at the end and Right at the front,
    // and both cut a longer text, Left keeping its start and Right its end. A negative width
    // counts as 0.
    EXPECT_EQ(S(abc.Left(5, true)), "abc  ");
    EXPECT_EQ(S(abc.Right(5, true)), "  abc");
    EXPECT_EQ(S(abc.Left(5, false)), "abc");
    EXPECT_EQ(S(abc.Right(5, false)), "abc");
    EXPECT_EQ(S(abc.Left(2, true)), "ab");
    EXPECT_EQ(S(abc.Right(2, true)), "bc");
    EXPECT_EQ(S(abc.Left(-3, true)), "");
    EXPECT_EQ(S(abc.Right(-3, false)), "");
    // Five spaces are left over: 5 / 2 = 2 go in front and the other 3 behind. A width below the
    // length leaves the text whole, unlike Left and Right.
    EXPECT_EQ(S(abc.Center(8)), "  abc   ");
    EXPECT_EQ(S(abc.Center(3)), "abc");
    EXPECT_EQ(S(abc.Center(1)), "abc");
}

TEST(VemorString, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int noCase;
    };
    // Length decides first, letters only between texts of equal length. In the signed case \x80 is
    // -128 and so below \x7f, which is 127.
    const Case cases[] = {
        {"aaaa", "zzz", 1, 1},  // the longer text is the greater, whatever the letters
        {"zzz", "aaaa", -1, -1},
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"ab\x80", "ab\x7f", -1, -1},  // signed characters
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CVemorString(c.a).Compare(CVemorString(c.b)), c.exact) << c.a << " / " << c.b;
        EXPECT_EQ(CVemorString(c.a).CompareNoCase(CVemorString(c.b)), c.noCase) << c.a << " / " << c.b;
    }
    EXPECT_EQ(CVemorString("42").CompareNumber(42), 0);
    EXPECT_EQ(CVemorString("43").CompareNumber(42), 1);
    // The number is compared as its decimal text, by the same rule of length: "-1" has two
    // characters against one in "7" and is the greater, and "9" is shorter than "10" and so the
    // smaller.
    EXPECT_EQ(CVemorString("-1").CompareNumber(7), 1);
    EXPECT_EQ(CVemorString("9").CompareNumber(10), -1);
}

}  // namespace
