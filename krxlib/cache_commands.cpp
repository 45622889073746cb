// Cache commands, their request-record wrappers and the parameter version.
#include <krxlib/krxcache.h>
#include <rqdx/le_bytes.h>

#include <cstring>

#include "command_forms.h"

using krxform::back;
using krxform::sent;
using krxform::W;

// The object is the caller's choice here; the request-record wrappers and krxReadParameterVersion
// pass the controller object W.
krxStatus krxGetCacheInfo(std::uint16_t c, std::uint32_t object, std::uint8_t* r) {
    return back(c, 0x04, object, r, krxCacheInfoSize);
}
krxStatus krxSetCacheParams(std::uint16_t c, std::uint32_t object, std::uint8_t* r) {
    return sent(c, 0x05, object, r, krxCacheParamsSize);
}
krxStatus krxGetAdvCacheConfig(std::uint16_t c, std::uint8_t* r) { return back(c, 0x31, W, r, krxAdvCacheConfigSize); }
krxStatus krxSetAdvCacheConfig(std::uint16_t c, std::uint8_t* r) { return sent(c, 0x32, W, r, krxAdvCacheConfigSize); }
krxStatus krxSetAdvCacheDefaults(std::uint16_t c, std::uint8_t* r) {
    return sent(c, 0x33, W, r, krxAdvCacheConfigSize);
}
krxStatus krxGetAdvCacheLimit(std::uint16_t c, std::uint8_t* r) { return back(c, 0x34, W, r, krxAdvCacheLimitSize); }

// The record holds the controller number in its first two bytes on entry and the answer from
// offset 0 on return. The number is overwritten, so it must be set again before the record is
// reused.
krxStatus krxGetCacheInfoReq(std::uint8_t* record) {
    // A separate buffer keeps the record, with its controller number, intact when the command
    // fails.
    std::uint8_t answer[krxCacheInfoSize] = {};
    const krxStatus status = krxGetCacheInfo(le::get16(record, 0), W, answer);
    if (status == krxSuccess) std::memcpy(record, answer, sizeof answer);
    return status;
}

// The parameters follow the two-byte controller number, so the record needs 2 + krxCacheParamsSize
// bytes.
krxStatus krxSetCacheParamsReq(std::uint8_t* record) { return krxSetCacheParams(le::get16(record, 0), W, record + 2); }

// Fetches the whole cache information for one field; *version is written only on success.
krxStatus krxReadParameterVersion(std::uint16_t c, std::uint32_t* version) {
    std::uint8_t answer[krxCacheInfoSize] = {};
    const krxStatus status = krxGetCacheInfo(c, W, answer);
    if (status == krxSuccess) *version = le::get32(answer, rqdx::cacheinfo::kParameterVersion);
    return status;
}
