#include "records/config_block.h"

#include <rqdx/le_bytes.h>

namespace rqdxemu::configblock {

namespace r = rqdx::configblock;

static_assert(r::kSize == kConfigBlockSize);

std::uint32_t blockVersion(const Controller& c) {
    // Cluster settings came with block version 6, the advanced settings
    // with the third revision of version 5.
    const std::uint8_t minor = firmwareMinor(c);
    if (minor >= 30) return 0x00060002;
    if (minor >= 25) return 0x00050003;
    return 0x00050002;
}

Bytes defaults(const Controller& c) {
    Bytes block;
    block.bytes.assign(r::kSize, 0);
    std::uint8_t* p = block.bytes.data();
    le::put32(p, r::kLength, r::kSize);
    le::put32(p, r::kVersion, blockVersion(c));
    for (std::size_t i = 0; i < c.channels.size() && i < r::kChannels; ++i)
        le::put8(p, r::kChannelByte + i, c.channels[i].ownId & r::kOwnIdMask);
    return block;
}

Bytes answer(const Controller& c, const Bytes& stored) {
    return stored.bytes.size() == r::kSize ? stored : defaults(c);
}

}  // namespace rqdxemu::configblock
