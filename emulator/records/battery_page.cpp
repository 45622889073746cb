#include "records/battery_page.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstdlib>

namespace rqdxemu::batterypage {

namespace {

using namespace rqdx::batteryinfo;

// "1.04" -> 0x0104: the unit's firmware as major and minor byte.
std::uint16_t firmwareWord(const std::string& text) {
    char* end = nullptr;
    const unsigned long major = std::strtoul(text.c_str(), &end, 10);
    const unsigned long minor = end && *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0;
    return static_cast<std::uint16_t>(((major & 0xFF) << 8) | (minor & 0xFF));
}

std::int16_t clampS16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

const char* statusText(const Battery& b) {
    if (b.charging) return kCharging;
    return b.chargePercent >= 100 ? kFull : kReady;
}

const char* faultText(const Battery& b) {
    if (b.temperature >= kHotCelsius) return kOverTemperature;
    return b.chargePercent < kLowPercent ? kLowCharge : kNoFault;
}

}  // namespace

std::array<std::uint8_t, kSize> encode(const Controller& c) {
    const Battery& b = c.battery;
    std::array<std::uint8_t, kSize> r{};
    std::uint8_t* p = r.data();
    // The identity: the maker's first three letters, the unit's firmware, and
    // the controller's serial number (the unit is fitted to one board).
    for (std::size_t i = 0; i < 3; ++i)
        le::put8(p, kIdByte1 + i, i < b.manufacturer.size() ? static_cast<std::uint8_t>(b.manufacturer[i]) : 0);
    le::put16(p, kIdWord, firmwareWord(b.firmware));
    le::put32(p, kIdSerial, c.serialNumber);
    // The devices it backs: the controller's cache; there is no second one.
    le::put32(p, kDevice1Low, c.serialNumber);
    le::put32(p, kDevice1High, 0);
    le::put16(p, kVoltage, static_cast<std::uint16_t>(clampS16(b.voltage)));
    le::put16(p, kTemperature, static_cast<std::uint16_t>(b.temperature));
    const std::int64_t charge = static_cast<std::int64_t>(b.designCapacity) * std::min<std::uint16_t>(b.chargePercent, 100) / 100;
    le::put16(p, kChargeLevel, static_cast<std::uint16_t>(clampS16(charge)));
    le::put16(p, kCapacity, static_cast<std::uint16_t>(std::min<std::uint32_t>(b.designCapacity, 0xFFFF)));
    le::putText(p, kStatusText, kStatusTextSize, statusText(b));
    le::putText(p, kFaultText, kFaultTextSize, faultText(b));
    return r;
}

}  // namespace rqdxemu::batterypage
