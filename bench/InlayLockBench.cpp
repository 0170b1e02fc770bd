// The per-frame work and the heaviest events of gem inlay and the equipment lock. The host draws both cells
// of the inlay dialog on every frame and asks the cursor while a pick is on; the inventory changes with a
// full bag while the inlay dialog is open; the lock's heaviest event is the choice of the equipment.
// Per-frame callbacks are called as the host calls them (the registered function, no dispatch copy), on a
// user interface that only counts, so that the allocations counted are the library's own.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "InlayLockHost.h"
#include "RefineHost.h"

namespace {

// A user interface that answers the pointer calls without keeping their names.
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

// Both cells filled: a gem, an equipment with one gem of another family, and the rest of the bag full.
void FillDialog(th::InlaySession& s)
{
    s.GiveGem(10);
    s.GiveEquipment(gw::ContainerId::Bag, 4, {.holes = 3, .gems = {{0, 60020000}}});
    for (int cell = 0; cell < gw::kBagCells; ++cell)
        if (!s.items.GetViewAt(gw::ContainerId::Bag, cell))
            s.items.Give(gw::ContainerId::Bag, cell, {.typeId = 900 + cell, .kind = gw::ItemKind::Ordinary});
    s.PickAndUseOn(10, 4);
}

void BM_InlayDrawBothCells(benchmark::State& state)
{
    CountingUi ui;
    th::InlaySession s(CreateEquipBeset);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    FillDialog(s);
    UiCallback draw = Registered(ui, gw::UiKind::CellDraw, 7);
    auto cell0 = th::CallbackRecord({{0x10, 7}, {0x14, 0}});
    auto cell1 = th::CallbackRecord({{0x10, 7}, {0x14, 1}});
    draw(cell0.data(), nullptr); // warm
    const long long before = bench::HeapAllocations();
    long long draws = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw(cell0.data(), nullptr));
        benchmark::DoNotOptimize(draw(cell1.data(), nullptr));
        ++draws;
    }
    state.counters["allocs_per_draw"] = bench::AllocationsPer(bench::HeapAllocations() - before, draws);
}

void BM_InlayCursorWhilePicking(benchmark::State& state)
{
    CountingUi ui;
    th::InlaySession s(CreateEquipBeset);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    s.GiveGem(10);
    s.Use(gw::ContainerId::Bag, 10);
    UiCallback query = Registered(ui, gw::UiKind::CursorQuery, 0);
    UiCallback hover = Registered(ui, gw::UiKind::CellHover, 0);
    auto record = th::CallbackRecord({{0x0, 1}, {0x4, 10}});
    query(record.data(), nullptr);
    const long long before = bench::HeapAllocations();
    long long frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(record.data(), nullptr));
        benchmark::DoNotOptimize(hover(record.data(), nullptr));
        ++frames;
    }
    state.counters["allocs_per_frame"] = bench::AllocationsPer(bench::HeapAllocations() - before, frames);
}

void BM_InlayInventoryChangedFullBag(benchmark::State& state)
{
    CountingUi ui;
    th::InlaySession s(CreateEquipBeset);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    FillDialog(s);
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.host.Raise(3300, 12));
        if (++n % 4096 == 0)
            s.items.finds.clear(); // the recording item logic keeps every search
    }
}

void BM_LockPointerMoveWhileArmed(benchmark::State& state)
{
    CountingUi ui;
    th::LockSession s(CreateEquipLock);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    s.GiveLockItem(gw::ContainerId::Bag, 12);
    s.MovePointer(100, 100);
    s.Arm(gw::ContainerId::Bag, 12);
    IEventListener* listener = reinterpret_cast<IEventListener*>(reinterpret_cast<unsigned char*>(s.lock) + sizeof(void*));
    EventRecord move{};
    move.Type = 501;
    move.SubType = 505;
    move.Params[1] = static_cast<GwParam>((300u << 16) | 300u);
    const long long before = bench::HeapAllocations();
    long long moves = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(listener->DispatchEvent(&move));
        ++moves;
    }
    state.counters["allocs_per_move"] = bench::AllocationsPer(bench::HeapAllocations() - before, moves);
}

// Arm, choose a lockable equipment (the dialog's event) and reset: the lock's work per locking.
void BM_LockChooseTarget(benchmark::State& state)
{
    CountingUi ui;
    th::LockSession s(CreateEquipLock);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    s.GiveLockItem(gw::ContainerId::Bag, 12);
    s.GiveEquipment(gw::ContainerId::Bag, 4);
    for (auto _ : state) {
        s.Arm(gw::ContainerId::Bag, 12);
        benchmark::DoNotOptimize(s.ChooseTarget(gw::ContainerId::Bag, 12, gw::ContainerId::Bag, 4));
        s.Lua(th::names::EquipLock::kLuaReset);
    }
}

} // namespace

BENCHMARK(BM_InlayDrawBothCells);
BENCHMARK(BM_InlayCursorWhilePicking);
BENCHMARK(BM_InlayInventoryChangedFullBag);
BENCHMARK(BM_LockPointerMoveWhileArmed);
BENCHMARK(BM_LockChooseTarget);
