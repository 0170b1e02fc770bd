#include "FuzzWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "CastRange.h"
#include "Diagnostics.h"
#include "FightingCapabilityHost.h"
#include "MenuEntryFilter.h"
#include "FeatureModules.h"
#include "EquipEmbroider.h"
#include "EquipExchangeRow.h"
#include "EquipSplitRow.h"
#include "HpMpReserve.h"
#include "Message15.h"
#include "OutfitHost.h"
#include "Platform.h"
#include "Reputation.h"
#include "Requests.h"
#include "Scramble.h"
#include "Ui.h"
#include "WorldBag.h"

namespace fz {

namespace {

// A numbered data table's name in the host's registry ("#" and its number). Built by appending: GCC 12's
// optimiser reports a false -Wrestrict overlap for a literal added to a temporary string.
std::string NumberedTable(int number)
{
    std::string name = "#";
    name += std::to_string(number);
    return name;
}

// What a client's own ids look like: dialog controls and cells, containers, services, box ids, buttons,
// check ids, use classes and codes, item kinds, levels.
constexpr int32_t kPlausible[] = {0,     1,     2,     3,     4,     5,     6,     7,     8,     9,     10,    12,
                                  13,    15,    16,    19,    20,    24,    30,    57,    58,    60,    61,    83,
                                  90,    95,    105,   106,   107,   110,   111,   120,   125,   151,   152,   210,
                                  212,   213,   214,   1513,  1514,  1515,  1516,  1650,  1652,  1659,  1660,  66200,
                                  66201, 66202, 66298, 66300, 66301, 66302, 66303, 66304, -1,    -2};
// As long as the longest row of any table the modules read (the reputation definition row: 1,552 bytes).
constexpr int kRowSize = 0x800;
constexpr int kRecordSize = 0x1200;
constexpr int kTooltipLastByte = gw::UiRec::TooltipText + gw::UiRec::TooltipArea - 1;

int32_t PlausibleInt(Input& in)
{
    return kPlausible[in.Pick(static_cast<int>(std::size(kPlausible)))];
}

struct CatalogueName {
    const char* kind;
    const char* clear;
};
const std::vector<CatalogueName>& CatalogueNames()
{
    static const std::vector<CatalogueName> names = [] {
        std::vector<CatalogueName> all;
#define FZ_ENTRY(id, kind, clear) all.push_back({#kind, clear});
#define FZ_BLOCK(ns, block) block(FZ_ENTRY, FZ_ENTRY)
        GW_CATALOGUE_BLOCKS(FZ_BLOCK)
#undef FZ_BLOCK
#undef FZ_ENTRY
        return all;
    }();
    return names;
}

// The controls of the catalogue, found once per process.
const std::vector<const char*>& ControlNames()
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> controls;
        for (const CatalogueName& name : CatalogueNames())
            if (std::strcmp(name.kind, "Control") == 0)
                controls.push_back(name.clear);
        return controls;
    }();
    return names;
}

} // namespace

// ---- input ----

uint32_t Input::Bits(int n) { return m_p.ConsumeIntegral<uint32_t>() & ((uint32_t{1} << n) - 1); }

int32_t Input::Int(std::initializer_list<int32_t> plausible)
{
    switch (Pick(8)) {
    case 0: return std::numeric_limits<int32_t>::min() + Pick(3);
    case 1: return std::numeric_limits<int32_t>::max() - Pick(3);
    case 2: return -Pick(300);
    case 3: return m_p.ConsumeIntegral<int32_t>();
    case 4:
        if (plausible.size())
            return *(plausible.begin() + Pick(static_cast<int>(plausible.size())));
        [[fallthrough]];
    default: return PlausibleInt(*this);
    }
}

double Input::Number()
{
    switch (Pick(10)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return m_p.ConsumeFloatingPoint<double>();
    case 4: return 4294967301.0; // 2^32 + 5
    case 5: return -2.7;
    case 6: return 70000.9;
    case 7: return -0.0;
    default: return static_cast<double>(Int());
    }
}

std::vector<uint8_t> Input::Bytes(size_t n) { return m_p.ConsumeBytes<uint8_t>(n); }

std::string Input::Text(size_t most) { return m_p.ConsumeRandomLengthString(most); }

void Input::Patch(unsigned char* bytes, size_t n, int most)
{
    for (int k = Pick(most + 1); k > 0 && n >= 4; --k) {
        const size_t at = static_cast<size_t>(Pick(static_cast<int>(n - 3)));
        const int32_t value = Int();
        std::memcpy(bytes + at, &value, static_cast<size_t>(1 << Pick(3)));
    }
}

void Input::Fill(unsigned char* bytes, size_t n)
{
    const std::vector<uint8_t> b = Bytes(n);
    if (!b.empty())
        std::memcpy(bytes, b.data(), b.size());
    std::memset(bytes + b.size(), 0, n - b.size());
}

// ---- the world ----

void Components::Register(th::Host& host)
{
    namespace n = th::names;
    outfitChannel.recording = false;
    host.hub.Register(n::EquipExchange::kTradePage, &trade);
    host.hub.Register(n::Host::kOutfitChannel, &outfitChannel);
    host.hub.Register(n::EquipSuit::kSendContext, static_cast<th::ModulePart*>(&sendContext));
    host.hub.Register(n::EquipSuit::kEquipConfirm, &equipConfirm);
    host.hub.Register(n::EquipSuit::kSelectionAnchor, static_cast<th::ModulePart*>(&selectionAnchor));
    host.hub.Register(n::EquipOther::kMenuFilter, &menuFilter);
    host.hub.Register(n::EquipOther::kItemTipService, &itemTips);
    host.hub.Register(n::HpMpContainer::kFurtherService, &furtherService);
    capability = std::make_unique<th::CapabilityWorld>(host);
    for (int code = 0; code < 64; ++code)
        menuFilter.allowed.insert(code);
    // The capability's provider lists rows for each category: ids that the capability tables hold (the keys
    // 0 to 16, a bag type) and values.
    for (int category : {0, 1, 2, 3, 6, 10, 11, 12}) {
        std::vector<unsigned char>& rows = host.capability.categoryRows[category];
        for (int k = 0; k < 4; ++k) {
            gw::CategoryRow row{};
            row.first = k == 3 ? BagType(k) : 1 + k + category;
            row.second = 10 * (k + 1);
            const auto* bytes = reinterpret_cast<const unsigned char*>(&row);
            rows.insert(rows.end(), bytes, bytes + sizeof(row));
        }
    }
    for (int number : {4, 5, 6}) {
        const char* name = gw::FeatureModuleName(number);
        host.manager.modules[name] = features.emplace_back(std::make_unique<th::FeaturePlain>(name, opened)).get();
    }
    // An inspected player with two pets and two container items.
    inspected = std::make_unique<th::InspectedPlayer>();
    inspected->SetTotal(1234);
    inspected->SetBase(40, 5, 6, 7, 8);
    inspected->SetSkills(1, {3, 4, 5});
    inspected->SetCategory6(9);
    inspected->SetPetCount(2);
    inspected->SetPet(0, 10, 20, 30, "Pet", 3);
    inspected->SetPet(1, 11, 21, 31, "Other", 5);
    inspected->SetContainerCount(2);
    inspected->SetContainer(0, 2, 3, 4, 7001, "Cell", 4);
    inspected->SetContainer(1, 1, 1, 1, 7002, "Cell", 4);
    inspected->Publish();
}

namespace {
// The library's own tick counter reads the world's clock: time passes by the input's moves alone, so a
// finding plays out the same on every run of its input.
const th::Clock* g_clock = nullptr;
uint32_t WorldTicks() { return g_clock ? g_clock->now : 0; }
} // namespace

