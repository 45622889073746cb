// What a DOS host can still place on the host drive: the free cylinders
// beside the primary partitions and the largest gap inside the extended
// partition; and the boot parameter block DOS expects in a partition's
// first sector.
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

namespace pl = PartitionLayout;

namespace {

// Works out where a DOS host could place another partition, and writes the parameter block for a
// partition's first sector. AnalyseDos runs at the end of ReadPartitionTable, because it needs the
// cylinder ranges, the primary order and the chain of extended records prepared there. It works in
// whole cylinders and stores its answers in dos_. BuildBootParameters stands apart from that: it
// uses the raw record, the geometry and the host's major version.
constexpr char kDosName[] = "MS-DOS";
constexpr std::uint32_t kSmallLimit = 0x10000;    // sectors, DOS levels 3 to 5
constexpr std::uint32_t kLargeLimit = 0x400000;   // sectors, DOS level 6

// Version 3.20 gives level 4, 3.30 gives 5, and 4 or later gives 6; anything before 3 counts as 3.
std::uint8_t DosLevel(std::uint8_t major, std::uint8_t minor) {
    if (major < 3) return 3;
    if (major == 3) return minor < 30 ? 4 : 5;
    return 6;
}

// The boot parameter block, at its standard place in the sector.
namespace bpb {
constexpr std::size_t kBytesPerSector = 11;   // u16
constexpr std::size_t kSectorsPerCluster = 13;// u8
constexpr std::size_t kReserved = 14;         // u16
constexpr std::size_t kFats = 16;             // u8
constexpr std::size_t kRootEntries = 17;      // u16
constexpr std::size_t kTotal16 = 19;          // u16
constexpr std::size_t kMedia = 21;            // u8
constexpr std::size_t kSectorsPerFat = 22;    // u16
constexpr std::size_t kSectorsPerTrack = 24;  // u16
constexpr std::size_t kHeads = 26;            // u16
constexpr std::size_t kHidden = 28;           // u32
constexpr std::size_t kTotal32 = 32;          // u32
constexpr std::size_t kEnd = 36;
static_assert(kEnd - kBytesPerSector == 25);
}  // namespace bpb

constexpr std::uint64_t kMb = 1024 * 1024;

struct ClusterStep {
    std::uint64_t upTo;  // bytes
    std::uint8_t sectors;
};
// Limits are inclusive and searched from the top, so the order matters. Cluster sizes do not
// simply grow: exactly 16 MB gets 8 sectors, a little more gets 4, and 200 MB gets 8 again.
constexpr ClusterStep kClustersFrom3[] = {
    {16 * kMb, 8}, {128 * kMb, 4}, {256 * kMb, 8}, {512 * kMb, 16}, {1024 * kMb, 32}, {UINT64_MAX, 64},
};
constexpr ClusterStep kClustersBelow3[] = {
    {1 * kMb, 2}, {8 * kMb, 4}, {16 * kMb, 8}, {UINT64_MAX, 16},
};

template <std::size_t N>
std::uint8_t SectorsPerCluster(const ClusterStep (&steps)[N], std::uint64_t bytes) {
    for (const ClusterStep& s : steps)
        if (bytes <= s.upTo) return s.sectors;
    // Not reached with the tables above, whose last limit takes in every size.
    return steps[N - 1].sectors;
}

}  // namespace

