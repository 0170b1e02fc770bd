// Heap allocations made by the whole benchmark program so far. A counting operator new replaces the
// program's (AllocationCounter.cpp), so every allocation of the library and of the test host is seen; a
// benchmark reads the count before and after its loop and reports allocations per call.
#pragma once

namespace bench {
long long AllocationCount();
} // namespace bench
