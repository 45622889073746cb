// The hot-plug sequence through every branch against the emulated
// controller: the disk arrives, never arrives, has 520-byte sectors, is too
// small, arrives at another ID on Fibre Channel or at any ID; a stale
// hot-plug state; the Fibre Channel preparation's retries; no free drive
// number; a free-disk finish whose removal is refused; the end after a
// failed step. Every road leaves the controller's and the driver's
// hot-plug state off.
#include "settings_fixture.h"

#include <rqdx/records/controller_settings.h>

#include "model/changes.h"

namespace {

using rqdxemu::World;
namespace hp = rqdx::settings::hotplug;

constexpr int kScsi = 0;   // the single preset's channel
constexpr int kFibre = 2;  // the wide preset's loop
// ID 9 is free in the single preset, where disks sit at 0 to 2 and ID 7 is the controller's own.
// The loop tests announce the same ID.
constexpr int kFreeTarget = 9;
// The only number ReadWithFreeNumber offers, so a finish that reports 3 took it from the free
// list.
constexpr std::uint16_t kNewNumber = 3;

// Fills up while a test runs and outlives it, so SetUp has to empty it.
std::vector<unsigned> g_sleeps;
// Returns at once: the retry tests see each requested wait without spending the time.
void RecordSleep(unsigned milliseconds) { g_sleeps.push_back(milliseconds); }

using settings::Plug;

// Replaces the library's wait with a recorder and supplies the common starting points and the
// common end check. The tests drive a CController and then look at the emulated world, so both
// sides of a step are compared.
class HotPlug : public settings::Test {
protected:
    // The sleep hook is static and so shared by every CController; it has to be in place before a
    // test reads one.
    void SetUp() override {
        settings::Test::SetUp();
        g_sleeps.clear();
        CController::SetHotPlugSleep(RecordSleep);
    }
    // Without this the static hook would stay installed for tests of other fixtures in the same
    // program.
    void TearDown() override { CController::SetHotPlugSleep(nullptr); }

    // A finish that creates a drive takes its number from the builder list. Read alone leaves no
    // free number there, which AFinishWithoutAFreeNumberStillEndsHotPlug relies on, so one entry
    // is put in by hand.
    CController ReadWithFreeNumber(const World& w) {
        CController c = Read(w);
        c.GetLogDriveBuilders().SetSize(1);
        c.GetLogDriveBuilders()[0] = CLogDriveBuilder(0, kNewNumber, &c);
        return c;
    }

    // Announces a disk at the free SCSI target without preparing the driver,
    // plugs it in and checks it; the steps so far are forgotten. The target found.
    static int PluggedAndChecked(CController& c) {
        // The last argument is false, so the driver is not told of the hot plug; its listOn count
        // stays 0 for the callers.
        EXPECT_TRUE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, false)) << std::hex << c.GetError();
        Plug(kScsi, kFreeTarget);
        int target = kFreeTarget;
        EXPECT_TRUE(c.HotPlugCheckDisk(kScsi, &target, 0, hp::kFormatCurrent)) << std::hex << c.GetError();
        // Reading the trace empties it. What a caller reads next therefore comes from its finish
        // alone.
        settings::Steps();
        return target;
    }

    // The controller's and the driver's hot-plug state are both off again.
    static void ExpectAllEnded() {
        // Takes a fresh copy of the emulated world. The object's own view is not consulted, so a
        // state the library only believes to be off is still noticed.
        const World w = settings::Current();
        const rqdxemu::Controller& c = w.controllers[0];
        EXPECT_EQ(c.hotPlug.phase, rqdxemu::kHotPlugIdle);
        // An undo tells the driver "off" also for what never was "on".
        EXPECT_GE(c.driverHotPlug.listOff, c.driverHotPlug.listOn);
        EXPECT_GE(c.driverHotPlug.entryOff, c.driverHotPlug.entryOn);
        // Counts alone could balance while an entry stays behind, so the driver's lists must be
        // empty too.
        EXPECT_TRUE(c.driverHotPlug.channels.empty());
        EXPECT_TRUE(c.driverHotPlug.hostDrives.empty());
        EXPECT_TRUE(c.configModes.active.empty()) << "the driver's hot-plug mode ended";
    }
};

