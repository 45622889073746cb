// The status pages and the two controls of intelligent enclosures.
#include "enclosure_fixture.h"

namespace {

using enclosuretest::CountOf;

class EnclosureStatusPages : public enclosuretest::Fixture {};

TEST_F(EnclosureStatusPages, SafteEnclosureReportsEveryPart) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    EnclosureStatus s;
    ASSERT_TRUE(e.ReadStatusPages(s)) << std::hex << e.GetError();
    // One request per page: supplies, fans, temperatures, alarm and door lock. The enclosure
    // without the last two needs 3.
    EXPECT_EQ(CountOf(Opcodes(), 0x20002), 5);
    EXPECT_EQ(s.alarm, EnclosureStatus::kAlarmOff);
    EXPECT_EQ(s.doorLock, EnclosureStatus::kDoorUnlocked);
    ASSERT_EQ(s.supplyCount, 2u);
    EXPECT_EQ(s.supplies[0], 0u);
    EXPECT_EQ(s.supplies[1], 1u);
    ASSERT_EQ(s.fanCount, 8u);
    EXPECT_EQ(s.fans[0], 0u);
    // States above the known range are folded into 3, so callers can rely on 0 to 3 here.
    EXPECT_EQ(s.fans[1], 3u) << "a fan state of 7 is reported as 3";
    EXPECT_EQ(s.fans[2], 2u);
    EXPECT_EQ(s.fans[6], 1u);
    EXPECT_EQ(s.fans[7], 3u) << "the last fan's 9 is reported as 3";
    EXPECT_EQ(s.temperature, 1u);
    ASSERT_EQ(s.sensorCount, 2u);
    EXPECT_EQ(s.sensors[0].celsius, 25u);
    EXPECT_EQ(s.sensors[0].fahrenheit, 77u);
    EXPECT_EQ(s.sensors[0].status, 0u);
    EXPECT_EQ(s.sensors[1].celsius, 27u);
    // 27 * 9 / 5 is 48.6, rounded to 49 before 32 is added. Sensor 0 needs no rounding: 25 * 9 / 5
    // is 45, and 45 + 32 is 77.
    EXPECT_EQ(s.sensors[1].fahrenheit, 81u) << "48.6 is rounded up";
    EXPECT_EQ(s.sensors[1].status, 2u);
}

TEST_F(EnclosureStatusPages, MissingAlarmAndDoorLockAreNotAsked) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindIntelligent2, 0);
    EnclosureStatus s;
    ASSERT_TRUE(e.ReadStatusPages(s)) << std::hex << e.GetError();
    EXPECT_EQ(CountOf(Opcodes(), 0x20002), 3) << "supplies, fans and temperatures only";
    // None is a state of its own: it tells an enclosure without an alarm from one whose alarm is
    // off.
    EXPECT_EQ(s.alarm, EnclosureStatus::kAlarmNone);
    EXPECT_EQ(s.doorLock, EnclosureStatus::kDoorNone);
    EXPECT_EQ(s.fanCount, 1u);
    EXPECT_EQ(s.sensorCount, 0u);
}

TEST_F(EnclosureStatusPages, AFailingPageEndsWithItsStatus) {
    rqdxemu::World w = emulated::Preset("enclosures");
    Start(w);
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    // Added after the refresh, so the enclosure is complete and the page read is the call that
    // meets the fault.
    w.faults.push_back(emulated::CommandFault(0x20002, enclosuretest::kFailed));
    emulated::Install(w);
    EnclosureStatus s;
    EXPECT_FALSE(e.ReadStatusPages(s));
    EXPECT_EQ(e.GetError(), krxControllerStatus(enclosuretest::kFailed));
}

// One change and the state of both controls after it, so that a change which also moved the other
// control would be noticed.
struct Control {
    int which;
    std::uint8_t value;
    std::uint32_t alarm, door;  // read back after the change
};

TEST_F(EnclosureStatusPages, AlarmAndDoorLockSwitchAndReadBack) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    const Control steps[] = {
        {CEnclosure::kControlAlarm, 1, EnclosureStatus::kAlarmOn, EnclosureStatus::kDoorUnlocked},
        {CEnclosure::kControlDoorLock, 1, EnclosureStatus::kAlarmOn, EnclosureStatus::kDoorLocked},
        {CEnclosure::kControlAlarm, 0, EnclosureStatus::kAlarmOff, EnclosureStatus::kDoorLocked},
        {CEnclosure::kControlDoorLock, 0, EnclosureStatus::kAlarmOff, EnclosureStatus::kDoorUnlocked},
    };
    // The steps build on each other and must stay in order: the second expects the alarm still on
    // from the first, and the last two return both controls to where they began.
    for (const Control& step : steps) {
        SCOPED_TRACE(testing::Message() << step.which << "=" << int{step.value});
        ASSERT_TRUE(e.SetControl(step.which, step.value)) << std::hex << e.GetError();
        EnclosureStatus s;
        ASSERT_TRUE(e.ReadStatusPages(s));
        EXPECT_EQ(s.alarm, step.alarm);
        EXPECT_EQ(s.doorLock, step.door);
    }
}

TEST_F(EnclosureStatusPages, ControlsAnEnclosureLacksAreRefused) {
    Start();
    CEnclosure shelf = Enclosure(CEnclosure::kKindIntelligent2, 0);
    EXPECT_FALSE(shelf.SetControl(CEnclosure::kControlDoorLock, 1));
    // The upper half marks an error that came from the controller. The lower half, the
    // controller's own status, is left open.
    EXPECT_EQ(shelf.GetError() >> 16, 0x0100u) << "the controller refuses it";
    // 2 names neither control and is refused with a parameter error, unlike the known control
    // above that this enclosure does not have.
    EXPECT_FALSE(shelf.SetControl(2, 1));
    EXPECT_EQ(shelf.GetError(), vemorErrInvalidParameter);

    CEnclosure bus = Enclosure(CEnclosure::kKindFaultBus, 0);
    Opcodes();
    EnclosureStatus s;
    EXPECT_FALSE(bus.ReadStatusPages(s));
    EXPECT_EQ(bus.GetError(), vemorErrNotSupported);
    EXPECT_FALSE(bus.SetControl(CEnclosure::kControlAlarm, 1));
    EXPECT_EQ(bus.GetError(), vemorErrNotSupported);
    // Both refusals come from the kind of the enclosure alone, before any request is sent.
    EXPECT_TRUE(Opcodes().empty());
}

}  // namespace
