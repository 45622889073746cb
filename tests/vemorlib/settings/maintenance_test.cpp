// Maintenance mode per firmware profile, the conflicting and the strict
// locks of the emulated controller, exclusive access and the enclosure lock.
#include "settings_fixture.h"

#include <rqdx/records/controller_settings.h>

namespace {

using rqdxemu::World;
using settings::StepsAmong;

// The trace names an announcement by its mode; whether it begins or ends
// shows in the driver's list of active modes.
const std::vector<std::string> kLockSteps = {"op:C", "op:D", "op:72", "op:73", "op:12", "mode:1", "mode:3"};

// Gives a preset another minor firmware version. The minor stands in the low byte of level and in
// bits 16 to 23 of version, and both are changed so that they agree. Minor 22 is 0x16, so version
// gets 0x00160000 in that place.
World WithMinor(const char* preset, std::uint8_t minor) {
    World w = emulated::Preset(preset);
    auto& fw = w.controllers[0].firmware;
    fw.level = static_cast<std::uint16_t>((fw.level & 0xFF00) | minor);
    fw.version = (fw.version & 0xFF00FFFF) | (std::uint32_t{minor} << 16);
    return w;
}

class Maintenance : public settings::Test {};

TEST_F(Maintenance, EachFirmwareProfileLocksItsWay) {
    // A preset, optionally with another minor version, and the steps expected for taking and
    // releasing the lock.
    struct Row {
        const char* preset;
        int minor;  // -1: the preset's own
        std::vector<std::string> start;
        std::vector<std::string> stop;
    };
    // Two ways to lock: older firmware locks the whole configuration (op:C, op:D), newer firmware
    // a drive (op:72, op:73). Each is announced to the driver first, under its own mode.
    const std::vector<std::string> whole = {"mode:1", "op:C"};
    const std::vector<std::string> wholeEnd = {"mode:1", "op:D"};
    const std::vector<std::string> drive = {"mode:3", "op:72"};
    const std::vector<std::string> driveEnd = {"mode:3", "op:73"};
    // The single preset at minor 22 and 23 marks the border between the two ways.
    const Row rows[] = {
        {"legacy", -1, whole, wholeEnd},  {"default", -1, drive, driveEnd}, {"sata", -1, drive, driveEnd},
        {"modern", -1, drive, driveEnd},  {"wide", -1, drive, driveEnd},    {"single", 22, whole, wholeEnd},
        {"single", 23, drive, driveEnd},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.preset) + " minor " + std::to_string(r.minor));
        World w = r.minor < 0 ? emulated::Preset(r.preset) : WithMinor(r.preset, static_cast<std::uint8_t>(r.minor));
        CController c = Read(w);
        // Drive 4 is asked for in every row; firmware that can only lock everything does so.
        ASSERT_TRUE(c.StartMaintMode(4)) << std::hex << c.GetError();
        EXPECT_EQ(StepsAmong(kLockSteps), r.start);
        const World held = settings::Current();
        const rqdxemu::Locks& locks = held.controllers[0].locks;
        if (r.start == whole) {
            EXPECT_TRUE(locks.configuration);
            EXPECT_TRUE(c.IsConfigLocked());
        } else {
            EXPECT_EQ(locks.drives, std::vector<std::int32_t>{4}) << "the drive goes with the lock";
        }
        // Exactly one announcement is active while the lock is held. The release has to name the
        // same mode, or this entry would stay.
        ASSERT_EQ(held.controllers[0].configModes.active.size(), 1u);
        EXPECT_TRUE(c.StopMaintMode(4));
        EXPECT_EQ(StepsAmong(kLockSteps), r.stop);
        const World after = settings::Current();
        EXPECT_FALSE(after.controllers[0].locks.configuration);
        EXPECT_TRUE(after.controllers[0].locks.drives.empty());
        EXPECT_TRUE(after.controllers[0].configModes.active.empty()) << "every announcement found its end";
        EXPECT_FALSE(c.IsConfigLocked());
    }
}

