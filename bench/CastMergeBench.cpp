// The god-bless cast and attribute transfer dialogs' per-frame and per-event work: the host draws the cells
// on every frame while the result effect plays (and once shows the cast's roll), and the heaviest events
// scan the whole bag or whole tables. Draws are counted for heap allocations (bench/AllocationCounter.h). The
// script events go to a user interface that formats them into a fixed buffer, as a client does, so that
// what is counted is the library's own work.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>

#include <time.h>

#include "AllocationCounter.h"
#include "CastMergeHost.h"

namespace {

// A user interface that keeps no record of the script events it runs.
class QuietUi : public th::GameUI {
public:
    void RaiseScriptEvent(int, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format ? format : "", args);
        va_end(args);
        ++raised;
    }
    char text[4096] = {};
    long long raised = 0;
};

// The session's module finds the quiet interface at a second load.
void UseQuietUi(th::DialogSession& s, QuietUi& ui)
{
    s.host.UnloadUi();
    s.host.hub.Register(th::names::Host::kGameUiPlain, &ui);
    s.host.LoadUi();
}

UiCallback DrawCallback(QuietUi& ui, int control)
{
    for (const auto& c : ui.callbacks)
        if (c.kind == gw::UiKind::CellDraw && c.controlId == control)
            return c.callback;
    return nullptr;
}

int LuaCall(QuietUi& ui, const char* name)
{
    for (const auto& f : ui.lua)
        if (f.name == name)
            return f.function(ui.L);
    return -1;
}

long long NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// ---- god-bless cast ----

struct CastBench {
    th::CastSession s{CreateEquipGodBlessCast, gw::SetTickSource};
    QuietUi ui;

    CastBench()
    {
        UseQuietUi(s, ui);
        LuaCall(ui, th::names::EquipGodBlessCast::kLuaOpenUi);
        s.host.items.attrNames[3] = "Attack";
        s.host.items.attrNames[9] = "Critical";
        s.AddRangeRow(301, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {3, 7}, {9, 0}});
        s.AddRangeRow(302, {{1, 0}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {3, 7}, {9, 100}});
        th::CastEquipment e;
        e.rangeKeys[0] = 301, e.rangeKeys[1] = 302;
        e.attrs = {{3, 1, 12}, {9, 0, 40}}; // base 0 in the first row: two lines each
        s.GiveEquipment(4, e);
        s.host.items.money = 5000;
        s.Place(4);
        s.effects.logDraws = false;
    }
};

// A plain draw while the effect plays: the item and the effect at the cell centre.
void BM_CastDrawWhileTheEffectPlays(benchmark::State& state)
{
    CastBench b;
    b.s.GiveTalisman(119, 20497011, 197, true);
    b.s.Press(66300);
    b.s.CastReply(0, {2, 3, 1, 12, 0, 9, 0, 40, 0});
    th::SetNow(th::Now() + 1001);
    UiCallback draw = DrawCallback(b.ui, th::kCastControl);
    auto record = th::CallbackRecord({{0x0, 10}, {0x4, 20}, {0x8, 40}, {0xc, 30}, {0x10, th::kCastControl}});
    draw(record.data(), nullptr); // shows the roll once
    for (int i = 0; i < 4096; ++i)
        draw(record.data(), nullptr);
    b.s.effects.drawnHandles.clear();
    long long n = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw(record.data(), nullptr));
        if (++n % 4096 == 0)
            b.s.effects.drawnHandles.clear(); // keeps its room
    }
    state.counters["allocs_per_draw"] = double(bench::HeapAllocations() - before) / double(n ? n : 1);
}

// The draw that shows the roll: two attributes with two lines each, current and rolled, four script events.
void BM_CastDrawShowingTheRoll(benchmark::State& state)
{
    CastBench b;
    b.s.GiveTalisman(119, 20497011, 197, true);
    b.s.Press(66300);
    UiCallback draw = DrawCallback(b.ui, th::kCastControl);
    auto record = th::CallbackRecord({{0x0, 10}, {0x4, 20}, {0x8, 40}, {0xc, 30}, {0x10, th::kCastControl}});
    const std::vector<uint8_t> roll = {2, 3, 1, 12, 0, 9, 0, 40, 0};
    b.s.effects.drawnHandles.reserve(2048);
    long long n = 0, allocations = 0;
    for (auto _ : state) {
        b.s.CastReply(0, roll); // not timed: marks the roll pending
        th::SetNow(th::Now() + 1001);
        if (n % 1024 == 0) {
            b.s.effects.log.clear();
            b.s.effects.drawnHandles.clear();
        }
        const long long a0 = bench::HeapAllocations();
        const long long t0 = NowNs();
        benchmark::DoNotOptimize(draw(record.data(), nullptr));
        const long long t1 = NowNs();
        allocations += bench::HeapAllocations() - a0;
        state.SetIterationTime(double(t1 - t0) * 1e-9);
        ++n;
    }
    state.counters["allocs_per_draw"] = double(allocations) / double(n ? n : 1);
}

