// The world every fuzz target drives: the shared test host with all eighteen modules created through their
// factories and loaded, a bag of items, every data table and control the catalogue names, and the moves a
// client makes (Lua calls, user-interface callbacks, host events, server messages), each built from the
// fuzzer's bytes. Host objects handed over by pointer are always real; only values and bytes are fuzzed,
// so any fault found is the library's.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CapabilityWorld.h"
#include "EquipOtherHost.h"
#include "GemHost.h"
#include "OutfitSession.h"
#include "RaiseExchangeHost.h"
#include "ReserveHost.h"
#include "TestHost.h"

namespace fz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_p(data, size) {}
    bool More() { return m_p.remaining_bytes() > 0; }
    int Pick(int n) { return n <= 1 ? 0 : m_p.ConsumeIntegralInRange<int>(0, n - 1); }
    template <class T, size_t N>
    T OneOf(const T (&values)[N]) { return values[Pick(static_cast<int>(N))]; }
    bool Bool() { return m_p.ConsumeBool(); }
    uint32_t Bits(int n); // n bits of any value
    // An integer as outside input brings it: a plausible value (ids, cells, small counts), a limit, anything.
    int32_t Int(std::initializer_list<int32_t> plausible = {});
    double Number();
    std::vector<uint8_t> Bytes(size_t n);
    std::string Text(size_t most);
    void Fill(unsigned char* bytes, size_t n);
    // Up to `most` fields of 1, 2 or 4 bytes anywhere in the record take values of any kind.
    void Patch(unsigned char* bytes, size_t n, int most);

private:
    FuzzedDataProvider m_p;
};

// The host components that only some modules look up at LoadUi (the trade page, the outfit channel and its
// send context, the pets and value sources of the capability, the menu filter...), as a complete client has
// them. They are declared before the host in the world, so they outlive the modules the host releases.
struct Components {
    th::TradePageHost trade;
    th::OutfitChannel outfitChannel;
    th::OutfitSendContext sendContext;
    th::EquipConfirm equipConfirm;
    th::SelectionAnchor selectionAnchor;
    th::MenuFilter menuFilter;
    th::ModulePart itemTips;
    th::ModulePart furtherService;
    std::unique_ptr<th::CapabilityWorld> capability;
    std::unique_ptr<th::InspectedPlayer> inspected;
    // The client's own feature modules the equipment menu opens beside the library's.
    th::OpenLog opened;
    std::vector<std::unique_ptr<th::FeaturePlain>> features;
    // The actors' models, as clients lay them out (the effects attach to their second interface).
    th::ClientModels models;
    void Register(th::Host& host);
};

class World {
public:
    // With fuzzedRecords, item records, templates and table rows come from the input; otherwise they are
    // plausible fixed data, so the target's own surface is what varies.
    World(Input& in, bool fuzzedRecords);
    ~World();

private:
    // Declared first, so it ends last: once the host has unloaded the modules, the images they made go too.
    // Each input then frees what it allocated; an input that leaves more allocations than it frees is run
    // again by libFuzzer to look for a leak, and the images kept to the next input made that one in three.
    struct ImagesFreed {
        ~ImagesFreed();
    } m_imagesFreed;

public:
    // The host component this world's client lacks (none mostly): its modules refuse what needs it.
    std::string withheld;

    // ---- the client's moves ----
    void CallLua(Input& in);          // a registered Lua function with arguments of any type and count
    void InvokeCallback(Input& in);   // a registered callback with a record of fuzzed fields
    void RaiseHostEvent(Input& in);   // a host event the modules subscribed to, its parameters as the host gives them
    void ServerMessage(Input& in);    // 2700/n with a payload of the fuzzer's length (see kWellFormed)
    void CallModule(Input& in);       // an operation of a module's own interface, as the client calls it
    void AnswerRequest(Input& in);    // 2700/22 answering the last request (its operation, its bytes)
    void UseItemOnItem(Input& in);    // 3300/17 then 3300/18: a bag item used on an equipment, then the answer
    void PlayScene(Input& in);        // a module's session played through, its choices from the input
    void AnyMove(Input& in);          // one of the above, the module call and the server message included

