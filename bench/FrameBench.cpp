// One frame of the client with every dialog of the library open, as one figure against the 16.7 ms of a
// 60 Hz frame. Each module holds its items; the animations run (refine's and compose's sequences, the
// embroidery counters, the result effects of cast and transfer, the reserve's restore arcs); every draw
// callback a module registered is called for each cell its control shows, as the host calls it; and the
// reserve container's per-frame Update runs. Each module lives in a session of its own on the test host,
// built once before the timed loop. The time includes the test host's in-memory answers. The host's recorders
// keep what they are given: they are emptied between batches of frames, their room kept, so that the
// allocations counted per frame are the library's own.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "Arrangements.h"
#include "CapabilityPlayer.h"
#include "CastMergeHost.h"
#include "EmbroiderHost.h"
#include "EquipEmbroider.h"
#include "GemHost.h"
#include "InlayLockHost.h"
#include "Platform.h"
#include "RaiseExchangeHost.h"
#include "RefineHost.h"
#include "RepairSplitHost.h"
#include "ReserveHost.h"
#include "StoneSplitHost.h"
#include "Wardrobe.h"

namespace {

constexpr uint32_t kFrameMs = 16;       // a frame at 60 Hz, as the host hands it to Update
constexpr int kLongAnimation = 1 << 24; // frames of an image whose sequence outlasts any run
constexpr int kBatch = 1024;            // frames between two emptyings of the host's recorders
constexpr int kBag = gw::ContainerId::Bag;

// The system tick counter the library reads: one frame further on every frame.
uint32_t g_ticks = 100000;
uint32_t FrameTicks() { return g_ticks; }

// The cells (or tree rows) each control shows, by control id; a control draw has none.
using Cells = std::map<int, std::vector<int>>;
// The controls handed to the control-draw callbacks, by id.
using Controls = std::map<int, IUiControl*>;

std::vector<int> Range(int n)
{
    std::vector<int> cells;
    for (int i = 0; i < n; ++i)
        cells.push_back(i);
    return cells;
}

// One draw as the host makes it: the registered function, its record and the control drawn.
struct Draw {
    UiCallback callback;
    std::vector<unsigned char> record;
    IUiControl* control;
};

// Every draw callback registered with the user interface, once for each cell of its control. False when
// one of them has no cells or no control to be drawn with: the frame would leave it out.
bool AddDraws(const th::GameUI& ui, const Cells& cells, const Controls& controls, std::vector<Draw>& draws)
{
    for (const auto& c : ui.callbacks) {
        if (c.kind == gw::UiKind::ControlDraw) {
            auto control = controls.find(c.controlId);
            if (control == controls.end())
                return false;
            draws.push_back({c.callback, th::CallbackRecord({{gw::UiRec::ControlId, c.controlId}}), control->second});
        } else if (c.kind == gw::UiKind::CellDraw) {
            auto shown = cells.find(c.controlId);
            if (shown == cells.end())
                return false;
            for (int cell : shown->second)
                draws.push_back({c.callback,
                                 th::CallbackRecord({{gw::UiRec::DrawX, 100 + 40 * (cell % 8)},
                                                     {gw::UiRec::DrawY, 200},
                                                     {gw::UiRec::DrawWidth, 36},
                                                     {gw::UiRec::DrawHeight, 36},
                                                     {gw::UiRec::DrawControl, c.controlId},
                                                     {gw::UiRec::DrawCell, cell}}),
                                 nullptr});
        }
    }
    return true;
}

// What the test host keeps of every call, let go with its room kept.
void Forget(th::Host& host)
{
    host.ui.scriptEvents.clear();
    host.ui.cursors.clear();
    host.ui.cursorAnswers.clear();
    host.renderer.texts.clear();
    host.items.counts.clear();
    host.effects.drawn.clear();
    host.hub.events.clear();
    host.hub.lookups.clear();
    host.remind.messages.clear();
    host.info.texts.clear();
    host.actors.player.propertySets.clear();
    for (auto& [number, table] : host.resources.tables)
        table.rowAtAsked.clear();
    for (auto& [name, table] : host.namedTables.tables)
        table.rowAtAsked.clear();
}

// ---- the dialogs, each arranged as a player leaves it open ----

// A refine under way: the equipment and two stones placed, the clearance passed, the first sequence playing.
struct Refine {
    th::RefineSession s{CreateEquipRefine};
    Refine()
    {
        s.GiveEquipment(4);
        s.GiveStones(10, th::kPlainStone, 1);
        s.GiveStones(11, th::kPlainStone, 1);
        s.Use(1, 4);
        s.SetImage(1, 40, 40, kLongAnimation);
        s.Start();
        s.PassClearance();
    }
};

// Four gems and a charm placed, the preview made, the compose sequence playing.
struct Compose {
    th::ComposeSession s{CreateEquipCardCompose};
    Compose()
    {
        bench::PlaceFourWithCharm(s);
        s.SetImage(1, 20, 21, kLongAnimation);
        s.Start();
    }
};

// An equipment with one gem and a gem of another family in the inlay dialog.
struct Inlay {
    th::InlaySession s{CreateEquipBeset};
    Inlay()
    {
        s.GiveGem(10);
        s.GiveEquipment(kBag, 4, {.holes = 3, .gems = {{0, 60020000}}});
        s.PickAndUseOn(10, 4);
    }
};

// A level-4 gem and the charm of the level below in the decompose dialog.
struct Decompose {
    th::DecomposeSession s{CreateEquipCardDecompose};
    Decompose()
    {
        th::GiveCharm(s.host, 30, 6666, gw::UseCode::DecomposeCharm);
        s.GiveGem(11, {.level = 4, .typeId = 20000411});
        s.Use(1, 11);
    }
};

// An equipment with three gems in the removal dialog, the second selected (the frame image over it).
struct Removal {
    th::RemovalSession s{CreateStoneSplit};
    Removal()
    {
        const int gems[3] = {50010301, 50010402, 50010503};
        for (int gem : gems)
            s.DefineGem({.typeId = gem});
        s.GiveTool(kBag, 12);
        s.GiveGemmedEquipment(kBag, 4, {{0, gems[0]}, {1, gems[1]}, {2, gems[2]}});
        s.ArmAndChoose(12, kBag, 4);
        s.Select(1);
    }
};

// The wash page with a main equipment and five materials.
struct Raise {
    th::RaiseSession s{CreateEquipRaise};
    Raise()
    {
        s.OpenWash();
        for (int cell = 0; cell < 6; ++cell) {
            s.GiveEquipment(cell);
            s.Drag(cell, th::kWashGrid, cell);
        }
    }
};

// A cast that succeeded: the result effect plays over the equipment, the roll already shown.
struct Cast {
    th::CastSession s{CreateEquipGodBlessCast};
    Cast()
    {
        s.Open();
        s.host.items.attrNames[3] = "Attack";
        s.AddRangeRow(301, {{1, 0}, {2, 0}, {3, 0}, {9, 0}});
        th::CastEquipment e;
        e.rangeKeys[0] = 301;
        e.attrs = {{3, 1, 12}};
        s.GiveEquipment(4, e);
        s.host.items.money = 5000;
        s.Place(4);
        s.GiveTalisman(119, 20497011, 197, true);
        s.Press(66300);
        s.CastReply(0, {1, 3, 1, 12, 0});
        s.effects.logDraws = false;
    }
};

// A transfer that succeeded (its effect plays) and the next pair of equipment placed.
struct Merge {
    th::MergeSession s{CreateEquipAttrMerge};
    Merge()
    {
        s.Open();
        s.AddPair(6001, 6002, 0, 2, 3);
        s.GiveEquipment(5, {.typeId = 6002});
        s.GiveEquipment(3, {.typeId = 6001});
        s.Use(1, 5);
        s.Use(1, 3);
        s.TransferReply(0);
        s.Use(1, 5);
        s.Use(1, 3);
        s.effects.logDraws = false;
    }
};

// The embroidery page with a fashion item of three embroidered holes; the material cells' counters run.
struct Embroider {
    th::EmbroiderSession s{CreateEquipEmbroider, {nullptr, &EmbroideryForgetLibraryDrawState}, kLongAnimation};
    Embroider()
    {
        bench::OpenEmbroideryPage(s, 8);
        s.Lua(th::names::EquipEmbroider::kLuaSetFrames, {0, 0});
    }
};

// The upgrade page with an equipment placed against the chosen upgrade (the page draws nothing itself).
struct Exchange {
    th::ExchangeSession s{CreateEquipExchange};
    Exchange()
    {
        s.AddExchangeRow(5000, {6000}, 0, {7101, 2}, {7102, 3});
        s.AddTargetRow(6000);
        s.SetMaterials(6000, {{5000, 1}, {7001, 3}, {7002, 2}, {7003, 4}});
        s.ShowTarget(6000);
        s.GiveEquipment(3, 5000, 1);
        s.Use(1, 3);
    }
};

// Both split tabs filled: the refine output and four material outputs.
struct Split {
    th::SplitSession s{CreateEquipSplit};
    Split() { bench::FillBothSplitTabs(s); }
};

// The capability window with the own tree and an inspected player's tree built.
struct Capability {
    bench::capability::Player p{bench::capability::kTypical};
    th::InspectedPlayer inspected;
    th::UiControl* ownTree = &p.host.ui.Control("Capability.OwnTree", 1031);
    th::UiControl* inspectedTree = &p.host.ui.Control("Capability.InspectedTree", 1054);
    Capability()
    {
        inspected.SetBase(40, 2, 3, 4, 5);
        inspected.SetPetCount(1);
        inspected.SetPet(0, 10, 20, 30, "Pip", 4);
        p.host.info.inspected = inspected.bytes();
        for (double tree : {1.0, 200.0})
            p.host.ui.CallLua(th::names::FightingCapability::kLuaBuildTree, [&](lua_State* L) { lua_pushnumber(L, tree); });
    }
    // The rows the host lays out, as it learns them from the module: the children of each row from the top.
    std::vector<int> Rows(th::UiControl* tree)
    {
        std::vector<int> rows;
        std::vector<int> parents = {-1};
        while (!parents.empty() && rows.size() < 64) {
            const int parent = parents.back();
            parents.pop_back();
            auto record = th::CallbackRecord({{0x0, parent}});
            p.host.ui.Invoke(gw::UiKind::TreeRowLayout, 0, record.data(), tree);
            const int children = gw::ReadField<int32_t>(record.data(), 0x24);
            for (int i = 0; i < children && i < 8; ++i) {
                const int row = gw::ReadField<int32_t>(record.data(), 0x28 + 4 * i);
                rows.push_back(row);
                parents.push_back(row);
            }
        }
        rows.push_back(10000); // the total
        rows.push_back(10001); // the effect cell
        return rows;
    }
};

// An equipped reserve container whose HP and MP restore arcs run, with automatic refill on.
struct Reserve {
    th::ReserveSession s{CreateHpMpContainer, nullptr};
    Reserve()
    {
        bench::EquipReserve(s);
        s.SetReserveRow(th::kReserveType, 255);
        Restart();
        s.Switch(1, 0, 1);
    }
    // Equipping it again starts the restore arcs from the full period.
    void Restart() { s.container->SetContainer(5, false); }
};

// Every dialog open at once, each in its own session. The inlay dialog opens before the compose dialog:
// inlay refuses while compose is open.
class World {
public:
    World()
    {
        const bool all =
            AddDraws(refine.s.host.ui, {{7, Range(4)}}, {{57, refine.s.animation}, {58, refine.s.glow}}, draws) &&
            AddDraws(compose.s.host.ui, {{7, Range(6)}}, {{57, compose.s.animation}, {58, compose.s.glow}}, draws) &&
            AddDraws(inlay.s.host.ui, {{7, Range(2)}}, {}, draws) &&
            AddDraws(decompose.s.host.ui, {{7, Range(6)}}, {}, draws) &&
            AddDraws(removal.s.host.ui, {{7, Range(3)}}, {}, draws) &&
            AddDraws(raise.s.host.ui, {{th::kWashGrid, Range(6)}, {th::kRaiseGrid, Range(6)}}, {}, draws) &&
            AddDraws(cast.s.host.ui, {{th::kCastControl, Range(1)}}, {}, draws) &&
            AddDraws(merge.s.host.ui, {{th::kMergeControl, Range(3)}}, {}, draws) &&
            AddDraws(embroider.s.host.ui, {{7, Range(7)}}, {}, draws) &&
            AddDraws(exchange.s.host.ui, {{94, Range(1)}}, {}, draws) &&
            AddDraws(split.s.host.ui, {{1513, Range(4)}, {1514, Range(4)}, {1515, Range(4)}, {1516, Range(4)}}, {},
                     draws) &&
            AddDraws(wardrobe.s.host.ui, {{2, Range(32)}, {69, Range(5)}}, {{39, wardrobe.s.preview.get()}}, draws) &&
            AddDraws(capability.p.host.ui,
                     {{1031, capability.Rows(capability.ownTree)},
                      {1054, capability.Rows(capability.inspectedTree)},
                      {1230, Range(1)}},
                     {}, draws) &&
            AddDraws(reserve.s.host.ui, {{1810, Range(5)}}, {}, draws);
        complete = all;
        update = reserve.s.container;
    }

