// Heap allocations counted for the benchmarks: AllocationCount.cpp replaces the program's operator new, so
// every allocation of the library and of the test host is seen.
#pragma once

namespace bench {

// Allocations made through operator new since the program started.
long long Allocations();

} // namespace bench
