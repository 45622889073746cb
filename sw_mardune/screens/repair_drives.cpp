/*
 * Runs the operator's repair of broken drives on one controller. RepairDrives rescans, has
 * RepBuildArrayLists sort the array and mirror drives into shared lists by state, shows a summary,
 * and then loops: RepSelectDriveToRepair returns a choice, the repair routine for its kind finds
 * the bad disk, asks for consent and hands over to the hot plug or add-drive code, and the lists
 * are made again. Entries and list pointers lead straight into the controller's drive arrays, so
 * they go stale with any rescan. For that reason the old entries are freed and the lists rebuilt
 * after each repair, in that order, because the rebuild clears the lists without deleting what
 * they hold.
 */
#include "repair_drives.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include <pavona/screen.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <vemorlib/array_drive.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>
#include <vemorlib/phys_drive.h>

#include "adrive.h"
#include "adrive_menu.h"
#include "error_display.h"
#include "hotplug.h"
#include "mdrive.h"
#include "menu_records.h"
#include "messages.h"
#include "my_menu.h"

// These four lists own their entries, heap copies made by AddEntry, and give them up only through
// RepFreeArrayListEntries.
CList<RepEntry*> lstBuild;
CList<RepEntry*> lstRebuild;
CList<RepEntry*> lstFail;
CList<RepEntry*> lstError;
// Holds pointers to the controller's own logical drive objects, so it is cleared but its elements
// must not be deleted here.
CList<CLogDrive*> lstHotFixMiss;

