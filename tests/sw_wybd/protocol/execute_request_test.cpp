// Execute requests on a scripted driver: what the driver receives for each
// pointer layout, where the answers land, the bounds every message must
// keep, and the read-only user's allow-list.
#include "recording_port.h"
#include "server_protocol.h"
#include "wire_messages.h"

#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

namespace cmd = rqdx::cmd;

constexpr int kSocket = 9;  // the connection's descriptor, hence its session id
// Neither this nor the answer byte is zero, so a field that was never filled in shows up in the
// comparisons.
constexpr std::uint32_t kInfoWord = 0xABCD1234;
constexpr std::uint8_t kAnswerByte = 0x5A;

class ExecuteRequest : public ::testing::Test {
protected:
    void SetUp() override {
        // The answer function is in place before krxOpen, so a driver call made while opening is
        // already answered by it.
        port.respond = [this](unsigned long request, std::uint8_t* record) { return answer(request, record); };
        ASSERT_EQ(krxOpen(0), 0);
        connection.link.socket = kSocket;
        connection.loggedIn = 1;
        connection.access = kAccessFull;
    }
    void TearDown() override {
        // The number 9 was never opened by this fixture, so the connection gives it up before it
        // is destroyed.
        connection.link.socket = -1;
        krxClose();
    }

    // A controller command fills its data with one byte value; an event
    // comes back with a text and a new chain value.
    int answer(unsigned long request, std::uint8_t* record) {
        // The data pointer is kept for the tests and filled over the full length named in the
        // record. A command without data has a null pointer and skips the fill.
        if (request == rqdx::kIoctlCommand) {
            const auto pointer = le::get64(record, cmd::kDataPointer);
            dataPointer = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(pointer));
            if (dataPointer) std::memset(dataPointer, kAnswerByte, le::get16(record, cmd::kDataLength));
            le::put16(record, cmd::kStatus, controllerStatus);
            le::put32(record, cmd::kInfo, kInfoWord);
        } else if (request == rqdx::kIoctlEvent) {
            le::put32(record, rqdx::event::kValue, 77);
            // Eleven bytes are the ten characters of the text and its terminating zero, which lets
            // the test read it back as a C string.
            std::memcpy(record + rqdx::event::kRecord + 38, "event text", 11);
        }
        return 0;
    }

    // Passes the message to the server in its own bytes, so request and reply share one buffer and
    // the caller finds the answer in m. Capacity equals the used size, which leaves no spare room
    // behind the message.
    int handle(wire::Message& m) {
        taskel_buffer buffer;
        buffer.data = m.bytes.data();
        buffer.capacity = buffer.used = m.bytes.size();
        // Calls made by krxOpen or by an earlier message are dropped, so commandRecord() is the
        // first call of this message.
        port.calls.clear();
        dataPointer = nullptr;
        return server_handle_request(&connection, &buffer);
    }
    // The command record the driver received.
    const std::vector<std::uint8_t>& commandRecord() const { return port.calls.at(0).record; }

    RecordingPort port;
    server_connection connection;
    // Points into the message handled last and is valid only as long as that message lives.
    std::uint8_t* dataPointer = nullptr;
    std::uint16_t controllerStatus = cmd::kStatusSuccess;
};

// A valid command that reads 84 bytes from controller 2. The tests below use it as it is or spoil
// one part of it.
wire::Command controllerInfo() {
    wire::Command c;
    c.opcode = 0x28;
    c.dataLength = 84;
    c.controller = 2;
    return c;
}

TEST_F(ExecuteRequest, TheNativeLayoutRunsWithItsDataInTheMessage) {
    wire::Message m = wire::command32(kSocket, controllerInfo());
    // The server answers in place, so a copy is needed to compare with what the client sent.
    const wire::Message sent = m;
    ASSERT_EQ(handle(m), kRequestGoOn);
    ASSERT_EQ(port.calls.size(), 1u);
    const auto& record = commandRecord();
    EXPECT_EQ(le::get16(record.data(), cmd::kController), 2);
    EXPECT_EQ(le::get16(record.data(), cmd::kService), 9);
    EXPECT_EQ(le::get16(record.data(), cmd::kClass), 5);
    EXPECT_EQ(le::get16(record.data(), cmd::kDataLength), 84);
    EXPECT_EQ(le::get32(record.data(), cmd::kOpcode), 0x28u);
    EXPECT_EQ(le::get32(record.data(), cmd::kObject), 0xFFFFu);
    // The block starts at byte 56 and takes 64 bytes, so the data begin at byte 120. The driver
    // writes there directly, with no copy in between.
    EXPECT_EQ(dataPointer, m.bytes.data() + 56 + 64);  // the first data area, inside the message
    EXPECT_EQ(m.status(), 0);
    EXPECT_EQ(m.result(), 0u);
    EXPECT_EQ(m.requestValue(), kInfoWord);
    EXPECT_EQ(wire::firstArea(m, 64), std::vector<std::uint8_t>(84, kAnswerByte));
    // The client's own pointer values come back as they were sent.
    EXPECT_EQ(m.u32(32 + 16), sent.u32(32 + 16));
    // The driver was given a real address, yet the pointer fields in the reply must hold the
    // client's values and not an address of this process.
    EXPECT_EQ(m.u32(56 + 20), sent.u32(56 + 20));
}

