// The socket routines of the transport library, on the loopback interface.
#include "taskel.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A listener on a free loopback port.
class Loopback : public ::testing::Test {
protected:
    // Port 0 lets the kernel pick a free port, which getsockname then reads back, so parallel runs
    // do not collide. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(tcpip_init(), 0);
        ASSERT_EQ(tcpip_make_sockaddr(&server.address, "127.0.0.1", 0), 0);
        ASSERT_EQ(tcpip_open_server(&server), 0) << tcpip_get_error();
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ASSERT_EQ(::getsockname(server.socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        port = ntohs(bound.sin_port);
    }
    // Tests close some of these connections themselves and the library closes others on errors, so
    // only those still open are closed here, before the library's own clean-up.
    void TearDown() override {
        for (tcpip_connection* c : {&server, &client, &accepted})
            if (tcpip_is_open(c)) tcpip_close(c);
        tcpip_cleanup();
    }
    // One thread is enough: the kernel completes the connection from the listener's queue before
    // accept is called. A failed ASSERT leaves only this helper, not the test that called it.
    void connectPair() {
        sockaddr_in to{};
        ASSERT_EQ(tcpip_make_sockaddr(&to, "127.0.0.1", port), 0);
        ASSERT_EQ(tcpip_connect(&client, &to), 0) << tcpip_get_error();
        ASSERT_EQ(tcpip_accept(&server, &accepted), 0) << tcpip_get_error();
    }
    tcpip_connection server, client, accepted;
    std::uint16_t port = 0;
};

// The lower bound leaves a little room for timer rounding, the upper one for a busy machine.
TEST_F(Loopback, ListenTimesOutAfterTheGivenSeconds) {
    int count = 1;
    const auto start = Clock::now();
    EXPECT_EQ(tcpip_listen(&server, &count, 1), kListenTimeout);
    EXPECT_STREQ(tcpip_get_error(), "Listen: timeout");
    EXPECT_GE(secondsSince(start), 0.95);
    EXPECT_LT(secondsSince(start), 3.0);
}

TEST_F(Loopback, ListenReportsAWaitingClient) {
    sockaddr_in to{};
    ASSERT_EQ(tcpip_make_sockaddr(&to, "127.0.0.1", port), 0);
    ASSERT_EQ(tcpip_connect(&client, &to), 0);
    int count = 1;
    // An odd starting value shows that listen itself sets the flag. The count likewise goes in as
    // the number of records and comes back as the number that are ready.
    server.ready = 7;
    ASSERT_EQ(tcpip_listen(&server, &count, 5), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(server.ready, 1);
    ASSERT_EQ(tcpip_accept(&server, &accepted), 0);
    char dotted[32];
    ASSERT_EQ(tcpip_address_to_string(&accepted, dotted, sizeof dotted), 0);
    EXPECT_STREQ(dotted, "127.0.0.1");
}

// Three records go in and one is ready. An idle open record has its flag set to 0, while the
// record without a socket keeps its 9.
TEST_F(Loopback, ReadyFlagsTellWhichRecordIsReady) {
    connectPair();
    ASSERT_EQ(::send(client.socket, "x", 1, 0), 1);
    tcpip_connection records[3];
    records[0].socket = client.socket;    // nothing to read on the client's side
    records[1].socket = accepted.socket;  // the byte arrived here
    records[2].ready = 9;                 // closed: left alone
    int count = 3;
    ASSERT_EQ(tcpip_listen(records, &count, 5), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(records[0].ready, 0);
    EXPECT_EQ(records[1].ready, 1);
    EXPECT_EQ(records[2].ready, 9);
}

TEST_F(Loopback, ListenWithoutCountIsAnError) {
    EXPECT_EQ(tcpip_listen(&server, nullptr, 1), -1);
    EXPECT_STREQ(tcpip_get_error(), "tcpip_listen(): Invalid argument: pCount==NULL");
}

// A signal handler receives only the signal number, so the connection to cancel has to be reached
// through a global. It must be set before the timer is armed.
tcpip_connection* g_cancelTarget = nullptr;
// The cancel comes before the wake, so that the woken wait already finds the request. In the
// opposite order it could look, find nothing and go back to waiting.
void cancelHandler(int) {
    tcpip_cancel_listen(g_cancelTarget);
    tcpip_wake();
}
void wakeOnlyHandler(int) { tcpip_wake(); }

// The timer fires once, because its interval stays zero. The time goes into the microseconds field
// alone, which must stay below 1000000, so the argument has to be under 1000; 200 becomes 200000.
void armTimer(void (*handler)(int), int milliseconds) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // even a restarted wait must see the cancel
    ASSERT_EQ(::sigaction(SIGALRM, &action, nullptr), 0);
    itimerval timer{};
    timer.it_value.tv_usec = milliseconds * 1000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
}

TEST_F(Loopback, ASignalHandlerCancelsAnEndlessWait) {
    g_cancelTarget = &server;
    armTimer(cancelHandler, 200);
    int count = 1;
    const auto start = Clock::now();
    // A limit of -1 waits without end, so only the alarm after 200 ms can finish this call.
    EXPECT_EQ(tcpip_listen(&server, &count, -1), kListenCancelled);
    EXPECT_STREQ(tcpip_get_error(), "Listen: canceling listening");
    EXPECT_LT(secondsSince(start), 2.0);
    // Restores the default action so that this handler does not stay installed for later tests.
    std::signal(SIGALRM, SIG_DFL);
}

// The wake arrives after 100 ms, yet the wait must still last its full second: waking alone
// neither ends it nor counts as a cancel.
TEST_F(Loopback, AWakeWithoutCancelKeepsWaiting) {
    armTimer(wakeOnlyHandler, 100);
    int count = 1;
    const auto start = Clock::now();
    EXPECT_EQ(tcpip_listen(&server, &count, 1), kListenTimeout);
    EXPECT_GE(secondsSince(start), 0.95);
    std::signal(SIGALRM, SIG_DFL);
}

// No wait is running when the cancel is made, so the request has to be remembered. The result
// tells this apart from a timeout, which would come only after 5 seconds.
TEST_F(Loopback, AnEarlierCancelEndsTheNextWaitAtOnce) {
    tcpip_cancel(&server);
    int count = 1;
    EXPECT_EQ(tcpip_listen(&server, &count, 5), kListenCancelled);
    ASSERT_EQ(tcpip_create_tcp_socket(&client), 0);  // a new socket clears the flag
    EXPECT_EQ(client.cancel, 0);
}

TEST_F(Loopback, SendAndReceive) {
    connectPair();
    // The whole message is sent before anything is read, all in one thread. It must therefore fit
    // into the kernel's socket buffers, or a blocking send could wait for a reader that never
    // comes.
    const std::string message(100000, 'm');  // more than one send call may take
    std::size_t sent = 0;
    ASSERT_EQ(tcpip_send(&client, message.data(), message.size(), &sent), 0);
    EXPECT_EQ(sent, message.size());
    std::string got;
    char chunk[4096];
    // TCP keeps no message boundaries, so pieces are joined until the total is reached. With
    // chunks of 4096 bytes that takes at least 25 reads.
    while (got.size() < message.size()) {
        std::size_t received = 0;
        ASSERT_EQ(tcpip_receive(&accepted, chunk, sizeof chunk, &received), 0);
        ASSERT_LE(received, sizeof chunk);
        got.append(chunk, received);
    }
    EXPECT_EQ(got, message);
    // The starting value 99 proves that the call writes the 0 and does not just leave the variable
    // alone.
    std::size_t received = 99;
    EXPECT_EQ(tcpip_receive(&accepted, chunk, 0, &received), 0);  // size 0 reads nothing
    EXPECT_EQ(received, 0u);
}

// An orderly close by the peer gives 1, distinct from the -1 of an error. The library also gives
// up its own socket, which the -1 in the record shows.
TEST_F(Loopback, ReceiveFromAClosedPeerClosesTheConnection) {
    connectPair();
    ASSERT_EQ(tcpip_close(&client), 0);
    char byte;
    std::size_t received = 0;
    EXPECT_EQ(tcpip_receive(&accepted, &byte, 1, &received), 1);
    EXPECT_EQ(accepted.socket, -1);
    EXPECT_STREQ(tcpip_get_error(), "Connection has been closed by peer.");
}

// Writing to a connection that was reset raises SIGPIPE by default, which would end the whole test
// program. Reaching the checks below is therefore part of the test.
TEST_F(Loopback, SendToAGonePeerFailsWithoutKillingTheProcess) {
    connectPair();
    ASSERT_EQ(tcpip_close(&accepted), 0);
    const std::string message(1 << 20, 's');
    int result = 0;
    // The first send may still be accepted by the kernel; a later one meets the reset.
    for (int i = 0; i < 20 && result == 0; ++i) result = tcpip_send(&client, message.data(), message.size(), nullptr);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(client.socket, -1);
    EXPECT_STREQ(tcpip_get_error(), "Sending function returned an error. Socket has been closed.");
}

// The fixture's server still listens on this port, so the bind must fail. The record ends up
// without a socket, which leaves the test nothing to close.
TEST_F(Loopback, BindingAPortInUseNamesThePort) {
    tcpip_connection second;
    ASSERT_EQ(tcpip_make_sockaddr(&second.address, "127.0.0.1", port), 0);
    EXPECT_EQ(tcpip_open_server(&second), -1);
    EXPECT_EQ(tcpip_get_error(), "Cannot bind socket. Port " + std::to_string(port) + " already in use?");
    EXPECT_EQ(second.socket, -1);
}

TEST_F(Loopback, ConnectToAClosedPortNamesTheAddress) {
    // Reuses the number the kernel has just handed out, since a port that was free a moment ago is
    // unlikely to have another listener once the server is closed.
    const std::uint16_t closedPort = port;
    ASSERT_EQ(tcpip_close(&server), 0);
    sockaddr_in to{};
    ASSERT_EQ(tcpip_make_sockaddr(&to, "127.0.0.1", closedPort), 0);
    EXPECT_EQ(tcpip_connect(&client, &to), -1);
    EXPECT_STREQ(tcpip_get_error(), "Connection failed to '127.0.0.1'");
    EXPECT_EQ(client.socket, -1);
}

// Needs neither a connection nor a second thread: the kernel queues the datagram at the bound
// receiver until it is read.
TEST(Datagram, SendToDeliversOneDatagram) {
    tcpip_connection receiver, sender;
    ASSERT_EQ(tcpip_make_sockaddr(&receiver.address, "127.0.0.1", 0), 0);
    ASSERT_EQ(tcpip_create_udp_socket(&receiver), 0);
    ASSERT_EQ(tcpip_bind(&receiver), 0);
    sockaddr_in to{};
    socklen_t length = sizeof to;
    // Fills in the whole destination, both the loopback address and the port the kernel chose for
    // port 0.
    ASSERT_EQ(::getsockname(receiver.socket, reinterpret_cast<sockaddr*>(&to), &length), 0);
    ASSERT_EQ(tcpip_create_udp_socket(&sender), 0);
    std::size_t sent = 0;
    ASSERT_EQ(tcpip_sendto(&sender, &to, "trap", 4, &sent), 0);
    EXPECT_EQ(sent, 4u);
    char got[16];
    std::size_t received = 0;
    ASSERT_EQ(tcpip_receive(&receiver, got, sizeof got, &received), 0);
    EXPECT_EQ(std::string(got, received), "trap");
    // There is no fixture behind this test, so it closes its sockets itself.
    tcpip_close(&receiver);
    tcpip_close(&sender);
}

TEST(Addresses, MakeSockaddr) {
    sockaddr_in address{};
    ASSERT_EQ(tcpip_make_sockaddr(&address, nullptr, 11798), 0);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(address.sin_port, htons(11798));
    ASSERT_EQ(tcpip_make_sockaddr(&address, "10.1.2.3", 162), 0);
    EXPECT_EQ(address.sin_addr.s_addr, htonl(0x0A010203));
    EXPECT_EQ(tcpip_make_sockaddr(&address, "10.1.2.300", 162), -1);
    EXPECT_STREQ(tcpip_get_error(), "Unknown host '10.1.2.300'");
}

TEST(Addresses, AddressToStringIsCutToTheGivenSize) {
    tcpip_connection c;
    ASSERT_EQ(tcpip_make_sockaddr(&c.address, "192.168.100.200", 0), 0);
    char text[8];
    std::memset(text, '#', sizeof text);
    ASSERT_EQ(tcpip_address_to_string(&c, text, sizeof text), 0);
    EXPECT_STREQ(text, "192.168");
    EXPECT_EQ(tcpip_address_to_string(&c, text, 0), -1);
    EXPECT_STREQ(tcpip_get_error(), "Address resolution failed.");
}

// A dotted address may come back with whatever name the machine has for it, so the test asks only
// that some text is there. A host given by name keeps that name. The top-level domain "invalid" is
// reserved and has no hosts, which makes the failed look-up predictable.
TEST(Addresses, ResolveNumericAndNamedHosts) {
    tcpip_connection c;
    ASSERT_EQ(tcpip_resolve_host("127.0.0.1", &c), 0);
    EXPECT_EQ(c.address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(c.hostname[0], '\0');  // a name, or the address standing for itself

    tcpip_connection named;
    ASSERT_EQ(tcpip_resolve_host("localhost", &named), 0) << tcpip_get_error();
    EXPECT_EQ(named.address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_STREQ(named.hostname, "localhost");

    // A name that merely begins with a digit is looked up as a name.
    EXPECT_EQ(tcpip_resolve_host("1no-such-host.invalid", &c), -1);
    EXPECT_STREQ(tcpip_get_error(), "Unknown host '1no-such-host.invalid'");
    // Unlike tcpip_resolve_host, this function is expected to refuse text that is not a dotted
    // address.
    EXPECT_EQ(tcpip_resolve_address("not-dotted", &c), -1);
    EXPECT_STREQ(tcpip_get_error(), "Unknown host 'not-dotted'");
}

TEST(Addresses, AnAddressWithoutNameStandsForItself) {
    tcpip_connection c;
    // TEST-NET-1 has no name in any host database.
    ASSERT_EQ(tcpip_resolve_address("192.0.2.45", &c), 0);
    // When the reverse look-up finds nothing, the dotted text fills the name field and the call
    // still succeeds.
    EXPECT_STREQ(c.hostname, "192.0.2.45");
}

TEST(Addresses, HostNameIsCutToFit) {
    char whole[256];
    ASSERT_EQ(tcpip_gethostname(whole, sizeof whole), 0);
    // The machine's name needs at least two characters, or cutting it to one would show nothing.
    ASSERT_GT(std::strlen(whole), 1u);
    char cut[2];
    ASSERT_EQ(tcpip_gethostname(cut, sizeof cut), 0);
    EXPECT_EQ(cut[0], whole[0]);
    EXPECT_EQ(cut[1], '\0');
}

// Checks the record at fixed byte offsets. The first 11 characters are compared by count, so no
// terminator is needed behind them.
TEST(Identification, TaskelRecord) {
    std::size_t size = 0;
    const std::uint8_t* record = taskel_identification(&size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 11), "ZqWyKaPoBiN");
    EXPECT_EQ(record[17], 3);
    EXPECT_EQ(record[25], 1);
    EXPECT_EQ(record[24], 0);
    EXPECT_EQ(record[26], 8);
    EXPECT_EQ(record[27], 2);
    // Stored low byte first: 210 + 7 * 256 = 2002.
    EXPECT_EQ(record[28] | (record[29] << 8), 2002);
    EXPECT_STREQ(reinterpret_cast<const char*>(record + 65), "Taskel Library");
    // The size includes the terminator of the closing text: 65 + 15 = 80 bytes.
    EXPECT_EQ(size, 65u + sizeof "Taskel Library");
}

}  // namespace
