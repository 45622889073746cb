// The real wybd program, started the way an operator starts it, on the
// emulated controller in a temporary directory.
#include "temp_dir.h"
#include "wybd_process.h"

#include <grp.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Facility and severity travel in one number, as in the datagram's <PRI> field: LOG_DAEMON is 24
// and LOG_INFO is 6, so this is 30. The error priority below is 24 + 3 = 27.
constexpr int kDaemonInfo = LOG_DAEMON | LOG_INFO;
constexpr int kDaemonError = LOG_DAEMON | LOG_ERR;

// The whole text and the priority must both match, so a right message logged at the wrong severity
// counts as absent. Ident and pid are not compared.
bool hasLine(const std::vector<SyslogLine>& lines, int priority, const std::string& text) {
    for (const SyslogLine& l : lines)
        if (l.priority == priority && l.text == text) return true;
    return false;
}

// Turns the collected log into the message of a failed check, for example "<30> wybd: Startup." on
// a line of its own.
std::string describe(const std::vector<SyslogLine>& lines) {
    std::string all;
    for (const SyslogLine& l : lines) all += "<" + std::to_string(l.priority) + "> " + l.ident + ": " + l.text + "\n";
    return all;
}

class Wybd : public ::testing::Test {
protected:
    // GTEST_SKIP returns from this function only, so a derived SetUp that calls it must look at
    // IsSkipped() itself. Orphans have to be adopted before a test starts wybd: the kernel picks
    // the new parent at the moment the old one ends.
    void SetUp() override {
        // The daemon refuses a configuration file that root does not own.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: the configuration file must belong to root";
        adoptOrphans();
    }
    // With 0 seconds each search is a single pass over /proc. stopDaemon also reaps what it kills,
    // so the next pass no longer finds that pid and the loop comes to an end with -1.
    void TearDown() override {
        // A daemon a failed test left behind, or one that ended unwaited for.
        for (pid_t left = findAdoptedDaemon(0); left > 0; left = findAdoptedDaemon(0)) stopDaemon(left, SIGKILL, 5);
    }
    // The default mode 0600, with root as the owner, is what lets a test get past the file checks
    // to the thing it is about.
    std::string config(const std::string& contents, unsigned mode = 0600) {
        return dir.write("wybd.conf", contents, mode);
    }
    std::string parseError(const std::string& path, int line, const std::string& text) {
        return "wybd: Parse error in '" + path + "', line " + std::to_string(line) + ": " + text + ". Aborting.\n";
    }
    // An emulator state from a preset; empty when the control program is not built.
    std::string state(const std::string& preset) {
#ifdef RQDXEMU_TOOL
        // Named after the preset, so "single" gives single.json in the test's own directory.
        const std::string file = dir.file(preset + ".json");
        const std::string command =
            std::string(RQDXEMU_TOOL) + " --state " + file + " init --preset " + preset + " >/dev/null";
        // A failed command gives the same empty result as a tool that was not built, and the
        // callers skip their test on it. Only standard output is discarded, so the tool's own
        // error message stays visible.
        if (std::system(command.c_str()) != 0) return "";
        return file;
#else
        (void)preset;
        return "";
#endif
    }
    // Being a member of the base class, the directory is destroyed after the members of a derived
    // fixture, such as the log catcher that lives inside it.
    TempDir dir;
};

TEST_F(Wybd, AParseErrorStopsItBeforeTheFork) {
    // The first line is valid, which proves that the line number in the message is counted and not
    // fixed.
    const std::string path = config("user alice access full\nbogus line\n");
    const ProcessResult r = runWybd({"-f", path}, {});
    EXPECT_EQ(r.status, 1);
    // The whole of standard error is compared, so a second message or a usage text would fail the
    // test.
    EXPECT_EQ(r.err, parseError(path, 2, "Invalid keyword 'bogus'"));
    EXPECT_EQ(r.out, "");
}

TEST_F(Wybd, AConfigurationOthersMayChangeIsRefused) {
    const std::string path = config("user alice access full\n", 0666);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);  // past the file mask
    ProcessResult r = runWybd({"-f", path}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, parseError(path, 0, "File '" + path + "' is writable by group or others"));
    // The mode is put right again before the owner is changed, so that ownership is the only thing
    // left to complain about in the second run.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    r = runWybd({"-f", path}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, parseError(path, 0, "File '" + path + "' is not owned by root"));
}

TEST_F(Wybd, NothingToDo) {
    // Both lines parse, but neither configures a user, group, trap target or command, so this gets
    // past the parser and ends at the later check.
    const std::string path = config("community private\nallow *\n");
    const ProcessResult r = runWybd({"-f", path}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\nwybd: No users, groups, SNMP trap targets or external commands are configured\n      in " + path +
                         ". wybd exits, because there is nothing to do.\n      Please edit " + path +
                         " to make it work.\n");
}