World::World(Input& in, bool fuzzedRecords)
{
    g_clock = &host.clock;
    gw::SetTickSource(&WorldTicks);
    // The embroidery's draw state lives in the library, across module instances: each input starts without it.
    EmbroideryForgetLibraryDrawState();
    // Every table and control the modules may ask for exists, as in a complete client.
    host.resources.fill = [this, &in, fuzzedRecords](int table, th::DataTable& rows) {
        LendRows(NumberedTable(table), rows, in, fuzzedRecords);
    };
    host.namedTables.fill = [this, &in, fuzzedRecords](int, th::DataTable& rows) {
        for (const auto& [name, made] : host.namedTables.tables)
            if (&made == &rows)
                LendRows(name, rows, in, fuzzedRecords);
    };
    host.ui.makeMissingControls = true;
    for (const char* name : ControlNames())
        host.ui.Control(name, 0);
    host.actors.player.properties[103] = 60;
    // The safe lock answers a clearance it is asked for: passed mostly, closed or not yet now and then. The
    // answer is posted, as the host does, and reaches the modules after the move.
    host.safeLock.onConfirm = [this, &in](int checkId) {
        switch (in.Pick(4)) {
        case 0: break;
        case 1: host.hub.PostEvent(0, 5400, 2, checkId, 2, 0, 0, 0); break;
        default: host.hub.PostEvent(0, 5400, 4, checkId, 0, 0, 0, 0); break;
        }
    };
    components.Register(host);
    ArrangeWorld(in, fuzzedRecords);

    // Most inputs load all eighteen modules; some load a few of them (each with a chance of one in four): their
    // moves then all go to those few, and the world is made faster. The input alone says which.
    const uint32_t cast = in.Pick(3) == 0 ? in.Bits(18) & in.Bits(18) : 0;
    // Half of the inputs play mostly with one module: its Lua functions and callbacks come first.
    m_focus = in.Pick(2) == 0 ? 1 + in.Pick(18) : 0;
    // Now and then the client lacks one component: the modules that look it up log it and refuse what needs it.
    if (in.Pick(16) == 15 && !host.hub.objects.empty()) {
        std::vector<std::string> names;
        for (const auto& registered : host.hub.objects)
            names.push_back(registered.first);
        std::sort(names.begin(), names.end()); // the same choice whatever the table's order
        withheld = names[static_cast<size_t>(in.Pick(static_cast<int>(names.size())))];
        host.Remove(withheld);
    }
    auto make = [&]<class I>(I* (*factory)(IKernel*, IModuleManager*, const char*), const char* name, int id) -> I* {
        I* module = cast == 0 || (cast >> (id - 1) & 1) ? host.Create(factory, name, id) : nullptr;
        m_loaded[id] = module != nullptr;
        return module;
    };
    m_refine = make(&CreateEquipRefine, "EquipRefine", 1);
    m_capability = make(&CreateFightingCapabilitySystem, "FightingCapabilitySystem", 2);
    m_compose = make(&CreateEquipCardCompose, "EquipCardCompose", 3);
    m_beset = make(&CreateEquipBeset, "EquipBeset", 4);
    m_decompose = make(&CreateEquipCardDecompose, "EquipCardDecompose", 5);
    IModule* made[] = {
        m_refine,
        m_capability,
        m_compose,
        m_beset,
        m_decompose,
        make(&CreateStoneSplit, "StoneSplit", 6),
        make(&CreateEquipRaise, "EquipRaise", 7),
        make(&CreateEquipGodBlessCast, "EquipGodBlessCast", 8),
        make(&CreateEquipAttrMerge, "EquipAttrMerge", 9),
        make(&CreateEquipAttrRepair, "EquipAttrRepair", 10),
        make(&CreateEquipEmbroider, "EquipEmbroider", 11),
        make(&CreateEquipSplit, "EquipSplit", 12),
        m_exchange = make(&CreateEquipExchange, "EquipExchange", 13),
        make(&CreateEquipLock, "EquipLock", 14),
        m_suit = make(&CreateEquipSuit, "EquipSuit", 15),
        m_container = make(&CreateHpMpContainer, "HpMpContainer", 16),
        m_reputation = make(&CreateReputationSystem, "ReputationSystem", 17),
        m_menu = make(&CreateEquipOther, "EquipOther", 18),
    };
    for (IModule* m : made)
        if (m)
            modules.push_back(m);
    host.LoadUi();
    ShapeImages();

    for (const auto& c : host.ui.callbacks)
        if (c.controlId != 0)
            m_controls.push_back(c.controlId);
    for (const auto& s : host.events.subscriptions)
        m_subscribed.push_back({s.type, s.sub});
    // The views the modules make of kinds other than the display copy's have an object behind them laid out
    // as one client or another lays it out, answering either interface, or one without a link; or none.
    if (const int layout = in.Pick(5); layout > 0) {
        host.items.madeItemLayout = static_cast<th::MadeItemLayout>(layout - 1);
        host.items.madeItemAnswersLink = in.Bool();
    }
    // The player's model and the pet's, of the kinds clients make (the second interface first, at an offset,
    // virtual; a single base; none loaded yet); the pet is out now and then.
    auto anyModel = [&]() -> IActorModel* {
        const int kinds = static_cast<int>(components.models.all.size()) - 1; // not the one without type information
        const int kind = in.Pick(kinds + 1);
        return kind < kinds ? components.models.all[static_cast<size_t>(kind)].model : nullptr;
    };
    host.actors.player.model = anyModel();
    host.actors.hasPet = in.Pick(3) == 0;
    host.actors.pet.model = anyModel();
}

World::ImagesFreed::~ImagesFreed()
{
    if (!th::Images().shared) {
        th::Images().made.clear();
        th::Images().shapes.clear();
    }
}

World::~World()
{
    g_clock = nullptr;
    // Fuzzed fields are put back in reverse order (a field patched twice gets its first value back).
    for (auto it = m_patched.rbegin(); it != m_patched.rend(); ++it)
        it->table->rows[it->row] = std::move(it->before);
    for (const Lent& lent : m_lent)
        *lent.home = std::move(lent.table->rows);
}

// The rows of a table are built once per process (the same rows for every world: the keys 0 to 16 and the
// bag's item types, 2,048 zero bytes each) and lent to the world that asks for the table first; the world
// hands them back when it ends, with any fuzzed field restored, so every input starts from the same rows.
// Building them anew took a quarter of each run.
void World::LendRows(const std::string& table, th::DataTable& rows, Input& in, bool fuzzedRecords)
{
    static std::map<std::string, std::vector<std::vector<unsigned char>>> kept;
    std::vector<std::vector<unsigned char>>& home = kept[table];
    if (home.empty()) {
        th::DataTable made;
        for (int32_t key = 0; key <= 16; ++key)
            gw::WriteField<int32_t>(made.AddRow(kRowSize), 0, key);
        for (int cell = 0; cell < kBagItems; ++cell)
            gw::WriteField<int32_t>(made.AddRow(kRowSize), 0, BagType(cell));
        if (table == "#92") {
            // The wash and raise row: a 2-byte key 48, the money and item counts, the rates.
            unsigned char* row = made.AddRow(kRowSize);
            gw::WriteField<uint16_t>(row, 0, 48);
            static constexpr int32_t kFields[] = {1000, 2000, 1, 2, 30, 40, 50, 10};
            for (size_t k = 0; k < std::size(kFields); ++k)
                gw::WriteField<int32_t>(row, 2 + 4 * static_cast<int>(k), kFields[k]);
        }
        if (table == "#10") {
            // The compose result's preview types.
            gw::WriteField<int32_t>(made.AddRow(kRowSize), 0, 10 * kComposeResultBase);
            gw::WriteField<int32_t>(made.AddRow(kRowSize), 0, 10 * kComposeResultBase + 1);
        }
        ShapeRows(table, made);
        home = std::move(made.rows);
    }
    rows.rows = std::move(home);
    home.clear();
    m_lent.push_back({&rows, &home});
    // A few rows of the table carry fields of any value.
    for (int k = fuzzedRecords ? in.Pick(4) : 0; k > 0; --k) {
        const size_t row = static_cast<size_t>(in.Pick(static_cast<int>(rows.rows.size())));
        m_patched.push_back({&rows, row, rows.rows[row]});
        in.Patch(rows.rows[row].data(), kRowSize, 2);
    }
}