// The whole road in order: add arms the controller, the disk is plugged in, check finds it, finish
// makes a drive of it. Each step needs the one before it to have succeeded, hence the ASSERTs.
TEST_F(HotPlug, ADiskThatArrivesBecomesANewDrive) {
    CController c = ReadWithFreeNumber(emulated::Preset("single"));
    ASSERT_TRUE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, true)) << std::hex << c.GetError();
    {
        const World armed = settings::Current();
        EXPECT_EQ(armed.controllers[0].hotPlug.phase, rqdxemu::kHotPlugArmed);
        EXPECT_EQ(armed.controllers[0].hotPlug.target, kFreeTarget);
        EXPECT_EQ(armed.controllers[0].driverHotPlug.channels, std::vector<std::uint16_t>{kScsi});
    }
    // StepsAmong keeps only the named steps, in the order sent. The driver hears of the hot plug
    // first (mode:2, hp-entry); only then does the controller get the begin command op:20 and its
    // follow-up.
    EXPECT_EQ(settings::StepsAmong({"mode:2", "hp-entry", "op:20", "op:10000002"}),
              (std::vector<std::string>{"mode:2", "hp-entry", "op:20", "op:10000002"}));
    Plug(kScsi, kFreeTarget);
    // The target goes in as the announced ID and comes out as the ID where the disk was found; the
    // finish must be given the latter.
    int target = kFreeTarget;
    ASSERT_TRUE(c.HotPlugCheckDisk(kScsi, &target, 1000000, hp::kFormatCurrent)) << std::hex << c.GetError();
    EXPECT_EQ(target, kFreeTarget);
    // Starts at -1 so that a number written by the finish can be told from one that was never set.
    int number = -1;
    ASSERT_TRUE(c.HotPlugFinish(kScsi, target, &number, false, false, hp::kFormatCurrent)) << std::hex << c.GetError();
    EXPECT_EQ(number, kNewNumber);
    const World w = settings::Current();
    // The preset has disks but no logical drives, so the one drive found here is the new one.
    ASSERT_EQ(w.controllers[0].logicalDrives.size(), 1u);
    EXPECT_EQ(w.controllers[0].logicalDrives[0].number, kNewNumber);
    ExpectAllEnded();
}

// The check's word reaches the caller although ending hot plug sends a request of its own.
TEST_F(HotPlug, AFailedCheckEndsHotPlugAndKeepsItsWord) {
    // One way for the check to fail. When plug is false no disk goes in, and capacity and
    // sectorSize are not used.
    struct Row {
        const char* name;
        bool plug;
        std::uint64_t capacity;
        std::uint32_t sectorSize;
        std::uint32_t minimum;
        std::uint32_t error;
    };
    // Each row has one reason to fail. The 520-byte disk has a minimum of 0, so its size cannot be
    // what refuses it; the last has 512-byte sectors but offers 1000 where 2000 are asked. Both of
    // these give the same error word.
    const Row rows[] = {
        {"never arrives", false, 0, 512, 0, vemorErrDiskNotFound},
        {"520-byte sectors", true, 2000000, 520, 0, vemorErrCapacityTooLow},
        {"too small", true, 1000, 512, 2000, vemorErrCapacityTooLow},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CController c = ReadWithFreeNumber(emulated::Preset("single"));
        ASSERT_TRUE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, true));
        if (r.plug) Plug(kScsi, kFreeTarget, r.capacity, r.sectorSize);
        // Drops the requests of the read and the add, so the comparison below sees only what the
        // check sent.
        settings::Steps();
        int target = kFreeTarget;
        EXPECT_FALSE(c.HotPlugCheckDisk(kScsi, &target, r.minimum, hp::kFormatCurrent));
        EXPECT_EQ(c.GetError(), r.error) << std::hex << c.GetError();
        // The check's own request goes first, then the end command op:21, which the failed check
        // sends without being asked.
        EXPECT_EQ(settings::StepsAmong({"op:23", "op:21"}), (std::vector<std::string>{"op:23", "op:21"}));
        ExpectAllEnded();
    }
}

