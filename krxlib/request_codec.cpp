// Byte layouts of the request header (24 bytes) and the command block (64).
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>

#include <cstring>

namespace {
namespace hdr {
// Reserved fields have offsets of their own, so they survive encoding and decoding like the
// others.
constexpr std::size_t kKind = 0, kDataBack = 2, kService = 3, kValue = 4, kReserved8 = 8,
                      kLength = 12, kReserved14 = 14, kData = krxHeaderWireData, kReserved20 = 20;
}
namespace blk {
constexpr std::size_t kReserved0 = 0, kReserved4 = 4, kClass = 8, kDataLength = 10, kOpcode = 12,
                      kObject = 16, kData = krxBlockWireData, kExtra = krxBlockWireExtra;
}
// The last field must end where the header ends: 20 + 4 = 24.
static_assert(hdr::kReserved20 + 4 == krxHeaderWireSize);
// Ties the size of the extra array to the wire size, so changing one without the other stops the
// build. The temporary inside sizeof is never created.
static_assert(blk::kExtra + sizeof(krxCommandBlock{}.extra) == krxBlockWireSize);
}  // namespace

// Writes field by field, so neither struct padding nor the host's byte order reaches the wire. The
// data field comes from the caller as a separate value, and out needs krxHeaderWireSize bytes.
void krxEncodeHeader(const krxRequestHeader& h, std::uint32_t dataField, std::uint8_t* out) {
    le::put16(out, hdr::kKind, h.kind);
    le::put8(out, hdr::kDataBack, h.dataBack);
    le::put8(out, hdr::kService, h.service);
    le::put32(out, hdr::kValue, h.value);
    le::put32(out, hdr::kReserved8, h.reserved8);
    le::put16(out, hdr::kLength, h.length);
    le::put16(out, hdr::kReserved14, h.reserved14);
    le::put32(out, hdr::kData, dataField);
    le::put32(out, hdr::kReserved20, h.reserved20);
}

// The data field is handed back separately and not stored in the header.
void krxDecodeHeader(const std::uint8_t* in, krxRequestHeader& h, std::uint32_t& dataField) {
    // Clears what an earlier use left, so members without a place on the wire do not keep old
    // values.
    h = krxRequestHeader{};
    h.kind = le::get16(in, hdr::kKind);
    h.dataBack = le::get8(in, hdr::kDataBack);
    h.service = le::get8(in, hdr::kService);
    h.value = le::get32(in, hdr::kValue);
    h.reserved8 = le::get32(in, hdr::kReserved8);
    h.length = le::get16(in, hdr::kLength);
    h.reserved14 = le::get16(in, hdr::kReserved14);
    dataField = le::get32(in, hdr::kData);
    h.reserved20 = le::get32(in, hdr::kReserved20);
}

// Same scheme as for the header; out needs krxBlockWireSize bytes.
void krxEncodeBlock(const krxCommandBlock& b, std::uint32_t dataField, std::uint8_t* out) {
    le::put32(out, blk::kReserved0, b.reserved0);
    le::put32(out, blk::kReserved4, b.reserved4);
    le::put16(out, blk::kClass, b.commandClass);
    le::put16(out, blk::kDataLength, b.dataLength);
    le::put32(out, blk::kOpcode, b.opcode);
    le::put32(out, blk::kObject, b.object);
    le::put32(out, blk::kData, dataField);
    // The extra bytes are copied as they stand, without byte order conversion.
    std::memcpy(out + blk::kExtra, b.extra, sizeof b.extra);
}

void krxDecodeBlock(const std::uint8_t* in, krxCommandBlock& b, std::uint32_t& dataField) {
    // Resets the members that the wire does not carry before the others are filled in.
    b = krxCommandBlock{};
    b.reserved0 = le::get32(in, blk::kReserved0);
    b.reserved4 = le::get32(in, blk::kReserved4);
    b.commandClass = le::get16(in, blk::kClass);
    b.dataLength = le::get16(in, blk::kDataLength);
    b.opcode = le::get32(in, blk::kOpcode);
    b.object = le::get32(in, blk::kObject);
    dataField = le::get32(in, blk::kData);
    std::memcpy(b.extra, in + blk::kExtra, sizeof b.extra);
}
