// SNMPv1 traps: the message byte for byte, its edge cases, sending to every
// target, and a real SNMP manager (Debian's snmptrapd) reading what is sent.
#include "event_poll.h"
#include "event_records.h"
#include "log_sink.h"
#include "private_network.h"
#include "temp_dir.h"
#include "trap_decoder.h"
#include "trap_zor.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The top bit of its four bytes is clear, so it is encoded as an INTEGER without a leading zero.
constexpr std::uint32_t kNow = 1600000000;  // 0x5F5E1000
const std::string kEnterprise = "1.3.6.1.4.1.32473.1.2";

// Owns one taskel_buffer from init to free. Copying is off because two owners would free the same
// data.
class Message {
public:
    Message() { buffer_init(&buffer, kTrapMessageStart); }
    ~Message() { buffer_free(&buffer); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    // The length comes from used, because the message contains zero bytes.
    std::string text() const { return std::string(reinterpret_cast<const char*>(buffer.data), buffer.used); }
    taskel_buffer buffer;
};

// A trap of the event as the daemon would send it, from agent 10.1.2.3.
snmp_trap trapOf(const krxEventRecord& event, const std::string& text) {
    // trap_setup takes the agent from what trap_init found. This fixture does not call trap_init,
    // so the agent is filled in afterwards; without it the encoding would fail. The checks in
    // these helpers are EXPECT, since ASSERT cannot be used in a function that returns a value.
    snmp_trap trap;
    EXPECT_EQ(trap_setup(&trap, event, text.c_str(), kNow), 0);
    le::putText(trap.agent, 0, sizeof trap.agent, "10.1.2.3");
    return trap;
}

std::string encode(const snmp_trap& trap) {
    Message m;
    EXPECT_EQ(trap_encode(trap, &m.buffer), 0);
    return m.text();
}

DecodedTrap decode(const std::string& bytes) {
    DecodedTrap decoded;
    const std::string problem = decodeTrap(bytes, decoded);
    EXPECT_EQ(problem, "");
    return decoded;
}

// The community, log level, event text and targets are globals of the daemon, so each test sets
// what it needs and TearDown puts the defaults back.
class Trap : public ::testing::Test {
protected:
    void SetUp() override { le::putText(strCommunity, 0, sizeof strCommunity, "public"); }
    void TearDown() override {
        cnffile_reset();
        iLogLevel = kDefaultLogLevel;
        strEventMsg[0] = '\0';
        trap_cleanup();
    }
};

// The lengths add up from the inside. The 22 text bytes and the other 120 of the PDU make 142
// (0x8E). With 3 bytes of version, 8 of community and 3 of PDU header the message is 156 (0x9C),
// and its own 4-byte header brings the array to 160. A change to any field's size has to be
// carried through every length around it.
TEST_F(Trap, TheWholeMessageByteForByte) {
    const snmp_trap trap = trapOf(controllerEventRecord(1, 37, krxSeverityInformation), "Adapter 1, disk failed");
    const Bytes golden = {
        0x30, 0x82, 0x00, 0x9C, 0x02, 0x01, 0x00, 0x04, 0x06, 0x70, 0x75, 0x62, 0x6C, 0x69, 0x63, 0xA4,
        0x81, 0x8E, 0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x40, 0x04,
        0x0A, 0x01, 0x02, 0x03, 0x02, 0x01, 0x06, 0x02, 0x01, 0x64, 0x43, 0x04, 0x5F, 0x5E, 0x10, 0x00,
        0x30, 0x82, 0x00, 0x6C, 0x30, 0x82, 0x00, 0x11, 0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81,
        0xFD, 0x59, 0x01, 0x02, 0x0A, 0x01, 0x02, 0x01, 0x01, 0x30, 0x82, 0x00, 0x11, 0x06, 0x0C, 0x2B,
        0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x0A, 0x02, 0x02, 0x01, 0x25, 0x30, 0x82,
        0x00, 0x14, 0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x0A, 0x03,
        0x02, 0x04, 0x5F, 0x5E, 0x10, 0x00, 0x30, 0x82, 0x00, 0x26, 0x06, 0x0C, 0x2B, 0x06, 0x01, 0x04,
        0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x0A, 0x04, 0x04, 0x16, 0x41, 0x64, 0x61, 0x70, 0x74, 0x65,
        0x72, 0x20, 0x31, 0x2C, 0x20, 0x64, 0x69, 0x73, 0x6B, 0x20, 0x66, 0x61, 0x69, 0x6C, 0x65, 0x64,
    };
    const std::string bytes = encode(trap);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), golden);
}

