// The heap allocations the benchmark program has made so far (every operator new of the library and of the
// test host, counted by the replacement in FightingCapabilityBench.cpp).
#pragma once

namespace bench {
long long Allocations();
} // namespace bench
