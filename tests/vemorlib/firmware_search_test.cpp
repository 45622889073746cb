// The search for firmware files and the header check, through image files
// the builder writes into a private directory.
#include "tool/firmware_image_builder.h"
#include "typical_firmware_facts.h"

#include "temp_dir.h"

#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

namespace fh = FirmwareFileHeader;

// Builds an image with a single component of type 1 and 16 data bytes, enough for the search and
// header tests. Several tests write the same name repeatedly to change just the version on disk.
void WriteImage(const TempDir& dir, const std::string& name, std::uint32_t version = 0x02200000) {
    FirmwareImageBuilder().Version(version).Component(1, 16).Write(dir.file(name));
}

// The count goes in as the capacity of records and comes back as the number found. Success is
// expected on every call, so a search that finds nothing must still return true.
int Search(CFirmwareUpdate& update, const std::string& dir, const char* pattern, FirmwareFileRecord* records,
           int capacity, bool onlyValid) {
    int count = capacity;
    EXPECT_TRUE(update.FindFirmwareFiles(dir.c_str(), pattern, records, &count, onlyValid));
    return count;
}

// The rows pin the switch between built-in and reported patterns: 0x021EFFFF still gets a fixed
// name chosen by bus class and firmware, while 0x021F0000 gets the controller's own pattern.
TEST(FirmwareSearch, DefaultPatternFollowsFirmwareAndBus) {
    struct Case {
        std::uint32_t firmware;
        int busClass;
        std::uint8_t busCode;
        const char* expected;
    } cases[] = {
        {0x021E0000, 36, 0xFE, "KRX_VJFW.*"}, {0x021EFFFF, 255, 0x10, "KRX_VJFW.*"},
        {0x021E0000, 37, 0xFD, "WYB_VZFW.*"}, {0x02140000, 35, 0xFD, "KRX_V9FW.*"},
        {0x01130001, 34, 0x20, "KRX_V9FW.*"}, {0x021F0000, 36, 0xFE, "OWN_FW.*"},
        {0xFF1F0000, 34, 0xFD, "OWN_FW.*"},
    };
    for (const Case& c : cases) {
        FirmwareControllerFacts facts = TypicalFirmwareFacts();
        facts.firmwareVersion = c.firmware;
        facts.busClass = c.busClass;
        facts.busCode = c.busCode;
        // Set for all rows, so that a row expecting a fixed name also shows that the reported
        // pattern was passed over.
        le::putText(facts.pattern, 0, sizeof facts.pattern, "OWN_FW.*");
        // The pattern may point into the temporary object, which lives until the comparison is
        // done. Keeping the pointer for a later statement would not be covered by that.
        EXPECT_STREQ(CFirmwareUpdate(facts).DefaultPattern(), c.expected) << std::hex << c.firmware;
    }
}

TEST(FirmwareSearch, NamesMatchByPrefixWithoutRegardToCase) {
    // The pattern's last character does not take part, be it a star or a digit: KRX_VJFW.2 matches
    // KRX_VJFW.1. The dot does, so KRX_VJFW alone fails. A lone star matches any name and an empty
    // pattern none. Case folding stops at ASCII: 0xC4 and 0xE4 stay different.
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"KRX_VJFW.123", "KRX_VJFW.*", true},  {"krx_vjfw.anything at all", "KRX_VJFW.*", true},
        {"KRX_VJFW.", "KRX_VJFW.*", true},     {"KRX_VJFW", "KRX_VJFW.*", false},
        {"KRX_VJFWX123", "KRX_VJFW.*", false}, {"XKRX_VJFW.1", "KRX_VJFW.*", false},
        {"KRX_VJFW.2", "KRX_VJFW.1", true},    {"anything", "*", true},
        {"anything", "", false},               {"\xC4RX_VJFW.1", "\xE4RX_VJFW.*", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FirmwareNameMatches(c.name, c.pattern), c.matches) << c.name;
}

