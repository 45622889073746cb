#include "records/edition_source.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>

#include "records/bus_info.h"
#include "records/text_field.h"

namespace rqdxemu::editionsource {

namespace r = rqdx::editionsource;

std::array<std::uint8_t, r::kSize> encode(const Controller& c, std::uint32_t wanted) {
    std::array<std::uint8_t, r::kSize> b{};
    std::uint8_t* p = b.data();
    const std::uint32_t filled = std::min({c.branding.recordLength, wanted, static_cast<std::uint32_t>(r::kSize)});
    le::put32(p, r::kRequest, r::kRequestValue);
    le::put32(p, r::kWanted, wanted);
    // The same words as the driver's bus information: D is the device id.
    le::put32(p, r::kEditionId, c.bus.deviceId);
    const std::uint16_t wordA = businfo::wordA(c.bus);
    le::put16(p, r::kBusWordA, static_cast<std::uint16_t>((wordA >> 8) | (wordA << 8)));
    putTextField(p, r::kVendor, r::kVendorSize, c.branding.vendor);
    putTextField(p, r::kTitle, r::kTitleSize, c.branding.title);
    putTextField(p, r::kProduct, r::kProductSize, c.branding.product);
    // A short record stops where the controller stops filling it.
    std::memset(p + filled, 0, r::kSize - filled);
    le::put32(p, r::kFilled, filled);
    return b;
}

}  // namespace rqdxemu::editionsource
