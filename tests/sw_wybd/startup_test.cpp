// Start-up and end of the daemon in this process, on a scripted driver:
// what reaches standard error before the log is open, and the log afterwards.
#include "log_sink.h"
#include "recording_port.h"
#include "server.h"
#include "zordconf.h"

#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/rqdx_driver.h>

#include <syslog.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Drives server_init and server_cleanup through a RecordingPort. A test sets port.openErrno,
// versionErrno, controllers or failingController before it calls start, and CapturedLog then holds
// the lines, opens and closes to compare. A test whose start returns 0 calls server_cleanup
// itself.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // Level 3 lets the driver version and the controller names into the log; tests of lower
        // levels change it before start.
        iLogLevel = 3;
        port.respond = [this](unsigned long request, std::uint8_t* record) { return answer(request, record); };
    }
    // Puts back process-wide state, so that the next test in this process starts from the
    // defaults. It also runs after a failed ASSERT, which leaves a test before its own
    // server_cleanup. The fixture's members outlive TearDown, so krxClose still finds the port.
    void TearDown() override {
        krxClose();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        iLogLevel = kDefaultLogLevel;
        bFinishRequest = 0;
    }

    int answer(unsigned long request, std::uint8_t* record) {
        switch (request) {
            case rqdx::kIoctlDriverVersion:
                if (versionErrno) return versionErrno;
                // The high byte is the major number and the low byte the minor one, logged with
                // two digits: 0x0307 becomes "3.07".
                le::put32(record, 0, 0x0307);
                return 0;
            case rqdx::kIoctlControllerCount:
                le::put32(record, 0, controllers);
                return 0;
            case rqdx::kIoctlCommand:
                return answerCommand(record);
            default:
                return 0;
        }
    }

    // Controller information (opcode 0x28): a name per controller and firmware 2.34.05.
    int answerCommand(std::uint8_t* record) {
        namespace cmd = rqdx::cmd;
        namespace info = rqdx::controllerinfo;
        // A command other than controller information fails with EINVAL, so an unexpected one
        // cannot pass as a success.
        if (le::get32(record, cmd::kOpcode) != 0x28) return EINVAL;
        const std::uint16_t controller = le::get16(record, cmd::kController);
        if (controller == failingController) {
            // The ioctl itself still returns 0. The failure shows only in the record's status, so
            // the start has to look at both.
            le::put16(record, cmd::kStatus, 0xFFF0);
            return 0;
        }
        // The record carries the caller's buffer as a 64-bit number. Driver and daemon share one
        // process here, so it can be turned back into a pointer and filled directly.
        auto* answer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(le::get64(record, cmd::kDataPointer)));
        // One byte major, one byte minor, two bytes for the rest: 0x02, 0x22 = 34 and 0x0005 give
        // "2.34.05".
        le::put32(answer, info::kFirmwareVersion, 0x02220005);
        // The percent signs show whether a name from the controller is ever used as a format; the
        // log must repeat them unchanged.
        if (controller == 0)
            le::putText(answer, info::kTypeName, info::kTypeNameSize, "RQ-7200 %s%n");
        else  // a name that fills its field without terminator
            std::memcpy(answer + info::kTypeName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", info::kTypeNameSize);
        le::put16(record, cmd::kStatus, cmd::kStatusSuccess);
        return 0;
    }

    // Runs server_init and returns its result, with what went to standard error.
    int start(std::string& err) {
        // Only what server_init writes falls between the two capture calls, so the text can be
        // compared whole.
        CaptureStderr();
        const int result = server_init();
        err = GetCapturedStderr();
        return result;
    }

    RecordingPort port;
    CapturedLog log;
    std::uint32_t controllers = 1;
    int versionErrno = 0;
    // The controller number is read as 16 unsigned bits, so -1 matches none and no controller
    // fails by default.
    int failingController = -1;
};

// With no device to open, the reason goes to standard error alone, because the log has not been
// opened yet.
TEST_F(Startup, DriverMissing) {
    port.openErrno = ENOENT;
    std::string err;
    EXPECT_EQ(start(err), -1);
    EXPECT_EQ(err,
              "Error: cannot initialize Zor controller library.\n"
              "Reason: cannot open /dev/rqdx: No such file or directory.\n");
    EXPECT_EQ(log.opens, 0);
    EXPECT_TRUE(log.lines.empty());
}

