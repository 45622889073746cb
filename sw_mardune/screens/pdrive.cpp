#include "pdrive.h"

#include <cstring>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/controller.h>

#include "messages.h"

namespace di = rqdx::deviceinfo;

namespace {

constexpr std::uint16_t kNoDrive = 0xFFFF;
// The column of the Fibre Channel mark: the sixth character.
constexpr std::size_t kFibreMark = 5;

void AppendCoordinates(const CController& c, const CPhysDrive& d, char* line, std::size_t size) {
    const int channel = d.GetChannelIndex();
    if (d.IsSataChannel()) {
        AppendFormat(line, size, "%-5s ", d.GetLabel());
        return;
    }
    AppendFormat(line, size, "%-6s %-3d %d   ", c.GetChannel(channel).name, d.GetTargetId(), d.GetLun());
    const std::uint8_t* info = d.GetInfo();
    if (c.IsFibreChannel(channel) && d.GetDeviceType() != di::kTypeIoProcessor && info[di::kFibre] != 0)
        line[kFibreMark] = '*';
}

}  // namespace

const char* BuildPdriveString(const CController* controller, const CPhysDrive* device) {
    ScratchPad[0] = '\0';
    if (controller == nullptr || device == nullptr) return ScratchPad;
    char line[kScratchPadSize] = {};
    AppendCoordinates(*controller, *device, line, sizeof line);
    const std::size_t coordinates = std::strlen(line);

    const std::uint8_t* info = device->GetInfo();
    const auto* vendor = reinterpret_cast<const char*>(info + di::kVendor);
    const auto* product = reinterpret_cast<const char*>(info + di::kProduct);
    char identity[di::kVendorSize + di::kProductSize + 1];
    FormatBuffer(identity, "%-8.8s%-16.16s", std::string_view(vendor, strnlen(vendor, di::kVendorSize)),
                 std::string_view(product, strnlen(product, di::kProductSize)));
    AppendFormat(line, sizeof line, "%s", identity);

    if (device->IsReady() && device->GetDeviceType() == di::kTypeDisk) {
        AppendFormat(line, sizeof line, "%s%s", info[di::kWriteProtected] != 0 ? " RO" : " RW",
                     (info[di::kRemovable] & 0x01) != 0 ? "RM" : "  ");
        AppendFormat(line, sizeof line, " %7ld ", static_cast<long>(le::get32(info, di::kCapacity) >> 11));
        if (info[di::kInitialized] != 0 && coordinates >= 2) line[coordinates - 2] = 'i';
        const std::uint16_t drive = static_cast<std::uint16_t>(le::get32(info, di::kLogicalDrive));
        if (drive != kNoDrive) AppendFormat(line, sizeof line, "Drive %ld", static_cast<long>(drive));
    }
    return FormatScratch("%s", line);
}
