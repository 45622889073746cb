// The hot-plug screens on the in-memory screen against the emulated
// controller: the target list of every kind of channel, the choice of the
// place, a disk plugged in while the question shows, the declines, the
// replacement of array members (refused while another member has failed, a
// disk that logs in at another ID, the hot fix road) and a mirror component
// too small for the mirror, then a fitting one.
#include <algorithm>
#include <string>
#include <vector>

#include <vemorlib/vemor.h>

#include "console_options.h"
#include "drive_world_fixture.h"
#include "emulated_driver.h"
#include "hotplug.h"
#include "model/changes.h"
#include "model/world.h"
#include "presets/builders.h"
#include "repair.h"

namespace {

using rqdxemu::World;
namespace pre = rqdxemu::preset;

// 300 * 1024 MB of 2048 sectors each gives 629,145,600 sectors of 512 bytes. The disks of a
// planned world have this size, so a new disk of kBigDisk matches them.
constexpr std::uint64_t kBigDisk = 300ull * 1024 * 2048;  // 300 GB in sectors
constexpr std::uint64_t kSmallDisk = 4ull * 1024 * 2048;  // 4 GB

// One channel of a planned world; its position in the plan is the channel's index. A target
// belongs in one of the two disk lists at most, as each entry puts a device of its own on the
// channel.
struct ChannelPlan {
    std::uint8_t type;
    std::uint8_t busType;
    std::uint8_t targets;
    std::vector<std::uint8_t> freeDisks;
    std::vector<std::uint8_t> driveDisks;  // each a single-disk drive
};

// Builds a world with one controller from the plan. Channels are added in plan order and before
// their devices, since the devices are attached by channel index. The last text given to each disk
// tells where it came from: a free disk at channel 1, target 5 gets F105, a drive's disk there
// D105.
World PlannedWorld(const std::vector<ChannelPlan>& plan, std::uint8_t clusterMask = 0) {
    rqdxemu::Controller c = pre::makeController("RX-6840FC", 0x00F10640, {2, 40, 3, 0x1A0}, 256);
    pre::brandForKelda(c);
    std::uint16_t drive = 0;
    for (std::size_t ch = 0; ch < plan.size(); ++ch) {
        pre::addChannel(c, plan[ch].type, plan[ch].busType, plan[ch].targets);
        const auto channel = static_cast<std::uint8_t>(ch);
        for (std::uint8_t t : plan[ch].freeDisks)
            pre::addDevice(c, channel, pre::makeDisk(t, "TALLIS", "TL7300UW", kBigDisk, "F" + std::to_string(ch * 100 + t)));
        // Each of these disks gets a logical drive and a host drive of the same number. The number
        // runs on over all channels, so with {0, 1} on the first channel and {4} on the next, the
        // last disk carries drive 2.
        for (std::uint8_t t : plan[ch].driveDisks) {
            pre::addDevice(c, channel, pre::makeDisk(t, "TALLIS", "TL7300UW", kBigDisk, "D" + std::to_string(ch * 100 + t)));
            pre::addDiskDrive(c, drive, {channel, t, 0});
            pre::addHostDrive(c, drive);
            ++drive;
        }
    }
    World w = pre::worldOf({c});
    // The mask goes to the controller inside the world, because worldOf was handed a copy of c and
    // a change to c would no longer reach w. A mask of 0 leaves the channels as they were built.
    if (clusterMask != 0) pre::setClusterChannels(w.controllers[0], clusterMask);
    return w;
}

rqdxemu::PhysicalDevice NewDisk(std::uint8_t target, std::uint64_t capacity, std::uint32_t sectorSize = 512) {
    rqdxemu::PhysicalDevice d = pre::makeDisk(target, "MERIDIAN", "MD30000LW", capacity, "NEW" + std::to_string(target));
    d.sectorSize = sectorSize;
    return d;
}

// Copies the global list lstChnID as the last HotPlugCreateTargetIDList call left it, in list
// order. Read it before another hot plug call fills the list again.
std::vector<std::uint16_t> TargetValues() {
    std::vector<std::uint16_t> v;
    for (int i = 0; i < lstChnID.Count(); ++i) v.push_back(lstChnID.Get(i));
    return v;
}

// Builds the values the target list holds: the channel in the high byte, the target in the low
// one. Channel 1 with target 3 is (1 << 8) + 3 = 259. A loop's single value is written as target 0
// of its channel.
std::vector<std::uint16_t> Range(int channel, std::initializer_list<int> targets) {
    std::vector<std::uint16_t> v;
    for (int t : targets) v.push_back(static_cast<std::uint16_t>((channel << 8) + t));
    return v;
}

// Keeps order and duplicates, so a comparison with TargetValues() also checks the order of the
// list and entries that stand in it twice.
std::vector<std::uint16_t> Join(std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Fixture for the hot-plug tests. It keeps the screens that wait for a key, lets a test change the
// emulated world from the recorder's onWait hook while a question shows, and resets the global
// bLock on both sides of a test, so that a test run with the lock on can't alter the next one.
class HotPlug : public DriveWorldTest {
protected:
    void SetUp() override {
        DriveWorldTest::SetUp();
        recorder->keepScreens = true;
        bLock = 0;
    }
    void TearDown() override {
        bLock = 0;
        // Hooks capture the fixture and, in the mirror test, locals of the test body by reference.
        // Those locals are gone by now, so the hook is dropped before the base class does any more
        // work.
        recorder->onWait = nullptr;
        DriveWorldTest::TearDown();
    }
    // Whether a screen awaiting a key showed the text.
    bool Shown(const std::string& text) const {
        // Searches every screen kept since the list was last cleared, not just the current one. A
        // test that loops over cases and expects different texts therefore clears
        // recorder->screens at the start of each round; otherwise a text from an earlier round
        // would count.
        return std::any_of(recorder->screens.begin(), recorder->screens.end(),
                           [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // The disk is plugged in when the screen shows the text (once).
    void PlugWhenShown(const std::string& text, std::uint8_t channel, rqdxemu::PhysicalDevice disk) {
        // Text and disk are captured by value because the hook runs long after this call has
        // returned. The flag done lives in the lambda, hence mutable: a question drawn again
        // doesn't plug the disk in twice. Setting a hook replaces the one before it, so only one
        // plug can be pending.
        recorder->onWait = [this, text, channel, disk, done = false](const std::string& screen) mutable {
            if (done || screen.find(text) == std::string::npos) return;
            done = true;
            emulated::Change([&](World& w) { plugResult = rqdxemu::plugDisk(w, 0, channel, disk); });
        };
    }
    // Looks only at the first controller and gives null when the target is empty. The pointer
    // leads into w, so callers keep the world in a local (after) for as long as they use the
    // device; passing Installed() directly would leave it dangling.
    static const rqdxemu::PhysicalDevice* DeviceAt(const World& w, int channel, int target) {
        for (const rqdxemu::PhysicalDevice& d : w.controllers[0].channels[static_cast<std::size_t>(channel)].devices)
            if (d.target == target) return &d;
        return nullptr;
    }
    // The starting text tells a hook that didn't fire from a plug that was tried: plugDisk's own
    // result overwrites it.
    std::string plugResult = "not plugged";
};

// ---- the target list ----

TEST_F(HotPlug, TargetListOfEveryKindOfChannel) {
    using rqdxemu::kChannelFibre;
    using rqdxemu::kChannelSata;
    using rqdxemu::kChannelScsi;
    // One row of the target list test. A channel of -1 means that no place is preset; expected
    // lists the values in the exact order they must appear.
    struct Case {
        const char* what;
        std::vector<ChannelPlan> plan;
        std::uint8_t clusterMask;
        int clusterOnly;
        int channel, target;  // the preset
        std::vector<std::uint16_t> expected;
    };
    // The rows fix the order: a preset first, then the free disks of all channels, then the free
    // targets channel by channel. In the first row disk 2 leads, 3 is missing because a drive uses
    // it, and 7 is missing as the controller's own ID. In the second row the disk at 1:1 comes
    // before the targets of channel 0. Cluster mask 0x02 has only bit 1 set, so channel 0 keeps
    // its free disk but loses its free target 1.
    const std::vector<Case> cases = {
        {"SCSI: the free disk first, then the free targets but the own ID",
         {{kChannelScsi, 12, 16, {2}, {3}}}, 0, 0, -1, 0,
         Join({Range(0, {2}), Range(0, {0, 1, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15})})},
        {"SATA of bus type 65 offers two IDs, another SATA channel four",
         {{kChannelSata, 65, 4, {}, {}}, {kChannelSata, 10, 4, {1}, {}}}, 0, 0, -1, 0,
         Join({Range(1, {1}), Range(0, {0, 1}), Range(1, {0, 2, 3})})},
        {"a Fibre Channel loop stands as one value, its free disks too",
         {{kChannelFibre, 0, 126, {5, 9}, {}}, {kChannelScsi, 12, 2, {}, {}}}, 0, 0, -1, 0,
         Join({Range(0, {0}), Range(1, {0, 1})})},
        {"cluster only: channels outside the mask give no free targets, free disks stay",
         {{kChannelScsi, 12, 2, {0}, {}}, {kChannelScsi, 12, 2, {}, {}}}, 0x02, 1, -1, 0,
         Join({Range(0, {0}), Range(1, {0, 1})})},
        {"without cluster only the mask counts for nothing",
         {{kChannelScsi, 12, 2, {0}, {}}, {kChannelScsi, 12, 2, {}, {}}}, 0x02, 0, -1, 0,
         Join({Range(0, {0}), Range(0, {1}), Range(1, {0, 1})})},
        {"a preset the controller also reports free is listed twice",
         {{kChannelScsi, 12, 2, {}, {}}}, 0, 0, 0, 1, Join({Range(0, {1}), Range(0, {0, 1})})},
        {"a preset on a loop is the loop's value",
         {{kChannelFibre, 0, 126, {}, {}}}, 0, 0, 0, 44, Range(0, {0})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CController& c = Controller(PlannedWorld(k.plan, k.clusterMask));
        // The function takes the addresses of channel and target, and the cases are const, so each
        // round hands it copies.
        int channel = k.channel, target = k.target;
        EXPECT_EQ(HotPlugCreateTargetIDList(&c, &channel, &target, k.clusterOnly), 1);
        EXPECT_EQ(TargetValues(), k.expected);
    }
}

TEST_F(HotPlug, TargetChoiceLinesAndResults) {
    using rqdxemu::kChannelFibre;
    using rqdxemu::kChannelScsi;
    CController& c = Controller(PlannedWorld({{kChannelScsi, 12, 3, {}, {}}, {kChannelFibre, 0, 126, {}, {}}}));
    const std::string scsi = c.GetChannel(0).name;
    const std::string loop = c.GetChannel(1).name;
    // The list reads 0:0, 0:1, 0:2 and then the loop, so one Down lands on ID 1.
    Keys({kKeyDown, kKeyEnter});
    int channel = -1, target = 0;
    ASSERT_EQ(HotPlugGetTargetID(&c, &channel, &target, 0), 1);
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(target, 1);
    EXPECT_TRUE(Shown(" Select Target ID ")) << recorder->screens.front();
    EXPECT_TRUE(Shown(" SCSI Coords. of new disk "));
    EXPECT_TRUE(Shown("Channel: " + scsi + "  ID: 2"));
    EXPECT_TRUE(Shown("Channel: " + loop + "  ID: * (any)"));

    // Three Downs pass the three SCSI targets and reach the loop's single line. The channel is set
    // back to -1 first, because the previous choice left 0 there and would act as a preset.
    Keys({kKeyDown, kKeyDown, kKeyDown, kKeyEnter});
    channel = -1;
    ASSERT_EQ(HotPlugGetTargetID(&c, &channel, &target, 0), 1);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(target, -1) << "the loop's disk may log in at any ID";

    Keys({kKeyEscape});
    // Both values are set to something recognisable, so the checks below show that Escape writes
    // neither of them. A caller has to go by the result 0.
    channel = -1;
    target = 5;
    EXPECT_EQ(HotPlugGetTargetID(&c, &channel, &target, 0), 0);
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(target, 5);
}

TEST_F(HotPlug, SataListNamesTheChannelLetter) {
    CController& c = Controller(PlannedWorld({{rqdxemu::kChannelSata, 65, 4, {}, {}}, {rqdxemu::kChannelSata, 65, 4, {}, {}}}));
    // Each channel of bus type 65 offers two IDs, so the lines are 0:0, 0:1, 1:0 and 1:1. Two
    // Downs choose ID 0 of the second channel; its other line, B:1, only has to be on the screen.
    Keys({kKeyDown, kKeyDown, kKeyEnter});
    int channel = -1, target = 0;
    ASSERT_EQ(HotPlugGetTargetID(&c, &channel, &target, 0), 1);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(target, 0);
    EXPECT_TRUE(Shown(" Select ID "));
    EXPECT_TRUE(Shown("New Disk ID"));
    EXPECT_TRUE(Shown("B:1"));
}

TEST_F(HotPlug, NoFreeTargetSendsNothing) {
    // Two targets, both taken by drives, leave the list empty. Channel -1 in the call below makes
    // the function look for a place itself, which is where it has to stop.
    World w = PlannedWorld({{rqdxemu::kChannelScsi, 12, 2, {}, {0, 1}}});
    CController& c = Controller(std::move(w));
    Keys({kKeyEnter});
    EXPECT_EQ(HotPlugAddDisk(&c, 0, nullptr, -1, 0), 0);
    EXPECT_TRUE(Shown("No free SCSI Targets!"));
    const std::vector<std::uint32_t> sent = emulated::TakeOpcodes();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x20u), 0) << "hot plug was not begun";
    EXPECT_FALSE(Installed().controllers[0].hotPlug.active);
}

// ---- a new disk ----

TEST_F(HotPlug, PluggedDiskBecomesFreeDiskWithAndWithoutLock) {
    for (int lock : {0, 1}) {
        SCOPED_TRACE(lock ? "LOCK" : "without LOCK");
        bLock = lock;
        // The two rounds expect different warnings, so the screens of the first must not be
        // searched in the second.
        recorder->screens.clear();
        CController& c = Controller(PlannedWorld({{rqdxemu::kChannelScsi, 12, 16, {2}, {3}}}));
        PlugWhenShown("Plug in the new disk at channel", 0, NewDisk(4, kBigDisk));
        // The first y answers the request to plug in, the second accepts the disk that was found.
        // The hook plugs the disk in while the first question waits, as an operator would.
        Keys({'y', 'y'});
        ASSERT_EQ(HotPlugAddDisk(&c, 0, nullptr, 0, 4), 1);
        EXPECT_EQ(plugResult, "");
        EXPECT_TRUE(Shown(lock ? "YOU MUST NOT DO ANY UNPLUGGING OR PLUGGING ON OTHER CHANNELS"
                               : "YOUR SYSTEM MUST HAVE HOT PLUG SUPPORT to do the Hot Plug!"));
        EXPECT_TRUE(Shown("You plugged in the disk MERIDIANMD30000LW , ID 4 at channel " + std::string(c.GetChannel(0).name)));
        const World after = Installed();
        const rqdxemu::PhysicalDevice* d = DeviceAt(after, 0, 4);
        ASSERT_NE(d, nullptr) << "the disk is in the channel";
        EXPECT_EQ(d->owner, rqdxemu::kNoDrive) << "and free";
        // The one drive is the planned one on target 3. With 0 as the second argument of
        // HotPlugAddDisk the new disk gets no drive of its own.
        EXPECT_EQ(after.controllers[0].logicalDrives.size(), 1u);
        EXPECT_FALSE(after.controllers[0].hotPlug.active);
        const rqdxemu::DriverHotPlug& driver = after.controllers[0].driverHotPlug;
        EXPECT_EQ(driver.listOn, lock ? 1u : 0u);
        EXPECT_EQ(driver.listOn, driver.listOff) << "every driver switch on found its switch off";
        EXPECT_GE(c.FindPhysDrive(0, 4, 0), 0) << "the controller's lists were read again";
    }
}

TEST_F(HotPlug, NewLogicalDriveIsNamedAfterItsPlace) {
    CController& c = Controller(PlannedWorld({{rqdxemu::kChannelScsi, 12, 16, {2}, {3}}}));
    PlugWhenShown("Plug in the new disk", 0, NewDisk(5, kBigDisk));
    Keys({'y', 'y'});
    // Starts with a number no drive of this small world has, so the search below finds a drive
    // only if HotPlugAddDisk wrote the new number here.
    std::uint32_t number = 0xFFFF;
    ASSERT_EQ(HotPlugAddDisk(&c, 1, &number, 0, 5), 1);
    const World after = Installed();
    const auto& drives = after.controllers[0].logicalDrives;
    const auto made = std::find_if(drives.begin(), drives.end(), [&](const rqdxemu::LogicalDrive& d) { return d.number == number; });
    ASSERT_NE(made, drives.end());
    // The name is made of the channel letter and the target in three digits: channel 0, target 5
    // gives PD_A005.
    EXPECT_EQ(made->name, "PD_A005");
}

TEST_F(HotPlug, DeclinesEndHotPlugAndOnlyTheSecondRescans) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        bool rescans;
    };
    // The hook fires at the first question, so the disk is in the emulated channel in both cases,
    // even when the answer is n. That is what gives the last check its meaning: the world has the
    // disk either way, and only a rescan brings it into the console's lists.
    for (const Case& k : {Case{"the plug-in question", {'n'}, false}, Case{"the disk that arrived", {'y', 'n'}, true}}) {
        SCOPED_TRACE(k.what);
        CController& c = Controller(PlannedWorld({{rqdxemu::kChannelScsi, 12, 16, {}, {3}}}));
        PlugWhenShown("Plug in the new disk", 0, NewDisk(4, kBigDisk));
        Keys(k.keys);
        EXPECT_EQ(HotPlugAddDisk(&c, 0, nullptr, 0, 4), 0);
        const World after = Installed();
        EXPECT_FALSE(after.controllers[0].hotPlug.active) << "hot plug ended";
        EXPECT_EQ(after.controllers[0].logicalDrives.size(), 1u) << "no drive made";
        EXPECT_EQ(c.FindPhysDrive(0, 4, 0) >= 0, k.rescans) << "the lists know the disk only after a rescan";
    }
}

TEST_F(HotPlug, FailedCheckShowsTheCheckWord) {
    struct Case {
        const char* what;
        bool plug;
        std::uint32_t sectorSize;
        const char* shown;
    };
    for (const Case& k : {Case{"no disk", false, 512, "Disk not found !"},
                          Case{"520-byte sectors", true, 520, "Sorry: The capacity of the"}}) {
        SCOPED_TRACE(k.what);
        recorder->screens.clear();
        CController& c = Controller(PlannedWorld({{rqdxemu::kChannelScsi, 12, 16, {}, {3}}}));
        // In the first case no hook is set, so the controller finds nothing at the place. That
        // case has to stay first: a hook set by an earlier round would still be in force and plug
        // a disk in.
        if (k.plug) PlugWhenShown("Plug in the new disk", 0, NewDisk(4, kBigDisk, k.sectorSize));
        Keys({'y', kKeyEnter});
        EXPECT_EQ(HotPlugAddDisk(&c, 0, nullptr, 0, 4), 0);
        EXPECT_TRUE(Shown(k.shown)) << recorder->screens.back();
        EXPECT_FALSE(Installed().controllers[0].hotPlug.active);
    }
}

// ---- array members ----

TEST_F(HotPlug, AnotherFailedMemberMustBeReplacedFirst) {
    CController& c = Controller(emulated::Preset("degraded"));
    // The array over 3 to 5 lost 3 and 4: the last failed entry is 4's.
    const FailedMemberTest healthy = HotPlugFailedMemberTest(c, Log(c, 5));
    EXPECT_EQ(healthy.failedEntry, 1);
    EXPECT_EQ(healthy.ownEntry, 2);
    EXPECT_TRUE(healthy.Blocks());
    EXPECT_FALSE(HotPlugFailedMemberTest(c, Log(c, 4)).Blocks()) << "the failed member itself passes";
    Keys({kKeyEnter});
    EXPECT_EQ(HotPlugReplaceLogDrive(&c, &Log(c, 5)), 0);
    EXPECT_TRUE(Shown("You must replace the failed Drive first !"));
    EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{}) << "nothing sent";
}

TEST_F(HotPlug, LoopDiskAtAnotherIdIsOfferedAsSuch) {
    World w = emulated::Preset("fibre");
    // Change works on the installed world, so the preset is installed before the disk can be
    // failed in it. Controller then gets the world with the failure already in place and the lists
    // it reads show the member as failed.
    emulated::Install(std::move(w));
    emulated::Change([](World& now) { rqdxemu::failDisk(now, 0, {2, 2, 0}, 0); });
    CController& c = Controller(Installed());
    // The failed disk sat at ID 2 of channel 2. The new one logs in on the same loop at 40, which
    // leads to the question about another ID that the y answers.
    PlugWhenShown("will be replaced", 2, NewDisk(40, kBigDisk));
    Keys({kKeyEnter, 'y'});
    ASSERT_EQ(HotPlugReplaceLogDrive(&c, &Log(c, 3)), 1) << recorder->screens.back();
    EXPECT_EQ(plugResult, "");
    EXPECT_TRUE(Shown("Please replace disk in the same slot or insert a disk at any other free slot."));
    EXPECT_TRUE(Shown("on an other ID as the drive to replace."));
    const World after = Installed();
    const rqdxemu::PhysicalDevice* d = DeviceAt(after, 2, 40);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->owner, rqdxemu::kNoDrive) << "the new disk took the member's place";
    EXPECT_FALSE(after.controllers[0].hotPlug.active);
    // Follows the console's own lists from the device to its drive: the disk's index gives the
    // link, the link is the index of the logical drive. Each index is checked before it is used,
    // as a negative one means not found. The name follows the new ID, 40, and not the old one.
    const int disk = c.FindPhysDrive(2, 40, 0);
    ASSERT_GE(disk, 0);
    const int owner = c.GetPhysDrives()[disk].GetLogDriveLink();
    ASSERT_GE(owner, 0);
    EXPECT_STREQ(c.GetLogDrives()[owner].GetName(), "PD_C040");
}

