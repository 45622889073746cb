// The pieces every drive screen shares and the choices the logical and array
// drive screens offer, on the emulated controller: parent texts, the
// maintenance-mode brackets and the requests they send, the host-size check
// and its fixes, the RAID levels offered for a selection, the free disks a
// logical drive may take, the disk line, the partition check, and the
// creation and removal of logical drives run through their screens.
#include <cstring>
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>
#include <vemorlib/vemor.h>

#include "adrive.h"
#include "console_options.h"
#include "drive_world_fixture.h"
#include "emulated_driver.h"
#include "hdrive.h"
#include "ldrive.h"
#include "mdrive.h"
#include "messages.h"
#include "model/world.h"
#include "pdrive.h"
#include "presets/builders.h"
#include "repair.h"

namespace {

using rqdxemu::World;

// These opcodes serve two ends: they pick the command a fault strikes, and they are what the
// recorded command lists are compared with.
constexpr std::uint32_t kStartMaint = 0x72;
constexpr std::uint32_t kStopMaint = 0x73;
constexpr std::uint32_t kCreateDrive = 0x0E;
constexpr std::uint16_t kRefused = 0x0F;

World Default() { return emulated::Preset("default"); }
// The reference points into the world passed in, so an edit through it changes that world and has
// to come before Controller() is given it.
rqdxemu::Controller& Scsi(World& w) { return w.controllers[0]; }

// Drives are matched by number and not by position, and a number that does not occur leaves the
// list as it was. The logical drives, arrays and mirrors beneath stay in place.
void DropHostDrive(rqdxemu::Controller& c, std::uint16_t number) {
    std::erase_if(c.hostDrives, [&](const rqdxemu::HostDrive& h) { return h.number == number; });
}

using DriveScreens = DriveWorldTest;

// ---- parent texts ----

TEST_F(DriveScreens, ParentTextsNameWhatADriveBelongsTo) {
    World w = Default();
    // Drive 20 is added on a free disk with no host drive, which gives the one logical drive here
    // that belongs to nothing and has an empty parent text.
    rqdxemu::preset::addDiskDrive(Scsi(w), 20, {0, 5, 0});
    CController& c = Controller(w);

    // The blanks belong to the expected text, and they differ between the functions: a logical
    // drive shows "Host   15" with three, an array "Host  12" with two.
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 0)), "Array  0");
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 5)), "RAID-1 5");
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 8)), "RAID-1 7") << "a RAID-10 member names its mirror";
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 15)), "Host   15");
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 4)), "Pool Hot Fix Drive");
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 20)), "");
    EXPECT_STREQ(GetAdrParent(&c, &Array(c, 12)), "Host  12");
    EXPECT_STREQ(GetMdrParent(&c, &Mirror(c, 5)), "Host  5");
    // A mirror inside an array names the array, never a host drive.
    EXPECT_STREQ(GetMdrParent(&c, &Mirror(c, 7)), "Array 7");
    EXPECT_STREQ(GetMdrParent(&c, &Mirror(c, 9)), "Array 7");
}

TEST_F(DriveScreens, ParentTextsOfDrivesWithoutHostDrivesAreEmpty) {
    World w = Default();
    // Host drives 0 and 17 lie on array 0, and 5 on mirror 5. Both of the array's have to go, or
    // the text would name the one that is left.
    for (std::uint16_t h : {0, 17, 5}) DropHostDrive(Scsi(w), h);
    CController& c = Controller(w);
    EXPECT_STREQ(GetAdrParent(&c, &Array(c, 0)), "");
    EXPECT_STREQ(GetMdrParent(&c, &Mirror(c, 5)), "");
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 0)), "Array  0");
}

TEST_F(DriveScreens, FreeLogicalDriveNamesItsHostDrive) {
    // Number 0 on controller 1 is a free drive, whereas number 0 on controller 0 is an array
    // member. The host drive is named because no array or mirror comes before it.
    CController& c = Controller(Default(), 1);
    EXPECT_STREQ(GetLdrParent(&c, &Log(c, 0)), "Host   0");
}

