// The enclosure and fault-bus screens' rules against the emulated
// controller: the status texts, a fault-bus channel's values and states,
// the settings record a save sends, the entries a non-intelligent
// enclosure's slot screen writes, and the lines of the enclosure list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/enclosure.h>

#include "drive_world_fixture.h"
#include "faultbus.h"

namespace {

namespace fb = rqdx::settings::faultbus;
namespace ec = rqdx::enclosureconfig;

// Exercises the fault-bus and enclosure functions at three depths: text functions on bare numbers,
// value and record builders on a controller read from an emulated world, and one whole screen fed
// with keys. Tests that need a controller get it through Controller(), which installs the world
// and reads it in full, so a world must be altered before that call. Records are raw byte buffers,
// filled and checked little-endian at offsets named by the record headers.
class FaultBusScreens : public DriveWorldTest {};

TEST(EnclosureStatusTexts, EachStateHasItsText) {
    struct Case {
        const char* (*text)(std::uint32_t);
        std::uint32_t state;
        const char* expected;
    };
    // States outside a function's known set fall to its last text: 2 for a supply lies between 1
    // and 16, 7 for a fan lies past 3, and both read as unknown. The same number differs between
    // functions: 2 is "Not available" for an alarm but "Locked" for a door.
    const Case cases[] = {
        {AlarmStateText, 0, "Off"},
        {AlarmStateText, 1, "On"},
        {AlarmStateText, 2, "Not available"},
        {DoorLockStateText, 0, "Not controllable"},
        {DoorLockStateText, 1, "Unlocked"},
        {DoorLockStateText, 2, "Locked"},
        {DoorLockStateText, 3, "Not available"},
        {SupplyStateText, 0, "Operational and on"},
        {SupplyStateText, 1, "Operational and off"},
        {SupplyStateText, 16, "Malfunctioning and commanded on"},
        {SupplyStateText, 17, "Malfunctioning and commanded off"},
        {SupplyStateText, 32, "Not present"},
        {SupplyStateText, 33, "Present"},
        {SupplyStateText, 2, "Unknown / Not reportable"},
        {FanStateText, 0, "Operational"},
        {FanStateText, 1, "Malfunctioning"},
        {FanStateText, 2, "Not present"},
        {FanStateText, 3, "Present"},
        {FanStateText, 7, "Unknown / Not reportable"},
        {TemperatureStateText, 0, "OK"},
        {TemperatureStateText, 1, "Out of range"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text(c.state), c.expected) << "state " << c.state;
}

TEST_F(FaultBusScreens, AChannelsValueAndStatesFollowBothBlocksAndTheAnswer) {
    CController& c = Controller(emulated::Preset("faultbus"));
    EXPECT_EQ(FaultBusChannelValue(c, 0), kFbNotInstalled);
    EXPECT_EQ(FaultBusChannelValue(c, 2), kFbNotAvailable) << "on in the running block only";

    std::uint8_t record[fb::kStatesSize] = {};
    // Byte 0 names the channel before the call, and the same buffer then brings back the answer
    // that FaultBusStateOf reads.
    record[0] = 2;
    ASSERT_TRUE(c.GetFaultBusStates(record)) << std::hex << c.GetError();
    const FaultBusChannelState s = FaultBusStateOf(c, 2, record);
    EXPECT_STREQ(s.state, "Not available");
    // Only the last five digits are shown: a raw count of 123456, say, would give 123456 % 100000
    // = 23456.
    EXPECT_EQ(s.counter, 23456) << "the counter modulo 100000";
    EXPECT_STREQ(s.shelf, "Not OK");
    EXPECT_EQ(s.codes[0], 0) << "a working configured disk";
    EXPECT_EQ(s.codes[1], -2) << "a slot without a disk";
    EXPECT_EQ(s.codes[3], 1) << "a configured disk that is gone";

    // A channel not installed needs no answer, so a null record is accepted here and the fields
    // get fixed values.
    const FaultBusChannelState none = FaultBusStateOf(c, 0, nullptr);
    EXPECT_STREQ(none.state, "Not installed");
    EXPECT_STREQ(none.shelf, "NA");
    EXPECT_EQ(none.counter, 0);
}

TEST_F(FaultBusScreens, TheSettingsRecordSendsTheCurrentByteOfAChannelNotAvailable) {
    CController& c = Controller(emulated::Preset("faultbus"));
    const int values[] = {kFbNotInstalled, kFbEnabled, kFbNotAvailable};
    // The buffer starts uninitialised, so the builder itself has to write each field checked
    // below.
    std::uint8_t record[fb::kConfigSize];
    BuildFaultBusRecord(c, 1, 0, 1, values, 3, record);
    EXPECT_EQ(le::get32(record, fb::kConfigSwitch2), 1u) << "auto hot plug";
    EXPECT_EQ(le::get32(record, fb::kConfigSwitch0), 0u) << "SHELF monitoring";
    EXPECT_EQ(le::get32(record, fb::kConfigSwitch1), 1u) << "SHELF error to the alarm";
    // Channel i has a four-byte field at kConfigEnable + 4 * i, so this is channel 1, set from
    // kFbEnabled.
    EXPECT_EQ(le::get32(record, fb::kConfigEnable + 4), 1u);
    EXPECT_EQ(le::get32(record, fb::kConfigEnable + 8), 0u) << "the stored block's byte of a channel not available";
}

TEST_F(FaultBusScreens, TheSlotRewriteKeepsEntriesBeyondTheOfferedSlots) {
    CController& c = Controller(emulated::Preset("enclosures"));
    const int disk = c.FindPhysDrive(2, 3, 0);
    const int other = c.FindPhysDrive(2, 1, 0);
    ASSERT_GE(disk, 0);
    ASSERT_GE(other, 0);
    std::uint8_t config[ec::kHeadSize + 3 * ec::kEntrySize] = {};
    le::put32(config, ec::kCount, 3);
    // The entry at slot 2 lies among the offered slots and must go, as its disk is given slot 9
    // below. Slots 20 and 16 lie past them and are stored in falling order, so the result shows
    // whether kept entries get sorted.
    const std::uint8_t old[3][3] = {{2, 1, 2}, {2, 0, 20}, {2, 2, 16}};  // channel, target, slot
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint8_t* e = config + ec::entry(i);
        le::put32(e, ec::kEntryEnclosure, 1);
        e[ec::kEntryMark] = ec::kEntryMarkValue;
        e[ec::kEntryChannel] = old[i][0];
        e[ec::kEntryTarget] = old[i][1];
        e[ec::kEntrySlot] = old[i][2];
    }
    EnclosureSlot slots[kFaultBusSlots];
    slots[5].occupied = 1;
    slots[5].device = disk;
    slots[9].occupied = 1;
    slots[9].device = other;
    EnclosureConfigEntry out[8];
    // Occupied slots come first in slot order, then the old entries beyond the offered slots in
    // the order the record held them: 5, 9, 20, 16. The last argument is the room in out.
    const int n = FaultBusSlotEntries(c, 1, slots, kFaultBusSlots, config, 3, out, 8);
    ASSERT_EQ(n, 4) << "two occupied slots and the two entries at slots 16 and 20";
    EXPECT_EQ(out[0].slot, 5);
    EXPECT_EQ(out[0].target, 3);
    EXPECT_EQ(out[1].slot, 9);
    EXPECT_EQ(out[1].target, 1) << "a disk moved to another slot";
    EXPECT_EQ(out[2].slot, 20);
    EXPECT_EQ(out[3].slot, 16);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i].enclosure, 1u);
}

