// The extended commands.
#include <krxlib/krxextended.h>

#include "command_forms.h"

using krxform::W;

// Sends each extended command as one opcode, krxExtendedBase plus the sub-command number, so
// sub-command 3 goes out as krxExtendedBase + 3. The numbered wrappers only fix that number and,
// for most, the data length; they check nothing themselves and return the status of the shared
// sender.
krxStatus krxExtCmd(std::uint16_t c, std::uint32_t o, std::uint8_t* d, std::uint16_t n, std::uint32_t sub) {
    return krxform::sent(c, krxExtendedBase + sub, o, d, n);
}

krxStatus krxExtCmd_1(std::uint16_t c, std::uint8_t* d) { return krxExtCmd(c, W, d, 312, 1); }
// Carries no data, hence the null buffer with length 0.
krxStatus krxExtCmd_2(std::uint16_t c, std::uint32_t o) { return krxExtCmd(c, o, nullptr, 0, 2); }
krxStatus krxExtCmd_3(std::uint16_t c, std::uint8_t* d) { return krxExtCmd(c, W, d, 736, 3); }
krxStatus krxExtCmd_4(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 200, 4); }
krxStatus krxExtCmd_5(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 500, 5); }
krxStatus krxExtCmd_6(std::uint16_t c, std::uint8_t* d, std::uint16_t n) { return krxExtCmd(c, W, d, n, 6); }
// The length is fixed here, so the caller's buffer must hold all 1972 bytes.
krxStatus krxExtCmd_7(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 1972, 7); }
krxStatus krxExtCmd_8(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 84, 8); }
krxStatus krxExtCmd_10(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 12, 10); }
krxStatus krxExtCmd_11(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 8, 11); }
krxStatus krxExtCmd_12(std::uint16_t c, std::uint32_t o, std::uint8_t* d) { return krxExtCmd(c, o, d, 300, 12); }
