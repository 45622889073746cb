// The event poll on a scripted driver: what it asks for, what each source
// leads to, and the text it keeps.
#include "event_poll.h"
#include "event_records.h"
#include "execute_forked.h"
#include "log_sink.h"
#include "private_network.h"
#include "recording_port.h"
#include "temp_dir.h"
#include "trap_decoder.h"
#include "trap_zor.h"
#include "zordconf.h"

#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <syslog.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace ev = krxEventLayout;

// The function given to the port answers in place of the driver and works on the fixture's own
// members: a test fills queue or sets readErrno, and the next event request takes its answer from
// there. SetUp and TearDown both reset the configuration and log level, which are globals and
// would otherwise carry over between tests.
class EventPoll : public ::testing::Test {
protected:
    void SetUp() override {
        cnffile_reset();
        iLogLevel = 3;
        port.respond = [this](unsigned long request, std::uint8_t* record) {
            if (request != rqdx::kIoctlEvent) return 0;
            // A nonzero result is the errno of the failed call. It is returned before the queue is
            // touched, so no queued record is lost to a failure.
            if (readErrno) return readErrno;
            krxEventRecord next;  // an empty log: source 0
            if (!queue.empty()) {
                next = queue.front();
                queue.pop_front();
            }
            std::memset(next.bytes, 0, 8);  // no ages: the stamps stay as they are
            std::memcpy(record + rqdx::event::kRecord, next.bytes, ev::kSize);
            le::put32(record, rqdx::event::kValue, ++position);
            return 0;
        };
        ASSERT_EQ(krxOpen(0), 0);
    }
    void TearDown() override {
        krxClose();
        cnffile_reset();
        iLogLevel = kDefaultLogLevel;
    }
    // The request records the poll sent.
    std::vector<std::vector<std::uint8_t>> eventCalls() const {
        std::vector<std::vector<std::uint8_t>> calls;
        for (const RecordedCall& c : port.calls)
            if (c.request == rqdx::kIoctlEvent) calls.push_back(c.record);
        return calls;
    }
    RecordingPort port;
    std::deque<krxEventRecord> queue;
    std::uint32_t position = 100;
    int readErrno = 0;
};

// The first poll consumes the queued record and returns 0; the second finds the queue empty, gets
// source 0 and returns 1. position starts at 100 and is raised before it is handed out, so the
// first answer carries 101 and the second request must bring that value back.
TEST_F(EventPoll, AsksForTheNextUndeliveredEventAndHandsThePositionBack) {
    queue = {controllerEventRecord(0, 20, 2)};
    EXPECT_EQ(server_poll_event(), 0);
    EXPECT_EQ(server_poll_event(), 1);
    const auto calls = eventCalls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& c : calls) EXPECT_EQ(le::get32(c.data(), rqdx::event::kCode), krxEventCodeNext);
    EXPECT_EQ(le::get32(calls[1].data(), rqdx::event::kValue), 101u);
}

TEST_F(EventPoll, WhatEachSourceLeadsTo) {
    // A result of 0 means that an entry was consumed and the caller polls again; 1 ends its loop.
    // The driver and sync sources give 0 without a log line, whereas 5 and 0xFFFF end the poll
    // just as an empty log does.
    const struct {
        std::uint16_t source;
        int result;
        bool logged;
    } cases[] = {
        {krxEventNone, 1, false}, {krxEventAsync, 0, true}, {krxEventDriver, 0, false}, {krxEventTest, 1, false},
        {krxEventSync, 0, false}, {5, 1, false},           {0xFFFF, 1, false},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        queue = {eventRecordOfSource(c.source, 37)};
        EXPECT_EQ(server_poll_event(), c.result) << c.source;
        const std::vector<LoggedLine> expected =
            c.logged ? std::vector<LoggedLine>{{LOG_INFO, "Received event # 37"}} : std::vector<LoggedLine>{};
        EXPECT_EQ(log.lines, expected) << c.source;
    }
}

TEST_F(EventPoll, TheLogLineNeedsLevelThree) {
    iLogLevel = 2;
    CapturedLog log;
    queue = {controllerEventRecord(0, 5, 0)};
    EXPECT_EQ(server_poll_event(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EventPoll, AReadFailureIsLoggedAndEndsThePoll) {
    readErrno = EIO;
    CapturedLog log;
    EXPECT_EQ(server_poll_event(), -1);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{{LOG_ERR, "Error: cannot access RAID controller events."}}));
}

