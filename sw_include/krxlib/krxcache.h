// Cache commands and the parameter version.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/cache_info.h>

inline constexpr std::uint16_t krxCacheInfoSize = rqdx::cacheinfo::kSize;  // 36
inline constexpr std::uint16_t krxCacheParamsSize = 12;
inline constexpr std::uint16_t krxAdvCacheConfigSize = 72;
inline constexpr std::size_t krxAdvCacheSelector = 4;  // u8 in the 72-byte record
inline constexpr std::uint16_t krxAdvCacheLimitSize = 16;

krxStatus krxGetCacheInfo(std::uint16_t controller, std::uint32_t object, std::uint8_t* info36);
krxStatus krxSetCacheParams(std::uint16_t controller, std::uint32_t object, std::uint8_t* params12);
krxStatus krxGetAdvCacheConfig(std::uint16_t controller, std::uint8_t* config72);
krxStatus krxSetAdvCacheConfig(std::uint16_t controller, std::uint8_t* config72);
krxStatus krxSetAdvCacheDefaults(std::uint16_t controller, std::uint8_t* config72);
krxStatus krxGetAdvCacheLimit(std::uint16_t controller, std::uint8_t* limit16);

// record: u16 controller at 0 in; the 36-byte cache information out over
// the whole record (controller number included), only on success.
krxStatus krxGetCacheInfoReq(std::uint8_t* record36);
// record: u16 controller at 0, the 12 cache parameters at 2.
krxStatus krxSetCacheParamsReq(std::uint8_t* record14);

// The parameter version, the first word of the cache information; it picks
// the layouts of drive information, device records and device lists.
// version is written only on success.
krxStatus krxReadParameterVersion(std::uint16_t controller, std::uint32_t* version);
