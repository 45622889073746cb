// The local request dispatcher: turns one request header into one driver
// call on the device node. Kinds the driver interface lacks are refused.
#include <krxlib/krxdriver.h>
#include <krxlib/krxdriverport.h>
#include <krxlib/krxtransport.h>
#include <krxlib/krxuname.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

using Handler = krxStatus (*)(std::uint16_t controller, krxRequestHeader& header);

// The one way to the driver for all handlers below. The descriptor is the one krxLocalConnect
// opened, and is -1 while there is no connection. A failing call becomes a system status made from
// errno.
krxStatus driverCall(unsigned long request, void* record) {
    if (krxDriverPortCurrent().ioctl(krxLocalDescriptor(), request, record) == -1)
        return krxSystemStatus(errno);
    return krxSuccess;
}

// The data area must hold the whole record the kind writes.
bool dataAreaHolds(const krxRequestHeader& header, std::size_t size) {
    // Handlers call this before they touch header.data, so a null or short area is refused before
    // the driver is asked.
    return header.data != nullptr && header.length >= size;
}

std::uint8_t* dataBytes(krxRequestHeader& header) { return static_cast<std::uint8_t*>(header.data); }

krxStatus driverVersion(std::uint16_t, krxRequestHeader& header) {
    std::uint8_t word[4];
    le::put32(word, 0, header.value);
    const krxStatus status = driverCall(rqdx::kIoctlDriverVersion, word);
    // The word carries the value in and the answer out. It is written back even after a failed
    // call, unlike in event and command.
    header.value = le::get32(word, 0);
    return status;
}

krxStatus osInfo(std::uint16_t, krxRequestHeader& header) {
    namespace os = krxOsInfoLayout;
    if (!dataAreaHolds(header, os::kSize)) return krxErrNotServed;
    std::uint8_t* out = dataBytes(header);
    // Zeroed first, so that the version is an empty string should uname fail; its result is not
    // checked.
    struct utsname host {};
    ::uname(&host);
    const krxUnameVersion version = krxParseUnameVersion(host.version, sizeof host.version);
    // Clears the whole record, so bytes that no field below covers read as 0.
    std::memset(out, 0, os::kSize);
    le::put8(out, os::kType, os::kTypeValue);
    le::put8(out, os::kMajor, version.major);
    le::put8(out, os::kMinor, version.minor);
    le::put16(out, os::kThird, version.third);
    le::putText(out, os::kName, os::kNameSize, os::kNameValue);
    return krxSuccess;
}

// Answered without the driver: the caller gets eight zero bytes and success.
krxStatus hostInfo(std::uint16_t, krxRequestHeader& header) {
    constexpr std::size_t kHead = 8;
    if (!dataAreaHolds(header, kHead)) return krxErrNotServed;
    std::memset(header.data, 0, kHead);
    return krxSuccess;
}

krxStatus busInfo(std::uint16_t controller, krxRequestHeader& header) {
    namespace bus = rqdx::businfo;
    constexpr std::size_t kAnswer = 16;
    if (!dataAreaHolds(header, kAnswer)) return krxErrNotServed;
    std::uint8_t record[bus::kSize] = {};
    // The record states its own size and controller to the driver; the rest goes in as 0.
    le::put16(record, bus::kRecordSize, bus::kSize);
    le::put16(record, bus::kController, controller);
    const krxStatus status = driverCall(rqdx::kIoctlBusInfo, record);
    // A failed call returns before the caller's data area is written.
    if (status != 0) return status;
    std::uint8_t* out = dataBytes(header);
    // The answer orders the words differently from the record: 8 goes to 0, 4 to 2, and 6 to 4,
    // where it is widened to 32 bits. The words at 10, 12 and 14 keep their places.
    le::put16(out, 0, le::get16(record, 8));
    le::put16(out, 2, le::get16(record, 4));
    le::put32(out, 4, le::get16(record, 6));
    le::put8(out, 8, 0);
    le::put8(out, 9, 0);
    le::put16(out, 10, le::get16(record, 10));
    le::put16(out, 12, le::get16(record, 12));
    le::put16(out, 14, le::get16(record, 14));
    return krxSuccess;
}

