// The definition records, in the order of the list of records. Records whose
// screens give no position or colour set open cascaded or take set 0; the
// positions written for them only matter when a screen opens them fixed.
#include "menu_records.h"

#include "colors.h"

namespace {

// The null text ends a list, not the -1, which separators carry as well.
constexpr MenuEntryDef kEnd{nullptr, -1};
// A bare line. A caption may follow the mark, as in "\xC4 Monitor ", but its first character must
// not be a hex digit, or the compiler would read it as part of the escape.
constexpr MenuEntryDef kSeparator{"\xC4", -1};

}  // namespace

// Looks at the first character only, so a separator with a caption counts too. The null test comes
// first because the end entry has no text to read.
bool IsSeparator(const MenuEntryDef& entry) {
    return entry.text != nullptr && entry.text[0] == kSeparatorMark;
}

// Counts up to the first null text, or to kRecordEntries when the array is full and has no end
// entry. Separators are included: MenuMain gives 7, one of them the Monitor line.
int CountEntries(const MenuEntryDef (&entries)[kRecordEntries]) {
    int n = 0;
    while (n < kRecordEntries && entries[n].text != nullptr) ++n;
    return n;
}

// Searches by tag, not by position, and the first match wins: MenuBios with tag 3 gives
// "Disabled", its second entry. The label comes back as stored, with its blanks and & marks. A tag
// without an entry gives an empty string, never null.
const char* ValueText(const TagMenuDef& menu, int tag) {
    for (int i = 0; i < CountEntries(menu.entries); ++i)
        if (menu.entries[i].tag == tag) return menu.entries[i].text;
    return "";
}

// The same count for roll menus, where a null pointer ends the list. MenuFbStates gives 7: six
// legend lines and the channel format.
int CountFormats(const RollMenuDef& record) {
    int n = 0;
    while (n < kRecordEntries && record.formats[n] != nullptr) ++n;
    return n;
}

// clang-format off

// ---- Main menus and the controller list ----

const TagMenuDef MenuMainExpert = {3, 5, kSetMenu, " Advanced Setup ", " F4: Express Setup ", {
    {"Configure &Controller", 1},
    {"Configure &Physical Devices", 2},
    {"Configure &Logical Drives", 3},
    {"Configure &Array Drives", 4},
    {"Configure &Host Drives", 0},
    {"&Repair Array Drives", 10},
    {"\xC4 Monitor ", -1},
    {"View S&tatistics", 7},
    {"View &Events", 8},
    {"View Hard &Disk Info", 9},
    {"&Save Information        ", 5},
    kEnd}};

// Each entry has the same tag as its twin in MenuMainExpert, so one screen table serves both
// forms. The tags 1 to 4 are left out here, and the order on screen does not follow the numbers.
const TagMenuDef MenuMain = {3, 5, kSetMenu, " Express Setup ", " F4: Advanced Setup ", {
    {"Configure &Host Drives   ", 0},
    {"&Repair Array Drives", 10},
    {"\xC4 Monitor ", -1},
    {"View S&tatistics", 7},
    {"View &Events", 8},
    {"View Hard &Disk Info", 9},
    {"&Save Information        ", 5},
    kEnd}};

// The field widths are matched to the headline: counted from 0, name starts at column 5, position
// at 22, features at 34 and firmware at 48 in both. Change one only together with the other.
const RollMenuDef MenuSelNode = {3, 8, kSetMenu, 1, 63, -1,
    " Select Controller ", " F10: Toggle Colors ",
    "No.  Name             Position    Features      Firmware", {
    "%2d   %-16s %-11s %-13s %s",
    nullptr}};

// One blank less after the number than in MenuSelNode, so the name starts at column 4 and the
// serial number at 61. The serial number is an unsigned long shown as eight hex digits with
// leading zeros: 0x1A2B appears as 00001A2B.
const RollMenuDef MenuSelNodeAdmin = {1, 8, kSetMenu, 1, 75, -1,
    " Select Controller ", " F10: Toggle Colors, F4: Test Alarm ",
    "No. Name             Position    Features      Firmware      Serial No DPM", {
    "%2d  %-16s %-11s %-13s %-12s  %08lX  %s",
    nullptr}};

// ---- Firmware update ----

const RollMenuDef MenuSelUpdateFile = {3, 8, kSetMenu, 1, 63, -1,
    " Select Firmware File ", nullptr,
    "Name           Description                Version", {
    "%-12s   %-15s Firmware  %2d.%02d.%02d-%c%03X",
    nullptr}};

// ---- Controller configuration ----

const TagMenuDef MenuConfContr = {40, 5, kSetMenu, " Configure Controller ", nullptr, {
    {"&Controller Settings    ", 0},
    {"&Firmware Update", 1},
    {"&Intelligent Fault Bus", 2},
    {"&Non-Intelligent Enclosures", 5},
    {"&Advanced Settings", 3},
    {"C&luster Settings", 4},
    {"&Periodic Tasks/Tests", 8},
    {"&BBU Information", 9},
    kSeparator,
    {"Cl&ear Log Buffer", 6},
    {"&Remove Enclosure Config.", 7},
    kEnd}};

// The one format passes a finished line through, so the screen does the layout. A percent sign
// inside such a line is printed as it is, because the line is an argument and not the format.
const RollMenuDef MenuViewBBUInfo = {10, 5, kSetInformation, 0, 50, -1,
    " BBU Information ", nullptr, nullptr, {
    "%s",
    nullptr}};

// None is 3 here and 0 is Every Day, while MenuPeriodicVerifyDays has None at 0. A zero value
// therefore means a daily test, not a disabled one.
const TagMenuDef MenuPeriodicHotFixTest = {30, 20, kSetMenu, " Hot Fix Test Period ", nullptr, {
    {" Every Day", 0},
    {" Every Week", 1},
    {" Every Minute          ", 2},
    {" None", 3},
    kEnd}};

// The tags start at 1, so 0 stands for no entry in this menu.
const TagMenuDef MenuRemoveEnclCfg = {30, 8, kSetMenu, " Remove Configuration ", nullptr, {
    {"&SAF-TE Configuration", 1},
    {"&Non-Intell. Enclosure Configuration", 2},
    kEnd}};

// Every entry but the separator is a format with one string argument. Leaving out the & marks,
// each label is padded to 21 characters before its colon, so the colons stand in one column.
const TagMenuDef MenuPeriodicTasks = {10, 10, kSetMenu, " Periodic Tasks/Tests ", nullptr, {
    {"&Parity Verify Period :%-12s   ", 0},
    {"Parity &Start Time    :%5s", 1},
    {"Parity &Error Handling: %s", 2},
    kSeparator,
    {"&Hot Fix Drive Test   :%s", 3},
    kEnd}};