// Tables whose zero rows would stop a feature before its deep paths get the values a client's tables hold.
void World::ShapeRows(const std::string& table, th::DataTable& rows)
{
    if (table == th::names::Reputation::kDefinitionTable) {
        // Five levels from 0 to 100, the top at 150: a change of a few points crosses a level.
        static constexpr int32_t kMins[gw::RepRow::LevelCount] = {0, 10, 30, 60, 100};
        for (auto& row : rows.rows) {
            std::memcpy(row.data() + gw::RepRow::Name, "Guild", 5);
            for (int k = 0; k < gw::RepRow::LevelCount; ++k) {
                const int at = gw::RepRow::Levels + gw::RepRow::LevelSize * k;
                gw::WriteField<int32_t>(row.data(), at + gw::RepRow::LevelMin, kMins[k]);
                std::memcpy(row.data() + at + gw::RepRow::LevelName, "Level", 5);
                row[static_cast<size_t>(at + gw::RepRow::LevelName + 5)] = static_cast<unsigned char>('0' + k);
            }
            gw::WriteField<int32_t>(row.data(), gw::RepRow::Max, 150);
        }
    } else if (table == NumberedTable(gw::kExchangeTable)) {
        // Every bag item upgrades to the offered forms, with a quality material from the bag.
        for (auto& row : rows.rows) {
            for (int j = 0; j < gw::ExchangeRow::TargetCount; ++j)
                gw::WriteField<int32_t>(row.data(), gw::ExchangeRow::Targets + gw::ExchangeRow::TargetSize * j, BagType(5 * j + 5));
            gw::WriteField<int8_t>(row.data(), gw::ExchangeRow::DefaultQuality, 1);
            gw::WriteField<int32_t>(row.data(), gw::ExchangeRow::Quality1Material, BagType(2));
            gw::WriteField<int16_t>(row.data(), gw::ExchangeRow::Quality1Count, 1);
            gw::WriteField<int32_t>(row.data(), gw::ExchangeRow::Quality2Material, BagType(7));
            gw::WriteField<int16_t>(row.data(), gw::ExchangeRow::Quality2Count, 9);
        }
    } else if (table == "#25") {
        // The refine levels: two stones each, money by level, the full price.
        for (auto& row : rows.rows) {
            const int32_t level = gw::ReadField<int32_t>(row.data(), 0);
            gw::WriteField<int16_t>(row.data(), 0x06, static_cast<int16_t>(level * 10));
            gw::WriteField<int16_t>(row.data(), 0x08, 2);
            gw::WriteField<int32_t>(row.data(), 0x0A, level * 100);
            gw::WriteField<int16_t>(row.data(), 0x1B, 100);
        }
    } else if (table == NumberedTable(gw::kSplitTable)) {
        // The split rows (by their first byte): two materials, the refine output by level, none at some levels.
        for (auto& row : rows.rows) {
            for (int k = 0; k < 2; ++k) {
                const int at = gw::SplitRow::Materials + gw::SplitRow::MaterialSize * k;
                gw::WriteField<int32_t>(row.data(), at, BagType(20 + k));
                gw::WriteField<int16_t>(row.data(), at + gw::SplitRow::MaterialCountAt, static_cast<int16_t>(1 + k));
            }
            gw::WriteField<int32_t>(row.data(), gw::SplitRow::RefineOutputType, kPlainStone);
            for (int level = 1; level <= gw::SplitRow::MaxRefineLevel; ++level)
                gw::WriteField<int16_t>(row.data(), gw::SplitRow::RefineOutputCounts + 2 * level, static_cast<int16_t>(level % 4));
        }
        // And a key whose row yields nothing: no materials, no refine output.
        rows.AddRow(kRowSize)[0] = 250;
    } else if (table == "#22") {
        // The gem levels: the costs of compose, break, inlay and removal.
        for (auto& row : rows.rows)
            for (int at = 0x4; at <= 0x10; at += 4)
                gw::WriteField<int32_t>(row.data(), at, 10);
    } else if (table == "#28") {
        // The exchange's materials: two from the bag (one short), one the bag lacks.
        for (auto& row : rows.rows) {
            static constexpr int32_t kMaterials[3][2] = {{BagType(2), 1}, {BagType(12), 40}, {99999, 1}};
            for (int j = 0; j < 3; ++j) {
                gw::WriteField<int32_t>(row.data(), 4 + 12 * j, kMaterials[j][0]);
                gw::WriteField<int32_t>(row.data(), 12 + 12 * j, kMaterials[j][1]);
            }
            // The upgraded forms also take two of the bag's first equipment, which no source lists.
            const int32_t key = gw::ReadField<int32_t>(row.data(), 0);
            if (key == BagType(5) || key == BagType(10) || key == BagType(15) || key == BagType(20)) {
                gw::WriteField<int32_t>(row.data(), 4 + 12 * 3, BagType(0));
                gw::WriteField<int32_t>(row.data(), 12 + 12 * 3, 2);
            }
        }
    } else if (table == "#88") {
        // The attribute transfer's pairs: the bag's first equipment type passes its attributes to the
        // equipment of cell 10, the two swords theirs to the first fashion item (neither has an exchange row,
        // so their qualities are their own bytes or the pair's default); scrolls for each quality step.
        for (auto& row : rows.rows)
            if (gw::ReadField<int32_t>(row.data(), 0) == BagType(0)) {
                gw::WriteField<int32_t>(row.data(), 0x4, BagType(10));
                gw::WriteField<int8_t>(row.data(), 0x8, 2);
                gw::WriteField<uint8_t>(row.data(), 0x9, 1);
                gw::WriteField<uint8_t>(row.data(), 0xa, 2);
            }
        unsigned char* swords = rows.AddRow(kRowSize);
        gw::WriteField<int32_t>(swords, 0x0, 8100);
        gw::WriteField<int32_t>(swords, 0x4, 30100001);
        gw::WriteField<int8_t>(swords, 0x8, 2);
        gw::WriteField<uint8_t>(swords, 0x9, 2);
        gw::WriteField<uint8_t>(swords, 0xa, 1);
    } else if (table == NumberedTable(gw::kCastRangeTable)) {
        // The cast ranges of every key: attribute 5 listed first and attribute 1 without a base (the second key
        // adds its line), 9 from base 50, 2 and 3 with bases of their own.
        static constexpr gw::CastRangeEntry kRanges[] = {{5, 0}, {1, 0}, {9, 50}, {2, 20}, {3, 7}};
        for (auto& row : rows.rows)
            for (size_t e = 0; e < std::size(kRanges); ++e) {
                const int at = gw::CastRange::Entries + gw::CastRange::EntrySize * static_cast<int>(e);
                gw::WriteField<uint8_t>(row.data(), at, kRanges[e].attributeId);
                gw::WriteField<uint16_t>(row.data(), at + 2, kRanges[e].base);
            }
    } else if (table == "#102") {
        // The item levels of the level charms: 1 to 8, and 9 (past the list).
        for (size_t k = 0; k < rows.rows.size(); ++k)
            gw::WriteField<int8_t>(rows.rows[k].data(), 8, static_cast<int8_t>(1 + k % 9));
    } else if (table == NumberedTable(gw::ReserveRow::Table)) {
        for (size_t k = 0; k < rows.rows.size(); ++k)
            gw::WriteField<uint8_t>(rows.rows[k].data(), gw::ReserveRow::Seconds, static_cast<uint8_t>(1 + k % 3));
       } else if (table == "#3") {
        // The split tool's item row, naming the tool's own cursor.
        unsigned char* row = rows.AddRow(kRowSize);
        gw::WriteField<int32_t>(row, 0, kSplitToolType);
        std::memcpy(row + kSplitToolCursorAt, "SplitToolCursor", 15);
    }
}

// The images the modules made at load: animations of two to four frames, as a client's are.
void World::ShapeImages()
{
    int k = 0;
    for (auto& image : th::Images().made) {
        image->frames = 2 + k % 3;
        image->width = 20 + k % 7;
        image->height = 21;
        ++k;
    }
}

void World::ArrangeFeatureItems()
{
    int cell = kBagItems;
    auto give = [&](int type, int kind, int count, bool bound) {
        th::ItemSetup held;
        held.typeId = type;
        held.kind = kind;
        held.count = count;
        held.bound = bound;
        return host.items.Give(gw::ContainerId::Bag, cell++, held);
    };
    give(kPlainStone, gw::ItemKind::Ordinary, 20, false);
    give(kBoundStone, gw::ItemKind::Ordinary, 20, true);
    // Four gems of one type and level (a compose), then a gem of level 5 (a break into four of level 4).
    for (int k = 0; k < 4; ++k) {
        th::ComposeGem gem;
        gem.typeId = kComposeGem;
        gem.resultBase = kComposeResultBase;
        th::GiveGem(host, cell++, gem);
    }
    th::ComposeGem big;
    big.level = 5;
    big.typeId = kBreakGem;
    big.count = 2;
    th::GiveGem(host, cell++, big);
    th::GiveCharm(host, cell++, th::kComposeCharmBase + 30, 0);
    th::GiveCharm(host, cell++, th::kDecomposeCharmBase + 50, 0, true);
    host.items.typeKinds[kComposeGem] = gw::ItemKind::Gem;
    host.items.typeKinds[kBreakGem] = gw::ItemKind::Gem;
    // The compose result can be previewed: its two preview types make display copies.
    host.items.typeKinds[10 * kComposeResultBase] = gw::ItemKind::DisplayCopy;
    host.items.typeKinds[10 * kComposeResultBase + 1] = gw::ItemKind::DisplayCopy;
    // The rest: a second stack of plain stones, a bound equipment of level 8, and two empty cells.
    give(kPlainStone, gw::ItemKind::Ordinary, 3, false);
    give(BagType(0), gw::ItemKind::Equipment, 1, true);
    host.items.HeldItemAt(gw::ContainerId::Bag, cell - 1)->refineLevel = 8;
    cell = kBagItems + 11;

    // Fashion items: one with an embroidered hole and an open one, one timed without holes.
    for (int k = 0; k < 2; ++k) {
        const int type = 30100001 + k;
        th::ItemView* view = give(type, gw::ItemKind::Equipment, 1, k == 1);
        unsigned char* t = host.items.Template(type);
        t[0x24] = 6;                     // fashion
        t[0x307] = static_cast<unsigned char>(k); // timed
        t[0x790] = 7;                    // split value
        unsigned char* equip = view->data + gw::kEquipDataOffset;
        gw::WriteField<int32_t>(equip, 0xa7, k == 1 ? 3600 : 0); // seconds left
        equip[0xcc] = static_cast<unsigned char>(k == 0 ? 2 : 0); // holes
        unsigned char* hole = equip + 0xcd;
        hole[0] = 0, hole[1] = 2, hole[2] = 3;  // embroidered: attribute 3, value 40
        gw::WriteField<uint16_t>(hole, 4, 40);
        hole[6] = 1;                            // open, nothing in it
    }
    // The embroidery materials: shuttles, embroidering, a rubbing, clearing and cutting.
    static constexpr int kMaterials[][2] = {{210, 6}, {211, 3}, {212, 1}, {213, 2}, {214, 2}};
    for (const auto& [code, count] : kMaterials) {
        const int type = 20700000 + code;
        th::ItemView* view = give(type, gw::ItemKind::Material, count, false);
        unsigned char* t = host.items.Template(type);
        gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, gw::kUseClassColon);
        gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, static_cast<int16_t>(code));
        if (code == 212) {
            gw::WriteField<int8_t>(view->data, 0x10, 4);   // the rubbing's attribute
            gw::WriteField<int32_t>(view->data, 0x11, 30); // and its value
        }
    }
    // The host finds the shuttles for a hole in their stack.
    constexpr int kShuttles = kBagItems + 13;
    host.items.pickStacks = [](MaterialStackList* cells, MaterialStackList* counts, int needed, int) {
        if (cells->capacity < 1 || counts->capacity < 1)
            return -1;
        cells->entries[0] = kShuttles;
        counts->entries[0] = needed;
        cells->filled = counts->filled = 1;
        return 0;
    };
    // The god-bless talismans (bound and unbound) and the quality scrolls of the attribute transfer.
    for (int k = 0; k < 2; ++k) {
        const int type = 20497010 + k;
        give(type, gw::ItemKind::Ordinary, 3, k == 1);
        gw::WriteField<int16_t>(host.items.Template(type), gw::Tmpl::UseCode, gw::UseCode::CastTalismanA);
    }
    give(20732010, gw::ItemKind::Ordinary, 6, false);
    // The host's search for quality scrolls: one key per scroll of the stack, as many as needed and as the
    // list has room for.
    host.items.pickMaterials = [this, scrolls = cell - 1](void* keyList, int* count, int needed, int, int) {
        if (!keyList || !count)
            return false;
        IItemView* stack = host.items.GetViewAt(gw::ContainerId::Bag, scrolls);
        const int held = stack ? stack->GetProperty(gw::ItemProperty::Count) : 0;
        int written = 0;
        for (; written < needed && written < held && written < *count; ++written) {
            const unsigned char key[4] = {1, 0xFF, static_cast<unsigned char>(scrolls), 1};
            std::memcpy(static_cast<unsigned char*>(keyList) + 4 * written, key, 4);
        }
        *count = written;
        return written >= needed;
    };
    // The raise items, and two equipment of one type (the pages compare type text, variant and quality).
    give(20754000, gw::ItemKind::Ordinary, 5, false);
    unsigned char* sword = host.items.Template(8100);
    std::memcpy(sword + gw::Tmpl::TypeText, "Sword", 5);
    sword[0x31C] = 1;
    for (int k = 0; k < 2; ++k) {
        th::ItemView* view = give(8100, gw::ItemKind::Equipment, 1, false);
        view->data[gw::kEquipDataOffset + gw::Equip::Quality] = static_cast<unsigned char>(1 + k);
    }
}

