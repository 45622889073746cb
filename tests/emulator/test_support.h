// Small helpers for the emulator's tests: a private state file per test,
// the driver records built byte by byte, and the control program run as a
// separate process.
#pragma once

#include <gtest/gtest.h>

#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>
#include <rqdxemu/device.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/world.h"

namespace rqdxemu::test {

// A fresh directory and state file for each test.
class EmulatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir_;
    std::string state_;

    // Replaces the state with the world (through this process's store).
    void setWorld(const World& world);
    void setPreset(const char* name);
    // The state as it stands now, through this process's store.
    World world();
    // The state as a fresh reader of the file sees it.
    World worldFromFile();
};

// An open emulated device, closed at the end of the scope.
class Device {
public:
    explicit Device(const std::string& stateFile);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    int fd() const { return fd_; }
    // ioctl; returns 0 or the errno.
    int call(unsigned long request, void* arg) const;

private:
    int fd_;
};

struct CommandResult {
    int error = 0;  // errno of the ioctl, 0 when it succeeded
    std::uint16_t status = 0;
    std::uint32_t info = 0;
};

std::array<std::uint8_t, rqdx::cmd::kSize> commandRecord(std::uint16_t controller, std::uint32_t opcode,
                                                         std::uint32_t object, void* data, std::uint16_t length);
CommandResult command(const Device& d, std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* data,
                      std::uint16_t length);
int announceConfigMode(const Device& d, std::uint16_t controller, std::uint8_t mode, std::uint8_t phase,
                       std::uint16_t timeout, std::uint16_t callerValue);
std::uint32_t controllerCount(const Device& d);

struct ToolRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};
// Runs the control program with the arguments (each quoted) and, unless
// environment is given, without RQDX_DRIVER.
ToolRun runTool(const std::vector<std::string>& args, const std::string& environment = "");

std::string readFile(const std::string& path);

}  // namespace rqdxemu::test
