// Builders of the driver requests: every request kind but the controller
// command.
#include <krxlib/krxcontroller.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Builds a request header for each driver service, passes it to krxExecute and brings the result
// into the caller's layout. Small arguments and results can travel in the header's value word;
// larger ones use a data buffer whose direction is given by dataBack. Answers that need reshaping
// land in a local or heap buffer first and are converted only after a zero status. Heap buffers
// belong to the function that allocates them and are freed before it returns.
krxRequestHeader driverRequest(std::uint16_t kind, std::uint8_t service, std::uint32_t value,
                               void* data, std::uint16_t length, bool dataBack) {
    krxRequestHeader header;
    header.kind = kind;
    header.service = service;
    header.value = value;
    header.data = data;
    header.length = length;
    header.dataBack = dataBack ? 1 : 0;
    return header;
}

}  // namespace

krxStatus krxGetDriverVersion(std::uint16_t controller, std::uint16_t* version) {
    // No buffer goes along: the version comes back in the header's value word, of which the low 16
    // bits are kept.
    krxRequestHeader header = driverRequest(krxKindDriverVersion, 0, 0, nullptr, 0, true);
    const krxStatus status = krxExecute(controller, &header);
    *version = static_cast<std::uint16_t>(header.value);
    return status;
}

krxStatus krxGetDriverVersionAny(std::uint16_t* version) { return krxGetDriverVersion(0, version); }

krxStatus krxGetOsInfo(krxOsInfo* info) {
    namespace os = krxOsInfoLayout;
    std::uint8_t record[os::kSize] = {};
    krxRequestHeader header = driverRequest(krxKindOsInfo, 0, 0, record, os::kSize, true);
    const krxStatus status = krxExecute(0, &header);
    if (status != 0) return status;
    info->type = le::get8(record, os::kType);
    info->major = le::get8(record, os::kMajor);
    info->minor = le::get8(record, os::kMinor);
    info->third = le::get16(record, os::kThird);
    // The field is cleared first and at most its size less one is copied, so the name stays
    // zero-terminated even when the driver's text is longer.
    std::memset(info->name, 0, sizeof info->name);
    std::memcpy(info->name, record + os::kName,
                std::min(le::textLength(record, os::kName, os::kNameSize), sizeof info->name - 1));
    return krxSuccess;
}

krxStatus krxGetHostInfo(std::uint8_t* out, std::uint8_t capacity) {
    namespace hi = krxHostInfoLayout;
    // A capacity of 0 is treated as 1, so out needs room for the head and at least one entry in
    // either case.
    const unsigned n = capacity ? capacity : 1;
    const std::size_t size = hi::wireSize(n);
    // Zeroed, so entries the transport never wrote convert as zeros.
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(1, size));
    if (!buffer) return krxErrNoMemory;
    krxRequestHeader header =
        driverRequest(krxKindHostInfo, 0, 0, buffer, static_cast<std::uint16_t>(size), true);
    const krxStatus status = krxExecute(0, &header);
    if (status == 0) {
        std::memcpy(out, buffer, hi::kHead);
        // All n entries are converted, whatever the head says. Bytes 0, 1 and 3 to 6 of a
        // transport entry become bytes 0 to 5 of the caller's entry.
        for (unsigned i = 0; i < n; ++i) {
            const std::uint8_t* from = buffer + hi::kHead + hi::kWireEntry * i;
            std::uint8_t* to = out + hi::kHead + hi::kCallerEntry * i;
            // Byte 2 of each transport entry is dropped.
            to[0] = from[0];
            to[1] = from[1];
            std::memcpy(to + 2, from + 3, 4);
        }
    }
    std::free(buffer);
    return status;
}

krxStatus krxDriverRequest_4(std::uint8_t* flag) {
    std::uint8_t answer = 0;
    krxRequestHeader header = driverRequest(krxKindDriverFlags, 0, 0, &answer, 1, true);
    const krxStatus status = krxExecute(0, &header);
    // Only bit 1 is reported: an answer of 0x02 gives 1, while 0x05 gives 0. On failure the flag
    // is left untouched.
    if (status == 0) *flag = (answer >> 1) & 1;
    return status;
}

krxStatus krxGetDriverVersionText(std::uint16_t controller, std::uint8_t* record24) {
    // The driver writes straight into the caller's record, which must hold 24 bytes.
    krxRequestHeader header = driverRequest(krxKindDriverVersionText, 0, 0, record24, 24, true);
    return krxExecute(controller, &header);
}

