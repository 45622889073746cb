/*
 * Runs the menu of one array drive or one stand-alone mirror drive and carries out its entries,
 * from renaming to removal. Facts read from the controller are turned into a mask of disabled
 * entries; the chosen action then works on the drive, and the drive is looked up by number before
 * the next choice. Most changes follow one bracket: start maintenance mode, send the request, save
 * its error, stop the mode, read the lists again, show the error after the busy box. Actions that
 * create a logical drive first put it on the array's pending list, from which the request takes
 * it.
 */
#include "adrive_menu.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <pavona/datetime.h>
#include <pavona/screen.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_summary.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "adrive_expand.h"
#include "array_progress.h"
#include "console_options.h"
#include "ctr.h"
#include "error_display.h"
#include "hdrive.h"
#include "ldrive.h"
#include "mdrive.h"
#include "messages.h"
#include "mirror_progress.h"
#include "my_menu.h"
#include "progress_watch.h"
#include "repair.h"

namespace {

namespace ar = rqdx::arrayrecord;

constexpr std::size_t kRecordByte317 = 317;
constexpr std::uint8_t kClusterFromMinor = 30;
constexpr std::uint8_t kExpandFromMinor = 19;
constexpr std::uint32_t kPeriodicVersion = 0x1F0000;
constexpr std::uint32_t kOldFormatVersion = 0x210000;
// Compared with "greater than", this is the same limit as kOldFormatVersion compared with "at
// least": 0x20FFFF fails both tests and 0x210000 passes both. The two must be changed together.
constexpr std::uint32_t kOldFormatTypeVersion = 0x20FFFF;
constexpr std::uint8_t kParityRepairBit = 0x02;
// The cap on the lines of the removal lists; candidates beyond it are not offered.
constexpr int kMaxLines = 35;
// The kinds of hot fix drive. ArrayAddHotFix also takes 0, which lets the user choose.
constexpr int kDedicated = 1;
constexpr int kPool = 2;

// The top byte is cut off before versions are compared: 0x01210000 becomes 0x210000. The version
// limits above are written for this form.
std::uint32_t LowVersion(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }
// Tags serve as bit positions in a 32-bit mask, so they must stay below 32.
std::uint32_t Bit(int tag) { return 1u << tag; }
// 2048 sectors of 512 bytes are one megabyte; the rest is dropped, so 4095 sectors show as 1.
long Megabytes(std::uint64_t sectors) { return static_cast<long>(sectors >> 11); }

// A link is an index that may no longer fit the host-drive list, so it is checked against the list
// as well as for presence. Null covers both "no host drive" and "link out of range".
CHostDrive* FirstHost(CController& c, const KRXArray<int>& links) {
    if (links.Count() == 0) return nullptr;
    const int i = links[0];
    return i >= 0 && i < c.GetHostDrives().Count() ? &c.GetHostDrives()[i] : nullptr;
}

CMirrorDrive* MirrorOf(CController& c, const CLogDrive& d) {
    const int m = d.GetMirrorIndex();
    return m >= 0 && m < c.GetMirrorDrives().Count() ? &c.GetMirrorDrives()[m] : nullptr;
}

// A negative number gives null without asking the controller. MenuDrive relies on this: it keeps
// -1 for the kind of drive it does not hold.
CArrayDrive* FindArray(CController& c, int number) {
    const int i = number >= 0 ? c.FindArrayDrive(number) : -1;
    return i >= 0 ? &c.GetArrayDrives()[i] : nullptr;
}

CMirrorDrive* FindMirror(CController& c, int number) {
    const int i = number >= 0 ? c.FindMirrorDrive(number) : -1;
    return i >= 0 ? &c.GetMirrorDrives()[i] : nullptr;
}

// A logical drive's name and texts on the lists of components: a drive of
// a mirror drive shows the mirror's name and texts.
struct DriveTexts {
    // The name is a copy of its own, whereas state and type are borrowed pointers. The texts are
    // therefore meant for immediate use, before the lists are read again.
    char name[kHeadNameSize] = {};
    const char* state = "";
    const char* type = "";
};

DriveTexts TextsOf(CController& c, const CLogDrive& d) {
    DriveTexts t;
    const CMirrorDrive* mirror = MirrorOf(c, d);
    if (mirror != nullptr) {
        MdrHeadName(*mirror, t.name);
        t.state = mirror->GetInfo().stateText;
        t.type = mirror->GetInfo().typeText;
    } else {
        std::snprintf(t.name, sizeof t.name, "%s", d.GetName());
        t.state = d.GetStateText();
        t.type = d.GetTypeText();
    }
    return t;
}

// The state word of component entry position.
void ComponentStateWord(const CArrayDrive& a, int position, const char* driveState, char* out, std::size_t size) {
    // The worst condition wins: missing before failed before invalid, and the drive's own text
    // when no bit is set. A component with both the missing and the failed bit that is also the
    // first failed one shows "missing/first".
    const std::uint8_t bits = a.GetComponentState(position);
    const bool first = static_cast<std::uint32_t>(position) == le::get32(a.GetRecord(), ar::kFirstFailed);
    if ((bits & ar::kComponentMissing) != 0)
        FormatBuffer(out, size, "missing%s", first ? "/first" : "");
    else if ((bits & ar::kComponentFailed) != 0)
        FormatBuffer(out, size, "fail%s", first ? "/first" : "");
    else if ((bits & ar::kComponentInvalid) != 0)
        FormatBuffer(out, size, "invalid");
    else
        FormatBuffer(out, size, "%s", driveState);
}

// A RAID-4 array keeps its parity drive as one entry after the counted components: a count of 4
// gives 5 lines at level 4 and 4 lines at level 5.
int EntryLines(const CArrayDrive& a) { return a.GetComponentCount() + (a.GetLevel() == 4 ? 1 : 0); }

}  // namespace

