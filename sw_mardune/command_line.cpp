/*
 * Turns the command-line arguments into option flags, or into a job done without a screen.
 * ParseCommandLine hands each argument to ApplyKeyword, which upper-cases it in place and sets
 * flags from a table, then acts on the returned KeywordAction: help and unknown keywords print and
 * exit, and a report request exits with the status of RunSaveInformation. SetStartupCustomization
 * is a separate step that needs a root whose interfaces are already enumerated.
 */
#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <pavona/format.h>
#include <vemorlib/vemor.h>

#include "console_globals.h"
#include "console_options.h"
#include "messages.h"
#include "prog_title.h"

namespace {

// One keyword may set up to six flags. Slots not listed in the table are null by aggregate
// initialisation, and ApplyKeyword skips them.
struct FlagKeyword {
    const char* keyword;
    int* flags[6];
};

const FlagKeyword kFlagKeywords[] = {
    {"BOOK", {&SW_Version}},
    {"ZORADMIN", {&bAdminMode, &bAdvCache, &bDestructive, &bRecalculate, &bVJUpgrade, &bArrayResize}},
    {"LOCK", {&bLock}},
    {"PARTITION", {&bNoPartitionCheck}},
    {"CACHE", {&bAdvCache}},
    {"DESTRUCTIVE", {&bDestructive}},
    {"RECALCULATE", {&bRecalculate}},
    {"VJUPGRADE", {&bVJUpgrade}},
    {"ARRAYRESIZE", {&bArrayResize}},
};

constexpr char kSaveInfo[] = "SAVEINFO";
constexpr std::size_t kSaveInfoLength = sizeof kSaveInfo - 1;

void ErrorText(const char* text) { std::fputs(text, stderr); }

}  // namespace

KeywordAction ApplyKeyword(char* keyword) {
    // Stopping at the colon keeps the case of a file name: "saveinfo2:Rep.txt" becomes
    // "SAVEINFO2:Rep.txt".
    for (char* p = keyword; *p != '\0' && *p != ':'; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    if (keyword[0] == '?' || std::strcmp(keyword, "HELP") == 0) return KeywordAction::Help;
    // Only the prefix is compared, because a digit and a file name may follow it.
    if (std::strncmp(keyword, kSaveInfo, kSaveInfoLength) == 0) return KeywordAction::SaveInfo;
    for (const FlagKeyword& k : kFlagKeywords) {
        // The whole argument must match, so "LOCK:x" is unknown although it begins with a keyword.
        if (std::strcmp(keyword, k.keyword) != 0) continue;
        for (int* flag : k.flags)
            if (flag != nullptr) *flag = 1;
        return KeywordAction::Applied;
    }
    return KeywordAction::Unknown;
}

void PrintHelp() {
    // The formatted title line is left in ScratchPad, which the next statement prints.
    FormatMessageText("M1000", GetProgName(), kVersionMajor, kVersionMinor, kVersionSub, kBuildDate);
    PrintOut("%s", ScratchPad);
    PrintOut("\n");
    PrintOut("Required firmware version: 1.18-1.%d / 2.18-2.%d\n", kHighestFirmwareLevel, kHighestFirmwareLevel);
    PrintOut("Command line parameters:\n");
    PrintOut(" -?, -help                    This screen.\n");
    PrintOut(" -saveinfo[0-9][:<filename>]  Generate Save Information file of controller\n");
    PrintOut("                              number [0-9]. Default controller is 0,\n");
    PrintOut("                              default filename is '%s'.\n", kDefaultReportName);
    PrintOut("\n");
}

int RunSaveInformation(const char* keyword) {
    CRoot root;
    int index = 0;
    // A writable copy is needed because a controller digit is put into the name.
    char defaultName[sizeof kDefaultReportName];
    std::memcpy(defaultName, kDefaultReportName, sizeof defaultName);
    const char* file = defaultName;
    std::size_t position = kSaveInfoLength;
    const char digit = keyword[kSaveInfoLength];
    if (digit >= '0' && digit <= '9') {
        index = digit - '0';
        // Index 7 is the final "o" of "saveinfo", so "-saveinfo3" writes "saveinf3.txt". Replacing
        // a character keeps the length, and the array still fits.
        defaultName[7] = digit;
        position = kSaveInfoLength + 1;
    }
    // Without a digit the colon is looked for at position 8, with one at position 9. The name
    // points into the argument itself and is not copied.
    if (keyword[position] == ':') file = keyword + position + 1;

    if (!root.Open(0)) {
        ErrorText(MyGetMessage("M4006"));
        ErrorText("\n");
        return 1;
    }
    if (!root.EnumInterfaces() || root.GetInterfaces().Count() == 0) {
        ErrorText(MyGetMessage("M0006"));
        return 1;
    }
    CInterface& first = root.GetInterfaces()[0];
    if (!first.EnumMachines(nullptr) || first.GetMachines().Count() == 0) {
        ErrorText(MyGetMessage("M0006"));
        return 1;
    }
    CMachine& machine = first.GetMachines()[0];
    // The controllers are counted only after Connect has succeeded.
    if (!machine.Connect() || machine.GetControllers().Count() == 0) {
        ErrorText(MyGetMessage("M0006"));
        return 1;
    }
    if (index >= machine.GetControllers().Count()) {
        ErrorText(MyGetMessage(index > 0 ? "M0009" : "M0006"));
        return 1;
    }
    // The report is of the controller as it stands now, read in whole; the
    // file name comes from the command line and the message stays within the
    // scratch buffer.
    CController& controller = machine.GetControllers()[index];
    controller.Rescan();
    // ScratchPad holds the title only until the report is written; the failure branch below may
    // then reuse it for its message.
    GetVerboseProgTitle(ScratchPad);
    if (!controller.SaveInformation(file, ScratchPad, nullptr)) {
        ErrorText(FormatMessageText("M0010", file));
        return 1;
    }
    return 0;
}

void ParseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        char* argument = argv[i];
        // The first argument without a prefix ends the parsing, and later options are not looked
        // at.
        if (argument[0] != '/' && argument[0] != '-') return;
        switch (ApplyKeyword(argument + 1)) {
            case KeywordAction::Applied:
                break;
            case KeywordAction::Help:
                PrintHelp();
                std::exit(0);
            case KeywordAction::SaveInfo:
                // ApplyKeyword has already upper-cased this text in place, so the digit and colon
                // sit where RunSaveInformation expects them.
                std::exit(RunSaveInformation(argument + 1));
            case KeywordAction::Unknown:
                PrintOut("\nUnknown command line parameter !\n");
                std::exit(0);
        }
    }
}

// When no interface or system is found, or the connection fails, the edition stays as it was.
void SetStartupCustomization(CRoot* root, char** argv) {
    if (root == nullptr || root->GetInterfaces().Count() == 0) return;
    CInterface& first = root->GetInterfaces()[0];
    if (!first.EnumMachines(nullptr) || first.GetMachines().Count() == 0) return;
    CMachine& machine = first.GetMachines()[0];
    if (!machine.Connect()) return;
    CEdition& edition = CEdition::Instance();
    if (argv != nullptr && argv[0] != nullptr && std::strstr(my_strupr(argv[0]), "ZORCON") != nullptr) {
        edition.SetMakerEdition();
        edition.Disable();
    } else {
        edition.SetFromControllers(machine);
    }
}
