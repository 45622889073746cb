// The external command: its expansion, hostile texts through the real
// shell, the child table under load, and what the child leaves behind and
// takes along (user, groups, environment, descriptors, signals).
#include "event_poll.h"
#include "event_records.h"
#include "execute_forked.h"
#include "log_sink.h"
#include "private_network.h"
#include "temp_dir.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gives a refusal a text of its own, so that it cannot be taken for a line that expands to
// nothing. The buffer has one character more than the limit, for the terminating zero.
std::string expand(const std::string& line, const krxEventRecord& event, const execute_texts& texts) {
    char out[kCommandLineSize + 1];
    const int length = execute_expand(line.c_str(), event, texts, out, sizeof out);
    return length < 0 ? "<refused>" : std::string(out, static_cast<std::size_t>(length));
}

// The line is read once from left to right, and what an escape produced is not read again: a%%C
// becomes a%C, not a%1 or a1. In %%% the first two signs give one and the third, with nothing
// behind it, stays. A single quote inside a quoted word closes the word, adds an escaped quote and
// opens the word again.
TEST(ExecuteExpand, Escapes) {
    const krxEventRecord event = controllerEventRecord(1, 37, krxSeverityInformation);
    const execute_texts texts{"disk 'a' failed", "vm", "Mon Dec 21 08:00:00 2026\n"};
    const struct {
        const char* line;
        const char* expanded;
    } cases[] = {
        {"%C:%N %S %%", "1:37 informational %"},
        {"%I", "37"},
        {"%E", "'disk '\\''a'\\'' failed'"},
        {"%H", "'vm'"},
        {"%T", "'Mon Dec 21 08:00:00 2026'"},  // 24 characters, without the newline
        {"100%", "100%"},
        {"%x%y", "%x%y"},
        {"%%%", "%%"},
        {"a%%C", "a%C"},
        {"%c %e", "%c %e"},
        {"", ""},
        {"echo \"$HOME\" %N\n", "echo \"$HOME\" 37\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.line, event, texts), c.expanded) << c.line;
}

// Severities other than critical and informational come out as warning, so the undefined values 3
// and 0xFFFFFFFF do too.
TEST(ExecuteExpand, ControllerInDecimalAndTheSeverityName) {
    const execute_texts texts{"", "", ""};
    const struct {
        std::uint16_t controller;
        std::uint32_t severity;
        const char* expanded;
    } cases[] = {
        {0, krxSeverityCritical, "0 critical"},
        {9, krxSeverityWarning, "9 warning"},
        {11, krxSeverityInformation, "11 informational"},
        {12, 3, "12 warning"},
        {65535, 0xFFFFFFFF, "65535 warning"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand("%C %S", controllerEventRecord(c.controller, 1, c.severity), texts), c.expanded);
}

TEST(ExecuteExpand, ControlCharactersLeaveTheQuotedWords) {
    const krxEventRecord event = controllerEventRecord(0, 1, 1);
    // The literal is split after \x7f and \x01 because a hex escape takes in every hex digit that
    // follows, and e and f are such digits. The null text must yield an empty quoted word.
    const execute_texts texts{"a\tb\nc\rd\x7f" "e\x01" "f\x1b[2J", "h\no\x7fst", nullptr};
    EXPECT_EQ(expand("%E %H %T", event, texts), "'abcdef[2J' 'host' ''");
}

TEST(ExecuteExpand, ALineThatDoesNotFitIsRefusedWhole) {
    const krxEventRecord event = controllerEventRecord(0, 1, 1);
    const execute_texts texts{"", "", ""};
    EXPECT_EQ(expand(std::string(kCommandLineSize, 'x'), event, texts).size(), kCommandLineSize);
    EXPECT_EQ(expand(std::string(kCommandLineSize + 1, 'x'), event, texts), "<refused>");
    // A quoted word cut anywhere could leave the shell an open quote.
    const std::string text(255, 'e');
    const execute_texts longText{text.c_str(), "", ""};
    std::string words;
    for (int i = 0; i < 6; ++i) words += "%E ";  // 258 characters each
    // Each %E gives 255 characters and two quotes, 257, and the space makes 258. With the limit of
    // 2048, six of them take 1548, the filler 243 and the last word 257, which is exactly 2048;
    // one more character must be refused.
    words += std::string(kCommandLineSize - 6 * 258 - 257, 'x') + "%E";
    EXPECT_EQ(expand(words, event, longText).size(), kCommandLineSize);
    EXPECT_EQ(expand(words + "y", event, longText), "<refused>");
    char small[8];
    EXPECT_EQ(execute_expand("%E", event, longText, small, sizeof small), -1);
    // A refusal also leaves the buffer as an empty string, so no part of a line is left in it.
    EXPECT_STREQ(small, "");
}

// ---- running commands ------------------------------------------------------

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Commands run through the real shell in forked children, and the tests see them by the files they
// leave in dir. A test sets the line with command(), calls execute_init and then starts a child
// with each successful run(). TearDown lets waiting commands go first, as the child table cannot
// become empty before that.
class Execute : public ::testing::Test {
protected:
    void SetUp() override {
        cnffile_reset();
        iLogLevel = 2;
        // Children that changed user write here too.
        ::chmod(dir.path().c_str(), 0777);
    }
    void TearDown() override {
        release();
        EXPECT_TRUE(waitFor([] { return execute_running() == 0; })) << "children left running";
        EXPECT_EQ(execute_cleanup(), 0);
        cnffile_reset();
        strEventMsg[0] = '\0';
        iLogLevel = kDefaultLogLevel;
    }
    void command(const std::string& line) {
        le::putText(strExecCommand, 0, sizeof strExecCommand, (line + "\n").c_str());
    }
    // Puts the text straight into strEventMsg, from which %E is filled, so no poll is needed.
    int run(const std::string& eventText = "", const krxEventRecord& event = controllerEventRecord(0, 1, 1)) {
        le::putText(strEventMsg, 0, sizeof strEventMsg, eventText.c_str());
        return execute_command(event);
    }
    // A command that waits until release() and records its start.
    std::string slowCommand() const {
        // Each child appends one line at its start and one at its end, so counting lines counts
        // children. Between the two it looks for the go file every 0.02 seconds.
        return "echo started >> " + dir.file("started") + "; while [ ! -e " + dir.file("go") +
               " ]; do sleep 0.02; done; echo ended >> " + dir.file("ended");
    }
    void release() { std::ofstream(dir.file("go")).flush(); }
    int lines(const char* name) const {
        const std::string text = readFile(dir.file(name));
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    int started() const { return lines("started"); }
    TempDir dir;
};

TEST_F(Execute, HostileEventTextsReachTheCommandAsOneWord) {
    ASSERT_EQ(execute_init(), 0);
    const std::string pwned = dir.file("PWNED");
    const std::vector<std::string> texts = {
        "$(touch " + pwned + ")",
        "`touch " + pwned + "`",
        "'; touch " + pwned + "; '",
        "\"; touch " + pwned + "; \"",
        "a\ntouch " + pwned,
        "\\'; touch " + pwned + " #",
        "''''",
        "* ~root $HOME ${PATH} !! & | > < ;",
        "%C %E %%",
        "Adapter 0, Array Drive 7: it's gone",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string out = dir.file("out" + std::to_string(i));
        // %%s reaches the shell as %s. The output is written under a temporary name and moved when
        // complete, so a file that exists under its final name can be read at once.
        command("cd " + dir.path() + " && printf %%s %E > " + out + ".tmp && mv " + out + ".tmp " + out);
        ASSERT_EQ(run(texts[i]), 0);
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); })) << texts[i];
        // Newlines are dropped in the expansion, so a text of two lines arrives as one word with
        // both joined.
        std::string expected = texts[i];
        expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
        EXPECT_EQ(readFile(out), expected);
    }
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST_F(Execute, AHostileHostNameIsQuotedToo) {
    PrivateNamespace uts(CLONE_NEWUTS, "uts");
    if (!uts.failure().empty()) GTEST_SKIP() << uts.failure();
    // The commands in the name use a relative path because Linux allows a host name 64 characters
    // at most. The cd below makes that path point into dir, where the test looks for the file.
    const std::string name = "h';touch PWNED;'$(touch PWNED)";
    ASSERT_EQ(::sethostname(name.data(), name.size()), 0);
    ASSERT_EQ(execute_init(), 0);
    const std::string out = dir.file("host");
    command("cd " + dir.path() + " && printf %%s %H > " + out + ".tmp && mv " + out + ".tmp " + out);
    ASSERT_EQ(run(), 0);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }));
    EXPECT_EQ(readFile(out), name);
    EXPECT_FALSE(std::filesystem::exists(dir.file("PWNED")));
}