// ---- the disable rules ----

ArrayMenuFacts ArrayMenuFactsOf(CController& controller, const CArrayDrive* array, const CMirrorDrive* mirror) {
    // Collects what the disable rules need, so that the rules themselves work on plain values
    // without a controller.
    ArrayMenuFacts f;
    f.firmwareMinor = controller.GetFirmwareMinor();
    f.version = LowVersion(controller);
    f.raid1 = controller.GetSummary().summaryByte2 != 0;
    // Without an array the facts describe a mirror drive and the array fields keep their defaults.
    // A null mirror is accepted and counts as not building.
    if (array == nullptr) {
        f.mirror = true;
        f.mirrorBuilding = mirror != nullptr && mirror->GetInfo().buildingCount != 0;
        return f;
    }
    const std::uint8_t* r = array->GetRecord();
    f.level = array->GetLevel();
    f.state = array->GetState();
    f.expanding = (array->GetFlags() & ar::kFlagExpanding) != 0;
    f.byte317 = r[kRecordByte317] != 0;
    f.readOnly = r[ar::kReadOnly] != 0;
    f.offline = r[ar::kOffline] != 0;
    // Only the first host drive decides whether the array counts as clustered.
    const CHostDrive* host = FirstHost(controller, array->GetHostDriveLinks());
    f.clusterHost = host != nullptr && host->IsClusterType1();
    return f;
}

// The rules only add bits, so their order does not matter and no later rule can bring an entry
// back.
std::uint32_t ArrayMenuDisabledTags(const ArrayMenuFacts& f) {
    std::uint32_t off = 0;
    if (f.mirror) {
        // A mirror drive has no parity and no array components, so these entries have nothing to
        // work on.
        off |= Bit(kTagExpand) | Bit(kTagReplace) | Bit(kTagParityVerify) | Bit(kTagRecalculate) | Bit(kTagPeriodic);
        if (f.mirrorBuilding) off |= Bit(kTagAddMirror);
    } else {
        const bool ready = f.state == ar::kStateReady;
        // Expansion, verification and recalculation start from a ready array that is not already
        // expanding.
        if (!ready || f.expanding) off |= Bit(kTagExpand) | Bit(kTagParityVerify) | Bit(kTagRecalculate);
        if (!ready && (f.byte317 || f.readOnly || (f.firmwareMinor >= kClusterFromMinor && f.offline)))
            off |= Bit(kTagReplace) | Bit(kTagAddHotFix) | Bit(kTagRemoveHotFix) | Bit(kTagPoolAccess);
        // While the array is being built, or is in the patchable state, no component may be
        // exchanged; at level 10 no mirror component may be added either.
        if (f.state == ar::kStateBuild || f.state == ar::kStatePatchable) {
            off |= Bit(kTagReplace);
            if (f.level == 10) off |= Bit(kTagAddMirror);
        }
        if (f.level == 10)
            off |= Bit(kTagExpand) | Bit(kTagReplace) | Bit(kTagParityVerify) | Bit(kTagPeriodic) |
                   Bit(kTagRecalculate);
        if (f.expanding) off |= Bit(kTagReplace);
        if (f.firmwareMinor < kExpandFromMinor) off |= Bit(kTagExpand);
        // RAID-0 has no redundancy to rebuild or verify. The loop turns off the replace entry and
        // the tags from kTagAddHotFix up to kTagPeriodic; tags between the two are left to the
        // other rules, so the numeric order of the tags matters here.
        if (f.level == 0)
            for (int t = kTagReplace; t <= kTagPeriodic; ++t)
                if (t == kTagReplace || t >= kTagAddHotFix) off |= Bit(t);
        if (f.clusterHost) off |= Bit(kTagExpand) | Bit(kTagAddMirror) | Bit(kTagRemoveMirror);
    }
    // These last two rules hold for arrays and mirror drives alike.
    if (!f.raid1) off |= Bit(kTagAddMirror);
    if (f.version < kPeriodicVersion) off |= Bit(kTagPeriodic);
    return off;
}

// ---- logical drives ----

bool RemoveLdr(CController* controller, int logIndex) {
    // Takes an index, not a number, so callers must look the drive up right before the call.
    if (controller == nullptr || logIndex < 0 || logIndex >= controller->GetLogDrives().Count()) return false;
    CController& c = *controller;
    CLogDrive* drive = &c.GetLogDrives()[logIndex];
    MBoxBusyOn(BusyBoxText(), 0);
    bool removed = false;
    std::uint32_t failure = 0;
    if (LdrStartMaintMode(drive, 1)) {
        removed = drive->Remove(false);
        // A failed removal is told by the drive's own word.
        if (!removed) failure = drive->GetError();
        LdrStopMaintMode(drive, 1);
        // The refresh comes after the mode is left, because drive points into the list that the
        // refresh renews.
        if (removed) c.RefreshDrives();
    }
    MBoxBusyOff();
    if (failure != 0) Error(failure);
    return removed;
}

// ---- hot fix drives ----

