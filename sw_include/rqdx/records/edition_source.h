// The edition source record (opcode 0x84, 748 bytes): the controller's own
// branding texts and its edition id. The caller asks with the first word 1
// and the number of bytes it wants; the controller tells how many it filled,
// and the object model uses the texts only from a full record. The edition
// id's low half and the bus word are the same words as the driver's bus
// information reports (bus words D and A), so that a reader may take either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::editionsource {

inline constexpr std::size_t kRequest = 0;     // u32, sent: kRequestValue
inline constexpr std::size_t kWanted = 12;     // u32, sent: bytes wanted
inline constexpr std::size_t kFilled = 16;     // u32, bytes the controller filled
inline constexpr std::size_t kEditionId = 24;  // u32; low 16 bits: the PCI device id (bus word D)
inline constexpr std::size_t kBusWordA = 28;   // u16, bus word A with its two bytes exchanged
// Texts, zero-padded; a text as long as its field has no terminator.
inline constexpr std::size_t kVendor = 128;
inline constexpr std::size_t kVendorSize = 32;
inline constexpr std::size_t kTitle = 400;     // the title part, behind the vendor in the console's title
inline constexpr std::size_t kTitleSize = 32;
inline constexpr std::size_t kProduct = 432;   // the product part
inline constexpr std::size_t kProductSize = 32;
inline constexpr std::size_t kSize = 748;

inline constexpr std::uint32_t kRequestValue = 1;
// What the bus information request asks for; the refresh asks for kSize.
inline constexpr std::uint32_t kBusInfoWanted = 716;
// The edition id of the maker's own controllers.
inline constexpr std::uint32_t kMakerEditionId = 0x941C;

static_assert(kVendor + kVendorSize <= kTitle);
static_assert(kTitle + kTitleSize == kProduct);
static_assert(kProduct + kProductSize <= kSize);

}  // namespace rqdx::editionsource
