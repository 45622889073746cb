// The automatic hot plug view of a host drive's array or mirror drive: one
// line per member disk with where it sits, what it is, its status in the
// drive and its slot's hot plug mode and state; missing members the
// controller's automatic hot-plug table knows appear at their slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CArrayDrive;
class CController;
class CHostDrive;
class CMirrorDrive;
class CPhysDrive;

// One line of the view; the lines form a singly linked list in display order.
struct HotPlugLine {
    static constexpr std::size_t kTextSize = 16;
    CPhysDrive* device = nullptr;  // none for a slot without a device
    char channel[kTextSize] = {};
    char coordinates[kTextSize] = {};
    char vendor[9] = {};
    char product[17] = {};
    char driveStatus[kTextSize] = {};
    char mode[kTextSize] = {};
    char state[kTextSize] = {};
    HotPlugLine* next = nullptr;
};

// The controller's automatic hot-plug table as read: a 32-byte head (byte 1
// the entries the controller holds, byte 2 the room asked for, byte 3 the
// entries returned), then 8-byte entries.
namespace hotplugtable {
inline constexpr std::size_t kHeld = 1;
inline constexpr std::size_t kRoom = 2;
inline constexpr std::size_t kReturned = 3;
inline constexpr std::size_t kHead = 32;
inline constexpr std::size_t kEntrySize = 8;
// In an entry.
inline constexpr std::size_t kMirrorFirst = 0;  // the mirror's first component; 0xFF for array members
inline constexpr std::size_t kMember = 1;       // the array member
inline constexpr std::size_t kSlotState = 2;
inline constexpr std::size_t kMode = 3;
inline constexpr std::size_t kChannel = 4;
inline constexpr std::size_t kTarget = 5;
inline constexpr std::size_t kLun = 6;
}  // namespace hotplugtable
using HotPlugTable = std::vector<std::uint8_t>;
// The entries a table holds: as many as it returned, no more than its bytes carry.
std::size_t HotPlugTableEntries(const HotPlugTable& table);

// The view, until Escape: 1, or 0 when a widget could not be made.
int AutoHotPlug(CController* controller, CHostDrive* host);

// "SAFTE", "SES", "Auto" or "manual".
const char* HotPlugModeText(std::uint8_t mode);
// "Idle", "Remove disk", "Insert disk", "Check disk", "Add disk" or "n/a".
const char* HotPlugStateText(std::uint8_t state);
// Where the device sits, what it is and its slot's hot plug; the drive
// status stays as the caller set it.
void FillHotPlugLineFromDrive(CController* controller, CPhysDrive* device, HotPlugLine* line);
// A slot without a device from a table entry (8 bytes).
void FillHotPlugLineFromSlot(CController* controller, const std::uint8_t* entry, HotPlugLine* line);
void AddArrayHotPlugLines(CController* controller, CArrayDrive* array, const HotPlugTable* table, HotPlugLine** head);
void AddMirrorHotPlugLines(CController* controller, CMirrorDrive* mirror, const HotPlugTable* table,
                           HotPlugLine** head);

HotPlugLine* NewHotPlugLine();
HotPlugLine* CloneHotPlugLine(const HotPlugLine* line);
void AppendHotPlugLine(HotPlugLine** head, HotPlugLine* line);
HotPlugLine* GetHotPlugLine(HotPlugLine* first, int index);
void FreeHotPlugLines(HotPlugLine** head);
