/*
 * Shows the member disks behind one host drive as a scrolling list, adds slots known from the
 * controller's hot-plug table, and lets the user identify a disk, open its enclosure or rescan.
 * AutoHotPlug repeats one cycle: find the host drive by number, let BuildPass read the table and
 * build a linked list of lines, show it, act on the key. BuildPass goes from logical drive to
 * array or mirror, and the array path hands mirrored members to the mirror path. Lines belong to
 * the pass, but their device pointers lead into the controller's drive list, so a rescan must be
 * followed by a rebuild.
 */
#include "ahotplug.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/controller.h>

#include "faultbus.h"
#include "messages.h"
#include "my_menu.h"

namespace ar = rqdx::arrayrecord;
namespace di = rqdx::deviceinfo;
namespace ht = hotplugtable;

namespace {

// This is the position of "SAFTE" in the text table of HotPlugModeText, so the two must change
// together.
constexpr std::uint8_t kModeSafte = 1;
constexpr std::uint8_t kChannelTypeSata = 4;
// The column of the Fibre Channel mark in the channel text.
constexpr std::size_t kFibreMark = 5;

template <std::size_t N>
void SetText(char (&field)[N], const char* text) {
    // Passing the text through "%s" keeps a percent sign in a device or channel name from being
    // read as a format.
    FormatBuffer(field, "%s", text);
}

void SetStatus(HotPlugLine* line, const char* status) { SetText(line->driveStatus, status); }

// Indexes come out of other drives' records and may be negative or out of date, so callers get
// null instead of a bad reference.
CLogDrive* LogDriveAt(CController& c, int index) {
    return index >= 0 && index < c.GetLogDrives().Count() ? &c.GetLogDrives()[index] : nullptr;
}

// A line for each device of the logical drive, all with the status.
void AddDeviceLines(CController& c, const CLogDrive& d, const char* status, HotPlugLine** head) {
    for (int i : d.GetDisks()) {
        // An index outside the drive list is skipped, and the other disks still get their lines.
        if (i < 0 || i >= c.GetPhysDrives().Count()) continue;
        HotPlugLine* line = NewHotPlugLine();
        // Without memory the walk stops; lines already appended stay in the caller's list.
        if (line == nullptr) return;
        FillHotPlugLineFromDrive(&c, &c.GetPhysDrives()[i], line);
        SetStatus(line, status);
        AppendHotPlugLine(head, line);
    }
}

// Entry 2 starts at byte 32 + 2 * 8 = 48. The index is not checked here, so it must stay below
// HotPlugTableEntries.
const std::uint8_t* TableEntry(const HotPlugTable& table, std::size_t i) {
    return table.data() + ht::kHead + i * ht::kEntrySize;
}

// The n-th (from 0) entry whose byte at field holds value; null when none.
const std::uint8_t* FindEntry(const HotPlugTable& table, std::size_t field, std::uint8_t value, int n) {
    const std::size_t count = HotPlugTableEntries(table);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = TableEntry(table, i);
        // The count drops only on a match, because && skips the decrement otherwise. With n = 1
        // the first match lowers n to 0 and the second is returned.
        if (e[field] == value && n-- == 0) return e;
    }
    return nullptr;
}

// A member's status from its component entry.
void MemberStatus(const CArrayDrive& a, int position, const CLogDrive& d, char (&status)[HotPlugLine::kTextSize]) {
    // The logical drive's own state text is the fallback: it stays when the member has no position
    // or none of the three bits is set.
    SetText(status, d.GetStateText());
    if (position < 0) return;
    const std::uint8_t bits = a.GetComponentState(position);
    const bool first = static_cast<std::uint32_t>(position) == le::get32(a.GetRecord(), ar::kFirstFailed);
    // The order ranks the bits: missing wins over failed, and failed over invalid. The suffix
    // marks the component the record names as first failed, for example "missing/1st".
    if ((bits & ar::kComponentMissing) != 0)
        FormatBuffer(status, "missing%s", first ? "/1st" : "");
    else if ((bits & ar::kComponentFailed) != 0)
        FormatBuffer(status, "fail%s", first ? "/first" : "");
    else if ((bits & ar::kComponentInvalid) != 0)
        SetText(status, "invalid");
}