// The degraded world's array 9 lost its dedicated hot fix 12 (pulled at
// SCSI-B 6): the disk plugged in there becomes a new dedicated hot fix of
// the array, numbered with a number the controller holds free (not the
// lost mirror component's 14). A refused add shows the add's own word.
// Either way hot plug and the maintenance mode end.
TEST_F(HotPlug, HotFixRoadMakesANewDedicatedHotFix) {
    constexpr std::uint32_t kAddHotFix = 0x10000015;
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "add refused" : "added");
        recorder->screens.clear();
        World w = emulated::Preset("degraded");
        // The fault has to be in the world before it is handed over to Controller. It makes the
        // add command fail with 6, which the screen then shows as 0x0006.
        if (refused) w.faults.push_back(emulated::CommandFault(kAddHotFix, 6));
        CController& c = Controller(std::move(w));
        // Makes sure the starting point is right: a value other than 0 here marks a dedicated hot
        // fix, and the new drive 20 is checked the same way at the end.
        ASSERT_NE(Log(c, 12).GetArrayEntryByte8(), 0u);
        PlugWhenShown("will be replaced", 1, NewDisk(6, kBigDisk));
        Keys({kKeyEnter, 'x'});
        EXPECT_EQ(HotPlugReplaceLogDrive2(&c, &Log(c, 12), 1, 6), refused ? 0 : 1) << recorder->screens.back();
        EXPECT_EQ(plugResult, "");
        EXPECT_TRUE(Shown("The Disk at channel SCSI-B, ID 6 will be replaced."));
        EXPECT_EQ(Shown("0x0006"), refused) << "the add's word";
        const World after = Installed();
        const rqdxemu::Controller& wc = after.controllers[0];
        const rqdxemu::PhysicalDevice* d = DeviceAt(after, 1, 6);
        ASSERT_NE(d, nullptr);
        // Holds in both rounds. The logical drive is made before it is added to the array, so
        // after a refused add the disk still belongs to drive 20, while the array's list of hot
        // fixes doesn't contain it.
        EXPECT_EQ(d->owner, 20) << "the new drive's number";
        const rqdxemu::ArrayDrive* a = rqdxemu::findArrayDrive(wc, 9);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::count(a->hotFixes.begin(), a->hotFixes.end(), 20), refused ? 0 : 1);
        EXPECT_FALSE(wc.hotPlug.active);
        EXPECT_TRUE(wc.locks.drives.empty()) << "the maintenance mode ended";
        if (refused) continue;
        ASSERT_GE(c.FindLogDrive(20), 0) << "the lists were read again";
        EXPECT_NE(Log(c, 20).GetArrayEntryByte8(), 0u) << "dedicated";
    }
}

