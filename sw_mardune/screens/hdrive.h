#pragma once

#include <cstdint>

class CController;

// Whether a host drive may go without a look at its data: 1 when the
// partition check is switched off ("PARTITION"), when no host drive has the
// number, or when all four entries of its partition table are empty; 0 when
// a partition is there, and 0 after "M5089" when its table could not be read.
int HdrCheckPartitionTableEmpty(CController* controller, std::uint16_t hostNumber);
