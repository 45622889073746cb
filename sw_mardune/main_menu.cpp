/*
 * Runs the main menu of one controller as a loop: Select gives a tag, FindMainMenuScreen turns it
 * into a function, and that screen runs with the controller before the menu is built anew. The tag
 * is the only link between the menu records and the screens, so both forms share one table.
 * ExpertMode picks the form and keeps its value after MainMenu returns.
 */
#include "main_menu.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/controller_record.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "console_options.h"
#include "frame.h"
#include "ldrive.h"
#include "messages.h"
#include "misc.h"
#include "my_menu.h"
#include "pdrive.h"
#include "screens/ctr.h"
#include "screens/diskinfo.h"
#include "screens/event.h"
#include "screens/hdrive.h"
#include "screens/repair_drives.h"
#include "stat.h"

namespace {

// The table is searched by tag, so its order is free. Tag 6 is in neither menu form.
struct ScreenEntry {
    int tag;
    MainMenuScreen screen;
};

// Every entry of the two forms. The screens join this table as they become
// part of the console; until then their entries stay visible and disabled.
const ScreenEntry kScreens[] = {
    {0, [](CController* c) { SetupHostDrives(c); }},
    {1, ConfigureController},
    {2, [](CController* c) { ConfigurePhysicalDrive(c); }},
    {3, [](CController* c) { SetupLogicalDrives(c); }},
    {4, [](CController* c) { SetupArrayDrives(c); }},
    {5, [](CController* c) { SaveInformation(c); }},
    {7, [](CController* c) { ViewStatistics(c); }},  // statistics
    {8, [](CController* c) { ViewEvents(c); }},
    {9, [](CController* c) { ViewDiskInfo(c); }},
    {10, [](CController* c) { RepairDrives(c); }},
};

const char* const kMemoryTypes[] = {"30-pin", "FPM", "FPM i.", "EDO", "BEDO", "SDRAM"};


}  // namespace

MainMenuScreen FindMainMenuScreen(int tag) {
    for (const ScreenEntry& e : kScreens)
        if (e.tag == tag) return e.screen;
    return nullptr;
}

char* FormatMemoryText(const CController& c, char* buf, unsigned long capacity) {
    const std::uint8_t* info = c.GetInfoArea();
    const std::uint32_t bytes = le::get32(info, ControllerInfoArea::kControllerInfo + rqdx::controllerinfo::kCacheSize);
    const std::uint8_t* record = info + ControllerInfoArea::kControllerRecord;
    const std::uint8_t type = record[rqdx::controllerrecord::kRamType];
    const std::uint8_t check = record[rqdx::controllerrecord::kRamCheck];
    const char* typeName = type < std::size(kMemoryTypes) ? kMemoryTypes[type] : "???";
    // The shift drops any part of a megabyte: 134217728 bytes, type 5 and check 2 give "128 MB
    // SDRAM/ECC".
    FormatBuffer(buf, capacity, "%d MB %s%s", static_cast<int>(bytes >> 20), typeName,
                 check == 1 ? "/P" : check == 2 ? "/ECC" : "");
    return buf;
}

int MainMenu(CController* c) {
    if (c == nullptr) return 1;
    const ControllerSummary& s = c->GetSummary();
    char memory[64];
    FormatMessageText("M1003", s.busLocation, s.typeName, FormatMemoryText(*c, memory, sizeof memory),
                      s.firmwareText, s.driverText);
    // PrintPrompt copies the text, so ScratchPad can be reused afterwards.
    PrintPrompt(0, ScratchPad);

    static const int kHotKeys[] = {kF2, kF4, -1};
    int lastTag = 0;
    for (;;) {
        // Made anew each turn because the form may have changed; it lives until the chosen screen
        // returns.
        CTagMenu menu(ExpertMode == 1 ? &MenuMainExpert : &MenuMain, 1);
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            break;
        }
        for (const ScreenEntry& e : kScreens)
            if (e.screen == nullptr) menu.DisableEntry(e.tag);
        const int result = menu.Select(lastTag, kHotKeys);
        // Tested before the tag range, so that a key code is not looked up as a tag.
        if (result == kF2 || result == kF4) {
            // Back to 0, which both forms have; tags 1 to 4 exist only in the Advanced form.
            lastTag = 0;
            ExpertMode = ExpertMode == 1 ? 0 : 1;
            continue;
        }
        if (result == kModalEscape) break;
        if (result >= 0) {
            if (MainMenuScreen screen = FindMainMenuScreen(result)) {
                lastTag = result;
                screen(c);
                continue;
            }
        }
        // The menu could not be shown, or gave a tag no entry has.
        MBoxAnyKey(MyGetMessage("M4005"), 0, 1);
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        break;
    }
    return 1;
}
