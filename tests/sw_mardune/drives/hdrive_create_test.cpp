// The creation of host drives on the in-memory screen against the emulated
// controller: the types offered by disk count and capabilities, the numbers
// a creation needs, capacities past 2 TB, a RAID 5 with hot fix from four
// free disks, a RAID 1 with hot fix whose smallest disk is the last, a
// declined creation that sends nothing, and the refusals before anything is sent.
#include <algorithm>
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/vemor.h>

#include "console_options.h"
#include "drive_world_fixture.h"
#include "emulated_driver.h"
#include "hdrive_create.h"
#include "ldrive.h"
#include "model/world.h"
#include "presets/builders.h"

namespace {

using rqdxemu::World;

// Runs the creation of host drives from a list of disk indices to finished drives, and checks the
// rules behind it. A creating test installs a preset world, takes free disks, sets the global
// nLastHdrNo, queues the keys that answer the prompts and calls CreateHostDrive, which returns 1
// after a creation and 0 after a refusal. The outcome is read from Installed(), the emulator's own
// state, while Shown() looks through the screens kept on the way.
class HostDriveCreation : public DriveWorldTest {
protected:
    // ExpertMode and bDestructive are globals that outlive a test, so they are set here rather
    // than assumed to be 0. Keeping the screens lets Shown() find prompts that later output has
    // replaced.
    void SetUp() override {
        DriveWorldTest::SetUp();
        recorder->keepScreens = true;
        ExpertMode = 0;
        bDestructive = 0;
    }
    bool Shown(const std::string& text) const {
        return std::any_of(recorder->screens.begin(), recorder->screens.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // The free disks of the default world's first controller, in list order.
    static std::vector<int> FreeDisks(CController& c) { return LdrDiskCandidates(c); }
    // One bit per type tag, to match the mask of HdrAllowedTypes; tags 0 and 2 would give 1 | 4 =
    // 5. Tags must stay below 32.
    static std::uint32_t Bits(std::initializer_list<int> tags) {
        std::uint32_t b = 0;
        for (int t : tags) b |= 1u << t;
        return b;
    }
};

TEST_F(HostDriveCreation, TypesOfferedByDiskCount) {
    CController& c = Controller(emulated::Preset("default"));
    // The steps follow from the disks a type needs: three allow a mirror with one hot fix (2 + 1),
    // five allow RAID 10 with hot fix as four paired disks + 1. With 36 disks no joined type is
    // left and only single drives remain.
    struct Case {
        int k;
        std::uint32_t expected;
    };
    // The default controller chains, stripes and mirrors, has RAID 4/5 and RAID 10.
    const std::vector<Case> cases = {
        {0, 0},
        {1, Bits({kHdrSingle})},
        {2, Bits({kHdrSingle, kHdrChain, kHdrRaid0, kHdrRaid1})},
        {3, Bits({kHdrSingle, kHdrChain, kHdrRaid0, kHdrRaid1, kHdrRaid1HotFix, kHdrRaid4, kHdrRaid5})},
        {5, Bits({kHdrSingle, kHdrChain, kHdrRaid0, kHdrRaid1, kHdrRaid1HotFix, kHdrRaid4, kHdrRaid5, kHdrRaid4HotFix,
                  kHdrRaid5HotFix, kHdrRaid10HotFix})},
        {36, Bits({kHdrSingle})},
    };
    for (const Case& k : cases) EXPECT_EQ(HdrAllowedTypes(c, k.k), k.expected) << k.k << " disks";
    EXPECT_EQ(HdrInitialType(2), kHdrRaid1);
    EXPECT_EQ(HdrInitialType(3), kHdrRaid5);
    EXPECT_EQ(HdrInitialType(5), kHdrRaid5HotFix);
}

TEST(HostDriveRules, CapacitiesInSixtyFourBits) {
    struct Case {
        int code, components;
        std::uint64_t perDiskMb, arraySectors;
    };
    // Three 1.5 TB disks as RAID 5 make 3 TB, past what 32 bits of sectors hold.
    const std::uint64_t mb = 1536ull * 1024;
    // One MB is 2048 sectors of 512 bytes, hence the shift by 11. Three disks as RAID 5 keep two
    // shares of data: 2 * 1572864 MB << 11 = 6442450944 sectors, more than the 4294967295 of 32
    // bits. RAID 10 on four disks also keeps two shares, RAID 0 on four and RAID 4 on five keep
    // four.
    for (const Case& k : {Case{5, 3, mb, (mb * 2) << 11}, Case{0, 4, mb, (mb * 4) << 11}, Case{10, 4, mb, (mb * 2) << 11},
                          Case{4, 5, mb, (mb * 4) << 11}}) {
        EXPECT_EQ(HdrArraySectors(k.perDiskMb, k.code, k.components), k.arraySectors) << k.code;
        EXPECT_EQ(HdrPerDiskMb(k.arraySectors, k.code, k.components), k.perDiskMb) << k.code;
    }
}

TEST_F(HostDriveCreation, Raid5WithHotFixFromFourFreeDisks) {
    CController& c = Controller(emulated::Preset("default"));
    std::vector<int> disks = FreeDisks(c);
    ASSERT_EQ(disks.size(), 4u);
    // New drives are numbered above this, which lets the search below tell the new array from
    // those of the preset.
    nLastHdrNo = 16;
    // Yes to the creation, the full capacity, then the SAF-TE note (the disks are on three channels).
    Keys({'y', kKeyEnter, kKeyEnter});
    EXPECT_EQ(CreateHostDrive(&c, 4, disks.data(), kHdrRaid5HotFix), 1);
    EXPECT_TRUE(Shown("Do you want to create a Host Drive from the selected disk(s) ?"));
    EXPECT_TRUE(Shown("Used Capacity per Drive (")) << recorder->screens.back();
    const World after = Installed();
    const auto& arrays = after.controllers[0].arrayDrives;
    const auto made = std::find_if(arrays.begin(), arrays.end(), [](const rqdxemu::ArrayDrive& a) { return a.number > 16; });
    ASSERT_NE(made, arrays.end()) << "a new array";
    EXPECT_EQ(made->raidLevel, 5);
    EXPECT_EQ(made->members.size(), 3u);
    ASSERT_EQ(made->hotFixes.size(), 1u) << "with its dedicated hot fix";
    const auto& hosts = after.controllers[0].hostDrives;
    EXPECT_TRUE(std::any_of(hosts.begin(), hosts.end(), [&](const rqdxemu::HostDrive& h) { return h.drive == made->number; }))
        << "a host drive over it";
    // The smallest disk (SCSI-A 5, 17366 MB) bounds every member's share: two shares of data.
    EXPECT_LE(made->capacity >> 11, 2u * 17366u);
    // The window is 34000 to 34732 MB: a third data share or a larger disk's size would exceed it,
    // a single share would fall short.
    EXPECT_GT(made->capacity >> 11, 2u * 17000u);
    EXPECT_GE(c.FindArrayDrive(made->number), 0) << "the lists were read again";
}

TEST_F(HostDriveCreation, DeclinedCreationSendsNothing) {
    CController& c = Controller(emulated::Preset("default"));
    std::vector<int> disks = FreeDisks(c);
    nLastHdrNo = 16;
    emulated::TakeOpcodes();
    Keys({'n'});
    EXPECT_EQ(CreateHostDrive(&c, 3, disks.data(), kHdrRaid5), 0);
    EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{}) << "not even maintenance mode";
}

TEST_F(HostDriveCreation, TooFewNumbersAboveTheLastHostDrive) {
    CController& c = Controller(emulated::Preset("default"));
    std::vector<int> disks = FreeDisks(c);
    ASSERT_GE(c.GetLogDriveBuilders().Count(), 3);
    // Only the two highest free numbers lie above: a chain needs one, three single disks three.
    const KRXArray<CLogDriveBuilder>& b = c.GetLogDriveBuilders();
    // Relies on the builders being in ascending order. The limit is exclusive, so the entry at
    // Count() - 3 itself cannot be used and two remain.
    nLastHdrNo = b[b.Count() - 3].GetNumber();
    emulated::TakeOpcodes();
    Keys({kKeyEnter});
    EXPECT_EQ(CreateHostDrive(&c, 3, disks.data(), kHdrSingle), 0);
    EXPECT_TRUE(Shown("Not enough free Drive numbers available!"));
    EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{});
    // A chain joins its three disks in one logical drive and takes one number; RAID 5 takes one
    // for each disk's drive and none extra for the array.
    EXPECT_EQ(HdrNumbersNeeded(c, 3, kHdrChain), 1);
    EXPECT_EQ(HdrNumbersNeeded(c, 3, kHdrRaid5), 3);
}

TEST_F(HostDriveCreation, Raid1WithHotFixTakesTheSmallestLastDiskAsMain) {
    CController& c = Controller(emulated::Preset("default"));
    std::vector<int> free = FreeDisks(c);
    ASSERT_EQ(free.size(), 4u);
    // SCSI-B 8 (140014), SCSI-C 11 (140014), then SCSI-A 5 (17366), the smallest, last.
    std::vector<int> disks = {free[1], free[3], free[0]};
    nLastHdrNo = 16;
    Keys({'y', kKeyEnter, kKeyEnter, kKeyEnter});
    EXPECT_EQ(CreateHostDrive(&c, 3, disks.data(), kHdrRaid1HotFix), 1) << recorder->screens.back();
    const World after = Installed();
    const auto& mirrors = after.controllers[0].mirrorDrives;
    const auto& drives = after.controllers[0].logicalDrives;
    // Finds a logical drive by the channel and target of its first disk, as the numbers are handed
    // out during the creation; -1 means no such drive. Channels 0, 1 and 2 are SCSI-A, SCSI-B and
    // SCSI-C.
    const auto driveOf = [&](int channel, int target) {
        for (const rqdxemu::LogicalDrive& d : drives)
            if (!d.members.empty() && d.members[0].channel == channel && d.members[0].target == target) return static_cast<int>(d.number);
        return -1;
    };
    const int main = driveOf(0, 5), first = driveOf(1, 8), second = driveOf(2, 11);
    ASSERT_GE(main, 0);
    const auto mirror = std::find_if(mirrors.begin(), mirrors.end(), [&](const rqdxemu::MirrorDrive& m) { return m.number == main; });
    ASSERT_NE(mirror, mirrors.end()) << "the smallest disk's drive heads the mirror";
    ASSERT_EQ(mirror->components.size(), 2u);
    EXPECT_EQ(mirror->components[1], first) << "the first disk's drive is its component";
    const auto hotFix = std::find_if(drives.begin(), drives.end(), [&](const rqdxemu::LogicalDrive& d) { return d.number == second; });
    ASSERT_NE(hotFix, drives.end());
    EXPECT_TRUE(hotFix->hotFix) << "the second disk's, the last but one, is the pool hot fix";
}

TEST_F(HostDriveCreation, SelectionRefusedAtTheLastHostNumber) {
    World w = emulated::Preset("default");
    // Changed before Controller() reads the world, so the scan already sees 99; back() needs the
    // preset to have a host drive.
    w.controllers[0].hostDrives.back().number = 99;
    CController& c = Controller(std::move(w));
    Keys({kKeyEnter});
    EXPECT_EQ(SelectHdrDisks(&c), 0);
    EXPECT_TRUE(Shown("last possible drive number (99) has"));
}

TEST_F(HostDriveCreation, ClusterQuestionOnlyForRaid0And5OnClusterChannels) {
    World w = emulated::Preset("cluster");
    CController& c = Controller(std::move(w));
    ASSERT_TRUE(c.HasFeatureBits());
    std::vector<int> disks = FreeDisks(c);
    ASSERT_EQ(disks.size(), 2u);
    struct Case {
        const char* what;
        std::uint8_t code;
        std::uint8_t mask;
        std::vector<int> keys;
        int expected;
        bool asked;
    };
    // The two disks sit on channels 0 and 1, so mask 0x03 covers both and 0x01 leaves one out.
    // 0x85 is 0x80 | 5 and counts as RAID 5 once the top bit is dropped.
    const std::vector<Case> cases = {
        {"RAID 5 on cluster channels, yes", 5, 0x03, {'y'}, 1, true},
        {"RAID 0, no", 0, 0x03, {'n'}, 0, true},
        {"the destructive bit counts for nothing", 0x85, 0x03, {'y'}, 1, true},
        {"RAID 4 does not qualify", 4, 0x03, {}, 0, false},
        {"a disk off the cluster channels", 5, 0x01, {}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Shown() searches all kept screens, so a question left from an earlier row would spoil
        // the rows that expect none.
        recorder->screens.clear();
        emulated::Change([&](World& now) { rqdxemu::preset::setClusterChannels(now.controllers[0], k.mask); });
        // The mask changes behind the controller object, which has to be refreshed to see it.
        ASSERT_TRUE(c.Refresh());
        Keys(k.keys);
        EXPECT_EQ(AskForClusterDrive(&c, 2, disks.data(), k.code), k.expected);
        EXPECT_EQ(Shown("Do you want to set the Host Drive type to 'Cluster'? (Y/N)"), k.asked);
    }
}

TEST_F(HostDriveCreation, NewMirrorsDisksGetTheirSafteSlots) {
    CController& c = Controller(emulated::Preset("hostcreate"));
    std::vector<int> disks = FreeDisks(c);
    ASSERT_EQ(disks.size(), 3u);
    nLastHdrNo = 0;
    emulated::TakeOpcodes();
    // Yes to the creation, the full capacity, yes to the SAF-TE slots.
    Keys({'y', kKeyEnter, 'y'});
    // Two of the three free disks are used, so the third shows that slots are claimed disk by disk
    // and not all at once.
    EXPECT_EQ(CreateHostDrive(&c, 2, disks.data(), kHdrRaid1), 1) << recorder->screens.back();
    EXPECT_TRUE(Shown("for SAF-TE Auto Hot Plug? (Y/N)"));
    const World after = Installed();
    ASSERT_EQ(after.controllers[0].mirrorDrives.size(), 1u);
    ASSERT_EQ(after.controllers[0].enclosures.size(), 1u);
    const auto& slots = after.controllers[0].enclosures[0].slots;
    ASSERT_GE(slots.size(), 3u);
    EXPECT_TRUE(slots[0].used) << "the first disk's slot";
    EXPECT_TRUE(slots[1].used) << "the second disk's slot";
    EXPECT_FALSE(slots[2].used) << "the disk left free keeps its slot free";
}

}  // namespace
