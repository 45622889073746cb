/*
 * Builds requests as byte vectors and reads fields back out of replies, with numbers stored low
 * byte first at fixed offsets. Every builder gets its zeroed frame from simple, which needs the
 * final payload size up front because it writes the length field at once. The builders then fill
 * in only the fields that differ from zero or that their callers control. Commands carry a block
 * followed by a data area, while a driver request carries its data area alone.
 */
#include "wire_messages.h"

#include "ranmar.h"
#include "validate.h"

#include <algorithm>

namespace wire {

std::uint16_t Message::u16(std::size_t at) const {
    // The bytes 4A 56 read as 0x564A. The checked at() throws std::out_of_range on a message that
    // is too short, so a test fails instead of reading past the end.
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

std::uint32_t Message::u32(std::size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) | (static_cast<std::uint32_t>(u16(at + 2)) << 16);
}

void Message::set16(std::size_t at, std::uint16_t v) {
    bytes.at(at) = static_cast<std::uint8_t>(v);
    bytes.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void Message::set32(std::size_t at, std::uint32_t v) {
    set16(at, static_cast<std::uint16_t>(v));
    set16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

// One payload byte gives a message of 57 bytes. The length field has 16 bits, so header and
// payload together must stay below 65536.
Message simple(std::uint16_t type, std::uint16_t session, std::size_t payload) {
    Message m;
    m.bytes.assign(kHeader + payload, 0);
    m.setLength();
    m.set16(2, kMagic);
    m.set16(4, type);
    m.set16(12, session);
    return m;
}

namespace {

// Name and password follow each other without a separator, and the two length bytes tell them
// apart: "bob" with "builder" puts the password at 56 + 3 = 59. Each length has one byte, so
// neither text may exceed 255 bytes.
Message loginWith(const std::string& name, const std::vector<std::uint8_t>& password, std::uint8_t encoding,
                  std::uint16_t seed) {
    // Every message carries at least one payload byte.
    Message m = simple(Login, 0, std::max<std::size_t>(1, name.size() + password.size()));
    m.set16(14, seed);
    m.set8(16, static_cast<std::uint8_t>(name.size()));
    m.set8(17, static_cast<std::uint8_t>(password.size()));
    m.set8(18, encoding);
    std::copy(name.begin(), name.end(), m.bytes.begin() + kPayload);
    std::copy(password.begin(), password.end(), m.bytes.begin() + kPayload + name.size());
    return m;
}

// Offsets count from the request header at 32, which places the value at 36, the length at 44 and
// the data field at 48. Bytes not written here stay zero from simple.
void fillRequestHeader(Message& m, std::uint16_t kind, std::uint8_t service, std::uint32_t value,
                       std::uint16_t length, std::uint32_t dataField) {
    m.set16(kRequestHeader + 0, kind);
    m.set8(kRequestHeader + 2, 1);
    m.set8(kRequestHeader + 3, service);
    m.set32(kRequestHeader + 4, value);
    m.set16(kRequestHeader + 12, length);
    m.set32(kRequestHeader + 16, dataField);
}

// Explicit data wins over dataLength. The block still carries dataLength as given, so a test can
// make the block and the real area disagree.
std::vector<std::uint8_t> areaOf(const Command& command) {
    if (!command.data.empty()) return command.data;
    return std::vector<std::uint8_t>(command.dataLength, 0);
}

}  // namespace

Message login(const std::string& name, const std::string& password) {
    return loginWith(name, std::vector<std::uint8_t>(password.begin(), password.end()), 0, 0);
}

Message loginScrambled(const std::string& name, const std::string& password, std::uint16_t seed) {
    std::vector<std::uint8_t> scrambled(password.begin(), password.end());
    ranmar_state generator;
    // A seed the generator refuses leaves the password as it is; the daemon refuses it too.
    if (ranmar_init(&generator, 0, static_cast<std::uint16_t>(seed ^ kScrambleSeedMask)) != 0)
        return loginWith(name, scrambled, 2, seed);
    // The generator advances once per byte, so the order matters. XOR is its own inverse: the same
    // seed and sequence turn the scrambled bytes back into the password.
    for (std::uint8_t& byte : scrambled)
        byte ^= static_cast<std::uint8_t>(static_cast<long>(ranmar_next(&generator) * kScrambleScale) & 0xFF);
    return loginWith(name, scrambled, 2, seed);
}

namespace {

// An execute message with the command's request header, its block of the
// layout's size left to the caller, and the data area behind the block.
Message executeFrame(std::uint16_t session, const Command& command, std::uint8_t width, std::size_t block) {
    const std::vector<std::uint8_t> area = areaOf(command);
    Message m = simple(Execute, session, block + area.size());
    m.set8(14, command.controller);
    m.set8(15, command.accessClass);
    m.set8(24, width);
    m.set16(26, static_cast<std::uint16_t>(area.size()));
    // The length in the request header covers the block alone; the size of the data area goes into
    // the message header at 26.
    fillRequestHeader(m, 32, command.service, 0, static_cast<std::uint16_t>(block), command.clientPointer);
    std::copy(area.begin(), area.end(), m.bytes.begin() + static_cast<std::ptrdiff_t>(kPayload + block));
    return m;
}

}  // namespace

Message command32(std::uint16_t session, const Command& command) {
    constexpr std::size_t kBlock = 64;
    Message m = executeFrame(session, command, 32, kBlock);
    // The value is 56 + 20 = 76, the offset within the message of the pointer stored at kPayload +
    // 20 below. Without it the field stays zero.
    if (command.nameDataSlot) m.set16(28, kPayload + 20);
    m.set16(kPayload + 8, command.commandClass);
    m.set16(kPayload + 10, command.dataLength);
    m.set32(kPayload + 12, command.opcode);
    m.set32(kPayload + 16, command.object);
    // The pointer is one from the client's address space, just behind its block: 0x0804A000 + 64 =
    // 0x0804A040.
    m.set32(kPayload + 20, command.clientPointer + kBlock);
    return m;
}

Message command64(std::uint16_t session, const Command& command) {
    Message m = executeFrame(session, command, 64, kWideBlockSize);
    m.set16(kPayload + 16, command.commandClass);
    m.set16(kPayload + 18, command.dataLength);
    m.set32(kPayload + 20, command.opcode);
    m.set32(kPayload + 28, command.object);
    m.set32(kPayload + 32, command.clientPointer + kWideBlockSize);
    m.set32(kPayload + 36, 0x7FFF);  // the high half of the client's 64-bit pointer
    return m;
}

Message driverRequest(std::uint16_t session, std::uint16_t kind, std::uint8_t service, std::uint32_t value,
                      std::size_t dataLength, std::uint8_t accessClass, std::uint8_t width) {
    // With no data the message still carries one payload byte, while the request header states a
    // length of 0.
    Message m = simple(Execute, session, dataLength ? dataLength : 1);
    m.set8(15, accessClass);
    m.set8(24, width);
    fillRequestHeader(m, kind, service, value, static_cast<std::uint16_t>(dataLength), 0x0804B000);
    return m;
}

// A blockSize of 0 stands for a driver request, whose area starts at 56 and has its length in the
// request header. With a block of 64 the area starts at 120 and its length is at 26. The iterators
// are unchecked, so the reply must really hold that many bytes.
std::vector<std::uint8_t> firstArea(const Message& reply, std::size_t blockSize) {
    const std::size_t from = kPayload + blockSize;
    const std::size_t length = blockSize ? reply.u16(26) : reply.u16(kRequestHeader + 12);
    return std::vector<std::uint8_t>(reply.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                     reply.bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

}  // namespace wire
