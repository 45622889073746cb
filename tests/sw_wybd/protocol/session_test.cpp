// Sessions with real clients over loopback TCP against the daemon's main
// loop: every message type and status, logins against the wrapped shadow
// database, both pointer layouts on the emulated controller, and malformed
// messages that end only their own session.
#include "daemon_thread.h"
#include "server_protocol.h"
#include "validate.h"
#include "wire_client.h"
#include "wrapped_accounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Carol's readonly entry drives the refusal tests, and raidops gives access to users who have no
// entry of their own. The account empty is configured with full access, so its refusal in
// LoginsThatFail cannot come from a missing entry.
constexpr const char kUsers[] =
    "user alice access full\n"
    "user carol access readonly\n"
    "group raidops access full\n"
    "user locked access full\nuser starred access full\nuser empty access full\n"
    "user expired access full\nuser mustchange access full\nuser stale access full\n";

// Each test body starts its own daemon and talks to it through clients that are mostly locals of
// the body. Those locals are destroyed before the fixture, so connections close before the daemon
// goes.
class Session : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so no test starts a daemon when the
    // wrapped accounts are unavailable. An empty reason means they can be used.
    void SetUp() override {
        const std::string reason = accounts::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
    }
    // The function returns void because a fatal ASSERT needs that. A failure leaves only this
    // function, not the calling test. The new daemon is built before the assignment destroys an
    // old one, so a test that starts several has to reset the pointer in between.
    void start(const std::string& configuration = kUsers, const server_limits& limits = kTestLimits) {
        daemon = std::make_unique<DaemonThread>(configuration, limits);
        ASSERT_TRUE(daemon->started()) << daemon->log().all();
    }
    // A connected client, logged in when a name is given.
    std::unique_ptr<WireClient> client(const char* name = nullptr, const char* password = nullptr) {
        auto c = std::make_unique<WireClient>();
        // These checks are EXPECT and not ASSERT because the function returns a value. After a
        // failed connect or login the caller still gets a client object, and its later checks fail
        // in turn.
        EXPECT_TRUE(c->connect(daemon->port()));
        if (name) {
            EXPECT_EQ(c->login(name, password), 0) << daemon->log().all();
        }
        return c;
    }
    std::unique_ptr<DaemonThread> daemon;
};

// The name is a field of 16 bytes at offset 32, so info must hold at least 48 bytes. Going through
// c_str() cuts the string at its first zero byte: RX-4810SA comes out as 9 characters without the
// padding, and a name that fills all 16 bytes stays whole.
std::string nameOf(const std::vector<std::uint8_t>& info) {
    return std::string(reinterpret_cast<const char*>(info.data() + 32), 16).c_str();
}

TEST_F(Session, EveryMessageTypeOfALoggedInUser) {
    start();
    auto c = client();
    wire::Message reply = c->exchange(wire::login(accounts::kAlice, accounts::kAlicePassword));
    ASSERT_EQ(reply.status(), 0) << daemon->log().all();
    EXPECT_EQ(reply.u16(12), 0);  // full access
    const std::uint16_t session = reply.session();
    // The password does not come back.
    const std::size_t at = 56 + std::string(accounts::kAlice).size();
    // The payload starts at byte 56 with the name, and the password follows directly. For the five
    // letters of alice it starts at 61. Comparing up to the end of the reply also checks that the
    // reply has no bytes beyond the zeroed password.
    EXPECT_EQ(std::vector<std::uint8_t>(reply.bytes.begin() + static_cast<long>(at), reply.bytes.end()),
              std::vector<std::uint8_t>(std::string(accounts::kAlicePassword).size(), 0));
    EXPECT_TRUE(daemon->log().waitFor("User alice logged in from 127.0.0.1."));

    reply = c->exchange(wire::simple(wire::Identity, session));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.u8(14), 1);
    EXPECT_EQ(reply.u8(15), 13);
    // The explicit length 8 keeps the four zero bytes in the expected string; without it the
    // literal would end after wybd and the comparison would fail.
    EXPECT_EQ(std::string(reply.bytes.begin() + 16, reply.bytes.begin() + 24), std::string("wybd\0\0\0\0", 8));

    reply = c->exchange(wire::simple(wire::Count, session));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.result(), 0u);
    EXPECT_EQ(reply.u8(14), 2);  // the emulated host has two controllers

    reply = c->exchange(wire::simple(wire::Probe, session));
    EXPECT_EQ(reply.status(), 0);

    wire::Command info;
    info.opcode = 0x28;
    info.dataLength = 84;
    // The 32-bit request goes to controller 1 and the 64-bit one to controller 0. Their names
    // differ, so a layout that lost the controller number would show up as the wrong name.
    info.controller = 1;
    reply = c->exchange(wire::command32(session, info));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.result(), 0u);
    EXPECT_EQ(nameOf(wire::firstArea(reply, 64)), "RX-4810SA");
    info.controller = 0;
    reply = c->exchange(wire::command64(session, info));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.result(), 0u);
    EXPECT_EQ(nameOf(wire::firstArea(reply, wire::kWideBlockSize)), "RX-6536RS");

    reply = c->exchange(wire::simple(wire::Logout, session));
    EXPECT_EQ(reply.status(), 0);
    EXPECT_TRUE(c->closedByPeer());
    EXPECT_TRUE(daemon->log().waitFor("User alice logged out.")) << daemon->log().all();
}

