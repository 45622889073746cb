// Injected faults: an errno for any request, a controller status for a
// command, once or every time.
#include <cerrno>
#include <cstring>

#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

class Faults : public EmulatorTest {
protected:
    void withFaults(std::vector<Fault> faults) {
        World w = buildPreset("gate");
        w.faults = std::move(faults);
        setWorld(w);
    }
};

Fault errnoFault(std::uint32_t ioctl, int error, bool once) {
    Fault f;
    f.ioctl = ioctl;
    f.error = error;
    f.once = once;
    return f;
}

Fault statusFault(std::uint32_t opcode, std::uint16_t status, bool once) {
    Fault f;
    f.ioctl = rqdx::kIoctlCommand;
    f.matchOpcode = true;
    f.opcode = opcode;
    f.status = status;
    f.once = once;
    return f;
}

TEST_F(Faults, AnErrnoFaultFailsTheRequestOnceOrAlways) {
    const struct {
        bool once;
        int secondResult;
    } cases[] = {{true, 0}, {false, ENODEV}};
    for (const auto& c : cases) {
        withFaults({errnoFault(rqdx::kIoctlControllerCount, ENODEV, c.once)});
        Device d(state_);
        std::uint8_t word[4];
        EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), ENODEV);
        EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), c.secondResult) << "once " << c.once;
        EXPECT_EQ(d.call(rqdx::kIoctlDriverVersion, word), 0) << "other requests are not touched";
        EXPECT_EQ(worldFromFile().faults.size(), c.once ? 0u : 1u);
    }
}

TEST_F(Faults, AStatusFaultAnswersTheCommandWithoutRunningIt) {
    withFaults({statusFault(0x04, 0xFFF8, true)});
    Device d(state_);
    std::uint8_t data[36];
    std::memset(data, 0xAA, sizeof data);
    const CommandResult failed = command(d, 0, 0x04, 0xFFFF, data, sizeof data);
    EXPECT_EQ(failed.error, 0);
    EXPECT_EQ(failed.status, 0xFFF8);
    EXPECT_EQ(failed.info, 0u);
    EXPECT_EQ(data[0], 0xAA) << "the handler did not run";
    const CommandResult next = command(d, 0, 0x04, 0xFFFF, data, sizeof data);
    EXPECT_EQ(next.status, 1);
    EXPECT_EQ(le::get32(data, 0), 0x0220u);
}

TEST_F(Faults, AnOpcodeFaultLeavesOtherOpcodesAlone) {
    withFaults({statusFault(0x28, 0xFFFF, false)});
    Device d(state_);
    std::uint8_t data[36];
    EXPECT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).status, 1);
    EXPECT_EQ(command(d, 0, 0x28, 0xFFFF, data, sizeof data).status, 0xFFFF);
    EXPECT_EQ(command(d, 0, 0x28, 0xFFFF, data, sizeof data).status, 0xFFFF);
}

TEST_F(Faults, ACommandErrnoFaultComesBeforeTheRecordIsChecked) {
    withFaults({errnoFault(rqdx::kIoctlCommand, EIO, true)});
    Device d(state_);
    std::uint8_t data[4];
    EXPECT_EQ(command(d, 7, 0x04, 0xFFFF, data, sizeof data).error, EIO);
    EXPECT_EQ(command(d, 7, 0x04, 0xFFFF, data, sizeof data).error, ENXIO);
}

TEST_F(Faults, TheControlProgramAddsAndClearsFaults) {
    setPreset("gate");
    Device d(state_);
    ASSERT_EQ(runTool({"--state", state_, "fault", "add", "--ioctl", "0x4A00", "--opcode", "4", "--status", "0xFFFD",
                       "--once"})
                  .exitCode,
              0);
    ASSERT_EQ(runTool({"--state", state_, "fault", "add", "--ioctl", "0x4a05", "--errno", "5"}).exitCode, 0);
    std::uint8_t data[36];
    EXPECT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).status, 0xFFFD);
    EXPECT_EQ(command(d, 0, 0x04, 0xFFFF, data, sizeof data).status, 1);
    std::uint8_t word[4];
    EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), EIO);
    const ToolRun list = runTool({"--state", state_, "fault", "list"});
    EXPECT_NE(list.output.find("ioctl=0x4A05 opcode=any errno=5"), std::string::npos) << list.output;
    ASSERT_EQ(runTool({"--state", state_, "fault", "clear"}).exitCode, 0);
    EXPECT_EQ(d.call(rqdx::kIoctlControllerCount, word), 0);
}

}  // namespace
}  // namespace rqdxemu::test
