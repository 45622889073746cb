// Host-drive list operations: each reads the whole list of the drive
// underneath, changes entries and writes the list back.
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include <cstring>

#include "drive_common.h"
#include "host_drive_list.h"

namespace hl = rqdx::hostdrivelist;

namespace {

// Host-drive lists can be changed from this minor version on.
constexpr std::uint8_t kListMinor = 19;
// A megabyte here is 2048 sectors of 512 bytes, which is 1,048,576 bytes.
constexpr std::uint64_t kSectorsPerMb = 2048;

// The entry whose host-drive number is the number of the drive underneath:
// the drive's first host drive, whose start is the gap every entry keeps;
// entry 0 when there is none.
std::uint32_t FirstHostDrive(HostDriveListBuffer& list, std::uint8_t drive) {
    // An empty list also gives 0, so a caller must know that the list has entries before it reads
    // Entry(0). SplitOff and Merge look up their own entry first and stop when it is not found.
    const int i = list.FindNumber(drive);
    return i < 0 ? 0 : static_cast<std::uint32_t>(i);
}

// Changes one bit by reading the byte, editing it and storing it again, so the entry's other
// attributes survive. With attributes 0x05 and bit 0x04, clearing gives 0x01.
void SetAttribute(std::uint8_t* entry, std::uint8_t bit, bool set) {
    std::uint8_t a = le::get8(entry, hl::wide::kAttributes);
    a = static_cast<std::uint8_t>(set ? (a | bit) : (a & ~bit));
    le::put8(entry, hl::wide::kAttributes, a);
}

}  // namespace

// Without a controller there is no list to refresh, and that counts as success.
bool CHostDrive::UpdateDriveLists(bool rescan) {
    if (!controller_) return true;
    return rescan ? drive_common::Rescan(*controller_, *this) : drive_common::UpdateDriveLists(*controller_, *this);
}

// Reads the list, lets edit change it, writes it back and refreshes. A null entry reaches
// edit when no entry carries this drive's number.
bool CHostDrive::EditList(EntryEdit edit, std::uint64_t value, bool refresh, bool fromMinor19,
                          const std::uint8_t* bytes) {
    // On a lower minor version nothing is read or written and the call still returns true, so true
    // does not prove that the list changed.
    if (fromMinor19 && Minor() < kListMinor) return true;
    HostDriveListBuffer list;
    if (!Keep(list.Read(handle_, GetDriveNumber()))) return false;
    const int i = list.FindNumber(static_cast<std::uint8_t>(number_));
    // The index belongs to this fresh read and is looked up each time. When no entry matches, head
    // is still valid, so an edit of the list head works while entry edits must test for null.
    edit(list.Head(), i < 0 ? nullptr : list.Entry(static_cast<std::uint32_t>(i)), value, bytes);
    if (!Keep(list.Write(handle_, GetDriveNumber()))) return false;
    return !refresh || UpdateDriveLists(false);
}

// Fails on a null name or one longer than kNameSize before any request goes to the controller.
bool CHostDrive::SetName(const char* name, bool refresh) {
    // The controller's name field holds 8 characters and no terminator.
    if (!name || std::strlen(name) > kNameSize) return Fail(vemorErrInvalidParameter);
    // The field starts zeroed, so a shorter name clears the tail of the old one: "DATA" is stored
    // as four letters and four zero bytes.
    std::uint8_t field[kNameSize] = {};
    std::memcpy(field, name, std::strlen(name));
    return EditList(
        [](std::uint8_t*, std::uint8_t* entry, std::uint64_t, const std::uint8_t* bytes) {
            if (entry) std::memcpy(entry + hl::wide::kName, bytes, kNameSize);
        },
        0, refresh, true, field);
}

// Works on the list directly instead of through EditList, so a drive without an entry ends in
// success before anything is written or refreshed. The entry's start stays as it is; only its
// length changes.
bool CHostDrive::SetSize(std::uint64_t sectors, bool refresh) {
    HostDriveListBuffer list;
    if (!Keep(list.Read(handle_, GetDriveNumber()))) return false;
    const int i = list.FindNumber(static_cast<std::uint8_t>(number_));
    if (i < 0) return true;
    hostentry::SetSectors(list.Entry(static_cast<std::uint32_t>(i)), sectors);
    if (!Keep(list.Write(handle_, GetDriveNumber()))) return false;
    return !refresh || UpdateDriveLists(false);
}

