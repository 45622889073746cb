// A log sink that keeps what the daemon logs, installed for its lifetime.
#pragma once

#include "log_linux.h"

#include <string>
#include <vector>

struct LoggedLine {
    int priority;
    std::string text;
    bool operator==(const LoggedLine&) const = default;
};

class CapturedLog {
public:
    CapturedLog();
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::vector<LoggedLine> lines;
    std::string ident;
    int option = -1, facility = -1;
    int opens = 0, closes = 0;

private:
    const log_sink* previous_;
};
