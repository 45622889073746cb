// The partition analysis of a host drive over small disk images held in
// memory: the first sector, the extended chain, the primary order check,
// and the boot-code writer.
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace {

namespace pl = PartitionLayout;
using Sector = std::array<std::uint8_t, kSectorSize>;

// A disk image of the sectors a test writes; every other sector is unreadable.
class Image : public IHostDriveBlocks {
public:
    // Counts the attempt before looking the block up, so failed reads are counted too. A block
    // that was not written answers krxErrNotServed and leaves out untouched, which lets a test
    // tell a failed read from a sector full of zeros.
    krxStatus ReadSector(const CHostDrive&, std::uint32_t block, std::uint8_t* out) override {
        ++reads;
        auto it = sectors.find(block);
        if (it == sectors.end()) return krxErrNotServed;
        std::memcpy(out, it->second.data(), kSectorSize);
        return krxSuccess;
    }
    // The index operator makes the sector when it is missing, so a block that could not be read
    // before becomes readable once it is written. Writes are not counted in reads.
    krxStatus WriteSector(const CHostDrive&, std::uint32_t block, const std::uint8_t* in) override {
        std::memcpy(sectors[block].data(), in, kSectorSize);
        return krxSuccess;
    }
    // A partition sector with the signature and the given entries.
    Sector& Table(std::uint32_t block) {
        // Wipes whatever the block held, so entries have to be added after this call, and a second
        // call for the same block loses them. The returned reference stays valid while other
        // sectors are added, because std::map does not move its elements.
        Sector& s = sectors[block];
        s.fill(0);
        le::put16(s.data(), pl::kSignature, pl::kSignatureValue);
        return s;
    }
    // Sets only the type, the first sector and the sector count; the other bytes of the entry keep
    // what the sector held. The first sector is stored as given, so the caller decides what it is
    // relative to. The index must be 0 to 3, since a larger one would write behind the four
    // entries of the table.
    static void Entry(Sector& s, std::size_t i, std::uint8_t type, std::uint32_t first, std::uint32_t count) {
        const std::size_t at = pl::kTable + i * pl::kEntrySize;
        s[at + pl::kType] = type;
        le::put32(s.data(), at + pl::kFirst, first);
        le::put32(s.data(), at + pl::kCount, count);
    }

    std::map<std::uint32_t, Sector> sectors;
    // Read attempts since the image was made or a test last set this to 0, failed ones included.
    int reads = 0;
};

constexpr std::uint32_t kCylinders = 100;
constexpr std::uint8_t kHeads = 16;
constexpr std::uint8_t kSpt = 63;
// The factors are promoted to int before the multiplication, so the product is not cut to eight
// bits. Tests give positions as multiples of it: 10 * kPerCylinder is sector 10080, the first one
// of cylinder 10.
constexpr std::uint32_t kPerCylinder = kHeads * kSpt;  // 1008

class PartitionTest : public ::testing::Test {
protected:
    // A host drive with no controller; its reads go to image.
    void Analyse(HostDriveGeometry geometry = {kCylinders, kHeads, kSpt}) {
        // Each call replaces the drive, so no record of an earlier analysis survives. The block
        // source has to be set before Refresh, because there is no controller that could serve the
        // reads. The default geometry gives 100 * 1008 = 100800 sectors.
        std::uint8_t entry[CHostDrive::kEntrySize] = {};
        drive = CHostDrive(0, entry, geometry, HostDriveCluster{}, kHostOnLogical, nullptr);
        drive.SetBlocks(&image);
        result = drive.Refresh();
    }
    const PartitionRecord& Mbr() const { return drive.GetPartitionRecord(); }
    // The walk starts behind the first sector's own record, so a disk without a chain gives 0 and
    // the first sector is not counted as a link.
    int Links() const {
        int n = 0;
        for (const PartitionRecord* r = Mbr().next; r; r = r->next) ++n;
        return n;
    }

    Image image;
    // Declared after image and therefore destroyed before it, so the block source handed to
    // SetBlocks outlives the drive that uses it.
    CHostDrive drive;
    bool result = false;
};

// Nothing is written to the image, so the read of block 0 fails. The image's own error code has to
// come back through GetError unchanged, next to the status kept in the record.
TEST_F(PartitionTest, UnreadableFirstSectorIsNotAvailable) {
    Analyse();
    EXPECT_FALSE(result);
    EXPECT_EQ(Mbr().partitionStatus, kPartitionReadFailed);
    EXPECT_EQ(drive.GetError(), krxErrNotServed);
}

TEST_F(PartitionTest, SectorWithoutSignatureHasOnlyEmptyEntries) {
    // The sector can be read and entry 0 looks like a real partition, but without the signature
    // its contents must not be believed. This still counts as a successful analysis; the status is
    // what tells such a disk from one with a signed but empty table.
    image.sectors[0].fill(0);
    Image::Entry(image.sectors[0], 0, 6, kSpt, 5000);
    Analyse();
    EXPECT_TRUE(result);
    EXPECT_EQ(Mbr().partitionStatus, kPartitionNoSignature);
    for (const PartitionDescriptor& d : Mbr().partitions) EXPECT_EQ(d.empty, 1u);
}

TEST_F(PartitionTest, EmptyTableHasNoPartitions) {
    image.Table(0);
    Analyse();
    EXPECT_TRUE(result);
    EXPECT_EQ(Mbr().partitionStatus, kPartitionRead);
    EXPECT_EQ(Mbr().logicalPartitionCount, 0u);
    EXPECT_EQ(Links(), 0);
    for (const PartitionDescriptor& d : Mbr().partitions) EXPECT_EQ(d.empty, 1u);
}

TEST_F(PartitionTest, EntriesAreNamedMeasuredAndOrdered) {
    Sector& s = image.Table(0);
    // Listed out of order on purpose: entry 0 lies behind entry 1.
    Image::Entry(s, 0, 0x14, 10 * kPerCylinder, 3073);
    Image::Entry(s, 1, 0x83, kSpt, 3072);
    Image::Entry(s, 2, 0x1B, 20 * kPerCylinder, 2 * kPerCylinder);
    Image::Entry(s, 3, 0xA9, 50 * kPerCylinder, kPerCylinder);
    Analyse();
    ASSERT_TRUE(result) << std::hex << drive.GetError();
    const PartitionDescriptor* p = Mbr().partitions;
    EXPECT_STREQ(p[0].typeName, "FAT16(hidden)");
    EXPECT_STREQ(p[1].typeName, "LINUX native");
    EXPECT_STREQ(p[2].typeName, "FAT32(hidden)");
    EXPECT_STREQ(p[3].typeName, "OTHER");
    // A megabyte is 2048 sectors, and these two sizes pin the rounding: 3073 = 2048 + 1025 goes up
    // to 2, while 3072 = 2048 + 1024 stays at 1.
    EXPECT_EQ(p[0].sizeMb, 2u);  // 3073 sectors: remainder 1025
    EXPECT_EQ(p[1].sizeMb, 1u);  // 3072 sectors: remainder 1024
    EXPECT_EQ(p[0].startCylinder, 10);
    // The end is the cylinder of the last sector, not of the one behind it. Entry 0 covers sectors
    // 10080 to 13152, and 13152 / 1008 is 13. Entry 2 ends at sector 22175 in cylinder 21,
    // although the next sector would already open cylinder 22.
    EXPECT_EQ(p[0].endCylinder, 13);
    EXPECT_EQ(p[2].startCylinder, 20);
    EXPECT_EQ(p[2].endCylinder, 21);
    // 2016 of the disk's 100800 sectors.
    EXPECT_EQ(p[2].percent, 2);
    // The order is the rank by first sector, while the entries keep their table positions: entry 1
    // starts at sector 63 and ranks before entry 0 at sector 10080.
    EXPECT_EQ(p[1].order, 0u);
    EXPECT_EQ(p[0].order, 1u);
    EXPECT_EQ(p[2].order, 2u);
    EXPECT_EQ(p[3].order, 3u);
}

// Two primary entries, A in table position 0 and B in position 1, both given in sectors. The text
// is printed when the case fails.
struct OrderCase {
    const char* what;
    std::uint32_t firstA, countA, firstB, countB;
};

class PrimaryOrderTest : public PartitionTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(PrimaryOrderTest, IsRefused) {
    const OrderCase& c = GetParam();
    Sector& s = image.Table(0);
    Image::Entry(s, 0, 6, c.firstA, c.countA);
    Image::Entry(s, 1, 6, c.firstB, c.countB);
    Analyse();
    EXPECT_FALSE(result) << c.what;
    EXPECT_EQ(drive.GetError(), vemorErrInvalidParameter) << c.what;
}

// In the first case A ends at sector 10142 in cylinder 10, while B starts in cylinder 5. In the
// second A covers sectors 63 to 1070 and so reaches into cylinder 1, where B starts at sector
// 1013. In the third B runs from sector 90720 to 110879, which is cylinder 109 on a disk whose
// last cylinder is 99.
INSTANTIATE_TEST_SUITE_P(
    Tables, PrimaryOrderTest,
    ::testing::Values(OrderCase{"overlapping", kSpt, 10 * kPerCylinder, 5 * kPerCylinder, 10 * kPerCylinder},
                      OrderCase{"sharing a cylinder", kSpt, kPerCylinder, kPerCylinder + 5, kPerCylinder},
                      OrderCase{"beyond the last cylinder", kSpt, kPerCylinder, 90 * kPerCylinder, 20 * kPerCylinder}));

// An extended partition at cylinder 10 of 40 cylinders, with n links, each
// holding one logical partition of 5 cylinders and (but the last) the next link.
void ExtendedChain(Image& image, int n, bool loop = false) {
    // The two kinds of entry in a link have different bases. A logical partition counts from its
    // own link sector, so 63 is right in each link, but a pointer to the next link counts from the
    // start of the extended partition. Link 1 is at 10080 + 8064 = 18144, and link 0 names it as
    // 8064. A looping pointer of 0 therefore means sector 10080. Links are 8 cylinders apart, so
    // at most 5 fit into the 40 cylinders.
    constexpr std::uint32_t e = 10 * kPerCylinder;
    Sector& s = image.Table(0);
    Image::Entry(s, 0, 6, kSpt, 9 * kPerCylinder);
    Image::Entry(s, 1, 5, e, 40 * kPerCylinder);
    for (int k = 0; k < n; ++k) {
        const std::uint32_t link = e + static_cast<std::uint32_t>(k) * 8 * kPerCylinder;
        Sector& l = image.Table(link);
        Image::Entry(l, 0, 6, kSpt, 5 * kPerCylinder);
        if (k + 1 < n) Image::Entry(l, 1, 5, static_cast<std::uint32_t>(k + 1) * 8 * kPerCylinder, 8 * kPerCylinder);
        else if (loop) Image::Entry(l, 1, 5, 0, 8 * kPerCylinder);  // back to the first link
    }
}

// The number of links to build and the logical partitions the analysis should count.
struct ChainCase {
    int links;
    std::uint32_t logical;
};

class ExtendedChainTest : public PartitionTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ExtendedChainTest, FollowsEveryLink) {
    ExtendedChain(image, GetParam().links);
    Analyse();
    ASSERT_TRUE(result) << std::hex << drive.GetError();
    EXPECT_EQ(Mbr().logicalPartitionCount, GetParam().logical);
    EXPECT_EQ(Links(), GetParam().links);
    // Without links the extended entry is there, but its first sector cannot be read. The analysis
    // still succeeds and keeps the primary entries; the failed read shows only in the status of
    // the first record.
    EXPECT_EQ(Mbr().partitionStatus, GetParam().links == 0 ? kPartitionReadFailed : kPartitionRead);
    std::uint32_t expected = 10 * kPerCylinder;
    for (const PartitionRecord* r = Mbr().next; r; r = r->next, expected += 8 * kPerCylinder) {
        // The record holds the absolute sector of the link, although the pointers on disk are
        // relative: 10080, 18144 and 26208 for three links. The logical partition starts 63
        // sectors later in the same cylinder, so its start cylinder is 10, 18 or 26.
        EXPECT_EQ(r->sector, expected);
        EXPECT_STREQ(r->partitions[0].typeName, "BIGDOS");
        EXPECT_EQ(r->partitions[0].startCylinder, expected / kPerCylinder);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, ExtendedChainTest,
                         ::testing::Values(ChainCase{0, 0}, ChainCase{1, 1}, ChainCase{3, 3}));

TEST_F(PartitionTest, LoopingChainStopsAtTheRevisit) {
    ExtendedChain(image, 2, true);
    Analyse();
    EXPECT_FALSE(result);
    EXPECT_EQ(drive.GetError(), vemorErrInvalidParameter);
    // The links found before the refusal stay in the chain. A read count of 3 shows that the
    // revisit is noticed from the sector number, before the first link is read a second time.
    EXPECT_EQ(Links(), 2);
    EXPECT_EQ(image.reads, 3);  // sector 0 and the two links, each once
}

TEST_F(PartitionTest, EndlessChainStopsAtTheCap) {
    constexpr std::uint32_t e = 10 * kPerCylinder;
    Sector& s = image.Table(0);
    Image::Entry(s, 0, 5, e, 80 * kPerCylinder);
    // The links sit in consecutive sectors and each names the one behind it, so no sector comes up
    // twice and the check for a revisit cannot end the walk. With twice as many links as allowed,
    // the cap is reached long before the image runs out of sectors.
    for (std::uint32_t k = 0; k < 2 * CHostDrive::kMaxChainLinks; ++k) {
        Sector& l = image.Table(e + k);
        Image::Entry(l, 0, 6, 1, 1);
        Image::Entry(l, 1, 5, k + 1, 1);
    }
    Analyse();
    EXPECT_FALSE(result);
    EXPECT_EQ(Links(), static_cast<int>(CHostDrive::kMaxChainLinks));
}

TEST_F(PartitionTest, HiddenExtendedPartitionIsFollowedToo) {
    ExtendedChain(image, 1);
    // Replaces just the type byte of entry 1, type 5, by its hidden form; position and size stay
    // as ExtendedChain wrote them, so the same link must be found.
    image.sectors[0][pl::kTable + pl::kEntrySize + pl::kType] = 0x15;
    Analyse();
    ASSERT_TRUE(result);
    EXPECT_STREQ(Mbr().partitions[1].typeName, "EXTDOS(hidden)");
    EXPECT_EQ(Links(), 1);
}

// A drive geometry in the order cylinders, heads, sectors per track, with the text printed on
// failure.
struct GeometryCase {
    const char* what;
    HostDriveGeometry geometry;
};

class InvalidGeometryTest : public PartitionTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(InvalidGeometryTest, MakesAnInvalidTable) {
    Sector& s = image.Table(0);
    // The entry is small and starts at sector 1, and with the usual geometry it would lie in
    // cylinder 0. It has to come out empty all the same, because cylinders cannot be worked out
    // from a geometry with a zero in it.
    Image::Entry(s, 0, 6, 1, 50);
    Analyse(GetParam().geometry);
    EXPECT_FALSE(result) << GetParam().what;
    EXPECT_EQ(drive.GetError(), vemorErrInvalidParameter) << GetParam().what;
    EXPECT_EQ(Mbr().partitions[0].empty, 1u);
}

// The first three products of cylinders, heads and sectors are 0. The last geometry has no zero,
// but 1 * 1 * 63 gives only 63 sectors in total.
INSTANTIATE_TEST_SUITE_P(Geometries, InvalidGeometryTest,
                         ::testing::Values(GeometryCase{"no heads", {100, 0, 63}},
                                           GeometryCase{"no sectors per track", {100, 16, 0}},
                                           GeometryCase{"no cylinders", {0, 16, 63}},
                                           GeometryCase{"fewer than 100 sectors", {1, 1, 63}}));

TEST_F(PartitionTest, TinyExtendedPartitionIsInvalid) {
    Sector& s = image.Table(0);
    // The sector at 1008 is not in the image either, but the expected error is
    // vemorErrInvalidParameter. So the 50 sectors are refused for their size, whereas an
    // unreadable first link in an extended partition of normal size lets the analysis succeed.
    Image::Entry(s, 0, 5, kPerCylinder, 50);
    Analyse();
    EXPECT_FALSE(result);
    EXPECT_EQ(drive.GetError(), vemorErrInvalidParameter);
    EXPECT_EQ(Links(), 0);
}

TEST_F(PartitionTest, ClusterDriveOfAnotherNodeIsNotRead) {
    // A valid table is in place, so a false result cannot come from an unreadable sector. The
    // counter is cleared right before Refresh, and its staying at 0 shows that the refusal comes
    // before any disk access.
    image.Table(0);
    std::uint8_t entry[CHostDrive::kEntrySize] = {};
    HostDriveCluster cluster;
    cluster.clusterType = 1;
    cluster.clusterWord = 7;
    drive = CHostDrive(0, entry, {kCylinders, kHeads, kSpt}, cluster, kHostOnLogical, nullptr);
    drive.SetBlocks(&image);
    image.reads = 0;
    EXPECT_FALSE(drive.Refresh());
    EXPECT_EQ(image.reads, 0);
}

TEST_F(PartitionTest, CopiesOwnTheirChain) {
    ExtendedChain(image, 3);
    Analyse();
    ASSERT_TRUE(result);
    CHostDrive copy(drive);
    ASSERT_NE(copy.GetPartitionRecord().next, nullptr);
    // Different pointers mean the copy has records of its own; sharing them would leave two drives
    // responsible for one chain. A move hands the records over instead, so the source has to end
    // with a null pointer and the target with all three links.
    EXPECT_NE(copy.GetPartitionRecord().next, drive.GetPartitionRecord().next);
    CHostDrive moved(std::move(copy));
    EXPECT_EQ(copy.GetPartitionRecord().next, nullptr);
    int n = 0;
    for (const PartitionRecord* r = moved.GetPartitionRecord().next; r; r = r->next) ++n;
    EXPECT_EQ(n, 3);
}

// Adds the sector up as little-endian 32-bit words. The sum wraps modulo 2^32, and the tests below
// depend on that when they negate it.
std::uint32_t SumOf(const Sector& s) {
    std::uint32_t sum = 0;
    for (std::size_t w = 0; w < kSectorSize / 4; ++w) sum += le::get32(s.data(), 4 * w);
    return sum;
}

TEST_F(PartitionTest, BootCodeKeepsTableAndLeavesZeroSum) {
    ExtendedChain(image, 1);
    // A copy, not a reference, because the writer replaces the sector in the image. Everything
    // from the table to the end of the sector, the signature included, is compared with it.
    Sector before = image.sectors[0];
    Analyse();
    ASSERT_TRUE(drive.WriteMasterBootCode());
    const Sector& after = image.sectors[0];
    EXPECT_TRUE(std::equal(after.begin() + pl::kTable, after.end(), before.begin() + pl::kTable));
    // Built from a pair of iterators, so zero bytes in the code do not end the string and the
    // search covers everything in front of the table.
    const std::string code(after.begin(), after.begin() + pl::kTable);
    for (const char* text : {"\r\ninvalid partition table", "\r\nunable to load boot sector",
                             "\r\noperating system not found"})
        EXPECT_NE(code.find(text), std::string::npos) << text;
    // The negated sum must be at least 0x10000000. A sum of 0 fails, and so does 0xF0000001, whose
    // negative is 0x0FFFFFFF, while 0xF0000000 just passes.
    EXPECT_GT(0u - SumOf(after), 0x0FFFFFFFu);
}

TEST_F(PartitionTest, BootCodeMovesAZeroSumAway) {
    // Table bytes chosen so that the sum with the loader and word 108 as
    // the loader leaves them would be zero.
    image.Table(0);
    Analyse();
    ASSERT_TRUE(drive.WriteMasterBootCode());
    Sector s = image.sectors[0];
    // Word 108 and the table word must both be cleared before the sum is taken, or their old
    // values would be counted. The table word then gets the negative of the rest: if the other
    // words add up to 5, it becomes 0xFFFFFFFB and the total wraps to 0. The next write has to
    // answer this with a value other than 0 in word 108.
    le::put32(s.data(), 4 * 108, 0);
    constexpr std::size_t kTableWord = 448;  // inside the table, word-aligned
    le::put32(s.data(), kTableWord, 0);
    le::put32(s.data(), kTableWord, 0u - SumOf(s));
    ASSERT_EQ(SumOf(s), 0u);
    image.sectors[0] = s;
    ASSERT_TRUE(drive.WriteMasterBootCode());
    EXPECT_NE(le::get32(image.sectors[0].data(), 4 * 108), 0u);
    EXPECT_GT(0u - SumOf(image.sectors[0]), 0x0FFFFFFFu);
}

TEST_F(PartitionTest, BootParametersDescribeTheEntry) {
    Sector& s = image.Table(0);
    Image::Entry(s, 0, 1, kSpt, 20000);       // 10 MB FAT12
    Image::Entry(s, 1, 6, 30000, 90000);      // 45 MB
    Analyse();
    std::uint8_t bpb[kSectorSize];
    drive.BuildBootParameters(Mbr(), 0, bpb);
    EXPECT_EQ(le::get16(bpb, 11), 512);
    // 20000 fits the 16-bit sector count at offset 19, so the 32-bit count at offset 32 stays 0.
    // For the second entry it is the other way round, since 90000 is above 65535.
    EXPECT_EQ(le::get16(bpb, 19), 20000);
    EXPECT_EQ(le::get32(bpb, 32), 0u);
    EXPECT_EQ(bpb[21], 0xF8);
    // This is the number of sectors in front of the partition. The entry starts at sector 63,
    // which has the same value as the sectors per track checked next.
    EXPECT_EQ(le::get32(bpb, 28), kSpt);
    EXPECT_EQ(le::get16(bpb, 24), kSpt);
    EXPECT_EQ(le::get16(bpb, 26), kHeads);
    // No host: a DOS below 3, 16 sectors per cluster above 16 MB, 8 up to 16 MB.
    EXPECT_EQ(bpb[13], 8);
    // FAT12 needs one and a half bytes per cluster: 20000 / 8 = 2500 clusters take 3750 bytes, and
    // 3750 / 512 + 1 gives 8 sectors. The second entry has two bytes per cluster: 90000 / 16 =
    // 5625 clusters, 11250 bytes, 22 sectors.
    EXPECT_EQ(le::get16(bpb, 22), 20000 / 8 * 3 / 2 / 512 + 1);
    drive.BuildBootParameters(Mbr(), 1, bpb);
    EXPECT_EQ(le::get16(bpb, 19), 0);
    EXPECT_EQ(le::get32(bpb, 32), 90000u);
    EXPECT_EQ(bpb[13], 16);
    EXPECT_EQ(le::get16(bpb, 22), 90000 / 16 * 2 / 512 + 1);
}

// The DOS free-space analysis, on a host that reports the given system.
// The controller object only carries the host information here: the test
// program has no controller behind it.
class DosAnalysisTest : public PartitionTest {
protected:
    // Does the work of Analyse with a controller attached. The host block has to be filled before
    // the controller is made from it, and the controller before the drive, which receives its
    // address.
    void AnalyseOn(const char* os, std::uint8_t major, std::uint8_t minor) {
        HostInfoBlock host;
        krxOsInfo info;
        info.type = krxOsInfoLayout::kTypeValue;
        info.major = major;
        info.minor = minor;
        std::strncpy(info.name, os, sizeof info.name - 1);
        host.SetOsInfo(info);
        controller = CController(0, 0, host);
        std::uint8_t entry[CHostDrive::kEntrySize] = {};
        drive = CHostDrive(0, entry, {kCylinders, kHeads, kSpt}, HostDriveCluster{}, kHostOnLogical, &controller);
        drive.SetBlocks(&image);
        result = drive.Refresh();
    }
    CController controller;
};

// A primary partition of whole cylinders [from, to]; one at cylinder 0 leaves the first track free.
struct Span {
    std::uint8_t type;
    std::uint32_t from, to;
};

// A span from cylinder 0 to 9 becomes first sector 63 with 10 * 1008 - 63 = 10017 sectors, so it
// still ends at sector 10079, the last one of cylinder 9. At most four spans fit into the table.
void Spans(Sector& s, const std::vector<Span>& spans) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& p = spans[i];
        const std::uint32_t first = p.from * kPerCylinder;
        const std::uint32_t lead = p.type != pl::kTypeExtended && first == 0 ? kSpt : 0;
        Image::Entry(s, i, p.type, first + lead, (p.to - p.from + 1) * kPerCylinder - lead);
    }
}

