// The real wybd program on its own port 11798, in a network namespace of
// its own: a client session, and the signals that end it.
#include "temp_dir.h"
#include "wire_client.h"
#include "wrapped_accounts.h"
#include "wybd_process.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint16_t kDaemonPort = 11798;

// The whole text must be equal; a line that merely contains it does not count.
bool hasLine(const std::vector<SyslogLine>& lines, const std::string& text) {
    for (const SyslogLine& l : lines)
        if (l.text == text) return true;
    return false;
}

std::string describe(const std::vector<SyslogLine>& lines) {
    std::string all;
    for (const SyslogLine& l : lines) all += l.text + "\n";
    return all;
}

// Each test starts its own daemon, talks to it from outside its network namespace and reads its
// messages through the syslog catcher.
class DaemonBinary : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: private namespaces and a configuration owned by root";
        const std::string reason = accounts::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        const std::string syslog = SyslogCatcher::unavailableReason();
        if (!syslog.empty()) GTEST_SKIP() << syslog;
        // This comes before any start, because findAdoptedDaemon later looks for the daemon among
        // the processes this one has adopted.
        adoptOrphans();
        catcher = std::make_unique<SyslogCatcher>(dir);
    }
    void TearDown() override {
        // A test that stops at a failed assertion leaves its daemon running, so the loop kills
        // until none is found; otherwise the port and the log would carry over.
        for (pid_t left = findAdoptedDaemon(0); left > 0; left = findAdoptedDaemon(0)) stopDaemon(left, SIGKILL, 5);
    }
    // Starts the daemon; its pid, or -1.
    pid_t start(const std::string& configuration, const char* level = "2") {
        const std::string config = dir.write("wybd.conf", configuration, 0600);
        // The callback enters the catcher's namespace first and the private network second. A
        // nonzero result of the first is passed on and the second step is then not tried.
        const ProcessResult r = runWybd({"-f", config, "-l", level}, {"RQDX_DRIVER=" + dir.file("controller.json")}, [this] {
            const int failed = catcher->enterNamespace();
            return failed ? failed : enterPrivateNetwork();
        });
        EXPECT_EQ(r.status, 0) << r.err;
        // A zero status belongs to the program that was launched, not to the daemon, whose pid has
        // to be looked up separately.
        return r.status == 0 ? findAdoptedDaemon(5) : -1;
    }
    std::unique_ptr<WireClient> connectTo(pid_t daemon) {
        // The daemon listens inside its own network namespace, so the socket has to be made there;
        // a plain connect from the test would reach the host's loopback.
        const int socket = connectInNamespaceOf(daemon, kDaemonPort);
        EXPECT_GE(socket, 0);
        return std::make_unique<WireClient>(socket);
    }
    TempDir dir;
    std::unique_ptr<SyslogCatcher> catcher;
};

TEST_F(DaemonBinary, SigtermEndsItWithinTwoSecondsDuringASession) {
    const pid_t daemon = start("user alice access full\n");
    ASSERT_GT(daemon, 0);
    auto c = connectTo(daemon);
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    EXPECT_EQ(c->exchange(wire::simple(wire::Count, c->session())).status(), 0);
    // The clock starts just before the signal, so login and the first request do not count towards
    // the two seconds.
    const auto begin = Clock::now();
    EXPECT_EQ(stopDaemon(daemon, SIGTERM, 2), 0);
    EXPECT_LT(Clock::now() - begin, 2s);
    EXPECT_TRUE(c->closedByPeer(1000));
    // The log is read up to the last expected line before the checks, since the session's messages
    // come earlier than "Shutdown.".
    const auto lines = catcher->readUntil("Shutdown.", 5);
    EXPECT_TRUE(hasLine(lines, "User alice logged in from 127.0.0.1.")) << describe(lines);
    EXPECT_TRUE(hasLine(lines, "Session of user alice terminated.")) << describe(lines);
    EXPECT_TRUE(hasLine(lines, "Shutdown.")) << describe(lines);
}

TEST_F(DaemonBinary, APeerThatGoesAwayCostsOnlyItsSession) {
    // Few log lines: the catcher's socket holds only a handful until it is read.
    const pid_t daemon = start("user alice access full\n", "1");
    ASSERT_GT(daemon, 0);
    // Eight requests are sent in one piece and the connection is reset without reading a reply, so
    // the daemon may be reading or answering when the peer vanishes. Four rounds repeat this at
    // slightly different moments.
    for (int i = 0; i < 4; ++i) {
        auto c = connectTo(daemon);
        ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
        const wire::Message count = wire::simple(wire::Count, c->session());
        std::vector<std::uint8_t> several;
        for (int n = 0; n < 8; ++n) several.insert(several.end(), count.bytes.begin(), count.bytes.end());
        ASSERT_TRUE(c->sendBytes(several.data(), several.size()));
        c->reset();
        std::this_thread::sleep_for(50ms);
        // Emptying the catcher after each round keeps its socket from filling up.
        catcher->drain();
    }
    auto c = connectTo(daemon);
    EXPECT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    // Signal 0 delivers nothing and only tells whether the process still exists, so the fresh
    // login above was served by the same daemon.
    EXPECT_EQ(::kill(daemon, 0), 0);
    EXPECT_EQ(stopDaemon(daemon, SIGINT, 2), 0);
}

TEST_F(DaemonBinary, SignalsDuringASessionDropNothing) {
    const pid_t daemon = start("user alice access full\n");
    ASSERT_GT(daemon, 0);
    auto c = connectTo(daemon);
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    const wire::Message count = wire::simple(wire::Count, c->session());
    // The request is split after 20 bytes and SIGPIPE is sent between the halves, when the daemon
    // has an incomplete message. The pauses give it time to reach the wait and to be interrupted
    // there.
    for (int i = 0; i < 3; ++i) {
        // A broken pipe is reported by the failing write, never by the
        // signal's default action; a signal in the middle of a message
        // only interrupts a wait that is taken up again.
        ASSERT_TRUE(c->sendBytes(count.bytes.data(), 20));
        std::this_thread::sleep_for(50ms);
        ASSERT_EQ(::kill(daemon, SIGPIPE), 0);
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(c->sendBytes(count.bytes.data() + 20, count.bytes.size() - 20));
        wire::Message reply;
        ASSERT_TRUE(c->receive(reply));
        EXPECT_EQ(reply.status(), 0);
        EXPECT_EQ(reply.u8(14), 2);
    }
    EXPECT_EQ(stopDaemon(daemon, SIGTERM, 2), 0);
}

TEST_F(DaemonBinary, AFailedLoginDoesNotHoldUpTheShutdown) {
    const pid_t daemon = start("user alice access full\n");
    ASSERT_GT(daemon, 0);
    auto c = connectTo(daemon);
    // The wrong password is answered with 5, and the connection stays open on the client's side
    // while the daemon is told to stop.
    EXPECT_EQ(c->login(accounts::kAlice, "wrong"), 5);
    const auto begin = Clock::now();
    EXPECT_EQ(stopDaemon(daemon, SIGTERM, 2), 0);
    // The bound is one second here, tighter than the two given to stopDaemon, so a delay after the
    // refused login would show up.
    EXPECT_LT(Clock::now() - begin, 1s);
    const auto lines = catcher->readUntil("Shutdown.", 5);
    EXPECT_TRUE(hasLine(lines, "Login denied for user alice from 127.0.0.1.")) << describe(lines);
}

}  // namespace
