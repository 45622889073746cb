// Disks that fail, are pulled out and are put back, as the controller's
// state shows them: component states, the first failed position, missing
// members and hot fixes, the alarm, what the failed disk reports and that
// it reads nothing, the number a lost mirror component holds, and a world
// that stays valid for the state file throughout.
#include <krxlib/krxdevices.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/disk_requests.h>
#include <rqdx/records/drive_info.h>

#include <algorithm>

#include "model/changes.h"
#include "model/events.h"
#include "model/state_json.h"
#include "presets/builders.h"
#include "test_support.h"

namespace rqdxemu::test {
namespace {

namespace ar = rqdx::arrayrecord;
using namespace preset;

// Channel A: a RAID-5 of drives 0-2 (targets 0-2) with the dedicated hot fix
// 3 (target 3), a free disk at 4. Channel B: the mirror of drives 5 and 6
// (targets 0, 1). Host drives 0 and 5. The alarm is off.
World lossWorld() {
    // The losses below are measured against this starting point. No component has failed, and the
    // controller is returned in a world of its own as controller 0, which is the index the tests
    // pass to failDisk, pullDisk and plugDisk.
    Controller c = makeController("RX-LOSS", 0x00C0FFEE, {2, 32, 1, 0x10}, 64);
    addChannel(c, kChannelScsi, 12);
    addChannel(c, kChannelScsi, 12);
    // The serials run from L0 to L4 here and are M0 and M1 on the second channel. The plug test
    // relies on this: finding L1 at target 1 proves the old disk is still there, since its
    // replacement carries NEW1.
    for (std::uint8_t t = 0; t < 5; ++t) addDevice(c, 0, makeDisk(t, "KESTREL", "KS3607LW", k36GB, "L" + std::to_string(t)));
    for (std::uint8_t t = 0; t < 2; ++t) addDevice(c, 1, makeDisk(t, "TALLIS", "TL7300UW", k73GB, "M" + std::to_string(t)));
    // Drive n sits on target n, so on channel 0 a drive number and a target are the same figure.
    // The loop stops before 4, which leaves the disk at target 4 without a drive. The free-disk
    // test and the create helper need it that way.
    for (std::uint16_t n = 0; n < 4; ++n) addDiskDrive(c, n, {0, static_cast<std::uint8_t>(n), 0});
    addArray(c, 5, {0, 1, 2});
    // There is one byte for each array position, and zero means the component is working. The
    // length must be 3, because the tests compare the whole vector with three-entry lists such as
    // {0, kComponentFailed, 0}.
    c.arrayDrives[0].componentStates.assign(3, 0);
    // The hot fix is listed by drive number beside the members and holds no array position. Losing
    // it therefore marks drive 3 itself and leaves componentStates all zero.
    c.arrayDrives[0].hotFixes.push_back(3);
    addHostDrive(c, 0);
    // On this channel number and target differ: drive 5 is target 0 and drive 6 is target 1. A
    // mix-up of the two shows in the mirror cases.
    addDiskDrive(c, 5, {1, 0, 0});
    addDiskDrive(c, 6, {1, 1, 0});
    addMirror(c, {5, 6});
    addHostDrive(c, 5);
    // Starting from off is what lets a later true be put down to the loss under test.
    c.audibleAlarm = false;
    return worldOf({c});
}

// Reads the 16-bit number out of the raw data bytes of each logged event, in log order. Comparing
// the result with a list thus checks order and repeats as well as which events were raised.
std::vector<std::uint16_t> eventNumbers(const World& w) {
    std::vector<std::uint16_t> numbers;
    for (const Event& e : w.eventLog.events) numbers.push_back(le::get16(e.data.bytes.data(), eventdata::kNumber));
    return numbers;
}

// The reference points into w, so it is good only as long as that world lives and its array list
// is not changed.
const ArrayDrive& array0(const World& w) { return w.controllers[0].arrayDrives.at(0); }

// Every case fails one disk in a fresh world and checks the whole chain from the device up:
// device, logical drive, array, alarm and log. The hot fix case expects the alarm but no event,
// and the mirror case leaves the array on the other channel untouched.
TEST(DiskLosses, AFailedDiskMarksWhatItBelongsTo) {
    // A firstFailed of 0 has two readings: position 0 failed, or nothing in the array did. The
    // "first array member" and "dedicated hot fix" cases both expect 0, and it is arrayState and
    // components that tell them apart.
    struct Case {
        const char* what;
        DeviceRef disk;
        std::uint16_t drive;
        LogicalState driveState;
        ArrayState arrayState;
        std::vector<std::uint8_t> components;
        std::uint32_t firstFailed;
        bool alarm;
        std::vector<std::uint16_t> events;
    };
    const Case cases[] = {
        {"array member", {0, 1, 0}, 1, LogicalState::fault, ArrayState::fail, {0, ar::kComponentFailed, 0}, 1, true,
         {kEventArrayMemberFailed, kEventArrayFailState}},
        {"first array member", {0, 0, 0}, 0, LogicalState::fault, ArrayState::fail, {ar::kComponentFailed, 0, 0}, 0,
         true, {kEventArrayMemberFailed, kEventArrayFailState}},
        {"dedicated hot fix", {0, 3, 0}, 3, LogicalState::fault, ArrayState::ready, {0, 0, 0}, 0, true, {}},
        {"mirror component", {1, 1, 0}, 6, LogicalState::fault, ArrayState::ready, {0, 0, 0}, 0, true,
         {kEventMirrorFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w = lossWorld();
        // failDisk answers with an error text, so an empty string means the failure was carried
        // out. pullDisk, plugDisk and checkWorld are read the same way.
        ASSERT_EQ(failDisk(w, 0, c.disk, 10), "");
        const Controller& ctl = w.controllers[0];
        const PhysicalDevice* d = findDevice(ctl, c.disk);
        ASSERT_NE(d, nullptr) << "a failed disk stays in its slot";
        EXPECT_EQ(d->state, DeviceState::failed);
        EXPECT_EQ(d->lastStatus, kFailedDiskStatus);
        EXPECT_EQ(d->errors.retries, kFailedDiskRetries);
        EXPECT_EQ(findLogicalDrive(ctl, c.drive)->state, c.driveState);
        EXPECT_EQ(array0(w).state, c.arrayState);
        EXPECT_EQ(array0(w).componentStates, c.components);
        EXPECT_EQ(array0(w).firstFailed, c.firstFailed);
        EXPECT_EQ(ctl.audibleAlarm, c.alarm);
        EXPECT_EQ(eventNumbers(w), c.events);
        EXPECT_EQ(checkWorld(w), "");
    }
}

// Position 2 fails first and position 0 second. The expected 2 is neither the lowest failed
// position nor the latest one, so an implementation that rescans the components or overwrites the
// field on each failure is caught. The second loss is more than a RAID-5 can bear and takes the
// array from fail to error.
TEST(DiskLosses, TheFirstFailedPositionStaysWithTheFirstFailure) {
    World w = lossWorld();
    ASSERT_EQ(failDisk(w, 0, {0, 2, 0}, 10), "");
    ASSERT_EQ(failDisk(w, 0, {0, 0, 0}, 20), "");
    EXPECT_EQ(array0(w).state, ArrayState::error);
    EXPECT_EQ(array0(w).componentStates, (std::vector<std::uint8_t>{ar::kComponentFailed, 0, ar::kComponentFailed}));
    EXPECT_EQ(array0(w).firstFailed, 2u);
}

TEST(DiskLosses, APulledDiskLeavesAMissingMemberThatKeepsItsAddress) {
    // With failFirst set, the disk fails in its slot before it is pulled. The component then
    // carries the failed and the missing bit together, and the pull raises no event, because the
    // loss was already logged when the disk failed.
    struct Case {
        const char* what;
        DeviceRef disk;
        bool failFirst;
        std::uint16_t drive;
        ArrayState arrayState;
        std::vector<std::uint8_t> components;
        std::vector<std::uint16_t> events;  // those of the pull alone
    };
    const Case cases[] = {
        {"array member", {0, 1, 0}, false, 1, ArrayState::fail, {0, ar::kComponentMissing, 0},
         {kEventArrayMemberFailed, kEventArrayFailState}},
        {"failed array member", {0, 1, 0}, true, 1, ArrayState::fail,
         {0, ar::kComponentFailed | ar::kComponentMissing, 0}, {}},
        {"dedicated hot fix", {0, 3, 0}, false, 3, ArrayState::ready, {0, 0, 0}, {}},
        {"mirror component", {1, 1, 0}, false, 6, ArrayState::ready, {0, 0, 0}, {kEventMirrorFailed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w = lossWorld();
        if (c.failFirst) {
            ASSERT_EQ(failDisk(w, 0, c.disk, 5), "");
        }
        // Remembers how long the log was before the pull. In the failFirst case the failure has
        // already logged its own events, and these must not count as events of the pull.
        const std::size_t before = w.eventLog.events.size();
        ASSERT_EQ(pullDisk(w, 0, c.disk, 10), "");
        const Controller& ctl = w.controllers[0];
        EXPECT_EQ(findDevice(ctl, c.disk), nullptr);
        const LogicalDrive* ld = findLogicalDrive(ctl, c.drive);
        ASSERT_NE(ld, nullptr);
        // The drive outlives its disk: the record stays, marked missing, and still names the old
        // address as its member. That address is where a replacement is accepted, as the plug test
        // shows.
        EXPECT_EQ(ld->state, LogicalState::missing);
        EXPECT_EQ(ld->members, (std::vector<DeviceRef>{c.disk}));
        EXPECT_EQ(array0(w).state, c.arrayState);
        EXPECT_EQ(array0(w).componentStates, c.components);
        const std::vector<std::uint16_t> all = eventNumbers(w);
        // Takes the tail of the log from the remembered length on. If two events were there before
        // and the pull adds none, the slice is empty.
        EXPECT_EQ(std::vector<std::uint16_t>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.events);
        EXPECT_TRUE(ctl.audibleAlarm);
        EXPECT_EQ(checkWorld(w), "");
    }
}

// Target 4 belongs to no drive, so nothing is lost: no event and no alarm. The same address is
// then pulled again to show that an emptied slot is refused with a text, as are channel 2 (there
// are two, 0 and 1) and controller 1 (there is one, 0).
TEST(DiskLosses, AFreeDiskIsPulledQuietlyAndBadPullsAreRefused) {
    World w = lossWorld();
    ASSERT_EQ(pullDisk(w, 0, {0, 4, 0}, 10), "");
    EXPECT_EQ(findDevice(w.controllers[0], {0, 4, 0}), nullptr);
    EXPECT_TRUE(w.eventLog.events.empty());
    EXPECT_FALSE(w.controllers[0].audibleAlarm);
    EXPECT_NE(pullDisk(w, 0, {0, 4, 0}, 11), "") << "nothing there any more";
    EXPECT_NE(pullDisk(w, 0, {2, 0, 0}, 11), "") << "no channel";
    EXPECT_NE(pullDisk(w, 1, {0, 0, 0}, 11), "") << "no controller";
}

TEST(DiskLosses, ADiskGoesInAtAFailedOrPulledMembersAddressOnly) {
    // fail and pull are applied in that order when set, so the four cases cover a slot with a
    // failed disk, an empty slot of either history, and a slot whose disk still works.
    struct Case {
        const char* what;
        bool fail, pull;
        bool accepted;
    };
    const Case cases[] = {
        {"failed member", true, false, true},
        {"pulled member", false, true, true},
        {"failed and pulled", true, true, true},
        {"working member", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w = lossWorld();
        if (c.fail) {
            ASSERT_EQ(failDisk(w, 0, {0, 1, 0}, 5), "");
        }
        if (c.pull) {
            ASSERT_EQ(pullDisk(w, 0, {0, 1, 0}, 6), "");
        }
        // Counted after the failure and the pull, so that the later comparison covers what
        // plugging the new disk adds.
        const std::size_t events = w.eventLog.events.size();
        // Target 1 is part of the disk itself, while controller 0 and channel 0 are arguments of
        // plugDisk. Together they name the address of the lost member.
        PhysicalDevice disk = makeDisk(1, "KESTREL", "KS3607LW", k36GB, "NEW1");
        EXPECT_EQ(plugDisk(w, 0, 0, disk).empty(), c.accepted);
        Controller& ctl = w.controllers[0];
        // An accepted disk is first queued as an arrival and is not yet on the channel. A refused
        // one must leave the queue empty.
        EXPECT_EQ(ctl.hotPlug.arrivals.size(), c.accepted ? 1u : 0u);
        if (!c.accepted) {
            EXPECT_EQ(findDevice(ctl, {0, 1, 0})->serial, "L1") << "the working disk stays";
            // The checks below assume the old disk is gone, which is untrue for the refused case.
            continue;
        }
        // In the "failed member" case nobody pulled the disk: plugDisk itself took it out, and
        // this is why the drive now reads missing instead of fault.
        EXPECT_EQ(findDevice(ctl, {0, 1, 0}), nullptr) << "the failed disk came out";
        EXPECT_EQ(findLogicalDrive(ctl, 1)->state, LogicalState::missing);
        EXPECT_EQ(w.eventLog.events.size(), events) << "nothing new was lost";
        // Moves the one waiting disk onto the channel. Until this has run, findDevice returns null
        // for the address, so the owner check has to come after it.
        EXPECT_EQ(applyArrivals(ctl, 0, 1), 1);
        EXPECT_EQ(findDevice(ctl, {0, 1, 0})->owner, kNoDrive) << "the new disk belongs to no drive yet";
        EXPECT_EQ(checkWorld(w), "");
    }
}

// Builds a sector read request for a target on channel 0, sends it as a command and hands back the
// status. The caller's buffer carries the request in and the answer out, so its contents
// afterwards show whether the sector was written.
class SectorReads : public EmulatorTest {
protected:
    // Opcode 0x20000027: one sector at block 0 of the disk at channel 0, the target.
    std::uint16_t read(const Device& d, std::uint8_t target, std::uint8_t* sector) {
        namespace sr = rqdx::sectorread;
        // The fill byte is not zero because the test counts zero bytes to recognise an answer. The
        // request fields go in after the fill, as it would wipe them otherwise.
        std::fill_n(sector, sr::kSectorSize, std::uint8_t{0xA5});
        le::put32(sector, sr::kBlock, 0);
        le::put16(sector, sr::kSectors, 1);
        le::put16(sector, sr::kMode, sr::kModeDirect);
        const World now = world();
        const Controller& c = now.controllers[0];
        const Channel& ch = c.channels[0];
        // The upper 16 bits come from the channel's address and the rest from the device's own
        // value on that channel. With a made-up channel address of 0x00120034 and a device value
        // of 5, the result is 0x00120005.
        const std::uint32_t address = (ch.address & 0xFFFF0000u) | deviceValue(ch, *findDevice(c, {0, target, 0}));
        return command(d, 0, 0x20000027, address, sector, sr::kSectorSize).status;
    }
};

// A failed disk keeps its slot (and answers for its information) but no
// longer reads; its neighbours in the array still do.
TEST_F(SectorReads, AFailedDiskReadsNothing) {
    struct Case {
        const char* what;
        std::uint8_t target;
        std::uint16_t status;
    };
    // Status 1 is success. The second and third targets show that the refusal belongs to the
    // failed disk and not to the channel or the array.
    const Case cases[] = {{"failed member", 1, 0xFFF6}, {"working member", 0, 1}, {"free disk", 4, 1}};
    World w = lossWorld();
    ASSERT_EQ(failDisk(w, 0, {0, 1, 0}, 10), "");
    setWorld(w);
    Device d(state_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t sector[rqdx::sectorread::kSectorSize];
        const std::uint64_t before = findDevice(world().controllers[0], {0, c.target, 0})->io.readCommands;
        EXPECT_EQ(read(d, c.target, sector), c.status);
        const bool answered = c.status == 1;
        // A refused read must not be counted on the disk either, so the counter rises by one for
        // an answered read and stays put for the failed member.
        EXPECT_EQ(findDevice(world().controllers[0], {0, c.target, 0})->io.readCommands, before + (answered ? 1 : 0));
        const std::uint8_t* past = sector + rqdx::sectorread::kHeadSize;  // the head is zero in part
        // 504 is the number of bytes behind the head, so the count demands that every one of them
        // is zero. The refused read gives 0 because the 0xA5 fill is still there.
        EXPECT_EQ(std::count(past, past + (sizeof sector - rqdx::sectorread::kHeadSize), std::uint8_t{0}),
                  answered ? 504 : 0)
            << "a read sector is all zeros; a refused one is left as it was";
    }
}

// Lets a test ask for a new single-disk drive under a chosen number, always on the free disk at
// target 4. A refusal then comes down to the number, since the disk itself is available.
class LostMirrorComponent : public EmulatorTest {
protected:
    // Opcode 0x0E: a single-disk drive of the number on the disk at channel 0, target 4.
    std::uint16_t create(const Device& d, std::uint32_t number) {
        namespace cr = krxCreateLogDriveRecord;
        // Room for the header and exactly one member, matching the count of 1. Fields that are not
        // set below go out as zero.
        std::uint8_t record[cr::kMembers + cr::kMemberSize] = {};
        le::put32(record, cr::kDrive, number);
        le::put32(record, cr::kCount, 1);
        le::put32(record, cr::kType, std::uint32_t{rqdx::driveinfo::kKindDisk} << cr::kTypeShift);
        const World now = world();
        const Controller& c = now.controllers[0];
        const Channel& ch = c.channels[0];
        le::put32(record, cr::kMembers + cr::kMemberAddress,
                  (ch.address & 0xFFFF0000u) | deviceValue(ch, *findDevice(c, {0, 4, 0})));
        // The wanted number travels inside the record, and the command's drive argument is 0xFFFF
        // instead of a drive.
        return command(d, 0, 0x0E, 0xFFFF, record, sizeof record).status;
    }
};

// The mirror of 5 and 6 loses 6: the chain walk no longer reaches 6, but
// the mirror's member-disk list names its disk as failed and the number
// stays taken until the mirror drops its missing components (opcode 0x9).
TEST_F(LostMirrorComponent, HoldsItsNumberUntilTheMirrorDropsIt) {
    namespace ml = rqdx::memberlist;
    for (const bool pulled : {true, false}) {
        SCOPED_TRACE(pulled ? "pulled" : "failed");
        World w = lossWorld();
        // Both functions take the same arguments, so the conditional picks one of them and the
        // rest of the loop body serves both kinds of loss.
        ASSERT_EQ((pulled ? pullDisk : failDisk)(w, 0, {1, 1, 0}, 10), "");
        setWorld(w);
        Device d(state_);
        std::uint8_t list[ml::kEntries + 2 * ml::kEntrySize] = {};
        le::put16(list, ml::kPosition, 15);
        // The room given here must agree with the two entries the buffer is sized for.
        le::put16(list, ml::kRoom, 2);
        ASSERT_EQ(command(d, 0, 0x6F, 5, list, sizeof list).status, 1);
        ASSERT_EQ(le::get16(list, ml::kCount), 2);
        // Entries follow the header back to back, so the second starts one entry size after
        // kEntries. The surviving component 5 comes first and the lost one second.
        const std::uint8_t* lost = list + ml::kEntries + ml::kEntrySize;
        EXPECT_EQ(lost[ml::kLogical], 6);
        EXPECT_EQ(lost[ml::kChannel], 1);
        EXPECT_EQ(lost[ml::kTarget], 1);
        EXPECT_NE(lost[ml::kFailed], 0);
        EXPECT_EQ(list[ml::kEntries + ml::kLogical], 5);
        EXPECT_EQ(list[ml::kEntries + ml::kFailed], 0);

        EXPECT_EQ(create(d, 6), 0xFFFC) << "the lost component's number is taken";
        // The refused create leaves the free disk unowned, so the same request can be repeated
        // after the drop.
        EXPECT_EQ(findDevice(world().controllers[0], {0, 4, 0})->owner, kNoDrive);
        // Sent to the mirror by its number 5 and without data. It removes drive 6 altogether,
        // which is what lets the identical create succeed two lines on.
        ASSERT_EQ(command(d, 0, 0x09, 5, nullptr, 0).status, 1);
        EXPECT_EQ(findLogicalDrive(world().controllers[0], 6), nullptr);
        EXPECT_EQ(create(d, 6), 1) << "dropped, the number is free";
        EXPECT_EQ(findDevice(world().controllers[0], {0, 4, 0})->owner, 6);
    }
}

}  // namespace
}  // namespace rqdxemu::test
