/*
 * Shared helpers for operations that change a controller's drives: releasing host drives,
 * committing, refreshing the drive lists, checking cluster access and handing out drive numbers.
 * Most take a controller and read its lists as they stand at the time of the call. A list update
 * rebuilds the very arrays an asking object may live in, so the asker's place is determined before
 * the update runs. The index-list helpers report failure through their owner's error word and a
 * return of -1.
 */
#include "drive_common.h"

#include <krxlib/krxdrives.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>

#include <algorithm>
#include <functional>
#include <cstring>

namespace drive_common {

namespace {

std::uint16_t HandleOf(const CController& controller) { return static_cast<std::uint16_t>(controller.GetNumber()); }

// Tests whether the address lies inside the list's storage, so a CVemorBase part that does not
// start at the beginning of its element is found too. std::less gives a total order over pointers,
// which the built-in < does not promise for pointers into different arrays.
template <class T>
bool InList(const KRXArray<T>& list, const void* object) {
    if (list.Count() == 0) return false;
    const std::less<const void*> before;
    return !before(object, list.Data()) && before(object, list.Data() + list.Count());
}

// An object of the controller's drive lists is gone once the update has rebuilt them: it must not
// be written to then, and the controller keeps the reason.
bool InDriveLists(const CController& c, const CVemorBase& object) {
    return InList(c.GetLogDrives(), &object) || InList(c.GetMirrorDrives(), &object) ||
           InList(c.GetArrayDrives(), &object) || InList(c.GetHostDrives(), &object) ||
           InList(c.GetLogDriveBuilders(), &object);
}

template <class Update>
bool RunUpdate(CController& controller, CVemorBase& asker, Update update) {
    // Must be worked out before update(): afterwards the lists may have new storage, and the
    // asker's address would say nothing about where it used to live.
    const bool listed = InDriveLists(controller, asker);
    if (update()) return true;
    if (!listed) asker.SetError(controller.GetError());
    return false;
}

}  // namespace

bool ReleasesHostDrives(const CController& controller) { return controller.GetFirmwareMinor() >= kReleaseFromMinor; }

krxStatus ReleaseHostDrives(const CController& controller, std::uint16_t drive) {
    return ReleasesHostDrives(controller) ? krxCmd_0x10010004(HandleOf(controller), drive) : krxSuccess;
}

krxStatus Commit(const CController& controller) { return krxCommitConfig(HandleOf(controller), kWholeController); }

bool UpdateDriveLists(CController& controller, CVemorBase& asker) {
    return RunUpdate(controller, asker, [&] { return controller.RefreshDrives(); });
}

bool Rescan(CController& controller, CVemorBase& asker) {
    return RunUpdate(controller, asker, [&] { return controller.Rescan(); });
}

bool OnlyMirror(const CController& controller) {
    return controller.GetMirrorDrives().Count() == 1 && controller.GetArrayDrives().Count() == 0;
}

namespace {

constexpr std::uint8_t kClusterFromMinor = 30;

const CHostDrive* FirstHostDrive(const CController* controller, const KRXArray<int>& hostDrives) {
    if (!controller || hostDrives.Count() == 0) return nullptr;
    // The first index alone decides cluster questions. An index outside the present host-drive
    // list gives nullptr, which the callers treat as not being a cluster drive.
    const int i = hostDrives[0];
    const KRXArray<CHostDrive>& all = controller->GetHostDrives();
    return i >= 0 && i < all.Count() ? &all[i] : nullptr;
}

}  // namespace

bool IsClusterDrive(const CController* controller, const KRXArray<int>& hostDrives) {
    const CHostDrive* h = FirstHostDrive(controller, hostDrives);
    return h && h->IsClusterType1();
}

bool HasConfigAccess(const CController* controller, const KRXArray<int>& hostDrives) {
    if (!controller || controller->GetFirmwareMinor() < kClusterFromMinor || !IsClusterDrive(controller, hostDrives))
        return true;
    // The pointer needs no test here: IsClusterDrive has just returned true, which it does only
    // when FirstHostDrive found an entry.
    return FirstHostDrive(controller, hostDrives)->GetCluster().thisNodeAccess != 0;
}

bool IsAccessedByOtherNodes(const CController* controller, const KRXArray<int>& hostDrives) {
    if (!controller || controller->GetFirmwareMinor() < kClusterFromMinor || !IsClusterDrive(controller, hostDrives))
        return false;
    return FirstHostDrive(controller, hostDrives)->GetCluster().otherNodesAccess != 0;
}

void SwitchRefresh(CThreadList& object, std::int32_t& interval, int seconds) {
    const int before = interval;
    // The new interval is stored before the thread starts, because the refresh loop reads it
    // through a reference. A change from 5 to 10 neither starts nor stops a thread; the running
    // loop picks the value up at its next one-second check.
    interval = seconds;
    if (before == 0 && seconds != 0)
        object.StartThread(1, 0, 0);
    else if (before != 0 && seconds == 0)
        object.StopThread(-1, true);
}

void SetText(char* field, std::size_t size, const char* text) {
    if (size == 0) return;
    // One byte is kept for the terminator: with size 8 and a text of 10 characters, 7 are copied
    // and the last byte becomes zero. The memset also clears what an earlier, longer text left
    // behind.
    const std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}

void PutName(std::uint8_t* name8, const char* text) {
    std::memset(name8, 0, CLogDrive::kNameSize);
    // A text that fills the whole field leaves no terminating zero, so a reader must bound the
    // name by kNameSize.
    std::memcpy(name8, text, strnlen(text, CLogDrive::kNameSize));
}

// Takes a snapshot of the builders' numbers. Take relies on them being ascending and free of
// duplicates: a repeated number would break the search for consecutive runs and could be handed
// out twice.
FreeNumbers::FreeNumbers(const CController& controller) {
    for (const CLogDriveBuilder& b : controller.GetLogDriveBuilders()) numbers_.push_back(b.GetNumber());
    std::sort(numbers_.begin(), numbers_.end());
    numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
}

int FreeNumbers::Take(int wanted) {
    if (numbers_.empty()) return -1;
    // Starts at the highest number, which is also the answer when none is at or above wanted. With
    // 3, 4, 7, 8, 9 free, wanted 0xFFFF walks down from 9 to 7 and stops because 4 + 1 is not 7;
    // wanted 5 gives 7, and wanted 12 gives 9.
    std::size_t at = numbers_.size() - 1;
    if (wanted == -1 || wanted == 0xFFFF) {
        while (at > 0 && numbers_[at - 1] + 1 == numbers_[at]) --at;
    } else {
        const auto it = std::lower_bound(numbers_.begin(), numbers_.end(), wanted);
        if (it != numbers_.end()) at = static_cast<std::size_t>(it - numbers_.begin());
    }
    const int number = numbers_[at];
    numbers_.erase(numbers_.begin() + static_cast<std::ptrdiff_t>(at));
    return number;
}

int AppendIndex(KRXArray<int>& list, int value, CVemorBase& owner) {
    const int count = list.Count();
    if (!list.SetSize(count + 1)) {
        owner.SetError(vemorErrNoMemory);
        return -1;
    }
    list[count] = value;
    return count;
}

int RemoveIndex(KRXArray<int>& list, int i, CVemorBase& owner) {
    if (i < 0 || i >= list.Count()) {
        owner.SetError(vemorErrInvalidParameter);
        return -1;
    }
    // The shortened list is built aside, so the original is still whole if the allocation fails.
    // Removing position 1 from 5, 6, 7 returns 6 and leaves 5, 7; a list of one entry is replaced
    // by the empty array without allocating.
    KRXArray<int> rest;
    if (list.Count() > 1 && !rest.SetSize(list.Count() - 1)) {
        owner.SetError(vemorErrNoMemory);
        return -1;
    }
    const int removed = list[i];
    for (int k = 0, out = 0; k < list.Count(); ++k)
        if (k != i) rest[out++] = list[k];
    list = std::move(rest);
    return removed;
}

}  // namespace drive_common