TEST(FirmwareSearch, CapacityCutsTheListInNameOrder) {
    TempDir dir;
    // Written from 117 down to 100, so that creation order is the reverse of the expected order.
    // The suffixes all have three digits, which makes text order equal to numeric order.
    for (int i = 17; i >= 0; --i) WriteImage(dir, "KRX_VJFW." + std::to_string(100 + i));
    WriteImage(dir, "OTHER.100");
    CFirmwareUpdate update(TypicalFirmwareFacts());
    FirmwareFileRecord records[17];
    // One less than the array holds; the 17th record serves as a guard against writing past the
    // capacity.
    int count = 16;
    // An empty pattern stands for the controller's default pattern. Of the 18 matching files the
    // last two, 116 and 117, must drop out, and a cut list still counts as success.
    ASSERT_TRUE(update.GetFirmwareFiles(dir.path().c_str(), "", records, &count));
    ASSERT_EQ(count, 16);
    for (int i = 0; i < 16; ++i) {
        std::string name = "KRX_VJFW." + std::to_string(100 + i);
        EXPECT_EQ(records[i].name, name);
        EXPECT_EQ(records[i].path, dir.path() + "/" + name);
        EXPECT_EQ(records[i].ImageVersion(), 0x02200000u);
        // The search hands back paths and headers, not open files.
        EXPECT_EQ(records[i].handle, FirmwareFileRecord::kNoHandle);
    }
    // The guard record must still be as constructed.
    EXPECT_EQ(records[16].name[0], '\0');
    EXPECT_EQ(update.GetError(), 0u);
}

TEST(FirmwareSearch, DirectoryWithSlashIsNotDoubled) {
    TempDir dir;
    WriteImage(dir, "KRX_VJFW.1");
    CFirmwareUpdate update(TypicalFirmwareFacts());
    FirmwareFileRecord records[2];
    // With the trailing slash given, the joined path must have one slash before the name, just as
    // when the directory comes without it.
    ASSERT_EQ(Search(update, dir.path() + "/", "", records, 2, true), 1);
    EXPECT_EQ(records[0].path, dir.path() + "/KRX_VJFW.1");
}

// Without a family selector GetFirmwareFiles drops files that fail the header check; with one it
// lists them too. FindValidFirmwareFiles applies the check in both cases.
TEST(FirmwareSearch, InvalidFilesAreListedOnlyWithAFamily) {
    TempDir dir;
    WriteImage(dir, "KRX_VJFW.1");
    WriteImage(dir, "KRX_VJFW.2", 0x02100000);  // level 528: not supported
    // Five bytes cannot hold a header, so this file fails on reading rather than on its version.
    dir.write("KRX_VJFW.3", "short");
    ::mkdir(dir.file("KRX_VJFW.4").c_str(), 0755);
    FirmwareFileRecord records[4];

    CFirmwareUpdate plain(TypicalFirmwareFacts());
    int count = 4;
    ASSERT_TRUE(plain.GetFirmwareFiles(dir.path().c_str(), nullptr, records, &count));
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(records[0].name, "KRX_VJFW.1");

    FirmwareControllerFacts facts = TypicalFirmwareFacts();
    facts.familySelector = 6;
    CFirmwareUpdate family(facts);
    // The call before left 1 in count, which would otherwise be taken as the capacity.
    count = 4;
    ASSERT_TRUE(family.GetFirmwareFiles(dir.path().c_str(), nullptr, records, &count));
    ASSERT_EQ(count, 3);  // the directory is no file
    EXPECT_STREQ(records[2].name, "KRX_VJFW.3");
    count = 4;
    // Same controller and directory as the call above, yet the unsupported level and the short
    // file are now gone.
    ASSERT_TRUE(family.FindValidFirmwareFiles(dir.path().c_str(), nullptr, records, &count));
    EXPECT_EQ(count, 1);
}

TEST(FirmwareSearch, NothingToSearchIsSuccessWithNothingFound) {
    TempDir dir;
    WriteImage(dir, "KRX_VJFW.1");
    CFirmwareUpdate update(TypicalFirmwareFacts());
    FirmwareFileRecord records[1];
    // A matching file is there, so it is the capacity that makes the result 0.
    EXPECT_EQ(Search(update, dir.path(), "", records, 0, true), 0);
    // A negative capacity comes back as 0, not as the -3 passed in.
    EXPECT_EQ(Search(update, dir.path(), "", records, -3, true), 0);
    EXPECT_EQ(Search(update, dir.file("missing"), "", records, 1, true), 0);
    // A controller that reports no pattern of its own offers nothing.
    FirmwareControllerFacts facts = TypicalFirmwareFacts();
    // The empty pattern argument falls back on the controller's pattern, and that one is empty as
    // well, so no name can match.
    facts.pattern[0] = '\0';
    CFirmwareUpdate silent(facts);
    EXPECT_EQ(Search(silent, dir.path(), "", records, 1, true), 0);
}

