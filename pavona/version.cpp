#include <common/component_id.h>
#include <pavona/version.h>

namespace {
// Kept in the program's data, where the version dialog and tools look for it.
[[gnu::used]] constexpr auto kRecord =
    componentid::make(componentid::kKindLibrary, {1, 0, 2, 255}, {12, 17, 2003}, "Pavona Library");
}  // namespace

const std::uint8_t* pavonaIdentification(std::size_t* size) {
    if (size) *size = kRecord.size();
    return kRecord.data();
}
