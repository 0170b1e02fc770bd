// The refine dialog's per-frame work: the host draws the animation control on every frame while a refine
// waits for the server, and the stones are listed anew whenever the server moves items.
#include <benchmark/benchmark.h>

#include "RefineHost.h"

namespace {

void Ready(th::RefineSession& s)
{
    s.GiveEquipment(4);
    s.GiveStones(10, th::kPlainStone, 1);
    s.GiveStones(11, th::kPlainStone, 1);
    s.Use(1, 4);
}

void BM_RefineDrawWhileWaiting(benchmark::State& state)
{
    th::RefineSession s(CreateEquipRefine);
    Ready(s);
    s.RunToRequest();
    auto record = th::CallbackRecord({{0x0, 57}});
    th::Image* waiting = th::Images().Find(s.ImagePath(4));
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.host.ui.Invoke(gw::UiKind::ControlDraw, 57, record.data(), s.animation));
        if (++n % 4096 == 0)
            waiting->draws.clear(); // the test image keeps every draw
    }
}

void BM_RefineListStonesAgain(benchmark::State& state)
{
    th::RefineSession s(CreateEquipRefine);
    Ready(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.host.Raise(2700, 8));
}

} // namespace

BENCHMARK(BM_RefineDrawWhileWaiting);
// Each listing makes new display copies, which the test host keeps: a bounded run.
BENCHMARK(BM_RefineListStonesAgain)->Iterations(20000);