namespace {

namespace ar = rqdx::arrayrecord;
namespace ml = rqdx::memberlist;

// The control code of a letter is its place in the alphabet, and P is the 16th.
constexpr int kCtrlP = 16;
// Array drives of this level are left out of the state lists, but their members are still searched
// for missing hot fixes.
constexpr int kRaid10 = 10;
// Any one of these bits is enough for RepArrayFindFailedLdr to take a component as the failed one.
constexpr std::uint8_t kComponentBroken = ar::kComponentFailed | ar::kComponentMissing | ar::kComponentInvalid;
// A mirror's member-disk list is asked for with this in its first word.
constexpr std::uint16_t kMirrorListRequest = 15;

// The summary and the disk name of the hot fix question.
char MonScratchPad[kScratchPadSize];

// Which list an array drive in a state goes to.
struct StateList {
    std::uint8_t state;
    CList<RepEntry*>* list;
};
// An array drive whose state is not in this table goes to no list, so it is neither counted as
// broken nor offered for repair. Both rebuild states share one list.
const StateList kArrayStateLists[] = {
    {ar::kStateBuild, &lstBuild},          {ar::kStateRebuild, &lstRebuild}, {ar::kStateRebuild2, &lstRebuild},
    {ar::kStateFail, &lstFail},            {ar::kStatePatchable, &lstError},
};

// The order of the tests decides: no ready component means ERROR whatever the other counts are,
// and a missing component outweighs a building one. With one ready, one missing and one building
// component the mirror goes to lstFail. Null means that the mirror belongs in no list.
CList<RepEntry*>* MirrorList(const CMirrorDrive& m) {
    const MirrorDriveInfo& info = m.GetInfo();
    if (info.readyCount == 0) return &lstError;
    if (info.missingCount >= 1) return &lstFail;
    if (info.buildingCount >= 1) return &lstBuild;
    return nullptr;
}

// The list takes over a heap copy of value. A result of 0 from Add counts as failure, and the copy
// is then deleted here because no list holds it.
bool AddEntry(CList<RepEntry*>& list, const RepEntry& value) {
    RepEntry* e = new (std::nothrow) RepEntry(value);
    if (e == nullptr) return false;
    if (list.Add(e) == 0) {
        delete e;
        return false;
    }
    return true;
}

// Clearing after the deletes keeps the list from holding dangling pointers. Any entry pointer
// taken from it earlier is dead from here on.
void FreeEntries(CList<RepEntry*>& list) {
    for (int i = 0; i < list.Count(); ++i) delete list.Get(i);
    list.Clear();
}

// Null for a null entry, an unset kind (-1) or a null drive pointer. It reads through the drive
// object, so call it before anything that rescans.
CController* EntryController(const RepEntry* e) {
    if (e == nullptr) return nullptr;
    switch (e->kind) {
        case RepEntry::kArray: return e->array != nullptr ? e->array->GetController() : nullptr;
        case RepEntry::kMirror: return e->mirror != nullptr ? e->mirror->GetController() : nullptr;
        case RepEntry::kLogical: return e->drive != nullptr ? e->drive->GetController() : nullptr;
        default: return nullptr;
    }
}

// Null for a drive without a controller or with an array index outside the controller's list. The
// result points into that list and lasts no longer than its objects do.
CArrayDrive* ArrayOf(const CLogDrive& d) {
    CController* c = d.GetController();
    const int a = d.GetArrayIndex();
    if (c == nullptr || a < 0 || a >= c->GetArrayDrives().Count()) return nullptr;
    return &c->GetArrayDrives()[a];
}

// A query that fails counts as an alarm that is off.
bool AlarmOn(CController& c) {
    int on = 0;
    return c.GetAudibleAlarm(&on) && on != 0;
}

// A channel outside 0 to kChannels - 1 gives an empty string, so questions can be formatted
// without checking the number first.
const char* ChannelName(const CController& c, int channel) {
    return channel >= 0 && channel < CController::kChannels ? c.GetChannel(channel).name : "";
}

// Entries of kEntrySize bytes follow each other from kEntries on, so disk 2 starts at kEntries + 2
// * kEntrySize. The index is not checked: i must be below the count that ReadDiskList gave.
RepMemberDisk DiskAt(const std::uint8_t* list, int i) {
    const std::uint8_t* e = list + ml::kEntries + static_cast<std::size_t>(i) * ml::kEntrySize;
    RepMemberDisk d;
    d.channel = e[ml::kChannel];
    d.target = e[ml::kTarget];
    d.lun = e[ml::kLun];
    d.logical = e[ml::kLogical];
    d.failed = e[ml::kFailed] != 0;
    return d;
}

// Reads a member-disk list: first with room for one disk to learn the
// count, then with room for all of them (at most kRepMaxMemberDisks).
// *count gets the disks read; false when a read fails or memory runs out
// ("M4005").
template <class Drive>
bool ReadDiskList(Drive& drive, std::uint16_t request, std::vector<std::uint8_t>* list, int* count) {
    *count = 0;
    int room = 1;
    // For a member with three disks the first pass asks with room for 1 and learns the count 3, so
    // room becomes 3; the second pass reads 3 entries, finds 3 <= 3 and returns. A member with one
    // disk, or none, is done after the first pass.
    for (int pass = 0; pass < 2; ++pass) {
        try {
            list->assign(ml::kEntries + ml::kEntrySize * static_cast<std::size_t>(room), 0);
        } catch (const std::bad_alloc&) {
            MBoxAnyKey(MyGetMessage("M4005"), 1, 1);
            return false;
        }
        // Request and room are written on each pass because the assign above zeroes the whole
        // buffer. For an array the request is a component position, for a mirror
        // kMirrorListRequest.
        le::put16(list->data(), ml::kPosition, request);
        le::put16(list->data(), ml::kRoom, static_cast<std::uint16_t>(room));
        if (!drive.ReadMemberDiskList(list->data())) return false;
        const int n = std::min<int>(le::get16(list->data(), ml::kCount), kRepMaxMemberDisks);
        if (n <= room) {
            *count = n;
            return true;
        }
        room = n;
    }
    *count = std::min(room, static_cast<int>(le::get16(list->data(), ml::kCount)));
    return true;
}

}  // namespace

// ---- the lists ----

