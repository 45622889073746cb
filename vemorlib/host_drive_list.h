// The host-drive list of one drive as the host-drive operations hold it
// while they change it: the wide form, in a block of the size it was read
// with, never written past that block.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/host_drive_list.h>

class HostDriveListBuffer {
public:
    static constexpr std::uint32_t kLargeCount = 100;
    static constexpr std::uint32_t kSmallCount = 50;

    HostDriveListBuffer() = default;
    HostDriveListBuffer(const HostDriveListBuffer&) = delete;
    HostDriveListBuffer& operator=(const HostDriveListBuffer&) = delete;
    ~HostDriveListBuffer();

    // The list of drive: 100 entries, again 100, then 50. A count the
    // controller sends beyond the room read is refused as malformed.
    // vemorErrNoMemory when the block cannot be had.
    krxStatus Read(std::uint16_t controller, std::uint16_t drive);
    // Only 50 entries, once (the construction's read).
    krxStatus ReadSmall(std::uint16_t controller, std::uint16_t drive);
    // Writes the list back with the length it was read with. A narrow
    // controller leaves the block narrowed: read again before another use.
    krxStatus Write(std::uint16_t controller, std::uint16_t drive);

    std::uint32_t Count() const;
    std::uint32_t Capacity() const { return capacity_; }
    std::uint8_t* Head() { return block_; }
    std::uint8_t* Entry(std::uint32_t i);
    // The index of the entry with this host-drive number, or -1.
    int FindNumber(std::uint8_t number);
    // Opens a zeroed entry at index i (0 <= i <= Count()), moving the later
    // ones down; false when the list is full.
    bool Insert(std::uint32_t i);
    // Removes entry i, moving the later ones up.
    void Remove(std::uint32_t i);

private:
    krxStatus ReadWith(std::uint16_t controller, std::uint16_t drive, std::uint32_t count);
    void Release();

    std::uint8_t* block_ = nullptr;
    std::uint16_t length_ = 0;
    std::uint32_t capacity_ = 0;
};

namespace hostentry {
std::uint64_t Sectors(const std::uint8_t* entry);
std::uint64_t Start(const std::uint8_t* entry);
std::uint8_t Number(const std::uint8_t* entry);
std::uint8_t Drive(const std::uint8_t* entry);
void SetSectors(std::uint8_t* entry, std::uint64_t sectors);
void SetStart(std::uint8_t* entry, std::uint64_t start);
void SetNumber(std::uint8_t* entry, std::uint8_t number);
void SetDrive(std::uint8_t* entry, std::uint8_t drive);
}  // namespace hostentry
