// Execute requests: a client's message becomes one native request whose
// data pointers the daemon sets itself, inside the received message, and
// the read-only user's list of requests that only read.
//
// The client's request header and command block stay in the message as
// the client sent them; the daemon never writes an address of its own into
// the message, so a reply carries back the client's own pointer values.
#include "server_protocol.h"

#include <krxlib/krxevent.h>
#include <rqdx/le_bytes.h>

#include <cstring>
#include <iterator>

namespace {

namespace m = message;

// The 64-byte command block of the 32-bit layout.
namespace block32 {
constexpr std::size_t kData = krxBlockWireData;  // u32 pointer of a controller command
// The device pass-through (service 3) keeps its data elsewhere.
constexpr std::size_t kPassData = 24;           // u32 pointer
constexpr std::size_t kPassDataLength = 28;     // u32
constexpr std::size_t kPassCdbLength = 32;      // u32
constexpr std::size_t kPassCdb = 36;            // 12 bytes
constexpr std::size_t kPassCdbSize = 12;
constexpr std::size_t kPassAddress = 48;        // channel, target, lun and one more byte
constexpr std::size_t kPassAddressSize = 4;
constexpr std::size_t kPassSenseLength = 52;    // u32
constexpr std::size_t kPassSense = 56;          // u32 pointer
constexpr std::size_t kPassLast = 60;           // u32
}  // namespace block32

// The smallest data area each driver request writes or reads; a request
// with less is not what it claims to be. (A controller command's block has
// the size its layout gives.)
struct KindMinimum {
    std::uint16_t kind;
    std::uint16_t bytes;
};
constexpr KindMinimum kKindMinimum[] = {
    {krxKindOsInfo, 69},           {krxKindHostInfo, 8},      {krxKindDriverFlags, 1},
    {krxKindDriverVersionText, 24}, {krxKindBusInfo, 16},     {krxKindDriverValue, 4},
    {krxKindDriverStatistics, 16}, {krxKindEvent, 294},       {krxKindDriverRecord, 28},
};

std::size_t minimumFor(std::uint16_t kind) {
    for (const KindMinimum& entry : kKindMinimum)
        if (entry.kind == kind) return entry.bytes;
    return 0;
}

// How a command block is laid out, from its class and the header's service.
enum class BlockForm { Command, PassThrough, ClassOnly };

BlockForm formOf(std::uint16_t commandClass, std::uint8_t service) {
    if (commandClass == krxClassCommand || service == krxServiceCommand) return BlockForm::Command;
    if (service == krxServicePassThrough) return BlockForm::PassThrough;
    return BlockForm::ClassOnly;
}

// The parts of an execute message, every one inside the message.
struct Areas {
    std::uint8_t* message;
    std::size_t length;       // the whole message
    std::size_t requestData;  // the header's data area: the payload, header-length bytes
    std::size_t requestLength;
    std::size_t first;        // the first data area
    std::size_t firstLength;
    std::size_t second;       // the second: the rest of the message
    std::size_t secondLength;