// The tag is the number of days between two runs, with 0 for none: 3 gives " Every 3 days ".
// Values above 7 have no label.
const TagMenuDef MenuPeriodicVerifyDays = {30, 10, kSetMenu, nullptr, nullptr, {
    {" None", 0},
    {" Every day", 1},
    {" Every 2 days ", 2},
    {" Every 3 days ", 3},
    {" Every 4 days ", 4},
    {" Every 5 days ", 5},
    {" Every 6 days ", 6},
    {" Every 7 days ", 7},
    kEnd}};

// ValueText returns these labels with the leading blank and the & mark still in them, for example
// " &Repair Parity Errors " for tag 1.
const TagMenuDef MenuPVError = {30, 10, kSetMenu, nullptr, nullptr, {
    {" &Halt on Parity Errors ", 0},
    {" &Repair Parity Errors ", 1},
    kEnd}};

// The rows are finished texts without placeholders, and the row index is the hour from 0 to 23.
// Index 0 is " 12 am ", 12 is " 12 pm " and 23 is " 11 pm ", so the order must not change. The
// width of 7 is the length of each label.
const RollMenuDef MenuSelHour = {30, 10, kSetMenu, 0, 7, -1, nullptr, nullptr, nullptr, {
    " 12 am ", " 01 am ", " 02 am ", " 03 am ", " 04 am ", " 05 am ",
    " 06 am ", " 07 am ", " 08 am ", " 09 am ", " 10 am ", " 11 am ",
    " 12 pm ", " 01 pm ", " 02 pm ", " 03 pm ", " 04 pm ", " 05 pm ",
    " 06 pm ", " 07 pm ", " 08 pm ", " 09 pm ", " 10 pm ", " 11 pm ",
    nullptr}};

// The first 13 lines are fixed and have the tags 0 to 12. The last two form the channel group,
// which is what the 2 before the 13 counts. Both group lines have tag 0, the same as Cache, so the
// tag alone cannot tell them from a fixed line. The Termination line takes two strings, the
// channel name and the value; the others take one.
const CombiMenuDef MenuContrSettings = {20, 2, kSetMenu, 49, -1, 2, 13,
    " Controller Settings ", nullptr, {
    {"&Cache ............................ (%s)", 0},
    {"&Delayed Write .................... (%s)", 1},
    {"&BIOS ............................. (%s)", 2},
    {"BIOS &Warning Level ............... (%s)", 3},
    {"S&ETUP from Flash-RAM ............. (%s)", 4},
    {"D&isplay <Ctrl><G> ................ (%s)", 5},
    {"&Supported BIOS Drives ............ (%s)", 6},
    {"CD-&ROM Boot ...................... (%s)", 7},
    {"&Memory Test ...................... (%s)", 8},
    {"&Halt on Firmware messages ........ (%s)", 9},
    {"SAFTE/SES s&upport ................ (%s)", 10},
    {"Immedi&ate Hard Disk start ........ (%s)", 11},
    {"S.M.A.R.&T. support ............... (%s)", 12},
    {"Chn. %-6s: Termination ........ (%s)", 0},
    {"             SCSI-ID ............ (%s)", 0},
    kEnd}};

// The SATA form: the same labels, six dots shorter, and no channel lines.
const CombiMenuDef MenuContrSettingsATA = {20, 2, kSetMenu, 43, -1, 0, 13,
    " Controller Settings ", nullptr, {
    {"&Cache ...................... (%s)", 0},
    {"&Delayed Write .............. (%s)", 1},
    {"&BIOS ....................... (%s)", 2},
    {"BIOS &Warning Level ......... (%s)", 3},
    {"S&ETUP from Flash-RAM ....... (%s)", 4},
    {"D&isplay <Ctrl><G> .......... (%s)", 5},
    {"&Supported BIOS Drives ...... (%s)", 6},
    {"CD-&ROM Boot ................ (%s)", 7},
    {"&Memory Test ................ (%s)", 8},
    {"&Halt on Firmware messages .. (%s)", 9},
    {"SAFTE/SES s&upport .......... (%s)", 10},
    {"Immedi&ate Hard Disk start .. (%s)", 11},
    {"S.M.A.R.&T. support ......... (%s)", 12},
    kEnd}};

// The three-line form (without the bus speed line) is a copy of this record
// with groupSize 3 and the fourth template ended; this record stays as it is.
const CombiMenuDef MenuContrSettingsWithDomainValidation = {20, 1, kSetMenu, 49, -1, 4, 13,
    " Controller Settings ", nullptr, {
    {"&Cache ............................ (%s)", 0},
    {"&Delayed Write .................... (%s)", 1},
    {"&BIOS ............................. (%s)", 2},
    {"BIOS &Warning Level ............... (%s)", 3},
    {"S&ETUP from Flash-RAM ............. (%s)", 4},
    {"D&isplay <Ctrl><G> ................ (%s)", 5},
    {"&Supported BIOS Drives ............ (%s)", 6},
    {"CD-&ROM Boot ...................... (%s)", 7},
    {"&Memory Test ...................... (%s)", 8},
    {"&Halt on Firmware messages ........ (%s)", 9},
    {"SAFTE/SES s&upport ................ (%s)", 10},
    {"Immedi&ate Hard Disk start ........ (%s)", 11},
    {"S.M.A.R.&T. support ............... (%s)", 12},
    {"Chn. %-6s: Termination ........ (%s)", 0},
    {"             SCSI-ID ............ (%s)", 0},
    {"             Domain Validation .. (%s)", 0},
    {"             Max. Bus Speed ..... (%s)", 0},
    kEnd}};

// The dots are counted so that the brackets open in one column without the & marks: 22 characters,
// a blank and 6 dots in the first line, 26, a blank and 2 dots in the second. A changed label
// needs its dots changed too.
const TagMenuDef MenuAdvContrSettings = {20, 5, kSetMenu, " Advanced Settings ", nullptr, {
    {"&Shrink BIOS after POST ...... (%s)", 0},
    {"&BIOS RAM allocation method .. (%s)", 1},
    {"&DPMEM mapping ............... (%s)", 2},
    kEnd}};

// ---- Value menus ----

const TagMenuDef MenuOnOff = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Off", 0},
    {"On", 1},
    kEnd}};

// Off and On keep the tags of MenuOnOff, so a two-state value reads the same in both menus.
const TagMenuDef MenuOnOffAuto = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Off", 0},
    {"On", 1},
    {"Auto", 2},
    kEnd}};