// ---- a mirror component ----

TEST_F(HotPlug, MirrorComponentTooSmallThenRetried) {
    CController& c = Controller(emulated::Preset("fibre"));
    CMirrorDrive& mirror = Mirror(c, 0);
    // First a disk smaller than the mirror's; before the retry the operator
    // takes it out again and then plugs in a fitting one at the same place.
    int plugs = 0;
    // PlugWhenShown acts once, but here the hook has to act at two questions and bring a different
    // disk each time, so it is written out.
    recorder->onWait = [&](const std::string& screen) {
        if (screen.find("Do you want to retry the hot plug") != std::string::npos)
            emulated::Change([&](World& w) { rqdxemu::pullDisk(w, 0, {0, 3, 0}, 0); });
        if (screen.find("Plug in the new disk") == std::string::npos) return;
        // The first disk has 8,388,608 sectors, too few for the mirror; the second has
        // 629,145,600.
        const std::uint64_t capacity = plugs == 0 ? kSmallDisk : kBigDisk;
        ++plugs;
        emulated::Change([&](World& w) { plugResult = rqdxemu::plugDisk(w, 0, 0, NewDisk(3, capacity)); });
    };
    // Attempt 1: plug in, use it, too small, retry; attempt 2: plug in, use it.
    Keys({'y', 'y', kKeyEnter, 'y', 'y', 'y'});
    const int linked = HotPlugMdrAddMirrorComp(&mirror, 0, 3);
    // The hook counts every waiting screen with the plug-in text, so 2 means that each attempt
    // asked exactly once.
    EXPECT_EQ(plugs, 2);
    EXPECT_TRUE(Shown("Sorry: The capacity of the"));
    EXPECT_TRUE(Shown("Hot plug failed.  Do you want to retry the hot plug? (Y/N)"));
    ASSERT_EQ(linked, 1) << recorder->screens.back();
    const World after = Installed();
    const rqdxemu::PhysicalDevice* big = DeviceAt(after, 0, 3);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->capacity, kBigDisk);
    EXPECT_NE(big->owner, rqdxemu::kNoDrive) << "the fitting disk is a component";
    const auto& drives = after.controllers[0].logicalDrives;
    // Both attempts name their drive after the same place, PD_A003. A drive left over from the
    // first attempt would make the count 2.
    EXPECT_EQ(std::count_if(drives.begin(), drives.end(), [](const rqdxemu::LogicalDrive& d) { return d.name == "PD_A003"; }), 1)
        << "the small disk's drive was taken apart";
    ASSERT_FALSE(after.controllers[0].mirrorDrives.empty());
    const rqdxemu::MirrorDrive& m = after.controllers[0].mirrorDrives[0];
    EXPECT_EQ(m.number, 0);
    // The size is asserted before index 2 is read. The new component goes to the end, behind the
    // two the mirror already had.
    ASSERT_EQ(m.components.size(), 3u);
    EXPECT_EQ(m.components[2], big->owner) << "the new drive is the mirror's third component";
}

