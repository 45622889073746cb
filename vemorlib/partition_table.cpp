// The partition table of a host drive: its first sector, the chain of the
// extended partition and the order of the primary partitions. Every number
// here comes from disk and is checked before it is used.
#include <vemorlib/host_drive.h>
#include <vemorlib/vemor_memory.h>

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace pl = PartitionLayout;

namespace {

// Reads sector 0 of a host drive and turns its partition entries into cylinder ranges, sizes and
// shares, then follows the extended partition from record to record. ReadPartitionTable leads: it
// checks the geometry, analyses the first sector, orders the primary partitions, reads the chain
// and finally runs the DOS analysis. The chain hangs off mbr_.next, each record in a block of its
// own. Success and partitionStatus have to be read together, since a chain that breaks off can
// still return true.
struct TypeName {
    std::uint8_t type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {0x01, "FAT12"},   {0x02, "XENIX"},        {0x03, "XENIX"},   {0x04, "FAT16"},      {0x05, "EXTDOS"},
    {0x06, "BIGDOS"},  {0x07, "IFS"},          {0x0A, "BOOTMANAGER"}, {0x0B, "FAT32"},  {0x4D, "QNX"},
    {0x63, "UNIX"},    {0x64, "NETWARE"},      {0x65, "NETWARE"}, {0x82, "LINUX swap"}, {0x83, "LINUX native"},
};

// Expects the type with the hidden bit already cleared.
const char* NameOf(std::uint8_t type) {
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return "OTHER";
}

// A table smaller than this many sectors has no percentages to give.
constexpr std::uint32_t kMinimumTotal = 100;

bool IsExtended(std::uint8_t type) {
    return static_cast<std::uint8_t>(type & ~pl::kHiddenBit) == pl::kTypeExtended;
}

// Copies out what is needed, because ReadChain uses the same sector buffer for each record.
void TakeSector(PartitionRecord& r, std::uint32_t sector, const std::uint8_t* data) {
    r.sector = sector;
    std::memcpy(r.table, data + pl::kTable, pl::kTableSize);
    r.signature = le::get16(data, pl::kSignature);
}

}  // namespace

// Needs a geometry without zeros and a total of at least 100 sectors, since it divides by both;
// the callers check this. For chained records the total is the size of the extended partition, so
// their percentages are shares of that.
void CHostDrive::AnalyseRecord(PartitionRecord& r, std::uint32_t base, std::uint32_t extendedBase,
                               std::uint32_t total) const {
    for (PartitionDescriptor& d : r.partitions) d = PartitionDescriptor{};
    if (!r.HasSignature()) return;
    const std::uint64_t perCylinder = std::uint64_t{geometry_.heads} * geometry_.sectorsPerTrack;
    for (std::size_t i = 0; i < pl::kEntries; ++i) {
        PartitionDescriptor& d = r.partitions[i];
        std::uint8_t type = r.Type(i);
        const bool hidden = (type & pl::kHiddenBit) != 0;
        type = static_cast<std::uint8_t>(type & ~pl::kHiddenBit);
        if (type == 0) continue;
        d.empty = 0;
        std::snprintf(d.typeName, sizeof d.typeName, "%s%s", NameOf(type), hidden ? "(hidden)" : "");
        // Links count from the start of the extended partition, other entries from their own
        // record. With the extended partition at 63000 and a record at 80000, a partition at 63
        // starts at 80063 and a link of 40000 leads to 103000.
        const std::uint64_t first = std::uint64_t{type == pl::kTypeExtended ? extendedBase : base} + r.First(i);
        const std::uint64_t count = r.Count(i);
        // An entry without sectors ends where it starts; subtracting 1 from a sum without a count
        // would land before it.
        const std::uint64_t last = count ? first + count - 1 : first;
        d.startCylinder = static_cast<std::uint16_t>(first / perCylinder);
        d.endCylinder = static_cast<std::uint16_t>(last / perCylinder);
        // 2048 sectors make a megabyte, and an exact half rounds down: 5120 sectors give 2, 5121
        // give 3.
        d.sizeMb = static_cast<std::uint32_t>(count / 2048 + (count % 2048 > 1024 ? 1 : 0));
        const std::uint64_t hundredth = total / 100;
        d.percent = static_cast<std::uint16_t>(count / hundredth + (count % hundredth > total / 200 ? 1 : 0));
    }
}

// Sorts indexes, so the entries stay where they are on disk. A fault clears the result but does
// not end the loop, because AnalyseDos needs an order number for each used entry.
bool CHostDrive::CheckPrimaryOrder() {
    if (!mbr_.HasSignature()) return true;
    std::size_t used[pl::kEntries];
    std::size_t n = 0;
    for (std::size_t i = 0; i < pl::kEntries; ++i)
        if (!mbr_.partitions[i].empty) used[n++] = i;
    std::stable_sort(used, used + n, [this](std::size_t a, std::size_t b) {
        return mbr_.partitions[a].startCylinder < mbr_.partitions[b].startCylinder;
    });
    bool ok = true;
    for (std::size_t k = 0; k < n; ++k) {
        PartitionDescriptor& d = mbr_.partitions[used[k]];
        d.order = static_cast<std::uint32_t>(k);
        // Sharing one cylinder already counts as an overlap: 0-99 followed by 99-200 fails.
        if (k > 0 && d.startCylinder <= mbr_.partitions[used[k - 1]].endCylinder) ok = false;
        if (d.endCylinder < d.startCylinder) ok = false;
        if (d.endCylinder + std::uint64_t{1} > geometry_.cylinders) ok = false;
    }
    return ok;
}