// For plain flags. MenuBios has a different mapping for the same two words (Enabled 1, Disabled
// 3), so the two menus cannot stand in for each other.
const TagMenuDef MenuEnDis = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Disabled", 0},
    {"Enabled", 1},
    kEnd}};

// The larger tag shows less: 0 lets all messages through, 1 only fatal errors.
const TagMenuDef MenuBiosWarn = {30, 10, kSetMenu, nullptr, nullptr, {
    {"All messages", 0},
    {"Fatal errors", 1},
    kEnd}};

// The tags do not follow the list order and 2 is not used. ValueText gives "Removed" for 0,
// "Enabled" for 1 and an empty string for 2, so a row number must not be used as the value.
const TagMenuDef MenuBios = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Enabled", 1},
    {"Disabled", 3},
    {"Removed", 0},
    kEnd}};

// 0 is the choice that moves and 1 the one that does not, the reverse of an on/off flag.
const TagMenuDef MenuDPMEM = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Move below 1MB", 0},
    {"Do not move", 1},
    kEnd}};

// The tag is a code and not the number of drives: 0 means 2 drives, 1 means 7.
const TagMenuDef MenuBiosDrives = {30, 10, kSetMenu, nullptr, nullptr, {
    {" 2 ", 0},
    {" 7 ", 1},
    kEnd}};

// The tags follow the order of the labels, from 0 for no test up to 3 for the intensive one.
const TagMenuDef MenuMemTest = {30, 10, kSetMenu, nullptr, nullptr, {
    {"No test", 0},
    {"Standard", 1},
    {"Double scan", 2},
    {"Intensive", 3},
    kEnd}};

// No screen opens it.
const TagMenuDef MenuSCSIProt = {30, 10, kSetMenu, " SCSI Protocol ", nullptr, {
    {" SCSI-2 ", 0},
    {" SCSI-3 ", 1},
    kEnd}};

// The tag is the ID itself. Only 0 to 7 have a label, so ValueText gives an empty string for an ID
// of 8 or more.
const TagMenuDef MenuSelId = {30, 10, kSetMenu, nullptr, nullptr, {
    {" 0 ", 0},
    {" 1 ", 1},
    {" 2 ", 2},
    {" 3 ", 3},
    {" 4 ", 4},
    {" 5 ", 5},
    {" 6 ", 6},
    {" 7 ", 7},
    kEnd}};

// The prompt is a format that takes the highest number allowed as an int: 34 gives "New Drive No.
// (0..34): ".
InputDef MenuSelDriveNo = {20, 12, kSetMenu, "New Drive No. (0..%d): ", 3};

// In this and the next four rate menus the tag is the rate in tenths of a MB/s, so 8.0 has tag 80.
// That keeps the rates whole numbers, which MenuInitDisk prints as two parts around a point.
const TagMenuDef MenuSyRateN = {30, 10, kSetMenu, " MB/s ", nullptr, {
    {" 10.0 ", 100},
    {"  8.0 ", 80},
    {"  5.0 ", 50},
    {"  4.0 ", 40},
    kEnd}};

// Has no 8.0 or 4.0 step: a rate of 80 or 40, which MenuSyRateN knows, finds no label here.
const TagMenuDef MenuSyRateUorW = {30, 10, kSetMenu, " MB/s ", nullptr, {
    {" 20.0 ", 200},
    {" 10.0 ", 100},
    {"  5.0 ", 50},
    kEnd}};

// MenuSyRateUorW with 40.0 (tag 400) added at the top; the three lower steps are the same.
const TagMenuDef MenuSyRateUW = {30, 10, kSetMenu, " MB/s ", nullptr, {
    {" 40.0 ", 400},
    {" 20.0 ", 200},
    {" 10.0 ", 100},
    {"  5.0 ", 50},
    kEnd}};

// Adds 80.0 at the top and drops 5.0 at the bottom, so a rate of 50 has no label in this menu.
const TagMenuDef MenuSyRateU2W = {30, 10, kSetMenu, " MB/s ", nullptr, {
    {" 80.0 ", 800},
    {" 40.0 ", 400},
    {" 20.0 ", 200},
    {" 10.0 ", 100},
    kEnd}};

// The slowest step is 20.0 here, so tag 100 has no label. "160.0 " goes without the leading blank
// to keep the decimal points in line.
const TagMenuDef MenuSyRateU3W = {30, 10, kSetMenu, " MB/s ", nullptr, {
    {"160.0 ", 1600},
    {" 80.0 ", 800},
    {" 40.0 ", 400},
    {" 20.0 ", 200},
    kEnd}};

// The tag is a flag, not a rate in tenths as in the menus above: 1 selects the lower speed.
const TagMenuDef MenuForceU160 = {30, 10, kSetMenu, nullptr, nullptr, {
    {" 320MB/s ", 0},
    {" 160MB/s ", 1},
    kEnd}};

// Auto is 0 here but 2 in MenuOnOffAuto, so a value belongs to its own menu only.
const TagMenuDef MenuAutoClassic = {30, 10, kSetMenu, nullptr, nullptr, {
    {"Auto", 0},
    {"Older", 1},
    kEnd}};

// ---- Physical devices ----

const RollMenuDef MenuSelDisk = {0, 5, kSetMenu, 1, 65, -1,
    " Select Physical Drive ", nullptr,
    "  Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive", {
    "%c %s",
    nullptr}};

// The headline has no channel and LUN columns, yet the row format is the same as in MenuSelDisk.
// The string behind the first character therefore has to be laid out differently for this list.
const RollMenuDef MenuSelDiskATA = {0, 5, kSetMenu, 1, 65, -1,
    " Select Physical Drive ", nullptr,
    "  ID    Vendor  Product          Attr Cap(MB) Drive   ", {
    "%c %s",
    nullptr}};

// ---- Hot plug: where the new disk goes in ----

const RollMenuDef MenuTrgtID = {30, 5, kSetMenu, 1, 30, -1,
    " Select Target ID ", nullptr,
    " SCSI Coords. of new disk ", {
    "%s",
    nullptr}};

// The same single-string row as MenuTrgtID in a narrower box, 13 instead of 30, as its headline
// has just an ID to name.
const RollMenuDef MenuTrgtID_ATA = {30, 5, kSetMenu, 1, 13, -1,
    " Select ID ", nullptr,
    "New Disk ID", {
    "%s",
    nullptr}};

// The tags 0 to 2 are kinds of expansion. They are not RAID levels, as the tags of
// MenuExpandRAIDType are.
const TagMenuDef MenuExpand = {10, 3, kSetMenu, " Expand ", nullptr, {
    {"&Use free Logical Drive space", 0},
    {"&Change RAID type", 1},
    {"&Add hard disk to array", 2},
    kEnd}};

