// The daemon's command line, case by case.
#include "cmdline_zor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Compared in full, on the output stream after -h and on the error stream after a bad option, so a
// change to a single character of the help fails those tests.
const std::string kHelp =
    "Zor Disk Array Controller Configuration daemon - version 1.13.1 - Jan 28 2004\n"
    "Usage: wybd [OPTIONS]...\n"
    "  -h             Print help and exit.\n"
    "  -v             Print version and exit.\n"
    "  -f <file>      Configuration file.\n"
    "                 Default is '/etc/wybd.conf'.\n"
    "  -i <int>       Event polling interval in seconds.\n"
    "                 Default is 5.\n"
    "  -l <int>       Logging level (1..3). Default is 1.\n";

struct Outcome {
    int result;
    std::string out, err;
    cmdline_options options;
};

// Collects what a stream receives.
class Capture {
public:
    // open_memstream allocates the text itself and stores its address and length through the two
    // pointers, bringing them up to date when the stream is flushed or closed.
    Capture() : stream_(open_memstream(&text_, &size_)) {}
    // The stream must be closed before the text is freed, because closing may still write to it.
    // fclose leaves the memory to the caller, hence the separate free.
    ~Capture() {
        if (stream_) std::fclose(stream_);
        std::free(text_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* stream() { return stream_; }
    // Without the flush, text_ and size_ could be out of date. A copy is returned because later
    // writes may move the memory.
    std::string text() {
        std::fflush(stream_);
        return std::string(text_, size_);
    }

private:
    char* text_ = nullptr;
    std::size_t size_ = 0;
    // Must stay declared after text_ and size_. Members are initialised in order of declaration,
    // so otherwise their default values would overwrite what open_memstream has stored.
    std::FILE* stream_;
};

// Runs cmdline_parser as main would, with a program name in front and both streams captured. The
// arguments are taken by value so that the parser gets writable characters.
Outcome parse(std::vector<std::string> args) {
    args.insert(args.begin(), "wybd");
    std::vector<char*> argv;
    // These pointers refer into args, so the program name has to be inserted before this loop and
    // args must not change after it.
    for (auto& a : args) argv.push_back(a.data());
    // Mirrors the null that ends main's argv. It is not counted in the argc passed below, which
    // comes from args.
    argv.push_back(nullptr);
    Capture out, err;
    Outcome o;
    o.result = cmdline_parser(static_cast<int>(args.size()), argv.data(), &o.options, out.stream(), err.stream());
    o.out = out.text();
    o.err = err.text();
    return o;
}

TEST(CommandLine, DefaultsWithoutArguments) {
    const Outcome o = parse({});
    EXPECT_EQ(o.result, kCmdlineRun);
    EXPECT_STREQ(o.options.config_file, "/etc/wybd.conf");
    EXPECT_EQ(o.options.interval, 5);
    EXPECT_EQ(o.options.log_level, 1);
    // Joining the two texts checks in one step that neither stream received anything.
    EXPECT_EQ(o.out + o.err, "");
}

// A value may be the next argument or follow in the same one. In the second form the character
// after the letter is skipped whatever it is, so "-i=5", "-l:2" and "-f /tmp/y.conf" all work.
TEST(CommandLine, AcceptedValues) {
    struct Case {
        std::vector<std::string> args;
        const char* file;
        int interval, level;
    };
    const Case cases[] = {
        {{"-i", "5"}, "/etc/wybd.conf", 5, 1},
        {{"-i=5"}, "/etc/wybd.conf", 5, 1},  // one separator character, then the value
        {{"-i", "3600", "-l", "3"}, "/etc/wybd.conf", 3600, 3},
        {{"-l:2"}, "/etc/wybd.conf", 5, 2},
        {{"-f", "/tmp/x.conf"}, "/tmp/x.conf", 5, 1},
        {{"-f /tmp/y.conf", "-l", "1"}, "/tmp/y.conf", 5, 1},
        {{"-f", std::string(80, 'a')}, nullptr, 5, 1},  // exactly 80 characters fit
    };
    for (const Case& c : cases) {
        const Outcome o = parse(c.args);
        ASSERT_EQ(o.result, kCmdlineRun) << c.args[0] << o.err;
        EXPECT_EQ(o.err, "");
        // A null file in the table stands for the 80-character name, which has no literal there.
        EXPECT_EQ(std::string(o.options.config_file), c.file ? c.file : std::string(80, 'a'));
        EXPECT_EQ(o.options.interval, c.interval);
        EXPECT_EQ(o.options.log_level, c.level);
    }
}

TEST(CommandLine, HelpAndVersionEndWithStatusZero) {
    Outcome o = parse({"-h"});
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, kHelp);
    EXPECT_EQ(o.err, "");
    o = parse({"-v", "-x"});  // processed left to right: the version ends it first
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, "wybd v1.13.1 - Jan 28 2004\n");
    o = parse({"-i", "7", "-h"});
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, kHelp);
}

// Each error returns 1 and leaves the output stream empty. Repeating an option is an error even
// with the same value, as in "-i 1 -i 1". Text that is not a number gets the same message as one
// out of range.
TEST(CommandLine, OptionErrorsPrintTheirMessageThenTheHelp) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"-f", std::string(81, 'a')}, "wybd: `-f' option too long.\n"},
        {{"-l", "0"}, "wybd: `-l' option only valid between 1 and 3.\n"},
        {{"-l", "4"}, "wybd: `-l' option only valid between 1 and 3.\n"},
        {{"-l", "two"}, "wybd: `-l' option only valid between 1 and 3.\n"},
        {{"-f", "a", "-f", "b"}, "wybd: `-f' option given more than once\n"},
        {{"-i", "1", "-i", "1"}, "wybd: `-i' option given more than once\n"},
        {{"-l", "1", "-l", "1"}, "wybd: `-l' option given more than once\n"},
        {{"-x"}, "wybd: option unknown: x\n"},
        {{"-i", "0"}, "wybd: `-i' option must be a positive number of seconds.\n"},
        {{"-i", "-5"}, "wybd: `-i' option must be a positive number of seconds.\n"},
        {{"-i5"}, "wybd: `-i' option must be a positive number of seconds.\n"},  // the value starts after the 5
        {{"-i", "5s"}, "wybd: `-i' option must be a positive number of seconds.\n"},
        {{"-i", "99999999999"}, "wybd: `-i' option must be a positive number of seconds.\n"},
        {{"-i"}, "wybd: `-i' option needs a value.\n"},
        {{"-l", "2", "-f"}, "wybd: `-f' option needs a value.\n"},
        {{"-l"}, "wybd: `-l' option needs a value.\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = parse(c.args);
        EXPECT_EQ(o.result, 1) << c.message;
        EXPECT_EQ(o.err, c.message + kHelp);
        EXPECT_EQ(o.out, "");
    }
}

// A lone "-" counts as an argument without an option. The valid "-l 2" in front shows that earlier
// options do not prevent the refusal, and the exact comparison shows that no help follows the
// message.
TEST(CommandLine, AnArgumentWithoutDashIsRefusedWithoutHelp) {
    for (const char* arg : {"start", "-"}) {
        const Outcome o = parse({"-l", "2", arg});
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.err, std::string("wybd: invalid command line option '") + arg + "'.\n");
    }
}

}  // namespace