TEST_F(EventPoll, KeepsTheEventsText) {
    krxEventRecord failed = controllerEventRecord(0, 13, 0);
    // The data values at offsets 6 and 8 become numbers in the text: 7 for the array drive and 2
    // for the logical drive.
    le::put16(failed.bytes, ev::kData + 6, 7);
    le::put16(failed.bytes, ev::kData + 8, 2);
    queue = {failed};
    ASSERT_EQ(server_poll_event(), 0);
    EXPECT_STREQ(strEventMsg, "Adapter 0, Array Drive 7: Logical Drive 2 failed");
}

TEST_F(EventPoll, ALongTextOnlyEventIsCutToFit) {
    // 255 characters of its own behind "Adapter 4, ".
    queue = {textEventRecord(4, std::string(255, 'z'))};
    ASSERT_EQ(server_poll_event(), 0);
    // The prefix takes 11 characters and the text 255, 266 in all. 255 are kept, so the last 11 of
    // the z's fall away and 244 remain.
    EXPECT_EQ(std::string(strEventMsg), "Adapter 4, " + std::string(255 - 11, 'z'));
}

TEST(EventMsgFill, RendersIntoTheEventTextAndReturnsZero) {
    krxEventArguments arguments;
    arguments.count = 2;
    arguments.format = "Adapter %u, Host Drive %lu created";
    arguments.values[0] = 3;
    arguments.values[1] = 9;
    EXPECT_EQ(event_msg_fill(arguments, nullptr), 0);
    EXPECT_STREQ(strEventMsg, "Adapter 3, Host Drive 9 created");
}

// Returns the last content read even when the deadline passes, so a failed comparison shows what
// did arrive. The sizes are compared first because the subtraction would wrap for a text shorter
// than the ending.
std::string waitForFile(const std::string& path, const std::string& ending) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string text;
    do {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        if (text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return text;
}

TEST_F(EventPoll, AControllerEventBecomesATrapAndOneRunOfTheCommand) {
    PrivateNetwork network;
    if (!network.failure().empty()) GTEST_SKIP() << network.failure();
    // The catcher has to listen before the poll sends, since a datagram to a port without a
    // listener is lost.
    DatagramCatcher catcher(kTrapPort);
    ASSERT_TRUE(catcher.ok());
    TempDir dir;
    const std::string out = dir.file("runs");
    target_entry* target = new target_entry;
    le::putText(target->address, 0, sizeof target->address, "127.0.0.1");
    pTargetList = target;
    bTraps = 1;
    le::putText(strExecCommand, 0, sizeof strExecCommand, ("echo %C %N %S %E >> " + out + "\n").c_str());
    ASSERT_EQ(trap_init(), 0);
    ASSERT_EQ(execute_init(), 0);

    krxEventRecord event = controllerEventRecord(1, 21, 2);
    le::put16(event.bytes, ev::kData + 6, 4);
    // The driver record comes first and the sync record last, to show that neither stops the loop.
    // The three records give 0 each; the fourth read finds the queue empty and returns 1, which
    // leaves polls at 3.
    queue = {eventRecordOfSource(krxEventDriver), event, eventRecordOfSource(krxEventSync)};
    int polls = 0;
    while (server_poll_event() == 0) ++polls;
    EXPECT_EQ(polls, 3);

    const DecodedTrap trap = [&] {
        DecodedTrap t;
        EXPECT_EQ(decodeTrap(catcher.receive(1000), t), "");
        return t;
    }();
    ASSERT_EQ(trap.bindings.size(), 4u);
    EXPECT_EQ(trap.specific, 100);
    EXPECT_EQ(trap.bindings[0].integer, 1);
    EXPECT_EQ(trap.bindings[1].integer, 21);
    EXPECT_EQ(trap.bindings[3].text, "Adapter 1, Array Drive 4: drive rebuild finished successfully");
    EXPECT_EQ(catcher.receive(200), "") << "the driver and command-status events send nothing";

    // The shell has removed the quotes that %E puts around the text.
    EXPECT_EQ(waitForFile(out, "\n"), "1 21 informational Adapter 1, Array Drive 4: drive rebuild finished successfully\n");
    // The file can be complete before the child has ended. Up to 100 waits of 20 ms, about two
    // seconds, let it be reaped, because execute_cleanup does not return 0 while a child is
    // running.
    for (int i = 0; i < 100 && execute_running() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(execute_running(), 0);
    EXPECT_EQ(execute_cleanup(), 0);
    trap_cleanup();
}

}  // namespace
