// Fault bus.
#include <krxlib/krxcontroller.h>

#include "command_forms.h"

using krxform::W;

// Passes two fault bus commands on with the caller's own buffer and length, returning the
// resulting status.
krxStatus krxGetFaultBusStates(std::uint16_t c, std::uint8_t* b, std::uint16_t n) {
    return krxform::back(c, 0x50, W, b, n);
}
krxStatus krxFaultBusLedTest(std::uint16_t c, std::uint8_t* r, std::uint16_t n) {
    return krxform::sent(c, 0x51, W, r, n);
}
