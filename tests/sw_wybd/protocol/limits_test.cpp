// What keeps the one session from being held forever, the tick that drives
// the event poll wherever the daemon waits, and the shutdown that reaches
// every wait.
#include "daemon_thread.h"
#include "wire_client.h"
#include "wrapped_accounts.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the daemon on a thread of the test process, drives it through a socket client, and measures
// how long it takes to answer, close or stop. Tests that count polls install their callback before
// start, and client comes after start because it connects to the port the running daemon reports.
// The callbacks share atomic counters with the test bodies. Lower time bounds sit a little under
// the configured limit, since the test's clock starts slightly later than the daemon's.
constexpr const char kAlice[] = "user alice access full\n";

std::atomic<int> g_polls{0};
// Returning 1 ends the round at once, so g_polls grows by one for each due poll.
int countPoll() {
    ++g_polls;
    return 1;  // nothing more to read
}

// A poll that finds three events each time it is due, then nothing.
std::atomic<int> g_eventsLeft{0};
// Starting with three events left, four calls return 0, 0, 0 and 1 and add four to g_polls; the
// last call refills the counter for the next round.
int pollThreeEvents() {
    ++g_polls;
    if (g_eventsLeft > 0) {
        --g_eventsLeft;
        return 0;
    }
    g_eventsLeft = 3;
    return 1;
}

// GoogleTest builds a new fixture for each test, so a daemon never outlives its test, but the
// global counters do; SetUp resets only g_polls.
class Limits : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = accounts::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        g_polls = 0;
    }
    // The limits are, in order, login, message and failed-login pause in milliseconds; the
    // interval is in seconds.
    void start(const std::string& configuration = kAlice, const server_limits& limits = kTestLimits,
               int interval = 5) {
        daemon = std::make_unique<DaemonThread>(configuration, limits, interval);
        ASSERT_TRUE(daemon->started()) << daemon->log().all();
    }
    // Uses EXPECT because fatal assertions work only in functions that return void.
    std::unique_ptr<WireClient> client() {
        auto c = std::make_unique<WireClient>();
        EXPECT_TRUE(c->connect(daemon->port()));
        return c;
    }
    std::unique_ptr<DaemonThread> daemon;
};

TEST_F(Limits, ASilentClientIsClosedAfterTheLoginLimit) {
    start(kAlice, {700, 5000, 100});
    auto c = client();
    const auto begin = Clock::now();
    EXPECT_TRUE(c->closedByPeer(5000));
    EXPECT_GE(Clock::now() - begin, 600ms);
    EXPECT_TRUE(daemon->log().waitFor("Client 127.0.0.1 timed out."));
}

