// The enclosure part of the device scan: enclosures found through their
// devices or counted by kind, the fault-bus enclosures with their pseudo
// devices, and the disks placed in their slots.
#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>

#include "presets/presets.h"
#include "rescan_fixture.h"

namespace rescantest {
namespace {

namespace sb = rqdx::slotblock;

class Enclosures : public Test, public ::testing::WithParamInterface<std::uint8_t> {
protected:
    int Enclosure(std::uint16_t kind, std::uint16_t id) const {
        const auto& list = controller_->GetEnclosures();
        for (int e = 0; e < list.Count(); ++e)
            if (list[e].GetKind() == kind && list[e].GetId() == id) return e;
        return -1;
    }
};

// Below minor version 42 each device is asked and the fault-bus tables
// place the disks; from 42 on the enclosures are counted by kind and the
// disks' own slot blocks place them.
TEST_P(Enclosures, EveryKindIsFoundAndLinked) {
    rqdxemu::World w = rqdxemu::buildPreset("enclosures");
    rqdxemu::Firmware& f = w.controllers[0].firmware;
    f.level = static_cast<std::uint16_t>(0x200 | GetParam());
    f.version = (f.version & 0xFF00FFFFu) | (static_cast<std::uint32_t>(GetParam()) << 16);
    Install(w);
    CController& c = Open();
    ASSERT_EQ(c.GetFirmwareMinor(), GetParam());
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();

    EXPECT_EQ(c.GetEnclosures().Count(), 4);
    const int safte = Enclosure(CEnclosure::kKindSafte, 0);
    const int shelf = Enclosure(CEnclosure::kKindIntelligent2, 0);
    const int bus0 = Enclosure(CEnclosure::kKindFaultBus, 0);
    const int bus1 = Enclosure(CEnclosure::kKindFaultBus, 1);
    ASSERT_GE(safte, 0);
    ASSERT_GE(shelf, 0);
    ASSERT_GE(bus0, 0);
    ASSERT_GE(bus1, 0);

    const CPhysDrive& bay = c.GetPhysDrives()[Phys(0, 6)];
    EXPECT_EQ(bay.GetDeviceType(), rqdx::deviceinfo::kTypeProcessor);
    EXPECT_EQ(bay.GetEnclosureIndex(), safte);
    EXPECT_EQ(bay.GetEnclosureLink(), 1u);
    EXPECT_EQ(c.GetPhysDrives()[Phys(1, 5)].GetEnclosureIndex(), shelf);

    // One pseudo device per fault-bus enclosure, on the channel the bus runs
    // along (channel C, where the enclosures' configured disks are).
    EXPECT_EQ(c.GetEnclosures()[bus0].GetChannel(), 2);
    EXPECT_EQ(c.GetEnclosures()[bus1].GetChannel(), 2);
    std::vector<int> pseudo;
    for (const CPhysDrive& d : c.GetPhysDrives())
        if (d.GetTarget() == -1) {
            ASSERT_GE(d.GetEnclosureIndex(), 0);
            EXPECT_EQ(d.GetChannelIndex(), 2);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.GetInfo() + rqdx::deviceinfo::kVendor), 7), "KESTREL");
            EXPECT_EQ(d.GetEnclosureLink(), 1u);
            pseudo.push_back(d.GetEnclosureIndex());
        }
    EXPECT_EQ(pseudo, (std::vector<int>{bus0, bus1}));

    struct Placed {
        int channel, id;
        int enclosure;
    };
    for (const Placed& p : {Placed{2, 0, bus0}, Placed{2, 1, bus0}, Placed{2, 2, bus0}, Placed{2, 3, bus1}}) {
        SCOPED_TRACE(std::to_string(p.channel) + ":" + std::to_string(p.id));
        const CPhysDrive& disk = c.GetPhysDrives()[Phys(p.channel, p.id)];
        EXPECT_EQ(disk.GetEnclosureIndex(), p.enclosure);
        EXPECT_EQ(disk.GetEnclosureBlock()[sb::kSlotKind], CEnclosure::kKindFaultBus);
    }
    if (GetParam() < 42) {
        EXPECT_EQ(c.GetPhysDrives()[Phys(2, 3)].GetEnclosureBlock()[sb::kSlot], 0);
        EXPECT_EQ(c.GetPhysDrives()[Phys(2, 2)].GetEnclosureBlock()[sb::kSlot], 2);
    }
    EXPECT_EQ(c.GetPhysDrives()[Phys(0, 3)].GetEnclosureIndex(), -1);
}

INSTANTIATE_TEST_SUITE_P(BelowAndFromKinds, Enclosures, ::testing::Values(std::uint8_t{40}, std::uint8_t{42}));

// A fault-bus enclosure without configured disks is on the channel the
// controller reports its fault bus on; with disks, on theirs.
TEST_F(Enclosures, AFaultBusEnclosureLearnsItsChannel) {
    struct Case {
        std::uint8_t busChannel;    // where the controller reports the fault bus
        bool withDisk;              // a disk of channel 1 configured in it
        std::uint8_t channel;
    };
    for (const Case& k : {Case{2, false, 2}, Case{1, false, 1}, Case{2, true, 1}}) {
        rqdxemu::World w = rqdxemu::buildPreset("modern");
        rqdxemu::Controller& wc = w.controllers[0];
        for (rqdxemu::Channel& ch : wc.channels) ch.faultBus = ch.number == k.busChannel;
        for (rqdxemu::Enclosure& e : wc.enclosures)
            if (e.kind == rqdxemu::kEnclosureFaultBus) {
                e.channel = k.busChannel;
                if (k.withDisk) e.entries = {{0, 1, 0, 0}};
            }
        Install(w);
        CController& c = Open();
        ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
        const int bus = Enclosure(CEnclosure::kKindFaultBus, 0);
        ASSERT_GE(bus, 0);
        EXPECT_EQ(c.GetEnclosures()[bus].GetChannel(), k.channel) << int(k.busChannel) << " " << k.withDisk;
        int pseudo = 0;
        for (const CPhysDrive& d : c.GetPhysDrives())
            if (d.GetTarget() == -1 && d.GetEnclosureIndex() == bus) {
                EXPECT_EQ(d.GetChannelIndex(), k.channel);
                ++pseudo;
            }
        EXPECT_EQ(pseudo, 1);
    }
}

// Without SAF-TE support the intelligent kinds are not counted at all: a
// refresh there needs no answer, so counting up would never end.
TEST_F(Enclosures, NoSafteNoIntelligentEnclosures) {
    rqdxemu::World w = rqdxemu::buildPreset("enclosures");
    rqdxemu::Controller& wc = w.controllers[0];
    wc.firmware.level = 0x22A;
    wc.firmware.version = (wc.firmware.version & 0xFF00FFFFu) | (42u << 16);
    wc.capabilities.safte = false;
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    for (const CEnclosure& e : c.GetEnclosures()) EXPECT_EQ(e.GetKind(), CEnclosure::kKindFaultBus);
    EXPECT_EQ(c.GetEnclosures().Count(), 2);
    int enclosureRequests = 0;
    for (std::uint32_t op : TakeOpcodes()) enclosureRequests += op == 0x20000 ? 1 : 0;
    EXPECT_EQ(enclosureRequests, 0);
}

}  // namespace
}  // namespace rescantest
