// The real wybd program on the emulated controller: a failing disk or an
// injected event becomes a trap at every target (UDP port 162 of a private
// network) and one run of the configured command, as its operator sees it.
#include "private_network.h"
#include "temp_dir.h"
#include "trap_decoder.h"
#include "trap_zor.h"
#include "wybd_process.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The enterprise OID that the disk-failure traps are checked against, as dotted text.
const std::string kEnterprise = "1.3.6.1.4.1.32473.1.2";

// Compares whole texts and ignores the priority. The tests use it to show that something was
// logged exactly so many times, not just at least once.
int count(const std::vector<SyslogLine>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const SyslogLine& l) { return l.text == text; }));
}

std::string describe(const std::vector<SyslogLine>& lines) {
    std::string all;
    for (const SyslogLine& l : lines) all += "<" + std::to_string(l.priority) + "> " + l.text + "\n";
    return all;
}

// One word for the shell that runs the control program.
std::string shellWord(const std::string& text) {
    // Inside single quotes the shell expands nothing, so only the quote itself needs care: it
    // closes the word, adds an escaped quote and opens the word again. The text it's becomes
    // 'it'\''s'.
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// A file that does not exist gives an empty list, so waitForLines can ask before the command has
// written anything.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps reading the daemon's log while a test waits for other things: the
// log socket holds only a few lines, and a daemon whose log is full waits.
class LogDrain {
public:
    // The catcher has no lock, so from here until stop() returns nobody else may use it. The
    // thread looks at the flag between calls of about one second, which is how long stop() may
    // take.
    explicit LogDrain(SyslogCatcher& catcher)
        : thread_([this, &catcher] {
              while (!stop_) catcher.readUntil("\n", 1);  // a text no log line has
          }) {}
    // A failed ASSERT leaves the test early. The thread must be joined even then, since destroying
    // a joinable std::thread ends the program.
    ~LogDrain() { stop(); }
    LogDrain(const LogDrain&) = delete;
    LogDrain& operator=(const LogDrain&) = delete;
    // After this the catcher is the caller's again.
    void stop() {
        // The tests call this before they read the log, and the destructor calls it again. The
        // joinable() check makes the second call do nothing.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    // Declared before the thread, because members are initialised in this order and the thread
    // reads the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class WybdEvents : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef RQDXEMU_TOOL
        GTEST_SKIP() << "the emulator's control program is not built";
#else
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: the configuration file must belong to root";
        const std::string reason = SyslogCatcher::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        // The network comes before the trap socket, which has to be opened inside it. start()
        // enters only a mount namespace, so the daemon is not moved to a network of its own.
        network = std::make_unique<PrivateNetwork>();
        if (!network->failure().empty()) GTEST_SKIP() << network->failure();
        traps = std::make_unique<DatagramCatcher>(kTrapPort);
        ASSERT_TRUE(traps->ok()) << "UDP port 162 in the private network";
        catcher = std::make_unique<SyslogCatcher>(dir);
        // The command runs as nobody: it must reach its output and the log.
        ::chmod(dir.path().c_str(), 0755);
        ::chmod(dir.file("dev/log").c_str(), 0666);
        // The mode given to mkdir is cut by the file mask, so the chmod that follows is what
        // really opens the folder to the command's user.
        outDir = dir.file("out");
        ::mkdir(outDir.c_str(), 0777);
        ::chmod(outDir.c_str(), 0777);
        // Must be set before the first call of tool(), which puts this path into its command line.
        stateFile = dir.file("state.json");
        ASSERT_EQ(tool("init --preset default"), 0);
        adoptOrphans();
#endif
    }
    // Runs after a failed ASSERT too, and before the members are destroyed, so no daemon outlives
    // the sockets and files it uses.
    void TearDown() override {
        for (pid_t left = findAdoptedDaemon(0); left > 0; left = findAdoptedDaemon(0)) stopDaemon(left, SIGKILL, 5);
    }
    // The arguments go to the shell unquoted, so that they split into words. A value with blanks
    // or quotes must pass through shellWord first.
    int tool(const std::string& arguments) {
#ifdef RQDXEMU_TOOL
        const std::string line =
            std::string("'") + RQDXEMU_TOOL + "' --state '" + stateFile + "' " + arguments + " >/dev/null 2>&1";
        const int status = std::system(line.c_str());
        // system() returns a wait status, not an exit status. A shell that a signal ended gives
        // -1, which no caller takes for success.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
        (void)arguments;
        return -1;
#endif
    }
    // Starts the daemon; its pid once it has started up.
    pid_t start(const std::string& configuration) {
        const std::string file = dir.write("wybd.conf", configuration, 0600);
        // An interval of one second keeps the waits short, and level 3 makes the daemon log the
        // lines that the tests count.
        const ProcessResult r = runWybd({"-f", file, "-i", "1", "-l", "3"}, {"RQDX_DRIVER=" + stateFile},
                                        [this] { return catcher->enterNamespace(); });
        EXPECT_EQ(r.status, 0) << r.err;
        const pid_t daemon = findAdoptedDaemon(5);
        // An ASSERT cannot be used in a function that returns a value, so the callers check the
        // pid themselves before they use it.
        EXPECT_GT(daemon, 0);
        // Waiting for this line keeps an event that a test causes next from coming before the
        // start-up. The lines stay in the catcher.
        catcher->readUntil("Startup.", 5);
        return daemon;
    }
    std::vector<DecodedTrap> receiveTraps(std::size_t n) {
        std::vector<DecodedTrap> got;
        while (got.size() < n) {
            // Each datagram gets a wait of its own. An empty result means that none came, and the
            // shorter list then fails the caller's size check.
            const std::string datagram = traps->receive(5000);
            if (datagram.empty()) break;
            DecodedTrap t;
            // An empty string means the datagram was decoded. One that was not is reported and
            // still added, so the count of datagrams stays right.
            EXPECT_EQ(decodeTrap(datagram, t), "");
            got.push_back(t);
        }
        return got;
    }
    // Waits until the file holds n lines.
    std::vector<std::string> waitForLines(const std::string& path, std::size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (readLines(path).size() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The file is read once more after the wait, so a caller that timed out sees what did
        // arrive.
        return readLines(path);
    }

    // Members are destroyed from the last to the first, so the two sockets go before the network
    // and the directory they belong to.
    TempDir dir;
    std::unique_ptr<PrivateNetwork> network;
    std::unique_ptr<DatagramCatcher> traps;
    std::unique_ptr<SyslogCatcher> catcher;
    std::string outDir, stateFile;
};

TEST_F(WybdEvents, AFailingDiskBecomesATrapAtEveryTargetAndOneRunOfTheCommand) {
    const std::string out = outDir + "/events";
    const pid_t daemon = start("target 127.0.0.1\ntarget 127.0.0.2\ncommunity wybd-test\nexecuteuser nobody\n"
                               "execute echo %C %N %S %E >> " + out + "\n");
    ASSERT_GT(daemon, 0);
    // Started only after start() has finished reading from the same catcher.
    LogDrain drain(*catcher);

    // Disk 0:1 belongs to the RAID-5 array drive 0: the array loses a member and enters its FAIL state.
    ASSERT_EQ(tool("fail-disk 0 0 1"), 0);
    const std::vector<DecodedTrap> got = receiveTraps(4);
    ASSERT_EQ(got.size(), 4u) << "two events, two targets";
    const std::string texts[] = {"Adapter 0, Array Drive 0: Logical Drive 1 failed",
                                 "Adapter 0, Array Drive 0: FAIL state entered"};
    // The expected order is event by event, not target by target: 13 to both targets, then 14 to
    // both. So i / 2 picks the text: 0 and 1 give the first, 2 and 3 the second.
    const long long numbers[] = {13, 13, 14, 14};
    for (std::size_t i = 0; i < got.size(); ++i) {
        const DecodedTrap& t = got[i];
        EXPECT_EQ(t.version, 0);
        EXPECT_EQ(t.community, "wybd-test");
        EXPECT_EQ(t.enterprise, kEnterprise);
        EXPECT_EQ(t.agent, "127.0.0.1");
        EXPECT_EQ(t.generic, 6);
        EXPECT_EQ(t.specific, 102) << "critical";
        // The trap carries wall-clock seconds, so it is compared with a tolerance of 30. The third
        // binding must repeat the same value exactly.
        EXPECT_NEAR(static_cast<double>(t.timestamp), static_cast<double>(std::time(nullptr)), 30.0);
        ASSERT_EQ(t.bindings.size(), 4u);
        EXPECT_EQ(t.bindings[0].integer, 0);
        EXPECT_EQ(t.bindings[1].integer, numbers[i]);
        EXPECT_EQ(t.bindings[2].integer, t.timestamp);
        EXPECT_EQ(t.bindings[3].text, texts[i / 2]);
    }
    const auto runs = waitForLines(out, 2);
    // The order of the two lines in the file is left open, while a multiset still notices a line
    // written twice.
    EXPECT_EQ(std::multiset<std::string>(runs.begin(), runs.end()),
              (std::multiset<std::string>{"0 13 critical " + texts[0], "0 14 critical " + texts[1]}));

    // An injected event: one trap per target, one more run.
    ASSERT_EQ(tool("inject event --controller 1 --number 55 --severity 2"), 0);
    const std::vector<DecodedTrap> injected = receiveTraps(2);
    ASSERT_EQ(injected.size(), 2u);
    for (const DecodedTrap& t : injected) {
        // The specific number follows the severity: 102 for the critical events above, 100 for
        // this one.
        EXPECT_EQ(t.specific, 100);
        ASSERT_EQ(t.bindings.size(), 4u);
        EXPECT_EQ(t.bindings[0].integer, 1);
        EXPECT_EQ(t.bindings[1].integer, 55);
        EXPECT_EQ(t.bindings[3].text, "Adapter 1: CPU temperature OK");
    }
    EXPECT_EQ(waitForLines(out, 3).size(), 3u);
    EXPECT_EQ(traps->receive(1500), "") << "nothing is sent twice";

    EXPECT_EQ(stopDaemon(daemon, SIGTERM, 10), 0);
    // The catcher must be handed back before this thread reads from it. Lines that the drain
    // collected are kept there, so the counts below include them.
    drain.stop();
    const auto lines = catcher->readUntil("Shutdown.", 5);
    EXPECT_EQ(count(lines, "Received event # 13"), 1) << describe(lines);
    EXPECT_EQ(count(lines, "Received event # 14"), 1);
    EXPECT_EQ(count(lines, "Received event # 55"), 1);
    // Three events, 13, 14 and 55, each sent once to each target.
    EXPECT_EQ(count(lines, "SNMP trap successfully sent to 127.0.0.1"), 3);
    EXPECT_EQ(count(lines, "SNMP trap successfully sent to 127.0.0.2"), 3);
    EXPECT_EQ(count(lines, "External command (user 'nobody') returned 0"), 3) << describe(lines);
    EXPECT_EQ(count(lines, "WARNING: External command line will be executed with super user rights. Are you sure??"),
              0);
    EXPECT_EQ(readLines(out).size(), 3u) << "one run per event";
}

TEST_F(WybdEvents, AHostileEventTextStaysOneWord) {
    const std::string out = outDir + "/text";
    // No executeuser is given, which is what brings the warning checked at the end. The doubled
    // percent signs reach printf as single ones, so the format is '%s|%s\n' with the event text
    // and the host as two words.
    const pid_t daemon = start("execute printf '%%s|%%s\\n' %E %H >> " + out + "\n");
    ASSERT_GT(daemon, 0);
    LogDrain drain(*catcher);
    // Holds a quote that would close a quoted word, a second command and both forms of command
    // substitution. If the shell read any of it, the output would change or the file PWNED would
    // appear.
    const std::string hostile = "'; touch " + outDir + "/PWNED; echo '$(id)`id`";
    // Quoted for the test's own shell too, so that the text reaches the emulator unchanged.
    ASSERT_EQ(tool("inject event --text " + shellWord(hostile)), 0);
    const auto runs = waitForLines(out, 1);
    // Zero-filled and read with one byte less than its size, so the name is terminated even if it
    // is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(runs, (std::vector<std::string>{"Adapter 0, " + hostile + "|" + host}));
    EXPECT_FALSE(std::ifstream(outDir + "/PWNED").good());
    EXPECT_EQ(traps->receive(300), "") << "no target, no trap";
    EXPECT_EQ(stopDaemon(daemon, SIGTERM, 10), 0);
    drain.stop();
    const auto lines = catcher->readUntil("Shutdown.", 5);
    EXPECT_EQ(count(lines, "WARNING: External command line will be executed with super user rights. Are you sure??"),
              1)
        << describe(lines);
}

}  // namespace
