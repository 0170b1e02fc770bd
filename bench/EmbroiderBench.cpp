// The embroidery dialog's per-frame and per-event work: the host draws material cells 4 and 5 of page 2 on
// every frame while their animation runs, lists the materials anew whenever the bag changes, and hands the
// server's roll answer over. Draws count the heap allocations made once warm (AllocationCounter.h).
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "Arrangements.h"
#include "EmbroiderHost.h"
#include "EquipEmbroider.h"
#include "Platform.h"

namespace {

namespace N = th::names::EquipEmbroider;
const th::EmbroiderLibraryHooks kHooks{&gw::SetTickSource, &EmbroideryForgetLibraryDrawState};

// Page 2 with a fashion item of three embroidered holes and every other bag cell full of material.
void FullBag(th::EmbroiderSession& s) { bench::OpenEmbroideryPage(s, gw::kBagCells - 1); }

void BM_EmbroiderDrawCells4And5(benchmark::State& state)
{
    th::EmbroiderSession s(CreateEquipEmbroider, kHooks, 1 << 20);
    FullBag(s);
    s.Lua(N::kLuaSetFrames, {0, 0});
    auto cell4 = th::CallbackRecord({{0x0, 100}, {0x4, 200}, {0x8, 36}, {0xc, 36}, {0x10, 7}, {0x14, 4}});
    auto cell5 = th::CallbackRecord({{0x0, 140}, {0x4, 200}, {0x8, 36}, {0xc, 36}, {0x10, 7}, {0x14, 5}});
    constexpr int kBatch = 4096;
    // The registered callback itself, as the host calls it (the test host's Invoke copies its table).
    UiCallback draw = nullptr;
    for (const auto& c : s.host.ui.callbacks)
        if (c.kind == gw::UiKind::CellDraw)
            draw = c.callback;
    auto drawPair = [&] {
        th::EmbroiderSession::now += 10; // a frame every 10 ms: the counters move on every second pair
        draw(cell4.data(), nullptr);
        return draw(cell5.data(), nullptr);
    };
    // The test host keeps every draw and count it is given; a batch's worth of room is made once.
    auto forget = [&] {
        s.image->draws.clear();
        s.host.items.counts.clear();
        s.Lua(N::kLuaSetFrames, {0, 0});
    };
    for (int i = 0; i < kBatch; ++i)
        drawPair();
    forget();

    long long draws = 0, excluded = 0;
    int inBatch = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(drawPair());
        draws += 2;
        if (++inBatch == kBatch) {
            state.PauseTiming();
            const long long atForget = bench::HeapAllocations();
            forget(); // the test host's Lua call allocates; not the draws' own
            excluded += bench::HeapAllocations() - atForget;
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    const long long allocations = bench::HeapAllocations() - before - excluded;
    state.counters["allocs_per_draw"] = bench::AllocationsPer(allocations, draws);
    state.counters["draws_per_iteration"] = 2;
}

void BM_EmbroiderInventoryChangedFullBag(benchmark::State& state)
{
    th::EmbroiderSession s(CreateEquipEmbroider, kHooks);
    FullBag(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.InventoryChanged());
}

void BM_EmbroiderRollReply(benchmark::State& state)
{
    th::EmbroiderSession s(CreateEquipEmbroider, kHooks);
    FullBag(s);
    s.Lua(N::kLuaRoll, {1});
    std::vector<uint8_t> reply(512, 0);
    reply[2] = 23;
    reply[3] = 21;
    reply[5] = 0x2C, reply[6] = 0x01;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.host.Raise(2700, 22, 0, reinterpret_cast<GwParam>(reply.data())));
}

} // namespace

BENCHMARK(BM_EmbroiderDrawCells4And5);
// Each refresh makes new template views, which the test host keeps: bounded runs.
BENCHMARK(BM_EmbroiderInventoryChangedFullBag)->Iterations(20000);
BENCHMARK(BM_EmbroiderRollReply)->Iterations(20000);
