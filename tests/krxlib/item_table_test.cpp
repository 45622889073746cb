// Item tables: reading them, and the bounded typed look-ups, including
// tables whose own words lie.
#include "recording_port.h"

#include <krxlib/krxaddress.h>
#include <krxlib/krxitems.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace it = krxItemTableLayout;

// Tests look-ups in item tables built by hand, and the calls that fetch a table through the
// driver. A table is an 8-byte head with a length and a count, then 20-byte descriptors and the
// values; both the length and the value offsets count from the first descriptor. Look-ups must
// stay within the length word and within the buffer, whichever ends first. For the reading tests a
// ScriptedController behind the recording port answers the addressing questions that come before
// the table read, and logs the commands it gets.
struct Item {
    std::uint32_t identifier, type, offset, size;
};

// A table in a buffer of capacity bytes: the descriptors, then whatever
// bytes the test places. The length word says what the test asks for.
struct Table {
    std::vector<std::uint8_t> bytes;

    // Length and count are stored as given and are not derived from the items, so a test can claim
    // 0xCCCCCCCD descriptors and supply one. The capacity must really hold the supplied ones: 8 +
    // 2 * 20 = 48 bytes for two.
    Table(std::size_t capacity, std::uint32_t length, std::uint32_t count, std::initializer_list<Item> items)
        : bytes(capacity, 0) {
        le::put32(bytes.data(), it::kLength, length);
        le::put32(bytes.data(), it::kCount, count);
        std::size_t at = it::kDescriptors;
        for (const Item& i : items) {
            le::put32(bytes.data(), at + it::kIdentifier, i.identifier);
            le::put32(bytes.data(), at + it::kType, i.type);
            le::put32(bytes.data(), at + it::kValueOffset, i.offset);
            le::put32(bytes.data(), at + it::kValueSize, i.size);
            at += it::kDescriptorSize;
        }
    }
    // Takes the same offset that the descriptor holds: 60 lands at byte 68 of the buffer. Nothing
    // checks the capacity, so 8 + valueOffset + n must not exceed it.
    void place(std::size_t valueOffset, const void* data, std::size_t n) {
        std::memcpy(bytes.data() + it::kDescriptors + valueOffset, data, n);
    }
    const std::uint8_t* data() const { return bytes.data(); }
    std::size_t capacity() const { return bytes.size(); }
};

krxStatus blob(const Table& t, std::uint32_t id, const std::uint8_t** value) {
    return krxGetItemBlob(t.data(), t.capacity(), id, value);
}

TEST(ItemTable, LookUpsFindTypedValues) {
    // Three descriptors (60 bytes), values from offset 60.
    Table t(128, 100, 3, {{7, krxItemU16, 60, 2}, {8, krxItemU32, 62, 4}, {9, krxItemBlob, 66, 5}});
    // Values are little-endian. The u32 lies at offset 62, byte 70 of the buffer, so it does not
    // start on a multiple of four within it.
    const std::uint8_t u16[] = {0x34, 0x12}, u32[] = {0x78, 0x56, 0x34, 0x12};
    t.place(60, u16, 2);
    t.place(62, u32, 4);
    t.place(66, "disk", 5);
    std::uint16_t w = 0;
    std::uint32_t d = 0, size = 0;
    const std::uint8_t* p = nullptr;
    EXPECT_EQ(krxGetItemU16(t.data(), t.capacity(), 7, &w), 0u);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(krxGetItemU32(t.data(), t.capacity(), 8, &d), 0u);
    EXPECT_EQ(d, 0x12345678u);
    EXPECT_EQ(krxGetItemBlob(t.data(), t.capacity(), 9, &p, &size), 0u);
    // The blob is not copied: the pointer leads into the table and is good for as long as the
    // table's bytes stay in place.
    EXPECT_EQ(p, t.data() + 8 + 66);
    EXPECT_EQ(size, 5u);
    krxItemDescriptor found;
    // The result is a success code and not an index: identifier 8 sits in the second descriptor,
    // yet 0 is returned.
    EXPECT_EQ(krxFindItem(t.data(), t.capacity(), 8, &found), 0);
    EXPECT_EQ(found.type, krxItemU32);
    EXPECT_EQ(found.offset, 62u);
}

