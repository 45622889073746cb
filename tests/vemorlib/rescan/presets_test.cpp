// The rescan over every preset of the emulated controller: the lists hold
// together (every link points where the other side points back), and the
// rich presets give the link tables their drives stand for.
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/device_info.h>

#include <algorithm>
#include <set>
#include <string>

#include "presets/builders.h"
#include "presets/presets.h"
#include "rescan_fixture.h"

namespace rescantest {
namespace {

// The parameter interface is added to the common fixture, so the class serves both the tests run
// once per preset and the plain ones. Only the TEST_P bodies may call GetParam.
class Presets : public Test, public ::testing::WithParamInterface<const char*> {};

// Whether the rescan keeps an object for the logical drive: every drive the
// controller has, and of the missing ones those an array drive still names.
bool Rescanned(const rqdxemu::Controller& wc, const rqdxemu::LogicalDrive& ld) {
    // The state decides first: a drive that is not missing is kept whether or not anything uses
    // it.
    if (ld.state != rqdxemu::LogicalState::missing) return true;
    // Members and hot fixes both count, because a pulled hot fix keeps its object just as a pulled
    // member does.
    for (const rqdxemu::ArrayDrive& a : wc.arrayDrives)
        if (std::count(a.members.begin(), a.members.end(), ld.number) ||
            std::count(a.hotFixes.begin(), a.hotFixes.end(), ld.number))
            return true;
    // What is left is a missing drive no array names, such as a lost mirror component. It gets no
    // object.
    return false;
}

std::size_t RescannedLogicalDrives(const rqdxemu::Controller& wc) {
    return static_cast<std::size_t>(std::count_if(wc.logicalDrives.begin(), wc.logicalDrives.end(),
                                                  [&](const rqdxemu::LogicalDrive& ld) { return Rescanned(wc, ld); }));
}

// What every successful rescan must give, whatever the drives.
void ExpectConsistent(const CController& c, const rqdxemu::Controller& wc) {
    // Links are positions in the controller's lists, not drive numbers. The loops follow each one
    // and check that the other side points back.
    const auto& logs = c.GetLogDrives();
    const auto& phys = c.GetPhysDrives();
    for (int l = 0; l < logs.Count(); ++l) {
        for (int p : logs[l].GetDisks()) {
            // The position is checked before it is used as an index. A failing ASSERT leaves this
            // function only, and the calling test goes on to its next controller.
            ASSERT_GE(p, 0);
            ASSERT_LT(p, phys.Count());
            EXPECT_EQ(phys[p].GetLogDriveLink(), l);
            EXPECT_EQ(phys[p].GetDeviceType(), rqdx::deviceinfo::kTypeDisk);
        }
        for (int h : logs[l].GetHostDrives()) EXPECT_EQ(c.GetHostDrives()[h].GetLdIndex(), l);
        // A negative index means the drive belongs to no mirror, and likewise for the array below,
        // so there is nothing to follow.
        if (logs[l].GetMirrorIndex() >= 0) {
            const auto& members = c.GetMirrorDrives()[logs[l].GetMirrorIndex()].GetMembers();
            EXPECT_NE(std::find(members.begin(), members.end(), l), members.end());
        }
        if (logs[l].GetArrayIndex() >= 0) {
            // GetMembers also lists the hot fixes, so this holds for a hot fix as well as for a
            // real member.
            const auto& members = c.GetArrayDrives()[logs[l].GetArrayIndex()].GetMembers();
            EXPECT_NE(std::find(members.begin(), members.end(), l), members.end());
        }
    }
    // The same link walked from the disk's side. The loop above starts at the drives and would not
    // notice a disk that claims a drive which does not list it.
    for (int p = 0; p < phys.Count(); ++p)
        if (phys[p].GetLogDriveLink() >= 0) {
            const auto& disks = logs[phys[p].GetLogDriveLink()].GetDisks();
            EXPECT_NE(std::find(disks.begin(), disks.end(), p), disks.end());
        }
    // Starting at -1 lets host drive 0 pass as the first. The list must come in rising order of
    // number.
    int previous = -1;
    // Numbers taken by logical drives and by host drives go into one set, since either kind rules
    // a number out for a new drive.
    std::set<int> used;
    for (const CLogDrive& l : logs) used.insert(l.GetNumber());
    for (const CHostDrive& h : c.GetHostDrives()) {
        EXPECT_LE(previous, h.GetNumber());
        previous = h.GetNumber();
        used.insert(h.GetNumber());
    }
    // The free numbers are the controller's own: none is a logical or host
    // drive here, and none is one the controller would refuse to build on
    // (a lost mirror component's number it still holds).
    std::vector<int> free;
    // The numbers are collected in list order and compared as a whole below, so a missing, extra
    // or misplaced one is noticed.
    for (const CLogDriveBuilder& b : c.GetLogDriveBuilders()) {
        EXPECT_FALSE(used.count(b.GetNumber())) << b.GetNumber();
        free.push_back(b.GetNumber());
    }
    const std::vector<std::uint16_t> controllerFree = rqdxemu::freeDriveNumbers(wc, 255);
    // The emulator gives 16-bit numbers, so they are copied into a vector of int to make the two
    // comparable.
    EXPECT_EQ(free, std::vector<int>(controllerFree.begin(), controllerFree.end()));
    for (const CArrayDrive& a : c.GetArrayDrives())
        if (a.GetMembers().Count() > 0) {
            // An array goes by the number of its first member: the array over drives 0, 1 and 2 is
            // array 0.
            EXPECT_EQ(logs[a.GetMembers()[0]].GetNumber(), a.GetNumber());
        }
    // Every channel ends with the controller's own processor.
    for (int ch = 0; ch < c.GetSummary().channelCount; ++ch) {
        // Processors are counted for each channel separately. Two on one channel and none on
        // another would give the right sum but fail here.
        int processors = 0;
        for (const CPhysDrive& d : phys)
            if (d.GetChannelIndex() == ch && d.GetDeviceType() == rqdx::deviceinfo::kTypeIoProcessor) ++processors;
        EXPECT_EQ(processors, 1) << "channel " << ch;
    }
}

TEST_P(Presets, EveryControllerRescansIntoConsistentLists) {
    const rqdxemu::World world = rqdxemu::buildPreset(GetParam());
    Install(world);
    for (std::size_t i = 0; i < world.controllers.size(); ++i) {
        SCOPED_TRACE("controller " + std::to_string(i));
        // Controllers are opened one after another by their index in the installed world, which is
        // also the index of the emulator's data they are compared with.
        CController& c = Open(static_cast<int>(i));
        // A preset may hold a controller whose firmware is not supported. For that one the refusal
        // is the expected result, and there are no lists to compare.
        if (!c.IsFirmwareSupported()) {
            EXPECT_FALSE(c.Rescan());
            EXPECT_EQ(c.GetError(), vemorErrLevelUnsupported);
            continue;
        }
        ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
        EXPECT_EQ(c.GetError(), 0u);
        const rqdxemu::Controller& wc = world.controllers[i];
        std::size_t devices = 0;
        // The extra one per channel is the controller's own processor, which the emulator does not
        // keep among the devices.
        for (const auto& ch : wc.channels) devices += ch.devices.size() + 1;
        // This is a lower bound only, while the other lists must match in number exactly.
        EXPECT_GE(static_cast<std::size_t>(c.GetPhysDrives().Count()), devices);
        // Logical drives are counted through the filter, because a missing drive that no array
        // names has no object.
        EXPECT_EQ(static_cast<std::size_t>(c.GetLogDrives().Count()), RescannedLogicalDrives(wc));
        EXPECT_EQ(static_cast<std::size_t>(c.GetArrayDrives().Count()), wc.arrayDrives.size());
        EXPECT_EQ(static_cast<std::size_t>(c.GetMirrorDrives().Count()), wc.mirrorDrives.size());
        EXPECT_EQ(static_cast<std::size_t>(c.GetHostDrives().Count()), wc.hostDrives.size());
        ExpectConsistent(c, wc);
    }
}

// The lists the rescan read hold what the emulated controller holds (what
// rqdxemu show prints): each disk at its address with its size, state,
// write protection and drive; each drive with its kind, disks, pool mark,
// members and hot fixes; each host drive on its drive and place.
void ExpectWhatTheWorldHolds(const CController& c, const rqdxemu::Controller& wc) {
    namespace di = rqdx::deviceinfo;
    const auto& phys = c.GetPhysDrives();
    const auto& logs = c.GetLogDrives();
    for (std::size_t ch = 0; ch < wc.channels.size(); ++ch)
        for (const rqdxemu::PhysicalDevice& d : wc.channels[ch].devices) {
            SCOPED_TRACE("channel " + std::to_string(ch) + " target " + std::to_string(d.target));
            // Disks are looked up by channel, target and lun, so the order of the physical list
            // does not matter here.
            const int p = c.FindPhysDrive(static_cast<int>(ch), d.target, d.lun);
            ASSERT_GE(p, 0);
            const std::uint8_t* info = phys[p].GetInfo();
            EXPECT_EQ(info[di::kType], d.type);
            // For other device types only the type is compared; the fields below are checked for
            // disks alone.
            if (d.type != rqdxemu::kDeviceTypeDisk) continue;
            EXPECT_EQ(le::get32(info, di::kCapacity), d.capacity);
            EXPECT_EQ(le::get16(info, di::kSectorSize), d.sectorSize);
            // The record holds flags as bytes in which any nonzero value means yes, so they are
            // turned into bool before the comparison.
            EXPECT_EQ(info[di::kReady] != 0, d.state == rqdxemu::DeviceState::ready);
            EXPECT_EQ(info[di::kInitialized] != 0, d.initialized);
            EXPECT_EQ(info[di::kWriteProtected] != 0, d.writeProtected);
            // The old format is expected only on a disk that is also initialized; an uninitialized
            // disk must not report it, even when the emulator marks it as old.
            EXPECT_EQ(info[di::kFormat] == di::kFormatOld, d.initialized && d.oldFormat);
            const int link = phys[p].GetLogDriveLink();
            // The link is a position while the emulator's owner is a drive number, so the link is
            // translated first. No link corresponds to kNoDrive.
            EXPECT_EQ(link < 0 ? rqdxemu::kNoDrive : logs[link].GetNumber(), d.owner);
        }
    for (const rqdxemu::LogicalDrive& ld : wc.logicalDrives) {
        SCOPED_TRACE("logical drive " + std::to_string(ld.number));
        const int l = c.FindLogDrive(ld.number);
        if (!Rescanned(wc, ld)) {
            EXPECT_LT(l, 0) << "a missing mirror component has no object of its own";
            continue;
        }
        ASSERT_GE(l, 0);
        // Missing is tested first and wins over the drive's own kind: a RAID-0 drive that has gone
        // reads as missing, not as RAID-0. Whatever is neither RAID-0 nor a chain counts as a
        // single disk.
        const std::uint32_t kind = ld.state == rqdxemu::LogicalState::missing ? LogDriveKind::kMissing
                                   : ld.kind == rqdxemu::LogicalKind::raid0   ? LogDriveKind::kRaid0
                                   : ld.kind == rqdxemu::LogicalKind::chain   ? LogDriveKind::kChain
                                                                              : LogDriveKind::kDisk;
        EXPECT_EQ(logs[l].GetKind(), kind);
        EXPECT_EQ(logs[l].IsPoolHotFix(), ld.hotFix);
        // A missing drive has no disks left to compare, although the emulator still knows its old
        // members.
        if (kind == LogDriveKind::kMissing) continue;
        // Disks are compared as pairs of channel and target, and in order, so two disks of a chain
        // in swapped places would fail.
        std::vector<std::pair<int, int>> disks, expected;
        for (int p : logs[l].GetDisks()) disks.emplace_back(phys[p].GetChannelIndex(), phys[p].GetTargetId());
        for (const rqdxemu::DeviceRef& m : ld.members) expected.emplace_back(m.channel, m.target);
        EXPECT_EQ(disks, expected);
    }
    for (const rqdxemu::ArrayDrive& a : wc.arrayDrives) {
        SCOPED_TRACE("array drive " + std::to_string(a.number));
        const int i = c.FindArrayDrive(a.number);
        ASSERT_GE(i, 0);
        const CArrayDrive& array = c.GetArrayDrives()[i];
        EXPECT_EQ(array.GetLevel(), a.raidLevel);
        EXPECT_EQ(array.GetState(), static_cast<std::uint8_t>(a.state));
        EXPECT_EQ(le::get32(array.GetRecord(), rqdx::arrayrecord::kStripe), a.stripe);
        EXPECT_EQ(array.GetPoolAccess() != 0, a.poolAccess);
        std::vector<int> components;
        for (int m : array.GetMembers()) components.push_back(logs[m].GetNumber());
        std::vector<int> expected(a.members.begin(), a.members.end());
        // The object lists hot fixes after the members. For members 0, 1, 2 and hot fix 3 the
        // expected list is 0, 1, 2, 3.
        expected.insert(expected.end(), a.hotFixes.begin(), a.hotFixes.end());
        EXPECT_EQ(components, expected);
    }
    for (const rqdxemu::MirrorDrive& m : wc.mirrorDrives) {
        SCOPED_TRACE("mirror drive " + std::to_string(m.number));
        const int i = c.FindMirrorDrive(m.number);
        ASSERT_GE(i, 0);
        // The mirror object holds only components that are there, so missing ones are taken out of
        // the emulator's list before the comparison. A number without a logical drive gives a null
        // pointer and is left out too.
        std::vector<int> components, present;
        for (int l : c.GetMirrorDrives()[i].GetMembers()) components.push_back(logs[l].GetNumber());
        for (std::uint16_t n : m.components)
            if (const rqdxemu::LogicalDrive* ld = rqdxemu::findLogicalDrive(wc, n);
                ld && ld->state != rqdxemu::LogicalState::missing)
                present.push_back(n);
        EXPECT_EQ(components, present);
    }
    for (const rqdxemu::HostDrive& h : wc.hostDrives) {
        SCOPED_TRACE("host drive " + std::to_string(h.number));
        const int i = c.FindHostDrive(h.number);
        ASSERT_GE(i, 0);
        const CHostDrive& host = c.GetHostDrives()[i];
        // This is the number of the drive the host drive sits on, which is separate from the host
        // drive's own number used for the lookup.
        EXPECT_EQ(host.GetDriveNumber(), h.drive);
        EXPECT_EQ(host.GetStart(), h.start);
        EXPECT_EQ(host.GetSectors(), h.capacity);
    }
}

TEST_P(Presets, TheRescanHoldsWhatTheEmulatorShows) {
    const rqdxemu::World world = rqdxemu::buildPreset(GetParam());
    Install(world);
    for (std::size_t i = 0; i < world.controllers.size(); ++i) {
        SCOPED_TRACE("controller " + std::to_string(i));
        CController& c = Open(static_cast<int>(i));
        // Nothing can be compared without a rescan; the refusal itself is checked by the other
        // preset test.
        if (!c.IsFirmwareSupported()) continue;
        ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
        ExpectWhatTheWorldHolds(c, world.controllers[i]);
    }
}

// Every preset the catalogue lists.
std::vector<const char*> AllPresetNames() {
    // Only pointers are stored, so the names in the catalogue must stay alive for as long as the
    // tests run.
    std::vector<const char*> names;
    for (const rqdxemu::PresetInfo& p : rqdxemu::presetCatalog()) names.push_back(p.name);
    return names;
}

// A preset added to the catalogue joins both TEST_P tests without a change here.
INSTANTIATE_TEST_SUITE_P(AllPresets, Presets, ::testing::ValuesIn(AllPresetNames()));

TEST_F(Presets, GateControllerLinksArrayMirrorAndHostDrives) {
    Install(rqdxemu::buildPreset("gate"));
    CController& c = Open(0);
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();

    ASSERT_EQ(c.GetArrayDrives().Count(), 1);
    const CArrayDrive& array = c.GetArrayDrives()[Array(0)];
    EXPECT_EQ(LogNumbers(array.GetMembers()), (std::vector<int>{0, 1, 2}));
    // The table names arrays and mirrors by drive number; the loop translates them into list
    // positions before it compares.
    struct Row {
        int number;
        int array;     // the array drive's number, -1 none
        int mirror;    // the mirror drive's number, -1 none
        int master;    // array-list byte 6
        int diskChannel;
        int diskId;
    };
    // Drives 0 to 2 form array 0 on channel 0, and drives 3 and 4 form mirror 3 on channel 1. Only
    // drive 0, the first member, carries the master mark.
    const Row rows[] = {
        {0, 0, -1, 1, 0, 0}, {1, 0, -1, 0, 0, 1}, {2, 0, -1, 0, 0, 2}, {3, -1, 3, 0, 1, 0}, {4, -1, 3, 0, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("drive " + std::to_string(r.number));
        ASSERT_GE(Log(r.number), 0);
        const CLogDrive& ld = c.GetLogDrives()[Log(r.number)];
        // The value -1 is passed on as it is, because Array and Mirror expect a drive number and
        // "none" is not one.
        EXPECT_EQ(ld.GetArrayIndex(), r.array < 0 ? -1 : Array(r.array));
        EXPECT_EQ(ld.GetMirrorIndex(), r.mirror < 0 ? -1 : Mirror(r.mirror));
        EXPECT_EQ(ld.GetArrayEntryByte6(), static_cast<std::uint32_t>(r.master));
        EXPECT_EQ(ld.GetArrayEntryByte7(), 0u);
        EXPECT_EQ(ld.GetArrayEntryByte8(), 0u);
        ASSERT_EQ(ld.GetDisks().Count(), 1);
        EXPECT_EQ(ld.GetDisks()[0], Phys(r.diskChannel, r.diskId));
    }
    EXPECT_EQ(LogNumbers(c.GetMirrorDrives()[Mirror(3)].GetMembers()), (std::vector<int>{3, 4}));
    // The mirror stands alone and is not itself a component of an array.
    EXPECT_EQ(c.GetMirrorDrives()[Mirror(3)].GetArrayIndex(), -1);

    EXPECT_EQ(HostNumbers(), (std::vector<int>{0, 3}));
    const CHostDrive& h0 = c.GetHostDrives()[Host(0)];
    const CHostDrive& h3 = c.GetHostDrives()[Host(3)];
    EXPECT_EQ(h0.GetLdIndex(), Log(0));
    // The kinds differ with what lies beneath: host drive 0 is on an array, host drive 3 on the
    // components of a mirror.
    EXPECT_EQ(h0.GetDriveKind(), kHostOnArray);
    EXPECT_EQ(h3.GetLdIndex(), Log(3));
    EXPECT_EQ(h3.GetDriveKind(), kHostOnComponents);
    // The link has to hold from the other side too: the array and the mirror each name just the
    // host drive that sits on them.
    const auto& arrayHosts = array.GetHostDriveLinks();
    ASSERT_EQ(arrayHosts.Count(), 1);
    EXPECT_EQ(arrayHosts[0], Host(0));
    const auto& mirrorHosts = c.GetMirrorDrives()[Mirror(3)].GetHostDrives();
    ASSERT_EQ(mirrorHosts.Count(), 1);
    EXPECT_EQ(mirrorHosts[0], Host(3));
    // Drive 1 is a member of the array but not its first. The host drive links to drive 0, so this
    // one must list none.
    EXPECT_EQ(c.GetLogDrives()[Log(1)].GetHostDrives().Count(), 0);

    // Free disks and the enclosure's processor belong to no drive.
    EXPECT_EQ(c.GetPhysDrives()[Phys(0, 3)].GetLogDriveLink(), -1);
    EXPECT_EQ(c.GetPhysDrives()[Phys(1, 5)].GetLogDriveLink(), -1);
}

// The cluster world as this node sees it: which host drives are cluster
// drives, which of them other nodes use, and where this node may change
// the configuration.
TEST_F(Presets, ClusterHostDrivesTellEachKindOfAccess) {
    Install(rqdxemu::buildPreset("cluster"));
    CController& c = Open(0);
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    // The columns are host drive number, cluster type, access by this node and access by other
    // nodes. Host drive 0 is used by both sides, 3 only by others, and 5 and 6 only by this node,
    // with 6 having cluster type 0.
    const struct {
        int host;
        std::uint32_t type, thisNode, otherNodes;
    } rows[] = {{0, 1, 1, 1}, {3, 1, 0, 1}, {5, 2, 1, 0}, {6, 0, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE("host drive " + std::to_string(r.host));
        ASSERT_GE(Host(r.host), 0);
        const HostDriveCluster& cluster = c.GetHostDrives()[Host(r.host)].GetCluster();
        EXPECT_EQ(cluster.clusterType, r.type);
        EXPECT_EQ(cluster.thisNodeAccess, r.thisNode);
        EXPECT_EQ(cluster.otherNodesAccess, r.otherNodes);
    }
    // Use by other nodes and the right to change the configuration are separate: the array has
    // both at once, while the mirror under host drive 3 may not be changed from here.
    EXPECT_TRUE(c.GetArrayDrives()[Array(0)].HasConfigAccess());
    EXPECT_TRUE(c.GetArrayDrives()[Array(0)].IsAccessedByOtherNodes());
    EXPECT_FALSE(c.GetMirrorDrives()[Mirror(3)].HasConfigAccess()) << "another node holds the mirror's configuration";
}

// A RAID-4 array's last member is its parity drive; a dedicated hot fix is
// a component of the array but no member.
TEST_F(Presets, ParityAndHotFixMarksReachTheLogicalDrives) {
    rqdxemu::World w = MakeWorld(32);
    for (std::uint16_t n = 0; n < 4; ++n) AddDiskDrive(w, n, 0, static_cast<std::uint8_t>(n));
    // Level 4 over three drives makes drive 2, the last member, the parity drive. Drive 3 stays
    // outside the member list and is added as hot fix below.
    rqdxemu::preset::addArray(w.controllers[0], 4, {0, 1, 2});
    w.controllers[0].arrayDrives[0].hotFixes.push_back(3);
    Install(w);
    CController& c = Open();
    ASSERT_TRUE(c.Rescan()) << std::hex << c.GetError();
    const CArrayDrive& array = c.GetArrayDrives()[Array(0)];
    // GetMembers gives the hot fix after the real members, so the list alone does not tell them
    // apart; the mark in byte 8 does.
    EXPECT_EQ(LogNumbers(array.GetMembers()), (std::vector<int>{0, 1, 2, 3}));
    // Byte 7 marks the parity drive. Drive 0 is checked as well, so a mark set on every member
    // would not pass.
    EXPECT_EQ(c.GetLogDrives()[Log(2)].GetArrayEntryByte7(), 1u);
    EXPECT_EQ(c.GetLogDrives()[Log(0)].GetArrayEntryByte7(), 0u);
    EXPECT_EQ(c.GetLogDrives()[Log(3)].GetArrayEntryByte8(), 1u);
    EXPECT_EQ(c.GetLogDrives()[Log(1)].GetArrayEntryByte8(), 0u);
    // The hot fix must point at the array just as the three members do.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(c.GetLogDrives()[Log(n)].GetArrayIndex(), Array(0)) << n;
}

}  // namespace
}  // namespace rescantest