// The detail page of one hard disk; the screen shows at most Height - 7 of its lines.
const RollMenuDef MenuViewDisk = {14, 4, kSetInformation, 0, 52, -1,
    " Hard disk Information ", nullptr, nullptr, {
    "%s",
    nullptr}};

const TagMenuDef MenuFCInfo = {5, 3, kSetInformation, " Fibre Channel Information ", nullptr, {
    {"--- General Settings ---", 0},
    {"Supported link speeds [MBaud] .... %s", 1},
    {"Supported media types ............ %s", 2},
    {"                                   %s", 3},
    {"GLM chip name, revision .......... %s %s", 4},
    {"IO processor name, revision ...... %s %s", 5},
    {"Fibre Channel World Wide Name .... %s", 6},
    {"Lowest and highest ANSI version .. %s/%s", 7},
    {"Supported topologies ............. %s", 8},
    {"Supported upper level protocols .. %s", 9},
    {"Min. and max. frame size [Bytes] . %d/%d", 10},
    {"Supported service classes ........ %s", 11},
    {"", 12},
    {"--- Current Settings ---", 13},
    {"Current topology ................. %s", 14},
    {"FC-AL physical address ........... %ld", 15},
    {"Physical link speed [MBaud] ...... %ld", 16},
    {"Fibre channel status ............. %s", 17},
    kEnd}};

// Tag 1 is not used, so from the second entry on the tags run ahead of the positions, and the
// separators shift them further. Use the tag and not the row to tell the entries apart.
const TagMenuDef MenuConfDisk = {30, 8, kSetMenu, " Configure Disk ", nullptr, {
    {"&Parameters/Initialize", 0},
    {"&Check Surface", 2},
    {"&View Defects/Status", 3},
    {"&Deinitialize Disk", 4},
    kSeparator,
    {"&Lock Disk", 5},
    {"&Unlock Disk", 6},
    kSeparator,
    {"&Enclosure Status", 7},
    {"E&nclosure Slot Configuration", 8},
    kEnd}};

// The rate line takes two longs, the whole and the tenth part: 400 from a rate menu is split into
// 40 and 0 and shown as 40.0 MB/s. The other lines take one string each.
TagMenuDef MenuInitDisk = {30, 8, kSetMenu, " Initialize SCSI Disk ", nullptr, {
    {"&Sync. Transfer ............. (%s)", 0},
    {"Syn&c. Transfer Rate ........ (%ld.%ld MB/s)", 1},
    {"&Disconnect ................. (%s)", 2},
    {"Disk &Read Cache ............ (%s)", 3},
    {"Disk &Write Cache ........... (%s)", 4},
    {"&Tagged Queues .............. (%s)", 5},
    kEnd}};

// Write Cache has tag 0 here, 4 in MenuInitDisk and 2 in MenuInitDiskFC, so code shared by the
// disk forms cannot go by the tag alone.
const TagMenuDef MenuInitDiskATA = {30, 8, kSetMenu, " Initialize SATA Disk ", nullptr, {
    {"Disk &Write Cache ............ (%s)", 0},
    kEnd}};

// A menu with a single entry; its tag 0 has nothing to do with tag 0 of the initialize menus.
const TagMenuDef MenuAdvDisk = {30, 8, kSetMenu, " Advanced Disk Configuration ", nullptr, {
    {"D&omain validation .......... (%s)", 0},
    kEnd}};

// The last four lines of MenuInitDisk without the two for synchronous transfer, numbered from 0
// again. Each tag is the SCSI one less 2: Tagged Queues is 3 here and 5 there.
const TagMenuDef MenuInitDiskFC = {30, 8, kSetMenu, " Initialize FC Disk ", nullptr, {
    {"&Disconnect ................. (%s)", 0},
    {"Disk &Read Cache ............ (%s)", 1},
    {"Disk &Write Cache ........... (%s)", 2},
    {"&Tagged Queues .............. (%s)", 3},
    kEnd}};

// ---- Drive lists, host drives and inputs ----

const RollMenuDef MenuSelDrive = {1, 5, kSetMenu, 1, 76, -1, nullptr, nullptr,
    "   No. Name     Status        Attr.      Capacity  Type      belongs to ", {
    "%c %c%-3d %-8s %-14s%-9s%7ld MB  %-9s %s",
    nullptr}};

// No blank stands between name and capacity in the format. The gap comes from right-aligning the
// number in seven places, so 8683 has three blanks before it. The widths are minimums: a longer
// name is not cut but pushes the rest of the row to the right.
const RollMenuDef MenuSelDriveDisk = {3, 5, kSetMenu, 1, 70, -1, nullptr, nullptr,
    " Type   Chn-ID/No  Name                     Capacity  belongs to   ", {
    " %-6s %-9s  %-24s%7ld MB  %-13s",
    nullptr}};

// Opened beside the disk list; it moves left when it does not fit.
const TagMenuDef MenuHDriveType = {60, 5, kSetMenu, " Choose Type ", nullptr, {
    {"&Single Disk", 0},
    {"&Chaining", 1},
    {"RAID &0", 2},
    {"RAID &1", 3},
    {"RAID 1 + &HotFix", 4},
    {"RAID &4", 5},
    {"RAID 4 + H&otFix", 6},
    {"RAID &5", 7},
    {"RAID 5 + Ho&tFix", 8},
    {"RAI&D 10", 9},
    {"RAID 10 + Hot&Fix", 10},
    kEnd}};

// Shares its numbering with MenuConfHDriveExpert, so a tag means the same action in both. Tags 3
// and 4, the hot fix entries, exist only in this form. The Cluster Type line is a format with one
// string; the other labels have no placeholder.
const TagMenuDef MenuConfHDrive = {30, 8, kSetMenu, " Host Drive ", nullptr, {
    {"&Change Drive Name", 0},
    {"&Remove Host Drive", 2},
    kSeparator,
    {"&Add Hot Fix Drive", 3},
    {"Re&move Hot Fix Drive", 4},
    kSeparator,
    {"&Overwr. Master Boot Code", 8},
    kSeparator,
    {"Cl&uster Type (%s)", 10},
    {"Auto &Hot Plug", 13},
    kEnd}};

