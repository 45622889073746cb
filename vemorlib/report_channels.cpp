// The channel section of the Save Information report: each channel by its
// kind (parallel SCSI, Fibre Channel, SATA) and its clustering state.
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/channel_info.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/fibre_channel.h>

#include <string>

#include "report_common.h"

namespace {

namespace chi = rqdx::channelinfo;
namespace cb = rqdx::configblock;
namespace fc = rqdx::fibrechannel;
namespace cap = rqdx::fibrechannel::capabilities;
namespace fcs = rqdx::fibrechannel::state;

// The two SCSI types are reported alike.
constexpr std::uint8_t kTypeScsi1 = 1;
constexpr std::uint8_t kTypeScsi2 = 2;
constexpr std::uint8_t kTypeFibre = 3;
constexpr std::uint8_t kTypeSata = 4;

// Configuration block 1: whether a channel's termination is settable (0:
// automatic), the same byte the settings dialog writes.
constexpr std::size_t kTermination = rqdx::settings::block::kOptionPresent;
// Bits of the channel's own-id byte.
constexpr std::uint8_t kTerminationOn = 0x80;
// Like the termination bit, this shares a byte with the channel's own id, which is masked out with
// kOwnIdMask.
constexpr std::uint8_t kDomainValidation = 0x40;
constexpr std::uint8_t kSpeed160 = 0x20;
// The cluster mask counts from this block version on.
constexpr std::uint32_t kLastVersionWithoutClusters = 0x5FFFF;
constexpr std::uint8_t kChipSataI = 0x41;
constexpr std::uint8_t kBusSingleEnded = 0;

constexpr const char* kConnectorNames[chi::kConnectorCount] = {
    "Internal 68pin:", "Internal 50pin:", "External 68pin:", "External 50pin:"};

// For these chips the speed bit chooses between 160 and 320 MB/s; for others the report shows no
// speed.
bool IsUltra320Chip(std::uint8_t code) { return code == 0x0B || code == 0x0C; }

std::string ChipText(std::uint8_t code, std::uint8_t revision, bool withRevision) {
    const char* name = report::IoChipName(code);
    if (!name) return "???";
    std::string text = name;
    if (withRevision) text += report::Format(" Rev. %02X", revision).text;
    return text;
}

// Any value other than the not-available mark and kActive counts as inactive.
const char* TerminationState(std::uint8_t state) {
    if (state == chi::kNotAvailable) return "NA";
    return state == chi::kActive ? "active" : "inactive";
}

// The non-zero values of a table of count entries of width 1 or 2, joined by ", ".
template <class Name>
std::string JoinNonZero(const std::uint8_t* base, std::size_t offset, std::size_t count, std::size_t width, Name name) {
    // Stays empty when all entries are zero, and the report line then has a key without a value.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The offset advances by the entry width. 16-bit entries 1000, 0, 2000 come out as "1000,
        // 2000".
        const unsigned value = width == 2 ? le::get16(base, offset + 2 * i) : le::get8(base, offset + i);
        if (value == 0) continue;
        // Tests the text rather than the index, so skipped entries at the front leave no stray
        // comma.
        if (!text.empty()) text += ", ";
        text += name(value);
    }
    return text;
}

// Gives JoinNonZero() a plain decimal form for values that have no names.
std::string Number(unsigned value) { return report::Format("%u", value).text; }

// The revision is held in tenths: 23 becomes "Rev. 2.3", and 0 adds nothing to the name.
std::string NamedWithRevision(const std::uint8_t* record, std::size_t name, std::size_t revision) {
    std::string text = report::Field(record, name, cap::kNameSize).text;
    const unsigned tenths = le::get16(record, revision);
    if (tenths != 0) text += report::Format(" Rev. %u.%u", tenths / 10, tenths % 10).text;
    return text;
}

const char* ChannelStatus(std::uint32_t status) {
    switch (status) {
        case fcs::kReady: return "Ready";
        case fcs::kInitializing: return "Initializing";
        case fcs::kDown: return "Down";
        case fcs::kFailure: return "Failure";
        default: return "???";
    }
}

}  // namespace