    void Frame()
    {
        for (Draw& d : draws)
            d.callback(d.record.data(), d.control);
        update->Update(kFrameMs);
        g_ticks += kFrameMs;
    }

    // Between batches: the recorders emptied, the restore arcs started again.
    void Refresh()
    {
        for (th::Host* host : {&refine.s.host, &compose.s.host, &inlay.s.host, &decompose.s.host, &removal.s.host,
                               &raise.s.host, &cast.s.host, &merge.s.host, &embroider.s.host, &exchange.s.host,
                               &split.s.host, &wardrobe.s.host, &capability.p.host, &reserve.s.host})
            Forget(*host);
        for (auto& image : th::Images().made)
            image->draws.clear();
        for (th::LoggingEffects* effects : {&cast.s.effects, &merge.s.effects}) {
            effects->log.clear();
            effects->drawnHandles.clear();
        }
        for (th::RecordingItemLogic* items : {&inlay.s.items, &removal.s.items}) {
            items->counts.clear();
            items->finds.clear();
        }
        reserve.s.renderer.clips.clear();
        reserve.s.effects.drawn.clear();
        reserve.Restart();
    }

    Inlay inlay;
    Refine refine;
    Compose compose;
    Decompose decompose;
    Removal removal;
    Raise raise;
    Cast cast;
    Merge merge;
    Embroider embroider;
    Exchange exchange;
    Split split;
    bench::Wardrobe wardrobe;
    Capability capability;
    Reserve reserve;

