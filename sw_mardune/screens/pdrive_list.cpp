// The list of the controller's physical devices and what it starts: a
// device's menu by its kind, extended information, identification, the
// rescan of a channel or one target, and the rewrite of every disk's
// configuration data.
#include <algorithm>
#include <cstring>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/fibre_channel.h>
#include <vemorlib/controller.h>

#include "error_display.h"
#include "hotplug.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"
#include "prog_title.h"

namespace di = rqdx::deviceinfo;

namespace {

// The value lies below every real ID, so "whole channel" can travel in the same int as an ID.
constexpr int kWholeChannel = -2;
constexpr std::uint8_t kOwnerCheckFromMinor = 30;
constexpr std::uint8_t kRawServiceFromMinor = 19;
constexpr int kHighestFibreId = 127;
constexpr int kHighestScsiId = 15;
constexpr int kHighestSataId = 4;
constexpr int kHighestSinglePortSataId = 1;
constexpr std::uint8_t kSinglePortSata = 65;
constexpr std::uint16_t kPlainSectorSize = 512;

// Every loop over channels and every test for a present channel relies on this clamp to stay
// inside the channel table.
int ChannelCount(const CController& c) { return std::clamp(c.GetSummary().channelCount, 0, CController::kChannels); }

bool OnPresentChannel(const CController& c, const CPhysDrive& d) {
    return d.GetChannelIndex() >= 0 && d.GetChannelIndex() < ChannelCount(c);
}

// The first 32-bit word of a record doubles as its marker: while it equals kUnread, the rest must
// not be shown.
bool FibreRecordValid(const std::uint8_t* record) { return le::get32(record, 0) != rqdx::fibrechannel::kUnread; }

// F2 and F4 on a device line.
void ShowExtendedInformation(CController& c, CPhysDrive& d) {
    // An I/O processor gets the loop's page, provided both of its records have been read; another
    // device on a fibre channel gets its own box if it has fibre data. Every other case ends at
    // the message that there is nothing more to show.
    const int channel = d.GetChannelIndex();
    if (c.IsFibreChannel(channel)) {
        if (d.GetDeviceType() != di::kTypeIoProcessor && d.HasFibreData()) {
            FCDeviceInfo(&c, &d);
            return;
        }
        const ControllerChannel& ch = c.GetChannel(channel);
        if (d.GetDeviceType() == di::kTypeIoProcessor && FibreRecordValid(ch.fibre.data()) &&
            FibreRecordValid(ch.fibreState.data())) {
            DisplayFCInfo(&c, channel);
            return;
        }
    }
    MBoxAnyKey(MyGetMessage("M5028"), 0, 1);
}

// A disk of a private host drive: mounted on another controller it stays
// closed; of another controller it opens after a warning.
bool MayOpenDisk(CController& c, CPhysDrive& d) {
    // The order matters: below minor version 30 the owner is not asked for at all, and ownership
    // is tested only after a successful read. A failed read counts as no objection, so the disk
    // opens.
    if (c.GetFirmwareMinor() < kOwnerCheckFromMinor || !d.ReadOwnerInfo() || !d.IsPrivateOwned()) return true;
    if (d.IsMountedElsewhere()) {
        MBoxAnyKey(MyGetMessage("M4048"), 1, 1);
        return false;
    }
    if (d.GetOwnerController() != d.GetOwnerSelf()) MBoxAnyKey(MyGetMessage("M4049"), 1, 1);
    return true;
}

// Enter on a device line, by the device's kind.
void OpenDevice(CController& c, CPhysDrive& d) {
    const std::uint8_t type = d.GetDeviceType();
    const int channel = d.GetChannelIndex();
    // A device with an enclosure link is opened like a disk, whatever type it reports.
    if (type == di::kTypeDisk || d.GetEnclosureLink() != 0) {
        if (MayOpenDisk(c, d)) ConfigureDisk(&c, &d);
        return;
    }
    // The remaining kinds have no menu; they only get a message, chosen for an I/O processor by
    // the kind of its channel.
    const char* id = nullptr;
    if (type == di::kTypeIoProcessor)
        id = c.IsFibreChannel(channel) ? "M0007" : c.IsSataChannel(channel) ? "M0011" : "M0002";
    else if (type == di::kTypeProcessor)
        id = "M5088";
    else
        id = c.GetFirmwareMinor() >= kRawServiceFromMinor && (d.GetDeviceFlags() & CPhysDrive::kFlagRawService) != 0
                 ? "M5002"
                 : "M5001";
    MBoxAnyKey(MyGetMessage(id), 0, 1);
}

void Rescan(CController& c) {
    int channel = 0;
    int id = 0;
    // A cancelled dialog leaves without a message, since GetRescanCoords has already reported any
    // failure of its own.
    if (!GetRescanCoords(&c, &channel, &id)) return;
    const bool done = UnderBusyBox(
        [&] { return id == kWholeChannel ? c.RescanChannel(channel, true) : c.RescanDevice(channel, id, true); });
    if (!done) Error(c.GetError());
}

// A disk qualifies only if all conditions hold, so missing, uninitialized or write-protected disks
// and those with sectors other than 512 bytes are passed over by the rewrite.
bool RepairCandidate(const CController& c, const CPhysDrive& d) {
    return OnPresentChannel(c, d) && d.GetDeviceType() == di::kTypeDisk && d.IsReady() && d.IsInitialized() &&
           !d.IsWriteProtected() && d.GetSectorSize() == kPlainSectorSize;
}

}  // namespace