bool CHostDrive::ReadChain(std::uint32_t extendedFirst, std::uint32_t extendedSize) {
    // A chain read from disk may point back at itself or run on without end.
    std::uint32_t seen[kMaxChainLinks];
    std::uint32_t links = 0;
    // Points at the place where the next record is to be hung, so the first one needs no special
    // case.
    PartitionRecord** tail = &mbr_.next;
    const PartitionRecord* previous = &mbr_;
    // In the first sector the extended entry can be any of the four; the caller has made sure that
    // there is one. In chained records it is entry 1.
    std::size_t linkEntry = 0;
    while (linkEntry < pl::kEntries && !IsExtended(mbr_.Type(linkEntry))) ++linkEntry;
    std::uint64_t link = extendedFirst;
    std::uint8_t sector[kSectorSize];
    for (;;) {
        if (!previous->HasSignature() || !IsExtended(previous->Type(linkEntry))) return true;
        // The sum is kept in 64 bits so that a link beyond the 32-bit range shows up here and does
        // not wrap round to a low sector.
        if (link > UINT32_MAX) return Fail(vemorErrInvalidParameter);
        const auto at = static_cast<std::uint32_t>(link);
        // The count is tested first, which also keeps the store below inside the array.
        if (links == kMaxChainLinks || std::find(seen, seen + links, at) != seen + links)
            return Fail(vemorErrInvalidParameter);
        seen[links++] = at;
        // A read failure ends the chain but keeps the records found so far; the status reports it,
        // not the return value.
        if (Blocks().ReadSector(*this, at, sector) != krxSuccess) {
            mbr_.partitionStatus = kPartitionReadFailed;
            return true;
        }
        void* block = VemorAllocate(sizeof(PartitionRecord));
        if (!block) {
            mbr_.partitionStatus = kPartitionReadFailed;
            return Fail(vemorErrNoMemory);
        }
        auto* record = new (block) PartitionRecord();
        TakeSector(*record, at, sector);
        AnalyseRecord(*record, at, extendedFirst, extendedSize);
        // A record with neither a partition nor a link ends the chain. It is not hung in yet, so
        // it can be destroyed and its block freed right here.
        if (!record->HasSignature() || (record->Type(0) == 0 && !IsExtended(record->Type(1)))) {
            record->~PartitionRecord();
            VemorFree(block);
            return true;
        }
        *tail = record;
        tail = &record->next;
        // A record with an empty first entry but a valid link stays in the chain without being
        // counted.
        if (record->Type(0) != 0) ++mbr_.logicalPartitionCount;
        previous = record;
        linkEntry = 1;
        link = std::uint64_t{extendedFirst} + record->First(1);
    }
}

bool CHostDrive::ReadPartitionTable() {
    mbr_.partitionStatus = kPartitionRead;
    std::uint8_t sector[kSectorSize];
    if (!Keep(Blocks().ReadSector(*this, 0, sector))) {
        mbr_.partitionStatus = kPartitionReadFailed;
        return false;
    }
    TakeSector(mbr_, 0, sector);
    const std::uint64_t total = std::uint64_t{geometry_.cylinders} * geometry_.heads * geometry_.sectorsPerTrack;
    // Without a geometry, or on a drive too small for percentages, no
    // cylinder or share can be worked out: the table is not a valid one.
    if (geometry_.heads == 0 || geometry_.sectorsPerTrack == 0 || total < kMinimumTotal || total > UINT32_MAX) {
        for (PartitionDescriptor& d : mbr_.partitions) d = PartitionDescriptor{};
        return Fail(vemorErrInvalidParameter);
    }
    AnalyseRecord(mbr_, 0, 0, static_cast<std::uint32_t>(total));
    // A bad order does not stop the work: the chain and the DOS values are still worked out, and
    // false is returned at the end.
    bool result = CheckPrimaryOrder();
    if (!result) SetError(vemorErrInvalidParameter);
    if (!mbr_.HasSignature()) {
        mbr_.partitionStatus = kPartitionNoSignature;
    } else {
        for (std::size_t i = 0; i < pl::kEntries; ++i) {
            if (!IsExtended(mbr_.Type(i))) continue;
            const std::uint32_t size = mbr_.Count(i);
            // The size serves as the total for percentages, where less than 100 sectors would mean
            // a division by zero.
            if (size < kMinimumTotal) {
                result = Fail(vemorErrInvalidParameter);
            } else if (!ReadChain(mbr_.First(i), size)) {
                // Lack of memory ends everything at once; after other chain errors the DOS
                // analysis still runs on what was read.
                if (GetError() == vemorErrNoMemory) return false;
                result = false;
            }
            // The first extended entry is the one followed, even if the table has another.
            break;
        }
    }
    AnalyseDos();
    return result;
}