    std::vector<Draw> draws;
    IUpdateAble* update = nullptr;
    bool complete = false;
};

void BM_FrameWithEveryDialogOpen(benchmark::State& state)
{
    const gw::TickSource previous = gw::SetTickSource(&FrameTicks);
    th::Images().shared = true;
    {
        auto world = std::make_unique<World>();
        if (!world->complete) {
            state.SkipWithError("a registered draw callback has no cells to draw");
        } else {
            // Warm: the first draws' one-time work (the cast's roll) is done and the recorders grow once.
            for (int i = 0; i < kBatch; ++i)
                world->Frame();
            world->Refresh();
            long long frames = 0, excluded = 0;
            int inBatch = 0;
            const long long before = bench::HeapAllocations();
            for (auto _ : state) {
                world->Frame();
                ++frames;
                if (++inBatch == kBatch) {
                    state.PauseTiming();
                    const long long atRefresh = bench::HeapAllocations();
                    world->Refresh();
                    excluded += bench::HeapAllocations() - atRefresh;
                    inBatch = 0;
                    state.ResumeTiming();
                }
            }
            const long long allocations = bench::HeapAllocations() - before - excluded;
            state.counters["allocs_per_frame"] = bench::AllocationsPer(allocations, frames);
            state.counters["draws_per_frame"] = static_cast<double>(world->draws.size());
        }
    }
    th::Images().shared = false;
    gw::SetTickSource(previous);
}

} // namespace

BENCHMARK(BM_FrameWithEveryDialogOpen);