// The controller still counts a hot plug as armed when the add begins. The first op:20 is refused,
// op:21 clears the old state, and a second op:20 succeeds.
TEST_F(HotPlug, AStaleHotPlugStateIsEndedAndBegunAfresh) {
    World w = emulated::Preset("single");
    // Set in the world before the read, so the library has not armed it and learns of it only from
    // the refused begin.
    w.controllers[0].hotPlug.phase = rqdxemu::kHotPlugArmed;
    CController c = ReadWithFreeNumber(w);
    ASSERT_TRUE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, false)) << std::hex << c.GetError();
    // mode:2 is among the names looked for although it is not expected: its absence from the
    // result is what shows that the driver was left alone.
    EXPECT_EQ(settings::StepsAmong({"op:20", "op:21", "op:10000002", "mode:2"}),
              (std::vector<std::string>{"op:20", "op:21", "op:20", "op:10000002"}))
        << "unprepared: the driver is not told";
    // The add succeeded and left the controller armed, so the test ends the hot plug itself.
    EXPECT_TRUE(c.EndHotPlug());
    ExpectAllEnded();
}

// The fault stays in force, so the new begin after the clearing op:21 is refused like the first,
// and the add gives up. By then the driver has been prepared, and that has to be taken back.
TEST_F(HotPlug, ABeginRefusedTwiceUndoesTheDriverState) {
    World w = emulated::Preset("single");
    w.faults.push_back(emulated::CommandFault(0x20, 0xFFFA));
    CController c = ReadWithFreeNumber(w);
    EXPECT_FALSE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, true));
    // The controller's status 0xFFFA fills the low half of the error word and 0x0100 the high
    // half.
    EXPECT_EQ(c.GetError(), 0x0100FFFAu);
    EXPECT_FALSE(c.IsHotPlugPrepared());
    ExpectAllEnded();
}

// The emulated controller answers "not ready" three times. Tries one to three fail, each followed
// by a wait of 500 ms, and the fourth succeeds: four tries, three waits.
TEST_F(HotPlug, FibreChannelPreparationRetriesHalfASecondApart) {
    World w = emulated::Preset("wide");
    w.controllers[0].hotPlug.fibreNotReady = 3;
    CController c = ReadWithFreeNumber(w);
    ASSERT_TRUE(c.HotPlugAddDisk(kFibre, kFreeTarget, -1, false, true)) << std::hex << c.GetError();
    EXPECT_EQ(g_sleeps, (std::vector<unsigned>{500, 500, 500}));
    EXPECT_EQ(settings::Current().controllers[0].hotPlug.fibreTries, 4u);
    c.EndHotPlug();
    ExpectAllEnded();
}

// With 100 refusals to come the loop cannot get ready in time. Twenty tries have nineteen waits
// between them, as there is no wait after the last; the add then fails with the controller's
// status 0xFFF9 and undoes its preparation.
TEST_F(HotPlug, FibreChannelPreparationGivesUpAfterTwentyTries) {
    World w = emulated::Preset("wide");
    w.controllers[0].hotPlug.fibreNotReady = 100;
    CController c = ReadWithFreeNumber(w);
    EXPECT_FALSE(c.HotPlugAddDisk(kFibre, kFreeTarget, -1, false, true));
    EXPECT_EQ(c.GetError(), 0x0100FFF9u);
    EXPECT_EQ(g_sleeps.size(), 19u);
    EXPECT_EQ(settings::Current().controllers[0].hotPlug.fibreTries, 20u);
    ExpectAllEnded();
}

