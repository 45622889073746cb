// The local dispatcher, driven through a recording port.
#include "recording_port.h"

#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Drives krxLocalExecute with one request kind after another and checks the record that reaches
// the driver, the answer that comes back, and which requests are refused before a driver call. A
// request header names kind, service, data area, length and value; served kinds become an ioctl
// record, which the recording port logs and port.respond may answer. Controller failures come back
// with 0x01 in the top byte, system failures with 0x10 and the errno. The log grows through a
// test, so loops that count calls clear it first.
class LocalExecute : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(krxOpen(0), 0); }
    void TearDown() override { krxClose(); }

    // Uses handle 0, the one the dispatcher accepts. The header is passed by reference because
    // some kinds return their result in its value.
    krxStatus run(krxRequestHeader& h, std::uint16_t controller = 0) {
        return krxLocalExecute(0, controller, &h);
    }

    RecordingPort port;
};

// The header only points at the data area, so the area must outlive the call that uses it.
krxRequestHeader request(std::uint16_t kind, std::uint8_t service = 0, void* data = nullptr,
                         std::uint16_t length = 0, std::uint32_t value = 0) {
    krxRequestHeader h;
    h.kind = kind;
    h.service = service;
    h.data = data;
    h.length = length;
    h.value = value;
    return h;
}

TEST_F(LocalExecute, KindsTheDriverInterfaceLacksAreRefusedWithoutACall) {
    std::uint8_t area[512] = {};
    for (int kind = 0; kind <= 40; ++kind) {
        // These ten kinds are served. The others get a 512-byte area, so their refusal cannot come
        // from missing data.
        const bool served = kind == 1 || kind == 2 || kind == 3 || kind == 16 || kind == 17 || kind == 18 ||
                            kind == 19 || kind == 21 || kind == 24 || kind == 32;
        if (served) continue;
        port.calls.clear();
        krxRequestHeader h = request(static_cast<std::uint16_t>(kind), 9, area, sizeof area);
        EXPECT_EQ(run(h), krxErrNotServed) << "kind " << kind;
        EXPECT_TRUE(port.calls.empty()) << "kind " << kind;
    }
}

TEST_F(LocalExecute, ServedKindsIssueTheirIoctl) {
    struct Row {
        std::uint16_t kind;
        std::uint8_t service;
        std::uint16_t length;
        unsigned long ioctl;  // 0: answered without the driver
    };
    // Where a kind has a fixed record the length is one that it accepts, such as 69 for kind 2 or
    // 294 for kind 21. Kind 32 is absent because its area must hold a command block; the command
    // tests below cover it.
    const Row rows[] = {
        {1, 0, 0, rqdx::kIoctlDriverVersion},  {2, 0, 69, 0},
        {3, 0, 15, 0},                          {16, 0, 16, rqdx::kIoctlBusInfo},
        {17, 1, 4, rqdx::hotplug::kListRequest}, {18, 1, 0, rqdx::hotplug::kEntryRequest},
        {19, 9, 4, rqdx::kIoctlDriverValue},    {21, 2, 294, rqdx::kIoctlEvent},
        {24, 1, 0, rqdx::kIoctlConfigMode},
    };
    for (const Row& row : rows) {
        std::uint8_t area[512] = {};
        port.calls.clear();
        krxRequestHeader h = request(row.kind, row.service, area, row.length);
        EXPECT_EQ(run(h), 0u) << "kind " << row.kind;
        if (row.ioctl == 0) {
            EXPECT_TRUE(port.calls.empty()) << "kind " << row.kind;
        } else {
            ASSERT_EQ(port.calls.size(), 1u) << "kind " << row.kind;
            EXPECT_EQ(port.calls[0].request, row.ioctl) << "kind " << row.kind;
        }
    }
}

TEST_F(LocalExecute, AFailingIoctlGivesTheSystemClassWithErrno) {
    // 19 is 0x13, which gives 0x10000013 together with the system class.
    port.respond = [](unsigned long, std::uint8_t*) { return 19; };
    std::uint8_t area[512] = {};
    const std::uint16_t kinds[] = {1, 16, 17, 18, 19, 21, 24};
    for (std::uint16_t kind : kinds) {
        // Kinds with a fixed record need their full length, or they would be refused before the
        // ioctl could fail. The others manage with 0, an empty identifier list for kind 17
        // included.
        const std::uint16_t length = kind == 16 ? 16 : kind == 19 ? 4 : kind == 21 ? 294 : 0;
        krxRequestHeader h = request(kind, 1, area, length);
        EXPECT_EQ(run(h), 0x10000013u) << "kind " << kind;
    }
    krxCommandBlock block;
    // Without this class the command would be refused before it reached the failing driver.
    block.commandClass = krxClassCommand;
    krxRequestHeader h = request(krxKindCommand, 9, &block, 64);
    EXPECT_EQ(run(h), 0x10000013u);
}