void RepFreeArrayListEntries() {
    // Each list is left empty, so another call before the next build does nothing.
    FreeEntries(lstBuild);
    FreeEntries(lstRebuild);
    FreeEntries(lstFail);
    FreeEntries(lstError);
}

// Call RepFreeArrayListEntries first when the lists may hold entries, since the clearing here
// would lose them. On failure the lists can be partly filled, and the caller still has to free
// them. A null controller gives empty lists and success.
bool RepBuildArrayLists(CController* controller) {
    lstBuild.Clear();
    lstRebuild.Clear();
    lstFail.Clear();
    lstError.Clear();
    lstHotFixMiss.Clear();
    if (controller == nullptr) return true;
    CController& c = *controller;
    // Once an addition fails, ok stays false and the && skips all later ones, so the operator sees
    // a single message at the end.
    bool ok = true;
    for (CArrayDrive& a : c.GetArrayDrives()) {
        if (a.GetLevel() == kRaid10) continue;
        for (const StateList& s : kArrayStateLists)
            if (a.GetState() == s.state) ok = ok && AddEntry(*s.list, RepArrayEntry(&a));
    }
    for (CMirrorDrive& m : c.GetMirrorDrives()) {
        CList<RepEntry*>* list = MirrorList(m);
        if (list != nullptr) ok = ok && AddEntry(*list, RepMirrorEntry(&m));
    }
    KRXArray<CLogDrive>& drives = c.GetLogDrives();
    for (CArrayDrive& a : c.GetArrayDrives()) {
        const KRXArray<int>& members = a.GetMembers();
        for (int k = 0; ok && k < members.Count(); ++k) {
            const int i = members[k];
            // Member values are indexes into the controller's logical drives and are checked
            // before use. A drive is listed only if its entry byte 8 is nonzero and, below, its
            // component is marked missing.
            if (i < 0 || i >= drives.Count() || drives[i].GetArrayEntryByte8() == 0) continue;
            // The lookup takes the place k in the member list, not the logical drive index i;
            // mixing them up would test another component.
            const int position = a.FindComponentPosition(k);
            if (position < 0 || (a.GetComponentState(position) & ar::kComponentMissing) == 0) continue;
            ok = lstHotFixMiss.Add(&drives[i]) != 0;
        }
    }
    if (!ok) MBoxAnyKey(MyGetMessage("M4005"), 1, 1);
    return ok;
}

// ---- the repair list ----

namespace {

// Exactly one of the two pointers is set, and the code that reads a line tests missing or entry to
// tell which. Neither is owned by the line.
struct RepairLine {
    RepEntry* entry = nullptr;      // a FAIL or ERROR line
    CLogDrive* missing = nullptr;   // a missing hot fix line
};

// Outlives the call that made it, so the list stays up while the chosen repair asks its questions.
// The next call of RepSelectDriveToRepair drops it.
std::unique_ptr<CHRollMenu> repairWindow;
// Where the selection starts next time, so the operator returns to the same line after a repair or
// a hot key.
int lastRepairLine = 0;
// Storage for the entry returned for a missing hot fix line, which has no entry in any list. The
// next such choice overwrites it, and it must not be deleted.
RepEntry hotFixEntry;

std::vector<RepairLine> CollectRepairLines(int lists) {
    std::vector<RepairLine> lines;
    if ((lists & kRepListFail) != 0)
        for (int i = 0; i < lstFail.Count(); ++i) lines.push_back({lstFail.Get(i), nullptr});
    if ((lists & kRepListError) != 0)
        for (int i = 0; i < lstError.Count(); ++i) lines.push_back({lstError.Get(i), nullptr});
    if ((lists & kRepListHotFix) != 0)
        for (int i = 0; i < lstHotFixMiss.Count(); ++i) lines.push_back({nullptr, lstHotFixMiss.Get(i)});
    return lines;
}

void FillRepairLine(CHRollMenu& list, int line, const RepairLine& l) {
    // A missing hot fix is shown under the array it belongs to; if that array cannot be found, the
    // line gets number -1 and empty texts.
    if (l.missing != nullptr) {
        const CArrayDrive* a = ArrayOf(*l.missing);
        list.SetMenuEntry(line, a != nullptr ? static_cast<int>(a->GetNumber()) : -1, a != nullptr ? a->GetName() : "",
                          a != nullptr ? a->GetInfo().typeText : "", "missing HotFix");
        return;
    }
    const RepEntry& e = *l.entry;
    if (e.kind == RepEntry::kArray && e.array != nullptr) {
        const ArrayDriveInfo& info = e.array->GetInfo();
        list.SetMenuEntry(line, static_cast<int>(e.array->GetNumber()), e.array->GetName(), info.typeText,
                          info.stateText);
    } else if (e.kind == RepEntry::kMirror && e.mirror != nullptr) {
        char name[kHeadNameSize];
        MdrHeadName(*e.mirror, name);
        const MirrorDriveInfo& info = e.mirror->GetInfo();
        list.SetMenuEntry(line, static_cast<int>(e.mirror->GetNumber()), name, info.typeText, info.stateText);
    }
}

// The first line can speak for all of them because RepBuildArrayLists fills the lists from one
// controller.
CController* LinesController(const std::vector<RepairLine>& lines) {
    if (lines.empty()) return nullptr;
    const RepairLine& l = lines.front();
    return l.missing != nullptr ? l.missing->GetController() : EntryController(l.entry);
}

}  // namespace

