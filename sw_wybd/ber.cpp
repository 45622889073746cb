// BER elements, each inserted at the front of the growable buffer.
#include "ber.h"

namespace ber {

namespace {

// Encodes BER elements into a buffer that grows at its front. Each element function inserts its
// contents first and then calls insertHeader, which puts tag and length before them, so a caller
// adds the last element of a message first. Range checks run before the first insert: a refused
// value leaves the buffer as it was, whereas a buffer that fails to grow can be left with contents
// that have no header.
int insertFront(taskel_buffer* buffer, const std::uint8_t* bytes, std::size_t n) {
    return buffer_insert(buffer, 0, bytes, n);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the base-128 groups of value, most significant first, top bit set
// on all but the last, at the end of out; returns the bytes written.
std::size_t base128(std::uint32_t value, std::uint8_t* out) {
    std::uint8_t groups[5];
    std::size_t n = 0;
    // Runs at least once, so that zero still gives one byte.
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // The groups were gathered from the low end and go out reversed: 300 gives 0x2C, 0x02 and is
    // written as 0x82 0x2C.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t group = groups[n - 1 - i];
        out[i] = i + 1 < n ? static_cast<std::uint8_t>(group | 0x80) : group;
    }
    return n;
}

}  // namespace

int parseOid(const char* text, Oid* oid) {
    if (!text || !oid) return -1;
    // Filled on the side, so a failed parse leaves the caller's Oid unchanged.
    Oid parsed;
    const char* p = text;
    for (;;) {
        // A digit is due at the start and after each dot, which refuses empty text, "1..3" and
        // "1."; the count is checked before the write below.
        if (!isDigit(*p) || parsed.count == kOidMaxArcs) return -1;
        std::uint64_t arc = 0;
        for (; isDigit(*p); ++p) {
            arc = arc * 10 + static_cast<std::uint64_t>(*p - '0');
            // Tested after each digit, so the 64-bit sum cannot overflow however long the number
            // is.
            if (arc > 0xFFFFFFFFu) return -1;
        }
        parsed.arcs[parsed.count++] = static_cast<std::uint32_t>(arc);
        if (*p == '\0') break;
        if (*p != '.') return -1;
        ++p;
    }
    *oid = parsed;
    return 0;
}

int insertHeader(taskel_buffer* buffer, std::uint8_t tag, std::size_t length, LengthForm form) {
    if (length > kMaxLength) return -1;
    std::uint8_t header[4] = {tag};
    std::size_t n = 1;
    // A length of 127 takes one byte in the shortest form, but 0x82 0x00 0x7F as octets.
    const bool oneByte = (form == LengthForm::shortest && length < 0x80) || (form == LengthForm::octets && length <= 126);
    if (oneByte) {
        header[n++] = static_cast<std::uint8_t>(length);
    } else if (form == LengthForm::pdu && length <= 254) {
        header[n++] = 0x81;
        header[n++] = static_cast<std::uint8_t>(length);
    } else {
        header[n++] = 0x82;
        header[n++] = static_cast<std::uint8_t>(length >> 8);
        header[n++] = static_cast<std::uint8_t>(length);
    }
    return insertFront(buffer, header, n);
}

int insertInteger(taskel_buffer* buffer, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    std::uint8_t contents[4];
    for (int i = 0; i < 4; ++i) contents[i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
    // Drop leading bytes that only repeat the sign of the byte after them.
    std::size_t skip = 0;
    // Stops at three, so zero keeps one byte. 128 stays 0x00 0x80, because without the zero it
    // would read as negative; -128 becomes 0x80.
    while (skip < 3 && ((contents[skip] == 0x00 && !(contents[skip + 1] & 0x80)) ||
                        (contents[skip] == 0xFF && (contents[skip + 1] & 0x80))))
        ++skip;
    const std::size_t n = 4 - skip;
    if (insertFront(buffer, contents + skip, n) != 0) return -1;
    return insertHeader(buffer, kInteger, n, LengthForm::shortest);
}

int insertFixed32(taskel_buffer* buffer, std::uint8_t tag, std::uint32_t value) {
    const std::uint8_t contents[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    if (insertFront(buffer, contents, sizeof contents) != 0) return -1;
    return insertHeader(buffer, tag, sizeof contents, LengthForm::shortest);
}

int insertOctetString(taskel_buffer* buffer, const void* bytes, std::size_t n) {
    if (n > kMaxLength || (!bytes && n)) return -1;
    if (insertFront(buffer, static_cast<const std::uint8_t*>(bytes), n) != 0) return -1;
    return insertHeader(buffer, kOctetString, n, LengthForm::octets);
}

int insertOid(taskel_buffer* buffer, const Oid& oid) {
    if (oid.count < 2 || oid.count > kOidMaxArcs) return -1;
    const std::uint32_t first = oid.arcs[0], second = oid.arcs[1];
    // The first two arcs share one value, 40 * first + second (1.3 gives 43); a second arc below
    // 40 under 0 and 1 keeps the pair recoverable.
    if (first > 2 || (first < 2 && second >= 40)) return -1;
    // This limit also keeps 80 + second within 32 bits.
    for (std::size_t i = 0; i < oid.count; ++i)
        if (oid.arcs[i] > kOidMaxArc) return -1;
    // Each arc takes at most five groups; the limit is checked once they are written.
    std::uint8_t contents[kOidMaxArcs * 5];
    std::size_t n = base128(40 * first + second, contents);
    for (std::size_t i = 2; i < oid.count; ++i) n += base128(oid.arcs[i], contents + n);
    if (n > kOidMaxContents) return -1;
    if (insertFront(buffer, contents, n) != 0) return -1;
    return insertHeader(buffer, kObjectIdentifier, n, LengthForm::shortest);
}

}  // namespace ber