TEST(FirmwareSearch, NamesAndPathsThatDoNotFitAreSkipped) {
    TempDir dir;
    // The joined path is at most 80 characters; the directory takes part of that.
    const std::size_t room = FirmwareFileRecord::kPathSize - dir.path().size() - 1;
    // The lengths below are unsigned: with a room under 9 the subtraction would wrap to a huge
    // string length.
    ASSERT_GT(room, 12u);
    // The prefix has 9 characters, so this name is exactly room long and the next one is room + 1.
    std::string fits = "KRX_VJFW." + std::string(room - 9, 'a');
    std::string tooLong = "KRX_VJFW." + std::string(room - 8, 'b');
    std::string far = "KRX_VJFW." + std::string(200, 'c');
    WriteImage(dir, fits);
    WriteImage(dir, tooLong);
    WriteImage(dir, far);
    CFirmwareUpdate update(TypicalFirmwareFacts());
    FirmwareFileRecord records[4];
    // Validity is not asked for, so length alone decides which of the three names is listed.
    ASSERT_EQ(Search(update, dir.path(), "", records, 4, false), 1);
    EXPECT_EQ(records[0].name, fits);
    EXPECT_EQ(std::strlen(records[0].path), FirmwareFileRecord::kPathSize);

    // A typed directory longer than a path can hold finds nothing.
    std::string deep = dir.path() + "/" + std::string(90, 'd');
    ::mkdir(deep.c_str(), 0755);
    FirmwareImageBuilder().Component(1, 16).Write(deep + "/KRX_VJFW.1");
    // The directory exists and holds a matching image; its own length leaves no room for a name,
    // and that is still a successful search.
    EXPECT_EQ(Search(update, deep, "", records, 4, false), 0);
}