// Checks the same message by meaning. Event number 513 is 0x0201 and so needs a two-byte INTEGER,
// unlike the 37 of the byte-for-byte test.
TEST_F(Trap, EveryFieldAsARecordCarriesIt) {
    le::putText(strCommunity, 0, sizeof strCommunity, "wybd-ops");
    const DecodedTrap t = decode(encode(trapOf(controllerEventRecord(3, 513, krxSeverityCritical), "Adapter 3")));
    EXPECT_EQ(t.version, 0);
    EXPECT_EQ(t.community, "wybd-ops");
    EXPECT_EQ(t.enterprise, kEnterprise);
    EXPECT_EQ(t.agent, "10.1.2.3");
    EXPECT_EQ(t.generic, 6);
    EXPECT_EQ(t.specific, 102);
    EXPECT_EQ(t.timestamp, kNow);
    EXPECT_EQ(t.messageLength.size(), 3u) << "the message always has the long form";
    ASSERT_EQ(t.bindings.size(), 4u);
    const std::string names[] = {".10.1", ".10.2", ".10.3", ".10.4"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t.bindings[i].name, kEnterprise + names[i]);
    EXPECT_EQ(t.bindings[0].integer, 3);
    EXPECT_EQ(t.bindings[1].integer, 513);
    EXPECT_EQ(t.bindings[2].integer, kNow);
    EXPECT_EQ(t.bindings[3].type, 0x04);
    EXPECT_EQ(t.bindings[3].text, "Adapter 3");
}

TEST_F(Trap, SeverityGivesTheSpecificTrap) {
    const struct {
        // Severity 0 gives 102, 1 gives 101 and 2 gives 100. Values outside these, up to the
        // largest, fall back to 101.
        std::uint32_t severity;
        long long specific;
    } cases[] = {{0, 102}, {1, 101}, {2, 100}, {3, 101}, {7, 101}, {0xFFFFFFFF, 101}};
    for (const auto& c : cases)
        EXPECT_EQ(decode(encode(trapOf(controllerEventRecord(0, 1, c.severity), "x"))).specific, c.specific)
            << c.severity;
}

// The encoder leaves the one-byte form one step before the encoding rules require it: 126 is sent
// as 04 7E, but 127 as 04 82 00 7F and 256 as 04 82 01 00.
TEST_F(Trap, TextLengthByteUpTo126ThenTheLongForm) {
    for (std::size_t n : {126u, 127u, 256u}) {
        const std::string text(n, 't');
        const std::string bytes = encode(trapOf(controllerEventRecord(0, 1, 1), text));
        // The text is the last element; its header stands right before it.
        const Bytes header = n <= 126 ? Bytes{0x04, static_cast<std::uint8_t>(n)}
                                      : Bytes{0x04, 0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        ASSERT_GT(bytes.size(), n + header.size());
        // Counting back from the end avoids depending on the sizes of the fields before the text.
        const std::size_t at = bytes.size() - n - header.size();
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(at), bytes.end() - static_cast<long>(n)), header) << n;
        EXPECT_EQ(decode(bytes).bindings.at(3).text, text);
    }
}

TEST_F(Trap, PduLengthOf254InTheShortFormAnd255InTheLong) {
    // The PDU's contents are 120 bytes besides a text of up to 126, 122 besides a longer one.
    const struct {
        std::size_t textLength;
        // A text of 132 gives 122 + 132 = 254, sent as 81 FE; one more gives 255 and 82 00 FF.
        // With no text the 120 bytes are still sent as 81 78, though a single byte could hold
        // them. A text of 126 has the smaller header: 120 + 126 = 246, or F6.
        Bytes pduLength;
    } cases[] = {{132, {0x81, 0xFE}}, {133, {0x82, 0x00, 0xFF}}, {0, {0x81, 0x78}}, {126, {0x81, 0xF6}}};
    for (const auto& c : cases) {
        const DecodedTrap t = decode(encode(trapOf(controllerEventRecord(1, 37, 2), std::string(c.textLength, 'p'))));
        EXPECT_EQ(t.pduLength, c.pduLength) << c.textLength;
        EXPECT_EQ(t.bindings.at(3).text.size(), c.textLength);
    }
}

