/*
 * Runs the daemon's main loop in a thread of the test process and collects its log under a mutex.
 * The constructor writes and parses the configuration, sets the daemon's globals, initialises the
 * server and then starts the thread; a failure at any step leaves started() false. Log lines
 * travel from the sink through g_log to SharedLog, where waiting tests are woken. Because the
 * daemon keeps its settings in globals, only one DaemonThread may live at a time, and its
 * destructor restores the defaults.
 */
#include "daemon_thread.h"

#include "log_linux.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <unistd.h>

#include <csignal>

namespace {

SharedLog* g_log = nullptr;

void sinkOpen(const char*, int, int) {}
void sinkWrite(int priority, const char* message) {
    if (g_log) g_log->add(priority, message);
}
void sinkClose() {}
constexpr log_sink kShared{sinkOpen, sinkWrite, sinkClose};

}  // namespace

SharedLog::SharedLog() {
    g_log = this;
    log_set_sink(&kShared);
}

SharedLog::~SharedLog() {
    // The sink is removed before g_log is cleared, so new messages no longer arrive here.
    log_set_sink(nullptr);
    g_log = nullptr;
}

void SharedLog::add(int priority, const char* text) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(priority, text);
    arrived_.notify_all();
}

bool SharedLog::waitFor(const std::string& text, std::chrono::milliseconds limit) {
    return waitForCount(text, 1, limit);
}

bool SharedLog::waitForCount(const std::string& text, std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is checked once before waiting, so a line that came earlier counts at once and
    // a limit of zero is a plain query.
    return arrived_.wait_for(lock, limit, [&] { return countLocked(text) >= n; });
}

std::size_t SharedLog::count(const std::string& text) {
    std::lock_guard lock(mutex_);
    return countLocked(text);
}

// The caller holds mutex_; locking here as well would deadlock, as the mutex is not recursive.
std::size_t SharedLog::countLocked(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& line : lines_)
        if (line.second == text) ++n;
    return n;
}

bool SharedLog::has(const std::string& text) { return waitFor(text, std::chrono::milliseconds(0)); }

std::string SharedLog::all() {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& line : lines_) text += "<" + std::to_string(line.first) + "> " + line.second + "\n";
    return text;
}

DaemonThread::DaemonThread(const std::string& configuration, const server_limits& limits, int interval,
                           std::uint16_t port) {
    // The file is written by this process, so its effective user must be the accepted owner for
    // the tests to run without root.
    cnffile_require_owner(::geteuid());
    le::putText(strConfigFile, 0, sizeof strConfigFile, dir_.write("wybd.conf", configuration, 0600).c_str());
    cnffile_reset();
    int line = 0;
    char error[256] = {};
    if (cnffile_parser(&line, error, sizeof error) != 0) {
        // Priority -1 is no syslog priority and marks the parser's error among the daemon's own
        // lines.
        log_.add(-1, error);
        return;
    }
    iLogLevel = 3;
    iInterval = interval;
    iIntervalCnt = 0;
    bFinishRequest = 0;
    server_set_listen_port(port);
    server_set_limits(limits);
    if (server_init() != 0) return;
    initialised_ = true;
    thread_ = std::thread([this] {
        server_main();
        ended_ = true;
    });
    const bool listens = pUserList || pGroupList;
    // The wait lasts at most 500 times 10 ms, about 5 seconds, and ends early if the loop returns.
    // Without users or groups no port is expected, and the daemon counts as started.
    for (int i = 0; listens && i < 500 && server_listen_port() == 0 && !ended_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    port_ = server_listen_port();
    started_ = !listens || port_ != 0;
}

std::chrono::milliseconds DaemonThread::stop() {
    const auto start = std::chrono::steady_clock::now();
    if (thread_.joinable()) {
        // The handler is called as a plain function, so no signal reaches the test process. A
        // second stop() finds nothing to join.
        sigterm_handler(SIGTERM);
        thread_.join();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

DaemonThread::~DaemonThread() {
    // The thread must have ended before the cleanup and the resets, since it works with the same
    // globals.
    stop();
    if (initialised_) server_cleanup();
    cnffile_reset();
    cnffile_require_owner(0);
    server_set_listen_port(kServerPort);
    server_set_limits(kServerLimits);
    server_set_event_poll(nullptr);
    iLogLevel = kDefaultLogLevel;
    iInterval = kDefaultInterval;
    bFinishRequest = 0;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
}