TEST(ItemTable, StatusOfEachKindOfLookUp) {
    struct Row {
        const char* name;
        Table table;
        std::uint32_t identifier;
        krxStatus blobStatus;
    };
    const std::uint32_t huge = 0xFFFFFFFF;
    // With length 40 a value at 20 may have 20 bytes, ending at 40; 21 is too many. Two
    // descriptors need 40 bytes, so length 39 refuses them. Where the length word exceeds the
    // buffer, 64 - 8 = 56 bytes count instead: 20 + 36 fits, 20 + 37 does not, and neither do
    // three descriptors at 60.
    const Row rows[] = {
        {"empty table", Table(64, 40, 0, {}), 1, krxErrItemAbsent},
        {"absent identifier", Table(64, 40, 1, {{2, krxItemBlob, 20, 4}}), 1, krxErrItemAbsent},
        {"wrong type", Table(64, 40, 1, {{1, krxItemU32, 20, 4}}), 1, krxErrItemType},
        {"ends exactly at the length", Table(64, 40, 1, {{1, krxItemBlob, 20, 20}}), 1, 0},
        {"one byte past the length", Table(64, 40, 1, {{1, krxItemBlob, 20, 21}}), 1, 0x0200FFFF},
        {"descriptors exceed the length", Table(64, 39, 2, {{1, krxItemBlob, 0, 1}}), 1, 0x0200FFFF},
        // 20 x 0xCCCCCCCD is 4 in 32-bit arithmetic.
        {"count that wraps in 32 bits", Table(64, 40, 0xCCCCCCCD, {{1, krxItemBlob, 20, 4}}), 1, 0x0200FFFF},
        // offset + size is 0x10 in 32-bit arithmetic.
        {"offset and size that wrap", Table(64, 40, 1, {{1, krxItemBlob, 0xFFFFFFF8, 0x18}}), 1, 0x0200FFFF},
        {"huge size", Table(64, 40, 1, {{1, krxItemBlob, 20, huge}}), 1, 0x0200FFFF},
        // The controller claims more than the buffer holds: the buffer bounds it.
        {"length beyond the buffer, value inside", Table(64, huge, 1, {{1, krxItemBlob, 20, 36}}), 1, 0},
        {"length beyond the buffer, value outside", Table(64, huge, 1, {{1, krxItemBlob, 20, 37}}), 1, 0x0200FFFF},
        {"count beyond the buffer", Table(64, huge, 3, {{1, krxItemBlob, 20, 4}}), 1, 0x0200FFFF},
    };
    for (const Row& row : rows) {
        // The pointer starts non-null, so the null check below proves that a failed look-up clears
        // it.
        const std::uint8_t* p = row.table.data();
        EXPECT_EQ(blob(row.table, row.identifier, &p), row.blobStatus) << row.name;
        EXPECT_EQ(p == nullptr, row.blobStatus != 0) << row.name;
    }
}

TEST(ItemTable, TheFirstOfTwoEqualIdentifiersWins) {
    Table t(64, 50, 2, {{4, krxItemBlob, 40, 2}, {4, krxItemBlob, 42, 2}});
    const std::uint8_t* p = nullptr;
    ASSERT_EQ(blob(t, 4, &p), 0u);
    EXPECT_EQ(p, t.data() + 8 + 40);
}

TEST(ItemTable, NumbersNeedTheirWholeWidthInsideTheTable) {
    // The value ends at 20 + 4 = 24, exactly the length, and is accepted although its descriptor
    // says size 0.
    Table t(64, 24, 1, {{1, krxItemU32, 20, 0}});
    std::uint32_t d = 5;
    // The descriptor's size is not what counts: a u32 needs 4 bytes.
    EXPECT_EQ(krxGetItemU32(t.data(), t.capacity(), 1, &d), 0u);
    // One byte less, 23, cuts into the u32, and the size of 4 in the descriptor does not help.
    Table past(64, 23, 1, {{1, krxItemU32, 20, 4}});
    EXPECT_EQ(krxGetItemU32(past.data(), past.capacity(), 1, &d), 0x0200FFFFu);
    Table word(64, 22, 1, {{1, krxItemU16, 20, 2}});
    std::uint16_t w = 0;
    EXPECT_EQ(krxGetItemU16(word.data(), word.capacity(), 1, &w), 0u);
    // At length 22 four bytes would not fit either, but the type error is what comes back: the
    // type is judged before the width.
    EXPECT_EQ(krxGetItemU32(word.data(), word.capacity(), 1, &d), krxErrItemType);
}

TEST(ItemTable, BuffersTooSmallForAHeadAreMalformed) {
    const std::uint8_t tiny[7] = {};
    // Points at something to begin with, so the null afterwards comes from the look-up.
    const std::uint8_t* p = tiny;
    EXPECT_EQ(krxGetItemBlob(tiny, sizeof tiny, 1, &p), 0x0200FFFFu);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(krxFindItem(nullptr, 64, 1, nullptr), -1);
}