struct DosCase {
    const char* what;
    std::vector<Span> primary;
    // Chain links: the link's cylinder, its logical partition (type 0: none) and the next link's cylinder (0: last).
    struct Link {
        std::uint32_t at;
        Span logical;
        std::uint32_t next;
    };
    std::vector<Link> links;
    // All four values are in cylinders. A full disk gives the cylinder behind the last one as free
    // start, with a length of 0.
    std::uint32_t freeStart, freeCylinders;
    std::uint32_t gapStart, gapCylinders;
    // The index of the link whose logical partition lies in front of the gap, or -1 when there is
    // no gap or it lies before the first logical partition.
    std::int32_t gapAfter;
};

class DosFreeSpaceTest : public DosAnalysisTest, public ::testing::WithParamInterface<DosCase> {};

TEST_P(DosFreeSpaceTest, FindsTheFreeCylinders) {
    const DosCase& c = GetParam();
    // Must match the first cylinder of kExtended, because pointers to the next link are written
    // relative to it, while logical partitions are written relative to their own link. A link at
    // cylinder 20 is named as 10 * 1008.
    constexpr std::uint32_t kExtendedAt = 10;
    Spans(image.Table(0), c.primary);
    for (const DosCase::Link& l : c.links) {
        const std::uint32_t link = l.at * kPerCylinder;
        Sector& s = image.Table(link);
        // Type 0 leaves entry 0 empty and makes a link that only points onwards.
        if (l.logical.type != 0) {
            const std::uint32_t first = (l.logical.from - l.at) * kPerCylinder;
            Image::Entry(s, 0, l.logical.type, first + kSpt, (l.logical.to - l.logical.from + 1) * kPerCylinder - kSpt);
        }
        if (l.next != 0) Image::Entry(s, 1, pl::kTypeExtended, (l.next - kExtendedAt) * kPerCylinder, kPerCylinder);
    }
    AnalyseOn("MS-DOS", 6, 22);
    ASSERT_TRUE(result) << c.what << std::hex << " error 0x" << drive.GetError();
    const DosAnalysis& d = drive.GetDosAnalysis();
    EXPECT_EQ(d.valid, 1u) << c.what;
    EXPECT_EQ(d.primaryFreeStart, c.freeStart) << c.what;
    EXPECT_EQ(d.primaryFreeCylinders, c.freeCylinders) << c.what;
    EXPECT_EQ(d.extendedGapStart, c.gapStart) << c.what;
    EXPECT_EQ(d.extendedGapCylinders, c.gapCylinders) << c.what;
    EXPECT_EQ(d.extendedGapAfter, c.gapAfter) << c.what;
}

