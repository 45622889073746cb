/*
 * Allocates and frees raw blocks, with an optional hook that can refuse a request by its size.
 */
#include <vemorlib/vemor_memory.h>

#include <new>

namespace {
VemorAllocationHook g_hook = nullptr;
}

void* VemorAllocate(std::size_t bytes) {
    if (g_hook && !g_hook(bytes)) return nullptr;
    return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
}

void VemorFree(void* block) { ::operator delete(block); }

// Hands back the previous hook so a caller can restore it; nullptr removes the check.
VemorAllocationHook VemorSetAllocationHook(VemorAllocationHook hook) {
    VemorAllocationHook previous = g_hook;
    g_hook = hook;
    return previous;
}
