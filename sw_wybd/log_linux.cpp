// Logging through syslog.
#include "log_linux.h"

#include "zordconf.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

namespace {

void syslogOpen(const char* ident, int option, int facility) { ::openlog(ident, option, facility); }
// The text may hold any character a client or a file put there: it is
// handed over as the argument of a fixed format, never as the format.
void syslogWrite(int priority, const char* message) { ::syslog(priority, "%s", message); }
void syslogClose() { ::closelog(); }

constexpr log_sink kSyslog{syslogOpen, syslogWrite, syslogClose};
const log_sink* g_sink = nullptr;

const log_sink& sink() { return g_sink ? *g_sink : kSyslog; }

__attribute__((format(printf, 3, 0))) void emit(int priority, int level, const char* format, va_list args) {
    if (level > iLogLevel) return;
    char line[kLogLineSize];
    std::vsnprintf(line, sizeof line, format, args);
    sink().write(priority, line);
}

}  // namespace

const log_sink* log_set_sink(const log_sink* replacement) {
    const log_sink* previous = g_sink;
    g_sink = replacement;
    return previous;
}

void logopen() { sink().open("wybd", LOG_PID, LOG_DAEMON); }

void logclose() { sink().close(); }

void loginfo(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LOG_INFO, level, format, args);
    va_end(args);
}

void logwarn(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LOG_WARNING, level, format, args);
    va_end(args);
}

void logerror(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LOG_ERR, level, format, args);
    va_end(args);
}
