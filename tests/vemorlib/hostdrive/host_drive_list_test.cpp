// Host-drive list operations against the emulated controller, on a narrow
// controller (firmware 2.32) and a wide one (2.42): what the controller
// holds afterwards, read back through the access library.
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulated_driver.h"
#include "ops/ops.h"
#include "presets/builders.h"

namespace {

namespace hl = rqdx::hostdrivelist;

// Sectors left free in front of each host drive. Splitting spends one such gap, and merging two
// neighbours turns the gap between them into usable space.
constexpr std::uint64_t kGap = 64;

// One list entry decoded for comparison. The defaulted operator compares all fields, so a test
// that expects one change also checks that nothing else moved.
struct Listed {
    int number;
    std::uint64_t start;
    std::uint64_t sectors;
    std::string name;
    int attributes;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Listed; without it a failure would not show readable entries.
void PrintTo(const Listed& l, std::ostream* os) {
    *os << "{" << l.number << ", " << l.start << ", " << l.sectors << ", \"" << l.name << "\", " << l.attributes << "}";
}

// The world: drive 0 (a disk) carries host drives 0 and 7, and n further
// one-cylinder host drives when a test needs a full list.
rqdxemu::World WorldWith(const char* preset, int further = 0) {
    rqdxemu::World w = emulated::Preset(preset);
    rqdxemu::Controller& c = w.controllers[0];
    c.hostDrives.clear();
    // The host drives below refer to drive 0, so it is added when the preset does not bring one.
    if (!rqdxemu::findLogicalDrive(c, 0)) rqdxemu::preset::addDiskDrive(c, 0, {0, 0, 0});
    auto add = [&](std::uint16_t number, std::uint64_t start, std::uint64_t sectors, const char* name) {
        rqdxemu::HostDrive h;
        h.number = number;
        h.drive = 0;
        h.start = start;
        h.capacity = sectors;
        h.name = name;
        c.hostDrives.push_back(h);
    };
    add(0, kGap, 1000, "FIRST");
    add(7, kGap + 1000 + kGap, 2000, "SECOND");
    // The first free start after both drives and their gaps: 64 + 1000 + 64 + 2000 + 64 = 3192.
    // Each further drive takes 10 sectors and a gap, so the next start is 3266.
    std::uint64_t next = kGap + 1000 + kGap + 2000 + kGap;
    for (int i = 0; i < further; ++i, next += 10 + kGap) add(static_cast<std::uint16_t>(100 + i), next, 10, "MORE");
    return w;
}

// The parameter names the preset, so each test runs on the narrow and the wide controller. Tests
// change the list through CHostDrive and read it back through krxGetHostDrives, independent of
// what the objects remember.
class HostDriveListTest : public emulated::Test, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        emulated::Test::SetUp();
        // The world must be in place before Scan looks for controllers, and further_ must have its
        // value by now.
        emulated::Install(WorldWith(GetParam(), further_));
        CMachine& m = Scan();
        ASSERT_GT(m.GetControllers().Count(), 0);
        controller_ = &m.GetControllers()[0];
        handle_ = static_cast<std::uint16_t>(controller_->GetNumber());
        // Free numbers as a rescan would leave them; a new host drive takes
        // the first of the highest run.
        auto& builders = controller_->GetLogDriveBuilders();
        ASSERT_TRUE(builders.SetSize(3));
        const int free[] = {9, 10, 11};
        for (int i = 0; i < 3; ++i) builders[i] = CLogDriveBuilder(handle_, free[i], controller_);
    }

    // The count field goes in as the number of entries the buffer holds, 100, and comes back as
    // the number present. Entries are decoded in the wide layout for both presets.
    std::vector<Listed> List() {
        std::vector<std::uint8_t> b(hl::listSize(100, hl::wide::kEntrySize));
        le::put32(b.data(), hl::kCount, 100);
        le::put32(b.data(), hl::kEntryOffset, hl::kEntries);
        EXPECT_EQ(krxGetHostDrives(handle_, 0, b.data(), static_cast<std::uint16_t>(b.size())), krxSuccess);
        std::vector<Listed> out;
        for (std::uint32_t i = 0; i < le::get32(b.data(), hl::kCount); ++i) {
            const std::uint8_t* e = b.data() + hl::entryAt(i, hl::wide::kEntrySize);
            // A name may fill all 8 bytes without a terminator, so its length is bounded instead
            // of relying on a null.
            out.push_back({e[hl::wide::kNumber], le::get64(e, hl::wide::kStart), le::get64(e, hl::wide::kSectors),
                           std::string(reinterpret_cast<const char*>(e), le::textLength(e, 0, 8)),
                           e[hl::wide::kAttributes]});
        }
        return out;
    }

