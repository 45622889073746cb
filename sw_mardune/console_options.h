// The console-wide settings of a run: the option flags the command line sets
// (SW_Version, the colour choice, is in console_globals.h), the main menu's
// form, the line mode and the system whose controllers every screen reaches.
#pragma once

class CMachine;

// Each 0 or 1; set only by the command line.
extern int bAdminMode;         // "ZORADMIN": administrator layouts, keys and limits
extern int bAdvCache;          // "CACHE": the advanced cache parameters of the controller settings
extern int bDestructive;       // "DESTRUCTIVE": the build type may be chosen for a new array drive
extern int bRecalculate;       // "RECALCULATE": the array drive menu offers the parity recalculation
extern int bVJUpgrade;         // "VJUPGRADE": no refusal of the VJ and VQ upgrade beyond x.31
extern int bArrayResize;       // "ARRAYRESIZE": F9 of the array drive list fits the host drive size
extern int bLock;              // "LOCK": the host's driver is prepared before a disk is hot-plugged
extern int bNoPartitionCheck;  // "PARTITION": no partition-table check before a host drive goes

// 0 the Express main menu, 1 the Advanced one; kept across controllers.
extern int ExpertMode;
// 25, 28, 43 or 50, as F9 of the controller list chooses.
extern int LineMode;

// The first system of the first transport, taken anew by every full scan;
// null while there is none.
extern CMachine* pMachine;
