/*
 * Runs a session on a controller's flash. Open obtains the handle, which the caller keeps and
 * hands, together with its log word, to Commit and finally to Close. Both of these build their
 * request with FillRecord, which zeroes the record before setting its fields.
 */
#include "flash_handle.h"

#include <krxlib/krxflash.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/flash_transfer.h>

#include <cstring>

namespace flash_handle {

namespace fl = rqdx::flashhandle;

void FillRecord(std::uint8_t* record44, std::uint32_t logWord, std::uint32_t handle) {
    std::memset(record44, 0, fl::kSize);
    le::put32(record44, fl::kLength, fl::kSize);
    le::put32(record44, fl::kOne, 1);
    le::put32(record44, fl::kLogWord, logWord);
    le::put32(record44, fl::kHandle, handle);
}

krxStatus Open(std::uint16_t controller, std::uint32_t* handle) {
    std::uint8_t word[4];
    le::put32(word, 0, 0);
    krxStatus status = krxFlashOpen(controller, word);
    // Only this status leads to a second try, and only to one; word is set again to ask for the
    // take-over.
    if (status == krxControllerStatus(krxFlashOpenRetryStatus)) {
        le::put32(word, 0, rqdx::flash::kTakeOver);
        status = krxFlashOpen(controller, word);
    }
    if (status == krxSuccess) *handle = le::get32(word, 0);
    return status;
}

krxStatus Commit(std::uint16_t controller, std::uint32_t logWord, std::uint32_t handle, std::uint8_t* status44) {
    std::uint8_t request[fl::kSize];
    FillRecord(request, logWord, handle);
    const krxStatus status = krxFlashWrite(controller, request);
    if (status != krxSuccess && krxStatusClass(status) == krxStatusController && status44) {
        // The status query is given a filled record too, so the caller's buffer needs no
        // preparation.
        FillRecord(status44, logWord, handle);
        krxFlashGetStatus(controller, status44);
    }
    return status;
}

krxStatus Close(std::uint16_t controller, std::uint32_t logWord, std::uint32_t handle) {
    std::uint8_t request[fl::kSize];
    FillRecord(request, logWord, handle);
    return krxFlashClose(controller, request);
}

}  // namespace flash_handle
