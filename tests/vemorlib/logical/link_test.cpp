// Mirrors made by linking logical drives, names, removal, and the drive
// information's chain fields in both answer layouts.
#include <rqdx/le_bytes.h>
#include <rqdx/records/drive_chain.h>

#include <cstring>

#include "logical_fixture.h"
#include "presets/builders.h"

namespace {

using logical::Request;

// Log(n) and LogIndex(n) take the number of a logical drive, which need not be its position in the
// controller's list.
class Link : public logical::Test {};

TEST_F(Link, LinkingMakesAMirrorNamedLikeItsFirstDrive) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 2, 0, 0);
    logical::AddDiskDrive(world, 4, 1, 0);
    world.controllers[0].logicalDrives[0].name = "FIRST";
    logical::Install(world);
    Load();
    CLogDrive& first = Log(2);
    // Components are added by index, not by drive number. Nothing is sent until LinkComponents,
    // which works on the pending list.
    first.AddComponent(LogIndex(4));
    ASSERT_TRUE(first.LinkComponents(false)) << std::hex << first.GetError();
    // The host drive of the component is released first, so drive 4 is no longer offered to the
    // host when it becomes part of the mirror. The first drive keeps its host drive, as the
    // released list below shows.
    const std::vector<Request> expected = {{0x10010004, 4}, {0x10, 4}, {0x08, 2}, {0x03, 0xFFFF}};
    EXPECT_EQ(logical::TakeConfigRequests(), expected);

    rqdxemu::World w = logical::Current();
    rqdxemu::Controller& wc = w.controllers[0];
    const rqdxemu::MirrorDrive* m = rqdxemu::findMirrorDrive(wc, 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->components, (std::vector<std::uint16_t>{2, 4}));
    EXPECT_EQ(m->name, "FIRST");
    EXPECT_EQ(m->state, rqdxemu::MirrorState::build);
    EXPECT_EQ(wc.driveRequests.released, (std::vector<std::uint16_t>{4}));

    // The drive information walks the mirror as a chain from its first drive.
    ASSERT_TRUE(first.RefreshInfo());
    // Only the first drive reports the number of members. The last one has no successor and
    // answers 0, so a caller has to start at the first drive to learn the size of the mirror.
    EXPECT_EQ(first.GetSuccessor(), 4);
    EXPECT_EQ(first.GetMirrorMemberCount(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(first.GetInfo()), "FIRST");
    ASSERT_TRUE(Log(4).RefreshInfo());
    EXPECT_EQ(Log(4).GetSuccessor(), rqdx::drivechain::kNoSuccessor);
    EXPECT_EQ(Log(4).GetMirrorMemberCount(), 0u);
}

TEST_F(Link, BeforeMinor19NoHostDriveIsReleased) {
    rqdxemu::World world = logical::MakeWorld(18);
    logical::AddDiskDrive(world, 0, 0, 0);
    logical::AddDiskDrive(world, 1, 0, 1);
    logical::Install(world);
    Load();
    Log(0).AddComponent(LogIndex(1));
    ASSERT_TRUE(Log(0).LinkComponents(false));
    // The same sequence as for newer firmware, but without the leading release request.
    const std::vector<Request> expected = {{0x10, 1}, {0x08, 0}, {0x03, 0xFFFF}};
    EXPECT_EQ(logical::TakeConfigRequests(), expected);
}

TEST_F(Link, AComponentSmallerThanTheMirrorIsRefused) {
    rqdxemu::World world = logical::MakeWorld();
    // Drive 1 lies on the smaller disk and cannot hold a full copy of drive 0. The refusal has to
    // leave no half-made mirror behind.
    world.controllers[0].channels[1].devices[3].capacity = logical::kSmallDisk;
    logical::AddDiskDrive(world, 0, 0, 0);
    logical::AddDiskDrive(world, 1, 1, 3);
    logical::Install(world);
    Load();
    Log(0).AddComponent(LogIndex(1));
    EXPECT_FALSE(Log(0).LinkComponents(false));
    EXPECT_EQ(Log(0).GetError(), 0x0100FFFCu);
    EXPECT_TRUE(logical::Current().controllers[0].mirrorDrives.empty());
}

TEST_F(Link, TheChainFieldsTravelInTheOldAnswerLayoutToo) {
    rqdxemu::World world = logical::MakeWorld();
    // Parameter version 262: the older drive-information layout.
    world.controllers[0].firmware.parameterHigh = 0;
    world.controllers[0].firmware.level = 262;
    for (std::uint16_t n = 0; n < 3; ++n) logical::AddDiskDrive(world, n, 0, static_cast<std::uint8_t>(n));
    // The successor skips the missing member and names drive 2, but the count still includes it
    // and stays 3. Walking the successors can therefore find fewer drives than the count says.
    logical::AddMirror(world, {0, 7, 2});  // 7 is missing
    logical::Install(world);
    CLogDrive first(0, 0, 0, 0, 0, nullptr, 1);
    ASSERT_EQ(first.GetError(), 0u);
    EXPECT_EQ(first.GetSuccessor(), 2);
    EXPECT_EQ(first.GetMirrorMemberCount(), 3u);
}

