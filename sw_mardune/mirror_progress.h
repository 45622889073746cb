// The progress window of a mirror drive's build (the copy onto a component
// that joined it). The drive menu and the quit check show it.
#pragma once

class CController;
class CMirrorDrive;

// *kind of a mirror's window: the build, or nothing (more) runs.
inline constexpr int kMirrorProgressBuild = 0;
inline constexpr int kMirrorProgressNothing = -1;

// Follows the mirror's build until it ends (1) or the operator leaves with
// Escape (0; the copy goes on in the controller). When the window closes
// by itself the controller's drive lists are read again, so the mirror
// pointer and every index into those lists are stale afterwards. A window
// that cannot be made gives 1 with nothing shown.
int MirrorBuildProgress(CController* controller, CMirrorDrive* mirror, int* kind);
