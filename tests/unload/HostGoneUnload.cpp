// A client that goes away before the library does. The program loads the built library by its file, as the
// client does, and runs a short session of every module that makes views, images or effects of the host's.
// Then the client tears its own objects down without releasing the module (the objects are freed, so any
// later use of them is a use after free under AddressSanitizer), and the process ends normally: the
// library's static data is destroyed at exit and must call nothing of a host that is no longer there.
// Exits 0 when every session made something for its module to keep; a sanitizer report fails the run.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "CapabilityWorld.h"
#include "CastMergeHost.h"
#include "EmbroiderHost.h"
#include "GemHost.h"
#include "InlayLockHost.h"
#include "OutfitSession.h"
#include "RaiseExchangeHost.h"
#include "RefineHost.h"
#include "RepairSplitHost.h"
#include "ReserveHost.h"
#include "StoneSplitHost.h"

namespace {

void* g_library = nullptr;

template <class F>
F Factory(const char* exportName)
{
    return reinterpret_cast<F>(dlsym(g_library, exportName));
}
template <class I>
using FactoryOf = I* (*)(IKernel*, IModuleManager*, const char*);

// What a session had the host make for its module.
struct Made {
    int views = 0, images = 0, effects = 0;
    int Total() const { return views + images + effects; }
};

// Views of the host's item service (or of the one a session registers over it), images, effects.
Made MadeBy(const th::Host& host, int effects = 0, const th::ItemLogic* items = nullptr)
{
    Made made;
    for (const auto& view : (items ? *items : host.items).views)
        made.views += view->made ? 1 : 0;
    made.images = static_cast<int>(th::Images().made.size());
    made.effects = static_cast<int>(host.effects.effects.size()) + effects;
    return made;
}

int g_failed = 0;

// The client goes away without releasing the module: its manager forgets the module first, so nothing of
// the library's is deleted with the host. The host's images go with it.
template <class Session>
void HostGoes(const char* module, std::unique_ptr<Session>& s, const Made& made)
{
    std::printf("%-26s %d views, %d images, %d effects made; the host goes away\n", module, made.views,
                made.images, made.effects);
    if (made.Total() == 0) {
        std::printf("  FAIL: the session made nothing\n");
        ++g_failed;
    }
    s->host.manager.modules.clear();
    s.reset();
    th::Images().made.clear();
}

void Refine()
{
    auto s = std::make_unique<th::RefineSession>(Factory<th::RefineSession::Factory>("CreateEquipRefine"));
    th::EquipSetup setup;
    setup.level = 8;
    s->GiveEquipment(4, setup);
    s->GiveStones(10, th::kPlainStone, 1);
    s->Use(1, 4);
    HostGoes("EquipRefine", s, MadeBy(s->host));
}

struct CapabilitySession {
    th::Host host;
    th::CapabilityWorld world{host};
};

void Capability()
{
    auto s = std::make_unique<CapabilitySession>();
    s->host.Create(Factory<FactoryOf<IFightingCapabilitySystem>>("CreateFightingCapabilitySystem"),
                   "FightingCapabilitySystem", 12);
    s->host.LoadUi();
    s->host.Raise(3300, 13);
    HostGoes("FightingCapabilitySystem", s, MadeBy(s->host));
}

void Compose()
{
    auto s = std::make_unique<th::ComposeSession>(Factory<th::ComposeSession::Factory>("CreateEquipCardCompose"));
    s->AllowPreview(30010);
    for (int i = 0; i < 4; ++i) {
        s->GiveGem(10 + i, {.level = 3, .typeId = 20000301});
        s->Use(1, 10 + i);
    }
    HostGoes("EquipCardCompose", s, MadeBy(s->host));
}

void Inlay()
{
    auto s = std::make_unique<th::InlaySession>(Factory<FactoryOf<IEquipBeset>>("CreateEquipBeset"));
    s->GiveGem(10);
    s->GiveEquipment(1, 4);
    s->PickAndUseOn(10, 4); // the dialog shows copies of both
    HostGoes("EquipBeset", s, MadeBy(s->host, 0, &s->items));
}

void Decompose()
{
    auto s = std::make_unique<th::DecomposeSession>(Factory<th::DecomposeSession::Factory>("CreateEquipCardDecompose"));
    s->GiveGem(11, {.level = 4, .typeId = 20000411});
    s->Use(1, 11);
    HostGoes("EquipCardDecompose", s, MadeBy(s->host));
}

void Removal()
{
    auto s = std::make_unique<th::RemovalSession>(Factory<FactoryOf<IStoneSplit>>("CreateStoneSplit"));
    constexpr int kRuby = 50010301;
    s->DefineGem({.typeId = kRuby, .level = 3});
    s->SetRemovalCost(3, 2500);
    s->GiveTool(1, 12);
    s->GiveGemmedEquipment(1, 4, {{0, kRuby}});
    s->Arm(12);
    s->Choose(12, 1, 4);
    HostGoes("StoneSplit", s, MadeBy(s->host, 0, &s->items));
}

void Wash()
{
    auto s = std::make_unique<th::RaiseSession>(Factory<th::RaiseSession::Factory>("CreateEquipRaise"));
    s->SetRow(th::WashRaiseRowSetup{});
    s->host.Raise(3100, 9, 0, 151);
    s->OpenWash();
    s->GiveEquipment(0, th::RaiseEquip{});
    s->Drag(0, th::kWashGrid, 0);
    HostGoes("EquipRaise", s, MadeBy(s->host));
}

void Cast()
{
    auto s = std::make_unique<th::CastSession>(Factory<th::CastSession::Factory>("CreateEquipGodBlessCast"));
    s->AddRangeRow(301, {{3, 7}, {9, 100}});
    th::CastEquipment equipment;
    equipment.rangeKeys[0] = 301;
    equipment.bound = false;
    equipment.attrs = {{3, 1, 12}};
    s->GiveEquipment(4, equipment);
    s->GiveTalisman(10, 20497011, 197, true);
    s->host.items.money = 1500;
    s->OpenService(90);
    s->Open();
    s->Place(4);
    s->Select(-2, 1);
    s->Press(66300);
    s->CastReply(0, {1, 9, 2, 80, 0, 0, 0, 0, 0}); // the result effect plays over the cell
    HostGoes("EquipGodBlessCast", s, MadeBy(s->host, static_cast<int>(s->effects.made.size())));
}

void Transfer()
{
    auto s = std::make_unique<th::MergeSession>(Factory<th::MergeSession::Factory>("CreateEquipAttrMerge"));
    s->AddPair(6001, 6002, 0, 2, 3);
    s->GiveEquipment(5, {.typeId = 6002, .quality = 0});
    s->GiveEquipment(3, {.typeId = 6001, .quality = 2});
    s->GiveScrolls(20, 2, false);
    s->GiveScrolls(30, 4, true);
    s->OpenService(121);
    s->Open();
    s->Use(1, 5);
    s->Place(3, 1);
    std::vector<uint8_t> record(gw::kItemDataSize, 0);
    s->PreviewReply(0, record);
    s->Press(66301);
    s->Confirm(-1, 1);
    s->Select(-1, 1);
    s->TransferReply(0); // the result effect plays over the cells
    HostGoes("EquipAttrMerge", s, MadeBy(s->host, static_cast<int>(s->effects.made.size())));
}

void Repair()
{
    auto s = std::make_unique<th::RepairSession>(Factory<th::RepairSession::Factory>("CreateEquipAttrRepair"));
    s->host.Raise(3100, 9, 0, 83);
    s->Open();
    s->GiveEquipment(12, 1);
    s->Drop(1, 12);
    HostGoes("EquipAttrRepair", s, MadeBy(s->host));
}

void Embroider()
{
    auto s = std::make_unique<th::EmbroiderSession>(Factory<th::EmbroiderSession::Factory>("CreateEquipEmbroider"));
    th::FashionSetup fashion;
    fashion.holeCount = 1;
    fashion.holes[0] = {0, 1, 0, 0};
    s->GiveFashion(4, fashion);
    s->Service(107);
    s->Use(4);
    HostGoes("EquipEmbroider", s, MadeBy(s->host));
}

void Split()
{
    auto s = std::make_unique<th::SplitSession>(Factory<th::SplitSession::Factory>("CreateEquipSplit"));
    th::SplitYield yield;
    yield.materials[0][0] = 30001, yield.materials[0][1] = 3;
    s->SetRow(5, yield);
    s->host.Raise(3100, 9, 0, 60);
    s->OpenTab(1);
    s->GiveEquipment(9, {.key = 5});
    s->Move(1, 9, 1515);
    HostGoes("EquipSplit", s, MadeBy(s->host));
}

void Exchange()
{
    constexpr int kBlade = 5000, kGreatBlade = 6000, kOre = 7001, kPolish = 7101;
    auto s = std::make_unique<th::ExchangeSession>(Factory<th::ExchangeSession::Factory>("CreateEquipExchange"));
    s->AddExchangeRow(kBlade, {kGreatBlade}, 1, {kPolish, 2}, {kPolish, 4});
    s->AddTargetRow(kGreatBlade);
    s->SetMaterials(kGreatBlade, {{kBlade, 1}, {kOre, 3}});
    s->Offer(2, kGreatBlade);
    s->Choose(2);
    s->ShowTarget(kGreatBlade);
    s->GiveEquipment(3, kBlade, 1);
    s->Use(1, 3);
    std::vector<uint8_t> record(gw::kItemDataSize, 0);
    gw::WriteField<int32_t>(record.data(), gw::Item::TypeId, kGreatBlade);
    s->Preview(record);
    HostGoes("EquipExchange", s, MadeBy(s->host));
}

void Outfits()
{
    using th::OutfitSession;
    auto s = std::make_unique<OutfitSession>(Factory<OutfitSession::Factory>("CreateEquipSuit"));
    s->GiveEquipment(gw::ContainerId::Bag, 10, 701, 0);
    s->GiveEquipment(gw::ContainerId::Bag, 11, 702, 3);
    for (int p : {0, 3})
        s->KnowType(OutfitSession::TypeOf(p));
    s->ListReply({{0, "Knight", -1000, {{0, OutfitSession::TypeOf(0), 701}, {3, OutfitSession::TypeOf(3), 702}}}});
    s->Click(69, 0); // the preview grid shows the outfit's items
    HostGoes("EquipSuitSystem", s, MadeBy(s->host, static_cast<int>(s->effects.screenEffects.size())));
}

// The container equipped (the reserve slot shows the copy it made), a restore played on the player, and a
// reputation crossing a level (its effect attached to the player).
void ReserveAndReputation()
{
    auto s = std::make_unique<th::ReserveSession>(
        Factory<th::ReserveSession::ContainerFactory>("CreateHpMpContainer"),
        Factory<th::ReserveSession::ReputationFactory>("CreateReputationSystem"));
    s->GiveContainer(5);
    s->Reply121(0, 2, 5);
    s->Restore(101, -100);
    s->AddReputationRow(3, "Guild");
    s->ReputationRecord(3, 8);
    s->ReputationRecord(3, 64);
    HostGoes("HpMpContainer, Reputation", s, MadeBy(s->host, static_cast<int>(s->effects.effects.size())));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // the lines stay when a sanitizer ends the process
    const char* file = argc > 1 ? argv[1] : GW_LIBRARY_FILE;
    g_library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!g_library) {
        std::fprintf(stderr, "cannot load %s: %s\n", file, dlerror());
        return 1;
    }
    // The inlay before the compose: an abandoned compose module keeps its dialog open, and the inlay asks it.
    for (void (*session)() : {Refine, Capability, Inlay, Compose, Decompose, Removal, Wash, Cast, Transfer, Repair,
                              Embroider, Split, Exchange, Outfits, ReserveAndReputation})
        session();
    // No release and no dlclose: the library goes with the process, as the client's does.
    std::printf("every host is gone; the library unloads at exit\n");
    return g_failed == 0 ? 0 : 1;
}
