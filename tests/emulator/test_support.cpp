/*
 * Gives each emulator test its own state file in a temporary directory and three ways to reach it:
 * the store in this process, an open emulated device, and the control program in a child process.
 * Device commands are packed into little-endian records, sent by ioctl, and their results read
 * back from the same bytes. A test has to put a world into the state, by setWorld, setPreset or
 * the program's init, before it relies on its contents, since setting up creates only the
 * directory.
 */
#include "test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/state_json.h"
#include "presets/presets.h"
#include "store/state_store.h"

namespace rqdxemu::test {

// An inherited RQDX_DRIVER is removed first, so a value set in the shell cannot affect the test.
void EmulatorTest::SetUp() {
    ::unsetenv("RQDX_DRIVER");
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/rqdxemu-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    state_ = dir_ + "/state.json";
}

void EmulatorTest::TearDown() { std::filesystem::remove_all(dir_); }

void EmulatorTest::setWorld(const World& world) { ASSERT_EQ(storeFor(state_)->replace(world), 0); }

void EmulatorTest::setPreset(const char* name) { setWorld(buildPreset(name)); }

// The copy is made inside the transaction, so the caller gets a snapshot that later changes to the
// state do not touch.
World EmulatorTest::world() {
    World copy;
    EXPECT_EQ(storeFor(state_)->transact([&](World& w) {
        copy = w;
        return false;
    }),
              0);
    return copy;
}

// Parses the file itself without going through the store, and so shows what was really written to
// disk.
World EmulatorTest::worldFromFile() {
    World w;
    std::string error;
    EXPECT_TRUE(worldFromJson(readFile(state_), w, error)) << error;
    return w;
}

Device::Device(const std::string& stateFile) : fd_(deviceOpen(stateFile.c_str(), 0)) {
    EXPECT_GE(fd_, 0) << "deviceOpen: errno " << errno;
}

Device::~Device() {
    if (fd_ >= 0) deviceClose(fd_);
}

// errno is read only after a failed call, as a successful one may leave an old value in it.
int Device::call(unsigned long request, void* arg) const { return deviceIoctl(fd_, request, arg) == 0 ? 0 : errno; }

std::array<std::uint8_t, rqdx::cmd::kSize> commandRecord(std::uint16_t controller, std::uint32_t opcode,
                                                         std::uint32_t object, void* data, std::uint16_t length) {
    namespace c = rqdx::cmd;
    std::array<std::uint8_t, c::kSize> r{};
    le::put16(r.data(), c::kController, controller);
    le::put16(r.data(), c::kService, 9);
    le::put16(r.data(), c::kClass, 5);
    le::put16(r.data(), c::kDataLength, length);
    le::put32(r.data(), c::kOpcode, opcode);
    le::put32(r.data(), c::kObject, object);
    // The record holds only the address of the data, so the buffer must stay alive until the ioctl
    // returns.
    le::put64(r.data(), c::kDataPointer, reinterpret_cast<std::uintptr_t>(data));
    return r;
}

CommandResult command(const Device& d, std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* data,
                      std::uint16_t length) {
    // The record is both request and answer. Look at error before status and info, which are read
    // even when the ioctl failed.
    auto r = commandRecord(controller, opcode, object, data, length);
    CommandResult result;
    result.error = d.call(rqdx::kIoctlCommand, r.data());
    result.status = le::get16(r.data(), rqdx::cmd::kStatus);
    result.info = le::get32(r.data(), rqdx::cmd::kInfo);
    return result;
}

int announceConfigMode(const Device& d, std::uint16_t controller, std::uint8_t mode, std::uint8_t phase,
                       std::uint16_t timeout, std::uint16_t callerValue) {
    namespace cm = rqdx::configmode;
    std::uint8_t r[cm::kSize] = {};
    le::put16(r, cm::kController, controller);
    le::put8(r, cm::kMode, mode);
    le::put8(r, cm::kPhase, phase);
    le::put16(r, cm::kTimeout, timeout);
    le::put16(r, cm::kCallerValue, callerValue);
    return d.call(rqdx::kIoctlConfigMode, r);
}

std::uint32_t controllerCount(const Device& d) {
    // Filled with 0xEE so that an answer shorter than four bytes gives a visibly wrong count.
    std::uint8_t word[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), 0);
    return le::get32(word, 0);
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& environment) {
    std::string line =
        (environment.empty() ? std::string("env -u RQDX_DRIVER ") : "env " + environment + " ") + RQDXEMU_TOOL;
    for (const auto& a : args) {
        // Inside single quotes the shell takes everything literally except the quote itself, which
        // is closed, escaped and reopened: it's becomes 'it'\''s'. The environment text is not
        // quoted, so it can hold several assignments.
        std::string quoted = "'";
        for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += " " + quoted + "'";
    }
    line += " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A program that did not exit normally gives -1, the same value as when the pipe could not be
    // opened.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A file that cannot be opened reads as an empty string, without an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace rqdxemu::test