// Returns the chosen entry, still owned by its list or by hotFixEntry. Null means that closeOnly
// was set, nothing was listed, the menu could not be shown, the operator backed out, or the lists
// could not be rebuilt after a patch.
RepEntry* RepSelectDriveToRepair(int lists, int closeOnly) {
    repairWindow.reset();
    if (closeOnly != 0) return nullptr;
    static const int kHotKeys[] = {kF4, kF14, kF16, kCtrlP, -1};
    for (;;) {
        // Collected anew on each pass, because a patch further down replaces the entries that the
        // previous lines pointed at.
        const std::vector<RepairLine> lines = CollectRepairLines(lists);
        const int n = static_cast<int>(lines.size());
        if (n == 0) return nullptr;
        CController* c = LinesController(lines);
        repairWindow.reset();
        repairWindow = std::make_unique<CHRollMenu>(&MenuRepairAdr, n, 0);
        CHRollMenu& list = *repairWindow;
        if (!list.IsValid()) {
            repairWindow.reset();
            MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
            return nullptr;
        }
        for (int i = 0; i < n; ++i) FillRepairLine(list, i, lines[static_cast<std::size_t>(i)]);
        const bool alarm = c != nullptr && AlarmOn(*c);
        if (!list.SetUp(nullptr, alarm ? MyGetMessage("M1022") : "")) {
            repairWindow.reset();
            return nullptr;
        }
        if (lastRepairLine < 0 || lastRepairLine >= n) lastRepairLine = 0;
        int key = 0;
        const int result = list.Select(lastRepairLine, kHotKeys, &key);
        if (result < 0) return nullptr;
        if (result < n) lastRepairLine = result;
        // No hot key was pressed, so the line itself was chosen. A result of n or more lies beyond
        // the repair lines and only shows the list again.
        if (key == 0) {
            if (result >= n) continue;
            const RepairLine& l = lines[static_cast<std::size_t>(result)];
            if (l.entry != nullptr) return l.entry;
            hotFixEntry = RepLogDriveEntry(l.missing);
            return &hotFixEntry;
        }
        if (key == kF4) {
            // The alarm is asked for again, as its state may have changed while the list was on
            // the screen. The next pass then redraws the list with the matching text.
            if (c != nullptr && AlarmOn(*c)) c->SetAudibleAlarm(false);
            continue;
        }
        // F14, F16 and Ctrl-P patch an array drive in FAIL or ERROR state.
        if (result >= n) continue;
        const RepairLine& l = lines[static_cast<std::size_t>(result)];
        // Mirrors and missing hot fix lines cannot be patched; the keys do nothing on them.
        if (l.entry == nullptr || l.entry->kind != RepEntry::kArray || l.entry->array == nullptr) continue;
        CArrayDrive* array = l.entry->array;
        // The patch rescans the controller: the entries point at freed drives
        // afterwards and are made again.
        CController* owner = array->GetController();
        // Without configuration access the patch is not even tried. If it is refused or fails, the
        // entries are kept and the list is shown again.
        if (array->HasConfigAccess() && PatchArrayDrive(array, 0)) {
            RepFreeArrayListEntries();
            if (!RepBuildArrayLists(owner)) return nullptr;
        }
    }
}

