// The daemon's main loop in a thread of the test process, on a private
// port, with its configuration from a file and its log kept for the test.
#pragma once

#include "server.h"
#include "temp_dir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the daemon logs, safe to read while it runs.
class SharedLog {
public:
    SharedLog();
    ~SharedLog();
    SharedLog(const SharedLog&) = delete;
    SharedLog& operator=(const SharedLog&) = delete;

    void add(int priority, const char* text);
    // Waits until a line with the text arrives; false when time is up.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool has(const std::string& text);
    // Waits until at least n lines with the text have arrived; false when time is up.
    bool waitForCount(const std::string& text, std::size_t n,
                      std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::size_t count(const std::string& text);
    std::string all();

private:
    std::size_t countLocked(const std::string& text) const;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<int, std::string>> lines_;
};

// Short limits, so that the tests of each one stay quick.
inline constexpr server_limits kTestLimits{1500, 800, 300};

class DaemonThread {
public:
    // Starts the daemon with the configuration file's contents; started()
    // tells whether it came up (its start-up log then holds why not).
    explicit DaemonThread(const std::string& configuration, const server_limits& limits = kTestLimits,
                          int interval = 5, std::uint16_t port = 0);
    ~DaemonThread();
    DaemonThread(const DaemonThread&) = delete;
    DaemonThread& operator=(const DaemonThread&) = delete;

    bool started() const { return started_; }
    std::uint16_t port() const { return port_; }
    SharedLog& log() { return log_; }
    // Sends the shutdown signal's handler and waits for the loop to end;
    // how long that took.
    std::chrono::milliseconds stop();
    bool running() const { return thread_.joinable(); }

private:
    TempDir dir_;
    SharedLog log_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
    bool started_ = false;
    bool initialised_ = false;
    std::uint16_t port_ = 0;
};
