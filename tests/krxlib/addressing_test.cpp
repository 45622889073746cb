// Device addressing against a scripted controller: the bounds that keep the
// controller's counts from carrying a look-up past its lists or its loop
// past an end.
#include "recording_port.h"

#include <krxlib/krxaddress.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

namespace c = rqdx::cmd;

struct ScriptedChannel {
    std::uint32_t address;
    std::uint8_t number;
    std::vector<std::uint32_t> values;
};

// Answers the channel description, device counts, device lists and the
// cache information from a few fields, and counts what it is asked.
struct Controller {
    // A channel's place in this vector is its index, which is separate from its number: the
    // fixture puts number 3 at index 0 and number 1 at index 1, so code that mixes the two up
    // fails.
    std::vector<ScriptedChannel> channels;
    std::uint32_t version = 0x0A20;
    bool describes = true;            // answers 0x5D
    std::uint32_t answersNumbers = 0;  // without descriptions: device counts for numbers below this
    // Opcodes in the order they arrived, refused ones included, so that tests can count questions
    // as well as check results.
    std::vector<std::uint32_t> opcodes;

    const ScriptedChannel* byNumber(std::uint32_t n) const {
        for (const auto& ch : channels)
            if (ch.number == n) return &ch;
        return nullptr;
    }

    // Fills the data buffer d and returns the command status: 1 for success, 0xFFFE for an object
    // or index it does not have, 0xFFFD for an opcode it does not serve. n is the buffer length,
    // which only the device list checks.
    std::uint16_t serve(std::uint32_t opcode, std::uint32_t object, std::uint8_t* d, std::uint16_t n) const {
        switch (opcode) {
            case 0x5D:
                if (!describes) return 0xFFFD;
                // Byte 4 selects the question: zero asks how many channels there are, anything
                // else asks for the channel whose index is in byte 5.
                if (d[4] == 0) {
                    d[7] = static_cast<std::uint8_t>(channels.size());
                } else {
                    if (d[5] >= channels.size()) return 0xFFFE;
                    le::put32(d, 12, channels[d[5]].address);
                    d[17] = channels[d[5]].number;
                }
                return 1;
            case 0x04: le::put32(d, 0, version); return 1;
            case 0x20000005: {
                const std::uint32_t number = le::get32(d, 0);
                // In this mode only the status tells the caller anything; the buffer is left as it
                // came.
                if (!describes) return number < answersNumbers ? 1 : 0xFFFE;
                const ScriptedChannel* ch = byNumber(number);
                // The upper half of the object must be the address of the channel whose number is
                // in the data, so a count asked with a mismatched pair is refused.
                if (!ch || (object & 0xFFFF0000u) != ch->address) return 0xFFFE;
                le::put32(d, 4, static_cast<std::uint32_t>(ch->values.size()));
                d[8] = 7;
                d[9] = ch->number;
                return 1;
            }
            case 0x20000006: {
                const ScriptedChannel* ch = byNumber(le::get32(d, 0));
                if (!ch) return 0xFFFE;
                // Version 262 has the values starting at byte 4, the other versions at byte 8. A
                // value is written only if it fits whole: from byte 8, a length of 20 takes three
                // values and a length of 19 only two.
                const std::size_t at = version == 262 ? 4 : 8;
                for (std::size_t i = 0; i < ch->values.size() && at + 4 * i + 4 <= n; ++i)
                    le::put32(d, at + 4 * i, ch->values[i]);
                return 1;
            }
            default: return 0xFFFD;
        }
    }

    int answer(std::uint8_t* r) {
        const std::uint32_t opcode = le::get32(r, c::kOpcode);
        opcodes.push_back(opcode);
        auto* data = reinterpret_cast<std::uint8_t*>(le::get64(r, c::kDataPointer));
        // A refusal travels in the request's status field; the driver call itself still returns 0.
        le::put16(r, c::kStatus, serve(opcode, le::get32(r, c::kObject), data, le::get16(r, c::kDataLength)));
        return 0;
    }

    std::size_t count(std::uint32_t opcode) const {
        std::size_t n = 0;
        for (std::uint32_t o : opcodes) n += o == opcode;
        return n;
    }
};

class Addressing : public ::testing::Test {
protected:
    void SetUp() override {
        // The responder is installed before krxOpen so that requests made while opening already
        // reach it. Requests other than commands simply succeed.
        port.respond = [this](unsigned long request, std::uint8_t* r) {
            return request == rqdx::kIoctlCommand ? controller.answer(r) : 0;
        };
        ASSERT_EQ(krxOpen(0), 0);
        controller.channels = {{0x00110000, 3, {0x0100, 0x0101, 0x0302}}, {0x00150000, 1, {0x2000, 0x2001}}};
    }
    void TearDown() override { krxClose(); }

    RecordingPort port;
    Controller controller;
};

