// The message log walk behind the recording port, where the controller's
// answers can be anything: entries that claim more than the block holds,
// entries too short for their texts, texts without an end, and handles
// that lead back to a block already read.
#include <rqdx/le_bytes.h>
#include <rqdx/records/service_log.h>
#include <rqdx/rqdx_driver.h>
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>
#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"

namespace {

namespace sl = rqdx::servicelog;

// The record carries the buffer's address as a 64-bit little-endian number, which can be turned
// back into a pointer because the fake port runs in the caller's process.
std::uint8_t* DataOf(std::uint8_t* record) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(le::get64(record, rqdx::cmd::kDataPointer)));
}

// Collect has no context argument, so its target has to be global. It must point to a live vector
// for as long as a report can write lines, since Collect does not check for null.
std::vector<std::string>* g_lines = nullptr;
int Collect(char* line) {
    g_lines->emplace_back(line);
    return 1;
}

// One entry: kind, source and detail; length 0 takes the texts' own.
std::size_t PutEntry(std::uint8_t* block, std::size_t at, std::uint16_t kind, const char* source, const char* detail,
                     std::uint32_t length = 0) {
    const std::size_t detailAt = sl::detailOffset(kind);
    // Makes room for the detail and its terminator, rounded up to a multiple of 4. With the detail
    // at offset 40, "one" gives (40 + 3 + 1 + 3) / 4 * 4 = 44. A length passed by the caller is
    // written as it stands, even when it is false.
    if (length == 0) length = static_cast<std::uint32_t>((detailAt + std::strlen(detail) + 1 + 3) / 4 * 4);
    le::put32(block + at, sl::kEntryLength, length);
    le::put16(block + at, sl::kEntryKind, kind);
    // Neither copy writes a terminator, so the texts end properly only in a block that was zeroed
    // beforehand.
    std::memcpy(block + at + sl::kEntryText, source, std::strlen(source));
    std::memcpy(block + at + detailAt, detail, std::strlen(detail));
    // This is the place after the claimed length, not after the bytes written, so it is no use as
    // a position when the claim is false.
    return at + length;
}

class LogBounds : public ::testing::Test {
protected:
    // The controller is read while the fake host still gives its ordinary answers. The responder
    // is replaced afterwards, and from then on command 0x7F is answered from answer_ and status_.
    void SetUp() override {
        FakeController fc;
        fc.channels = {0};
        host_.controllers = {fc};
        ASSERT_TRUE(root_.Open(0));
        controller_ = CController(0, 0, HostInfoBlock());
        ASSERT_EQ(controller_.GetError(), 0u);
        // A copy of the old responder is kept in the new one, so that every other request still
        // reaches it after the assignment below.
        auto base = host_.port.respond;
        host_.port.respond = [this, base](unsigned long request, std::uint8_t* record) {
            if (request != rqdx::kIoctlCommand || le::get32(record, rqdx::cmd::kOpcode) != 0x7F)
                return base(request, record);
            std::uint8_t* data = DataOf(record);
            const std::uint16_t length = le::get16(record, rqdx::cmd::kDataLength);
            EXPECT_EQ(length, sl::kBlockSize);
            // The caller puts the wanted handle in the same buffer that receives the block, so it
            // has to be read before the answer is copied over it.
            handles_.push_back(le::get32(data, sl::kHandle));
            // The status goes into the record while the call itself returns 0, so a failing
            // status_ looks like a command that was delivered and then refused.
            le::put16(record, rqdx::cmd::kStatus, status_);
            // Starting from zeros means that a field the test leaves alone reads as 0: no more
            // data, handle 0, no entries.
            std::vector<std::uint8_t> block(sl::kBlockSize, 0);
            answer_(handles_.back(), block.data());
            std::memcpy(data, block.data(), block.size());
            return 0;
        };
    }

    // Runs a walk that is expected to succeed and returns the message lines alone. answer_ must be
    // set first, because calling an empty std::function throws.
    std::vector<std::string> Walk() {
        std::vector<std::string> lines;
        g_lines = &lines;
        {
            // The inner scope ends the report before g_lines is cleared, so no report outlives the
            // vector it writes to.
            CReportText report(Collect);
            EXPECT_TRUE(controller_.ReportServiceMessages(report));
        }
        g_lines = nullptr;
        lines.erase(lines.begin(), lines.begin() + 4);  // the empty lines and the heading
        return lines;
    }

    FakeHost host_;
    CRoot root_;
    CController controller_;
    std::uint16_t status_ = rqdx::cmd::kStatusSuccess;
    std::vector<std::uint32_t> handles_;
    std::function<void(std::uint32_t handle, std::uint8_t* block)> answer_;
};

TEST_F(LogBounds, HandlesThatLeadBackEndTheWalk) {
    // Blocks 0 -> 7 -> 9 -> 7 -> ...: more data, always.
    answer_ = [](std::uint32_t handle, std::uint8_t* block) {
        le::put8(block, sl::kMoreData, 1);
        // Handle 9 points back to 7, which differs from the handle just read. Comparing with the
        // previous handle alone would therefore loop forever; the walk has to remember every
        // handle it has read.
        le::put32(block, sl::kHandle, handle == 0 ? 7 : handle == 7 ? 9 : 7);
        le::put32(block, sl::kCount, 1);
        PutEntry(block, sl::kEntries, 1, "Block", std::to_string(handle).c_str());
    };
    EXPECT_EQ(Walk(), (std::vector<std::string>{"Block: 0", "Block: 7", "Block: 9"}));
    EXPECT_EQ(handles_, (std::vector<std::uint32_t>{0, 7, 9}));
}

