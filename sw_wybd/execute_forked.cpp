// The external command: expansion, the child that runs it, and the child
// table that the SIGCHLD handler keeps.
#include "execute_forked.h"

#include "event_poll.h"
#include "log_linux.h"
#include "server.h"
#include "taskel.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

namespace ev = krxEventLayout;

// Indexed by 2 - severity: the record's 0 is critical.
constexpr const char* kSeverityNames[] = {"informational", "warning", "critical"};

constexpr std::size_t kHomeSize = 256;
constexpr const char kUserPath[] = "PATH=/usr/local/bin:/usr/bin:/bin";
constexpr const char kRootPath[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
constexpr const char kShell[] = "SHELL=/bin/sh";

// Whom the command runs as.
struct ExecIdentity {
    bool drop = false;  // switch to the execution user in the child
    char name[kNameSize] = {};
    uid_t uid = 0;
    gid_t gid = 0;
    char home[kHomeSize] = "/";
};

ExecIdentity g_identity;
char g_hostName[kExecHostNameSize] = {};

// A slot holds a child's process id, or 0 or -1 when free. The handler
// writes the table asynchronously; the daemon changes it only with SIGCHLD
// blocked, so a child that ends between the fork and its entry here is
// reaped once the entry exists.
volatile pid_t g_children[kMaxChildren] = {};
volatile std::sig_atomic_t g_running = 0;
struct sigaction g_previousChildAction {};
bool g_handlerInstalled = false;

void childEnded(int) {
    const int saved = errno;
    // Signals of children that end together merge into one: look at every slot.
    for (int i = 0; i < kMaxChildren; ++i) {
        const pid_t pid = g_children[i];
        if (pid <= 0) continue;
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD: someone else collected it; the slot is free all the same.
        if (done == pid || (done == -1 && errno == ECHILD)) {
            g_children[i] = -1;
            g_running = g_running - 1;
        }
    }
    errno = saved;
}

class ChildSignalBlock {
public:
    ChildSignalBlock() {
        sigset_t child;
        sigemptyset(&child);
        sigaddset(&child, SIGCHLD);
        ::sigprocmask(SIG_BLOCK, &child, &previous_);
    }
    ~ChildSignalBlock() { release(); }
    ChildSignalBlock(const ChildSignalBlock&) = delete;
    ChildSignalBlock& operator=(const ChildSignalBlock&) = delete;
    void release() {
        if (!active_) return;
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
        active_ = false;
    }

private:
    sigset_t previous_{};
    bool active_ = true;
};

int freeSlot() {
    for (int i = 0; i < kMaxChildren; ++i)
        if (g_children[i] <= 0) return i;
    return -1;
}

// The user entry by name, or by id when name is null.
bool lookUpUser(const char* name, uid_t uid, ExecIdentity* identity) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> strings(16384);
    const int failed = name ? ::getpwnam_r(name, &entry, strings.data(), strings.size(), &found)
                            : ::getpwuid_r(uid, &entry, strings.data(), strings.size(), &found);
    if (failed != 0 || !found) return false;
    le::putText(identity->name, 0, sizeof identity->name, found->pw_name);
    identity->uid = found->pw_uid;
    identity->gid = found->pw_gid;
    le::putText(identity->home, 0, sizeof identity->home, found->pw_dir ? found->pw_dir : "/");
    return true;
}

// Writes the expanded line; whatever does not fit marks it as overflowed.
class LineWriter {
public:
    LineWriter(char* out, std::size_t size) : out_(out), size_(size) {}
    void put(char c) {
        if (length_ + 1 < size_)
            out_[length_++] = c;
        else
            overflow_ = true;
    }
    void put(const char* text) {
        for (; *text; ++text) put(*text);
    }
    void number(unsigned value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", value);
        put(digits);
    }
    // One single-quoted shell word: a quote inside becomes '\'' and control
    // characters are left out, so no text can end the word or the line.
    void quoted(const char* text, std::size_t limit) {
        put('\'');
        for (std::size_t i = 0; text && i < limit && text[i]; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c == 0x7F) continue;
            if (c == '\'')
                put("'\\''");
            else
                put(static_cast<char>(c));
        }
        put('\'');
    }
    int finish() {
        if (size_ == 0) return -1;
        if (overflow_) {
            out_[0] = '\0';
            return -1;
        }
        out_[length_] = '\0';
        return static_cast<int>(length_);
    }

