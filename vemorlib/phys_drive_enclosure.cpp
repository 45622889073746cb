// Whether a physical device itself answers as an enclosure of the second
// intelligent class.
#include <vemorlib/controller.h>
#include <vemorlib/enclosure.h>
#include <vemorlib/phys_drive.h>

namespace {
constexpr std::uint32_t kLinkSelf = 2;
}  // namespace

// The probe's own failure says only that the device is no such enclosure:
// it leaves this object's error word alone.
void CPhysDrive::ProbeEnclosure() {
    CEnclosure probe(static_cast<std::uint16_t>(handle_), static_cast<std::uint8_t>(channel_),
                     static_cast<std::uint8_t>(targetId_), static_cast<std::uint8_t>(lun_), controller_);
    if (probe.Refresh() && probe.GetKind() == CEnclosure::kKindIntelligent2) enclosureLink_ = kLinkSelf;
}