TEST_F(Addressing, WithoutDescriptionsTheChannelsAreCountedUpToACap) {
    struct Case {
        std::uint32_t answered;  // channel numbers the controller gives a device count for
        krxStatus status;
        std::uint16_t count;
    };
    // With 4 answered, numbers 0 to 3 succeed and 4 ends the count. With none answered, the
    // refusal of number 0 becomes the result, its 0xFFFE in the low half of the status. 100000
    // would go on far too long, so the count has to stop at 255.
    const Case cases[] = {{4, 0, 4}, {1, 0, 1}, {0, 0x0100FFFE, 0}, {100000, 0, 255}};
    controller.describes = false;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.answered);
        controller.answersNumbers = k.answered;
        controller.opcodes.clear();
        std::uint16_t count = 1;
        EXPECT_EQ(krxGetChannelCount(&count), k.status);
        if (k.status == 0) {
            EXPECT_EQ(count, k.count);
        }
        // The refusal that ends the count is a question too: 4 answered numbers take 5 questions.
        // At the cap there is no refusal, so 255 numbers take 255.
        const std::size_t asked = k.answered >= 255 ? 255 : k.answered + 1;
        EXPECT_EQ(controller.count(0x20000005), asked) << "one question a number, up to the first refusal";
    }
}

TEST_F(Addressing, ResolutionRefusesATargetAtOrBeyondTheCount) {
    for (std::uint32_t version : {262u, 263u, 0x0A20u}) {
        SCOPED_TRACE(version);
        controller.version = version;
        // The channel has three devices, so 2 is the last valid target and 3 the first invalid
        // one. 0xFFFF covers the top of the range.
        for (std::uint16_t target : {0, 1, 2, 3, 4, 0xFFFF}) {
            controller.opcodes.clear();
            std::uint32_t address = 0xEEEEEEEE;
            const krxStatus status = krxDeviceAddress(0, 0, target, &address);
            if (target < 3) {
                EXPECT_EQ(status, krxSuccess) << target;
                // The address is the channel's upper half joined with the listed value: target 2
                // gives 0x00110000 | 0x0302 = 0x00110302.
                EXPECT_EQ(address, 0x00110000u | controller.channels[0].values[target]) << target;
            } else {
                EXPECT_EQ(status, 0x0200FFFFu) << target;
                EXPECT_EQ(address, 0xEEEEEEEEu);
                EXPECT_EQ(controller.count(0x20000006), 0u) << "no list asked for a target it cannot hold";
            }
        }
    }
}

TEST_F(Addressing, AValueWiderThanSixteenBitsDoesNotSpillIntoTheChannel) {
    // Joined without a mask, this value would turn the channel part 0x0011 into 0x00FF. Only its
    // low half, 0x0101, may be used.
    controller.channels[0].values[1] = 0x00FF0101;
    std::uint32_t address = 0;
    ASSERT_EQ(krxDeviceAddress(0, 0, 1, &address), krxSuccess);
    EXPECT_EQ(address, 0x00110101u);
}

TEST_F(Addressing, TheChannelTableStopsAtTheRecordsCapacity) {
    controller.channels.push_back({0x00160000, 4, {0x4000}});
    // An entry takes four bytes: a 16-bit device count and the two bytes the controller returns at
    // 8 and 9. A length of 8 therefore takes two of the three channels. The first entry overwrites
    // the controller number passed in at offset 0, and the 16 bytes behind it are a guard.
    std::vector<std::uint8_t> table(8 + 16, 0xAA);
    le::put16(table.data(), 0, 0);
    ASSERT_EQ(krxEnumChannels(table.data(), 8), krxSuccess);
    EXPECT_EQ(le::get16(table.data(), 0), 3);
    EXPECT_EQ(table[2], 7);
    EXPECT_EQ(table[3], 3) << "the channel's flag byte";
    EXPECT_EQ(le::get16(table.data(), 4), 2);
    EXPECT_EQ(table[7], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(table.begin() + 8, table.end()), std::vector<std::uint8_t>(16, 0xAA));
    EXPECT_EQ(controller.count(0x20000005), 2u) << "only the channels the record takes are asked";
    // One byte cannot even hold the 16-bit controller number.
    EXPECT_EQ(krxEnumChannels(table.data(), 1), krxErrMalformed);
}

TEST_F(Addressing, LocatingFindsChannelIndexAndPositionOrLeavesTheRecord) {
    struct Case {
        std::uint32_t address;
        bool found;
        std::uint16_t channel, position;
    };
    // The expected channel is the index, not the number: 0x0011 is channel number 3 but index 0.
    // The third case shows that a value is searched for only in the channel its address names.
    const Case cases[] = {
        {0x00110302, true, 0, 2},
        {0x00152001, true, 1, 1},
        {0x00150302, false, 0, 0},  // the value of another channel
        {0x00172000, false, 0, 0},  // no such channel
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        std::uint8_t record[krxLocateLayout::kSize];
        le::put16(record, krxLocateLayout::kController, 0);
        le::put32(record, krxLocateLayout::kAddress, k.address);
        std::uint8_t before[sizeof record];
        std::copy(record, record + sizeof record, before);
        // Success is returned even when nothing matches, so a caller can tell the cases apart only
        // by the record staying unchanged.
        ASSERT_EQ(krxLocateDevice(record), krxSuccess);
        if (k.found) {
            EXPECT_EQ(le::get16(record, krxLocateLayout::kChannel), k.channel);
            EXPECT_EQ(le::get16(record, krxLocateLayout::kPosition), k.position);
        } else {
            EXPECT_TRUE(std::equal(record, record + sizeof record, before));
        }
    }
}

}  // namespace