// Announced for ID 9, the disk logs in at 40. The check accepts this on a loop and changes target
// from 9 to 40, and the finish works with the new ID.
TEST_F(HotPlug, AFibreChannelDiskMayArriveAtAnotherId) {
    CController c = ReadWithFreeNumber(emulated::Preset("wide"));
    ASSERT_TRUE(c.HotPlugAddDisk(kFibre, kFreeTarget, -1, false, true)) << std::hex << c.GetError();
    Plug(kFibre, 40);
    int target = kFreeTarget;
    ASSERT_TRUE(c.HotPlugCheckDisk(kFibre, &target, 0, hp::kFormatCurrent)) << std::hex << c.GetError();
    EXPECT_EQ(target, 40);
    int number = -1;
    ASSERT_TRUE(c.HotPlugFinish(kFibre, target, &number, false, false, hp::kFormatCurrent)) << std::hex << c.GetError();
    EXPECT_EQ(number, kNewNumber);
    ExpectAllEnded();
}

// Plain Read leaves the free list empty. The disk has passed its check, so only the missing number
// stops the finish; number keeps its -1, and the hot-plug state must be cleared on this road as
// well.
TEST_F(HotPlug, AFinishWithoutAFreeNumberStillEndsHotPlug) {
    CController c = Read(emulated::Preset("single"));
    ASSERT_TRUE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, true));
    Plug(kScsi, kFreeTarget);
    int target = kFreeTarget;
    ASSERT_TRUE(c.HotPlugCheckDisk(kScsi, &target, 0, hp::kFormatCurrent));
    int number = -1;
    EXPECT_FALSE(c.HotPlugFinish(kScsi, target, &number, false, false, hp::kFormatCurrent));
    EXPECT_EQ(c.GetError(), vemorErrNoFreeSpace);
    EXPECT_EQ(number, -1);
    ExpectAllEnded();
}

// Here the finish creates a drive and removes it again, so that the disk is left without an owner.
TEST_F(HotPlug, AFreeDiskFinishTakesTheNewDriveApartInsideMaintenanceMode) {
    World w = emulated::Preset("single");
    // Strict locks refuse a drive change while no maintenance lock is held, so the removal passes
    // only if the finish takes the lock first.
    w.controllers[0].locks.strict = true;
    CController c = ReadWithFreeNumber(w);
    const int target = PluggedAndChecked(c);
    int number = -1;
    ASSERT_TRUE(c.HotPlugFinish(kScsi, target, &number, true, false, hp::kFormatCurrent)) << std::hex << c.GetError();
    EXPECT_EQ(number, -1) << "no drive to report";
    // Hot plug is ended (op:21) before the lock is taken (op:72). The removal op:F and the commit
    // op:3 lie between lock and release (op:73).
    EXPECT_EQ(settings::StepsAmong({"op:24", "op:21", "op:72", "op:F", "op:3", "op:73"}),
              (std::vector<std::string>{"op:24", "op:21", "op:72", "op:F", "op:3", "op:73"}));
    const World after = settings::Current();
    EXPECT_TRUE(after.controllers[0].logicalDrives.empty()) << "the disk stays free";
    ExpectAllEnded();
}

