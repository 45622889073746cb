/*
 * Checks the library's identification record byte by byte: a fixed part of 65 bytes, then the name
 * with its terminating zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <common/component_id.h>
#include <pavona/version.h>

TEST(Identification, PavonaLibraryRecord) {
    std::size_t size = 0;
    const std::uint8_t* r = pavonaIdentification(&size);
    // sizeof counts the terminating zero, so the size is 65 + 15 = 80.
    ASSERT_EQ(size, 65u + sizeof "Pavona Library");
    EXPECT_EQ(std::memcmp(r, "ZqWyKaPoBiN", 11), 0);
    EXPECT_EQ(r[11], 1);
    EXPECT_EQ(r[12], 7);
    EXPECT_EQ(r[componentid::kKind], 3);
    // Version 1.00.02.255, shown as major, minor, sub-version, fourth.
    EXPECT_EQ(r[componentid::kMajor], 1);
    EXPECT_EQ(r[componentid::kMinor], 0);
    EXPECT_EQ(r[componentid::kSubVersion], 2);
    EXPECT_EQ(r[componentid::kFourth], 255);
    // 17 December 2003.
    EXPECT_EQ(r[componentid::kMonth], 12);
    EXPECT_EQ(r[componentid::kDay], 17);
    // The low byte comes first: 211 + 7 * 256 = 2003.
    EXPECT_EQ(r[componentid::kYear] | r[componentid::kYear + 1] << 8, 2003);
    for (std::size_t i = 30; i < 65; ++i) EXPECT_EQ(r[i], ' ') << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 65), "Pavona Library");
}
