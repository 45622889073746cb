// The device functions, which name a device by (channel index, target
// index), with the conversion of the device information between the
// controller's layouts; and the channel functions, which name a channel by
// its index.
#include <krxlib/krxcache.h>
#include <krxlib/krxdevices.h>
#include <rqdx/le_bytes.h>

#include <cstring>
#include <span>
#include <utility>

#include "command_forms.h"

namespace {

namespace dr = krxDeviceRequestLayout;
namespace dv = rqdx::deviceinfo;
namespace ce = krxChannelEntryLayout;

// Turns a caller's channel and target indexes, or a channel index alone, into the controller's own
// address and runs a command on it. For a device, resolve reads the request and onDevice passes
// controller, reserved word and address to the command, stopping if the address lookup fails.
// Device information takes a longer path, because the parameter version decides how fields move
// between the caller's record and the wire layout. For a channel, onChannel looks the address up
// by index and lends the record the controller's channel number during the call.
struct Device {
    std::uint16_t controller = 0;
    std::uint32_t reserved = 0;
    std::uint32_t address = 0;
};

krxStatus resolve(const std::uint8_t* request, Device& device) {
    device.controller = le::get16(request, dr::kController);
    // A u16 in the request, widened here because the commands take 32 bits.
    device.reserved = le::get16(request, dr::kReserved);
    return krxDeviceAddress(device.controller, le::get16(request, dr::kChannel), le::get16(request, dr::kTarget),
                            &device.address);
}

// The device and the parameter version that picks its record's layout.
krxStatus resolveWithVersion(const std::uint8_t* request, Device& device, std::uint32_t& version) {
    const krxStatus status = resolve(request, device);
    return status == krxSuccess ? krxReadParameterVersion(device.controller, &version) : status;
}

using DeviceCommand = krxStatus (*)(std::uint16_t, std::uint32_t, std::uint32_t);
using DeviceDataCommand = krxStatus (*)(std::uint16_t, std::uint32_t, std::uint32_t, std::uint8_t*);

krxStatus onDevice(const std::uint8_t* request, DeviceCommand command) {
    Device d;
    const krxStatus status = resolve(request, d);
    return status == krxSuccess ? command(d.controller, d.reserved, d.address) : status;
}

// For commands with a data area: the command works directly on the caller's bytes from kData on,
// with no copy between. The signature of the command a wrapper names selects this overload or the
// one above.
krxStatus onDevice(std::uint8_t* request, DeviceDataCommand command) {
    Device d;
    const krxStatus status = resolve(request, d);
    return status == krxSuccess ? command(d.controller, d.reserved, d.address, request + dr::kData) : status;
}


// Only the low byte of the version counts: 262 is 0x0106, so 6 is what gets compared.
bool withoutFlags(std::uint32_t version) { return (version & 0xFF) <= dv::kLastMinorWithoutFlags; }

}  // namespace

krxStatus krxGetDeviceInfo(std::uint8_t* record) {
    Device d;
    std::uint32_t version = 0;
    krxStatus status = resolveWithVersion(record, d, version);
    if (status != krxSuccess) return status;
    std::uint8_t answer[dv::kSize] = {};
    // Tail bytes that the command leaves unwritten read as 0xFF, not as 0 like the rest of the
    // answer.
    std::memset(answer + dv::kTail, 0xFF, dv::kSize - dv::kTail);
    status = krxGetDeviceInfoAddr(d.controller, d.reserved, d.address, answer);
    if (status != krxSuccess) return status;

    const auto moves = dv::olderLayout(version);
    if (!moves.empty()) {
        // What an older layout has no place for keeps the caller's bytes.
        for (const dv::Move& m : moves) std::memcpy(record + m.record, answer + m.wire, m.width);
        return krxSuccess;
    }
    std::memcpy(record, answer, dv::kSize);
    // These versions share the full layout, but the flags word and the bytes from kSecondPath
    // through kPortBOffset are cleared after the copy; the + 1 takes in that last byte.
    if (withoutFlags(version)) {
        le::put32(record, dv::kFlags, 0);
        std::memset(record + dv::kSecondPath, 0, dv::kPortBOffset + 1 - dv::kSecondPath);
    }
    return krxSuccess;
}

krxStatus krxSetDeviceParams(std::uint8_t* request) {
    Device d;
    std::uint32_t version = 0;
    const krxStatus status = resolveWithVersion(request, d, version);
    if (status != krxSuccess) return status;
    const std::uint8_t* record = request + dv::kParamsHead;
    std::uint8_t wire[dv::kSize] = {};
    const auto moves = dv::olderLayout(version);
    if (moves.empty()) std::memcpy(wire, record, dv::kSize);
    // The moves of krxGetDeviceInfo run the other way. With an empty list the loop does nothing
    // and the whole copy above stands; with a list, wire bytes that no move fills stay 0.
    for (const dv::Move& m : moves) std::memcpy(wire + m.wire, record + m.record, m.width);
    return krxSetDeviceParamsAddr(d.controller, d.reserved, d.address, wire);
}

