// Controller information and settings.
#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>

#include <bitset>
#include <cstring>

#include "command_forms.h"

using krxform::back;
using krxform::sent;
using krxform::W;

namespace {

// One flag per possible controller number, for the life of the process.
std::bitset<0x10000> g_wide;

}  // namespace

krxStatus krxCmd_0x15(std::uint16_t c, std::uint32_t object, std::uint8_t* a) { return back(c, 0x15, object, a, 4); }
// The alarm state is a single byte in both directions; s needs no more room than that.
krxStatus krxGetAlarmState(std::uint16_t c, std::uint8_t* s) { return back(c, 0x16, W, s, 1); }
krxStatus krxSetAlarmState(std::uint16_t c, std::uint8_t* s) { return sent(c, 0x17, W, s, 1); }

// Besides fetching the record, this refreshes the controller's wide flag, the only place that sets
// it. Call it before commands whose form depends on krxIsWideController.
krxStatus krxGetControllerInfo(std::uint16_t c, std::uint8_t* info) {
    namespace ci = rqdx::controllerinfo;
    const krxStatus status = back(c, 0x28, W, info, krxControllerInfoSize);
    // A level equal to kWideLevel already counts as wide. On failure the earlier flag stays, and a
    // 16-bit controller number can never index past the 65536 flags.
    if (status == krxSuccess) g_wide[c] = le::get8(info, ci::kCapabilityLevel) >= ci::kWideLevel;
    return status;
}

// Answers from the stored flag without asking the controller, so it is false for a number whose
// information was never read.
bool krxIsWideController(std::uint16_t c) { return g_wide[c]; }

// Both configuration reads and the write below use records of krxControllerConfigSize bytes, and r
// must hold that many.
krxStatus krxGetControllerConfig(std::uint16_t c, std::uint8_t* r) {
    return back(c, 0x29, W, r, krxControllerConfigSize);
}
krxStatus krxGetControllerConfig2(std::uint16_t c, std::uint8_t* r) {
    return back(c, 0x2A, W, r, krxControllerConfigSize);
}
krxStatus krxSetControllerConfig(std::uint16_t c, std::uint8_t* r) {
    return sent(c, 0x2B, W, r, krxControllerConfigSize);
}
krxStatus krxCmd_0x2C(std::uint16_t c, std::uint8_t* w) { return sent(c, 0x2C, W, w, 4); }
krxStatus krxCmd_0x2D(std::uint16_t c, std::uint8_t* w) { return sent(c, 0x2D, W, w, 4); }
krxStatus krxCmd_0x2E(std::uint16_t c, std::uint8_t* r) { return sent(c, 0x2E, W, r, krxAdvancedSettingsSize); }
krxStatus krxCmd_0x2F(std::uint16_t c, std::uint8_t* a) { return back(c, 0x2F, W, a, 4); }
krxStatus krxCmd_0x4E(std::uint16_t c, std::uint8_t* r) { return back(c, 0x4E, W, r, krxConfigSelectorSize); }
krxStatus krxCmd_0x52(std::uint16_t c, std::uint8_t* a) { return back(c, 0x52, W, a, 8); }
krxStatus krxCmd_0x5F(std::uint16_t c, std::uint8_t* r) { return back(c, 0x5F, W, r, krxControllerRecordSize); }
krxStatus krxCmd_0x6E(std::uint16_t c, std::uint8_t* r, std::uint16_t n) { return back(c, 0x6E, W, r, n); }
krxStatus krxCmd_0x7E(std::uint16_t c, std::uint8_t* w) { return sent(c, 0x7E, W, w, 4); }
krxStatus krxCmd_0x7F(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x7F, W, b, n); }

// The record is request and answer in one: its payload length field states how much comes back,
// and the answer is written over the same bytes.
krxStatus krxCmd_0x80(std::uint16_t c, std::uint8_t* record, std::size_t capacity) {
    namespace r = krxCmd80Record;
    // The head must be present before its payload length is read.
    if (capacity < r::kHead) return krxErrMalformed;
    // A payload length of 100 gives kHead + 100 bytes. fittingLength returns 0 when that exceeds
    // capacity or 65535, and 0 is refused below.
    const std::uint16_t length = krxform::fittingLength(r::kHead + le::get16(record, r::kPayloadLength), capacity);
    return length ? back(c, 0x80, W, record, length) : krxErrMalformed;
}