bool ArrayAddHotFix(CController* controller, CArrayDrive* array, int type) {
    // Makes a new logical drive, checks it against the array's needs, settles the type and then
    // attaches it. A drive that proves too small, or whose type choice is cancelled, is removed
    // again.
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    // Held to the end of the function, so it covers the choice of the disk as well as the request.
    EnclosureLock lock(c);
    const int number = array->GetNumber();
    RepEntry entry = RepArrayEntry(array);
    const std::uint32_t needed = GetMinCap(&entry);
    const int newIndex = MonGetNewLogDriveIdx(&c, &entry, kRepDisks | kRepHotPlug, nullptr, 1);
    if (newIndex < 0) return false;
    // The choice may have read the drive lists again: the array is found anew.
    array = FindArray(c, number);
    const std::uint16_t newNumber = c.GetLogDrives()[newIndex].GetNumber();
    if (array == nullptr) return false;
    if (c.GetLogDrives()[newIndex].GetCapacity() < needed) {
        MBoxAnyKey(MyGetMessage("M5025"), 0, 1);
        RemoveLdr(&c, newIndex);
        return false;
    }
    // On newer firmware an array with an old-format member gets a dedicated drive whatever the
    // caller asked for, and the type menu is skipped.
    if (LowVersion(c) > kOldFormatTypeVersion && array->HasOldFormatMember()) type = kDedicated;
    if (type == 0) {
        int tag = -1;
        if (!SelectEntry(&MenuHotFixType, &tag)) {
            const int at = c.FindLogDrive(newNumber);
            if (at >= 0) RemoveLdr(&c, at);
            return false;
        }
        type = tag == 0 ? kDedicated : kPool;
    }
    // The menu stood in between, so array and drive are looked up once more. The drive is known by
    // its number, since its index may have moved.
    array = FindArray(c, number);
    const int at = c.FindLogDrive(newNumber);
    if (array == nullptr || at < 0) return false;
    // AddHotFix is given no drive as an argument: it works on what was put on the pending list
    // here.
    array->AddComponent(at);
    MBoxBusyOn(BusyBoxText(), 0);
    bool added = false;
    std::uint32_t failure = 0;
    if (AdrStartMaintMode(array, 0)) {
        added = array->AddHotFix(type == kPool, false);
        if (!added) failure = array->GetError();
        AdrStopMaintMode(array, 0);
        if (added) c.RefreshDrives();
    }
    MBoxBusyOff();
    if (failure != 0) Error(failure);
    return added;
}

// True means that the list was reached, not that a drive was removed: leaving the list, answering
// "no" or a refusal give true as well, and the drive menu closes on it. False is for an invalid
// call, for no candidate and for access by other nodes.
bool ArrayRemoveHotFix(CController* controller, CArrayDrive* array, int removeDrive) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    std::vector<int> candidates;
    bool pool = false;
    // The array's own hot fix drives come first, then the pool hot fix drives of the whole
    // controller, which need not be members of this array.
    for (int i = 0; i < array->GetMembers().Count() && static_cast<int>(candidates.size()) < kMaxLines; ++i) {
        const int m = array->GetMembers()[i];
        if (m >= 0 && m < c.GetLogDrives().Count() && c.GetLogDrives()[m].GetArrayEntryByte8() != 0)
            candidates.push_back(m);
    }
    for (int i = 0; i < c.GetLogDrives().Count() && static_cast<int>(candidates.size()) < kMaxLines; ++i)
        if (c.GetLogDrives()[i].IsPoolHotFix()) {
            candidates.push_back(i);
            pool = true;
        }
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5007"), 0, 1);
        return false;
    }
    // The pool is shared, so access by other cluster nodes blocks the removal as soon as one pool
    // drive is among the candidates.
    if (pool && c.GetFirmwareMinor() >= kClusterFromMinor && array->IsClusterDrive() &&
        array->IsAccessedByOtherNodes()) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return false;
    }
    const int n = static_cast<int>(candidates.size());
    CHRollMenu list(&MenuSelDrive, n, 0);
    char parent[kScratchPadSize];
    // GetAdrParent answers in the shared scratch buffer, which later text calls may overwrite, so
    // the text is copied before the list is filled.
    std::strcpy(parent, GetAdrParent(&c, array));
    for (int i = 0; i < n; ++i) {
        const CLogDrive& d = c.GetLogDrives()[candidates[static_cast<std::size_t>(i)]];
        const DriveTexts t = TextsOf(c, d);
        list.SetMenuEntry(i, ' ', ' ', static_cast<int>(d.GetNumber()), t.name, t.state, d.GetAccessText(),
                          Megabytes(d.GetCapacity()), t.type, parent);
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1015"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return true;
    }
    const int line = list.Select(0);
    if (line < 0 || line >= n) return true;
    if (!MBoxYesNo(MyGetMessage("M3007"), 1)) return true;
    MBoxBusyOn(BusyBoxText(), 0);
    // Both start as true so that a refused maintenance mode, which shows its own message, leads to
    // no second error box.
    bool removed = true, read = true;
    std::uint32_t failure = 0;
    {
        // The inner block releases the lock before a message waits for a key.
        EnclosureLock lock(c);
        if (AdrStartMaintMode(array, 0)) {
            removed = array->RemoveHotFix(candidates[static_cast<std::size_t>(line)], removeDrive != 0, false);
            if (!removed) failure = array->GetError();
            AdrStopMaintMode(array, 0);
            read = c.Rescan();
        }
    }
    MBoxBusyOff();
    if (!removed)
        Error(failure);
    else if (!read)
        Error(c.GetError());
    return true;
}

// ---- parity ----

