/*
 * Builds the controller's information record by copying its state and its hardware description to
 * the offsets the layout names. The buffer starts zeroed, so bytes nothing is written to, such as
 * those after a short name, are sent as zero.
 */
#include "records/controller_info.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

namespace rqdxemu::controllerinfo {

namespace r = rqdx::controllerinfo;

std::array<std::uint8_t, r::kSize> encode(const Controller& c) {
    std::array<std::uint8_t, r::kSize> b{};
    std::uint8_t* p = b.data();
    const Hardware& hw = c.hardware;
    le::put32(p, r::kSerialNumber, c.serialNumber);
    le::put32(p, r::kBoardCode, hw.boardCode);
    le::put32(p, r::kCacheSize, c.cacheSize);
    le::put8(p, r::kCacheBanks, c.cacheBanks);
    // The count has a single byte, so it saturates: 300 channels are reported as 255, where a bare
    // cast would give 44.
    le::put8(p, r::kChannelCount, static_cast<std::uint8_t>(std::min<std::size_t>(c.channels.size(), 255)));
    le::put8(p, r::kForcedType, hw.forcedType);
    le::put32(p, r::kFirmwareVersion, c.firmware.version);
    le::put32(p, r::kFirmwareBuild, c.firmware.build);
    // The name fills its field without a terminator when it is 16 long.
    std::memcpy(p + r::kTypeName, c.name.data(), std::min(c.name.size(), r::kTypeNameSize));
    le::put8(p, r::kXorEngine, hw.xorEngine);
    le::put32(p, r::kDuplexingModule, hw.duplexingModule);
    le::put32(p, r::kThreeChannelModule, hw.threeChannelModule);
    le::put32(p, r::kCacheExpansion, hw.cacheExpansion);
    le::put8(p, r::kFaultBus, hw.faultBus);
    le::put8(p, r::kHardwareLevelValid, hw.hardwareLevelValid);
    le::put8(p, r::kHardwareLevel, hw.hardwareLevel);
    le::put8(p, r::kEccParity, hw.eccParity);
    return b;
}

}  // namespace rqdxemu::controllerinfo