void CHostDrive::AnalyseDos() {
    if (!controller_) return;
    const HostInfoBlock& host = controller_->GetHostInfo();
    char os[HostInfoLayout::kOsNameSize + 1];
    host.GetOsName(os);
    if (std::strcmp(os, kDosName) != 0) return;
    dos_.valid = 1;
    dos_.dosLevel = DosLevel(host.GetOsMajor(), host.GetOsMinor());
    const std::uint32_t perCylinder = std::uint32_t{geometry_.heads} * geometry_.sectorsPerTrack;
    // Leaves only the DOS level filled in; without a geometry the divisions below cannot be done.
    if (perCylinder == 0) return;
    // With 255 heads and 63 sectors a cylinder has 16065 sectors, which allows 261 cylinders at
    // level 6 and 4 below it.
    dos_.maxPartitionCylinders = (dos_.dosLevel == 6 ? kLargeLimit : kSmallLimit) / perCylinder;

    // Free space is the range from free to last, both included. Signed 64-bit values let an empty
    // range go below zero without wrapping.
    std::int64_t last = std::int64_t{geometry_.cylinders} - 1;
    std::int64_t free = 0;
    if (mbr_.HasSignature()) {
        // CheckPrimaryOrder numbers the used entries from 0 without holes, so the first null
        // pointer below ends the list.
        const PartitionDescriptor* byOrder[pl::kEntries] = {};
        for (const PartitionDescriptor& d : mbr_.partitions)
            if (!d.empty && d.order < pl::kEntries) byOrder[d.order] = &d;
        for (const PartitionDescriptor* d : byOrder) {
            if (!d) break;
            // Compares the gap before the partition with everything behind it up to the end of the
            // drive. On 1000 cylinders with partitions at 0-99 and 700-799, the first moves free
            // to 100; at the second 600 beats 200, so the range becomes 100-699.
            if (d->startCylinder - free > last - d->endCylinder) {
                last = std::int64_t{d->startCylinder} - 1;
                break;
            }
            free = std::int64_t{d->endCylinder} + 1;
        }
    }
    dos_.primaryFreeStart = static_cast<std::uint32_t>(free);
    dos_.primaryFreeCylinders = static_cast<std::uint32_t>(std::max<std::int64_t>(0, last - free + 1));

    if (!mbr_.HasSignature()) return;
    const PartitionDescriptor* extended = nullptr;
    for (std::size_t i = 0; i < pl::kEntries && !extended; ++i)
        if ((mbr_.Type(i) & ~pl::kHiddenBit) == pl::kTypeExtended && !mbr_.partitions[i].empty)
            extended = &mbr_.partitions[i];
    if (!extended) return;
    const std::int64_t xs = extended->startCylinder;
    const std::int64_t xe = extended->endCylinder;
    // No logical partition was found, so the whole extended partition is free; -1 means that no
    // logical partition comes before the gap.
    if (!mbr_.next) {
        dos_.extendedGapStart = static_cast<std::uint32_t>(xs);
        dos_.extendedGapCylinders = static_cast<std::uint32_t>(std::max<std::int64_t>(0, xe - xs + 1));
        dos_.extendedGapAfter = -1;
        return;
    }
    std::int64_t best = 0;
    std::int64_t p = xs;
    std::int32_t index = 0;
    // In each record entry 0 is a logical partition and entry 1 the link to the next record. For
    // an extended partition at 100-499 with a logical one at 100-199 and the next link at 250, the
    // first gap is 50 cylinders from 200. If the last logical one covers 250-299, the 200
    // cylinders from 300 win, with 1 as the record before them.
    for (const PartitionRecord* r = mbr_.next; r; r = r->next, ++index) {
        const PartitionDescriptor& e0 = r->partitions[0];
        const PartitionDescriptor& e1 = r->partitions[1];
        std::int64_t gap = 0;
        std::int64_t start = 0;
        std::int32_t after = -1;
        // The last record: its gap runs to the end of the extended partition.
        if (e1.empty) {
            if (!e0.empty && e0.endCylinder < xe) {
                gap = xe - e0.endCylinder;
                start = std::int64_t{e0.endCylinder} + 1;
                after = index;
            }
        } else if (e0.empty) {
            // Nothing lies in this record's own area, so the gap starts where the area does, which
            // p remembers.
            gap = e1.startCylinder - p;
            start = p;
        } else {
            gap = e1.startCylinder - (std::int64_t{e0.endCylinder} + 1);
            start = std::int64_t{e0.endCylinder} + 1;
            after = index;
        }
        // Of equal gaps the earlier one stays.
        if (gap > best) {
            best = gap;
            dos_.extendedGapStart = static_cast<std::uint32_t>(start);
            dos_.extendedGapCylinders = static_cast<std::uint32_t>(gap);
            dos_.extendedGapAfter = after;
        }
        if (!e1.empty) p = e1.startCylinder;
    }
}

void CHostDrive::BuildBootParameters(const PartitionRecord& record, std::size_t i, std::uint8_t* sector) const {
    // Cleared before the index is checked, so a bad index yields a sector of zeros. The buffer
    // must hold kSectorSize bytes.
    std::memset(sector, 0, kSectorSize);
    if (i >= pl::kEntries) return;
    const std::uint32_t count = record.Count(i);
    const std::uint64_t bytes = std::uint64_t{count} * kSectorSize;
    const std::uint8_t major = controller_ ? controller_->GetHostInfo().GetOsMajor() : 0;
    const std::uint8_t perCluster =
        major >= 3 ? SectorsPerCluster(kClustersFrom3, bytes) : SectorsPerCluster(kClustersBelow3, bytes);
    // Counts clusters over the whole partition, without taking off the FATs or the root directory.
    const std::uint64_t clusters = count / perCluster;
    // A FAT12 entry takes a byte and a half, the others two bytes.
    const std::uint64_t fatBytes = (record.Type(i) & ~pl::kHiddenBit) == pl::kTypeFat12 ? clusters * 3 / 2 : clusters * 2;
    le::put16(sector, bpb::kBytesPerSector, kSectorSize);
    le::put8(sector, bpb::kSectorsPerCluster, perCluster);
    le::put16(sector, bpb::kReserved, 1);
    le::put8(sector, bpb::kFats, 2);
    le::put16(sector, bpb::kRootEntries, 512);
    // Exactly 32 MB is 65536 sectors, one more than the 16-bit field holds.
    const bool large = bytes > 32 * kMb || count > 0xFFFF;
    le::put16(sector, bpb::kTotal16, large ? 0 : static_cast<std::uint16_t>(count));
    le::put32(sector, bpb::kTotal32, large ? count : 0);
    le::put8(sector, bpb::kMedia, 0xF8);
    // The added sector covers the remainder of the division. A FAT16 partition of 100 MB has
    // 204800 sectors, 51200 clusters and 102400 bytes of FAT, which gives 201 sectors.
    le::put16(sector, bpb::kSectorsPerFat, static_cast<std::uint16_t>(fatBytes / kSectorSize + 1));
    le::put16(sector, bpb::kSectorsPerTrack, geometry_.sectorsPerTrack);
    le::put16(sector, bpb::kHeads, geometry_.heads);
    // The start as the table stores it, without the base that AnalyseRecord adds.
    le::put32(sector, bpb::kHidden, record.First(i));
}
