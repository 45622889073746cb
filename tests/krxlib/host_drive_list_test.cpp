// Widening and narrowing of host-drive lists in the caller's buffer, and the
// bounds that keep a controller's count (or a caller's) inside it.
#include "command_probe.h"
#include "host_drive_entries.h"

#include <krxlib/krxcontroller.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

namespace hl = rqdx::hostdrivelist;
using Bytes = std::vector<std::uint8_t>;

// Converts host-drive lists between the narrow and wide forms, first by direct calls and then
// through the get and set calls on a controller that is not wide. Conversion happens in place, so
// tests compare whole buffers, filler included, with a copy or a list built by hand. kThree is the
// common sample; its values all fit 32 bits, up to 0xFFFFFFFF sectors in the last entry, so both
// forms can carry it.
const std::vector<HostEntry> kThree = {
    {"SYSTEM01", 0x00200000, 63, 0, 2, 0x00},
    {"SWAP", 0x00080000, 0x00200000 + 126, 1, 2, 0x01},
    {"ARCHIVE7", 0xFFFFFFFF, 0x00280000 + 189, 7, 2, 0x07},
};

// The length must cover the head and all entries, since the writers do not check it. Bytes that
// nothing writes stay 0xEE, which makes a stray change visible.
Bytes narrowList(const std::vector<HostEntry>& entries, std::size_t length) {
    Bytes b(length, 0xEE);
    putListHead(b.data(), static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) putNarrowEntry(b.data(), i, entries[i]);
    return b;
}

Bytes wideList(const std::vector<HostEntry>& entries, std::size_t length) {
    Bytes b(length, 0xEE);
    putListHead(b.data(), static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) putWideEntry(b.data(), i, entries[i]);
    return b;
}

TEST(HostDriveList, AnEmptyNarrowListStaysAsItIs) {
    Bytes list = narrowList({}, 64);
    const Bytes before = list;
    EXPECT_EQ(krxWidenHostDriveList(list.data(), list.size()), krxSuccess);
    EXPECT_EQ(list, before);
}

TEST(HostDriveList, WideningKeepsEveryEntryThatTheNarrowFormCarries) {
    // The buffer has the wide size from the start, 16 + 3 * 40 = 136 bytes, though the narrow list
    // fills just 76. Widening needs that room because it grows the list where it lies.
    Bytes list = narrowList(kThree, hl::listSize(3, hl::wide::kEntrySize));
    list[hl::kHeads] = 64;
    list[hl::kClusterType] = hl::kClusterPrivate;
    const std::uint32_t narrowSize0 = le::get32(list.data(), hl::entryAt(0, hl::narrow::kEntrySize) + 8);
    ASSERT_EQ(krxWidenHostDriveList(list.data(), list.size()), krxSuccess);
    EXPECT_EQ(le::get32(list.data(), hl::kCount), 3u);
    EXPECT_EQ(list[hl::kHeads], 64) << "the head is the controller's";
    EXPECT_EQ(list[hl::kClusterType], hl::kClusterPrivate);
    // In place, wide entry 0 covers bytes 16 to 55 and so lies over narrow entry 1 at 36 to 55.
    // Intact later entries show that they were read before being overwritten.
    for (std::size_t i = 0; i < kThree.size(); ++i) EXPECT_EQ(readWideEntry(list.data(), i), kThree[i]) << i;
    // Reading all 64 bits also shows that the upper half of the widened sector count is zero.
    EXPECT_EQ(le::get64(list.data(), hl::entryAt(0, hl::wide::kEntrySize) + 8), narrowSize0);
}

TEST(HostDriveList, NarrowingThenWideningGivesTheListBack) {
    Bytes list = wideList(kThree, hl::listSize(3, hl::wide::kEntrySize));
    ASSERT_EQ(krxNarrowHostDriveList(list.data(), list.size()), krxSuccess);
    // The expectation begins as a copy of the result, so the comparison speaks for bytes 16 to 75,
    // where the three narrow entries are written again.
    const Bytes expectedNarrow = [&] {
        Bytes b = list;
        for (std::size_t i = 0; i < kThree.size(); ++i) putNarrowEntry(b.data(), i, kThree[i]);
        return b;
    }();
    EXPECT_EQ(list, expectedNarrow) << "each entry narrow, with byte 14 cleared";
    ASSERT_EQ(krxWidenHostDriveList(list.data(), list.size()), krxSuccess);
    for (std::size_t i = 0; i < kThree.size(); ++i) EXPECT_EQ(readWideEntry(list.data(), i), kThree[i]) << i;
}

// One count and stated length, with fits telling whether the wide form stays inside. The same
// answer holds for both directions: narrowing also requires room for the wide form.
struct Bound {
    const char* what;
    std::uint32_t count;
    std::size_t length;
    bool fits;
};

