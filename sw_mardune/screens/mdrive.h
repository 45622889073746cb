// The mirror (RAID-1) drive pieces every drive screen shares: what a mirror
// belongs to, its maintenance-mode bracket, its component list, and the
// mirror's name as its first component keeps it.
#pragma once

#include <cstddef>

class CController;
class CMirrorDrive;

// "Array %d" for a mirror inside an array drive, else "Host  %d" with its
// first host drive, else nothing; into ScratchPad.
const char* GetMdrParent(CController* controller, const CMirrorDrive* mirror);
// The controller's maintenance mode for the mirror's first host drive, or
// for all drives when allDrives is non-zero or it has none; a refusal shows
// "M5042" and gives false.
bool MdrStartMaintMode(CMirrorDrive* mirror, int allDrives);
// Leaves that mode again; true.
bool MdrStopMaintMode(CMirrorDrive* mirror, int allDrives);
// The components (and the pool hot fix drives when the mirror may use the
// pool), until Escape. 1.
int ViewMDriveComponents(CController* controller, CMirrorDrive* mirror);

// The mirror's name: the head name in its first component's drive
// information, which the controller does not terminate at its eight
// characters; empty when the mirror has no first component.
inline constexpr std::size_t kHeadNameSize = 9;
void MdrHeadName(const CMirrorDrive& mirror, char (&name)[kHeadNameSize]);

class CLogDrive;

// Mirrors drive (the first component of a mirror drive, or a logical drive
// not yet mirrored) onto a new drive the operator chooses; with hotFix the
// new drive joins the hot-fix pool for the mirror instead. True when done.
bool MirrorAddDrive(CController* controller, CLogDrive* drive, int hotFix);
// The removal of the mirror's missing drives, or of one component. 1.
int MirrorRemoveDrive(CController* controller, CMirrorDrive* mirror);
// The removal of a pool hot fix drive the mirror may use. False when there
// is none, else 1.
bool MirrorRemoveHotFix(CController* controller, CMirrorDrive* mirror, int removeDrive);
