// Statistics.
#include <krxlib/krxstatistics.h>

#include "command_forms.h"

using krxform::back;
using krxform::W;

// The caller chooses the buffer length for each of these queries, and n must not exceed the room
// at b. Only this one takes an object; the others pass W instead.
krxStatus krxGetCombinedStatistics(std::uint16_t c, std::uint32_t o, std::uint8_t* b, std::uint16_t n) {
    return back(c, 0x30, o, b, n);
}
krxStatus krxGetLogDriveStatistics(std::uint16_t c, std::uint8_t* b, std::uint16_t n) { return back(c, 0x3D, W, b, n); }
krxStatus krxGetControllerStatistics(std::uint16_t c, std::uint8_t* b, std::uint16_t n) {
    return back(c, 0x3E, W, b, n);
}
krxStatus krxGetHostDriveStatistics(std::uint16_t c, std::uint8_t* b, std::uint16_t n) {
    return back(c, 0x3F, W, b, n);
}
