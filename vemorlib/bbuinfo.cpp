/*
 * Fetches a controller's battery information page and decodes single values from it on request.
 * The constructor calls Refresh, which is the one place that talks to the controller; the getters
 * read the cached little-endian page. Refresh zeroes the page and drops valid_ first, so a
 * controller without a battery unit yields zeros and not the values of an earlier read.
 */
#include <vemorlib/bbuinfo.h>

#include <vemorlib/controller.h>

#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>

using namespace rqdx::batteryinfo;

CBbuInfo::CBbuInfo(CController* controller) : controller_(controller) { Refresh(); }

bool CBbuInfo::Refresh() {
    valid_ = 0;
    page_.fill(0);
    if (!controller_ || !controller_->HasBbu()) return Fail(vemorErrNotSupported);
    if (!Keep(krxGetBbuInfo(static_cast<std::uint16_t>(controller_->GetNumber()), page_.data()))) return false;
    valid_ = 1;
    return true;
}

// The index counts from 1, and one outside 1 to 3 yields 0 instead of reading past the table.
std::uint8_t CBbuInfo::GetIdByte(int i) const {
    static constexpr std::size_t kIdBytes[] = {kIdByte1, kIdByte2, kIdByte3};
    return i >= 1 && i <= 3 ? le::get8(page_.data(), kIdBytes[i - 1]) : 0;
}

std::uint16_t CBbuInfo::GetIdWord() const { return le::get16(page_.data(), kIdWord); }
std::uint32_t CBbuInfo::GetIdSerial() const { return le::get32(page_.data(), kIdSerial); }

// A number other than 2 selects device 1. The two halves are joined with the high one on top: high
// 1 and low 2 give 0x0000000100000002.
std::uint64_t CBbuInfo::GetDeviceId(int device) const {
    const std::size_t low = device == 2 ? kDevice2Low : kDevice1Low;
    const std::size_t high = device == 2 ? kDevice2High : kDevice1High;
    return (static_cast<std::uint64_t>(le::get32(page_.data(), high)) << 32) | le::get32(page_.data(), low);
}

// The raw word is reinterpreted as signed, so 0xFFF6 reads as -10.
std::int16_t CBbuInfo::GetVoltage() const { return static_cast<std::int16_t>(le::get16(page_.data(), kVoltage)); }
std::int16_t CBbuInfo::GetTemperature() const {
    return static_cast<std::int16_t>(le::get16(page_.data(), kTemperature));
}
std::int16_t CBbuInfo::GetChargeLevel() const {
    return static_cast<std::int16_t>(le::get16(page_.data(), kChargeLevel));
}
std::uint16_t CBbuInfo::GetCapacity() const { return le::get16(page_.data(), kCapacity); }

std::string CBbuInfo::GetStatusText() const {
    const auto* text = reinterpret_cast<const char*>(page_.data() + kStatusText);
    return std::string(text, le::textLength(page_.data(), kStatusText, kStatusTextSize));
}

std::string CBbuInfo::GetFaultStatusText() const {
    const auto* text = reinterpret_cast<const char*>(page_.data() + kFaultText);
    return std::string(text, le::textLength(page_.data(), kFaultText, kFaultTextSize));
}