// The table, read first for one entry and then, when the controller holds
// more, for all of them; empty when there is none.
HotPlugTable ReadTable(CController& c) {
    HotPlugTable table(ht::kHead + ht::kEntrySize, 0);
    // The request has to say how many entries fit, so this byte must match the buffer size in both
    // reads.
    table[ht::kRoom] = 1;
    if (!c.ReadAutoHotPlugTable(table.data(), table.size())) return {};
    const std::uint8_t held = table[ht::kHeld];
    if (held > 1) {
        // With 3 entries held the buffer grows to 32 + 3 * 8 = 56 bytes. assign also wipes the
        // first answer, which is why the room is set again below.
        table.assign(ht::kHead + ht::kEntrySize * held, 0);
        table[ht::kRoom] = held;
        if (!c.ReadAutoHotPlugTable(table.data(), table.size())) return {};
    }
    if (table[ht::kHeld] == 0) return {};
    return table;
}

}  // namespace

std::size_t HotPlugTableEntries(const HotPlugTable& table) {
    if (table.size() < ht::kHead) return 0;
    // Both limits matter: a 56-byte table has room for 3 entries, so a returned count of 5 still
    // gives 3.
    return std::min<std::size_t>(table[ht::kReturned], (table.size() - ht::kHead) / ht::kEntrySize);
}

const char* HotPlugModeText(std::uint8_t mode) {
    static const char* const kModes[] = {"manual", "SAFTE", "SES", "Auto"};
    // The mode value is the index; values from 4 up fall back to "manual".
    return mode < std::size(kModes) ? kModes[mode] : "manual";
}

const char* HotPlugStateText(std::uint8_t state) {
    static const char* const kStates[] = {"Idle", "Remove disk", "Insert disk", "Check disk", "Add disk"};
    return state < std::size(kStates) ? kStates[state] : "n/a";
}

void FillHotPlugLineFromDrive(CController* controller, CPhysDrive* device, HotPlugLine* line) {
    if (controller == nullptr || device == nullptr || line == nullptr) return;
    const CController& c = *controller;
    line->device = device;
    const int channel = device->GetChannelIndex();
    const bool known = channel >= 0 && channel < c.GetSummary().channelCount;
    if (device->IsSataChannel()) {
        SetText(line->channel, "SATA");
        SetText(line->coordinates, device->GetLabel());
    } else {
        // Padding to six characters makes sure the mark's column lies inside the text: a channel
        // "A" with the mark becomes "A    *".
        FormatBuffer(line->channel, "%-6s", known ? c.GetChannel(channel).name : "???");
        if (known && c.IsFibreChannel(channel) && device->GetInfo()[di::kFibre] != 0) line->channel[kFibreMark] = '*';
        FormatBuffer(line->coordinates, "%-3d %-3d", device->GetTargetId(), device->GetLun());
    }
    char text[di::kProductSize + 1];
    le::getText(text, sizeof text, device->GetInfo(), di::kVendor, di::kVendorSize);
    // Padding and cutting to exactly 8 characters keeps the columns aligned and fills the 9-byte
    // field with its terminator; the product does the same with 16.
    FormatBuffer(line->vendor, "%-8.8s", text);
    le::getText(text, sizeof text, device->GetInfo(), di::kProduct, di::kProductSize);
    FormatBuffer(line->product, "%-16.16s", text);
    const std::uint8_t mode = device->GetHotPlugMode();
    // A manual override is shown only in SAFTE mode, as "SAFTE/man".
    FormatBuffer(line->mode, "%s%s", HotPlugModeText(mode),
                 mode == kModeSafte && device->GetManualOverride() != 0 ? "/man" : "");
    SetText(line->state, HotPlugStateText(device->GetSlotState()));
}

void FillHotPlugLineFromSlot(CController* controller, const std::uint8_t* entry, HotPlugLine* line) {
    if (controller == nullptr || entry == nullptr || line == nullptr) return;
    const CController& c = *controller;
    // The null device marks a slot line; AutoHotPlug tests for it before it identifies a disk or
    // opens an enclosure.
    line->device = nullptr;
    const int channel = entry[ht::kChannel];
    // The table comes from the controller: a channel it does not have is not looked up.
    if (channel >= c.GetSummary().channelCount) {
        SetText(line->channel, "???");
        FormatBuffer(line->coordinates, "%-3d %-3d", static_cast<int>(entry[ht::kTarget]),
                     static_cast<int>(entry[ht::kLun]));
    } else if (c.GetChannel(channel).type == kChannelTypeSata) {
        SetText(line->channel, "SATA");
        // SATA slots are shown by channel letter and target: channel 1, target 3 gives "B:3".
        FormatBuffer(line->coordinates, "%c:%d", static_cast<char>('A' + channel), static_cast<int>(entry[ht::kTarget]));
    } else {
        SetText(line->channel, c.GetChannel(channel).name);
        FormatBuffer(line->coordinates, "%-3d %-3d", static_cast<int>(entry[ht::kTarget]),
                     static_cast<int>(entry[ht::kLun]));
    }
    // The blanks bring the placeholders to the 8 and 16 columns that lines with a device have.
    SetText(line->vendor, "???     ");
    SetText(line->product, "???             ");
    SetText(line->mode, HotPlugModeText(entry[ht::kMode]));
    SetText(line->state, HotPlugStateText(entry[ht::kSlotState]));
}