private:
    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
    bool overflow_ = false;
};

constexpr std::size_t kWholeText = static_cast<std::size_t>(-1);

// ---- the child ----------------------------------------------------------

void restoreSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) ::sigaction(s, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Standard streams on the null device, every other descriptor closed: the
// device node, the listener, client and log sockets stay with the daemon.
void detachDescriptors() {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null >= 0)
            ::dup2(null, fd);
        else
            ::close(fd);
    }
    if (null > 2) ::close(null);
    if (::close_range(3, ~0U, 0) == 0) return;
    rlimit limit{};
    rlim_t last = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < last)
        last = limit.rlim_cur;
    for (rlim_t fd = 3; fd < last; ++fd) ::close(static_cast<int>(fd));
}

void cleanEnvironment() {
    static char home[kHomeSize + 8], user[kNameSize + 8], logname[kNameSize + 8];
    std::snprintf(home, sizeof home, "HOME=%s", g_identity.home);
    std::snprintf(user, sizeof user, "USER=%s", g_identity.name);
    std::snprintf(logname, sizeof logname, "LOGNAME=%s", g_identity.name);
    static char* variables[6];
    variables[0] = const_cast<char*>(g_identity.drop && g_identity.uid != 0 ? kUserPath : kRootPath);
    variables[1] = home;
    variables[2] = const_cast<char*>(kShell);
    variables[3] = user;
    variables[4] = logname;
    variables[5] = nullptr;
    environ = variables;
}

// Groups, group and user of the execution user, each checked, and no way back.
int dropPrivileges() {
    const ExecIdentity& who = g_identity;
    if (::initgroups(who.name, who.gid) != 0) return -1;
    if (::setgid(who.gid) != 0) return -1;
    if (::setuid(who.uid) != 0) return -1;
    // Real, effective and saved ids alike.
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) return -1;
    if (ruid != who.uid || euid != who.uid || suid != who.uid || rgid != who.gid || egid != who.gid || sgid != who.gid)
        return -1;
    if (who.uid != 0 && ::setuid(0) == 0) return -1;
    return 0;
}

[[noreturn]] void runChild(const char* line) {
    restoreSignals();
    logclose();
    detachDescriptors();
    cleanEnvironment();
    logopen();
    if (g_identity.drop && dropPrivileges() != 0) {
        logerror(1, "Error: Setuid %d (%s) failed.", static_cast<int>(g_identity.uid), g_identity.name);
        logerror(1, "       External program will not be executed, when controller events occur.");
        logclose();
        ::_exit(1);
    }
    const int result = std::system(line);
    if (result != 0)
        logerror(1, "Error(?): External command (user '%s') returned %d", strExecUser, result);
    else
        loginfo(2, "External command (user '%s') returned 0", strExecUser);
    logclose();
    ::_exit(0);
}

}  // namespace

