// Request messages as a management client builds them: byte by byte from
// the protocol's table, without the daemon's own layout constants, so that
// a slip in either shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

inline constexpr std::uint16_t kMagic = 0x564A;
inline constexpr std::size_t kHeader = 56;
inline constexpr std::size_t kRequestHeader = 32;  // the access library's 24-byte header
inline constexpr std::size_t kPayload = 56;

enum Type : std::uint16_t { Login = 0, Logout = 1, Count = 2, Identity = 3, Execute = 6, Probe = 7 };

struct Message {
    std::vector<std::uint8_t> bytes;

    std::uint8_t u8(std::size_t at) const { return bytes.at(at); }
    std::uint16_t u16(std::size_t at) const;
    std::uint32_t u32(std::size_t at) const;
    void set8(std::size_t at, std::uint8_t v) { bytes.at(at) = v; }
    void set16(std::size_t at, std::uint16_t v);
    void set32(std::size_t at, std::uint32_t v);
    void setLength() { set16(0, static_cast<std::uint16_t>(bytes.size())); }

    std::uint16_t status() const { return u16(6); }
    std::uint32_t result() const { return u32(8); }
    std::uint16_t session() const { return u16(14); }  // of a login reply
    std::uint32_t requestValue() const { return u32(kRequestHeader + 4); }
};

// A message of the type with the session id and a payload of n zero bytes.
Message simple(std::uint16_t type, std::uint16_t session, std::size_t payload = 1);

Message login(const std::string& name, const std::string& password);
// Encoding 2: the password travels scrambled with the seed.
Message loginScrambled(const std::string& name, const std::string& password, std::uint16_t seed);

// A controller command (kind 32).
struct Command {
    std::uint32_t opcode = 0x28;
    std::uint32_t object = 0xFFFF;
    std::uint16_t dataLength = 0;
    std::vector<std::uint8_t> data;  // the first data area; dataLength bytes when left empty
    std::uint8_t service = 9;
    std::uint16_t commandClass = 5;
    std::uint8_t controller = 0;
    std::uint8_t accessClass = 1;
    bool nameDataSlot = true;              // 32-bit layout: pointer field 28 names the block's data slot
    std::uint32_t clientPointer = 0x0804A000;  // what the client's own pointers hold
};

// The 32-bit layout: the 64-byte block, then the data area.
Message command32(std::uint16_t session, const Command& command);
// The 64-bit layout: the client's 40-byte block (class at 16, data length
// at 18, opcode at 20, object at 28, its own pointer at 32), then the data.
inline constexpr std::size_t kWideBlockSize = 40;
Message command64(std::uint16_t session, const Command& command);

// A driver request (every kind but 32): its data area is the payload.
Message driverRequest(std::uint16_t session, std::uint16_t kind, std::uint8_t service, std::uint32_t value,
                      std::size_t dataLength, std::uint8_t accessClass = 1, std::uint8_t width = 32);

// The reply's copy of the request's data area (driver requests) or first data area (commands).
std::vector<std::uint8_t> firstArea(const Message& reply, std::size_t blockSize);

}  // namespace wire
