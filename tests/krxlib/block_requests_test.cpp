// The requests outside the controller-command class are built as meant and
// then refused by the local transport without reaching the driver.
#include "command_probe.h"

#include <krxlib/krxblockrequests.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint16_t kController = 2;

// The low 32 bits of a pointer, which is all that a 32-bit slot in the encoded block can hold.
std::uint32_t slot(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Returns the single request the probe saw. The count check does not stop the test, so at() is
// used: on an empty list it throws instead of reading out of range.
const SeenCommand& onlyRequest(const CommandProbe& probe) {
    EXPECT_EQ(probe.seen.size(), 1u);
    EXPECT_FALSE(probe.seen.at(0).reachedDriver);
    return probe.seen.at(0);
}

std::vector<std::uint8_t> blockRequest(std::uint16_t hostDrive) {
    namespace br = krxBlockRequest;
    // Room for the request's fields and one 512-byte block, which matches the block count of 1
    // below.
    std::vector<std::uint8_t> r(br::kData + 512, 0x5A);
    le::put16(r.data(), br::kController, kController);
    le::put16(r.data(), br::kHostDrive, hostDrive);
    le::put32(r.data(), br::kFirstBlock, 0x00012345);
    le::put32(r.data(), br::kBlockCount, 1);
    return r;
}

TEST(BlockRequests, ReadsAndWritesCarryTheHostDriveInTheLengthField) {
    struct Case {
        const char* what;
        krxStatus (*call)(std::uint8_t*);
        std::uint16_t commandClass;
        std::uint8_t dataBack;
    };
    const Case cases[] = {{"read", krxReadBlocks, krxClassBlockRead, 1}, {"write", krxWriteBlocks, krxClassBlockWrite, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommandProbe probe;
        // Host drive 0 too keeps its data pointer: the field is no length here.
        for (std::uint16_t hostDrive : {0, 3}) {
            // The probe outlives both rounds, so its record is cleared for onlyRequest to find
            // exactly one.
            probe.seen.clear();
            auto request = blockRequest(hostDrive);
            EXPECT_EQ(c.call(request.data()), krxErrNotServed);
            const SeenCommand& s = onlyRequest(probe);
            EXPECT_EQ(s.header.kind, krxKindCommand);
            EXPECT_EQ(s.header.service, krxServiceCommand);
            // The data direction is seen from the caller: a read brings data back, a write does
            // not.
            EXPECT_EQ(s.header.dataBack, c.dataBack);
            EXPECT_EQ(s.header.length, krxBlockWireSize);
            EXPECT_EQ(s.block.commandClass, c.commandClass);
            // These requests reuse the command block's fields: the length field carries the host
            // drive, the opcode field the first block and the object field the block count. The
            // real data length appears in none of them.
            EXPECT_EQ(s.block.dataLength, hostDrive);
            EXPECT_EQ(s.block.opcode, 0x00012345u);
            EXPECT_EQ(s.block.object, 1u);
            EXPECT_EQ(s.block.data, request.data() + krxBlockRequest::kData);
        }
    }
}

TEST(BlockRequests, PassThroughFillsTheWholeBlockAndReturnsTheAnswerValue) {
    namespace pr = krxPassThroughRequest;
    namespace pb = krxPassThroughBlock;
    for (std::uint16_t direction : {0, 1}) {
        SCOPED_TRACE(direction);
        std::vector<std::uint8_t> r(pr::kData + 36, 0);
        le::put16(r.data(), pr::kController, kController);
        le::put16(r.data(), pr::kDirection, direction);
        le::put32(r.data(), pr::kDataLength, 36);
        r[pr::kChannel] = 1;
        r[pr::kTarget] = 4;
        r[pr::kLun] = 0;
        r[pr::kCdbLength] = 6;
        // The whole CDB field gets distinct bytes although the CDB length is 6, because the test
        // expects the complete field to be copied and not just the part in use.
        for (std::size_t i = 0; i < pr::kCdbSize; ++i) r[pr::kCdb + i] = static_cast<std::uint8_t>(0x12 + i);
        // A value that cannot be mistaken for a result, so the zero found at the end must have
        // been stored by the call, even though the request was refused.
        le::put32(r.data(), pr::kStatus, 0xDEADBEEF);

        CommandProbe probe;
        EXPECT_EQ(krxScsiPassThrough(r.data()), krxErrNotServed);
        const SeenCommand& s = onlyRequest(probe);
        EXPECT_EQ(s.header.service, krxServicePassThrough);
        std::uint8_t wire[krxBlockWireSize];
        krxEncodeBlock(s.block, 0, wire);
        // The class is the block-write one for both directions; the direction shows only in the
        // flag word, which is set for direction 0 and clear for direction 1.
        EXPECT_EQ(le::get16(wire, 8), krxClassBlockWrite);
        EXPECT_EQ(le::get16(wire, 10), 0) << "a cleared block";
        EXPECT_EQ(le::get32(wire, pb::kFlag), direction == 0 ? pb::kFlagDirectionZero : 0u);
        EXPECT_EQ(le::get32(wire, 16), 0u);
        // The block's ordinary data pointer stays null. The data and sense addresses travel in the
        // pass-through's own slots, cut to 32 bits, and both point into the caller's record.
        EXPECT_EQ(s.block.data, nullptr);
        EXPECT_EQ(le::get32(wire, pb::kData), slot(r.data() + pr::kData));
        EXPECT_EQ(le::get32(wire, pb::kDataLength), 36u);
        EXPECT_EQ(le::get32(wire, pb::kCdbLength), 6u);
        EXPECT_EQ(0, std::memcmp(wire + pb::kCdb, r.data() + pr::kCdb, pr::kCdbSize));
        EXPECT_EQ(wire[pb::kChannel], 1);
        EXPECT_EQ(wire[pb::kTarget], 4);
        EXPECT_EQ(wire[pb::kLun], 0);
        EXPECT_EQ(le::get32(wire, pb::kSenseLength), pr::kSenseSize);
        EXPECT_EQ(le::get32(wire, pb::kSense), slot(r.data() + pr::kSense));
        EXPECT_EQ(le::get32(r.data(), pr::kStatus), 0u) << "the header's value, stored whatever the result";
    }
}

TEST(BlockRequests, RenumberingIsClassSixWithTheHostDriveInTheLengthField) {
    CommandProbe probe;
    EXPECT_EQ(krxCmdClass6(kController, 0x77, 9), krxErrNotServed);
    const SeenCommand& s = onlyRequest(probe);
    EXPECT_EQ(s.header.service, krxServiceCommand);
    EXPECT_EQ(s.header.dataBack, 1);
    // The second argument lands in the block's first reserved field and the third in the length
    // field. With a null data pointer, the 9 there does not describe a buffer.
    EXPECT_EQ(s.block.reserved0, 0x77u);
    EXPECT_EQ(s.block.commandClass, krxClassRenumber);
    EXPECT_EQ(s.block.dataLength, 9);
    EXPECT_EQ(s.block.opcode, 0u);
    EXPECT_EQ(s.block.object, 0u);
    EXPECT_EQ(s.block.data, nullptr);
}

}  // namespace
