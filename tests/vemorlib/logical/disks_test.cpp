// The tests of a drive's disks: identify, the read test and the old format.
#include <algorithm>

#include "logical_fixture.h"

namespace {

using logical::Request;

// Log(n) needs a loaded controller, so the tests change the world and install it before they call
// Load.
class Disks : public logical::Test {};

TEST_F(Disks, IdentifyNamesEveryMemberDisk) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 0, 0, 1);
    logical::Install(world);
    Load();
    ASSERT_TRUE(Log(0).Identify()) << std::hex << Log(0).GetError();
    const rqdxemu::World w = logical::Current();
    // Target 1 is the drive's only member. Its mark must end 10 units after the world's clock,
    // while target 0, which belongs to no drive, must keep 0.
    EXPECT_EQ(w.controllers[0].channels[0].devices[1].identifyUntil, w.clock.manualNow + 10);
    EXPECT_EQ(w.controllers[0].channels[0].devices[0].identifyUntil, 0);
}

TEST_F(Disks, ADriveWithoutDisksIsSkippedWithoutARequest) {
    logical::Install(logical::MakeWorld());
    CController& c = Load();
    // Drive 12 does not exist in this world and the object is made without reading, so its disk
    // list is empty. Identify then has nothing to do, which counts as success.
    CLogDrive missing(0, 12, 0, 0, 0, &c, 0);
    EXPECT_TRUE(missing.Identify());
    EXPECT_EQ(missing.GetError(), 0u);
    EXPECT_TRUE(logical::TakeOpcodes().empty());
}

TEST_F(Disks, AFailingReadIsTheAnswerNotAnError) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 0, 1, 2);
    logical::Install(world);
    Load();
    EXPECT_TRUE(Log(0).CanReadDisks());
    // The fault is added after a read that worked, and it matches only the read opcode, so nothing
    // but the read test is affected. The refusal must come back as false with error 0, so a caller
    // has to look at the result and not at GetError.
    logical::Change([](rqdxemu::World& w) {
        rqdxemu::Fault f;
        f.ioctl = 0x4A00;
        f.matchOpcode = true;
        f.opcode = 0x20000027;
        f.status = 0xFFF0;
        w.faults.push_back(f);
    });
    EXPECT_FALSE(Log(0).CanReadDisks());
    EXPECT_EQ(Log(0).GetError(), 0u);
}

// A failed disk stays in its slot, but a drive on it no longer reads: the
// read test is how a patch tells the members it can still use.
TEST_F(Disks, ADriveOnAFailedDiskCannotBeRead) {
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "working");
        rqdxemu::World world = logical::MakeWorld();
        logical::AddDiskDrive(world, 0, 1, 2);
        if (failed) world.controllers[0].channels[1].devices[2].state = rqdxemu::DeviceState::failed;
        logical::Install(world);
        Load();
        // Drops the opcodes sent while loading, so the count below covers the read test alone.
        // Exactly one read is expected in both cases, which also means that a refused read is not
        // tried again.
        logical::TakeOpcodes();
        EXPECT_EQ(Log(0).CanReadDisks(), !failed);
        EXPECT_EQ(Log(0).GetError(), 0u);
        const std::vector<std::uint32_t> sent = logical::TakeOpcodes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x20000027u), 1) << "one read, answered or refused";
    }
}

TEST_F(Disks, OldFormatCountsFromFirmware2_33AndAlwaysBefore2_30) {
    struct Case {
        std::uint8_t minor;
        bool oldDisk;
        bool expected;
    };
    // The last case has no old disk and still expects true, because for that firmware the answer
    // does not depend on the disk. For minor 33 the disk's own flag decides.
    const Case cases[] = {{33, true, true}, {33, false, false}, {29, false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.minor));
        rqdxemu::World world = logical::MakeWorld(k.minor);
        world.controllers[0].channels[0].devices[0].oldFormat = k.oldDisk;
        logical::AddDiskDrive(world, 0, 0, 0);
        logical::Install(world);
        Load();
        EXPECT_EQ(Log(0).HasOldFormatMember(), k.expected);
    }
}

}  // namespace