krxStatus hotPlugList(std::uint16_t controller, krxRequestHeader& header) {
    namespace hp = rqdx::hotplug;
    // The driver block has room for 36 identifiers; an odd length is no list.
    if (header.length % 2 != 0 || header.length > 2 * hp::kMaxIdentifiers) return krxErrNotServed;
    // An empty list is valid and needs no data pointer.
    if (header.length > 0 && !header.data) return krxErrNotServed;
    // The nothrow form lets a lack of memory come back as a status, and the trailing parentheses
    // zero the block, so unused identifier places stay 0.
    auto* block = new (std::nothrow) std::uint8_t[hp::kListSize]();
    if (!block) return krxErrTransportMemory;
    le::put16(block, hp::kController, controller);
    le::put8(block, hp::kService, header.service);
    // Two bytes make one identifier, so a length of 6 gives a count of 3. The limit above keeps
    // the count within a byte.
    le::put8(block, hp::kCount, static_cast<std::uint8_t>(header.length / 2));
    if (header.length) std::memcpy(block + hp::kIdentifiers, header.data, header.length);
    const krxStatus status = driverCall(hp::kListRequest, block);
    delete[] block;
    return status;
}

// Like hotPlugList, but for a single entry: the low byte of header.value goes in the count field
// and header.data is not used. Nothing from the block is copied back.
krxStatus hotPlugEntry(std::uint16_t controller, krxRequestHeader& header) {
    namespace hp = rqdx::hotplug;
    auto* block = new (std::nothrow) std::uint8_t[hp::kEntrySize]();
    if (!block) return krxErrTransportMemory;
    le::put16(block, hp::kController, controller);
    le::put8(block, hp::kService, header.service);
    le::put8(block, hp::kCount, static_cast<std::uint8_t>(header.value));
    const krxStatus status = driverCall(hp::kEntryRequest, block);
    delete[] block;
    return status;
}

krxStatus driverValue(std::uint16_t controller, krxRequestHeader& header) {
    namespace v = rqdx::value;
    if (!dataAreaHolds(header, v::kAnswerSize)) return krxErrNotServed;
    std::uint8_t record[v::kSize] = {};
    // This record has only one byte for the controller, so just the low eight bits of the number
    // reach the driver.
    le::put8(record, v::kController, static_cast<std::uint8_t>(controller));
    le::put8(record, v::kValue, static_cast<std::uint8_t>(header.value));
    const krxStatus status = driverCall(rqdx::kIoctlDriverValue, record);
    // Copied only on success, so a failure leaves the caller's data as it was.
    if (status == 0) std::memcpy(header.data, record + v::kAnswer, v::kAnswerSize);
    return status;
}

krxStatus event(std::uint16_t, krxRequestHeader& header) {
    namespace ev = rqdx::event;
    if (!dataAreaHolds(header, ev::kRecordSize)) return krxErrNotServed;
    std::uint8_t record[ev::kSize] = {};
    le::put32(record, ev::kCode, header.service);
    le::put32(record, ev::kValue, header.value);
    // The caller's record goes in along with code and value, so the driver sees what the caller
    // passed.
    std::memcpy(record + ev::kRecord, header.data, ev::kRecordSize);
    const krxStatus status = driverCall(rqdx::kIoctlEvent, record);
    if (status != 0) return status;
    header.value = le::get32(record, ev::kValue);
    std::uint8_t* out = dataBytes(header);
    std::memcpy(out, record + ev::kRecord, ev::kRecordSize);
    // The driver reports ages; callers receive times.
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t first = le::get32(out, ev::kFirstStamp);
    // A first stamp of 0 is kept as 0 and not turned into the present time; the second stamp is
    // then left alone too.
    if (first != 0) {
        // At time 1000000 an age of 60 becomes 999940.
        le::put32(out, ev::kFirstStamp, now - first);
        const std::uint32_t second = le::get32(out, ev::kSecondStamp);
        if (second != 0) le::put32(out, ev::kSecondStamp, now - second);
    }
    return krxSuccess;
}