    // The host drive of this number as the rescan would make it.
    CHostDrive Drive(int number) {
        std::vector<std::uint8_t> b(hl::listSize(100, hl::wide::kEntrySize));
        le::put32(b.data(), hl::kCount, 100);
        EXPECT_EQ(krxGetHostDrives(handle_, 0, b.data(), static_cast<std::uint16_t>(b.size())), krxSuccess);
        for (std::uint32_t i = 0; i < le::get32(b.data(), hl::kCount); ++i) {
            const std::uint8_t* e = b.data() + hl::entryAt(i, hl::wide::kEntrySize);
            if (e[hl::wide::kNumber] == number) {
                CHostDrive h(handle_, e, {100, 16, 63}, HostDriveCluster{}, kHostOnLogical, controller_);
                // The worlds here put all host drives on logical drive 0. Swap refuses to work
                // without this index.
                h.SetLdIndex(0);
                return h;
            }
        }
        // ADD_FAILURE does not end the test, so the caller still gets a default drive back.
        ADD_FAILURE() << "no host drive " << number;
        return CHostDrive();
    }

    // Borrowed from the scanned machine's controller list, not owned.
    CController* controller_ = nullptr;
    std::uint16_t handle_ = 0;
    int further_ = 0;
};

// Keep these above kOperations, which copies them: Listed holds a std::string, so they are
// initialized at run time, in order of definition.
const Listed kFirst{0, kGap, 1000, "FIRST", 0};
const Listed kSecond{7, kGap + 1000 + kGap, 2000, "SECOND", 0};

// Position counts from 0 in order on the disk and is not the host drive number: number 7 sits at
// position 1.
TEST_P(HostDriveListTest, PlaceAmongSiblings) {
    EXPECT_EQ(Drive(0).GetPosition(), 0u);
    EXPECT_EQ(Drive(7).GetPosition(), 1u);
    EXPECT_EQ(Drive(7).GetHostDriveCount(), 2u);
    EXPECT_TRUE(Drive(7).IsShared());
}

// One table row: run acts on the host drive numbered drive, and after is the complete list
// expected then. The lambdas must not capture, since run is a plain function pointer; error is
// looked at for refused operations only.
struct Operation {
    const char* what;
    int drive;
    bool (*run)(CHostDrive&);
    bool succeeds;
    std::uint32_t error;
    std::vector<Listed> after;
};

class HostDriveOperationTest : public HostDriveListTest {};

