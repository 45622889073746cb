// The flash handle of the configuration store through the flash: open,
// commit and close on this controller with its log word.
#include <vemorlib/controller.h>

#include "flash_handle.h"

bool CController::FlashOpen(std::uint32_t* handle) {
    if (!handle) return Fail(vemorErrInvalidParameter);
    return Keep(flash_handle::Open(Address(), handle));
}

bool CController::FlashWrite(std::uint32_t handle, std::uint8_t* status44) {
    return Keep(flash_handle::Commit(Address(), logWord_, handle, status44));
}

bool CController::FlashClose(std::uint32_t handle) { return Keep(flash_handle::Close(Address(), logWord_, handle)); }
