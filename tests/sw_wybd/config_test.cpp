// The configuration file: every keyword, every error with its line number.
#include "temp_dir.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one run of cnffile_parser reports directly. The settings it reads are not in here; they go
// into globals, which the tests inspect afterwards.
struct Parsed {
    int result;
    int line;
    std::string error;
};

// The parser keeps its results in globals, so they are reset before and after each test; otherwise
// the lists of one test would show up in the next.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The files written here belong to the user running the tests, so that user is made the
        // required owner. TearDown puts the requirement back to 0, root.
        cnffile_require_owner(::getuid());
        cnffile_reset();
    }
    void TearDown() override {
        cnffile_reset();
        cnffile_require_owner(0);
    }
    // Writes the file, points the global path at it and parses from a clean state. The lists stay
    // readable until the next parse or reset, so no pointer into them may be kept across a second
    // call.
    Parsed parse(const std::string& contents, unsigned mode = 0644) {
        const std::string path = dir.write("wybd.conf", contents, mode);
        le::putText(strConfigFile, 0, sizeof strConfigFile, path.c_str());
        // Lets a test parse several files without their lists adding up. It has to leave
        // strConfigFile alone, since the path was set just before.
        cnffile_reset();
        Parsed p;
        // Cleared so that error is an empty string if a successful parse writes no text.
        char text[256] = {};
        p.result = cnffile_parser(&p.line, text, sizeof text);
        p.error = text;
        return p;
    }
    TempDir dir;
};

// Flattens the list in its own order, so that one comparison covers names, access and sequence. A
// nonzero access means read-only, zero means full.
std::vector<std::string> names(const account_entry* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(std::string(list->name) + (list->access ? ":ro" : ":full"));
    return out;
}

std::vector<std::string> rules(const rule_entry* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(std::to_string(list->line) + ":" + list->pattern);
    return out;
}

// Collects the stored addresses, which are already resolved: the line "target localhost" comes
// back as 127.0.0.1.
std::vector<std::string> targets(const target_entry* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(list->address);
    return out;
}

TEST_F(ConfigFile, EveryKeyword) {
    const Parsed p = parse(
        "# wybd configuration\n"
        "\n"
        "auth shadow\n"
        "user alice access readonly\n"
        "group raidadm access full\n"
        "user\tbob\taccess\tfull\n"
        "target 10.0.0.9\n"
        "target localhost\n"
        "community private\n"
        "executeuser nobody\n"
        "execute /usr/bin/logger -t raid \"%E\"\n"
        "deny *\n"
        "allow 10.1.*\n"
        "   \t \n"
        "  user carol access full\n");
    ASSERT_EQ(p.result, 0) << p.line << ": " << p.error;
    EXPECT_STREQ(strAuthType, "shadow");
    EXPECT_EQ(names(pUserList), (std::vector<std::string>{"alice:ro", "bob:full", "carol:full"}));
    EXPECT_EQ(names(pGroupList), (std::vector<std::string>{"raidadm:full"}));
    EXPECT_EQ(targets(pTargetList), (std::vector<std::string>{"10.0.0.9", "127.0.0.1"}));
    EXPECT_EQ(bTraps, 1);
    EXPECT_STREQ(strCommunity, "private");
    EXPECT_STREQ(strExecUser, "nobody");
    EXPECT_STREQ(strExecCommand, "/usr/bin/logger -t raid \"%E\"\n");  // the rest of the line, newline included
    EXPECT_EQ(rules(pIPDenyList), (std::vector<std::string>{"12:*"}));
    EXPECT_EQ(rules(pIPAllowList), (std::vector<std::string>{"13:10.1.*"}));
    EXPECT_FALSE(cnffile_nothing_to_do());
}

TEST_F(ConfigFile, DefaultsBeforeTheFileSetsThem) {
    const Parsed p = parse("user alice access full\n");
    ASSERT_EQ(p.result, 0);
    EXPECT_STREQ(strCommunity, "public");
    EXPECT_STREQ(strExecCommand, "");
    EXPECT_STREQ(strExecUser, "");
    EXPECT_EQ(bTraps, 0);
    EXPECT_EQ(pTargetList, nullptr);
}

