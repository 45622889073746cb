// The flash handle: open, commit and close. The firmware update and the
// configuration store through the flash both go through these.
#include <vemorlib/controller.h>

#include <krxlib/krxflash.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>

#include <cstring>

namespace {

namespace fs = rqdx::settings::flashstore;

void HandleRecord(std::uint8_t* record, std::uint32_t logWord, std::uint32_t handle) {
    std::memset(record, 0, fs::kSize);
    le::put32(record, fs::kLength, fs::kSize);
    le::put32(record, fs::kOne, 1);
    le::put32(record, fs::kLogWord, logWord);
    le::put32(record, fs::kHandle, handle);
}

}  // namespace

bool CController::FlashOpen(std::uint32_t* handle) {
    if (!handle) return Fail(vemorErrInvalidParameter);
    std::uint8_t word[4] = {};
    krxStatus status = krxFlashOpen(Address(), word);
    // A controller that still holds a handle from an earlier run gives it
    // up when asked with -1.
    if (status == krxControllerStatus(krxFlashOpenRetryStatus)) {
        le::put32(word, 0, 0xFFFFFFFF);
        status = krxFlashOpen(Address(), word);
    }
    if (!Keep(status)) return false;
    *handle = le::get32(word, 0);
    return true;
}

bool CController::FlashWrite(std::uint32_t handle, std::uint8_t* status44) {
    std::uint8_t record[fs::kSize];
    HandleRecord(record, logWord_, handle);
    const krxStatus status = krxFlashWrite(Address(), record);
    if (krxStatusClass(status) == krxStatusController && status44) {
        std::memset(status44, 0, fs::kSize);
        krxFlashGetStatus(Address(), status44);
    }
    return Keep(status);
}

bool CController::FlashClose(std::uint32_t handle) {
    std::uint8_t record[fs::kSize];
    HandleRecord(record, logWord_, handle);
    return Keep(krxFlashClose(Address(), record));
}
