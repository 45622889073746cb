// The three shapes of a controller command as the builders state them: no
// data, data sent, data back. Each builder is one line over these, naming
// its opcode, object, buffer and length; everything else is the shared core.
#pragma once

#include <krxlib/krxcommand.h>

#include <cstddef>
#include <cstdint>

namespace krxform {

inline constexpr std::uint32_t W = krxObjectController;

inline krxStatus send(std::uint16_t controller, std::uint32_t opcode, std::uint32_t object, void* data,
                      std::uint16_t length, bool dataBack) {
    krxCommand command;
    command.opcode = opcode;
    command.object = object;
    command.data = data;
    command.length = length;
    command.dataBack = dataBack;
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

// For records that carry their own length: the length when it fits both the
// caller's buffer and the command's 16-bit length field, else 0.
inline std::uint16_t fittingLength(std::size_t wanted, std::size_t capacity) {
    return wanted <= capacity && wanted <= 0xFFFF ? static_cast<std::uint16_t>(wanted) : 0;
}

}  // namespace krxform
