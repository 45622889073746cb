// The three shapes of a controller command as the builders state them: no
// data, data sent, data back. Each builder is one line over these, naming
// its opcode, object, buffer and length; everything else is the shared core.
#pragma once

#include <krxlib/krxcommand.h>
#include <rqdx/le_bytes.h>

#include <cstddef>
#include <cstdint>

namespace krxform {

inline constexpr std::uint32_t W = krxObjectController;

// reserved: the block's first word, for the builders that take it.
inline krxStatus send(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* data,
                      std::uint16_t length, bool dataBack, std::uint32_t reserved = 0) {
    krxCommand command;
    command.opcode = opcode;
    command.object = object;
    command.data = data;
    command.length = length;
    command.dataBack = dataBack;
    command.reserved0 = reserved;
    return krxSendCommand(controller, command);
}

inline krxStatus none(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object) {
    return send(controller, opcode, object, nullptr, 0, false);
}
inline krxStatus sent(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* data,
                      std::uint16_t length) {
    return send(controller, opcode, object, data, length, false);
}
inline krxStatus back(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* data,
                      std::uint16_t length) {
    return send(controller, opcode, object, data, length, true);
}

// A 4-byte word of the builder's own, sent.
inline krxStatus sentWord(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, std::uint32_t value) {
    std::uint8_t word[4];
    le::put32(word, 0, value);
    return send(controller, opcode, object, word, sizeof word, false);
}

// For records that carry their own length: the length when it fits both the
// caller's buffer and the command's 16-bit length field, else 0.
inline std::uint16_t fittingLength(std::size_t wanted, std::size_t capacity) {
    return wanted <= capacity && wanted <= 0xFFFF ? static_cast<std::uint16_t>(wanted) : 0;
}

// A record that says its own length: wanted bytes go when they fit, else
// nothing is sent and the record is refused.
inline krxStatus sized(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* record,
                       std::size_t wanted, std::size_t capacity, bool dataBack) {
    const std::uint16_t length = fittingLength(wanted, capacity);
    return length ? send(controller, opcode, object, record, length, dataBack) : krxErrMalformed;
}

}  // namespace krxform
