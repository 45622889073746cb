// The growable buffer of the transport library.
#include "taskel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes the length from used instead of looking for a terminator, so zero bytes inside the buffer
// survive the comparison.
std::string contents(const taskel_buffer& b) { return std::string(reinterpret_cast<const char*>(b.data), b.used); }

class Buffer : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a buffer without
    // a block.
    void SetUp() override { ASSERT_EQ(buffer_init(&b, 8), 0); }
    void TearDown() override {
        // Some tests end with data already null, after buffer_free or a resize to 0, and
        // buffer_free answers -1 in that state.
        if (b.data) buffer_free(&b);
    }
    taskel_buffer b;
};

TEST_F(Buffer, InitAllocatesAndSetsTheStep) {
    EXPECT_NE(b.data, nullptr);
    EXPECT_EQ(b.capacity, 8u);
    EXPECT_EQ(b.used, 0u);
    EXPECT_EQ(b.step, kBufferStep);
    EXPECT_EQ(b.cursor, 0u);
}

TEST_F(Buffer, FreeClearsTheRecordAndFailsWithoutBlock) {
    EXPECT_EQ(buffer_free(&b), 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0u);
    // With data cleared by the first call, a repeated free is reported as an error and no block is
    // released twice.
    EXPECT_EQ(buffer_free(&b), -1);
}

TEST_F(Buffer, AppendGrowsByAtLeastOneStep) {
    ASSERT_EQ(buffer_append_string(&b, "abcdef"), 0);
    EXPECT_EQ(b.capacity, 8u);
    ASSERT_EQ(buffer_append_string(&b, "ghij"), 0);  // two bytes short: one step more
    EXPECT_EQ(b.capacity, 8u + kBufferStep);
    EXPECT_EQ(contents(b), "abcdefghij");
    // 10 bytes are used and 8 + kBufferStep are allocated, so the shortfall is 2 + 2 *
    // kBufferStep. That exceeds one step, and the capacity becomes exactly 10 + 3 * kBufferStep.
    std::string big(3 * kBufferStep, 'x');
    ASSERT_EQ(buffer_append(&b, big.data(), big.size()), 0);  // more than a step: exactly what is missing
    EXPECT_EQ(b.capacity, 10u + big.size());
    EXPECT_EQ(contents(b), "abcdefghij" + big);
}

// The offsets cover the front, the middle and the end. An offset equal to used is valid and acts
// as an append.
TEST_F(Buffer, InsertAtEveryPlace) {
    struct Case {
        std::size_t offset;
        const char* expected;
    };
    for (const Case& c : {Case{0, "XYabc"}, Case{1, "aXYbc"}, Case{3, "abcXY"}}) {
        // Empties the buffer without giving up its block, so the cases share one allocation.
        b.used = 0;
        ASSERT_EQ(buffer_append_string(&b, "abc"), 0);
        ASSERT_EQ(buffer_insert_string(&b, c.offset, "XY"), 0) << c.offset;
        EXPECT_EQ(contents(b), c.expected) << c.offset;
    }
}

TEST_F(Buffer, InsertBeyondTheUsedBytesFails) {
    ASSERT_EQ(buffer_append_string(&b, "abc"), 0);
    EXPECT_EQ(buffer_insert_string(&b, 4, "X"), -1);
    EXPECT_EQ(contents(b), "abc");
}

TEST_F(Buffer, InsertWithoutBytesOpensAClearedGap) {
    ASSERT_EQ(buffer_append_string(&b, "abcdefg"), 0);
    ASSERT_EQ(buffer_insert(&b, 2, nullptr, 3), 0);  // also needs to grow
    EXPECT_EQ(contents(b), std::string("ab\0\0\0cdefg", 10));
}

TEST_F(Buffer, RemoveWithinAndBeyondTheUsedBytes) {
    ASSERT_EQ(buffer_append_string(&b, "abcdef"), 0);
    EXPECT_EQ(buffer_remove(&b, 4, 3), -1);  // ends past the used bytes
    EXPECT_EQ(buffer_remove(&b, 7, 0), -1);
    // 2 plus the largest size_t wraps to 1, which would pass a plain comparison of offset + length
    // with used.
    EXPECT_EQ(buffer_remove(&b, 2, static_cast<std::size_t>(-1)), -1);  // no wrap-around
    EXPECT_EQ(contents(b), "abcdef");
    ASSERT_EQ(buffer_remove(&b, 1, 2), 0);
    EXPECT_EQ(contents(b), "adef");
    // Ends exactly at the last used byte, the furthest a removal may reach.
    ASSERT_EQ(buffer_remove(&b, 2, 2), 0);
    EXPECT_EQ(contents(b), "ad");
}

TEST_F(Buffer, ResizeKeepsContentsAndACursorInside) {
    ASSERT_EQ(buffer_append_string(&b, "abcdef"), 0);
    b.cursor = 5;
    ASSERT_EQ(buffer_resize(&b, 100), 0);
    EXPECT_EQ(contents(b), "abcdef");
    EXPECT_EQ(b.cursor, 5u);
    ASSERT_EQ(buffer_resize(&b, 4), 0);  // the cursor no longer lies inside, the used bytes are cut
    EXPECT_EQ(b.cursor, 0u);
    EXPECT_EQ(contents(b), "abcd");
    // Size 0 gives up the block itself, so TearDown has nothing left to free.
    ASSERT_EQ(buffer_resize(&b, 0), 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.used, 0u);
}

TEST_F(Buffer, FailedGrowthLeavesTheBufferAsItWas) {
    ASSERT_EQ(buffer_append_string(&b, "abc"), 0);
    const std::uint8_t* block = b.data;
    EXPECT_EQ(buffer_grow(&b, static_cast<std::size_t>(-1)), -1);
    // 3 used bytes plus this length wrap around to 1. The refusal must also come before the source
    // is read, because "x" is far shorter than the length claimed.
    EXPECT_EQ(buffer_append(&b, "x", static_cast<std::size_t>(-2)), -1);
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.capacity, 8u);
    EXPECT_EQ(contents(b), "abc");
}

// mem_resize takes over the block it is given: after a successful call just the returned pointer
// may be used. The chain here goes from 6 bytes to 3, to 10, and to 0, which releases the last
// block and returns null.
TEST(MemResize, CopiesTheSmallerLengthAndFreesTheOld) {
    auto* block = static_cast<char*>(std::malloc(6));
    std::memcpy(block, "abcdef", 6);
    auto* shrunk = static_cast<char*>(mem_resize(block, 6, 3));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::string(shrunk, 3), "abc");
    auto* grown = static_cast<char*>(mem_resize(shrunk, 3, 10));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown, 3), "abc");
    EXPECT_EQ(mem_resize(grown, 10, 0), nullptr);  // frees
}

}  // namespace