// The header check without a family selector: the level ranges and each
// refusal by bus class, board sub-type, board id and flash size, with the
// first version each refusal lets pass.
TEST(FirmwareHeader, BusClassRulesWithoutAFamily) {
    // The level in the row names is the upper half of the version in decimal: 0x01120000 gives
    // 0x0112 = 274. The level rows bracket two accepted ranges at their ends 298 and 554. Level
    // 298 passes the level test and is then refused for its 0x80000 flash, hence the other error
    // code. Flash counts as large from 0x80001 on.
    struct Case {
        const char* what;
        int busClass;
        int subType;
        std::uint32_t boardId;
        std::uint32_t area1Size;
        std::uint16_t busWordA;
        std::uint32_t version;
        krxStatus code;
    } cases[] = {
        {"typical", 36, 1, 0x200, 0x100000, 0, 0x02200000, krxSuccess},
        {"level 273", 36, 1, 0x200, 0x100000, 0, 0x01110000, vemorErrLevelUnsupported},
        {"level 274", 34, 1, 0x200, 0x100000, 0, 0x01120000, krxSuccess},
        {"level 298", 34, 1, 0x200, 0x80000, 0, 0x012A0000, vemorErrFirmwareUnsuitable},
        {"level 299", 34, 1, 0x200, 0x100000, 0, 0x012B0000, vemorErrLevelUnsupported},
        {"level 554", 34, 1, 0x200, 0x100000, 0, 0x022A0000, krxSuccess},
        {"level 555", 34, 1, 0x200, 0x100000, 0, 0x022B0000, vemorErrLevelUnsupported},
        {"36 large flash old image", 36, 1, 0x200, 0x80001, 0, 0x0213FFFF, vemorErrFirmwareUnsuitable},
        {"36 large flash newer", 36, 1, 0x200, 0x80001, 0, 0x02140000, krxSuccess},
        {"36 small flash old image", 36, 1, 0x200, 0x80000, 0, 0x02130000, krxSuccess},
        {"36 bus word bit 3", 36, 1, 0x200, 0x80000, 0x0008, 0x0215FFFF, vemorErrFirmwareUnsuitable},
        {"36 bus word bit 3 newer", 36, 1, 0x200, 0x80000, 0x0008, 0x02160000, krxSuccess},
        {"35 bus word bit 3", 35, 1, 0x200, 0x80000, 0x0008, 0x02150000, krxSuccess},
        {"37 old", 37, 1, 0x200, 0x80000, 0, 0x0214FFFF, vemorErrFirmwareUnsuitable},
        {"37 newer", 37, 1, 0x200, 0x80000, 0, 0x02150000, krxSuccess},
        {"new image small flash", 34, 1, 0x200, 0x80000, 0, 0x02170000, vemorErrFirmwareUnsuitable},
        {"sub-type 6", 34, 6, 0x200, 0x100000, 0, 0x0216FFFF, vemorErrFirmwareUnsuitable},
        {"sub-type 6 newer", 34, 6, 0x200, 0x100000, 0, 0x02170000, krxSuccess},
        {"sub-type 3", 34, 3, 0x200, 0x100000, 0, 0x0219FFFF, vemorErrFirmwareUnsuitable},
        {"sub-type 3 newer", 34, 3, 0x200, 0x100000, 0, 0x021A0000, krxSuccess},
        {"sub-type 5", 34, 5, 0x200, 0x100000, 0, 0x021BFFFF, vemorErrFirmwareUnsuitable},
        {"sub-type 7", 34, 7, 0x200, 0x100000, 0, 0x021BFFFF, vemorErrFirmwareUnsuitable},
        {"sub-type 7 newer", 34, 7, 0x200, 0x100000, 0, 0x021C0000, krxSuccess},
        {"board 0x107", 34, 1, 0x107, 0x100000, 0, 0x021AFFFF, vemorErrFirmwareUnsuitable},
        {"board 0x107 newer", 34, 1, 0x107, 0x100000, 0, 0x021B0000, krxSuccess},
        {"board 0x107 sub-type 3", 34, 3, 0x107, 0x100000, 0, 0x021BFFFF, vemorErrFirmwareUnsuitable},
        {"board 0x107 sub-type 3 newer", 34, 3, 0x107, 0x100000, 0, 0x021C0000, krxSuccess},
    };
    TempDir dir;
    for (const Case& c : cases) {
        FirmwareControllerFacts facts = TypicalFirmwareFacts();
        facts.busClass = c.busClass;
        facts.boardSubType = c.subType;
        facts.boardId = c.boardId;
        facts.area1Size = c.area1Size;
        // Cleared so that area1Size alone decides whether the flash is small or large.
        facts.additionalFlashKb = 0;
        facts.busWordA = c.busWordA;
        FirmwareFileRecord record;
        WriteImage(dir, "image", c.version);
        // ReadFirmwareHeader takes the file from the record's path, which a search would normally
        // have filled in.
        le::putText(record.path, 0, sizeof record.path, dir.file("image").c_str());
        CFirmwareUpdate update(facts);
        // The two zeros mean no lower and no upper version bound.
        EXPECT_EQ(update.ReadFirmwareHeader(&record, 0, 0), c.code == krxSuccess) << c.what;
        EXPECT_EQ(update.GetError(), c.code) << c.what;
        // Word 7 of the header is the version. It must be filled in even when the image is
        // refused.
        EXPECT_EQ(record.header[7], c.version) << c.what;
    }
}

TEST(FirmwareHeader, AdditionalFlashCountsForNewerImagesOnly) {
    TempDir dir;
    FirmwareControllerFacts facts = TypicalFirmwareFacts();
    facts.busClass = 36;
    facts.area1Size = 0x80000;
    // Just enough to lift 0x80000 over the limit: one extra KB turns small flash into large,
    // provided it is counted.
    facts.additionalFlashKb = 1;
    FirmwareFileRecord record;
    le::putText(record.path, 0, sizeof record.path, dir.file("image").c_str());
    CFirmwareUpdate update(facts);
    // Above 0x170000 the flash counts as large, so the small-flash refusal does not apply.
    WriteImage(dir, "image", 0x02170001);
    EXPECT_TRUE(update.ReadFirmwareHeader(&record, 0, 0));
    // One version lower the extra KB is ignored, the flash is back at 0x80000, and the image is
    // refused as too new for small flash.
    WriteImage(dir, "image", 0x02170000);
    EXPECT_FALSE(update.ReadFirmwareHeader(&record, 0, 0));
    EXPECT_EQ(update.GetError(), vemorErrFirmwareUnsuitable);
}

