// New logical drives through the builder of a free number: the requests per
// firmware profile, and what the controller holds afterwards.
#include <rqdx/le_bytes.h>
#include <rqdx/records/drive_info.h>

#include "logical_fixture.h"

namespace {

using logical::Request;

// The tests share the Load and PhysIndex helpers of the fixture. Each test that talks to a
// controller installs its own world first, because Load works on the installed one.
class Builder : public logical::Test {};

// One creation: the firmware's minor version and the disks to use, then the drive and the exact
// sequence of requests expected from it.
struct CreateCase {
    const char* what;
    std::uint8_t minor;
    int type;
    int disks;  // on channel A, targets 0..disks-1
    rqdxemu::LogicalKind kind;
    std::uint64_t capacity;
    std::vector<Request> requests;
};

TEST_F(Builder, CreateSendsTheRequestsOfTheFirmwareAndMakesTheDrive) {
    using K = rqdxemu::LogicalKind;
    // The lists are compared in order, so an additional or moved request fails the test. The
    // request 0x10010003, which asks for the host drive, comes last, after 0x03, and is the only
    // difference between the two firmware versions.
    const std::vector<CreateCase> cases = {
        {"disk, 2.32", 32, LogDriveType::kDisk, 1, K::disk, logical::kDisk,
         {{0x0E, 0xFFFF}, {0x8000000F, 5}, {0x03, 0xFFFF}, {0x10010003, 5}}},
        {"chain, 2.32", 32, LogDriveType::kChain, 2, K::chain, 2 * logical::kDisk,
         {{0x0E, 0xFFFF}, {0x8000000F, 5}, {0x03, 0xFFFF}, {0x10010003, 5}}},
        {"raid-0, 2.32", 32, LogDriveType::kRaid0, 3, K::raid0, 3 * logical::kDisk,
         {{0x0E, 0xFFFF}, {0x8000000F, 5}, {0x03, 0xFFFF}, {0x10010003, 5}}},
        // Before minor version 19 nothing asks for the new drive's host drive:
        // the firmware makes it itself.
        {"disk, 2.18", 18, LogDriveType::kDisk, 1, K::disk, logical::kDisk,
         {{0x0E, 0xFFFF}, {0x8000000F, 5}, {0x03, 0xFFFF}}},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        logical::Install(logical::MakeWorld(c.minor));
        // The numbers 5 and 6 are the free ones, so the first builder stands for number 5, which
        // is the number in the requests and in the lookups below.
        CController& ctrl = Load({5, 6});
        CLogDriveBuilder& b = ctrl.GetLogDriveBuilders()[0];
        for (int t = 0; t < c.disks; ++t) b.AddPhysDrive(PhysIndex(0, t));
        ASSERT_TRUE(b.Create(c.type, false)) << std::hex << b.GetError();
        EXPECT_EQ(logical::TakeConfigRequests(), c.requests);

        rqdxemu::World w = logical::Current();
        rqdxemu::Controller& wc = w.controllers[0];
        const rqdxemu::LogicalDrive* ld = rqdxemu::findLogicalDrive(wc, 5);
        ASSERT_NE(ld, nullptr);
        EXPECT_EQ(ld->kind, c.kind);
        EXPECT_EQ(ld->capacity, c.capacity);
        EXPECT_EQ(ld->members.size(), static_cast<std::size_t>(c.disks));
        // The name comes from the first disk, here channel A and target 0. A drive on channel B,
        // target 2 is called PD_B002 further down.
        EXPECT_EQ(ld->name, "PD_A000");
        EXPECT_EQ(wc.driveRequests.commits, 1u);
        const rqdxemu::HostDrive* h = rqdxemu::findHostDrive(wc, 5);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->drive, 5);
        // Start and length together must reach exactly the end of the logical drive, so whatever
        // is kept free in front of the host drive is taken from its length.
        EXPECT_EQ(h->start + h->capacity, c.capacity);
    }
}

