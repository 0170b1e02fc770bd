// DispatchEvent is a short walk over a constant table: measured on a map as long as the largest module's
// (24 rows), for an event it does not hold and for one it holds in its last row.
#include <benchmark/benchmark.h>

#include "Modules.h"

namespace {

class CWideMap final : public TModule<CWideMap, IEquipLock> {
public:
    static const MessageMap<CWideMap> kMessageMap;
    void GW_THISCALL Nop() override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }
    int Handle(EventRecord* e) { return static_cast<int>(e->Params[0]); }
};

#define ROW(type, sub) {type, sub, &CWideMap::Handle}
const MessageMapEntry<CWideMap> kRows[] = {
    ROW(2, 1),       ROW(2, 4),       ROW(2600, 1132), ROW(3300, 13),   ROW(3300, 14),  ROW(3300, 3300),
    ROW(4100, 7),    ROW(5100, 4),    ROW(5100, 5),    ROW(5200, 2),    ROW(5200, 3),   ROW(5200, 5),
    ROW(5200, 6),    ROW(5200, 8),    ROW(5200, 9),    ROW(5200, 10),   ROW(5200, 13),  ROW(5200, 14),
    ROW(5200, 15),   ROW(5200, 18),   ROW(5200, 19),   ROW(5200, 24),   ROW(5200, 28),  ROW(5600, 2),
    {0, 0, nullptr},
};
#undef ROW
const MessageMap<CWideMap> CWideMap::kMessageMap = {nullptr, kRows};

void Dispatch(benchmark::State& state, int type, int sub)
{
    IEquipLock* module = CreateModuleObject<CWideMap>(nullptr, nullptr, "Wide");
    IEventListener* listener = module;
    EventRecord record{};
    record.Type = type;
    record.SubType = sub;
    record.Params[0] = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
    module->DeleteSelf();
}

void BM_DispatchUnmatched(benchmark::State& state) { Dispatch(state, 9999, 1); }

// The largest real map (fighting capability, 24 rows) for an event it does not hold.
void BM_DispatchCapabilityUnmatched(benchmark::State& state)
{
    IFightingCapabilitySystem* module = CreateFightingCapabilitySystem(nullptr, nullptr, "FightingCapabilitySystem");
    IEventListener* listener = module;
    EventRecord record{};
    record.Type = 9999;
    record.SubType = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(listener->DispatchEvent(&record));
    module->DeleteSelf();
}
void BM_DispatchLastRow(benchmark::State& state) { Dispatch(state, 5600, 2); }

} // namespace

BENCHMARK(BM_DispatchUnmatched);
BENCHMARK(BM_DispatchCapabilityUnmatched);
BENCHMARK(BM_DispatchLastRow);
