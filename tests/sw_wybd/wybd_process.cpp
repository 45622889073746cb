/*
 * Starts wybd in a forked child, follows the daemon that detaches from it and reads what that
 * daemon logs. runWybd returns the output and status of the started program; the daemon is then
 * found by a scan of /proc for children of this process, which works only if adoptOrphans was
 * called before the start. Waiting for or stopping the daemon also reaps it. SyslogCatcher keeps
 * its socket in the test process, while enterNamespace runs in the child and lays the socket's
 * directory over /dev, so log lines queue until readUntil or drain collects them.
 */
#include "wybd_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Reads both pipes to their end.
void drain(int outFd, int errFd, std::string& out, std::string& err, int seconds) {
    // Both pipes are read side by side, because a child that blocks on one full pipe would never
    // close the other. Both descriptors belong to this function and are closed on every path.
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0 && Clock::now() < deadline) {
        // A timeout or an interrupted call leads back to the deadline check, so the deadline is
        // noticed within about 200 ms.
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char chunk[4096];
            // A pipe whose writers are all gone may report only a hang-up. The read then returns
            // 0, which counts as the end, just as an error does.
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the entry can stay in the array while the
                // other pipe is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0) ::close(f.fd);
}

// Polls instead of blocking, so that the time limit holds. An exit with status 1 gives 1; death by
// a signal, a pid that is no child and a timeout all give -1.
int waitForExit(pid_t pid, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done == -1 || Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The parent pid from /proc/<pid>/stat, or -1.
// A process may end while it is looked at: its /proc files then read as
// empty instead of throwing out of the scan.
std::string readProcFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char chunk[512];
    // Files in /proc report a size of 0, so the text is read piece by piece until nothing more
    // comes.
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

pid_t parentOf(pid_t pid) {
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    // The last parenthesis is taken, since the name may hold one too. From "77 (my prog) S 45 ..."
    // the rest is " S 45 ...", which gives state S and parent 45.
    const auto close = text.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

bool parseSyslog(const std::string& datagram, SyslogLine& line) {
    // <PRI>Mmm dd hh:mm:ss IDENT[PID]: TEXT
    if (datagram.size() < 3 || datagram[0] != '<') return false;
    const auto close = datagram.find('>');
    if (close == std::string::npos) return false;
    line.priority = std::atoi(datagram.substr(1, close - 1).c_str());
    // The time stamp has 15 characters and a blank follows. With "<30>" the closing bracket is at
    // 3, so the ident starts at 3 + 1 + 16 = 20.
    const std::size_t identStart = close + 1 + 16;
    const auto open = datagram.find('[', identStart);
    const auto end = datagram.find("]: ", identStart);
    // The length is checked before any substr from identStart, which would throw beyond the end.
    // The find calls above only return npos there.
    if (identStart > datagram.size() || open == std::string::npos || end == std::string::npos) return false;
    line.ident = datagram.substr(identStart, open - identStart);
    line.pid = std::atoi(datagram.substr(open + 1, end - open - 1).c_str());
    line.text = datagram.substr(end + 3);
    return true;
}

}  // namespace

ProcessResult runWybd(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::function<int()>& prepare) {
    ProcessResult result;
    int out[2], err[2];
    // The flag closes the pipe's own descriptors at exec. The copies that dup2 makes as 1 and 2 do
    // not carry it and stay open in wybd. If a pipe fails, the result keeps its status of -1.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // putenv keeps the pointer and makes no copy. The strings live until exec, and the change
        // stays in the child.
        for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
        if (prepare) {
            const int failed = prepare();
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test process.
            if (failed) ::_exit(failed);
        }
        std::vector<char*> argv{const_cast<char*>(WYBD_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(WYBD_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    // The parent has closed its write ends by now; otherwise the pipes would never end. Output is
    // drained before the wait, because a child stuck on a full pipe could not exit.
    drain(out[0], err[0], result.out, result.err, 30);
    result.status = waitForExit(child, 10);
    return result;
}

// Applies to descendants orphaned from now on. Without it a detached daemon would go to another
// reaper, and this process could not wait for it.
void adoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

pid_t findAdoptedDaemon(int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    const pid_t self = ::getpid();
    // The condition is tested at the end, so even 0 seconds gives one full scan.
    do {
        std::error_code failed;
        // Processes come and go during the scan, so errors end this pass through the error code
        // instead of an exception.
        for (std::filesystem::directory_iterator entry("/proc", failed), end; !failed && entry != end;
             entry.increment(failed)) {
            const std::string name = entry->path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const pid_t pid = std::atoi(name.c_str());
            if (parentOf(pid) != self) continue;
            // The kernel ends the name with a line feed. A daemon that has ended but was not
            // waited for still matches, which lets its status be collected.
            if (readProcFile("/proc/" + name + "/comm") == "wybd\n") return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return -1;
}

// The check keeps a -1 from findAdoptedDaemon away from waitpid, where it would mean any child.
int waitForDaemon(pid_t pid, int seconds) { return pid > 0 ? waitForExit(pid, seconds) : -1; }

int stopDaemon(pid_t pid, int signal, int seconds) {
    // kill with -1 would signal every process it may reach, so a daemon that was not found stops
    // here.
    if (pid <= 0) return -1;
    ::kill(pid, signal);
    const int status = waitForExit(pid, seconds);
    // A daemon still running at the deadline is killed and reaped, so that a later scan does not
    // find it again.
    if (status == -1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return status;
}

SyslogCatcher::SyslogCatcher(const TempDir& dir) : dev_(dir.file("dev")) {
    std::filesystem::create_directory(dev_);
    // A bind mount of a file needs an existing file as its target. This empty one later receives
    // the host's null device.
    std::ofstream(dev_ + "/null").flush();
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dev_ + "/log";
    // One byte less than the field is copied, and the address was zeroed, so the path is always
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        // The failure is kept as -1: enterNamespace then returns EBADF, and the reading functions
        // leave the socket alone.
        socket_ = -1;
    }
}

SyslogCatcher::~SyslogCatcher() {
    if (socket_ >= 0) ::close(socket_);
}

std::string SyslogCatcher::unavailableReason() {
    if (::geteuid() != 0) return "needs root for a private mount namespace";
    const pid_t child = ::fork();
    // The attempt is made in a child, because a successful unshare would move the test process
    // itself.
    if (child == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "unshare(CLONE_NEWNS) is not permitted here";
    return "";
}

int SyslogCatcher::enterNamespace() const {
    if (socket_ < 0) return EBADF;
    if (::unshare(CLONE_NEWNS) != 0) return errno;
    // Comes first, so that the mounts below do not spread back to the host.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    // Must precede the mount over /dev, which hides the host's null device.
    if (::mount("/dev/null", (dev_ + "/null").c_str(), nullptr, MS_BIND, nullptr) != 0) return errno;
    if (::mount(dev_.c_str(), "/dev", nullptr, MS_BIND, nullptr) != 0) return errno;
    return 0;
}

void SyslogCatcher::drain() {
    pollfd entry{socket_, POLLIN, 0};
    while (socket_ >= 0 && ::poll(&entry, 1, 0) > 0) {
        char datagram[2048];
        const ssize_t got = ::recv(socket_, datagram, sizeof datagram, 0);
        SyslogLine line;
        if (got <= 0) break;
        // A datagram that does not parse is dropped without a sign.
        if (parseSyslog(std::string(datagram, static_cast<std::size_t>(got)), line)) lines_.push_back(line);
    }
}

std::vector<SyslogLine> SyslogCatcher::readUntil(const std::string& text, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // Lines from earlier calls count too. If the text has already been collected, nothing is read
    // and the call returns at once.
    auto seen = [&] {
        for (const SyslogLine& l : lines_)
            if (l.text == text) return true;
        return false;
    };
    while (socket_ >= 0 && !seen() && Clock::now() < deadline) {
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        char datagram[2048];
        const ssize_t got = ::recv(socket_, datagram, sizeof datagram, 0);
        SyslogLine line;
        if (got > 0 && parseSyslog(std::string(datagram, static_cast<std::size_t>(got)), line))
            lines_.push_back(line);
    }
    return lines_;
}

int enterPrivateNetwork() {
    // A new network namespace starts with its loopback down, and the rest of the function brings
    // it up.
    if (::unshare(CLONE_NEWNET) != 0) return errno;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int result = 0;
    if (::ioctl(s, SIOCGIFFLAGS, &request) != 0) result = errno;
    // The flag is added to those just read, so the others keep their values. If the read failed,
    // result is already set and nothing is written back.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (result == 0 && ::ioctl(s, SIOCSIFFLAGS, &request) != 0) result = errno;
    ::close(s);
    return result;
}

int connectInNamespaceOf(pid_t pid, std::uint16_t port) {
    int socket = -1;
    // Joining a namespace changes only the joining thread; the socket keeps
    // its namespace afterwards, whichever thread uses it.
    std::thread joiner([&] {
        const int ns = ::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        const bool joined = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!joined) return;
        // Made after the join, since a socket belongs to the namespace its thread is in when it is
        // created.
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(socket);
            socket = -1;
        }
    });
    // The thread writes the local variable by reference, so it has to end before the value is
    // returned.
    joiner.join();
    return socket;
}
