/*
 * Builds the one-line description of a physical device and runs the list in which the operator
 * marks free disks. FreePDriveCandidates filters the controller's devices into indexes, and
 * SelectFreePDrives shows each one through BuildPdriveString and toggles its index in the caller's
 * vector. The line is returned in the shared ScratchPad, so a caller that keeps it has to copy it.
 */
#include "pdrive.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/controller.h>

#include "messages.h"
#include "my_menu.h"
#include "repair.h"

namespace di = rqdx::deviceinfo;

namespace {

constexpr std::uint16_t kNoDrive = 0xFFFF;
constexpr int kBlankKey = ' ';
// The column of the Fibre Channel mark: the sixth character.
constexpr std::size_t kFibreMark = 5;

// Expects an empty line, because the text is appended while the Fibre Channel mark goes to a fixed
// column. Both layouts end in at least one blank, which BuildPdriveString relies on when it places
// its "i".
void AppendCoordinates(const CController& c, const CPhysDrive& d, char* line, std::size_t size) {
    const int channel = d.GetChannelIndex();
    if (d.IsSataChannel()) {
        AppendFormat(line, size, "%-5s ", d.GetLabel());
        return;
    }
    AppendFormat(line, size, "%-6s %-3d %d   ", c.GetChannel(channel).name, d.GetTargetId(), d.GetLun());
    if (c.IsFibreChannel(channel) && d.GetDeviceType() != di::kTypeIoProcessor && d.HasPortInfo())
        line[kFibreMark] = '*';
}

// A text field of the device information, which need not be terminated.
std::string_view InfoText(const std::uint8_t* info, std::size_t offset, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(info + offset);
    return std::string_view(text, strnlen(text, size));
}

}  // namespace

// The header spells the size out as 8 + 16 + 1 without the record's constants; this stops the
// build if the two ever differ.
static_assert(kDeviceIdentitySize == di::kVendorSize + di::kProductSize + 1);

std::string ChannelNameOf(const CController& c, int channel) {
    if (channel < 0 || channel >= CController::kChannels) return {};
    const ControllerChannel& ch = c.GetChannel(channel);
    // A name that fills its whole field has no terminator, so the length is limited to the field.
    return std::string(ch.name, strnlen(ch.name, sizeof ch.name));
}

const char* FormatDeviceIdentity(const CPhysDrive* device, char* out) {
    out[0] = '\0';
    if (device == nullptr) return out;
    const std::uint8_t* info = device->GetInfo();
    // Padding and cutting give exactly 24 characters, which keeps the columns after the identity
    // aligned.
    FormatBuffer(out, kDeviceIdentitySize, "%-8.8s%-16.16s", InfoText(info, di::kVendor, di::kVendorSize),
                 InfoText(info, di::kProduct, di::kProductSize));
    return out;
}

const char* BuildPdriveString(const CController* controller, const CPhysDrive* device) {
    ScratchPad[0] = '\0';
    if (controller == nullptr || device == nullptr) return ScratchPad;
    // The line grows in a local buffer and reaches ScratchPad only at the end, so helpers may use
    // ScratchPad meanwhile.
    char line[kScratchPadSize] = {};
    AppendCoordinates(*controller, *device, line, sizeof line);
    const std::size_t coordinates = std::strlen(line);

    const std::uint8_t* info = device->GetInfo();
    char identity[kDeviceIdentitySize];
    AppendFormat(line, sizeof line, "%s", FormatDeviceIdentity(device, identity));

    if (device->IsReady() && device->GetDeviceType() == di::kTypeDisk) {
        // Both parts have a fixed width, three and two characters, so the capacity starts in the
        // same column for each ready disk.
        AppendFormat(line, sizeof line, "%s%s", info[di::kWriteProtected] != 0 ? " RO" : " RW",
                     (info[di::kRemovable] & 0x01) != 0 ? "RM" : "  ");
        // Sectors of 512 bytes become MB by dividing by 2048: 71,687,372 sectors are shown as
        // 35003, the rest being cut off.
        AppendFormat(line, sizeof line, " %7ld ", static_cast<long>(le::get32(info, di::kCapacity) >> 11));
        // The mark overwrites the last but one character of the coordinates. With a one-digit LUN
        // they are 15 long, so it lands at index 13, between two blanks; a SATA label of up to
        // five characters gives 6, so index 4.
        if (info[di::kInitialized] != 0 && coordinates >= 2) line[coordinates - 2] = 'i';
        // Only the low 16 bits count, so a stored 0xFFFFFFFF also compares equal to kNoDrive.
        const std::uint16_t drive = static_cast<std::uint16_t>(le::get32(info, di::kLogicalDrive));
        if (drive != kNoDrive)
            AppendFormat(line, sizeof line, "Drive %ld", static_cast<long>(drive));
        else if (device->IsFragment())
            AppendFormat(line, sizeof line, "Fragment");
    }
    return FormatScratch("%s", line);
}

