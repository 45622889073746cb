// Array drive commands and the array option, whose width follows the
// controller's wide flag.
#include <krxlib/krxarrays.h>
#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>

#include "command_forms.h"

using krxform::back;
using krxform::none;
using krxform::sent;

namespace {

// The two values of the word that goes out with opcode 0x1000000A; poolAccess sends either one
// unchanged.
constexpr std::uint32_t kPoolAccessOn = 1;
constexpr std::uint32_t kPoolAccessOff = 0;

// Puts the on/off value into a 4-byte little-endian word on sentWord's own stack, so the two
// public setters need no buffer from their caller.
krxStatus poolAccess(std::uint16_t c, std::uint32_t array, std::uint32_t on) {
    return krxform::sentWord(c, 0x1000000A, array, on);
}

// Takes the length on the wire from the record itself: kHead fixed bytes plus the payload count
// held in one byte. A payload byte of 16 sends kHead + 16 bytes, however large the caller's buffer
// is.
krxStatus hotPlugDisk(std::uint16_t c, std::uint32_t opcode, std::uint32_t object, std::uint8_t* record,
                      std::size_t capacity) {
    namespace r = krxHotPlugDiskRecord;
    // The length byte has to lie inside the buffer before it is read. A capacity equal to its
    // offset still ends one byte short, hence <= and not <.
    if (capacity <= r::kPayloadLength) return krxErrMalformed;
    // sized refuses the record with krxErrMalformed, and sends nothing, when the stated total is
    // larger than capacity.
    return krxform::sized(c, opcode, object, record, r::kHead + le::get8(record, r::kPayloadLength), capacity, false);
}

}  // namespace

// n is a length in bytes, not a number of entries. It becomes the command's data length, so l must
// have room for n bytes.
krxStatus krxGetArrayList(std::uint16_t c, std::uint32_t o, std::uint8_t* l, std::uint16_t n) {
    return back(c, 0x1000000F, o, l, n);
}
krxStatus krxGetArrayListWide(std::uint16_t c, std::uint32_t o, std::uint8_t* l, std::uint16_t n) {
    return back(c, 0x10000034, o, l, n);
}
// No capacity is passed, so r must hold krxArrayRecordSize bytes; the same size serves the other
// array record commands here.
krxStatus krxCreateArrayDrive(std::uint16_t c, std::uint32_t a, std::uint8_t* r) {
    return sent(c, 0x10000010, a, r, krxArrayRecordSize);
}
krxStatus krxRemoveArrayDrive(std::uint16_t c, std::uint32_t a) { return none(c, 0x10000011, a); }
krxStatus krxGetArrayInfo(std::uint16_t c, std::uint32_t a, std::uint8_t* r) {
    return back(c, 0x10000012, a, r, krxArrayRecordSize);
}
krxStatus krxSetArrayName(std::uint16_t c, std::uint32_t a, std::uint8_t* n) {
    return sent(c, 0x10000013, a, n, krxArrayNameSize);
}
krxStatus krxCmd_0x10000014(std::uint16_t c, std::uint32_t a, std::uint8_t* d) { return sent(c, 0x10000014, a, d, 8); }
// The caller chooses the list's length in bytes. With n at 0 the command core sends a null data
// pointer, whatever l is.
krxStatus krxAddArrayHotFix(std::uint16_t c, std::uint32_t a, std::uint8_t* l, std::uint16_t n) {
    return sent(c, 0x10000015, a, l, n);
}
krxStatus krxRemoveArrayHotFix(std::uint16_t c, std::uint32_t a, std::uint8_t* l, std::uint16_t n) {
    return sent(c, 0x10000016, a, l, n);
}
krxStatus krxReplaceArrayComponent(std::uint16_t c, std::uint32_t a, std::uint8_t* r) {
    return sent(c, 0x10000018, a, r, krxArrayReplaceSize);
}
krxStatus krxCmd_0x10000019(std::uint16_t c, std::uint32_t o, std::uint8_t* w) { return sent(c, 0x10000019, o, w, 4); }

krxStatus krxGetArrayBuildProgress(std::uint16_t c, std::uint32_t a, std::uint8_t* w) {
    return sent(c, 0x1000001A, a, w, 4);
}
krxStatus krxGetArrayExpandProgress(std::uint16_t c, std::uint32_t a, std::uint8_t* w) {
    return sent(c, 0x1000001B, a, w, 4);
}
krxStatus krxArrayParityVerify(std::uint16_t c, std::uint32_t a, std::uint8_t* w) {
    return sent(c, 0x1000001C, a, w, 4);
}
krxStatus krxGetRebuildProgress(std::uint16_t c, std::uint32_t d, std::uint8_t* w) {
    return sent(c, 0x10000009, d, w, 4);
}
krxStatus krxGetArrayProgressExt(std::uint16_t c, std::uint32_t a, std::uint8_t* w) {
    return sent(c, 0x10000033, a, w, 4);
}