// ---- the new-drive choice's hot plug line ----

TEST_F(HotPlug, NewDriveChoiceOffersHotPlugAsItsLastLine) {
    CController& c = Controller(PlannedWorld({{rqdxemu::kChannelScsi, 12, 16, {}, {0, 1}}}));
    // The entry refers to drive 0. The hot plug below reads the lists again, so the entry is
    // passed by address and must lead to the same drive afterwards.
    RepEntry entry = RepLogDriveEntry(&Log(c, 0));
    PlugWhenShown("Plug in the new disk", 0, NewDisk(2, kBigDisk));
    // The hot plug line, yes to hot plug, the first free target (ID 2), plug in, use it.
    Keys({kKeyEnter, 'y', kKeyEnter, 'y', 'y'});
    // The result is an index into GetLogDrives(), not a drive number, and negative when nothing
    // was chosen. IDs 0 and 1 are taken, so the first free target is 2 and the new drive is called
    // PD_A002.
    const int index = MonGetNewLogDriveIdx(&c, &entry, kRepHotPlug, nullptr, 1);
    EXPECT_TRUE(Shown(" Plug in new disk (Hot Plug)"));
    EXPECT_TRUE(Shown("Do you really want to do a Hot Plug? (Y/N)"));
    ASSERT_GE(index, 0) << recorder->screens.back();
    EXPECT_STREQ(c.GetLogDrives()[index].GetName(), "PD_A002");
    ASSERT_NE(entry.drive, nullptr);
    EXPECT_EQ(entry.drive->GetNumber(), 0) << "the entry is found again after the rescan";
}

}  // namespace