// What the capability counts beside the bag (pets known to the pet manager, with equipment; the five cells
// of reserve items) and what the trade page shows (the upgraded forms on offer, the chosen one in the grid).
void World::ArrangeCompanions()
{
    // Money for the features' costs, and equipment worn at the first eight positions.
    host.items.money = 1000000;
    host.items.gold = 50000;
    host.items.extraMoney = 1000;
    // The host makes actors on request (the outfit preview's copy of the player), each with a model.
    host.actors.makesActors = true;
    for (int position = 0; position < 8; ++position) {
        th::ItemSetup worn;
        worn.typeId = BagType(5 * (position % 4));
        worn.refineLevel = position;
        worn.uid = 6000 + static_cast<uint64_t>(position);
        th::ItemView* view = host.items.Give(gw::ContainerId::Equipped, position, worn);
        view->data[gw::kEquipDataOffset + gw::Equip::Quality] = static_cast<unsigned char>(1 + position % 3);
        host.items.HeldItemAt(gw::ContainerId::Equipped, position)->equipPos = position;
    }
    th::PetManagerHost& petManager = components.capability->pets;
    for (int slot = 0; slot < 3; ++slot) {
        th::ItemSetup pet;
        pet.typeId = BagType(4 + 5 * slot);
        pet.kind = gw::ItemKind::Pet;
        pet.uid = 900 + static_cast<uint64_t>(slot);
        th::ItemView* view = host.items.Give(gw::ContainerId::PetBag, slot, pet);
        gw::WriteField<int8_t>(view->data, 0x8, static_cast<int8_t>(slot)); // the pet's slot
        gw::WriteField<int16_t>(view->data, 0x26, static_cast<int16_t>(20 + 30 * slot)); // its level, each band
        auto& known = petManager.pets[slot];
        known = std::make_unique<th::Pet>();
        known->uid = slot == 2 ? 1 : pet.uid; // the third is a stranger's
        known->SetName("Pet");
        petManager.equipment[{slot, 0}] = host.items.GetViewAt(gw::ContainerId::Bag, 5 * slot);
    }
    for (int cell = 0; cell < 5; ++cell) {
        th::ItemSetup held;
        held.typeId = BagType(cell);
        held.kind = gw::ItemKind::Ordinary;
        th::ItemView* view = host.items.Give(gw::ContainerId::CapabilityCells, cell, held);
        gw::WriteField<uint8_t>(view->data, 0x2c, static_cast<uint8_t>(3 + cell)); // value byte
        gw::WriteField<uint8_t>(view->data, 0x2d, 2);                              // two keys
        gw::WriteField<int32_t>(view->data, 0x2e, BagType(cell));
        gw::WriteField<int32_t>(view->data, 0x32, cell);
        gw::WriteField<int32_t>(view->data, 0x4b, BagType(cell + 1)); // level id
        gw::WriteField<int8_t>(host.items.Template(BagType(cell)), 0x25d, static_cast<int8_t>(cell)); // grade
    }
    for (int k = 0; k < 4; ++k) {
        th::ItemSetup offered;
        offered.typeId = BagType(5 * k + 5);
        host.items.Give(gw::ContainerId::NpcExchangeList, k, offered);
    }
    th::ItemSetup shown;
    shown.typeId = BagType(5);
    host.items.Give(gw::ContainerId::ExchangeGrid, 1, shown);
}

void World::ArrangeWorld(Input& in, bool fuzzedRecords)
{
    static constexpr int kKinds[] = {gw::ItemKind::Equipment, gw::ItemKind::Gem, gw::ItemKind::Material,
                                     gw::ItemKind::Ordinary, gw::ItemKind::Pet};
    for (int cell = 0; cell < kBagItems; ++cell) {
        const int type = BagType(cell);
        const int16_t useCode = kUseCodes[cell % std::size(kUseCodes)];
        // The tools (embroidery, gem removal, the lock item) and the reserve container are ordinary items.
        const bool ordinary = useCode == gw::UseCode::EmbroideryScissorsA || useCode == gw::UseCode::EmbroideryScissorsB ||
                              useCode == gw::UseCode::EmbroideryRubbingTool || useCode == gw::UseCode::HpMpReserve ||
                              useCode == gw::UseCode::GemRemovalTool || useCode == kLockUseCode;
        const int kind = ordinary ? gw::ItemKind::Ordinary : kKinds[cell % std::size(kKinds)];
        th::ItemSetup arranged;
        arranged.typeId = type;
        arranged.kind = kind;
        arranged.count = 1 + cell % 5;
        arranged.bound = cell % 3 == 0;
        arranged.refineLevel = cell % 17;
        arranged.uid = 5000 + static_cast<uint64_t>(cell); // the outfits name their items by uid
        unsigned char* t = host.items.Template(type);
        host.items.Give(gw::ContainerId::Bag, cell, arranged);
        gw::WriteField<int32_t>(t, gw::Tmpl::TypeId, type);
        gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, 58);
        gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, useCode);
        gw::WriteField<int16_t>(t, gw::Tmpl::GemLevel, static_cast<int16_t>(1 + cell % 9));
        // What the features ask of an item before they take it, yes on most items (a client's bag holds
        // refinable, decomposable, castable and repairable equipment): the flags and levels the modules
        // read at these offsets.
        const bool yes = cell % 4 != 3;
        gw::WriteField<uint8_t>(t, 0x303, yes);                                        // refinable
        gw::WriteField<int16_t>(t, 0x31A, static_cast<int16_t>(yes ? cell * 2 : 90));  // required level
        gw::WriteField<uint8_t>(t, 0x247, yes);                                        // decomposable
        gw::WriteField<int16_t>(t, 0x782, static_cast<int16_t>(yes ? 1 + cell % 3 : 0)); // cast kind
        gw::WriteField<uint8_t>(t, gw::Tmpl::Repairable, yes);
        gw::WriteField<uint8_t>(t, 0x31, static_cast<uint8_t>(cell % 19));            // equipment slot
        gw::WriteField<int32_t>(t, 0x250, yes ? BagType((cell + 1) % kBagItems) : 0);  // gem attribute, level key
        gw::WriteField<uint8_t>(t, gw::SplitTmpl::RefineSplittable, yes);
        gw::WriteField<uint8_t>(t, gw::SplitTmpl::SplitKey, static_cast<uint8_t>(1 + cell % 8));
        th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::Bag, cell));
        if (kind == gw::ItemKind::Equipment) {
            // Holes, and two gems inlaid in every other equipment (the removal takes them out).
            unsigned char* equip = view->data + gw::kEquipDataOffset;
            gw::WriteField<int8_t>(equip, gw::Equip::HoleCount, static_cast<int8_t>(2 + cell % 2));
            if (cell % 10 == 0) {
                // Embroidered equipment: the scissors take their embroidery off.
                gw::WriteField<int32_t>(equip, gw::Equip::EmbroideryId, 5 + cell);
                gw::WriteField<int8_t>(equip, gw::Equip::GemCount, 2);
                static constexpr int32_t kInlaid[2] = {kComposeGem, kBreakGem};
                for (int k = 0; k < 2; ++k) {
                    const int at = gw::Equip::Gems + gw::Equip::GemEntrySize * k;
                    gw::WriteField<int8_t>(equip, at, static_cast<int8_t>(k));
                    gw::WriteField<int32_t>(equip, at + 1, kInlaid[k]);
                }
            }
        }
        if (gw::isReserveContainer(t)) {
            // A reserve container part full: restores take from it, refills top it up.
            unsigned char* data = view->data;
            for (int block = 0; block < gw::Reserve::BlockCount; ++block) {
                const int at = gw::Reserve::BlocksAt + gw::Reserve::BlockSize * block;
                gw::WriteField<int32_t>(data, at + gw::Reserve::Current, 400 + 300 * block);
                gw::WriteField<int32_t>(data, at + gw::Reserve::Total, 1000);
                gw::WriteField<uint16_t>(data, at + gw::Reserve::Largest, 250);
            }
        }
    }
    ArrangeFeatureItems();
    ArrangeCompanions();
    for (int cell = 0; cell < kBagCellsUsed; ++cell)
        if (IItemView* view = host.items.GetViewAt(gw::ContainerId::Bag, cell))
            (view->GetKind() == gw::ItemKind::Equipment ? m_equipmentCells : m_otherCells).push_back(cell);
    if (!fuzzedRecords)
        return;
    // Records and answers of any value on some items: templates, item records (EquipData inside), counts,
    // refine levels, grades, positions.
    for (int k = in.Pick(24); k > 0; --k) {
        const int cell = in.Pick(kBagItems);
        th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::Bag, cell));
        th::Item* item = host.items.HeldItemAt(gw::ContainerId::Bag, cell);
        switch (in.Pick(4)) {
        case 0: in.Patch(host.items.Template(BagType(cell)), 0x800, 3); break;
        case 1: in.Patch(view->data, gw::kItemDataSize, 3); break;
        case 2: view->properties[gw::ItemProperty::Count] = in.Int({0, 1, 2, 5, 99}); break;
        default:
            item->refineLevel = in.Int({0, 1, 8, 15, 16, 17});
            item->gradeValue = in.Int({0, 1, 5});
            item->equipPos = in.Int({0, 3, 18, 19});
            break;
        }
    }
}

