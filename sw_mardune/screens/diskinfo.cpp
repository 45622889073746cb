/*
 * Shows a controller's disks as a list and a single disk's data as a detail page. Each pass of the
 * list loop collects the disks from the controller's devices, formats one row per disk, waits for
 * a key and then switches the last column, refreshes, or opens a page. Rows, device indexes and
 * disk pointers share one order, and they are rebuilt together on each pass because a refresh may
 * replace the devices. The column mode and the last chosen row are kept outside the loop, so they
 * outlast a call.
 */
#include "diskinfo.h"

#include <cstring>
#include <string>
#include <string_view>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/item_table.h>
#include <vemorlib/controller.h>

#include "console_globals.h"
#include "console_options.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"

namespace di = rqdx::deviceinfo;
namespace it = rqdx::itemtable;

// Nonzero shows the S.M.A.R.T. text in the last column, 0 the last status as a hexadecimal number.
// F9 flips it.
int DiskInfoSmartMode = 1;

namespace {


// Sample words of a device's statistics: its retries and its reassigned blocks.
constexpr int kSampleRetries = 8;
constexpr int kSampleReassigns = 9;
// Checking the larger of the two indexes covers both.
static_assert(kSampleReassigns < static_cast<int>(CPhysDrive::kSampleWords));

constexpr std::uint8_t kTransferWide = 0x10;
constexpr std::uint8_t kTransferDt = 0x20;
// Both bits must be set: flags of 0x04 or 0x08 alone show domain validation as Off.
constexpr std::uint32_t kDomainValidation = 0x0C;
// Firmware below this level keeps both caches in bit 0 of the cache bits.
constexpr int kFirstMinorWithTwoCacheBits = 19;
constexpr std::uint8_t kCacheBothOld = 0x01;
constexpr std::uint8_t kCacheRead = 0x20;
constexpr std::uint8_t kCacheWrite = 0x08;
// The detail page shows at most Height - kPageRowsLeft lines.
constexpr int kPageRowsLeft = 7;
// The list opens on the row last chosen.
int lastDiskLine = 0;

const char* const kSmartHeadline = " Chn    ID  Vendor  Product           Rate  Retr./Reass. GrDef. S.M.A.R.T. ";
const char* const kSmartFooter = " F9: Last status; F10: Refresh ";
const char* const kStatusFooter = " F9: S.M.A.R.T.; F10: Refresh ";

// Read as signed so that a stored 0xFFFFFFFF compares equal to -1, the state shown as "N/A".
std::int32_t SmartState(const CPhysDrive& d) { return static_cast<std::int32_t>(le::get32(d.GetInfo(), di::kSmartStatus)); }

// Any state other than -1 and 0 gives the caller's own text, which lets the narrow list column use
// a shorter wording than the detail page.
const char* SmartText(const CPhysDrive& d, const char* exception) {
    const std::int32_t state = SmartState(d);
    return state == -1 ? "N/A" : state == 0 ? "Good" : exception;
}

bool SyncEnabled(const std::uint8_t* info) { return info[di::kSynchronous] != 0; }

unsigned long SampleWord(const CPhysDrive& d, int word) { return d.GetSample(0)[word]; }

// An item of the information pages as text, bounded by its size; empty when absent.
std::string ItemText(CPhysDrive& d, std::uint32_t item) {
    std::uint32_t size = 0;
    const auto* bytes = reinterpret_cast<const char*>(d.GetInfoItem(item, &size));
    if (bytes == nullptr) return {};
    // The text ends at the first zero byte or at the item's size, whichever comes first, so an
    // item without a terminator is not read past its end.
    return std::string(bytes, strnlen(bytes, std::min<std::size_t>(size, CPhysDrive::kInfoPagesSize)));
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// The fixed-width field may fill its whole size without a terminator; trailing blanks are padding
// and are cut, so "ABC     " becomes "ABC".
std::string InfoField(const std::uint8_t* info, std::size_t offset, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(info + offset);
    return Trimmed(std::string_view(text, strnlen(text, size)));
}

// The blank is added only between two non-empty parts, so a missing vendor or product leaves no
// stray blank.
std::string Joined(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

template <class... Args>
void AddLine(std::vector<std::string>& lines, const char* format, const Args&... args) {
    char text[kEntryTextSize];
    FormatBuffer(text, format, args...);
    lines.emplace_back(text);
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }
const char* EnabledText(bool on) { return on ? "Enabled" : "Disabled"; }

// Turns a list row into a device by way of the index list. Both the row and the device index are
// checked, the latter against the controller's current device count; on failure disk stays null,
// which the callers can test instead of the result.
bool DiskDisplay(CController& c, const std::vector<int>& disks, int line, CPhysDrive*& disk) {
    disk = nullptr;
    if (line < 0 || line >= static_cast<int>(disks.size())) return false;
    const int index = disks[static_cast<std::size_t>(line)];
    if (index < 0 || index >= c.GetPhysDrives().Count()) return false;
    disk = &c.GetPhysDrives()[index];
    return true;
}

}  // namespace

// The position in the result is the list row and the value is the device index. With disks at
// devices 0 and 2 and another kind of device at 1 the result is {0, 2}, so row 1 means device 2.
std::vector<int> DiskInfoDisks(const CController& c) {
    std::vector<int> disks;
    for (int i = 0; i < c.GetPhysDrives().Count(); ++i)
        if (c.GetPhysDrives()[i].GetDeviceType() == di::kTypeDisk) disks.push_back(i);
    return disks;
}

// A null disk, or one without a controller, gives an empty row. cached is handed on to the grown
// defect count only; the other columns come from the data the device object already holds.
const char* FormatDiskInfoLine(CPhysDrive* disk, int cached) {
    ScratchPad[0] = '\0';
    if (disk == nullptr || disk->GetController() == nullptr) return ScratchPad;
    const CController& c = *disk->GetController();
    const std::uint8_t* info = disk->GetInfo();

    // The dashes stay unless the transfer flags are nonzero and the synchronous field is set. A
    // stored rate of 160000 shows as 160MB; the remainder is dropped.
    char rate[16] = "--";
    if (info[di::kTransferFlags] != 0 && SyncEnabled(info))
        FormatBuffer(rate, "%3uMB", static_cast<unsigned>(le::get32(info, di::kTransferRate) / 1000));
    char counts[16];
    FormatBuffer(counts, "%5lu/%-5lu", SampleWord(*disk, kSampleRetries), SampleWord(*disk, kSampleReassigns));
    // The mark of a disk on two paths goes into a copy of the channel's name.
    std::string channel = ChannelNameOf(c, disk->GetChannelIndex());
    // The mark replaces the last character, which keeps the column width. The emptiness test is
    // needed because back() on an empty string is undefined.
    if (disk->HasPortInfo() && disk->HasFibreData() && !channel.empty()) channel.back() = '*';
    char identity[kDeviceIdentitySize];
    FormatDeviceIdentity(disk, identity);
    const unsigned long grown = disk->GetErrorCount8(cached);
    // The two formats differ only in the last column, so both headlines must keep the same
    // positions for the columns before it.
    if (DiskInfoSmartMode != 0)
        return FormatScratch(" %-6s %-3s %-24s %5s  %-11s  %5lu  %s", channel, disk->GetLabel(), identity, rate, counts,
                             grown, SmartText(*disk, "Exception!"));
    return FormatScratch(" %-6s %-3s %-24s %5s  %-11s  %5lu  0x%08lX", channel, disk->GetLabel(), identity, rate,
                         counts, grown, static_cast<unsigned long>(le::get32(info, di::kLastStatus)));
}

// disks must hold at least count entries, in the order of the list's rows.
void FillDiskInfoMenu(CPhysDrive* const* disks, int count, CHRollMenu& list, int cached) {
    for (int i = 0; i < count; ++i) list.SetMenuEntryString(i, FormatDiskInfoLine(disks[i], cached));
}

// Reads the disk's information pages but does not release them; the caller has to call
// FreeInfoPages afterwards. Without pages the name comes from the vendor and product fields of the
// device information, and the serial number, firmware and WWID lines are left out.
std::vector<std::string> DiskDetailLines(CController& c, CPhysDrive& disk) {
    std::vector<std::string> lines;
    const bool pages = disk.ReadInfoPages();
    const bool sata = c.IsSataChannel(disk.GetChannelIndex());
    const std::uint8_t* info = disk.GetInfo();

    std::string name;
    if (pages) {
        name = ItemText(disk, it::kItemName);
        // The name item takes precedence; vendor and product are joined only when it is absent or
        // empty.
        if (name.empty()) name = Joined(ItemText(disk, it::kItemVendor), ItemText(disk, it::kItemProduct));
    } else {
        name = Joined(InfoField(info, di::kVendor, di::kVendorSize), InfoField(info, di::kProduct, di::kProductSize));
    }
    AddLine(lines, "Name ...............: %s", name);
    if (pages) {
        const struct {
            const char* format;
            std::uint32_t item;
        } kPageLines[] = {
            {"Serial Number ......: %s", it::kItemSerialNumber},
            {"Firmware Revision ..: %s", it::kItemFirmwareRevision},
            {"WWID ...............: %s", it::kItemWwid},
        };
        for (const auto& l : kPageLines) {
            const std::string text = ItemText(disk, l.item);
            // An absent item leaves out its line, so the length of the page varies from disk to
            // disk.
            if (!text.empty()) AddLine(lines, l.format, text);
        }
    }
    // The division by 2048 drops any remainder: a stored 4194304 shows as 2048 MB.
    AddLine(lines, "Capacity ...........: %ld MB", static_cast<long>(le::get32(info, di::kCapacity) / 2048));
    lines.emplace_back();

    const std::uint32_t rateValue = le::get32(info, di::kTransferRate);
    // The rate has one decimal, cut and not rounded: 133370 gives 133 and 370 / 100 = 3, shown as
    // "133.3 MB/s". Without synchronous transfer the dashes remain.
    char rate[32] = "---";
    if (SyncEnabled(info))
        FormatBuffer(rate, "%lu.%lu MB/s", static_cast<unsigned long>(rateValue / 1000),
                     static_cast<unsigned long>(rateValue % 1000 / 100));
    const std::uint8_t flags = info[di::kTransferFlags];
    if (!sata) {
        AddLine(lines, "Sync. Transfer .....: %s", EnabledText(SyncEnabled(info)));
        AddLine(lines, "Sync. Transfer Rate : %s", rate);
        AddLine(lines, "Sync. Transfer Mode.: %s", (flags & kTransferDt) != 0 ? "DT" : "ST");
        AddLine(lines, "Data Path Width ....: %s", (flags & kTransferWide) != 0 ? "Wide" : "Narrow");
        AddLine(lines, "Domain Validation ..: %s",
                OnOff((le::get32(info, di::kFlags) & kDomainValidation) == kDomainValidation));
        AddLine(lines, "Disconnect .........: %s", EnabledText(info[di::kDisconnect] != 0));
    } else {
        AddLine(lines, "Transfer Rate ......: %s", rate);
    }
    const std::uint8_t cache = info[di::kCacheBits];
    const bool oldCache = c.GetFirmwareMinor() < kFirstMinorWithTwoCacheBits;
    // On a SATA channel the read cache shows as On whatever the bits say, while the write cache
    // follows them. Elsewhere, cache bits 0x08 with firmware minor 20 give read Off and write On;
    // 0x01 with minor 18 gives On for both.
    const bool readCache = sata || (oldCache ? (cache & kCacheBothOld) != 0 : (cache & kCacheRead) != 0);
    const bool writeCache = oldCache ? (cache & kCacheBothOld) != 0 : (cache & kCacheWrite) != 0;
    AddLine(lines, "Disk Read Cache ....: %s", OnOff(readCache));
    AddLine(lines, "Disk Write Cache ...: %s", OnOff(writeCache));
    AddLine(lines, "Tagged queues ......: %s", OnOff(info[di::kTaggedQueues] != 0));
    // Outside admin mode a blank line takes the place of the count, so the lines below keep their
    // positions.
    if (bAdminMode != 0)
        AddLine(lines, "Primary defects ....: %lu", static_cast<unsigned long>(disk.GetErrorCount16(0)));
    else
        lines.emplace_back();
    AddLine(lines, "Grown defects ......: %lu", static_cast<unsigned long>(disk.GetErrorCount8(0)));
    AddLine(lines, "Last status ........: 0x%08lX", static_cast<unsigned long>(le::get32(info, di::kLastStatus)));
    AddLine(lines, "Retries ............: %lu", SampleWord(disk, kSampleRetries));
    AddLine(lines, "Reassigns ..........: %lu", SampleWord(disk, kSampleReassigns));
    AddLine(lines, "S.M.A.R.T. status ..: %s", SmartText(disk, "Drive reported exception!"));
    return lines;
}

int ShowDiskDetails(CController* controller, CPhysDrive* disk) {
    if (controller == nullptr || disk == nullptr) return 0;
    // The page is as long as the lines filled: which lines there are depends
    // on the pages the disk reports and on its channel.
    const std::vector<std::string> lines = UnderBusyBox([&] { return DiskDetailLines(*controller, *disk); });
    // A local copy, so that fitting the page to the screen height does not alter the shared
    // definition. A Height of 25 leaves 18 lines.
    RollMenuDef page = MenuViewDisk;
    page.maxLines = Height - kPageRowsLeft;
    int shown = 0;
    {
        // The inner block destroys the list before the pages are freed and before a failure
        // message appears.
        CHRollMenu list(&page, static_cast<int>(lines.size()), 1);
        for (std::size_t i = 0; i < lines.size(); ++i) list.SetMenuEntryString(static_cast<int>(i), lines[i].c_str());
        if (list.IsValid() && list.SetUp()) {
            shown = 1;
            int line = 0;
            for (;;) {
                const int result = list.Select(line);
                // Choosing a line only keeps the highlight there; a negative result closes the
                // page.
                if (result < 0) break;
                line = result;
            }
        }
    }
    // Reached whether or not the page could be shown, so the pages read for the lines are released
    // either way. The lines hold their own copies of the text.
    disk->FreeInfoPages();
    if (!shown) MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
    return shown;
}

// Returns 0 for a null controller, when there are no disks, or when the list object is not valid;
// otherwise 1, even if setting up or selecting in the list failed.
int ViewDiskInfo(CController* controller) {
    if (controller == nullptr) return 0;
    CController& c = *controller;
    // The results are not checked, so after a failed refresh the list shows whatever devices the
    // controller object holds.
    UnderBusyBox([&] {
        c.RefreshStatistics(1);
        return c.RefreshPhysDrives();
    });
    static const int kHotKeys[] = {kF2, kF4, kF9, kF10, -1};
    // True for the first fill and after F10: the rows are then made with cached 0 under the busy
    // box. Other redraws, such as after F9 or a closed detail page, pass 1.
    bool fresh = true;
    // The address (channel, target, LUN) of the disk highlighted before a
    // refresh; its row is looked up again in the new list.
    int keptChannel = -1, keptTarget = -1, keptLun = -1;
    for (;;) {
        // After a refresh every device may be new: the disks and the rows are made again.
        const std::vector<int> indexes = DiskInfoDisks(c);
        if (indexes.empty()) {
            MBoxAnyKey(MyGetMessage("M5007"), 0, 1);
            return 0;
        }
        std::vector<CPhysDrive*> disks;
        for (int i : indexes) disks.push_back(&c.GetPhysDrives()[i]);
        const int n = static_cast<int>(disks.size());
        // Runs only after F10 has stored an address. A disk that moved from row 2 to row 3 stays
        // highlighted; if it is gone, the old row number remains.
        for (int row = 0; keptChannel >= 0 && row < n; ++row)
            if (disks[row]->GetChannelIndex() == keptChannel && disks[row]->GetTarget() == keptTarget &&
                disks[row]->GetLun() == keptLun)
                lastDiskLine = row;
        // Cleared so that later passes follow the operator's own row again.
        keptChannel = -1;
        CHRollMenu list(&MenuViewDiskInfo, n, 1);
        if (!list.IsValid()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 0;
        }
        if (fresh)
            UnderBusyBox([&] {
                FillDiskInfoMenu(disks.data(), n, list, 0);
                return 0;
            });
        else
            FillDiskInfoMenu(disks.data(), n, list, 1);
        fresh = false;
        const char* headline[] = {DiskInfoSmartMode != 0 ? kSmartHeadline : MenuViewDiskInfo.headline};
        if (!list.SetUp(MenuViewDiskInfo.title, DiskInfoSmartMode != 0 ? kSmartFooter : kStatusFooter, headline)) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        // The list may have shrunk, or belong to another controller than the last call: row 5 of a
        // list with 4 disks falls back to row 0.
        if (lastDiskLine >= n) lastDiskLine = 0;
        int key = 0;
        const int result = list.Select(lastDiskLine, kHotKeys, &key);
        // Escape counts only without a hot key. For a hot key, key holds which one it was and
        // result the highlighted row.
        if (result == kModalEscape && key == 0) return 1;
        if (result < 0) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        // Stored before the key is handled, so the rebuilt list opens on the same row.
        lastDiskLine = result;
        CPhysDrive* disk = nullptr;
        DiskDisplay(c, indexes, result, disk);
        switch (key) {
            case kF9:
                DiskInfoSmartMode = DiskInfoSmartMode != 0 ? 0 : 1;
                break;
            case kF10:
                // The address is copied before the refresh because the disk pointer may no longer
                // be valid after it.
                if (disk != nullptr) {
                    keptChannel = disk->GetChannelIndex();
                    keptTarget = disk->GetTarget();
                    keptLun = disk->GetLun();
                }
                UnderBusyBox([&] {
                    c.RefreshPhysDrives();
                    return c.RefreshStatistics(0);
                });
                fresh = true;
                break;
            case kF2:
            case kF4:
                // The fibre page needs both a fibre channel and fibre data from the device; in any
                // other case the operator gets a message.
                if (disk != nullptr && c.IsFibreChannel(disk->GetChannelIndex()) && disk->HasFibreData())
                    FCDeviceInfo(&c, disk);
                else
                    MBoxAnyKey(MyGetMessage("M5028"), 0, 1);
                break;
            default:
                if (disk != nullptr) ShowDiskDetails(&c, disk);
                break;
        }
    }
}