// 256 is the last length accepted. The same trap is set up again after each refusal, and a null
// text counts as an empty one.
TEST_F(Trap, ATextOver256CharactersFailsTheSetUp) {
    snmp_trap trap;
    const krxEventRecord event = controllerEventRecord(0, 1, 1);
    EXPECT_EQ(trap_setup(&trap, event, std::string(256, 'a').c_str(), kNow), 0);
    EXPECT_EQ(trap.bindings[3].textLength, 256u);
    EXPECT_EQ(trap_setup(&trap, event, std::string(257, 'a').c_str(), kNow), kTrapTextTooLong);
    EXPECT_EQ(trap_setup(&trap, event, std::string(5000, 'a').c_str(), kNow), kTrapTextTooLong);
    EXPECT_EQ(trap_setup(&trap, event, nullptr, kNow), 0);
    EXPECT_EQ(trap.bindings[3].textLength, 0u);
}

// The agent must be a dotted address: an empty one and a host name fail alike. trap_send_to gets a
// valid target here, so the error can only come from the agent.
TEST_F(Trap, AMissingAgentAddressFailsTheSend) {
    snmp_trap trap;
    ASSERT_EQ(trap_setup(&trap, controllerEventRecord(0, 1, 1), "x", kNow), 0);
    EXPECT_EQ(trap.agent[0], '\0') << "no trap_init: no agent address";
    Message m;
    EXPECT_EQ(trap_encode(trap, &m.buffer), kTrapNoAgentAddress);
    EXPECT_EQ(trap_send_to("127.0.0.1", 9, trap), kTrapNoAgentAddress);
    le::putText(trap.agent, 0, sizeof trap.agent, "vm.example");
    EXPECT_EQ(trap_encode(trap, &m.buffer), kTrapNoAgentAddress);
}

TEST_F(Trap, ATargetThatIsNoAddressFails) {
    const snmp_trap trap = trapOf(controllerEventRecord(0, 1, 1), "x");
    EXPECT_EQ(trap_send_to("not-an-address", kTrapPort, trap), kTrapBadTarget);
    EXPECT_EQ(trap_send_to(nullptr, kTrapPort, trap), kTrapBadTarget);
}

TEST_F(Trap, InitKeepsTheHostsAddress) {
    CapturedLog log;
    // The first log line is read only if there is one, so a failure without a log line does not
    // index an empty vector.
    ASSERT_EQ(trap_init(), 0) << (log.lines.empty() ? "" : log.lines[0].text);
    in_addr address{};
    // inet_pton returns 1 only for a well-formed dotted address, so the test holds whatever
    // address the machine has.
    EXPECT_EQ(::inet_pton(AF_INET, trap_agent_address(), &address), 1) << trap_agent_address();
    EXPECT_TRUE(log.lines.empty());
    trap_cleanup();
    EXPECT_STREQ(trap_agent_address(), "");
}

TEST_F(Trap, AHostNameThatDoesNotResolveFailsInit) {
    // The host name is changed in a private UTS namespace, which leaves the machine's own name
    // alone. Where such a namespace cannot be made, the test is skipped.
    PrivateNamespace uts(CLONE_NEWUTS, "uts");
    if (!uts.failure().empty()) GTEST_SKIP() << uts.failure();
    // The .invalid domain is reserved and does not resolve.
    const char name[] = "no-such-host.invalid";
    // sethostname takes a length without the terminator, hence the minus one.
    ASSERT_EQ(::sethostname(name, sizeof name - 1), 0);
    CapturedLog log;
    EXPECT_NE(trap_init(), 0);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                             {LOG_ERR, "Could not resolve local IP address of 'no-such-host.invalid'. No SNMP trap "
                                       "generation possible."}}));
    EXPECT_STREQ(trap_agent_address(), "");
}

// ---- sending to the targets, on port 162 of a private network -------------

void addTargets(const std::vector<std::string>& addresses) {
    // end points at the pointer to fill next, first the list's head and then each entry's next, so
    // the order of the addresses is kept without a special case for the first. A second call would
    // start at the head again and replace the list.
    target_entry** end = &pTargetList;
    for (const std::string& a : addresses) {
        *end = new target_entry;
        le::putText((*end)->address, 0, sizeof (*end)->address, a.c_str());
        end = &(*end)->next;
    }
    bTraps = 1;
}

