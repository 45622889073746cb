// Slow, silent and failing clients never hold the daemon: connections wait
// for their turn in the listener's poll, each on its own limits, while a
// client whose messages are whole is served; a silent logged-in session
// ends after the idle limit; the tick goes on through all of it.
#include "daemon_thread.h"
#include "slow_peers.h"
#include "wire_client.h"
#include "wrapped_accounts.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char kAlice[] = "user alice access full\n";
constexpr const char kTimedOut[] = "Client 127.0.0.1 timed out.";

milliseconds since(Clock::time_point begin) { return std::chrono::duration_cast<milliseconds>(Clock::now() - begin); }

std::atomic<int> g_polls{0};
int countPoll() {
    ++g_polls;
    return 1;
}

class Reachable : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = accounts::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        g_polls = 0;
    }
    void start(const server_limits& limits, int interval = 5) {
        daemon = std::make_unique<DaemonThread>(kAlice, limits, interval);
        ASSERT_TRUE(daemon->started()) << daemon->log().all();
    }
    std::unique_ptr<WireClient> client() {
        auto c = std::make_unique<WireClient>();
        EXPECT_TRUE(c->connect(daemon->port()));
        return c;
    }
    // Logs in and runs round trips; the slowest of them (the login counts as one).
    milliseconds slowestRoundTrip(WireClient& c, int requests) {
        auto begin = Clock::now();
        EXPECT_EQ(c.login(accounts::kAlice, accounts::kAlicePassword), 0) << daemon->log().all();
        milliseconds slowest = since(begin);
        for (int i = 0; i < requests; ++i) {
            begin = Clock::now();
            EXPECT_EQ(c.exchange(wire::simple(wire::Count, c.session())).u8(14), 2);
            slowest = std::max(slowest, since(begin));
        }
        return slowest;
    }
    std::unique_ptr<DaemonThread> daemon;
};

// ---- connections that wait -------------------------------------------------------

struct WaitingCase {
    Misbehaviour kind;
    bool byMessageLimit;  // else the login limit ends it
};

class WaitingConnections : public Reachable, public ::testing::WithParamInterface<WaitingCase> {};

// Limits long enough that a daemon which waited for any one of the peers
// could not serve the full client within its bound.
constexpr server_limits kWaitLimits{2400, 1600, 300};
constexpr int kPeers = 12;
constexpr milliseconds kServedWithin = 1200ms;

TEST_P(WaitingConnections, AWholeClientIsServedWhileEachWaitsOutItsLimit) {
    start(kWaitLimits);
    SlowPeers peers(daemon->port(), GetParam().kind, kPeers);
    ASSERT_TRUE(peers.connected());
    auto full = client();
    const auto begin = Clock::now();
    EXPECT_LT(slowestRoundTrip(*full, 100), 300ms);
    EXPECT_LT(since(begin), kServedWithin);
    EXPECT_EQ(peers.stillOpen(), kPeers);  // nobody was closed to make room

    // The session stays busy while their limits run out.
    const auto busy = Clock::now();
    while (peers.stillOpen() > 0 && since(busy) < 5s)
        ASSERT_EQ(full->exchange(wire::simple(wire::Count, full->session())).u8(14), 2);
    ASSERT_EQ(peers.stillOpen(), 0) << daemon->log().all();
    // The message limit runs from a message's first byte, the login limit
    // from the connect; whichever ends first closes the connection.
    const milliseconds login(kWaitLimits.loginMillis);
    const milliseconds message(kWaitLimits.messageMillis);
    for (const SlowPeers::Times& t : peers.times()) {
        const milliseconds due = GetParam().byMessageLimit ? std::min(login, t.firstByte + message) : login;
        EXPECT_GE(t.closed, due - 100ms) << "first byte after " << t.firstByte.count() << " ms";
        EXPECT_LE(t.closed, due + 500ms) << "first byte after " << t.firstByte.count() << " ms";
    }
    EXPECT_TRUE(daemon->log().waitForCount(kTimedOut, kPeers));
    EXPECT_EQ(daemon->log().count(kTimedOut), static_cast<std::size_t>(kPeers)) << daemon->log().all();
}

