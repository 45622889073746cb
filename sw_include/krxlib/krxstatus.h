// Status words: every operation of the access library returns one 32-bit
// word, 0 for success; the high 16 bits say where a failure arose.
#pragma once

#include <cstdint>

using krxStatus = std::uint32_t;

inline constexpr krxStatus krxSuccess = 0;

// Classes (high 16 bits).
inline constexpr std::uint32_t krxStatusController = 0x01000000;  // + controller status
inline constexpr std::uint32_t krxStatusSystem = 0x10000000;      // + (errno & 0xFFFF)
inline constexpr std::uint32_t krxStatusLibrary = 0x02000000;
inline constexpr std::uint32_t krxStatusTransport = 0x80000000;
inline constexpr std::uint32_t krxStatusObjectModel = 0x04000000;

// Library conditions.
inline constexpr krxStatus krxErrNoTransport = 0x0200FFFF;  // also: target beyond list, malformed item table
inline constexpr krxStatus krxErrNoMemory = 0x0200FFFE;
inline constexpr krxStatus krxErrItemAbsent = 0x02000001;
inline constexpr krxStatus krxErrItemType = 0x02000003;
// The same word for a caller's record that is not what it says: its own
// length field asks for more than its buffer holds or a command can carry.
inline constexpr krxStatus krxErrMalformed = krxErrNoTransport;

// Transport conditions.
inline constexpr krxStatus krxErrBadHandle = 0x80000001;  // also: unknown system name at connect
inline constexpr krxStatus krxErrTransportMemory = 0x80000002;
inline constexpr krxStatus krxErrNotServed = 0x80000003;  // kind, service or class not served

inline constexpr std::uint32_t krxStatusClass(krxStatus s) { return s & 0xFFFF0000u; }

inline constexpr krxStatus krxControllerStatus(std::uint16_t status) {
    return krxStatusController + status;
}
inline constexpr krxStatus krxSystemStatus(int err) {
    return krxStatusSystem + (static_cast<std::uint32_t>(err) & 0xFFFFu);
}
// The system's error number a system status carries, or 0 for any other status.
inline constexpr int krxSystemError(krxStatus s) {
    return krxStatusClass(s) == krxStatusSystem ? static_cast<int>(s & 0xFFFFu) : 0;
}