    std::uint8_t* firstArea() const { return firstLength ? message + first : nullptr; }
};

std::uint8_t* extraAt(krxCommandBlock& block, std::size_t wireOffset) {
    return block.extra + (wireOffset - krxBlockWireExtra);
}

// A controller command's data length must fit the area its pointer names.
bool dataFits(const krxCommandBlock& block, std::size_t areaLength) {
    if (block.commandClass != krxClassCommand) return true;  // the field holds no length then
    return block.dataLength <= (block.data ? areaLength : 0);
}

// The pass-through block's own lengths against the two areas; its pointer
// slots stay 0, since no transport of this host reads them.
bool finishPassThrough(krxCommandBlock& block, std::size_t dataArea, std::size_t senseArea) {
    block.data = nullptr;
    le::put32(extraAt(block, block32::kPassData), 0, 0);
    le::put32(extraAt(block, block32::kPassSense), 0, 0);
    return le::get32(extraAt(block, block32::kPassDataLength), 0) <= dataArea &&
           le::get32(extraAt(block, block32::kPassSenseLength), 0) <= senseArea;
}

// The 32-bit layout: the block lies in the payload as the client built it,
// and the two pointer fields may name only its data slot and sense slot.
bool decodeNativeBlock(const Areas& a, std::uint8_t service, krxCommandBlock& block) {
    if (a.requestLength != krxBlockWireSize) return false;
    std::uint32_t clientPointer = 0;
    krxDecodeBlock(a.message + a.requestData, block, clientPointer);
    const BlockForm form = formOf(block.commandClass, service);
    const std::size_t dataSlot =
        a.requestData + (form == BlockForm::PassThrough ? block32::kPassData : block32::kData);
    const std::size_t senseSlot = a.requestData + block32::kPassSense;
    const std::size_t firstField = le::get16(a.message, m::kFirstPointer);
    const std::size_t secondField = le::get16(a.message, m::kSecondPointer);
    if (firstField != 0 && firstField != dataSlot) return false;
    if (secondField != 0 && !(form == BlockForm::PassThrough && secondField == senseSlot)) return false;
    switch (form) {
        case BlockForm::Command:
            block.data = firstField ? a.firstArea() : nullptr;
            return dataFits(block, a.firstLength);
        case BlockForm::PassThrough:
            return finishPassThrough(block, firstField ? a.firstLength : 0, secondField ? a.secondLength : 0);
        case BlockForm::ClassOnly:
            block.data = nullptr;
            return true;
    }
    return false;
}

// Another pointer width: the client's block has fields of its own widths,
// read at the places the width gives, every read inside the header's data area.
bool repackBlock(const Areas& a, std::size_t width, std::uint8_t service, krxCommandBlock& block) {
    const std::size_t w = width / 8;
    const std::uint8_t* s = a.message + a.requestData;
    auto inside = [&](std::size_t offset, std::size_t size) { return offset + size <= a.requestLength; };
    block = krxCommandBlock{};
    if (!inside(2 * w, 2)) return false;
    block.commandClass = le::get16(s, 2 * w);
    switch (formOf(block.commandClass, service)) {
        case BlockForm::Command:
            if (!inside(3 * w + 4, 4)) return false;
            block.dataLength = le::get16(s, 2 * w + 2);
            block.opcode = le::get32(s, 2 * w + 4);
            block.object = le::get32(s, 3 * w + 4);
            block.data = a.firstArea();
            return dataFits(block, a.firstLength);
        case BlockForm::PassThrough:
            if (!inside(8 * w + 20, 4)) return false;
            // The word the client keeps at offset 20 has no place of its own
            // in the native block, whose slot there is the data pointer.
            block.opcode = le::get32(s, 2 * w + 4);
            block.object = le::get32(s, 3 * w + 4);
            le::put32(extraAt(block, block32::kPassDataLength), 0, le::get32(s, 6 * w + 4));
            le::put32(extraAt(block, block32::kPassCdbLength), 0, le::get32(s, 7 * w + 4));
            std::memcpy(extraAt(block, block32::kPassCdb), s + 8 * w + 4, block32::kPassCdbSize);
            std::memcpy(extraAt(block, block32::kPassAddress), s + 8 * w + 16, block32::kPassAddressSize);
            le::put32(extraAt(block, block32::kPassSenseLength), 0, le::get32(s, 8 * w + 20));
            le::put32(extraAt(block, block32::kPassLast), 0, 0);
            return finishPassThrough(block, a.firstLength, a.secondLength);
        case BlockForm::ClassOnly:
            return true;
    }
    return false;
}

// ---- the read-only allow-list ---------------------------------------------

// Driver requests that only read. Kind 21 reads only when it walks the log:
// the poll code moves the place shared with the daemon's own event poll,
// and the clear code empties the log.
constexpr std::uint16_t kReadingKinds[] = {
    krxKindDriverVersion, krxKindOsInfo,  krxKindHostInfo,   krxKindDriverFlags,
    krxKindDriverVersionText, krxKindBusInfo, krxKindDriverValue, krxKindDriverStatistics,
};

// A controller command that only reads, when its argument (if it names
// one) holds a value in [low, high] at the offset in the command's data.
enum class Argument : std::uint8_t { None, Byte, Word16, Word32 };

struct ReadingCommand {
    std::uint32_t opcode;
    Argument argument;
    std::uint8_t offset;
    std::uint32_t low, high;
};

constexpr ReadingCommand kReadingCommands[] = {
    // controller information, settings and statistics
    {0x15, Argument::None, 0, 0, 0},
    {0x16, Argument::None, 0, 0, 0},
    {0x28, Argument::None, 0, 0, 0},
    {0x29, Argument::None, 0, 0, 0},
    {0x2A, Argument::None, 0, 0, 0},
    {0x4E, Argument::Byte, 0, 1, 2},  // selector 1 or 2
    {0x5F, Argument::None, 0, 0, 0},
    {0x6E, Argument::Byte, 8, 0, 0},  // the mode record without its write flag
    {0x7F, Argument::None, 0, 0, 0},
    {0x84, Argument::None, 0, 0, 0},
    {0x85, Argument::None, 0, 0, 0},
    {0x30, Argument::None, 0, 0, 0},
    {0x3D, Argument::None, 0, 0, 0},
    {0x3E, Argument::None, 0, 0, 0},
    {0x3F, Argument::None, 0, 0, 0},
    // cache
    {0x04, Argument::None, 0, 0, 0},
    {0x31, Argument::None, 0, 0, 0},
    {0x34, Argument::None, 0, 0, 0},
    // logical drives
    {0x01, Argument::None, 0, 0, 0},
    {0x02, Argument::None, 0, 0, 0},
    {0x07, Argument::None, 0, 0, 0},
    {0x1E, Argument::None, 0, 0, 0},
    {0x63, Argument::Word32, 0, 0xFFFFFFFF, 0xFFFFFFFF},  // the query form; 1 and 0 switch
    {0x6F, Argument::None, 0, 0, 0},
    {0x80000005, Argument::None, 0, 0, 0},
    // hot plug and fault bus: the state, never the steps
    {0x23, Argument::None, 0, 0, 0},
    {0x75, Argument::None, 0, 0, 0},
    {0x50, Argument::None, 0, 0, 0},
    // array drives
    {0x1000000F, Argument::None, 0, 0, 0},
    {0x10000034, Argument::None, 0, 0, 0},
    {0x10000012, Argument::None, 0, 0, 0},
    {0x10000032, Argument::None, 0, 0, 0},
    {0x10000009, Argument::None, 0, 0, 0},
    {0x1000001A, Argument::None, 0, 0, 0},
    {0x1000001B, Argument::None, 0, 0, 0},
    {0x10000033, Argument::None, 0, 0, 0},
    {0x1000001C, Argument::Byte, 0, 3, 3},  // parity verification: the query, not start or stop
    {0x1000002B, Argument::Byte, 0, 3, 3},  // migration progress: the query
    {0x1000000A, Argument::Word32, 0, 0xFFFFFFFF, 0xFFFFFFFF},  // pool access: the query
    {0x1000002C, Argument::None, 0, 0, 0},
    {0x10000037, Argument::None, 0, 0, 0},
    // host drives
    {0x10010001, Argument::None, 0, 0, 0},
    {0x10010008, Argument::None, 0, 0, 0},
    {0x10010002, Argument::None, 0, 0, 0},
    {0x10010009, Argument::None, 0, 0, 0},
    {0x10010005, Argument::None, 0, 0, 0},
    {0x10010006, Argument::None, 0, 0, 0},
    {0x10010007, Argument::None, 0, 0, 0},
    // channels and devices
    {0x5D, Argument::None, 0, 0, 0},
    {0x20000000, Argument::None, 0, 0, 0},
    {0x20000005, Argument::None, 0, 0, 0},
    {0x20000006, Argument::None, 0, 0, 0},
    {0x20000015, Argument::Word16, 0, 8, 8},  // error counters by selector
    {0x20000015, Argument::Word16, 0, 16, 16},
    {0x20000025, Argument::None, 0, 0, 0},
    {0x2000003E, Argument::None, 0, 0, 0},
    {0x2000004B, Argument::None, 0, 0, 0},
    {0x20000061, Argument::None, 0, 0, 0},
    {0x20000080, Argument::None, 0, 0, 0},
    {0x20000081, Argument::None, 0, 0, 0},
    {0x20000082, Argument::None, 0, 0, 0},
    // enclosures
    {0x20000, Argument::None, 0, 0, 0},
    {0x20001, Argument::None, 0, 0, 0},
    {0x20002, Argument::Byte, 8, 0, 6},  // pages 0 to 6 read; 16 and 17 set
    {0x20011, Argument::None, 0, 0, 0},
    {0x20021, Argument::None, 0, 0, 0},
    {0x20022, Argument::None, 0, 0, 0},
    {0x20023, Argument::None, 0, 0, 0},
    {0x20028, Argument::None, 0, 0, 0},
};

std::size_t argumentSize(Argument argument) {
    switch (argument) {
        case Argument::None: return 0;
        case Argument::Byte: return 1;
        case Argument::Word16: return 2;
        case Argument::Word32: return 4;
    }
    return 0;
}

bool argumentReads(const ReadingCommand& entry, const krxCommandBlock& block) {
    if (entry.argument == Argument::None) return true;
    const std::size_t size = argumentSize(entry.argument);
    if (!block.data || entry.offset + size > block.dataLength) return false;
    std::uint32_t value = 0;
    switch (entry.argument) {
        case Argument::Byte: value = le::get8(block.data, entry.offset); break;
        case Argument::Word16: value = le::get16(block.data, entry.offset); break;
        case Argument::Word32: value = le::get32(block.data, entry.offset); break;
        case Argument::None: break;
    }
    return value >= entry.low && value <= entry.high;
}

bool commandOnlyReads(const server_request& request) {
    const krxCommandBlock& block = request.block;
    if (request.header.service != krxServiceCommand || block.commandClass != krxClassCommand) return false;
    for (const ReadingCommand& entry : kReadingCommands)
        if (entry.opcode == block.opcode && argumentReads(entry, block)) return true;
    return false;
}

}  // namespace

