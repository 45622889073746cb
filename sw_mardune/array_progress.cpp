/*
 * Follows whatever runs on one array drive in a single progress window. FindRunningPhase puts the
 * queries of kPhases to the drive in table order, and the first that succeeds decides the kind,
 * the title and the starting percentage. WatchProgress then repeats that same query through Ask
 * until it ends or Escape is pressed. After an ended phase the loop searches the table again, so a
 * following operation reuses the window under a new title.
 */
#include "array_progress.h"

#include <rqdx/records/array_record.h>
#include <vemorlib/array_drive.h>

#include "menu_records.h"
#include "messages.h"
#include "my_menu.h"
#include "progress_watch.h"

namespace {

using Query = bool (CArrayDrive::*)(ArrayOpRequest&);

// What may run on an array, asked in this order.
struct Phase {
    int kind;
    Query query;
    const char* title;
};

// A null title means that TitleOf picks one from the array's flags.
constexpr Phase kPhases[] = {
    {kProgressExpansion, &CArrayDrive::Expand, " Progress Information: Expansion "},
    {kProgressBuild, &CArrayDrive::GetProgress, nullptr},
    {kProgressRebuild, &CArrayDrive::GetExpandProgress, " Progress Information: Array Rebuild "},
};

constexpr const char* kDestructiveBuild = " Progress Information: Destructive Array Build ";
constexpr const char* kNonDestructiveBuild = " Progress Information: Non-destructive Array Build ";

bool Ask(CArrayDrive& array, Query query, int* percent) {
    ArrayOpRequest op(ArrayOpRequest::kQuery, 0);
    // A failed query returns before *percent is written, so the caller's value stays.
    if (!(array.*query)(op)) return false;
    *percent = ClampPercent(op.Value());
    return true;
}

// The first phase whose query succeeds, with its percentage; null for none.
const Phase* FindRunningPhase(CArrayDrive& array, int* percent) {
    for (const Phase& phase : kPhases)
        if (Ask(array, phase.query, percent)) return &phase;
    return nullptr;
}

const char* TitleOf(const Phase& phase, const CArrayDrive& array) {
    if (phase.title != nullptr) return phase.title;
    // The flags as the query just read them: a build that wipes the data is
    // named so.
    return (array.GetFlags() & rqdx::arrayrecord::kFlagDestructive) != 0 ? kDestructiveBuild : kNonDestructiveBuild;
}

}  // namespace

int BuildRebuildProgress(CArrayDrive* array, int* kind) {
    CProgress window(&ProgressWin1);
    // This return leaves *kind unwritten, so a caller should set it beforehand.
    if (array == nullptr || !window.IsValid()) return 1;
    for (;;) {
        int startPercent = 0;
        const Phase* phase = FindRunningPhase(*array, &startPercent);
        if (phase == nullptr) {
            *kind = kProgressNothing;
            return 1;
        }
        *kind = phase->kind;
        if (!window.SetUp(TitleOf(*phase, *array), nullptr)) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        const Query query = phase->query;
        const WatchEnd end =
            WatchProgress(window, startPercent, [array, query](int* percent) { return Ask(*array, query, percent); });
        // Any other end goes round again, and only a search that finds nothing returns 1.
        if (end == WatchEnd::Escape) return 0;
    }
}