// Adds the tags 1, 6, 7, 11 and 12 to the shorter form and leaves out 3 and 4. Three lines need a
// string for their brackets: 10, 11 and 12.
const TagMenuDef MenuConfHDriveExpert = {30, 8, kSetMenu, " Host Drive ", nullptr, {
    {"&Change Drive Name", 0},
    {"&Swap Host Drives", 1},
    {"&Remove Host Drive", 2},
    kSeparator,
    {"Mer&ge Host Drives", 6},
    kSeparator,
    {"&Partition Drive", 7},
    {"&Overwr. Master Boot Code", 8},
    kSeparator,
    {"Cl&uster Type (%s)", 10},
    {"&Transaction Tracking (%s)", 11},
    {"&Write Back Cache (%s)", 12},
    {"Auto &Hot Plug", 13},
    kEnd}};

// A plain prompt without placeholders, unlike the size prompts that follow.
InputDef MenuDriveName = {20, 12, kSetMenu, "Name: ", 7};
InputDef MenuDriveSize = {20, 11, kSetMenu, "Drive Size (%ld..%ld MB): ", 10};
// The same two arguments as MenuDriveSize, but they are limits for one drive of the array and not
// for the array as a whole.
InputDef MenuADriveSize = {20, 11, kSetMenu, "Used Capacity per Drive (%ld..%ld MB): ", 10};
InputDef MenuPathName = {1, 11, kSetMenu, "Path: ", 64};

// The six texts are alike, so only the tag tells the channels apart. Each line takes the channel's
// name as its own string, padded to seven characters.
const TagMenuDef MenuRescanBus = {30, 8, kSetMenu, " Channel ", nullptr, {
    {" %-7s ", 0},
    {" %-7s ", 1},
    {" %-7s ", 2},
    {" %-7s ", 3},
    {" %-7s ", 4},
    {" %-7s ", 5},
    kEnd}};

// The answer can be an asterisk as well as a number, so it has to be examined as text before it is
// converted. The int in the prompt is the highest ID.
InputDef MenuRescanID = {20, 12, kSetMenu, "'*' to scan all, or '0'..'%d':  ", 3};

// ---- Array and logical drives ----

const TagMenuDef MenuConfADrive = {30, 8, kSetMenu, " Array Drive ", nullptr, {
    {"&Change Drive Name", 0},
    {"E&xpand Array Drive", 1},
    {"&Add RAID 1 Component", 2},
    {"R&eplace Array Component", 3},
    {"Re&move RAID 1 Component", 4},
    {"&Remove Array Drive", 5},
    kSeparator,
    {"A&dd Hot Fix Drive", 6},
    {"Rem&ove Hot Fix Drive", 7},
    {"&Hot Fix Pool Access", 8},
    kSeparator,
    {"Par&ity Verify", 9},
    {"Periodic Parity &Verify", 12},
    kSeparator,
    {"&Build/Rebuild Progress", 11},
    kEnd}};

// MenuConfADrive with one more entry, Parity Recalculate, under tag 10. The shorter form leaves
// that number unused, so all other tags agree between the two.
const TagMenuDef MenuConfADriveAdmin = {30, 8, kSetMenu, " Array Drive ", nullptr, {
    {"&Change Drive Name", 0},
    {"E&xpand Array Drive", 1},
    {"&Add RAID 1 Component", 2},
    {"R&eplace Array Component", 3},
    {"Re&move RAID 1 Component", 4},
    {"&Remove Array Drive", 5},
    kSeparator,
    {"A&dd Hot Fix Drive", 6},
    {"Rem&ove Hot Fix Drive", 7},
    {"&Hot Fix Pool Access", 8},
    kSeparator,
    {"Par&ity Verify", 9},
    {"Periodic Parity &Verify", 12},
    {"&Parity Recalculate", 10},
    kSeparator,
    {"&Build/Rebuild Progress", 11},
    kEnd}};

// The tag is the RAID level itself, which is why 2, 3 and 6 to 9 are missing. MenuHDriveType
// numbers its types differently: RAID 5 is 7 there and RAID 10 is 9.
const TagMenuDef MenuADriveType = {20, 10, kSetMenu, "Choose Type", nullptr, {
    {"  RAID &0  ", 0},
    {"  RAID &1  ", 1},
    {"  RAID &4  ", 4},
    {"  RAID &5  ", 5},
    {"  RAI&D 10  ", 10},
    kEnd}};

// Uses the same level numbers as MenuADriveType, without the levels 1 and 10.
const TagMenuDef MenuExpandRAIDType = {20, 10, kSetMenu, "Choose Type", nullptr, {
    {"  RAID &0   ", 0},
    {"  RAID &4   ", 4},
    {"  RAID &5   ", 5},
    kEnd}};

// 0 is the build that keeps the data and 1 the one that destroys it, so swapping the tags would
// cost data.
const TagMenuDef MenuBuildType = {20, 10, kSetMenu, " Choose Build Type ", nullptr, {
    {"&Non-destructive    Build", 0},
    {"&Destructive (fast) Build", 1},
    kEnd}};

// The tag is the stripe size in 512-byte sectors.
const TagMenuDef MenuStripingSize = {30, 10, kSetMenu, "Strip. Size", nullptr, {
    {"   16 KB   ", 32},
    {"   32 KB   ", 64},
    {"   64 KB   ", 128},
    {"  128 KB   ", 256},
    kEnd}};

// Unload Drive has tag 2 but stands last, after tag 3, so the tags do not rise down the list.
const TagMenuDef MenuConfLDrive = {30, 11, kSetMenu, " Log. Drive ", nullptr, {
    {"&Change Drive Name", 0},
    {"&Remove Drive", 1},
    kSeparator,
    {"&Add RAID 1 Component", 3},
    kSeparator,
    {"&Unload Drive", 2},
    kEnd}};

// RAID 0 is 16 in this menu, but 0 in MenuADriveType and 2 in MenuHDriveType. A type chosen here
// needs converting before it is compared with a value from either of those.
const TagMenuDef MenuLDriveType = {20, 10, kSetMenu, "Choose Type", nullptr, {
    {" &Chaining ", 32},
    {" RAID &0   ", 16},
    kEnd}};

// Both labels begin with P, so the & marks stand before their second letters to keep the two
// choices distinct.
const TagMenuDef MenuHotFixType = {20, 10, kSetMenu, "Choose Type", nullptr, {
    {" P&rivate Hot Fix ", 0},
    {" P&ool Hot Fix ", 1},
    kEnd}};

// ---- Enclosures, fault bus and cluster channels ----

const RollMenuDef MenuSafteSlots = {3, 5, kSetMenu, 1, 66, -1,
    " Enclosure Slot Configuration ", " ENTER: Add/Remove Disk ",
    " Slot  Chn    ID LUN  Vendor  Product          Attr. Cap(MB) Drive", {
    "   %d   %s",
    nullptr}};

