// The configuration console's start: the super-user check, the command line,
// the object model's root and the scan of the first system, the edition, the
// terminal and the screen frame; then the controller list until the end.
#include <unistd.h>

#include <cstdio>

#include <pavona/format.h>
#include <pavona/screen.h>
#include <vemorlib/vemor.h>

#include "command_line.h"
#include "console_options.h"
#include "controller_list.h"
#include "frame.h"
#include "messages.h"

namespace {

// The records of the widgets are laid out for a screen of this size.
constexpr int kNeededColumns = 80;
constexpr int kNeededLines = 25;

CMachine* FirstMachine(CRoot& root) {
    if (root.GetInterfaces().Count() == 0) return nullptr;
    KRXArray<CMachine>& machines = root.GetInterfaces()[0].GetMachines();
    return machines.Count() > 0 ? &machines[0] : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (getuid() != 0) {
        std::fputs("You must be super user to run this program.\n", stderr);
        return 1;
    }
    ParseCommandLine(argc, argv);

    CRoot root;
    if (!root.Open(0)) {
        PrintOut("%s\n", MyGetMessage("M4006"));
        return 1;
    }
    if (!root.EnumInterfaces() || root.GetInterfaces().Count() == 0) {
        PrintOut("%s", MyGetMessage("M0006"));
        return 1;
    }
    CInterface& first = root.GetInterfaces()[0];
    if (first.EnumMachines(nullptr) && first.GetMachines().Count() > 0) {
        pMachine = &first.GetMachines()[0];
        // Controllers of an unsupported firmware level stay in the list.
        pMachine->ConnectAll();
    }
    SetStartupCustomization(&root, argv);
    // The edition's own scan has replaced the machine list.
    pMachine = FirstMachine(root);

    ScreenInit();
    if (!ScreenFits(kNeededColumns, kNeededLines)) {
        int columns = 0, lines = 0;
        GetScreenSize(&columns, &lines);
        ScreenExit();
        CEdition::Destroy();
        char text[160];
        FormatBuffer(text, "The terminal is too small for the console: %dx%d, it needs at least %dx%d.\n", columns,
                     lines, kNeededColumns, kNeededLines);
        std::fputs(WrapAtBlanks(text, columns).c_str(), stderr);
        return 1;
    }
    // The widgets' records are laid out for this screen: it stays this size
    // however the terminal is resized.
    ScreenKeepSize(kNeededColumns, kNeededLines);
    if (!CreateScreen()) {
        DeleteScreen();
        ScreenExit();
        PrintOut("%s", MyGetMessage("M0005"));
        CEdition::Destroy();
        return 1;
    }

    ExpertMode = 0;
    const ConsoleEnd end = RunControllerList(root);
    DeleteScreen();
    ScreenExit();
    CEdition::Destroy();
    if (end.notice != nullptr) std::fputs(end.notice, stderr);
    return end.status;
}
