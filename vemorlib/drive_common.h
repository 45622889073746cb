// What the logical-drive, builder and mirror objects share: the requests
// every drive change ends with, the controller's drive-list update, texts
// kept in fixed fields, and the free drive numbers an operation hands out.
#pragma once

#include <vemorlib/controller.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drive_common {

// From this minor version on, a drive whose host drives a change touches is released first.
inline constexpr std::uint8_t kReleaseFromMinor = 19;
inline constexpr std::uint32_t kWholeController = 0xFFFF;
// An end marker's drive number in the hot-fix pool lists.
inline constexpr std::uint32_t kPoolEnd = 0xFFFF;
inline constexpr std::size_t kPoolEntrySize = 8;
inline constexpr int kPoolEntries = 35;
// The member-disk lists (0x6F): the caller's room in entries, a u16 at this offset of the buffer.
inline constexpr std::size_t kMemberListRoom = 22;

bool ReleasesHostDrives(const CController& controller);
// The host-drive release of a drive (minor version 19 and later); its status, 0 when not sent.
krxStatus ReleaseHostDrives(const CController& controller, std::uint16_t drive);
krxStatus Commit(const CController& controller);

// The controller's drive-list update and its full rescan. Both rebuild the controller's lists, so an
// asker that lives in them is gone afterwards: the caller must not touch it again, and a failure is
// then told only by the controller's error word. Any other asker gets the controller's word on a
// failure (an allocation failure there is 0x04000001).
bool UpdateDriveLists(CController& controller, CVemorBase& asker);
bool Rescan(CController& controller, CVemorBase& asker);
// Whether the controller has exactly one mirror drive and no array drive: the only user of its
// hot-fix pool.
bool OnlyMirror(const CController& controller);

// Cluster access through a drive's first host drive (hostDrives: host-drive indexes): whether it is a
// cluster drive, whether this node may configure it, whether other nodes use it.
bool IsClusterDrive(const CController* controller, const KRXArray<int>& hostDrives);
bool HasConfigAccess(const CController* controller, const KRXArray<int>& hostDrives);
bool IsAccessedByOtherNodes(const CController* controller, const KRXArray<int>& hostDrives);

// The background refresh of a drive object: SwitchRefresh starts procedure 1 when the interval
// goes from 0 to non-zero and stops every procedure (and waits) when it goes to 0; RefreshLoop
// refreshes every interval seconds until the thread is asked to stop.
void SwitchRefresh(CThreadList& object, std::int32_t& interval, int seconds);
template <class Refresh>
void RefreshLoop(const ThreadRec& thread, const std::int32_t& interval, Refresh refresh) {
    while (!thread.IsStopRequested()) {
        for (int s = 0; s < interval && !thread.IsStopRequested(); ++s) sleep(1);
        if (thread.IsStopRequested()) break;
        refresh();
    }
}

// Copies text into a field of size bytes, cut and terminated.
void SetText(char* field, std::size_t size, const char* text);
// An 8-byte drive name from text (cut at 8, zero-padded).
void PutName(std::uint8_t* name8, const char* text);

// The pending and link lists: append (the previous count, -1 without memory) and remove entry i (the
// removed value; -1 with 0x04000001 without memory, 0x04000003 for a bad position).
int AppendIndex(KRXArray<int>& list, int value, CVemorBase& owner);
int RemoveIndex(KRXArray<int>& list, int i, CVemorBase& owner);

// Empties a pending list when the operation that was to add its drives fails: left filled, the
// drives would ride along with the next attempt and spoil the free-space test. The operation calls
// Done once it has succeeded and before anything rescans (which may end the list's owner).
class PendingOnFailure {
public:
    explicit PendingOnFailure(KRXArray<int>& pending) : pending_(&pending) {}
    ~PendingOnFailure() {
        if (pending_) pending_->SetSize(0);
    }
    PendingOnFailure(const PendingOnFailure&) = delete;
    PendingOnFailure& operator=(const PendingOnFailure&) = delete;
    void Done() { pending_ = nullptr; }

private:
    KRXArray<int>* pending_;
};

// The controller's free drive numbers as one operation hands them out: every number is taken once,
// so two drives of one operation never get the same number.
class FreeNumbers {
public:
    explicit FreeNumbers(const CController& controller);
    // wanted 0xFFFF (or -1): the first number of the highest run of consecutive free numbers; else
    // the first free number at or above wanted, or the highest free number when none is. -1 when
    // every number is taken.
    int Take(int wanted);
    bool Empty() const { return numbers_.empty(); }

private:
    std::vector<std::uint16_t> numbers_;  // ascending
};

}  // namespace drive_common
