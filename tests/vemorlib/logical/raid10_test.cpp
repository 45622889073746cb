// The pairing of logical drives into mirrors when a RAID-10 array is
// created: across channels where the drives allow it, the smaller drive of
// a pair as its master, and nothing sent for a set that cannot be paired.
#include "logical_fixture.h"

namespace {

using logical::Request;

class Raid10 : public logical::Test {
protected:
    struct Drive {
        std::uint16_t number;
        std::uint8_t channel, target;
    };
    // The first drive listed takes the others as components in the order given, so the order of
    // the list is the order in which pairing sees them. A smallB3 of 0 leaves the disk at its
    // usual size.
    void Make(const std::vector<Drive>& drives, std::uint64_t smallB3 = 0) {
        rqdxemu::World world = logical::MakeWorld();
        // Done before the drives are added, so that a drive on this disk is made with the smaller
        // capacity.
        if (smallB3) world.controllers[0].channels[1].devices[3].capacity = smallB3;
        for (const Drive& d : drives) logical::AddDiskDrive(world, d.number, d.channel, d.target);
        logical::Install(world);
        Load();
        for (std::size_t i = 1; i < drives.size(); ++i) Log(drives[0].number).AddComponent(LogIndex(drives[i].number));
    }
    // Reads the emulated world rather than the model, so it needs no Load after the array is
    // created.
    static std::vector<std::vector<std::uint16_t>> Mirrors() {
        std::vector<std::vector<std::uint16_t>> out;
        const rqdxemu::World w = logical::Current();
        for (const rqdxemu::MirrorDrive& m : w.controllers[0].mirrorDrives) out.push_back(m.components);
        return out;
    }
};

TEST_F(Raid10, FourDrivesOnOneChannelAndTwoOnAnotherPairAcrossFirst) {
    // Channel 0 holds drives 0 to 3 and channel 1 holds 4 and 5. Pairing across gives 0 with 4 and
    // 1 with 5; 2 and 3 are left over on one channel and pair there, which makes the redundant
    // result 0.
    Make({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 1, 0}, {5, 1, 1}});
    int redundant = -1, number = -1;
    ASSERT_TRUE(Log(0).SendCreateArray(10, &redundant, &number, 128)) << std::hex << Log(0).GetError();
    EXPECT_EQ(redundant, 0);
    EXPECT_EQ(number, 0);
    using V = std::vector<std::uint16_t>;
    EXPECT_EQ(Mirrors(), (std::vector<V>{V{0, 4}, V{1, 5}, V{2, 3}}));
    rqdxemu::World w = logical::Current();
    EXPECT_EQ(rqdxemu::findMirrorDrive(w.controllers[0], 2)->name, "LD_002");
    const rqdxemu::ArrayDrive* a = rqdxemu::findArrayDrive(w.controllers[0], 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->raidLevel, 10);
    // The array is built from mirrors, so its members are the three mirror numbers and not the six
    // drives.
    EXPECT_EQ(a->members, (V{0, 1, 2}));
}

TEST_F(Raid10, EvenChannelsGiveRedundantPairs) {
    Make({{0, 0, 0}, {1, 0, 1}, {4, 1, 0}, {5, 1, 1}});
    int redundant = -1, number = -1;
    ASSERT_TRUE(Log(0).SendCreateArray(10, &redundant, &number, 128)) << std::hex << Log(0).GetError();
    EXPECT_EQ(redundant, 1);
    using V = std::vector<std::uint16_t>;
    EXPECT_EQ(Mirrors(), (std::vector<V>{V{0, 4}, V{1, 5}}));
}

// Pairing is worked out before the first configuration request goes out. An odd drive without a
// partner therefore leaves the controller as it was, with no mirror half made.
TEST_F(Raid10, ThreeDrivesOnOneChannelCannotBePairedAndNothingIsSent) {
    Make({{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
    int redundant = -1, number = -1;
    EXPECT_FALSE(Log(0).SendCreateArray(10, &redundant, &number, 128));
    EXPECT_EQ(Log(0).GetError(), vemorErrInvalidParameter);
    EXPECT_TRUE(logical::TakeConfigRequests().empty());
    EXPECT_TRUE(Mirrors().empty());
}

TEST_F(Raid10, TheSmallerDriveOfAPairIsItsMaster) {
    // Drive 6 sits on the shrunken disk, 7999000 sectors against 8000000. The larger drive 0 can
    // hold a full copy of it but not the reverse, so 6 becomes the master although 0 comes first.
    Make({{0, 0, 0}, {6, 1, 3}, {1, 0, 1}, {5, 1, 1}}, logical::kSmallDisk);
    int redundant = -1, number = -1;
    Log(0).SendCreateArray(10, &redundant, &number, 128);
    EXPECT_EQ(number, 6);
    const std::vector<Request> requests = logical::TakeConfigRequests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0], (Request{0x10010004, 0}));
    EXPECT_EQ(requests[1], (Request{0x10, 0}));  // drive 0 joins drive 6
    EXPECT_EQ(requests[2], (Request{0x08, 6}));
    rqdxemu::World w = logical::Current();
    const rqdxemu::MirrorDrive* m = rqdxemu::findMirrorDrive(w.controllers[0], 6);
    ASSERT_NE(m, nullptr);
    // The name follows drive 0, the first of the pair in the list, while the mirror's number is
    // that of its master, 6.
    EXPECT_EQ(m->name, "LD_000");
    EXPECT_EQ(m->components, (std::vector<std::uint16_t>{6, 0}));
}

TEST_F(Raid10, SameChannelPairsAreCountedAndRepeatedPositionsRefused) {
    Make({{0, 0, 0}, {4, 1, 0}, {1, 0, 1}});
    KRXArray<int> drives;
    // Pairs name positions in this array, not drive numbers. Positions 0 and 2 are on channel 0
    // and position 1 is on channel 1, so {0, 1} crosses channels and {0, 2} counts as one
    // same-channel pair.
    drives.SetSize(3);
    drives[0] = LogIndex(0);
    drives[1] = LogIndex(4);
    drives[2] = LogIndex(1);
    const std::uint8_t across[][2] = {{0, 1}};
    const std::uint8_t same[][2] = {{0, 2}};
    // Position 1 appears in both pairs, and below position 3 lies past the last entry, 2. Either
    // gives -1, which cannot be mistaken for a count.
    const std::uint8_t repeated[][2] = {{0, 1}, {1, 2}};
    const std::uint8_t outside[][2] = {{0, 3}};
    EXPECT_EQ(Log(0).CountSameChannelPairs(across, 1, drives), 0);
    EXPECT_EQ(Log(0).CountSameChannelPairs(same, 1, drives), 1);
    EXPECT_EQ(Log(0).CountSameChannelPairs(repeated, 2, drives), -1);
    EXPECT_EQ(Log(0).CountSameChannelPairs(outside, 1, drives), -1);
}

}  // namespace