namespace {

// QueryFailed is also the ordinary end: once the verification is over, the query no longer
// succeeds and the parity state tells how it went.
enum class VerifyEnd { Done, Aborted, AbortRefused, Escape, QueryFailed };

bool ParityRunning(const CArrayDrive& a) {
    return a.GetParityState() == ar::kParityRunning1 || a.GetParityState() == ar::kParityRunning2;
}

// Waits a second for a key that ends a verification: the key, or 0.
int KeyWithinSecond() {
    static const int kKeys[] = {'A', 'a', kKeyEscape, 0};
    return KeyDuringWait(kKeys);
}

// One verification pass in the window until it ends or a key ends it.
VerifyEnd RunVerifyPass(CArrayDrive& array, CProgress& window, long* elapsed) {
    const dateTime start = dateTime::Now();
    ProgressEstimate estimate(0);
    for (;;) {
        // The wait for a key also sets the pace of the polling, so the controller is asked about
        // once a second.
        const int key = KeyWithinSecond();
        if (key == 'A' || key == 'a') {
            ArrayOpRequest stop(ArrayOpRequest::kStop, 0);
            return array.ParityVerify(stop) ? VerifyEnd::Aborted : VerifyEnd::AbortRefused;
        }
        if (key == kKeyEscape) return VerifyEnd::Escape;
        ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
        const bool running = array.ParityVerify(query);
        *elapsed = ElapsedSeconds(start, dateTime::Now());
        // The elapsed time was stored just before this test, so the caller has the final time for
        // the closing 100 percent display.
        if (!running) return VerifyEnd::QueryFailed;
        const int p = ClampPercent(query.Value());
        window.SetValues(p, static_cast<int>(*elapsed), estimate.Update(p, *elapsed));
        window.Show();
    }
}

}  // namespace

// Follows a verification that is already running, or starts one. Without bAdminMode it ends after
// one pass; with it, passes repeat until a key ends them or a start fails.
bool ParityVerify(CArrayDrive* array) {
    if (array == nullptr || array->GetController() == nullptr) return false;
    CController& c = *array->GetController();
    array->Refresh();
    // A running verification is only announced; the question about the repair option is asked
    // before a new one.
    const bool running = ParityRunning(*array);
    if (running) {
        MBoxAnyKey(MyGetMessage("M5048"), 0, 1);
    } else if (LowVersion(c) >= kPeriodicVersion &&
               (c.GetConfigBlock()[rqdx::configblock::kSecondOptions] & kParityRepairBit) != 0) {
        if (!MBoxYesNo(MyGetMessage("M3108"), 0)) return false;
    }
    const char* footer = " ESC: Close Window, A: Abort Parity Verify ";
    CProgress window(&ProgressWin1);
    if (!window.IsValid()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return true;
    }
    for (int pass = 1;; ++pass) {
        char passText[32];
        FormatBuffer(passText, " Pass %d ", pass);
        if (!window.SetUp(nullptr, bAdminMode != 0 ? passText : footer)) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return true;
        }
        array->Refresh();
        // The state is read again for each pass, and the start is sent only when nothing is
        // running, so a verification found at the beginning is joined and not started twice.
        if (!ParityRunning(*array)) {
            ArrayOpRequest start(ArrayOpRequest::kStart, 0);
            if (!array->ParityVerify(start)) {
                Error(array->GetError());
                return true;
            }
        }
        long elapsed = 0;
        const VerifyEnd end = RunVerifyPass(*array, window, &elapsed);
        // A key ends the whole function, also in admin mode; the other ends lead to the next pass
        // there.
        const bool byKey = end == VerifyEnd::Aborted || end == VerifyEnd::AbortRefused || end == VerifyEnd::Escape;
        const int state = array->GetParityState();
        if (bAdminMode == 0 || byKey) {
            if (end == VerifyEnd::Aborted) {
                MBoxAnyKey(MyGetMessage("M5011"), 0, 1);
            } else if (end == VerifyEnd::AbortRefused) {
                // A stop the controller refused leaves the verification running.
                Error(array->GetError());
            } else if (end == VerifyEnd::Escape) {
            } else if (state == ar::kParityInOrder) {
                // The last successful query may have reported less than 100, so the finished state
                // is drawn by hand, with the elapsed time also given as the estimate.
                window.SetValues(100, static_cast<int>(elapsed), static_cast<int>(elapsed));
                window.Show();
                MBoxAnyKey(MyGetMessage("M5009"), 0, 1);
            } else if (state == ar::kParityError) {
                MBoxAnyKey(MyGetMessage("M5010"), 1, 1);
            } else if (array->GetError() != 0) {
                Error(array->GetError());
            }
            return true;
        }
        // In admin mode a parity error is shown, but the passes go on after the box is closed.
        if (state == ar::kParityError) MBoxAnyKey(MyGetMessage("M5010"), 1, 1);
        if (state == ar::kParityInOrder) {
            window.SetValues(100, static_cast<int>(elapsed), static_cast<int>(elapsed));
            window.Show();
            // The finished window stays for about a second. Escape ends the series here; A only
            // cuts the wait short, as no pass is running to be aborted.
            if (KeyWithinSecond() == kKeyEscape) return true;
        }
    }
}

// ---- replacing a component ----

namespace {

// Lives outside SelectLdr so that the list stays open while the replacement is chosen and carried
// out. ReplaceDrive closes it through a call with closeOnly set.
std::unique_ptr<CHRollMenu> replaceList;

}  // namespace