// -1 stands for all drives. It collides with any single lock and any single lock collides with it,
// while locks on different drives, here 3 and 5, stand side by side.
TEST_F(Maintenance, AnOverlappingLockIsRefusedAndTheReleaseAlwaysSucceeds) {
    CController c = Read(emulated::Preset("default"));
    ASSERT_TRUE(c.StartMaintMode(-1));
    EXPECT_FALSE(c.StartMaintMode(3)) << "all drives are already locked";
    EXPECT_EQ(c.GetError(), 0x0100FFFAu);
    EXPECT_TRUE(c.StopMaintMode(-1));
    ASSERT_TRUE(c.StartMaintMode(3));
    EXPECT_TRUE(c.StartMaintMode(5)) << "another drive";
    EXPECT_FALSE(c.StartMaintMode(3));
    // Drives 3 and 5 are still held, so a lock on all of them must fail.
    EXPECT_FALSE(c.StartMaintMode(-1));
    EXPECT_TRUE(c.StopMaintMode(3));
    EXPECT_TRUE(c.StopMaintMode(5));
    EXPECT_TRUE(c.StopMaintMode(5)) << "a release of nothing held still succeeds";
    EXPECT_TRUE(settings::Current().controllers[0].locks.drives.empty());

    CController old = Read(emulated::Preset("legacy"));
    // On this firmware each lock covers the whole configuration, so a second one always collides
    // with the first.
    ASSERT_TRUE(old.StartMaintMode(-1));
    EXPECT_FALSE(old.StartMaintMode(-1));
    EXPECT_EQ(old.GetError(), 0x0100FFFAu);
    EXPECT_TRUE(old.IsConfigLocked()) << "the flag is set also when the lock is refused";
    EXPECT_TRUE(old.StopMaintMode(-1));
    EXPECT_FALSE(old.IsConfigLocked());
}

// The reset's own answer does not decide the operation (the commit's does),
// so the refusal is read from the driver's trace.
std::string ResetStatus() {
    // Returns the trace from "status=" to the end of the line for the first reset command (opcode
    // 0x0B). Taking the trace also empties it.
    for (const std::string& line : emulated::TakeTrace())
        if (line.find("opcode=0x0000000B") != std::string::npos) return line.substr(line.find("status="));
    return "not sent";
}

// Strict mode refuses a drive change only while no maintenance lock at all
// is held: a lock on one drive lets a change of all of them pass.
TEST_F(Maintenance, StrictModeRefusesDriveChangesWhileNoLockIsHeld) {
    // The lock held before the reset and the status the reset must get.
    struct Row {
        const char* preset;
        int lock;  // the drive locked first; -2 none
        const char* status;
    };
    // Legacy has no row for a single drive, as its lock covers the whole configuration anyway.
    const Row rows[] = {
        {"default", -2, "status=0xFFFA"}, {"default", 2, "status=0x0001"}, {"default", -1, "status=0x0001"},
        {"legacy", -2, "status=0xFFFA"},  {"legacy", -1, "status=0x0001"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.preset) + " lock " + std::to_string(r.lock));
        World w = emulated::Preset(r.preset);
        w.controllers[0].locks.strict = true;
        CController c = Read(w);
        if (r.lock != -2) {
            ASSERT_TRUE(c.StartMaintMode(r.lock)) << std::hex << c.GetError();
        }
        // Throws away the lines of the read and the lock, so that ResetStatus sees only what the
        // reset sent.
        emulated::TakeTrace();
        c.ResetLogDrives(false);
        EXPECT_EQ(ResetStatus(), r.status);
        if (r.lock != -2) c.StopMaintMode(r.lock);
    }
}

TEST_F(Maintenance, ExclusiveAccessNests) {
    CController c = Read(emulated::Preset("default"));
    // Two begins need two ends. The controller is asked at the first begin and told at the last
    // end; the levels between are only counted.
    ASSERT_TRUE(c.BeginExclusiveAccess());
    ASSERT_TRUE(c.BeginExclusiveAccess());
    EXPECT_EQ(StepsAmong({"op:70", "op:71"}), std::vector<std::string>{"op:70"});
    EXPECT_TRUE(c.EndExclusiveAccess());
    EXPECT_TRUE(StepsAmong({"op:70", "op:71"}).empty()) << "only the last level ends it";
    EXPECT_TRUE(c.EndExclusiveAccess());
    EXPECT_EQ(StepsAmong({"op:70", "op:71"}), std::vector<std::string>{"op:71"});
    EXPECT_EQ(settings::Current().controllers[0].locks.exclusiveLevel, 0u);
}

