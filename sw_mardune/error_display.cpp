/*
 * Turns a 32-bit error word into a message box. DescribeError splits the word into its class and
 * low 16 bits and chooses a message, a status name or a fixed text, together with a colour set.
 * FormatErrorText makes the final text from that choice, and Error shows it. Unlisted codes and
 * other classes fall back to a message with the raw return code.
 */
#include "error_display.h"

#include <krxlib/krxstatus.h>
#include <pavona/format.h>

#include "colors.h"
#include "messages.h"
#include "my_menu.h"

namespace {

// One table of 26 names: the negative statuses -15 to -1, then the lowest set
// bit 0 to 9 of a non-negative status, then the name for none of them.
const char* const kStatusNames[26] = {
    "COMMON ERROR",         // -15
    "FLASH_WRITE_ERROR",    // -14
    "FLASH_CNF_ERROR",      // -13
    "FLASH_FULL_ERROR",     // -12
    "NODE NOT AVAILABLE",   // -11
    "ARRAY DRIVE ERROR",    // -10
    "EXTERNAL ABORT",       // -9
    "MEMORY FAILURE",       // -8
    "LOGICAL FAILURE",      // -7
    "ILLEGAL OPERATION",    // -6
    "NOT INSTALLED",        // -5
    "NO MORE HANDLES",      // -4
    "UNKNOWN OPERATION",    // -3
    "UNKNOWN DEVICE",       // -2
    "UNKNOWN NODE",         // -1
    "REASSIGN SUCCESSFUL",  // bit 0
    "REASSIGN FAILURE",     // bit 1
    "DRIVE NOT AVAILABLE",  // bit 2
    "UNKNOWN ERROR",        // bit 3
    "DATA_PROTECT",         // bit 4
    "MEDIA CHANGED",        // bit 5
    "DRIVE NOT READY",      // bit 6
    "GENERAL ERROR",        // bit 7
    "DRIVE NOT AVAILABLE",  // bit 8
    "DRIVE NOT EXIST",      // bit 9
    "UNKNOWN ERROR",        // none of bits 0 to 9
};
// Index 15 follows the fifteen names for -15 to -1, so bit n is found at 15 + n.
constexpr int kFirstBitName = 15;
constexpr int kNoBitName = 25;

struct SpecialStatus {
    std::uint16_t status;
    const char* text;
};
// Ends with status 0.
const SpecialStatus kSpecialStatuses[] = {
    {0xFFE6, "Chaining Drives larger than 2 Tera Byte are not supported.\nPress any key."},
    {0, nullptr},
};

struct ObjectModelMessage {
    std::uint16_t code;
    const char* messageId;
};
// Object-model codes (class 0x0400) by their low 16 bits; codes not listed
// are shown as a raw return code.
const ObjectModelMessage kObjectModelMessages[] = {
    {0x0001, "M4005"}, {0x0002, "M4006"}, {0x0003, "M4007"}, {0x0004, "M4008"},
    {0x0005, "M4009"}, {0x0006, "M4010"}, {0x0007, "M4011"}, {0x0008, "M4012"},
    {0x0009, "M4013"}, {0x000A, "M4014"}, {0x000B, "M4015"}, {0x000C, "M4016"},
    {0x000D, "M4017"}, {0x000E, "M4018"}, {0x000F, "M4019"}, {0x0010, "M4020"},
    {0x0011, "M4021"}, {0x0012, "M4009"}, {0x0013, "M4027"}, {0x0014, "M4028"},
    {0x0015, "M5025"}, {0x0016, "M4031"}, {0x0017, "M4032"}, {0x0018, "M4033"},
    {0x0021, "M4064"},
};

constexpr const char* kRawReturnCode = "M4003";
constexpr const char* kControllerReturned = "M4004";
// These two equal kSetMessage and kSetError of the colour table. Error compares the report's set
// with kSetError, so the numbers must stay in step.
constexpr int kMessageColors = 2;
constexpr int kErrorColors = 3;

const char* ObjectModelMessageId(std::uint16_t code) {
    for (const ObjectModelMessage& m : kObjectModelMessages) {
        if (m.code == code) return m.messageId;
    }
    return kRawReturnCode;
}

}  // namespace

const char* ControllerStatusName(std::int16_t status) {
    if (status < -15) return kStatusNames[kNoBitName];
    // Adding 15 maps -15 to entry 0 and -1 to entry 14.
    if (status < 0) return kStatusNames[status + 15];
    // The lowest set bit wins: 0x0006 has bits 1 and 2 and gives "REASSIGN FAILURE". Zero, or a
    // value such as 0x0400 with only higher bits, falls through to the last name.
    for (int bit = 0; bit < 10; ++bit) {
        if ((status & (1 << bit)) != 0) return kStatusNames[kFirstBitName + bit];
    }
    return kStatusNames[kNoBitName];
}

const char* SpecialStatusText(std::uint16_t status) {
    // Status 0 ends the table, so it can never have a special text itself.
    for (const SpecialStatus* s = kSpecialStatuses; s->status != 0; ++s) {
        if (s->status == status) return s->text;
    }
    return nullptr;
}

ErrorReport DescribeError(std::uint32_t errorWord) {
    const auto low = static_cast<std::uint16_t>(errorWord & 0xFFFFu);
    switch (krxStatusClass(errorWord)) {
    case krxStatusObjectModel:
        return {ObjectModelMessageId(low), nullptr, nullptr, kMessageColors};
    case krxStatusController:
        // Special texts are tried first. 0xFFE6 is -26 as a signed status, below the named range,
        // and would otherwise show only as "UNKNOWN ERROR".
        if (const char* special = SpecialStatusText(low)) {
            return {nullptr, nullptr, special, kErrorColors};
        }
        // The cast to a signed type is what makes 0xFFFF reach the name table as -1.
        return {kControllerReturned, ControllerStatusName(static_cast<std::int16_t>(low)), nullptr,
                kMessageColors};
    default:
        return {kRawReturnCode, nullptr, nullptr, kMessageColors};
    }
}

const char* FormatErrorText(std::uint32_t errorWord, char* buffer, std::size_t capacity) {
    const ErrorReport report = DescribeError(errorWord);
    if (report.specialText != nullptr) {
        // The text is passed as an argument, so a percent sign in it would not be read as a
        // format.
        FormatBuffer(buffer, capacity, "%s", report.specialText);
    } else if (report.statusName != nullptr) {
        const auto status = static_cast<std::uint16_t>(errorWord & 0xFFFFu);
        // The message receives the 16-bit status first and its name second, so its placeholders
        // must keep that order.
        FormatBuffer(buffer, capacity, MyGetMessage(report.messageId), status, report.statusName);
    } else {
        // Object-model messages and the raw return code both get the whole error word, class
        // included.
        FormatBuffer(buffer, capacity, MyGetMessage(report.messageId), errorWord);
    }
    return buffer;
}

void Error(std::uint32_t errorWord) {
    // A local buffer is used, so ScratchPad is not the target of the formatted text.
    char text[kScratchPadSize];
    FormatErrorText(errorWord, text, sizeof text);
    // The first flag is 1 only for reports in the error colours, which here means the special
    // texts.
    MBoxAnyKey(text, DescribeError(errorWord).colorSet == kSetError ? 1 : 0, 1);
}