// Keywords and access types are case-sensitive, and a comment needs its # in the first column.
// After user and group, a name that ends the line is reported as a missing name: "user alice"
// gives "Expecting user name", not "Expecting 'access'".
TEST_F(ConfigFile, ErrorsWithTheirLineNumbers) {
    struct Case {
        std::string contents;
        int line;
        std::string error;
    };
    const Case cases[] = {
        {"user\n", 1, "Expecting user name"},
        {"# c\nuser alice\n", 2, "Expecting user name"},
        {"user alice acces full\n", 1, "Expecting 'access'"},
        {"user alice access\n", 1, "Expecting 'readonly' or 'full'"},
        {"user alice access root\n", 1, "'root' is no valid access type"},
        {"user alice access Full\n", 1, "'Full' is no valid access type"},
        {"group\n", 1, "Expecting group name"},
        {"group adm\n", 1, "Expecting group name"},
        {"group adm x full\n", 1, "Expecting 'access'"},
        {"group adm access\n", 1, "Expecting 'readonly' or 'full'"},
        {"group adm access all\n", 1, "'all' is no valid access type"},
        {"target\n", 1, "Expecting a SNMP trap target"},
        {"target no-such-host.invalid\n", 1, "Could not resolve host name 'no-such-host.invalid'"},
        {"target 999.1.1.1\n", 1, "Could not resolve host name '999.1.1.1'"},
        {"community\n", 1, "Expecting a SNMP trap community"},
        {"executeuser   \n", 1, "Expecting a user"},
        {"execute " + std::string(513, 'x') + "\n", 1, "Line too long"},
        {"allow\n", 1, "Expecting IP-address or '*'"},
        {"deny\t\n", 1, "Expecting IP-address or '*'"},
        {"users alice access full\n", 1, "Invalid keyword 'users'"},
        {"User alice access full\n", 1, "Invalid keyword 'User'"},
        {"\n\n # not a comment\n", 3, "Invalid keyword '#'"},
        {"on\n", 1, "Invalid keyword 'on'"},
        {"allow 10.*\n" + std::string(1100, 'a') + "\nuser x access full\n", 2, "Line too long"},
        {"user a access full\nuser b access full\nuser c\n", 3, "Expecting user name"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.contents);
        EXPECT_EQ(p.result, -1) << c.error;
        EXPECT_EQ(p.line, c.line) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

// Entries read before the error stay in the lists: a is there, b is not. A caller that gets -1 is
// therefore left with a partly filled configuration until it calls cnffile_reset.
TEST_F(ConfigFile, TheFirstErrorStopsTheParse) {
    const Parsed p = parse("user a access full\nbogus\nuser b access full\n");
    EXPECT_EQ(p.line, 2);
    EXPECT_EQ(names(pUserList), (std::vector<std::string>{"a:full"}));
}

TEST_F(ConfigFile, ALastLineWithoutNewlineIsParsed) {
    Parsed p = parse("allow 10.*\nuser alice access readonly");
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(names(pUserList), (std::vector<std::string>{"alice:ro"}));
    p = parse("user alice access");
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(p.error, "Expecting 'readonly' or 'full'");
    // With no newline in the file, the stored command has none either; elsewhere it keeps the one
    // that ended its line.
    p = parse("execute echo hi");
    ASSERT_EQ(p.result, 0);
    EXPECT_STREQ(strExecCommand, "echo hi");
}

// The limit is 1023 characters including any newline: 6 + 1016 + 1 = 1023 fits. Without a newline
// there is room for one more digit, 6 + 1017 = 1023.
TEST_F(ConfigFile, LineLengthLimit) {
    // 1022 characters and the newline fit; one more is too long, also as the last line.
    const std::string fits = "allow " + std::string(1016, '1') + "\n";
    ASSERT_EQ(fits.size(), 1023u);
    EXPECT_EQ(parse(fits).result, 0);
    EXPECT_EQ(parse("allow " + std::string(1017, '1')).result, 0);  // 1023 without newline
    Parsed p = parse("allow " + std::string(1017, '1') + "\n");
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(p.error, "Line too long");
    p = parse("allow " + std::string(1018, '1'));
    EXPECT_EQ(p.error, "Line too long");
}

// Long tokens are cut silently; the parse still succeeds.
TEST_F(ConfigFile, TokensKeepTheirFirstEightyCharacters) {
    const std::string name(100, 'n');
    Parsed p = parse("user " + name + " access full\n" + "user      " + name + " access readonly\n");
    ASSERT_EQ(p.result, 0) << p.error;
    ASSERT_EQ(names(pUserList).size(), 2u);
    // The blanks skipped before a token count towards its 80.
    EXPECT_EQ(std::string(pUserList->name), std::string(80, 'n'));  // the argument begins after the ending blank
    // Six blanks follow the keyword. The first one ends it, the other five use up part of the 80,
    // and 75 characters of the name remain.
    EXPECT_EQ(std::string(pUserList->next->name), std::string(75, 'n'));
    p = parse("community " + std::string(200, 'c') + "\n");
    EXPECT_EQ(std::string(strCommunity), std::string(80, 'c'));
}

// The newline counts towards the 512, so 511 characters and a newline just fit; the error table
// has 513 refused as too long. Unlike community or target, execute accepts an empty argument and
// stores an empty command.
TEST_F(ConfigFile, ExecuteKeepsFiveHundredTwelveCharacters) {
    const std::string command(511, 'x');  // and the newline: 512
    Parsed p = parse("execute " + command + "\n");
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(std::string(strExecCommand), command + "\n");
    p = parse("execute\n");
    ASSERT_EQ(p.result, 0);
    EXPECT_STREQ(strExecCommand, "");
}

TEST_F(ConfigFile, RulesKeepTheirLineNumbers) {
    const Parsed p = parse("deny 10.1.2.*\n#\nallow 10.1.*\ndeny *.5\n");
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(rules(pIPDenyList), (std::vector<std::string>{"1:10.1.2.*", "4:*.5"}));
    EXPECT_EQ(rules(pIPAllowList), (std::vector<std::string>{"3:10.1.*"}));
}

// A user, a group, a target or a command that is not blank counts as work. A community, an address
// rule or an execute user does not, since those merely qualify the others.
TEST_F(ConfigFile, NothingToDo) {
    struct Case {
        const char* contents;
        bool nothing;
    };
    const Case cases[] = {
        {"community private\n", true},
        {"allow *\nexecuteuser nobody\n", true},
        {"execute   \n", true},  // a command of blanks runs nothing
        {"execute /bin/true\n", false},
        {"user a access full\n", false},
        {"group adm access readonly\n", false},
        {"target 10.0.0.1\n", false},
    };
    for (const Case& c : cases) {
        // Parsing has to succeed first, or a refused file with empty lists could pass for one with
        // nothing to do.
        ASSERT_EQ(parse(c.contents).result, 0) << c.contents;
        EXPECT_EQ(cnffile_nothing_to_do(), c.nothing) << c.contents;
    }
}

// Sets the path by hand because parse() would create the file. The line starts at -1, so the 0
// must come from the parser; 0 marks an error of the file as a whole, not of one of its lines.
TEST_F(ConfigFile, AFileThatCannotBeOpened) {
    le::putText(strConfigFile, 0, sizeof strConfigFile, dir.file("missing.conf").c_str());
    int line = -1;
    char text[256];
    EXPECT_EQ(cnffile_parser(&line, text, sizeof text), -1);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(std::string(text), "Could not open file '" + dir.file("missing.conf") + "': No such file or directory");
}

// The three modes set the write bit for the group, for others and for both. Reading by others is
// no obstacle, as 0444 shows. The empty user list proves that the refusal comes before any line is
// taken over.
TEST_F(ConfigFile, AFileWritableByOthersIsRefused) {
    for (unsigned mode : {0664u, 0646u, 0666u}) {
        const Parsed p = parse("user alice access full\n", mode);
        EXPECT_EQ(p.result, -1) << mode;
        EXPECT_EQ(p.line, 0);
        EXPECT_EQ(p.error, "File '" + dir.file("wybd.conf") + "' is writable by group or others");
        EXPECT_EQ(pUserList, nullptr);
    }
    EXPECT_EQ(parse("user alice access full\n", 0600).result, 0);
    EXPECT_EQ(parse("user alice access full\n", 0444).result, 0);
}

TEST_F(ConfigFile, AFileOfAnotherOwnerIsRefused) {
    // Requiring a different uid makes the test's own file look foreign, so no change of ownership,
    // which needs privileges, is necessary.
    cnffile_require_owner(::getuid() + 1);
    const Parsed p = parse("user alice access full\n");
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.line, 0);
    EXPECT_EQ(p.error, "File '" + dir.file("wybd.conf") + "' is not owned by root");
    EXPECT_EQ(pUserList, nullptr);
}

// The parse must succeed first, so that the lists and strings really hold something for the reset
// to clear. The community goes back to "public", not to an empty string.
TEST_F(ConfigFile, ResetFreesTheListsAndRestoresTheDefaults) {
    ASSERT_EQ(parse("user a access full\ntarget 10.0.0.1\ncommunity x\nexecute y\n").result, 0);
    cnffile_reset();
    EXPECT_EQ(pUserList, nullptr);
    EXPECT_EQ(pTargetList, nullptr);
    EXPECT_EQ(bTraps, 0);
    EXPECT_STREQ(strCommunity, "public");
    EXPECT_STREQ(strExecCommand, "");
}

}  // namespace