// ---- moves ----

void World::CallLua(Input& in)
{
    if (host.ui.lua.empty())
        return;
    const std::string name = host.ui.lua[Chosen(in, host.ui.lua)].name;
    // Open functions take no argument: a third of the calls have none.
    const int count = in.Pick(3) == 0 ? 0 : in.Pick(7);
    std::vector<int> kinds;
    for (int i = 0; i < count; ++i)
        kinds.push_back(in.Pick(6));
    // Now and then another client thread is inside the text cache for the whole call: each text the call
    // asks waits its thousand rounds and comes back empty. Rare, as each such text costs a thousand yields;
    // the cache is simply held, so the input alone says what the call gets.
    const bool cacheBusy = in.Pick(1024) == 1023;
    if (cacheBusy)
        gw::InterlockedSwap(&gw::UnscrambleLock(), 1);
    lua_State* L = host.ui.L;
    host.ui.CallLua(name, [&](lua_State* s) {
        for (int kind : kinds) {
            switch (kind) {
            case 0: lua_pushnil(s); break;
            case 1: lua_pushboolean(s, in.Bool()); break;
            case 2:
            case 3: lua_pushnumber(s, in.Number()); break;
            case 4: {
                const std::string text = in.Text(300);
                lua_pushlstring(s, text.data(), text.size());
                break;
            }
            default:
                lua_createtable(s, 0, 2);
                lua_pushnumber(s, in.Number());
                lua_setfield(s, -2, "n");
                break;
            }
        }
    });
    if (cacheBusy)
        gw::InterlockedSwap(&gw::UnscrambleLock(), 0);
    lua_settop(L, 0);
    host.hub.DeliverPosted();
}

void World::InvokeCallback(Input& in)
{
    if (host.ui.callbacks.empty())
        return;
    // A copy: the callback may unregister callbacks while it runs.
    const th::GameUI::Callback c = host.ui.callbacks[Chosen(in, host.ui.callbacks)];
    std::vector<unsigned char> record(kRecordSize, 0);
    const bool shaped = in.Pick(4) != 0;
    if (shaped) {
        ShapeRecord(in, c, record.data());
        in.Patch(record.data(), 0x2c, 2);
    } else {
        if (in.Bool())
            in.Fill(record.data(), record.size());
        for (int offset = 0; offset <= 0x28; offset += 4) {
            if (!in.Bool())
                continue;
            int32_t value = in.Int();
            if ((offset == gw::UiRec::ControlId || offset == gw::UiRec::DropTargetControl ||
                 offset == gw::UiRec::DrawControl) &&
                !m_controls.empty() && in.Bool())
                value = AnyControl(in);
            gw::WriteField<int32_t>(record.data(), offset, value);
        }
    }
    record[kTooltipLastByte] = 0;
    th::UiControl control;
    control.id = c.controlId;
    for (int& r : control.rect)
        r = in.Int({0, 10, 41, 100});
    const bool withControl = c.kind == gw::UiKind::ControlDraw || c.kind == gw::UiKind::TreeRowLayout ||
                             c.kind == gw::UiKind::TreeRowPath;
    // A control is drawn on every frame: a run of draws carries an animation through its stages.
    const int times = c.kind == gw::UiKind::ControlDraw && shaped ? 1 + in.Pick(160) : 1;
    for (int k = 0; k < times && c.callback; ++k) {
        if (times > 1)
            host.clock.now += static_cast<uint32_t>(in.Pick(3) == 0 ? 600 : 40);
        c.callback(record.data(), withControl ? &control : nullptr);
    }
    // A dialog is filled cell after cell: the next bag cells used or dropped onto the next dialog cells (four
    // gems alike, an equipment and its materials).
    const bool fills = c.kind == gw::UiKind::CellUse || c.kind == gw::UiKind::CellDrop;
    auto next = [&](int offset) {
        const int32_t cell = gw::ReadField<int32_t>(record.data(), offset);
        gw::WriteField<int32_t>(record.data(), offset, cell < std::numeric_limits<int32_t>::max() ? cell + 1 : cell);
    };
    for (int k = fills && shaped && in.Pick(3) == 0 ? 1 + in.Pick(5) : 0; k > 0 && c.callback; --k) {
        next(gw::UiRec::Cell);
        if (c.kind == gw::UiKind::CellDrop)
            next(gw::UiRec::DropTargetCell);
        c.callback(record.data(), nullptr);
    }
    host.hub.DeliverPosted();
}

// An entry of the registered Lua functions or callbacks: mostly the focus module's, when it has any.
template <class Entry>
size_t World::Chosen(Input& in, const std::vector<Entry>& entries)
{
    if (m_focus != 0 && in.Pick(4) != 0) {
        size_t own = 0;
        for (const Entry& e : entries)
            own += e.moduleId == m_focus;
        if (own > 0) {
            size_t k = static_cast<size_t>(in.Pick(static_cast<int>(own)));
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].moduleId == m_focus && k-- == 0)
                    return i;
        }
    }
    return static_cast<size_t>(in.Pick(static_cast<int>(entries.size())));
}

// The player uses an item of the bag (a tool, a gem, a charm, a lock) on an equipment, as the host reports it:
// the use, then the use on the target, then often the answer to what the module asked.
void World::UseItemOnItem(Input& in)
{
    static std::vector<int32_t> usedAt(2), targetAt(2);
    const int used = in.Pick(4) != 0 && !m_otherCells.empty() ? m_otherCells[static_cast<size_t>(in.Pick(static_cast<int>(m_otherCells.size())))]
                                                                : in.Pick(kBagCellsUsed);
    const int target = in.Pick(4) != 0 && !m_equipmentCells.empty()
                           ? m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))]
                           : in.Pick(kBagCellsUsed);
    IItemView* usedView = host.items.GetViewAt(gw::ContainerId::Bag, used);
    IItemView* targetView = host.items.GetViewAt(gw::ContainerId::Bag, target);
    const unsigned char* t = usedView ? usedView->GetTemplate() : nullptr;
    usedAt = {gw::ContainerId::Bag, used};
    host.Raise(3300, 17, reinterpret_cast<GwParam>(usedView), reinterpret_cast<GwParam>(usedAt.data()),
               t ? gw::useClass(t) : 0, t ? gw::useCode(t) : 0);
    if (in.Bool())
        host.Raise(501, 505, 0, in.Int({0x00100010, 0}));
    targetAt = {in.Pick(6) != 0 ? gw::ContainerId::Bag : gw::ContainerId::Equipped, target};
    host.Raise(3300, 18, reinterpret_cast<GwParam>(usedView), 0, reinterpret_cast<GwParam>(targetView),
               reinterpret_cast<GwParam>(targetAt.data()));
    host.hub.DeliverPosted();
    if (in.Bool()) {
        host.Raise(3900, 2, ShownBox(in), in.Pick(3) != 0 ? 1 : 0);
        host.hub.DeliverPosted();
    }
}

// A bag cell to take an item from: often the first of a feature's items (the stones, the four gems, the
// fashion items, the embroidery materials, the talismans, the raise items, the two equipment of one type,
// the reserve container), else any.
int World::BagCell(Input& in)
{
    static constexpr int kFirsts[] = {kBagItems,      kBagItems + 2,  kBagItems + 11, kBagItems + 13,
                                      kBagItems + 18, kBagItems + 21, kBagItems + 22, kReserveCell};
    return in.Pick(3) == 0 ? kFirsts[in.Pick(static_cast<int>(std::size(kFirsts)))] : in.Pick(kBagCellsUsed + 1);
}