// The screen ends hot plug after a failed check and shows the controller's
// word afterwards: it must still be the check's.
TEST_F(HotPlug, TheEndAfterAFailedStepKeepsThatStepsWord) {
    const struct {
        const char* name;
        bool plug;
        bool endRefused;  // the end command itself answers "illegal"
        std::uint32_t error;
    } rows[] = {
        {"the check failed", false, false, vemorErrDiskNotFound},
        {"the check failed, the end too", false, true, vemorErrDiskNotFound},
        {"the check passed", true, false, 0},
        {"the check passed, the end failed", true, true, 0x0100FFFA},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CController c = ReadWithFreeNumber(emulated::Preset("single"));
        ASSERT_TRUE(c.HotPlugAddDisk(kScsi, kFreeTarget, -1, false, true));
        if (r.plug) Plug(kScsi, kFreeTarget);
        int target = kFreeTarget;
        EXPECT_EQ(c.HotPlugCheckDisk(kScsi, &target, 0, hp::kFormatCurrent), r.plug);
        // The fault is added only now because a failed check sends op:21 itself; set earlier, it
        // would hit that one instead of the end under test.
        if (r.endRefused) settings::Change([](World& w) { w.faults.push_back(emulated::CommandFault(0x21, 0xFFFA)); });
        settings::Steps();
        // The end returns true even when its command is refused. Only the error word tells, and
        // only if no earlier step has left one.
        EXPECT_TRUE(c.EndHotPlug());
        EXPECT_EQ(settings::StepsAmong({"op:21"}), std::vector<std::string>{"op:21"});
        EXPECT_EQ(c.GetError(), r.error) << std::hex << c.GetError();
        // A refused end can leave the controller's state on. With the fault gone a second end
        // clears it, so the same final check serves all rows.
        settings::Change([](World& w) { w.faults.clear(); });
        c.EndHotPlug();
        ExpectAllEnded();
    }
}