std::vector<int> FreePDriveCandidates(CController& controller, std::uint32_t sectors, std::uint8_t capacityMode) {
    std::vector<int> found;
    const int channels = controller.GetSummary().channelCount;
    const KRXArray<CPhysDrive>& devices = controller.GetPhysDrives();
    for (int i = 0; i < devices.Count(); ++i) {
        const CPhysDrive& d = devices[i];
        const std::uint8_t* info = d.GetInfo();
        if (d.GetChannelIndex() < 0 || d.GetChannelIndex() >= channels) continue;
        if (d.GetDeviceType() != di::kTypeDisk || !d.IsReady() || info[di::kWriteProtected] != 0) continue;
        if (static_cast<std::uint16_t>(le::get32(info, di::kLogicalDrive)) != kNoDrive) continue;
        if (le::get16(info, di::kSectorSize) != 512) continue;
        if (!RepPdrHasEnoughCapacity(&d, sectors, capacityMode)) continue;
        found.push_back(i);
    }
    return found;
}

int SelectFreePDrives(CController* controller, std::vector<int>* selected, std::uint32_t sectors,
                      std::uint8_t capacityMode) {
    if (controller == nullptr || selected == nullptr) return 0;
    CController& c = *controller;
    const std::vector<int> candidates = FreePDriveCandidates(c, sectors, capacityMode);
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5003"), 0, 1);
        return 0;
    }
    // Channel 0 decides the menu layout for the whole list, not the channel of each disk.
    const RollMenuDef& record = c.IsSataChannel(0) ? MenuSelDiskATA : MenuSelDisk;
    static const int kHotKeys[] = {kBlankKey, -1};
    const int n = static_cast<int>(candidates.size());
    int line = 0;
    for (;;) {
        CHRollMenu list(&record, n, 1);
        for (int i = 0; i < n; ++i) {
            const int device = candidates[static_cast<std::size_t>(i)];
            // The binary search needs selected in ascending order, so a caller that passes earlier
            // choices must pass them sorted.
            const bool marked = std::binary_search(selected->begin(), selected->end(), device);
            char text[kScratchPadSize];
            std::strcpy(text, BuildPdriveString(&c, &c.GetPhysDrives()[device]));
            list.SetMenuEntry(i, marked ? '*' : ' ', text);
        }
        if (!list.IsValid() || !list.SetUp(" Select Physical Drive ", MyGetMessage("M1005"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 0;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result < 0 && key == 0) return 0;
        // The bar stays on its last line when Select gives no line, which also keeps the index
        // into candidates valid.
        if (result >= 0) line = result;
        if (key != kBlankKey) return result >= 0 ? 1 : 0;
        const int device = candidates[static_cast<std::size_t>(line)];
        // Inserting at the lower bound keeps the order: with {2, 7}, Space on device 5 gives {2,
        // 5, 7}, and a second Space takes the 5 out again.
        const auto at = std::lower_bound(selected->begin(), selected->end(), device);
        if (at != selected->end() && *at == device)
            selected->erase(at);
        else
            selected->insert(at, device);
    }
}
