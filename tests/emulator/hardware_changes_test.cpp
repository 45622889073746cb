// Disks that fail or are plugged in, and the events they raise.
#include "model/changes.h"
#include "model/events.h"
#include "presets/presets.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

// The tests work on World values in memory, with no state file or device: they build a preset,
// fail or plug a disk, then check drive states and the event log. failDisk marks the device and
// carries the loss up through the logical, array, mirror and host drives above it. plugDisk only
// queues the disk, and applyArrivals later moves it into the channel. eventNumbers reduces the log
// to its numbers in order, so a comparison covers the sequence of events as well as their
// presence.
std::vector<std::uint16_t> eventNumbers(const World& w) {
    std::vector<std::uint16_t> numbers;
    for (const Event& e : w.eventLog.events) numbers.push_back(le::get16(e.data.bytes.data(), eventdata::kNumber));
    return numbers;
}

// The first loss takes the array to fail and the second to error, and only the second puts the
// host drive offline.
TEST(FailDisk, AnArraySurvivesItsFirstLostMemberButNotTheSecond) {
    World w = buildPreset("gate");
    ASSERT_EQ(failDisk(w, 0, {0, 1, 0}, 10), "");
    Controller& c = w.controllers[0];
    EXPECT_EQ(findDevice(c, {0, 1, 0})->state, DeviceState::failed);
    EXPECT_EQ(findLogicalDrive(c, 1)->state, LogicalState::fault);
    EXPECT_EQ(findArrayDrive(c, 0)->state, ArrayState::fail);
    EXPECT_EQ(eventNumbers(w), (std::vector<std::uint16_t>{kEventArrayMemberFailed, kEventArrayFailState}));
    const Event& lost = w.eventLog.events[0];
    // The member event packs 16-bit values, the array drive at offset 0 and the logical drive at
    // offset 2, while the offline event below holds one 32-bit value in the same place.
    EXPECT_EQ(le::get16(lost.data.bytes.data(), eventdata::kValues), 0) << "array drive";
    EXPECT_EQ(le::get16(lost.data.bytes.data(), eventdata::kValues + 2), 1) << "logical drive";

    ASSERT_EQ(failDisk(w, 0, {0, 2, 0}, 20), "");
    EXPECT_EQ(findArrayDrive(c, 0)->state, ArrayState::error);
    // The log accumulates: the first two numbers are still those of the first loss.
    EXPECT_EQ(eventNumbers(w),
              (std::vector<std::uint16_t>{kEventArrayMemberFailed, kEventArrayFailState, kEventArrayMemberFailed,
                                          kEventArrayErrorState, kEventHostDriveOffline}));
    EXPECT_EQ(le::get32(w.eventLog.events.back().data.bytes.data(), eventdata::kValues), 0u) << "host drive 0";
}

// A mirror goes by the number of its first component. When 3 is lost, 4 moves to the front and the
// mirror is found as 4, with the lost 3 kept behind it. Host drive 3 keeps its own number and only
// its reference changes.
TEST(FailDisk, AMirrorLosingItsFirstComponentIsDegradedUnderTheNextOnesNumber) {
    World w = buildPreset("gate");
    ASSERT_EQ(failDisk(w, 0, {1, 0, 0}, 10), "");
    const Controller& c = w.controllers[0];
    EXPECT_EQ(findMirrorDrive(c, 3), nullptr);
    ASSERT_NE(findMirrorDrive(c, 4), nullptr);
    EXPECT_EQ(findMirrorDrive(c, 4)->state, MirrorState::degraded);
    EXPECT_EQ(findMirrorDrive(c, 4)->components, (std::vector<std::uint16_t>{4, 3}));
    EXPECT_EQ(findHostDrive(w.controllers[0], 3)->drive, 4) << "the host drive moves with the mirror";
    EXPECT_EQ(eventNumbers(w), (std::vector<std::uint16_t>{kEventMirrorFailed}));
}

TEST(FailDisk, AFreeDiskFailsQuietlyAndBadRequestsAreRefused) {
    World w = buildPreset("gate");
    EXPECT_EQ(failDisk(w, 0, {0, 3, 0}, 10), "");
    EXPECT_EQ(findDevice(w.controllers[0], {0, 3, 0})->state, DeviceState::failed);
    EXPECT_TRUE(w.eventLog.events.empty());
    // Relies on the first call having already failed this disk.
    EXPECT_NE(failDisk(w, 0, {0, 3, 0}, 11), "") << "already failed";
    EXPECT_NE(failDisk(w, 0, {0, 9, 0}, 11), "") << "no device";
    EXPECT_NE(failDisk(w, 5, {0, 0, 0}, 11), "") << "no controller";
}

TEST(PlugDisk, APluggedDiskAppearsWhenTheControllerRescans) {
    World w = buildPreset("single");
    PhysicalDevice disk;
    disk.target = 5;
    disk.capacity = 1000;
    disk.sectorSize = 520;
    ASSERT_EQ(plugDisk(w, 0, 0, disk), "");
    Controller& c = w.controllers[0];
    EXPECT_EQ(findDevice(c, {0, 5, 0}), nullptr) << "not seen before the rescan";
    // Arrivals are taken by exact channel and target, and the result is the number taken: a scan
    // of ID 4 leaves the disk for ID 5 waiting.
    EXPECT_EQ(applyArrivals(c, 0, 4), 0);
    EXPECT_EQ(applyArrivals(c, 0, 5), 1);
    const PhysicalDevice* seen = findDevice(c, {0, 5, 0});
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->sectorSize, 520u);
    EXPECT_EQ(seen->owner, kNoDrive);
    EXPECT_EQ(c.channels[0].devices.back().target, 5) << "the list stays in target order";
    EXPECT_TRUE(c.hotPlug.arrivals.empty());
}

TEST(PlugDisk, OnlyFreeTargetsTakeADisk) {
    const struct {
        const char* what;
        std::uint16_t controller;
        std::uint8_t channel;
        std::uint8_t target;
    } cases[] = {{"occupied", 0, 0, 1},
                 {"own ID", 0, 0, 7},
                 {"beyond the channel", 0, 0, 16},
                 {"no channel", 0, 3, 4},
                 {"no controller", 2, 0, 4}};
    for (const auto& c : cases) {
        // A fresh world for each case, so no attempt can influence the next. The channel has 16
        // targets, 0 to 15, which makes 16 the first one beyond it.
        World w = buildPreset("single");
        PhysicalDevice disk;
        disk.target = c.target;
        EXPECT_NE(plugDisk(w, c.controller, c.channel, disk), "") << c.what;
    }
    World w = buildPreset("single");
    PhysicalDevice disk;
    disk.target = 4;
    ASSERT_EQ(plugDisk(w, 0, 0, disk), "");
    // A queued disk holds its target even though findDevice does not show it before the rescan.
    EXPECT_NE(plugDisk(w, 0, 0, disk), "") << "a disk already waits there";
}

}  // namespace
}  // namespace rqdxemu::test