// The driver must see the same fields as with the native layout, although the client's block is
// wider; only the place where the data area begins differs.
TEST_F(ExecuteRequest, TheWideLayoutIsRepackedIntoTheSameRequest) {
    wire::Message m = wire::command64(kSocket, controllerInfo());
    const wire::Message sent = m;
    ASSERT_EQ(handle(m), kRequestGoOn);
    ASSERT_EQ(port.calls.size(), 1u);
    const auto& record = commandRecord();
    EXPECT_EQ(le::get16(record.data(), cmd::kController), 2);
    EXPECT_EQ(le::get16(record.data(), cmd::kClass), 5);
    EXPECT_EQ(le::get16(record.data(), cmd::kDataLength), 84);
    EXPECT_EQ(le::get32(record.data(), cmd::kOpcode), 0x28u);
    EXPECT_EQ(le::get32(record.data(), cmd::kObject), 0xFFFFu);
    // The reserved word must be zero and hold no bytes left over from repacking.
    EXPECT_EQ(le::get32(record.data(), cmd::kReserved0), 0u);
    EXPECT_EQ(dataPointer, m.bytes.data() + 56 + wire::kWideBlockSize);
    EXPECT_EQ(m.result(), 0u);
    EXPECT_EQ(m.requestValue(), kInfoWord);
    EXPECT_EQ(wire::firstArea(m, wire::kWideBlockSize), std::vector<std::uint8_t>(84, kAnswerByte));
    // The client's header and block, pointers included, are untouched but for the answer.
    EXPECT_TRUE(std::equal(m.bytes.begin() + 32, m.bytes.begin() + 36, sent.bytes.begin() + 32));
    // The two comparisons cover bytes 32 to 35 and 40 to 95 and leave out 36 to 39, the place that
    // may change.
    EXPECT_TRUE(std::equal(m.bytes.begin() + 40, m.bytes.begin() + 56 + 40, sent.bytes.begin() + 40));
}

// No data length and no pointer field are sent, so the driver must receive a zero pointer and not
// the address of an empty area.
TEST_F(ExecuteRequest, ACommandWithoutDataGetsNoPointer) {
    wire::Command c;
    c.opcode = 0x03;
    c.nameDataSlot = false;
    wire::Message m = wire::command32(kSocket, c);
    ASSERT_EQ(handle(m), kRequestGoOn);
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(le::get64(commandRecord().data(), cmd::kDataPointer), 0u);
}

// Message status and command result are separate: the request was carried out, so the status is 0,
// while the controller's 0xFFF8 appears in the low half of the result.
TEST_F(ExecuteRequest, TheControllersStatusComesBackAsTheResult) {
    controllerStatus = 0xFFF8;
    wire::Message m = wire::command32(kSocket, controllerInfo());
    ASSERT_EQ(handle(m), kRequestGoOn);
    EXPECT_EQ(m.status(), 0);
    EXPECT_EQ(m.result(), 0x0100FFF8u);
}

// The wide pass-through block: its fields at the places the width gives,
// up to the sense length at 8w + 20.
wire::Message widePassThrough() {
    // The sense length stands at 8 * 8 + 20 = 84 and takes 4 bytes, so 88 is the smallest block
    // that holds it. The payload adds 32 data bytes and 18 sense bytes, 138 in all.
    constexpr std::size_t kBlock = 8 * 8 + 24;
    wire::Message m = wire::simple(wire::Execute, kSocket, kBlock + 32 + 18);
    // Byte 24 carries the pointer width and the word at 26 the length of the first area, here the
    // 32 data bytes.
    m.set8(24, 64);
    m.set16(26, 32);
    m.set16(32, 32);
    m.set8(35, 3);
    m.set16(32 + 12, kBlock);
    m.set16(56 + 16, 2);
    m.set32(56 + 6 * 8 + 4, 32);  // data length
    m.set32(56 + 8 * 8 + 20, 18); // sense length
    return m;
}

