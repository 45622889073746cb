// Maintenance mode, exclusive access and hot plug.
#include <krxlib/krxmaintenance.h>
#include <rqdx/le_bytes.h>

#include "command_forms.h"

using krxform::back;
using krxform::none;
using krxform::sent;
using krxform::W;

// The wrappers here differ in opcode and in the form they go through: none takes no buffer, while
// sent and back take one with its length. The status is returned unchanged.
krxStatus krxBeginMaintenance(std::uint16_t c, std::uint32_t o) { return none(c, 0x0C, o); }
krxStatus krxEndMaintenance(std::uint16_t c, std::uint32_t o) { return none(c, 0x0D, o); }
krxStatus krxCmd_0x70(std::uint16_t c, std::uint32_t o) { return none(c, 0x70, o); }
krxStatus krxCmd_0x71(std::uint16_t c, std::uint32_t o) { return none(c, 0x71, o); }
// The buffer is passed with a fixed length of 4, so the caller must supply at least four bytes.
krxStatus krxBeginMaintenanceTimed(std::uint16_t c, std::uint32_t o, std::uint8_t* w) { return sent(c, 0x72, o, w, 4); }
krxStatus krxEndMaintenanceTimed(std::uint16_t c, std::uint32_t o, std::uint8_t* w) { return sent(c, 0x73, o, w, 4); }
krxStatus krxScanTarget(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x74, o, r, krxScanRecordSize);
}
krxStatus krxGetHotPlugTargets(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x75, o, r, krxHotPlugTargetsSize);
}
krxStatus krxBeginHotPlug(std::uint16_t c) { return none(c, 0x20, W); }
krxStatus krxEndHotPlug(std::uint16_t c) { return none(c, 0x21, W); }
krxStatus krxCmd_0x22(std::uint16_t c) { return none(c, 0x22, W); }
krxStatus krxGetHotPlugInfo(std::uint16_t c, std::uint8_t* r) { return back(c, 0x23, W, r, krxHotPlugInfoSize); }

// The record has a variable length, given by the entry count inside it. Nothing is sent if the
// length cannot be settled.
krxStatus krxFinishHotPlug(std::uint16_t c, std::uint8_t* record, std::size_t capacity) {
    namespace r = krxFinishHotPlugRecord;
    // The 16-bit count must lie wholly inside the buffer before it can be read.
    if (capacity < r::kEntryCount + 2) return krxErrMalformed;
    const std::size_t wanted = r::kHead + r::kEntrySize * le::get16(record, r::kEntryCount);
    // A length of 0 stands for a record that cannot be sent and becomes krxErrMalformed.
    const std::uint16_t length = krxform::fittingLength(wanted, capacity);
    return length ? sent(c, 0x24, W, record, length) : krxErrMalformed;
}
