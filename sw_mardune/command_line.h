// The console's command line: keywords behind "/" or "-" set the option
// flags, show the help or write the Save Information report without a
// screen; and the choice of the edition from the program's name.
#pragma once

class CRoot;

enum class KeywordAction {
    Applied,   // an option keyword: its flags are set
    Help,      // "?" (whatever follows) or "HELP"
    SaveInfo,  // "SAVEINFO", with an optional digit and ":" file name
    Unknown,
};

// The report file of "SAVEINFO" without a file name.
inline constexpr char kDefaultReportName[13] = "saveinfo.txt";

// keyword: an argument behind its prefix character. It is upper-cased in
// place up to its first ":" (what follows keeps its case) and applied.
KeywordAction ApplyKeyword(char* keyword);

// Writes the help text to standard output.
void PrintHelp();

// The road of "SAVEINFO" (keyword as ApplyKeyword left it): scans, reads the
// controller and writes its report. The exit status: 0 written, 1 not (with
// the reason on standard error).
int RunSaveInformation(const char* keyword);

// Parses the arguments from the first after the program name while they
// begin with "/" or "-". The help, an unknown keyword and "SAVEINFO" end the
// process with their exit status.
void ParseCommandLine(int argc, char** argv);

// Chooses the edition: the maker's own, with the controllers' branding off,
// when the upper-cased program name (argv[0], upper-cased in place) holds
// "ZORCON"; else the one the first system's controllers share. Scans the
// first system again for that, which replaces the root's machine list.
void SetStartupCustomization(CRoot* root, char** argv);
