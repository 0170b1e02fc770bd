// The equipment menu's per-frame work and its heaviest calls. While the split tool's pick mode is on the host
// asks the cursor on every frame (the tool's own cursor name read from its table-3 row); the menu is filled
// with all five entries each time the player opens an equipment's context menu; the heaviest event is a
// click that chooses an equipment and raises the split dialog's event with its coloured text.
// Callbacks are called as the host calls them (the registered function), on a user interface that only
// counts, so that the allocations counted are the library's own.
#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "EquipOtherHost.h"
#include "RefineHost.h"

namespace {

class CountingUi : public th::GameUI {
public:
    void GW_THISCALL SetCursor(const char*) override { ++calls; }
    void GW_THISCALL AnswerCursorQuery(const char*) override { ++calls; }
    void GW_THISCALL UpdatePointer() override { ++calls; }
    void RaiseScriptEvent(int, const char*, ...) override { ++calls; }
    long long calls = 0;
};

// A filter that allows every entry without keeping the questions.
class AllowAll : public th::MenuFilter {
public:
    bool GW_THISCALL AllowsEntry(int, int) override { return true; }
};

UiCallback Registered(const th::GameUI& ui, int kind)
{
    for (const auto& c : ui.callbacks)
        if (c.kind == kind && c.controlId == 0)
            return c.callback;
    return nullptr;
}

void BM_EquipOtherCursorQueryPicking(benchmark::State& state)
{
    CountingUi ui;
    th::MenuSession s(CreateEquipOther);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.SetToolRow("SplitToolCursorWithALongerName");
    s.host.LoadUi();
    s.menu_->SetPickMode(true);
    UiCallback query = Registered(ui, gw::UiKind::CursorQuery);
    auto record = th::CallbackRecord({});
    query(record.data(), nullptr); // warm
    const long long before = bench::HeapAllocations();
    long long frames = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(record.data(), nullptr));
        ++frames;
    }
    state.counters["allocs_per_query"] =
        frames ? static_cast<double>(bench::HeapAllocations() - before) / static_cast<double>(frames) : 0;
}

void BM_EquipOtherFillContextMenu(benchmark::State& state)
{
    th::MenuSession s(CreateEquipOther);
    AllowAll filter;
    s.host.hub.Register(th::names::EquipOther::kMenuFilter, &filter);
    s.host.LoadUi();
    auto menu = th::MenuSession::NewMenu(0);
    for (auto _ : state) {
        gw::WriteField<int32_t>(menu.data(), gw::ContextMenu::Count, 0);
        s.Fill(menu, th::MenuSession::kMenuItem, false, 50);
        benchmark::DoNotOptimize(menu.data());
    }
}

void BM_EquipOtherChooseEquipment(benchmark::State& state)
{
    CountingUi ui;
    th::MenuSession s(CreateEquipOther);
    s.host.hub.Register(th::names::Host::kGameUi, &ui);
    s.host.LoadUi();
    th::ItemView* blade = s.GiveEquipment(1, 6, 7500, 3);
    std::memcpy(s.items.Template(blade->typeId) + gw::Tmpl::TypeText, "Jade Blade of the Northern Wind", 32);
    s.menu_->SetPickMode(true);
    UiCallback click = Registered(ui, gw::UiKind::CellClick);
    auto record = th::CallbackRecord({{0x0, 1}, {0x4, 6}});
    for (auto _ : state)
        benchmark::DoNotOptimize(click(record.data(), nullptr));
}

BENCHMARK(BM_EquipOtherCursorQueryPicking);
BENCHMARK(BM_EquipOtherFillContextMenu);
BENCHMARK(BM_EquipOtherChooseEquipment);

} // namespace