TEST_F(Execute, ALineTooLongForItsBufferIsNotRun) {
    ASSERT_EQ(execute_init(), 0);
    // Eight quoted words of 257 characters make 2056, over the limit of 2048 even without the rest
    // of the line.
    command("echo ran > " + dir.file("ran") + " %E %E %E %E %E %E %E %E");
    CapturedLog log;
    EXPECT_EQ(run(std::string(255, 'x')), -1);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                             {LOG_ERR, "Error: External command line longer than 2048 characters. Execution of "
                                       "external program failed!"}}));
    EXPECT_EQ(execute_running(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
}

TEST_F(Execute, TheEleventhEventWhileTenRunIsRefusedWithoutAFork) {
    command(slowCommand());
    ASSERT_EQ(execute_init(), 0);
    for (int i = 0; i < kMaxChildren; ++i) ASSERT_EQ(run(), 0) << i;
    EXPECT_EQ(execute_running(), kMaxChildren);
    // With all ten starts recorded here, an eleventh line found later could come only from the
    // refused run.
    ASSERT_TRUE(waitFor([&] { return started() == kMaxChildren; }));
    CapturedLog log;
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                             {LOG_ERR, "Too much child processes running (10). Execution of external program failed!"}}));
    release();
    ASSERT_TRUE(waitFor([] { return execute_running() == 0; }));
    EXPECT_EQ(started(), kMaxChildren) << "the eleventh event started no command";
    // Every slot came back.
    ::unlink(dir.file("go").c_str());
    // With the go file removed the second round waits again, so that ten children are running
    // together once more.
    for (int i = 0; i < kMaxChildren; ++i) ASSERT_EQ(run(), 0) << i;
    EXPECT_EQ(execute_running(), kMaxChildren);
}

