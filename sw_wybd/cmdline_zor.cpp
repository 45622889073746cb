// The command line.
#include "cmdline_zor.h"

#include <rqdx/le_bytes.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the argument list into cmdline_options and tells the caller how to go on. cmdline_parser
// first resets the options to their defaults, then handles one option per pass. Help and version
// end the parse with status 0, an error ends it with 1, and kCmdlineRun comes back only once the
// last argument has been accepted. After an error the options may be partly filled.
constexpr const char kProgram[] = "wybd";
constexpr int kMajor = 1, kMinor = 13, kSub = 1;
constexpr const char kBuildDate[] = "Jan 28 2004";

// A whole decimal integer, or false.
bool parseInteger(const char* text, int* value) {
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // The first test catches text without a number, the second a tail as in "5s"; the int limits
    // matter where long is wider than int.
    if (end == text || *end != '\0' || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// An option error: the message is out, the help text follows it.
int withHelp(std::FILE* err) {
    print_help(err);
    return 1;
}

}  // namespace

void print_help(std::FILE* stream) {
    std::fprintf(stream, "Zor Disk Array Controller Configuration daemon - version %d.%02d.%d - %s\n", kMajor, kMinor,
                 kSub, kBuildDate);
    std::fprintf(stream,
                 "Usage: %s [OPTIONS]...\n  -h             Print help and exit.\n  -v             Print version and "
                 "exit.\n  -f <file>      Configuration file.\n                 Default is '%s'.\n",
                 kProgram, kDefaultConfigFile);
    std::fputs("  -i <int>       Event polling interval in seconds.\n                 Default is 5.\n", stream);
    std::fputs("  -l <int>       Logging level (1..3). Default is 1.\n", stream);
}

void print_version(std::FILE* stream) {
    std::fprintf(stream, "%s v%d.%02d.%d - %s\n", kProgram, kMajor, kMinor, kSub, kBuildDate);
}

int cmdline_parser(int argc, char* const* argv, cmdline_options* options, std::FILE* out, std::FILE* err) {
    *options = cmdline_options{};
    // Kept apart from the values, since a repeated option may carry the default.
    bool fGiven = false, iGiven = false, lGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" is refused here too; this error returns without the help text.
        if (arg[0] != '-' || arg[1] == '\0') {
            std::fprintf(err, "%s: invalid command line option '%s'.\n", kProgram, arg);
            return 1;
        }
        const char letter = arg[1];
        // Only the letter decides, and later arguments are not looked at.
        if (letter == 'h') {
            print_help(out);
            return 0;
        }
        if (letter == 'v') {
            print_version(out);
            return 0;
        }
        bool* given = letter == 'f' ? &fGiven : letter == 'i' ? &iGiven : letter == 'l' ? &lGiven : nullptr;
        if (!given) {
            std::fprintf(err, "%s: option unknown: %c\n", kProgram, letter);
            return withHelp(err);
        }
        if (*given) {
            std::fprintf(err, "%s: `-%c' option given more than once\n", kProgram, letter);
            return withHelp(err);
        }
        *given = true;
        // The value follows one separator character in the same argument, or is the next argument.
        const char* value = nullptr;
        if (std::strlen(arg) > 2) {
            // "-i=30" gives "30"; for "-i=" this points at the terminator, so the value is empty.
            value = arg + 3;
        } else if (i + 1 < argc) {
            // Taken whatever it starts with: after -f, "-v" is a file name. The increment keeps
            // the loop from reading it again as an option.
            value = argv[++i];
        } else {
            std::fprintf(err, "%s: `-%c' option needs a value.\n", kProgram, letter);
            return withHelp(err);
        }
        if (letter == 'f') {
            // A name of kNameSize - 1 characters just fits with its terminator; a longer one is
            // refused, not cut.
            if (std::strlen(value) > kNameSize - 1) {
                std::fprintf(err, "%s: `-f' option too long.\n", kProgram);
                return withHelp(err);
            }
            le::putText(options->config_file, 0, sizeof options->config_file, value);
        } else if (letter == 'i') {
            // The poll schedule divides by the interval.
            if (!parseInteger(value, &options->interval) || options->interval <= 0) {
                std::fprintf(err, "%s: `-i' option must be a positive number of seconds.\n", kProgram);
                return withHelp(err);
            }
        } else if (!parseInteger(value, &options->log_level) || options->log_level < 1 || options->log_level > 3) {
            std::fprintf(err, "%s: `-l' option only valid between 1 and 3.\n", kProgram);
            return withHelp(err);
        }
    }
    // Also reached without arguments, with the defaults in place.
    return kCmdlineRun;
}
