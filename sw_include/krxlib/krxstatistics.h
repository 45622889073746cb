// Statistics commands; the caller sizes each answer.
#pragma once

#include <cstdint>

#include <krxlib/krxstatus.h>

inline constexpr std::uint16_t krxControllerStatisticsSize = 184;
// Drive statistics: 36 bytes with one entry, 20 more for each further one.
inline constexpr std::uint16_t krxDriveStatisticsSize(std::uint16_t entries) {
    return static_cast<std::uint16_t>(36 + 20 * (entries - 1));
}
// The combined form has room for all channels.
inline constexpr std::uint16_t krxCombinedStatisticsSize(std::uint8_t channels) {
    return static_cast<std::uint16_t>((channels << 8) + 1584);
}

krxStatus krxGetCombinedStatistics(std::uint16_t controller, std::uint32_t object, std::uint8_t* buffer,
                                   std::uint16_t length);
krxStatus krxGetLogDriveStatistics(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxGetControllerStatistics(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxGetHostDriveStatistics(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
