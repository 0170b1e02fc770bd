// The number of operator new calls the whole benchmark program has made so far (the counting allocator of
// FightingCapabilityBench.cpp replaces the program's operator new).
#pragma once

long long HeapAllocationCount();
