/*
 * Holds one drive's host-drive list in an allocated block, in the same byte layout that goes to
 * and from the controller. A read allocates the block for a given number of entries and fills it;
 * callers then change entries in place through the hostentry functions, or open and close slots,
 * and write the same block back. The entry count lives in the block itself, while the capacity is
 * kept beside it and limits growth. A successful read must come before any entry access or write.
 */
#include "host_drive_list.h"

#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>
#include <vemorlib/vemor_base.h>
#include <vemorlib/vemor_memory.h>

#include <cstring>

namespace hl = rqdx::hostdrivelist;

namespace hostentry {
std::uint64_t Sectors(const std::uint8_t* e) { return le::get64(e, hl::wide::kSectors); }
std::uint64_t Start(const std::uint8_t* e) { return le::get64(e, hl::wide::kStart); }
std::uint8_t Number(const std::uint8_t* e) { return le::get8(e, hl::wide::kNumber); }
std::uint8_t Drive(const std::uint8_t* e) { return le::get8(e, hl::wide::kDrive); }
void SetSectors(std::uint8_t* e, std::uint64_t v) { le::put64(e, hl::wide::kSectors, v); }
void SetStart(std::uint8_t* e, std::uint64_t v) { le::put64(e, hl::wide::kStart, v); }
void SetNumber(std::uint8_t* e, std::uint8_t v) { le::put8(e, hl::wide::kNumber, v); }
void SetDrive(std::uint8_t* e, std::uint8_t v) { le::put8(e, hl::wide::kDrive, v); }
}  // namespace hostentry

HostDriveListBuffer::~HostDriveListBuffer() { Release(); }

void HostDriveListBuffer::Release() {
    VemorFree(block_);
    block_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// Drops the former block first, so pointers from an earlier Entry or Head call are dead
// afterwards, even when this read fails.
krxStatus HostDriveListBuffer::ReadWith(std::uint16_t controller, std::uint16_t drive, std::uint32_t count) {
    Release();
    const std::size_t length = hl::listSize(count, hl::wide::kEntrySize);
    block_ = static_cast<std::uint8_t*>(VemorAllocate(length));
    if (!block_) return vemorErrNoMemory;
    std::memset(block_, 0, length);
    length_ = static_cast<std::uint16_t>(length);
    capacity_ = count;
    // On the way in the count field carries the room in the block; after the call it is read as
    // the number of entries. When the call fails it may still hold the room, so Count() means
    // nothing then.
    le::put32(block_, hl::kCount, count);
    le::put32(block_, hl::kEntryOffset, hl::kEntries);
    const krxStatus status = krxGetHostDrives(controller, drive, block_, length_);
    if (status != krxSuccess) return status;
    // The count is the controller's; the edits below trust it.
    if (le::get32(block_, hl::kCount) > capacity_) return krxErrMalformed;
    return krxSuccess;
}

// An allocation failure ends the attempts at once. If only the last one succeeds, the capacity is
// 50, and Insert refuses a 51st entry.
krxStatus HostDriveListBuffer::Read(std::uint16_t controller, std::uint16_t drive) {
    krxStatus status = ReadWith(controller, drive, kLargeCount);
    if (status == krxSuccess || status == vemorErrNoMemory) return status;
    status = ReadWith(controller, drive, kLargeCount);
    if (status == krxSuccess || status == vemorErrNoMemory) return status;
    return ReadWith(controller, drive, kSmallCount);
}

krxStatus HostDriveListBuffer::ReadSmall(std::uint16_t controller, std::uint16_t drive) {
    return ReadWith(controller, drive, kSmallCount);
}

krxStatus HostDriveListBuffer::Write(std::uint16_t controller, std::uint16_t drive) {
    // The length is that of the whole block, whatever the number of entries now in use.
    return krxSetHostDrives(controller, drive, block_, length_);
}

std::uint32_t HostDriveListBuffer::Count() const { return block_ ? le::get32(block_, hl::kCount) : 0; }

// The index is not checked; pass one that FindNumber returned or one below Count().
std::uint8_t* HostDriveListBuffer::Entry(std::uint32_t i) { return block_ + hl::entryAt(i, hl::wide::kEntrySize); }

int HostDriveListBuffer::FindNumber(std::uint8_t number) {
    // If a number occurs twice, the entry nearest the head wins.
    for (std::uint32_t i = 0; i < Count(); ++i)
        if (hostentry::Number(Entry(i)) == number) return static_cast<int>(i);
    return -1;
}

bool HostDriveListBuffer::Insert(std::uint32_t i) {
    const std::uint32_t count = Count();
    if (count >= capacity_ || i > count) return false;
    // The ranges overlap, hence memmove. With 3 entries and i = 1, two entries move down; the
    // capacity test above guarantees the slot the last one lands in.
    std::memmove(Entry(i + 1), Entry(i), (count - i) * hl::wide::kEntrySize);
    std::memset(Entry(i), 0, hl::wide::kEntrySize);
    le::put32(block_, hl::kCount, count + 1);
    return true;
}

void HostDriveListBuffer::Remove(std::uint32_t i) {
    const std::uint32_t count = Count();
    if (i >= count) return;
    // With 4 entries and i = 1, entries 2 and 3 move up. The old last slot keeps its bytes but
    // lies beyond the new count.
    std::memmove(Entry(i), Entry(i + 1), (count - i - 1) * hl::wide::kEntrySize);
    le::put32(block_, hl::kCount, count - 1);
}
