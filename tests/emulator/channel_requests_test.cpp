// What the emulated controller refuses about its channels, devices and
// host-drive lists, and the state rules that device values rely on.
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "model/state_json.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// A refused request still comes back with error 0; the refusal stands in the status word, which
// holds one of these values instead of 1.
constexpr std::uint16_t kNoSuchObject = 0xFFFE;
constexpr std::uint16_t kBadRequest = 0xFFFC;
constexpr std::uint16_t kUnknownOperation = 0xFFFD;

class ChannelRequests : public EmulatorTest {
protected:
    void SetUp() override {
        EmulatorTest::SetUp();
        setPreset("gate");  // controller 0: two SCSI channels, narrow; controller 1: four SATA, wide
    }
};

// One request and the status it must get. The length is the number of bytes sent, which may be
// less than what fill writes.
struct Ask {
    const char* what;
    std::uint16_t controller;
    std::uint32_t opcode;
    std::uint32_t object;
    std::function<void(std::uint8_t*)> fill;
    std::uint16_t length;
    std::uint16_t status;
};

TEST_F(ChannelRequests, MalformedOrMisaddressedRequestsAreRefused) {
    // Builds the head of a channel description: 12 bytes, then 8 for each entry. One entry at
    // offset 12 needs 20 bytes and two need 28, so 27 is refused. Offset 8 would lie inside the
    // head, and one entry cannot cover the range 0 to 1.
    auto description = [](std::uint8_t entries, std::uint8_t first, std::uint8_t last, std::uint32_t at) {
        return [=](std::uint8_t* b) {
            le::put32(b, 0, 0xFFFFFFFF);
            b[4] = entries;
            b[5] = first;
            b[6] = last;
            le::put32(b, 8, at);
        };
    };
    auto number = [](std::uint32_t n) { return [=](std::uint8_t* b) { le::put32(b, 0, n); }; };
    // The address of a whole channel has 0xFFFF in its low half, so 0x00100000, which names a
    // device, is refused for a device count. With 0x2FFFF the channel comes from the number in the
    // data instead: 0 and 1 exist here, 2 does not.
    const std::uint32_t channelA = 0x0010FFFF;
    // The rows that succeed differ from their refused neighbours in little more than the tested
    // value, so a refusal can be put down to that value. The host-drive lists take a 16-byte head
    // and ten entries: 16 + 10 * 20 = 216 narrow, 16 + 10 * 40 = 416 wide. A length of 15 misses
    // the head by one byte.
    const Ask asks[] = {
        {"one entry", 0, 0x5D, 0xFFFF, description(1, 1, 1, 12), 20, 1},
        {"both entries", 0, 0x5D, 0xFFFF, description(2, 0, 1, 12), 28, 1},
        {"the count form is short", 0, 0x5D, 0xFFFF, description(0, 0, 0, 0), 11, kBadRequest},
        {"not the whole controller", 0, 0x5D, 0x0010FFFF, description(0, 0, 0, 0), 12, kBadRequest},
        {"entries and range disagree", 0, 0x5D, 0xFFFF, description(1, 0, 1, 12), 28, kBadRequest},
        {"entries over the head", 0, 0x5D, 0xFFFF, description(1, 0, 0, 8), 20, kBadRequest},
        {"entries past the buffer", 0, 0x5D, 0xFFFF, description(2, 0, 1, 12), 27, kBadRequest},
        {"no such channel", 0, 0x5D, 0xFFFF, description(1, 2, 2, 12), 20, kNoSuchObject},
        {"device count", 0, 0x20000005, channelA, number(0), 10, 1},
        {"device count by number", 0, 0x20000005, 0x2FFFF, number(1), 10, 1},
        {"another channel's number", 0, 0x20000005, channelA, number(1), 10, kNoSuchObject},
        {"a device address", 0, 0x20000005, 0x00100000, number(0), 10, kNoSuchObject},
        {"a number beyond the channels", 0, 0x20000005, 0x2FFFF, number(2), 10, kNoSuchObject},
        {"device list", 0, 0x20000006, channelA, number(0), 24, 1},
        {"no such device", 0, 0x20000000, 0x00100009, {}, 120, kNoSuchObject},
        {"the device at target 0", 0, 0x20000000, 0x00100000, {}, 120, 1},
        {"wide list on a narrow controller", 0, 0x10010008, 0, [](std::uint8_t* b) { le::put32(b, 0, 10); }, 416,
         kUnknownOperation},
        {"narrow list on a wide controller", 1, 0x10010001, 0, [](std::uint8_t* b) { le::put32(b, 0, 10); }, 216,
         kUnknownOperation},
        {"list of no drive", 0, 0x10010001, 40, [](std::uint8_t* b) { le::put32(b, 0, 10); }, 216, kNoSuchObject},
        {"list without room for its head", 0, 0x10010001, 0, {}, 15, kBadRequest},
    };
    Device d(state_);
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.what);
        // Room for what the request's words fill, of which a.length bytes are sent.
        std::vector<std::uint8_t> data(std::max<std::size_t>(a.length, 32), 0);
        // Rows with {} hold an empty function, and calling one would throw; their data stays zero.
        if (a.fill) a.fill(data.data());
        const CommandResult r = command(d, a.controller, a.opcode, a.object, data.data(), a.length);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.status, a.status);
    }
}

TEST_F(ChannelRequests, AWrittenListThatClaimsMoreThanItsLengthChangesNothing) {
    const World before = world();
    // A 16-byte head and one 20-byte narrow entry make 36 bytes, while the count of two written
    // below would need 56.
    std::uint8_t list[16 + 20] = {};
    le::put32(list, 0, 2);  // two narrow entries in room for one
    le::put32(list, 4, 16);
    Device d(state_);
    EXPECT_EQ(command(d, 0, 0x10010003, 0, list, sizeof list).status, kBadRequest);
    EXPECT_EQ(world().controllers[0].hostDrives.size(), before.controllers[0].hostDrives.size());
}

TEST(ChannelRules, DeviceValuesNeedSmallChannelNumbersAndLuns) {
    // Each change breaks one rule with the first value past its limit, or with a number that
    // channel 0 already has. The message is only a fragment of what checkWorld reports.
    const struct {
        const char* what;
        std::function<void(World&)> change;
        const char* message;
    } rules[] = {
        {"channel number 16", [](World& w) { w.controllers[0].channels[1].number = 16; }, "number above 15"},
        {"two channels numbered alike", [](World& w) { w.controllers[0].channels[1].number = 0; }, "used twice"},
        {"LUN 16", [](World& w) { w.controllers[0].channels[0].devices[0].lun = 16; }, "LUN above 15"},
        {"host drive 256", [](World& w) { w.controllers[0].hostDrives[0].number = 256; }, "above 255"},
    };
    for (const auto& r : rules) {
        // A new world for each row keeps the changes from adding up, and the check before the
        // change shows that the complaint comes from the change alone.
        World w = buildPreset("gate");
        ASSERT_EQ(checkWorld(w), "");
        r.change(w);
        EXPECT_NE(checkWorld(w).find(r.message), std::string::npos) << r.what << ": " << checkWorld(w);
    }
}

}  // namespace
}  // namespace rqdxemu::test
