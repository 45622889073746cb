// Builders of the driver requests.
#include "recording_port.h"

#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The port is a member, so it exists before SetUp opens the library and outlives the krxClose in
// TearDown. Tests set port.respond to play the driver and read port.calls to see what reached it.
class DriverRequests : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(krxOpen(0), 0); }
    void TearDown() override { krxClose(); }
    RecordingPort port;
};

TEST_F(DriverRequests, DriverVersionKeepsTheLow16BitsEvenOnFailure) {
    port.respond = [](unsigned long, std::uint8_t* r) {
        // The upper half, 0x1234, must be dropped: the caller's variable has 16 bits and receives
        // 0x0217.
        le::put32(r, 0, 0x12340217);
        return 0;
    };
    std::uint16_t version = 0;
    EXPECT_EQ(krxGetDriverVersion(1, &version), 0u);
    EXPECT_EQ(version, 0x0217);
    port.respond = [](unsigned long, std::uint8_t* r) {
        le::put32(r, 0, 0x0105);
        // A non-zero driver result of 5 becomes 0x10000005, yet the version written to the record
        // is still handed to the caller.
        return 5;
    };
    EXPECT_EQ(krxGetDriverVersionAny(&version), 0x10000005u);
    EXPECT_EQ(version, 0x0105);
}