// The cluster type sits in the list head and not in an entry, so it applies to the whole list of
// the drive underneath, and the edit has no need of this drive's entry.
bool CHostDrive::SetClusterType(std::uint8_t type, bool refresh) {
    return EditList(
        [](std::uint8_t* head, std::uint8_t*, std::uint64_t v, const std::uint8_t*) {
            le::put8(head, hl::kClusterType, static_cast<std::uint8_t>(v));
        },
        type, refresh, true);
}

// The bit has the same sense as the argument: on sets it, off clears it.
bool CHostDrive::SetWriteProtected(bool on, bool refresh) {
    return EditList(
        [](std::uint8_t*, std::uint8_t* entry, std::uint64_t v, const std::uint8_t*) {
            if (entry) SetAttribute(entry, hl::kWriteProtected, v != 0);
        },
        on, refresh, true);
}

// The stored bit means "off", so the sense is reversed: on passes 1, v == 0 is false and the bit
// is cleared.
bool CHostDrive::SetWriteBackCache(bool on, bool refresh) {
    return EditList(
        [](std::uint8_t*, std::uint8_t* entry, std::uint64_t v, const std::uint8_t*) {
            if (entry) SetAttribute(entry, hl::kWriteBackCacheOff, v == 0);
        },
        on, refresh, true);
}

// Reversed in the same way as the write-back cache: turning tracking on clears the "off" bit.
bool CHostDrive::SetTransactionTracking(bool on, bool refresh) {
    return EditList(
        [](std::uint8_t*, std::uint8_t* entry, std::uint64_t v, const std::uint8_t*) {
            if (entry) SetAttribute(entry, hl::kTransactionTrackingOff, v == 0);
        },
        on, refresh, true);
}

bool CHostDrive::DriveCapacity(std::uint64_t* sectors) {
    // Only a plain logical drive's own information tells its whole capacity;
    // for the others the controller's own check of the written list decides.
    *sectors = UINT64_MAX;
    // UINT64_MAX stays in place for the other kinds, so in SplitOff only the start of a later host
    // drive limits the free space.
    if (driveKind_ != kHostOnLogical) return true;
    std::uint8_t record[krxDriveInfoSize] = {};
    le::put16(record, rqdx::driveinfo::record::kController, handle_);
    le::put16(record, rqdx::driveinfo::record::kDrive, GetDriveNumber());
    if (!Keep(krxGetDriveInfoReq(record))) return false;
    *sectors = le::get32(record, rqdx::driveinfo::record::kCapacity);
    return true;
}

