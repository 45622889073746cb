// The helpers the sections of the Save Information report share.
#include "report_common.h"

#include <vemorlib/controller.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace report {

namespace {

// Turns controller words and record fields into the short texts the report sections print.
// Formatted text comes back as a Value, so a pointer taken from a temporary one is good only until
// the end of the full expression that made it. The name lookups walk their small tables from the
// front and return string literals, which stay valid. The clock pointer is the one thing here that
// changes at run time, and it has no lock.
struct CodeName {
    std::uint32_t code;
    const char* name;
};

constexpr CodeName kIoChips[] = {
    {0x00, "53C700"},    {0x01, "53C700/66"}, {0x02, "53C720"},  {0x03, "53C770"},     {0x04, "53C825"},
    {0x05, "53C860"},    {0x06, "53C875"},    {0x07, "53C895"},  {0x08, "53C10x0-33"}, {0x09, "53C10x0-66"},
    {0x0A, "AIC7899"},   {0x0B, "AIC7902"},   {0x0C, "53C1030"}, {0x20, "HPFC5000"},   {0x21, "HPFC5100B"},
    {0x22, "HPFC5200C"}, {0x41, "SI3112"},
};

// The boards this program knows, by the board code of the controller
// information; the names tell the processor family and its clock.
constexpr CodeName kIoProcessors[] = {
    {0x00, "IOP-1 33 MHz"},  {0x01, "IOP-1 66 MHz"},  {0x10, "IOP-2 100 MHz"},
    {0x20, "IOP-3 400 MHz"}, {0x27, "IOP-3 600 MHz"},
};

constexpr std::uint32_t kMegabyte = 1u << 20;

std::time_t HostClock() { return std::time(nullptr); }
// Holds a callable function at all times, because SetClock swaps null for HostClock; Now relies on
// this and calls it unchecked.
ClockFunction clockFunction = HostClock;

}  // namespace

Value Format(const char* format, ...) {
    Value value;
    va_list args;
    va_start(args, format);
    // The size passed includes the terminator, so a longer result is cut to 159 characters and
    // still ends in a zero.
    std::vsnprintf(value.text, sizeof value.text, format, args);
    va_end(args);
    return value;
}

Value Field(const std::uint8_t* base, std::size_t offset, std::size_t size) {
    Value value;
    le::getText(value.text, sizeof value.text, base, offset, size);
    return value;
}

std::string LongField(const std::uint8_t* base, std::size_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(base) + offset, le::textLength(base, offset, size));
}

Value WorldWideName(const std::uint8_t* base, std::size_t offset) {
    return Format("%08lX%08lX (hex.)", static_cast<unsigned long>(le::get32(base, offset)),
                  static_cast<unsigned long>(le::get32(base, offset + 4)));
}

Value PaddedField(const std::uint8_t* base, std::size_t offset, std::size_t size) {
    Value value = Field(base, offset, size);
    // Blanks start on the old terminator and run up to size; the zeroed rest of the buffer ends
    // the text. The second bound keeps the last byte free for that zero. "ABC" in a field of 8
    // gets five blanks.
    for (std::size_t n = std::strlen(value.text); n < size && n + 1 < sizeof value.text; ++n) value.text[n] = ' ';
    return value;
}

Value DeviceName(const std::uint8_t* info, bool withRevision) {
    namespace di = rqdx::deviceinfo;
    Value name = Format("%s%s%s", PaddedField(info, di::kVendor, di::kVendorSize).text,
                        PaddedField(info, di::kProduct, di::kProductSize).text,
                        withRevision ? PaddedField(info, di::kRevision, di::kRevisionSize).text : "");
    // Trimming waits until the parts are joined, so the padding between vendor and product
    // survives and only the tail goes.
    TrimTrailingBlanks(name.text);
    return name;
}

const char* OffOn(bool on) { return on ? "On" : "Off"; }
const char* EnabledDisabled(bool on) { return on ? "Enabled" : "Disabled"; }
const char* YesNo(bool yes) { return yes ? "Yes" : "No"; }

Value MegabytesOfBlocks(std::uint64_t blocks, std::uint32_t blockSize) {
    if (blockSize == 0 || blockSize > kMegabyte) return Format("--");
    // The guard above keeps the divisor at 1 or more. With 512-byte blocks it is 2048, so 4194304
    // blocks give 2048 MB; with 520 it is cut to 2016, which makes the result approximate.
    return Format("%llu MB", static_cast<unsigned long long>(blocks / (kMegabyte / blockSize)));
}

Value Decimal(std::uint64_t value) { return Format("%llu", static_cast<unsigned long long>(value)); }

const char* IoChipName(std::uint8_t code) {
    for (const CodeName& chip : kIoChips)
        if (chip.code == code) return chip.name;
    return nullptr;
}

bool KnowsDomainValidation(std::uint8_t chipCode) { return chipCode >= 0x0A && chipCode <= 0x0C; }

const char* IoProcessorName(std::uint32_t boardCode) {
    for (const CodeName& board : kIoProcessors)
        if (board.code == boardCode) return board.name;
    return "unknown";
}

char ChannelLetter(int channel) { return channel >= 0 && channel < 26 ? static_cast<char>('A' + channel) : '?'; }

const char* ChannelName(const CController& controller, int channel) {
    if (channel < 0 || channel >= CController::kChannels) return "";
    return controller.GetChannel(channel).name;
}

void SetClock(ClockFunction clock) { clockFunction = clock ? clock : HostClock; }
std::time_t Now() { return clockFunction(); }

// Without the top byte, versions compare as plain numbers: 0x210003 is above 0x210000.
std::uint32_t FirmwareVersion24(const CController& controller) { return controller.GetFirmwareVersion() & 0xFFFFFF; }

}  // namespace report
