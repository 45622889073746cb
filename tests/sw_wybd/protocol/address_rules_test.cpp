// Client address patterns and the allow and deny rules decided by line
// number, with every text they log.
#include "log_sink.h"
#include "server_protocol.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <syslog.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PatternCase {
    const char* pattern;
    const char* address;
    bool matches;
};

TEST(AddressPattern, MatchesAsTheRuleSays) {
    const PatternCase cases[] = {
        {"*", "192.168.0.1", true},
        {"*.5", "10.0.0.5", true},
        {"*.5", "10.0.0.15", false},  // the address must end with ".5"
        {"*5", "10.0.0.15", true},
        {"10.1.*", "10.1.2.7", true},
        {"10.1.*", "10.10.2.7", false},
        {"10.1*", "10.10.2.7", true},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.10", false},
        {"10.0.0.10", "10.0.0.1", false},
        {"*10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1*", "10.0.0.1", true},
        {"*.*", "10.0.0.1", false},  // only the first asterisk is special
        {"", "10.0.0.1", false},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(address_pattern_match(c.pattern, c.address), c.matches) << c.pattern << " / " << c.address;
}

class AddressRules : public ::testing::Test {
protected:
    // Level 3 lets the texts of matching rules through, which the tests below compare.
    void SetUp() override { iLogLevel = 3; }
    void TearDown() override {
        // The rule lists are global, so they are emptied here; a rule left over would change the
        // next test's decision.
        cnffile_free_lists();
        iLogLevel = kDefaultLogLevel;
    }
    // Appends to the end of the list, so the order of calls is the order of the list. The line
    // number is given separately and is what allow and deny rules are compared by.
    void rule(rule_entry*& list, int line, const char* pattern) {
        auto* entry = new rule_entry;
        entry->line = line;
        le::putText(entry->pattern, 0, sizeof entry->pattern, pattern);
        // Walking the address of each link lets an empty list and a filled one be extended by the
        // same assignment.
        rule_entry** end = &list;
        while (*end) end = &(*end)->next;
        *end = entry;
    }
    // The decision for a peer, with what it logged.
    int check(const char* address, std::vector<LoggedLine>& logged) {
        server_connection connection;
        tcpip_make_sockaddr(&connection.link.address, address, 40000);
        // The sink exists only around the check, and its lines are copied out before it is
        // destroyed, so each call reports its own messages alone.
        CapturedLog log;
        const int result = server_check_client(&connection);
        logged = log.lines;
        return result;
    }
};

TEST_F(AddressRules, WithoutRulesEveryClientIsAcceptedSilently) {
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("192.168.0.1", logged), 0);
    EXPECT_TRUE(logged.empty());
}

TEST_F(AddressRules, TheLaterMatchingRuleDecides) {
    rule(pIPAllowList, 3, "10.1.*");
    rule(pIPDenyList, 5, "10.1.2.*");
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("10.1.2.7", logged), 1);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_INFO, "Client connection denied by rule '10.1.2.*'"}}));
    EXPECT_EQ(check("10.1.3.7", logged), 0);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_INFO, "Client connection allowed by rule '10.1.*'"}}));
    // No rule matches, and the first allow rule stands above the first deny rule.
    EXPECT_EQ(check("192.168.0.1", logged), 1);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_WARNING, "No allow/deny rule matched IP-address!"},
                                               {LOG_INFO, "Client connection denied by implicit 'deny *'"}}));
}

TEST_F(AddressRules, AnAllowBelowADenyAllLetsItsClientsIn) {
    rule(pIPDenyList, 2, "*");
    rule(pIPAllowList, 4, "10.*");
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("10.0.0.1", logged), 0);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_INFO, "Client connection allowed by rule '10.*'"}}));
    EXPECT_EQ(check("11.0.0.1", logged), 1);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_INFO, "Client connection denied by rule '*'"}}));
}

TEST_F(AddressRules, TheFirstMatchingRuleOfEachListCounts) {
    rule(pIPAllowList, 1, "10.*");
    rule(pIPDenyList, 2, "10.0.*");
    rule(pIPAllowList, 3, "10.0.0.*");  // matches too, but an earlier allow rule matched first
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("10.0.0.1", logged), 1);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_INFO, "Client connection denied by rule '10.0.*'"}}));
}

// With no allow rule present, an unmatched client falls to the implicit allow, and a warning
// precedes the decision in the log.
TEST_F(AddressRules, OnlyDenyRulesLeaveTheUnmatchedIn) {
    rule(pIPDenyList, 1, "10.*");
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("192.168.0.1", logged), 0);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{LOG_WARNING, "No allow/deny rule matched IP-address!"},
                                               {LOG_INFO, "Client connection allowed by implicit 'allow *'"}}));
}

// A list of allow rules alone turns the implicit decision into a denial.
TEST_F(AddressRules, OnlyAllowRulesKeepTheUnmatchedOut) {
    rule(pIPAllowList, 1, "10.*");
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("192.168.0.1", logged), 1);
    EXPECT_EQ(logged.back(), (LoggedLine{LOG_INFO, "Client connection denied by implicit 'deny *'"}));
}

TEST_F(AddressRules, AnUnmatchedClientWhenTheFirstAllowComesLast) {
    rule(pIPDenyList, 2, "10.*");
    rule(pIPAllowList, 7, "11.*");
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("192.168.0.1", logged), 0);
    EXPECT_EQ(logged.back(), (LoggedLine{LOG_INFO, "Client connection allowed by implicit 'allow *'"}));
}

// At level 2 a decision by a matching rule leaves no line, while an unmatched client still leaves
// the warning and the implicit decision.
TEST_F(AddressRules, RuleTextsAreLoggedAtLevelThreeOnly) {
    iLogLevel = 2;
    rule(pIPAllowList, 3, "10.1.*");
    rule(pIPDenyList, 5, "10.2.*");
    std::vector<LoggedLine> logged;
    EXPECT_EQ(check("10.1.0.1", logged), 0);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(check("10.3.0.1", logged), 1);
    EXPECT_EQ(logged.size(), 2u);  // the implicit decision is logged at level 2
}

}  // namespace