TEST(ItemTable, TextIsBoundedByTheBlobAndTheOutput) {
    Table t(64, 50, 2, {{1, krxItemBlob, 40, 4}, {2, krxItemBlob, 44, 6}});
    t.place(40, "ABCDEFGH", 8);  // item 1 is not terminated within its 4 bytes
    // Must come after the first placement, whose last four bytes it overwrites. Item 1 is then
    // followed directly by \"xy\", which would appear in its text if the 4-byte bound were missed.
    t.place(44, "xy\0zzz", 6);
    char out[16];
    EXPECT_EQ(krxGetItemText(t.data(), t.capacity(), 1, out, sizeof out), 0u);
    EXPECT_STREQ(out, "ABCD");
    EXPECT_EQ(krxGetItemText(t.data(), t.capacity(), 2, out, sizeof out), 0u);
    EXPECT_STREQ(out, "xy");
    // Three bytes of output take two characters and the terminator. Cutting the text is not an
    // error.
    EXPECT_EQ(krxGetItemText(t.data(), t.capacity(), 1, out, 3), 0u);
    EXPECT_STREQ(out, "AB");
    EXPECT_EQ(krxGetItemText(t.data(), t.capacity(), 3, out, sizeof out), krxErrItemAbsent);
    // A failed look-up leaves an empty string, not the text of the call before.
    EXPECT_STREQ(out, "");
}

// ---- reading the table through the driver ------------------------------

// A controller whose channels and devices the test names; it answers the
// addressing questions and the item-table read.
class ScriptedController {
public:
    std::uint32_t parameterVersion = 0x20011A;
    // A channel without an entry here is refused when its description is asked for.
    std::map<std::uint8_t, std::uint32_t> channelAddress;        // index -> address
    std::map<std::uint8_t, std::vector<std::uint16_t>> devices;  // index -> device values
    bool refuseChannelDescription = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;  // opcode, object
    std::uint16_t lastLength = 0;

    // Plays one command: reads the record, writes the reply into the buffer the record points to,
    // and puts the status into the record. It returns 0 even for a refusal, since the driver call
    // itself worked; the refusal is in the status, where 1 means success.
    int answer(std::uint8_t* r) {
        namespace c = rqdx::cmd;
        const std::uint32_t opcode = le::get32(r, c::kOpcode), object = le::get32(r, c::kObject);
        const std::uint16_t length = le::get16(r, c::kDataLength);
        // The record carries the buffer's address as a 64-bit number. The script runs in the
        // caller's process, so it can write there directly.
        auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(le::get64(r, c::kDataPointer)));
        commands.emplace_back(opcode, object);
        lastLength = length;
        std::uint16_t status = 1;
        switch (opcode) {
            case 0x04: le::put32(data, 0, parameterVersion); break;
            case 0x5D: {
                const std::uint8_t index = data[5];
                if (refuseChannelDescription || !channelAddress.count(index)) {
                    status = 0xFFFF;
                    break;
                }
                le::put32(data, 12, channelAddress[index]);
                // The number differs from the index on purpose of the check: channel 1 becomes 11,
                // and the later commands subtract 10 again. A caller that sent the index 1 would
                // reach key 247 and find no devices.
                data[17] = static_cast<std::uint8_t>(index + 10);  // the controller's own number
                break;
            }
            case 0x20000005: {
                const std::uint8_t index = static_cast<std::uint8_t>(le::get32(data, 0) - 10);
                le::put32(data, 4, static_cast<std::uint32_t>(devices[index].size()));
                break;
            }
            case 0x20000006: {
                const std::uint8_t index = static_cast<std::uint8_t>(le::get32(data, 0) - 10);
                // The place of the first device value depends on the parameter version: byte 4 for
                // 262, byte 8 for the others.
                const std::size_t first = parameterVersion == 262 ? 4 : 8;
                for (std::size_t i = 0; i < devices[index].size(); ++i)
                    le::put32(data, first + 4 * i, devices[index][i]);
                break;
            }
            // Overwrites the table's length word, so a test can tell that the reply landed in its
            // own buffer.
            case 0x20000061: le::put32(data, 0, 0x1234); break;
            default: status = 0xFFFD;
        }
        le::put16(r, c::kStatus, status);
        return 0;
    }
};

class ReadInfoPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(krxOpen(0), 0);
        // The script lives in the fixture, so tests may change its version, channels or refusals
        // after this point and still be heard.
        port.respond = [this](unsigned long, std::uint8_t* r) { return controller.answer(r); };
        controller.channelAddress = {{0, 0x10000}, {1, 0x30000}};
        controller.devices = {{0, {0x0000, 0x0001}}, {1, {0x0002, 0x0103, 0x0005}}};
    }
    void TearDown() override { krxClose(); }
    RecordingPort port;
    ScriptedController controller;
};