// Here the device opens but the version request fails, which is still before the log is opened.
TEST_F(Startup, DriverThatDoesNotAnswerTheVersion) {
    versionErrno = ENOTTY;
    std::string err;
    EXPECT_EQ(start(err), -1);
    EXPECT_EQ(err, "Could not connect to driver!\nReason may be: driver not installed or driver incompatibility.\n");
    EXPECT_EQ(log.opens, 0);
    EXPECT_EQ(port.closes, 1);  // the library is ended again
}

// By now the log is open, so the error goes there and standard error stays empty. The failed start
// also closes the log.
TEST_F(Startup, NoControllers) {
    controllers = 0;
    std::string err;
    EXPECT_EQ(start(err), -1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "Startup."},
                                                   {LOG_INFO, "Driver version 3.07"},
                                                   {LOG_ERR, "0 controller(s) found."}}));
    EXPECT_EQ(log.closes, 1);
}

// The count is an error when it is zero and passes level 1, while the driver version line drops
// out.
TEST_F(Startup, NoControllersIsLoggedEvenAtLevelOne) {
    controllers = 0;
    iLogLevel = 1;
    std::string err;
    EXPECT_EQ(start(err), -1);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "Startup."}, {LOG_ERR, "0 controller(s) found."}}));
}

TEST_F(Startup, ControllersAreCountedAndIdentified) {
    controllers = 2;
    std::string err;
    ASSERT_EQ(start(err), 0) << err;
    // The second name comes out as 16 letters, A to P: reading stops at the end of the field
    // although no terminator is there.
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "Startup."},
                                                   {LOG_INFO, "Driver version 3.07"},
                                                   {LOG_INFO, "2 controller(s) found."},
                                                   {LOG_INFO, "RQ-7200 %s%n, FW version 2.34.05"},
                                                   {LOG_INFO, "ABCDEFGHIJKLMNOP, FW version 2.34.05"}}));
    EXPECT_EQ(log.closes, 0);
    server_cleanup();
}

TEST_F(Startup, IdentificationIsLoggedOnlyAtLevelThree) {
    controllers = 2;
    iLogLevel = 2;
    std::string err;
    ASSERT_EQ(start(err), 0) << err;
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "Startup."}, {LOG_INFO, "2 controller(s) found."}}));
    server_cleanup();
}

// Controller 0 answers and controller 1 does not. The error is the last line, so the start gives
// up there and does not go on to controller 2.
TEST_F(Startup, AControllerThatDoesNotAnswerEndsTheStart) {
    controllers = 3;
    failingController = 1;
    std::string err;
    EXPECT_EQ(start(err), -1);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), (LoggedLine{LOG_ERR, "Could not connect to controller 1"}));
    EXPECT_EQ(log.closes, 1);
}

TEST_F(Startup, SignalsSetTheFinishFlag) {
    std::string err;
    ASSERT_EQ(start(err), 0) << err;
    EXPECT_EQ(bFinishRequest, 0);
    // raise returns only after the handler has run, so the flag can be checked on the next line.
    std::raise(SIGTERM);
    EXPECT_EQ(bFinishRequest, 1);
    EXPECT_EQ(connServer.cancel, 1);
    // Both are cleared so that the second signal has to set the flag anew.
    bFinishRequest = 0;
    connServer.cancel = 0;
    std::raise(SIGINT);
    EXPECT_EQ(bFinishRequest, 1);
    server_cleanup();
}

TEST_F(Startup, CleanupLogsTheShutdownAndEndsTheLibrary) {
    std::string err;
    ASSERT_EQ(start(err), 0) << err;
    // Drops the start-up lines, leaving only what the cleanup logs.
    log.lines.clear();
    server_cleanup();
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_INFO, "Shutdown."}}));
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(port.closes, 1);
    EXPECT_EQ(pUserList, nullptr);
}

}  // namespace
