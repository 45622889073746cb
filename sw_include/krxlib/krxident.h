// The access library's identification record.
#pragma once

#include <cstddef>
#include <cstdint>

// The record's bytes and their count.
const std::uint8_t* krxIdentification(std::size_t* size);