krxStatus krxEnableArrayPoolAccess(std::uint16_t c, std::uint32_t a) { return poolAccess(c, a, kPoolAccessOn); }
krxStatus krxDisableArrayPoolAccess(std::uint16_t c, std::uint32_t a) { return poolAccess(c, a, kPoolAccessOff); }
// Uses the opcode of the two setters; the data-back flag is what makes it a read of the word
// instead of a write.
krxStatus krxGetArrayPoolAccess(std::uint16_t c, std::uint32_t a, std::uint8_t* w) {
    return back(c, 0x1000000A, a, w, 4);
}

krxStatus krxWriteArrayInfo(std::uint16_t c, std::uint32_t a, std::uint8_t* r) {
    return sent(c, 0x10000028, a, r, krxArrayRecordSize);
}
krxStatus krxCmd_0x1000002A(std::uint16_t c, std::uint32_t a, std::uint8_t* r) {
    return sent(c, 0x1000002A, a, r, krxArrayRecordSize);
}
krxStatus krxCmd_0x1000002B(std::uint16_t c, std::uint32_t a, std::uint8_t* w) { return back(c, 0x1000002B, a, w, 4); }

// Gives the option as 8 bytes on both kinds of controller. The choice rests on the flag
// krxGetControllerInfo records, so that call must have succeeded for this controller first; until
// then the narrow opcode is used.
krxStatus krxCmd_0x1000002C(std::uint16_t c, std::uint32_t a, std::uint8_t* value) {
    if (krxIsWideController(c)) return back(c, 0x10000037, a, value, krxArrayOptionSize);
    // The narrow answer is only 4 bytes, so it lands here first and reaches the caller's buffer
    // once it has been widened.
    std::uint8_t word[4] = {};
    const krxStatus status = back(c, 0x1000002C, a, word, sizeof word);
    // Zero-extends the word: an answer of 5 is stored as 05 followed by seven zero bytes. On
    // failure the caller's value stays as it was.
    if (status == krxSuccess) le::put64(value, 0, le::get32(word, 0));
    return status;
}

// Mirrors krxCmd_0x1000002C and depends on the same wide flag. On the narrow path
// 0x0000000100000002 goes out as the word 2.
krxStatus krxCmd_0x1000002D(std::uint16_t c, std::uint32_t a, std::uint8_t* value) {
    if (krxIsWideController(c)) return sent(c, 0x10000036, a, value, krxArrayOptionSize);
    // The narrow form carries the low half; little-endian puts it first.
    return sent(c, 0x1000002D, a, value, 4);
}

krxStatus krxCmd_0x1000002E(std::uint16_t c, std::uint32_t a, std::uint8_t* r) {
    return sent(c, 0x1000002E, a, r, krxArrayRecordSize);
}
krxStatus krxCmd_0x1000002F(std::uint16_t c, std::uint32_t a) { return none(c, 0x1000002F, a); }
krxStatus krxCmd_0x10000030(std::uint16_t c, std::uint32_t a) { return none(c, 0x10000030, a); }
krxStatus krxCmd_0x10000031(std::uint16_t c, std::uint32_t a) { return none(c, 0x10000031, a); }
krxStatus krxGetArrayMemberList(std::uint16_t c, std::uint32_t a, std::uint8_t* l, std::uint16_t n) {
    return back(c, 0x10000032, a, l, n);
}

krxStatus krxCmd_0x10000002(std::uint16_t c, std::uint32_t o, std::uint8_t* record, std::size_t capacity) {
    return hotPlugDisk(c, 0x10000002, o, record, capacity);
}
krxStatus krxCmd_0x10000003(std::uint16_t c, std::uint32_t o, std::uint8_t* record, std::size_t capacity) {
    return hotPlugDisk(c, 0x10000003, o, record, capacity);
}

// The record carries a 16-bit entry count, and the length sent follows from it: a count of 3 asks
// for kHead + 3 * kEntrySize bytes.
krxStatus krxHotPlugReplaceDrive(std::uint16_t c, std::uint32_t o, std::uint8_t* record, std::size_t capacity) {
    namespace r = krxHotPlugReplaceRecord;
    // Both bytes of the count must be inside the buffer before get16 reads them.
    if (capacity < r::kEntryCount + 2) return krxErrMalformed;
    // A total above capacity, or above the 65535 bytes a command's length field can state, is
    // refused before anything is sent.
    return krxform::sized(c, 0x10000004, o, record, r::kHead + r::kEntrySize * le::get16(record, r::kEntryCount),
                          capacity, false);
}