// Pressing cast with a full bag of ordinary items and the only talisman, unbound, in the last cell while
// bound ones are preferred: both passes scan all 120 cells.
void BM_CastPressWithAFullBag(benchmark::State& state)
{
    CastBench b;
    for (int cell = 0; cell < 120; ++cell)
        if (cell != 4 && cell != 119)
            b.s.host.items.Give(gw::ContainerId::Bag, cell, {.typeId = 30000 + cell, .kind = gw::ItemKind::Ordinary});
    b.s.GiveTalisman(119, 20497010, 197, false);
    b.s.Select(-2, 1);
    IEventListener* listener = b.s.cast;
    EventRecord record{};
    record.Type = 2600;
    record.SubType = 1301;
    record.Params[0] = 66300;
    long long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
        if (++n % 4096 == 0) {
            state.PauseTiming();
            b.s.host.hub.events.clear();
            state.ResumeTiming();
        }
    }
    state.counters["sent"] = double(b.s.host.RequestCount());
}

// ---- attribute transfer ----

struct MergeBench {
    th::MergeSession s{CreateEquipAttrMerge, gw::SetTickSource};
    QuietUi ui;

    // Tables of 100 rows with the pair and the exchange rows last.
    MergeBench()
    {
        UseQuietUi(s, ui);
        LuaCall(ui, th::names::EquipAttrMerge::kLuaOpenUi);
        for (int i = 0; i < 99; ++i) {
            s.AddPair(8000 + i, 9000 + i, 0, 1, 1);
            s.AddExchangeRow(10000 + i, 1);
        }
        s.AddPair(6001, 6002, 0, 2, 3);
        s.AddExchangeRow(6002, 1);
        s.AddExchangeRow(6001, 2);
        s.GiveEquipment(5, {.typeId = 6002, .quality = 0});
        s.GiveEquipment(3, {.typeId = 6001, .quality = 0});
        s.effects.logDraws = false;
    }
    void Forget()
    {
        for (auto& [number, table] : s.host.resources.tables)
            table.rowAtAsked.clear();
        s.host.hub.events.clear();
        s.effects.drawnHandles.clear();
    }
};

void BM_MergeDrawWhileTheEffectPlays(benchmark::State& state)
{
    MergeBench b;
    b.s.Use(1, 5);
    b.s.Use(1, 3);
    b.s.TransferReply(0);
    b.s.Use(1, 5); // an equipment in cell 0 again, under the effect
    UiCallback draw = DrawCallback(b.ui, th::kMergeControl);
    auto record = th::CallbackRecord({{0x0, 10}, {0x4, 20}, {0x8, 40}, {0xc, 30}, {0x10, th::kMergeControl}, {0x14, 0}});
    for (int i = 0; i < 4096; ++i)
        draw(record.data(), nullptr);
    b.Forget();
    long long n = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw(record.data(), nullptr));
        if (++n % 4096 == 0)
            b.s.effects.drawnHandles.clear();
    }
    state.counters["allocs_per_draw"] = double(bench::HeapAllocations() - before) / double(n ? n : 1);
}

// Placing the old equipment next to the new one: the cell scan, the pair check, both qualities from
// table 40, the scroll need, the preview request and the script events, over tables of 100 rows.
void BM_MergePlaceCompletingThePair(benchmark::State& state)
{
    MergeBench b;
    b.s.Use(1, 5);
    IEventListener* listener = b.s.merge;
    EventRecord record{};
    record.Type = 3300;
    record.SubType = 20;
    record.Params[0] = 1;
    record.Params[1] = 3;
    record.Params[2] = th::kMergeControl;
    record.Params[3] = 1;
    long long n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
        if (++n % 1024 == 0) {
            state.PauseTiming();
            b.Forget();
            state.ResumeTiming();
        }
    }
    state.counters["previews"] = double(n);
}

} // namespace

BENCHMARK(BM_CastDrawWhileTheEffectPlays);
BENCHMARK(BM_CastDrawShowingTheRoll)->UseManualTime()->Iterations(20000);
BENCHMARK(BM_CastPressWithAFullBag);
BENCHMARK(BM_MergeDrawWhileTheEffectPlays);
// Each placing makes a display copy, which the test host keeps: a bounded run.
BENCHMARK(BM_MergePlaceCompletingThePair)->Iterations(20000);
