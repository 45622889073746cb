#include <common/component_id.h>
#include <krxlib/krxident.h>

namespace {
// Kept in the program's data, where the version dialog and tools look for it.
[[gnu::used]] constexpr auto kRecord =
    componentid::make(componentid::kKindLibrary, {3, 0, 0, 255}, {10, 23, 2003}, "krxlib Library");
}  // namespace

const std::uint8_t* krxIdentification(std::size_t* size) {
    if (size) *size = kRecord.size();
    return kRecord.data();
}
