// Library start, requests and end on the emulated controller.
#include "emulated_state.h"

#include <krxlib/krxcommand.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// No SetUp opens the library, because each test first picks its preset through usePreset. TearDown
// closes it even after a test that has already closed it itself.
class Emulated : public ::testing::Test {
protected:
    void TearDown() override { krxClose(); }
    // The state is written before the library opens, so the first request already meets the
    // preset.
    void usePreset(const char* preset) {
        ASSERT_EQ(runEmulatorTool({"init", "--preset", preset}), 0);
        ASSERT_EQ(krxOpen(1), 0);
    }
};

std::uint16_t controllerCount() {
    // The start value matches no preset, so a count that was never written cannot pass, not even
    // for the empty preset.
    std::uint16_t count = 0xFFFF;
    EXPECT_EQ(krxGetControllerCount(&count), 0u);
    return count;
}

TEST_F(Emulated, CountsTheControllersOfEachPreset) {
    struct Row {
        const char* preset;
        std::uint16_t controllers;
    };
    const Row rows[] = {{"default", 2}, {"single", 1}, {"empty", 0}, {"old", 1}};
    for (const Row& row : rows) {
        usePreset(row.preset);
        EXPECT_EQ(controllerCount(), row.controllers) << row.preset;
        // Each row opens again through usePreset, so the library is closed between rows.
        krxClose();
    }
}

TEST_F(Emulated, SeesAnotherProcessChangeTheState) {
    usePreset("default");
    EXPECT_EQ(controllerCount(), 2);
    // The node stays open while another process rewrites the state.
    ASSERT_EQ(runEmulatorTool({"init", "--preset", "single"}), 0);
    // The count drops from 2 to 1 without a new krxOpen, so it must be read on each call and not
    // kept from opening.
    EXPECT_EQ(controllerCount(), 1);
}

TEST_F(Emulated, DriverVersionAndACommand) {
    usePreset("single");
    std::uint16_t version = 0;
    EXPECT_EQ(krxGetDriverVersion(0, &version), 0u);
    EXPECT_NE(version, 0);

    std::uint8_t cache[36] = {};
    krxCommand command;
    command.opcode = 0x04;
    command.data = cache;
    command.length = sizeof cache;
    command.dataBack = true;
    EXPECT_EQ(krxSendCommand(0, command), 0u);
    EXPECT_NE(le::get32(cache, 0), 0u);  // the parameter version

    // Buffer, length and direction stay as in the command that succeeded, so the opcode alone
    // explains the other status.
    command.opcode = 0x7FFFFFF0;  // no controller knows it
    EXPECT_EQ(krxSendCommand(0, command), 0x0100FFFDu);
}

TEST_F(Emulated, AnInjectedIoctlFailureHappensOnce) {
    usePreset("single");
    ASSERT_EQ(runEmulatorTool({"fault", "add", "--ioctl", "0x4A05", "--errno", "5", "--once"}), 0);
    std::uint16_t count = 9;
    // The low digits carry the injected errno 5. The count falls from 9 to 0, and the next call
    // succeeds because the fault was used up.
    EXPECT_EQ(krxGetControllerCount(&count), 0x10000005u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(controllerCount(), 1);
}

TEST_F(Emulated, AnUnknownControllerFailsAsASystemCall) {
    usePreset("single");
    std::uint16_t version = 0;
    std::uint8_t cache[36] = {};
    krxCommand command;
    command.opcode = 0x04;
    command.data = cache;
    command.length = sizeof cache;
    EXPECT_EQ(krxStatusClass(krxSendCommand(5, command)), krxStatusSystem);
    // A refused controller number leaves the connection usable for controller 0.
    EXPECT_EQ(krxGetDriverVersion(0, &version), 0u);
}

TEST_F(Emulated, RequestsAfterTheEndFail) {
    usePreset("single");
    ASSERT_EQ(krxClose(), 0u);
    std::uint16_t count = 9;
    EXPECT_EQ(krxStatusClass(krxGetControllerCount(&count)), krxStatusSystem);
    EXPECT_EQ(count, 0);
}

TEST(ForcedRealNode, AMissingDriverMakesOpenFail) {
    struct stat node {};
    if (stat("/dev/rqdx", &node) == 0) GTEST_SKIP() << "this host has the real device node";
    // This style runs the statement in a freshly started process, so opens made by earlier tests
    // leave no handle behind. The exit code brings the verdict back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("RQDX_DRIVER", "real", 1);
            const int opened = krxOpen(0);
            std::uint16_t count = 7;
            const krxStatus status = krxGetControllerCount(&count);
            // No connect ever succeeded in this process, so the handle is still unset.
            std::exit(opened == -1 && status == krxErrBadHandle && count == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
