// The device section of the Save Information report: every physical device
// but the controller's own processor, after a statistics pass has brought
// their counters up to date.
#include <vemorlib/controller.h>
#include <vemorlib/report_text.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/channel_info.h>
#include <rqdx/records/device_info.h>

#include <string>

#include "report_common.h"

namespace {

namespace di = rqdx::deviceinfo;

// Information-page items: the product text, vendor and model, serial number, revision.
constexpr std::uint32_t kItemVendor = 1;
constexpr std::uint32_t kItemModel = 2;
constexpr std::uint32_t kItemProduct = 3;
constexpr std::uint32_t kItemSerial = 4;
constexpr std::uint32_t kItemRevision = 5;

constexpr std::uint8_t kCapabilityWide = 0x10;
constexpr std::uint8_t kCapabilityDt = 0x20;
// Both bits have to be set for "On"; one of them alone reads as "Off".
constexpr std::uint32_t kFlagsValidation = 0x0C;
constexpr std::uint8_t kReadCache = 0x20;
constexpr std::uint8_t kWriteCache = 0x08;

// Current statistics sample words: retries and reassigns.
constexpr std::size_t kSampleRetries = 8;
constexpr std::size_t kSampleReassigns = 9;

// Compared with the 24-bit version, so any word from 0x210000 up turns the total capacity line on.
constexpr std::uint32_t kTotalCapacityFirmware = 0x210000;
// Minor 18 still gets the single "Cache:" column, and 19 is the first to get separate read and
// write columns.
constexpr std::uint8_t kFirstMinorWithSplitCache = 19;
// An inclusive limit: with a format byte that matches neither known value, minor 29 gives "Yes
// (DDF1)" and 30 gives a plain "Yes".
constexpr std::uint8_t kLastMinorOfOldFormat = 29;

// An information-page item as text: its blob, bounded by its size.
std::string Item(CPhysDrive& device, std::uint32_t n) {
    std::uint32_t size = 0;
    const std::uint8_t* blob = device.GetInfoItem(n, &size);
    // The text is copied into the string before the temporary Value goes away. A null blob gives
    // an empty string, which ReportDevices takes as the sign to fall back to another item or to
    // "--".
    return blob ? report::Field(blob, 0, size).text : std::string();
}

// The rate is held in thousandths of a MB/s and cut, not rounded, to one decimal: 66666 gives 66
// and 666 / 100 = 6, so "66.6 MB/s". A zero synchronous byte gives "No" without looking at the
// rate.
std::string TransferText(const std::uint8_t* info) {
    if (le::get8(info, di::kSynchronous) == 0) return "No";
    const std::uint32_t rate = le::get32(info, di::kTransferRate);
    return report::Format("Yes (%lu.%lu MB/s)", static_cast<unsigned long>(rate / 1000),
                          static_cast<unsigned long>(rate % 1000 / 100))
        .text;
}

// The order of the tests decides. An uninitialized disk is "No" whatever its format byte says, and
// the current format is recognized before the firmware's minor version can turn the answer into
// DDF1.
std::string InitializedText(const std::uint8_t* info, std::uint8_t minor) {
    if (le::get8(info, di::kInitialized) == 0) return "No";
    const std::uint8_t format = le::get8(info, di::kFormat);
    if (format == di::kFormatCurrent) return "Yes (DDF2)";
    if (format == di::kFormatOld || minor <= kLastMinorOfOldFormat) return "Yes (DDF1)";
    return "Yes";
}

// Takes the status as signed so that a stored 0xFFFFFFFF arrives as -1 and reads "N/A"; apart from
// 0, every other value counts as an exception.
const char* SmartText(std::int32_t status) {
    if (status == -1) return "N/A";
    return status == 0 ? "Good" : "Drive reported exception!";
}

}  // namespace