int execute_expand(const char* line, const krxEventRecord& event, const execute_texts& texts, char* out,
                   std::size_t size) {
    if (!out) return -1;
    LineWriter writer(out, size);
    const std::uint8_t* record = event.bytes;
    const unsigned controller = le::get16(record, ev::kData + ev::kDataAdapter);
    const unsigned number = le::get16(record, ev::kData + ev::kDataNumber);
    const std::uint32_t severity = le::get32(record, ev::kData + ev::kDataSeverity);
    const char* severityName = severity <= krxSeverityInformation ? kSeverityNames[2 - severity] : "warning";
    for (const char* p = line ? line : ""; *p; ++p) {
        if (*p != '%') {
            writer.put(*p);
            continue;
        }
        if (p[1] == '\0') {  // a template that ends in a single percent sign keeps it
            writer.put('%');
            break;
        }
        switch (*++p) {
            case '%': writer.put('%'); break;
            case 'C': writer.number(controller); break;
            case 'E': writer.quoted(texts.event, kWholeText); break;
            case 'H': writer.quoted(texts.host, kWholeText); break;
            case 'I':
            case 'N': writer.number(number); break;
            case 'S': writer.put(severityName); break;
            case 'T': writer.quoted(texts.time, kTimeTextLength); break;
            default:
                writer.put('%');
                writer.put(*p);
                break;
        }
    }
    return writer.finish();
}

int execute_init() {
    g_hostName[0] = '\0';
    tcpip_gethostname(g_hostName, sizeof g_hostName);
    {
        ChildSignalBlock blocked;
        if (g_running == 0)
            for (int i = 0; i < kMaxChildren; ++i) g_children[i] = -1;
    }
    g_identity = ExecIdentity{};
    if (strExecUser[0] != '\0') {
        if (!lookUpUser(strExecUser, 0, &g_identity)) {
            logerror(1, "Error: Cannot find user '%s' as execution user in user database.", strExecUser);
            logerror(1, "       External program will not be executed, when controller events occur.");
            strExecCommand[0] = '\0';
            return 0;
        }
        g_identity.drop = true;
    } else {
        if (cnffile_has_command())
            logwarn(1, "WARNING: External command line will be executed with super user rights. Are you sure??");
        // Without one the command runs as the daemon's own user.
        ExecIdentity self;
        if (lookUpUser(nullptr, ::geteuid(), &self)) g_identity = self;
    }
    if (g_handlerInstalled) return 0;
    struct sigaction action {};
    action.sa_handler = childEnded;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    if (::sigaction(SIGCHLD, &action, &g_previousChildAction) != 0) return -1;
    g_handlerInstalled = true;
    return 0;
}

int execute_command(const krxEventRecord& event) {
    ChildSignalBlock blocked;
    if (g_running >= kMaxChildren) {
        logerror(1, "Too much child processes running (%d). Execution of external program failed!",
                 static_cast<int>(g_running));
        return -1;
    }
    const int slot = freeSlot();
    if (slot < 0) {
        logerror(1, "Internal error: No free child process storage space!");
        return -1;
    }
    std::unique_ptr<char[]> line(new (std::nothrow) char[kCommandLineSize + 1]);
    if (!line) {
        logerror(1, "Internal memory allocation error while preparing to execute command line");
        return -1;
    }
    const std::time_t now = std::time(nullptr);
    char timeText[32] = {};
    if (!::ctime_r(&now, timeText)) timeText[0] = '\0';
    const execute_texts texts{strEventMsg, g_hostName, timeText};
    if (execute_expand(strExecCommand, event, texts, line.get(), kCommandLineSize + 1) < 0) {
        logerror(1, "Error: External command line longer than %d characters. Execution of external program failed!",
                 static_cast<int>(kCommandLineSize));
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) runChild(line.get());
    if (child == -1) {
        logerror(1, "Could not start child process for external execution!");
        return -1;
    }
    g_children[slot] = child;
    g_running = g_running + 1;
    blocked.release();
    wait_millisec(kChildStartWaitMs);
    return 0;
}

int execute_cleanup() {
    const int running = g_running;
    if (running > 0) {
        logerror(2, "There are still %d child processes for external execution running!", running);
        return -1;
    }
    // The handler stays while children run, so that none is left unreaped.
    if (g_handlerInstalled) {
        ::sigaction(SIGCHLD, &g_previousChildAction, nullptr);
        g_handlerInstalled = false;
    }
    return 0;
}

int execute_running() { return static_cast<int>(g_running); }
