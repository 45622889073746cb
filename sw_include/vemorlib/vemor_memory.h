// Every block the object model allocates comes from here, so that the
// containers report a failed allocation as a value and a test can make any
// allocation fail.
#pragma once

#include <cstddef>

// Decides whether an allocation of the given size may proceed; false makes it fail.
using VemorAllocationHook = bool (*)(std::size_t bytes);

// A block of at least the given size, aligned for any fundamental type; null on failure.
void* VemorAllocate(std::size_t bytes);
// Frees a block from VemorAllocate; null is ignored.
void VemorFree(void* block);
// Installs a hook (null removes it) and returns the previous one.
VemorAllocationHook VemorSetAllocationHook(VemorAllocationHook hook);
