// Operations on the drives as a whole: the reset of the logical drives,
// the controller's log buffer and the hot-fix pool.
#include <vemorlib/controller.h>

#include <krxlib/krxcontroller.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>

#include <vector>

namespace {

// The pool list: {u32 0, u32 number} pairs, closed by {0, 0xFFFF} when there is room.
constexpr std::size_t kPoolEntries = 35;
constexpr std::size_t kPoolEntrySize = 8;
constexpr std::uint32_t kPoolEnd = 0xFFFF;

}  // namespace

bool CController::ResetLogDrives(bool rescan) {
    std::uint8_t zero = 0;
    SetError(krxCmd_0xB(Address(), krxObjectController, &zero));
    if (!Keep(krxCommitConfig(Address(), krxObjectController))) return false;
    return RescanWhenAsked(rescan);
}

bool CController::ClearLogBuffer() {
    if (!Keep(krxClearLogBuffer(Address()))) return false;
    std::uint8_t word[4] = {};
    if (!Keep(krxCmd_0x2000002F(Address(), word))) return false;
    return Keep(krxCmd_0x7E(Address(), word));
}

bool CController::ClearHotFixPool(bool remove) {
    std::vector<std::uint16_t> pool;
    for (const CLogDrive& drive : logDrives_)
        if (drive.IsPoolHotFix() && pool.size() < kPoolEntries) pool.push_back(drive.GetNumber());
    std::uint8_t list[kPoolEntries * kPoolEntrySize] = {};
    std::size_t at = 0;
    for (std::uint16_t number : pool) {
        le::put32(list, at + 4, number);
        at += kPoolEntrySize;
    }
    if (pool.size() < kPoolEntries) {
        le::put32(list, at + 4, kPoolEnd);
        at += kPoolEntrySize;
    }
    if (!Keep(krxRemovePoolHotFix(Address(), list, static_cast<std::uint16_t>(at)))) return false;
    if (!remove) return true;
    // Drives are looked up by number: a removal may rebuild the lists.
    for (std::uint16_t number : pool) {
        const int index = FindLogDrive(number);
        if (index < 0) continue;
        CLogDrive& drive = logDrives_[index];
        if (!drive.Remove(false)) return Fail(drive.GetError());
    }
    return true;
}