// The headline is that of the slot list without the Slot column, and the row has no number in
// front of its string.
const RollMenuDef MenuSafteDisks = {5, 7, kSetMenu, 1, 58, -1,
    " Select Disk ", " ENTER: Select Disk ",
    "Chn    ID LUN  Vendor  Product          Attr Cap(MB) Drive", {
    "%s",
    nullptr}};

// The lines after the first two are formatted by the screen from its texts.
const RollMenuDef MenuSafteMisc = {10, 5, kSetInformation, 0, 56, -1,
    " Enclosure Status ", " F10: Refresh Info ", nullptr, {
    "Audible Alarm Status ......... (%s)",
    "Door Lock Status ............. (%s)",
    "%s",
    nullptr}};

// The tags equal the positions, as there is no separator between the entries.
const TagMenuDef MenuFaultbus = {30, 8, kSetMenu, " Intelligent Fault Bus ", nullptr, {
    {"&Change Settings    ", 0},
    {"&View Channel States    ", 1},
    {"&Perform LED Tests    ", 2},
    kEnd}};

// One channel entry each for up to six channels (tag 3 + channel); a
// controller with fewer channels shows fewer of them.
const TagMenuDef MenuFbConfig = {20, 5, kSetMenu, " Fault Bus Settings ", nullptr, {
    {"&Auto Hot Plug .................. (%s)", 0},
    {"SHELF &Monitoring ............... (%s)", 1},
    {"SHELF Error -> &Audible Alarm ... (%s)", 2},
    kSeparator,
    {"Fault Bus Chn. %-6s .......... (%s)", 3},
    {"Fault Bus Chn. %-6s .......... (%s)", 4},
    {"Fault Bus Chn. %-6s .......... (%s)", 5},
    {"Fault Bus Chn. %-6s .......... (%s)", 6},
    {"Fault Bus Chn. %-6s .......... (%s)", 7},
    {"Fault Bus Chn. %-6s .......... (%s)", 8},
    kEnd}};

// The LED legend first, then one line per channel in the last format.
const RollMenuDef MenuFbStates = {2, 5, kSetInformation, 1, 75, -1,
    " Fault Bus States ", " F4: More IDs, F10: Refresh Info ",
    "Channel  Fault Bus     Swap  SHELF  LED Code", {
    "LED Code Description         State",
    "    0    LED off             Disk OK",
    "    1    LED on              Remove/Insert Disk",
    "    2    LED slow  blinking  Build or Rebuild in progress",
    "    3    LED quick blinking  Array Idle/Error or Auto Hot Plug aborted",
    "   -2    ID not available",
    "%-6s   %-13s %-5ld %-6s  %-2d   %-2d   %-2d   %-2d   %-2d   %-2d   %-2d   %-2d",
    nullptr}};

// Takes eight ints, the IDs above the last eight columns of the channel lines in MenuFbStates.
// Both formats advance five columns per ID, "ID%-2d " here and "%-2d   " there, which keeps the
// numbers under their headings as long as they have at most two digits.
const char* const FbStatesSecondHeadline =
    "                       State Detect ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d ID%-2d";

// Tags 1 to 3 are the LED codes from the legend of MenuFbStates: on, slow and quick blinking. Tag
// 0 breaks the pattern: it is the standard test, while code 0 there means the LED is off.
const TagMenuDef MenuLedTest = {30, 8, kSetMenu, " Choose Test ", nullptr, {
    {"&Standard Test", 0},
    {"LED's &On", 1},
    {"LED's &Slow Blinking", 2},
    {"LED's &Quick Blinking", 3},
    kEnd}};

// The field widths and gaps add up to the record's width of 47: 2+3+12+2+12+2+14. A wider column
// needs a wider box.
const RollMenuDef MenuSelEnclosure = {10, 6, kSetMenu, 1, 47, -1,
    " Select Enclosure ", " ENTER: Select, F4: Edit Vendor/Name ",
    "No.  Vendor        Name          Status", {
    "%2d   %-12s  %-12s  %-14s",
    nullptr}};

InputDef MenuEnclosureVendor = {20, 12, kSetMenu, "Enclosure Vendor: ", 11};
// The three blanks after the colon make this prompt as long as the vendor prompt, 18 characters,
// so both inputs begin in the same column.
InputDef MenuEnclosureName = {20, 12, kSetMenu, "Enclosure Name:   ", 11};

// One entry each for up to six channels (tag = channel).
const TagMenuDef MenuClusterChn = {20, 8, kSetMenu, " Cluster Channels ", nullptr, {
    {"Clustering Chn. %-6s .......... (%s)", 0},
    {"Clustering Chn. %-6s .......... (%s)", 1},
    {"Clustering Chn. %-6s .......... (%s)", 2},
    {"Clustering Chn. %-6s .......... (%s)", 3},
    {"Clustering Chn. %-6s .......... (%s)", 4},
    {"Clustering Chn. %-6s .......... (%s)", 5},
    kEnd}};

// Listed as 0, 2, 1: Private local comes before Cluster although its tag is higher. Code that
// takes the row for the value would swap the two.
const TagMenuDef MenuClusterType = {30, 10, kSetMenu, nullptr, nullptr, {
    {"&Not configured", 0},
    {"&Private local", 2},
    {"&Cluster", 1},
    kEnd}};

// ---- Partitions (the host drive menu keeps its entry disabled) ----

const TagMenuDef MenuPartitionDrive = {30, 8, kSetMenu, " Partition Drive ", nullptr, {
    {"&Create Partition", 0},
    {"&Remove Partition", 1},
    {"Change Partition &Type", 2},
    kSeparator,
    {"&View Partitions", 3},
    kEnd}};

// The number has no fixed width, so a partition number of 10 or more moves its row one column to
// the right. Start and size are unsigned longs, right-aligned in nine places.
const RollMenuDef MenuViewPartitions = {10, 8, kSetInformation, 1, 44, -1,
    " Partitions ", nullptr,
    "No.  Type  Active  Start (MB)   Size (MB)", {
    " %d   %-4s  %-6s  %9lu   %9lu",
    nullptr}};

// The tag only chooses between the two kinds; the Type column of MenuViewPartitions is filled from
// a string.
const TagMenuDef MenuPartitionType = {30, 10, kSetMenu, " Partition Type ", nullptr, {
    {"&Primary Partition", 0},
    {"&Extended Partition", 1},
    kEnd}};

// Takes two longs in the same order as MenuDriveSize, smallest first.
InputDef MenuPartitionSize = {20, 12, kSetMenu, "Partition Size (%ld..%ld MB): ", 10};