TEST_F(DriveScreens, MirrorHeadNameIsTerminatedAtEightCharacters) {
    World w = Default();
    // The name fills all eight characters, so the stored text leaves no room for a terminator
    // within those eight.
    rqdxemu::findMirrorDrive(Scsi(w), 5)->name = "MIRROR12";
    CController& c = Controller(w);
    char name[kHeadNameSize];
    // Filling the buffer first makes a missing terminator visible: stray x characters would follow
    // the name.
    std::memset(name, 'x', sizeof name);
    MdrHeadName(Mirror(c, 5), name);
    EXPECT_STREQ(name, "MIRROR12");
    // A mirror without components has no head name.
    Mirror(c, 5).GetMembers().SetSize(0);
    // The buffer still holds MIRROR12 from the call before, so an empty result shows that the
    // function cleared it and did not simply return.
    MdrHeadName(Mirror(c, 5), name);
    EXPECT_STREQ(name, "");
}

// ---- maintenance-mode brackets ----

TEST_F(DriveScreens, ArrayBracketSendsWhatTheArrayNeeds) {
    // Entered is the result expected from the start call, and opcodes are the commands it sends,
    // refused ones included.
    struct Case {
        const char* what;
        bool hostDrive;
        int faults;  // 0 none, 1 the first start refused, 2 every start refused
        int allDrives;
        bool entered;
        std::vector<std::uint32_t> opcodes;
    };
    // A bracket sends commands when the array has a host drive or when all drives are asked for.
    // After a refusal it sends a stop and one more start, so a lasting refusal ends at three
    // commands.
    const Case cases[] = {
        {"no host drive, own bracket: nothing sent", false, 0, 0, true, {}},
        {"no host drive, all drives", false, 0, 1, true, {kStartMaint}},
        {"host drive", true, 0, 0, true, {kStartMaint}},
        {"one refusal: all drives' mode ended, tried again", true, 1, 0, true, {kStartMaint, kStopMaint, kStartMaint}},
        {"refused twice: no more tries", true, 2, 0, false, {kStartMaint, kStopMaint, kStartMaint}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        World w = Default();
        if (!k.hostDrive) DropHostDrive(Scsi(w), 12);
        // The last argument limits the fault to a single strike. With one fault the second start
        // gets through, otherwise the retry is refused as well.
        if (k.faults > 0) w.faults.push_back(emulated::CommandFault(kStartMaint, kRefused, k.faults == 1));
        CController& c = Controller(w);
        EXPECT_EQ(AdrStartMaintMode(&Array(c, 12), k.allDrives), k.entered);
        // Taking the opcodes also empties the record, so the check after the stop sees the stop's
        // commands alone.
        EXPECT_EQ(emulated::TakeOpcodes(), k.opcodes);
        // The stop is called even where the start was refused. It still succeeds, and it follows
        // the same rule about host drive and all drives when deciding whether to send anything.
        EXPECT_TRUE(AdrStopMaintMode(&Array(c, 12), k.allDrives));
        const std::vector<std::uint32_t> stop =
            k.hostDrive || k.allDrives != 0 ? std::vector<std::uint32_t>{kStopMaint} : std::vector<std::uint32_t>{};
        EXPECT_EQ(emulated::TakeOpcodes(), stop);
    }
}

TEST_F(DriveScreens, MirrorAndLogicalDriveBracketsTryOnce) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "entered");
        World w = Default();
        if (refused) w.faults.push_back(emulated::CommandFault(kStartMaint, kRefused));
        CController& c = Controller(w);
        EXPECT_EQ(MdrStartMaintMode(&Mirror(c, 5), 0), !refused);
        // A refusal leaves just the one start on record. The array bracket would have added a stop
        // and a second start here.
        EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{kStartMaint});
        EXPECT_TRUE(MdrStopMaintMode(&Mirror(c, 5), 0));
        EXPECT_EQ(LdrStartMaintMode(&Log(c, 5), 1), refused ? 0 : 1);
        // Nothing was taken since the mirror's start, so the list begins with the mirror's stop
        // and then holds the logical drive's start.
        EXPECT_EQ(emulated::TakeOpcodes(), (std::vector<std::uint32_t>{kStopMaint, kStartMaint}));
        EXPECT_EQ(LdrStopMaintMode(&Log(c, 5), 1), 1);
        EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{kStopMaint});
    }
}

// ---- host-drive size ----