krxStatus krxGetControllerBusInfo(std::uint8_t* record) {
    const std::uint16_t controller = le::get16(record, krxBusInfoLayout::kController);
    std::uint8_t answer[krxBusInfoLayout::kAnswerSize] = {};
    krxRequestHeader header = driverRequest(krxKindBusInfo, 0, 0, answer, sizeof answer, true);
    const krxStatus status = krxExecute(controller, &header);
    if (status != 0) return status;
    le::put8(record, 2, le::get8(answer, 2));
    le::put16(record, 3, le::get16(answer, 4));
    le::put16(record, 5, le::get16(answer, 0));
    le::put16(record, 11, le::get16(answer, 10));
    le::put16(record, 13, le::get16(answer, 12));
    le::put16(record, 15, le::get16(answer, 14));

    // The edition source record, when the controller has it, names the bus
    // words better than the driver does.
    auto* source = static_cast<std::uint8_t*>(std::calloc(1, krxEditionSourceSize));
    // The record already holds the driver's words and status is success here, so lack of memory
    // costs only the refinement below.
    if (!source) return status;
    le::put32(source, 0, 1);
    le::put32(source, 12, 716);
    // A refusal is not an error: the driver's own words stay in place and the function still
    // returns the first request's status.
    if (krxCmd_0x84(controller, source) == 0) {
        le::put16(record, 5, static_cast<std::uint16_t>(le::get32(source, 24)));
        const std::uint16_t word = le::get16(source, 28);
        // Swaps the two bytes, so 0x1234 is stored as 0x3412; the cast drops what the left shift
        // pushes above 16 bits.
        le::put16(record, 11, static_cast<std::uint16_t>((word >> 8) | (word << 8)));
    }
    std::free(source);
    return status;
}

krxStatus krxSetDriverHotPlugList(std::uint16_t controller, std::uint8_t code, std::uint16_t count,
                                  const std::uint16_t* identifiers) {
    if (count == 0) return krxSuccess;
    const std::size_t bytes = 2u * count;
    // The header's length is a u16: 32767 identifiers make 65534 bytes and pass, 32768 make 65536
    // and are refused instead of being cut to 0.
    if (bytes > 0xFFFF) return krxErrNotServed;
    auto* list = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (!list) return krxErrNoMemory;
    for (std::uint16_t i = 0; i < count; ++i) le::put16(list, 2u * i, identifiers[i]);
    krxRequestHeader header =
        driverRequest(krxKindHotPlugList, code, 0, list, static_cast<std::uint16_t>(bytes), false);
    const krxStatus status = krxExecute(controller, &header);
    std::free(list);
    return status;
}

krxStatus krxSetDriverHotPlugEntry(std::uint16_t controller, std::uint8_t code, std::uint16_t identifier) {
    // A single identifier fits in the value word, so no list buffer is needed.
    krxRequestHeader header = driverRequest(krxKindHotPlugEntry, code, identifier, nullptr, 0, false);
    return krxExecute(controller, &header);
}

krxStatus krxDriverRequest_19(std::uint16_t controller, std::uint8_t* record8) {
    // The record serves both ways: its first four bytes are the value sent, its last four receive
    // the answer.
    krxRequestHeader header =
        driverRequest(krxKindDriverValue, krxServiceCommand, le::get32(record8, 0), record8 + 4, 4, true);
    return krxExecute(controller, &header);
}

krxStatus krxGetDriverStatistics(std::uint16_t controller, std::uint8_t* record) {
    const std::uint8_t selector = record[0];
    std::uint32_t value = 0;
    if (selector == 1) value = le::get16(record, 4);
    // Selector 2 takes a 24-bit value stored high byte first: bytes 01 02 03 give 0x010203.
    // Selector 1 reads a little-endian u16 at offset 4, and other selectors send 0.
    if (selector == 2) value = (std::uint32_t{record[1]} << 16) + (std::uint32_t{record[2]} << 8) + record[3];
    std::uint8_t answer[16] = {};
    krxRequestHeader header = driverRequest(krxKindDriverStatistics, selector, value, answer, 16, true);
    const krxStatus status = krxExecute(controller, &header);
    // The answer fills bytes 6 to 21, so the record must be at least 22 bytes long; the selector
    // and arguments before it are kept.
    if (status == 0) std::memcpy(record + 6, answer, sizeof answer);
    return status;
}

krxStatus krxDriverRequest_22(std::uint16_t controller, const std::uint8_t* record28) {
    std::uint8_t copy[28];
    // The header takes a non-const pointer, so a copy goes out and the caller's const record is
    // not exposed to writes.
    std::memcpy(copy, record28, sizeof copy);
    krxRequestHeader header = driverRequest(krxKindDriverRecord, 0, 0, copy, sizeof copy, false);
    return krxExecute(controller, &header);
}

krxStatus krxSetChannelScanMode(std::uint16_t controller, std::uint16_t drive, std::uint8_t mode) {
    // The mode takes the low byte and the drive the bits above it: drive 3 with mode 2 gives
    // 0x302.
    krxRequestHeader header = driverRequest(krxKindChannelScanMode, krxServiceCommand,
                                            mode + (std::uint32_t{drive} << 8), nullptr, 0, true);
    return krxExecute(controller, &header);
}

krxStatus krxSetDriverConfigMode(std::uint16_t controller, std::uint8_t mode, std::uint16_t timeout,
                                 std::uint16_t callerValue) {
    // The caller's value fills the upper half and the timeout the lower: 1 and 30 give 0x1001E.
    krxRequestHeader header = driverRequest(krxKindConfigMode, mode,
                                            (std::uint32_t{callerValue} << 16) + timeout, nullptr, 0, false);
    return krxExecute(controller, &header);
}