TEST_F(Session, AControllerThatDoesNotExistAnswersWithItsStatusWord) {
    start();
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    wire::Command info;
    info.dataLength = 84;
    // The emulated host has two controllers, so 7 names none.
    info.controller = 7;
    const wire::Message reply = c->exchange(wire::command32(c->session(), info));
    // The message itself was well formed and permitted, so its status is 0. The failure is told
    // only in the result word, of which the mask keeps the upper 16 bits.
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.result() & 0xFFFF0000u, 0x10000000u);  // the driver call failed
}

// Carol has readonly access, so this also shows that the walk counts as reading.
TEST_F(Session, AnEventWalkComesBackInThePayload) {
    start();
    auto c = client(accounts::kCarol, accounts::kCarolPassword);
    wire::Message request = wire::driverRequest(c->session(), 21, 0, 0x12345, 294);
    // The payload is filled with 0xEE first. The zeros expected below must then have been written
    // by the daemon and cannot be the request's own bytes coming back.
    std::fill(request.bytes.begin() + 56, request.bytes.end(), 0xEE);
    const wire::Message reply = c->exchange(request);
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.result(), 0u);
    // A handle that names no event reads as the end of the log.
    EXPECT_EQ(reply.requestValue(), 0xFFFFFFFFu);
    EXPECT_EQ(wire::firstArea(reply, 0), std::vector<std::uint8_t>(294, 0));
}

TEST_F(Session, AReadOnlyUserReadsButChangesNothing) {
    start();
    auto c = client();
    wire::Message reply = c->exchange(wire::login(accounts::kCarol, accounts::kCarolPassword));
    ASSERT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.u16(12), 1);
    const std::uint16_t session = reply.session();
    // Probe answers 0 for alice with full access in the first test, so status 5 here comes from
    // the access level and not from the message type.
    EXPECT_EQ(c->exchange(wire::simple(wire::Probe, session)).status(), 5);
    wire::Command read;
    read.opcode = 0x04;
    read.dataLength = 36;
    EXPECT_EQ(c->exchange(wire::command32(session, read)).status(), 0);
    // The same write is tried in both pointer layouts, because a check made for only one of them
    // would let a readonly user through the other.
    wire::Command write;
    write.opcode = 0x10010003;
    write.dataLength = 56;
    write.object = 0;
    EXPECT_EQ(c->exchange(wire::command32(session, write)).status(), 5);
    EXPECT_EQ(c->exchange(wire::command64(session, write)).status(), 5);
    // The session goes on after a refusal.
    EXPECT_EQ(c->exchange(wire::simple(wire::Identity, session)).status(), 0);
}