// Sends to the fixed trap port and catches the datagrams on the same port. The network is a member
// and so exists before SetUp opens the catcher. The catcher is declared after it and is closed
// first.
class TrapTargets : public Trap {
protected:
    void SetUp() override {
        Trap::SetUp();
        // Skipping in SetUp also skips the test's body, so no test runs with a null catcher.
        if (!network.failure().empty()) GTEST_SKIP() << network.failure();
        catcher = std::make_unique<DatagramCatcher>(kTrapPort);
        ASSERT_TRUE(catcher->ok());
        ASSERT_EQ(trap_init(), 0);
        iLogLevel = 2;
    }
    // trap_send's duration in milliseconds.
    long sendTimed(const krxEventRecord& event) {
        const auto start = Clock::now();
        // The result is 0 even when a target fails, as with "bogus" below; failures of single
        // targets show in the log.
        EXPECT_EQ(trap_send(event), 0);
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
    PrivateNetwork network;
    std::unique_ptr<DatagramCatcher> catcher;
};

TEST_F(TrapTargets, OneDatagramPerTargetWithPausesBetween) {
    addTargets({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    le::putText(strEventMsg, 0, sizeof strEventMsg, "Adapter 2, Array Drive 4: FAIL state entered");
    CapturedLog log;
    const long took = sendTimed(controllerEventRecord(2, 14, krxSeverityCritical));
    // Pauses fall between targets only: three targets give two pauses, 100 ms. The upper limit
    // leaves 500 ms for a slow machine.
    EXPECT_GE(took, 2 * kTrapTargetPauseMs) << "two pauses of 50 ms for three targets";
    EXPECT_LT(took, 2 * kTrapTargetPauseMs + 500);
    for (int i = 0; i < 3; ++i) {
        const DecodedTrap t = decode(catcher->receive(1000));
        EXPECT_EQ(t.agent, trap_agent_address());
        EXPECT_EQ(t.specific, 102);
        ASSERT_EQ(t.bindings.size(), 4u);
        EXPECT_EQ(t.bindings[0].integer, 2);
        EXPECT_EQ(t.bindings[1].integer, 14);
        EXPECT_EQ(t.bindings[3].text, "Adapter 2, Array Drive 4: FAIL state entered");
    }
    // An empty result means that nothing more arrived within the 100 ms.
    EXPECT_EQ(catcher->receive(100), "") << "one datagram per target";
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "SNMP trap successfully sent to 127.0.0.1"},
                                                  {LOG_INFO, "SNMP trap successfully sent to 127.0.0.2"},
                                                  {LOG_INFO, "SNMP trap successfully sent to 127.0.0.3"}}));
}

TEST_F(TrapTargets, OneTargetWithoutPause) {
    addTargets({"127.0.0.1"});
    // Less than one pause in all shows that none follows the last target.
    EXPECT_LT(sendTimed(controllerEventRecord(0, 1, 1)), kTrapTargetPauseMs);
    EXPECT_NE(catcher->receive(1000), "");
}

// The bad target stands first, so the datagram proves that sending went on after the error.
TEST_F(TrapTargets, AFailingTargetDoesNotStopTheOthers) {
    addTargets({"bogus", "127.0.0.1"});
    CapturedLog log;
    sendTimed(controllerEventRecord(0, 1, 1));
    EXPECT_NE(catcher->receive(1000), "");
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_ERR, "Error: sending SNMP trap to bogus failed: 6"},
                                                  {LOG_INFO, "SNMP trap successfully sent to 127.0.0.1"}}));
}

// ---- a real SNMP manager --------------------------------------------------

constexpr const char kSnmptrapd[] = "/usr/sbin/snmptrapd";

// Binding to port 0 lets the kernel pick a port, which getsockname then reads back. The socket is
// closed before returning so that snmptrapd can bind that port. 0 means that no port was found.
std::uint16_t freeUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(s);
    return port;
}