// Splitting drive 0 at 400 puts the new one at 64 + 400 + 64 = 528 with 1000 - 400 - 64 = 536
// sectors. At 936 nothing would remain after the gap, so that is refused. With the last argument
// true, drive 7 keeps its size and the new drive goes behind it, at 1128 + 2000 + 64 = 3192.
// Merging gives 1000 + 64 + 2000 = 3064 sectors from either side.
const Operation kOperations[] = {
    {"rename", 0, [](CHostDrive& h) { return h.SetName("DATA", false); }, true, 0,
     {{0, kGap, 1000, "DATA", 0}, kSecond}},
    {"rename to eight characters", 7, [](CHostDrive& h) { return h.SetName("ABCDEFGH", false); }, true, 0,
     {kFirst, {7, kSecond.start, 2000, "ABCDEFGH", 0}}},
    {"rename to nine characters", 0, [](CHostDrive& h) { return h.SetName("ABCDEFGHI", false); }, false,
     vemorErrInvalidParameter, {kFirst, kSecond}},
    {"resize", 7, [](CHostDrive& h) { return h.SetSize(1500, false); }, true, 0,
     {kFirst, {7, kSecond.start, 1500, "SECOND", 0}}},
    {"split", 0, [](CHostDrive& h) { return h.SplitOff(400, false, true, false); }, true, 0,
     {{0, kGap, 400, "FIRST", 0}, {9, kGap + 400 + kGap, 1000 - 400 - kGap, "FIRST", 0}, kSecond}},
    {"split beyond the size", 0, [](CHostDrive& h) { return h.SplitOff(1000 - kGap, false, true, false); }, false,
     vemorErrInvalidParameter, {kFirst, kSecond}},
    {"split off free space", 7, [](CHostDrive& h) { return h.SplitOff(500, false, true, true); }, true, 0,
     {kFirst, kSecond, {9, kSecond.start + 2000 + kGap, 500, "SECOND", 0}}},
    {"split off more than the drive", 7,
     [](CHostDrive& h) { return h.SplitOff(std::uint64_t{1} << 40, false, true, true); }, false,
     vemorErrNoFreeSpace, {kFirst, kSecond}},
    {"merge with the next", 0, [](CHostDrive& h) { return h.Merge(false); }, true, 0,
     {{0, kGap, 1000 + kGap + 2000, "FIRST", 0}}},
    {"merge into the previous", 7, [](CHostDrive& h) { return h.Merge(false); }, true, 0,
     {{0, kGap, 1000 + kGap + 2000, "FIRST", 0}}},
    {"write protect", 7, [](CHostDrive& h) { return h.SetWriteProtected(true, false); }, true, 0,
     {kFirst, {7, kSecond.start, 2000, "SECOND", hl::kWriteProtected}}},
    {"write-back cache off", 0, [](CHostDrive& h) { return h.SetWriteBackCache(false, false); }, true, 0,
     {{0, kGap, 1000, "FIRST", hl::kWriteBackCacheOff}, kSecond}},
    {"transaction tracking off", 0, [](CHostDrive& h) { return h.SetTransactionTracking(false, false); }, true, 0,
     {{0, kGap, 1000, "FIRST", hl::kTransactionTrackingOff}, kSecond}},
};

TEST_P(HostDriveOperationTest, ChangesTheControllersList) {
    for (const Operation& op : kOperations) {
        // Each row starts from a fresh list. The controller object and its free numbers from SetUp
        // stay in use, which is why both successful splits expect number 9.
        emulated::Install(WorldWith(GetParam()));
        CHostDrive h = Drive(op.drive);
        EXPECT_EQ(op.run(h), op.succeeds) << op.what << std::hex << " error 0x" << h.GetError();
        if (!op.succeeds) {
            EXPECT_EQ(h.GetError(), op.error) << op.what;
        }
        // Compared after refusals as well: a refused operation must leave the list as it was.
        EXPECT_EQ(List(), op.after) << op.what;
    }
}

// The swap releases the drives it touches first (0x10010004), which the
// emulated drive model serves.
TEST_P(HostDriveOperationTest, SwapWithAFreeNumberRenumbersTheHostDrive) {
    if (!rqdxemu::findOp(0x10010004)) GTEST_SKIP() << "the emulated controller does not serve the host-drive release yet";
    CHostDrive h = Drive(7);
    ASSERT_TRUE(h.Swap(9, false)) << std::hex << h.GetError();
    // Start, size and name stay where they are; the number alone changes from 7 to 9.
    EXPECT_EQ(List(), (std::vector<Listed>{kFirst, {9, kSecond.start, 2000, "SECOND", 0}}));
}

TEST_P(HostDriveOperationTest, SwapWithoutDriveUnderneathIsRefused) {
    CHostDrive h = Drive(7);
    // Takes back the index that Drive sets.
    h.SetLdIndex(-1);
    EXPECT_FALSE(h.Swap(9, false));
    EXPECT_EQ(List(), (std::vector<Listed>{kFirst, kSecond}));
}

TEST_P(HostDriveOperationTest, WriteBackCacheOnClearsTheBit) {
    CHostDrive h = Drive(0);
    // The bit means cache off, so it has to be set first for the second call to have something to
    // clear.
    ASSERT_TRUE(h.SetWriteBackCache(false, false));
    ASSERT_TRUE(h.SetWriteBackCache(true, false));
    EXPECT_EQ(List()[0].attributes, 0);
}

