// The host drive screens on the emulated controller and the in-memory
// screen: the menu's entries by drive and controller, parent and cluster
// texts, the numbers a removal names, removals decided by the partition
// tables of sector images, the boot code written to an image, and the lines
// of the Auto Hot Plug view.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>
#include <vemorlib/vemor.h>

#include "ahotplug.h"
#include "console_options.h"
#include "drive_world_fixture.h"
#include "emulated_driver.h"
#include "hdrive.h"
#include "model/changes.h"
#include "model/world.h"
#include "presets/builders.h"

namespace {

using rqdxemu::World;

// Exercises the host drive menu, the removal and boot-code actions behind it, and the line lists
// of the Auto Hot Plug view. Menu actions run through ConfigureHostDrive with keys queued
// beforehand; partition tables come from sector images, which must be attached with SetBlocks
// before the call. Effects on host drives are read from the emulator's world, not from the
// driver's lists. The hot plug tests read a table, let the Add functions append lines to a head
// pointer, compare them as strings and free them.
World Hosts() { return emulated::Preset("hosts"); }

class HostScreens : public DriveWorldTest {
protected:
    void SetUp() override {
        DriveWorldTest::SetUp();
        ExpertMode = 1;
    }
    void TearDown() override {
        ExpertMode = 0;
        DriveWorldTest::TearDown();
    }
    // The number must exist on the controller, as the index found is used without a check.
    static CHostDrive& Host(CController& c, int number) { return c.GetHostDrives()[c.FindHostDrive(number)]; }
    static std::set<std::uint16_t> HostNumbers(int controller = 0) {
        std::set<std::uint16_t> numbers;
        const World w = Installed();
        for (const rqdxemu::HostDrive& h : w.controllers[static_cast<std::size_t>(controller)].hostDrives)
            numbers.insert(h.number);
        return numbers;
    }
};

std::set<int> Tags(const bool (&flags)[kHdrMenuTags]) {
    std::set<int> tags;
    for (int t = 0; t < kHdrMenuTags; ++t)
        if (flags[t]) tags.insert(t);
    return tags;
}

// ---- the menu's entries ----

TEST_F(HostScreens, MenuEntriesFollowTheDriveAndTheController) {
    CController& c = Controller(Hosts());
    // Tags 11 and 12 are hidden where the drive is not of cluster type. On the cluster drives 13
    // and 8 they show, and the layout decides: RAID-4 with tracking on disables 12, a mirror
    // disables both. Hidden and disabled are separate sets, so an entry may be shown yet disabled.
    const struct {
        int host;
        const char* what;
        std::set<int> disabled, hidden;
    } rows[] = {
        {2, "one of three on a RAID-5 array", {7}, {11, 12}},
        {10, "a chain: no hot fix, no auto hot plug", {3, 4, 6, 7, 13}, {11, 12}},
        {11, "RAID-0 takes no hot fix", {3, 4, 6, 7}, {11, 12}},
        {13, "a cluster drive on RAID-4 with tracking on", {6, 7, 12}, {}},
        {8, "a cluster drive on a mirror", {6, 7, 11, 12}, {}},
        {21, "a read-only RAID-5 array", {3, 4, 6, 7}, {11, 12}},
        {24, "an offline RAID-5 array", {3, 4, 6, 7}, {11, 12}},
        {33, "another controller's private drive stays", {2, 3, 4, 6, 7, 13}, {11, 12}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const HdrMenuRules rules = HdrMenuRulesFor(c, Host(c, r.host));
        EXPECT_EQ(Tags(rules.disabled), r.disabled);
        EXPECT_EQ(Tags(rules.hidden), r.hidden);
    }
    // Installs a fresh world and enumerates again, so c and what it gave are not used after this.
    CController& plain = Controller(Hosts(), 1);
    const HdrMenuRules rules = HdrMenuRulesFor(plain, Host(plain, 0));
    EXPECT_EQ(Tags(rules.disabled), (std::set<int>{6, 7, 10})) << "no cluster type without the cluster features";
    EXPECT_EQ(Tags(rules.hidden), (std::set<int>{11, 12}));
}

TEST_F(HostScreens, ParentAndClusterTextsNameWhereTheDriveLives) {
    CController& c = Controller(Hosts());
    EXPECT_STREQ(GetHdrParent(&c, &Host(c, 2)), "Array   2 1/3");
    EXPECT_STREQ(GetHdrParent(&c, &Host(c, 7)), "Array   2 3/3");
    EXPECT_STREQ(GetHdrParent(&c, &Host(c, 8)), "RAID-1  8");
    EXPECT_STREQ(GetHdrParent(&c, &Host(c, 10)), "Logic. 10");
    // A copy, so that losing its logical drive does not touch the controller's list.
    CHostDrive lost = Host(c, 10);
    lost.SetLdIndex(-1);
    EXPECT_STREQ(GetHdrParent(&c, &lost), "???");
    EXPECT_STREQ(HdrClusterTypeText(Host(c, 20)), "Not configured");
    EXPECT_STREQ(HdrClusterTypeText(Host(c, 13)), "Cluster");
    EXPECT_STREQ(HdrClusterTypeText(Host(c, 33)), "Priv./remote");
    char name[kHdrNameSize];
    HdrName(Host(c, 5), name);
    EXPECT_STREQ(name, "SPLIT-BB") << "eight characters, terminated here";
}

TEST_F(HostScreens, RemovalNamesAtMostEightNumbers) {
    const struct {
        std::vector<int> numbers;
        const char* text;
    } rows[] = {
        {{2, 5, 7}, " 2, 5, 7"},
        {{12}, "12"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, " 0, 1, 2, 3, 4, 5, 6, 7"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, " 0, 1, 2, 3, 4, 5, 6, 7,..."},
        {{}, ""},
    };
    // Each number takes at least two places and they are joined by a comma without a space: 2
    // gives " 2", 12 gives "12". A ninth number and those after it become a single "...".
    for (const auto& r : rows) EXPECT_EQ(HdrRemovalNumbers(r.numbers), r.text);
}

TEST_F(HostScreens, NineHostDrivesOfAnArrayAreFoundInTheirOrder) {
    World w = Hosts();
    rqdxemu::Controller& wc = w.controllers[0];
    // The host drives 2, 5 and 7 must go first, as the split below uses these numbers again. It is
    // given 2 ahead of 0 and 1, yet the siblings are expected in ascending order.
    std::erase_if(wc.hostDrives, [](const rqdxemu::HostDrive& h) { return h.drive == 2; });
    rqdxemu::preset::splitIntoHostDrives(wc, {2, 0, 1, 5, 6, 7, 34, 35, 36});
    CController& c = Controller(w);
    const std::vector<int> numbers = HdrSiblingNumbers(c, Host(c, 6));
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 5, 6, 7, 34, 35, 36}));
    EXPECT_EQ(HdrRemovalNumbers(numbers), " 0, 1, 2, 5, 6, 7,34,35,...");
}