TEST(HostDriveList, ACountThatWouldRunPastTheBufferIsRefusedUntouched) {
    // With a 16-byte head, five entries take 116 bytes narrow and 216 wide, against a buffer of
    // 136. 0x06666667 * 40 is 24 in 32-bit arithmetic, so a size computed that way would seem to
    // fit 4016.
    const Bound bounds[] = {
        {"exactly the buffer", 3, hl::listSize(3, hl::wide::kEntrySize), true},
        {"one byte short", 3, hl::listSize(3, hl::wide::kEntrySize) - 1, false},
        {"the narrow form fits, the wide one not", 5, hl::listSize(3, hl::wide::kEntrySize), false},
        {"a buffer without room for the head", 0, 15, false},
        {"a count near the 32-bit limit", 0xFFFFFFFF, 4016, false},
        {"a count whose size wraps in 32 bits", 0x06666667, 4016, false},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.what);
        // Each direction gets a fresh buffer, because a conversion that succeeds rewrites the one
        // it was given.
        for (auto convert : {krxWidenHostDriveList, krxNarrowHostDriveList}) {
            // Room behind the stated length shows any stray write.
            Bytes list(b.length, 0);
            list.resize(b.length + 64, 0xEE);
            if (b.length >= 4) le::put32(list.data(), hl::kCount, b.count);
            const Bytes before = list;
            const krxStatus status = convert(list.data(), b.length);
            EXPECT_EQ(status, b.fits ? krxSuccess : krxErrMalformed);
            if (!b.fits) {
                EXPECT_EQ(list, before);
            }
            EXPECT_TRUE(std::equal(list.begin() + static_cast<std::ptrdiff_t>(b.length), list.end(),
                                   before.begin() + static_cast<std::ptrdiff_t>(b.length)));
        }
    }
}

TEST(HostDriveList, NarrowingRefusesValuesBeyondThirtyTwoBits) {
    // One entry exceeds 32 bits in its sectors, the other in its start. Each stands second, after
    // a valid entry, so an untouched list shows that the values are examined before entry 0 is
    // rewritten.
    for (const HostEntry& big : {HostEntry{"BIG", 0x100000000ull, 63, 0, 0, 0},
                                HostEntry{"FAR", 2048, 0x1FFFFFFFFull, 0, 0, 0}}) {
        Bytes list = wideList({kThree[0], big}, 200);
        const Bytes before = list;
        EXPECT_EQ(krxNarrowHostDriveList(list.data(), list.size()), krxErrMalformed) << big.name;
        EXPECT_EQ(list, before);
    }
}

// Through the builders, on a controller without the wide flag.
class NarrowController : public ::testing::Test {
protected:
    // Reads the controller information first, so that the controller counts as not wide in the
    // tests, then clears the log so that probe.seen holds just the commands of the test itself.
    void SetUp() override {
        probe.answers[0x28] = {Bytes(84, 0)};  // capability level 0
        std::uint8_t info[84];
        ASSERT_EQ(krxGetControllerInfo(kController, info), krxSuccess);
        ASSERT_FALSE(krxIsWideController(kController));
        probe.seen.clear();
    }
    static constexpr std::uint16_t kController = 3;
    CommandProbe probe;
};

TEST_F(NarrowController, AControllerCountTooLargeForTheBufferIsRefused) {
    // Four entries fit the 96 bytes narrow (16 + 80) but not wide (176).
    const std::vector<HostEntry> four = {kThree[0], kThree[1], kThree[2], kThree[0]};
    probe.answers[0x10010001] = {narrowList(four, 96)};
    // The call is told 96 bytes; the 64 zero bytes behind them would show a widening that ran past
    // the stated length.
    Bytes buffer(96 + 64, 0);
    EXPECT_EQ(krxGetHostDrives(kController, 2, buffer.data(), 96), krxErrMalformed);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 96), narrowList(four, 96)) << "left as the controller sent it";
    EXPECT_EQ(Bytes(buffer.begin() + 96, buffer.end()), Bytes(64, 0));
}

TEST_F(NarrowController, AFailedReadIsNotConverted) {
    // The answer carries a full narrow list along with a failure status, so there is data that a
    // conversion made despite the failure would change.
    probe.answers[0x10010002] = {narrowList(kThree, 200), 0xFFF7};
    Bytes buffer(200, 0);
    EXPECT_EQ(krxGetAllHostDrives(kController, 0, buffer.data(), 200), krxControllerStatus(0xFFF7));
    EXPECT_EQ(buffer, narrowList(kThree, 200));
}

TEST_F(NarrowController, AWriteWhoseCountDoesNotFitSendsNothing) {
    Bytes list = wideList(kThree, 200);
    le::put32(list.data(), hl::kCount, 5);  // 16 + 200 > 200
    const Bytes before = list;
    EXPECT_EQ(krxSetHostDrives(kController, 2, list.data(), 200), krxErrMalformed);
    // The count is examined before the command goes out, and the list is still wide afterwards.
    EXPECT_TRUE(probe.seen.empty());
    EXPECT_EQ(list, before);
}

TEST_F(NarrowController, AWrittenListStaysNarrow) {
    Bytes list = wideList(kThree, 200);
    ASSERT_EQ(krxSetHostDrives(kController, 2, list.data(), 200), krxSuccess);
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].block.opcode, 0x10010003u);
    EXPECT_EQ(probe.seen[0].block.dataLength, 200) << "the caller's length, unchanged";
    // Bytes behind the narrow entries keep what the wide list had there. Wide entry 1 covers 56 to
    // 95 and the narrow list ends at 76, so its rest from 76 on stays and is sent too, as the
    // length remains 200.
    Bytes expected = wideList(kThree, 200);
    for (std::size_t i = 0; i < kThree.size(); ++i) putNarrowEntry(expected.data(), i, kThree[i]);
    // The caller's own buffer is narrowed and not widened again after the write, so a caller who
    // goes on using it finds the narrow form.
    EXPECT_EQ(list, expected);
    EXPECT_EQ(probe.seen[0].data, expected) << "what the controller received";
}

}  // namespace
