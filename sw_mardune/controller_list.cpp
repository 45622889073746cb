/*
 * Runs the controller list from scan to quit. RunControllerList rescans the first system, lets
 * RunList show the list and handle its keys, and acts on the ListOutcome that comes back: change
 * the colours or line mode and rebuild the screen, quit after a question, or give up. Within the
 * list, OpenController checks the firmware, reads the controller and enters its main menu. All of
 * them reach the controllers through pMachine, which each scan sets anew, so no controller
 * reference may be kept across a scan.
 */
#include "controller_list.h"

#include <pavona/screen.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/controller_summary.h>
#include <vemorlib/vemor.h>

#include "component_ids.h"
#include "console_globals.h"
#include "console_options.h"
#include "error_display.h"
#include "frame.h"
#include "main_menu.h"
#include "messages.h"
#include "my_menu.h"
#include "prog_title.h"
#include "quit_check.h"
#include "screens/firmware.h"

namespace {

constexpr int kF(int n) { return kKeyF0 + n; }

// Byte 102 of configuration block 1, bit 6: the DPMEM mapping is not moved.
constexpr std::size_t kBiosFlags = 102;
constexpr std::uint8_t kDpmemNotMoved = 0x40;

constexpr const char* kListCannotBeShown =
    "The controller list cannot be shown on this terminal; the console has ended.\n";

CMachine* FirstMachine(CRoot& root) {
    if (root.GetInterfaces().Count() == 0) return nullptr;
    KRXArray<CMachine>& machines = root.GetInterfaces()[0].GetMachines();
    return machines.Count() > 0 ? &machines[0] : nullptr;
}

// A full scan of the first system, as every return to the list needs: the
// controller objects and everything below them are new.
bool Rescan(CRoot& root) {
    // The scan replaces the machine objects, so the old pointer is dropped first and stays null on
    // every failure path.
    pMachine = nullptr;
    if (root.GetInterfaces().Count() == 0) return false;
    CInterface& first = root.GetInterfaces()[0];
    if (!first.EnumMachines(nullptr)) return false;
    pMachine = FirstMachine(root);
    if (pMachine == nullptr) return false;
    pMachine->ConnectAll();
    return true;
}

void ToggleAlarm(CController& c) {
    int on = 0;
    // The alarm is written only if its present state could be read, since the new state is the
    // opposite of it.
    if (c.GetAudibleAlarm(&on)) c.SetAudibleAlarm(on == 0);
}

// Reads the controller's whole configuration under the busy box.
bool ReadController(CController& c, const char* busyText) {
    // The busy box is closed on success and failure alike, before the caller shows a message of
    // its own.
    MBoxBusyOn(busyText, 0);
    // The controller's own fields, then its object lists from the drives and devices.
    const bool read = c.Refresh() && c.Rescan();
    MBoxBusyOff();
    return read;
}

void OpenController(CHRollMenu& list, CController& c) {
    const std::uint16_t level = c.GetFirmwareLevel();
    // The level carries the major number in its high byte and the minor in its low byte: 0x0122 is
    // 1.34.
    if (!IsSupportedFirmwareLevel(level)) {
        FormatMessageText("M5076", level >> 8, kHighestFirmwareLevel, level >> 8, level & 0xFF);
        MBoxAnyKey(ScratchPad, 1, 1);
        return;
    }
    // A controller with a non-zero access value is left unopened, without a message.
    if (c.GetAccess() != 0) return;
    const bool read = ReadController(c, FormatMessageText("M2001", "RAID configuration tool"));
    // Asked before the read result is looked at, so that a controller on such firmware is offered
    // the update even when its configuration could not be read. The read error, if there was one,
    // follows the offer.
    if (NeedsFirmwareUpgrade(c)) {
        if (MBoxYesNo(MyGetMessage("M3110"), 1) == 1) FirmwareUpdate(&c);
        if (!read) Error(c.GetError());
        return;
    }
    if (!read) {
        Error(c.GetError());
        return;
    }
    list.Hide();
    // The branding is switched before the header is drawn, and back again before the header is
    // redrawn after the menu.
    CEdition::Instance().UseControllerBranding(c);
    PrintHeader();
    ClearCopyright();
    MainMenu(&c);
    CEdition::Instance().UseOwnBranding();
    PrintHeader();
    PrintCopyright();
    list.Show();
}

enum class ListOutcome { Quit, Colours, LineMode, CannotShow };

ListOutcome RunList(int* currentLine) {
    const int count = pMachine->GetControllers().Count();
    CHRollMenu list(bAdminMode == 1 ? &MenuSelNodeAdmin : &MenuSelNode, count, 1);
    if (!list.IsValid()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return ListOutcome::CannotShow;
    }
    // The entries are filled in before SetUp puts the list on the screen.
    SetCtrMenuEntries(&list, pMachine);
    if (!list.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return ListOutcome::CannotShow;
    }
    static const int kKeys[] = {kF(10), kF(9), kF(8), -1};
    // F4 is accepted only in this list, so the alarm can be switched only in administrator mode.
    // Both lists end with -1.
    static const int kAdminKeys[] = {kF(10), kF(9), kF(8), kF(4), -1};
    for (;;) {
        int pressed = 0;
        const int result = list.Select(*currentLine, bAdminMode == 1 ? kAdminKeys : kKeys, &pressed);
        // A negative result without a function key means that the list was left or had no window;
        // kModalNoWindow tells the two apart.
        if (result < 0 && pressed == 0) {
            FlushKeys();
            return result == kModalNoWindow ? ListOutcome::CannotShow : ListOutcome::Quit;
        }
        // The highlight stays where the operator left it.
        if (result >= 0) *currentLine = result;
        if (pressed == kF(10)) return ListOutcome::Colours;
        if (pressed == kF(9)) return ListOutcome::LineMode;
        // A function key can arrive with no line selected, so the result is checked before it
        // serves as an index.
        if (result >= 0 && result < count) {
            CController& c = pMachine->GetControllers()[result];
            if (pressed == kF(8))
                MBoxAnyKey(GetVersionDialogText(), 0, 1);
            else if (pressed == kF(4))
                ToggleAlarm(c);
            else if (pressed == 0)
                OpenController(list, c);
        }
        // The administrator's lines are filled again from the controller objects, so that values
        // changed by the action just taken appear.
        if (bAdminMode == 1) {
            SetCtrMenuEntries(&list, pMachine);
            list.Redraw();
        }
    }
}

}  // namespace

