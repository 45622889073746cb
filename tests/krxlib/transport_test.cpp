// Library start and end, transports, systems and the connection.
#include "recording_port.h"

#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

TEST(TransportStart, CloseBeforeOpenTouchesNothing) {
    // A freshly executed process, so that no earlier test has started the library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code, because a failed expectation inside it
    // would not reach the parent.
    EXPECT_EXIT(
        {
            RecordingPort port;
            const bool ok = krxClose() == krxErrNoTransport && port.closes == 0 && port.calls.empty();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// After a failed open the descriptor is -1 and the controller count fails, yet the count is still
// overwritten: 99 becomes 0.
TEST(TransportStart, OpenFailsWhenTheNodeCannotBeOpened) {
    RecordingPort port;
    // A failed open keeps the handle of the last connect; give it one, so the
    // outcome does not hang on which tests ran before in this process.
    ASSERT_EQ(krxOpen(0), 0);
    krxClose();
    port.openErrno = ENOENT;
    EXPECT_EQ(krxOpen(1), -1);
    EXPECT_EQ(krxLocalDescriptor(), -1);
    std::uint16_t count = 99;
    EXPECT_NE(krxGetControllerCount(&count), 0u);
    EXPECT_EQ(count, 0);
    // Both outcomes are accepted: no driver call at all, or one made with the invalid descriptor.
    EXPECT_TRUE(port.calls.empty() || port.calls.back().fd == -1);
}

TEST(TransportStart, OpenCountAndClose) {
    RecordingPort port;
    port.respond = [](unsigned long request, std::uint8_t* r) {
        // The upper half is set to 3 to prove that it is dropped: 0x00030002 must be reported as
        // 2.
        if (request == rqdx::kIoctlControllerCount) le::put32(r, 0, 0x00030002);
        return 0;
    };
    ASSERT_EQ(krxOpen(1), 0);
    EXPECT_EQ(port.opens, 1);
    std::uint16_t count = 0;
    EXPECT_EQ(krxGetControllerCount(&count), 0u);
    EXPECT_EQ(count, 2);  // the low 16 bits
    EXPECT_EQ(krxClose(), 0u);
    EXPECT_EQ(port.closes, 1);
}

// Once the library has started, a second close succeeds without reaching the driver port, unlike a
// close before the first open, which returns krxErrNoTransport. Requests in between fail with a
// status of the system class.
TEST(TransportStart, DisconnectForgetsTheDescriptor) {
    RecordingPort port;
    ASSERT_EQ(krxOpen(0), 0);
    ASSERT_EQ(krxClose(), 0u);
    EXPECT_EQ(krxLocalDescriptor(), -1);
    std::uint16_t version = 0;
    EXPECT_EQ(krxStatusClass(krxGetDriverVersion(0, &version)), krxStatusSystem);
    EXPECT_EQ(krxClose(), 0u);
    EXPECT_EQ(port.closes, 1);  // a closed node is not closed again
}

// The count is the capacity on the way in and the number of names on the way out, so a capacity of
// 0 yields 0 and still succeeds.
TEST(TransportStart, ListTransportsNamesTheLocalOne) {
    char names[16][krxTransportNameSize];
    std::uint16_t count = 16;
    EXPECT_EQ(krxListTransports(&count, names), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "(UNIX)");
    count = 0;
    EXPECT_EQ(krxListTransports(&count, names), 0u);
    EXPECT_EQ(count, 0);
}

// The first entry is both input and output: its name is read as a filter before the result
// overwrites it. With no terminator in it, reading has to stop at the size of the field.
TEST(TransportStart, EnumSystemsReturnsTheLocalSystem) {
    krxSystemEntry entries[16];
    std::memset(entries[0].name, 'x', sizeof entries[0].name);  // an unterminated 256-character filter
    std::uint16_t count = 16;
    ASSERT_EQ(krxEnumSystems(0, &count, entries), 0u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(entries[0].remote, 0);
    EXPECT_EQ(entries[0].available, 0);
    EXPECT_EQ(entries[0].secondFlag, 0);
    EXPECT_STREQ(entries[0].name, "Local_Sys");
}

// With a capacity of 0 even the first entry must stay as it was, though it also carries the
// filter.
TEST(TransportStart, EnumSystemsNeverReturnsMoreThanTheCapacity) {
    krxSystemEntry entry;
    std::strcpy(entry.name, "untouched");
    std::uint16_t count = 0;
    ASSERT_EQ(krxEnumSystems(0, &count, &entry), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(entry.name, "untouched");
    std::uint16_t one = 1;
    EXPECT_EQ(krxEnumSystems(3, &one, &entry), krxErrBadHandle);  // an empty table entry
}

// One name is longer than the real one and one is a prefix of it, so a comparison over only the
// shorter length would accept them. Neither may open the node. The flag and handle start at 0xFF
// and -1 to show that the successful connect writes both.
TEST(TransportStart, ConnectComparesTheWholeName) {
    RecordingPort port;
    std::uint8_t flag = 0xFF;
    int handle = -1;
    EXPECT_EQ(krxLocalConnect("Local_Sys2", &flag, &handle, nullptr, nullptr), krxErrBadHandle);
    EXPECT_EQ(krxLocalConnect("Local", &flag, &handle, nullptr, nullptr), krxErrBadHandle);
    EXPECT_EQ(port.opens, 0);
    EXPECT_EQ(krxLocalConnect("Local_Sys", &flag, &handle, nullptr, nullptr), 0u);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(krxLocalDisconnect(1), krxErrBadHandle);
    EXPECT_EQ(krxLocalDisconnect(0), 0u);
}

// A connect with an unknown name also ends the connection that was working before it. Requests
// then fail with the system class until a connect succeeds.
TEST(TransportStart, AFailedConnectLeavesLaterRequestsFailing) {
    RecordingPort port;
    ASSERT_EQ(krxOpen(0), 0);
    EXPECT_EQ(krxConnectSystem(0, "Elsewhere", nullptr, nullptr), krxErrBadHandle);
    std::uint16_t version = 0;
    EXPECT_EQ(krxStatusClass(krxGetDriverVersion(0, &version)), krxStatusSystem);
    EXPECT_EQ(krxConnectSystem(0, "Local_Sys", nullptr, nullptr), 0u);
    EXPECT_EQ(krxGetDriverVersion(0, &version), 0u);
    krxClose();
}

TEST(TransportStart, ControllerCountFailureKeepsZero) {
    RecordingPort port;
    // The responder writes 7 and then fails, so the test can tell a count taken from the failed
    // record (7) or left alone (9) from the required 0. EIO is 5, which gives the status
    // 0x10000005.
    port.respond = [](unsigned long request, std::uint8_t* r) {
        if (request != rqdx::kIoctlControllerCount) return 0;
        le::put32(r, 0, 7);
        return EIO;
    };
    ASSERT_EQ(krxOpen(0), 0);
    std::uint16_t count = 9;
    EXPECT_EQ(krxGetControllerCount(&count), 0x10000005u);
    EXPECT_EQ(count, 0);
    krxClose();
}

}  // namespace