// ---- removal on sector images ----

class SectorImage : public IHostDriveBlocks {
public:
    // kEmpty has the signature and no partition, kUsed has both, kNoSignature has a partition
    // entry without the signature that makes it count, and kUnreadable fails every read.
    enum Kind { kEmpty, kUsed, kNoSignature, kUnreadable };
    explicit SectorImage(Kind kind) : kind_(kind) {
        if (kind == kEmpty || kind == kUsed)
            le::put16(sector_, PartitionLayout::kSignature, PartitionLayout::kSignatureValue);
        if (kind == kUsed || kind == kNoSignature) {
            std::uint8_t* e = sector_ + PartitionLayout::kTable;
            e[PartitionLayout::kType] = 0x83;
            le::put32(e, PartitionLayout::kFirst, 63);
            le::put32(e, PartitionLayout::kCount, 20000);
        }
    }
    krxStatus ReadSector(const CHostDrive&, std::uint32_t block, std::uint8_t* sector) override {
        if (kind_ == kUnreadable) return krxStatusController | 0x0F;
        std::memset(sector, 0, kSectorSize);
        if (block == 0) std::memcpy(sector, sector_, kSectorSize);
        return krxSuccess;
    }
    // Writes are recorded by block and not fed back, so later reads still return the image as
    // built.
    krxStatus WriteSector(const CHostDrive&, std::uint32_t block, const std::uint8_t* sector) override {
        written[block].assign(sector, sector + kSectorSize);
        return krxSuccess;
    }
    std::map<std::uint32_t, std::vector<std::uint8_t>> written;

private:
    Kind kind_;
    std::uint8_t sector_[kSectorSize] = {};
};