TEST_F(Link, RenameAndRemove) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 3, 0, 2);
    rqdxemu::preset::addHostDrive(world.controllers[0], 3);
    logical::Install(world);
    Load();
    CLogDrive& ld = Log(3);
    // Nine characters are refused before anything is sent, which the empty request list shows. The
    // name DATA is then accepted and reaches both the object and the firmware.
    EXPECT_FALSE(ld.SetName("NINECHARS"));
    EXPECT_EQ(ld.GetError(), vemorErrInvalidParameter);
    EXPECT_TRUE(logical::TakeConfigRequests().empty());
    ASSERT_TRUE(ld.SetName("DATA"));
    EXPECT_STREQ(ld.GetName(), "DATA");
    EXPECT_EQ(logical::Current().controllers[0].logicalDrives[0].name, "DATA");

    ASSERT_TRUE(ld.Remove(false));
    // The requests of the renaming and of the removal are taken together, as nothing empties the
    // list between them. The host drive is released before 0x0F is sent for the logical drive, and
    // at the end the disk has no owner again.
    const std::vector<Request> expected = {{0x8000000F, 3}, {0x03, 0xFFFF}, {0x10010004, 3}, {0x0F, 3}, {0x03, 0xFFFF}};
    EXPECT_EQ(logical::TakeConfigRequests(), expected);
    const rqdxemu::World w = logical::Current();
    EXPECT_TRUE(w.controllers[0].logicalDrives.empty());
    EXPECT_TRUE(w.controllers[0].hostDrives.empty());
    EXPECT_EQ(w.controllers[0].channels[0].devices[2].owner, rqdxemu::kNoDrive);
}

TEST_F(Link, TextsFollowTheDriveInformation) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 1, 0, 0);
    world.controllers[0].logicalDrives[0].readOnly = true;
    world.controllers[0].logicalDrives[0].removable = true;
    logical::AddDiskDrive(world, 2, 0, 1);
    world.controllers[0].logicalDrives[1].state = rqdxemu::LogicalState::fault;
    world.controllers[0].logicalDrives[1].hotFix = true;
    logical::Install(world);
    CLogDrive a(0, 1, 0, 0, 0, nullptr, 1);
    EXPECT_STREQ(a.GetTypeText(), "Disk");
    EXPECT_STREQ(a.GetStateText(), "ready");
    // The text is RO or RW, a space, and then RM for a removable drive. The space stays when
    // nothing follows, which is why the second drive gives RW with a blank at the end.
    EXPECT_STREQ(a.GetAccessText(), "RO RM");
    CLogDrive b(0, 2, 0, 0, 0, nullptr, 1);
    EXPECT_STREQ(b.GetStateText(), "fault");
    EXPECT_STREQ(b.GetAccessText(), "RW ");
    EXPECT_TRUE(b.IsPoolHotFix());
    // Without reading, the object stands for a missing drive; the array-list bytes are kept.
    CLogDrive missing(0, 32773, 0, 0x44330000, 0x55, nullptr, 0);
    EXPECT_STREQ(missing.GetTypeText(), "???");
    EXPECT_STREQ(missing.GetStateText(), "missing");
    EXPECT_STREQ(missing.GetAccessText(), "");
    EXPECT_EQ(missing.GetKind(), LogDriveKind::kMissing);
    EXPECT_EQ(missing.GetDisplayNumber(), 260);
    // Bytes 6 and 7 are the upper half of the 32-bit argument 0x44330000: bits 16 to 23 give 0x33
    // and bits 24 to 31 give 0x44. Byte 8 is passed on its own.
    EXPECT_EQ(missing.GetArrayEntryByte6(), 0x33u);
    EXPECT_EQ(missing.GetArrayEntryByte7(), 0x44u);
    EXPECT_EQ(missing.GetArrayEntryByte8(), 0x55u);
}

TEST_F(Link, ACopyOwnsItsLists) {
    CLogDrive a(0, 1, 0, 0, 0, nullptr, 0);
    a.AddComponent(4);
    a.GetDisks().SetSize(1);
    a.GetDisks()[0] = 9;
    CLogDrive b(a);
    // Both lists of the original are changed after the copy was made. The copy must still hold
    // component 4 and disk 9, which fails if either list is shared.
    a.RemoveComponent(0);
    a.GetDisks()[0] = 1;
    ASSERT_EQ(b.GetPending().Count(), 1);
    EXPECT_EQ(b.GetPending()[0], 4);
    EXPECT_EQ(b.GetDisks()[0], 9);
}

}  // namespace
