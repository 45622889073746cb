#include "records/config_block.h"

#include <rqdx/le_bytes.h>

namespace rqdxemu::configblock {

namespace r = rqdx::configblock;

// What a board leaves the factory with: the BIOS enabled, every channel's
// termination settable and on (a board of bus code 0xFD terminates its
// channels itself), and two bytes in each option list.
constexpr std::size_t kBios = 12;
constexpr std::uint8_t kBiosEnabled = 1;
constexpr std::size_t kTerminationSettable = 36;  // per channel
constexpr std::uint8_t kTerminationOn = 0x80;     // of the channel byte
constexpr std::size_t kFirstOptionCount = 101;
constexpr std::uint8_t kSelfTerminatingBus = 0xFD;
constexpr std::uint8_t kOptionBytes = 2;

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
    le::put8(p, kBios, kBiosEnabled);
    for (std::size_t i = 0; i < c.channels.size() && i < r::kChannels; ++i) {
        le::put8(p, r::kChannelByte + i, (c.channels[i].ownId & r::kOwnIdMask) | kTerminationOn);
    }
    markTerminationSettable(c, block);
    le::put8(p, kFirstOptionCount, kOptionBytes);
    le::put8(p, r::kSecondOptionCount, kOptionBytes);
    return block;
}

void markTerminationSettable(const Controller& c, Bytes& block) {
    const std::uint8_t settable = c.bus.code == kSelfTerminatingBus ? 0 : 1;
    for (std::size_t i = 0; i < c.channels.size() && i < r::kChannels; ++i)
        le::put8(block.bytes.data(), kTerminationSettable + i, settable);
}

Bytes answer(const Controller& c, const Bytes& stored) {
    return stored.bytes.size() == r::kSize ? stored : defaults(c);
}

}  // namespace rqdxemu::configblock
