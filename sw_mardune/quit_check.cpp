/*
 * Goes through a machine's controllers in turn, re-reads each one and opens the progress windows
 * of its array drives, then of its mirror drives. A Check result travels back up: Ended from one
 * drive stops the drive loop, the mirror pass and the loop over the controllers, while GoesOn
 * leads to the next drive. The prompted flag is handed along, so that the notice line is restored
 * only if a drive was written to the prompt.
 */
#include "quit_check.h"

#include <cstdint>
#include <vector>

#include <vemorlib/vemor.h>

#include "array_progress.h"
#include "controller_list.h"
#include "frame.h"
#include "messages.h"
#include "mirror_progress.h"
#include "my_menu.h"

namespace {

enum class Check { GoesOn, Ended };

// The progress windows re-read drives and drive lists, so the drives are
// followed by number and looked up again each time.
template <class Drive>
std::vector<std::uint16_t> NumbersOf(const KRXArray<Drive>& drives) {
    std::vector<std::uint16_t> numbers;
    for (const Drive& d : drives) numbers.push_back(d.GetNumber());
    return numbers;
}

void ShowDriveInPrompt(const CController& c, int number, const char* typeText) {
    PrintPrompt(0, FormatMessageText("M1002", c.GetNumber(), c.GetSummary().typeName, number, typeText));
}

void WarnNotRedundant() { MBoxAnyKey(MyGetMessage("M5022"), 0, 1); }

Check WatchArrayDrives(CController& c, bool* prompted) {
    for (const std::uint16_t number : NumbersOf(c.GetArrayDrives())) {
        const int index = c.FindArrayDrive(number);
        // The numbers were collected before the earlier windows ran; a drive that has left the
        // list since then is passed over.
        if (index < 0) continue;
        CArrayDrive& array = c.GetArrayDrives()[index];
        if (!array.HasConfigAccess()) continue;
        ShowDriveInPrompt(c, number, array.GetInfo().typeText);
        *prompted = true;
        int kind = kProgressNothing;
        // A result of 0 ends the whole check, and kind then decides about the warning. It starts
        // as nothing, so a kind left unset warns of nothing.
        if (BuildRebuildProgress(&array, &kind) == 0) {
            // An expansion keeps the array redundant; a build or rebuild
            // does not until it is done.
            if (kind == kProgressBuild || kind == kProgressRebuild) WarnNotRedundant();
            return Check::Ended;
        }
    }
    return Check::GoesOn;
}

Check WatchMirrorDrives(CController& c, bool* prompted) {
    for (const std::uint16_t number : NumbersOf(c.GetMirrorDrives())) {
        const int index = c.FindMirrorDrive(number);
        if (index < 0) continue;
        CMirrorDrive& mirror = c.GetMirrorDrives()[index];
        if (!mirror.HasConfigAccess()) continue;
        ShowDriveInPrompt(c, number, mirror.GetInfo().typeText);
        *prompted = true;
        int kind = kMirrorProgressNothing;
        if (MirrorBuildProgress(&c, &mirror, &kind) == 0) {
            // Here kind is not consulted: an ended mirror window warns whatever the work was.
            WarnNotRedundant();
            return Check::Ended;
        }
    }
    return Check::GoesOn;
}

Check WatchController(CController& c, bool* prompted) {
    MBoxBusyOn(MyGetMessage("M2000"), 0);
    const bool read = c.Rescan();
    MBoxBusyOff();
    // A controller that cannot be re-read counts as GoesOn, so the ones after it still get their
    // turn.
    if (!read) return Check::GoesOn;
    if (WatchArrayDrives(c, prompted) == Check::Ended) return Check::Ended;
    return WatchMirrorDrives(c, prompted);
}

}  // namespace

void QuitCheck(CMachine* machine) {
    if (machine == nullptr) return;
    bool prompted = false;
    for (CController& c : machine->GetControllers()) {
        if (c.GetAccess() != 0 || !IsSupportedFirmwareLevel(c.GetFirmwareLevel())) continue;
        if (WatchController(c, &prompted) == Check::Ended) break;
    }
    // The list comes back under the notice line, not under the last drive.
    if (prompted) PrintCopyright();
}