// ---- finding what failed ----

CLogDrive* RepArrayFindFailedLdr(CArrayDrive* array) {
    // Gives the first broken member in member order, or null if there is none. A member counts as
    // broken if its logical drive is of the missing kind or its component has a kComponentBroken
    // bit; one without a component position is judged by its kind alone.
    if (array == nullptr || array->GetController() == nullptr) return nullptr;
    KRXArray<CLogDrive>& drives = array->GetController()->GetLogDrives();
    const KRXArray<int>& members = array->GetMembers();
    for (int k = 0; k < members.Count(); ++k) {
        const int i = members[k];
        if (i < 0 || i >= drives.Count()) continue;
        CLogDrive& d = drives[i];
        const int position = array->FindComponentPosition(k);
        if (d.GetKind() == LogDriveKind::kMissing ||
            (position >= 0 && (array->GetComponentState(position) & kComponentBroken) != 0))
            return &d;
    }
    return nullptr;
}

// False covers both a failed read and a list without a failed disk, and *disk is left untouched in
// either case.
bool RepMirrorFindFailedDisk(CMirrorDrive* mirror, RepMemberDisk* disk) {
    if (mirror == nullptr || disk == nullptr) return false;
    std::vector<std::uint8_t> list;
    int count = 0;
    if (!ReadDiskList(*mirror, kMirrorListRequest, &list, &count)) return false;
    for (int i = 0; i < count; ++i) {
        const RepMemberDisk d = DiskAt(list.data(), i);
        if (d.failed) {
            *disk = d;
            return true;
        }
    }
    return false;
}

// True has three forms: *disk is set when the drive still lists its one disk; *entry holds an
// address when only the array's member list knows it; or neither is set and the place is unknown.
// Callers test them in that order.
bool RepFindFailedHDisk(CLogDrive* drive, CPhysDrive** disk, RepMemberDisk* entry) {
    if (drive == nullptr || disk == nullptr || entry == nullptr || drive->GetController() == nullptr) return false;
    CController& c = *drive->GetController();
    *disk = nullptr;
    *entry = RepMemberDisk{};
    const KRXArray<int>& disks = drive->GetDisks();
    if (disks.Count() == 1) {
        const int p = disks[0];
        if (p < 0 || p >= c.GetPhysDrives().Count()) return false;
        *disk = &c.GetPhysDrives()[p];
        return true;
    }
    // More than one disk leaves no single one to name as failed, so the search gives up. Only a
    // drive without disks goes on to the array's member list.
    if (disks.Count() > 1) return false;
    CArrayDrive* array = ArrayOf(*drive);
    if (array == nullptr) return false;
    int position = -1;
    const KRXArray<int>& members = array->GetMembers();
    // The drive is matched by its address within the controller's list, because the position
    // lookup needs its place among the members, which the drive itself is not asked for.
    for (int k = 0; k < members.Count(); ++k)
        if (members[k] >= 0 && members[k] < c.GetLogDrives().Count() && &c.GetLogDrives()[members[k]] == drive)
            position = array->FindComponentPosition(k);
    if (position < 0) return false;
    std::vector<std::uint8_t> list;
    int count = 0;
    if (!ReadDiskList(*array, static_cast<std::uint16_t>(position), &list, &count)) return false;
    // A controller that lists no disk for the member leaves the address unknown.
    if (count > 0) *entry = DiskAt(list.data(), 0);
    return true;
}