// Builds the whole record from its arguments, so the caller gets only the status.
krxStatus krxCmd_0x81(std::uint16_t c, std::uint8_t first, std::uint8_t second, std::uint32_t value) {
    namespace r = krxCmd81Record;
    std::uint8_t record[r::kSize] = {};
    // The record states its own total size, not the size of what follows this field.
    le::put16(record, r::kLength, r::kSize);
    le::put8(record, r::kFirst, first);
    le::put8(record, r::kSecond, second);
    le::put32(record, r::kValue, value);
    // The answer lands in the local record and is gone on return.
    return back(c, 0x81, W, record, r::kSize);
}

krxStatus krxCmd_0x84(std::uint16_t c, std::uint8_t* r) { return back(c, 0x84, W, r, krxEditionSourceSize); }
krxStatus krxGetBbuInfo(std::uint16_t c, std::uint8_t* r) { return back(c, 0x85, W, r, krxBbuInfoSize); }

// The block is output only for the caller: it is cleared, filled from the arguments, sent, and
// then holds the answer. It must be p::kSize bytes.
krxStatus krxCmd_0x86(std::uint16_t c, std::uint8_t subKind, std::uint32_t value, std::uint8_t* block) {
    namespace p = krxParamBlock;
    // Clearing first keeps the caller's old bytes out of the fields that are not set below.
    std::memset(block, 0, p::kSize);
    le::put8(block, p::kLength, p::kSize);
    le::put8(block, p::kOne, 1);
    le::put8(block, p::kSubKind, subKind);
    // Only sub-kinds 1 to 4 take a value. For another one, such as 6, the argument is ignored and
    // the field goes out as 0.
    if (subKind >= 1 && subKind <= 4) le::put32(block, p::kValue, value);
    return back(c, 0x86, W, block, p::kSize);
}

namespace {
// For callers that need no answer: the block is local and only the status survives. The default
// value serves sub-kinds 6 to 9, which do not store it.
krxStatus parameterRequest(std::uint16_t c, std::uint8_t subKind, std::uint32_t value = 0) {
    std::uint8_t block[krxParamBlock::kSize];
    return krxCmd_0x86(c, subKind, value, block);
}
}  // namespace

krxStatus krxCmd_0x86_1(std::uint16_t c, std::uint32_t v) { return parameterRequest(c, 1, v); }
krxStatus krxCmd_0x86_2(std::uint16_t c, std::uint32_t v) { return parameterRequest(c, 2, v); }
krxStatus krxCmd_0x86_3(std::uint16_t c, std::uint32_t v) { return parameterRequest(c, 3, v); }
krxStatus krxCmd_0x86_4(std::uint16_t c, std::uint32_t v) { return parameterRequest(c, 4, v); }
krxStatus krxCmd_0x86_6(std::uint16_t c) { return parameterRequest(c, 6); }
krxStatus krxCmd_0x86_7(std::uint16_t c) { return parameterRequest(c, 7); }
krxStatus krxCmd_0x86_8(std::uint16_t c) { return parameterRequest(c, 8); }
krxStatus krxCmd_0x86_9(std::uint16_t c) { return parameterRequest(c, 9); }

krxStatus krxCmd_0x89(std::uint16_t c, std::uint8_t* record, std::size_t capacity) {
    namespace r = krxCmd89Record;
    // The count byte must be inside the buffer before it is read.
    if (capacity <= r::kEntryCount) return krxErrMalformed;
    const unsigned entries = le::get8(record, r::kEntryCount);
    // kBaseSize already includes the first entry, so counts of 0 and 1 give the same length and a
    // count of 3 adds two entries. Without the test, 0 - 1 would wrap to a huge unsigned number.
    const std::size_t wanted = r::kBaseSize + (entries > 1 ? r::kEntrySize * (entries - 1) : 0);
    const std::uint16_t length = krxform::fittingLength(wanted, capacity);
    return length ? sent(c, 0x89, W, record, length) : krxErrMalformed;
}
