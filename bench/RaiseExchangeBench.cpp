// The wash page's and the exchange page's heaviest work: the host draws every cell of a full wash grid on
// every frame; placing a material onto a full grid checks it against the main equipment and refreshes the
// button state and the rate; the exchange's preview reply lays out the result, four materials and the
// quality material. Draws report the heap allocations made per grid once warm (AllocationCounter.h).
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "RaiseExchangeHost.h"

namespace {

// Calls a registered callback directly: the test host's own Invoke copies its table on every call.
UiCallback Registered(const th::Host& host, int kind, int control)
{
    for (const auto& c : host.ui.callbacks)
        if (c.kind == kind && c.controlId == control)
            return c.callback;
    return nullptr;
}

// The wash page with a main equipment and five materials.
void FullWashGrid(th::RaiseSession& s)
{
    s.OpenWash();
    for (int cell = 0; cell < 6; ++cell) {
        s.GiveEquipment(cell);
        s.Drag(cell, th::kWashGrid, cell);
    }
}

void BM_RaiseDrawFullGrid(benchmark::State& state)
{
    th::RaiseSession s(CreateEquipRaise);
    FullWashGrid(s);
    UiCallback draw = Registered(s.host, gw::UiKind::CellDraw, th::kWashGrid);
    std::vector<std::vector<unsigned char>> records;
    for (int cell = 0; cell < 6; ++cell)
        records.push_back(th::Record({{0x10, th::kWashGrid}, {0x14, cell}}));
    for (auto& record : records) // warm
        draw(record.data(), nullptr);
    long long grids = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        for (auto& record : records)
            benchmark::DoNotOptimize(draw(record.data(), nullptr));
        ++grids;
    }
    const long long allocations = bench::HeapAllocations() - before;
    state.counters["allocs_per_grid"] = bench::AllocationsPer(allocations, grids);
}

void BM_RaiseMaterialPlacedOnAFullGrid(benchmark::State& state)
{
    th::RaiseSession s(CreateEquipRaise);
    FullWashGrid(s);
    IEventListener* listener = s.raise;
    EventRecord record{};
    record.Type = 3300;
    record.SubType = 20;
    record.Params[0] = 1, record.Params[1] = 5, record.Params[2] = th::kWashGrid, record.Params[3] = 5;
    int inBatch = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
        if (++inBatch == 4096) {
            state.PauseTiming();
            s.host.ui.scriptEvents.clear(); // the test host keeps every script event
            inBatch = 0;
            state.ResumeTiming();
        }
    }
}

void BM_ExchangePreviewReply(benchmark::State& state)
{
    th::ExchangeSession s(CreateEquipExchange);
    s.AddExchangeRow(5000, {6000}, 0, {7101, 2}, {7102, 3});
    s.AddTargetRow(6000);
    s.SetMaterials(6000, {{5000, 1}, {7001, 3}, {7002, 2}, {7003, 4}});
    s.SetMaterials(5000, {{7001, 1}, {7003, 1}});
    s.host.items.itemNames[7001] = "ore";
    s.host.items.itemNames[7003] = "crystal";
    s.ShowTarget(6000);
    s.GiveEquipment(3, 5000, 1);
    s.Use(1, 3);
    std::vector<uint8_t> reply(512, 0);
    reply[2] = gw::Op::ExchangePreview;
    IEventListener* listener = s.exchange;
    EventRecord record{};
    record.Type = 2700;
    record.SubType = 22;
    record.Params[1] = reinterpret_cast<GwParam>(reply.data());
    int inBatch = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
        if (++inBatch == 4096) {
            state.PauseTiming();
            s.host.ui.scriptEvents.clear();
            s.Grid().puts.clear();
            inBatch = 0;
            state.ResumeTiming();
        }
    }
}

} // namespace

BENCHMARK(BM_RaiseDrawFullGrid);
// Each placing and each preview makes new views, which the test host keeps: bounded runs.
BENCHMARK(BM_RaiseMaterialPlacedOnAFullGrid)->Iterations(20000);
BENCHMARK(BM_ExchangePreviewReply)->Iterations(20000);
