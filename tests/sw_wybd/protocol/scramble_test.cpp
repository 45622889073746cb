// The RANMAR generator against its published test values, and the password
// descrambler of encoding 2 built on it.
#include "ranmar.h"
#include "validate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// F. James's check: after 20000 numbers from the seeds 1802 and 9373 the
// next six, times 4096 * 4096, are these integers.
TEST(Ranmar, ReproducesThePublishedSequence) {
    ranmar_state state;
    ASSERT_EQ(ranmar_init(&state, 1802, 9373), 0);
    for (int i = 0; i < 20000; ++i) ranmar_next(&state);
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    for (double value : expected) EXPECT_EQ(ranmar_next(&state) * 4096.0 * 4096.0, value);
}

TEST(Ranmar, RefusesSeedsOutsideItsRanges) {
    ranmar_state state;
    EXPECT_EQ(ranmar_init(&state, 0, kRanmarSecondSeedMax), 0);
    EXPECT_EQ(ranmar_init(&state, kRanmarFirstSeedMax, 0), 0);
    EXPECT_EQ(ranmar_init(&state, 0, kRanmarSecondSeedMax + 1), -1);
    EXPECT_EQ(ranmar_init(&state, kRanmarFirstSeedMax + 1, 0), -1);
    EXPECT_EQ(ranmar_init(&state, -1, 0), -1);
}

// The keystream of a seed: the low byte of each drawn number times the scale.
std::vector<std::uint8_t> keystream(std::uint16_t seed, std::size_t n) {
    ranmar_state state;
    EXPECT_EQ(ranmar_init(&state, 0, seed), 0);
    std::vector<std::uint8_t> keys;
    for (std::size_t i = 0; i < n; ++i)
        keys.push_back(static_cast<std::uint8_t>(static_cast<long>(ranmar_next(&state) * kScrambleScale) & 0xFF));
    return keys;
}

TEST(Descrambler, CombinesEachByteWithItsNumber) {
    const std::uint16_t seed = 12345;
    std::vector<std::uint8_t> bytes = {'s', 'e', 'c', 'r', 'e', 't'};
    const std::vector<std::uint8_t> plain = bytes;
    ASSERT_EQ(validate_descramble(bytes.data(), bytes.size(), seed), 0);
    const auto keys = keystream(seed, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], plain[i] ^ keys[i]) << i;
    EXPECT_NE(bytes, plain);
    // The same operation undoes it.
    ASSERT_EQ(validate_descramble(bytes.data(), bytes.size(), seed), 0);
    EXPECT_EQ(bytes, plain);
}

TEST(Descrambler, DifferentSeedsGiveDifferentStreams) {
    EXPECT_NE(keystream(1, 16), keystream(2, 16));
}

TEST(Descrambler, ASeedAboveTheGeneratorsRangeChangesNothing) {
    std::vector<std::uint8_t> bytes = {1, 2, 3};
    EXPECT_EQ(validate_descramble(bytes.data(), bytes.size(), kRanmarSecondSeedMax + 1), -1);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(validate_descramble(bytes.data(), bytes.size(), 65535), -1);
}

TEST(Descrambler, AnEmptyPasswordIsFine) {
    EXPECT_EQ(validate_descramble(nullptr, 0, 100), 0);
}

}  // namespace
