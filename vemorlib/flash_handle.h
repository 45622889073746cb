// The flash handle's requests, shared by the firmware update and the
// configuration store through the flash: the open (with the take-over of a
// handle that an earlier session left behind), the commit and the close,
// each of the last two carrying the 44-byte handle record.
#pragma once

#include <krxlib/krxstatus.h>

#include <cstdint>

namespace flash_handle {

// The handle record: its length, 1, the controller's log word and the handle.
void FillRecord(std::uint8_t* record44, std::uint32_t logWord, std::uint32_t handle);
krxStatus Open(std::uint16_t controller, std::uint32_t* handle);
// status44, when not null, receives the flash status after a commit the
// controller refused; that status only explains the failure, the commit's
// own status is returned.
krxStatus Commit(std::uint16_t controller, std::uint32_t logWord, std::uint32_t handle, std::uint8_t* status44);
krxStatus Close(std::uint16_t controller, std::uint32_t logWord, std::uint32_t handle);

}  // namespace flash_handle