// The service byte holds two things: the low seven bits are the mode, the top bit picks the phase.
// Service 0x82 gives mode 2 with phase 0, and 0x02 gives mode 2 with phase 1. Mode 0 succeeds
// without a driver call.
krxStatus configMode(std::uint16_t controller, krxRequestHeader& header) {
    namespace cm = rqdx::configmode;
    const std::uint8_t mode = header.service & 0x7F;
    if (mode == 0) return krxSuccess;
    std::uint8_t record[cm::kSize] = {};
    le::put16(record, cm::kController, controller);
    le::put8(record, cm::kMode, mode);
    le::put8(record, cm::kPhase, (header.service & 0x80) ? 0 : 1);
    // The value is split as well: 0x0005001E gives a timeout of 30 and a caller value of 5.
    le::put16(record, cm::kTimeout, static_cast<std::uint16_t>(header.value));
    le::put16(record, cm::kCallerValue, static_cast<std::uint16_t>(header.value >> 16));
    return driverCall(rqdx::kIoctlConfigMode, record);
}

krxStatus command(std::uint16_t controller, krxRequestHeader& header) {
    namespace c = rqdx::cmd;
    constexpr std::size_t kBlockPrefix = 24;  // what of the block the driver sees
    std::uint8_t record[c::kSize] = {};
    // Must come before the cast below, which reads the block straight from the caller's data.
    if (header.length < kBlockPrefix || !header.data) return krxErrNotServed;
    const auto& block = *static_cast<const krxCommandBlock*>(header.data);
    le::put16(record, c::kController, controller);
    le::put16(record, c::kService, header.service);
    le::put32(record, c::kReserved0, block.reserved0);
    le::put32(record, c::kReserved1, block.reserved4);
    le::put16(record, c::kClass, block.commandClass);
    le::put16(record, c::kDataLength, block.dataLength);
    le::put32(record, c::kOpcode, block.opcode);
    le::put32(record, c::kObject, block.object);
    // The data itself is not copied; the driver gets its address, stored as 64 bits whatever the
    // pointer size. The caller's buffer must stay valid during the call.
    le::put64(record, c::kDataPointer, reinterpret_cast<std::uintptr_t>(block.data));
    // Other services and classes are refused here, before anything reaches the driver.
    if (header.service != krxServiceCommand || block.commandClass != krxClassCommand) return krxErrNotServed;
    const krxStatus status = driverCall(rqdx::kIoctlCommand, record);
    if (status != 0) return status;
    // Set before the controller's status is judged, so the caller has this word even when the
    // controller reports an error.
    header.value = le::get32(record, c::kInfo);
    const std::uint16_t controllerStatus = le::get16(record, c::kStatus);
    // Failures come at two levels: a failed driver call has already returned a system status,
    // while a command the controller turned down gets a controller status here.
    return controllerStatus == c::kStatusSuccess ? krxSuccess : krxControllerStatus(controllerStatus);
}

// A new kind needs a handler and a case here; a null result makes krxLocalExecute refuse the
// request.
Handler handlerFor(std::uint16_t kind) {
    switch (kind) {
        case krxKindDriverVersion: return driverVersion;
        case krxKindOsInfo: return osInfo;
        case krxKindHostInfo: return hostInfo;
        case krxKindBusInfo: return busInfo;
        case krxKindHotPlugList: return hotPlugList;
        case krxKindHotPlugEntry: return hotPlugEntry;
        case krxKindDriverValue: return driverValue;
        case krxKindEvent: return event;
        case krxKindConfigMode: return configMode;
        case krxKindCommand: return command;
        default: return nullptr;  // kinds the local driver interface lacks
    }
}

}  // namespace

krxStatus krxLocalExecute(int handle, std::uint16_t controller, krxRequestHeader* header) {
    // 0 is the only handle krxLocalConnect gives out.
    if (handle != 0) return krxErrBadHandle;
    if (!header) return krxErrNotServed;
    const Handler handler = handlerFor(header->kind);
    return handler ? handler(controller, *header) : krxErrNotServed;
}