// The create type is the kind the drive information reports afterwards;
// the kind numbers of no drive type are refused.
TEST_F(Builder, TheCreateTypeIsTheDriveInformationsKind) {
    // Type 16 appears twice: with two disks it is made, with one it is refused, so the number of
    // disks matters as well as the type.
    const struct {
        int type;
        int disks;
        bool made;
    } cases[] = {{0, 1, true}, {16, 2, true}, {32, 2, true}, {1, 2, false}, {2, 2, false}, {48, 2, false},
                 {16, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        logical::Install(logical::MakeWorld());
        CController& ctrl = Load({5});
        CLogDriveBuilder& b = ctrl.GetLogDriveBuilders()[0];
        for (int t = 0; t < c.disks; ++t) b.AddPhysDrive(PhysIndex(0, t));
        EXPECT_EQ(b.SendCreate(c.type), c.made) << std::hex << b.GetError();
        // SendCreate talks to the firmware only, so the controller's list is read again before the
        // number is looked up. A negative index means that the drive does not exist, and the
        // information is read only when the drive was made.
        ASSERT_TRUE(ctrl.Rescan());
        const int index = ctrl.FindLogDrive(5);
        ASSERT_EQ(index >= 0, c.made);
        if (c.made) {
            EXPECT_EQ(le::get16(ctrl.GetLogDrives()[index].GetInfo(), rqdx::driveinfo::record::kKind), c.type);
        }
    }
}

TEST_F(Builder, CapacityCanBeLoweredButNotRaised) {
    logical::Install(logical::MakeWorld());
    CController& ctrl = Load({9});
    CLogDriveBuilder& b = ctrl.GetLogDriveBuilders()[0];
    b.AddPhysDrive(PhysIndex(1, 2));
    // Goes through the single steps instead of Create, because the capacity is changed between
    // making the drive and naming it. The refused value is one sector above the maximum, and after
    // that refusal the same new drive must still accept the lower one.
    ASSERT_TRUE(b.SendCreate(LogDriveType::kDisk));
    std::uint32_t maximum = 0, current = 0;
    ASSERT_TRUE(b.GetCapacity(&maximum, &current));
    EXPECT_EQ(maximum, logical::kDisk);
    EXPECT_EQ(current, logical::kDisk);
    EXPECT_FALSE(b.SetCapacity(logical::kDisk + 1));
    EXPECT_EQ(b.GetError(), 0x0100FFFCu);
    ASSERT_TRUE(b.SetCapacity(4000000));
    ASSERT_TRUE(b.NameNewDrive(false));
    const rqdxemu::World w = logical::Current();
    EXPECT_EQ(rqdxemu::findLogicalDrive(w.controllers[0], 9)->capacity, 4000000u);
    EXPECT_EQ(rqdxemu::findLogicalDrive(w.controllers[0], 9)->name, "PD_B002");
}

TEST_F(Builder, ADiskOfAnotherDriveIsRefusedAndNothingChanges) {
    rqdxemu::World world = logical::MakeWorld();
    logical::AddDiskDrive(world, 0, 0, 0);
    logical::Install(world);
    CController& ctrl = Load({5});
    CLogDriveBuilder& b = ctrl.GetLogDriveBuilders()[0];
    // The free disk is added first and the one owned by drive 0 second, so the refusal must cover
    // the whole request. Only the drive that existed before may be left afterwards.
    b.AddPhysDrive(PhysIndex(0, 1));
    b.AddPhysDrive(PhysIndex(0, 0));
    EXPECT_FALSE(b.Create(LogDriveType::kRaid0, false));
    EXPECT_EQ(b.GetError(), 0x0100FFFCu);
    EXPECT_EQ(logical::Current().controllers[0].logicalDrives.size(), 1u);
}

TEST_F(Builder, PendingDisksAreRemovedByPosition) {
    // Works without a controller, since the pending disks are kept in the builder alone. Adding
    // returns the position and removing returns the disk. Later disks move up: once 7 is gone, 8
    // is at position 0. A position outside the list gives -1 and sets the error.
    CLogDriveBuilder b(0, 3, nullptr);
    EXPECT_EQ(b.AddPhysDrive(7), 0);
    EXPECT_EQ(b.AddPhysDrive(8), 1);
    EXPECT_EQ(b.RemovePhysDrive(0), 7);
    ASSERT_EQ(b.GetDisks().Count(), 1);
    EXPECT_EQ(b.GetDisks()[0], 8);
    EXPECT_EQ(b.RemovePhysDrive(4), -1);
    EXPECT_EQ(b.GetError(), vemorErrInvalidParameter);
}

}  // namespace
