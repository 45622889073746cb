// The channel table of a controller whose channel description numbers its
// channels beyond the letters.
#include "fake_host.h"

#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

namespace {

TEST(ControllerChannels, ANumberBeyondTheLettersGetsNoLetter) {
    FakeHost host;
    FakeController fc;
    // 25 is the last number with a letter, Z; 26 and 200 share the name SCSI-? but keep their own
    // numbers.
    fc.channels = {0, 1, 25, 26, 200};
    host.controllers = {fc};
    CRoot root;
    ASSERT_TRUE(root.Open(0));
    const CController c(0, 0, HostInfoBlock());
    ASSERT_EQ(c.GetError(), 0u);
    ASSERT_EQ(c.GetSummary().channelCount, 5);
    const char* const names[] = {"SCSI-A", "SCSI-B", "SCSI-Z", "SCSI-?", "SCSI-?"};
    for (int n = 0; n < 5; ++n) {
        EXPECT_STREQ(c.GetChannel(n).name, names[n]) << n;
        EXPECT_EQ(c.GetChannel(n).number, fc.channels[static_cast<std::size_t>(n)]) << n;
        // The address follows the position in the table, not the channel number: the entry at
        // index 3, channel 26, has 0x13 << 16.
        EXPECT_EQ(c.GetChannel(n).address, static_cast<std::uint32_t>(0x10 + n) << 16) << n;
    }
}

}  // namespace