TEST_F(LogBounds, AHandleThatComesBackUnchangedEndsTheWalk) {
    answer_ = [](std::uint32_t, std::uint8_t* block) {
        le::put8(block, sl::kMoreData, 1);
        // The handle field stays 0, the same handle the walk began with, so the promise of more
        // data leads nowhere and one request is all that is made.
        le::put32(block, sl::kCount, 0);
    };
    EXPECT_TRUE(Walk().empty());
    EXPECT_EQ(handles_.size(), 1u);
}

TEST_F(LogBounds, EntriesOutsideTheBlockOrTooShortStopTheBlock) {
    struct Case {
        const char* name;
        std::uint32_t secondLength;  // the second entry's length word
        std::uint32_t count;
        std::size_t lines;
    };
    // The first entry is sound in each case and must survive. For the second, a length of 40 ends
    // just where the detail would begin, and kBlockSize overshoots because the entry does not
    // start at the block's beginning. In the last case 48 is enough for "two", and the zeros
    // behind it stop the walk long before the count does.
    const Case cases[] = {
        {"a length of 0", 0xFFFFFFFF, 3, 1},  // replaced below by 0
        {"shorter than its detail's place", 40, 3, 1}, {"past the block", sl::kBlockSize, 3, 1},
        {"a huge length", 0x7FFFFFF0, 3, 1},           {"a count far beyond the entries", 48, 1000000, 2},
    };
    for (const Case& k : cases) {
        handles_.clear();
        answer_ = [&k](std::uint32_t, std::uint8_t* block) {
            le::put32(block, sl::kCount, k.count);
            std::size_t at = PutEntry(block, sl::kEntries, 1, "First", "one");
            // PutEntry takes 0 as a request to compute the length, so 0xFFFFFFFF marks the case
            // that wants a real 0, which is written over the computed length afterwards.
            PutEntry(block, at, 1, "Second", "two", k.secondLength == 0xFFFFFFFF ? 0 : k.secondLength);
            if (k.secondLength == 0xFFFFFFFF) le::put32(block + at, sl::kEntryLength, 0);
        };
        const std::vector<std::string> lines = Walk();
        ASSERT_EQ(lines.size(), k.lines) << k.name;
        EXPECT_EQ(lines[0], "First: one") << k.name;
        if (k.lines == 2) {
            EXPECT_EQ(lines[1], "Second: two");
        }
    }
}

// Texts the controller did not end are cut at their fields: the source
// before the detail, the detail at the end of its entry.
TEST_F(LogBounds, UnendedTextsStayInsideTheirFields) {
    answer_ = [](std::uint32_t, std::uint8_t* block) {
        le::put32(block, sl::kCount, 2);
        const std::size_t second = sl::kEntries + 64;
        // The fill comes first because the length and kind words lie inside the filled range and
        // would be overwritten by it.
        std::memset(block + sl::kEntries, 'S', 64);
        le::put32(block + sl::kEntries, sl::kEntryLength, 64);
        le::put16(block + sl::kEntries, sl::kEntryKind, 1);
        // The last entry fills the block to its end, without a terminator anywhere.
        std::memset(block + second, 'A', sl::kBlockSize - second);
        le::put32(block + second, sl::kEntryLength, static_cast<std::uint32_t>(sl::kBlockSize - second));
        le::put16(block + second, sl::kEntryKind, sl::kKindAsyncEvent);
    };
    const std::vector<std::string> lines = Walk();
    ASSERT_EQ(lines.size(), 2u);
    // The 64-byte entry has 12 bytes before its texts, then 28 for the source and the last 24 for
    // the detail: 12 + 28 + 24 = 64.
    EXPECT_EQ(lines[0], std::string(28, 'S') + ": " + std::string(24, 'S'));
    const std::size_t detail = sl::kBlockSize - (sl::kEntries + 64) - sl::kEntryDetailKind3;
    EXPECT_EQ(lines[1], std::string(32, 'A') + ": " + std::string(detail, 'A'));  // whole, to the entry's end
}

TEST_F(LogBounds, AFailedBlockEndsTheWalkWithItsStatus) {
    status_ = 0xFFF4;
    // The refused block still claims more data at handle 5. A single recorded handle shows that
    // its contents were not followed.
    answer_ = [](std::uint32_t, std::uint8_t* block) {
        le::put8(block, sl::kMoreData, 1);
        le::put32(block, sl::kHandle, 5);
    };
    std::vector<std::string> lines;
    g_lines = &lines;
    {
        CReportText report(Collect);
        EXPECT_FALSE(controller_.ReportServiceMessages(report));
    }
    g_lines = nullptr;
    // The four lines are the blank lines and heading that Walk() strips, so the heading is written
    // even when the first block fails.
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(handles_.size(), 1u);
    // The low half of the error is the controller's status, 0xFFF4, with 0x0100 above it.
    EXPECT_EQ(controller_.GetError(), 0x0100FFF4u);
}

}  // namespace