TEST_F(DriveScreens, HostSizeFixesOfferOnlyWhatFits) {
    struct Case {
        const char* what;
        HostSizeCheck check;
        bool setSize, useFree;
        std::uint64_t free;
    };
    // The builder takes its values in the order capacity, sum, start, chain, host drives, which is
    // how the rows below have to be read.
    const auto check = [](std::uint64_t capacity, std::uint64_t sum, std::uint64_t start, std::uint64_t chain,
                          int hosts) {
        HostSizeCheck h;
        h.capacity = capacity;
        h.sum = sum;
        h.start = start;
        h.chain = chain;
        h.hostDrives = hosts;
        return h;
    };
    // Worked through: 1000 - 600 leaves 400 free, while a sum of 1200 gives 0 and not a wrapped
    // difference. With two host drives starting at 8, 990 + 16 = 1006 exceeds 1000 and 984 + 16 =
    // 1000 just meets it, so both leave 0. Free space is offered in exactly the rows where Free()
    // is above zero. Setting the size is ruled out without a host drive, and with two of them
    // while space is left.
    const Case cases[] = {
        {"no host drive", check(1000, 0, 0, 1, 0), false, true, 1000},
        {"one host drive short of the array", check(1000, 600, 0, 1, 1), true, true, 400},
        {"two host drives short of the array", check(1000, 600, 0, 2, 2), false, true, 400},
        {"host drive larger than the array", check(1000, 1200, 0, 1, 1), true, false, 0},
        // S <= capacity < S + T x N: no free space, and none is offered.
        {"start sectors take the rest", check(1000, 990, 8, 2, 2), true, false, 0},
        {"start sectors fill it exactly", check(1000, 984, 8, 2, 2), true, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const HostSizeFixes fixes = AllowedHostSizeFixes(k.check);
        EXPECT_EQ(fixes.setSize, k.setSize);
        EXPECT_EQ(fixes.useFree, k.useFree);
        EXPECT_EQ(k.check.Free(), k.free);
    }
}

TEST_F(DriveScreens, HostSizeCheckSumsTheArraysHostDrives) {
    World w = Default();
    CController& whole = Controller(w);
    // The RAID-5 array carries two host drives, one after the other.
    const HostSizeCheck full = CheckHostSize(whole, Array(whole, 0));
    EXPECT_EQ(full.hostDrives, 2);
    // The two host drives have no gap to report: together they cover the whole array, which is
    // what makes the check consistent.
    EXPECT_EQ(full.sum, Array(whole, 0).GetCapacity());
    EXPECT_TRUE(full.Consistent());

    // Halving host drive 12 takes effect through the second Controller() call. From here on the
    // test reads through c and leaves the earlier reference alone.
    rqdxemu::findHostDrive(Scsi(w), 12)->capacity /= 2;
    CController& c = Controller(w);
    const CArrayDrive& a = Array(c, 12);
    const HostSizeCheck half = CheckHostSize(c, a);
    const CHostDrive& host = c.GetHostDrives()[c.FindHostDrive(12)];
    EXPECT_EQ(half.capacity, a.GetCapacity());
    EXPECT_EQ(half.sum, host.GetSectors());
    EXPECT_EQ(half.start, host.GetStart());
    EXPECT_FALSE(half.Consistent());
    // The start sectors are taken off once for each host drive that GetHostDriveCount() reports,
    // the same sum as in the table above but with figures read from a real drive.
    EXPECT_EQ(half.Free(), a.GetCapacity() - host.GetSectors() - host.GetStart() * host.GetHostDriveCount());
}

TEST_F(DriveScreens, HostSizeFixSetsTheSizeOrMakesAHostDriveOfTheFreeSpace) {
    for (const bool useFree : {false, true}) {
        SCOPED_TRACE(useFree ? "free space" : "set size");
        World w = Default();
        rqdxemu::HostDrive& h = *rqdxemu::findHostDrive(Scsi(w), 12);
        h.capacity /= 2;
        // Both figures are saved before the fix, because the expected sizes are worked out from
        // the old layout: the drive's start and its halved size.
        const std::uint64_t start = h.start, half = h.capacity;
        CController& c = Controller(w);
        const std::uint64_t capacity = Array(c, 12).GetCapacity();
        // A key for "M5058", the entry, yes to "M3106".
        Keys({'x'});
        if (useFree) Keys({kKeyDown});
        // Setting the size is the first entry and using the free space the second, so one Down
        // tells the two runs apart. The keys are read in the order they were queued and have to
        // match the prompts.
        Keys({kKeyEnter, 'y'});
        EXPECT_TRUE(AdrFixHostSize(&Array(c, 12)));
        const World after = Installed();
        std::vector<const rqdxemu::HostDrive*> hosts;
        // Host drives are picked by the drive they lie on and not by their own number, since the
        // added one has a number of its own. The pointers refer into the after world, which has to
        // live as long as they are used.
        for (const rqdxemu::HostDrive& d : after.controllers[0].hostDrives)
            if (d.drive == 12) hosts.push_back(&d);
        if (useFree) {
            // The old host drive keeps its halved size, and the new one gets what remains of the
            // capacity after that half and the start sectors.
            ASSERT_EQ(hosts.size(), 2u);
            EXPECT_EQ(hosts[0]->capacity, half);
            EXPECT_EQ(hosts[1]->capacity, capacity - half - start);
        } else {
            ASSERT_EQ(hosts.size(), 1u);
            // A host drive set to the full size still gives up its start sectors, so it ends that
            // much short of the array's capacity.
            EXPECT_EQ(hosts[0]->capacity, capacity - start);
        }
    }
}

// ---- RAID levels for a selection ----

TEST_F(DriveScreens, ArrayTypesOfferedForCountAndMirroredDrives) {
    // Count is the number of drives selected, and mirrored tells how many of them already are
    // mirrors.
    struct Case {
        int count, mirrored;
        bool raid0, raid1, raid4, raid5, raid10;
    };
    // In these rows RAID-1 is offered exactly when no drive is mirrored, and RAID-4 and RAID-5
    // from three drives up. RAID-10 needs more: 4 plain drives make two pairs and 2 mirrors are
    // enough as they are, but 6 drives with 3 mirrored leave 3 plain ones that cannot pair. Three
    // drives with one mirrored are not offered it either.
    const Case cases[] = {
        {2, 0, true, true, false, false, false},
        {2, 1, true, false, false, false, false},
        {2, 2, true, false, false, false, true},
        {3, 0, true, true, true, true, false},
        {3, 1, true, false, true, true, false},
        {4, 0, true, true, true, true, true},
        // Three unmirrored drives cannot pair up.
        {4, 1, true, false, true, true, false},
        {4, 2, true, false, true, true, true},
        {5, 0, true, true, true, true, false},
        {6, 3, true, false, true, true, false},
    };
    CController& c = Controller(Default());
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.count) + " drives, " + std::to_string(k.mirrored) + " mirrored");
        const ArrayTypeChoices t = AllowedArrayTypes(c, k.count, k.mirrored);
        EXPECT_EQ(t.raid0, k.raid0);
        EXPECT_EQ(t.raid1, k.raid1);
        EXPECT_EQ(t.raid4, k.raid4);
        EXPECT_EQ(t.raid5, k.raid5);
        EXPECT_EQ(t.raid10, k.raid10);
    }
}