// A file that does not exist yet gives an empty string, so waitForLine can poll before snmptrapd
// has created its log.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Debian's trap receiver on a loopback port, logging one line per trap.
class Snmptrapd {
public:
    explicit Snmptrapd(const TempDir& dir) : log_(dir.file("traps.log")) {
        port_ = freeUdpPort();
        // Without this setting snmptrapd drops traps from communities it has not been told to
        // accept.
        const std::string conf = dir.write("snmptrapd.conf", "disableAuthorization yes\n");
        const std::string persist = dir.file("persist");
        const std::string listen = "udp:127.0.0.1:" + std::to_string(port_);
        // The strings are built before the fork, leaving the child only the redirections, the
        // environment and exec. With -f the program stays in the foreground, so pid_ is the
        // process to stop. No MIBs are loaded and -On prints numeric names, which keeps the output
        // independent of the machine.
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setenv("SNMP_PERSISTENT_DIR", persist.c_str(), 1);
            ::setenv("MIBS", "", 1);
            ::execl(kSnmptrapd, kSnmptrapd, "-f", "-Lf", log_.c_str(), "-C", "-c", conf.c_str(), "-m", "", "-M",
                    "/nonexistent", "-On", "-n", "-X", "-F",
                    "TRAP version=%s community=%u enterprise=%N agent=%a generic=%w specific=%q time=%T "
                    "bindings=%v\n",
                    listen.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Snmptrapd() {
        // If the fork failed, pid_ is -1, and kill with -1 would signal every process it may
        // reach.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Snmptrapd(const Snmptrapd&) = delete;
    Snmptrapd& operator=(const Snmptrapd&) = delete;

    // Traps sent before snmptrapd listens would be lost, so tests wait for its banner first. If it
    // never starts, this returns false after the full wait.
    bool waitUntilReady() { return !waitForLine("NET-SNMP version").empty(); }
    // The first line of the log that begins with the text, or empty after 10 seconds.
    std::string waitForLine(const std::string& start) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // The whole file is read again every 20 ms, at least once, and the first matching line
        // wins. One receiver therefore serves one trap per test.
        do {
            std::istringstream lines(readFile(log_));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind(start, 0) == 0) return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < deadline);
        return "";
    }
    std::uint16_t port() const { return port_; }

private:
    std::string log_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// An independent decoder checks the fields, so an error shared by the daemon's encoder and the
// tests' own reader would still show.
TEST_F(Trap, SnmptrapdDecodesEveryField) {
    if (::access(kSnmptrapd, X_OK) != 0) GTEST_SKIP() << "snmptrapd is not installed (scripts/install-deps)";
    TempDir dir;
    Snmptrapd manager(dir);
    ASSERT_NE(manager.port(), 0);
    ASSERT_TRUE(manager.waitUntilReady()) << "snmptrapd did not start";

    le::putText(strCommunity, 0, sizeof strCommunity, "wybd-ops");
    // Quotes and a backslash have to survive the trip; snmptrapd prints each with a backslash
    // before it, as the expected line shows.
    const std::string text = "Adapter 12, Array Drive 3: \"quoted\" it's 127 \\ 128";
    snmp_trap trap = trapOf(controllerEventRecord(12, 300, krxSeverityWarning), text);
    // An agent other than the loopback sender shows that the printed address comes from the PDU.
    le::putText(trap.agent, 0, sizeof trap.agent, "192.0.2.7");
    ASSERT_EQ(trap_send_to("127.0.0.1", manager.port(), trap), 0);

    const std::string e = "." + kEnterprise;
    EXPECT_EQ(manager.waitForLine("TRAP "),
              "TRAP version=0 community=wybd-ops enterprise=" + e + " agent=192.0.2.7 generic=6 specific=.101 time=" +
                  std::to_string(kNow) + " bindings=" + e + ".10.1 = INTEGER: 12\t" + e + ".10.2 = INTEGER: 300\t" + e +
                  ".10.3 = INTEGER: " + std::to_string(kNow) + "\t" + e +
                  ".10.4 = STRING: \"Adapter 12, Array Drive 3: \\\"quoted\\\" it's 127 \\\\ 128\"");
}

TEST_F(Trap, SnmptrapdReadsTheLongForms) {
    if (::access(kSnmptrapd, X_OK) != 0) GTEST_SKIP() << "snmptrapd is not installed (scripts/install-deps)";
    TempDir dir;
    Snmptrapd manager(dir);
    ASSERT_TRUE(manager.waitUntilReady()) << "snmptrapd did not start";
    // 255 bytes: the PDU and the text both in the long form.
    const std::string text(255, 'L');
    // The PDU is 122 + 255 = 377 bytes (0x0179), so both bytes of its length are in use, while the
    // text is announced as 82 00 FF.
    ASSERT_EQ(trap_send_to("127.0.0.1", manager.port(), trapOf(controllerEventRecord(0, 1, 2), text)), 0);
    const std::string line = manager.waitForLine("TRAP ");
    // The space after 100 keeps a longer number with the same start from matching.
    EXPECT_NE(line.find("specific=.100 "), std::string::npos) << line;
    EXPECT_NE(line.find(".10.4 = STRING: \"" + text + "\""), std::string::npos) << line;
}

}  // namespace
