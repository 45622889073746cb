// The definition records of the console's widgets: one record per widget use,
// in five layouts, read by the widget classes when they are built.
//
// Positions are screen columns and rows, used when a widget opens at a fixed
// position (otherwise it cascades below the line chosen in the widget under
// it). colorSet is a set of the colour table (colors.h). In an entry text "&"
// marks the hot-key letter that follows; an entry whose text begins with the
// character 196 is a separator (tag -1), the rest of its text a label inside
// the line. Entry and format lists end with a null text.
//
// The records are constant, except those that screens write into at run time;
// those are declared without const below, each with what is written.
#pragma once

// 29 entries (or formats) at most, and the end.
inline constexpr int kRecordEntries = 30;

// First character of a separator entry.
inline constexpr char kSeparatorMark = '\xC4';

struct MenuEntryDef {
    const char* text;
    int tag;
};

// CTagMenu, SelectEntry. The entry after the last has a null text and tag -1.
struct TagMenuDef {
    int x;
    int y;
    int colorSet;
    const char* title;   // null: none
    const char* footer;  // null: none
    MenuEntryDef entries[kRecordEntries];
};

// CCombiMenu: nFixed fixed entries (their tags are the results), then the
// templates of the list lines (tags unused), ended by a null text; the last
// groupSize templates repeat for list lines beyond the templates.
struct CombiMenuDef {
    int x;
    int y;
    int colorSet;
    int width;       // text columns of the dialog
    int maxVisible;  // visible list lines, -1: all
    int groupSize;   // 0: no list
    int nFixed;
    const char* title;
    const char* footer;
    MenuEntryDef entries[kRecordEntries];
};

// CHRollMenu: line i is formatted with format i, lines beyond the last format
// with the last one.
struct RollMenuDef {
    int x;
    int y;
    int colorSet;
    int headlineCount;  // 0 or 1
    int width;
    int maxLines;       // visible lines, -1: as many as there are
    const char* title;
    const char* footer;
    const char* headline;
    const char* formats[kRecordEntries];
};

// CWinput. The prompt may be a format that the screen fills before use.
struct InputDef {
    int x;
    int y;
    int colorSet;
    const char* prompt;
    int maxLen;  // characters of the edit field
};

// CProgress.
struct ProgressDef {
    int x;
    int y;
    int colorSet;
    int width;  // bar cells
    const char* title;
    const char* footer;
};

bool IsSeparator(const MenuEntryDef& entry);
// Entries (formats) up to the ending null text; kRecordEntries when a record
// has no end, which no record here lacks.
int CountEntries(const MenuEntryDef (&entries)[kRecordEntries]);
// The text of a value menu's entry of the tag ("" when it has none).
const char* ValueText(const TagMenuDef& menu, int tag);
int CountFormats(const RollMenuDef& record);

