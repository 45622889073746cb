/*
 * Keeps a description of the host in one byte block with fixed offsets: three flags, the operating
 * system, the memory size and processor records. The constructor and the two setters each fill
 * their own part, and the getters decode straight from the bytes, so a value is current as soon as
 * it is set.
 */
#include <vemorlib/hostinfo.h>

#include <rqdx/le_bytes.h>

#include <cstring>

using namespace HostInfoLayout;

HostInfoBlock::HostInfoBlock(std::uint32_t remote, std::uint32_t loginRequired, std::uint32_t thirdFlag) {
    le::put32(bytes_.data(), kRemote, remote);
    le::put32(bytes_.data(), kLoginRequired, loginRequired);
    le::put32(bytes_.data(), kThirdFlag, thirdFlag);
}

void HostInfoBlock::SetOsInfo(const krxOsInfo& info) {
    std::uint8_t* b = bytes_.data();
    le::put8(b, kOsType, info.type);
    le::put8(b, kOsMajor, info.major);
    le::put8(b, kOsMinor, info.minor);
    le::put16(b, kOsRevision, info.third);
    // Clearing first keeps the tail of a longer, earlier name from showing. A name that fills the
    // field has no terminator.
    std::memset(b + kOsName, 0, kOsNameSize);
    std::memcpy(b + kOsName, info.name, le::textLength(info.name, 0, kOsNameSize));
}

void HostInfoBlock::SetHostRecord(const std::uint8_t (&record)[kHostRecordSize]) {
    // Copies a ready-made record in one piece, starting at the memory size.
    std::memcpy(bytes_.data() + kMemoryKb, record, kHostRecordSize);
}

std::uint32_t HostInfoBlock::IsRemote() const { return le::get32(bytes_.data(), kRemote); }
std::uint32_t HostInfoBlock::IsLoginRequired() const { return le::get32(bytes_.data(), kLoginRequired); }
std::uint32_t HostInfoBlock::GetThirdFlag() const { return le::get32(bytes_.data(), kThirdFlag); }
std::uint8_t HostInfoBlock::GetOsType() const { return le::get8(bytes_.data(), kOsType); }
std::uint8_t HostInfoBlock::GetOsMajor() const { return le::get8(bytes_.data(), kOsMajor); }
std::uint8_t HostInfoBlock::GetOsMinor() const { return le::get8(bytes_.data(), kOsMinor); }
std::uint16_t HostInfoBlock::GetOsRevision() const { return le::get16(bytes_.data(), kOsRevision); }

// The buffer is one byte longer than the field, so even a full-length name gets its terminator.
void HostInfoBlock::GetOsName(char (&out)[kOsNameSize + 1]) const {
    const std::size_t n = le::textLength(bytes_.data(), kOsName, kOsNameSize);
    std::memcpy(out, bytes_.data() + kOsName, n);
    out[n] = '\0';
}

std::uint32_t HostInfoBlock::GetMemoryKb() const { return le::get32(bytes_.data(), kMemoryKb); }
bool HostInfoBlock::HasProcessors() const { return le::get16(bytes_.data(), kProcessorsValid) != 0; }

// Gives a pointer into this block, valid only as long as the block lives, or null when k is out of
// range.
const std::uint8_t* HostInfoBlock::GetProcessor(std::size_t k) const {
    return k < kProcessorCount ? bytes_.data() + kProcessors + k * kProcessorSize : nullptr;
}