TEST_F(Session, TheEntryThatNamesTheUserGivesTheAccess) {
    struct Case {
        const char* what;
        const char* configuration;
        std::uint16_t access;
    };
    // Bob has no password entry of his own in these texts beyond the access rules, which are
    // searched users first, then groups in file order. In the third case nobodyhere does not list
    // him and is passed over, viewers does and gives readonly (1), and the full access of raidops
    // further down no longer counts.
    const Case cases[] = {
        {"a member of a configured group", "group raidops access full\n", 0},
        {"the user list before the groups", "user bob access readonly\ngroup raidops access full\n", 1},
        {"the first group that lists the user",
         "group nobodyhere access full\ngroup viewers access readonly\ngroup raidops access full\n", 1},
    };
    for (const Case& c : cases) {
        start(c.configuration);
        auto client = std::make_unique<WireClient>();
        ASSERT_TRUE(client->connect(daemon->port()));
        const wire::Message reply = client->exchange(wire::login(accounts::kBob, accounts::kBobPassword));
        ASSERT_EQ(reply.status(), 0) << c.what << "\n" << daemon->log().all();
        EXPECT_EQ(reply.u16(12), c.access) << c.what;
        client.reset();
        // The old daemon must be gone before the next start(), which would otherwise build the new
        // one while the old one still runs.
        daemon.reset();
    }
}

TEST_F(Session, AScrambledPasswordLogsIn) {
    start();
    // A seed whose masked value RANMAR takes.
    const std::uint16_t seed = 0x1234 ^ kScrambleSeedMask;
    // The mask is applied by XOR, so applying it again gives the number back: (0x1234 ^ mask) ^
    // mask is 0x1234, or 4660, which lies inside the generator's range.
    auto c = client();
    wire::Message reply = c->exchange(wire::loginScrambled(accounts::kAlice, accounts::kAlicePassword, seed));
    EXPECT_EQ(reply.status(), 0) << daemon->log().all();
}

TEST_F(Session, ASeedOutsideTheGeneratorsRangeFailsTheLoginOnly) {
    start();
    // RANMAR's second seed runs from 0 to 30081, so 30082 is the first value it refuses.
    const std::uint16_t seed = 30082 ^ kScrambleSeedMask;
    auto c = client();
    wire::Message reply = c->exchange(wire::loginScrambled(accounts::kAlice, accounts::kAlicePassword, seed));
    EXPECT_EQ(reply.status(), 5);
    EXPECT_EQ(reply.u16(14), 30082);  // the masked seed stands in its place
    EXPECT_TRUE(c->closedByPeer());
    // The temporary client lives for this one statement; the check is the login inside client().
    client(accounts::kAlice, accounts::kAlicePassword);  // the daemon serves on
}

TEST_F(Session, LoginsThatFail) {
    // The third limit is the pause after a failed login in milliseconds. Every case below pays it
    // once, so 20 keeps the loop short.
    start(kUsers, {1500, 800, 20});
    struct Case {
        std::string name, password;
        std::uint8_t encoding;
    };
    // Each entry spoils one thing about a login. The name made with length 6 keeps its trailing
    // zero, as does the last password. Compared as C strings both would equal the right ones, so
    // these cases need the lengths to be compared too.
    std::vector<Case> cases = {
        {accounts::kAlice, "wonder-lanD", 0},
        {accounts::kAlice, std::string(accounts::kAlicePassword) + "x", 0},
        {accounts::kAlice, "", 0},
        {accounts::kAlice, accounts::kAlicePassword, 1},  // an encoding nobody knows
        {"mallory", "anything", 0},                         // not configured
        {"", "", 0},
        {std::string("alice\0", 6), accounts::kAlicePassword, 0},
        {accounts::kAlice, std::string(accounts::kAlicePassword) + '\0', 0},
    };
    for (const char* name : accounts::kUnusable) cases.push_back({name, accounts::kUnusablePassword, 0});
    cases.push_back({"empty", "", 0});
    for (const Case& k : cases) {
        auto c = client();
        wire::Message request = wire::login(k.name, k.password);
        // Byte 18 carries the password encoding and is overwritten after the message is built, so
        // the password bytes stay as they were.
        request.set8(18, k.encoding);
        const wire::Message reply = c->exchange(request);
        // An empty reply has no status byte to read, so the test stops here before status() is
        // called.
        ASSERT_FALSE(reply.bytes.empty()) << k.name << " / " << k.password;
        EXPECT_EQ(reply.status(), 5) << k.name << " / " << k.password;
        EXPECT_TRUE(c->closedByPeer()) << k.name;
    }
}