INSTANTIATE_TEST_SUITE_P(Kinds, WaitingConnections,
                         ::testing::Values(WaitingCase{Misbehaviour::Idle, false},
                                           WaitingCase{Misbehaviour::HalfSent, true},
                                           WaitingCase{Misbehaviour::HeaderOnly, true},
                                           WaitingCase{Misbehaviour::Trickling, true}),
                         [](const auto& row) {
                             std::string name = misbehaviourName(row.param.kind);
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST_F(Reachable, WhenTooManyWaitTheOldestIsRefused) {
    server_limits limits{10000, 10000, 300};
    limits.waitingConnections = 3;
    start(limits);
    std::vector<std::unique_ptr<WireClient>> idle;
    for (int i = 0; i < 4; ++i) idle.push_back(client());
    const auto begin = Clock::now();
    EXPECT_TRUE(idle[0]->closedByPeer(2000));
    EXPECT_LT(since(begin), 2000ms);
    EXPECT_TRUE(daemon->log().waitFor("Client 127.0.0.1 refused: too many connections are waiting."));
    // The others still wait; a client with a whole message takes the place of the next oldest.
    auto full = client();
    EXPECT_LT(slowestRoundTrip(*full, 5), 1000ms);
    EXPECT_TRUE(idle[1]->closedByPeer(2000));
    for (std::size_t i = 2; i < idle.size(); ++i) EXPECT_FALSE(idle[i]->closedByPeer(100)) << i;
}

TEST_F(Reachable, AClientWithoutALoginHoldsNothingBetweenItsMessages) {
    start({10000, 10000, 300});
    auto early = client();
    EXPECT_EQ(early->exchange(wire::simple(wire::Identity, 0)).status(), 6);
    // The early client stays connected and silent; the next one is served at once.
    auto next = client();
    EXPECT_LT(slowestRoundTrip(*next, 5), 1000ms);
    // The early one may still log in when its turn comes.
    next->exchange(wire::simple(wire::Logout, next->session()));
    EXPECT_EQ(early->login(accounts::kAlice, accounts::kAlicePassword), 0);
}

// ---- failed logins ---------------------------------------------------------------

TEST_F(Reachable, FailedLoginsDoNotHoldUpACorrectOne) {
    start({10000, 10000, 2000});
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 5; ++i)
        guessers.emplace_back([&] {
            while (!stop) {
                WireClient c;
                if (!c.connect(daemon->port())) break;
                if (c.exchange(wire::login(accounts::kAlice, "wrong")).status() == 5) ++failures;
                c.closedByPeer(3000);
            }
        });
    for (int i = 0; i < 500 && failures < 5; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(failures.load(), 5);
    for (int round = 0; round < 3; ++round) {
        auto c = client();
        const auto begin = Clock::now();
        EXPECT_LT(slowestRoundTrip(*c, 10), 500ms) << round;
        EXPECT_LT(since(begin), 1000ms) << round;
        c->exchange(wire::simple(wire::Logout, c->session()));
    }
    stop = true;
    for (std::thread& t : guessers) t.join();
}

TEST_F(Reachable, TheFailedClientStillWaitsOutThePause) {
    start({10000, 10000, 1500});
    auto failed = client();
    const auto begin = Clock::now();
    EXPECT_EQ(failed->exchange(wire::login(accounts::kAlice, "wrong")).status(), 5);
    // Another client is served during the pause, which the failed one still waits out.
    auto c = client();
    EXPECT_LT(slowestRoundTrip(*c, 5), 1000ms);
    EXPECT_LT(since(begin), 1000ms);
    EXPECT_TRUE(failed->closedByPeer(3000));
    EXPECT_GE(since(begin), 1400ms);
    EXPECT_EQ(daemon->log().count(kTimedOut), 0u);
}

// ---- logged-in sessions ------------------------------------------------------------

server_limits idleLimits(int idleMillis) {
    server_limits limits{10000, 5000, 300};
    limits.idleMillis = idleMillis;
    return limits;
}

TEST_F(Reachable, ASilentSessionEndsAfterTheIdleLimitAndTheNextClientIsServed) {
    start(idleLimits(900));
    auto silent = client();
    ASSERT_EQ(silent->login(accounts::kAlice, accounts::kAlicePassword), 0);
    const auto begin = Clock::now();
    auto next = client();
    ASSERT_TRUE(next->send(wire::login(accounts::kAlice, accounts::kAlicePassword)));
    wire::Message reply;
    ASSERT_TRUE(next->receive(reply, 3000));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_GE(since(begin), 800ms);
    EXPECT_LT(since(begin), 2000ms);
    EXPECT_TRUE(silent->closedByPeer(1000));
    EXPECT_TRUE(daemon->log().has(kTimedOut));
    EXPECT_TRUE(daemon->log().has("Session of user alice terminated.")) << daemon->log().all();
}

TEST_F(Reachable, TheIdleLimitCountsFromTheLastMessage) {
    start(idleLimits(700));
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    const auto begin = Clock::now();
    while (since(begin) < 2000ms) {
        ASSERT_EQ(c->exchange(wire::simple(wire::Identity, c->session())).status(), 0) << daemon->log().all();
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(daemon->log().count(kTimedOut), 0u);
}

TEST_F(Reachable, SessionsAskAVanishedPeerWithKeepalive) {
    start(idleLimits(10000));
    auto c = client();
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    // The daemon runs in this process, and the session id is its descriptor.
    const int daemonSide = c->session();
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(daemonSide, SOL_SOCKET, SO_KEEPALIVE, &value, &length), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(::getsockopt(daemonSide, IPPROTO_TCP, TCP_KEEPIDLE, &value, &length), 0);
    EXPECT_EQ(value, 60);
    ASSERT_EQ(::getsockopt(daemonSide, IPPROTO_TCP, TCP_KEEPCNT, &value, &length), 0);
    EXPECT_EQ(value, 3);
}

// A client that sends and never reads its replies: the daemon's send gives
// up after the message limit instead of waiting for it.
TEST_F(Reachable, AClientThatNeverReadsItsRepliesIsDropped) {
    start({10000, 800, 300});
    WireClient flooder;
    ASSERT_TRUE(flooder.open());
    const int small = 4096;
    ::setsockopt(flooder.socket(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Should the daemon stop reading, the flood itself must not hang the test.
    const timeval patience{3, 0};
    ::setsockopt(flooder.socket(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    ASSERT_TRUE(flooder.connectTo(daemon->port()));
    // Unknown-type messages of the greatest size come back just as big.
    const wire::Message big = wire::simple(0x55, 0, 65535 - wire::kHeader);
    auto flood = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2000; ++i)
            if (!flooder.send(big)) return true;
        return false;
    });
    EXPECT_TRUE(flood.get());
    EXPECT_TRUE(daemon->log().waitFor("Sending function returned an error. Socket has been closed."))
        << daemon->log().all();
    auto c = client();
    EXPECT_LT(slowestRoundTrip(*c, 5), 1000ms);
}

// ---- the tick -------------------------------------------------------------------

TEST_F(Reachable, TheTickKeepsCountingWhileConnectionsWait) {
    server_set_event_poll(countPoll);
    start({10000, 10000, 300}, 1);
    SlowPeers idle(daemon->port(), Misbehaviour::Idle, 10);
    SlowPeers half(daemon->port(), Misbehaviour::HalfSent, 10);
    SlowPeers trickling(daemon->port(), Misbehaviour::Trickling, 5);
    ASSERT_TRUE(idle.connected() && half.connected() && trickling.connected());
    g_polls = 0;
    std::this_thread::sleep_for(2500ms);
    EXPECT_GE(g_polls.load(), 2);
    EXPECT_LE(g_polls.load(), 3);
    EXPECT_EQ(idle.stillOpen() + half.stillOpen() + trickling.stillOpen(), 25);
}

// ---- many clients at once -------------------------------------------------------

// A small version of the load in bench/: clients that each log in and send
// their requests, all at once, among 35 slow connections that outlive them.
TEST_F(Reachable, ManyClientsAllFinishAmongSlowConnections) {
    start({20000, 15000, 300});
    SlowPeers idle(daemon->port(), Misbehaviour::Idle, 20);
    SlowPeers half(daemon->port(), Misbehaviour::HalfSent, 10);
    SlowPeers trickling(daemon->port(), Misbehaviour::Trickling, 5, 1000ms);
    ASSERT_TRUE(idle.connected() && half.connected() && trickling.connected());
    constexpr int kClients = 16;
    constexpr int kRequests = 50;
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    const auto begin = Clock::now();
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            WireClient c;
            if (!c.connect(daemon->port()) || c.login(accounts::kAlice, accounts::kAlicePassword) != 0) return;
            for (int r = 0; r < kRequests; ++r)
                if (c.exchange(wire::simple(wire::Count, c.session())).u8(14) != 2) return;
            c.exchange(wire::simple(wire::Logout, c.session()));
            if (c.closedByPeer()) ++finished;
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(finished.load(), kClients) << daemon->log().all();
    EXPECT_LT(since(begin), 8000ms);
    EXPECT_EQ(idle.stillOpen() + half.stillOpen() + trickling.stillOpen(), 35);
}

}  // namespace