void AddArrayHotPlugLines(CController* controller, CArrayDrive* array, const HotPlugTable* table, HotPlugLine** head) {
    if (controller == nullptr || array == nullptr || head == nullptr) return;
    CController& c = *controller;
    const KRXArray<int>& members = array->GetMembers();
    for (int m = 0; m < members.Count(); ++m) {
        CLogDrive* d = LogDriveAt(c, members[m]);
        if (d == nullptr) continue;
        const int mirror = d->GetMirrorIndex();
        // A mirrored member is handled completely by the mirror path; going on would list its
        // disks again with the array's status.
        if (mirror >= 0 && mirror < c.GetMirrorDrives().Count()) {
            AddMirrorHotPlugLines(&c, &c.GetMirrorDrives()[mirror], table, head);
            continue;
        }
        char status[HotPlugLine::kTextSize];
        MemberStatus(*array, array->FindComponentPosition(m), *d, status);
        // The table is consulted only for a member whose disk list is empty, since otherwise its
        // disks can be shown directly.
        if (d->GetDisks().Count() > 0) {
            AddDeviceLines(c, *d, status, head);
            continue;
        }
        if (table == nullptr) continue;
        // The entry stores the member as one byte, so the drive number is cut to a byte for the
        // comparison.
        const std::uint8_t* entry = FindEntry(*table, ht::kMember, static_cast<std::uint8_t>(d->GetNumber()), 0);
        if (entry == nullptr) continue;
        HotPlugLine* line = NewHotPlugLine();
        if (line == nullptr) return;
        FillHotPlugLineFromSlot(&c, entry, line);
        SetStatus(line, status);
        AppendHotPlugLine(head, line);
    }
}

void AddMirrorHotPlugLines(CController* controller, CMirrorDrive* mirror, const HotPlugTable* table,
                           HotPlugLine** head) {
    if (controller == nullptr || mirror == nullptr || head == nullptr) return;
    CController& c = *controller;
    // The disks of the member drives come first, with each member's own state text; table entries
    // for missing components follow them.
    for (int i : mirror->GetMembers())
        if (const CLogDrive* d = LogDriveAt(c, i)) AddDeviceLines(c, *d, d->GetStateText(), head);
    const CLogDrive* first = mirror->GetFirstComponent();
    if (table == nullptr || first == nullptr) return;
    const int failed = static_cast<int>(mirror->GetInfo().missingCount);
    for (int n = 0; n < failed; ++n) {
        // Each failed component has its own entry: the n-th one takes the n-th.
        const std::uint8_t* entry = FindEntry(*table, ht::kMirrorFirst, static_cast<std::uint8_t>(first->GetNumber()), n);
        if (entry == nullptr) return;
        HotPlugLine* line = NewHotPlugLine();
        if (line == nullptr) return;
        // The slot may hold a device although the component is lost. A ready device there reads
        // "fail", one that is not ready or not found reads "missing".
        const int device = c.FindPhysDrive(entry[ht::kChannel], entry[ht::kTarget], entry[ht::kLun]);
        if (device >= 0) {
            CPhysDrive& p = c.GetPhysDrives()[device];
            FillHotPlugLineFromDrive(&c, &p, line);
            SetStatus(line, p.IsReady() ? "fail" : "missing");
        } else {
            FillHotPlugLineFromSlot(&c, entry, line);
            SetStatus(line, "missing");
        }
        AppendHotPlugLine(head, line);
    }
}

// Running out of memory gives null instead of an exception, so callers test the result.
HotPlugLine* NewHotPlugLine() { return new (std::nothrow) HotPlugLine(); }

HotPlugLine* CloneHotPlugLine(const HotPlugLine* line) {
    if (line == nullptr) return nullptr;
    HotPlugLine* copy = new (std::nothrow) HotPlugLine(*line);
    // Cutting the link makes the copy a list of its own; with a shared tail, freeing both lists
    // would delete the same lines twice.
    if (copy != nullptr) copy->next = nullptr;
    return copy;
}

