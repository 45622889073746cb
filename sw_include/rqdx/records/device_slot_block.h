// The enclosure slot block of one physical device (opcode 0x20011, 53
// bytes): the caller names the device by its address and presets the slot
// fields; the controller answers with the enclosure and slot that hold the
// device. The same block, filled by the caller, assigns and frees slots
// (opcodes 0x20010 and 0x20012).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::slotblock {

inline constexpr std::size_t kSize = 53;

inline constexpr std::size_t kTime = 0;            // u32, seconds (slot writes)
inline constexpr std::size_t kDeviceAddress = 4;   // u32, in
inline constexpr std::size_t kIdentWord1 = 8;      // u32, the enclosure's identification words
inline constexpr std::size_t kIdentWord2 = 12;     // u32
inline constexpr std::size_t kIdentification = 8;  // 32 bytes: the enclosure identification's bytes 12 to 43
inline constexpr std::size_t kIdentificationSize = 32;
inline constexpr std::size_t kSlot = 40;           // u8, the device's slot in the enclosure
inline constexpr std::size_t kEnclosureChannel = 41;  // u8, the enclosure's own device
inline constexpr std::size_t kEnclosureTarget = 42;
inline constexpr std::size_t kEnclosureLun = 43;
inline constexpr std::size_t kSlotKind = 44;       // u8, the enclosure's kind; kNone: in no enclosure
inline constexpr std::size_t kCleared = 45;        // u8, preset to 0
inline constexpr std::size_t kManualOverride = 45; // u8, out: the slot's automatic hot plug is overridden by hand
inline constexpr std::size_t kEnclosureId = 48;    // u8, the enclosure's id within its kind; kNone: not known
inline constexpr std::size_t kAssigned = 49;       // u8: 0 the enclosure assigns the slot itself
inline constexpr std::size_t kHotPlugMode = 50;    // u8, out: 1 SAF-TE, 2 intelligent, 3 fault bus, else manual
inline constexpr std::size_t kSlotState = 51;      // u8, out: 0 idle, 1 failed disk, 2 awaiting a disk; else none
inline constexpr std::size_t kPreset = 48;         // bytes 48 to 51 are preset to 0xFF
inline constexpr std::size_t kPresetSize = 4;

inline constexpr std::uint8_t kNone = 0xFF;

static_assert(kIdentification + kIdentificationSize == kSlot);
static_assert(kPreset + kPresetSize < kSize);

}  // namespace rqdx::slotblock
