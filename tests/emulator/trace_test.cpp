// The request trace, in memory and in the trace file.
#include <cerrno>

#include "driver/trace.h"
#include "presets/presets.h"
#include "store/state_store.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// Sends requests through a Device and compares what the trace recorded, once in this process's
// memory and once in the file that belongs to the state. The world's trace switch decides whether
// anything is recorded, and the control program can change it while a Device is open. SetUp()
// clears the memory trace, which would otherwise carry entries from one test into the next.
class Trace : public EmulatorTest {
protected:
    void SetUp() override {
        EmulatorTest::SetUp();
        clearMemoryTrace();
    }
    std::string traceFile() const { return statePathsFor(state_).trace; }
};

TEST_F(Trace, NothingIsRecordedWhileTheTraceIsOff) {
    setPreset("default");
    Device d(state_);
    controllerCount(d);
    EXPECT_TRUE(memoryTrace().empty());
    EXPECT_TRUE(readTraceFile(traceFile()).empty());
}

TEST_F(Trace, EveryRequestIsRecordedWithItsOutcome) {
    World w = buildPreset("default");
    w.trace = true;
    setWorld(w);
    Device d(state_);
    std::uint8_t data[36];
    ASSERT_EQ(command(d, 1, 0x04, 0xFFFF, data, sizeof data).status, 1);
    ASSERT_EQ(command(d, 0, 0x99, 7, data, 12).status, 0xFFFD);
    // The request fails before a controller can answer, so its entry has the error number and a
    // status of 0.
    ASSERT_EQ(command(d, 4, 0x04, 0xFFFF, data, sizeof data).error, ENXIO);
    controllerCount(d);
    ASSERT_EQ(announceConfigMode(d, 1, 3, 1, 120, 2), 0);

    // Entries come in request order, with fields as in the printed line: ioctl, controller,
    // opcode, object, length, errno, status. Requests other than 0x4A00 leave opcode and status at
    // 0.
    const std::vector<TraceEntry> expected = {
        {0x4A00, 1, 0x04, 0xFFFF, 36, 0, 1},
        {0x4A00, 0, 0x99, 7, 12, 0, 0xFFFD},
        {0x4A00, 4, 0x04, 0xFFFF, 36, ENXIO, 0},
        {0x4A05, 0, 0, 0, 4, 0, 0},
        {0x4A0D, 1, 0, 3, 8, 0, 0},
    };
    EXPECT_EQ(memoryTrace(), expected);
    EXPECT_EQ(readTraceFile(traceFile()), expected);
}

TEST_F(Trace, LinesReadBackAsTheyWereWritten) {
    const TraceEntry e{0x4A06, 3, 0, 1, 76, EINVAL, 0};
    const std::string line = formatTraceLine(e);
    EXPECT_EQ(line, "ioctl=0x4A06 controller=3 opcode=0x00000000 object=0x00000001 length=76 errno=22 status=0x0000");
    TraceEntry back;
    ASSERT_TRUE(parseTraceLine(line, back));
    EXPECT_EQ(back, e);
    EXPECT_FALSE(
        parseTraceLine("ioctl=0x4A06 controller=70000 opcode=0x0 object=0x0 length=1 errno=0 status=0x0", back));
    EXPECT_FALSE(parseTraceLine("garbage", back));
}

TEST_F(Trace, TheControlProgramSwitchesShowsAndClearsTheTrace) {
    setPreset("single");
    Device d(state_);
    ASSERT_EQ(runTool({"--state", state_, "trace", "on"}).exitCode, 0);
    // The device was opened before the trace was switched on, so this shows that an open device
    // notices the change.
    controllerCount(d);
    const ToolRun shown = runTool({"--state", state_, "trace", "show"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.output.find("ioctl=0x4A05 controller=0"), std::string::npos) << shown.output;
    ASSERT_EQ(runTool({"--state", state_, "trace", "clear"}).exitCode, 0);
    EXPECT_TRUE(readTraceFile(traceFile()).empty());
    ASSERT_EQ(runTool({"--state", state_, "trace", "off"}).exitCode, 0);
    // The file was cleared before switching off, so an entry found below could only come from this
    // request.
    controllerCount(d);
    EXPECT_TRUE(readTraceFile(traceFile()).empty());
}

}  // namespace
}  // namespace rqdxemu::test
