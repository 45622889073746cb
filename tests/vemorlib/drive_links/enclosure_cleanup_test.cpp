// Before an array or mirror drive goes, its disks leave the slot tables of
// the intelligent enclosures and the stored configurations of the fault-bus
// enclosures; a mirror inside an array hands its disks on through itself.
#include <vemorlib/array_drive.h>
#include <vemorlib/mirror_drive.h>

#include <algorithm>

#include "links_fixture.h"

namespace links {
namespace {

using Entries = std::vector<std::pair<int, int>>;  // channel, target

// Slots in use in the SAF-TE enclosure, and the disks each fault-bus shelf's configuration places.
std::vector<int> UsedSlots(const rqdxemu::World& w) {
    // Collects targets only, in enclosure and slot order, so a result such as {1, 2} says nothing
    // about the channel.
    std::vector<int> out;
    for (const rqdxemu::Enclosure& e : w.controllers[0].enclosures)
        if (e.kind == rqdxemu::kEnclosureSafte)
            for (const rqdxemu::EnclosureSlot& s : e.slots)
                if (s.used) out.push_back(s.target);
    return out;
}

// The index counts fault-bus enclosures alone: n goes up only when the kind matches, because the
// check on the left ends the condition first. An index beyond the last shelf gives the same empty
// result as a shelf without entries.
Entries Shelf(const rqdxemu::World& w, int which) {
    Entries out;
    int n = 0;
    for (const rqdxemu::Enclosure& e : w.controllers[0].enclosures) {
        if (e.kind != rqdxemu::kEnclosureFaultBus || n++ != which) continue;
        for (const rqdxemu::FaultBusEntry& f : e.entries) out.emplace_back(f.channel, f.target);
    }
    return out;
}

class EnclosureCleanup : public Test {};

// Checks the built world alone, with no driver or controller object involved. The expectations of
// the other tests start from these slots and entries.
TEST_F(EnclosureCleanup, PresetPlacesTheDisks) {
    rqdxemu::World w = MakeWorld();
    EXPECT_EQ(UsedSlots(w), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Shelf(w, 0), (Entries{{2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(Shelf(w, 1), (Entries{{2, 3}}));
}

// Drives 0 and 1 sit in slots 0 and 1, drives 4 and 5 are targets 0 and 1 on channel 2. What stays
// is slot 2, the entry {2, 2} and the whole of shelf 1.
TEST_F(EnclosureCleanup, AnArrayFreesItsSlotsAndConfigurationEntries) {
    rqdxemu::World w = MakeWorld();
    AddArray(w, 5, {0, 1, 4, 5});
    emulated::Install(w);
    Open();
    CArrayDrive& a = Array(0);
    ASSERT_TRUE(a.ReleaseEnclosureSlots()) << std::hex << a.GetError();
    EXPECT_EQ(a.GetError(), 0u);
    const rqdxemu::World now = Now();
    EXPECT_EQ(UsedSlots(now), (std::vector<int>{2}));
    EXPECT_EQ(Shelf(now, 0), (Entries{{2, 2}}));
    EXPECT_EQ(Shelf(now, 1), (Entries{{2, 3}})) << "a shelf without member disks stays as it was";
    // Both disks of shelf 0 go in one edit: it is read back and written once.
    const std::vector<std::uint32_t> ops = emulated::TakeOpcodes();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x20024u), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), 0x20020u), 1);
}

// Drive 0 frees slot 0, and drive 7 is target 3 on channel 2, the only entry of shelf 1. Shelf 0
// holds no disk of this mirror and keeps its three entries.
TEST_F(EnclosureCleanup, AMirrorCoversAllComponentsAndWritesAnEmptiedConfiguration) {
    rqdxemu::World w = MakeWorld();
    AddMirror(w, {0, 7});
    emulated::Install(w);
    Open();
    CMirrorDrive& m = Mirror(0);
    ASSERT_TRUE(m.ReleaseEnclosureSlots()) << std::hex << m.GetError();
    const rqdxemu::World now = Now();
    EXPECT_EQ(UsedSlots(now), (std::vector<int>{1, 2}));
    EXPECT_EQ(Shelf(now, 0).size(), 3u);
    EXPECT_TRUE(Shelf(now, 1).empty()) << "the shelf's last entry went, and the empty configuration was written";
}

// The array's members 0 and 1 are mirrors over drives {0, 4} and {1, 7}, so the disks are reached
// only through them. Drives 0 and 1 free two slots, 4 takes {2, 0} out of shelf 0, and 7 empties
// shelf 1.
TEST_F(EnclosureCleanup, ARaid10ArrayHandsItsMirrorsDisksOn) {
    emulated::Install(Raid10World());
    Open();
    ASSERT_TRUE(Array(0).HasMirrorMember());
    CArrayDrive& a = Array(0);
    ASSERT_TRUE(a.ReleaseEnclosureSlots()) << std::hex << a.GetError();
    const rqdxemu::World now = Now();
    EXPECT_EQ(UsedSlots(now), (std::vector<int>{2}));
    EXPECT_EQ(Shelf(now, 0), (Entries{{2, 1}, {2, 2}}));
    EXPECT_TRUE(Shelf(now, 1).empty());
}

// The slots of drives 0 and 1 are already free when the request for the shelf of drive 4 fails.
// They are not given back, and the shelf keeps its three entries, so a failure can leave the work
// half done.
TEST_F(EnclosureCleanup, AFailingEnclosureLeavesItsWordAndStops) {
    rqdxemu::World w = MakeWorld();
    AddArray(w, 5, {0, 1, 4});
    emulated::Install(w);
    Open();
    // The shelf's status read, which the rescan needed too.
    emulated::Change([](rqdxemu::World& x) { x.faults.push_back(emulated::CommandFault(0x20022, 0xFFFE)); });
    CArrayDrive& a = Array(0);
    EXPECT_FALSE(a.ReleaseEnclosureSlots());
    EXPECT_EQ(a.GetError(), 0x0100FFFEu);
    const rqdxemu::World now = Now();
    EXPECT_EQ(UsedSlots(now), (std::vector<int>{2})) << "the slot tables come first";
    EXPECT_EQ(Shelf(now, 0).size(), 3u);
}

TEST_F(EnclosureCleanup, RefusedAboveMinorVersion41) {
    struct Case {
        std::uint8_t minor;
        bool allowed;
    };
    for (const Case c : {Case{40, true}, Case{41, true}, Case{42, false}}) {
        // The minor version is part of the world's firmware data, so each case needs its own world
        // and a newly opened controller.
        rqdxemu::World w = MakeWorld(c.minor);
        AddMirror(w, {3, 7});
        AddArray(w, 0, {0, 4});
        emulated::Install(w);
        Open();
        CArrayDrive& a = Array(0);
        CMirrorDrive& m = Mirror(3);
        EXPECT_EQ(a.ReleaseEnclosureSlots(), c.allowed) << int(c.minor);
        EXPECT_EQ(m.ReleaseEnclosureSlots(), c.allowed) << int(c.minor);
        // The call before has already taken the mirror's entry out, so with an allowed version
        // this one finds nothing to remove and still succeeds.
        EXPECT_EQ(m.RemoveEnclosureConfigEntries(), c.allowed) << int(c.minor);
        if (c.allowed) {
            // Only drive 4 of the array, {2, 0}, was on this shelf. Of the mirror's disks, drive 3
            // is in no slot and drive 7 is on shelf 1.
            EXPECT_EQ(Shelf(Now(), 0), (Entries{{2, 1}, {2, 2}})) << int(c.minor);
            continue;
        }
        EXPECT_EQ(a.GetError(), vemorErrNeedsMinor41);
        EXPECT_EQ(m.GetError(), vemorErrNeedsMinor41);
        // Open empties the trace, so an empty one here covers all three refused calls.
        EXPECT_TRUE(emulated::TakeOpcodes().empty()) << "refused without a request";
    }
}

}  // namespace
}  // namespace links