TEST(FirmwareHeader, FamilyRules) {
    // The version is compared without its top byte: 0x02200000 fails the lower bound 0xFF200001
    // and meets 0xFF200000. Both bounds are inclusive and zero switches a bound off. The top byte
    // is judged separately against the controller's image type, where type 1 also takes major 2
    // but type 2 does not take major 1.
    struct Case {
        const char* what;
        std::uint8_t family;
        std::uint32_t minimumUpdate;  // top byte: the controller's image type
        std::uint32_t version;
        std::uint32_t lower, upper;
        krxStatus code;
    } cases[] = {
        {"typical", 6, 0x02180000, 0x02200000, 0, 0, krxSuccess},
        // Not checked by bus class once a family is known.
        {"small flash new image", 6, 0x02180000, 0x02230000, 0, 0, krxSuccess},
        {"other image type", 6, 0x02180000, 0x01200000, 0, 0, vemorErrLevelUnsupported},
        {"type 1 takes major 2", 6, 0x01180000, 0x02200000, 0, 0, krxSuccess},
        {"type 1 takes major 1", 6, 0x01180000, 0x01200000, 0, 0, krxSuccess},
        {"type 1 refuses major 3", 6, 0x01180000, 0x03200000, 0, 0, vemorErrLevelUnsupported},
        {"type 2 refuses major 1", 6, 0x02100000, 0x01200000, 0, 0, vemorErrLevelUnsupported},
        {"level out of range", 6, 0x02100000, 0x022B0000, 0, 0, vemorErrLevelUnsupported},
        {"older than the controller allows", 6, 0x02210000, 0x02200000, 0, 0, vemorErrFirmwareUnsuitable},
        {"just as old as allowed", 6, 0x02200000, 0x02200000, 0, 0, krxSuccess},
        {"below the lower bound", 6, 0x02180000, 0x02200000, 0xFF200001, 0, vemorErrFirmwareUnsuitable},
        {"at the lower bound", 6, 0x02180000, 0x02200000, 0xFF200000, 0, krxSuccess},
        {"above the upper bound", 6, 0x02180000, 0x02200001, 0, 0x00200000, vemorErrFirmwareUnsuitable},
        {"at the upper bound", 6, 0x02180000, 0x02200001, 0, 0x00200001, krxSuccess},
        {"family 16", 16, 0x02180000, 0x02200000, 0, 0, krxSuccess},
        {"family 17", 17, 0x02180000, 0x02200000, 0, 0, vemorErrFirmwareUnsuitable},
        {"family 254", 254, 0x02180000, 0x02200000, 0, 0, vemorErrFirmwareUnsuitable},
    };
    TempDir dir;
    for (const Case& c : cases) {
        FirmwareControllerFacts facts = TypicalFirmwareFacts();
        facts.familySelector = c.family;
        facts.minimumUpdate = c.minimumUpdate;
        // Half the size at which the bus class rules already refuse newer images, so the accepted
        // rows show that flash size plays no part here.
        facts.area1Size = 0x40000;
        facts.additionalFlashKb = 0;
        WriteImage(dir, "image", c.version);
        FirmwareFileRecord record;
        le::putText(record.path, 0, sizeof record.path, dir.file("image").c_str());
        CFirmwareUpdate update(facts);
        // A stale error, so that a successful check has to reset it to krxSuccess and not merely
        // leave it alone.
        update.SetError(0x12345678);
        EXPECT_EQ(update.ReadFirmwareHeader(&record, c.lower, c.upper), c.code == krxSuccess) << c.what;
        EXPECT_EQ(update.GetError(), c.code) << c.what;
    }
}

TEST(FirmwareHeader, UnreadableFilesAreRefused) {
    TempDir dir;
    // One byte less than the 52 a file header takes. A short read is reported with the same code
    // as a file that cannot be opened.
    dir.write("short", std::string(51, 'x'));
    CFirmwareUpdate update(TypicalFirmwareFacts());
    for (const char* name : {"short", "missing"}) {
        FirmwareFileRecord record;
        le::putText(record.path, 0, sizeof record.path, dir.file(name).c_str());
        EXPECT_FALSE(update.ReadFirmwareHeader(&record, 0, 0)) << name;
        EXPECT_EQ(update.GetError(), vemorErrFileOpen) << name;
    }
}

}  // namespace
