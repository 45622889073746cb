// The start-up's pieces in the process: the keyword table and its flags, the
// text helpers, the identification records and the version dialog, and the
// screen frame on the in-memory screen.
#include <cstring>
#include <string>
#include <vector>

#include <vemorlib/edition.h>

#include "colors.h"
#include "command_line.h"
#include "component_ids.h"
#include "console_globals.h"
#include "console_options.h"
#include "controller_list.h"
#include "frame.h"
#include "prog_title.h"
#include "taskel.h"
#include "widget_fixture.h"

namespace {

// A snapshot of nine option globals. The defaulted comparison covers all nine members, so a
// keyword that sets one flag too many fails just like one that misses its own.
struct Flags {
    int book, admin, cache, destructive, recalculate, vj, resize, lock, partition;
    bool operator==(const Flags&) const = default;
};

// The values are matched to the members of Flags by position alone. Since they are all ints, two
// swapped entries would still compile and only put a flag in the wrong column.
Flags ReadFlags() {
    return {SW_Version, bAdminMode, bAdvCache, bDestructive, bRecalculate, bVJUpgrade, bArrayResize, bLock,
            bNoPartitionCheck};
}

// This has to name the same nine globals as ReadFlags. One left out would carry its 1 from one
// keyword case into the next.
void ClearFlags() {
    for (int* f : {&SW_Version, &bAdminMode, &bAdvCache, &bDestructive, &bRecalculate, &bVJUpgrade, &bArrayResize,
                   &bLock, &bNoPartitionCheck})
        *f = 0;
}

}  // namespace

