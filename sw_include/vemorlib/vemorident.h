// The object model's identification record.
#pragma once

#include <cstddef>
#include <cstdint>

// The record's bytes and their count.
const std::uint8_t* VemorIdentification(std::size_t* size);
