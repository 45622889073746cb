/*
 * Defines the run's settings: flags off, Express menu, 25 lines, no system.
 */
#include "console_options.h"

int bAdminMode = 0;
int bAdvCache = 0;
int bDestructive = 0;
int bRecalculate = 0;
int bVJUpgrade = 0;
int bArrayResize = 0;
int bLock = 0;
int bNoPartitionCheck = 0;

int ExpertMode = 0;
int LineMode = 25;

CMachine* pMachine = nullptr;