TEST_F(DriveScreens, ArrayTypesFollowTheControllersRaidLevels) {
    World w = Default();
    // The selection used below, four plain drives, is one that gets all five levels on the default
    // controller. A level missing here is therefore missing because of its switch, and RAID-4
    // shows that it does not hang on RAID-5.
    Scsi(w).raid.raid5 = false;
    Scsi(w).raid.raid1 = false;
    Scsi(w).raid.raid10 = false;
    CController& c = Controller(w);
    const ArrayTypeChoices t = AllowedArrayTypes(c, 4, 0);
    EXPECT_FALSE(t.raid5);
    EXPECT_FALSE(t.raid1);
    EXPECT_FALSE(t.raid10);
    EXPECT_TRUE(t.raid4);
    EXPECT_TRUE(t.raid0);
}

// ---- free disks and their lines ----

TEST_F(DriveScreens, DiskCandidatesAreTheFreeReadyDisksOf512ByteSectors) {
    World w = Default();
    // The disks at channel 2, targets 10 and 11, are free otherwise. Each is spoiled in one way,
    // by its state or by its sector size, so the two conditions are tested apart.
    rqdxemu::findDevice(Scsi(w), {2, 10, 0})->state = rqdxemu::DeviceState::failed;
    rqdxemu::findDevice(Scsi(w), {2, 11, 0})->sectorSize = 4096;
    CController& c = Controller(w);
    std::vector<std::pair<int, int>> found;
    for (int i : LdrDiskCandidates(c)) {
        const CPhysDrive& d = c.GetPhysDrives()[i];
        found.emplace_back(d.GetChannelIndex(), d.GetTargetId());
    }
    // The small disk at channel 0, target 5, is listed as well, since this choice asks for no
    // least size.
    EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{0, 5}, {1, 8}}));
}