// The list takes ownership of the line. Walking the links by address lets an empty list work like
// any other.
void AppendHotPlugLine(HotPlugLine** head, HotPlugLine* line) {
    if (head == nullptr || line == nullptr) return;
    while (*head != nullptr) head = &(*head)->next;
    *head = line;
}

HotPlugLine* GetHotPlugLine(HotPlugLine* first, int index) {
    if (index < 0) return nullptr;
    for (; first != nullptr && index > 0; --index) first = first->next;
    return first;
}

void FreeHotPlugLines(HotPlugLine** head) {
    if (head == nullptr) return;
    while (*head != nullptr) {
        // The link is read before the line that holds it is deleted.
        HotPlugLine* next = (*head)->next;
        delete *head;
        *head = next;
    }
}

namespace {

// The list's lines and title for one pass; false when no line could be made.
struct HotPlugPass {
    HotPlugLine* lines = nullptr;
    int count = 0;
    int drive = 0;
    // Frees the lines on whichever return AutoHotPlug takes.
    ~HotPlugPass() { FreeHotPlugLines(&lines); }
};

bool BuildPass(CController& c, CHostDrive& host, HotPlugPass& pass) {
    // The table lives only for this call; the lines keep formatted text and no pointer into it.
    const HotPlugTable table = ReadTable(c);
    const HotPlugTable* t = table.empty() ? nullptr : &table;
    FreeHotPlugLines(&pass.lines);
    const int l = host.GetLdIndex();
    CLogDrive* d = LogDriveAt(c, l);
    // This is the only failure. A drive that yields no lines still returns true, with a count of
    // 0.
    if (d == nullptr) return false;
    const int a = d->GetArrayIndex();
    const int m = d->GetMirrorIndex();
    // A valid array index takes precedence, so the mirror branch is reached only by drives outside
    // an array.
    if (a >= 0 && a < c.GetArrayDrives().Count()) {
        pass.drive = c.GetArrayDrives()[a].GetNumber();
        AddArrayHotPlugLines(&c, &c.GetArrayDrives()[a], t, &pass.lines);
    } else if (m >= 0 && m < c.GetMirrorDrives().Count()) {
        CMirrorDrive& mirror = c.GetMirrorDrives()[m];
        pass.drive = mirror.GetNumber();
        if (mirror.GetArrayIndex() < 0) AddMirrorHotPlugLines(&c, &mirror, t, &pass.lines);
    }
    pass.count = 0;
    for (HotPlugLine* line = pass.lines; line != nullptr; line = line->next) ++pass.count;
    return true;
}

}  // namespace

int AutoHotPlug(CController* controller, CHostDrive* host) {
    if (controller == nullptr || host == nullptr) return 1;
    CController& c = *controller;
    // The number is kept instead of the index because a rescan can move or remove the host drive.
    const int number = host->GetNumber();
    static const int kHotKeys[] = {kF5, kF9, kF10, -1};
    // Kept outside the loop so that the cursor returns to the same line after a key.
    int chosen = 0;
    HotPlugPass pass;
    for (;;) {
        const int h = c.FindHostDrive(number);
        if (h < 0 || !BuildPass(c, c.GetHostDrives()[h], pass)) return 1;
        CHRollMenu list(&MenuAutoHotPlug, pass.count, 0);
        int i = 0;
        for (const HotPlugLine* line = pass.lines; line != nullptr; line = line->next)
            list.SetMenuEntry(i++, line->channel, line->coordinates, line->vendor, line->product, line->driveStatus,
                              line->mode, line->state);
        char title[kScratchPadSize];
        FormatBuffer(title, MenuAutoHotPlug.title, pass.drive);
        if (!list.IsValid() || !list.SetUp(title, nullptr)) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 0;
        }
        int key = 0;
        const int result = list.Select(chosen, kHotKeys, &key);
        if (result < 0 && key == 0) return 1;
        chosen = std::max(result, 0);
        HotPlugLine* line = GetHotPlugLine(pass.lines, chosen);
        if (key == kF5) {
            if (line != nullptr && line->device != nullptr) line->device->Identify();
        } else if (key == kF9) {
            CPhysDrive* d = line != nullptr ? line->device : nullptr;
            // A line without a device gives -1 and so fails the range test below.
            const int e = d != nullptr ? d->GetEnclosureIndex() : -1;
            if (e >= 0 && e < c.GetEnclosures().Count() && d->GetEnclosureLink() != 0)
                SafteEnclosureStatus(&c.GetEnclosures()[e]);
        } else if (key == kF10) {
            // The drive list may change here, so nothing of this pass is used afterwards; the next
            // turn builds new lines.
            UnderBusyBox([&] { return c.Rescan(); });
        }
    }
}
