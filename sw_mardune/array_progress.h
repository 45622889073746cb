// The progress window of an array drive's expansion, build or rebuild. The
// drive menu and the quit check show it; each phase that runs gets its own
// title, and the window ends when nothing more runs.
#pragma once

class CArrayDrive;

// What a progress window followed last.
enum ArrayProgressKind {
    kProgressNothing = -1,
    kProgressExpansion = 0,
    kProgressBuild = 1,
    kProgressRebuild = 2,
};

// Follows what runs on the array until it ends (1) or the operator leaves
// with Escape (0; the operation goes on in the controller). *kind tells
// which operation the window showed last, kProgressNothing when nothing
// (more) runs. A window that cannot be made gives 1 with nothing shown.
int BuildRebuildProgress(CArrayDrive* array, int* kind);