// Returns the component position or -1. On return failed holds the last position with a non-zero
// component state: states 0, 1, 0, 2 give 3, and -1 means that no component has one.
int SelectLdr(CController* controller, CArrayDrive* array, int* failed, int closeOnly) {
    replaceList.reset();
    if (closeOnly != 0 || controller == nullptr || array == nullptr) return -1;
    CController& c = *controller;
    const int n = EntryLines(*array);
    if (failed != nullptr) *failed = -1;
    for (int i = 0; i < n; ++i)
        if (array->GetComponentState(i) != 0 && failed != nullptr) *failed = i;
    replaceList = std::make_unique<CHRollMenu>(&MenuSelDrive, n, 0);
    char parent[kScratchPadSize];
    std::strcpy(parent, GetAdrParent(&c, array));
    for (int i = 0; i < n; ++i) {
        const int at = c.FindLogDrive(array->GetComponentDrive(i));
        // A component whose drive is not found leaves its line blank but still takes up the line,
        // because the line number is returned as the component position.
        if (at < 0) continue;
        const CLogDrive& d = c.GetLogDrives()[at];
        const DriveTexts t = TextsOf(c, d);
        char state[32];
        ComponentStateWord(*array, i, t.state, state, sizeof state);
        replaceList->SetMenuEntry(i, ' ', ' ', static_cast<int>(d.GetNumber()), t.name, state, d.GetAccessText(),
                                  Megabytes(d.GetCapacity()), t.type, parent);
    }
    if (!replaceList->IsValid() || !replaceList->SetUp(MyGetMessage("M1054"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return -1;
    }
    const int line = replaceList->Select(0);
    return line >= 0 && line < n ? line : -1;
}

bool ReplaceLogDrive(CController* controller, CArrayDrive* array, int position) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    // An idle array has not been built, so there is no redundancy from which a new component could
    // be filled.
    if (array->GetState() == ar::kStateIdle) {
        MBoxAnyKey(MyGetMessage("M5006"), 0, 1);
        return false;
    }
    EnclosureLock lock(c);
    const int number = array->GetNumber();
    const int oldNumber = array->GetComponentDrive(position);
    // During a rebuild the hot-plug way is not offered, only a disk that is already present.
    const bool rebuilding = array->GetState() == ar::kStateRebuild || array->GetState() == ar::kStateRebuild2;
    const int oldAt = c.FindLogDrive(oldNumber);
    RepEntry entry = RepArrayEntry(array);
    const int newIndex = MonGetNewLogDriveIdx(&c, &entry, rebuilding ? kRepDisks : kRepDisks | kRepHotPlug,
                                              oldAt >= 0 ? &c.GetLogDrives()[oldAt] : nullptr, 1);
    // The value -2 ends the call as a success without a replace request from here; other negative
    // values are failures.
    if (newIndex == -2) return true;
    if (newIndex < 0) return false;
    array = FindArray(c, number);
    // Choosing the new drive may have renewed the lists. If the array or the old component is gone
    // by now, there is nothing left to replace.
    if (array == nullptr || c.FindLogDrive(oldNumber) < 0) return false;
    if (!AdrStartMaintMode(array, 0)) return false;
    MBoxBusyOn(BusyBoxText(), 0);
    const bool replaced = array->ReplaceLogDrive(position, newIndex, false);
    const std::uint32_t failure = replaced ? 0 : array->GetError();
    AdrStopMaintMode(array, 0);
    const bool read = replaced ? c.Rescan() : true;
    MBoxBusyOff();
    if (!replaced)
        Error(failure);
    else if (!read)
        Error(c.GetError());
    // The result follows the replacement alone; a failed rescan is shown but does not turn it into
    // a failure.
    return replaced;
}

bool ReplaceDrive(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    int failed = -1;
    const int position = SelectLdr(&c, array, &failed, 0);
    bool replaced = false;
    if (position >= 0) {
        // As long as a component has a non-zero state, only the one reported as failed may be
        // replaced: taking out a good one as well could cost the array its data. Without such a
        // component the choice is free.
        if (failed < 0 || position == failed) {
            replaced = ReplaceLogDrive(&c, array, position);
            int alarm = 0;
            // The alarm is switched off only after a replacement and only when it is on.
            if (replaced && c.GetAudibleAlarm(&alarm) && alarm != 0) c.SetAudibleAlarm(false);
        } else {
            MBoxAnyKey(MyGetMessage("M5017"), 0, 1);
        }
    }
    // Closes the list on each way through, also after a cancelled choice.
    SelectLdr(&c, nullptr, nullptr, 1);
    return replaced;
}

// ---- patch ----

bool PatchArrayDrive(CArrayDrive* array, int quiet) {
    if (array == nullptr || array->GetController() == nullptr) return false;
    CController& c = *array->GetController();
    // An array in use by other cluster nodes is not patched. The quiet flag suppresses this one
    // box; the question further down is asked in either case.
    if (c.GetFirmwareMinor() >= kClusterFromMinor && array->IsClusterDrive() && array->IsAccessedByOtherNodes()) {
        if (quiet == 0) MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return false;
    }
    // The order is the preference: the first state the controller accepts in a test is the one
    // offered. If READY is refused and IDLE accepted, the question names "IDLE/BUILD" and FAIL is
    // never tried.
    static const struct {
        std::uint32_t state;
        const char* word;
    } kTargets[] = {{ar::kStateReady, "READY"}, {ar::kStateIdle, "IDLE/BUILD"}, {ar::kStateFail, "FAIL"}};
    const char* word = nullptr;
    std::uint32_t target = 0;
    MBoxBusyOn(BusyBoxText(), 0);
    for (const auto& t : kTargets) {
        ArrayOpRequest test(ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly, t.state);
        if (array->Patch(test)) {
            word = t.word;
            target = t.state;
            break;
        }
    }
    MBoxBusyOff();
    // None of the states was accepted, so the array needs or allows no patch; this ends without a
    // message.
    if (word == nullptr) return false;
    char question[kScratchPadSize];
    std::snprintf(question, sizeof question, "%s", FormatMessageText("M3015", word));
    if (!MBoxYesNo(question, 0)) return false;
    // An offline array is patched in the mode for all drives, others in that of their first host
    // drive. The value is kept so that start and stop use the same mode.
    const int allDrives = array->GetRecord()[ar::kOffline] != 0 ? 1 : 0;
    MBoxBusyOn(BusyBoxText(), 0);
    bool patched = false;
    std::uint32_t failure = 0;
    if (AdrStartMaintMode(array, allDrives)) {
        ArrayOpRequest op(ArrayOpRequest::kStart, target);
        patched = array->Patch(op);
        if (!patched) failure = array->GetError();
        AdrStopMaintMode(array, allDrives);
    }
    MBoxBusyOff();
    if (failure != 0) Error(failure);
    return patched;
}

// ---- RAID-1 components of an array ----

int ArrayAddMirrorComponent(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return 1;
    CController& c = *controller;
    std::vector<int> positions;
    for (int i = 0; i < EntryLines(*array); ++i)
        if (c.FindLogDrive(array->GetComponentDrive(i)) >= 0) positions.push_back(i);
    const int n = static_cast<int>(positions.size());
    CHRollMenu list(&MenuSelDrive, n, 0);
    char parent[kScratchPadSize];
    std::strcpy(parent, GetAdrParent(&c, array));
    for (int i = 0; i < n; ++i) {
        const int position = positions[static_cast<std::size_t>(i)];
        const CLogDrive& d = c.GetLogDrives()[c.FindLogDrive(array->GetComponentDrive(position))];
        const DriveTexts t = TextsOf(c, d);
        char state[32];
        ComponentStateWord(*array, position, t.state, state, sizeof state);
        list.SetMenuEntry(i, ' ', ' ', static_cast<int>(d.GetNumber()), t.name, state, d.GetAccessText(),
                          Megabytes(d.GetCapacity()), t.type, parent);
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1057"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    const int line = list.Select(0);
    if (line < 0 || line >= n) return 1;
    const int position = positions[static_cast<std::size_t>(line)];
    // A missing component is still listed by its entry, but there is no data on it that a mirror
    // could copy.
    if ((array->GetComponentState(position) & ar::kComponentMissing) != 0) {
        MBoxAnyKey(MyGetMessage("M4024"), 1, 1);
        return 1;
    }
    const int at = c.FindLogDrive(array->GetComponentDrive(position));
    if (at >= 0) MirrorAddDrive(&c, &c.GetLogDrives()[at], 0);
    return 1;
}

bool ArrayRemoveMirrorComponent(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    // Holds mirror numbers rather than indexes, so the chosen one can be looked up again after the
    // list has been shown.
    std::vector<int> mirrors;
    for (int i = 0; i < array->GetMembers().Count() && static_cast<int>(mirrors.size()) < kMaxLines; ++i) {
        const int m = array->GetMembers()[i];
        if (m < 0 || m >= c.GetLogDrives().Count()) continue;
        const int mi = c.GetLogDrives()[m].GetMirrorIndex();
        if (mi >= 0 && mi < c.GetMirrorDrives().Count()) mirrors.push_back(c.GetMirrorDrives()[mi].GetNumber());
    }
    if (mirrors.empty()) {
        MBoxAnyKey(MyGetMessage("M5006"), 0, 1);
        return false;
    }
    const int n = static_cast<int>(mirrors.size());
    CHRollMenu list(&MenuSelDrive, n, 0);
    char parent[kScratchPadSize];
    std::strcpy(parent, GetAdrParent(&c, array));
    for (int i = 0; i < n; ++i) {
        const CMirrorDrive* m = FindMirror(c, mirrors[static_cast<std::size_t>(i)]);
        const CLogDrive* first = m != nullptr ? m->GetFirstComponent() : nullptr;
        // A mirror without a first component leaves its line empty; the lines keep matching the
        // positions in mirrors.
        if (first == nullptr) continue;
        list.SetMenuEntry(i, ' ', ' ', static_cast<int>(first->GetNumber()), first->GetName(), first->GetStateText(),
                          first->GetAccessText(), Megabytes(first->GetCapacity()), m->GetInfo().typeText, parent);
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1057"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return true;
    }
    const int line = list.Select(0);
    if (line < 0 || line >= n) return true;
    CMirrorDrive* m = FindMirror(c, mirrors[static_cast<std::size_t>(line)]);
    if (m != nullptr) MirrorRemoveDrive(&c, m);
    return true;
}

// ---- the drive menu ----

namespace {

// The drive the menu works on, either an array or a mirror drive. The numbers are the lasting
// identity; the pointers are valid only until the lists are read again and are renewed by
// FindAgain. The number of the other kind is -1, which keeps its pointer null.
struct MenuDrive {
    CController& c;
    int arrayNumber;
    int mirrorNumber;
    CArrayDrive* array;
    CMirrorDrive* mirror;

    void FindAgain() {
        array = FindArray(c, arrayNumber);
        mirror = FindMirror(c, mirrorNumber);
    }
    // True when the lookup by number found neither kind, as after a removal.
    bool Gone() const { return array == nullptr && mirror == nullptr; }
    CLogDrive* FirstComponent() const { return mirror != nullptr ? mirror->GetFirstComponent() : nullptr; }
};

void ChangeName(MenuDrive& d) {
    CWinput input(&MenuDriveName);
    char name[32] = {};
    if (d.mirror != nullptr) {
        char head[kHeadNameSize];
        MdrHeadName(*d.mirror, head);
        std::snprintf(name, sizeof name, "%s", head);
    } else {
        std::snprintf(name, sizeof name, "%s", d.array->GetName());
    }
    if (!input.IsValid() || !input.SetUp(nullptr, nullptr, 0) || !input.Do(name)) return;
    // Only Enter confirms; when the input was ended by another key, the old name stays.
    if (input.GetLastKey() != kKeyEnter) return;
    // An empty name or one with a leading blank is refused before a request is sent.
    if (name[0] == '\0' || name[0] == ' ') {
        MBoxAnyKey(FormatMessageText("M4050", name), 1, 1);
        return;
    }
    if (d.mirror != nullptr) {
        if (!d.mirror->SetName(name)) Error(d.mirror->GetError());
    } else if (!d.array->SetName(name)) {
        Error(d.array->GetError());
    }
}

bool AddMirrorComponent(MenuDrive& d) {
    if (d.mirror != nullptr) {
        CLogDrive* first = d.FirstComponent();
        const bool added = first != nullptr && MirrorAddDrive(&d.c, first, 0);
        if (added) d.c.SetChannelScanMode(-1, false);
        return added;
    }
    const int added = ArrayAddMirrorComponent(&d.c, d.array);
    if (added) d.c.SetChannelScanMode(-1, false);
    // Adding a mirror component may have renewed the lists, so the RAID-10 test needs a fresh
    // pointer.
    d.FindAgain();
    // The offer appears once the last member has its mirror: in a RAID-0 array of two drives,
    // mirroring the first leaves the second without a mirror index and the test fails; after the
    // second, the change to RAID-10 is offered.
    if (d.array != nullptr && (d.c.GetSummary().typeCode & rqdx::summary::kTypeRaid10) != 0 &&
        ArrayRAID0_10(&d.c, d.array) && MBoxYesNo(MyGetMessage("M3030"), 0)) {
        ArrayOpRequest op(ArrayOpRequest::kStart, 10);
        // Like every change of the array, the migration runs in its maintenance mode.
        bool started = false;
        std::uint32_t failure = 0;
        if (AdrStartMaintMode(d.array, 0)) {
            started = d.array->Expand(op);
            if (!started) failure = d.array->GetError();
            AdrStopMaintMode(d.array, 0);
        }
        if (failure != 0) Error(failure);
        return started;
    }
    return added != 0;
}

// Works through stages that can each stop it: other cluster nodes, partitions on the drive,
// partitions on further host drives, and the final question. Only then is the removal sent.
bool RemoveDrive(MenuDrive& d) {
    CController& c = d.c;
    const KRXArray<int>& hosts = d.array != nullptr ? d.array->GetHostDriveLinks() : d.mirror->GetHostDrives();
    const CHostDrive* host = FirstHost(c, hosts);
    if (c.GetFirmwareMinor() >= kClusterFromMinor && host != nullptr && host->GetCluster().otherNodesAccess != 0) {
        MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
        return false;
    }
    const int number = d.array != nullptr ? d.array->GetNumber() : d.mirror->GetNumber();
    const char* question = "M3007";
    // A drive that still has partitions can be removed in admin mode only, and then with a
    // different question from the usual one.
    if (!HdrCheckPartitionTableEmpty(&c, static_cast<std::uint16_t>(number))) {
        if (bAdminMode == 0) {
            MBoxAnyKey(MyGetMessage("M4041"), 1, 1);
            return false;
        }
        question = "M3072";
    } else {
        const CLogDrive* first = d.array != nullptr ? d.array->GetFirstMember() : d.FirstComponent();
        // The drive's own table is empty here, but with several host drives on it the data may lie
        // in another, so their tables are looked at one by one.
        if (first != nullptr && first->GetHostDrives().Count() > 1) {
            bool partitions = false;
            for (int h : first->GetHostDrives())
                if (h >= 0 && h < c.GetHostDrives().Count() &&
                    !HdrCheckPartitionTableEmpty(&c, c.GetHostDrives()[h].GetNumber()))
                    partitions = true;
            if (partitions) {
                if (bAdminMode == 0) {
                    MBoxAnyKey(MyGetMessage("M4044"), 1, 1);
                    return false;
                }
                // This is an extra confirmation; the general question still follows.
                if (!MBoxYesNo(MyGetMessage("M3078"), 1)) return false;
            }
        }
    }
    if (!MBoxYesNo(MyGetMessage(question), 1)) return false;
    MBoxBusyOn(BusyBoxText(), 0);
    bool removed = false;
    std::uint32_t failure = 0;
    if (d.mirror != nullptr) {
        if (MdrStartMaintMode(d.mirror, 1)) {
            // The enclosure slots are released before the split, while the mirror drive still has
            // its components. The array branch keeps the same order.
            d.mirror->ReleaseEnclosureSlots();
            removed = d.mirror->Split(false, false, -1);
            if (!removed) failure = d.mirror->GetError();
            MdrStopMaintMode(d.mirror, 1);
        }
    } else if (AdrStartMaintMode(d.array, 0)) {
        d.array->ReleaseEnclosureSlots();
        removed = d.array->Remove(false, false);
        if (!removed) failure = d.array->GetError();
        AdrStopMaintMode(d.array, 0);
    }
    if (removed) {
        // From here the pointers in d may be stale, so they are not used again in this function;
        // the menu ends on true.
        c.RefreshDrives();
        c.SetChannelScanMode(-1, false);
    }
    MBoxBusyOff();
    if (failure != 0) Error(failure);
    return removed;
}

void PoolAccess(MenuDrive& d) {
    const bool others = d.array != nullptr ? d.array->IsAccessedByOtherNodes() : d.mirror->IsAccessedByOtherNodes();
    // This is a notice only: the setting can still be changed.
    if (others) MBoxAnyKey(MyGetMessage("M4053"), 0, 1);
    // Brought to 0 or 1 so that it can serve as the menu's starting tag and be compared with the
    // choice; an unchanged choice sends nothing.
    const int current = (d.array != nullptr ? d.array->GetPoolAccess() : d.mirror->GetPoolAccess()) != 0 ? 1 : 0;
    int tag = current;
    if (!SelectEntry(&MenuEnDis, &tag) || tag == current) return;
    const bool oldFormat = d.array != nullptr ? d.array->HasOldFormatMember() : d.mirror->HasOldFormatMember();
    // Newer firmware does not let a drive with old-format members use the pool. Turning the access
    // off stays possible.
    if (tag == 1 && LowVersion(d.c) >= kOldFormatVersion && oldFormat) {
        MBoxAnyKey(FormatMessageText("M4057", d.array != nullptr ? "Array" : "RAID-1"), 1, 1);
        return;
    }
    if (d.array != nullptr) {
        if (!d.array->SetHotFixPoolAccess(tag == 1)) Error(d.array->GetError());
    } else if (!d.mirror->SetHotFixPoolAccess(tag == 1)) {
        Error(d.mirror->GetError());
    }
}

// Uses the array without a check, so it must not be reached for a mirror drive; the disable mask
// ensures that.
bool Recalculate(MenuDrive& d) {
    if (!MBoxYesNo(MyGetMessage("M3009"), 0)) return false;
    ArrayOpRequest op(ArrayOpRequest::kStart, 0);
    MBoxBusyOn(BusyBoxText(), 0);
    // The recalculation rewrites the array record: it runs in the array's maintenance mode.
    bool done = false;
    std::uint32_t failure = 0;
    if (AdrStartMaintMode(d.array, 0)) {
        done = d.array->RecalculateParity(op);
        if (!done) failure = d.array->GetError();
        AdrStopMaintMode(d.array, 0);
    }
    MBoxBusyOff();
    if (!done) {
        // A zero here means that maintenance mode was refused, which has already been told.
        if (failure != 0) Error(failure);
        return false;
    }
    // The progress window that follows works from the array's state, so the record is read again
    // after the start.
    d.array->Refresh();
    int kind = 0;
    BuildRebuildProgress(d.array, &kind);
    return true;
}

bool Progress(MenuDrive& d) {
    int kind = 0;
    if (d.mirror != nullptr) return MirrorBuildProgress(&d.c, d.mirror, &kind) == 1;
    d.array->Refresh();
    return BuildRebuildProgress(d.array, &kind) == 1;
}

void Periodic(MenuDrive& d) {
    // One RAID-4 or RAID-5 array anywhere on the controller is enough for the notice, which
    // appears once; the configuration opens with or without it.
    for (const CArrayDrive& a : d.c.GetArrayDrives())
        if (a.GetLevel() == 4 || a.GetLevel() == 5) {
            MBoxAnyKey(MyGetMessage("M5068"), 0, 1);
            break;
        }
    PeriodicTaskConfig(&d.c);
}

// Runs one entry; true when its success leaves the menu.
bool RunEntry(MenuDrive& d, int tag) {
    // Entries without a mirror branch depend on ArrayMenuDisabledTags having switched them off for
    // mirror drives. Name, mirror removal, pool access, verification and the periodic task always
    // stay in the menu.
    switch (tag) {
        case kTagName: ChangeName(d); return false;
        case kTagExpand: return ArrayExpand(&d.c, d.array);
        case kTagAddMirror: return AddMirrorComponent(d);
        case kTagReplace: {
            const bool replaced = ReplaceDrive(&d.c, d.array);
            if (replaced) d.c.SetChannelScanMode(-1, false);
            return replaced;
        }
        case kTagRemoveMirror:
            if (d.mirror != nullptr)
                MirrorRemoveDrive(&d.c, d.mirror);
            else
                ArrayRemoveMirrorComponent(&d.c, d.array);
            return false;
        case kTagRemove: return RemoveDrive(d);
        case kTagAddHotFix:
            // For a mirror drive the hot fix goes through the same function as a new component,
            // with the last argument telling the two apart.
            if (d.mirror != nullptr) return d.FirstComponent() != nullptr && MirrorAddDrive(&d.c, d.FirstComponent(), 1);
            return ArrayAddHotFix(&d.c, d.array, 0);
        case kTagRemoveHotFix:
            if (d.mirror != nullptr) return MirrorRemoveHotFix(&d.c, d.mirror, 1);
            return ArrayRemoveHotFix(&d.c, d.array, 1);
        case kTagPoolAccess: PoolAccess(d); return false;
        case kTagParityVerify: ParityVerify(d.array); return false;
        case kTagRecalculate: return Recalculate(d);
        case kTagProgress: return Progress(d);
        case kTagPeriodic: Periodic(d); return false;
        default: return false;
    }
}

}  // namespace

int ConfigureArrayDrive(CController* controller, CArrayDrive* array, CMirrorDrive* mirror) {
    if (controller == nullptr || (array == nullptr && mirror == nullptr)) return 1;
    // When both drives are given the array takes precedence, and the mirror is dropped so that
    // later steps find one kind only.
    MenuDrive d{*controller, array != nullptr ? array->GetNumber() : -1,
                array == nullptr ? mirror->GetNumber() : -1, array, array == nullptr ? mirror : nullptr};
    CTagMenu menu(bRecalculate != 0 ? &MenuConfADriveAdmin : &MenuConfADrive, 1);
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    // Worked out once, before the first choice: entries keep their state while the menu is open,
    // even when an action has changed the array.
    const std::uint32_t off = ArrayMenuDisabledTags(ArrayMenuFactsOf(d.c, d.array, d.mirror));
    // Depends on the tags being consecutive from kTagName to kTagPeriodic.
    for (int tag = kTagName; tag <= kTagPeriodic; ++tag)
        if ((off & Bit(tag)) != 0) menu.DisableEntry(tag);
    int tag = kTagName;
    for (;;) {
        const int chosen = menu.Select(tag);
        if (chosen < 0) return 1;
        tag = chosen;
        if (RunEntry(d, tag)) return 1;
        // Needed even after a failed action, which may have renewed the lists and left the old
        // pointers stale.
        d.FindAgain();
        // A drive the last action removed leaves the menu.
        if (d.Gone()) return 1;
    }
}
