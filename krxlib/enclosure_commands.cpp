// Enclosure commands.
#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>

#include "command_forms.h"

using krxform::back;
using krxform::sent;
using krxform::W;

// Gives each enclosure command its code, data direction and size, and returns the controller's
// status as it comes. Records of a known size use a constant, others take the caller's byte count,
// and the automatic hot-plug table at the end works out its own length from its contents. Apart
// from the enclosure information, no command here takes an object number from its caller.
krxStatus krxGetEnclosureInfo(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x20000, o, r, krxEnclosureInfoSize);
}
krxStatus krxCmd_0x20001(std::uint16_t c, std::uint8_t* r) { return back(c, 0x20001, W, r, krxEnclosureRecord1Size); }
krxStatus krxCmd_0x20002(std::uint16_t c, std::uint8_t* r, std::uint16_t n) { return sent(c, 0x20002, W, r, n); }
krxStatus krxCmd_0x20010(std::uint16_t c, std::uint8_t* r, std::uint16_t n) { return sent(c, 0x20010, W, r, n); }
krxStatus krxCmd_0x20012(std::uint16_t c, std::uint8_t* r, std::uint16_t n) { return sent(c, 0x20012, W, r, n); }
krxStatus krxCmd_0x20011(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x20011, W, b, n); }
krxStatus krxSetEnclosureConfig(std::uint16_t c, std::uint8_t* r, std::uint16_t n) {
    return sent(c, 0x20020, W, r, n);
}
krxStatus krxGetEnclosureConfig(std::uint16_t c, std::uint8_t* r, std::uint16_t n) {
    return back(c, 0x20021, W, r, n);
}
krxStatus krxGetEnclosureStatus(std::uint16_t c, std::uint8_t* r) {
    return back(c, 0x20022, W, r, krxEnclosureStatusSize);
}
krxStatus krxCmd_0x20023(std::uint16_t c, std::uint8_t* r) { return back(c, 0x20023, W, r, krxFaultBusCountSize); }
krxStatus krxCmd_0x20024(std::uint16_t c, std::uint8_t* r, std::uint16_t n) { return sent(c, 0x20024, W, r, n); }
// One byte is sent, so only the first byte at s matters.
krxStatus krxRemoveEnclosureConfig(std::uint16_t c, std::uint8_t* s) { return sent(c, 0x20025, W, s, 1); }
krxStatus krxCmd_0x20026(std::uint16_t c, std::uint8_t* b) { return sent(c, 0x20026, W, b, 1); }
krxStatus krxCmd_0x20027(std::uint16_t c, std::uint8_t* b) { return sent(c, 0x20027, W, b, 1); }

krxStatus krxCmd_0x20028(std::uint16_t c, std::uint8_t* table, std::size_t capacity) {
    namespace t = krxAutoHotPlugTable;
    // The count byte must lie inside the buffer before it is read for the length below. The caller
    // sets it beforehand: a count of 3 asks for the head plus three entries.
    if (capacity <= t::kEntryCount) return krxErrMalformed;
    return krxform::sized(c, 0x20028, W, table, t::kHead + t::kEntrySize * le::get8(table, t::kEntryCount), capacity,
                          true);
}

krxStatus krxCmd_0x20030(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x20030, W, b, n); }
