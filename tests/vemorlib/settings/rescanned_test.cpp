// Hot plug, the hot-fix pool and the LED test over lists the rescan filled:
// the host drives a hot-plug preparation quiets and the channels it names,
// the driver told on and off, the replacement of a failed member with the
// disk format its drive needs, the pool list cut at 35 entries, and the LED
// test on the first channel whose fault bus is both present and on.
#include "settings_fixture.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>

#include <string>

#include "driver/trace.h"
#include "model/changes.h"
#include "presets/builders.h"

namespace {

using rqdxemu::World;
namespace fb = rqdx::settings::faultbus;

constexpr int kA = 0;
constexpr int kB = 1;
constexpr int kFreeTarget = 9;

// Channel A: the RAID-5 array of drives 0-2 (host drive 0) on disks 0-2
// and free disks 3-5; channel B: the mirror of drives 3 and 4 (host drive
// 3) on disks 0 and 1, and free disks 2 and 3.
World ArrayWorld(std::uint8_t minor = 32) {
    using namespace rqdxemu::preset;
    rqdxemu::Controller c = makeController("RX-HOTPLUG", 0x00A5A501, {2, minor, 1, 0x10}, 64);
    addChannel(c, rqdxemu::kChannelScsi, 12);
    addChannel(c, rqdxemu::kChannelScsi, 12);
    for (std::uint8_t t = 0; t < 6; ++t) addDevice(c, kA, makeDisk(t, "KESTREL", "KS3607LW", 8000000, "A" + std::to_string(t)));
    for (std::uint8_t t = 0; t < 4; ++t) addDevice(c, kB, makeDisk(t, "TALLIS", "TL7300UW", 8000000, "B" + std::to_string(t)));
    for (std::uint8_t n = 0; n < 3; ++n) addDiskDrive(c, n, {kA, n, 0});
    addArray(c, 5, {0, 1, 2});
    addHostDrive(c, 0);
    addDiskDrive(c, 3, {kB, 0, 0});
    addDiskDrive(c, 4, {kB, 1, 0});
    addMirror(c, {3, 4});
    addHostDrive(c, 3);
    World w = worldOf({c});
    w.clock.mode = rqdxemu::ClockMode::manual;
    w.clock.manualNow = 1000000;
    return w;
}

class Rescanned : public settings::Test {
protected:
    CController ReadAndRescan(const World& w) {
        CController c = Read(w);
        EXPECT_TRUE(c.Rescan()) << std::hex << c.GetError();
        emulated::TakeTrace();
        return c;
    }
};

TEST_F(Rescanned, PreparationQuietsTheTopDrivesOfTheChannelAndOfTheDrive) {
    CController c = ReadAndRescan(ArrayWorld());
    const int member0 = c.FindLogDrive(0);
    const int member1 = c.FindLogDrive(1);
    ASSERT_GE(member0, 0);
    struct Row {
        int channel, logIndex;
        bool exclude;
        std::vector<std::uint16_t> hostDrives, channels;
        std::vector<std::uint32_t> flags;
    };
    const Row rows[] = {
        {kA, -1, false, {0}, {kA}, {1}},
        {kB, -1, false, {3}, {kB}, {1}},
        // The drive's own host drives and channels join, after the channel's.
        {kB, member0, false, {3, 0}, {kB, kA}, {1, 0}},
        {kB, member0, true, {3}, {kB}, {1}},
        {kA, member1, false, {0}, {kA}, {1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.channel << "/" << r.logIndex << "/" << r.exclude);
        ASSERT_TRUE(c.PrepareHotPlug(r.channel, r.logIndex, r.exclude)) << std::hex << c.GetError();
        const ControllerHotPlug& area = c.GetHotPlugArea();
        EXPECT_EQ(std::vector<std::uint16_t>(area.hostDrives, area.hostDrives + area.hostDriveCount), r.hostDrives);
        EXPECT_EQ(std::vector<std::uint16_t>(area.channels, area.channels + area.channelCount), r.channels);
        EXPECT_EQ(std::vector<std::uint32_t>(area.channelFlags, area.channelFlags + area.channelCount), r.flags);
    }
}

TEST_F(Rescanned, TheDriverIsToldOnAtTheBeginAndOffAtTheEnd) {
    CController c = ReadAndRescan(ArrayWorld());
    ASSERT_TRUE(c.BeginHotPlug(kB, c.FindLogDrive(0), false, true)) << std::hex << c.GetError();
    {
        const rqdxemu::DriverHotPlug d = settings::Current().controllers[0].driverHotPlug;
        EXPECT_EQ(d.hostDrives, (std::vector<std::uint16_t>{3, 0}));
        EXPECT_EQ(d.channels, (std::vector<std::uint16_t>{kB, kA}));
        EXPECT_EQ(d.listOn, 1u);
        EXPECT_EQ(d.entryOn, 2u);
        EXPECT_EQ(d.listOff + d.entryOff, 0u);
    }
    EXPECT_TRUE(c.EndHotPlug());
    const rqdxemu::DriverHotPlug d = settings::Current().controllers[0].driverHotPlug;
    EXPECT_TRUE(d.hostDrives.empty());
    EXPECT_TRUE(d.channels.empty());
    EXPECT_EQ(d.listOff, 1u);
    EXPECT_EQ(d.entryOff, 2u);
    EXPECT_FALSE(c.IsHotPlugPrepared());
}

// A disk for the failed second member of the array, plugged at a free target.
World WithFailedMember(std::uint8_t minor, bool oldFormatMember) {
    World w = ArrayWorld(minor);
    if (oldFormatMember) w.controllers[0].channels[kA].devices[0].oldFormat = true;
    EXPECT_EQ(rqdxemu::failDisk(w, 0, rqdxemu::DeviceRef{kA, 1, 0}, w.clock.manualNow), "");
    return w;
}

TEST_F(Rescanned, CheckAndReplaceUsesTheFormatOfTheDrive) {
    struct Row {
        std::uint8_t minor;
        bool oldMember;
        bool oldFormat;  // the replacement is written in the older format
    };
    const Row rows[] = {{33, true, true}, {33, false, false}, {32, true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "minor " << int(r.minor) << " old member " << r.oldMember);
        CController c = ReadAndRescan(WithFailedMember(r.minor, r.oldMember));
        const int member = c.FindLogDrive(1);
        ASSERT_GE(member, 0);
        ASSERT_TRUE(c.HotPlugAddDisk(kA, kFreeTarget, member, false, true)) << std::hex << c.GetError();
        settings::Plug(kA, kFreeTarget, 8000000);
        int target = kFreeTarget;
        ASSERT_TRUE(c.HotPlugCheckAndReplace(kA, &target, member, true)) << std::hex << c.GetError();
        EXPECT_EQ(target, kFreeTarget);

        const World now = settings::Current();
        const rqdxemu::Controller& mc = now.controllers[0];
        const rqdxemu::PhysicalDevice* disk = rqdxemu::findDevice(mc, {kA, kFreeTarget, 0});
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->owner, 1);
        EXPECT_EQ(disk->oldFormat, r.oldFormat);
        EXPECT_EQ(mc.hotPlug.phase, rqdxemu::kHotPlugIdle);
        EXPECT_TRUE(mc.driverHotPlug.hostDrives.empty());
        EXPECT_EQ(mc.driverHotPlug.listOff, mc.driverHotPlug.listOn);
        // The lists were read again: the new disk is there and drive 1 names it.
        const int index = c.FindPhysDrive(kA, kFreeTarget, 0);
        ASSERT_GE(index, 0);
        EXPECT_EQ(c.GetPhysDrives()[index].GetLogDriveLink(), c.FindLogDrive(1));
    }
}

TEST_F(Rescanned, ReplaceWithoutRescanLeavesTheListsAndEndsHotPlug) {
    CController c = ReadAndRescan(WithFailedMember(32, false));
    const int member = c.FindLogDrive(1);
    ASSERT_TRUE(c.HotPlugAddDisk(kA, kFreeTarget, member, false, false)) << std::hex << c.GetError();
    settings::Plug(kA, kFreeTarget, 8000000);
    const int devices = c.GetPhysDrives().Count();
    emulated::TakeTrace();
    ASSERT_TRUE(c.HotPlugReplace(kA, kFreeTarget, member, false)) << std::hex << c.GetError();
    EXPECT_EQ(settings::StepsAmong({"op:23", "op:10000004", "op:21"}),
              (std::vector<std::string>{"op:10000004", "op:21"}));
    EXPECT_EQ(c.GetPhysDrives().Count(), devices);
    EXPECT_EQ(c.FindPhysDrive(kA, kFreeTarget, 0), -1);
    const World now = settings::Current();
    EXPECT_EQ(rqdxemu::findLogicalDrive(now.controllers[0], 1)->state, rqdxemu::LogicalState::ready);
    EXPECT_EQ(now.controllers[0].hotPlug.phase, rqdxemu::kHotPlugIdle);
}

TEST_F(Rescanned, ARefusedReplaceKeepsItsWordAndEndsHotPlug) {
    // Drive 3's disk is well: there is nothing to replace.
    CController c = ReadAndRescan(ArrayWorld());
    const int healthy = c.FindLogDrive(3);
    ASSERT_TRUE(c.HotPlugAddDisk(kA, kFreeTarget, healthy, false, true)) << std::hex << c.GetError();
    settings::Plug(kA, kFreeTarget, 8000000);
    int target = kFreeTarget;
    EXPECT_FALSE(c.HotPlugCheckAndReplace(kA, &target, healthy, false));
    EXPECT_EQ(c.GetError(), 0x0100FFFAu);
    const World now = settings::Current();
    EXPECT_EQ(now.controllers[0].hotPlug.phase, rqdxemu::kHotPlugIdle);
    EXPECT_TRUE(now.controllers[0].driverHotPlug.hostDrives.empty());
}

// Hot-fix pool drives 0 to count - 1, one disk each, on three channels.
World PoolWorld(std::uint16_t count) {
    using namespace rqdxemu::preset;
    rqdxemu::Controller c = makeController("RX-POOL", 0x00B0B001, {2, 32, 1, 0x10}, 64);
    std::uint16_t number = 0;
    for (std::uint8_t ch = 0; ch < 3; ++ch) {
        addChannel(c, rqdxemu::kChannelScsi, 12);
        for (std::uint8_t t = 0; t < 16; ++t) {
            if (t == 7) continue;
            addDevice(c, ch, makeDisk(t, "KESTREL", "KS1807LW", 4000000, "P" + std::to_string(ch * 16 + t)));
            if (number < count) {
                addDiskDrive(c, number, {ch, t, 0});
                c.logicalDrives.back().hotFix = true;
                ++number;
            }
        }
    }
    return worldOf({c});
}

std::vector<std::uint32_t> PoolListLengths() {
    std::vector<std::uint32_t> lengths;
    for (const std::string& line : emulated::TakeTrace()) {
        rqdxemu::TraceEntry e;
        if (rqdxemu::parseTraceLine(line, e) && e.ioctl == 0x4A00 && e.opcode == 0x61) lengths.push_back(e.length);
    }
    return lengths;
}

std::size_t PoolDrives() {
    std::size_t n = 0;
    const World w = settings::Current();
    for (const rqdxemu::LogicalDrive& d : w.controllers[0].logicalDrives) n += d.hotFix;
    return n;
}

TEST_F(Rescanned, ThePoolListStopsAt35Entries) {
    struct Row {
        std::uint16_t pool;
        std::uint32_t length;  // bytes of the list sent
        std::size_t left;      // pool drives the controller still has
    };
    // Fewer than 35 drives get the end entry; 35 and more fill the list without one.
    const Row rows[] = {{2, 24, 0}, {34, 280, 0}, {35, 280, 0}, {40, 280, 5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.pool);
        CController c = ReadAndRescan(PoolWorld(r.pool));
        ASSERT_TRUE(c.ClearHotFixPool(false)) << std::hex << c.GetError();
        EXPECT_EQ(PoolListLengths(), std::vector<std::uint32_t>{r.length});
        EXPECT_EQ(PoolDrives(), r.left);
    }
}

TEST_F(Rescanned, TheLedTestRunsOnTheFirstChannelWithItsFaultBusPresentAndOn) {
    World w = emulated::Preset("enclosures");
    std::uint8_t bus = 0xFF;
    for (const rqdxemu::Enclosure& e : w.controllers[0].enclosures)
        if (e.kind == rqdxemu::kEnclosureFaultBus) bus = e.channel;
    ASSERT_NE(bus, 0xFF);
    ASSERT_GT(bus, 0) << "a channel before the bus";
    ASSERT_FALSE(w.controllers[0].channels[0].faultBus);
    CController c = ReadAndRescan(w);
    // The switch is on for channel 0 too, which has no fault bus: it is passed over.
    std::uint8_t config[fb::kConfigSize] = {};
    le::put32(config, fb::kConfigEnable, 1);
    le::put32(config, fb::kConfigEnable + 4 * bus, 1);
    ASSERT_TRUE(c.SetFaultBusConfig(config)) << std::hex << c.GetError();
    const std::pair<int, std::uint16_t> modes[] = {{1, 4095}, {2, 273}, {5, 1365}};
    for (const auto& [mode, code] : modes) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(c.FaultBusLedTest(mode)) << std::hex << c.GetError();
        const rqdxemu::FaultBusTest t = settings::Current().controllers[0].faultBusTest;
        EXPECT_TRUE(t.on);
        EXPECT_EQ(t.channel, bus);
        EXPECT_EQ(t.code, code);
    }
    ASSERT_TRUE(c.FaultBusLedTest(0));
    EXPECT_FALSE(settings::Current().controllers[0].faultBusTest.on);
}

}  // namespace
