// Heap allocations of the whole benchmark program: operator new is replaced once (AllocationCounter.cpp)
// and counts every allocation of the library and of the test host, for every benchmark that reads it.
#pragma once

namespace bench {

// Allocations made so far through any operator new.
long long HeapAllocations();

} // namespace bench