TEST_F(Session, AFailedLoginIsLoggedWithControlCharactersReplaced) {
    start();
    auto c = client();
    // The newline and the escape character each become one question mark, which gives ev?il?. A
    // raw newline would let a client begin a log line of its own.
    EXPECT_EQ(c->exchange(wire::login("ev\nil\x1b", "x")).status(), 5);
    EXPECT_TRUE(daemon->log().waitFor("Login denied for user ev?il? from 127.0.0.1.")) << daemon->log().all();
}

TEST_F(Session, AFailedLoginCostsThePauseBeforeTheConnectionCloses) {
    // The other two limits are set to 10000, far above the pause of 1200, so they do not end the
    // connection before the pause does.
    start("user alice access full\n", {10000, 10000, 1200});
    auto c = client();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(c->exchange(wire::login(accounts::kAlice, "wrong")).status(), 5);
    EXPECT_TRUE(c->closedByPeer());
    // The bound is 100 ms below the configured pause, which leaves room for small timing
    // differences. Only a lower bound is checked, so a slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 1100ms);
}

TEST_F(Session, ALoginNameLongerThanAConfiguredNameFails) {
    const std::string longName(90, 'a');
    // The configured name is the first 80 characters of the 90 that the client sends. Matching
    // only a prefix or a shortened copy would take the two for the same user.
    start("user " + longName.substr(0, 80) + " access full\n");
    auto c = client();
    EXPECT_EQ(c->exchange(wire::login(longName, "x")).status(), 5);
}

TEST_F(Session, RequestsBeforeALoginHaveNoSession) {
    start();
    // The session id is the connection's descriptor; a new connection gets
    // the descriptor of the one before, so its id is known.
    std::uint16_t earlier = 0;
    {
        auto first = client(accounts::kAlice, accounts::kAlicePassword);
        earlier = first->session();
        first->exchange(wire::simple(wire::Logout, earlier));
        // Waiting for the close makes sure that the daemon has released the descriptor before the
        // next connection is accepted; otherwise that one could get a different number.
        EXPECT_TRUE(first->closedByPeer());
    }
    auto c = client();
    for (std::uint16_t type : {wire::Count, wire::Identity, wire::Probe, wire::Execute})
        EXPECT_EQ(c->exchange(wire::simple(type, earlier)).status(), 6) << type;
    wire::Command info;
    info.dataLength = 84;
    EXPECT_EQ(c->exchange(wire::command32(earlier, info)).status(), 6);
    // Now with a login, the same id is good.
    ASSERT_EQ(c->login(accounts::kAlice, accounts::kAlicePassword), 0);
    // The new connection did get the earlier id, so the refusals above were due to the missing
    // login and not to a wrong number.
    EXPECT_EQ(c->session(), earlier);
    EXPECT_EQ(c->exchange(wire::simple(wire::Identity, earlier)).status(), 0);
}

TEST_F(Session, AWrongSessionIdIsRefused) {
    start();
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    // The addition is done in int, so the cast brings it back to the 16 bits of the field.
    const auto wrong = static_cast<std::uint16_t>(c->session() + 1);
    EXPECT_EQ(c->exchange(wire::simple(wire::Count, wrong)).status(), 6);
    // A refused id does not end the session; the right one still works on the same connection.
    EXPECT_EQ(c->exchange(wire::simple(wire::Count, c->session())).status(), 0);
    // A logout with a wrong id is refused, and ends the session all the same.
    EXPECT_EQ(c->exchange(wire::simple(wire::Logout, wrong)).status(), 6);
    EXPECT_TRUE(c->closedByPeer());
    EXPECT_TRUE(daemon->log().waitFor("User alice logged out."));
}

TEST_F(Session, ABadMagicOrAnUnknownTypeLeavesTheSessionGoing) {
    start();
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    wire::Message bad = wire::simple(wire::Identity, c->session());
    // Bytes 2 and 3 hold the magic. The session id stays right, so status 3 can only come from the
    // magic.
    bad.set16(2, 0x4A56);
    wire::Message reply = c->exchange(bad);
    EXPECT_EQ(reply.status(), 3);
    // A served Identity request has 1 in this byte, as the first test shows.
    EXPECT_EQ(reply.u8(14), 0);  // nothing else was done
    for (std::uint16_t type : {4, 5, 8, 0xFFFF})
        EXPECT_EQ(c->exchange(wire::simple(type, c->session())).status(), 1) << type;
    EXPECT_EQ(c->exchange(wire::simple(wire::Identity, c->session())).status(), 0);
}