// Writes one block per device, in list order. Which lines a block has depends on the device type,
// the kind of channel and the firmware version, so a new line belongs inside the branch whose
// devices have that field.
void CController::ReportDevices(CReportText& report) {
    // Comes before the loop because the retry and reassign counts printed there are taken from
    // each device's sample.
    RefreshStatistics(1);
    report.WriteEmptyLines(2);
    report.WriteHeading("Device Information", 2, true);
    const bool totals = report::FirmwareVersion24(*this) >= kTotalCapacityFirmware;
    for (int d = 0; d < physDrives_.Count(); ++d) {
        CPhysDrive& device = physDrives_[d];
        // Skipped before anything is written, so the processor leaves no empty line behind.
        if (device.GetDeviceType() == di::kTypeIoProcessor) continue;
        const std::uint8_t* info = device.GetInfo();
        const bool disk = device.GetDeviceType() == di::kTypeDisk;
        const int channel = device.GetChannelIndex();
        report.WriteEmptyLines(1);

        // Without information pages the name and revision come from the device information record
        // instead. The revision has its own line there, which is why DeviceName is asked to leave
        // it out.
        if (!device.ReadInfoPages()) {
            report.WriteKeyValue("Drive Name:", report::DeviceName(info, false).c_str());
            report.WriteKeyValue("Rev.:", report::Field(info, di::kRevision, di::kRevisionSize).c_str());
        } else {
            std::string name = Item(device, kItemProduct);
            // Vendor and model are joined as they are, with no blank put between them.
            if (name.empty()) name = Item(device, kItemVendor) + Item(device, kItemModel);
            std::string serial = Item(device, kItemSerial);
            if (serial.empty()) serial = "--";
            report.WriteKeyValue("Drive Name:", name.c_str());
            report.WriteColumns("Rev.:", Item(device, kItemRevision).c_str(), "Serial No.:", serial.c_str());
        }
        // Reached on both paths and placed after the last Item call; the name and serial number
        // are string copies by then and do not point into the pages.
        device.FreeInfoPages();

        // Stays "--" for anything that is not a disk. A removable, writable disk ends up as "RW
        // RM".
        std::string attributes = "--";
        if (disk) {
            attributes = le::get8(info, di::kWriteProtected) != 0 ? "RO" : "RW";
            if ((le::get8(info, di::kRemovable) & 0x01) != 0) attributes += " RM";
        }
        report.WriteKeyValue("Attributes:", attributes.c_str());

        const std::uint32_t blockSize = le::get16(info, di::kSectorSize);
        if (disk) {
            const std::uint32_t blocks = le::get32(info, di::kCapacity);
            // A block size that MegabytesOfBlocks rejects shows "--" for the capacity only; the
            // block count beside it is printed regardless.
            report.WriteColumns("Capacity:", report::MegabytesOfBlocks(blocks, blockSize).c_str(),
                                "Cap.(Blocks):", report::Decimal(blocks).c_str());
            if (totals) {
                const std::uint32_t total = le::get32(info, di::kTotalCapacity);
                report.WriteColumns("Total Capacity:", report::MegabytesOfBlocks(total, blockSize).c_str(),
                                    "Tot. Cap.(Blk.):", report::Decimal(total).c_str());
            }
        }

        const bool fibre = le::get8(info, di::kFibre) != 0;
        std::string channelName = report::ChannelName(*this, channel);
        // The asterisk marks a Fibre Channel device whose second path byte is set. The byte is
        // looked at only for fibre devices.
        if (fibre && le::get8(info, di::kSecondPath) != 0) channelName += "*";
        // A fault-bus enclosure (read from no target) is on its channel's bus, at no target.
        const bool onFaultBus = device.GetTargetId() < 0 || device.GetLun() < 0;
        report.WriteColumns("Channel:", channelName.c_str(), "Target ID:", onFaultBus ? "--" : device.GetLabel());

        const std::uint8_t capability = le::get8(info, di::kTransferFlags);
        if (!IsSataChannel(channel)) {
            // The index is checked before GetChannel is called; a channel outside the controller's
            // range gets chip code 0 instead.
            const std::uint8_t chip =
                channel >= 0 && channel < kChannels ? GetChannel(channel).info[rqdx::channelinfo::kChipCode] : 0;
            report.WriteColumns("LUN:", onFaultBus ? "--" : report::Format("%d", device.GetLun()).c_str(),
                                "Data Path Width:", (capability & kCapabilityWide) != 0 ? "Wide" : "Narrow");
            const char* validation =
                report::KnowsDomainValidation(chip)
                    ? "--"
                    : ((le::get32(info, di::kFlags) & kFlagsValidation) == kFlagsValidation ? "On" : "Off");
            report.WriteColumns("Sync. Trans. Md.:", (capability & kCapabilityDt) != 0 ? "DT" : "ST",
                                "Dom. Validation:", validation);
            report.WriteColumns("Synchr. Transfer:", TransferText(info).c_str(),
                                "Disconnect:", report::OffOn((le::get8(info, di::kDisconnect) & 1) != 0));
        } else {
            report.WriteKeyValue("Transfer Rate:", TransferText(info).c_str());
        }

        const std::uint8_t cache = le::get8(info, di::kCacheBits);
        const bool queues = (le::get8(info, di::kTaggedQueues) & 1) != 0;
        // The transfer flags read above also decide here: when that byte is zero, both columns
        // show "--" and the cache and queue bits are ignored.
        if (capability == 0) {
            report.WriteColumns("Cache:", "--", "Tagged Queues:", "--");
        } else if (GetFirmwareMinor() < kFirstMinorWithSplitCache) {
            // Older firmware is read by bit 0 of the cache byte, newer firmware by bits 0x20 and
            // 0x08 of the same byte, so the minor version has to be tested before the byte is
            // interpreted.
            report.WriteColumns("Cache:", report::OffOn((cache & 1) != 0), "Tagged Queues:", report::OffOn(queues));
        } else {
            report.WriteColumns("Read Cache:", report::OffOn((cache & kReadCache) != 0),
                                "Write Cache:", report::OffOn((cache & kWriteCache) != 0));
            report.WriteKeyValue("Tagged Queues:", report::OffOn(queues));
        }

        report.WriteColumns(
            "Initialized:", InitializedText(info, GetFirmwareMinor()).c_str(), "Last Status:",
            report::Format("0x%08lX", static_cast<unsigned long>(le::get32(info, di::kLastStatus))).c_str());
        const std::uint32_t* sample = device.GetSample(0);
        report.WriteColumns(
            "Retries:", report::Format("%lu", static_cast<unsigned long>(sample[kSampleRetries])).c_str(),
            "Reassigns:", report::Format("%lu", static_cast<unsigned long>(sample[kSampleReassigns])).c_str());

        if (disk) {
            // Only the low 16 bits are kept, so a stored 0xFFFFFFFF becomes 0xFFFF and prints
            // "--", while 3 prints as drive 3.
            const std::uint16_t logical = static_cast<std::uint16_t>(le::get32(info, di::kLogicalDrive));
            report.WriteColumns(
                "Logical Drive:", logical == 0xFFFF ? "--" : report::Format("%d", logical).c_str(),
                "Grown Defects:", report::Format("%lu", static_cast<unsigned long>(device.GetErrorCount8(0))).c_str());
            report.WriteKeyValue("S.M.A.R.T status",
                                 SmartText(static_cast<std::int32_t>(le::get32(info, di::kSmartStatus))));
        }
        if (fibre) {
            report.WriteKeyValue(
                "World Wide Name:",
                report::WorldWideName(info, di::kWorldWideName).c_str());
            report.WriteKeyValue("Frame size[Byte]:", report::Format("%u", le::get16(info, di::kFrameSize)).c_str());
        }
    }
}
