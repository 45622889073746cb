/*
 * Converts between host drives and their byte lists, a head followed by entries of fixed size. A
 * Form holds the entry size and field offsets of the wide or narrow layout, so one loop in encode
 * and one in decode serve both. encode shortens the list to what the caller's room and capacity
 * permit, while decode checks the count against the bytes given before it reads any entry.
 */
#include "records/host_drive_list.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

namespace rqdxemu::hostdrivelist {

namespace {

namespace hl = rqdx::hostdrivelist;

// Where one form puts the fields of an entry.
struct Form {
    // Offsets are relative to the start of an entry, not of the list.
    std::size_t entrySize, name, sectors, start, number, drive, attributes;
    bool wideWords;
};
constexpr Form kWide{hl::wide::kEntrySize, hl::wide::kName,   hl::wide::kSectors,   hl::wide::kStart,
                     hl::wide::kNumber,    hl::wide::kDrive,  hl::wide::kAttributes, true};
constexpr Form kNarrow{hl::narrow::kEntrySize, hl::narrow::kName,  hl::narrow::kSectors,    hl::narrow::kStart,
                       hl::narrow::kNumber,    hl::narrow::kDrive, hl::narrow::kAttributes, false};

// The narrow form saturates instead of dropping high bits: 0x123456789 is written as 0xFFFFFFFF,
// not as the much smaller 0x23456789.
void putWord(std::uint8_t* p, std::size_t at, std::uint64_t value, bool wide) {
    if (wide)
        le::put64(p, at, value);
    else
        le::put32(p, at, static_cast<std::uint32_t>(std::min<std::uint64_t>(value, 0xFFFFFFFFu)));
}
std::uint64_t getWord(const std::uint8_t* p, std::size_t at, bool wide) {
    return wide ? le::get64(p, at) : le::get32(p, at);
}

}  // namespace

std::vector<std::uint8_t> encode(const std::vector<const HostDrive*>& drives, bool wide, std::size_t room,
                                 std::uint32_t capacity) {
    const Form& f = wide ? kWide : kNarrow;
    // Only whole entries count: if entries took 40 bytes, 100 bytes after the head would hold 2.
    // The comparison comes first because the unsigned subtraction would wrap for a room smaller
    // than the head.
    const std::size_t fits = room > hl::kEntries ? (room - hl::kEntries) / f.entrySize : 0;
    const std::size_t count = std::min({drives.size(), fits, std::size_t{capacity}});
    std::vector<std::uint8_t> b(hl::listSize(count, f.entrySize), 0);
    le::put32(b.data(), hl::kCount, static_cast<std::uint32_t>(count));
    le::put32(b.data(), hl::kEntryOffset, hl::kEntries);
    // The geometry is left to the reader; the cluster state is the drive's.
    const bool cluster = std::any_of(drives.begin(), drives.end(), [](const HostDrive* h) { return h->clusterOwned; });
    const bool local = std::any_of(drives.begin(), drives.end(), [](const HostDrive* h) { return h->privateLocal; });
    // One value stands for the whole list: a single cluster-owned drive outranks private ones.
    // Both tests look at all the given drives, including those cut off by count.
    le::put8(b.data(), hl::kClusterType, cluster ? hl::kClusterDrive : local ? hl::kClusterPrivate : hl::kClusterNone);
    // The first drive with a nonzero owner serial supplies the word; without one it stays zero.
    for (const HostDrive* h : drives)
        if (h->ownerSerial != 0) {
            le::put32(b.data(), hl::kClusterWord, h->ownerSerial);
            break;
        }
    for (std::size_t i = 0; i < count; ++i) {
        const HostDrive& h = *drives[i];
        std::uint8_t* p = b.data() + hl::entryAt(i, f.entrySize);
        // A name that fills the field gets no terminator; shorter ones are padded by the buffer's
        // zeros.
        std::memcpy(p + f.name, h.name.data(), std::min(h.name.size(), hl::kNameSize));
        putWord(p, f.sectors, h.capacity, f.wideWords);
        putWord(p, f.start, h.start, f.wideWords);
        le::put8(p, f.number, static_cast<std::uint8_t>(h.number));
        le::put8(p, f.drive, static_cast<std::uint8_t>(h.drive));
        le::put8(p, f.attributes, h.attributes);
    }
    return b;
}

// On failure entries keeps its former content and why holds the reason; on success why is left
// alone.
bool decode(std::span<const std::uint8_t> list, bool wide, std::vector<Entry>& entries, std::string& why) {
    const Form& f = wide ? kWide : kNarrow;
    if (list.size() < hl::kEntries) {
        why = "list shorter than its head";
        return false;
    }
    const std::uint32_t count = le::get32(list.data(), hl::kCount);
    // Dividing the available bytes avoids multiplying an unchecked count, which could overflow.
    // The length check above keeps the subtraction from wrapping. Bytes after the last counted
    // entry are accepted and ignored.
    if (count > (list.size() - hl::kEntries) / f.entrySize) {
        why = "count beyond the list's length";
        return false;
    }
    entries.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = list.data() + hl::entryAt(i, f.entrySize);
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(p + f.name), le::textLength(p, f.name, hl::kNameSize));
        e.sectors = getWord(p, f.sectors, f.wideWords);
        e.start = getWord(p, f.start, f.wideWords);
        e.number = le::get8(p, f.number);
        e.drive = le::get8(p, f.drive);
        e.attributes = le::get8(p, f.attributes);
        entries.push_back(e);
    }
    return true;
}

}  // namespace rqdxemu::hostdrivelist
