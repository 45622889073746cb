// The daemon's identification records besides the access library's
// (krxIdentification) and the transport library's (taskel_identification).
#pragma once

#include <cstddef>
#include <cstdint>

// The daemon's own record.
const std::uint8_t* wybd_identification(std::size_t* size);
// The daemon service library's record.
const std::uint8_t* rondel_identification(std::size_t* size);
