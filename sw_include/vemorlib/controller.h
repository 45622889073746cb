// CController: the object of one controller, addressed by its number.
// Construction reads the controller (Refresh); the scan keeps the objects
// that could be read, and with keepUnsupported also those whose firmware
// level this program does not support.
#pragma once

#include <vemorlib/edition.h>
#include <vemorlib/hostinfo.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The information area: the controller information (0x28), the first 12
// bytes of the cache information (0x04) and the controller record (0x5F).
namespace ControllerInfoArea {
inline constexpr std::size_t kControllerInfo = 0;
inline constexpr std::size_t kControllerInfoSize = 84;
inline constexpr std::size_t kCacheInfo = 84;
inline constexpr std::size_t kCacheInfoSize = 12;
inline constexpr std::size_t kControllerRecord = 96;
inline constexpr std::size_t kControllerRecordSize = 244;
inline constexpr std::size_t kSize = 340;
static_assert(kControllerRecord + kControllerRecordSize == kSize);
}  // namespace ControllerInfoArea

// The controller record of opcode 0x5F: what is sent, and the battery bytes.
namespace ControllerRecordLayout {
inline constexpr std::size_t kLength = 0;          // u16, sent: the record's size
inline constexpr std::size_t kFlashQuery = 104;    // u32, sent: 0x200
inline constexpr std::size_t kVersionQuery = 184;  // u32, sent: 0xFFFFFFFF
inline constexpr std::size_t kFamilyQuery = 236;   // u8, sent: 0xFF
inline constexpr std::size_t kBbuSupported = 237;  // u8, firmware version 0x270000 or later
inline constexpr std::size_t kBbuPresent = 238;    // u8, firmware version 0x270000 or later
inline constexpr std::size_t kSize = 244;
}  // namespace ControllerRecordLayout

class CController : public CVemorBase, public CThreadList {
public:
    static constexpr int kThreadRecords = 2;
    // Firmware levels (major * 256 + minor) this program supports.
    static constexpr std::uint16_t kLevelRanges[2][2] = {{274, 298}, {530, 554}};
    // Battery pages exist from this firmware version (low 24 bits) on.
    static constexpr std::uint32_t kBbuFirmware = 0x270000;

    // An unread controller: number -1.
    CController();
    // Reads the controller; when that fails for another reason than an
    // unsupported firmware level the number becomes -1.
    CController(int number, int access, const HostInfoBlock& host);

    CController(const CController& other);
    CController& operator=(const CController& other);
    CController(CController&& other) noexcept = default;
    CController& operator=(CController&& other) noexcept = default;
    ~CController() override = default;

    bool Refresh();

    int GetNumber() const { return number_; }
    std::uint16_t GetFirmwareLevel() const { return firmwareLevel_; }
    std::uint16_t GetDriverVersion() const { return driverVersion_; }
    // The firmware version word of the controller information.
    std::uint32_t GetFirmwareVersion() const;
    bool IsFirmwareSupported() const;
    // A battery backup unit is present (and the firmware knows battery pages).
    bool HasBbu() const;

    const std::uint8_t* GetInfoArea() const { return info_.data(); }
    const HostInfoBlock& GetHostInfo() const { return host_; }
    const EditionRecord& GetEdition() const { return edition_; }

private:
    void Clear();

    std::int32_t number_ = -1;
    std::int32_t access_ = 0;
    std::uint16_t firmwareLevel_ = 0;
    std::uint16_t driverVersion_ = 0;
    std::array<std::uint8_t, ControllerInfoArea::kSize> info_{};
    HostInfoBlock host_;
    EditionRecord edition_;
};
