// Saved outfits: the heaviest draws (the preview control and the current outfit's list cell) and the heaviest
// events (the server's list of five full outfits, InventoryChanged with a full bag and a full preview), with
// the heap allocations made per call once warm (AllocationCounter.h). The host's components only count
// their calls here, so what is measured is the module and the test host's in-memory answers.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "OutfitSession.h"
#include "Ui.h"
#include "Wardrobe.h"

namespace {

namespace N = th::names::EquipSuit;
using bench::Wardrobe;

// The module's registered callback of that kind and control, called as the host calls it.
UiCallback Callback(th::OutfitSession& s, int kind, int control)
{
    for (const auto& c : s.host.ui.callbacks)
        if (c.kind == kind && c.controlId == control)
            return c.callback;
    return nullptr;
}

template <class Call>
void Measure(benchmark::State& state, Call&& call)
{
    for (int i = 0; i < 64; ++i)
        call(); // warm
    long long calls = 0;
    const long long before = bench::HeapAllocations();
    for (auto _ : state) {
        call();
        ++calls;
    }
    const long long allocations = bench::HeapAllocations() - before;
    state.counters["allocs_per_call"] = bench::AllocationsPer(allocations, calls);
}

void BM_SuitPreviewDraw(benchmark::State& state)
{
    Wardrobe w;
    std::vector<unsigned char> record(0x1100, 0);
    gw::WriteField<int32_t>(record.data(), gw::UiRec::ControlId, 39);
    IUiControl* control = w.s.preview.get();
    UiCallback callback = Callback(w.s, gw::UiKind::ControlDraw, 39);
    const auto draw = [&] { benchmark::DoNotOptimize(callback(record.data(), control)); };
    Measure(state, draw);
}

void BM_SuitCurrentOutfitCellDraw(benchmark::State& state)
{
    Wardrobe w;
    std::vector<unsigned char> record(0x1100, 0);
    const std::pair<int, int> fields[] = {{gw::UiRec::DrawX, 100},       {gw::UiRec::DrawY, 200},
                                          {gw::UiRec::DrawWidth, 36},    {gw::UiRec::DrawHeight, 40},
                                          {gw::UiRec::DrawControl, 69},  {gw::UiRec::DrawCell, 0}};
    for (const auto& [offset, value] : fields)
        gw::WriteField<int32_t>(record.data(), offset, value);
    th::Image* image = th::Images().made.at(0).get();
    auto& texts = w.s.host.renderer.texts;
    texts.reserve(1 << 16);
    image->draws.reserve(1 << 16);
    UiCallback callback = Callback(w.s, gw::UiKind::CellDraw, 69);
    const auto draw = [&] {
        benchmark::DoNotOptimize(callback(record.data(), nullptr));
        // The test host keeps what it drew; forget it before it outgrows its room (no allocation).
        if (texts.size() > 60000) {
            texts.clear();
            image->draws.clear();
        }
    };
    Measure(state, draw);
}

void BM_SuitListReplyOfFiveFullOutfits(benchmark::State& state)
{
    Wardrobe w;
    IEventListener* listener = w.s.suit;
    std::vector<unsigned char> payload = w.s.host.lastReply; // the list the wardrobe was made from
    EventRecord record{};
    record.Type = gw::Event::ServerMessageType;
    record.SubType = gw::kOutfitMessage;
    record.Params[1] = reinterpret_cast<GwParam>(payload.data());
    Measure(state, [&] { benchmark::DoNotOptimize(listener->DispatchEvent(&record)); });
}

void BM_SuitInventoryChangedFullBag(benchmark::State& state)
{
    Wardrobe w;
    IEventListener* listener = w.s.suit;
    EventRecord record{};
    record.Type = 3300;
    record.SubType = 12;
    Measure(state, [&] { benchmark::DoNotOptimize(listener->DispatchEvent(&record)); });
}

} // namespace

BENCHMARK(BM_SuitPreviewDraw);
BENCHMARK(BM_SuitCurrentOutfitCellDraw);
BENCHMARK(BM_SuitListReplyOfFiveFullOutfits);
BENCHMARK(BM_SuitInventoryChangedFullBag);