TEST_F(Wybd, OptionErrorsEndWithStatusOne) {
    // Zero is the highest number that is not positive, so it tests the edge of the allowed range.
    const ProcessResult r = runWybd({"-i", "0"}, {});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match at the start only, which makes this a prefix test: the
    // message must come first, and other text may follow it.
    EXPECT_EQ(r.err.rfind("wybd: `-i' option must be a positive number of seconds.\n", 0), 0u) << r.err;
}

// The program has already forked when it opens the driver. The caller must still get the message
// and the status, and the child left behind must end as well.
TEST_F(Wybd, AMissingDriverReachesTheCallerAfterTheFork) {
    // With a device node present the open could succeed or fail for another reason, and the
    // expected text would not fit.
    if (::access("/dev/rqdx", F_OK) == 0) GTEST_SKIP() << "a controller driver is installed on this host";
    const std::string path = config("user alice access full\n");
    const ProcessResult r = runWybd({"-f", path}, {"RQDX_DRIVER=real"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: cannot initialize Zor controller library.\n"
              "Reason: cannot open /dev/rqdx: No such file or directory.\n");
    // The detached child ended with the same status.
    EXPECT_EQ(waitForDaemon(findAdoptedDaemon(5), 5), 1);
}

// Each start that cannot go on says why, with the system's reason: the
// configuration file it cannot read, the driver or emulated controller it
// cannot open. Nothing goes to standard output, and the status is 1.
TEST_F(Wybd, StartUpFailuresGiveTheSystemsReason) {
    const std::string good = config("user alice access full\n");
    const std::string missing = dir.file("missing.conf");
    const std::string folder = dir.file("conf.d");
    // Linux lets a folder be opened for reading and fails only at the read, so this case reaches
    // another error than the missing file does.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The folder "gone" is never created, so the path fails at its parent and not just at its last
    // part.
    const std::string noFolder = dir.file("gone") + "/state.json";
    const std::string damaged = dir.write("damaged.json", "not a state\n", 0600);
    // Another user than root: the configuration, root's own with mode 0600, cannot be read.
    const auto asNobody = [] {
        // The order matters: groups and group ids go first, because a process that has given up
        // user id 0 may no longer change them. Status 99 keeps a failure here apart from the 1
        // expected of wybd.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            return 99;
        return 0;
    };
    const std::string driverError = "Error: cannot initialize Zor controller library.\n";
    // An empty prepare means that nothing runs before exec. A filled env also marks the cases that
    // fail after the fork, and the loop below relies on that.
    struct Case {
        const char* what;
        std::vector<std::string> args, env;
        std::function<int()> prepare;
        std::string err;
    };
    const Case cases[] = {
        {"a configuration file that does not exist", {"-f", missing}, {}, {},
         parseError(missing, 0, "Could not open file '" + missing + "': No such file or directory")},
        {"a folder named as the configuration file", {"-f", folder}, {}, {},
         parseError(folder, 0, "Could not open file '" + folder + "': Is a directory")},
        {"a configuration file the user may not read", {"-f", good}, {}, asNobody,
         parseError(good, 0, "Could not open file '" + good + "': Permission denied")},
        {"the emulated controller's state in a folder that does not exist", {"-f", good}, {"RQDX_DRIVER=" + noFolder},
         {}, driverError + "Reason: cannot open " + noFolder + ": No such file or directory.\n"},
        {"a damaged state of the emulated controller", {"-f", good}, {"RQDX_DRIVER=" + damaged}, {},
         driverError + "Reason: cannot open " + damaged + ": Input/output error.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // prepare runs in the forked child, so the switch to another user does not touch the test
        // process, which stays root for the cases that follow.
        const ProcessResult r = runWybd(c.args, c.env, c.prepare);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // A start that got past the fork: the detached child ended with the same status.
        if (c.env.empty()) continue;
        // Reaping the child in this turn matters for the next one: an ended but unwaited daemon
        // still shows in /proc and would be found in place of the new one.
        EXPECT_EQ(waitForDaemon(findAdoptedDaemon(5), 5), 1);
    }
}

// Adds a log to the base fixture: wybd is started with a /dev/log of its own, and the tests read
// there what it reports once it has detached.
class WybdLogged : public Wybd {
protected:
    void SetUp() override {
        Wybd::SetUp();
        // The skip in the base SetUp returned only from that function, so without this check the
        // set-up would go on.
        if (IsSkipped()) return;
        const std::string reason = SyslogCatcher::unavailableReason();
        if (!reason.empty()) GTEST_SKIP() << reason;
        // Built last, because it is a pointer that stays empty in a skipped test and needs the
        // directory to exist.
        catcher = std::make_unique<SyslogCatcher>(dir);
    }
    // In a network of its own, so that the daemon's port is free.
    ProcessResult run(const std::vector<std::string>& args, const std::string& stateFile) {
        // Both namespaces are entered in the child, so wybd and the daemon it forks inherit them
        // while the test process stays outside. The first non-zero result ends the child before
        // exec and becomes the status.
        return runWybd(args, {"RQDX_DRIVER=" + stateFile}, [this] {
            const int failed = catcher->enterNamespace();
            return failed ? failed : enterPrivateNetwork();
        });
    }
    std::unique_ptr<SyslogCatcher> catcher;
};

TEST_F(WybdLogged, NoControllers) {
    const std::string stateFile = state("empty");
    if (stateFile.empty()) GTEST_SKIP() << "the emulator's control program is not built";
    const ProcessResult r = run({"-f", config("user alice access full\n")}, stateFile);
    EXPECT_EQ(r.status, 1);
    // The caller gets only the status here. The reason goes to the log, unlike a driver that
    // cannot be opened.
    EXPECT_EQ(r.err, "");
    const auto lines = catcher->readUntil("0 controller(s) found.", 5);
    EXPECT_TRUE(hasLine(lines, kDaemonInfo, "Startup.")) << describe(lines);
    EXPECT_TRUE(hasLine(lines, kDaemonError, "0 controller(s) found.")) << describe(lines);
    EXPECT_EQ(waitForDaemon(findAdoptedDaemon(5), 5), 1);
}

TEST_F(WybdLogged, AGoodStartServesUntilSigterm) {
    const std::string stateFile = state("default");
    if (stateFile.empty()) GTEST_SKIP() << "the emulator's control program is not built";
    const ProcessResult r = run({"-f", config("user alice access full\n"), "-l", "3"}, stateFile);
    // The rest needs a running daemon, so a failed start ends the test here and shows what wybd
    // wrote.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const pid_t daemon = findAdoptedDaemon(5);
    ASSERT_GT(daemon, 0);
    auto lines = catcher->readUntil("Startup.", 5);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].ident, "wybd");
    // The log must carry the pid of the detached process, not that of the program the operator
    // started, which has already ended.
    EXPECT_EQ(lines[0].pid, daemon);
    EXPECT_EQ(lines[0].text, "Startup.");
    EXPECT_EQ(lines[0].priority, kDaemonInfo);

    // Status 0 proves that the daemon caught the signal and left by itself. Death by the signal
    // would come back as -1.
    EXPECT_EQ(stopDaemon(daemon, SIGTERM, 10), 0);
    // readUntil returns all lines collected so far, so the counts below cover the whole life of
    // the daemon.
    lines = catcher->readUntil("Shutdown.", 5);
    EXPECT_TRUE(hasLine(lines, kDaemonInfo, "Shutdown.")) << describe(lines);
    // At level 3 the driver and every controller are named.
    int driverVersion = 0, controllers = 0, identified = 0;
    for (const SyslogLine& l : lines) {
        driverVersion += l.text.rfind("Driver version ", 0) == 0;
        // atoi stops at the first character that is no digit, so "2 controller(s) found." gives 2.
        if (l.text.find(" controller(s) found.") != std::string::npos) controllers = std::atoi(l.text.c_str());
        identified += l.text.find(", FW version ") != std::string::npos;
    }
    EXPECT_EQ(driverVersion, 1) << describe(lines);
    EXPECT_GT(controllers, 0) << describe(lines);
    // One identification line per controller, whatever number the preset holds.
    EXPECT_EQ(identified, controllers) << describe(lines);
    EXPECT_EQ(lines.back().text, "Shutdown.");
}

TEST_F(WybdLogged, SigintEndsItToo) {
    const std::string stateFile = state("single");
    if (stateFile.empty()) GTEST_SKIP() << "the emulator's control program is not built";
    const ProcessResult r = run({"-f", config("target 127.0.0.1\n")}, stateFile);
    ASSERT_EQ(r.status, 0) << r.err;
    const pid_t daemon = findAdoptedDaemon(5);
    ASSERT_GT(daemon, 0);
    // As with SIGTERM, 0 means an orderly end. A daemon that did not handle SIGINT would give -1.
    EXPECT_EQ(stopDaemon(daemon, SIGINT, 10), 0);
    const auto lines = catcher->readUntil("Shutdown.", 5);
    EXPECT_FALSE(hasLine(lines, kDaemonInfo, "1 controller(s) found."));  // level 2 is not logged at level 1
    EXPECT_TRUE(hasLine(lines, kDaemonInfo, "Shutdown.")) << describe(lines);
}

}  // namespace