TEST_F(LocalExecute, AHandleOtherThanZeroIsRefusedFirst) {
    // This kind does reach the driver with handle 0, so the empty log shows that the handle is
    // examined before the kind is carried out.
    krxRequestHeader h = request(krxKindDriverVersion);
    EXPECT_EQ(krxLocalExecute(1, 0, &h), krxErrBadHandle);
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(LocalExecute, DataAreasShorterThanTheirRecordAreRefused) {
    struct Row {
        std::uint16_t kind;
        std::uint16_t shortLength;
    };
    const Row rows[] = {{2, 68}, {3, 7}, {16, 15}, {19, 3}, {21, 293}, {32, 23}};
    for (const Row& row : rows) {
        std::uint8_t area[512];
        // A pattern other than zero shows whether a refused request wrote to the start of its
        // area.
        std::memset(area, 0xA5, sizeof area);
        port.calls.clear();
        krxRequestHeader h = request(row.kind, 9, area, row.shortLength);
        EXPECT_EQ(run(h), krxErrNotServed) << "kind " << row.kind;
        EXPECT_TRUE(port.calls.empty()) << "kind " << row.kind;
        EXPECT_EQ(area[0], 0xA5) << "kind " << row.kind << " wrote its data area";
        // The stated length of 400 would satisfy the kinds listed, so here the missing area is the
        // reason for refusal.
        krxRequestHeader none = request(row.kind, 9, nullptr, 400);
        EXPECT_EQ(run(none), krxErrNotServed) << "kind " << row.kind << " without a data area";
    }
}

TEST_F(LocalExecute, ControllerCommandRecordCarriesTheBlock) {
    std::uint8_t buffer[36] = {};
    krxCommandBlock block;
    block.reserved0 = 0x11223344;
    block.commandClass = krxClassCommand;
    block.dataLength = sizeof buffer;
    block.opcode = 0x04;
    block.object = 0xFFFF;
    block.data = buffer;
    port.respond = [](unsigned long, std::uint8_t* r) {
        le::put16(r, rqdx::cmd::kStatus, 1);
        // The information word has no place in the command block; it returns through the header's
        // value.
        le::put32(r, rqdx::cmd::kInfo, 0xCAFE);
        return 0;
    };
    krxRequestHeader h = request(krxKindCommand, 9, &block, 64);
    EXPECT_EQ(run(h, 3), 0u);
    EXPECT_EQ(h.value, 0xCAFEu);
    ASSERT_EQ(port.calls.size(), 1u);
    const auto& r = port.calls[0].record;
    EXPECT_EQ(port.calls[0].request, rqdx::kIoctlCommand);
    // The controller comes from the call's argument and the service from the header; the fields
    // after them come from the command block.
    EXPECT_EQ(le::get16(r.data(), rqdx::cmd::kController), 3);
    EXPECT_EQ(le::get16(r.data(), rqdx::cmd::kService), 9);
    EXPECT_EQ(le::get32(r.data(), rqdx::cmd::kReserved0), 0x11223344u);
    EXPECT_EQ(le::get16(r.data(), rqdx::cmd::kClass), 5);
    EXPECT_EQ(le::get16(r.data(), rqdx::cmd::kDataLength), 36);
    EXPECT_EQ(le::get32(r.data(), rqdx::cmd::kOpcode), 4u);
    EXPECT_EQ(le::get32(r.data(), rqdx::cmd::kObject), 0xFFFFu);
    // The driver gets the address of the caller's buffer, not a copy of its bytes.
    EXPECT_EQ(le::get64(r.data(), rqdx::cmd::kDataPointer), reinterpret_cast<std::uintptr_t>(buffer));
}

TEST_F(LocalExecute, ControllerStatusesOtherThanOneKeepTheirClass) {
    struct Row {
        std::uint16_t status;
        krxStatus expected;
    };
    // Status 1 alone becomes 0. Any other is kept in the low 16 bits under 0x01000000, so a
    // controller status of 0 is a failure, 0x01000000, and not success.
    const Row rows[] = {{1, 0}, {0xFFF8, 0x0100FFF8}, {0, 0x01000000}, {0xFFFD, 0x0100FFFD}, {2, 0x01000002}};
    for (const Row& row : rows) {
        port.respond = [&](unsigned long, std::uint8_t* r) {
            le::put16(r, rqdx::cmd::kStatus, row.status);
            return 0;
        };
        krxCommandBlock block;
        block.commandClass = krxClassCommand;
        krxRequestHeader h = request(krxKindCommand, 9, &block, 64);
        EXPECT_EQ(run(h), row.expected) << "status " << row.status;
    }
}

TEST_F(LocalExecute, CommandsWithAnotherServiceOrClassNeverReachTheDriver) {
    struct Row {
        std::uint8_t service;
        std::uint16_t commandClass;
    };
    // Service 9 with class 5 is the accepted pair. Each row departs from it in the service, the
    // class or both.
    const Row rows[] = {{3, 5}, {9, 1}, {9, 2}, {9, 6}, {3, 2}, {0, 5}};
    for (const Row& row : rows) {
        krxCommandBlock block;
        block.commandClass = row.commandClass;
        krxRequestHeader h = request(krxKindCommand, row.service, &block, 64);
        EXPECT_EQ(run(h), krxErrNotServed);
    }
    // The log is not cleared between rows, so this one check covers them all.
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(LocalExecute, EventAgesBecomeTimes) {
    struct Row {
        std::uint32_t firstAge, secondAge;
        bool firstChanges, secondChanges;
    };
    // An age of 0 means there is no time to compute. If the first age is 0 the second is left
    // alone as well, even at 30; if just the second is 0, the first is still converted.
    const Row rows[] = {{0, 30, false, false}, {10, 0, true, false}, {10, 5, true, true}, {0, 0, false, false}};
    for (const Row& row : rows) {
        port.respond = [&](unsigned long, std::uint8_t* r) {
            le::put32(r, rqdx::event::kRecord + 0, row.firstAge);
            le::put32(r, rqdx::event::kRecord + 4, row.secondAge);
            le::put32(r, rqdx::event::kValue, 77);
            return 0;
        };
        std::uint8_t event[294] = {};
        krxRequestHeader h = request(krxKindEvent, 2, event, sizeof event, 0xFFFFFFFF);
        // The clock is read on both sides of the call, since it may tick in between: an age of 10
        // must give a time from before - 10 to after - 10.
        const auto before = static_cast<std::uint32_t>(std::time(nullptr));
        ASSERT_EQ(run(h), 0u);
        const auto after = static_cast<std::uint32_t>(std::time(nullptr));
        EXPECT_EQ(h.value, 77u);
        const std::uint32_t first = le::get32(event, 0), second = le::get32(event, 4);
        if (row.firstChanges) {
            EXPECT_GE(first, before - row.firstAge);
            EXPECT_LE(first, after - row.firstAge);
        } else {
            EXPECT_EQ(first, row.firstAge);
        }
        if (row.secondChanges) {
            EXPECT_GE(second, before - row.secondAge);
            EXPECT_LE(second, after - row.secondAge);
        } else {
            EXPECT_EQ(second, row.secondAge);
        }
    }
    const auto& sent = port.calls.back().record;
    EXPECT_EQ(le::get32(sent.data(), rqdx::event::kCode), 2u);
    // The log shows the record as it was sent, with the header's value, and not the 77 that the
    // answer put there.
    EXPECT_EQ(le::get32(sent.data(), rqdx::event::kValue), 0xFFFFFFFFu);
}

TEST_F(LocalExecute, ConfigModeAnnouncements) {
    // Bit 0x80 with no mode below it succeeds without telling the driver anything.
    krxRequestHeader end = request(krxKindConfigMode, 0x80);
    EXPECT_EQ(run(end), 0u);
    EXPECT_TRUE(port.calls.empty());

    struct Row {
        std::uint8_t service;
        std::uint32_t value;
        std::uint8_t mode, phase;
        std::uint16_t timeout, callerValue;
    };
    // The service splits into the mode in its low bits and bit 0x80, which turns the phase from 1
    // to 0: 0x83 is mode 3, phase 0. The value splits into the timeout below and the caller's
    // value above: (5 << 16) + 120 gives 120 and 5.
    const Row rows[] = {{1, 120, 1, 1, 120, 0}, {0x83, 7u << 16, 3, 0, 0, 7}, {3, (5u << 16) + 120, 3, 1, 120, 5}};
    for (const Row& row : rows) {
        port.calls.clear();
        krxRequestHeader h = request(krxKindConfigMode, row.service, nullptr, 0, row.value);
        EXPECT_EQ(run(h, 2), 0u);
        ASSERT_EQ(port.calls.size(), 1u);
        const auto& r = port.calls[0].record;
        EXPECT_EQ(le::get16(r.data(), rqdx::configmode::kController), 2);
        EXPECT_EQ(le::get8(r.data(), rqdx::configmode::kMode), row.mode);
        EXPECT_EQ(le::get8(r.data(), rqdx::configmode::kPhase), row.phase);
        EXPECT_EQ(le::get16(r.data(), rqdx::configmode::kTimeout), row.timeout);
        EXPECT_EQ(le::get16(r.data(), rqdx::configmode::kCallerValue), row.callerValue);
    }
}

TEST_F(LocalExecute, HotPlugListIsBoundedByTheDriverBlock) {
    std::uint8_t ids[80] = {};
    for (int i = 0; i < 40; ++i) le::put16(ids, 2 * i, static_cast<std::uint16_t>(0x100 + i));
    // Identifiers take two bytes, so the odd lengths 3 and 73 are refused. 74 and 80 bytes would
    // be 37 and 40 identifiers, more than the 36 accepted below.
    const std::uint16_t refused[] = {3, 73, 74, 80};
    for (std::uint16_t length : refused) {
        krxRequestHeader h = request(krxKindHotPlugList, 1, ids, length);
        EXPECT_EQ(run(h), krxErrNotServed) << "length " << length;
    }
    EXPECT_TRUE(port.calls.empty());

    krxRequestHeader h = request(krxKindHotPlugList, 1, ids, 72);
    ASSERT_EQ(run(h, 1), 0u);
    ASSERT_EQ(port.calls.size(), 1u);
    const auto& r = port.calls[0].record;
    EXPECT_EQ(le::get16(r.data(), rqdx::hotplug::kController), 1);
    EXPECT_EQ(le::get8(r.data(), rqdx::hotplug::kService), 1);
    EXPECT_EQ(le::get8(r.data(), rqdx::hotplug::kCount), 36);
    EXPECT_EQ(le::get16(r.data(), rqdx::hotplug::kIdentifiers), 0x100);
    // Identifier 35, the last of the 36, lies at 2 * 35 = 70.
    EXPECT_EQ(le::get16(r.data(), rqdx::hotplug::kIdentifiers + 70), 0x100 + 35);
}

TEST_F(LocalExecute, BusInformationIsRepacked) {
    port.respond = [](unsigned long, std::uint8_t* r) {
        // Each byte is 0x10 plus its own offset, so a value in the area tells where it came from:
        // 0x18 is byte 8 of the record. The first four bytes hold the record size and the
        // controller and are left alone.
        for (std::size_t i = 4; i < rqdx::businfo::kSize; ++i) r[i] = static_cast<std::uint8_t>(0x10 + i);
        return 0;
    };
    std::uint8_t area[16];
    std::memset(area, 0xEE, sizeof area);
    krxRequestHeader h = request(krxKindBusInfo, 0, area, sizeof area);
    ASSERT_EQ(run(h, 1), 0u);
    const auto& sent = port.calls[0].record;
    EXPECT_EQ(le::get16(sent.data(), rqdx::businfo::kRecordSize), 20);
    EXPECT_EQ(le::get16(sent.data(), rqdx::businfo::kController), 1);
    EXPECT_EQ(le::get16(area, 0), 0x1918);
    EXPECT_EQ(le::get16(area, 2), 0x1514);
    // Two bytes of the record, 6 and 7, widen to four here, so the upper half must be zero.
    EXPECT_EQ(le::get32(area, 4), 0x1716u);
    // The area was filled with 0xEE, so these zeros were written by the call.
    EXPECT_EQ(area[8], 0);
    EXPECT_EQ(area[9], 0);
    EXPECT_EQ(le::get16(area, 10), 0x1B1A);
    EXPECT_EQ(le::get16(area, 12), 0x1D1C);
    EXPECT_EQ(le::get16(area, 14), 0x1F1E);
}

TEST_F(LocalExecute, DriverValueAnswersFourBytes) {
    port.respond = [](unsigned long, std::uint8_t* r) {
        EXPECT_EQ(r[rqdx::value::kController], 2);
        // Just the low byte of the value 0x1234 travels.
        EXPECT_EQ(r[rqdx::value::kValue], 0x34);
        // The answer takes bytes 1 to 4 of the record, past the first byte, and is copied out in
        // that order: A1 comes first and is the lowest byte of the result.
        r[1] = 0xA1, r[2] = 0xA2, r[3] = 0xA3, r[4] = 0xA4;
        return 0;
    };
    std::uint8_t area[4] = {};
    krxRequestHeader h = request(krxKindDriverValue, 9, area, 4, 0x1234);
    ASSERT_EQ(run(h, 2), 0u);
    EXPECT_EQ(le::get32(area, 0), 0xA4A3A2A1u);
}

TEST_F(LocalExecute, OsInformationNamesTheHost) {
    // 69 bytes is the shortest area this kind accepts; 68 is refused above.
    std::uint8_t area[69];
    std::memset(area, 0xEE, sizeof area);
    krxRequestHeader h = request(krxKindOsInfo, 0, area, sizeof area);
    ASSERT_EQ(run(h), 0u);
    EXPECT_EQ(area[krxOsInfoLayout::kType], 6);
    // The area held 0xEE before, so the comparison also needs the terminator to have been written.
    EXPECT_STREQ(reinterpret_cast<const char*>(area + krxOsInfoLayout::kName), "SCO OpenServer");
    EXPECT_TRUE(port.calls.empty());
}

}  // namespace
