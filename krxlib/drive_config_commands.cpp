// Logical drives and the drive configuration.
#include <krxlib/krxdrives.h>
#include <rqdx/le_bytes.h>

#include "command_forms.h"

using krxform::back;
using krxform::none;
using krxform::sent;
using krxform::W;

namespace {

// Maps each drive and configuration call to one controller command code and returns the command's
// status unchanged. The form used tells how data travels: none has no buffer, sent carries the
// caller's bytes to the controller, and back fills the caller's buffer. Sizes are either fixed
// here or given by the caller, and a buffer must hold at least that many bytes, since nothing here
// checks it.
constexpr std::uint32_t kPoolAccessOn = 1;
constexpr std::uint32_t kPoolAccessOff = 0;

krxStatus poolAccess(std::uint16_t c, std::uint32_t drive, std::uint32_t on) {
    return krxform::sentWord(c, 0x63, drive, on);
}

}  // namespace

krxStatus krxGetDriveCount(std::uint16_t c, std::uint32_t o, std::uint8_t* a) { return back(c, 0x01, o, a, 4); }
// The length n is in bytes, not entries; krxGetDriveListReq works it out from the drive count and
// the room it has.
krxStatus krxGetDriveList(std::uint16_t c, std::uint32_t o, std::uint8_t* l, std::uint16_t n) {
    return back(c, 0x02, o, l, n);
}
krxStatus krxCommitConfig(std::uint16_t c, std::uint32_t o) { return none(c, 0x03, o); }
krxStatus krxCmd_0x6(std::uint16_t c, std::uint32_t d, std::uint8_t* w) { return sent(c, 0x06, d, w, 4); }
krxStatus krxGetDriveInfo(std::uint16_t c, std::uint32_t d, std::uint8_t* a) {
    return back(c, 0x07, d, a, krxDriveInfoAnswerSize);
}
krxStatus krxSetDriveName(std::uint16_t c, std::uint32_t d, std::uint8_t* n) {
    return sent(c, 0x08, d, n, krxDriveNameSize);
}
krxStatus krxRemoveMirrorDrive(std::uint16_t c, std::uint32_t d) { return none(c, 0x09, d); }
krxStatus krxDeleteHostDrive(std::uint16_t c, std::uint32_t h) { return none(c, 0x0A, h); }
krxStatus krxCmd_0xB(std::uint16_t c, std::uint32_t o, std::uint8_t* a) { return back(c, 0x0B, o, a, 1); }
krxStatus krxCreateLogDrive(std::uint16_t c, std::uint32_t o, std::uint8_t* r, std::uint16_t n) {
    return sent(c, 0x0E, o, r, n);
}
krxStatus krxDeleteLogDrive(std::uint16_t c, std::uint32_t d) { return none(c, 0x0F, d); }
// The data is a 4-byte word; the request wrappers build it by widening a u16 from their record.
krxStatus krxAddDriveComponent(std::uint16_t c, std::uint32_t o, std::uint8_t* w) { return sent(c, 0x10, o, w, 4); }
krxStatus krxRemoveDriveComponent(std::uint16_t c, std::uint32_t o, std::uint8_t* w) { return sent(c, 0x11, o, w, 4); }
krxStatus krxCmd_0x12(std::uint16_t c, std::uint32_t d) { return none(c, 0x12, d); }
krxStatus krxCmd_0x1E(std::uint16_t c, std::uint32_t d, std::uint8_t* a) { return back(c, 0x1E, d, a, 4); }
krxStatus krxCmd_0x1F(std::uint16_t c, std::uint32_t d, std::uint8_t* w) { return sent(c, 0x1F, d, w, 4); }
krxStatus krxAddPoolHotFix(std::uint16_t c, std::uint8_t* l, std::uint16_t n) { return sent(c, 0x60, W, l, n); }
krxStatus krxRemovePoolHotFix(std::uint16_t c, std::uint8_t* l, std::uint16_t n) { return sent(c, 0x61, W, l, n); }
// Enabling and disabling share code 0x63 and differ only in the word sent, 1 or 0.
// krxGetDrivePoolAccess uses the same code with the data coming back.
krxStatus krxEnableDrivePoolAccess(std::uint16_t c, std::uint32_t d) { return poolAccess(c, d, kPoolAccessOn); }
krxStatus krxDisableDrivePoolAccess(std::uint16_t c, std::uint32_t d) { return poolAccess(c, d, kPoolAccessOff); }
krxStatus krxGetDrivePoolAccess(std::uint16_t c, std::uint32_t d, std::uint8_t* w) { return back(c, 0x63, d, w, 4); }
krxStatus krxCmd_0x6F(std::uint16_t c, std::uint32_t d, std::uint8_t* b, std::uint16_t n) {
    return back(c, 0x6F, d, b, n);
}
// A fixed krxDriveNameSize bytes go out whatever the name's length, so a shorter name must still
// sit in a buffer of that size.
krxStatus krxSetLogDriveName(std::uint16_t c, std::uint32_t d, std::uint8_t* n) {
    return sent(c, 0x8000000F, d, n, krxDriveNameSize);
}
krxStatus krxCmd_0x80000005(std::uint16_t c, std::uint32_t d, std::uint8_t* b, std::uint16_t n) {
    return back(c, 0x80000005, d, b, n);
}
krxStatus krxCmd_0xA000000E(std::uint16_t c, std::uint32_t d, std::uint8_t* a) { return back(c, 0xA000000E, d, a, 4); }