TEST_F(ReadInfoPages, TheDeviceAddressJoinsChannelAndDeviceValue) {
    for (std::uint32_t version : {262u, 263u, 0x20011Au}) {
        controller.parameterVersion = version;
        controller.commands.clear();
        std::uint8_t table[256] = {};
        // The caller presets the length word with the room behind the head: 256 - 8 = 248.
        le::put32(table, 0, 248);
        ASSERT_EQ(krxReadInfoPages(0, 1, 1, table, sizeof table), 0u) << version;
        ASSERT_FALSE(controller.commands.empty());
        // Channel 1 has address 0x30000 and its device at position 1 has the value 0x0103, which
        // joins to 0x30103. The table read is the last command, after the addressing questions.
        EXPECT_EQ(controller.commands.back(), std::make_pair(0x20000061u, 0x30103u)) << version;
        EXPECT_EQ(controller.lastLength, 256);
        EXPECT_EQ(le::get32(table, 0), 0x1234u);
    }
}

TEST_F(ReadInfoPages, ATargetAtOrBeyondTheCountSendsNothing) {
    std::uint8_t table[256] = {};
    le::put32(table, 0, 248);
    // Channel 1 has three devices, so 3 is the first position outside. Addressing commands may
    // still be sent; the table read may not.
    for (std::uint16_t target : {3, 4, 200}) {
        controller.commands.clear();
        EXPECT_EQ(krxReadInfoPages(0, 1, target, table, sizeof table), 0x0200FFFFu) << target;
        for (const auto& c : controller.commands) EXPECT_NE(c.first, 0x20000061u);
    }
}

TEST_F(ReadInfoPages, AControllerWithoutChannelDescriptionsUsesTheFallbackAddress) {
    controller.refuseChannelDescription = true;
    // The fallback entry numbers the channel by its index.
    controller.devices = {{static_cast<std::uint8_t>(2 - 10), {0x0000, 0x0001}}};
    std::uint32_t address = 0;
    ASSERT_EQ(krxDeviceAddress(0, 2, 1, &address), 0u);
    // The channel part is 0x20000 for index 2, joined with the device value 1.
    EXPECT_EQ(address, 0x20001u);
}

TEST_F(ReadInfoPages, TheDataLengthFollowsThePresetWithinTheBuffer) {
    struct Row {
        std::uint32_t preset;
        std::size_t capacity;
        std::uint16_t length;
    };
    // The length sent is preset + 8, capped at the capacity: 100 gives 108. The cap must come
    // before the cut to 16 bits, or 0xFFFF + 8 would turn into 7 and 0x1FFF8 + 8 into 0.
    const Row rows[] = {{248, 256, 256}, {100, 256, 108}, {0xFFFF, 256, 256}, {0x1FFF8, 256, 256}, {0, 8, 8}};
    for (const Row& row : rows) {
        std::vector<std::uint8_t> table(row.capacity, 0);
        le::put32(table.data(), 0, row.preset);
        ASSERT_EQ(krxReadInfoPagesAddr(1, 0x30005, table.data(), table.size()), 0u);
        EXPECT_EQ(controller.lastLength, row.length) << row.preset;
        EXPECT_EQ(controller.commands.back(), std::make_pair(0x20000061u, 0x30005u));
    }
    std::uint8_t tiny[4] = {};
    EXPECT_EQ(krxReadInfoPagesAddr(1, 0x30005, tiny, sizeof tiny), 0x0200FFFFu);
}

TEST_F(ReadInfoPages, ResolutionFailuresAreReturnedUnchanged) {
    // Replaces the scripted controller: the question for the device count fails with 0xFFF0 while
    // other commands succeed. The status must come back in the controller class, 0x0100FFF0, and
    // not as a malformed table.
    port.respond = [](unsigned long, std::uint8_t* r) {
        const std::uint32_t opcode = le::get32(r, rqdx::cmd::kOpcode);
        le::put16(r, rqdx::cmd::kStatus, opcode == 0x20000005 ? 0xFFF0 : 1);
        return 0;
    };
    std::uint8_t table[256] = {};
    EXPECT_EQ(krxReadInfoPages(0, 0, 0, table, sizeof table), 0x0100FFF0u);
    port.respond = [](unsigned long, std::uint8_t*) { return EIO; };
    EXPECT_EQ(krxReadInfoPages(0, 0, 0, table, sizeof table), krxSystemStatus(EIO));
}

}  // namespace
