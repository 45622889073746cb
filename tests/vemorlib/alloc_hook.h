// Makes the object model's allocations fail on demand for one scope.
#pragma once

#include <vemorlib/vemor_memory.h>

#include <cstddef>

class FailingAllocations {
public:
    // The first `allowed` allocations succeed, every later one fails.
    explicit FailingAllocations(int allowed = 0) : previous_(VemorSetAllocationHook(&Decide)) {
        allowed_ = allowed;
        attempts_ = 0;
    }
    ~FailingAllocations() { VemorSetAllocationHook(previous_); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    static int Attempts() { return attempts_; }

private:
    static bool Decide(std::size_t) { return attempts_++ < allowed_; }

    VemorAllocationHook previous_;
    static inline int allowed_ = 0;
    static inline int attempts_ = 0;
};
