// Host-drive commands, with the in-place widening and narrowing of the
// host-drive lists of controllers without the wide flag.
#include <krxlib/krxcontroller.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>

#include <cstring>

#include "command_forms.h"

using krxform::back;
using krxform::none;
using krxform::sent;

namespace {

namespace hl = rqdx::hostdrivelist;

// The fields both forms carry; the byte at wide 26 has no narrow place.
struct Field {
    std::size_t narrowAt;
    std::size_t wideAt;
    std::size_t width;  // of the narrow field
    bool word;          // a narrow u32 that is a u64 (high half 0) in the wide form
};

constexpr Field kFields[] = {
    {hl::narrow::kName, hl::wide::kName, hl::kNameSize, false},
    {hl::narrow::kSectors, hl::wide::kSectors, 4, true},
    {hl::narrow::kNumber, hl::wide::kNumber, 1, false},
    {hl::narrow::kDrive, hl::wide::kDrive, 1, false},
    {hl::narrow::kAttributes, hl::wide::kAttributes, 1, false},
    {hl::narrow::kStart, hl::wide::kStart, 4, true},
};

// Whether the count the list claims fits length bytes in the wide form.
bool wideFits(const std::uint8_t* list, std::size_t length) {
    if (length < hl::kEntries) return false;
    return le::get32(list, hl::kCount) <= (length - hl::kEntries) / hl::wide::kEntrySize;
}

void widenEntry(const std::uint8_t* narrowEntry, std::uint8_t* wideEntry) {
    for (const Field& f : kFields) {
        if (f.word)
            le::put64(wideEntry, f.wideAt, le::get32(narrowEntry, f.narrowAt));
        else
            std::memcpy(wideEntry + f.wideAt, narrowEntry + f.narrowAt, f.width);
    }
}

void narrowEntry(const std::uint8_t* wideEntry, std::uint8_t* narrowEntryOut) {
    for (const Field& f : kFields) {
        if (f.word)
            le::put32(narrowEntryOut, f.narrowAt, static_cast<std::uint32_t>(le::get64(wideEntry, f.wideAt)));
        else
            std::memcpy(narrowEntryOut + f.narrowAt, wideEntry + f.wideAt, f.width);
    }
    le::put8(narrowEntryOut, hl::narrow::kByte14, 0);
}

krxStatus readList(std::uint16_t c, std::uint32_t narrowOp, std::uint32_t wideOp, std::uint32_t object,
                   std::uint8_t* list, std::uint16_t length) {
    if (krxIsWideController(c)) return back(c, wideOp, object, list, length);
    const krxStatus status = back(c, narrowOp, object, list, length);
    return status == krxSuccess ? krxWidenHostDriveList(list, length) : status;
}

}  // namespace

krxStatus krxWidenHostDriveList(std::uint8_t* list, std::size_t length) {
    // The count is the controller's: it must not carry the widening past the buffer.
    if (!wideFits(list, length)) return krxErrMalformed;
    // Last entry first: wide entry i covers narrow entries 2i and 2i+1,
    // which are then already converted (or are entry i itself, copied out).
    for (std::size_t i = le::get32(list, hl::kCount); i-- > 0;) {
        std::uint8_t entry[hl::narrow::kEntrySize];
        std::memcpy(entry, list + hl::entryAt(i, hl::narrow::kEntrySize), sizeof entry);
        widenEntry(entry, list + hl::entryAt(i, hl::wide::kEntrySize));
    }
    return krxSuccess;
}

krxStatus krxNarrowHostDriveList(std::uint8_t* list, std::size_t length) {
    if (!wideFits(list, length)) return krxErrMalformed;
    const std::size_t count = le::get32(list, hl::kCount);
    // A size or start beyond 32 bits has no narrow form; cutting it would
    // hand the controller another host drive than the caller meant.
    for (std::size_t i = 0; i < count; ++i)
        for (const Field& f : kFields)
            if (f.word && le::get64(list + hl::entryAt(i, hl::wide::kEntrySize), f.wideAt) > 0xFFFFFFFFu)
                return krxErrMalformed;
    // First entry first: narrow entry i lies over wide entries already read.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t entry[hl::wide::kEntrySize];
        std::memcpy(entry, list + hl::entryAt(i, hl::wide::kEntrySize), sizeof entry);
        narrowEntry(entry, list + hl::entryAt(i, hl::narrow::kEntrySize));
    }
    return krxSuccess;
}

krxStatus krxGetHostDrives(std::uint16_t c, std::uint32_t d, std::uint8_t* l, std::uint16_t n) {
    return readList(c, 0x10010001, 0x10010008, d, l, n);
}
krxStatus krxGetAllHostDrives(std::uint16_t c, std::uint32_t o, std::uint8_t* l, std::uint16_t n) {
    return readList(c, 0x10010002, 0x10010009, o, l, n);
}

krxStatus krxSetHostDrives(std::uint16_t c, std::uint32_t d, std::uint8_t* l, std::uint16_t n) {
    if (krxIsWideController(c)) return sent(c, 0x1001000A, d, l, n);
    const krxStatus status = krxNarrowHostDriveList(l, n);
    return status == krxSuccess ? sent(c, 0x10010003, d, l, n) : status;
}

krxStatus krxCmd_0x10010000(std::uint16_t c, std::uint32_t o) { return none(c, 0x10010000, o); }
krxStatus krxCmd_0x10010004(std::uint16_t c, std::uint32_t d) { return none(c, 0x10010004, d); }
krxStatus krxGetHostDriveCluster(std::uint16_t c, std::uint32_t h, std::uint8_t* b) {
    return sent(c, 0x10010005, h, b, 1);
}
krxStatus krxGetClusterInfo(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x10010006, o, r, krxClusterInfoSize);
}
