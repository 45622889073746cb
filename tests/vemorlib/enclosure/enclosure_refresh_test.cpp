// The refresh of each kind of enclosure: what it reads, what it finds
// through a device, and what it leaves when there is nothing to find.
#include "enclosure_fixture.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/enclosure.h>

#include <string>

namespace {

using enclosuretest::CountOf;
namespace ei = rqdx::enclosureinfo;
namespace es = rqdx::enclosuresummary;

// One enclosure to look for and what a refresh must find. When found is false the loop stops after
// the checks of the error word and kindCopy, so the remaining columns are not compared.
struct Row {
    const char* what;
    bool byDevice;
    // Read as kind and id, or as channel and target when byDevice is set.
    std::uint16_t kindOrChannel, idOrTarget;
    bool found;
    std::uint16_t kind, id;   // after the refresh
    const char* vendor;
    const char* name;
    int slots, supplies, fans, sensors, door, alarm;
};

// The first four rows reach two enclosures by two ways each: by kind and id, and through the
// device at a channel and target. Both ways must end in the same kind, id and contents.
const Row kRows[] = {
    {"SAF-TE by kind", false, 1, 0, true, 1, 0, "TALLIS", "SAF-TE BAY 8", 8, 2, 8, 2, 1, 1},
    {"SAF-TE through its processor", true, 0, 6, true, 1, 0, "TALLIS", "SAF-TE BAY 8", 8, 2, 8, 2, 1, 1},
    {"second class by kind", false, 2, 0, true, 2, 0, "TALLIS", "JBOD SHELF 4", 4, 0, 1, 0, 0, 0},
    {"second class through its processor", true, 1, 5, true, 2, 0, "TALLIS", "JBOD SHELF 4", 4, 0, 1, 0, 0, 0},
    {"fault bus, first", false, 3, 0, true, 3, 0, "KESTREL", "SHELF 8", 3, 0, 0, 0, 0, 0},
    {"fault bus, second", false, 3, 1, true, 3, 1, "KESTREL", "SHELF 4", 1, 0, 0, 0, 0, 0},
    {"no second SAF-TE", false, 1, 1, false, 0, 0, "", "", 0, 0, 0, 0, 0, 0},
    {"no third fault-bus enclosure", false, 3, 2, false, 0, 0, "", "", 0, 0, 0, 0, 0, 0},
    {"a disk is no enclosure", true, 0, 0, false, 0, 0, "", "", 0, 0, 0, 0, 0, 0},
};

// The buffer holds 15 characters and a terminator; the longest text expected here, "SAF-TE BAY 8",
// takes 12.
std::string Text(const std::uint8_t* record, std::size_t at, std::size_t size) {
    char out[16] = {};
    le::getText(out, sizeof out, record, at, size);
    return out;
}

class EnclosureRefresh : public enclosuretest::Fixture {};

TEST_F(EnclosureRefresh, EveryKindReadsItsIdentificationAndSummary) {
    Start();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        // The two constructors differ in their arguments: five with a channel and target, four
        // with a kind and id.
        CEnclosure e = row.byDevice ? CEnclosure(0, static_cast<std::uint8_t>(row.kindOrChannel),
                                                 static_cast<std::uint8_t>(row.idOrTarget), 0, controller_.get())
                                    : CEnclosure(0, row.kindOrChannel, row.idOrTarget, controller_.get());
        // A value no refresh would produce by itself, so both a cleared and a replaced error word
        // would show below.
        e.SetError(0x1234);
        ASSERT_EQ(e.Refresh(), row.found);
        EXPECT_EQ(e.GetError(), 0x1234u) << "a refresh leaves the error word alone";
        const EnclosureInfo& info = e.GetInfo();
        // kindCopy keeps how the object was asked for, also after a failed refresh. For the
        // processor at 0:6 it stays kKindByDevice while GetKind gives the kind found, 1.
        EXPECT_EQ(info.kindCopy, row.byDevice ? CEnclosure::kKindByDevice : row.kindOrChannel);
        if (!row.found) continue;
        EXPECT_EQ(e.GetKind(), row.kind);
        EXPECT_EQ(e.GetId(), row.id);
        const std::uint8_t* identity = info.identity.data();
        EXPECT_EQ(le::get32(identity, ei::kAddress), rqdx::enclosure::makeAddress(row.kind, row.id));
        EXPECT_EQ(Text(identity, ei::kVendor, ei::kVendorSize), row.vendor);
        EXPECT_EQ(Text(identity, ei::kName, ei::kNameSize), row.name);
        const std::uint8_t* summary = info.summary.data();
        EXPECT_EQ(e.GetSlotCount(), row.slots);
        EXPECT_EQ(summary[es::kSupplies], row.supplies);
        EXPECT_EQ(summary[es::kFans], row.fans);
        EXPECT_EQ(summary[es::kSensors], row.sensors);
        EXPECT_EQ(summary[es::kDoorLock], row.door);
        EXPECT_EQ(summary[es::kAlarm], row.alarm);
    }
}