int server_decode_request(std::uint8_t* bytes, std::size_t length, server_request* request) {
    if (!bytes || !request || length < m::kMinSize || length > m::kMaxSize) return -1;
    if (le::get16(bytes, m::kTotalLength) != length) return -1;
    std::uint32_t clientPointer = 0;
    krxDecodeHeader(bytes + m::kRequest, request->header, clientPointer);
    request->block = krxCommandBlock{};
    request->controller = le::get8(bytes, m::kController);
    request->accessClass = le::get8(bytes, m::kAccessClass);
    krxRequestHeader& header = request->header;

    Areas a{};
    a.message = bytes;
    a.length = length;
    a.requestData = m::kPayload;
    a.requestLength = header.length;
    if (a.requestData + a.requestLength > length) return -1;
    a.first = a.requestData + a.requestLength;
    a.firstLength = le::get16(bytes, m::kFirstAreaLength);
    if (a.first + a.firstLength > length) return -1;
    a.second = a.first + a.firstLength;
    a.secondLength = length - a.second;
    if (a.requestLength < minimumFor(header.kind)) return -1;

    const std::size_t width = le::get8(bytes, m::kPointerWidth);
    if (width != m::kPointerWidthNative && width != m::kPointerWidthWide) return -1;
    if (header.kind != krxKindCommand) {
        // Without a command block there is no slot a pointer field could name.
        if (width == m::kPointerWidthNative &&
            (le::get16(bytes, m::kFirstPointer) != 0 || le::get16(bytes, m::kSecondPointer) != 0))
            return -1;
        header.data = a.requestLength ? bytes + a.requestData : nullptr;
        return 0;
    }
    const bool decoded = width == m::kPointerWidthNative ? decodeNativeBlock(a, header.service, request->block)
                                                         : repackBlock(a, width, header.service, request->block);
    if (!decoded) return -1;
    header.data = &request->block;
    header.length = krxBlockWireSize;
    return 0;
}

bool server_request_only_reads(const server_request& request) {
    const std::uint16_t kind = request.header.kind;
    if (kind == krxKindCommand) return commandOnlyReads(request);
    if (kind == krxKindEvent) return request.header.service == krxEventCodeWalk;
    for (std::uint16_t reading : kReadingKinds)
        if (reading == kind) return true;
    return false;
}
