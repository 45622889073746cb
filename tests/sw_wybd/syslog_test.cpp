// The log as syslog really receives it: a datagram on /dev/log, here a
// socket of a temporary directory bound over /dev in a private mount namespace.
#include "log_linux.h"
#include "temp_dir.h"
#include "wybd_process.h"
#include "zordconf.h"

#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The child logs and exits while the parent holds the receiving socket, made before the fork so
// that no message is lost. The percent signs in the user name must arrive as they are.
TEST(Syslog, MessagesArriveAsPlainTextUnderTheDaemonsName) {
    const std::string reason = SyslogCatcher::unavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    TempDir dir;
    SyslogCatcher catcher(dir);
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit code 2 tells a failed namespace from a failed log; _exit keeps the child from
        // running the parent's test clean-up, such as removing the directory.
        if (catcher.enterNamespace() != 0) ::_exit(2);
        iLogLevel = 2;
        logopen();
        loginfo(1, "User %s logged in from %s.", "%s%n%x", "10.0.0.1");
        logwarn(2, "warning at level %d", 2);
        // Level 3 is above the limit of 2, so this line must be missing: four calls give three
        // datagrams.
        logerror(3, "not logged at level 2");
        logerror(1, "last");
        logclose();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const auto lines = catcher.readUntil("last", 5);
    ASSERT_EQ(lines.size(), 3u);
    for (const SyslogLine& l : lines) {
        EXPECT_EQ(l.ident, "wybd");
        EXPECT_EQ(l.pid, child);
    }
    // The priority is facility and severity in one number: LOG_DAEMON (24) with LOG_INFO (6) is
    // 30.
    EXPECT_EQ(lines[0].priority, LOG_DAEMON | LOG_INFO);
    EXPECT_EQ(lines[0].text, "User %s%n%x logged in from 10.0.0.1.");
    EXPECT_EQ(lines[1].priority, LOG_DAEMON | LOG_WARNING);
    EXPECT_EQ(lines[1].text, "warning at level 2");
    EXPECT_EQ(lines[2].priority, LOG_DAEMON | LOG_ERR);
    EXPECT_EQ(lines[2].text, "last");
}

}  // namespace
