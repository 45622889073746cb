/*
 * Swaps the log sink for one that keeps lines in memory or appends them to a file, and puts the
 * former sink back on destruction. The sink callbacks get no object pointer, so they find their
 * target through the globals g_active and g_filePath. Two objects of the same kind alive together
 * would therefore share one target. File lines are stored as priority, blank and text, which
 * readLoggedLines takes apart again.
 */
#include "log_sink.h"

#include <rqdx/le_bytes.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {
CapturedLog* g_active = nullptr;

void captureOpen(const char* ident, int option, int facility) {
    g_active->ident = ident;
    g_active->option = option;
    g_active->facility = facility;
    ++g_active->opens;
}
void captureWrite(int priority, const char* message) { g_active->lines.push_back({priority, message}); }
void captureClose() { ++g_active->closes; }

constexpr log_sink kCapture{captureOpen, captureWrite, captureClose};
}  // namespace

CapturedLog::CapturedLog() : previous_(log_set_sink(&kCapture)) { g_active = this; }

CapturedLog::~CapturedLog() {
    // The former sink returns before g_active is cleared, because the callbacks use that pointer
    // without a null check.
    log_set_sink(previous_);
    g_active = nullptr;
}

namespace {
char g_filePath[4096] = {};

void fileOpen(const char*, int, int) {}
void fileWrite(int priority, const char* message) {
    const int fd = ::open(g_filePath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const std::string line = std::to_string(priority) + " " + message + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}
void fileClose() {}

constexpr log_sink kFile{fileOpen, fileWrite, fileClose};
}  // namespace

FileLog::FileLog(const std::string& path) : previous_(log_set_sink(&kFile)) {
    le::putText(g_filePath, 0, sizeof g_filePath, path.c_str());
    // The umask reduces the mode given to open, so fchmod sets 0666 again afterwards.
    const int fd = ::open(g_filePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::fchmod(fd, 0666);
        ::close(fd);
    }
}

FileLog::~FileLog() { log_set_sink(previous_); }

std::vector<LoggedLine> FileLog::lines() const { return readLoggedLines(g_filePath); }

std::vector<LoggedLine> readLoggedLines(const std::string& path) {
    std::vector<LoggedLine> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto blank = line.find(' ');
        // Only the first blank separates: "6 a b" gives priority 6 and text "a b". A line without
        // a blank is skipped.
        if (blank == std::string::npos) continue;
        out.push_back({std::atoi(line.substr(0, blank).c_str()), line.substr(blank + 1)});
    }
    return out;
}