// The disk has 100 cylinders; an extended partition, where there is one, covers cylinders 10 to 49.
const Span kBoot{6, 0, 9};
const Span kExtended{pl::kTypeExtended, 10, 49};

// Of two primary gaps with the same length the later one is taken: with cylinders 0 to 9 and 50 to
// 59 in use, 10 to 49 and 60 to 99 both have 40. Inside the extended partition the longest gap
// counts. Logical partitions at 10 to 14 and 20 to 24 leave 15 to 19 and 25 to 49, so the answer
// is 25 cylinders from 25, after link 1. A bare first link gives its cylinders to the gap, 10 to
// 29.
INSTANTIATE_TEST_SUITE_P(
    Disks, DosFreeSpaceTest,
    ::testing::Values(
        DosCase{"empty disk", {}, {}, 0, 100, 0, 0, -1},
        DosCase{"free space after the partition", {kBoot}, {}, 10, 90, 0, 0, -1},
        DosCase{"free space before the partition", {{6, 90, 99}}, {}, 0, 90, 0, 0, -1},
        DosCase{"free space between partitions", {kBoot, {6, 70, 79}}, {}, 10, 60, 0, 0, -1},
        DosCase{"equal space on both sides goes behind", {kBoot, {6, 50, 59}}, {}, 60, 40, 0, 0, -1},
        DosCase{"full disk", {{6, 0, 99}}, {}, 100, 0, 0, 0, -1},
        DosCase{"extended partition without links", {kBoot, kExtended}, {}, 50, 50, 10, 40, -1},
        DosCase{"space after the last logical partition", {kBoot, kExtended}, {{10, {6, 10, 14}, 0}}, 50, 50, 15, 35, 0},
        DosCase{"largest gap wins", {kBoot, kExtended}, {{10, {6, 10, 14}, 20}, {20, {6, 20, 24}, 0}}, 50, 50, 25, 25,
                1},
        DosCase{"gap between logical partitions", {kBoot, kExtended}, {{10, {6, 10, 14}, 40}, {40, {6, 40, 49}, 0}},
                50, 50, 15, 25, 0},
        DosCase{"bare first link", {kBoot, kExtended}, {{10, {0, 0, 0}, 30}, {30, {6, 30, 34}, 0}}, 50, 50, 10, 20, -1},
        DosCase{"full extended partition", {kBoot, kExtended}, {{10, {6, 10, 49}, 0}}, 50, 50, 0, 0, -1},
        DosCase{"logical partition overlapping the next link", {kBoot, kExtended},
                {{10, {6, 10, 24}, 20}, {20, {6, 20, 29}, 0}}, 50, 50, 30, 20, 1}));

