// HostInfoBlock: what the machine knows of its host (how it is reached,
// operating system, memory and processors), 284 bytes, copied by value into
// every controller object for the report and the console.
#pragma once

#include <krxlib/krxdriver.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace HostInfoLayout {
inline constexpr std::size_t kRemote = 0;          // u32, 1 when the transport reaches remote systems
inline constexpr std::size_t kLoginRequired = 4;   // u32
inline constexpr std::size_t kThirdFlag = 8;       // u32, the system's second flag byte; 1 for a local system
inline constexpr std::size_t kOsType = 12;         // u8
inline constexpr std::size_t kOsMajor = 13;        // u8
inline constexpr std::size_t kOsMinor = 14;        // u8
inline constexpr std::size_t kOsRevision = 15;     // u16
inline constexpr std::size_t kOsName = 17;         // char[64]
inline constexpr std::size_t kOsNameSize = 64;
inline constexpr std::size_t kMemoryKb = 81;       // u32, 0 when unknown
inline constexpr std::size_t kProcessorWord = 85;  // u16, kept, not shown
inline constexpr std::size_t kProcessorsValid = 87;  // u16, non-zero when the entries are valid
inline constexpr std::size_t kProcessors = 89;     // 6 bytes an entry
inline constexpr std::size_t kProcessorCount = 32;
inline constexpr std::size_t kProcessorSize = 6;
// Inside a processor entry.
inline constexpr std::size_t kArchitecture = 0;    // u8, 1 = x86
inline constexpr std::size_t kFamily = 1;          // u8
inline constexpr std::size_t kModel = 3;           // u8
inline constexpr std::size_t kStepping = 4;        // u8
inline constexpr std::size_t kSize = 284;

// Request kind 3 answers into the block from kMemoryKb on, head and entries as they come.
inline constexpr std::size_t kHostRecordSize = krxHostInfoLayout::callerSize(kProcessorCount);

static_assert(kOsName + kOsNameSize == kMemoryKb);
static_assert(kMemoryKb + kHostRecordSize == kProcessors + kProcessorCount * kProcessorSize);
static_assert(kProcessors + kProcessorCount * kProcessorSize + 3 == kSize);
}  // namespace HostInfoLayout

class HostInfoBlock {
public:
    HostInfoBlock() = default;
    // The three words from the transport's system entry; the rest zero.
    HostInfoBlock(std::uint32_t remote, std::uint32_t loginRequired, std::uint32_t thirdFlag);

    // Offsets 12 to 80 from the operating-system information (kind 2).
    void SetOsInfo(const krxOsInfo& info);
    // Offsets 81 to 280 from the host information answer (kind 3) for 32 processors.
    void SetHostRecord(const std::uint8_t (&record)[HostInfoLayout::kHostRecordSize]);

    std::uint32_t IsRemote() const;
    std::uint32_t IsLoginRequired() const;
    std::uint32_t GetThirdFlag() const;
    std::uint8_t GetOsType() const;
    std::uint8_t GetOsMajor() const;
    std::uint8_t GetOsMinor() const;
    std::uint16_t GetOsRevision() const;
    // The name, terminated even when the system filled the whole field.
    void GetOsName(char (&out)[HostInfoLayout::kOsNameSize + 1]) const;
    std::uint32_t GetMemoryKb() const;
    bool HasProcessors() const;
    // Entry k (0 <= k < 32) of kProcessorSize bytes.
    const std::uint8_t* GetProcessor(std::size_t k) const;

    const std::uint8_t* Bytes() const { return bytes_.data(); }
    bool operator==(const HostInfoBlock&) const = default;

private:
    std::array<std::uint8_t, HostInfoLayout::kSize> bytes_{};
};
