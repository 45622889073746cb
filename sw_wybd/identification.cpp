#include "identification.h"

#include <common/component_id.h>

namespace {
// Kept in the program's data, where tools look for them; nothing in the daemon reads them.
[[gnu::used]] constexpr auto wybd_qdxversion = componentid::make(componentid::kKindProgram, {1, 13, 1, 0},
                                                                 {7, 13, 2003}, "wybd - Remote Configuration Daemon");
[[gnu::used]] constexpr auto kRondel =
    componentid::make(componentid::kKindLibrary, {1, 0, 2, 255}, {9, 12, 2003}, "Rondel Library");
}  // namespace

const std::uint8_t* wybd_identification(std::size_t* size) {
    if (size) *size = wybd_qdxversion.size();
    return wybd_qdxversion.data();
}

const std::uint8_t* rondel_identification(std::size_t* size) {
    if (size) *size = kRondel.size();
    return kRondel.data();
}
