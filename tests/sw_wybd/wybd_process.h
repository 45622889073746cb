// Runs the real wybd program the way an operator starts it, and observes
// what it logs through syslog in a private mount namespace.
#pragma once

#include "temp_dir.h"

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Runs wybd with the arguments; env entries are NAME=value. prepare runs in
// the child before exec; a non-zero result ends the child with it.
ProcessResult runWybd(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      const std::function<int()>& prepare = {});

// Makes this process the reaper of orphaned descendants, so that a daemon
// that detached from wybd becomes its child.
void adoptOrphans();
// The daemon adopted by this process, or -1 when none appears within seconds.
pid_t findAdoptedDaemon(int seconds);
// Waits for an adopted daemon to end; its exit status, or -1 when it did not exit in time.
int waitForDaemon(pid_t pid, int seconds);
// Stops the daemon with signal and returns its exit status (-1 when it did not exit in time).
int stopDaemon(pid_t pid, int signal, int seconds);

// In a child process: a private network namespace with its loopback up, so
// that the daemon's own port is free whatever the host runs. 0, or an errno.
int enterPrivateNetwork();
// Connects to a TCP port on the loopback of another process's network
// namespace; the socket, or -1.
int connectInNamespaceOf(pid_t pid, std::uint16_t port);

struct SyslogLine {
    int priority = -1;  // facility and severity
    std::string ident;
    pid_t pid = -1;
    std::string text;
};

// A syslog socket in a temporary directory that stands in for /dev/log
// inside a private mount namespace.
class SyslogCatcher {
public:
    explicit SyslogCatcher(const TempDir& dir);
    ~SyslogCatcher();
    SyslogCatcher(const SyslogCatcher&) = delete;
    SyslogCatcher& operator=(const SyslogCatcher&) = delete;

    // Why namespaces cannot be used here, or empty when they can.
    static std::string unavailableReason();
    // In a child process: a private mount namespace whose /dev holds this
    // socket as /dev/log and the host's null device. 0, or an errno.
    int enterNamespace() const;
    // Collects lines until one has the text (or the time is up); returns all so far.
    std::vector<SyslogLine> readUntil(const std::string& text, int seconds);
    // Collects what has arrived, without waiting: a daemon that logs much
    // must not find the socket's small queue full.
    void drain();

private:
    std::string dev_;
    int socket_ = -1;
    std::vector<SyslogLine> lines_;
};
