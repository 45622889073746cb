// The console program's command line, run as a process of its own: what it
// writes to standard output and standard error and its exit status, for the
// help, unknown keywords, the Save Information road and the refusals. None of
// these cases starts the terminal. The emulated controller stands behind a
// state file of each test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What a program run left behind. The status is the exit code, or -1 if a signal ended the
// program, or -2 if it had to be killed because its output did not end in time.
struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs argv with the environment additions, in the folder cwd, without a
// terminal (standard input is /dev/null).
Outcome RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd) {
    // Two pipes keep standard output and standard error apart, since the tests check which of them
    // a message goes to.
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    EXPECT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        // _exit leaves without running the exit handlers or flushing the buffers that the child
        // inherited from the test process. Codes 126 and 127 follow the shell's custom for a
        // command that could not be run.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // putenv keeps the pointer and makes no copy, so the strings must live until execv. They
        // do, as env belongs to the caller.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent has to give up its own write ends. As long as one is open, read would never
    // report the end of the output and the loop would wait for its timeout.
    close(outPipe[1]);
    close(errPipe[1]);
    Outcome o;
    // Both pipes are watched together. Reading one to its end first could block the program as
    // soon as the other pipe filled up.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&o.out, &o.err};
    // Counts the pipes that have not reached their end. Within this function the name hides the
    // open() call used above.
    int open = 2;
    while (open > 0) {
        // The program answers at once; 20 seconds means it hangs.
        if (poll(fds, 2, 20000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores a negative descriptor, so the finished pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
    int wstatus = 0;
    // A count above zero means that the loop gave up waiting. The kill comes before waitpid, which
    // would otherwise block on a program that hangs.
    if (open > 0) kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    // The timeout is tested first, because a killed program would otherwise be reported as -1,
    // like one that crashed.
    o.status = open > 0 ? -2 : WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return o;
}

// Compared byte for byte with the program's output, so the spacing and the empty last line count
// too.
const char kHelp[] =
    "RAID Console  --  Version 2.16.6 - Feb 12 2004\n"
    "Required firmware version: 1.18-1.42 / 2.18-2.42\n"
    "Command line parameters:\n"
    " -?, -help                    This screen.\n"
    " -saveinfo[0-9][:<filename>]  Generate Save Information file of controller\n"
    "                              number [0-9]. Default controller is 0,\n"
    "                              default filename is 'saveinfo.txt'.\n"
    "\n";
const char kUnknown[] = "\nUnknown command line parameter !\n";

// Gives each test a temporary folder for the emulator's state files and, inside it, a work folder
// in which the console runs.
class ConsoleCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the console runs for the super user only";
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/mardune-cli-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        work_ = dir_ + "/work";
        // Kept apart from the state files, so that what appears here comes from the console or
        // from the test itself.
        std::filesystem::create_directory(work_);
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, in which case no folder was made and the name
        // is empty.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // A state file of the preset for the emulated controller.
    std::string Preset(const std::string& name) {
        const std::string state = dir_ + "/" + name + ".json";
        // The emulator's own tool writes the state file. The result is a ready NAME=value entry
        // for the console's environment.
        const Outcome o = RunProgram({RQDXEMU_BINARY, "--state", state, "init", "--preset", name}, {}, dir_);
        EXPECT_EQ(o.status, 0) << o.err;
        return "RQDX_DRIVER=" + state;
    }
    Outcome Console(const std::vector<std::string>& args, const std::string& driver) {
        std::vector<std::string> argv = {MARDUNE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        // Running in the work folder makes relative report names land there.
        return RunProgram(argv, {driver}, work_);
    }
    bool WorkFolderEmpty() const { return std::filesystem::is_empty(work_); }
    std::string ReadWorkFile(const std::string& name) const {
        std::ifstream in(work_ + "/" + name, std::ios::binary);
        EXPECT_TRUE(in.is_open()) << name;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string dir_;
    std::string work_;
};

struct Case {
    const char* name;
    std::vector<std::string> args;
    // Names the emulated world to create. It is null where the test supplies a driver setting
    // itself.
    const char* preset;
    std::string out;
    std::string err;
    int status;
};

void Expect(const Outcome& o, const Case& c) {
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
}

}  // namespace

TEST_F(ConsoleCommandLine, KeywordsThatEndTheProgram) {
    // The cases show the matching rules: either prefix and any letter case will do, and a word
    // must match as a whole, so "-help2" is unknown. Only "?" accepts text behind it. An unknown
    // keyword also ends with status 0 and writes to standard output.
    const Case cases[] = {
        {"-?", {"-?"}, "default", kHelp, "", 0},
        {"/? with text behind", {"/?whatever"}, "default", kHelp, "", 0},
        {"-help", {"-help"}, "default", kHelp, "", 0},
        {"/HELP after options", {"-book", "/ZorAdmin", "/HELP"}, "default", kHelp, "", 0},
        {"--help: only the first minus is a prefix", {"--help"}, "default", kUnknown, "", 0},
        {"-books", {"-books"}, "default", kUnknown, "", 0},
        {"-help2", {"-help2"}, "default", kUnknown, "", 0},
        {"a lone prefix", {"-"}, "default", kUnknown, "", 0},
        {"unknown after a known one", {"-cache", "/nonsense"}, "default", kUnknown, "", 0},
        {"-lock: help behind it", {"-lock", "-partition", "-?"}, "default", kHelp, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Expect(Console(c.args, Preset(c.preset)), c);
    }
}

TEST_F(ConsoleCommandLine, SaveInformationRoad) {
    // One run of the Save Information keyword: its arguments and world, then the report file or
    // the message expected.
    struct Road {
        const char* name;
        std::vector<std::string> args;
        const char* preset;
        const char* file;  // the report written into the work folder; null: none
        std::string err;
        int status;
        const char* type;  // the controller type the report names
    };
    // The two controllers of the default world differ in type, so the type in the report proves
    // which one was read. Without a file name the digit replaces the last letter of the default
    // one: "/SAVEINFO1" writes saveinf1.txt.
    const Road roads[] = {
        {"controller 0, default name", {"-saveinfo"}, "default", "saveinfo.txt", "", 0, "RX-6536RS"},
        {"a digit names the controller and the file", {"/SAVEINFO1"}, "default", "saveinf1.txt", "", 0, "RX-4810SA"},
        {"two digits: the first counts", {"-saveinfo12"}, "default", "saveinf1.txt", "", 0, "RX-4810SA"},
        {"digit and file name, case kept", {"-saveinfo1:Report.TXT"}, "default", "Report.TXT", "", 0, "RX-4810SA"},
        {"arguments behind are never read", {"-saveinfo0:a", "-bogus"}, "default", "a", "", 0, "RX-6536RS"},
        {"a folder that is not there", {"-SaveInfo:lower/Path.txt"}, "default", nullptr,
         "Error while creating lower/Path.txt.\n", 1, nullptr},
        {"an empty file name", {"-saveinfo:"}, "default", nullptr, "Error while creating .\n", 1, nullptr},
        {"controller number too high", {"-saveinfo2"}, "default", nullptr, "Invalid controller number.\n", 1, nullptr},
        {"-saveinfo5 on one controller", {"-saveinfo5"}, "single", nullptr, "Invalid controller number.\n", 1, nullptr},
        {"no controller", {"-saveinfo0"}, "empty", nullptr, "No Controller found.\n", 1, nullptr},
        {"only an unsupported controller", {"-saveinfo"}, "old", nullptr, "No Controller found.\n", 1, nullptr},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        const Outcome o = Console(r.args, Preset(r.preset));
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, r.err);
        EXPECT_EQ(o.status, r.status);
        // A refused run must leave no file behind, not even an empty one.
        if (!r.file) {
            EXPECT_TRUE(WorkFolderEmpty());
            continue;
        }
        // The first line is 80 columns wide: 21 spaces, 37 characters of title and 22 spaces. With
        // the newline that makes the 81 characters compared below.
        const std::string report = ReadWorkFile(r.file);
        // Headed by the console's title and version, then the host, the controller and all that follows.
        EXPECT_EQ(report.substr(0, 81),
                  std::string(21, ' ') + "RAID Console -- v2.16.6 - Feb 12 2004" + std::string(22, ' ') + "\n");
        EXPECT_NE(report.find("\nType:             " + std::string(r.type)), std::string::npos);
        for (const char* heading : {"Controller Information", "IO Processor Information", "Device Information",
                                    "Logical Drive Information", "Host Drive Information",
                                    "Screen service messages / Async. events"})
            EXPECT_NE(report.find(heading), std::string::npos) << heading;
        // Removed so that a later case which expects an empty folder does not find this report.
        std::filesystem::remove(work_ + "/" + r.file);
    }
}

// The default world's first controller, as the report from the command
// line tells it: every array level, the mirrors, both kinds of hot fix and
// every host drive.
TEST_F(ConsoleCommandLine, SaveInformationListsTheDefaultWorldsDrives) {
    const Outcome o = Console({"-saveinfo"}, Preset("default"));
    // Stops here on failure, since the checks below would have no report to read.
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string report = ReadWorkFile("saveinfo.txt");
    const std::string pool = "Pool Hot Fix Drives";
    const struct {
        const char* what;
        std::string text;
    } expected[] = {
        {"the RAID-5 array", "Logical Drive 0 (Array Drive)\n-----------------------------\nDrive Number:     0"
                             "               Type:             RAID-5"},
        {"its pool access", "HotFix Pool acc.: Enabled"},
        {"its dedicated hot fix", "Property:         Hot Fix\n    Drive Number:     3"},
        {"the mirror", "Logical Drive 5 (Mirror Drive)"},
        {"the RAID-10 array", "Drive Number:     7               Type:             RAID-10"},
        {"its mirrors", "Drive Number:     9               Type:             Mirror"},
        {"the RAID-0 array", "Drive Number:     12              Type:             RAID-0"},
        {"the chain", "Drive Number:     14              Type:             Chain"},
        {"the striped drive", "Drive Number:     16              Type:             raid-0"},
        {"the pool hot fixes", pool + "\n===================\n\nLogical Drive 4\n"},
        {"the second pool hot fix", "\nLogical Drive 11\n"},
    };
    // The texts include the padding and line breaks between entries, so the layout of the report
    // is checked along with its content.
    for (const auto& e : expected) EXPECT_NE(report.find(e.text), std::string::npos) << e.what;
    // The array drives are listed ahead of the pool. The loop above has already shown that both
    // headings are present, so neither position can be npos.
    EXPECT_LT(report.find("Logical Drive 0 (Array Drive)"), report.find(pool));
    // The newline behind the number keeps a search for one host drive from matching a longer
    // number that begins with the same digits.
    for (int host : {0, 5, 7, 12, 14, 15, 16, 17})
        EXPECT_NE(report.find("\nHost Drive " + std::to_string(host) + "\n"), std::string::npos) << host;
    EXPECT_NE(report.find("Drive Number:     17              Part of Log. Dr.  0"), std::string::npos)
        << "the second host drive on the RAID-5 array";
}

// The report replaces a file of the same name, and goes nowhere but to a regular file.
TEST_F(ConsoleCommandLine, SaveInformationOverwritesButNeverFollowsALink) {
    const std::string driver = Preset("single");
    {
        std::ofstream old(work_ + "/saveinfo.txt");
        // If the report were written over the old content without cutting the file first, tildes
        // could remain behind its end.
        old << std::string(50000, '~');
    }
    Outcome o = Console({"-saveinfo"}, driver);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadWorkFile("saveinfo.txt").find('~'), std::string::npos);
    std::filesystem::remove(work_ + "/saveinfo.txt");
    // The link's target does not exist, so following the link would create it. The last check
    // shows that this did not happen.
    std::filesystem::create_symlink(dir_ + "/target.txt", work_ + "/saveinfo.txt");
    o = Console({"-saveinfo"}, driver);
    EXPECT_EQ(o.err, "Error while creating saveinfo.txt.\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/target.txt"));
}

TEST_F(ConsoleCommandLine, LongReportNameStaysWithinTheMessageBuffer) {
    // Longer than the 255 bytes that Linux file systems commonly allow for a name, so creating the
    // file fails and the name goes into the error message.
    const std::string name(1000, 'n');
    const Outcome o = Console({"-saveinfo:" + name}, Preset("single"));
    // One of the 400 bytes is the terminator and the opening words take 21, which leaves 378
    // letters of the name. The full stop and newline that end the shorter messages are cut off as
    // well.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    // "Error while creating " and as much of the name as the 400-byte
    // scratch buffer holds.
    EXPECT_EQ(o.err, "Error while creating " + std::string(399 - 21, 'n'));
}

TEST_F(ConsoleCommandLine, DriverThatCannotBeOpened) {
    const std::string noDriver = "RQDX_DRIVER=real";
    if (std::filesystem::exists("/dev/rqdx")) GTEST_SKIP() << "a controller driver is installed";
    // Both roads give the same text and status but on different streams. The preset is null
    // because these cases use the driver setting above.
    const Case cases[] = {
        {"Save Information: on standard error", {"-saveinfo"}, nullptr, "",
         "Error: Initialization failed ! (Device driver not loaded ?)\n", 1},
        {"start: on standard output, before any screen", {"-book"}, nullptr,
         "Error: Initialization failed ! (Device driver not loaded ?)\n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Expect(Console(c.args, noDriver), c);
    }
}

TEST_F(ConsoleCommandLine, RefusedForAnyoneButTheSuperUser) {
    const char* setpriv = "/usr/bin/setpriv";
    if (!std::filesystem::exists(setpriv)) GTEST_SKIP() << "setpriv is not installed";
    // setpriv changes to an unprivileged user and group, drops the extra groups and then runs the
    // command that follows.
    const std::vector<std::string> asNobody = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    std::vector<std::string> probe = asNobody;
    probe.insert(probe.end(), {"/usr/bin/test", "-x", MARDUNE_BINARY});
    // The probe asks, as that user, whether the console can be executed at all. Otherwise a closed
    // folder would look like a wrong refusal.
    if (RunProgram(probe, {}, "/").status != 0) GTEST_SKIP() << "the build folder is closed to other users";
    const std::string driver = Preset("default");
    // Even the help and an unknown keyword are refused, so the check for the super user comes
    // before the arguments have any effect.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-?"}, {"-saveinfo"}, {"-bogus"}}) {
        std::vector<std::string> argv = asNobody;
        argv.push_back(MARDUNE_BINARY);
        argv.insert(argv.end(), args.begin(), args.end());
        // Goes to RunProgram directly, because Console would put the program first and leave no
        // place for setpriv in front of it.
        const Outcome o = RunProgram(argv, {driver}, "/");
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "You must be super user to run this program.\n");
        EXPECT_EQ(o.status, 1);
    }
}