TEST_F(Session, MalformedExecuteMessagesEndOnlyTheirSession) {
    start();
    wire::Command info;
    info.dataLength = 84;
    // Each change breaks one field of an otherwise valid 32-bit request. The offset 40, for
    // example, lies inside the 56 bytes before the payload, and the length 100 is more than the 84
    // bytes of data area asked for.
    const std::vector<std::pair<const char*, std::function<void(wire::Message&)>>> cases = {
        {"unknown pointer width", [](wire::Message& m) { m.set8(24, 48); }},
        {"pointer field into the header", [](wire::Message& m) { m.set16(28, 40); }},
        {"header length past the end", [](wire::Message& m) { m.set16(44, 4000); }},
        {"data area past the end", [](wire::Message& m) { m.set16(26, 200); }},
        {"data length past its area", [](wire::Message& m) { m.set16(66, 100); }},
    };
    for (const auto& [what, change] : cases) {
        // Each case needs a new login because the malformed message closes its connection.
        auto c = client(accounts::kAlice, accounts::kAlicePassword);
        wire::Message m = wire::command32(c->session(), info);
        change(m);
        EXPECT_EQ(c->exchange(m).status(), 1) << what;
        EXPECT_TRUE(c->closedByPeer()) << what;
    }
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    // The same request without a change succeeds, so the refusals came from the changed fields and
    // the daemon outlived them.
    EXPECT_EQ(c->exchange(wire::command32(c->session(), info)).result(), 0u);
}

TEST_F(Session, AMessageShorterThanTheLeastEndsTheSession) {
    start();
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    wire::Message m = wire::simple(wire::Identity, c->session());
    // The length field now says 30, less than the 56 bytes that come before any payload.
    m.set16(0, 30);
    ASSERT_TRUE(c->send(m));
    std::vector<std::uint8_t> reply;
    // The reply is read by a fixed count and its status taken straight from byte 6, so the test
    // does not lean on the length the reply carries.
    ASSERT_TRUE(c->receiveBytes(57, reply));
    EXPECT_EQ(reply[6], 1);
    EXPECT_TRUE(c->closedByPeer());
}

TEST_F(Session, PipelinedRequestsAreAnsweredOneByOne) {
    start();
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    wire::Message identity = wire::simple(wire::Identity, c->session());
    // The Count request is given a size argument of its own, and each reply has the size of its
    // request, which helps to tell the two replies apart.
    wire::Message count = wire::simple(wire::Count, c->session(), 40);
    std::vector<std::uint8_t> both = identity.bytes;
    both.insert(both.end(), count.bytes.begin(), count.bytes.end());
    // Both requests go out in one call, so the daemon may find the second already in its receive
    // buffer while it reads the first. Reading past the end of the first message would damage the
    // second.
    ASSERT_TRUE(c->sendBytes(both.data(), both.size()));
    wire::Message first, second;
    ASSERT_TRUE(c->receive(first));
    ASSERT_TRUE(c->receive(second));
    EXPECT_EQ(first.bytes.size(), identity.bytes.size());
    EXPECT_EQ(first.u8(15), 13);
    EXPECT_EQ(second.bytes.size(), count.bytes.size());
    EXPECT_EQ(second.u8(14), 2);
}

TEST_F(Session, AMessageSentInPiecesIsPutTogether) {
    start();
    auto c = client(accounts::kAlice, accounts::kAlicePassword);
    wire::Command info;
    info.dataLength = 84;
    const wire::Message m = wire::command32(c->session(), info);
    // The first piece ends at byte 50, before the 56 bytes ahead of the payload are complete, so
    // the header itself arrives split. The sleep keeps the pieces from being merged into one read.
    for (std::size_t at = 0; at < m.bytes.size(); at += 50) {
        ASSERT_TRUE(c->sendBytes(m.bytes.data() + at, std::min<std::size_t>(50, m.bytes.size() - at)));
        std::this_thread::sleep_for(20ms);
    }
    wire::Message reply;
    ASSERT_TRUE(c->receive(reply));
    EXPECT_EQ(reply.result(), 0u);
}