TEST_F(ExecuteRequest, APassThroughIsRefusedByTheTransportWithoutTheDriver) {
    wire::Command c;
    c.service = 3;
    c.commandClass = 2;
    c.nameDataSlot = false;
    // The native and the wide form must end alike. Both messages keep their bounds, so they are
    // answered with status 0 and the refusal stands in the result, with no call reaching the
    // driver.
    for (wire::Message m : {wire::command32(kSocket, c), widePassThrough()}) {
        ASSERT_EQ(handle(m), kRequestGoOn);
        EXPECT_EQ(m.status(), 0);
        EXPECT_EQ(m.result(), 0x80000003u);
        EXPECT_TRUE(port.calls.empty());
    }
}

TEST_F(ExecuteRequest, AnEventComesBackInThePayload) {
    // The payload is exactly one event record of 294 bytes. The chain value 0xFFFFFFFF goes to the
    // driver, and the 77 it puts in its place comes back as the request value.
    wire::Message m = wire::driverRequest(kSocket, 21, 0, 0xFFFFFFFF, 294);
    ASSERT_EQ(handle(m), kRequestGoOn);
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(le::get32(port.calls[0].record.data(), rqdx::event::kValue), 0xFFFFFFFFu);
    EXPECT_EQ(m.result(), 0u);
    EXPECT_EQ(m.requestValue(), 77u);
    // The payload starts at byte 56 and the text at byte 38 of the record.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.bytes.data() + 56 + 38)), "event text");
}

// ---- messages that break their own bounds -------------------------------------

struct Malformed {
    const char* what;
    std::function<wire::Message()> build;
};

// Takes the message by value, so the shared base message stays intact for the other cases.
wire::Message with(wire::Message m, const std::function<void(wire::Message&)>& change) {
    change(m);
    return m;
}

TEST_F(ExecuteRequest, MalformedMessagesAreRefusedAndNothingRuns) {
    const wire::Message c32 = wire::command32(kSocket, controllerInfo());
    const wire::Message c64 = wire::command64(kSocket, controllerInfo());
    // A pass-through with 8 data bytes, the base for the cases that claim a ninth byte, a sense
    // area that is not there, or a sense pointer on the data slot.
    wire::Command pass;
    pass.service = 3;
    pass.commandClass = 2;
    pass.data.assign(8, 0);
    const wire::Message p32 = wire::command32(kSocket, pass);
    // The cases built with with() change a single field, so the refusal can be traced to that
    // field. Several sit one step past the limit: 85 for a data area of 84, 87 for a block of 88,
    // 19 for a sense area of 18. Event records of 293 bytes are likewise one short of the 294
    // accepted above.
    const Malformed cases[] = {
        {"total length below the message", [&] { return with(c32, [](wire::Message& m) { m.set16(0, 100); }); }},
        {"total length below 57", [&] {
             wire::Message m = wire::simple(wire::Execute, kSocket);
             // The message has its real size but announces 40 bytes, so the length field itself
             // has to be checked.
             m.set16(0, 40);
             return m;
         }},
        {"header length past the end", [&] { return with(c32, [](wire::Message& m) { m.set16(32 + 12, 1000); }); }},
        {"first area past the end", [&] { return with(c32, [](wire::Message& m) { m.set16(26, 85); }); }},
        {"pointer width 16", [&] { return with(c32, [](wire::Message& m) { m.set8(24, 16); }); }},
        {"pointer width 0", [&] { return with(c32, [](wire::Message& m) { m.set8(24, 0); }); }},
        {"pointer width 128", [&] { return with(c64, [](wire::Message& m) { m.set8(24, 128); }); }},
        {"pointer field on the opcode", [&] { return with(c32, [](wire::Message& m) { m.set16(28, 56 + 12); }); }},
        {"pointer field on the header", [&] { return with(c32, [](wire::Message& m) { m.set16(28, 32 + 16); }); }},
        {"pointer field past the end", [&] { return with(c32, [](wire::Message& m) { m.set16(28, 0xFFF0); }); }},
        {"second pointer field of a command", [&] { return with(c32, [](wire::Message& m) { m.set16(30, 56 + 56); }); }},
        {"block of 60 bytes", [&] { return with(c32, [](wire::Message& m) { m.set16(32 + 12, 60); }); }},
        {"data length past its area", [&] { return with(c32, [](wire::Message& m) { m.set16(56 + 10, 85); }); }},
        {"data without a pointer field", [&] { return with(c32, [](wire::Message& m) { m.set16(28, 0); }); }},
        {"wide block too short for its fields", [&] { return with(c64, [](wire::Message& m) { m.set16(32 + 12, 31); }); }},
        {"wide pass-through too short for its fields",
         [&] { return with(widePassThrough(), [](wire::Message& m) { m.set16(32 + 12, 87); }); }},
        {"wide pass-through sense past its area",
         [&] { return with(widePassThrough(), [](wire::Message& m) { m.set32(56 + 84, 19); }); }},
        {"wide data length past its area", [&] { return with(c64, [](wire::Message& m) { m.set16(56 + 18, 85); }); }},
        {"event record of 293 bytes", [&] { return wire::driverRequest(kSocket, 21, 0, 0, 293); }},
        {"system information of 68 bytes", [&] { return wire::driverRequest(kSocket, 2, 0, 0, 68); }},
        {"driver value without its 4 bytes", [&] { return wire::driverRequest(kSocket, 19, 9, 0, 3); }},
        {"pointer field without a block", [&] {
             // The same request with 4 bytes of payload but now naming a pointer field, which has
             // to lie in a command block and here finds none.
             return with(wire::driverRequest(kSocket, 19, 9, 0, 4), [](wire::Message& m) { m.set16(28, 56); });
         }},
        {"pass-through data length past its area",
         [&] { return with(p32, [](wire::Message& m) { m.set32(56 + 28, 9); }); }},
        {"pass-through sense without its area", [&] { return with(p32, [](wire::Message& m) { m.set32(56 + 52, 18); }); }},
        {"pass-through sense field on the data slot",
         [&] { return with(p32, [](wire::Message& m) { m.set16(30, 56 + 24); }); }},
    };
    for (const Malformed& c : cases) {
        wire::Message m = c.build();
        // Three things must hold together: the return value tells the caller that the message was
        // malformed, the reply carries status 1, and the driver was not called, so the check comes
        // before any effect.
        EXPECT_EQ(handle(m), kRequestMalformed) << c.what;
        EXPECT_EQ(m.status(), 1) << c.what;
        EXPECT_TRUE(port.calls.empty()) << c.what;
    }
}