TEST_P(HostDriveOperationTest, ClusterTypeTravelsInTheHeader) {
    CHostDrive h = Drive(0);
    ASSERT_TRUE(h.SetClusterType(hl::kClusterPrivate, false));
    std::vector<std::uint8_t> b(hl::listSize(100, hl::wide::kEntrySize));
    le::put32(b.data(), hl::kCount, 100);
    ASSERT_EQ(krxGetHostDrives(handle_, 0, b.data(), static_cast<std::uint16_t>(b.size())), krxSuccess);
    EXPECT_EQ(b[hl::kClusterType], hl::kClusterPrivate);
    ASSERT_TRUE(h.SetClusterType(hl::kClusterDrive, false));
    // The controller's cluster test asks whether the drive's disks sit on
    // cluster channels only.
    std::uint32_t cluster = 7;
    EXPECT_TRUE(h.IsClusterDrive(&cluster));
    EXPECT_EQ(cluster, 0u) << "no cluster channel";
    // The channels change in the running world without a new scan, and the same object must then
    // answer 1, so the answer cannot come from an earlier reply.
    emulated::Change([](rqdxemu::World& w) {
        for (rqdxemu::Controller& c : w.controllers) rqdxemu::preset::setClusterChannels(c, 0xFF);
    });
    EXPECT_TRUE(h.IsClusterDrive(&cluster));
    EXPECT_EQ(cluster, 1u);
}

TEST_P(HostDriveOperationTest, SplitWithoutFreeNumberIsRefused) {
    // Removes the free numbers SetUp provided. The same split succeeds in the table above, so the
    // lack of a number is the sole reason for the refusal.
    controller_->GetLogDriveBuilders().SetSize(0);
    CHostDrive h = Drive(0);
    EXPECT_FALSE(h.SplitOff(400, false, true, false));
    EXPECT_EQ(h.GetError(), vemorErrNoFreeSpace);
    EXPECT_EQ(List(), (std::vector<Listed>{kFirst, kSecond}));
}

TEST_P(HostDriveOperationTest, DeleteRemovesTheHostDrive) {
    CHostDrive h = Drive(7);
    // The commit that follows belongs to the drive model; where it is not served the deletion still happened.
    h.Delete(false);
    EXPECT_EQ(List(), (std::vector<Listed>{kFirst}));
}

TEST_P(HostDriveOperationTest, MergeWithoutNeighbourIsRefused) {
    CHostDrive h = Drive(7);
    ASSERT_TRUE(h.SetSize(1500, false));
    CHostDrive first = Drive(0);
    // Shrinking drive 0 to 900 makes it end at 964 while drive 7 starts at 1128. The space between
    // is now 164 sectors instead of one gap of 64, so the two no longer count as neighbours.
    ASSERT_TRUE(first.SetSize(900, false));
    EXPECT_FALSE(first.Merge(false));
    EXPECT_EQ(first.GetError(), vemorErrNotSupported);
}

// A derived fixture is a suite of its own and does not run the tests of its base, so each of the
// suites needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Forms, HostDriveOperationTest, ::testing::Values("default", "wide"));
INSTANTIATE_TEST_SUITE_P(Forms, HostDriveListTest, ::testing::Values("default", "wide"));

class FullListTest : public HostDriveListTest {
protected:
    // Set in the constructor because SetUp already builds the world from it. With drives 0 and 7
    // this makes 100 entries, numbered up to 197 and so still within the one-byte number.
    FullListTest() { further_ = 98; }
};

TEST_P(FullListTest, SplitOfAFullListIsRefused) {
    // Makes sure the list really is full, since the refusal below depends on it.
    ASSERT_EQ(List().size(), 100u);
    CHostDrive h = Drive(0);
    EXPECT_FALSE(h.SplitOff(400, false, true, false));
    // Free numbers 9 to 11 are available and the size is valid, so the error must name the missing
    // list entry and not missing space.
    EXPECT_EQ(h.GetError(), vemorErrNoPartitionEntry);
    EXPECT_EQ(List().size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Forms, FullListTest, ::testing::Values("default", "wide"));

}  // namespace
