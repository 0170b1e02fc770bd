// The attribute repair's and the equipment split's heaviest work. The split's dialogs draw their sixteen
// cells on every frame (the heaviest draw: a filled cell, and a whole frame of the four controls); the
// heaviest events are a placement that fills every output and the server's success reply. The repair draws
// nothing: its heaviest event is the success reply after a placement. Allocations are counted by the
// program's operator new (AllocationCounter.cpp).
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "Arrangements.h"
#include "RepairSplitHost.h"

namespace {

constexpr int kControls[4] = {1513, 1514, 1515, 1516};

UiCallback DrawCallback(th::SplitSession& s, int control)
{
    for (const auto& c : s.host.ui.callbacks)
        if (c.kind == gw::UiKind::CellDraw && c.controlId == control)
            return c.callback;
    return nullptr;
}

void CountAllocations(benchmark::State& state, long long before, long long calls)
{
    const long long allocations = bench::HeapAllocations() - before;
    state.counters["allocs_per_call"] = bench::AllocationsPer(allocations, calls);
}

// One UiCellDraw of a material output, as the host calls it.
void BM_SplitDrawFilledCell(benchmark::State& state)
{
    th::SplitSession s(CreateEquipSplit);
    bench::FillBothSplitTabs(s);
    UiCallback draw = DrawCallback(s, 1516);
    auto record = th::CallbackRecord({{0x10, 1516}, {0x14, 3}});
    draw(record.data(), nullptr); // warm
    long long calls = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw(record.data(), nullptr));
        ++calls;
    }
    CountAllocations(state, before, calls);
}

// A whole frame: the sixteen cells of the four controls, seven of them filled.
void BM_SplitDrawFrame(benchmark::State& state)
{
    th::SplitSession s(CreateEquipSplit);
    bench::FillBothSplitTabs(s);
    UiCallback draws[4];
    std::vector<unsigned char> records[4][4];
    for (int i = 0; i < 4; ++i) {
        draws[i] = DrawCallback(s, kControls[i]);
        for (int cell = 0; cell < 4; ++cell)
            records[i][cell] = th::CallbackRecord({{0x10, kControls[i]}, {0x14, cell}});
    }
    long long calls = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            for (int cell = 0; cell < 4; ++cell)
                benchmark::DoNotOptimize(draws[i](records[i][cell].data(), nullptr));
        ++calls;
    }
    CountAllocations(state, before, calls);
}

// The material equipment dragged in again: a new copy and four new outputs, the old ones released. The test
// host keeps every view it made: a bounded run.
void BM_SplitPlaceMaterialEquipment(benchmark::State& state)
{
    th::SplitSession s(CreateEquipSplit);
    bench::FillBothSplitTabs(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Move(1, 6, 1515));
}

// The refine split's success reply, after the equipment was placed again (placing and reply together).
void BM_SplitPlaceAndReply(benchmark::State& state)
{
    th::SplitSession s(CreateEquipSplit);
    bench::FillBothSplitTabs(s);
    for (auto _ : state) {
        s.Move(1, 4, 1513);
        benchmark::DoNotOptimize(s.host.Reply(0, 10));
    }
}

// The repair's placement by use and its success reply together.
void BM_RepairPlaceAndReply(benchmark::State& state)
{
    th::RepairSession s(CreateEquipAttrRepair);
    s.Open();
    s.GiveEquipment(4);
    for (auto _ : state) {
        s.Use(1, 4);
        benchmark::DoNotOptimize(s.host.Reply(0, 14));
    }
}

} // namespace

BENCHMARK(BM_SplitDrawFilledCell);
BENCHMARK(BM_SplitDrawFrame);
BENCHMARK(BM_SplitPlaceMaterialEquipment)->Iterations(20000);
BENCHMARK(BM_SplitPlaceAndReply)->Iterations(20000);
BENCHMARK(BM_RepairPlaceAndReply)->Iterations(20000);
