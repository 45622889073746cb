// The daemon's log through the sink seam: level filter, priorities, plain text.
#include "log_sink.h"
#include "zordconf.h"

#include <syslog.h>

#include <gtest/gtest.h>

namespace {

class Log : public ::testing::Test {
protected:
    // The level is global to the process, so it is put back for the tests that follow.
    void TearDown() override { iLogLevel = kDefaultLogLevel; }
    // Each test gets a fresh fixture, so the captured lines and counters start anew.
    CapturedLog log;
};

TEST_F(Log, OpenNamesTheDaemonWithItsPidUnderFacilityDaemon) {
    logopen();
    logclose();
    EXPECT_EQ(log.ident, "wybd");
    EXPECT_EQ(log.option, LOG_PID);
    EXPECT_EQ(log.facility, LOG_DAEMON);
    EXPECT_EQ(log.opens, 1);
    EXPECT_EQ(log.closes, 1);
}

TEST_F(Log, LevelFilter) {
    struct Case {
        int configured, level;
        bool logged;
    };
    // A message passes when its level is not above the configured one: with 2 configured, level 2
    // is logged and level 3 is dropped.
    const Case cases[] = {
        {1, 0, true}, {1, 1, true}, {1, 2, false}, {1, 3, false}, {2, 2, true},
        {2, 3, false}, {3, 2, true}, {3, 3, true},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        iLogLevel = c.configured;
        loginfo(c.level, "info %d", c.level);
        logwarn(c.level, "warn");
        logerror(c.level, "error");
        // One call goes to each of the three log functions, so a passing level gives 3 lines and a
        // filtered one gives none, whatever the priority.
        const std::size_t expected = c.logged ? 3 : 0;
        EXPECT_EQ(log.lines.size(), expected) << "configured " << c.configured << ", level " << c.level;
    }
}

TEST_F(Log, EachFunctionHasItsPriority) {
    loginfo(1, "%u controller(s) found.", 2u);
    logwarn(1, "Connection attempt from '%s' denied!", "10.0.0.7");
    logerror(1, "Could not connect to controller %u", 1u);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "2 controller(s) found."},
                                                   {LOG_WARNING, "Connection attempt from '10.0.0.7' denied!"},
                                                   {LOG_ERR, "Could not connect to controller 1"}}));
}

TEST_F(Log, OutsideTextReachesTheSinkAsPlainText) {
    // A user name from a client may hold conversion characters.
    loginfo(1, "User %s logged in from %s.", "%s%n%x", "10.0.0.1");
    // The name is inserted as an argument and must not be formatted a second time, or its %s and
    // %n would read arguments that do not exist.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].text, "User %s%n%x logged in from 10.0.0.1.");
}

TEST_F(Log, MessagesAreCutToOneHundredNinetyNineCharacters) {
    const std::string longName(500, 'u');
    loginfo(1, "User %s logged out.", longName.c_str());
    ASSERT_EQ(log.lines.size(), 1u);
    // "User " takes 5 of the 199 characters, so 194 of the 500 letters remain and the end of the
    // format is lost.
    EXPECT_EQ(log.lines[0].text, "User " + std::string(194, 'u'));
}

}  // namespace