// ---- the repairs ----

bool RepRepairArrayDrive(CArrayDrive* array) {
    if (array == nullptr || array->GetController() == nullptr) return false;
    CController& c = *array->GetController();
    if (!array->HasConfigAccess()) {
        MBoxAnyKey(MyGetMessage("M4045"), 1, 1);
        return false;
    }
    CLogDrive* failed = RepArrayFindFailedLdr(array);
    if (failed == nullptr) return false;
    CPhysDrive* disk = nullptr;
    RepMemberDisk address;
    if (!RepFindFailedHDisk(failed, &disk, &address)) return false;
    const int number = failed->GetNumber();
    // Both stay -1 if neither the disk nor its address is known, and are handed to the hot plug
    // code like that.
    int channel = -1, target = -1;
    char question[kScratchPadSize];
    // The question names as much as is known: the disk with its name and place, else the channel
    // and device label, else only the logical drive's number.
    if (disk != nullptr) {
        channel = disk->GetChannelIndex();
        target = disk->GetTargetId();
        char name[kScratchPadSize];
        // Copied out because GetPhysDiskName returns a shared buffer that its next call
        // overwrites.
        std::snprintf(name, sizeof name, "%s", GetPhysDiskName(disk));
        FormatBuffer(question, MyGetMessage("M3033"), name, ChannelName(c, channel), disk->GetLabel(), number);
    } else if (address.channel != RepMemberDisk::kNoAddress) {
        // An entry that RepFindFailedHDisk left at its default still has kNoAddress as its
        // channel, so this branch needs an address that was really read.
        channel = address.channel;
        target = address.target;
        char label[CPhysDrive::kLabelSize];
        FormatDeviceLabel(label, address.channel, address.target, c.IsSataChannel(channel));
        FormatBuffer(question, MyGetMessage("M3035"), ChannelName(c, channel), label);
    } else {
        FormatBuffer(question, MyGetMessage("M3034"), number);
    }
    if (!MBoxYesNo(question, 0)) return false;
    return HotPlugReplaceLogDrive2(&c, failed, channel, target) != 0;
}

bool RepRepairMirrorDrive(CMirrorDrive* mirror) {
    if (mirror == nullptr || mirror->GetController() == nullptr) return false;
    CController& c = *mirror->GetController();
    if (!mirror->HasConfigAccess()) {
        MBoxAnyKey(MyGetMessage("M4045"), 1, 1);
        return false;
    }
    // While a component is still being built, no other repair of the mirror is started.
    if (mirror->GetInfo().buildingCount != 0) {
        MBoxAnyKey(MyGetMessage("M5084"), 1, 1);
        return false;
    }
    RepMemberDisk failed;
    if (!RepMirrorFindFailedDisk(mirror, &failed)) {
        // With no failed disk to swap, the repair turns into adding a drive, with the mirror's
        // first component as the reference.
        MBoxAnyKey(MyGetMessage("M5053"), 0, 1);
        return MirrorAddDrive(&c, mirror->GetFirstComponent(), 0);
    }
    char question[kScratchPadSize];
    // Negative when the controller no longer lists a disk at that address; the question then gives
    // only the channel and the device label.
    const int p = c.FindPhysDrive(failed.channel, failed.target, failed.lun);
    if (p >= 0) {
        const CPhysDrive& disk = c.GetPhysDrives()[p];
        char name[kScratchPadSize];
        std::snprintf(name, sizeof name, "%s", GetPhysDiskName(&disk));
        FormatBuffer(question, MyGetMessage("M3033"), name, ChannelName(c, failed.channel), disk.GetLabel(),
                     static_cast<int>(failed.logical));
    } else {
        char label[CPhysDrive::kLabelSize];
        FormatDeviceLabel(label, failed.channel, failed.target, c.IsSataChannel(failed.channel));
        FormatBuffer(question, MyGetMessage("M3035"), ChannelName(c, failed.channel), label);
    }
    if (!MBoxYesNo(question, 0)) return false;
    // The hot plug rescans the controller; the mirror object is gone after it.
    if (HotPlugMdrAddMirrorComp(mirror, failed.channel, failed.target) == 0) return false;
    // Only the controller reference is used from here on. A failed refresh returns false even
    // though the hot plug itself succeeded.
    if (!c.RefreshDrives()) {
        Error(c.GetError());
        return false;
    }
    return true;
}

