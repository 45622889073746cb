// Firmware flashing.
#include <krxlib/krxflash.h>

#include "command_forms.h"

using krxform::back;
using krxform::W;

// Maps each flash command to its opcode and passes it on through one shared helper. No state is
// kept between calls, so nothing here enforces an order of opening, writing and closing; the
// caller has to keep it.
krxStatus krxCmd_0x40(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x40, W, b, n); }
krxStatus krxCmd_0x41(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x41, W, b, n); }
krxStatus krxCmd_0x42(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x42, W, b, n); }
// The length is fixed at 4, so w must point to at least four bytes.
krxStatus krxFlashOpen(std::uint16_t c, std::uint8_t* w) { return back(c, 0x44, W, w, 4); }
krxStatus krxCmd_0x45(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x45, W, b, n); }
krxStatus krxCmd_0x46(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x46, W, b, n); }
// Takes no length from the caller: r must hold a full krxFlashRecordSize bytes.
krxStatus krxFlashWrite(std::uint16_t c, std::uint8_t* r) { return back(c, 0x47, W, r, krxFlashRecordSize); }
krxStatus krxFlashClose(std::uint16_t c, std::uint8_t* r) { return back(c, 0x48, W, r, krxFlashRecordSize); }
krxStatus krxCmd_0x49(std::uint16_t c, std::uint8_t* a) { return back(c, 0x49, W, a, 8); }
krxStatus krxCmd_0x4C(std::uint16_t c, std::uint8_t* r) { return back(c, 0x4C, W, r, krxFlashRecordSize); }
krxStatus krxCmd_0x4D(std::uint16_t c, std::uint8_t* a) { return back(c, 0x4D, W, a, 4); }
krxStatus krxFlashGetStatus(std::uint16_t c, std::uint8_t* r) { return back(c, 0x4F, W, r, krxFlashRecordSize); }
