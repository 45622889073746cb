/*
 * Lists the host drives of a controller and carries out what the operator picks for one of them,
 * such as renaming, swapping, removing, merging or changing its cluster type. SetupHostDrives
 * loops over the list and hands the chosen drive to ConfigureHostDrive, which builds a menu, cuts
 * it down with HdrMenuRulesFor and calls one action for the chosen tag. A refresh or rescan may
 * replace the drive objects, so errors and later steps find a drive again by its number. Removal,
 * swap and merge run between StartMaintMode and StopMaintMode with the same argument for both.
 */
#include "hdrive.h"

#include <cstring>

#include <krxlib/krxstatus.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/host_drive_list.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "adrive_menu.h"
#include "ahotplug.h"
#include "console_options.h"
#include "error_display.h"
#include "hdrive_create.h"
#include "ldrive.h"
#include "mdrive.h"
#include "messages.h"
#include "my_menu.h"
#include "prog_title.h"

namespace ar = rqdx::arrayrecord;
namespace hl = rqdx::hostdrivelist;

// Set once a swap has been tried, whether or not it succeeded. While it is set, SwapHostDrive
// refuses with M5085.
int bDriveSwapPerformed = 0;

namespace {

constexpr int kAllDrives = -1;
constexpr std::uint8_t kClusterFromMinor = 30;
constexpr std::uint8_t kMergeFromMinor = 19;
// Controllers up to minor version 24 take swap targets from 0 to 34, later ones from 0 to 254.
constexpr std::uint8_t kLastShortSwapMinor = 24;
constexpr long kShortSwapMaximum = 34;
constexpr long kSwapMaximum = 254;
// The configuration block's second word from which host drives have cluster types.
constexpr std::uint32_t kClusterBlockVersion = 0x5FFFF;
// Byte of the array record beside its entry count: non-zero, the array takes no hot fix drive.
constexpr std::size_t kNoHotFixByte = 317;
// The controller status a second setup program's access leaves on the maintenance lock.
constexpr std::uint32_t kAccessHeld = krxStatusController | 12;
constexpr std::size_t kMaxListedNumbers = 8;

// Tags of MenuConfHDrive and MenuConfHDriveExpert.
enum HostMenuTag {
    // The values are menu tags and also index the disabled and hidden arrays of HdrMenuRules, so
    // they must stay below kHdrMenuTags and match the menu definitions.
    kRename = 0,
    kSwap = 1,
    kRemove = 2,
    kAddHotFix = 3,
    kRemoveHotFix = 4,
    kMerge = 6,
    kPartition = 7,
    kBootCode = 8,
    kClusterType = 10,
    kTransactionTracking = 11,
    kWriteBackCache = 12,
    kAutoHotPlug = 13,
};

constexpr std::uint8_t kClusterNone = hl::kClusterNone;
constexpr std::uint8_t kClusterDrive = hl::kClusterDrive;
constexpr std::uint8_t kClusterPrivate = hl::kClusterPrivate;

bool ClusterRules(const CController& c) { return c.GetFirmwareMinor() >= kClusterFromMinor; }
bool OnArray(const CHostDrive& h) { return (h.GetDriveKind() & kHostOnArray) != 0; }
bool OnComponents(const CHostDrive& h) { return (h.GetDriveKind() & kHostOnComponents) != 0; }
// The attribute bits for tracking and write-back mean "off" when set: a drive whose attributes are
// zero has both on and is not write protected.
bool TrackingOn(const CHostDrive& h) { return (h.GetAttributes() & hl::kTransactionTrackingOff) == 0; }
bool WriteBackOn(const CHostDrive& h) { return (h.GetAttributes() & hl::kWriteBackCacheOff) == 0; }
bool WriteProtected(const CHostDrive& h) { return (h.GetAttributes() & hl::kWriteProtected) != 0; }
bool SharedAccess(const CHostDrive& h) { return h.GetCluster().otherNodesAccess != 0; }
// 2048 sectors make a megabyte and the remainder is dropped: 4095 sectors count as 1.
long Megabytes(std::uint64_t sectors) { return static_cast<long>(sectors >> 11); }

// The drives under a host drive, found through its logical drive.
struct Underneath {
    CLogDrive* drive = nullptr;
    CArrayDrive* array = nullptr;
    CMirrorDrive* mirror = nullptr;
};

// Each index is checked against its list, so what cannot be found stays null, and without a
// logical drive all three are null. The pointers lead into the controller's own lists and must be
// fetched again after a refresh or rescan.
Underneath UnderneathOf(CController& c, const CHostDrive& h) {
    Underneath u;
    const int l = h.GetLdIndex();
    if (l < 0 || l >= c.GetLogDrives().Count()) return u;
    u.drive = &c.GetLogDrives()[l];
    const int a = u.drive->GetArrayIndex();
    if (a >= 0 && a < c.GetArrayDrives().Count()) u.array = &c.GetArrayDrives()[a];
    const int m = u.drive->GetMirrorIndex();
    if (m >= 0 && m < c.GetMirrorDrives().Count()) u.mirror = &c.GetMirrorDrives()[m];
    return u;
}

// The error word of a failed host drive operation: the drive's, found again
// by its number since a refresh may have replaced it, else the controller's.
std::uint32_t FailureOf(CController& c, int number) {
    const int i = c.FindHostDrive(number);
    const std::uint32_t word = i >= 0 ? c.GetHostDrives()[i].GetError() : 0;
    return word != 0 ? word : c.GetError();
}

// Runs an operation of the host drive under the busy box; its failure goes
// to the error display. True on success.
template <class Call>
bool HostStep(CController& c, int number, Call call) {
    const bool ok = UnderBusyBox(call);
    if (!ok) Error(FailureOf(c, number));
    return ok;
}

CHostDrive* FindHost(CController& c, int number) {
    const int i = c.FindHostDrive(number);
    return i >= 0 ? &c.GetHostDrives()[i] : nullptr;
}

// ---- the list ----

struct LineTexts {
    // The question marks remain when no logical drive is found. FillHostLine tests the first
    // character of the type to leave the cluster suffix off such a line.
    const char* state = "???";
    const char* access = "???";
    const char* type = "???";
};

LineTexts TextsOf(CController& c, const CHostDrive& h) {
    const Underneath u = UnderneathOf(c, h);
    LineTexts t;
    if (u.drive == nullptr) return t;
    // The kind bit and the object found must agree. If the drive is marked as lying on an array
    // but none is found, the mirror is tried next and then the logical drive's own texts are used.
    if (OnArray(h) && u.array != nullptr) {
        t = {u.array->GetInfo().stateText, u.array->GetInfo().accessText, u.array->GetInfo().typeText};
    } else if (OnComponents(h) && u.mirror != nullptr) {
        t = {u.mirror->GetInfo().stateText, u.drive->GetAccessText(), u.mirror->GetInfo().typeText};
    } else {
        t = {u.drive->GetStateText(), u.drive->GetAccessText(), u.drive->GetTypeText()};
    }
    // Write protection belongs to the host drive itself, so it overrides the access text of
    // whatever lies underneath.
    if (WriteProtected(h)) t.access = "RO";
    return t;
}

void FillHostLine(CHRollMenu& list, int line, CController& c, const CHostDrive& h) {
    char name[kHdrNameSize];
    HdrName(h, name);
    const LineTexts t = TextsOf(c, h);
    char type[64];
    const std::uint32_t clusterType = h.GetCluster().clusterType;
    FormatBuffer(type, "%s%s", t.type,
                 t.type[0] == '?' ? "" : clusterType == kClusterDrive ? "/Clu" : clusterType == kClusterPrivate ? "/Pri" : "");
    // GetHdrParent answers in the shared ScratchPad, so the text is copied out before another call
    // can overwrite it.
    char parent[kScratchPadSize];
    std::strcpy(parent, GetHdrParent(&c, &h));
    list.SetMenuEntry(line, ' ', ' ', static_cast<int>(h.GetNumber()), name, t.state, t.access,
                      Megabytes(h.GetSectors()), type, parent);
}

void RefreshUnderBusyBox(CController& c) {
    if (!UnderBusyBox([&] { return c.RefreshDrives(); })) Error(c.GetError());
}

}  // namespace

