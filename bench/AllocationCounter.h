// Heap allocations of the whole benchmark program: operator new is replaced once (AllocationCounter.cpp)
// and counts every allocation of the library and of the test host, for every benchmark that reads it.
#pragma once

namespace bench {

// Allocations made so far through any operator new.
long long HeapAllocations();

// Allocations per operation, for a benchmark's counter: 0 when no operation was counted.
inline double AllocationsPer(long long allocations, long long operations)
{
    return operations ? static_cast<double>(allocations) / static_cast<double>(operations) : 0;
}

} // namespace bench