TEST(ConsoleKeywords, EachKeywordSetsItsFlags) {
    const struct {
        const char* keyword;
        KeywordAction action;
        // The columns follow the member order of Flags, with lock and partition last. An empty {}
        // is all zeros, so the Unknown, Help and SaveInfo rows also demand that no flag was
        // touched.
        Flags flags;
    } cases[] = {
        {"book", KeywordAction::Applied, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"BOOK", KeywordAction::Applied, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Six flags, but neither the lock nor the partition check.
        {"ZorAdmin", KeywordAction::Applied, {0, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"lock", KeywordAction::Applied, {0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"partition", KeywordAction::Applied, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"cache", KeywordAction::Applied, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"destructive", KeywordAction::Applied, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {"recalculate", KeywordAction::Applied, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"vjupgrade", KeywordAction::Applied, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"arrayresize", KeywordAction::Applied, {0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"books", KeywordAction::Unknown, {}},
        {"boo", KeywordAction::Unknown, {}},
        {"book:", KeywordAction::Unknown, {}},
        {"", KeywordAction::Unknown, {}},
        {"?", KeywordAction::Help, {}},
        {"?anything", KeywordAction::Help, {}},
        {"help", KeywordAction::Help, {}},
        {"helpme", KeywordAction::Unknown, {}},
        {"saveinfo", KeywordAction::SaveInfo, {}},
        {"saveinfox", KeywordAction::SaveInfo, {}},
        {"saveinf", KeywordAction::Unknown, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        ClearFlags();
        // ApplyKeyword upper-cases its argument in place, so it gets a writable copy and not the
        // literal. The longest keywords here have 11 characters, well within 32 bytes with the
        // terminator.
        char keyword[32];
        std::strcpy(keyword, c.keyword);
        EXPECT_EQ(ApplyKeyword(keyword), c.action);
        EXPECT_EQ(ReadFlags(), c.flags);
    }
    // The flags are process-wide, and the last case must not leak into tests that run later.
    ClearFlags();
}

TEST(ConsoleKeywords, UpperCasedOnlyUpToTheColon) {
    // Only the first colon counts: "saveinfo3" is raised, while "Mixed:Case.txt" keeps its case
    // although it holds another colon. The 3 does not hinder the match, because saveinfo is
    // accepted as a prefix.
    char keyword[] = "saveinfo3:Mixed:Case.txt";
    EXPECT_EQ(ApplyKeyword(keyword), KeywordAction::SaveInfo);
    EXPECT_STREQ(keyword, "SAVEINFO3:Mixed:Case.txt");
}

TEST(ConsoleText, Helpers) {
    // The hex escape ends at E4 because z is no hex digit. That byte lies outside ASCII and stays
    // as it is while the letters around it are raised.
    char text[] = "zorcon-1.0/ab\xE4z";
    EXPECT_STREQ(my_strupr(text), "ZORCON-1.0/AB\xE4Z");
    char empty[] = "";
    EXPECT_STREQ(my_strupr(empty), "");

    // The largest 32-bit value, 4294967295, needs ten digits and a terminator, so 11 of the 12
    // bytes.
    char digits[12];
    EXPECT_STREQ(MyLtoa(0, digits), "0");
    EXPECT_STREQ(MyLtoa(4294967295u, digits), "4294967295");
    EXPECT_STREQ(MyLtoa(1002, digits), "1002");
    // MyAtol takes digits only and answers -1 for anything else: an empty text, a sign, a leading
    // space, a trailing letter or a number too large. The -1 for "-1" is therefore the error
    // value, not a parsed number.
    const struct {
        const char* text;
        long value;
    } numbers[] = {{"0", 0}, {"42", 42}, {"007", 7}, {"", -1}, {"-1", -1}, {"4x", -1}, {" 4", -1},
                   {"99999999999999999999999", -1}};
    for (const auto& n : numbers) EXPECT_EQ(MyAtol(n.text), n.value) << n.text;
}

TEST(ConsoleText, TitlesFollowTheEdition) {
    // The edition is one shared object. Destroying it first gives the neutral titles whatever ran
    // before, and destroying it at the end keeps the maker edition out of later tests.
    CEdition::Destroy();
    char buf[96];
    EXPECT_STREQ(GetVersionTitle(buf), "v2.16.6 - Feb 12 2004");
    EXPECT_STREQ(GetVerboseVersionTitle(buf), "v2.16.6 - Feb 12 2004");
    EXPECT_STREQ(GetProgName(), EditionNeutralRecord().GetTitle());
    CEdition::Instance().SetMakerEdition();
    EXPECT_STREQ(GetProgTitle(buf), "Zor RAID Console");
    EXPECT_STREQ(GetVerboseProgTitle(buf), "Zor RAID Console -- v2.16.6 - Feb 12 2004");
    // The title is cut to the array: nine characters, the last being the space after RAID, and the
    // terminator.
    char small[10];
    EXPECT_STREQ(GetVerboseProgTitle(small), "Zor RAID ");
    CEdition::Destroy();
}

TEST(ConsoleIdentification, VersionDialogLines) {
    // Names are padded to 50 columns before the colon, and the last line has no line break. The
    // repeated calls below show that the text is built afresh and does not grow.
    const std::string expected =
        "RAID Configuration Console                        : 2.16.06.255\n"
        "Vemor Library                                     : 2.00.07.255\n"
        "krxlib Library                                    : 3.00.00.255\n"
        "Taskel Library                                    : 1.00.00.00\n"
        "Pavona Library                                    : 1.00.02.255";
    EXPECT_EQ(GetVersionDialogText(), expected);
    EXPECT_EQ(GetVersionDialogText(), expected);
    EXPECT_EQ(GetVersionDialogText(), GetVersionDialogText());
}

TEST(ConsoleIdentification, CarriedTransportRecordIsTheLibrarysOwn) {
    std::size_t carried = 0, own = 0;
    const std::uint8_t* a = TaskelIdentification(&carried);
    const std::uint8_t* b = taskel_identification(&own);
    // The sizes must agree before the bytes are compared, or memcmp could read past the end of the
    // shorter record.
    ASSERT_EQ(carried, own);
    EXPECT_EQ(std::memcmp(a, b, own), 0);
}

TEST(ConsoleIdentification, RecordLayoutAndShortRecords) {
    std::size_t size = 0;
    const std::uint8_t* own = ConsoleIdentification(&size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(own), 11), "ZqWyKaPoBiN");
    EXPECT_EQ(own[17], 0);  // a program's own record
    EXPECT_EQ(own[26], 2);
    EXPECT_EQ(own[27], 10);
    // The number is stored low byte first: 0xD4 and 0x07 make 0x07D4, which is 2004.
    EXPECT_EQ(own[28] | own[29] << 8, 2004);
    char line[96];
    // With only 30 bytes given, neither title nor version is taken from the record: the name
    // column is 50 blanks and the version all zeros.
    EXPECT_EQ(std::string(GetComponentVersionText(own, 30, line, sizeof line)),
              std::string(50, ' ') + ": 0.00.00.00");
    // A title without its terminator stops at the record's end.
    std::vector<std::uint8_t> cut(own, own + size - 3);
    // The title closes the record, so dropping three bytes removes its terminator and the final
    // "le", leaving 24 of its 26 characters.
    EXPECT_EQ(std::string(GetComponentVersionText(cut.data(), cut.size(), line, sizeof line)).substr(0, 24),
              "RAID Configuration Conso");
}

TEST(ConsoleFirmware, SupportedLevels) {
    // The low byte must lie from 0x12 to 0x2A, both ends included, and the high byte must be 1 or
    // 2. So 0x312 fails although its low byte is in range.
    const struct {
        std::uint16_t level;
        bool supported;
    } cases[] = {{0x111, false}, {0x112, true}, {0x12A, true}, {0x12B, false},
                 {0x211, false}, {0x212, true}, {0x22A, true}, {0x22B, false}, {0x312, false}, {0, false}};
    for (const auto& c : cases) EXPECT_EQ(IsSupportedFirmwareLevel(c.level), c.supported) << std::hex << c.level;
}

class ConsoleFrame : public WidgetTest {
protected:
    // The frame's windows go before the base fixture is torn down. A test may have called
    // DeleteScreen itself, since a second call finds nothing to do.
    void TearDown() override {
        DeleteScreen();
        SW_Version = 0;
        CEdition::Destroy();
        WidgetTest::TearDown();
    }
};

TEST_F(ConsoleFrame, HeaderAndNoticeLine) {
    // The edition is chosen before the frame is drawn, because the header title and the notice
    // depend on it.
    CEdition::Instance().SetMakerEdition();
    ASSERT_EQ(CreateScreen(), 1);
    EXPECT_EQ(Width, 80);
    EXPECT_EQ(Height, 25);
    const std::string title = "Zor RAID Console";
    // The title is centred: 16 characters on 80 columns start at column (80 - 16) / 2 = 32.
    EXPECT_EQ(Row((80 - static_cast<int>(title.size())) / 2, 1, static_cast<int>(title.size())), title);
    EXPECT_NE(Row(0, 2, 80).find("v2.16.6 - Feb 12 2004"), std::string::npos);
    const std::string notice = EditionMakerRecord().GetNotice();
    EXPECT_NE(Row(0, 24, 80).find(notice), std::string::npos);
    // Background, header and prompt line in their colour bytes.
    EXPECT_EQ(AttrAt(40, 12), 0x78);
    // Where char is signed, 176 would read as -80, hence the cast.
    EXPECT_EQ(static_cast<unsigned char>(Row(40, 12, 1)[0]), 176);
    EXPECT_EQ(AttrAt(0, 0), 0x38);
    EXPECT_EQ(AttrAt(0, 24), 0x38);
}

TEST_F(ConsoleFrame, MonochromeFrame) {
    // This is the flag the keyword "book" sets. It has to be set before CreateScreen, which draws
    // the frame in the chosen colours.
    SW_Version = 1;
    ASSERT_EQ(CreateScreen(), 1);
    EXPECT_EQ(AttrAt(0, 0), 0x07);
    EXPECT_EQ(AttrAt(5, 24), 0x07);
    EXPECT_EQ(AttrAt(40, 12), 0x78);  // the background is the same in both
}

TEST_F(ConsoleFrame, PromptKeepsTheTextBefore) {
    ASSERT_EQ(CreateScreen(), 1);
    PrintPrompt(0, "first");
    PrintPrompt(0, "second");
    EXPECT_STREQ(ActText, "second");
    EXPECT_STREQ(SaveText, "first");
    EXPECT_NE(Row(0, 24, 80).find("second"), std::string::npos);
    // With 1 as the first argument the text is ignored, so null is fine, and the prompt kept in
    // SaveText comes back.
    PrintPrompt(1, nullptr);
    EXPECT_STREQ(ActText, "first");
    EXPECT_EQ(Row(0, 24, 80).find("second"), std::string::npos);
    // A text wider than the prompt line is cut to it.
    const std::string wide(200, 'w');
    PrintPrompt(0, wide.c_str());
    EXPECT_EQ(std::strlen(ActText), 80u);
    ClearCopyright();
    EXPECT_EQ(Row(0, 24, 80), std::string(80, ' '));
}

TEST_F(ConsoleFrame, DeleteScreenLeavesNothingBehind) {
    ASSERT_EQ(CreateScreen(), 1);
    DeleteScreen();
    EXPECT_EQ(BackgWindow, nullptr);
    EXPECT_EQ(HeaderWindow, nullptr);
    EXPECT_EQ(PromptbWindow, nullptr);
    EXPECT_EQ(ActText, nullptr);
    DeleteScreen();  // a second time finds nothing to delete
    EXPECT_TRUE(display->CursorVisible());
}

TEST_F(ConsoleFrame, SmallScreenAndLineModes) {
    // A smaller display replaces the 80x25 one, and CreateScreen takes Width and Height from it.
    StartRecording(60, 20);
    ASSERT_EQ(CreateScreen(), 1);
    EXPECT_EQ(Width, 60);
    EXPECT_EQ(Height, 20);
    int mode = 25;
    std::vector<int> modes;
    // Each result is fed back in, so the modes run 25, 28, 43, 50 and round to 25. A value outside
    // that cycle, such as 30, also leads to 25.
    for (int i = 0; i < 4; ++i) modes.push_back(mode = NextLineMode(mode));
    EXPECT_EQ(modes, (std::vector<int>{28, 43, 50, 25}));
    EXPECT_EQ(NextLineMode(30), 25);
    SetLineMode(43);
    EXPECT_EQ(LineMode, 43);
    SetLineMode(25);
    // TearDown does not restore these globals, so the 60x20 size would otherwise stay for later
    // tests.
    Width = 80;
    Height = 25;
}