krxStatus krxDeviceCmd_0x20000008(std::uint8_t* r) { return onDevice(r, krxCmd_0x20000008); }
krxStatus krxUnlockDevice(std::uint8_t* r) { return onDevice(r, krxUnlockDeviceAddr); }
krxStatus krxLockDevice(std::uint8_t* r) { return onDevice(r, krxLockDeviceAddr); }
krxStatus krxDeviceCmd_0x20000012(std::uint8_t* r) { return onDevice(r, krxCmd_0x20000012); }
krxStatus krxStartSurfaceCheck(std::uint8_t* r) { return onDevice(r, krxStartSurfaceCheckAddr); }
krxStatus krxGetDeviceErrorCount(std::uint8_t* r) { return onDevice(r, krxGetDeviceErrorCountAddr); }
krxStatus krxDeviceCmd_0x20000017(std::uint8_t* r) { return onDevice(r, krxCmd_0x20000017); }
krxStatus krxStopSurfaceCheck(std::uint8_t* r) { return onDevice(r, krxStopSurfaceCheckAddr); }

krxStatus krxDeviceCmd_0x20000016(std::uint8_t* request, std::uint16_t length) {
    Device d;
    const krxStatus status = resolve(request, d);
    return status == krxSuccess ? krxCmd_0x20000016(d.controller, d.reserved, d.address, request + dr::kData, length)
                                : status;
}

krxStatus krxReadDeviceSectors(std::uint8_t* request, std::size_t capacity) {
    constexpr std::size_t kLength = dr::kData;      // u16
    constexpr std::size_t kBuffer = dr::kData + 2;  // the sector data
    // The length word must lie inside the buffer before it is read, and this test also keeps
    // capacity - kBuffer from wrapping below zero. With 512 bytes left after kBuffer, a length of
    // 512 passes and 513 is refused.
    if (capacity < kBuffer) return krxErrMalformed;
    const std::uint16_t length = le::get16(request, kLength);
    if (length > capacity - kBuffer) return krxErrMalformed;
    Device d;
    const krxStatus status = resolve(request, d);
    return status == krxSuccess ? krxReadDeviceSectorsAddr(d.controller, d.reserved, d.address, request + kBuffer,
                                                           length)
                                : status;
}

krxStatus krxGetDeviceDefects(std::uint8_t* request) {
    constexpr std::size_t kGrown = dr::kData;
    constexpr std::size_t kPrimary = dr::kData + 4;
    Device d;
    krxStatus status = resolve(request, d);
    if (status != krxSuccess) return status;
    const std::pair<std::uint16_t, std::size_t> counters[] = {{krxErrorCountGrown, kGrown},
                                                              {krxErrorCountPrimary, kPrimary}};
    // One query per counter, each with its selector written into a freshly cleared buffer. If the
    // second query fails, the grown count is already in the request.
    for (const auto& [selector, at] : counters) {
        std::uint8_t answer[krxDeviceErrorCountSize] = {};
        le::put16(answer, krxErrorCountSelector, selector);
        status = krxGetDeviceErrorCountAddr(d.controller, d.reserved, d.address, answer);
        if (status != krxSuccess) return status;
        le::put32(request, at, le::get32(answer, krxErrorCountValue));
    }
    return krxSuccess;
}

namespace {

using ChannelCommand = krxStatus (*)(std::uint16_t, std::uint32_t, std::uint8_t*);

// The controller knows the channel by its own number, the caller by its
// index: the record carries the number for the command and the index again
// afterwards.
krxStatus onChannel(std::uint16_t c, std::uint8_t* record, ChannelCommand command) {
    // Kept so that the caller's index can be put back whatever the command's status, leaving the
    // record ready for reuse.
    const std::uint8_t index = record[0];
    std::uint8_t entry[ce::kSize] = {};
    krxGetChannelAddress(c, index, entry);
    record[0] = le::get8(entry, ce::kNumber);
    const krxStatus status = command(c, krxChannelObject(le::get32(entry, ce::kAddress)), record);
    record[0] = index;
    return status;
}

}  // namespace

krxStatus krxGetChannelInfo(std::uint16_t c, std::uint8_t* r) { return onChannel(c, r, krxGetChannelInfoAddr); }
krxStatus krxScanDevice(std::uint16_t c, std::uint8_t* r) { return onChannel(c, r, krxScanDeviceAddr); }
krxStatus krxChannelCmd_0x20000025(std::uint16_t c, std::uint8_t* r) { return onChannel(c, r, krxCmd_0x20000025); }
krxStatus krxCmd_0x20000050(std::uint16_t c, std::uint8_t* r) {
    // The name is overloaded: the cast picks the three-argument command, not this two-argument
    // function.
    return onChannel(c, r, static_cast<ChannelCommand>(krxCmd_0x20000050));
}

krxStatus krxCmd_0x20000054(std::uint16_t c, std::uint8_t* record, std::uint16_t length) {
    // The channel index sits at offset krxIdentifyChannel, so the record must reach at least one
    // byte past it. Unlike in onChannel, the index is not replaced by the channel number before
    // the command runs.
    if (length <= krxIdentifyChannel) return krxErrMalformed;
    std::uint8_t entry[ce::kSize] = {};
    krxGetChannelAddress(c, record[krxIdentifyChannel], entry);
    return krxCmd_0x20000054(c, krxChannelObject(le::get32(entry, ce::kAddress)), record, length);
}