// ---- the read-only user ----------------------------------------------------------

struct AccessCase {
    // Names the case in a failure message. The message is stored ready to send, and runs tells
    // whether a read-only user gets it to the driver.
    const char* what;
    wire::Message message;
    bool runs;
};

wire::Command commandWith(std::uint32_t opcode, std::vector<std::uint8_t> data) {
    wire::Command c;
    c.opcode = opcode;
    // The length is taken before the vector is moved away; afterwards data.size() could no longer
    // be relied on.
    c.dataLength = static_cast<std::uint16_t>(data.size());
    c.data = std::move(data);
    return c;
}

wire::Message command(std::uint32_t opcode, std::vector<std::uint8_t> data = {}) {
    return wire::command32(kSocket, commandWith(opcode, std::move(data)));
}

TEST_F(ExecuteRequest, AReadOnlyUserRunsOnlyWhatReads) {
    connection.access = kAccessReadOnly;
    // The same helper with another command class: the opcode alone does not decide, class and
    // service have to fit as well.
    wire::Command blockRead = commandWith(0x100, {});
    blockRead.commandClass = 1;
    wire::Command wrongService = controllerInfo();
    wrongService.service = 8;
    // For some opcodes the data decide. 0x1000001C runs with 3 in its first byte but not with 0 or
    // 2, and not without data. 0x20002 runs with 3 in byte 8 but not with 16. Driver kind 21 runs
    // with argument 0 but not with 2 or 254. Opcodes and kinds that are not known are refused, so
    // the list names what is allowed.
    AccessCase cases[] = {
        {"controller information", command(0x28, std::vector<std::uint8_t>(84)), true},
        {"controller information, wide layout", wire::command64(kSocket, controllerInfo()), true},
        {"cache information", command(0x04, std::vector<std::uint8_t>(36)), true},
        {"write the host drives", command(0x10010003, std::vector<std::uint8_t>(56)), false},
        {"commit the configuration", command(0x03), false},
        {"an opcode nobody knows", command(0x12345678), false},
        {"sector read of a disk", command(0x20000027, std::vector<std::uint8_t>(512)), false},
        {"a block read", wire::command32(kSocket, blockRead), false},
        {"information with another service", wire::command32(kSocket, wrongService), false},
        {"parity verification query", command(0x1000001C, {3, 0, 0, 0}), true},
        {"parity verification start", command(0x1000001C, {0, 0, 0, 0}), false},
        {"parity verification stop", command(0x1000001C, {2, 0, 0, 0}), false},
        {"parity verification without its word", command(0x1000001C), false},
        {"pool access query", command(0x63, {0xFF, 0xFF, 0xFF, 0xFF}), true},
        {"pool access on", command(0x63, {1, 0, 0, 0}), false},
        {"pool access off", command(0x1000000A, {0, 0, 0, 0}), false},
        {"enclosure slot status page", command(0x20002, {0, 0, 0, 0, 0, 0, 0, 0, 3, 12, 0, 0}), true},
        {"enclosure alarm set page", command(0x20002, {0, 0, 0, 0, 0, 0, 0, 0, 16, 12, 0, 0}), false},
        {"mode record read", command(0x6E, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true},
        {"mode record write", command(0x6E, {1, 0, 0, 0, 0, 0, 0, 0, 1, 1}), false},
        {"controller record, selector 2", command(0x4E, std::vector<std::uint8_t>{2, 0, 0, 0}), true},
        {"controller record, selector 0", command(0x4E, std::vector<std::uint8_t>{0, 0, 0, 0}), false},
        {"error counters, selector 16", command(0x20000015, {16, 0, 0, 0, 0, 0, 0, 0}), true},
        {"error counters, selector 9", command(0x20000015, {9, 0, 0, 0, 0, 0, 0, 0}), false},
        {"driver version", wire::driverRequest(kSocket, 1, 0, 0, 0), true},
        {"bus information", wire::driverRequest(kSocket, 16, 0, 0, 16), true},
        {"hot-plug identifiers", wire::driverRequest(kSocket, 17, 1, 0, 4), false},
        {"configuration mode", wire::driverRequest(kSocket, 24, 1, 120, 0), false},
        {"an unassigned kind", wire::driverRequest(kSocket, 40, 0, 0, 0), false},
        {"event log walk", wire::driverRequest(kSocket, 21, 0, 0xFFFFFFFF, 294), true},
        {"event log poll", wire::driverRequest(kSocket, 21, 2, 0, 294), false},
        {"event log clear", wire::driverRequest(kSocket, 21, 254, 0, 294), false},
    };
    for (AccessCase& c : cases) {
        // A refused request still returns kRequestGoOn: the message was well formed, so the
        // session continues and only the reply says no.
        ASSERT_EQ(handle(c.message), kRequestGoOn) << c.what;
        if (c.runs) {
            EXPECT_EQ(c.message.status(), 0) << c.what;
            // Status 0 alone would not prove that the command ran, so the recorded call is checked
            // too. The refused branch checks the reverse, status 5 and no call.
            EXPECT_FALSE(port.calls.empty()) << c.what;
        } else {
            EXPECT_EQ(c.message.status(), 5) << c.what;
            EXPECT_TRUE(port.calls.empty()) << c.what;
        }
    }
}

// The class byte comes from the client. It can make a reading command count as a changing one, but
// it cannot turn a changing command into a reading one.
TEST_F(ExecuteRequest, TheClassByteNarrowsButNeverWidens) {
    wire::Command read = controllerInfo();
    read.accessClass = 0;  // the client says it changes something
    connection.access = kAccessReadOnly;
    wire::Message m = wire::command32(kSocket, read);
    ASSERT_EQ(handle(m), kRequestGoOn);
    // The same command runs for a read-only user in the table above; only the class byte 0 makes
    // the difference.
    EXPECT_EQ(m.status(), 5);
    EXPECT_TRUE(port.calls.empty());

    wire::Command write = commandWith(0x10010003, std::vector<std::uint8_t>(56));
    // The opcode was refused above for a read-only user, and the claim of reading must not alter
    // that.
    write.accessClass = 1;  // the client says it only reads
    m = wire::command32(kSocket, write);
    ASSERT_EQ(handle(m), kRequestGoOn);
    EXPECT_EQ(m.status(), 5);
    EXPECT_TRUE(port.calls.empty());

    connection.access = kAccessFull;
    // With full access both values of the byte lead to exactly one driver call, so the byte
    // matters only for restricted users.
    for (std::uint8_t accessClass : {0, 1}) {
        write.accessClass = accessClass;
        m = wire::command32(kSocket, write);
        ASSERT_EQ(handle(m), kRequestGoOn);
        EXPECT_EQ(m.status(), 0);
        EXPECT_EQ(port.calls.size(), 1u);
    }
}

}  // namespace