// Main menus and the controller list.
extern const TagMenuDef MenuMainExpert;
extern const TagMenuDef MenuMain;
extern const RollMenuDef MenuSelNode;
extern const RollMenuDef MenuSelNodeAdmin;
// Firmware update.
extern const RollMenuDef MenuSelUpdateFile;
// Controller configuration.
extern const TagMenuDef MenuConfContr;
extern const RollMenuDef MenuViewBBUInfo;
extern const TagMenuDef MenuPeriodicHotFixTest;
extern const TagMenuDef MenuRemoveEnclCfg;
extern const TagMenuDef MenuPeriodicTasks;
extern const TagMenuDef MenuPeriodicVerifyDays;
extern const TagMenuDef MenuPVError;
extern const RollMenuDef MenuSelHour;
extern const CombiMenuDef MenuContrSettings;
extern const CombiMenuDef MenuContrSettingsATA;
extern const CombiMenuDef MenuContrSettingsWithDomainValidation;
extern const TagMenuDef MenuAdvContrSettings;
// Value menus.
extern const TagMenuDef MenuOnOff;
extern const TagMenuDef MenuOnOffAuto;
extern const TagMenuDef MenuEnDis;
extern const TagMenuDef MenuBiosWarn;
extern const TagMenuDef MenuBios;
extern const TagMenuDef MenuDPMEM;
extern const TagMenuDef MenuBiosDrives;
extern const TagMenuDef MenuMemTest;
extern const TagMenuDef MenuSCSIProt;
extern const TagMenuDef MenuSelId;
extern InputDef MenuSelDriveNo;  // x: moved left when the box does not fit
extern const TagMenuDef MenuSyRateN;
extern const TagMenuDef MenuSyRateUorW;
extern const TagMenuDef MenuSyRateUW;
extern const TagMenuDef MenuSyRateU2W;
extern const TagMenuDef MenuSyRateU3W;
extern const TagMenuDef MenuForceU160;
extern const TagMenuDef MenuAutoClassic;
// Physical devices.
extern const RollMenuDef MenuSelDisk;
extern const RollMenuDef MenuTrgtID;
extern const RollMenuDef MenuTrgtID_ATA;
extern const RollMenuDef MenuSelDiskATA;
extern const TagMenuDef MenuExpand;
extern const RollMenuDef MenuViewDisk;
extern const TagMenuDef MenuFCInfo;
extern const TagMenuDef MenuConfDisk;
extern TagMenuDef MenuInitDisk;  // footer: set by the screen for the bus type
extern const TagMenuDef MenuInitDiskATA;
extern const TagMenuDef MenuAdvDisk;
extern const TagMenuDef MenuInitDiskFC;
// Drive lists, host drives and inputs.
extern const RollMenuDef MenuSelDrive;
extern const RollMenuDef MenuSelDriveDisk;
extern const TagMenuDef MenuHDriveType;
extern const TagMenuDef MenuConfHDrive;
extern const TagMenuDef MenuConfHDriveExpert;
extern InputDef MenuDriveName;   // x: moved left when the box does not fit
extern InputDef MenuDriveSize;   // x: moved left when the box does not fit
extern InputDef MenuADriveSize;  // x: moved left when the box does not fit
extern InputDef MenuPathName;    // x: moved left when the box does not fit
extern const TagMenuDef MenuRescanBus;
extern InputDef MenuRescanID;    // x: moved left when the box does not fit
// Array and logical drives.
extern const TagMenuDef MenuConfADrive;
extern const TagMenuDef MenuConfADriveAdmin;
extern const TagMenuDef MenuADriveType;
extern const TagMenuDef MenuExpandRAIDType;
extern const TagMenuDef MenuBuildType;
extern const TagMenuDef MenuStripingSize;
extern const TagMenuDef MenuConfLDrive;
extern const TagMenuDef MenuLDriveType;
extern const TagMenuDef MenuHotFixType;
// Enclosures, fault bus and cluster channels.
extern const RollMenuDef MenuSafteSlots;
extern const RollMenuDef MenuSafteDisks;
extern const RollMenuDef MenuSafteMisc;
extern const TagMenuDef MenuFaultbus;
extern const TagMenuDef MenuFbConfig;
extern const RollMenuDef MenuFbStates;
extern const TagMenuDef MenuLedTest;
extern const RollMenuDef MenuSelEnclosure;
extern InputDef MenuEnclosureVendor;  // x: moved left when the box does not fit
extern InputDef MenuEnclosureName;    // x: moved left when the box does not fit
extern const TagMenuDef MenuClusterChn;
extern const TagMenuDef MenuClusterType;
// Partitions.
extern const TagMenuDef MenuPartitionDrive;
extern const RollMenuDef MenuViewPartitions;
extern const TagMenuDef MenuPartitionType;
extern InputDef MenuPartitionSize;  // x: moved left when the box does not fit
// Information, statistics, disk information, repair and events.
extern RollMenuDef MenuViewInformation;  // width: set from the background's width
extern TagMenuDef MenuStatistics;        // outside administrator mode its last entry becomes the end
extern const RollMenuDef MenuViewDiskInfo;
extern const RollMenuDef MenuRepairAdr;
extern RollMenuDef hsEvtTemplate;        // y, width, maxLines and headline: set before each use
extern const TagMenuDef MenuFixHostSize;
extern const TagMenuDef MenuAdvCache;
extern const ProgressDef ProgressWin1;
extern const RollMenuDef MenuAutoHotPlug;
extern const TagMenuDef MenuAutoHotPlugMethod;

// The second head line of MenuFbStates (a format with the eight ids of the
// page shown); a scrolling-list record holds one headline of its own.
extern const char* const FbStatesSecondHeadline;

// Every record above, in the order of the list of records, for tests and
// tools that walk them.
enum class RecordKind { TagMenu, CombiMenu, RollMenu, Input, Progress };
struct DefinitionRecordRef {
    const char* name;
    RecordKind kind;
    const TagMenuDef* tagMenu;
    const CombiMenuDef* combiMenu;
    const RollMenuDef* rollMenu;
    const InputDef* input;
    const ProgressDef* progress;
};
inline constexpr int kDefinitionRecordCount = 93;
extern const DefinitionRecordRef DefinitionRecords[kDefinitionRecordCount];