// Adds a second host drive on the same drive underneath, either cut from the end of this one or
// placed in the free space behind it. All checks run before the buffer is changed, and the
// controller sees the new layout in a single write.
bool CHostDrive::SplitOff(std::uint64_t size, bool refresh, bool sizeInSectors, bool fromFreeSpace) {
    const std::uint64_t sectors = sizeInSectors ? size : size * kSectorsPerMb;
    // The product above may have wrapped, so sectors must not be used until this test has passed.
    // A size given in sectors needs no such test.
    if (!sizeInSectors && size > UINT64_MAX / kSectorsPerMb) return Fail(vemorErrInvalidParameter);
    if (sectors == 0) return Fail(vemorErrInvalidParameter);
    HostDriveListBuffer list;
    if (!Keep(list.Read(handle_, GetDriveNumber()))) return false;
    const int found = list.FindNumber(static_cast<std::uint8_t>(number_));
    // The list changed since the last rescan: there is no entry to split or to follow.
    if (found < 0) return Fail(vemorErrNoPartition);
    const auto t = static_cast<std::uint32_t>(found);
    // Start of the first host drive, used as the distance to keep between two neighbours.
    const std::uint64_t gap = hostentry::Start(list.Entry(FirstHostDrive(list, static_cast<std::uint8_t>(GetDriveNumber()))));
    std::uint8_t mine[kEntrySize];
    // A copy is taken because Insert moves entries and the size of entry t is changed before the
    // new entry is filled from it.
    std::memcpy(mine, list.Entry(t), kEntrySize);
    const std::uint64_t start = hostentry::Start(mine);
    const std::uint64_t former = hostentry::Sectors(mine);

    std::uint64_t newStart = 0;
    std::uint64_t newSize = 0;
    if (fromFreeSpace) {
        // The free space begins after this drive and its gap and ends at the
        // next host drive or at the end of the drive underneath.
        newStart = start + former + gap;
        newSize = sectors;
        std::uint64_t limit = 0;
        if (!DriveCapacity(&limit)) return false;
        // Lowers the limit to the nearest start behind this drive; the list need not be sorted.
        // With start 100, size 1000, gap 100 and another host drive at 2000, newStart is 1200 and
        // 800 sectors are available.
        for (std::uint32_t i = 0; i < list.Count(); ++i) {
            const std::uint64_t s = hostentry::Start(list.Entry(i));
            if (i != t && s > start && s < limit) limit = s;
        }
        // newStart is compared first so that limit - newStart cannot wrap below zero.
        if (newStart > limit || newSize > limit - newStart) return Fail(vemorErrNoFreeSpace);
    } else {
        // Both tests keep the subtraction below from wrapping and leave at least one sector for
        // the new drive. With start 100, size 1000, gap 100 and 400 sectors to keep, the new drive
        // starts at 600 with 500 sectors and ends at 1100, where the old one ended.
        if (sectors > former || former - sectors <= gap) return Fail(vemorErrInvalidParameter);
        newStart = start + sectors + gap;
        newSize = former - sectors - gap;
    }
    const int free = controller_ ? controller_->FindFreeDriveNumber(0xFFFF) : -1;
    // An entry stores its host-drive number in one byte, so a free number above 255 is of no use
    // here.
    if (free < 0 || free > 0xFF) return Fail(vemorErrNoFreeSpace);
    // The new entry goes directly behind its source. A full list fails here with nothing written.
    if (!list.Insert(t + 1)) return Fail(vemorErrNoPartitionEntry);

    if (!fromFreeSpace) hostentry::SetSectors(list.Entry(t), sectors);
    std::uint8_t* added = list.Entry(t + 1);
    // The copy hands on the name, the attributes and the drive underneath; number, size and start
    // are then replaced.
    std::memcpy(added, mine, kEntrySize);
    hostentry::SetNumber(added, static_cast<std::uint8_t>(free));
    hostentry::SetSectors(added, newSize);
    hostentry::SetStart(added, newStart);
    if (!Keep(list.Write(handle_, GetDriveNumber()))) return false;
    return !refresh || UpdateDriveLists(false);
}

// Joins this host drive with one that touches it across exactly one gap. The first such neighbour
// found is used and the search ends there; without one the list is left unwritten and the call
// fails.
bool CHostDrive::Merge(bool refresh) {
    HostDriveListBuffer list;
    if (!Keep(list.Read(handle_, GetDriveNumber()))) return false;
    const int found = list.FindNumber(static_cast<std::uint8_t>(number_));
    if (found < 0) return Fail(vemorErrNotSupported);
    const auto t = static_cast<std::uint32_t>(found);
    const std::uint32_t count = list.Count();
    const std::uint64_t gap = hostentry::Start(list.Entry(FirstHostDrive(list, static_cast<std::uint8_t>(GetDriveNumber()))));
    const std::uint64_t start = hostentry::Start(list.Entry(t));
    const std::uint64_t size = hostentry::Sectors(list.Entry(t));
    for (std::uint32_t k = 1; k < count; ++k) {
        // Starts with the entry after this one and wraps round, leaving out t itself: with 4
        // entries and t = 2 the order is 3, 0, 1.
        const std::uint32_t i = (t + k) % count;
        const std::uint64_t iStart = hostentry::Start(list.Entry(i));
        const std::uint64_t iSize = hostentry::Sectors(list.Entry(i));
        std::uint32_t survivor = 0;
        std::uint32_t absorbed = 0;
        // The neighbour lies behind this drive. With start 100, size 1000 and gap 100 it must
        // start at 1200; if it has 500 sectors, the joined drive gets 1000 + 500 + 100 = 1600.
        if (iStart == start + size + gap) {
            survivor = t;
            absorbed = i;
        } else if (iStart + iSize + gap == start) {
            // The neighbour lies in front, so its entry survives with its own number, name and
            // start, and this drive's entry is the one removed.
            survivor = i;
            absorbed = t;
        } else {
            continue;
        }
        // The gap between the two becomes usable space. The sum has to be stored before Remove,
        // which shifts the entries and makes both indices stale.
        hostentry::SetSectors(list.Entry(survivor),
                              hostentry::Sectors(list.Entry(survivor)) + hostentry::Sectors(list.Entry(absorbed)) + gap);
        list.Remove(absorbed);
        if (!Keep(list.Write(handle_, GetDriveNumber()))) return false;
        return !refresh || UpdateDriveLists(false);
    }
    return Fail(vemorErrNotSupported);
}