// The dialogs' item grids (their controls are their container ids) and the bag.
int World::AnyGrid(Input& in)
{
    static constexpr int kGrids[] = {2, 7, 8, 19, 30, 32, 39, 57, 58, 67, 69, 94, 95, 109, 1001, 1230, 1650, 1652, 1659, 1660, 1810};
    return in.Pick(8) == 0 ? gw::ContainerId::Bag : kGrids[in.Pick(static_cast<int>(std::size(kGrids)))];
}

int World::AnyControl(Input& in)
{
    return m_controls.empty() ? gw::ContainerId::Bag
                              : m_controls[static_cast<size_t>(in.Pick(static_cast<int>(m_controls.size())))];
}

// The record as the client fills it for the callback's kind: the control it was registered for (or, for
// one registered on every control, the bag or another dialog's control), a cell of the bag or the dialog.
void World::ShapeRecord(Input& in, const th::GameUI::Callback& c, unsigned char* record)
{
    // The capability's detail trees name their rows by id: the totals, the sections, a pet's, a container item's.
    static constexpr int kTreeRows[] = {1, 10, 100, 110, 200, 210, 300, 310, 311, 312, 320, 321, 330,
                                        400, 410, 411, 412, 420, 421, 10000, 10001};
    static constexpr int kTrees[] = {1031, 1054};
    const bool tree = in.Pick(4) == 0;
    const int own = c.controlId != 0 ? c.controlId
                    : tree          ? kTrees[in.Pick(2)]
                                    : (in.Bool() ? AnyGrid(in) : AnyControl(in));
    const int cell = tree ? kTreeRows[in.Pick(static_cast<int>(std::size(kTreeRows)))]
                     : in.Bool() ? in.Pick(kBagCellsUsed + 1)
                                 : in.Pick(8);
    switch (c.kind) {
    case gw::UiKind::CellDrop: {
        // Dragged from the bag (or another grid) onto a dialog's cell.
        const int source = in.Pick(4) != 0 ? gw::ContainerId::Bag : AnyControl(in);
        gw::WriteField<int32_t>(record, gw::UiRec::ControlId, source);
        gw::WriteField<int32_t>(record, gw::UiRec::Cell, source == gw::ContainerId::Bag ? BagCell(in) : cell);
        gw::WriteField<int32_t>(record, gw::UiRec::DropTargetControl,
                                c.controlId != 0 ? c.controlId : (in.Pick(4) != 0 ? AnyGrid(in) : AnyControl(in)));
        gw::WriteField<int32_t>(record, gw::UiRec::DropTargetCell, in.Bool() ? 0 : in.Pick(8));
        break;
    }
    case gw::UiKind::CellUse:
        // Used (right click) in the bag while a dialog is open, or in the dialog's own grid.
        gw::WriteField<int32_t>(record, gw::UiRec::ControlId, in.Pick(3) != 0 ? gw::ContainerId::Bag : own);
        gw::WriteField<int32_t>(record, gw::UiRec::Cell, BagCell(in));
        break;
    case gw::UiKind::ControlDraw:
    case gw::UiKind::CellDraw:
        // A control's draw names the control first, where a cell's draw has its x.
        gw::WriteField<int32_t>(record, gw::UiRec::DrawX,
                                c.kind == gw::UiKind::ControlDraw && in.Pick(4) != 0 ? own : in.Pick(800));
        gw::WriteField<int32_t>(record, gw::UiRec::DrawY, in.Pick(600));
        gw::WriteField<int32_t>(record, gw::UiRec::DrawWidth, 1 + in.Pick(64));
        gw::WriteField<int32_t>(record, gw::UiRec::DrawHeight, 1 + in.Pick(64));
        gw::WriteField<int32_t>(record, gw::UiRec::DrawControl, own);
        gw::WriteField<int32_t>(record, gw::UiRec::DrawCell, cell);
        gw::WriteField<uint8_t>(record, gw::UiRec::DrawFlags, static_cast<uint8_t>(in.Bool() ? 0x10 : 0));
        break;
    case gw::UiKind::DialogAnswer:
        gw::WriteField<int32_t>(record, gw::UiRec::AnswerBoxId, in.Pick(4) != 0 ? ShownBox(in) : in.Int());
        gw::WriteField<int32_t>(record, gw::UiRec::ControlId, in.Pick(3));
        break;
    case gw::UiKind::TreeRowLayout:
    case gw::UiKind::TreeRowPath:
        gw::WriteField<int32_t>(record, gw::UiRec::ControlId, own);
        gw::WriteField<int32_t>(record, gw::UiRec::Cell, tree ? cell : in.Int({0, 1, 2, 3, 7, 8, 63, 64}));
        break;
    default:
        // Cell queries, clicks, hovers, tooltips, pointer and menu questions.
        gw::WriteField<int32_t>(record, gw::UiRec::ControlId, own);
        gw::WriteField<int32_t>(record, gw::UiRec::Cell, cell);
        gw::WriteField<int32_t>(record, gw::UiRec::TooltipPointerX, in.Pick(tree ? 300 : 800));
        gw::WriteField<int32_t>(record, gw::UiRec::TooltipPointerY, in.Pick(tree ? 200 : 600));
        break;
    }
}

void World::RaiseHostEvent(Input& in)
{
    static std::vector<int32_t> containerIndex(2);
    auto bagView = [&](int cell) -> IItemView* { return host.items.GetViewAt(gw::ContainerId::Bag, cell); };
    switch (in.Pick(21)) {
    case 0: host.Raise(501, 505, 0, in.Int()); break;
    case 1: host.Raise(2600, 1301, in.Int()); break;
    case 2: host.Raise(3100, 5, in.Int({-2, -1, 9, 23, 24}), in.Pick(2)); break;
    case 3: host.Raise(3100, 7, in.Int({-2, -1, 9, 23, 24}), in.Int({0, 1, 2})); break;
    case 4: host.Raise(3100, 8, in.Int({-2, -1, 9, 23, 24})); break;
    case 5: {
        // A service window opened at an NPC: the features' own service numbers, or any number.
        static constexpr int kServices[] = {5, 6, 11, 14, 60, 61, 83, 90, 102, 105, 106, 107, 121, 151, 152};
        host.Raise(3100, 9, 0, in.Pick(4) != 0 ? kServices[in.Pick(static_cast<int>(std::size(kServices)))] : in.Int());
        break;
    }
    case 6: host.Raise(3300, 12); break;
    case 7: {
        const int cell = in.Pick(kBagCellsUsed + 2);
        containerIndex = {gw::ContainerId::Bag, in.Bool() ? cell : in.Int()};
        IItemView* view = bagView(cell);
        const unsigned char* t = view ? view->GetTemplate() : nullptr;
        host.Raise(3300, 17, reinterpret_cast<GwParam>(view), reinterpret_cast<GwParam>(containerIndex.data()),
                   in.Bool() && t ? gw::useClass(t) : in.Int(), in.Bool() && t ? gw::useCode(t) : in.Int());
        break;
    }
    case 8: {
        const int target = in.Pick(kBagCellsUsed + 2);
        containerIndex = {in.Bool() ? gw::ContainerId::Bag : in.Int(), in.Bool() ? target : in.Int()};
        host.Raise(3300, 18, reinterpret_cast<GwParam>(bagView(in.Pick(kBagCellsUsed + 2))), 0,
                   reinterpret_cast<GwParam>(bagView(target)), reinterpret_cast<GwParam>(containerIndex.data()));
        break;
    }
    case 9: host.Raise(3300, 19); break;
    case 10:
        // An item moved by dragging: mostly from the bag onto a dialog's grid, or out of a grid.
        if (in.Pick(4) != 0) {
            const bool intoGrid = in.Pick(3) != 0;
            host.Raise(3300, 20, intoGrid ? gw::ContainerId::Bag : AnyGrid(in), intoGrid ? BagCell(in) : in.Pick(8),
                       intoGrid ? AnyGrid(in) : gw::ContainerId::Bag, intoGrid ? in.Pick(8) : BagCell(in));
        } else {
            host.Raise(3300, 20, in.Int(), in.Int(), in.Int(), in.Int());
        }
        break;
    case 11: host.Raise(3900, 2, in.Pick(4) != 0 ? ShownBox(in) : in.Int(), in.Pick(2)); break;
    case 12: host.Raise(5400, 2, in.Int({6, 7, 13, 21, 24}), in.Int()); break;
    case 13: host.Raise(5400, 4, in.Int({6, 7, 13, 21, 24})); break;
    case 14:
        if (in.Pick(4) == 0) {
            host.UnloadUi();
            host.LoadUi();
            ShapeImages();
        }
        break;
    case 18:
        // A command of the equipment's context menu: the library's own entries (owner 7, labels 0 to 9).
        host.Raise(3100, 2, in.Pick(4) != 0 ? gw::ContextMenu::kOwner : in.Int(), in.Pick(4) != 0 ? in.Pick(10) : in.Int());
        host.hub.DeliverPosted();
        break;
    case 19:
        // The player's money changes: none, a little, plenty.
        host.items.money = in.Int({0, 99, 1000, 1000000});
        host.items.gold = in.Int({0, 50, 50000});
        break;
    case 16:
        // A player inspected (or none): the capability's other tree reads the inspected record.
        host.info.inspected = host.info.inspected ? nullptr : components.inspected->bytes();
        break;
    case 17: {
        // The shared message log and assertion report, with texts of a small set (the log keeps each text once).
        static constexpr const char* kTexts[] = {"", "refine", "%d%%", "a long text to the end of the buffer"};
        const char* text = kTexts[in.Pick(static_cast<int>(std::size(kTexts)))];
        if (in.Bool()) {
            // Written twice, kept once: a log that grew with every repeat would fill the client's memory.
            const int kept = gw::LoggedMessageCount();
            const int number = in.Pick(16);
            gw::LogMessage("%s %d", text, number);
            gw::LogMessage("%s %d", text, number);
            if (gw::LoggedMessageCount() > kept + 1)
                std::abort();
        } else
            ReportAssertion(in.Bool() ? text : nullptr, in.Bool() ? text : nullptr, in.Pick(2000));
        break;
    }
    case 15: {
        // A reserve restore: the item's place, its template, the kind (player or pet, HP or MP) and the amount.
        const int cell = in.Pick(4) != 0 && m_container ? m_container->GetContainerIndex() : in.Pick(kBagCellsUsed + 2);
        static std::vector<uint8_t> place(4);
        place.assign(4, 0);
        place[gw::ItemPlace::Container] = static_cast<uint8_t>(in.Pick(4) != 0 ? gw::ContainerId::Bag : in.Int());
        place[gw::ItemPlace::Cell] = static_cast<uint8_t>(cell);
        IItemView* view = bagView(cell);
        const unsigned char* t = view && in.Pick(4) != 0 ? view->GetTemplate() : host.items.Template(BagType(in.Pick(kBagItems)));
        host.Raise(3300, 27, reinterpret_cast<GwParam>(place.data()), reinterpret_cast<GwParam>(t),
                   in.Pick(4) != 0 ? gw::Reserve::FirstKind + in.Pick(4) : in.Int(), in.Int({-50, 0, 1, 100, 600, 2000}));
        break;
    }
    default:
        // A module's own subscription; its parameters are not known here, so they are 0 (a null pointer is a
        // value the host may hand over).
        if (!m_subscribed.empty()) {
            const auto [type, sub] = m_subscribed[static_cast<size_t>(in.Pick(static_cast<int>(m_subscribed.size())))];
            if (type != gw::Event::ServerMessageType)
                host.Raise(type, sub);
        }
        break;
    }
    host.hub.DeliverPosted();
}