void HdrName(const CHostDrive& host, char (&name)[kHdrNameSize]) {
    // Clearing first provides the terminator, since the copy takes a fixed number of bytes. This
    // needs kHdrNameSize to be larger than hl::kNameSize.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, host.GetEntry() + hl::wide::kName, hl::kNameSize);
}

const char* GetHdrParent(CController* controller, const CHostDrive* host) {
    ScratchPad[0] = '\0';
    if (controller == nullptr || host == nullptr) return ScratchPad;
    const Underneath u = UnderneathOf(*controller, *host);
    if (u.drive == nullptr) return FormatScratch("???");
    // Built in a local buffer because it becomes an argument of FormatScratch below, whose target
    // is the shared pad.
    char text[kScratchPadSize];
    if (u.array != nullptr)
        FormatBuffer(text, "Array  %2d", static_cast<int>(u.array->GetNumber()));
    else if (u.mirror != nullptr)
        FormatBuffer(text, "RAID-1 %2d", static_cast<int>(u.mirror->GetNumber()));
    else
        FormatBuffer(text, "Logic. %2d", static_cast<int>(u.drive->GetNumber()));
    // The position counts from zero and is shown from one: the first of three host drives on array
    // 12 gives "Array  12 1/3". A drive that is alone gets no such suffix.
    if (host->GetHostDriveCount() > 1)
        return FormatScratch("%s %d/%d", text, static_cast<int>(host->GetPosition() + 1),
                             static_cast<int>(host->GetHostDriveCount()));
    return FormatScratch("%s", text);
}

