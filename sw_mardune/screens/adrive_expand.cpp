/*
 * Lets an array drive grow or change its RAID level from a menu with three ways: free space,
 * another level, new disks. The last two first put new logical drives on the array's pending list
 * where they are needed, then hand over to one runner that works through a plan of passes. A pass
 * is started inside the array's maintenance mode and then followed by polling. Since many steps
 * read the drive lists anew, an array is remembered by its number and looked up again before
 * further use; a pointer kept across such a step may be stale.
 */
#include "adrive_expand.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <pavona/screen.h>
#include <rqdx/records/controller_summary.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "adrive_menu.h"
#include "error_display.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"
#include "progress_watch.h"
#include "repair.h"

namespace {

namespace sm = rqdx::summary;

constexpr int kTagFreeSpace = 0;
constexpr int kTagRaidType = 1;
constexpr int kTagAddDisk = 2;
constexpr int kRaid0 = 0;
constexpr int kRaid4 = 4;
constexpr int kRaid5 = 5;
constexpr int kRaid10 = 10;
// Asks whether an operation would be accepted without carrying it out; ArrayExpand bases the state
// of the free-space entry on the answer.
constexpr std::uint32_t kStartTest = ArrayOpRequest::kStart | ArrayOpRequest::kTestOnly;

// The pointer leads into the controller's own list, so it holds only until that list is read
// again. Null when no array has the number.
CArrayDrive* FindArray(CController& c, int number) {
    const int i = c.FindArrayDrive(number);
    return i >= 0 ? &c.GetArrayDrives()[i] : nullptr;
}

// nanosleep writes the time still to wait back into its second argument, so an interrupting signal
// leads to another round for the rest, not to a shorter pause. 1500 ms become 1 s and 500,000,000
// ns.
void SleepMillis(long millis) {
    timespec pause{millis / 1000, (millis % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

bool Has(const CController& c, std::uint8_t bit) { return (c.GetSummary().typeCode & bit) != 0; }

// Starts one pass in the array's maintenance mode.
bool StartPass(CArrayDrive& array, ArrayOpRequest& request, int target) {
    // The caller's request is overwritten and not a local one, because ArrayExpandProcess reads
    // its value after the start as the percentage the pass begins with.
    request = ArrayOpRequest(ArrayOpRequest::kStart, static_cast<std::uint32_t>(target));
    MBoxBusyOn(BusyBoxText(), 0);
    if (!AdrStartMaintMode(&array, 0)) {
        MBoxBusyOff();
        return false;
    }
    const bool started = array.Expand(request);
    // The error is fetched before maintenance mode is left, so that the requests of leaving cannot
    // replace it; it is shown once the busy box is gone.
    const std::uint32_t failure = started ? 0 : array.GetError();
    SleepMillis(100);
    AdrStopMaintMode(&array, 0);
    MBoxBusyOff();
    if (!started) Error(failure);
    return started;
}

// Follows one pass; false when it ended otherwise than by finishing.
bool FollowPass(CArrayDrive& array, int pass, int passes, int startPercent) {
    // A pass that is complete at its start needs no window and no polling.
    if (startPercent >= 100) return true;
    CProgress window(&ProgressWin1);
    char title[kScratchPadSize];
    FormatBuffer(title, "%sPass %d/%d ", ProgressWin1.title, pass, passes);
    const bool last = pass == passes;
    if (!window.IsValid() || !window.SetUp(title, last ? ProgressWin1.footer : "")) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return false;
    }
    static const int kEscape[] = {kKeyEscape, 0};
    static const int kNone[] = {0};
    const dateTime start = dateTime::Now();
    ProgressEstimate estimate(0);
    for (;;) {
        ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
        // The progress call is tried first and the query through Expand is the fallback; the loop
        // ends when both fail.
        if (!array.GetProgress(query) && !array.Expand(query)) break;
        const int p = ClampPercent(query.Value());
        const long elapsed = ElapsedSeconds(start, dateTime::Now());
        window.SetValues(p, static_cast<int>(elapsed), estimate.Update(p, elapsed));
        window.Show();
        // Escape leaves only the last pass; the earlier ones must end before the next starts.
        if (KeyDuringWait(last ? kEscape : kNone) == kKeyEscape) return true;
    }
    // The loop is left by a failed query, also after a good pass: vemorErrWrongState then means
    // that no expansion is running any more and counts as finished. Another error is shown and
    // fails the pass.
    if (array.GetError() != vemorErrWrongState) {
        Error(array.GetError());
        return false;
    }
    return true;
}

}  // namespace

// RAID-0 to RAID-5 and back go through RAID-4, other changes take one pass. Level 0 with target 5
// gives a pass to 4, after which the first pending drive is dropped so that the second pass starts
// without it, and a pass to 5. A target equal to the level, as when disks are added, is a single
// pass too.
std::vector<ExpandPass> ExpandPassPlan(int level, int target) {
    if (level == kRaid0 && target == kRaid5) return {{kRaid4, true}, {kRaid5, false}};
    if (level == kRaid5 && target == kRaid0) return {{kRaid4, false}, {kRaid0, false}};
    return {{target, false}};
}

// RAID-10 stripes over mirrors, so a RAID-0 array qualifies when its member drives already belong
// to mirror drives. One member with an invalid index or without a mirror is enough for false.
bool ArrayRAID0_10(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return false;
    if (!Has(*controller, sm::kTypeRaid10) || array->GetLevel() != kRaid0) return false;
    for (int m : array->GetMembers())
        if (m < 0 || m >= controller->GetLogDrives().Count() || controller->GetLogDrives()[m].GetMirrorIndex() < 0)
            return false;
    return true;
}

bool ArrayExpandProcess(CController* controller, CArrayDrive* array, ArrayOpRequest* request, int target) {
    if (controller == nullptr || array == nullptr || request == nullptr) return false;
    CController& c = *controller;
    const int number = array->GetNumber();
    const std::vector<ExpandPass> plan = ExpandPassPlan(array->GetLevel(), target);
    const int passes = static_cast<int>(plan.size());
    // The level of the last pass that was started, -1 while there is none; the renaming below
    // depends on it.
    int reached = -1;
    bool ok = true;
    for (int p = 0; p < passes && ok; ++p) {
        const ExpandPass& pass = plan[static_cast<std::size_t>(p)];
        array = FindArray(c, number);
        // A pass that did not start changes nothing: the name follows only a level that was started.
        ok = array != nullptr && StartPass(*array, *request, pass.target);
        if (!ok) break;
        // Set before the pass is followed, so a pass that starts and then fails still counts for
        // the name. From RAID-0 to RAID-5 with a refused second pass, this stays 4, the array is
        // named "RAID4" and the result is false.
        reached = pass.target;
        ok = FollowPass(*array, p + 1, passes, ClampPercent(request->Value()));
        if (ok && pass.dropFirstPending) array->RemoveComponent(0);
    }
    array = FindArray(c, number);
    // A name that does not begin with "RAID" is taken as the user's own and kept.
    if (reached >= 0 && array != nullptr && std::strncmp(array->GetName(), "RAID", 4) == 0) {
        char name[16];
        FormatBuffer(name, "RAID%d", reached);
        if (!array->SetName(name)) Error(array->GetError());
    }
    return ok;
}

// Expects the request that ArrayExpand used for its test, not a fresh one. The array keeps its
// level; what grows is the part of the member drives it uses.
bool ArrayExpandUseFreeSpace(CController* controller, CArrayDrive* array, ArrayOpRequest* request) {
    if (controller == nullptr || array == nullptr || request == nullptr) return false;
    CController& c = *controller;
    if (!MBoxYesNo(MyGetMessage("M3028"), 0)) return false;
    MBoxAnyKey(MyGetMessage("M5075"), 0, 1);
    // The request keeps the capacity the free-space test filled in.
    request->SetKind(ArrayOpRequest::kStart);
    request->SetValue(array->GetLevel());
    MBoxBusyOn(BusyBoxText(), 0);
    if (!AdrStartMaintMode(array, 0)) {
        MBoxBusyOff();
        return false;
    }
    const bool expanded = array->Expand(*request);
    const std::uint32_t failure = expanded ? 0 : array->GetError();
    AdrStopMaintMode(array, 0);
    MBoxBusyOff();
    if (!expanded) {
        Error(failure);
        return false;
    }
    // A failed rescan is reported but does not undo the result, since the expansion itself was
    // accepted.
    if (!UnderBusyBox([&] { return c.Rescan(); })) Error(c.GetError());
    c.SetChannelScanMode(-1, false);
    return true;
}

bool ArrayExpandChangeRAIDType(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    const int level = array->GetLevel();
    const int number = array->GetNumber();
    int tag = -1;
    {
        CTagMenu menu(&MenuExpandRAIDType, 1);
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return false;
        }
        // An entry is off when it is the present level or when the controller lacks it. A RAID-10
        // array can therefore go to RAID-0 at most, while a RAID-4 array may get RAID-0 and
        // RAID-5. The entry tags equal the level numbers, which is why the chosen tag can be
        // passed on as the target.
        const bool off0 = level == kRaid0 || !Has(c, sm::kTypeRaid0);
        const bool off4 = level == kRaid10 || level == kRaid4 || !Has(c, sm::kTypeRaid4);
        const bool off5 = level == kRaid10 || level == kRaid5 || !Has(c, sm::kTypeRaid5);
        if (off0) menu.DisableEntry(kRaid0);
        if (off4) menu.DisableEntry(kRaid4);
        if (off5) menu.DisableEntry(kRaid5);
        // Told when no entry is left and the change to RAID-10 is not possible either. The menu
        // opens all the same.
        if (off0 && off4 && off5 && (!ArrayRAID0_10(&c, array) || !Has(c, sm::kTypeRaid10)))
            MBoxAnyKey(MyGetMessage("M5039"), 0, 1);
        tag = menu.Select(kRaid0);
    }
    if (tag < 0) return false;
    ArrayOpRequest request;
    // Going to RAID-0 gives up parity and needs no further drive, so the new-drive step is
    // skipped.
    if (tag == kRaid0) {
        if (!MBoxYesNo(MyGetMessage("M3028"), 0)) return false;
        return ArrayExpandProcess(&c, array, &request, kRaid0);
    }
    int added = -1;
    // RAID-0 has no room for parity, so the change to RAID-4 or RAID-5 needs one more drive.
    // Between 4 and 5 the capacity for parity is the same and no drive is added.
    if (level == kRaid0) {
        RepEntry entry = RepArrayEntry(array);
        const std::uint32_t needed = GetMinCap(&entry);
        const int newIndex = MonGetNewLogDriveIdx(&c, &entry, kRepDisks | kRepHotPlug, nullptr, 0);
        if (newIndex < 0) return false;
        // The drive exists by now, so one below the smallest usable capacity has to be removed
        // again.
        if (c.GetLogDrives()[newIndex].GetCapacity() < needed) {
            MBoxAnyKey(MyGetMessage("M5025"), 0, 1);
            RemoveLdr(&c, newIndex);
            return false;
        }
        array = FindArray(c, number);
        if (array == nullptr) return false;
        array->AddComponent(newIndex);
        // The number is kept and not the index, because the undo below may find the drive at
        // another place in the list.
        added = c.GetLogDrives()[newIndex].GetNumber();
    }
    // A "no" takes back both steps in reverse order: the drive leaves the pending list first, then
    // the logical drive is removed.
    if (!MBoxYesNo(MyGetMessage("M3028"), 0)) {
        if (added >= 0) {
            array->RemoveComponent(0);
            const int at = c.FindLogDrive(added);
            if (at >= 0) RemoveLdr(&c, at);
        }
        return false;
    }
    return ArrayExpandProcess(&c, array, &request, tag);
}

bool ArrayExpandAddDrive(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    const int number = array->GetNumber();
    // New drives follow the members' format: a single old-format member makes all of them
    // old-format.
    const std::uint8_t format =
        array->HasOldFormatMember() ? rqdx::deviceinfo::kFormatOld : rqdx::deviceinfo::kFormatCurrent;
    const std::uint32_t needed = GetAdrMinCap(array);
    std::vector<int> disks;
    if (!SelectFreePDrives(&c, &disks, needed, format) || disks.empty()) return false;
    if (!MBoxYesNo(MyGetMessage("M3028"), 0)) return false;
    MBoxAnyKey(MyGetMessage("M5075"), 0, 1);
    MBoxBusyOn(BusyBoxText(), 0);
    bool all = false;
    std::vector<std::uint16_t> made;
    // Disks are found again by where they sit: every new drive reads the lists anew.
    std::vector<std::array<int, 3>> places;
    for (int d : disks) {
        const CPhysDrive& disk = c.GetPhysDrives()[d];
        places.push_back({disk.GetChannelIndex(), disk.GetTargetId(), disk.GetLun()});
    }
    // The mode covers all drives here, not just the array's first host drive, because the loop
    // writes to disks that are not yet part of the array.
    if (AdrStartMaintMode(array, 1)) {
        all = true;
        for (std::size_t i = 0; i < places.size() && all; ++i) {
            const int d = c.FindPhysDrive(places[i][0], places[i][1], places[i][2]);
            std::uint16_t n = 0xFFFF;
            // The first disk that is gone or cannot be set up ends the loop; nothing is then added
            // to the array.
            all = d >= 0 && MonCreateCacheDrive(&c, &c.GetPhysDrives()[d], &n, 0, static_cast<int>(i), format);
            if (all) made.push_back(n);
        }
        // Creating drives renews the lists, so the array must be looked up before its maintenance
        // mode can be ended.
        array = FindArray(c, number);
        if (array != nullptr) AdrStopMaintMode(array, 1);
        c.RefreshDrives();
    }
    if (all) {
        array = FindArray(c, number);
        if (array == nullptr) {
            MBoxBusyOff();
            return false;
        }
        // The new numbers are turned into indexes only now, after RefreshDrives, when the list is
        // no longer going to move under them.
        for (std::uint16_t n : made) {
            const int at = c.FindLogDrive(n);
            if (at >= 0) array->AddComponent(at);
        }
    }
    MBoxBusyOff();
    if (!all) return false;
    ArrayOpRequest request;
    // The target is the present level: a RAID-5 array gets the one-pass plan to 5, and the growth
    // comes from the pending drives.
    return ArrayExpandProcess(&c, array, &request, array->GetLevel());
}

bool ArrayExpand(CController* controller, CArrayDrive* array) {
    if (controller == nullptr || array == nullptr) return false;
    CController& c = *controller;
    const int number = array->GetNumber();
    CTagMenu menu(&MenuExpand, 1);
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return false;
    }
    // This request outlives the test: the free-space action sends it again with what the
    // controller filled in.
    ArrayOpRequest request(kStartTest, array->GetLevel());
    if (!array->Expand(request)) menu.DisableEntry(kTagFreeSpace);
    if (array->GetLevel() == kRaid0) menu.DisableEntry(kTagAddDisk);
    int tag = kTagFreeSpace;
    bool done = false;
    // An action that was declined or failed returns to the menu at the same entry, and the array
    // is looked up again because the action may have renewed the lists. Success or leaving the
    // menu ends the loop.
    while (!done) {
        const int chosen = menu.Select(tag);
        if (chosen < 0) return false;
        tag = chosen;
        if (tag == kTagFreeSpace)
            done = ArrayExpandUseFreeSpace(&c, array, &request);
        else if (tag == kTagRaidType)
            done = ArrayExpandChangeRAIDType(&c, array);
        else if (tag == kTagAddDisk)
            done = ArrayExpandAddDrive(&c, array);
        if (!done) {
            array = FindArray(c, number);
            if (array == nullptr) return false;
        }
    }
    if (!UnderBusyBox([&] { return c.Rescan(); })) Error(c.GetError());
    return true;
}
