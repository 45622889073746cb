/*
 * Follows a mirror's build in a progress window. Each round queries the drive, sets the window up
 * and lets WatchProgress run it, with a callback that repeats the query. Any end of the watch but
 * Escape leads back to the query, which decides whether to go on.
 */
#include "mirror_progress.h"

#include <vemorlib/array_drive.h>
#include <vemorlib/vemor.h>

#include "menu_records.h"
#include "messages.h"
#include "my_menu.h"
#include "progress_watch.h"

namespace {

constexpr const char* kBuildTitle = " Progress Information: Array Build ";

// A failed query returns false and leaves *percent as it was.
bool Ask(CMirrorDrive& mirror, int* percent) {
    ArrayOpRequest op(ArrayOpRequest::kQuery, 0);
    if (!mirror.GetProgress(op)) return false;
    *percent = ClampPercent(op.Value());
    return true;
}

// The build has ended or the window failed: the drive lists change with the
// end of a build, so they are read again.
int CloseWindow(CController* controller) {
    if (controller != nullptr) controller->RefreshDrives();
    return 1;
}

}  // namespace

int MirrorBuildProgress(CController* controller, CMirrorDrive* mirror, int* kind) {
    CProgress window(&ProgressWin1);
    // Neither case writes *kind or reads the drive lists again.
    if (mirror == nullptr || !window.IsValid()) return 1;
    int startPercent = 0;
    while (Ask(*mirror, &startPercent)) {
        *kind = kMirrorProgressBuild;
        if (!window.SetUp(kBuildTitle, nullptr)) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return CloseWindow(controller);
        }
        if (WatchProgress(window, startPercent, [mirror](int* percent) { return Ask(*mirror, percent); }) ==
            WatchEnd::Escape)
            return 0;
    }
    *kind = kMirrorProgressNothing;
    return CloseWindow(controller);
}
