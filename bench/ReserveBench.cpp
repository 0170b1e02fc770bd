// The HP/MP container's per-frame work (the panel's bar and restore animation draws) and the heaviest events
// of both modules it shares message 15 with: a restore of the character's HP (number, text, effect, two
// script events and the refill check) and a reputation record that crosses a level. Heap allocations are
// counted per draw once warm.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "Arrangements.h"
#include "ReserveHost.h"

namespace {

// A session with an equipped container whose restore animations run (timers at the full period).
struct Panel {
    th::ReserveSession s{CreateHpMpContainer, nullptr};
    Panel() { bench::EquipReserve(s); }
    // The host's recorders keep every call: emptied (capacity kept) now and then.
    void Forget()
    {
        s.renderer.clips.clear();
        s.effects.drawn.clear();
        for (auto& image : th::Images().made)
            image->draws.clear();
    }
};

void DrawRows(benchmark::State& state, std::initializer_list<int> rows)
{
    Panel p;
    const auto record = [](int row) {
        std::vector<unsigned char> r(0x40, 0);
        gw::WriteField<int32_t>(r.data(), gw::UiRec::DrawX, 200);
        gw::WriteField<int32_t>(r.data(), gw::UiRec::DrawY, 300);
        gw::WriteField<int32_t>(r.data(), gw::UiRec::DrawWidth, 60);
        gw::WriteField<int32_t>(r.data(), gw::UiRec::DrawHeight, 80);
        gw::WriteField<int32_t>(r.data(), gw::UiRec::DrawControl, 1810);
        gw::WriteField<int32_t>(r.data(), gw::UiRec::DrawCell, row);
        return r;
    };
    std::vector<std::vector<unsigned char>> records;
    for (int row : rows)
        records.push_back(record(row));
    // The callback as the host calls it (the test host's own dispatch copies its table on every call).
    UiCallback draw = nullptr;
    for (const auto& c : p.s.host.ui.callbacks)
        if (c.kind == gw::UiKind::CellDraw && c.controlId == 1810)
            draw = c.callback;
    if (!draw) {
        state.SkipWithError("no draw callback");
        return;
    }
    for (int warm = 0; warm < 8192; ++warm)
        for (auto& r : records)
            draw(r.data(), nullptr);
    p.Forget();
    long long draws = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        for (auto& r : records)
            benchmark::DoNotOptimize(draw(r.data(), nullptr));
        if (++draws % 4096 == 0)
            p.Forget();
    }
    const long long allocations = bench::HeapAllocations() - before;
    state.counters["allocs_per_draw"] = bench::AllocationsPer(allocations, draws);
}

void BM_HpMpDrawHpBar(benchmark::State& state) { DrawRows(state, {0}); }
void BM_HpMpDrawRestoreAnimation(benchmark::State& state) { DrawRows(state, {3}); }
// A whole frame of the panel: both bars and both animations.
void BM_HpMpDrawPanelFrame(benchmark::State& state) { DrawRows(state, {0, 1, 3, 4}); }

// Each restore makes an effect the test host keeps: a bounded run.
void BM_HpMpRestoreEvent(benchmark::State& state)
{
    Panel p;
    p.s.Switch(1, 0, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.s.Restore(101, -120));
        p.s.container->Update(16);
    }
}

void BM_ReputationRecordCrossingALevel(benchmark::State& state)
{
    th::ReserveSession s{nullptr, CreateReputationSystem};
    s.AddReputationRow(3, "Guild");
    int value = 0;
    for (auto _ : state) {
        value = value == 0 ? 64 : 0; // every second record crosses Revered's min
        benchmark::DoNotOptimize(s.ReputationRecord(3, value));
    }
}

} // namespace

BENCHMARK(BM_HpMpDrawHpBar);
BENCHMARK(BM_HpMpDrawRestoreAnimation);
BENCHMARK(BM_HpMpDrawPanelFrame);
BENCHMARK(BM_HpMpRestoreEvent)->Iterations(20000);
BENCHMARK(BM_ReputationRecordCrossingALevel)->Iterations(20000);
