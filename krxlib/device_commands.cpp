// Device and channel commands on device addresses and channel objects.
#include <krxlib/krxdevices.h>

#include "command_forms.h"

using krxform::back;
using krxform::none;
using krxform::sent;
using krxform::W;

namespace {

// The device commands that carry the caller's reserved word.
krxStatus onDevice(std::uint16_t c, std::uint32_t reserved, std::uint32_t opcode, std::uint32_t device,
                   std::uint8_t* data, std::uint16_t length, bool dataBack) {
    // Unlike none, sent and back, which leave the block's first word 0, this passes the caller's
    // reserved word through.
    return krxform::send(c, opcode, device, data, length, dataBack, reserved);
}

}  // namespace

// The buffer has to carry the request in as well as the answer out; krxGetChannelAddress and
// krxGetChannelCount show the selector and range fields to fill beforehand.
krxStatus krxGetChannelDescription(std::uint16_t c, std::uint8_t* r, std::uint16_t n) { return back(c, 0x5D, W, r, n); }

// w goes into the command block's first word and d into its object field. The record has a fixed
// size, so r must hold krxDeviceInfoSize bytes.
krxStatus krxGetDeviceInfoAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d, std::uint8_t* r) {
    return onDevice(c, w, 0x20000000, d, r, krxDeviceInfoSize, true);
}
krxStatus krxCmd_0x20000001(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return sent(c, 0x20000001, o, r, krxDeviceInfoSize);
}
// Takes a record of the same size as krxGetDeviceInfoAddr returns, sent instead of read.
krxStatus krxSetDeviceParamsAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d, std::uint8_t* r) {
    return onDevice(c, w, 0x20000002, d, r, krxDeviceInfoSize, false);
}
// The channel number must already be in the record at the call, as askChannelDevices does it.
krxStatus krxGetChannelDescAddr(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x20000005, o, r, krxChannelDevicesSize);
}
// The list's head is input: the channel number and, except for parameter version 262, the device
// count. n must cover the head and all values, as readDeviceList works it out.
krxStatus krxGetDeviceListAddr(std::uint16_t c, std::uint32_t o, std::uint8_t* l, std::uint16_t n) {
    return back(c, 0x20000006, o, l, n);
}
// No data goes either way; the device address in the object field and the reserved word are all
// that is passed.
krxStatus krxCmd_0x20000008(std::uint16_t c, std::uint32_t w, std::uint32_t d) {
    return onDevice(c, w, 0x20000008, d, nullptr, 0, false);
}
// Unlock and lock differ only in their opcodes, so both must be given the same device address to
// act as a pair.
krxStatus krxUnlockDeviceAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d) {
    return onDevice(c, w, 0x2000000D, d, nullptr, 0, false);
}
krxStatus krxLockDeviceAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d) {
    return onDevice(c, w, 0x2000000E, d, nullptr, 0, false);
}
// Exactly one byte is sent, so b may point to a single variable.
krxStatus krxCmd_0x20000012(std::uint16_t c, std::uint32_t w, std::uint32_t d, std::uint8_t* b) {
    return onDevice(c, w, 0x20000012, d, b, 1, false);
}
// Carries no data, like krxStopSurfaceCheckAddr; the status tells how the command itself went, and
// no result of the check comes back through this call.
krxStatus krxStartSurfaceCheckAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d) {
    return onDevice(c, w, 0x20000013, d, nullptr, 0, false);
}
// The object is passed on as given, with no reserved word. The answer fills krxScanDeviceSize
// bytes at r.
krxStatus krxScanDeviceAddr(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x20000014, o, r, krxScanDeviceSize);
}
krxStatus krxGetDeviceErrorCountAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d, std::uint8_t* r) {
    return onDevice(c, w, 0x20000015, d, r, krxDeviceErrorCountSize, true);
}
// The caller sets the answer's length in bytes, and b must have room for all of it.
krxStatus krxCmd_0x20000016(std::uint16_t c, std::uint32_t w, std::uint32_t d, std::uint8_t* b, std::uint16_t n) {
    return onDevice(c, w, 0x20000016, d, b, n, true);
}
krxStatus krxCmd_0x20000017(std::uint16_t c, std::uint32_t w, std::uint32_t d) {
    return onDevice(c, w, 0x20000017, d, nullptr, 0, false);
}
krxStatus krxStopSurfaceCheckAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d) {
    return onDevice(c, w, 0x20000018, d, nullptr, 0, false);
}
krxStatus krxCmd_0x20000019(std::uint16_t c, std::uint32_t o) { return none(c, 0x20000019, o); }
krxStatus krxCmd_0x20000025(std::uint16_t c, std::uint32_t o, std::uint8_t* r) { return back(c, 0x20000025, o, r, 4); }
// n counts bytes, not sectors, and is 16 bits wide. With 512-byte sectors one call reads at most
// 127 of them, 65024 bytes, since 128 would need 65536.
krxStatus krxReadDeviceSectorsAddr(std::uint16_t c, std::uint32_t w, std::uint32_t d, std::uint8_t* b,
                                   std::uint16_t n) {
    return onDevice(c, w, 0x20000027, d, b, n, true);
}
// Addresses the log buffer object instead of a device, so only the controller number is needed;
// krxCmd_0x2000002F uses the same object.
krxStatus krxClearLogBuffer(std::uint16_t c) { return none(c, 0x2000002E, krxObjectLogBuffer); }
krxStatus krxCmd_0x2000002F(std::uint16_t c, std::uint8_t* w) { return sent(c, 0x2000002F, krxObjectLogBuffer, w, 4); }
// This command and the next send a fixed 12 bytes from r, with no length argument to shorten them.
krxStatus krxCmd_0x20000030(std::uint16_t c, std::uint32_t o, std::uint8_t* r) { return sent(c, 0x20000030, o, r, 12); }
krxStatus krxCmd_0x20000031(std::uint16_t c, std::uint32_t o, std::uint8_t* r) { return sent(c, 0x20000031, o, r, 12); }
// One byte goes out here, while krxCmd_0x20000036 below brings one byte back.
krxStatus krxCmd_0x20000035(std::uint16_t c, std::uint32_t o, std::uint8_t* b) { return sent(c, 0x20000035, o, b, 1); }
krxStatus krxCmd_0x20000036(std::uint16_t c, std::uint32_t o, std::uint8_t* b) { return back(c, 0x20000036, o, b, 1); }
krxStatus krxGetChannelInfoAddr(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x2000003E, o, r, krxChannelInfoSize);
}
// The length is the caller's, and the answer is returned as raw bytes without being checked or
// unpacked here.
krxStatus krxGetChannelDeviceStatistics(std::uint16_t c, std::uint32_t o, std::uint8_t* b, std::uint16_t n) {
    return back(c, 0x2000004B, o, b, n);
}
krxStatus krxCmd_0x20000050(std::uint16_t c, std::uint32_t o, std::uint8_t* a) { return back(c, 0x20000050, o, a, 4); }
krxStatus krxCmd_0x20000054(std::uint16_t c, std::uint32_t o, std::uint8_t* r, std::uint16_t n) {
    return back(c, 0x20000054, o, r, n);
}
// This and the two commands after it each fill a record of their own size, so a buffer made for
// one must not be handed to another without checking its constant.
krxStatus krxCmd_0x20000080(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x20000080, o, r, krxFibreChannelSize);
}
krxStatus krxCmd_0x20000081(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x20000081, o, r, krxFibreChannelSecondSize);
}
krxStatus krxCmd_0x20000082(std::uint16_t c, std::uint32_t o, std::uint8_t* r) {
    return back(c, 0x20000082, o, r, krxHotPlugChannelSize);
}
