// Transports, library start and end, and the connection to a system.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxrequest.h>
#include <krxlib/krxstatus.h>

// A transport's record of one reachable system: 84 bytes.
namespace krxSystemRecordLayout {
inline constexpr std::size_t kFlags = 0;  // u32; first byte 1 for the local system
inline constexpr std::size_t kName = 4;   // char[80]
inline constexpr std::size_t kNameSize = 80;
inline constexpr std::size_t kSize = 84;
}  // namespace krxSystemRecordLayout

// One system as the library returns it to its caller (260 bytes in memory).
struct krxSystemEntry {
    std::uint8_t remote = 0;      // 1 when the transport reaches remote systems
    std::uint8_t available = 0;   // 1 when the record's first flag byte is 0
    std::uint8_t secondFlag = 0;  // the record's second flag byte
    std::uint8_t reserved = 0;
    char name[256] = {};          // on input, entry 0's name is the system-name filter
};
static_assert(sizeof(krxSystemEntry) == 260);

// One entry of the transport table.
struct krxTransport {
    const char* name;  // null marks an empty entry; "(" starts a local one
    krxStatus (*enumSystems)(std::uint8_t* records, int* count);
    void* reserved;
    krxStatus (*connect)(const char* system, std::uint8_t* flag, int* handle, const char* user,
                         const char* password);
    krxStatus (*disconnect)(int handle);
    krxStatus (*controllerCount)(int handle, std::uint32_t* count);
    krxStatus (*execute)(int handle, std::uint16_t controller, krxRequestHeader* header);
};

inline constexpr std::size_t krxTransportCapacity = 4;
inline constexpr std::size_t krxTransportNameSize = 16;

// Library start: makes the local transport current and connects it. 0 or -1.
int krxOpen(int flag);
// Why the last krxOpen failed: the connect's status (a system status when
// the driver could not be opened), or 0 after a successful start.
krxStatus krxGetOpenStatus();
// Library end: disconnects the current transport. 0, or 0x0200FFFF before any start.
krxStatus krxClose();
krxStatus krxListTransports(std::uint16_t* count, char (*names)[krxTransportNameSize]);
krxStatus krxEnumSystems(std::uint16_t transport, std::uint16_t* count, krxSystemEntry* entries);
krxStatus krxConnectSystem(std::uint16_t transport, const char* system, const char* user,
                           const char* password);
krxStatus krxGetControllerCount(std::uint16_t* count);
// Fills table entry 1 to 3 with another transport (null empties it); entry 0
// stays the local transport. A transport then becomes current through
// krxConnectSystem. 0x80000001 for entry 0 or beyond the table.
krxStatus krxSetTransportEntry(std::uint16_t index, const krxTransport* entry);

// The single way a request leaves the library: the current transport's execute.
krxStatus krxExecute(std::uint16_t controller, krxRequestHeader* header);

// Start and end hooks; they do nothing.
int krxInitHook();
int krxExitHook();

// The local transport's operations (table entry 0).
krxStatus krxLocalEnumSystems(std::uint8_t* records, int* count);
krxStatus krxLocalConnect(const char* system, std::uint8_t* flag, int* handle, const char* user,
                          const char* password);
krxStatus krxLocalDisconnect(int handle);
krxStatus krxLocalGetControllerCount(int handle, std::uint32_t* count);
krxStatus krxLocalExecute(int handle, std::uint16_t controller, krxRequestHeader* header);

// The local transport's open device descriptor (-1 when closed or unopened).
int krxLocalDescriptor();