TEST_F(DriveScreens, DiskLinesShowPlaceIdentityAndDrive) {
    CController& scsi = Controller(Default());
    const auto line = [](CController& c, int channel, int target) {
        return std::string(BuildPdriveString(&c, &c.GetPhysDrives()[c.FindPhysDrive(channel, target, 0)]));
    };
    // The whole line is compared, blanks included, because the columns have fixed widths. A disk
    // without a drive ends in a blank after its size, and one in use names the drive there.
    EXPECT_EQ(line(scsi, 0, 5), "SCSI-A 5   0 i KESTREL KS1807LW         RW     17366 ");
    EXPECT_EQ(line(scsi, 0, 1), "SCSI-A 1   0 i KESTREL KS3607LW         RW     34732 Drive 1");
    // MERIDIAN fills the eight characters of the vendor column, so the product follows without a
    // gap, while the seven letters of KESTREL leave one blank.
    EXPECT_EQ(line(scsi, 1, 8), "SCSI-B 8   0 i MERIDIANMD14600LW        RW    140014 ");
    CController& sata = Controller(Default(), 1);
    // Channel 2 shows as the letter C, as channel 0 shows as A on the SCSI controller, but the
    // place is written in the short form with a colon.
    EXPECT_EQ(line(sata, 2, 0), "C:0 i MERIDIANMS5000AS         RW    476940 ");
}

// ---- the partition check ----

TEST_F(DriveScreens, PartitionCheckLooksAtTheHostDrivesTable) {
    CController& c = Controller(Default(), 1);
    CHostDrive& host = c.GetHostDrives()[c.FindHostDrive(0)];
    // The emulated controller refuses block reads: no table to be had.
    EXPECT_EQ(HdrCheckPartitionTableEmpty(&c, 0), 0);
    // A host drive that does not exist counts as empty, while one whose table cannot be read does
    // not. A failed read thus errs on the side of keeping the data.
    EXPECT_EQ(HdrCheckPartitionTableEmpty(&c, 9), 1) << "no such host drive";
    // The switch is a global that turns every answer into 1. It has to be back at 0 before the
    // checks below, or the one that finds a partition could not fail.
    bNoPartitionCheck = 1;
    EXPECT_EQ(HdrCheckPartitionTableEmpty(&c, 0), 1) << "the check switched off";
    bNoPartitionCheck = 0;

    OneSector empty(false), used(true);
    // The new source goes in before Refresh(), and the check is made after it. The same order is
    // kept for the second source.
    host.SetBlocks(&empty);
    host.Refresh();
    EXPECT_EQ(HdrCheckPartitionTableEmpty(&c, 0), 1) << "an empty table";
    host.SetBlocks(&used);
    host.Refresh();
    EXPECT_EQ(HdrCheckPartitionTableEmpty(&c, 0), 0) << "a partition";
    // The sources are locals of this test while the host drive is reached by reference and
    // outlives them, so its pointer has to be cleared here.
    host.SetBlocks(nullptr);
}

// ---- creation and removal through the screens ----

TEST_F(DriveScreens, SingleDiskBecomesALogicalDriveOfTheChosenSize) {
    CController& c = Controller(Default(), 1);
    const std::vector<int> disks = LdrDiskCandidates(c);
    ASSERT_EQ(disks.size(), 2u);
    // The call takes a count and the address of the disk indexes, so a single disk is passed as a
    // variable of its own.
    const int first = disks[0];
    // Yes to "M3006"; a size above the maximum is asked again, then 1000 MB.
    Keys({'y'});
    // The field comes up with a proposed value, which has to be cleared before typing. 99999999 MB
    // is far above the 476940 MB of the disk, so the question must come back.
    Keys({kKeyClearField, '9', '9', '9', '9', '9', '9', '9', '9', kKeyEnter});
    Keys({kKeyClearField, '1', '0', '0', '0', kKeyEnter});
    EXPECT_EQ(CreateLogicalDrive(&c, 1, &first), 1);
    const World after = Installed();
    // The controller starts with one logical drive, so the new one is at position 1.
    ASSERT_EQ(after.controllers[1].logicalDrives.size(), 2u);
    const rqdxemu::LogicalDrive& made = after.controllers[1].logicalDrives[1];
    EXPECT_EQ(made.kind, rqdxemu::LogicalKind::disk);
    // One MB is 2048 sectors of 512 bytes, so 1000 MB are 2048000 sectors.
    EXPECT_EQ(made.capacity, 1000u * 2048);
    EXPECT_EQ(after.controllers[1].hostDrives.size(), 2u);
    EXPECT_EQ(c.GetLogDrives().Count(), 2) << "the lists are read again";
}

