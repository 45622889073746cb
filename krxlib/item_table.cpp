// Item tables (opcode 0x20000061) and their typed look-ups. A table's own
// length is the controller's word; the look-ups never trust it beyond the
// caller's buffer.
#include <krxlib/krxaddress.h>
#include <krxlib/krxitems.h>
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

#include "command_forms.h"

namespace it = krxItemTableLayout;

namespace {

// Reads an item table into the caller's buffer and then looks values up in it in place.
// krxFindItem walks the descriptors, findValue adds the type and bounds checks, and the typed
// getters are built on that. Nothing is cached or copied aside, so a blob pointer stays good only
// as long as the caller's buffer does.
constexpr std::uint32_t kOpInfoPages = 0x20000061;
// A malformed table or a value outside it.
constexpr krxStatus kTableMalformed = krxErrMalformed;

// Bytes of the table after its head that may be read.
std::uint64_t usableLength(const std::uint8_t* table, std::size_t capacity) {
    // Needs capacity >= kHead, or the subtraction would wrap; krxFindItem checks this before any
    // use. A table claiming 1000 bytes in a buffer of kHead + 200 yields 200.
    return std::min<std::uint64_t>(le::get32(table, it::kLength), capacity - it::kHead);
}

// Does no bounds check of its own: i must lie below a count that krxFindItem has already held
// against the usable length.
krxItemDescriptor descriptorAt(const std::uint8_t* table, std::uint64_t i) {
    const std::uint8_t* d = table + it::kDescriptors + it::kDescriptorSize * i;
    krxItemDescriptor descriptor;
    descriptor.identifier = le::get32(d, it::kIdentifier);
    descriptor.type = le::get32(d, it::kType);
    descriptor.unused = le::get32(d, it::kUnused);
    descriptor.offset = le::get32(d, it::kValueOffset);
    descriptor.size = le::get32(d, it::kValueSize);
    return descriptor;
}

// The typed look-up all three share: the value's bytes inside the table.
krxStatus findValue(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier, krxItemType type,
                    std::uint32_t fixedSize, const std::uint8_t** value, std::uint32_t* size) {
    krxItemDescriptor descriptor;
    const int found = krxFindItem(table, capacity, identifier, &descriptor);
    if (found < 0) return kTableMalformed;
    if (found > 0) return krxErrItemAbsent;
    if (descriptor.type != type) return krxErrItemType;
    // A fixedSize of 0 means the descriptor states the size. For numbers the stored size is
    // ignored and the width of the type counts.
    const std::uint64_t valueSize = fixedSize ? fixedSize : descriptor.size;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits
    // and pass the test.
    if (std::uint64_t{descriptor.offset} + valueSize > usableLength(table, capacity)) return kTableMalformed;
    *value = table + it::kDescriptors + descriptor.offset;
    if (size) *size = static_cast<std::uint32_t>(valueSize);
    return krxSuccess;
}

// Reads a number of four or two bytes. On failure the caller's value is left as it was.
template <class Number>
krxStatus findNumber(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier, krxItemType type,
                     Number* value) {
    const std::uint8_t* at = nullptr;
    const krxStatus status = findValue(table, capacity, identifier, type, sizeof(Number), &at, nullptr);
    if (status != krxSuccess) return status;
    if constexpr (sizeof(Number) == 4) *value = le::get32(at, 0);
    else *value = le::get16(at, 0);
    return krxSuccess;
}

}  // namespace

krxStatus krxReadInfoPagesAddr(std::uint16_t controller, std::uint32_t deviceAddress, std::uint8_t* table,
                               std::size_t capacity) {
    // The head must fit because its length field is read below, before the request; the caller has
    // to preset it.
    if (!table || capacity < it::kHead) return kTableMalformed;
    // The preset names what the caller wants; the buffer bounds it.
    const std::uint64_t wanted = std::uint64_t{le::get16(table, it::kLength)} + it::kHead;
    // The cap at 0xFFFF keeps the narrowing exact; a length of 65536 would otherwise become 0.
    const auto length = static_cast<std::uint16_t>(std::min<std::uint64_t>({wanted, capacity, 0xFFFF}));
    return krxform::back(controller, kOpInfoPages, deviceAddress, table, length);
}

krxStatus krxReadInfoPages(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                           std::uint8_t* table, std::size_t capacity) {
    std::uint32_t address = 0;
    const krxStatus status = krxDeviceAddress(controller, channel, target, &address);
    // Without an address no request is made, and the table stays untouched.
    if (status != krxSuccess) return status;
    return krxReadInfoPagesAddr(controller, address, table, capacity);
}

// Returns 0 when found, 1 when the table is sound but lacks the identifier, and -1 when the table
// is malformed. findValue turns the last two into different statuses.
int krxFindItem(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                krxItemDescriptor* descriptor) {
    if (!table || capacity < it::kHead) return -1;
    const std::uint64_t count = le::get32(table, it::kCount);
    // Bounds the loop below. The product is 64 bits wide, so a huge count cannot wrap into a small
    // one.
    if (it::kDescriptorSize * count > usableLength(table, capacity)) return -1;
    for (std::uint64_t i = 0; i < count; ++i) {
        const krxItemDescriptor d = descriptorAt(table, i);
        // The first match wins if an identifier occurs twice.
        if (d.identifier != identifier) continue;
        // A null descriptor is allowed, for callers that only ask whether the item exists.
        if (descriptor) *descriptor = d;
        return 0;
    }
    return 1;
}

krxStatus krxGetItemBlob(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                         const std::uint8_t** value, std::uint32_t* size) {
    *value = nullptr;
    // Both results are cleared first, so a failed look-up leaves null and 0 rather than old
    // values.
    if (size) *size = 0;
    return findValue(table, capacity, identifier, krxItemBlob, 0, value, size);
}

krxStatus krxGetItemU32(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                        std::uint32_t* value) {
    return findNumber(table, capacity, identifier, krxItemU32, value);
}

krxStatus krxGetItemU16(const std::uint8_t* table, std::size_t capacity, std::uint16_t identifier,
                        std::uint16_t* value) {
    return findNumber(table, capacity, identifier, krxItemU16, value);
}

krxStatus krxGetItemText(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier, char* out,
                         std::size_t outSize) {
    if (out && outSize > 0) out[0] = '\0';
    const std::uint8_t* blob = nullptr;
    std::uint32_t size = 0;
    const krxStatus status = krxGetItemBlob(table, capacity, identifier, &blob, &size);
    // With no room for output the look-up status is still returned, so a call can merely test for
    // the item.
    if (status != krxSuccess || !out || outSize == 0) return status;
    // One byte is kept for the terminator: an outSize of 8 takes at most seven characters. A
    // longer text is cut and still reported as success.
    const std::size_t n = std::min(le::textLength(blob, 0, size), outSize - 1);
    std::memcpy(out, blob, n);
    out[n] = '\0';
    return krxSuccess;
}