TEST_F(EnclosureRefresh, FaultBusRefreshAsksSummaryStatusAndConfigurationHead) {
    Start();
    CEnclosure e(0, CEnclosure::kKindFaultBus, 1, controller_.get());
    ASSERT_TRUE(e.Refresh());
    // Comparing whole vectors fixes the order as well as the number of requests: three, each sent
    // once.
    EXPECT_EQ(Opcodes(), (std::vector<std::uint32_t>{0x20023, 0x20022, 0x20021}));
}

// Without SAF-TE support a device is never an enclosure, and no id of an
// intelligent kind is one: the scan that counts ids up ends at once.
TEST_F(EnclosureRefresh, WithoutSafteNoDeviceBecomesAnEnclosure) {
    rqdxemu::World w = emulated::Preset("enclosures");
    w.controllers[0].capabilities.safte = false;
    Start(w);
    // Target 0 is the disk and target 6 the processor that leads to the SAF-TE enclosure when
    // support is on, as the table above shows.
    for (std::uint8_t target : {0, 6}) {
        CEnclosure byDevice(0, 0, target, 0, controller_.get());
        EXPECT_FALSE(byDevice.Refresh()) << int{target};
    }
    CEnclosure safte(0, CEnclosure::kKindSafte, 0, controller_.get());
    EXPECT_FALSE(safte.Refresh());
    // Checked before the fault bus is refreshed, since that refresh does send requests. The three
    // failures above were decided without asking the controller.
    EXPECT_TRUE(Opcodes().empty());
    CEnclosure bus(0, CEnclosure::kKindFaultBus, 0, controller_.get());
    EXPECT_TRUE(bus.Refresh()) << "the fault bus needs no SAF-TE";
}

TEST_F(EnclosureRefresh, AFailingSummaryFailsTheRefresh) {
    rqdxemu::World w = emulated::Preset("enclosures");
    // 0x20001 is a request the SAF-TE refresh depends on; the fault makes the controller answer it
    // with kFailed.
    w.faults.push_back(emulated::CommandFault(0x20001, enclosuretest::kFailed));
    Start(w);
    CEnclosure e(0, CEnclosure::kKindSafte, 0, controller_.get());
    EXPECT_FALSE(e.Refresh());
    // The failure shows in the return value alone. A caller that looks at GetError after a failed
    // refresh finds whatever was there before, here 0.
    EXPECT_EQ(e.GetError(), 0u);
}

TEST_F(EnclosureRefresh, CopiesAndMovesKeepEveryField) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    CEnclosure copy(e);
    EXPECT_EQ(copy.GetAddress(), e.GetAddress());
    EXPECT_EQ(copy.GetInfo().identity, e.GetInfo().identity);
    EXPECT_EQ(copy.GetController(), controller_.get());
    // From here on copy is moved from and is not read again; the comparisons go back to e.
    CEnclosure moved(std::move(copy));
    EXPECT_EQ(moved.GetInfo().summary, e.GetInfo().summary);
    CEnclosure assigned;
    assigned = moved;
    EXPECT_EQ(assigned.GetSlotCount(), 8);
    // std::vector moves its elements when it grows only if the move cannot throw, and otherwise
    // copies a copyable type.
    static_assert(std::is_nothrow_move_constructible_v<CEnclosure>);
}

// The background refresh runs in a child from the first non-zero interval
// until the interval goes back to 0.
TEST_F(EnclosureRefresh, RefreshIntervalStartsAndStopsTheBackgroundRefresh) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    e.SetRefreshInterval(1);
    ASSERT_GT(e.GetThread(0).ChildPid(), 0);
    // Kept to tell a changed interval from a restarted child: a restart would give another process
    // id.
    const pid_t child = e.GetThread(0).ChildPid();
    e.SetRefreshInterval(2);
    EXPECT_EQ(e.GetThread(0).ChildPid(), child) << "only the interval changes";
    e.SetRefreshInterval(0);
    // A process id of 0 stands for no running child.
    EXPECT_EQ(e.GetThread(0).ChildPid(), 0);
    EXPECT_EQ(e.GetRefreshInterval(), 0);
}

}  // namespace