TEST_F(DriveScreens, RefusedMaintenanceModeCreatesNothing) {
    World w = Default();
    w.faults.push_back(emulated::CommandFault(kStartMaint, kRefused));
    CController& c = Controller(w, 1);
    const int first = LdrDiskCandidates(c)[0];
    // The first key says yes to the question, the second dismisses the message about the refusal.
    Keys({'y', 'x'});
    EXPECT_EQ(CreateLogicalDrive(&c, 1, &first), 0);
    EXPECT_EQ(Installed().controllers[1].logicalDrives.size(), 1u);
    // A disk left with the builder would still be there at the next creation, so the early way out
    // has to take it back.
    EXPECT_EQ(c.GetLogDriveBuilders()[0].GetDisks().Count(), 0) << "no disk left with the builder";
}

TEST_F(DriveScreens, NoToTheCreationQuestionCreatesNothing) {
    CController& c = Controller(Default(), 1);
    const int first = LdrDiskCandidates(c)[0];
    // Whatever was sent while the controller was set up is thrown away here, so the empty list
    // below speaks for CreateLogicalDrive alone.
    emulated::TakeOpcodes();
    Keys({'n'});
    EXPECT_EQ(CreateLogicalDrive(&c, 1, &first), 0);
    EXPECT_EQ(emulated::TakeOpcodes(), std::vector<std::uint32_t>{}) << "not even maintenance mode";
    EXPECT_EQ(Installed().controllers[1].logicalDrives.size(), 1u);
}

TEST_F(DriveScreens, FailedCreationAsksNoSizeAndLeavesNoDiskWithTheBuilder) {
    World w = Default();
    w.faults.push_back(emulated::CommandFault(kCreateDrive, kRefused));
    CController& c = Controller(w, 1);
    const int first = LdrDiskCandidates(c)[0];
    // Yes to "M3006", a key for the error; nothing more is asked.
    Keys({'y', 'x'});
    // The result is 1 although no drive was made, unlike the 0 for refused maintenance mode. It
    // cannot be taken as proof of a new drive, so the world is checked below.
    EXPECT_EQ(CreateLogicalDrive(&c, 1, &first), 1);
    // The counter rises when a screen asks for a key after the queued ones are used up, so 0 means
    // that no further question came.
    EXPECT_EQ(widget_test::endOfInputCalls, 0) << "asked on after the failure";
    EXPECT_EQ(Installed().controllers[1].logicalDrives.size(), 1u);
    // The count is asserted first because the next line reads builder 0, which an empty list would
    // not have.
    ASSERT_GT(c.GetLogDriveBuilders().Count(), 0);
    EXPECT_EQ(c.GetLogDriveBuilders()[0].GetDisks().Count(), 0) << "the lists are read again";
}

// ---- the choice of logical drives ----

TEST_F(DriveScreens, DriveChoiceMarksTheMaster) {
    constexpr int kF4 = kKeyF0 + 4;
    struct Case {
        const char* what;
        // Space switches the drive under the cursor on or off, the arrows move the cursor and
        // Enter ends the choice. A master of -1 stands for none.
        std::vector<int> keys;
        std::vector<int> numbers;
        int master;
    };
    // In the last row the cursor goes back to the first drive and Space takes it out again. The
    // master goes with it and does not pass to the drive still chosen.
    const Case cases[] = {
        {"the first one chosen is the master", {' ', kKeyDown, ' ', kKeyEnter}, {0, 1}, 0},
        {"F4 moves the master", {' ', kKeyDown, ' ', kF4, kKeyEnter}, {0, 1}, 1},
        {"F4 on a drive not chosen does nothing", {' ', kKeyDown, kF4, kKeyEnter}, {0}, 0},
        {"without the master there is none", {' ', kKeyDown, ' ', kKeyUp, ' ', kKeyEnter}, {1}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CController& c = Controller(emulated::Preset("unbuilt"));
        Keys(k.keys);
        // The buffer has room for all logical drives of the controller, so even choosing every one
        // of them could not write past its end.
        std::vector<int> indexes(static_cast<std::size_t>(c.GetLogDrives().Count()), -1);
        // Neither start value is a result the table expects, so an output the call failed to write
        // would show.
        int count = -1, master = -2;
        EXPECT_EQ(SelectLogicalDrives(&c, 0, 0, &count, indexes.data(), &master), 1);
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i) numbers.push_back(c.GetLogDrives()[indexes[static_cast<std::size_t>(i)]].GetNumber());
        EXPECT_EQ(numbers, k.numbers);
        EXPECT_EQ(master, k.master);
    }
}

