// The heap allocations the whole benchmark program has made so far, counted by the replacement operator new
// in FightingCapabilityBench.cpp.
#pragma once

long long HeapAllocations();
