// The window library's identification record ("Pavona Library"), in the
// format of <common/component_id.h>.
#pragma once

#include <cstddef>
#include <cstdint>

// The record's bytes and their count.
const std::uint8_t* pavonaIdentification(std::size_t* size);
