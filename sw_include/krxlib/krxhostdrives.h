// Host-drive commands (the 0x1001xxxx family). Callers always hold host-drive
// lists in the wide form (rqdx/records/host_drive_list.h); for controllers
// without the wide flag the library widens what it reads and narrows what
// it writes, in the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/host_drive_list.h>

inline constexpr std::uint16_t krxClusterInfoSize = 8;
inline constexpr std::uint8_t krxClusterCapable = 0x10;  // bit of the cluster information's byte 0

// The host drives of one drive, or of the whole controller (object 0). A
// narrow answer is widened in place; one whose count would not fit the
// caller's length once widened (16 + 40 * count bytes) is refused with
// krxErrMalformed and left as the controller sent it.
krxStatus krxGetHostDrives(std::uint16_t controller, std::uint32_t drive, std::uint8_t* list, std::uint16_t length);
krxStatus krxGetAllHostDrives(std::uint16_t controller, std::uint32_t object, std::uint8_t* list,
                              std::uint16_t length);
// Writes the list of one drive. For a narrow controller the list is narrowed
// in place first and stays narrow; a count that does not fit the length in
// the wide form, or a size or start beyond 32 bits, is refused with
// krxErrMalformed before anything changes or is sent.
krxStatus krxSetHostDrives(std::uint16_t controller, std::uint32_t drive, std::uint8_t* list, std::uint16_t length);

krxStatus krxCmd_0x10010000(std::uint16_t controller, std::uint32_t object);
// Releases the host drives of a logical drive that a configuration change touches.
krxStatus krxCmd_0x10010004(std::uint16_t controller, std::uint32_t drive);
// One byte sent; the answer (non-zero: a cluster drive) comes back in it.
krxStatus krxGetHostDriveCluster(std::uint16_t controller, std::uint32_t hostDrive, std::uint8_t* byte1);
// Object -1 for the controller, or a host drive.
krxStatus krxGetClusterInfo(std::uint16_t controller, std::uint32_t object, std::uint8_t* info8);

// The in-place conversions, for lists of length bytes. Both refuse with
// krxErrMalformed, unchanged, a count whose wide form exceeds the length;
// narrowing also a size or start that needs more than 32 bits.
krxStatus krxWidenHostDriveList(std::uint8_t* list, std::size_t length);
krxStatus krxNarrowHostDriveList(std::uint8_t* list, std::size_t length);