TEST_F(DriverRequests, RequestsTheLocalTransportRefuses) {
    std::uint8_t flag = 7, record24[24] = {}, stats[22] = {1}, record28[28] = {};
    EXPECT_EQ(krxDriverRequest_4(&flag), krxErrNotServed);
    // A refused request leaves the caller's output as it was.
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(krxGetDriverVersionText(0, record24), krxErrNotServed);
    EXPECT_EQ(krxGetDriverStatistics(0, stats), krxErrNotServed);
    EXPECT_EQ(krxDriverRequest_22(0, record28), krxErrNotServed);
    EXPECT_EQ(krxSetChannelScanMode(0, 3, 1), krxErrNotServed);
    // The refusals come before any driver call, so nothing was recorded.
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(DriverRequests, OsInformation) {
    krxOsInfo info;
    ASSERT_EQ(krxGetOsInfo(&info), 0u);
    EXPECT_EQ(info.type, 6);
    EXPECT_STREQ(info.name, "SCO OpenServer");
}

TEST_F(DriverRequests, HostInformationConvertsOnlyZeroedEntries) {
    std::uint8_t record[krxHostInfoLayout::callerSize(32)];
    // The fill proves that the call itself writes the zeros, over the full size for 32 entries.
    std::memset(record, 0xAA, sizeof record);
    ASSERT_EQ(krxGetHostInfo(record, 32), 0u);
    for (std::size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(record[i], 0) << "byte " << i;

    // The caller must provide room for one entry even when it passes a capacity of 0. The extra
    // byte shows that no more than that is written.
    std::uint8_t one[krxHostInfoLayout::callerSize(1) + 1];
    std::memset(one, 0xAA, sizeof one);
    ASSERT_EQ(krxGetHostInfo(one, 0), 0u);  // a capacity of 0 counts as 1
    EXPECT_EQ(one[krxHostInfoLayout::callerSize(1) - 1], 0);
    EXPECT_EQ(one[krxHostInfoLayout::callerSize(1)], 0xAA);
}

TEST_F(DriverRequests, HotPlugList) {
    // An empty list may be null: the request succeeds without reaching the driver.
    EXPECT_EQ(krxSetDriverHotPlugList(0, 1, 0, nullptr), 0u);
    EXPECT_TRUE(port.calls.empty());
    const std::uint16_t ids[] = {0x0102, 0x0304, 0x0506};
    ASSERT_EQ(krxSetDriverHotPlugList(1, 1, 3, ids), 0u);
    ASSERT_EQ(port.calls.size(), 1u);
    const auto& r = port.calls[0].record;
    EXPECT_EQ(le::get8(r.data(), rqdx::hotplug::kService), 1);
    EXPECT_EQ(le::get8(r.data(), rqdx::hotplug::kCount), 3);
    // Identifiers are packed as 16-bit values, so the third one starts 4 bytes into the list.
    EXPECT_EQ(le::get16(r.data(), rqdx::hotplug::kIdentifiers + 4), 0x0506);
    // A list of 37 identifiers is refused as a whole, not cut short.
    std::uint16_t many[37] = {};
    EXPECT_EQ(krxSetDriverHotPlugList(1, 0, 37, many), krxErrNotServed);
}

TEST_F(DriverRequests, HotPlugEntryCarriesTheIdentifier) {
    ASSERT_EQ(krxSetDriverHotPlugEntry(2, 1, 0x0009), 0u);
    const auto& r = port.calls.at(0).record;
    EXPECT_EQ(le::get16(r.data(), rqdx::hotplug::kController), 2);
    EXPECT_EQ(le::get8(r.data(), rqdx::hotplug::kService), 1);
    // For a single entry the count field holds the identifier itself, 9, and not a number of
    // entries.
    EXPECT_EQ(le::get8(r.data(), rqdx::hotplug::kCount), 9);
}

TEST_F(DriverRequests, ConfigModeAnnouncement) {
    ASSERT_EQ(krxSetDriverConfigMode(1, krxConfigModeDriveLock, 120, 4), 0u);
    const auto& r = port.calls.at(0).record;
    EXPECT_EQ(le::get8(r.data(), rqdx::configmode::kMode), 3);
    EXPECT_EQ(le::get8(r.data(), rqdx::configmode::kPhase), 1);
    EXPECT_EQ(le::get16(r.data(), rqdx::configmode::kTimeout), 120);
    EXPECT_EQ(le::get16(r.data(), rqdx::configmode::kCallerValue), 4);
    // The reference r points into this list, so it must not be used after the clear.
    port.calls.clear();
    EXPECT_EQ(krxSetDriverConfigMode(1, krxConfigModeEnd, 0, 0), 0u);  // mode 0: no driver call
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(DriverRequests, DriverValueRecordRoundTrip) {
    port.respond = [](unsigned long, std::uint8_t* r) {
        // Byte 0 of the caller's record has to arrive in the driver's value field. The answer is
        // placed at driver offset 1 and comes back at offset 4 of the caller's record, so the two
        // layouts differ.
        EXPECT_EQ(r[rqdx::value::kValue], 0x44);
        le::put32(r, 1, 0xDEADBEEF);
        return 0;
    };
    std::uint8_t record[8] = {0x44, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(krxDriverRequest_19(0, record), 0u);
    EXPECT_EQ(le::get32(record, 4), 0xDEADBEEFu);
}

TEST_F(DriverRequests, BusInformationTakesTheEditionRecordWhenPresent) {
    // The lambda captures this by reference, so changing it later switches the answer without
    // installing a new responder.
    bool editionAnswers = true;
    port.respond = [&](unsigned long request, std::uint8_t* r) {
        if (request == rqdx::kIoctlBusInfo) {
            le::put16(r, 6, 0x2222);   // -> answer 4 -> record 3
            le::put16(r, 8, 0x1111);   // -> answer 0 -> record 5
            le::put16(r, 10, 0xAAAA);  // -> record 11
            return 0;
        }
        if (request != rqdx::kIoctlCommand) return 0;
        EXPECT_EQ(le::get32(r, rqdx::cmd::kOpcode), 0x84u);
        EXPECT_EQ(le::get16(r, rqdx::cmd::kDataLength), 748);
        // The command record carries the buffer's address as a 64-bit number. The edition data is
        // written through that pointer, while the status goes into the command record itself.
        auto* data = reinterpret_cast<std::uint8_t*>(le::get64(r, rqdx::cmd::kDataPointer));
        EXPECT_EQ(le::get32(data, 0), 1u);
        // The length at offset 12 is 32 less than the 748 bytes of the whole buffer.
        EXPECT_EQ(le::get32(data, 12), 716u);
        le::put32(data, 24, 0x00055555);
        le::put16(data, 28, 0x1234);
        // The buffer is filled in both cases, so the second pass also proves that data delivered
        // with status 0xFFFD is ignored.
        le::put16(r, rqdx::cmd::kStatus, editionAnswers ? 1 : 0xFFFD);
        return 0;
    };
    std::uint8_t record[17] = {};
    le::put16(record, 0, 1);
    ASSERT_EQ(krxGetControllerBusInfo(record), 0u);
    // This value comes from the bus request even when the edition record is present.
    EXPECT_EQ(le::get16(record, 3), 0x2222);
    // The low 16 bits of 0x00055555 replace the 0x1111 of the bus request.
    EXPECT_EQ(le::get16(record, 5), 0x5555);
    // The edition word 0x1234 is stored with its two bytes swapped, giving 0x3412.
    EXPECT_EQ(le::get16(record, 11), 0x3412);

    editionAnswers = false;
    // Bytes 0 and 1 are input and stay; the rest is cleared so that results of the first pass
    // can't satisfy the checks below.
    std::memset(record + 2, 0, sizeof record - 2);
    EXPECT_EQ(krxGetControllerBusInfo(record), 0u);  // the result is that of the bus request
    EXPECT_EQ(le::get16(record, 5), 0x1111);
    EXPECT_EQ(le::get16(record, 11), 0xAAAA);
}

}  // namespace