// Writes one block for each channel from data the controller object already holds: the
// configuration block, the channel's information record and, for Fibre Channel, its capability and
// state records. The type picks the layout. A channel of another type gets just the clustering
// line and the blank line after it.
void CController::ReportIoProcessor(CReportText& report) {
    const std::uint8_t* block = GetConfigBlock();
    // Older firmware gets the chip name without a revision.
    const bool withRevision = report::FirmwareVersion24(*this) >= cb::kSecondOptionFirmware;
    // The first version that counts is 0x60000. Without feature bits the version is not looked at,
    // and clustering shows as "NA".
    const bool clusters = HasFeatureBits() && le::get32(block, cb::kVersion) > kLastVersionWithoutClusters;
    report.WriteEmptyLines(1);
    report.WriteHeading("IO Processor Information", 1, false);
    // The count is capped at the size of the channel table, so GetChannel() isn't asked for a
    // channel beyond it.
    const int count = summary_.channelCount < kChannels ? summary_.channelCount : kChannels;
    for (int c = 0; c < count; ++c) {
        const ControllerChannel& ch = GetChannel(c);
        const std::uint8_t* info = ch.info.data();
        const std::uint8_t chip = info[chi::kChipCode];
        // One byte holds the id and three switches. 0xC7 has 0x80 and 0x40 set, so termination and
        // domain validation are on; 0x20 is clear, which means 320MB/s on a chip that knows the
        // speed bit.
        const std::uint8_t ownId = le::get8(block, cb::kChannelByte + static_cast<std::size_t>(c));
        if (ch.type == kTypeScsi1 || ch.type == kTypeScsi2) {
            // The c_str() pointers in these calls belong to temporaries that live until the call
            // returns, so they must not be stored in variables beforehand.
            report.WriteColumns("Channel:", ch.name,
                                "Target ID:", report::Format("%d", ownId & cb::kOwnIdMask).c_str());
            // A zero in the settable byte wins over the termination bit: the line says "Auto"
            // whatever the bit holds.
            std::string termination = le::get8(block, kTermination + static_cast<std::size_t>(c)) == 0
                                          ? "Auto"
                                          : report::OffOn((ownId & kTerminationOn) != 0);
            // A bus kind marked not available adds no suffix; every kind but single-ended is shown
            // as LVDS.
            const std::uint8_t bus = ch.GetBusKind();
            if (bus == kBusSingleEnded)
                termination += ", SE";
            else if (bus != chi::kNotAvailable)
                termination += ", LVDS";
            report.WriteColumns("SCSI Term.:", termination.c_str(),
                                "IOP Type:", ChipText(chip, info[chi::kChipRevision], withRevision).c_str());
            report.WriteKeyValue("narrow/wide:",
                                 report::Format("%s/%s", TerminationState(info[chi::kNarrowTermination]),
                                                TerminationState(info[chi::kWideTermination]))
                                     .c_str());
            // "--" means that the chip doesn't have the setting, as opposed to having it switched
            // off.
            const char* validation =
                report::KnowsDomainValidation(chip) ? report::OffOn((ownId & kDomainValidation) != 0) : "--";
            const char* speed = IsUltra320Chip(chip) ? ((ownId & kSpeed160) != 0 ? "160MB/s" : "320MB/s") : "--";
            report.WriteColumns("Dom. Validation:", validation, "Max. Bus Speed:", speed);
            for (std::size_t k = 0; k < chi::kConnectorCount; ++k) {
                const std::uint8_t state = info[chi::kConnectors + k];
                // A connector the channel doesn't have gets no line, while an unused one is listed
                // as not connected.
                if (state == chi::kNotAvailable) continue;
                report.WriteKeyValue(kConnectorNames[k], state == chi::kConnected ? "connected" : "not connected");
            }
        } else if (ch.type == kTypeFibre) {
            report.WriteColumns("Channel:", ch.name,
                                "Target ID:", report::Format("%d", ownId & cb::kOwnIdMask).c_str());
            const std::uint8_t* f = ch.fibre.data();
            const std::uint8_t* s = ch.fibreState.data();
            // kUnread in the channel word marks capabilities that were not read, and the whole
            // group is then left out.
            if (le::get32(f, cap::kChannel) != fc::kUnread) {
                report.WriteKeyValue("Link Speed[MBaud]:",
                                     JoinNonZero(f, cap::kLinkSpeeds, cap::kEntries, 2, Number).c_str());
                // Only the first media line carries the key. It is tracked by a flag and not by i,
                // since entry 0 may be empty.
                bool first = true;
                for (std::size_t i = 0; i < cap::kEntries; ++i) {
                    const std::uint16_t media = le::get16(f, cap::kMediaTypes + 2 * i);
                    if (media == 0) continue;
                    report.WriteKeyValue(first ? "Media Types:" : "",
                                         media == fc::kMediaTwistedPair      ? "Shielded Twisted Pair"
                                         : media == fc::kMediaMultimodeFibre ? "Multimode Optical Fiber"
                                                                             : "???");
                    first = false;
                }
                report.WriteKeyValue("GLM Chip:", NamedWithRevision(f, cap::kGlmName, cap::kGlmRevision).c_str());
                report.WriteKeyValue("IOP Type:", NamedWithRevision(f, cap::kIopName, cap::kIopRevision).c_str());
                report.WriteKeyValue(
                    "World Wide Name:",
                    report::WorldWideName(f, cap::kWorldWideName).c_str());
                report.WriteKeyValue("Topologies:", JoinNonZero(f, cap::kTopologies, 4, 1, [](unsigned v) {
                                                        return std::string(v == fc::kTopologyLoop ? "FC-AL" : "???");
                                                    }).c_str());
                report.WriteKeyValue("Upper Level Prot:",
                                     JoinNonZero(f, cap::kProtocols, 8, 1, [](unsigned v) {
                                         return std::string(v == fc::kProtocolScsiFcp ? "SCSI-FCP" : "???");
                                     }).c_str());
                report.WriteKeyValue("Service Classes:", JoinNonZero(f, cap::kServiceClasses, 8, 1, Number).c_str());
                // Versions are held in tenths too: 43 prints as 4.3.
                const unsigned low = le::get8(f, cap::kAnsiLowest);
                const unsigned high = le::get8(f, cap::kAnsiHighest);
                report.WriteColumns("ANSI Version:",
                                    report::Format("%u.%u ... %u.%u", low / 10, low % 10, high / 10, high % 10).c_str(),
                                    "Frame size[Byte]:",
                                    report::Format("%u ... %u", le::get16(f, cap::kFrameSizeLowest),
                                                   le::get16(f, cap::kFrameSizeHighest))
                                        .c_str());
            }
            // Checked apart from the capabilities, so either group can appear without the other.
            if (le::get32(s, fcs::kChannel) != fc::kUnread) {
                // The cast matches %lu, as the width of unsigned long differs between platforms.
                report.WriteColumns(
                    "Current Topology:", le::get32(s, fcs::kTopology) == fc::kTopologyLoop ? "FC-AL" : "???",
                    "FC-AL address:",
                    report::Format("%lu", static_cast<unsigned long>(le::get32(s, fcs::kAddress))).c_str());
                report.WriteColumns(
                    "Curr. Link Speed:",
                    report::Format("%lu", static_cast<unsigned long>(le::get32(s, fcs::kLinkSpeed))).c_str(),
                    "Channel Status:", ChannelStatus(le::get32(s, fcs::kStatus)));
            }
        } else if (ch.type == kTypeSata) {
            // SATA channels are named by their letter and show no target id.
            report.WriteColumns("Channel:", report::Format("SATA %c", report::ChannelLetter(c)).c_str(),
                                "IOP Type:", ChipText(chip, info[chi::kChipRevision], withRevision).c_str());
            report.WriteKeyValue("Spec. Version", chip == kChipSataI ? "SATA-I" : "Unknown");
        }
        // Bit c of the mask belongs to channel c: the shift binds tighter than the &, so a mask of
        // 0x05 reports channels 0 and 2 as enabled.
        const char* clustering =
            clusters ? report::EnabledDisabled((le::get8(block, cb::kClusterMask) >> c & 1) != 0) : "NA";
        report.WriteKeyValue("Clustering:", clustering);
        report.WriteEmptyLines(1);
    }
}
