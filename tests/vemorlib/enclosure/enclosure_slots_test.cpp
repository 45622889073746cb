// Slot tables of intelligent enclosures: read with the devices the
// controller places in them, written, and read back.
#include "enclosure_fixture.h"

#include <vemorlib/phys_drive.h>

#include <vector>

namespace {

using enclosuretest::CountOf;

class EnclosureSlots : public enclosuretest::Fixture {
protected:
    // Sizes the table by the enclosure's own slot count, so the enclosure has to be refreshed
    // before. A failed read is recorded but the slots are still returned.
    std::vector<EnclosureSlot> Read(CEnclosure& e) {
        std::vector<EnclosureSlot> slots(static_cast<std::size_t>(e.GetSlotCount()));
        EXPECT_TRUE(e.ReadSlotTable(slots.data(), static_cast<int>(slots.size()))) << std::hex << e.GetError();
        return slots;
    }
};

TEST_F(EnclosureSlots, TableNamesTheDevicesInTheSlots) {
    Start();
    ReadDevices();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    const std::vector<EnclosureSlot> slots = Read(e);
    ASSERT_EQ(slots.size(), 8u);
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(slots[s].deviceId, s);
        // The preset has disks in the first three slots. An empty slot keeps its deviceId but has
        // device -1.
        EXPECT_EQ(slots[s].occupied, s < 3 ? 1u : 0u);
        EXPECT_EQ(slots[s].device, s < 3 ? DeviceIndex(0, s) : -1);
    }
    // DeviceIndex also returns -1 for a disk it does not find, which would equal the -1 of an
    // empty slot; this shows that the disk at target 2 really is in the list.
    EXPECT_GE(DeviceIndex(0, 2), 0);
}

TEST_F(EnclosureSlots, WrittenTableReadsBack) {
    Start();
    ReadDevices();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    std::vector<EnclosureSlot> slots = Read(e);
    slots[2].occupied = 0;  // frees the disk at target 2
    slots[3].occupied = 1;  // places the disk at target 3
    // device is an index into the controller's drive list, not a target id, so it has to be looked
    // up.
    slots[3].device = DeviceIndex(0, 3);
    ASSERT_TRUE(e.WriteSlotTable(slots.data(), static_cast<int>(slots.size()))) << std::hex << e.GetError();
    const std::vector<std::uint32_t> ops = Opcodes();
    // Slots 0, 1 and 2 were occupied; freeing 2 and filling 3 leaves three occupied and five
    // empty. Unchanged slots are sent too, which makes 3 + 5 = 8 requests.
    EXPECT_EQ(CountOf(ops, 0x20010), 3) << "slots 0, 1 and 3";
    EXPECT_EQ(CountOf(ops, 0x20012), 5) << "every other slot";

    // The slots name devices by list index, so the list is read again after the write and before
    // the table.
    ReadDevices();
    const std::vector<EnclosureSlot> back = Read(e);
    const bool occupied[8] = {true, true, false, true, false, false, false, false};
    for (int s = 0; s < 8; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(back[s].occupied, occupied[s] ? 1u : 0u);
        EXPECT_EQ(back[s].device, occupied[s] ? DeviceIndex(0, s) : -1);
    }
}

// A slot the controller refuses does not stop the slots after it, and the
// table is not reported written.
TEST_F(EnclosureSlots, AFailedSlotFailsTheWrite) {
    rqdxemu::World w = emulated::Preset("enclosures");
    Start(w);
    ReadDevices();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    std::vector<EnclosureSlot> slots = Read(e);
    slots[3].occupied = 1;
    slots[3].device = DeviceIndex(0, 3);
    // The fault is used up by one 0x20010 request, that of the first occupied slot, so the request
    // for slot 3 can still succeed.
    w.faults.push_back(emulated::CommandFault(0x20010, enclosuretest::kFailed, true));
    emulated::Install(w);
    EXPECT_FALSE(e.WriteSlotTable(slots.data(), static_cast<int>(slots.size())));
    EXPECT_EQ(e.GetError(), krxControllerStatus(enclosuretest::kFailed));
    ReadDevices();
    const std::vector<EnclosureSlot> back = Read(e);
    EXPECT_EQ(back[3].device, DeviceIndex(0, 3)) << "the slots after the failed one were sent";
}

TEST_F(EnclosureSlots, DeviceThatCannotBeNamedEndsTheWrite) {
    Start();
    ReadDevices();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    std::vector<EnclosureSlot> slots = Read(e);
    // Count() is one past the last valid index. In slot 0 it leaves no earlier slot whose request
    // could go out first.
    slots[0].device = controller_->GetPhysDrives().Count();
    // Drops the requests of the table read, so the check at the end covers the write alone.
    Opcodes();
    EXPECT_FALSE(e.WriteSlotTable(slots.data(), static_cast<int>(slots.size())));
    EXPECT_EQ(e.GetError(), vemorErrInvalidParameter);
    EXPECT_TRUE(Opcodes().empty());
}

TEST_F(EnclosureSlots, OnlySafteTablesAreWritten) {
    Start();
    std::vector<EnclosureSlot> slots(8);
    for (std::uint16_t kind : {CEnclosure::kKindIntelligent2, CEnclosure::kKindFaultBus}) {
        CEnclosure e = Enclosure(kind, 0);
        // Both kinds are refused for writing. Reading is refused below for the fault bus.
        EXPECT_FALSE(e.WriteSlotTable(slots.data(), 8)) << kind;
        EXPECT_EQ(e.GetError(), vemorErrNotSupported) << kind;
    }
    CEnclosure bus = Enclosure(CEnclosure::kKindFaultBus, 0);
    EXPECT_FALSE(bus.ReadSlotTable(slots.data(), 8));
    EXPECT_EQ(bus.GetError(), vemorErrNotSupported);
    EXPECT_TRUE(Opcodes().empty());
}

TEST_F(EnclosureSlots, ATableTooSmallForTheSlotsIsRefused) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    // One slot fewer than the enclosure's eight. Both calls compare the size before they send a
    // request or touch the buffer.
    std::vector<EnclosureSlot> slots(7);
    EXPECT_FALSE(e.ReadSlotTable(slots.data(), 7));
    EXPECT_EQ(e.GetError(), vemorErrInvalidParameter);
    EXPECT_FALSE(e.WriteSlotTable(slots.data(), 7));
    EXPECT_EQ(e.GetError(), vemorErrInvalidParameter);
    EXPECT_TRUE(Opcodes().empty());
}

}  // namespace