// ---- Information, statistics, disk information, repair and events ----

RollMenuDef MenuViewInformation = {3, 8, kSetInformation, 0, 72, -1,
    " View Information ", nullptr, nullptr, {
    "%s",
    nullptr}};

// This record is not const, so whatever a screen changes in it stays changed for the next use. The
// tags equal the positions from 0 to 6.
TagMenuDef MenuStatistics = {20, 9, kSetMenu, " View Statistics ", nullptr, {
    {"&Host Drives", 0},
    {"&Logical Drives", 1},
    {"&Physical Drives", 2},
    {"&Cache statistics     ", 3},
    {"&Sample rate", 4},
    {"L&ogging On/Off", 5},
    {"&Driver statistics", 6},
    kEnd}};

// The column widths are given by the headline alone, since the row arrives as one finished string.
// The code that builds the rows has to follow any change to the headline.
const RollMenuDef MenuViewDiskInfo = {1, 5, kSetMenu, 1, 76, -1,
    " Hard Disk Information ", " F10: Refresh ",
    " Chn    ID  Vendor  Product           Rate  Retr./Reass. GrDef. Last Status", {
    "%s",
    nullptr}};

// The widths add up to the record's 40: 1+3+2+8+2+6+3+10+5, the last being the blanks at the end.
// Numbers of up to three digits keep the columns in place.
const RollMenuDef MenuRepairAdr = {3, 8, kSetMenu, 1, 40, -1,
    " Select Drive to repair ", nullptr,
    " No.  Name      Type     State     ", {
    " %3d  %-8s  %-6s   %-10s     ",
    nullptr}};

// The colon right after \x19 ends the escape. A letter from a to f in its place would be read as
// another hex digit. The record is not const, so changes to it last.
RollMenuDef hsEvtTemplate = {1, 3, kSetMenu, 1, 76, -1,
    " Controller Events ", "\x18\x19: scroll, F8: clear, F2: save + clear", nullptr, {
    "%s",
    nullptr}};

// With 0 the existing host drive takes in the free space; with 1 it keeps its size and the space
// becomes a second drive.
const TagMenuDef MenuFixHostSize = {9, 5, kSetMenu, " Fix Host Drive size ", nullptr, {
    {"Set Host Drive size to Array Drive size", 0},
    {"Use free drive space as new Host Drive", 1},
    kEnd}};

// The tags run from 0 to 18 without a gap and without separators. The first four lines take a
// string and those from tag 4 on an int, so the code that fills them has to change the argument
// type at 4; a wrong type is undefined behaviour in a printf format. The numbers 1 to 4 in front
// are section names inside the text and not tags.
const TagMenuDef MenuAdvCache = {25, 3, kSetMenu, " Advanced Cache Settings ", nullptr, {
    {"1.Flags      &DO_EVENT_HIT ....... (%s)", 0},
    {"             &READ_AHEAD ......... (%s)", 1},
    {"             &ADD_FLUSH_PROCS .... (%s)", 2},
    {"             &USE_XOR_ENGINE ..... (%s)", 3},
    {"2.Cache      &NUM_SETS ........... (%d)", 4},
    {"             &BLOCK_SIZE ......... (%d)", 5},
    {"             &PARITY_FRACTION .... (%d)", 6},
    {"3.Read Ahead &MAX_RD_AHD_PROCS ... (%d)", 7},
    {"             M&IN_RD_AHD_DEPTH ... (%d)", 8},
    {"             MA&X_RD_AHD_DEPTH ... (%d)", 9},
    {"             RD_A&HD_FTR ......... (%d)", 10},
    {"4.Write Back MAX_NUM_B&LOCKS ..... (%d)", 11},
    {"             &FLUSH_START_RATE ... (%d)", 12},
    {"             MAX_&TIME_F_STOPPED . (%d)", 13},
    {"             MAX_A&GE_DIRTY_BUF .. (%d)", 14},
    {"             MIN_P&ERCENT_DIRTY .. (%d)", 15},
    {"             FSTRAT1_THRESH&OLD .. (%d)", 16},
    {"             F&STRAT2_TX_LENGTH .. (%d)", 17},
    {"             FSTRAT2_D&CNT ....... (%d)", 18},
    kEnd}};

// Holds no list, so it needs no end entry, and it is the only record entered with Progress()
// below.
const ProgressDef ProgressWin1 = {15, 8, kSetMenu, 50, " Progress Information ", " Press ESC to quit "};

// The title is a format with the array (or mirror) drive's number.
const RollMenuDef MenuAutoHotPlug = {2, 5, kSetMenu, 1, 74, -1,
    " Auto Hot Plug for Array Drive %d ", " F5: Identify, F9: Encl. Status, F10: Refresh ",
    "Chn.    ID LUN  Vendor  Product          Drv Status  Hot Plug  Slot Status", {
    "%-7s %-7s %s%s %-12s%-10s%s",
    nullptr}};

// The tag is the hot plug mode of a slot. No screen opens it.
const TagMenuDef MenuAutoHotPlugMethod = {30, 10, kSetMenu, " Hot Plug Method ", nullptr, {
    {"&Manual", 0},
    {"&SAF-TE", 1},
    {"S&ES", 2},
    {"&Auto", 3},
    kEnd}};

// clang-format on

// ---- The list of records ----

namespace {

// This helper and the four after it set the kind and exactly one of the five pointers, the one
// that fits the kind; the rest stay null. Check the kind before using a pointer.
constexpr DefinitionRecordRef Tag(const char* name, const TagMenuDef& r) {
    return {name, RecordKind::TagMenu, &r, nullptr, nullptr, nullptr, nullptr};
}
// Takes the second pointer place. The parameter type makes the compiler refuse a record of another
// kind.
constexpr DefinitionRecordRef Combi(const char* name, const CombiMenuDef& r) {
    return {name, RecordKind::CombiMenu, nullptr, &r, nullptr, nullptr, nullptr};
}
// Keeps the address and not a copy, so a reader of the list sees the current state of records that
// are not const, such as MenuStatistics or hsEvtTemplate.
constexpr DefinitionRecordRef Roll(const char* name, const RollMenuDef& r) {
    return {name, RecordKind::RollMenu, nullptr, nullptr, &r, nullptr, nullptr};
}
// The input records can be changed, but the list reaches them through a const reference and so
// offers them for reading only.
constexpr DefinitionRecordRef Input(const char* name, const InputDef& r) {
    return {name, RecordKind::Input, nullptr, nullptr, nullptr, &r, nullptr};
}
// The last of the five places; a new kind of record would need a place of its own in all these
// helpers.
constexpr DefinitionRecordRef Progress(const char* name, const ProgressDef& r) {
    return {name, RecordKind::Progress, nullptr, nullptr, nullptr, nullptr, &r};
}

}  // namespace

