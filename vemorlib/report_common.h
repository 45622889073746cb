// Helpers the sections of the Save Information report share: bounded
// formatting of one value, the Off/On texts, capacities in MB that never
// divide by a block size the controller got wrong, and the name tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

class CController;

namespace report {

// One formatted value, cut at the end of its buffer whatever went in.
struct Value {
    static constexpr std::size_t kSize = 160;
    char text[kSize] = {};
    const char* c_str() const { return text; }
};

Value Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A text field that need not be terminated, at most size characters.
Value Field(const std::uint8_t* base, std::size_t offset, std::size_t size);
// The same field whole, however long (texts the report writes as lines of
// their own, beyond what a Value holds).
std::string LongField(const std::uint8_t* base, std::size_t offset, std::size_t size);

// The same field blank-padded to size characters, as an inquiry answer lays
// out its vendor, product and revision.
Value PaddedField(const std::uint8_t* base, std::size_t offset, std::size_t size);
// The device's vendor (8), product (16) and, with revision, revision (4)
// fields joined, without the blanks at the end.
Value DeviceName(const std::uint8_t* deviceInfo, bool withRevision);

// A Fibre Channel world wide name (two words, the high one first) in its
// sixteen hex digits, as "%08lX%08lX (hex.)".
Value WorldWideName(const std::uint8_t* base, std::size_t offset);

const char* OffOn(bool on);
const char* EnabledDisabled(bool on);
const char* YesNo(bool yes);

// blocks of blockSize bytes as "%lu MB" (blocks / (2^20 / blockSize)); a
// block size of 0 or above 2^20 tells nothing and gives "--".
Value MegabytesOfBlocks(std::uint64_t blocks, std::uint32_t blockSize);
// A 64-bit count in decimal.
Value Decimal(std::uint64_t value);

// The I/O chip of a channel by its code; null for a code the table lacks.
const char* IoChipName(std::uint8_t code);
// The I/O chips whose channels negotiate domain validation (codes 10 to 12).
bool KnowsDomainValidation(std::uint8_t chipCode);
// The controller's I/O processor by its board code; "unknown" for others.
const char* IoProcessorName(std::uint32_t boardCode);

// The channel letter of a channel index ("A" for 0), '?' past "Z".
char ChannelLetter(int channel);
// The channel's name, or "" for an index the controller does not have.
const char* ChannelName(const CController& controller, int channel);

// The time the report's date line shows: the host's clock unless a test
// puts a fixed one in; null puts the host's clock back.
using ClockFunction = std::time_t (*)();
void SetClock(ClockFunction clock);
std::time_t Now();

// The firmware version word's low 24 bits (major, minor, sub-version).
std::uint32_t FirmwareVersion24(const CController& controller);

}  // namespace report
