// The event request (kind 21) through a recording driver port.
#include "recording_port.h"

#include <krxlib/krxevent.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Sends event requests through a recording port, so a test can see both the record that reached
// the driver and what came back into the caller's record. port.respond plays the driver: it may
// write an answer into the raw record and returns 0 or an errno. The fixture opens the library
// before each test and closes it after; a failed open ends the test before its body.
class EventRequest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(krxOpen(0), 0); }
    void TearDown() override { krxClose(); }
    RecordingPort port;
};

krxEventRequestRecord patterned(std::uint32_t code, std::uint32_t value) {
    krxEventRequestRecord record;
    record.code = code;
    record.value = value;
    // The product is cut to a byte, so byte 100 holds 700 mod 256 = 188, which the copy-back check
    // later relies on.
    for (std::size_t i = 0; i < krxEventLayout::kSize; ++i) record.event.bytes[i] = static_cast<std::uint8_t>(i * 7);
    // No ages, so that the transport leaves the stamps alone.
    std::memset(record.event.bytes, 0, 8);
    return record;
}

TEST_F(EventRequest, SendsTheCodeTheValueAndTheEventAndTakesTheAnswerBack) {
    port.respond = [](unsigned long request, std::uint8_t* r) {
        EXPECT_EQ(request, rqdx::kIoctlEvent);
        le::put32(r, rqdx::event::kValue, 17);
        le::put16(r, rqdx::event::kRecord + krxEventLayout::kSource, 3);
        return 0;
    };
    krxEventRequestRecord record = patterned(0x1FE, 5);
    // The request writes its answer into the same record, so the sent bytes need a copy taken
    // beforehand.
    const krxEventRequestRecord before = record;
    ASSERT_EQ(krxEventRequest(1, &record), 0u);
    ASSERT_EQ(port.calls.size(), 1u);
    const auto& sent = port.calls[0].record;
    // Only the code's low byte travels.
    EXPECT_EQ(le::get32(sent.data(), rqdx::event::kCode), 0xFEu);
    EXPECT_EQ(le::get32(sent.data(), rqdx::event::kValue), 5u);
    EXPECT_EQ(std::memcmp(sent.data() + rqdx::event::kRecord, before.event.bytes, krxEventLayout::kSize), 0);

    EXPECT_EQ(record.value, 17u);
    EXPECT_EQ(record.code, 0x1FEu);
    EXPECT_EQ(le::get16(record.event.bytes, krxEventLayout::kSource), 3);
    EXPECT_EQ(record.event.bytes[100], before.event.bytes[100]);
}

TEST_F(EventRequest, AFailedRequestLeavesTheRecordAlone) {
    port.respond = [](unsigned long, std::uint8_t* r) {
        le::put32(r, rqdx::event::kValue, 99);
        // The answer is filled in although the call fails, so a copy-back made before the errno is
        // looked at would show.
        std::memset(r + rqdx::event::kRecord, 0xEE, krxEventLayout::kSize);
        return EIO;
    };
    krxEventRequestRecord record = patterned(krxEventCodeNext, 8);
    const krxEventRequestRecord before = record;
    EXPECT_EQ(krxEventRequest(0, &record), krxSystemStatus(EIO));
    EXPECT_EQ(record.value, 8u);
    EXPECT_EQ(std::memcmp(record.event.bytes, before.event.bytes, krxEventLayout::kSize), 0);
}

}  // namespace