// Adds the new hot fix first and takes the missing one out of the array afterwards, so giving up
// on the addition leaves the array's configuration as it was.
bool RepRepairHotFix(CLogDrive* missing) {
    if (missing == nullptr || missing->GetController() == nullptr) return false;
    CController& c = *missing->GetController();
    CArrayDrive* array = ArrayOf(*missing);
    if (array == nullptr) return false;
    if (!array->HasConfigAccess()) {
        MBoxAnyKey(MyGetMessage("M4045"), 1, 1);
        return false;
    }
    const KRXArray<int>& disks = missing->GetDisks();
    // Without exactly one valid disk there is no name to show, and the logical drive's number
    // stands in for it.
    if (disks.Count() == 1 && disks[0] >= 0 && disks[0] < c.GetPhysDrives().Count())
        std::snprintf(MonScratchPad, sizeof MonScratchPad, "%s", GetPhysDiskName(&c.GetPhysDrives()[disks[0]]));
    else
        std::snprintf(MonScratchPad, sizeof MonScratchPad, "%d", static_cast<int>(missing->GetNumber()));
    // The disk name is the argument: the question goes into the console's buffer.
    if (!MBoxYesNo(FormatMessageText("M3104", array->GetName(), MonScratchPad), 0)) return false;
    // The numbers outlast the rescan in ArrayAddHotFix, while the object pointers and list indexes
    // do not.
    const int arrayNumber = array->GetNumber();
    const int missingNumber = missing->GetNumber();
    if (!ArrayAddHotFix(&c, array, 1)) return false;
    // The new hot fix drive came with a rescan: both drives are found again.
    const int a = c.FindArrayDrive(arrayNumber);
    const int old = c.FindLogDrive(missingNumber);
    // If either drive is gone after the rescan there is nothing left to remove, and the added hot
    // fix counts as success.
    if (a < 0 || old < 0) return true;
    CArrayDrive& now = c.GetArrayDrives()[a];
    MBoxBusyOn(BusyBoxText(), 0);
    bool done = AdrStartMaintMode(&now, 0);
    // Keeps the error word until the busy box is down. A maintenance mode that does not start
    // leaves it at 0, so this function shows no error for that case.
    std::uint32_t failure = 0;
    if (done) {
        done = now.RemoveHotFix(old, true, false);
        // Read before the maintenance mode ends, so that the later calls cannot change which error
        // is reported.
        if (!done) failure = now.GetError();
        AdrStopMaintMode(&now, 0);
    }
    if (done) {
        done = c.RefreshDrives();
        if (!done) failure = c.GetError();
    }
    MBoxBusyOff();
    if (failure != 0) Error(failure);
    return done;
}

// ---- the screen ----