TEST_F(Execute, TwoChildrenEndingTogetherAreBothReaped) {
    command(slowCommand());
    ASSERT_EQ(execute_init(), 0);
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(run(), 0);
    ASSERT_TRUE(waitFor([&] { return started() == 2; }));
    // With SIGCHLD held back both ends arrive as one signal.
    sigset_t child, previous;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    // Blocked only after both children have started, so that they do not inherit the mask.
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &child, &previous), 0);
    release();
    EXPECT_TRUE(waitFor([&] { return lines("ended") == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // both children end after their commands
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGCHLD), 1);
    EXPECT_EQ(execute_running(), 2);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    // Unblocking a pending signal delivers it before sigprocmask returns, so the handler has run
    // by now and no wait is needed.
    EXPECT_EQ(execute_running(), 0) << "one signal, two children reaped";
}

TEST_F(Execute, TheChildDropsToTheExecutionUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to change users";
    le::putText(strExecUser, 0, sizeof strExecUser, "nobody");
    ::setenv("WYBD_TEST_SECRET", "leaked", 1);
    const std::string out = dir.file("identity");
    command("{ id -u; id -g; id -G; env; } > " + out + ".tmp; mv " + out + ".tmp " + out);
    // The lines go to a file because the forked child logs too, and what it kept in its own memory
    // would not be seen here.
    FileLog log(dir.file("log"));
    ASSERT_EQ(execute_init(), 0);
    // Groups of the daemon that the command must not keep.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    groups.resize(static_cast<std::size_t>(std::max(0, ::getgroups(static_cast<int>(groups.size()), groups.data()))));
    const gid_t daemonGroups[] = {0, 4};
    ASSERT_EQ(::setgroups(2, daemonGroups), 0);
    // The child takes over groups 0 and 4 when it is forked. This process gets its own groups back
    // before result is checked, because a failed assertion leaves the test at once.
    const int result = run();
    ::setgroups(groups.size(), groups.data());
    ASSERT_EQ(result, 0);
    ::unsetenv("WYBD_TEST_SECRET");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }));
    std::istringstream lines(readFile(out));
    std::vector<std::string> identity(3);
    for (std::string& line : identity) std::getline(lines, line);
    // id -G prints all groups, so a single 65534 on the third line shows that 0 and 4 are gone.
    EXPECT_EQ(identity, (std::vector<std::string>{"65534", "65534", "65534"})) << "no group of the daemon kept";
    std::set<std::string> environment;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("PWD=", 0) != 0) environment.insert(line);  // the shell's own
    EXPECT_EQ(environment, (std::set<std::string>{"HOME=/nonexistent", "LOGNAME=nobody", "PATH=/usr/local/bin:/usr/bin:/bin",
                                                  "SHELL=/bin/sh", "USER=nobody"}));
    ASSERT_TRUE(waitFor([&] { return log.lines().size() == 1; }));
    EXPECT_EQ(log.lines(), (std::vector<LoggedLine>{{LOG_INFO, "External command (user 'nobody') returned 0"}}));
}