// The new drive of a free-disk finish must go again; when the lock, the
// removal or the commit is refused, the disk is not free and the finish
// says so with the refusal's word.
TEST_F(HotPlug, AFreeDiskFinishWhoseRemovalIsRefusedFails) {
    // sent is the expected trace of the finish. A refused lock stops it at once, with no release.
    // A refused removal is still followed by the commit and the release. With a refused commit the
    // drive is already gone, yet the finish reports failure.
    const struct {
        const char* name;
        std::uint32_t opcode;
        std::vector<std::string> sent;
        bool driveLeft;
    } rows[] = {
        {"maintenance mode refused", 0x72, {"op:24", "op:21", "op:72"}, true},
        {"the removal refused", 0x0F, {"op:24", "op:21", "op:72", "op:F", "op:3", "op:73"}, true},
        {"the commit refused", 0x03, {"op:24", "op:21", "op:72", "op:F", "op:3", "op:73"}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        World w = emulated::Preset("single");
        // The fault is there from the start, but the add and the check do not depend on these
        // three commands, so it first bites in the finish.
        w.faults.push_back(emulated::CommandFault(r.opcode, 0xFFFA));
        CController c = ReadWithFreeNumber(w);
        const int target = PluggedAndChecked(c);
        int number = -1;
        EXPECT_FALSE(c.HotPlugFinish(kScsi, target, &number, true, false, hp::kFormatCurrent));
        EXPECT_EQ(c.GetError(), 0x0100FFFAu) << std::hex << c.GetError();
        EXPECT_EQ(number, -1);
        EXPECT_EQ(settings::StepsAmong({"op:24", "op:21", "op:72", "op:F", "op:3", "op:73"}), r.sent);
        const World after = settings::Current();
        EXPECT_EQ(after.controllers[0].logicalDrives.size(), r.driveLeft ? 1u : 0u);
        EXPECT_TRUE(after.controllers[0].locks.drives.empty()) << "a lock taken is released";
        // A refused drive lock leaves its driver announcement to run out by itself.
        EXPECT_EQ(after.controllers[0].hotPlug.phase, rqdxemu::kHotPlugIdle);
        EXPECT_EQ(after.controllers[0].driverHotPlug.listOn, 0u);
    }
}

// On a Fibre Channel loop the disk may log in at any ID: the add sends
// target -1 as 0xFF and the check finds the ID.
TEST_F(HotPlug, AFibreChannelDiskMayBeAnnouncedForAnyId) {
    // Only the first row is accepted. The others are refused by the library before a request goes
    // out, so they end with the parameter error.
    const struct {
        const char* name;
        int channel;
        int target;
        bool accepted;
    } rows[] = {
        {"any ID of the loop", kFibre, -1, true},
        {"any ID off a loop", 0, -1, false},  // a SATA port
        {"below -1", kFibre, -2, false},
        {"beyond a byte", kFibre, 256, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CController c = ReadWithFreeNumber(emulated::Preset("wide"));
        EXPECT_EQ(c.HotPlugAddDisk(r.channel, r.target, -1, false, true), r.accepted) << std::hex << c.GetError();
        if (!r.accepted) {
            EXPECT_EQ(c.GetError(), vemorErrInvalidParameter);
            EXPECT_TRUE(settings::Steps().empty()) << "nothing is sent";
            continue;
        }
        const World armed = settings::Current();
        EXPECT_EQ(armed.controllers[0].hotPlug.phase, rqdxemu::kHotPlugArmed);
        // The world stores "any ID" as a value of its own, not as a target number.
        EXPECT_EQ(armed.controllers[0].hotPlug.target, rqdxemu::kHotPlugAnyTarget);
        EXPECT_EQ(rqdxemu::hotPlugPhaseText(armed.controllers[0]), "armed at channel 2, any ID");
        Plug(kFibre, 40);
        // Nothing is known of the ID yet, so the 40 found below can only come from the check.
        int target = -1;
        ASSERT_TRUE(c.HotPlugCheckDisk(kFibre, &target, 0, hp::kFormatCurrent)) << std::hex << c.GetError();
        EXPECT_EQ(target, 40);
        int number = -1;
        ASSERT_TRUE(c.HotPlugFinish(kFibre, target, &number, false, false, hp::kFormatCurrent));
        EXPECT_EQ(number, kNewNumber);
        ExpectAllEnded();
    }
}

// The replacement of a member goes in at the member's own address: where
// the failed disk still sits until it is pulled, or where the pulled one sat.
TEST_F(HotPlug, AFailedOrPulledMembersSlotTakesItsReplacementAndTheArrayRebuilds) {
    // Address of the slot, then the member's logical drive number and that of its array: drive 1
    // of array 0 sits at channel 0, ID 1, and drive 7 of array 6 at channel 1, ID 1.
    const struct {
        const char* name;
        int channel, target;
        std::uint16_t member, array;
    } rows[] = {
        {"a failed member", 0, 1, 1, 0},
        {"a pulled member", 1, 1, 7, 6},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CController c = Read(emulated::Preset("degraded"));
        ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
        // FindLogDrive gives a position in the list, not a drive number, and -1 when nothing
        // matches. The add and the replace are passed this position; -1 there stands for a new
        // disk.
        const int member = c.FindLogDrive(r.member);
        ASSERT_GE(member, 0);
        ASSERT_TRUE(c.HotPlugAddDisk(r.channel, r.target, member, false, true)) << std::hex << c.GetError();
        EXPECT_EQ(settings::Current().controllers[0].hotPlug.target, r.target);
        Plug(r.channel, r.target, 143374000);
        int target = r.target;
        // Takes the place of the check and finish pair: the disk is checked and put in for the
        // member in one call, so no free number is needed.
        ASSERT_TRUE(c.HotPlugCheckAndReplace(r.channel, &target, member, true)) << std::hex << c.GetError();
        EXPECT_EQ(target, r.target);
        const World after = settings::Current();
        const rqdxemu::ArrayDrive* a = rqdxemu::findArrayDrive(after.controllers[0], r.array);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->state, rqdxemu::ArrayState::rebuild);
        const rqdxemu::PhysicalDevice* disk = rqdxemu::findDevice(
            after.controllers[0], {static_cast<std::uint8_t>(r.channel), static_cast<std::uint8_t>(r.target), 0});
        ASSERT_NE(disk, nullptr);
        EXPECT_EQ(disk->state, rqdxemu::DeviceState::ready);
        // The new disk belongs to the member's old drive number, so the array keeps its members
        // while it rebuilds.
        EXPECT_EQ(disk->owner, r.member);
        ExpectAllEnded();
    }
}

TEST_F(HotPlug, TheTargetListLeavesOutTheControllersOwnIdAndStaysWithinItsRoom) {
    CController c = Read(emulated::Preset("single"));
    // One buffer carries the question and the answer: channel and count go in, the usable count
    // and a bitmap of free IDs come back.
    std::uint8_t targets[hp::kTargetsSize] = {};
    targets[hp::kTargetsChannel] = kScsi;
    targets[hp::kTargetsCount] = 200;
    ASSERT_TRUE(c.HotPlugCreateTargetList(targets));
    EXPECT_EQ(targets[hp::kTargetsUsable], 16);
    EXPECT_EQ(targets[hp::kTargetsBitmap] & 0x80, 0) << "ID 7 is the controller's";
    EXPECT_EQ(targets[hp::kTargetsBitmap] & 0x07, 0) << "disks sit at 0 to 2";
    // Bit n of the first byte stands for ID n, and a set bit means free. IDs 3 to 6 give 0x08 +
    // 0x10 + 0x20 + 0x40 = 0x78. The next byte covers IDs 8 to 15, all free.
    EXPECT_EQ(targets[hp::kTargetsBitmap] & 0x78, 0x78);
    EXPECT_EQ(targets[hp::kTargetsBitmap + 1], 0xFF);

    CController old = Read(emulated::Preset("legacy"));
    // The buffer still holds the first answer. Clearing it also sets the channel to 0.
    std::memset(targets, 0, sizeof targets);
    targets[hp::kTargetsCount] = 200;
    ASSERT_TRUE(old.HotPlugCreateTargetList(targets));
    EXPECT_EQ(targets[hp::kTargetsUsable], 128) << "a count beyond the bitmap is cut to it";
    EXPECT_TRUE(settings::StepsAmong({"op:75"}).empty()) << "older firmware is not asked";
}

}  // namespace

