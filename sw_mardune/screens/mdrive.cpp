/*
 * Shows the components of a mirror drive and lets the operator add or remove a component or a pool
 * hot fix drive. The screens pick a logical drive from a rolling list and carry its index into the
 * controller's list. A change to a mirror runs between the start and stop of maintenance mode,
 * under an EnclosureLock, and the failing object's error is fetched before the mode ends. The
 * controller's data is read again after a successful change, so indexes and references taken
 * before it must not be reused afterwards.
 */
#include "mdrive.h"

#include <cstring>
#include <vector>

#include <rqdx/records/drive_info.h>
#include <vemorlib/controller.h>

#include "adrive_menu.h"
#include "error_display.h"
#include "ldrive.h"
#include "messages.h"
#include "my_menu.h"
#include "repair.h"

namespace {

// Pool hot fix drives a component list shows at most.
constexpr int kMaxPoolLines = 35;

// Gives -1 for an empty link list and for a first link outside the controller's host drives. Only
// the first link is tried: links {4, 7} give the number stored in host drive entry 4, or -1 when
// there is no such entry.
int FirstHostNumber(const CController& c, const KRXArray<int>& hostLinks) {
    if (hostLinks.Count() == 0) return -1;
    const int i = hostLinks[0];
    return i >= 0 && i < c.GetHostDrives().Count() ? c.GetHostDrives()[i].GetNumber() : -1;
}

// Here -1 means all drives. Start and stop each work the target out anew, so both calls of one
// bracket must pass the same allDrives.
int MaintenanceDrive(const CMirrorDrive& mirror, int allDrives) {
    const CController* c = mirror.GetController();
    if (allDrives != 0 || c == nullptr) return -1;
    return FirstHostNumber(*c, mirror.GetHostDrives());
}

const char* ComponentState(const CLogDrive& drive) {
    // The fault bit is tested first, so a drive that has both bits set is listed as "fault" and
    // not as "invalid".
    const std::uint8_t state = drive.GetInfo()[rqdx::driveinfo::record::kState];
    if ((state & rqdx::driveinfo::kStateFault) != 0) return "fault";
    if ((state & rqdx::driveinfo::kStateBuilding) != 0) return "invalid";
    return "ok";
}

// The logical-drive indexes the list shows, components first.
std::vector<int> ComponentLines(const CController& c, const CMirrorDrive& mirror) {
    std::vector<int> lines;
    for (int i = 0; i < mirror.GetMembers().Count(); ++i) lines.push_back(mirror.GetMembers()[i]);
    // The limit counts pool drives only: a mirror with 2 components and 40 pool drives in the
    // controller gives 2 + 35 = 37 lines.
    if (mirror.GetPoolAccess() != 0) {
        int pool = 0;
        for (int i = 0; i < c.GetLogDrives().Count() && pool < kMaxPoolLines; ++i)
            if (c.GetLogDrives()[i].IsPoolHotFix()) {
                lines.push_back(i);
                ++pool;
            }
    }
    return lines;
}

}  // namespace

void MdrHeadName(const CMirrorDrive& mirror, char (&name)[kHeadNameSize]) { mirror.GetName(name); }

const char* GetMdrParent(CController* controller, const CMirrorDrive* mirror) {
    // Cleared first, so that each early return hands back an empty string instead of the text of
    // an earlier call.
    ScratchPad[0] = '\0';
    if (controller == nullptr || mirror == nullptr) return ScratchPad;
    const int array = mirror->GetArrayIndex();
    // An array index outside the list means the mirror stands in no array, and the search goes on
    // to the host drive.
    if (array >= 0 && array < controller->GetArrayDrives().Count())
        return FormatScratch("Array %d", static_cast<int>(controller->GetArrayDrives()[array].GetNumber()));
    const int host = FirstHostNumber(*controller, mirror->GetHostDrives());
    if (host >= 0) return FormatScratch("Host  %d", host);
    return ScratchPad;
}

