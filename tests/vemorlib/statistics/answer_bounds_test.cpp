// A controller whose statistics answers claim more entries than were asked
// for, behind the recording port: only the entries the buffer holds are read.
#include <rqdx/le_bytes.h>
#include <rqdx/records/statistics.h>
#include <rqdx/rqdx_driver.h>
#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include "alloc_hook.h"
#include "fake_host.h"

namespace {

namespace st = rqdx::statistics;

// The record keeps the address of the data buffer as a 64-bit integer, so it is turned back into a
// pointer here. The result points into the caller's own buffer: whatever the responder writes
// through it is what the library reads as the answer.
std::uint8_t* DataOf(std::uint8_t* record) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(le::get64(record, rqdx::cmd::kDataPointer)));
}

// The three lists differ in size on purpose: logical drive 3, the device with ID 2 and no host
// drive. Their counts decide how large a buffer each request brings, which is what the claimed
// entry counts are held against.
class AnswerBounds : public ::testing::Test {
protected:
    void SetUp() override {
        FakeController fc;
        fc.channels = {0};
        host_.controllers = {fc};
        ASSERT_TRUE(root_.Open(0));
        // The list entries below take the address of controller_, so it gets its final value
        // before they are built.
        controller_ = CController(0, 0, HostInfoBlock());
        ASSERT_EQ(controller_.GetError(), 0u);
        ASSERT_TRUE(controller_.GetLogDrives().SetSize(1));
        controller_.GetLogDrives()[0] = CLogDrive(0, 3, 0, 0, 0, &controller_, 0);
        ASSERT_TRUE(controller_.GetPhysDrives().SetSize(1));
        controller_.GetPhysDrives()[0] = CPhysDrive(0, 0, 2, 1, &controller_, 0);
        controller_.AdoptObjects();
        // The earlier responder is copied into the lambda, because the lambda replaces it in the
        // port and would otherwise call itself. The swap comes after the controller is opened, so
        // lengths_ starts empty at the first pass.
        auto base = host_.port.respond;
        host_.port.respond = [this, base](unsigned long request, std::uint8_t* record) {
            if (request != rqdx::kIoctlCommand) return base(request, record);
            const std::uint32_t opcode = le::get32(record, rqdx::cmd::kOpcode);
            std::uint8_t* data = DataOf(record);
            const std::uint16_t length = le::get16(record, rqdx::cmd::kDataLength);
            // Recorded for each command, also for those handed on to base, so the list shows the
            // full order of a pass.
            lengths_.push_back(length);
            le::put16(record, rqdx::cmd::kStatus, rqdx::cmd::kStatusSuccess);
            if (opcode == 0x3D || opcode == 0x3F) {
                // Claims a thousand entries; the one it has room for names drive 3.
                le::put32(data, st::drives::kEntryCount, 1000);
                le::put32(data, st::drives::kStamp, 77);
                // The claim of 1000 goes out in both cases, but the entry is written only if the
                // buffer has room. The host-drive request brings size(0) and gets a header alone.
                if (length >= st::drives::size(1)) le::put16(data, st::drives::kEntries + st::drives::kNumber, 3);
                return 0;
            }
            if (opcode == 0x2000004B) {
                // The largest 32-bit count: taken as a signed int it is -1, and multiplied by an
                // entry size it wraps.
                le::put32(data, st::devices::kEntryCount, 0xFFFFFFFF);
                if (length >= st::devices::size(1)) le::put8(data, st::devices::kEntries + st::devices::kId, 2);
                return 0;
            }
            if (opcode == 0x3E) return 0;
            return base(request, record);
        };
    }

    // Declared first, so it is destroyed after the root and the controller that use it.
    FakeHost host_;
    CRoot root_;
    CController controller_;
    std::vector<std::uint16_t> lengths_;
};

TEST_F(AnswerBounds, ClaimedEntriesBeyondTheRoomAreNotRead) {
    ASSERT_TRUE(controller_.RefreshStatistics(1));
    // Word 0 is the stamp from the answer's header and word 2 the number from its one entry.
    EXPECT_EQ(controller_.GetLogDrives()[0].GetSample(0)[0], 77u);
    EXPECT_EQ(controller_.GetLogDrives()[0].GetSample(0)[2], 3u);
    EXPECT_EQ(controller_.GetPhysDrives()[0].GetSample(0)[2] & 0xFF, 2u);
    // The room asked for is what the lists hold: one device, one drive, no host drive.
    EXPECT_EQ(lengths_, (std::vector<std::uint16_t>{st::controller::kSize, 20, static_cast<std::uint16_t>(st::devices::size(1)),
                                                    static_cast<std::uint16_t>(st::drives::size(1)),
                                                    static_cast<std::uint16_t>(st::drives::size(0))}));
}

TEST_F(AnswerBounds, NoMemoryForAnAnswerIsReported) {
    for (int allowed = 0; allowed < 3; ++allowed) {
        // Lives for one turn of the loop, so each budget of 0, 1 and 2 starts afresh and the error
        // is read while the hook is still in place.
        FailingAllocations fail(allowed);
        EXPECT_FALSE(controller_.RefreshStatistics(1)) << allowed;
        EXPECT_EQ(controller_.GetError(), vemorErrNoMemory) << allowed;
    }
}

}  // namespace