namespace {

// A disk plugged in without hot plug is seen once the controller scans its
// target: by channel and target from minor version 23 on, by single-device
// scans through the channel address before.
TEST_F(HotPlug, ARescanLetsAPluggedDiskIn) {
    // The two presets stand for the two ways of scanning; apart from the request sent, the outcome
    // must be the same.
    for (const char* preset : {"single", "legacy"}) {
        SCOPED_TRACE(preset);
        CController c = Read(emulated::Preset(preset));
        const std::size_t before = settings::Current().controllers[0].channels[0].devices.size();
        Plug(kScsi, 5);
        EXPECT_EQ(settings::Current().controllers[0].channels[0].devices.size(), before) << "not before a scan";
        ASSERT_TRUE(c.RescanDevice(kScsi, 5, false)) << std::hex << c.GetError();
        EXPECT_EQ(settings::Current().controllers[0].channels[0].devices.size(), before + 1);
        Plug(kScsi, 6);
        // The channel scan meets ID 5 again as well as the new ID 6. The count grows by one only,
        // so a known disk is not entered twice.
        ASSERT_TRUE(c.RescanChannel(kScsi, false)) << std::hex << c.GetError();
        EXPECT_EQ(settings::Current().controllers[0].channels[0].devices.size(), before + 2);
        const std::vector<std::string> scans = settings::StepsAmong({"op:74", "op:20000014"});
        ASSERT_FALSE(scans.empty());
        // The first scan in the trace is that of RescanDevice, and it shows which way the firmware
        // level chose.
        EXPECT_EQ(scans.front(), std::string(preset) == "legacy" ? "op:20000014" : "op:74");
    }
    CController c = Read(emulated::Preset("single"));
    // Channels count from 0, so kChannels is the first number out of range.
    EXPECT_FALSE(c.RescanChannel(CController::kChannels, false));
    EXPECT_EQ(c.GetError(), vemorErrInvalidParameter);
}

}  // namespace