TEST_F(DriveScreens, DriveChoiceOffersOnlyFreeDrives) {
    CController& c = Controller(Default());
    std::vector<int> numbers;
    for (int i : LdrSelectCandidates(c, 0)) numbers.push_back(c.GetLogDrives()[i].GetNumber());
    // Array members and dedicated or pool hot fixes are not offered; the
    // standalone mirror's drives, the chain and the single and striped drives are.
    EXPECT_EQ(numbers, (std::vector<int>{5, 6, 14, 15, 16}));
    numbers.clear();
    // The least size is given in sectors: 100000 MB times 2048 is 204800000, which still fits in
    // 32 bits. Of the five drives offered before, one is that large.
    for (int i : LdrSelectCandidates(c, 100000u * 2048)) numbers.push_back(c.GetLogDrives()[i].GetNumber());
    EXPECT_EQ(numbers, std::vector<int>{15}) << "only drives of the least size";

    // This controller has a single logical drive, one too few for an array. The call gives its
    // message, which the one key dismisses, and returns 0 without opening a choice.
    CController& sata = Controller(Default(), 1);
    int count = -1, master = -2;
    int indexes[4];
    Keys({'x'});
    EXPECT_EQ(SelectLogicalDrives(&sata, 0, 0, &count, indexes, &master), 0) << "one drive cannot make an array";
    EXPECT_EQ(widget_test::endOfInputCalls, 0);
}

// ---- array creation's own ends ----

class ArrayCreation : public DriveScreens {
protected:
    // Logical-drive indexes of the drives by number, the master first.
    std::vector<int> Indexes(CController& c, std::initializer_list<int> numbers) {
        // The screens take indexes into the drive list and not drive numbers. The order given is
        // kept, and it matters, because CreateArrayDrive treats the first one as the master.
        std::vector<int> out;
        for (int n : numbers) out.push_back(c.FindLogDrive(n));
        return out;
    }
};

TEST_F(ArrayCreation, MirrorOfASmallerSlaveEnds) {
    CController& c = Controller(emulated::Preset("unbuilt"));
    // Drive 6 (70 GB) is the master, drive 0 (36 GB) the slave.
    std::vector<int> drives = Indexes(c, {6, 0});
    // The first key picks RAID-1 from the levels, the second dismisses the message that ends the
    // attempt.
    Keys({'1', 'x'});
    EXPECT_FALSE(CreateArrayDrive(&c, 2, drives.data(), 0));
    EXPECT_EQ(widget_test::endOfInputCalls, 0) << "asked on after \"M5014\"";
    // Looking at the mirrors is enough here, since a RAID-1 array of two logical drives would
    // appear as a new mirror in the world.
    EXPECT_TRUE(Installed().controllers[0].mirrorDrives.empty());
}