TEST_F(Session, OneClientAtATime) {
    start();
    auto first = client(accounts::kAlice, accounts::kAlicePassword);
    // The connect succeeds although the daemon is busy, because the kernel completes the handshake
    // for connections that wait in the listen queue.
    auto second = client();
    // The second waits among the waiting connections while the first is served.
    ASSERT_TRUE(second->send(wire::login(accounts::kCarol, accounts::kCarolPassword)));
    wire::Message reply;
    // No reply within 300 ms is the expected result here; the login stays unread until the first
    // session ends.
    EXPECT_FALSE(second->receive(reply, 300));
    EXPECT_EQ(first->exchange(wire::simple(wire::Identity, first->session())).status(), 0);
    first->exchange(wire::simple(wire::Logout, first->session()));
    ASSERT_TRUE(second->receive(reply));
    EXPECT_EQ(reply.status(), 0);
}

TEST_F(Session, DescriptorZeroIsAConnectionLikeAnyOther) {
    start();
    // The daemon runs on a thread of this process and shares its descriptor table, so closing 0
    // here frees that number for its accept. The copy is kept to put the original back.
    const int saved = ::dup(0);
    ASSERT_GE(saved, 0);
    // The client's socket exists before descriptor 0 is freed, so the
    // daemon's accept is the next to take the lowest descriptor.
    WireClient c;
    ASSERT_TRUE(c.open());
    ::close(0);
    const bool connected = c.connectTo(daemon->port());
    const wire::Message reply = c.exchange(wire::login(accounts::kAlice, accounts::kAlicePassword));
    EXPECT_TRUE(connected);
    ASSERT_EQ(reply.status(), 0);
    // Zero is a valid session id here. Code that took 0 to mean no connection or no login would
    // fail the requests that follow.
    EXPECT_EQ(reply.session(), 0);
    EXPECT_EQ(c.exchange(wire::simple(wire::Identity, 0)).status(), 0);
    EXPECT_EQ(c.exchange(wire::simple(wire::Count, 0)).u8(14), 2);
    c.exchange(wire::simple(wire::Logout, 0));
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(daemon->log().waitFor("User alice logged out."));
    // dup2 closes whatever stands at descriptor 0, so it may run only after the daemon has closed
    // its connection there, which the checks above wait for.
    EXPECT_EQ(::dup2(saved, 0), 0);
    ::close(saved);
}

TEST_F(Session, ADeniedClientIsTurnedAway) {
    start("user alice access full\ndeny 127.0.0.*\n");
    auto c = client();
    // The TCP connect still succeeds and the daemon closes the connection afterwards, without a
    // message from the client.
    EXPECT_TRUE(c->closedByPeer());
    EXPECT_TRUE(daemon->log().waitFor("Connection attempt from '127.0.0.1' denied!")) << daemon->log().all();
}

TEST_F(Session, AnAllowedClientIsServed) {
    // The deny rule comes first and matches too, yet the later allow rule decides.
    start("user alice access full\ndeny *\nallow 127.0.0.1\n");
    client(accounts::kAlice, accounts::kAlicePassword);
    EXPECT_TRUE(daemon->log().waitFor("Client connection allowed by rule '127.0.0.1'"));
}

TEST_F(Session, APeerThatGoesAwayDoesNotTakeTheDaemonDown) {
    start();
    // Replies meet a closed or reset peer at various points; none of them
    // may cost more than that session.
    for (int i = 0; i < 5; ++i) {
        auto c = client(accounts::kAlice, accounts::kAlicePassword);
        const wire::Message identity = wire::simple(wire::Identity, c->session());
        std::vector<std::uint8_t> several;
        for (int n = 0; n < 4; ++n) several.insert(several.end(), identity.bytes.begin(), identity.bytes.end());
        ASSERT_TRUE(c->sendBytes(several.data(), several.size()));
        // The rounds 1 and 3 reset the connection, while 0, 2 and 4 close it. In every round four
        // requests are sent and no reply is read, so the daemon may still be answering when the
        // peer goes.
        if (i % 2)
            c->reset();
        else
            c->close();
    }
    // A new login after the five rounds shows that the daemon still accepts and serves.
    client(accounts::kAlice, accounts::kAlicePassword);
}

}  // namespace
