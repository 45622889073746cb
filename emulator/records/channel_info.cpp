/*
 * Describes a channel's hardware in three records, each built from zeros. The general one serves
 * all channel types and varies with type, bus type and attached devices. The two Fibre Channel
 * records mix fixed abilities of the emulated hardware with the channel's number, address and link
 * condition; they don't check the channel's type, so the caller has to choose the right channel.
 */
#include "records/channel_info.h"

#include <rqdx/le_bytes.h>

#include "records/text_field.h"

namespace rqdxemu::channelinfo {

namespace ci = rqdx::channelinfo;
namespace fc = rqdx::fibrechannel;

namespace {

constexpr std::uint8_t kChipRevision = 0x02;
constexpr std::uint8_t kChipSata = 0x41;
constexpr std::uint8_t kChipFibre = 0x30;

// Connectors of a parallel SCSI channel: the disks hang on the internal
// wide connector; a wide bus has no narrow external one.
enum Connector { internal68, internal50, external68, external50 };

// Keep these in ascending order: the link state reports the last one as the current speed.
constexpr std::uint16_t kLinkSpeeds[] = {1062, 2125};  // MBaud
constexpr std::uint8_t kServiceClasses[] = {2, 3};
constexpr std::uint16_t kFrameSizeLowest = 128;
constexpr std::uint16_t kFrameSizeHighest = 2048;
constexpr std::uint8_t kAnsiLowest = 43;   // 4.3
constexpr std::uint8_t kAnsiHighest = 48;  // 4.8
constexpr std::uint16_t kGlmRevision = 12;  // 1.2
constexpr std::uint16_t kIopRevision = 31;  // 3.1

}  // namespace

// Only SATA and Fibre Channel have a chip code of their own; other types pass their bus type
// through.
std::uint8_t chipCode(const Channel& ch) {
    if (ch.type == kChannelSata) return kChipSata;
    if (ch.type == kChannelFibre) return kChipFibre;
    return ch.busType;  // the SCSI chips are numbered by the speed class they drive
}

std::array<std::uint8_t, ci::kSize> encode(const Channel& ch) {
    std::array<std::uint8_t, ci::kSize> b{};
    std::uint8_t* p = b.data();
    le::put8(p, ci::kChannel, ch.number);
    le::put8(p, ci::kChipCode, chipCode(ch));
    le::put8(p, ci::kBusKind, ch.busType);
    le::put8(p, ci::kChipRevision, kChipRevision);
    const bool scsi = ch.type != kChannelSata && ch.type != kChannelFibre;
    // All connectors start as not available, and the SCSI branch then overwrites three of them.
    // The external narrow one keeps this value on every channel, as do all four on SATA and Fibre
    // Channel.
    for (std::size_t i = 0; i < ci::kConnectorCount; ++i) le::put8(p, ci::kConnectors + i, ci::kNotAvailable);
    if (scsi) {
        // Attached devices show up on this connector alone; the other two stay unconnected even on
        // a populated bus.
        le::put8(p, ci::kConnectors + internal68, ch.devices.empty() ? ci::kNotConnected : ci::kConnected);
        le::put8(p, ci::kConnectors + internal50, ci::kNotConnected);
        le::put8(p, ci::kConnectors + external68, ci::kNotConnected);
    }
    le::put8(p, ci::kNarrowTermination, scsi ? ci::kActive : ci::kNotAvailable);
    le::put8(p, ci::kWideTermination, scsi ? ci::kActive : ci::kNotAvailable);
    return b;
}

std::array<std::uint8_t, fc::capabilities::kSize> encodeFibre(const Controller& c, const Channel& ch) {
    namespace cap = fc::capabilities;
    std::array<std::uint8_t, cap::kSize> b{};
    std::uint8_t* p = b.data();
    le::put32(p, cap::kChannel, ch.number);
    // Each speed takes two bytes, hence the doubled index.
    for (std::size_t i = 0; i < std::size(kLinkSpeeds); ++i) le::put16(p, cap::kLinkSpeeds + 2 * i, kLinkSpeeds[i]);
    le::put16(p, cap::kMediaTypes, fc::kMediaMultimodeFibre);
    putTextField(p, cap::kGlmName, cap::kNameSize, "RQ-GLM 2G");
    le::put16(p, cap::kGlmRevision, kGlmRevision);
    putTextField(p, cap::kIopName, cap::kNameSize, "RQ-IOP 3");
    le::put16(p, cap::kIopRevision, kIopRevision);
    // The name is the controller's serial number with the channel's number.
    le::put32(p, cap::kWorldWideName, 0x20000000u | (c.serialNumber >> 16));
    // Serial number 0x00D80101 on channel 2 gives the halves 0x200000D8 and 0x01010002. The
    // channel number in the low bits keeps the names of one controller's channels apart.
    le::put32(p, cap::kWorldWideName + 4, (c.serialNumber << 16) | ch.number);
    le::put8(p, cap::kAnsiLowest, kAnsiLowest);
    le::put8(p, cap::kAnsiHighest, kAnsiHighest);
    le::put8(p, cap::kTopologies, fc::kTopologyLoop);
    le::put8(p, cap::kProtocols, fc::kProtocolScsiFcp);
    le::put16(p, cap::kFrameSizeLowest, kFrameSizeLowest);
    le::put16(p, cap::kFrameSizeHighest, kFrameSizeHighest);
    for (std::size_t i = 0; i < std::size(kServiceClasses); ++i) le::put8(p, cap::kServiceClasses + i, kServiceClasses[i]);
    return b;
}

std::array<std::uint8_t, fc::state::kSize> encodeFibreState(const Channel& ch) {
    namespace st = fc::state;
    std::array<std::uint8_t, st::kSize> b{};
    std::uint8_t* p = b.data();
    le::put32(p, st::kChannel, ch.number);
    le::put32(p, st::kTopology, fc::kTopologyLoop);
    le::put32(p, st::kAddress, ch.ownId);
    // A loop without devices has no partner to come up with.
    le::put32(p, st::kLinkSpeed, ch.devices.empty() ? 0 : kLinkSpeeds[std::size(kLinkSpeeds) - 1]);
    // This uses the same test as the speed above, so the two agree: speed 0 with a link that is
    // down, or 2125 with one that is ready.
    le::put32(p, st::kStatus, ch.devices.empty() ? st::kDown : st::kReady);
    return b;
}

}  // namespace rqdxemu::channelinfo