TEST_F(ArrayCreation, BoundsThatCrossTakeTheProposedSize) {
    World w = emulated::Preset("unbuilt");
    rqdxemu::Controller& ctl = w.controllers[0];
    // A reserved area larger than what the array can hold.
    ctl.capabilities.reservedArea = 0xFFF00000;
    // The three members are made equally small, and each logical drive is given the same size as
    // its disk so that the two still agree. 1024 * 2048 is 2097152 sectors, far below the
    // 0xFFF00000 set as the reserve.
    for (std::uint16_t n : {0, 1, 2}) {
        rqdxemu::LogicalDrive& ld = *rqdxemu::findLogicalDrive(ctl, n);
        ld.capacity = 1024 * 2048;
        rqdxemu::findDevice(ctl, ld.members[0])->capacity = ld.capacity;
    }
    CController& c = Controller(w);
    std::vector<int> drives = Indexes(c, {0, 1, 2});
    // RAID-5, the stripe it offers, yes to "M3011"; no size can be asked. The
    // array is finished with its proposed size; no host drive fits beside a
    // reserved area that large, which the error display tells.
    Keys({kKeyEnter, kKeyEnter, 'y', 'x'});
    // The result is not checked, because the array is made while its host drive is not. What
    // counts is the world afterwards and that no key was asked for beyond those queued.
    CreateArrayDrive(&c, 3, drives.data(), 0);
    EXPECT_EQ(widget_test::endOfInputCalls, 0);
    const World after = Installed();
    // The preset already holds one array, so the new one is at position 1, and its members are
    // listed with the master first.
    ASSERT_EQ(after.controllers[0].arrayDrives.size(), 2u);
    EXPECT_EQ(after.controllers[0].arrayDrives[1].raidLevel, 5);
    EXPECT_EQ(after.controllers[0].arrayDrives[1].members, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_GE(c.FindArrayDrive(0), 0) << "the drive lists are read again";
}

TEST_F(ArrayCreation, RefusedMasterBracketShowsOnlyTheRefusal) {
    World w = emulated::Preset("unbuilt");
    // The slaves' own brackets pass; the master's is refused.
    rqdxemu::Fault f = emulated::CommandFault(kStartMaint, kRefused, true);
    // Drives 1 and 2 are the slaves, and their two starts pass. The third start belongs to drive
    // 0, the master, and is the one refused. With more or fewer slaves this number has to change
    // too.
    f.skip = 2;
    w.faults.push_back(f);
    CController& c = Controller(w);
    std::vector<int> drives = Indexes(c, {0, 1, 2});
    // These are the same keys as for a creation that goes through, with the last one left for the
    // refusal message.
    Keys({kKeyEnter, kKeyEnter, 'y', 'x'});
    EXPECT_FALSE(CreateArrayDrive(&c, 3, drives.data(), 0));
    EXPECT_EQ(widget_test::endOfInputCalls, 0) << "an error box after \"M5042\"";
    const World after = Installed();
    EXPECT_EQ(after.controllers[0].arrayDrives.size(), 1u);
    // The index is looked up again and not taken from drives, since the lists may have been read
    // anew. The slaves were already attached to the master when its bracket failed, so they have
    // to be taken off it again.
    const int master = c.FindLogDrive(0);
    ASSERT_GE(master, 0);
    EXPECT_EQ(c.GetLogDrives()[master].GetPending().Count(), 0) << "no slave left pending";
}

}  // namespace

namespace {

// ---- a disk's display name ----

struct DiskNameCase {
    // Vendor and product are the raw fields put into the emulated disk, and name is the display
    // text expected from them.
    const char* vendor;
    const char* product;
    const char* name;
};

// The vendor column has 8 characters and the product 16. The blank in "KESTREL KS3607LW" is the
// unused eighth character of the vendor, so a full vendor runs straight into the product, for 24
// characters in all. With an empty product that blank is trailing and has to go.
const DiskNameCase kDiskNames[] = {
    {"KESTREL", "KS3607LW", "KESTREL KS3607LW"},                     // fields padded with NULs
    {"KESTREL ", "KS3607LW        ", "KESTREL KS3607LW"},            // padded with blanks
    {"SEAGATE8", "ST3146807LC12345", "SEAGATE8ST3146807LC12345"},   // both fields full
    {"KESTREL", "", "KESTREL"},
};

// The fixture is already a googletest class, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in the Test base a second time.
class DiskName : public DriveWorldTest, public ::testing::WithParamInterface<DiskNameCase> {};

TEST_P(DiskName, IsVendorAndProductWithoutTrailingBlanks) {
    World w = Default();
    rqdxemu::PhysicalDevice& d = Scsi(w).channels[0].devices[0];
    d.vendor = GetParam().vendor;
    d.product = GetParam().product;
    // The target is kept so that the disk can be found again by its place, as its position in the
    // controller's list need not be the one in the world.
    const int target = d.target;
    CController& c = Controller(w);
    const int index = c.FindPhysDrive(0, target, 0);
    ASSERT_GE(index, 0);
    EXPECT_STREQ(GetPhysDiskName(&c.GetPhysDrives()[index]), GetParam().name);
}

// This line makes the cases run: a new row in kDiskNames becomes a test of its own with no further
// change.
INSTANTIATE_TEST_SUITE_P(Identifications, DiskName, ::testing::ValuesIn(kDiskNames));

}  // namespace
