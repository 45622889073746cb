#include <common/component_id.h>
#include <vemorlib/vemorident.h>

namespace {
// Kept in the program's data, where the version dialog and tools look for it.
[[gnu::used]] constexpr auto kRecord =
    componentid::make(componentid::kKindLibrary, {2, 0, 7, 255}, {2, 9, 2004}, "Vemor Library");
}  // namespace

const std::uint8_t* VemorIdentification(std::size_t* size) {
    if (size) *size = kRecord.size();
    return kRecord.data();
}