bool RepairDrives(CController* controller) {
    if (controller == nullptr) return false;
    CController& c = *controller;
    // A failed rescan is reported but does not end the screen; it goes on with the drives the
    // controller object holds.
    if (!UnderBusyBox([&] { return c.Rescan(); })) Error(c.GetError());
    if (c.GetArrayDrives().Count() == 0 && c.GetMirrorDrives().Count() == 0) {
        MBoxAnyKey(MyGetMessage("M5045"), 0, 1);
        return false;
    }
    MBoxBusyOn(MyGetMessage("M2014"), 0);
    const bool built = RepBuildArrayLists(&c);
    MBoxBusyOff();
    if (!built) {
        // A build that failed midway may already have added entries.
        RepFreeArrayListEntries();
        return false;
    }
    // Building and rebuilding drives need no action and are not counted: one FAIL drive, two
    // missing hot fixes and three rebuilding drives give 3.
    const int broken = lstFail.Count() + lstError.Count() + lstHotFixMiss.Count();
    // The installed total and the state counts include mirror drives, although the text speaks of
    // array drives only.
    std::snprintf(MonScratchPad, sizeof MonScratchPad,
                  "            Summary            \n\n"
                  " %d Array Drives installed\n\n"
                  " %d Array Drives in FAIL state\n"
                  " %d Array Drives in ERROR state\n"
                  " %d Array Drives in BUILD state\n"
                  " %d Array Drives in REBUILD state\n"
                  " %d missing Private HotFix Drives\n"
                  "\n         Press any key.",
                  c.GetArrayDrives().Count() + c.GetMirrorDrives().Count(), lstFail.Count(), lstError.Count(),
                  lstBuild.Count(), lstRebuild.Count(), lstHotFixMiss.Count());
    MBoxAnyKey(MonScratchPad, broken != 0 ? 1 : 0, 0);
    if (broken == 0) {
        // With nothing broken, drives still at work are only reported: one building and two
        // rebuilding give 3 in the message.
        const int busy = lstBuild.Count() + lstRebuild.Count();
        if (busy == 0)
            MBoxAnyKey(MyGetMessage("M5043"), 0, 1);
        else
            MBoxAnyKey(FormatMessageText("M5044", busy), 0, 1);
        RepFreeArrayListEntries();
        return true;
    }
    for (;;) {
        RepEntry* entry = RepSelectDriveToRepair(kRepListFail | kRepListError | kRepListHotFix, 0);
        if (entry == nullptr) {
            // Leaving needs no confirmation when only ERROR drives remain, since this screen
            // cannot repair those. Otherwise a yes leaves and a no shows the list again.
            if (lstFail.Count() == 0 && lstHotFixMiss.Count() == 0) break;
            if (MBoxYesNo(MyGetMessage("M3032"), 0)) break;
            continue;
        }
        // An entry for a missing hot fix lives outside the lists and is not found here, so only
        // true ERROR entries are turned away.
        if (lstError.IndexOf(entry) >= 0) {
            MBoxAnyKey(MyGetMessage("M5056"), 1, 1);
            continue;
        }
        // Every repair rescans: the entry's objects are gone after it, its
        // controller is not.
        CController* owner = EntryController(entry);
        if (owner == nullptr) owner = &c;
        {
            // The inner block ends the lock right after the repair, before the lists are rebuilt
            // and the alarm is switched off.
            EnclosureLock lock(*owner);
            // The repair's result is not looked at: whatever is still broken appears in the
            // rebuilt lists and is offered again. A missing hot fix has to wait until no drive is
            // in FAIL or ERROR state.
            if (entry->kind == RepEntry::kArray)
                RepRepairArrayDrive(entry->array);
            else if (entry->kind == RepEntry::kMirror)
                RepRepairMirrorDrive(entry->mirror);
            else if (lstFail.Count() != 0 || lstError.Count() != 0)
                MBoxAnyKey(MyGetMessage("M5061"), 1, 1);
            else
                RepRepairHotFix(entry->drive);
        }
        // From here entry must not be used, as a list entry has just been deleted; only owner is
        // still needed.
        RepFreeArrayListEntries();
        if (!RepBuildArrayLists(&c)) break;
        // Remaining ERROR drives do not keep the loop going. The alarm is silenced only once no
        // FAIL drive and no missing hot fix is left.
        if (lstFail.Count() == 0 && lstHotFixMiss.Count() == 0) {
            if (AlarmOn(*owner)) owner->SetAudibleAlarm(false);
            break;
        }
    }
    // Called only to take down the list window, which would otherwise stay up after the screen
    // ends.
    RepSelectDriveToRepair(0, 1);
    RepFreeArrayListEntries();
    return true;
}