TEST_F(Maintenance, TheEnclosureLockNeedsFirmwareAbove2_32_00) {
    World w = emulated::Preset("default");
    // 0x02200000 is version 2.32.00, as 0x20 is 32. This very version is still refused: the
    // firmware has to be newer.
    w.controllers[0].firmware.version = 0x02200000;
    CController old = Read(w);
    EXPECT_FALSE(old.LockEnclosureConfig());
    EXPECT_EQ(old.GetError(), vemorErrFirmwareVersion);
    EXPECT_FALSE(old.UnlockEnclosureConfig());
    EXPECT_TRUE(settings::Steps().empty()) << "nothing is sent";

    CController c = Read(emulated::Preset("default"));
    ASSERT_TRUE(c.LockEnclosureConfig()) << std::hex << c.GetError();
    EXPECT_TRUE(settings::Current().controllers[0].locks.enclosure);
    EXPECT_TRUE(c.UnlockEnclosureConfig());
    EXPECT_FALSE(settings::Current().controllers[0].locks.enclosure);
}

// A change that takes the enclosure lock inside another change's bracket
// sends nothing; only the outermost lock and release reach the controller.
TEST_F(Maintenance, TheEnclosureLockNests) {
    // op:20026 takes the enclosure lock and op:20027 releases it.
    const std::vector<std::string> lockSteps = {"op:20026", "op:20027"};
    struct Row {
        const char* call;  // L lock, U unlock
        std::vector<std::string> sent;
        bool held;  // the controller's lock afterwards
        std::uint32_t nesting;
    };
    // The rows are one sequence: each starts from the nesting the row before left. Three locks
    // send one op:20026, and only the third release sends op:20027. A release at nesting 0 is sent
    // too, and the count stays at 0 instead of wrapping.
    const Row rows[] = {
        {"L", {"op:20026"}, true, 1}, {"L", {}, true, 2},  {"L", {}, true, 3},
        {"U", {}, true, 2},           {"U", {}, true, 1},  {"U", {"op:20027"}, false, 0},
        {"U", {"op:20027"}, false, 0},  // a release of nothing held still succeeds
        {"L", {"op:20026"}, true, 1}, {"U", {"op:20027"}, false, 0},
    };
    // Made once, outside the loop, because the nesting count lives in this object.
    CController c = Read(emulated::Preset("default"));
    int step = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("step " + std::to_string(step++) + " " + r.call);
        const bool lock = r.call[0] == 'L';
        EXPECT_TRUE(lock ? c.LockEnclosureConfig() : c.UnlockEnclosureConfig()) << std::hex << c.GetError();
        EXPECT_EQ(c.GetError(), 0u);
        EXPECT_EQ(StepsAmong(lockSteps), r.sent);
        EXPECT_EQ(settings::Current().controllers[0].locks.enclosure, r.held);
        EXPECT_EQ(c.GetEnclosureLockNesting(), r.nesting);
    }
}

TEST_F(Maintenance, ARefusedEnclosureLockIsNotCountedAsHeld) {
    World w = emulated::Preset("default");
    w.controllers[0].locks.enclosure = true;  // another program holds it
    CController c = Read(w);
    EXPECT_FALSE(c.LockEnclosureConfig());
    EXPECT_EQ(c.GetError(), 0x0100FFFAu);
    // Had the refused lock been counted, the next one would be taken for a nested lock and send
    // nothing.
    EXPECT_EQ(c.GetEnclosureLockNesting(), 0u);
    // Changes the running world under the same controller object, as if the other holder had let
    // go.
    settings::Change([](World& now) { now.controllers[0].locks.enclosure = false; });
    ASSERT_TRUE(c.LockEnclosureConfig()) << "the next lock asks the controller again";
    // One request was refused and one granted, so the second lock did reach the controller.
    EXPECT_EQ(StepsAmong({"op:20026"}), (std::vector<std::string>{"op:20026", "op:20026"}));
    EXPECT_TRUE(settings::Current().controllers[0].locks.enclosure);
    EXPECT_TRUE(c.UnlockEnclosureConfig());
}

}  // namespace
