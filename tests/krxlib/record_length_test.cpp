// Builders whose data length comes from a record's own fields or from the
// controller never let the driver past the caller's buffer.
#include "command_probe.h"

#include <krxlib/krxcontroller.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxmaintenance.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// One record and the capacity claimed for it. The fill function writes the length or count field
// into an otherwise zero record, and sent is the exact data length the command must then carry.
struct LengthCase {
    const char* what;
    std::function<void(std::uint8_t*)> fill;
    std::size_t capacity;
    std::uint16_t sent;  // 0: refused before anything is sent
};

using Builder = krxStatus (*)(std::uint16_t, std::uint8_t*, std::size_t);

// Each case gets its own probe, so probe.seen holds only the commands of that case. A refusal has
// to show twice: in the returned status and in a probe that saw nothing.
void runCases(Builder builder, std::initializer_list<LengthCase> cases) {
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        CommandProbe probe;
        // 65600 bytes, more than a 16-bit length can cover. Two cases claim even larger
        // capacities, 0x20000 and 0x50000, which is possible because they expect a refusal with
        // nothing sent.
        std::vector<std::uint8_t> record(0x10000 + 64, 0);
        c.fill(record.data());
        const krxStatus status = builder(0, record.data(), c.capacity);
        if (c.sent == 0) {
            EXPECT_EQ(status, krxErrMalformed);
            EXPECT_TRUE(probe.seen.empty());
        } else {
            EXPECT_EQ(status, krxSuccess);
            ASSERT_EQ(probe.seen.size(), 1u);
            EXPECT_EQ(probe.seen[0].block.dataLength, c.sent);
        }
    }
}

// The lambda captures offset and value by copy, so it stays valid after this function returns.
std::function<void(std::uint8_t*)> u16At(std::size_t offset, std::uint16_t v) {
    return [=](std::uint8_t* r) { le::put16(r, offset, v); };
}
std::function<void(std::uint8_t*)> u8At(std::size_t offset, std::uint8_t v) {
    return [=](std::uint8_t* r) { r[offset] = v; };
}

// The length is the 8-byte head plus the 16-bit field at offset 6: a field of 20 gives 28. With
// 0xFFFF the sum is 65543, which a 16-bit data length cannot hold, so it is refused however large
// the buffer.
TEST(RecordLength, Cmd80SendsItsOwnLengthOnlyWhenItFits) {
    runCases(krxCmd_0x80, {
                              {"too small to hold the length field", u16At(6, 0), 7, 0},
                              {"head only", u16At(6, 0), 8, 8},
                              {"exactly full", u16At(6, 20), 28, 28},
                              {"one byte short", u16At(6, 20), 27, 0},
                              {"beyond a command's length field", u16At(6, 0xFFFF), 0x20000, 0},
                          });
}

// The expected lengths follow 80 + 20 * n for the count byte at offset 43, with a count of 0
// treated as 1. So 0 and 1 both give 100, 3 gives 140 and 255 gives 5180.
TEST(RecordLength, Cmd89CountsItsEntries) {
    runCases(krxCmd_0x89, {
                              {"too small to hold the count", u8At(43, 1), 43, 0},
                              {"no entries", u8At(43, 0), 100, 100},
                              {"one entry", u8At(43, 1), 100, 100},
                              {"one entry in a short buffer", u8At(43, 1), 99, 0},
                              {"three entries", u8At(43, 3), 140, 140},
                              {"three entries one byte short", u8At(43, 3), 139, 0},
                              {"the most a byte can count", u8At(43, 255), 5180, 5180},
                          });
}

TEST(RecordLength, FinishHotPlugCountsItsEntries) {
    runCases(krxFinishHotPlug, {
                                   {"too small to hold the count", u16At(4, 1), 5, 0},
                                   {"two entries", u16At(4, 2), 20, 20},
                                   {"two entries one byte short", u16At(4, 2), 19, 0},
                                   {"beyond a command's length field", u16At(4, 0xFFFF), 0x50000, 0},
                               });
}

// The list takes 4 bytes per drive, cut to whole entries that fit the capacity. 300 drives would
// need 1200 bytes but get 40, and a capacity of 7 leaves room for one entry. The ceiling is
// 0xFFFC, the largest multiple of 4 in a 16-bit length.
TEST(RecordLength, DriveListStopsAtTheRecordWhateverTheControllerCounts) {
    struct Case {
        const char* what;
        std::uint32_t count;
        std::size_t capacity;
        std::uint16_t listed;
    };
    const Case cases[] = {
        {"fits", 3, 64, 12},
        {"more drives than room", 300, 40, 40},
        {"room for a part of an entry", 3, 7, 4},
        {"no drives", 0, 64, 0},
        {"a count no command can carry", 0xFFFFFFFF, 0x40000, 0xFFFC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandProbe probe;
        probe.answers[0x01] = {le32Bytes(c.count)};
        probe.answers[0x02] = {std::vector<std::uint8_t>(0x10000, 0x77)};  // the controller would say more
        // The 16 bytes after the capacity are a guard. The scripted list is made of 0x77, so a
        // copy that runs too far replaces some 0xAA.
        std::vector<std::uint8_t> record(c.capacity + 16, 0xAA);
        // The caller's controller number goes in the first two bytes and must reappear in the
        // second command.
        le::put16(record.data(), 0, 3);
        ASSERT_EQ(krxGetDriveListReq(record.data(), c.capacity), krxSuccess);
        ASSERT_EQ(probe.seen.size(), 2u);
        EXPECT_EQ(probe.seen[0].header.value, 0u);
        EXPECT_EQ(le::get16(probe.seen[1].record.data(), rqdx::cmd::kController), 3);
        EXPECT_EQ(probe.seen[1].block.dataLength, c.listed);
        for (std::size_t i = c.capacity; i < record.size(); ++i) ASSERT_EQ(record[i], 0xAA) << "byte " << i;
    }
}

// A failed count query ends the request: its status comes back as 0x01000000 + 0xFFFE and the list
// command is not sent. A capacity of 1 cannot hold the two-byte controller number, so the second
// call adds nothing to the probe.
TEST(RecordLength, DriveListStopsWhenTheCountFails) {
    CommandProbe probe;
    probe.answers[0x01] = {{}, 0xFFFE};
    std::uint8_t record[16] = {};
    EXPECT_EQ(krxGetDriveListReq(record, sizeof record), 0x0100FFFEu);
    EXPECT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(krxGetDriveListReq(record, 1), krxErrMalformed);
    EXPECT_EQ(probe.seen.size(), 1u);
}

}  // namespace