// The menu's key of "Remove Host Drive".
constexpr int kRemoveKey = 'r';

TEST_F(HostScreens, RemovalFollowsThePartitionTablesOfTheArraysHostDrives) {
    using K = SectorImage::Kind;
    // The host drives of an array are removed together or not at all, so a partition on one of the
    // three keeps them all. An unreadable table is treated as one that may hold data; it brings
    // one message more, hence two keys.
    const struct {
        const char* what;
        K first, selected, last;
        std::vector<int> keys;
        bool removed;
    } rows[] = {
        {"no answer keeps them", K::kEmpty, K::kEmpty, K::kEmpty, {'n'}, false},
        {"all empty: the three numbers are asked", K::kEmpty, K::kEmpty, K::kEmpty, {'y'}, true},
        {"a table without signature holds nothing", K::kNoSignature, K::kNoSignature, K::kNoSignature, {'y'}, true},
        {"a partition on another of them: M4043", K::kEmpty, K::kEmpty, K::kUsed, {'x'}, false},
        {"a partition on the drive itself: M4034", K::kEmpty, K::kUsed, K::kEmpty, {'x'}, false},
        {"an unreadable table: M5089, then M4034", K::kEmpty, K::kUnreadable, K::kEmpty, {'x', 'x'}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CController& c = Controller(Hosts());
        SectorImage first(r.first), selected(r.selected), last(r.last);
        Host(c, 2).SetBlocks(&first);
        Host(c, 5).SetBlocks(&selected);
        Host(c, 7).SetBlocks(&last);
        // Drives 2 and 7 have to take up their new images now; drive 5 is left to
        // ConfigureHostDrive, as the rows with its table used or unreadable require.
        for (int h : {2, 7}) Host(c, h).Refresh();
        Keys({kRemoveKey});
        Keys(r.keys);
        // The result is 1 whether drives were removed or not, so the host numbers left decide the
        // row.
        EXPECT_EQ(ConfigureHostDrive(&c, &Host(c, 5)), 1);
        const std::set<std::uint16_t> left = HostNumbers();
        for (std::uint16_t h : {2, 5, 7}) EXPECT_EQ(left.count(h) == 0, r.removed) << "host drive " << h;
        EXPECT_TRUE(Installed().controllers[0].locks.drives.empty()) << "no drive lock left";
        // The images live for one pass of the loop while the host drives keep pointers to them, so
        // they are detached before the pass ends.
        for (CHostDrive& h : c.GetHostDrives()) h.SetBlocks(nullptr);
    }
}

TEST_F(HostScreens, AdministratorRemovesADriveWithPartitionsAfterTheWarning) {
    bAdminMode = 1;
    CController& c = Controller(Hosts());
    SectorImage used(SectorImage::kUsed);
    Host(c, 20).SetBlocks(&used);
    // "M3072" answered yes is the confirmation.
    Keys({kRemoveKey, 'y'});
    EXPECT_EQ(ConfigureHostDrive(&c, &Host(c, 20)), 1);
    EXPECT_EQ(HostNumbers().count(20), 0u);
}

TEST_F(HostScreens, BootCodeIsWrittenOverTheTableOfTheImage) {
    CController& c = Controller(Hosts());
    SectorImage used(SectorImage::kUsed);
    CHostDrive& h = Host(c, 20);
    h.SetBlocks(&used);
    h.Refresh();
    Keys({'o', 'y'});
    EXPECT_EQ(ConfigureHostDrive(&c, &h), 1);
    // An ASSERT, because written[0] below would otherwise insert an empty sector and the checks
    // would read past its end.
    ASSERT_EQ(used.written.count(0), 1u) << "the first sector was written";
    const std::vector<std::uint8_t>& sector = used.written[0];
    EXPECT_EQ(le::get16(sector.data(), PartitionLayout::kSignature), PartitionLayout::kSignatureValue);
    // Boot code and partition table share block 0, so the type byte of the image has to survive
    // the write.
    EXPECT_EQ(sector[PartitionLayout::kTable + PartitionLayout::kType], 0x83) << "the table is kept";
    h.SetBlocks(nullptr);
}

// ---- the Auto Hot Plug lines ----

TEST_F(HostScreens, HotPlugTextsOfModesAndStates) {
    // One value goes through both functions, whose ranges differ: 4 is still the state "Add disk"
    // but no longer a mode, and falls to "manual". States past 4 fall to "n/a".
    const struct {
        std::uint8_t value;
        const char *mode, *state;
    } rows[] = {{0, "manual", "Idle"},      {1, "SAFTE", "Remove disk"}, {2, "SES", "Insert disk"},
                {3, "Auto", "Check disk"}, {4, "manual", "Add disk"},   {5, "manual", "n/a"},
                {0xFF, "manual", "n/a"}};
    for (const auto& r : rows) {
        EXPECT_STREQ(HotPlugModeText(r.value), r.mode) << int(r.value);
        EXPECT_STREQ(HotPlugStateText(r.value), r.state) << int(r.value);
    }
}

// Joins the fields with their padding, so column widths are compared too. The product is left out.
std::vector<std::string> Lines(HotPlugLine* head) {
    std::vector<std::string> lines;
    for (HotPlugLine* l = head; l != nullptr; l = l->next)
        lines.push_back(std::string(l->channel) + "|" + l->coordinates + "|" + l->vendor + "|" + l->driveStatus + "|" +
                        l->mode + "|" + l->state);
    return lines;
}

HotPlugTable ReadAll(CController& c) {
    HotPlugTable table(hotplugtable::kHead + 8 * hotplugtable::kEntrySize, 0);
    // Tells the controller how many entries fit, and must match the 8 the buffer was sized for.
    table[hotplugtable::kRoom] = 8;
    EXPECT_TRUE(c.ReadAutoHotPlugTable(table.data(), table.size()));
    return table;
}

TEST_F(HostScreens, ArrayLinesShowFailedAndPulledMembersAtTheirSlots) {
    CController& c = Controller(Hosts(), 1);
    const HotPlugTable table = ReadAll(c);
    HotPlugLine* head = nullptr;
    AddArrayHotPlugLines(&c, &Array(c, 0), &table, &head);
    EXPECT_EQ(Lines(head), (std::vector<std::string>{
                               "SCSI-A|0   0  |TALLIS  |ready|SAFTE/man|Idle",
                               "SCSI-A|1   0  |TALLIS  |fail/first|SAFTE|Remove disk",
                               "SCSI-A|2   0  |???     |missing|SAFTE|Insert disk",
                               "SCSI-A|3   0  |TALLIS  |ready|SAFTE|Idle",
                           }));
    FreeHotPlugLines(&head);
    EXPECT_EQ(head, nullptr);
    // Without a table the pulled member has no line.
    AddArrayHotPlugLines(&c, &Array(c, 0), nullptr, &head);
    EXPECT_EQ(Lines(head).size(), 3u);
    FreeHotPlugLines(&head);
}

TEST_F(HostScreens, EachLostMirrorComponentTakesItsOwnEntry) {
    World w = Hosts();
    rqdxemu::Controller& wc = w.controllers[1];
    rqdxemu::preset::addDisks(wc, 0, rqdxemu::preset::kTallis73, {6});
    rqdxemu::preset::addDiskDrive(wc, 6, {0, 6, 0});
    rqdxemu::findMirrorDrive(wc, 4)->components.push_back(6);
    // The pull comes last, once the disk carries a drive and the mirror counts it as a component,
    // so that it is lost as a member.
    rqdxemu::pullDisk(w, 1, {0, 6, 0}, 1780444800);
    CController& c = Controller(w, 1);
    const HotPlugTable table = ReadAll(c);
    HotPlugLine* head = nullptr;
    AddMirrorHotPlugLines(&c, &Mirror(c, 4), &table, &head);
    // Two components are missing at once. Each is matched to its own target, 5 and 6; taking the
    // first missing entry for both would show 5 twice.
    EXPECT_EQ(Lines(head), (std::vector<std::string>{
                               "SCSI-A|4   0  |TALLIS  |ready|SAFTE|Idle",
                               "SCSI-A|5   0  |???     |missing|SAFTE|Insert disk",
                               "SCSI-A|6   0  |???     |missing|manual|Insert disk",
                           }));
    FreeHotPlugLines(&head);
}

TEST_F(HostScreens, SlotLinesFromTableEntries) {
    CController& scsi = Controller(Hosts(), 1);
    std::uint8_t entry[hotplugtable::kEntrySize] = {0xFF, 2, 2, 1, 0, 9, 0, 0};
    HotPlugLine line;
    // No disk sits at target 9, so vendor, product and device stay unknown, while mode 1 and state
    // 2 still give their texts.
    FillHotPlugLineFromSlot(&scsi, entry, &line);
    EXPECT_STREQ(line.channel, "SCSI-A");
    EXPECT_STREQ(line.coordinates, "9   0  ");
    EXPECT_STREQ(line.vendor, "???     ");
    EXPECT_STREQ(line.product, "???             ");
    EXPECT_STREQ(line.mode, "SAFTE");
    EXPECT_STREQ(line.state, "Insert disk");
    EXPECT_EQ(line.device, nullptr);
    entry[hotplugtable::kChannel] = 7;  // the controller has one channel
    FillHotPlugLineFromSlot(&scsi, entry, &line);
    EXPECT_STREQ(line.channel, "???");
    CController& sata = Controller(emulated::Preset("default"), 1);
    entry[hotplugtable::kChannel] = 2;
    entry[hotplugtable::kTarget] = 1;
    // On this controller the place reads as a letter and a number: channel 2 is C, and target 1
    // makes it "C:1".
    FillHotPlugLineFromSlot(&sata, entry, &line);
    EXPECT_STREQ(line.channel, "SATA");
    EXPECT_STREQ(line.coordinates, "C:1");
}

TEST_F(HostScreens, TableEntriesAreBoundByWhatTheBufferHolds) {
    HotPlugTable table(hotplugtable::kHead + 2 * hotplugtable::kEntrySize, 0);
    // The count the controller returned is capped by the room in the buffer: min(200, 2) = 2 and
    // min(1, 2) = 1. Ten bytes hold no whole entry after the head, so even filled with 0xFF they
    // give 0.
    table[hotplugtable::kReturned] = 200;
    EXPECT_EQ(HotPlugTableEntries(table), 2u);
    table[hotplugtable::kReturned] = 1;
    EXPECT_EQ(HotPlugTableEntries(table), 1u);
    EXPECT_EQ(HotPlugTableEntries(HotPlugTable(10, 0xFF)), 0u);
}

TEST_F(HostScreens, LineListsCloneAppendAndIndex) {
    HotPlugLine* head = nullptr;
    HotPlugLine* a = NewHotPlugLine();
    ASSERT_NE(a, nullptr);
    std::strcpy(a->driveStatus, "fail");
    a->next = a;  // a clone never keeps its original's link
    HotPlugLine* b = CloneHotPlugLine(a);
    // Unlinks a from itself, or walking the list would never end.
    a->next = nullptr;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->next, nullptr);
    std::strcpy(b->driveStatus, "missing");
    AppendHotPlugLine(&head, a);
    AppendHotPlugLine(&head, b);
    EXPECT_EQ(GetHotPlugLine(head, 0), a);
    EXPECT_STREQ(GetHotPlugLine(head, 1)->driveStatus, "missing");
    EXPECT_EQ(GetHotPlugLine(head, 2), nullptr);
    EXPECT_EQ(GetHotPlugLine(head, -1), nullptr);
    FreeHotPlugLines(&head);
    EXPECT_EQ(head, nullptr);
}

}  // namespace