size_t WellFormedSize(int message, const std::vector<uint8_t>& payload)
{
    switch (message) {
    case 15:
        // Record kinds: 55 the container's refill switch (4 bytes), 20 a reputation value (to the uint16 at 10251).
        if (!payload.empty() && payload[0] == 55)
            return 4;
        if (!payload.empty() && payload[0] == 20)
            return 10253;
        return 1;
    case 8:
        // The outfit list: a count and that many outfit blocks (an item operation record is shorter).
        return std::max<size_t>(8192, payload.size() > gw::OutfitReply::BlockCount
                                          ? gw::OutfitReply::Blocks +
                                                sizeof(gw::SuitBlock) * static_cast<size_t>(std::max<int>(
                                                                            0, static_cast<int8_t>(payload[gw::OutfitReply::BlockCount])))
                                          : 0);
    case 22: return 512;  // result, operation, then the operation's data
    case 121: return 512; // the container's refill and equip replies
    default: return 0;
    }
}

void World::ServerMessage(Input& in)
{
    static constexpr int kMessages[] = {3, 8, 15, 22, 121};
    const int message = kMessages[in.Pick(static_cast<int>(std::size(kMessages)))];
    if (in.Pick(32) == 31) {
        // A message whose record carries no bytes at all.
        host.Raise(gw::Event::ServerMessageType, message, 0, 0);
        return;
    }
    std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(in.Pick(1200)));
    // Often a plausible header: kind byte for 15, a small result and an own operation code for 22.
    if (message == 15 && !bytes.empty() && in.Bool())
        bytes[0] = in.Bool() ? 55 : 20;
    if (message == 15 && !bytes.empty() && bytes[0] == gw::Message15::Kind::Reputation && in.Pick(4) != 0) {
        // A reputation record of a known id, its value about a level's edge (below, on, above, past the top).
        bytes.resize(gw::Message15::ReputationAt::Size, 0);
        gw::WriteField<int16_t>(bytes.data(), gw::Message15::ReputationAt::Id, static_cast<int16_t>(in.Pick(18)));
        gw::WriteField<int32_t>(bytes.data(), gw::Message15::ReputationAt::Value,
                                in.Int({-1, 0, 9, 10, 11, 29, 30, 59, 60, 99, 100, 149, 150, 151, 5000}));
        gw::WriteField<uint16_t>(bytes.data(), gw::Message15::ReputationAt::Tail, 0);
    }
    if (message == 8 && in.Bool()) {
        // The server's outfit list: blocks of the five outfits (an index past them now and then), each with
        // entries of the bag's equipment by uid and position.
        const int count = in.Pick(4) != 0 ? in.Pick(7) : static_cast<int8_t>(in.Int());
        bytes.assign(gw::OutfitReply::Blocks + sizeof(gw::SuitBlock) * static_cast<size_t>(std::max(count, 0)), 0);
        gw::WriteField<int16_t>(bytes.data(), gw::OutfitReply::Result, static_cast<int16_t>(in.Pick(6) != 0 ? 0 : 1));
        bytes[gw::OutfitReply::Message] = in.Pick(6) != 0 ? gw::kOutfitMessage : 9;
        gw::WriteField<int32_t>(bytes.data(), gw::OutfitReply::Operation, in.Pick(4) != 0 ? gw::OutfitOp::List : gw::OutfitOp::Rename);
        bytes[gw::OutfitReply::BlockCount] = static_cast<uint8_t>(count);
        for (int k = 0; k < count; ++k) {
            gw::SuitBlock block{};
            block.index = static_cast<int8_t>(in.Pick(4) != 0 ? k % 5 : in.Int({-1, 5, 127}));
            std::memset(block.name, 'A' + k, in.Bool() ? sizeof(block.name) : 6);
            block.count = static_cast<int8_t>(in.Pick(4) != 0 ? in.Pick(6) : in.Int({19, 20, 127, -1}));
            for (int j = 0; j < gw::kSuitItemsPerBlock; ++j) {
                const int cell = m_equipmentCells.empty() ? j : m_equipmentCells[static_cast<size_t>(j) % m_equipmentCells.size()];
                block.items[j].position = static_cast<uint8_t>(in.Pick(20));
                block.items[j].typeId = BagType(cell);
                block.items[j].uid = in.Pick(4) != 0 ? 5000 + static_cast<uint64_t>(cell) : static_cast<uint32_t>(in.Int());
            }
            std::memcpy(bytes.data() + gw::OutfitReply::Blocks + sizeof(block) * static_cast<size_t>(k), &block, sizeof(block));
        }
    }
    if (message == 121 && bytes.size() >= 4 && in.Bool()) {
        // The container's replies: success mostly, operations 1 to 4, a bag cell.
        gw::WriteField<int16_t>(bytes.data(), gw::ReserveReply::Result, static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int()));
        bytes[gw::ReserveReply::Operation] = static_cast<uint8_t>(1 + in.Pick(4));
        bytes[gw::ReserveReply::Cell] = static_cast<uint8_t>(in.Pick(4) != 0 ? kReserveCell : in.Pick(kBagCellsUsed));
    }
    if (message == 22 && bytes.size() >= 3 && in.Bool()) {
        bytes[0] = in.Bool() ? 0 : bytes[0];
        bytes[1] = 0;
        bytes[2] = static_cast<uint8_t>(in.Pick(40));
    }
    const size_t size = std::max(bytes.size(), WellFormedSize(message, bytes));
    if (size == 0) {
        host.Raise(gw::Event::ServerMessageType, message, 0, 0);
        return;
    }
    // Exactly as long as the message: any read past it stops the run.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[size]);
    std::memset(payload.get(), 0, size);
    if (!bytes.empty())
        std::memcpy(payload.get(), bytes.data(), bytes.size());
    host.Raise(gw::Event::ServerMessageType, message, 0, reinterpret_cast<GwParam>(payload.get()));
    host.hub.DeliverPosted();
}

