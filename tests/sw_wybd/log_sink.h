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

// A log sink that appends "<priority> text" lines to a file, opening it for
// every line, so that forked children (which close every descriptor) log to
// it too. The file is created world-writable for children that changed user.
class FileLog {
public:
    explicit FileLog(const std::string& path);
    ~FileLog();
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    std::vector<LoggedLine> lines() const;

private:
    const log_sink* previous_;
};

// The lines a FileLog wrote to the file.
std::vector<LoggedLine> readLoggedLines(const std::string& path);
