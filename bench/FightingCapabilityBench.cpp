// One recompute trigger (the module recomputes the total and rebuilds the own detail tree) on a typical
// player and on a heavy one, with the heap allocations made per event once warm. The counting allocator
// replaces the program's operator new, so every allocation of the library and of the test host is seen.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "CapabilityPlayer.h"

namespace {

using bench::capability::kHeavy;
using bench::capability::kTypical;
using bench::capability::Player;
using bench::capability::Shape;

// Sends the same event over and over to a player built afresh for each run. The test host records
// calls as it answers, so its lists are grown to one batch's size during the warm-up and emptied
// after each batch; otherwise their growth would be counted as the module's allocations.
void RecomputeTrigger(benchmark::State& state, const Shape& shape)
{
    Player player(shape);
    // The event as the host hands it to the module's listener (the host's own dispatch is not measured).
    IEventListener* listener = player.module;
    EventRecord record{};
    record.Type = 5200;
    record.SubType = 2;
    constexpr int kBatch = 4096;
    // Warm up: the host's call records grow to a batch's size once.
    for (int i = 0; i < kBatch; ++i)
        listener->DispatchEvent(&record);
    player.Forget();

    long long events = 0;
    int inBatch = 0;
    // Read after the warm-up and Forget, so that building the player is not counted.
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
        ++events;
        // With 10000 events this runs after 4096 and 8192. Pausing stops the clock but not the
        // allocation count, so Forget must not allocate.
        if (++inBatch == kBatch) {
            state.PauseTiming();
            player.Forget();
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    const long long allocations = bench::HeapAllocations() - before;
    state.counters["allocs_per_event"] = bench::AllocationsPer(allocations, events);
    // Recalculate runs after the allocation count is taken and so does not add to it.
    state.counters["total"] = player.module->Recalculate();
}

void BM_CapabilityTriggerTypical(benchmark::State& state) { RecomputeTrigger(state, kTypical); }
void BM_CapabilityTriggerHeavy(benchmark::State& state) { RecomputeTrigger(state, kHeavy); }

} // namespace

BENCHMARK(BM_CapabilityTriggerTypical);
BENCHMARK(BM_CapabilityTriggerHeavy);
