// Little-endian get/put helpers for records that cross the driver seam, the
// wire or a file. Every such record is a byte buffer; these are the only way
// its fields are read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

inline std::uint8_t get8(const void* base, std::size_t off) {
    return static_cast<const std::uint8_t*>(base)[off];
}
inline std::uint16_t get16(const void* base, std::size_t off) {
    const auto* p = static_cast<const std::uint8_t*>(base) + off;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get32(const void* base, std::size_t off) {
    const auto* p = static_cast<const std::uint8_t*>(base) + off;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t get64(const void* base, std::size_t off) {
    return static_cast<std::uint64_t>(get32(base, off)) |
           (static_cast<std::uint64_t>(get32(base, off + 4)) << 32);
}

inline void put8(void* base, std::size_t off, std::uint8_t v) {
    static_cast<std::uint8_t*>(base)[off] = v;
}
inline void put16(void* base, std::size_t off, std::uint16_t v) {
    auto* p = static_cast<std::uint8_t*>(base) + off;
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(void* base, std::size_t off, std::uint32_t v) {
    auto* p = static_cast<std::uint8_t*>(base) + off;
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void put64(void* base, std::size_t off, std::uint64_t v) {
    put32(base, off, static_cast<std::uint32_t>(v));
    put32(base, off + 4, static_cast<std::uint32_t>(v >> 32));
}

// Bounded text copy into a fixed field: at most size-1 characters, always
// terminated, the rest of the field cleared. The one helper for such copies.
inline void putText(void* base, std::size_t off, std::size_t size, const char* text) {
    auto* p = static_cast<char*>(base) + off;
    std::memset(p, 0, size);
    if (!text || size == 0) return;
    std::size_t n = 0;
    while (n + 1 < size && text[n] != '\0') ++n;
    std::memcpy(p, text, n);
}

// Reads a text field that need not be terminated: at most size characters.
inline std::size_t textLength(const void* base, std::size_t off, std::size_t size) {
    const auto* p = static_cast<const char*>(base) + off;
    std::size_t n = 0;
    while (n < size && p[n] != '\0') ++n;
    return n;
}

// Copies a text field that need not be terminated into a buffer of outSize
// bytes: at most size characters of the field and at most outSize-1, always
// terminated. Returns the number of characters copied.
inline std::size_t getText(char* out, std::size_t outSize, const void* base, std::size_t off, std::size_t size) {
    if (!out || outSize == 0) return 0;
    std::size_t n = textLength(base, off, size);
    if (n > outSize - 1) n = outSize - 1;
    std::memcpy(out, static_cast<const char*>(base) + off, n);
    out[n] = '\0';
    return n;
}

}  // namespace le
