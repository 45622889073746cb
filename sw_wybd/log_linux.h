// The daemon's log: syslog under the identity "wybd" with the process id,
// facility daemon, filtered by the configured level.
#pragma once

#include <cstddef>

// Messages are cut to this many characters.
inline constexpr std::size_t kLogLineSize = 200;  // 199 characters and the terminator

// Where formatted messages go. The default sink is syslog; tests install
// their own to see what the daemon logs.
struct log_sink {
    void (*open)(const char* ident, int option, int facility);
    // message is plain text, never a format
    void (*write)(int priority, const char* message);
    void (*close)();
};

// Installs a sink; null restores syslog. Returns the previous one (null for syslog).
const log_sink* log_set_sink(const log_sink* sink);

void logopen();
// A message whose level exceeds iLogLevel is dropped; levels 0 and 1 always pass.
void loginfo(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logwarn(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logerror(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logclose();