bool MdrStartMaintMode(CMirrorDrive* mirror, int allDrives) {
    // A missing mirror or controller counts as a refusal and shows the same message, so callers
    // need no check of their own.
    CController* c = mirror != nullptr ? mirror->GetController() : nullptr;
    if (c != nullptr && c->StartMaintMode(MaintenanceDrive(*mirror, allDrives))) return true;
    MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
    return false;
}

bool MdrStopMaintMode(CMirrorDrive* mirror, int allDrives) {
    CController* c = mirror != nullptr ? mirror->GetController() : nullptr;
    if (c != nullptr) c->StopMaintMode(MaintenanceDrive(*mirror, allDrives));
    return true;
}

int ViewMDriveComponents(CController* controller, CMirrorDrive* mirror) {
    if (controller == nullptr || mirror == nullptr) return 1;
    static const int kHotKeys[] = {kF2, kF4, kF5, -1};
    int line = 0;
    for (;;) {
        // Built anew on each pass, because the list should show the drives as they are after a
        // component screen was left. The values are indexes into GetLogDrives(), so a menu line
        // must be translated through this vector.
        const std::vector<int> lines = ComponentLines(*controller, *mirror);
        CHRollMenu list(&MenuSelDrive, static_cast<int>(lines.size()), 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const CLogDrive& d = controller->GetLogDrives()[lines[i]];
            char parent[kScratchPadSize];
            std::strcpy(parent, GetLdrParent(controller, &d));
            // The shift by 11 divides the capacity by 2048, which turns 512-byte sectors into MB:
            // 4,194,304 sectors are shown as 2048.
            list.SetMenuEntry(static_cast<int>(i), ' ', LdrNumberMark(d.GetNumber()), LdrShownNumber(d.GetNumber()),
                              d.GetName(), ComponentState(d), d.GetAccessText(), static_cast<long>(d.GetCapacity() >> 11),
                              d.GetTypeText(), parent);
        }
        if (!list.IsValid() || !list.SetUp(MyGetMessage("M1030"), MyGetMessage("M1021"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        // A negative result without a hot key ends the screen. A line chosen without a hot key
        // falls to the next test, which only draws the list again with the bar on that line.
        if (result < 0 && key == 0) return 1;
        line = result;
        if (key == 0 || line < 0 || line >= static_cast<int>(lines.size())) continue;
        CLogDrive& d = controller->GetLogDrives()[lines[static_cast<std::size_t>(line)]];
        // A missing drive can be neither identified nor opened, so its line ignores the hot keys.
        if (d.GetKind() == LogDriveKind::kMissing) continue;
        if (key == kF5)
            d.Identify();
        else
            ViewLDriveComponents(controller, &d);
    }
}

// ---- adding and removing drives ----

namespace {

// Compared with the low 24 bits of the firmware version, so the first version above the limit is
// 0x210000.
constexpr std::uint32_t kOldFormatTypeVersion = 0x20FFFF;
constexpr int kMaxHotFixLines = 35;

CMirrorDrive* MirrorOf(CController& c, const CLogDrive& d) {
    const int m = d.GetMirrorIndex();
    return m >= 0 && m < c.GetMirrorDrives().Count() ? &c.GetMirrorDrives()[m] : nullptr;
}

// Links the new drive to drive (or to its mirror M). The object that
// failed leaves its word in *failure; false when the mode was refused too.
bool LinkNewDrive(CController& c, CLogDrive& drive, int newIndex, int hotFix, std::uint32_t* failure) {
    // The component is entered in the object first and then written to the controller by the link
    // call, which runs in maintenance mode for all drives. A drive without a mirror does the
    // linking itself, and hotFix plays no part there.
    CMirrorDrive* mirror = MirrorOf(c, drive);
    if (mirror == nullptr) {
        drive.AddComponent(newIndex);
        MBoxBusyOn(BusyBoxText(), 0);
        if (!LdrStartMaintMode(&drive, 1)) {
            MBoxBusyOff();
            return false;
        }
        const bool linked = drive.LinkComponents(false);
        // The error is read before maintenance mode is left, so that leaving it cannot replace the
        // cause.
        if (!linked) *failure = drive.GetError();
        LdrStopMaintMode(&drive, 1);
        MBoxBusyOff();
        return linked;
    }
    mirror->AddComponent(newIndex);
    MBoxBusyOn(BusyBoxText(), 0);
    if (!LdrStartMaintMode(&drive, 1)) {
        MBoxBusyOff();
        return false;
    }
    bool done = true;
    // Missing components are taken out before the new one is linked, and a failure there skips the
    // linking. Both steps report through the mirror, so one GetError() covers them.
    if (mirror->GetInfo().missingCount != 0) done = mirror->Remove(false);
    if (done) done = hotFix != 0 ? mirror->AddPoolHotFix(false) : mirror->LinkComponents(false);
    if (!done) *failure = mirror->GetError();
    LdrStopMaintMode(&drive, 1);
    MBoxBusyOff();
    return done;
}

}  // namespace

bool MirrorAddDrive(CController* controller, CLogDrive* drive, int hotFix) {
    if (controller == nullptr || drive == nullptr) return false;
    CController& c = *controller;
    CMirrorDrive* mirror = MirrorOf(c, *drive);
    // The old-format check comes before the operator chooses a disk, so a refusal leaves nothing
    // to undo.
    if (mirror != nullptr && hotFix != 0 && (c.GetFirmwareVersion() & 0xFFFFFF) > kOldFormatTypeVersion &&
        mirror->HasOldFormatMember()) {
        MBoxAnyKey(FormatMessageText("M4057", "RAID-1"), 1, 1);
        return false;
    }
    // Capacity and number are copied now because creating the new drive changes the logical-drive
    // list. The drive pointer is not used after that; the drive is found again by its number.
    const std::uint32_t needed = drive->GetCapacity();
    const std::uint16_t number = drive->GetNumber();
    RepEntry entry = RepLogDriveEntry(drive);
    const int newIndex = MonGetNewLogDriveIdx(&c, &entry, kRepDisks | kRepHotPlug, nullptr, 1);
    if (newIndex < 0) return false;
    // The new drive must hold at least as many sectors as the old one: with 4,000,000 needed,
    // 3,999,999 is refused and the drive just made is removed again.
    if (c.GetLogDrives()[newIndex].GetCapacity() < needed) {
        MBoxAnyKey(MyGetMessage("M5025"), 0, 1);
        RemoveLdr(&c, newIndex);
        return false;
    }
    const int at = c.FindLogDrive(number);
    if (at < 0) return false;
    bool linked = false;
    std::uint32_t failure = 0;
    {
        // The block ends the lock before an error box waits for a key and before the drives are
        // read again.
        EnclosureLock lock(c);
        linked = LinkNewDrive(c, c.GetLogDrives()[at], newIndex, hotFix, &failure);
    }
    // A failure of 0 means that maintenance mode was refused, so there is no controller error to
    // show here.
    if (!linked) {
        if (failure != 0) Error(failure);
        return false;
    }
    UnderBusyBox([&] { return c.RefreshDrives(); });
    return true;
}

int MirrorRemoveDrive(CController* controller, CMirrorDrive* mirror) {
    if (controller == nullptr || mirror == nullptr) return 1;
    CController& c = *controller;
    const int n = mirror->GetMembers().Count();
    const std::uint32_t missing = mirror->GetInfo().missingCount;
    const std::uint32_t ready = mirror->GetInfo().readyCount;
    // With missing drives the list gets one more line, at index n, which stands for all of them
    // together. Without them the index n does not exist.
    CHRollMenu list(&MenuSelDrive, n + (missing > 0 ? 1 : 0), 0);
    for (int i = 0; i < n; ++i) {
        const CLogDrive& d = c.GetLogDrives()[mirror->GetMembers()[i]];
        char parent[kScratchPadSize];
        // GetMdrParent answers in the shared ScratchPad, so the text is copied before another call
        // can write there.
        std::strcpy(parent, GetMdrParent(&c, mirror));
        list.SetMenuEntry(i, ' ', LdrNumberMark(d.GetNumber()), LdrShownNumber(d.GetNumber()), d.GetName(),
                          static_cast<std::uint32_t>(i) < ready ? "valid" : "invalid", d.GetAccessText(),
                          static_cast<long>(d.GetCapacity() >> 11), d.GetTypeText(), parent);
    }
    if (missing > 0) {
        char text[64];
        FormatBuffer(text, "  %d missing drive(s)", static_cast<int>(missing));
        list.SetMenuEntryString(n, text);
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1018"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    const int line = list.Select(0);
    if (line < 0) return 1;
    if (!MBoxYesNo(MyGetMessage("M3007"), 1)) return 1;
    if (line == n) {
        EnclosureLock lock(c);
        if (!MdrStartMaintMode(mirror, 1)) return 1;
        const bool removed = mirror->Remove(false);
        const std::uint32_t failure = removed ? 0 : mirror->GetError();
        MdrStopMaintMode(mirror, 1);
        UnderBusyBox([&] { return c.RefreshDrives(); });
        // The missing drives that stay must not pass for removed.
        if (!removed) Error(failure);
        return 1;
    }
    // While drives are missing, only the line for them can be removed; a real component has to
    // wait until they are gone.
    if (missing > 0) {
        MBoxAnyKey(MyGetMessage("M5029"), 0, 1);
        return 1;
    }
    if (ready == 1 && line == 0) {
        MBoxAnyKey(MyGetMessage("M5023"), 0, 1);
        return 1;
    }
    EnclosureLock lock(c);
    if (!MdrStartMaintMode(mirror, 1)) return 1;
    MBoxBusyOn(BusyBoxText(), 0);
    const bool split = mirror->Split(true, false, line);
    const std::uint32_t failure = split ? 0 : mirror->GetError();
    MdrStopMaintMode(mirror, 1);
    // The rescan follows only a successful split. Otherwise read stays true, so that a failed
    // split shows its own error alone.
    const bool read = split ? c.Rescan() : true;
    MBoxBusyOff();
    if (!split) Error(failure);
    else if (!read) Error(c.GetError());
    return 1;
}

// True does not mean that a drive was removed: cancelling and a reported error give it too. False
// is left for null arguments and an empty pool.
bool MirrorRemoveHotFix(CController* controller, CMirrorDrive* mirror, int removeDrive) {
    if (controller == nullptr || mirror == nullptr) return false;
    CController& c = *controller;
    std::vector<int> candidates;
    for (int i = 0; i < c.GetLogDrives().Count() && static_cast<int>(candidates.size()) < kMaxHotFixLines; ++i)
        if (c.GetLogDrives()[i].IsPoolHotFix()) candidates.push_back(i);
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5007"), 0, 1);
        return false;
    }
    const int n = static_cast<int>(candidates.size());
    CHRollMenu list(&MenuSelDrive, n, 0);
    for (int i = 0; i < n; ++i) {
        const CLogDrive& d = c.GetLogDrives()[candidates[static_cast<std::size_t>(i)]];
        list.SetMenuEntry(i, ' ', LdrNumberMark(d.GetNumber()), LdrShownNumber(d.GetNumber()), d.GetName(),
                          d.GetStateText(), d.GetAccessText(), static_cast<long>(d.GetCapacity() >> 11),
                          d.GetTypeText(), MyGetMessage("M1027"));
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1015"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return true;
    }
    const int line = list.Select(0);
    if (line < 0 || line >= n) return true;
    if (!MBoxYesNo(MyGetMessage("M3007"), 0)) return true;
    EnclosureLock lock(c);
    MBoxBusyOn(BusyBoxText(), 0);
    bool removed = true;
    std::uint32_t failure = 0;
    // When the mode is refused, MdrStartMaintMode has already shown its message, so no second
    // error is raised.
    if (MdrStartMaintMode(mirror, 1)) {
        // The menu line is only a position in candidates; the mirror needs the logical-drive index
        // stored there.
        removed = mirror->RemovePoolHotFix(candidates[static_cast<std::size_t>(line)], removeDrive != 0, false);
        if (!removed) failure = mirror->GetError();
        MdrStopMaintMode(mirror, 1);
    }
    MBoxBusyOff();
    if (!removed) {
        Error(failure);
        return true;
    }
    if (!UnderBusyBox([&] { return c.Rescan(); })) Error(c.GetError());
    return true;
}