struct LevelCase {
    std::uint8_t major, minor;
    std::uint8_t level;
    std::uint32_t maxCylinders;
};

class DosLevelTest : public DosAnalysisTest, public ::testing::WithParamInterface<LevelCase> {};

// The limit is rounded down to whole cylinders: 0x10000 / 1008 is 65 and 0x400000 / 1008 is 4161.
// The second value is far above the 100 cylinders of this disk, so the limit is not cut to the
// disk's size.
TEST_P(DosLevelTest, LimitsThePartitionSize) {
    image.Table(0);
    AnalyseOn("MS-DOS", GetParam().major, GetParam().minor);
    const DosAnalysis& d = drive.GetDosAnalysis();
    EXPECT_EQ(d.valid, 1u);
    EXPECT_EQ(d.dosLevel, GetParam().level);
    EXPECT_EQ(d.maxPartitionCylinders, GetParam().maxCylinders);
}

INSTANTIATE_TEST_SUITE_P(Versions, DosLevelTest,
                         ::testing::Values(LevelCase{2, 11, 3, 0x10000 / kPerCylinder},
                                           LevelCase{3, 20, 4, 0x10000 / kPerCylinder},
                                           LevelCase{3, 30, 5, 0x10000 / kPerCylinder},
                                           LevelCase{6, 22, 6, 0x400000 / kPerCylinder}));

TEST_F(DosAnalysisTest, OtherSystemsGetNoAnalysis) {
    Spans(image.Table(0), {kBoot});
    // The version would do, but the name has to be exactly that of the system, and a longer one
    // with the same beginning does not count. Refresh still succeeds; the free cylinders stay 0,
    // although cylinders 10 to 99 are unused.
    AnalyseOn("MS-DOS 6", 6, 22);
    EXPECT_TRUE(result);
    EXPECT_EQ(drive.GetDosAnalysis().valid, 0u);
    EXPECT_EQ(drive.GetDosAnalysis().primaryFreeCylinders, 0u);
}

}  // namespace
