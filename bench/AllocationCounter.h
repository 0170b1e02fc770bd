// Every heap allocation the benchmark program makes, the library's and the test host's alike: the counting
// operator new (AllocationCounter.cpp) replaces the program's own, so a benchmark reads the count before and
// after its timed loop.
#pragma once

namespace bench {

long long Allocations();

} // namespace bench
