// The gem dialogs' per-frame and per-event work. The host draws the compose animation on every frame while
// a compose waits for the server, and every cell of the dialog grid; the server's item moves refresh the
// compose dialog (evaluation, charm search, cell 5 remade, event 69) and the decompose dialog's charm name.
// Callbacks and events are handed to the module directly (the test host's own dispatch is not measured).
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "Arrangements.h"
#include "GemHost.h"

namespace {

UiCallback CallbackOf(th::Host& host, int kind, int control)
{
    for (const auto& c : host.ui.callbacks)
        if (c.kind == kind && c.controlId == control)
            return c.callback;
    return nullptr;
}

// A full bag: the four gems and a charm among 115 other items.
void FillBag(th::Host& host)
{
    for (int cell = 0; cell < gw::kBagCells; ++cell)
        if (!host.items.GetViewAt(gw::ContainerId::Bag, cell))
            host.items.Give(gw::ContainerId::Bag, cell, {.typeId = 9000 + cell, .kind = gw::ItemKind::Ordinary});
}

struct ComposeReady {
    th::ComposeSession s{CreateEquipCardCompose};
    ComposeReady()
    {
        bench::PlaceFourWithCharm(s);
        FillBag(s.host);
    }
};

template <class Step, class Forget>
void CountAllocations(benchmark::State& state, Step&& step, Forget&& forget)
{
    constexpr int kBatch = 4096;
    for (int i = 0; i < kBatch; ++i)
        step();
    forget();
    long long calls = 0;
    int inBatch = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        step();
        ++calls;
        if (++inBatch == kBatch) {
            state.PauseTiming();
            forget();
            inBatch = 0;
            state.ResumeTiming();
        }
    }
    const long long allocations = bench::HeapAllocations() - before;
    state.counters["allocs_per_call"] = bench::AllocationsPer(allocations, calls);
}

// Stage 4: the charge image's last frame, drawn until the server answers.
void BM_ComposeDrawWhileWaiting(benchmark::State& state)
{
    ComposeReady r;
    r.s.Start();
    while (r.s.host.RequestCount() == 0)
        r.s.DrawFrame();
    UiCallback draw = CallbackOf(r.s.host, gw::UiKind::ControlDraw, 57);
    auto record = th::CallbackRecord({{0x0, 57}});
    th::Image* charge = r.s.ImageOf(4);
    CountAllocations(
        state, [&] { benchmark::DoNotOptimize(draw(record.data(), r.s.animation)); },
        [&] { charge->draws.clear(); });
}

// One frame of the dialog grid: cells 0 to 5, the result cell drawing the preview.
void BM_ComposeDrawFullGrid(benchmark::State& state)
{
    ComposeReady r;
    UiCallback draw = CallbackOf(r.s.host, gw::UiKind::CellDraw, 7);
    std::vector<std::vector<unsigned char>> records;
    for (int cell = 0; cell < 6; ++cell)
        records.push_back(th::CallbackRecord({{0x8, 40}, {0xc, 40}, {0x10, 7}, {0x14, cell}}));
    CountAllocations(
        state,
        [&] {
            for (auto& record : records)
                benchmark::DoNotOptimize(draw(record.data(), nullptr));
        },
        [] {});
}

// The server moved items: the whole dialog is evaluated and refreshed with a full bag.
void BM_ComposeInventoryChanged(benchmark::State& state)
{
    ComposeReady r;
    IEventListener* listener = r.s.compose;
    EventRecord record{};
    record.Type = 3300;
    record.SubType = 12;
    for (auto _ : state)
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
}

void BM_ComposeReply(benchmark::State& state)
{
    ComposeReady r;
    IEventListener* listener = r.s.compose;
    std::vector<uint8_t> payload(512, 0);
    payload[2] = gw::Op::Compose;
    EventRecord record{};
    record.Type = 2700;
    record.SubType = 22;
    record.Params[1] = reinterpret_cast<GwParam>(payload.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
}

struct DecomposeReady {
    th::DecomposeSession s{CreateEquipCardDecompose};
    DecomposeReady()
    {
        th::GiveCharm(s.host, 30, 6666, gw::UseCode::DecomposeCharm);
        s.GiveGem(11, {.level = 4, .typeId = 20000411});
        s.Use(1, 11);
        FillBag(s.host);
    }
};

void BM_DecomposeInventoryChanged(benchmark::State& state)
{
    DecomposeReady r;
    IEventListener* listener = r.s.decompose;
    EventRecord record{};
    record.Type = 3300;
    record.SubType = 12;
    for (auto _ : state)
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
}

// Choosing the gem again: six views made, the six before released.
void BM_DecomposeChooseGem(benchmark::State& state)
{
    DecomposeReady r;
    UiCallback use = CallbackOf(r.s.host, gw::UiKind::CellUse, 0);
    auto record = th::CallbackRecord({{0x0, 1}, {0x4, 11}});
    for (auto _ : state)
        benchmark::DoNotOptimize(use(record.data(), nullptr));
}

} // namespace

BENCHMARK(BM_ComposeDrawWhileWaiting);
BENCHMARK(BM_ComposeDrawFullGrid);
// Each refresh makes a new charm copy and preview, which the test host keeps: bounded runs.
BENCHMARK(BM_ComposeInventoryChanged)->Iterations(20000);
BENCHMARK(BM_ComposeReply)->Iterations(20000);
BENCHMARK(BM_DecomposeInventoryChanged);
BENCHMARK(BM_DecomposeChooseGem)->Iterations(20000);