// An enclosure the scan dropped (its configuration could not be read) is
// not listed, though the controller still counts it: the list holds one
// line per enclosure found, with no empty line for the one missing.
TEST_F(FaultBusScreens, TheEnclosureListHoldsTheEnclosuresFoundNotTheControllersCount) {
    rqdxemu::World w = emulated::Preset("enclosures");
    rqdxemu::Fault unreadable = emulated::CommandFault(0x20021, 0xFFF0);
    unreadable.matchWord = true;
    unreadable.word = 0x30001;  // the second non-intelligent enclosure
    // The fault must be in the world before Controller() reads the enclosures, as that scan is
    // where it strikes.
    w.faults.push_back(unreadable);
    CController& c = Controller(w);
    ASSERT_EQ(c.GetFaultBusArea().enclosures, 2u) << "the controller counts both enclosures";
    recorder->keepScreens = true;
    // The key is queued first because ZorFaultBus keeps control until a key leaves the screen.
    Keys({kKeyEscape});
    EXPECT_TRUE(ZorFaultBus(&c));
    ASSERT_FALSE(recorder->screens.empty());
    const std::string& screen = recorder->screens.front();
    const std::size_t line = screen.find(" 0   KESTREL       SHELF 8       Configured");
    ASSERT_NE(line, std::string::npos) << screen;
    // Takes exactly the line under the enclosure found; the ASSERT above keeps npos out of this
    // arithmetic.
    const std::size_t next = screen.find('\n', line) + 1;
    const std::string below = screen.substr(next, screen.find('\n', next) - next);
    EXPECT_NE(below.find("ENTER: Select, F4: Edit Vendor/Name"), std::string::npos)
        << "the footer follows the one line found\n" << screen;
    EXPECT_EQ(screen.find("SHELF 4"), std::string::npos) << screen;
}

}  // namespace
