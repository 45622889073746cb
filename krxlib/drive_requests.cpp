// The request-record wrappers of the drive commands: one record in, the
// controller number in its first u16 and, for most, the drive in the next.
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include <algorithm>

#include "command_forms.h"

using krxform::W;

namespace {

constexpr std::size_t kController = 0;  // u16
constexpr std::size_t kDrive = 2;       // u16
constexpr std::size_t kArgument = 4;    // u16 widened to the data word, or the 8-byte name

std::uint16_t controllerOf(const std::uint8_t* record) { return le::get16(record, kController); }
std::uint16_t driveOf(const std::uint8_t* record) { return le::get16(record, kDrive); }

using WordCommand = krxStatus (*)(std::uint16_t, std::uint32_t, std::uint8_t*);

krxStatus withWidenedArgument(std::uint8_t* record, WordCommand command) {
    std::uint8_t word[4];
    le::put32(word, 0, le::get16(record, kArgument));
    return command(controllerOf(record), driveOf(record), word);
}

}  // namespace

krxStatus krxGetDriveCountReq(std::uint8_t* record) {
    std::uint8_t count[4] = {};
    const krxStatus status = krxGetDriveCount(controllerOf(record), W, count);
    if (status == krxSuccess) le::put16(record, kController, le::get16(count, 0));
    return status;
}

krxStatus krxGetDriveListReq(std::uint8_t* record, std::size_t capacity) {
    if (capacity < kDrive) return krxErrMalformed;
    const std::uint16_t controller = controllerOf(record);
    std::uint8_t count[4] = {};
    const krxStatus status = krxGetDriveCount(controller, W, count);
    if (status != krxSuccess) return status;
    // The count is the controller's; the list never grows past the record.
    const std::size_t fits = std::min<std::size_t>(capacity, 0xFFFF) / krxDriveListEntrySize;
    const std::size_t entries = std::min<std::size_t>(le::get32(count, 0), fits);
    return krxGetDriveList(controller, W, record, static_cast<std::uint16_t>(entries * krxDriveListEntrySize));
}

krxStatus krxDeleteLogDriveReq(std::uint8_t* r) { return krxDeleteLogDrive(controllerOf(r), driveOf(r)); }
krxStatus krxCmdReq_0x12(std::uint8_t* r) { return krxCmd_0x12(controllerOf(r), driveOf(r)); }
krxStatus krxRemoveMirrorDriveReq(std::uint8_t* r) { return krxRemoveMirrorDrive(controllerOf(r), driveOf(r)); }
krxStatus krxCmdReq_0x6(std::uint8_t* r) { return withWidenedArgument(r, krxCmd_0x6); }
krxStatus krxAddDriveComponentReq(std::uint8_t* r) { return withWidenedArgument(r, krxAddDriveComponent); }
krxStatus krxRemoveDriveComponentReq(std::uint8_t* r) { return withWidenedArgument(r, krxRemoveDriveComponent); }
krxStatus krxSetLogDriveNameReq(std::uint8_t* r) {
    return krxSetLogDriveName(controllerOf(r), driveOf(r), r + kArgument);
}
krxStatus krxSetDriveNameReq(std::uint8_t* r) { return krxSetDriveName(controllerOf(r), driveOf(r), r + kArgument); }
