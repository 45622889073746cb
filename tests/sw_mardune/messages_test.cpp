/*
 * Checks the table of message texts, the lookup by id and the scratch pad that messages are
 * formatted into. Table entries have the form of a five-character id, a comma and the text, and an
 * empty entry follows the last one. The lookup walks the entries in table order and takes the
 * first that begins with the id given, so the order is part of the behaviour and is compared with
 * a fixed list. The scratch pad is one shared buffer that each formatting call overwrites, so its
 * content has to be used before the next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "messages.h"

namespace {

// The ids in the order the table holds them; the order decides which entry a
// shorter id finds.
const char kIdsInOrder[] =
    "M0000 M0001 M0002 M0003 M0005 M0006 M0007 M0008 M0009 M0010 M0011 "
    "M1000 M1001 M1002 M1003 M1004 M1005 M1006 M1007 M1008 M1009 M1010 M1011 M1012 M1013 M1014 M1015 "
    "M1016 M1017 M1018 M1019 M1020 M1021 M1022 M1023 M1024 M1025 M1026 M1027 M1028 M1029 M1030 M1031 "
    "M1032 M1033 M1034 M1035 M1036 M1037 M1039 M1040 M1041 M1042 M1043 M1044 M1045 M1046 M1047 M1048 "
    "M1049 M1050 M1051 M1052 M1053 M1054 M1055 M1056 M1057 M1058 M1059 M1060 M1061 M1062 M1063 M1065 "
    "M1066 M1067 M1068 M1069 M1070 M1071 M1072 M1080 M1099 "
    "M2000 M2001 M2002 M2003 M2004 M2005 M2006 M2007 M2009 M2010 M2011 M2012 M2013 M2014 M2015 M2016 "
    "M2020 M2021 M2022 M2023 M2024 M2025 M2026 M2027 "
    "M3000 M3001 M3002 M3003 M3004 M3005 M3006 M3007 M3008 M3009 M3010 M3011 M3012 M3013 M3014 M3015 "
    "M3016 M3017 M3018 M3019 M3020 M3021 M3022 M3023 M3024 M3025 M3026 M3027 M3028 M3030 M3032 M3033 "
    "M3034 M3035 M3036 M3037 M3038 M3039 M3040 M3041 M3042 M3064 M3065 M3067 M3068 M3069 M3070 M3071 "
    "M3072 M3073 M3074 M3075 M3076 M3077 M3078 M3079 M3080 M3100 M3101 M3103 M3104 M3105 M3106 M3107 "
    "M3108 M3109 M3110 M3111 M3112 M3113 M3114 M3115 "
    "M4000 M4001 M4002 M4003 M4004 M4005 M4006 M4007 M4008 M4009 M4010 M4011 M4012 M4013 M4014 M4015 "
    "M4016 M4017 M4018 M4019 M4020 M4021 M4022 M4023 M4024 M4025 M4026 M4027 M4028 M4030 M4031 M4032 "
    "M4033 M4034 M4035 M4036 M4037 M4038 M4041 M4042 M4043 M4044 M4045 M4046 M4047 M4048 M4049 M4050 "
    "M4051 M4052 M4053 M4054 M4055 M4056 M4057 M4058 M4059 M4060 M4062 M4063 M4064 "
    "M5000 M5001 M5002 M5003 M5004 M5005 M5006 M5007 M5008 M5009 M5010 M5011 M5012 M5013 M5014 M5015 "
    "M5016 M5017 M5018 M5019 M5020 M5021 M5022 M5023 M5024 M5025 M5026 M5028 M5029 M5030 M5031 M5032 "
    "M5033 M5034 M5035 M5036 M5037 M5039 M5040 M5041 M5042 M5043 M5044 M5045 M5047 M5048 M5050 M5051 "
    "M5052 M5053 M5054 M5055 M5056 M5057 M5058 M5060 M5061 M5062 M5063 M5064 M5059 M5065 M5066 M5067 "
    "M5068 M5069 M5070 M5071 M5072 M5073 M5074 M5075 M5076 M5077 M5078 M5079 M5080 M5081 M5082 M5083 "
    "M5084 M5085 M5087 M5088 M5089";

// Splits the list at blanks. The result serves as the expected value for both the number and the
// order of the table's entries.
std::vector<std::string> IdsInOrder() {
    std::istringstream in(kIdsInOrder);
    std::vector<std::string> ids;
    for (std::string id; in >> id;) ids.push_back(id);
    return ids;
}

}  // namespace

TEST(MessageTable, HoldsEveryIdOnceInOrderAndEndsWithTheEmptyEntry) {
    const std::vector<std::string> ids = IdsInOrder();
    // Stops the test on a mismatch, because the loop uses the table's count to index ids.
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kMessageCount));
    std::set<std::string> seen;
    for (int i = 0; i < kMessageCount; ++i) {
        const std::string entry = Messages[i];
        // Five characters of id, the comma and at least one character of text make 7. It is an
        // ASSERT because the lines below read positions 0 to 5.
        ASSERT_GT(entry.size(), 6u) << i;
        EXPECT_EQ(entry.substr(0, 5), ids[static_cast<std::size_t>(i)]) << i;
        EXPECT_EQ(entry[5], ',') << entry;
        EXPECT_TRUE(seen.insert(entry.substr(0, 5)).second) << entry;
    }
    // The end entry sits at index kMessageCount and is not included in the count.
    EXPECT_STREQ(Messages[kMessageCount], "");
}

TEST(MessageTable, EveryTextFitsTheScratchPad) {
    for (int i = 0; i < kMessageCount; ++i) {
        // The id is cut out of the entry itself. Staying below the pad's size leaves room for the
        // terminator, and the length meant is that of the raw text, before any arguments are
        // filled in.
        EXPECT_LT(std::strlen(MyGetMessage(std::string(Messages[i], 5).c_str())), kScratchPadSize) << Messages[i];
    }
}

TEST(MyGetMessage, FindsTheTextAfterTheFirstComma) {
    const struct {
        const char* id;
        // In the temperature text the literal is split after \xF8 because C and F are hexadecimal
        // digits and would otherwise become part of the escape.
        const char* text;
    } cases[] = {
        {"M3000", "Do you really want to quit ? (Y/N)"},
        {"M2000", "Processing input/command. Please wait..."},
        {"M4004", "Error: Controller returned error code\n0x%04x (%s) !"},
        {"M4013", "Error: Required firmware component(s) not found!\n"
                  "The selected firmware library is not qualified for this controller."},
        {"M1019", " Select Drive to be added "},
        {"M1035", "Temperature sensor %2d ........ (%d \xF8" "C / %d \xF8" "F  %s)"},
        {"M1005", " SPACE: Select/deselect drive, ENTER: End selection "},
        {"M5089", "No information on partitions available,\nplease use BIOS utility to remove this drive.\n"
                  "Press any key."},
        // A text that itself holds a comma is cut at the first one only.
        {"M5066", "More than one Controller is accessing the Drive,\nSetting cannot be changed.\nPress any key."},
    };
    for (const auto& c : cases) EXPECT_STREQ(MyGetMessage(c.id), c.text) << c.id;
}

TEST(MyGetMessage, ShorterIdsFindTheFirstEntryTheyBeginInTableOrder) {
    const struct {
        const char* id;
        // A full id whose entry the shorter one must find. "M506" begins several entries, and
        // M5060 is the first of them in the table.
        const char* sameAs;
    } cases[] = {
        {"M10", "M1000"},
        {"", "M0000"},
        {"M", "M0000"},
        {"M4", "M4000"},
        {"M506", "M5060"},
        {"M505", "M5050"},
        {"M108", "M1080"},
        // "M5064" stands before "M5059" in the table; each still finds itself.
        {"M5059", "M5059"},
        {"M5064", "M5064"},
    };
    // This compares addresses, not texts, so both ids must lead to the very same table entry.
    for (const auto& c : cases) EXPECT_EQ(MyGetMessage(c.id), MyGetMessage(c.sameAs)) << c.id;
    // The whole entry is the prefix: an id with the comma and text still matches.
    EXPECT_STREQ(MyGetMessage("M3000,Do you"), "Do you really want to quit ? (Y/N)");
}

TEST(MyGetMessage, UnknownIdsGiveQuestionMarks) {
    // Each id fails as a prefix: "M30001" and "M3000 " differ from the entry where its comma
    // stands, "m3000" differs in case, and "M3000,No" differs in the text after the comma.
    for (const char* id : {"M9999", "M0004", "M1038", "M30001", "M3000 ", "m3000", "X", "M3000,No"}) {
        EXPECT_STREQ(MyGetMessage(id), "???") << id;
    }
    // A null id is answered like an unknown one and is not dereferenced.
    EXPECT_STREQ(MyGetMessage(nullptr), "???");
}

TEST(ScratchPad, FormattingIsCutToTheBuffer) {
    const std::string longText(1000, 'x');
    const char* text = FormatScratch("%s%s", longText.c_str(), "end");
    EXPECT_EQ(text, ScratchPad);
    // The 1003 characters do not fit, so the text fills the pad up to the last byte, which holds
    // the terminator.
    EXPECT_EQ(std::strlen(ScratchPad), kScratchPadSize - 1);
    EXPECT_EQ(std::string(ScratchPad, 3), "xxx");
}

TEST(ScratchPad, AnArgumentMayBeTheScratchPadItself) {
    FormatScratch("%s", "Host   7");
    // The arguments point into the buffer being written. The result is right only if they are read
    // completely before the first byte of the pad changes; otherwise the "[" would already
    // overwrite the "H".
    FormatScratch("[%s] %s", ScratchPad, ScratchPad);
    EXPECT_STREQ(ScratchPad, "[Host   7] Host   7");
}

TEST(ScratchPad, MessageTextsAreFormattedIntoIt) {
    EXPECT_STREQ(FormatMessageText("M0010", "saveinfo.txt"), "Error while creating saveinfo.txt.\n");
    EXPECT_STREQ(FormatMessageText("M5057", 1, 10), "Sample rate must be between 1 and 10 !\nPress any key.");
    // An argument of the wrong kind cannot make the formatter read anything.
    EXPECT_STREQ(FormatMessageText("M0010", 5), "Error while creating ?.\n");
}