TEST_F(Execute, TheChildReportsWhatTheCommandReturned) {
    command("exit 3");
    FileLog log(dir.file("log"));
    ASSERT_EQ(execute_init(), 0);
    ASSERT_EQ(run(), 0);
    ASSERT_TRUE(waitFor([&] { return log.lines().size() == 2; }));
    EXPECT_EQ(log.lines()[0].text,
              "WARNING: External command line will be executed with super user rights. Are you sure??");
    // 768 is the raw wait status: the exit code 3 stands in the second byte, 3 * 256.
    EXPECT_EQ(log.lines()[1], (LoggedLine{LOG_ERR, "Error(?): External command (user '') returned 768"}));
}

TEST_F(Execute, AFailedDropRunsNothing) {
    // A daemon that is not root cannot take on another user's groups.
    const std::string ran = dir.file("ran");
    const std::string logFile = dir.file("log");
    // Giving up root cannot be undone, so a forked helper does it. It leaves by _exit, which runs
    // no destructors, so dir is not cleaned up under the parent. Its exit code tells the outcome:
    // 2 it could not become nobody, 3 init or the run was refused, 4 the child was not reaped in
    // time.
    const pid_t helper = ::fork();
    if (helper == 0) {
        // The group goes first, since a process that has given up root can no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        FileLog log(logFile);
        le::putText(strExecUser, 0, sizeof strExecUser, "root");
        le::putText(strExecCommand, 0, sizeof strExecCommand, ("touch " + ran + "\n").c_str());
        if (execute_init() != 0 || execute_command(controllerEventRecord(0, 1, 1)) != 0) ::_exit(3);
        ::_exit(waitFor([] { return execute_running() == 0; }) ? 0 : 4);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "needs root to become nobody";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(ran));
    EXPECT_EQ(readLoggedLines(logFile), (std::vector<LoggedLine>{
                         {LOG_ERR, "Error: Setuid 0 (root) failed."},
                         {LOG_ERR, "       External program will not be executed, when controller events occur."}}));
}