int ConfigurePhysicalDrive(CController* controller) {
    if (controller == nullptr) return 1;
    CController& c = *controller;
    // The devices are read once on entry. Later passes show what the actions below have left in
    // the controller's list.
    UnderBusyBox([&] { return c.RefreshPhysDrives(); });
    static const int kHotKeys[] = {kF2, kF4, kF5, kF8, -1};
    int line = 0;
    for (;;) {
        const int n = c.GetPhysDrives().Count();
        CHRollMenu list(c.IsSataChannel(0) ? &MenuSelDiskATA : &MenuSelDisk, n + 2, 0);
        for (int i = 0; i < n; ++i) {
            char text[kScratchPadSize];
            std::strcpy(text, BuildPdriveString(&c, &c.GetPhysDrives()[i]));
            list.SetMenuEntry(i, ' ', text);
        }
        list.SetMenuEntryString(n, MyGetMessage("M1004"));
        char plug[kScratchPadSize];
        FormatBuffer(plug, " %s", MyGetMessage("M1069"));
        list.SetMenuEntryString(n + 1, plug);
        if (!list.IsValid() || !list.SetUp(MenuSelDisk.title, MyGetMessage("M1023"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(std::min(line, n + 1), kHotKeys, &key);
        // Escape without a hot key is the normal way out. Any other negative result is reported as
        // a failure and ends the screen too.
        if (result == kModalEscape && key == 0) return 1;
        if (result < 0) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        line = result;
        // The two extra lines have no device, so F2, F4 and F5 do nothing there. The pointer is
        // fetched again on each pass and must not be kept across an action that changes the list.
        CPhysDrive* device = line < n ? &c.GetPhysDrives()[line] : nullptr;
        switch (key) {
            case kF2:
            case kF4:
                if (device != nullptr) ShowExtendedInformation(c, *device);
                continue;
            case kF5:
                if (device != nullptr) device->Identify();
                continue;
            case kF8:
                // This key works on any line, because the rewrite covers the whole controller and
                // not the selected device.
                PdrRepairConfigurationData(&c);
                continue;
            default:
                break;
        }
        if (device != nullptr)
            OpenDevice(c, *device);
        else if (line == n)
            Rescan(c);
        else
            HotPlugAddDisk(&c, 0, nullptr, -1, 0);
    }
}

// The limit is inclusive and depends on the channel: 127 on fibre, 1 or 4 on SATA by its bus kind,
// 15 elsewhere.
int HighestRescanId(const CController& c, int channel) {
    if (c.IsFibreChannel(channel)) return kHighestFibreId;
    if (c.IsSataChannel(channel))
        return c.GetChannel(channel).GetBusKind() == kSinglePortSata ? kHighestSinglePortSataId : kHighestSataId;
    return kHighestScsiId;
}

// Returns 1 with both outputs set, or 0 with both untouched. An id of kWholeChannel asks for the
// entire channel, any other is a single target.
int GetRescanCoords(CController* controller, int* channel, int* id) {
    if (controller == nullptr || channel == nullptr || id == nullptr) return 0;
    CController& c = *controller;
    const int count = ChannelCount(c);
    CTagMenu menu(&MenuRescanBus, 1, count);
    for (int i = 0; i < count; ++i) {
        char name[ControllerChannel::kNameSize + 8];
        // SATA channels are shown by letter: index 0 is SATA-A, index 2 is SATA-C. The tag is the
        // channel index itself, so the selection needs no translation.
        if (c.IsSataChannel(i))
            FormatBuffer(name, "SATA-%c", static_cast<char>('A' + i));
        else
            FormatBuffer(name, "%s", c.GetChannel(i).name);
        menu.SetMenuEntryByTag(i, name);
    }
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    const int chosen = menu.Select(0);
    if (chosen < 0 || chosen >= count) return 0;
    const int highest = HighestRescanId(c, chosen);
    char prompt[kScratchPadSize];
    FormatBuffer(prompt, MenuRescanID.prompt, highest);
    char title[kScratchPadSize];
    FormatBuffer(title, " Select scan ID on %s ", c.GetChannel(chosen).name);
    CWinput input(&MenuRescanID);
    if (!input.IsValid() || !input.SetUp(prompt, title, 0)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    for (;;) {
        char text[16] = {};
        // Leaving the field with any key but Enter cancels the whole dialog.
        if (!input.Do(text) || input.GetLastKey() != kKeyEnter) return 0;
        // Only the first character is tested, so anything typed after the asterisk is ignored.
        if (text[0] == '*') {
            *channel = chosen;
            *id = kWholeChannel;
            return 1;
        }
        // A number out of range asks again without a message: with a highest ID of 15, an entry of
        // 16 repeats the loop and 15 is accepted.
        const long value = MyAtol(text);
        if (value >= 0 && value <= highest) {
            *channel = chosen;
            *id = static_cast<int>(value);
            return 1;
        }
    }
}

// Returns 1 only when every candidate has been written. The first failure stops the run, and disks
// already written stay so.
int PdrRepairConfigurationData(CController* controller) {
    if (controller == nullptr) return 0;
    CController& c = *controller;
    if (!MBoxYesNo(MyGetMessage("M3071"), 1)) return 0;
    // The candidates are collected first, so that an empty set can be reported before the busy box
    // appears.
    std::vector<int> candidates;
    for (int i = 0; i < c.GetPhysDrives().Count(); ++i)
        if (RepairCandidate(c, c.GetPhysDrives()[i])) candidates.push_back(i);
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5003"), 0, 1);
        return 0;
    }
    // This box is opened by hand around the loop, so each way out has to close it, on failure
    // before the error is shown.
    MBoxBusyOn(BusyBoxText(), 0);
    for (int i : candidates) {
        CPhysDrive& d = c.GetPhysDrives()[i];
        // Each disk gets its own current parameters back; the values stay the same and only the
        // write is repeated.
        if (!d.SetParameters(d.CurrentParams())) {
            MBoxBusyOff();
            Error(d.GetError());
            return 0;
        }
    }
    MBoxBusyOff();
    return 1;
}