int SetupHostDrives(CController* controller) {
    if (controller == nullptr) return 1;
    CController& c = *controller;
    // A failed rescan is reported, but the list is still shown with the drives the controller
    // object holds.
    if (!UnderBusyBox([&] { return c.Rescan(); })) Error(c.GetError());
    static const int kHotKeys[] = {kF2, kF4, kF10, kF5, -1};
    int line = 0;
    for (;;) {
        // The list is built anew in each round, because an action or a refresh may have changed
        // the drives. While there are logical drive builders it has one line more, at index n,
        // which stands for creating a host drive.
        const int n = c.GetHostDrives().Count();
        const bool canCreate = c.GetLogDriveBuilders().Count() > 0;
        CHRollMenu list(&MenuSelDrive, n + (canCreate ? 1 : 0), 0);
        for (int i = 0; i < n; ++i) FillHostLine(list, i, c, c.GetHostDrives()[i]);
        if (canCreate) list.SetMenuEntryString(n, MyGetMessage("M1006"));
        if (!list.IsValid() || !list.SetUp(MyGetMessage("M1010"), MyGetMessage("M1020"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result == kModalEscape && key == 0) return 1;
        // A plain Escape has been dealt with above, so a negative result here counts as a failure
        // of the list and leaves the screen.
        if (result < 0) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        line = result;
        // Null for the extra line. The pointer is good for this round only, which is why the hot
        // keys and actions below go back to the top of the loop.
        CHostDrive* host = line < n ? &c.GetHostDrives()[line] : nullptr;
        switch (key) {
            case kF2:
            case kF4:
                if (host != nullptr) ViewHDriveComponents(&c, host);
                continue;
            case kF5:
                if (host != nullptr) host->Identify();
                continue;
            case kF10:
                RefreshUnderBusyBox(c);
                continue;
            default:
                break;
        }
        if (host != nullptr) {
            ConfigureHostDrive(&c, host);
            continue;
        }
        // Reached only from the extra line. From minor version 30 on, a controller capable of
        // clusters gets M5059 and the screen ends instead of going on to the disk selection.
        if (ClusterRules(c) && c.IsClusterCapable()) {
            MBoxAnyKey(MyGetMessage("M5059"), 0, 1);
            return 1;
        }
        SelectHdrDisks(&c);
    }
}

int ViewHDriveComponents(CController* controller, CHostDrive* host) {
    if (controller == nullptr || host == nullptr) return 1;
    CController& c = *controller;
    const int number = host->GetNumber();
    static const int kHotKeys[] = {kF2, kF4, kF5, -1};
    for (;;) {
        // The drive is looked up by number in each round, since the views opened below may have
        // led to new objects. If it or its logical drive has gone, the view ends.
        host = FindHost(c, number);
        if (host == nullptr) return 1;
        const Underneath u = UnderneathOf(c, *host);
        if (u.drive == nullptr) return 1;
        CLogDrive& d = *u.drive;
        CHRollMenu list(&MenuSelDrive, 1, 0);
        char parent[kScratchPadSize];
        const int shown = LdrShownNumber(d.GetNumber());
        const char mark = LdrNumberMark(d.GetNumber());
        // An array takes precedence over a mirror, and a mirror over the bare logical drive. The
        // hot keys below follow the same order, so they act on the line that is displayed.
        if (u.array != nullptr) {
            const CArrayDrive& a = *u.array;
            std::strcpy(parent, GetAdrParent(&c, &a));
            list.SetMenuEntry(0, ' ', mark, shown, a.GetName(), a.GetInfo().stateText, a.GetInfo().accessText,
                              Megabytes(a.GetCapacity()), a.GetInfo().typeText, parent);
        } else if (u.mirror != nullptr) {
            const CMirrorDrive& m = *u.mirror;
            std::strcpy(parent, GetMdrParent(&c, &m));
            list.SetMenuEntry(0, ' ', mark, shown, d.GetName(), m.GetInfo().stateText, d.GetAccessText(),
                              Megabytes(d.GetCapacity()), m.GetInfo().typeText, parent);
        } else {
            std::strcpy(parent, GetLdrParent(&c, &d));
            list.SetMenuEntry(0, ' ', mark, shown, d.GetName(), d.GetStateText(), d.GetAccessText(),
                              Megabytes(d.GetCapacity()), d.GetTypeText(), parent);
        }
        if (!list.IsValid() || !list.SetUp(MyGetMessage("M1028"), MyGetMessage("M1021"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(0, kHotKeys, &key);
        if (result < 0 && key == 0) return 1;
        // Enter without a hot key does nothing here but draw the line again.
        if (key == 0) continue;
        if (key == kF5) {
            if (u.array != nullptr)
                u.array->Identify();
            else if (u.mirror != nullptr)
                u.mirror->Identify();
            else
                d.Identify();
        } else if (u.array != nullptr) {
            ViewADriveComponents(&c, u.array);
        } else if (u.mirror != nullptr) {
            ViewMDriveComponents(&c, u.mirror);
        } else if (d.GetKind() != LogDriveKind::kMissing) {
            ViewLDriveComponents(&c, &d);
        }
    }
}

int HdrCheckPartitionTableEmpty(CController* controller, std::uint16_t hostNumber) {
    // The result 1 means "no objection", not just "empty": it is also returned when the check is
    // switched off, the controller is null or the number is not found.
    if (bNoPartitionCheck != 0 || controller == nullptr) return 1;
    const int index = controller->FindHostDrive(hostNumber);
    if (index < 0) return 1;
    const PartitionRecord& mbr = controller->GetHostDrives()[index].GetPartitionRecord();
    // A table that could not be read counts as in use, so that a removal does not go ahead on
    // unknown contents. The caller gets the same 0 as for a used partition, but here a message has
    // already been shown.
    if (mbr.partitionStatus == kPartitionReadFailed) {
        MBoxAnyKey(MyGetMessage("M5089"), 1, 1);
        return 0;
    }
    for (const PartitionDescriptor& p : mbr.partitions)
        if (p.empty == 0) return 0;
    return 1;
}

// ---- the rules of the menu ----

const char* HdrClusterTypeText(const CHostDrive& host) {
    const HostDriveCluster& cl = host.GetCluster();
    switch (cl.clusterType) {
        case kClusterNone:
            return "Not configured";
        case kClusterDrive:
            return "Cluster";
        case kClusterPrivate:
            return cl.clusterWord != 0 ? "Priv./remote" : "Priv./local";
        default:
            return "---";
    }
}

// The steps only ever set flags and none clears one, so their order does not matter and an entry
// can end up both disabled and hidden.
HdrMenuRules HdrMenuRulesFor(CController& c, const CHostDrive& h) {
    HdrMenuRules r;
    auto disable = [&](int tag) { r.disabled[tag] = true; };
    auto hide = [&](int tag) { r.hidden[tag] = true; };
    const HostDriveCluster& cl = h.GetCluster();
    const std::uint8_t minor = c.GetFirmwareMinor();
    const Underneath u = UnderneathOf(c, h);

    if (h.GetHostDriveCount() <= 1) disable(kMerge);
    // From minor version 30 on, tracking and write-back are offered for cluster drives only. A
    // private drive with a non-zero cluster word, shown as "Priv./remote", cannot be removed from
    // here.
    if (ClusterRules(c)) {
        if (cl.clusterType == kClusterDrive) {
            disable(kMerge);
            // Write-back cannot be changed while tracking is on; ChangeTransactionTracking
            // switches it off when it turns tracking on.
            if (TrackingOn(h)) disable(kWriteBackCache);
        } else {
            hide(kTransactionTracking);
            hide(kWriteBackCache);
            if (cl.clusterType == kClusterPrivate && cl.clusterWord != 0) disable(kRemove);
        }
    }
    // Hot fix entries need an array or a mirror. Array level 0 is refused outright and level 4
    // passes without a look at the record; for other levels a read-only array, a non-zero byte 317
    // or, from minor version 30 on, an offline array refuses them.
    bool noHotFix = u.array == nullptr && u.mirror == nullptr;
    if (u.array != nullptr) {
        const std::uint8_t* record = u.array->GetRecord();
        const std::uint8_t level = u.array->GetLevel();
        if (level == 0)
            noHotFix = true;
        else if (level != 4)
            noHotFix = record[ar::kReadOnly] != 0 || record[kNoHotFixByte] != 0 ||
                       (ClusterRules(c) && record[ar::kOffline] != 0);
    }
    if (noHotFix) {
        disable(kAddHotFix);
        disable(kRemoveHotFix);
    }
    if (minor < kMergeFromMinor) disable(kMerge);
    disable(kPartition);
    // The second word of the configuration block must be at least 0x60000 on a cluster-capable
    // controller. Otherwise the cluster type is disabled and the two settings that go with it are
    // hidden.
    if (!c.IsClusterCapable() || le::get32(c.GetConfigBlock(), 4) <= kClusterBlockVersion) {
        disable(kClusterType);
        hide(kTransactionTracking);
        hide(kWriteBackCache);
    } else {
        if (cl.clusterType == kClusterDrive) disable(kMerge);
        // The whole kind is compared here, not the single bit as in OnComponents, so this takes in
        // only drives with no other kind bit set.
        if (!ClusterRules(c) || h.GetDriveKind() == kHostOnComponents) {
            disable(kTransactionTracking);
            disable(kWriteBackCache);
        }
    }
    if (u.array == nullptr && u.mirror == nullptr) disable(kAutoHotPlug);
    return r;
}

// ---- the actions of the menu ----

namespace {

void RenameHost(CController& c, CHostDrive& h) {
    CWinput input(&MenuDriveName);
    if (!input.IsValid() || !input.SetUp(nullptr, nullptr, 0)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return;
    }
    // The box takes seven characters: the buffer is its length and a terminator.
    char name[8] = {};
    std::memcpy(name, h.GetEntry() + hl::wide::kName, sizeof name - 1);
    // Only Enter commits the name; leaving the box by another key changes nothing.
    if (!input.Do(name) || input.GetLastKey() != kKeyEnter) return;
    if (name[0] == '\0' || name[0] == ' ') {
        MBoxAnyKey(FormatMessageText("M4050", name), 1, 1);
        return;
    }
    // Read before the change, because h may have been replaced by the time FailureOf looks for the
    // error.
    const int number = h.GetNumber();
    if (!h.SetName(name, true)) Error(FailureOf(c, number));
}

// 1 when the partition tables allow the removal, or when the administrator
// took the warning; confirmed set when that answer is the confirmation.
struct RemovalCheck {
    bool go = false;
    bool confirmed = false;
    int empty = 1;
};

RemovalCheck CheckRemoval(CController& c, CHostDrive& h, const Underneath& u) {
    RemovalCheck r;
    const int number = h.GetNumber();
    r.empty = HdrCheckPartitionTableEmpty(&c, static_cast<std::uint16_t>(number));
    // The drive's own table is judged first. If it objects, an ordinary operator is stopped and an
    // administrator is asked, and the tables of the siblings are not consulted.
    if (r.empty == 0) {
        if (bAdminMode == 0) {
            MBoxAnyKey(MyGetMessage("M4034"), 1, 1);
            return r;
        }
        if (!MBoxYesNo(MyGetMessage("M3072"), 1)) return r;
        r.confirmed = true;
    } else if (h.GetHostDriveCount() > 1) {
        // One used table is enough, since &= keeps a zero: results of 1, 0, 1 leave empty at 0.
        // The remaining siblings are still checked, so each unreadable table brings its own
        // message.
        for (int sibling : HdrSiblingNumbers(c, h))
            r.empty &= HdrCheckPartitionTableEmpty(&c, static_cast<std::uint16_t>(sibling));
        if (r.empty == 0) {
            const int drive = u.drive != nullptr ? u.drive->GetNumber() : h.GetDriveNumber();
            if (bAdminMode == 0) {
                MBoxAnyKey(FormatMessageText("M4043", drive), 1, 1);
                return r;
            }
            // The answer is not recorded in confirmed, because ConfirmRemoval asks its own
            // question whenever the drive has siblings.
            if (!MBoxYesNo(FormatMessageText("M3077", drive), 1)) return r;
        }
    }
    r.go = true;
    return r;
}

bool ConfirmRemoval(CController& c, CHostDrive& h, const Underneath& u, const RemovalCheck& check) {
    // With siblings the question names the drive underneath and lists the host drives on it. A
    // single drive is asked about with M3007 when its table raised no objection; otherwise the
    // administrator's earlier yes counts and is not asked for twice.
    if (h.GetHostDriveCount() > 1) {
        const int drive = u.drive != nullptr ? u.drive->GetNumber() : h.GetDriveNumber();
        const std::string numbers = HdrRemovalNumbers(HdrSiblingNumbers(c, h));
        return MBoxYesNo(FormatMessageText("M3019", drive, numbers.c_str()), 1) != 0;
    }
    if (check.empty == 1) return MBoxYesNo(MyGetMessage("M3007"), 1) != 0;
    return check.confirmed;
}

// The maintenance mode for the removal; a second setup program's access is
// released once. False when it could not be entered (and was dealt with).
bool EnterRemovalMode(CController& c, CHostDrive& h, int lock) {
    if (c.StartMaintMode(lock)) return true;
    // Only the status kAccessHeld leads to a release and one more try. If the release or that
    // second try fails, the messages below follow.
    if (c.GetError() == kAccessHeld && h.ReleaseAccess() && c.StartMaintMode(lock)) return true;
    if (bAdminMode == 0) {
        MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
        return false;
    }
    // An administrator may end the maintenance mode of all drives here. The result is false even
    // then, so the removal has to be started again from the menu.
    if (MBoxYesNo(MyGetMessage("M3038"), 1)) UnderBusyBox([&] { return c.StopMaintMode(kAllDrives); });
    return false;
}

void RemoveHost(CController& c, CHostDrive& h) {
    if (ClusterRules(c) && SharedAccess(h)) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return;
    }
    const int number = h.GetNumber();
    // Refreshed first so that the checks work on current data. UnderneathOf has to come after it,
    // as pointers taken earlier could be out of date.
    UnderBusyBox([&] { return h.Refresh(); });
    const Underneath u = UnderneathOf(c, h);
    const RemovalCheck check = CheckRemoval(c, h, u);
    if (!check.go || !ConfirmRemoval(c, h, u, check)) return;
    const bool offlineArray = u.array != nullptr && u.array->GetRecord()[ar::kOffline] != 0;
    // A drive on an offline array is removed under the lock for all drives, any other under the
    // lock for its own number.
    const int lock = offlineArray ? kAllDrives : number;
    if (!EnterRemovalMode(c, h, lock)) return;
    MBoxBusyOn(BusyBoxText(), 0);
    const bool removed = h.Remove(false, true);
    // Saved at once: the calls that follow have results of their own, and after the rescan h may
    // no longer be the same drive.
    const std::uint32_t failure = removed ? 0 : h.GetError();
    // The same lock that was taken is given back.
    c.StopMaintMode(lock);
    c.SetChannelScanMode(number, true);
    // A rescan is needed only when a drive has gone. The busy box stays up until it ends, and just
    // one error is shown: that of the removal, or else that of the rescan.
    const bool rescanned = removed && c.Rescan();
    MBoxBusyOff();
    if (!removed)
        Error(failure);
    else if (!rescanned)
        Error(c.GetError());
}

void WriteBootCode(CController& c, CHostDrive& h) {
    if (!MBoxYesNo(MyGetMessage("M3023"), 0)) return;
    const int number = h.GetNumber();
    if (h.WriteMasterBootCode()) return;
    // A first failure is not shown yet. The drives are refreshed and the write is tried once more
    // on the drive found again; this error appears only if the drive has vanished by then,
    // otherwise the second attempt decides.
    const std::uint32_t first = FailureOf(c, number);
    UnderBusyBox([&] { return c.RefreshDrives(); });
    CHostDrive* again = FindHost(c, number);
    if (again == nullptr) {
        Error(first);
        return;
    }
    if (!again->WriteMasterBootCode()) Error(FailureOf(c, number));
}

// The tag of MenuOnOff for a setting, and whether the operator changed it.
bool AskOnOff(bool current, bool* on) {
    int tag = current ? 1 : 0;
    if (!SelectEntry(&MenuOnOff, &tag)) return false;
    *on = tag == 1;
    return true;
}

void ChangeTransactionTracking(CController& c, CHostDrive& h) {
    if (SharedAccess(h)) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return;
    }
    bool on = false;
    if (!AskOnOff(TrackingOn(h), &on)) return;
    const int number = h.GetNumber();
    if (on) {
        // Turning tracking on also turns write-back off. If the first call fails, the second is
        // skipped and the step reports one error.
        HostStep(c, number, [&] { return h.SetTransactionTracking(true, false) && h.SetWriteBackCache(false, true); });
        return;
    }
    // M5065 is a notice and not a question: tracking is switched off after it in any case.
    if (OnArray(h) || OnComponents(h)) MBoxAnyKey(MyGetMessage("M5065"), 1, 1);
    HostStep(c, number, [&] { return h.SetTransactionTracking(false, true); });
}

void ChangeWriteBackCache(CController& c, CHostDrive& h) {
    if (SharedAccess(h)) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return;
    }
    bool on = false;
    if (!AskOnOff(WriteBackOn(h), &on)) return;
    // Only switching write-back on needs a confirmation; switching it off goes ahead directly.
    if (on && !MBoxYesNo(MyGetMessage("M3114"), 1)) return;
    const int number = h.GetNumber();
    HostStep(c, number, [&] { return h.SetWriteBackCache(on, true); });
}

void ToggleWriteProtection(CController& c, CHostDrive& h) {
    // The state is read once, so the question asked and the change made agree: a protected drive
    // gets M3068 and is released, an unprotected one gets M3067 and is protected.
    const bool set = WriteProtected(h);
    if (!MBoxYesNo(MyGetMessage(set ? "M3068" : "M3067"), 0)) return;
    const int number = h.GetNumber();
    if (!h.SetWriteProtected(!set, true)) Error(FailureOf(c, number));
}

void AddHotFix(CController& c, CHostDrive& h) {
    const Underneath u = UnderneathOf(c, h);
    if (u.array != nullptr)
        ArrayAddHotFix(&c, u.array, 2);
    else if (u.drive != nullptr)
        MirrorAddDrive(&c, u.drive, 1);
}

// Removal needs an existing array or mirror and does nothing without one, whereas AddHotFix passes
// the logical drive itself when there is no array.
void RemoveHotFix(CController& c, CHostDrive& h) {
    const Underneath u = UnderneathOf(c, h);
    if (u.array != nullptr)
        ArrayRemoveHotFix(&c, u.array, 1);
    else if (u.mirror != nullptr)
        MirrorRemoveHotFix(&c, u.mirror, 1);
}

void ApplyMenuRules(CTagMenu& menu, const HdrMenuRules& rules) {
    for (int tag = 0; tag < kHdrMenuTags; ++tag) {
        if (rules.disabled[tag]) menu.DisableEntry(tag);
        if (rules.hidden[tag]) menu.HideEntry(tag);
    }
}

}  // namespace

int ConfigureHostDrive(CController* controller, CHostDrive* host) {
    if (controller == nullptr || host == nullptr) return 0;
    CController& c = *controller;
    CHostDrive& h = *host;
    const HostDriveCluster& cl = h.GetCluster();
    // For a private drive a non-zero cluster word brings a notice showing that word, and the menu
    // still opens. For a cluster drive it ends the call below.
    if (cl.clusterType == kClusterPrivate && cl.clusterWord != 0)
        MBoxAnyKey(FormatMessageText("M5035", static_cast<unsigned long>(cl.clusterWord)), 0, 1);
    if (cl.clusterType == kClusterDrive && cl.clusterWord != 0) {
        MBoxAnyKey(MyGetMessage("M5036"), 0, 1);
        return 0;
    }
    if (UnderneathOf(c, h).drive == nullptr) {
        MBoxAnyKey(MyGetMessage("M5063"), 0, 1);
        return 0;
    }
    CTagMenu menu(ExpertMode != 0 ? &MenuConfHDriveExpert : &MenuConfHDrive, 0);
    if (!menu.IsValid()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    // The texts and rules go into the menu before SetUp. They show the drive as it is now; the
    // menu serves one choice and is not updated after the action.
    menu.SetMenuEntryByTag(kClusterType, HdrClusterTypeText(h));
    menu.SetMenuEntryByTag(kTransactionTracking, TrackingOn(h) ? "On" : "Off");
    menu.SetMenuEntryByTag(kWriteBackCache, WriteBackOn(h) ? "On" : "Off");
    ApplyMenuRules(menu, HdrMenuRulesFor(c, h));
    if (!menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    static const int kHotKeys[] = {kF9, -1};
    int key = 0;
    const int tag = menu.Select(kRename, kHotKeys, &key);
    if (tag < 0 && key == 0) return 1;
    // Checked after the choice, so the menu of a cluster drive can be viewed without access from
    // this node, but neither an entry nor F9 is carried out.
    if (ClusterRules(c) && cl.clusterType == kClusterDrive && cl.thisNodeAccess == 0) {
        MBoxAnyKey(MyGetMessage("M4045"), 1, 1);
        return 0;
    }
    if (key == kF9) {
        ToggleWriteProtection(c, h);
        return 1;
    }
    switch (tag) {
        case kRename:
            RenameHost(c, h);
            break;
        case kSwap:
            SwapHostDrive(&c, &h);
            break;
        case kRemove:
            RemoveHost(c, h);
            break;
        case kMerge:
            MergeHostDrive(&c, &h);
            break;
        case kBootCode:
            WriteBootCode(c, h);
            break;
        case kClusterType:
            ClusterDrvTypes(&c, &h);
            break;
        case kTransactionTracking:
            ChangeTransactionTracking(c, h);
            break;
        case kWriteBackCache:
            ChangeWriteBackCache(c, h);
            break;
        case kAutoHotPlug:
            AutoHotPlug(&c, &h);
            break;
        case kAddHotFix:
            AddHotFix(c, h);
            break;
        case kRemoveHotFix:
            RemoveHotFix(c, h);
            break;
        default:
            break;
    }
    return 1;
}

int SwapHostDrive(CController* controller, CHostDrive* host) {
    if (controller == nullptr || host == nullptr) return 0;
    CController& c = *controller;
    if (ClusterRules(c) && SharedAccess(*host)) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return 0;
    }
    if (bDriveSwapPerformed != 0) {
        // The refusal comes before any question or lock, so a second swap attempt changes nothing.
        MBoxAnyKey(MyGetMessage("M5085"), 1, 1);
        return 0;
    }
    if (!MBoxYesNo(MyGetMessage("M3037"), 1)) return 0;
    const long maximum = c.GetFirmwareMinor() <= kLastShortSwapMinor ? kShortSwapMaximum : kSwapMaximum;
    char prompt[kScratchPadSize];
    FormatBuffer(prompt, MenuSelDriveNo.prompt, static_cast<int>(maximum));
    long wanted = -1;
    // Asked again until the number lies between 0 and the maximum: 40 is accepted at minor version
    // 25 but only repeats the question at 24. Any key other than Enter cancels the swap.
    while (wanted < 0) {
        CWinput input(&MenuSelDriveNo);
        if (!input.IsValid() || !input.SetUp(prompt, nullptr, 0)) {
            MBoxAnyKey(MyGetMessage("M4002"), 0, 1);
            return 0;
        }
        char text[16] = {};
        if (!input.Do(text) || input.GetLastKey() != kKeyEnter) return 0;
        const long value = MyAtol(text);
        if (value >= 0 && value <= maximum) wanted = value;
    }
    const int other = c.FindHostDrive(static_cast<int>(wanted));
    // A number no drive has gives -1 and is accepted as a target. Only a number that belongs to a
    // cluster drive is refused.
    if (other >= 0 && c.GetHostDrives()[other].GetCluster().clusterType == kClusterDrive) {
        MBoxAnyKey(FormatMessageText("M5073", static_cast<int>(wanted)), 1, 1);
        return 0;
    }
    // The lock covers all drives and not just this one, since the swap concerns two drive numbers.
    if (!c.StartMaintMode(kAllDrives)) {
        MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
        return 0;
    }
    const int number = host->GetNumber();
    const bool swapped = HostStep(c, number, [&] { return host->Swap(static_cast<std::uint16_t>(wanted), true); });
    c.StopMaintMode(kAllDrives);
    bDriveSwapPerformed = 1;
    return swapped ? 1 : 0;
}

int MergeHostDrive(CController* controller, CHostDrive* host) {
    if (controller == nullptr || host == nullptr) return 0;
    CController& c = *controller;
    if (ClusterRules(c) && SharedAccess(*host)) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return 0;
    }
    if (!MBoxYesNo(MyGetMessage("M3111"), 1)) return 1;
    const int number = host->GetNumber();
    // The merge rewrites the drive's host list: it runs under the drive's lock.
    if (!c.StartMaintMode(number)) {
        MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
        return 1;
    }
    const bool merged = UnderBusyBox([&] { return host->Merge(true); });
    // Fetched while the lock is still held, so that ending the maintenance mode cannot replace it.
    // It is shown after the unlock, so the drive is not kept locked while the message waits for a
    // key.
    const std::uint32_t failure = merged ? 0 : FailureOf(c, number);
    c.StopMaintMode(number);
    if (!merged) Error(failure);
    return 1;
}

int ClusterDrvTypes(CController* controller, CHostDrive* host) {
    if (controller == nullptr || host == nullptr) return 0;
    CController& c = *controller;
    CHostDrive& h = *host;
    const int number = h.GetNumber();
    std::uint32_t clusterChannels = 0;
    // False means that the query failed, not that the drive is no cluster drive. The answer itself
    // comes back in clusterChannels.
    if (!h.IsClusterDrive(&clusterChannels)) {
        Error(FailureOf(c, number));
        return 0;
    }
    if (ClusterRules(c) && SharedAccess(h)) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return 0;
    }
    const Underneath u = UnderneathOf(c, h);
    if (OnArray(h) && u.array != nullptr && (u.array->GetFlags() & ar::kFlagDestructive) != 0) {
        MBoxAnyKey(MyGetMessage("M5072"), 0, 1);
        return 0;
    }
    CTagMenu menu(&MenuClusterType, 0);
    if (!menu.IsValid()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    // Without cluster channels the type "cluster" cannot be chosen; with them "none" cannot. The
    // private type is not disabled in either case.
    if (clusterChannels == 0) {
        MBoxAnyKey(MyGetMessage("M4036"), 0, 1);
        menu.DisableEntry(kClusterDrive);
    } else {
        menu.DisableEntry(kClusterNone);
    }
    if (ClusterRules(c)) {
        // From minor version 30 on, the cluster type is also ruled out for a drive purely on
        // components, for a shared one, for an array of level 4 or with a mirror member, and,
        // outside an array, for a logical drive of any kind but kDisk.
        const bool notArray = !OnArray(h) || u.array == nullptr;
        if (h.GetDriveKind() == kHostOnComponents || h.IsShared() ||
            (u.array != nullptr && (u.array->GetLevel() == 4 || u.array->HasMirrorMember())) ||
            (notArray && u.drive != nullptr && u.drive->GetKind() != LogDriveKind::kDisk))
            menu.DisableEntry(kClusterDrive);
    }
    if (!menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 0;
    }
    // The tags of this menu are the cluster type values themselves: the current type selects the
    // first line, and the chosen tag is passed on unchanged to SetClusterType.
    const int type = menu.Select(static_cast<int>(h.GetCluster().clusterType));
    if (type < 0) return 0;
    if (!HostStep(c, number, [&] { return h.SetClusterType(static_cast<std::uint8_t>(type), false); })) return 0;
    if (type == kClusterDrive) {
        bool ok = true;
        // Yes turns write-back off and then tracking on, each step showing its own error; no just
        // turns tracking off. On a failure the function returns 0 without the refresh, and the
        // cluster type set before is not taken back.
        if (MBoxYesNo(MyGetMessage("M3113"), 0))
            ok = HostStep(c, number, [&] { return h.SetWriteBackCache(false, false); }) &&
                 HostStep(c, number, [&] { return h.SetTransactionTracking(true, false); });
        else
            ok = HostStep(c, number, [&] { return h.SetTransactionTracking(false, false); });
        if (!ok) return 0;
    }
    // The setters above all pass false as their last argument, and this one refresh follows them.
    // After it h must not be used, since the drive may have been replaced.
    RefreshUnderBusyBox(c);
    return 1;
}

std::vector<int> HdrSiblingNumbers(const CController& c, const CHostDrive& h) {
    std::vector<int> numbers;
    const int l = h.GetLdIndex();
    if (l < 0 || l >= c.GetLogDrives().Count()) return numbers;
    // The logical drive holds indexes into the host drive list, while the result holds drive
    // numbers. An index outside the list is skipped, and h itself is not filtered out. Without a
    // logical drive the result is empty.
    for (int i : c.GetLogDrives()[l].GetHostDrives())
        if (i >= 0 && i < c.GetHostDrives().Count()) numbers.push_back(c.GetHostDrives()[i].GetNumber());
    return numbers;
}

std::string HdrRemovalNumbers(const std::vector<int>& numbers) {
    std::string text;
    char one[16];
    for (std::size_t i = 0; i < numbers.size() && i < kMaxListedNumbers; ++i) {
        FormatBuffer(one, "%2d,", numbers[i]);
        text += one;
    }
    // Up to eight numbers are listed and the last comma is removed: 3 and 12 give " 3,12". With
    // nine, the comma after the eighth stays and the text ends in ",...". An empty list gives an
    // empty text.
    if (numbers.size() > kMaxListedNumbers)
        text += "...";
    else if (!text.empty())
        text.pop_back();
    return text;
}
