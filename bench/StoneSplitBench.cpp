// The per-frame work and the heaviest events of gem removal. The host draws the dialog's cells on every frame:
// the selected cell is the heaviest (the gem's link, then the frame image centred over it). The heaviest
// events are the choice of an equipment with three gems (the grid emptied, three gem views made and put)
// and the server's reply that resets the dialog and releases them.
// The draw is called as the host calls it (the registered function, no dispatch copy), on a user interface
// that only counts, so that the allocations counted are the library's own.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "RefineHost.h"
#include "StoneSplitHost.h"

namespace {

constexpr int kBag = gw::ContainerId::Bag;

class CountingUi : public th::GameUI {
public:
    void GW_THISCALL SetCursor(const char*) override { ++cursorCalls; }
    void GW_THISCALL AnswerCursorQuery(const char*) override { ++cursorCalls; }
    void GW_THISCALL UpdatePointer() override { ++cursorCalls; }
    void RaiseScriptEvent(int, const char*, ...) override { ++events; }
    long long cursorCalls = 0, events = 0;
};

UiCallback Registered(const th::GameUI& ui, int kind, int control)
{
    for (const auto& c : ui.callbacks)
        if (c.kind == kind && c.controlId == control)
            return c.callback;
    return nullptr;
}

// A tool in cell 12 and an equipment with three gems in cell 4.
void Arrange(th::RemovalSession& s, CountingUi& ui)
{
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    s.DefineGem({.typeId = 50010301, .level = 3});
    s.DefineGem({.typeId = 50010402, .level = 5});
    s.DefineGem({.typeId = 50010503, .level = 7});
    s.GiveTool(kBag, 12);
    s.GiveGemmedEquipment(kBag, 4, {{0, 50010301}, {1, 50010402}, {2, 50010503}});
}

void BM_RemovalDrawSelectedCell(benchmark::State& state)
{
    CountingUi ui;
    th::RemovalSession s(CreateStoneSplit);
    Arrange(s, ui);
    s.ArmAndChoose(12, kBag, 4);
    s.Select(1);
    UiCallback draw = Registered(ui, gw::UiKind::CellDraw, 7);
    auto cell = th::CallbackRecord({{0x0, 120}, {0x4, 80}, {0x8, 36}, {0xc, 36}, {0x10, 7}, {0x14, 1}});
    // The test host's image records its draws: emptied now and then (its capacity stays), so that only the
    // library's allocations are counted.
    th::Image* frame = s.Frame();
    frame->draws.reserve(4096);
    draw(cell.data(), nullptr); // warm
    const long long before = bench::HeapAllocations();
    long long draws = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw(cell.data(), nullptr));
        if (frame->draws.size() == 4096)
            frame->draws.clear();
        ++draws;
    }
    state.counters["allocs_per_draw"] =
        draws ? static_cast<double>(bench::HeapAllocations() - before) / static_cast<double>(draws) : 0;
}

// Arm and choose the equipment: the opening with three gem views. The test host keeps every view it made,
// so the run is bounded.
void BM_RemovalChooseEquipment(benchmark::State& state)
{
    CountingUi ui;
    th::RemovalSession s(CreateStoneSplit);
    Arrange(s, ui);
    for (auto _ : state) {
        s.Arm(12);
        benchmark::DoNotOptimize(s.Choose(12, kBag, 4));
    }
}

// The reply that resets an open dialog with three gems (the opening is done with the timer paused).
void BM_RemovalReply(benchmark::State& state)
{
    CountingUi ui;
    th::RemovalSession s(CreateStoneSplit);
    Arrange(s, ui);
    for (auto _ : state) {
        state.PauseTiming();
        s.ArmAndChoose(12, kBag, 4);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.Reply(0));
    }
}

} // namespace

BENCHMARK(BM_RemovalDrawSelectedCell);
BENCHMARK(BM_RemovalChooseEquipment)->Iterations(20000);
BENCHMARK(BM_RemovalReply)->Iterations(20000);