    Components components;
    th::Host host;
    std::vector<IModule*> modules;

private:
    void ArrangeWorld(Input& in, bool fuzzedRecords);
    void ArrangeCompanions();
    void ArrangeFeatureItems();
    void ShapeImages();
    int AnyGrid(Input& in);
    int AnyControl(Input& in);
    int BagCell(Input& in);
    int ShownBox(Input& in);
    // The sessions a player has with each module, in the module's id order (1 to 18): the sequences single moves
    // seldom complete (the right items placed where the dialog takes them, the button pressed, the box
    // answered, the server's answer, the animation run to its end), each choice taken from the input. A
    // scene of a module this world did not load does nothing.
    void SceneRefine(Input& in);
    void SceneCapability(Input& in);
    void SceneCompose(Input& in);
    void SceneBeset(Input& in);
    void SceneDecompose(Input& in);
    void SceneStoneSplit(Input& in);
    void SceneRaise(Input& in);
    void SceneGodBlessCast(Input& in);
    void SceneAttrMerge(Input& in);
    void SceneAttrRepair(Input& in);
    void SceneEmbroider(Input& in);
    void SceneSplit(Input& in);
    void SceneExchange(Input& in);
    void SceneLock(Input& in);
    void SceneSuit(Input& in);
    void SceneContainer(Input& in);
    void SceneReputation(Input& in);
    void SceneMenu(Input& in);
    // The character scenes' own steps: the inspected player's record and the character's items reshaped, the
    // values the client's windows ask of the capability, the server's outfit list and its answers.
    void ShapeInspected(Input& in);
    void ShapeCapabilityItems(Input& in);
    void CapabilityValues(Input& in);
    void OutfitList(Input& in);
    void OutfitReply(Input& in, int32_t operation, int16_t result, std::vector<uint8_t>* blocks = nullptr);
    bool Loaded(int id) const { return id >= 1 && id <= 18 && m_loaded[id]; }

    template <class Entry>
    size_t Chosen(Input& in, const std::vector<Entry>& entries);
    void ShapeRows(const std::string& table, th::DataTable& rows);
    void ShapeRecord(Input& in, const th::GameUI::Callback& c, unsigned char* record);
    void LendRows(const std::string& table, th::DataTable& rows, Input& in, bool fuzzedRecords);
    struct Lent {
        th::DataTable* table;
        std::vector<std::vector<unsigned char>>* home;
    };
    struct Patched {
        th::DataTable* table;
        size_t row;
        std::vector<unsigned char> before;
    };
    std::vector<Lent> m_lent;
    std::vector<Patched> m_patched;
    IEquipRefine* m_refine = nullptr;
    IFightingCapabilitySystem* m_capability = nullptr;
    IEquipCardCompose* m_compose = nullptr;
    IEquipBeset* m_beset = nullptr;
    IEquipCardDecompose* m_decompose = nullptr;
    IEquipExchange* m_exchange = nullptr;
    IEquipSuitSystem* m_suit = nullptr;
    IHpMpContainer* m_container = nullptr;
    IReputationSystem* m_reputation = nullptr;
    IEquipOther* m_menu = nullptr;
    std::vector<int> m_controls; // control ids the modules registered callbacks on
    std::vector<int> m_equipmentCells, m_otherCells; // the bag's equipment and its other items
    int m_focus = 0;             // the module most moves go to (0: none)
    bool m_loaded[19] = {};      // by module id
    std::vector<std::pair<int, int>> m_subscribed;
};

// The smallest payload the host hands over for a server message, by message number and first byte: the
// library may read that much of any message of that kind, and no more.
size_t WellFormedSize(int message, const std::vector<uint8_t>& payload);

} // namespace fz