// The client calls the modules' own interfaces: it opens dialogs, asks values for its windows and drives
// the outfit and container features; arguments of any value, out-pointers real.
void World::CallModule(Input& in)
{
    auto bagView = [&]() -> IItemView* {
        return in.Pick(8) == 0 ? nullptr : host.items.GetViewAt(gw::ContainerId::Bag, in.Pick(kBagCellsUsed));
    };
    int a = 0, b = 0, c = 0, d = 0;
    switch (in.Pick(24)) {
    case 0: if (m_refine) m_refine->Open(static_cast<uint8_t>(in.Pick(3))); break;
    case 1: if (m_compose) m_compose->Open(in.Bool()); break;
    case 2: if (m_beset) m_beset->Open(); break;
    case 3: if (m_decompose) m_decompose->Open(); break;
    case 4:
        if (m_capability) {
            switch (in.Pick(6)) {
            case 0: m_capability->Recalculate(); break;
            case 1: m_capability->GetCategoryValue(in.Int({0, 1, 2, 3, 6, 7}), in.Bool()); break;
            case 2: m_capability->GetItemValue(bagView(), in.Int({0, 1}), in.Int({0, 1, 2, 7})); break;
            case 3: m_capability->GetPetValue(bagView(), &a, &b, &c, in.Int({0, 1})); break;
            case 4: m_capability->GetPetValueByIndex(in.Int({0, 1, 2, 7, 8}), &a, &b, &c); break;
            default: m_capability->GetItemKindValue(bagView(), in.Int({0, 1})); break;
            }
        }
        break;
    case 5:
        if (m_capability) {
            m_capability->GetBaseValue();
            m_capability->GetEquipmentValue();
            m_capability->GetSkillsValue();
            m_capability->GetPetsValue();
            m_capability->RefreshAll();
        }
        break;
    case 6:
        if (m_exchange) {
            m_exchange->FindExchangeRow(in.Int({7000, 7001, 7005, 7023}));
            m_exchange->FindExchangeRowByTarget(in.Int({7000, 7001, 7005, 7023}));
            m_exchange->GetChosenTarget();
        }
        break;
    case 7:
    case 8:
        if (m_suit) {
            switch (in.Pick(9)) {
            case 0: m_suit->HasItem(static_cast<uint64_t>(static_cast<uint32_t>(in.Int())) << (in.Bool() ? 32 : 0)); break;
            case 1: m_suit->FindItem(static_cast<uint64_t>(static_cast<uint32_t>(in.Int())), &a, &b, &d, in.Bool()); break;
            case 2: m_suit->GetQuickSlotSuit(in.Int({0, 1, 5, 9, 10})); break;
            case 3: m_suit->SetQuickSlotSuit(in.Int({0, 1, 5, 9, 10}), in.Int({0, 1, 18, 19})); break;
            case 4: m_suit->UseQuickSlot(in.Int({0, 1, 5, 9, 10})); break;
            case 5: m_suit->ConfirmPending(); break;
            case 6: m_suit->SetPreviewAppearance(static_cast<int8_t>(in.Int({0, 1, -1}))); break;
            case 7: m_suit->UpdateSelectionEffect(in.Int({0, 1, 18, 19})); break;
            default: m_suit->IsEditMode(); m_suit->IsConfirmPending(); break;
            }
        }
        break;
    case 9:
    case 10:
        if (m_container) {
            switch (in.Pick(7)) {
            case 0: m_container->SetContainer(in.Pick(4) != 0 ? kReserveCell : in.Int({-1, 0, 1, 5, 23, 24}), in.Bool()); break;
            case 1: m_container->RequestEquip(in.Pick(4) != 0 ? kReserveCell : in.Int({-1, 0, 1, 5, 23, 24})); break;
            case 2: m_container->RequestNpcRefill(); break;
            case 3: m_container->RefillCost(static_cast<uint8_t>(in.Int({0, 1, 2}))); break;
            case 4: m_container->GetReserve(in.Int({0, 1, 2})); break;
            case 5: m_container->Update(static_cast<uint32_t>(in.Int({0, 16, 100, 1000, 5000}))); break;
            default: m_container->HasContainer(); m_container->GetContainerIndex(); break;
            }
        }
        break;
    case 11:
        if (m_reputation) {
            switch (in.Pick(5)) {
            case 0: {
                ReputationValues values{};
                for (int32_t& v : values.values)
                    v = in.Bool() ? in.Int() : 0;
                m_reputation->SetReputations(values);
                break;
            }
            case 1: m_reputation->GetReputationLevelText(in.Int({0, 1, 2, 16}), in.Int()); break;
            case 2: m_reputation->GetReputation(in.Int({0, 1, 2, 16, 99, 100})); break;
            case 3: m_reputation->GetReputationRowValue(in.Int({0, 1, 2, 16})); break;
            default: {
                std::vector<int32_t> storage(static_cast<size_t>(in.Pick(40)) + 1);
                HostIntVector out{storage.data(), storage.data(), storage.data() + storage.size()};
                m_reputation->ListReputationIds(&out);
                m_reputation->FindReputationRow(in.Int({0, 1, 2, 16}));
                break;
            }
            }
        }
        break;
    case 12:
        if (m_menu) {
            switch (in.Pick(4)) {
            case 0: {
                // The host's menu buffer with room for five more entries; the library appends its own.
                const int count = in.Pick(3);
                std::vector<unsigned char> menu(gw::ContextMenu::FirstEntry +
                                                    static_cast<size_t>(count + gw::ContextMenu::MostAppended) * gw::ContextMenu::EntrySize,
                                                0xCC);
                gw::WriteField<int32_t>(menu.data(), gw::ContextMenu::Count, count);
                const int cell = in.Pick(kBagCellsUsed);
                IItemView* view = host.items.GetViewAt(gw::ContainerId::Bag, cell);
                m_menu->FillContextMenu(reinterpret_cast<ContextMenuBuffer*>(menu.data()),
                                        view && in.Pick(4) != 0 ? view->GetTypeId() : in.Int(), in.Bool(), in.Int({0, 1, 2, 3, 7, 9}));
                break;
            }
            case 1: m_menu->CheckItemFlag(in.Int(), in.Bool() ? gw::ContainerId::Bag : in.Int(), in.Pick(kBagCellsUsed)); break;
            case 2: m_menu->SetPickMode(in.Bool()); break;
            default: m_menu->IsPickMode(); m_menu->IsSkillActive(); break;
            }
        }
        break;
    default:
        // Mostly the dialog-opening calls and the values of its windows, between the other moves.
        if (m_refine && in.Bool())
            m_refine->Open(0);
        else if (m_compose)
            m_compose->Open(false);
        break;
    }
}

// The box a module showed last (a message box or a choice box), or any box id.
int World::ShownBox(Input& in)
{
    const auto& boxes = host.ui.messageBoxes;
    const auto& choices = host.info.choiceBoxes;
    // Some confirmations are system messages answered by their number.
    if (!host.remind.messages.empty() && in.Pick(3) == 0)
        return host.remind.messages.back();
    if (!host.remind.formatted.empty() && in.Pick(3) == 0)
        return host.remind.formatted.back().number;
    if (!boxes.empty() && (choices.empty() || in.Bool()))
        return boxes[boxes.size() - 1 - static_cast<size_t>(in.Pick(std::min<int>(3, static_cast<int>(boxes.size()))))].boxId;
    if (!choices.empty())
        return choices.back().boxId;
    return in.Int();
}

// The server answers the last request: its operation code, a result (success mostly), and the request's own
// bytes as the operation's data (replies name the cells and items the request named), a few fields changed.
void World::AnswerRequest(Input& in)
{
    const th::Event* request = host.LastRequest();
    if (!request) {
        ServerMessage(in);
        return;
    }
    const uint8_t operation = in.Pick(8) != 0 ? request->request[0] : static_cast<uint8_t>(in.Pick(40));
    const int16_t result = static_cast<int16_t>(in.Pick(3) != 0 ? 0 : in.Int({1, 2, 3, -1, 50, 1650}));
    std::vector<uint8_t> data(request->request.begin() + 1, request->request.end());
    if (in.Bool())
        data.insert(data.begin(), request->request[0]);
    in.Patch(data.data(), data.size(), 3);
    host.Reply(result, operation, data);
    host.hub.DeliverPosted();
}

void World::PlayScene(Input& in)
{
    using Scene = void (World::*)(Input&);
    static constexpr Scene kScenes[] = {
        &World::SceneRefine,     &World::SceneCapability, &World::SceneCompose,      &World::SceneBeset,
        &World::SceneDecompose,  &World::SceneStoneSplit, &World::SceneRaise,        &World::SceneGodBlessCast,
        &World::SceneAttrMerge,  &World::SceneAttrRepair, &World::SceneEmbroider,    &World::SceneSplit,
        &World::SceneExchange,   &World::SceneLock,       &World::SceneSuit,         &World::SceneContainer,
        &World::SceneReputation, &World::SceneMenu,
    };
    static_assert(std::size(kScenes) == 18);
    // A focused world plays its module's scene mostly.
    const int id = m_focus != 0 && in.Pick(4) != 0 ? m_focus : 1 + in.Pick(18);
    if (Loaded(id))
        (this->*kScenes[id - 1])(in);
    host.hub.DeliverPosted();
}

void World::AnyMove(Input& in)
{
    // Time passes between moves: throttles run out, animations move on.
    if (in.Pick(3) == 0)
        host.clock.now += static_cast<uint32_t>(in.Int({16, 100, 1000, 3001, 60000}));
    // Seldom, the client has no send buffer to give all through the move (its connection is down a moment):
    // the requests the move makes are not sent.
    const bool offline = in.Pick(512) == 511;
    if (offline)
        host.packets.hasBuffer = false;
    switch (in.Pick(8)) {
    case 0: CallLua(in); break;
    case 1: InvokeCallback(in); break;
    case 2: RaiseHostEvent(in); break;
    case 3: CallModule(in); break;
    case 4: AnswerRequest(in); break;
    case 5: UseItemOnItem(in); break;
    case 6: PlayScene(in); break;
    default: ServerMessage(in); break;
    }
    host.hub.DeliverPosted();
    if (offline)
        host.packets.hasBuffer = true;
}

} // namespace fz