bool IsSupportedFirmwareLevel(std::uint16_t level) {
    // Both ends of a range belong to it. Separate ranges keep 1.50 out, which one span from 1.18
    // to 2.42 would let in.
    for (const auto& range : CController::kLevelRanges)
        if (level >= range[0] && level <= range[1]) return true;
    return false;
}

bool NeedsFirmwareUpgrade(const CController& c) {
    // The mask drops the major number, so one limit serves both firmware families. 0x20 is 32: a
    // version ending in 0x1E0000 (x.30) needs the update, one ending in 0x210000 (x.33) does not.
    return c.GetFirmwareMinor() > 29 && (c.GetFirmwareVersion() & 0xFFFFFF) <= 0x20FFFF;
}

char* FormatFeatures(const CController& c, char* buf) {
    const ControllerSummary& s = c.GetSummary();
    buf[0] = '\0';
    // With every feature present the text is "C 0 1 4 5 10 ", 13 characters and the final zero,
    // which fits in 16.
    const std::size_t n = 16;
    if (s.summaryByte0 != 0) AppendFormat(buf, n, "C ");
    if (s.summaryByte1 != 0 || (s.typeCode & rqdx::summary::kTypeRaid0) != 0) AppendFormat(buf, n, "0 ");
    if (s.summaryByte2 != 0) AppendFormat(buf, n, "1 ");
    if ((s.typeCode & rqdx::summary::kTypeRaid4) != 0) AppendFormat(buf, n, "4 ");
    if ((s.typeCode & rqdx::summary::kTypeRaid5) != 0) AppendFormat(buf, n, "5 ");
    if ((s.typeCode & rqdx::summary::kTypeRaid10) != 0) AppendFormat(buf, n, "10 ");
    return buf;
}

void SetCtrMenuEntries(CHRollMenu* list, CMachine* machine) {
    if (list == nullptr || machine == nullptr) return;
    int line = 0;
    for (const CController& c : machine->GetControllers()) {
        const ControllerSummary& s = c.GetSummary();
        char features[16];
        FormatFeatures(c, features);
        if (bAdminMode == 1) {
            const std::uint32_t serial = le::get32(c.GetInfoArea(), rqdx::controllerinfo::kSerialNumber);
            // A set bit shows "--", a clear one "MV".
            const bool notMoved = (c.GetConfigBlock()[kBiosFlags] & kDpmemNotMoved) != 0;
            list->SetMenuEntry(line, c.GetNumber(), s.typeName, s.busLocation, features, s.firmwareText, serial,
                               notMoved ? "--" : "MV");
        } else {
            list->SetMenuEntry(line, c.GetNumber(), s.typeName, s.busLocation, features, s.firmwareText);
        }
        // Lines follow the order of the machine's controller array, which lets RunList use the
        // selected line as an index into it.
        ++line;
    }
}

ConsoleEnd RunControllerList(CRoot& root) {
    int currentLine = 0;
    for (;;) {
        if (!Rescan(root)) {
            MBoxAnyKey(MyGetMessage("M0006"), 0, 1);
            return {1, nullptr};
        }
        if (pMachine->GetControllers().Count() == 0) {
            MBoxAnyKey(MyGetMessage("M0006"), 0, 1);
            // The terminal goes back to 25 lines before the console ends.
            if (LineMode != 25) SetLineMode(25);
            return {0, nullptr};
        }
        if (currentLine >= pMachine->GetControllers().Count()) currentLine = 0;
        const ListOutcome outcome = RunList(&currentLine);
        if (outcome == ListOutcome::CannotShow) return {1, kListCannotBeShown};
        if (outcome == ListOutcome::Colours || outcome == ListOutcome::LineMode) {
            // RunList has returned and its list is destroyed, so the screen can go. It is removed
            // before the colour or line mode changes and then made again with the new settings.
            DeleteScreen();
            if (outcome == ListOutcome::Colours)
                SW_Version = SW_Version == 1 ? 0 : 1;
            else
                SetLineMode(NextLineMode(LineMode));
            if (!CreateScreen()) return {1, MyGetMessage("M0005")};
            continue;
        }
        QuitCheck(pMachine);
        // Any answer but 1 returns to the top of the loop, with a fresh scan and a new list.
        if (MBoxYesNo(MyGetMessage("M3000"), 0) == 1) return {0, nullptr};
    }
}
