// The BER elements of the SNMPv1 trap encoder. Every insert function puts one
// encoded element in front of what the buffer already holds, so a message is
// built from its end towards its start and each length is known by the time
// its header is written.
#pragma once

#include "taskel.h"

#include <cstddef>
#include <cstdint>

namespace ber {

inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kObjectIdentifier = 0x06;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kIpAddress = 0x40;
inline constexpr std::uint8_t kTimeTicks = 0x43;
inline constexpr std::uint8_t kTrapPdu = 0xA4;

// How a header writes its length.
enum class LengthForm {
    shortest,  // one byte below 128, else 0x82 and two bytes
    longForm,  // always 0x82 and two bytes, most significant first
    octets,    // one byte up to 126, else the long form
    pdu,       // 0x81 and one byte up to 254, else the long form
};

// The long form carries two length bytes.
inline constexpr std::size_t kMaxLength = 0xFFFF;

inline constexpr std::size_t kOidMaxArcs = 128;
inline constexpr std::uint32_t kOidMaxArc = 0x0FFFFFFF;
inline constexpr std::size_t kOidMaxContents = 126;

struct Oid {
    std::size_t count = 0;
    std::uint32_t arcs[kOidMaxArcs] = {};
};

// Dotted decimal ("1.3.6.1"): every arc a decimal number, separated by single
// dots. Anything else, an arc beyond 32 bits or more than 128 arcs fails (-1).
int parseOid(const char* text, Oid* oid);

// All return 0, or -1 when the element cannot be encoded (a value out of its
// range, a length beyond the form) or the buffer cannot grow.
int insertHeader(taskel_buffer* buffer, std::uint8_t tag, std::size_t length, LengthForm form);
// INTEGER in its shortest two's-complement form.
int insertInteger(taskel_buffer* buffer, std::int32_t value);
// An application type of four fixed bytes, most significant first
// (IpAddress, TimeTicks).
int insertFixed32(taskel_buffer* buffer, std::uint8_t tag, std::uint32_t value);
int insertOctetString(taskel_buffer* buffer, const void* bytes, std::size_t n);
// At least two arcs, the first at most 2, the second below 40 under a first
// of 0 or 1, every arc at most 0x0FFFFFFF, at most 126 bytes of contents.
int insertOid(taskel_buffer* buffer, const Oid& oid);

}  // namespace ber
