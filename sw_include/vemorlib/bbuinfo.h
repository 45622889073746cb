// CBbuInfo: the battery backup unit page of one controller, read once for a
// screen or a report.
#pragma once

#include <vemorlib/vemor_base.h>

#include <rqdx/records/battery_info.h>

#include <array>
#include <cstdint>
#include <string>

class CController;

class CBbuInfo : public CVemorBase {
public:
    // Clears the page and reads it.
    explicit CBbuInfo(CController* controller);

    // True when the page was read. A controller without a battery sends no
    // request and leaves vemorErrNotSupported; a failed read leaves its status.
    bool Refresh();
    bool IsValid() const { return valid_ != 0; }

    // The identity as the bytes 3, 4, 5, the word at 6 and the serial at 8.
    std::uint8_t GetIdByte(int i) const;  // i = 1, 2, 3
    std::uint16_t GetIdWord() const;
    std::uint32_t GetIdSerial() const;
    // Device ids 1 and 2.
    std::uint64_t GetDeviceId(int device) const;
    std::int16_t GetVoltage() const;      // millivolts
    std::int16_t GetTemperature() const;  // degrees Celsius
    std::int16_t GetChargeLevel() const;  // mAh
    std::uint16_t GetCapacity() const;    // mAh
    // The texts, bounded by their fields.
    std::string GetStatusText() const;
    std::string GetFaultStatusText() const;

    const std::uint8_t* GetPage() const { return page_.data(); }

private:
    CController* controller_;
    std::array<std::uint8_t, rqdx::batteryinfo::kSize> page_{};
    std::uint32_t valid_ = 0;
};