// The size is fixed by kDefinitionRecordCount. One record too many does not compile, but one too
// few compiles and leaves an empty element at the end, so change the count together with the list.
// Each name is typed by hand beside its record, and nothing checks that the two agree.
// FbStatesSecondHeadline is not listed because it is a bare text and not a record.
const DefinitionRecordRef DefinitionRecords[kDefinitionRecordCount] = {
    Tag("MenuMainExpert", MenuMainExpert),
    Tag("MenuMain", MenuMain),
    Roll("MenuSelNode", MenuSelNode),
    Roll("MenuSelNodeAdmin", MenuSelNodeAdmin),
    Roll("MenuSelUpdateFile", MenuSelUpdateFile),
    Tag("MenuConfContr", MenuConfContr),
    Roll("MenuViewBBUInfo", MenuViewBBUInfo),
    Tag("MenuPeriodicHotFixTest", MenuPeriodicHotFixTest),
    Tag("MenuRemoveEnclCfg", MenuRemoveEnclCfg),
    Tag("MenuPeriodicTasks", MenuPeriodicTasks),
    Tag("MenuPeriodicVerifyDays", MenuPeriodicVerifyDays),
    Tag("MenuPVError", MenuPVError),
    Roll("MenuSelHour", MenuSelHour),
    Combi("MenuContrSettings", MenuContrSettings),
    Combi("MenuContrSettingsATA", MenuContrSettingsATA),
    Combi("MenuContrSettingsWithDomainValidation", MenuContrSettingsWithDomainValidation),
    Tag("MenuAdvContrSettings", MenuAdvContrSettings),
    Tag("MenuOnOff", MenuOnOff),
    Tag("MenuOnOffAuto", MenuOnOffAuto),
    Tag("MenuEnDis", MenuEnDis),
    Tag("MenuBiosWarn", MenuBiosWarn),
    Tag("MenuBios", MenuBios),
    Tag("MenuDPMEM", MenuDPMEM),
    Tag("MenuBiosDrives", MenuBiosDrives),
    Tag("MenuMemTest", MenuMemTest),
    Tag("MenuSCSIProt", MenuSCSIProt),
    Tag("MenuSelId", MenuSelId),
    Input("MenuSelDriveNo", MenuSelDriveNo),
    Tag("MenuSyRateN", MenuSyRateN),
    Tag("MenuSyRateUorW", MenuSyRateUorW),
    Tag("MenuSyRateUW", MenuSyRateUW),
    Tag("MenuSyRateU2W", MenuSyRateU2W),
    Tag("MenuSyRateU3W", MenuSyRateU3W),
    Tag("MenuForceU160", MenuForceU160),
    Tag("MenuAutoClassic", MenuAutoClassic),
    Roll("MenuSelDisk", MenuSelDisk),
    Roll("MenuSelDiskATA", MenuSelDiskATA),
    Roll("MenuTrgtID", MenuTrgtID),
    Roll("MenuTrgtID_ATA", MenuTrgtID_ATA),
    Tag("MenuExpand", MenuExpand),
    Roll("MenuViewDisk", MenuViewDisk),
    Tag("MenuFCInfo", MenuFCInfo),
    Tag("MenuConfDisk", MenuConfDisk),
    Tag("MenuInitDisk", MenuInitDisk),
    Tag("MenuInitDiskATA", MenuInitDiskATA),
    Tag("MenuAdvDisk", MenuAdvDisk),
    Tag("MenuInitDiskFC", MenuInitDiskFC),
    Roll("MenuSelDrive", MenuSelDrive),
    Roll("MenuSelDriveDisk", MenuSelDriveDisk),
    Tag("MenuHDriveType", MenuHDriveType),
    Tag("MenuConfHDrive", MenuConfHDrive),
    Tag("MenuConfHDriveExpert", MenuConfHDriveExpert),
    Input("MenuDriveName", MenuDriveName),
    Input("MenuDriveSize", MenuDriveSize),
    Input("MenuADriveSize", MenuADriveSize),
    Input("MenuPathName", MenuPathName),
    Tag("MenuRescanBus", MenuRescanBus),
    Input("MenuRescanID", MenuRescanID),
    Tag("MenuConfADrive", MenuConfADrive),
    Tag("MenuConfADriveAdmin", MenuConfADriveAdmin),
    Tag("MenuADriveType", MenuADriveType),
    Tag("MenuExpandRAIDType", MenuExpandRAIDType),
    Tag("MenuBuildType", MenuBuildType),
    Tag("MenuStripingSize", MenuStripingSize),
    Tag("MenuConfLDrive", MenuConfLDrive),
    Tag("MenuLDriveType", MenuLDriveType),
    Tag("MenuHotFixType", MenuHotFixType),
    Roll("MenuSafteSlots", MenuSafteSlots),
    Roll("MenuSafteDisks", MenuSafteDisks),
    Roll("MenuSafteMisc", MenuSafteMisc),
    Tag("MenuFaultbus", MenuFaultbus),
    Tag("MenuFbConfig", MenuFbConfig),
    Roll("MenuFbStates", MenuFbStates),
    Tag("MenuLedTest", MenuLedTest),
    Roll("MenuSelEnclosure", MenuSelEnclosure),
    Input("MenuEnclosureVendor", MenuEnclosureVendor),
    Input("MenuEnclosureName", MenuEnclosureName),
    Tag("MenuClusterChn", MenuClusterChn),
    Tag("MenuClusterType", MenuClusterType),
    Tag("MenuPartitionDrive", MenuPartitionDrive),
    Roll("MenuViewPartitions", MenuViewPartitions),
    Tag("MenuPartitionType", MenuPartitionType),
    Input("MenuPartitionSize", MenuPartitionSize),
    Roll("MenuViewInformation", MenuViewInformation),
    Tag("MenuStatistics", MenuStatistics),
    Roll("MenuViewDiskInfo", MenuViewDiskInfo),
    Roll("MenuRepairAdr", MenuRepairAdr),
    Roll("hsEvtTemplate", hsEvtTemplate),
    Tag("MenuFixHostSize", MenuFixHostSize),
    Tag("MenuAdvCache", MenuAdvCache),
    Progress("ProgressWin1", ProgressWin1),
    Roll("MenuAutoHotPlug", MenuAutoHotPlug),
    Tag("MenuAutoHotPlugMethod", MenuAutoHotPlugMethod),
};
