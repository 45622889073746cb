// The daemon's command line: -h, -v, -f <file>, -i <int>, -l <int>.
#pragma once

#include "zordconf.h"

#include <cstdio>

struct cmdline_options {
    char config_file[kNameSize] = "/etc/wybd.conf";
    int interval = kDefaultInterval;
    int log_level = kDefaultLogLevel;
};

// cmdline_parser's result when the daemon is to run; any other is the exit status.
inline constexpr int kCmdlineRun = -1;

// Reads the arguments left to right. Help and version go to out, errors (and
// the help text that follows them) to err.
int cmdline_parser(int argc, char* const* argv, cmdline_options* options, std::FILE* out, std::FILE* err);
void print_help(std::FILE* stream);
void print_version(std::FILE* stream);