TEST_F(Execute, TheDaemonsDescriptorsAndSignalsStayBehind) {
    // Descriptors the daemon opened without close-on-exec, and signals it ignores or holds back.
    const int file = ::open(dir.file("device").c_str(), O_RDWR | O_CREAT, 0600);
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(socket, 0);
    const std::string out = dir.file("inherited");
    std::string check;
    // A descriptor that is still open prints its line before readlink prints, which moves
    // /dev/null off the first line.
    for (int fd : {file, socket})
        check += "[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leaked " + std::to_string(fd) + "; ";
    // $$ is the shell's process, while /proc/self is grep's. Blocked and ignored signals pass
    // through fork and exec, so grep shows what the shell was given.
    command("{ " + check + "readlink /proc/$$/fd/0; grep -E '^Sig(Blk|Ign)' /proc/self/status; } > " + out +
            ".tmp; mv " + out + ".tmp " + out);
    struct sigaction ignore {}, oldHup {}, oldPipe {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGHUP, &ignore, &oldHup);
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1, previous;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &usr1, &previous);
    ASSERT_EQ(execute_init(), 0);
    const int result = run();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::close(file);
    ::close(socket);
    // Asserted only after mask, handlers and descriptors are put back, so a failure leaves none of
    // them changed for later tests.
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }));
    std::istringstream lines(readFile(out));
    std::string input, blocked, ignored;
    std::getline(lines, input);
    std::getline(lines, blocked);
    std::getline(lines, ignored);
    EXPECT_EQ(input, "/dev/null") << "the first line names a leaked descriptor";
    // The C library keeps two real-time signals of its own; the standard ones must all be open.
    const auto standardSignals = [](const std::string& line, const char* name) {
        EXPECT_EQ(line.rfind(name, 0), 0u) << line;
        // The mask follows the tab in hexadecimal, with signal n at bit n - 1, and 0x7FFFFFFF
        // keeps signals 1 to 31. An ignored SIGHUP, number 1, would show as 1.
        return std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) & 0x7FFFFFFFull;
    };
    EXPECT_EQ(standardSignals(blocked, "SigBlk:"), 0u) << blocked;
    EXPECT_EQ(standardSignals(ignored, "SigIgn:"), 0u) << ignored;
}

TEST_F(Execute, AnUnknownExecutionUserSwitchesTheCommandOff) {
    le::putText(strExecUser, 0, sizeof strExecUser, "no-such-user-wybd");
    command("touch " + dir.file("ran"));
    CapturedLog log;
    // An unknown user does not make execute_init fail: it returns 0 and empties the command
    // instead, so that cnffile_has_command reports none from then on.
    EXPECT_EQ(execute_init(), 0);
    EXPECT_EQ(log.lines,
              (std::vector<LoggedLine>{
                  {LOG_ERR, "Error: Cannot find user 'no-such-user-wybd' as execution user in user database."},
                  {LOG_ERR, "       External program will not be executed, when controller events occur."}}));
    EXPECT_STREQ(strExecCommand, "");
    EXPECT_FALSE(cnffile_has_command());
}

TEST_F(Execute, ACommandWithoutExecutionUserIsWarnedAbout) {
    {
        CapturedLog log;
        ASSERT_EQ(execute_init(), 0);
        EXPECT_TRUE(log.lines.empty()) << "no command, no warning";
    }
    command("true");
    CapturedLog log;
    ASSERT_EQ(execute_init(), 0);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_WARNING, "WARNING: External command line will be executed "
                                                                "with super user rights. Are you sure??"}}));
}

TEST_F(Execute, CleanupReportsChildrenStillRunning) {
    command(slowCommand());
    ASSERT_EQ(execute_init(), 0);
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(run(), 0);
    {
        CapturedLog log;
        EXPECT_EQ(execute_cleanup(), -1);
        EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                                 {LOG_ERR, "There are still 2 child processes for external execution running!"}}));
    }
    // Level 1 hides the message, but the result is still -1, so the caller learns of the children
    // either way.
    iLogLevel = 1;
    {
        CapturedLog log;
        EXPECT_EQ(execute_cleanup(), -1);
        EXPECT_TRUE(log.lines.empty()) << "a level-2 message";
    }
    // The failed cleanup must leave the SIGCHLD handling in place; otherwise these two would stay
    // in the table, and the cleanup in TearDown would fail as well.
    release();
    EXPECT_TRUE(waitFor([] { return execute_running() == 0; })) << "the handler stayed for them";
}

}  // namespace