// If each request restarted the 900 ms limit, the loop would run its full 3 s and break the 2500
// ms bound.
TEST_F(Limits, TalkingWithoutALoginDoesNotExtendIt) {
    start(kAlice, {900, 5000, 100});
    auto c = client();
    const auto begin = Clock::now();
    while (Clock::now() - begin < 3s) {
        wire::Message reply;
        // A failed send or receive is the expected way out: the daemon has closed the connection.
        if (!c->send(wire::simple(wire::Identity, 1)) || !c->receive(reply, 1000)) break;
        EXPECT_EQ(reply.status(), 6);
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(Clock::now() - begin, 2500ms);
    EXPECT_TRUE(c->closedByPeer(1000));
}

TEST_F(Limits, ALoggedInClientMayStayQuiet) {
    start(kAlice, {500, 5000, 100});
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    // 1200 ms is well past the 500 ms login limit, which must no longer apply after the login.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(c->exchange(wire::simple(wire::Identity, c->session())).status(), 0);
}

TEST_F(Limits, AMessageThatStopsHalfwayEndsTheSession) {
    // The login limit is far off, so only the 600 ms message limit can close this connection in
    // time.
    start(kAlice, {10000, 600, 100});
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    const wire::Message identity = wire::simple(wire::Identity, c->session(), 200);
    ASSERT_TRUE(c->sendBytes(identity.bytes.data(), 100));  // the header promises 256 bytes
    const auto begin = Clock::now();
    EXPECT_TRUE(c->closedByPeer(5000));
    EXPECT_GE(Clock::now() - begin, 500ms);
    EXPECT_TRUE(daemon->log().waitFor("Session of user alice terminated."));
    // The next client is served.
    auto next = client();
    EXPECT_EQ(next->login(accounts::kAlice, accounts::kAlicePassword), 0);
}

TEST_F(Limits, AHalfMessageBehindAWholeOneIsOnTheDeadlineToo) {
    start(kAlice, {10000, 600, 100});
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    const wire::Message identity = wire::simple(wire::Identity, c->session());
    // One send carries a whole message and 30 bytes of the next, so the deadline must cover bytes
    // that arrived together with an earlier message.
    std::vector<std::uint8_t> oneAndAHalf = identity.bytes;
    oneAndAHalf.insert(oneAndAHalf.end(), identity.bytes.begin(), identity.bytes.begin() + 30);
    ASSERT_TRUE(c->sendBytes(oneAndAHalf.data(), oneAndAHalf.size()));
    wire::Message reply;
    ASSERT_TRUE(c->receive(reply));
    EXPECT_EQ(reply.status(), 0);
    const auto begin = Clock::now();
    EXPECT_TRUE(c->closedByPeer(5000));
    EXPECT_GE(Clock::now() - begin, 500ms);
}

TEST_F(Limits, TheTickRunsWhileNoClientIsThere) {
    server_set_event_poll(countPoll);
    start(kAlice, kTestLimits, 1);
    std::this_thread::sleep_for(2500ms);
    EXPECT_GE(g_polls.load(), 2);
    EXPECT_LE(g_polls.load(), 3);
}

TEST_F(Limits, TheTickRunsThroughABusySession) {
    server_set_event_poll(countPoll);
    start(kAlice, kTestLimits, 1);
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    // Drops the ticks counted during connect and login, so the bounds cover just the 2.5 s below.
    g_polls = 0;
    const auto begin = Clock::now();
    // Requests follow each other without a pause: no wait ever times out.
    while (Clock::now() - begin < 2500ms) ASSERT_EQ(c->exchange(wire::simple(wire::Count, c->session())).status(), 0);
    EXPECT_GE(g_polls.load(), 2);
    EXPECT_LE(g_polls.load(), 3);
}

TEST_F(Limits, TheTickRunsThroughThePauseAfterAFailedLogin) {
    server_set_event_poll(countPoll);
    // A 2600 ms pause spans at least two one-second ticks.
    start(kAlice, {10000, 10000, 2600}, 1);
    auto c = client();
    g_polls = 0;
    EXPECT_EQ(c->exchange(wire::login(accounts::kAlice, "wrong")).status(), 5);
    EXPECT_TRUE(c->closedByPeer(5000));
    EXPECT_GE(g_polls.load(), 2);
}

TEST_F(Limits, TheEventPollRunsEveryIntervalUntilNothingIsLeft) {
    // Set here because an earlier test may have left another value.
    g_eventsLeft = 3;
    server_set_event_poll(pollThreeEvents);
    start(kAlice, kTestLimits, 2);
    std::this_thread::sleep_for(2500ms);
    // One due poll (at the second tick): three events, then the empty answer.
    EXPECT_EQ(g_polls.load(), 4);
}

TEST_F(Limits, WithoutUsersThereIsNoListenerButTheTickGoesOn) {
    server_set_event_poll(countPoll);
    // Without a user line the daemon still starts, which start asserts, but reports port 0.
    start("target 127.0.0.1\n", kTestLimits, 1);
    EXPECT_EQ(daemon->port(), 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_GE(g_polls.load(), 1);
    EXPECT_LT(daemon->stop(), 500ms);
}

TEST_F(Limits, ShutdownEndsASessionAtOnce) {
    start();
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    EXPECT_LT(daemon->stop(), 500ms);
    EXPECT_TRUE(c->closedByPeer(1000));
    EXPECT_TRUE(daemon->log().has("Session of user alice terminated."));
}

TEST_F(Limits, ShutdownEndsAMessageHalfwayAtOnce) {
    start(kAlice, {10000, 10000, 100});
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    const wire::Message identity = wire::simple(wire::Identity, c->session(), 200);
    ASSERT_TRUE(c->sendBytes(identity.bytes.data(), 100));
    // Gives the daemon time to read the first half, so that stop meets it waiting for the rest.
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(daemon->stop(), 500ms);
}

TEST_F(Limits, ShutdownEndsThePauseAtOnce) {
    start(kAlice, {10000, 10000, 10000});
    auto c = client();
    // The refusal arrives before the 10 s pause ends, so stop falls within the pause.
    EXPECT_EQ(c->exchange(wire::login(accounts::kAlice, "wrong")).status(), 5);
    EXPECT_LT(daemon->stop(), 500ms);
}

TEST_F(Limits, APortInUseIsLoggedAndTheLoopNotEntered) {
    // Holds a port, then asks the daemon for the same one.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port zero lets the kernel pick a free port, which getsockname then reads back.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof any;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length), 0);
    const std::uint16_t port = ntohs(any.sin_port);
    // Built directly, since start would assert that the daemon came up.
    DaemonThread refused(kAlice, kTestLimits, 5, port);
    EXPECT_FALSE(refused.started());
    EXPECT_TRUE(refused.log().waitFor("Error: Cannot bind socket. Port " + std::to_string(port) + " already in use?"))
        << refused.log().all();
    ::close(holder);
}

}  // namespace
