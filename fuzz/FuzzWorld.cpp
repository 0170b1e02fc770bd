#include "FuzzWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Requests.h"
#include "Ui.h"

namespace fz {

namespace {

// What a client's own ids look like: dialog controls and cells, containers, services, box ids, buttons,
// check ids, use classes and codes, item kinds, levels.
constexpr int32_t kPlausible[] = {0,     1,     2,     3,     4,     5,     6,     7,     8,     9,     10,    12,
                                  13,    15,    16,    19,    20,    24,    30,    57,    58,    60,    61,    83,
                                  90,    95,    105,   106,   107,   110,   111,   120,   125,   151,   152,   210,
                                  212,   213,   214,   1513,  1514,  1515,  1516,  1650,  1652,  1659,  1660,  66200,
                                  66201, 66202, 66298, 66300, 66301, 66302, 66303, 66304, -1,    -2};
constexpr int kBagItems = 24;
// As long as the longest row of any table the modules read (the reputation definition row: 1,552 bytes).
constexpr int kRowSize = 0x800;
constexpr int kRecordSize = 0x1200;
constexpr int kTooltipLastByte = gw::UiRec::TooltipText + gw::UiRec::TooltipArea - 1;

// Item type ids of the bag: equipment, gems, materials and tools of every feature.
int32_t BagType(int cell) { return 7000 + cell; }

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

} // namespace

// ---- input ----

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

World::World(Input& in, bool fuzzedRecords)
{
    // Every table and control the modules may ask for exists, as in a complete client.
    host.resources.fill = [&in, fuzzedRecords](int table, th::DataTable& rows) {
        std::vector<int32_t> keys;
        for (int k = 0; k <= 16; ++k)
            keys.push_back(k);
        for (int cell = 0; cell < kBagItems; ++cell)
            keys.push_back(BagType(cell));
        for (int32_t key : keys) {
            unsigned char* row = rows.AddRow(kRowSize);
            gw::WriteField<int32_t>(row, 0, key);
        }
        // A few rows of the table carry fields of any value.
        for (int k = fuzzedRecords ? in.Pick(4) : 0; k > 0; --k)
            in.Patch(rows.rows[static_cast<size_t>(in.Pick(static_cast<int>(rows.rows.size())))].data(), kRowSize, 2);
        (void)table;
    };
    host.namedTables.fill = host.resources.fill;
    host.ui.makeMissingControls = true;
    for (const CatalogueName& name : CatalogueNames()) {
        if (std::strcmp(name.kind, "Control") == 0)
            host.ui.Control(name.clear, 0);
    }
    host.actors.player.properties[103] = 60;
    ArrangeWorld(in, fuzzedRecords);

    IModule* made[] = {
        host.Create(&CreateEquipRefine, "EquipRefine", 1),
        host.Create(&CreateFightingCapabilitySystem, "FightingCapabilitySystem", 2),
        host.Create(&CreateEquipCardCompose, "EquipCardCompose", 3),
        host.Create(&CreateEquipBeset, "EquipBeset", 4),
        host.Create(&CreateEquipCardDecompose, "EquipCardDecompose", 5),
        host.Create(&CreateStoneSplit, "StoneSplit", 6),
        host.Create(&CreateEquipRaise, "EquipRaise", 7),
        host.Create(&CreateEquipGodBlessCast, "EquipGodBlessCast", 8),
        host.Create(&CreateEquipAttrMerge, "EquipAttrMerge", 9),
        host.Create(&CreateEquipAttrRepair, "EquipAttrRepair", 10),
        host.Create(&CreateEquipEmbroider, "EquipEmbroider", 11),
        host.Create(&CreateEquipSplit, "EquipSplit", 12),
        host.Create(&CreateEquipExchange, "EquipExchange", 13),
        host.Create(&CreateEquipLock, "EquipLock", 14),
        host.Create(&CreateEquipSuit, "EquipSuit", 15),
        host.Create(&CreateHpMpContainer, "HpMpContainer", 16),
        host.Create(&CreateReputationSystem, "ReputationSystem", 17),
        host.Create(&CreateEquipOther, "EquipOther", 18),
    };
    for (IModule* m : made)
        if (m)
            modules.push_back(m);
    host.LoadUi();

    for (const auto& c : host.ui.callbacks)
        if (c.controlId != 0)
            m_controls.push_back(c.controlId);
    for (const auto& s : host.events.subscriptions)
        m_subscribed.push_back({s.type, s.sub});
}

World::~World() = default;

void World::ArrangeWorld(Input& in, bool fuzzedRecords)
{
    static constexpr int kKinds[] = {gw::ItemKind::Equipment, gw::ItemKind::Gem, gw::ItemKind::Material,
                                     gw::ItemKind::Ordinary, gw::ItemKind::Pet};
    static constexpr int16_t kUseCodes[] = {0, 47, 48, 49, 110, 111, 120, 125, 210, 211, 212, 213, 214};
    for (int cell = 0; cell < kBagItems; ++cell) {
        const int type = BagType(cell);
        const int kind = kKinds[cell % std::size(kKinds)];
        th::ItemSpec spec;
        spec.typeId = type;
        spec.kind = kind;
        spec.count = 1 + cell % 5;
        spec.bound = cell % 3 == 0;
        spec.refineLevel = cell % 17;
        unsigned char* t = host.items.Template(type);
        th::ItemView* view = host.items.Give(gw::ContainerId::Bag, cell, spec);
        gw::WriteField<int32_t>(t, gw::Tmpl::TypeId, type);
        gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, 58);
        gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, kUseCodes[cell % std::size(kUseCodes)]);
        gw::WriteField<int16_t>(t, gw::Tmpl::GemLevel, static_cast<int16_t>(1 + cell % 9));
    }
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
    std::vector<std::string> names;
    for (const auto& f : host.ui.lua)
        names.push_back(f.name);
    if (names.empty())
        return;
    const std::string name = names[static_cast<size_t>(in.Pick(static_cast<int>(names.size())))];
    const int count = in.Pick(7);
    std::vector<int> kinds;
    for (int i = 0; i < count; ++i)
        kinds.push_back(in.Pick(6));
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
    lua_settop(L, 0);
}

void World::InvokeCallback(Input& in)
{
    std::vector<th::GameUI::Callback> active = host.ui.callbacks;
    if (active.empty())
        return;
    const th::GameUI::Callback c = active[static_cast<size_t>(in.Pick(static_cast<int>(active.size())))];
    std::vector<unsigned char> record(kRecordSize, 0);
    if (in.Bool())
        in.Fill(record.data(), record.size());
    for (int offset = 0; offset <= 0x28; offset += 4) {
        if (!in.Bool())
            continue;
        int32_t value = in.Int();
        if ((offset == gw::UiRec::ControlId || offset == gw::UiRec::DropTargetControl || offset == gw::UiRec::DrawControl) &&
            !m_controls.empty() && in.Bool())
            value = m_controls[static_cast<size_t>(in.Pick(static_cast<int>(m_controls.size())))];
        gw::WriteField<int32_t>(record.data(), offset, value);
    }
    record[kTooltipLastByte] = 0;
    th::UiControl control;
    control.id = c.controlId;
    for (int& r : control.rect)
        r = in.Int({0, 10, 41, 100});
    const bool withControl = c.kind == gw::UiKind::ControlDraw || c.kind == gw::UiKind::TreeRowLayout ||
                             c.kind == gw::UiKind::TreeRowPath;
    if (c.callback)
        c.callback(record.data(), withControl ? &control : nullptr);
}

void World::RaiseHostEvent(Input& in)
{
    static std::vector<int32_t> containerIndex(2);
    auto bagView = [&](int cell) -> IItemView* { return host.items.GetViewAt(gw::ContainerId::Bag, cell); };
    switch (in.Pick(16)) {
    case 0: host.Raise(501, 505, 0, in.Int()); break;
    case 1: host.Raise(2600, 1301, in.Int()); break;
    case 2: host.Raise(3100, 5, in.Int({-2, -1, 9, 23, 24}), in.Pick(2)); break;
    case 3: host.Raise(3100, 7, in.Int({-2, -1, 9, 23, 24}), in.Int({0, 1, 2})); break;
    case 4: host.Raise(3100, 8, in.Int({-2, -1, 9, 23, 24})); break;
    case 5: host.Raise(3100, 9, 0, in.Int()); break;
    case 6: host.Raise(3300, 12); break;
    case 7: {
        const int cell = in.Pick(kBagItems + 2);
        containerIndex = {gw::ContainerId::Bag, in.Bool() ? cell : in.Int()};
        IItemView* view = bagView(cell);
        const unsigned char* t = view ? view->GetTemplate() : nullptr;
        host.Raise(3300, 17, reinterpret_cast<GwParam>(view), reinterpret_cast<GwParam>(containerIndex.data()),
                   in.Bool() && t ? gw::useClass(t) : in.Int(), in.Bool() && t ? gw::useCode(t) : in.Int());
        break;
    }
    case 8: {
        const int target = in.Pick(kBagItems + 2);
        containerIndex = {in.Bool() ? gw::ContainerId::Bag : in.Int(), in.Bool() ? target : in.Int()};
        host.Raise(3300, 18, reinterpret_cast<GwParam>(bagView(in.Pick(kBagItems + 2))), 0,
                   reinterpret_cast<GwParam>(bagView(target)), reinterpret_cast<GwParam>(containerIndex.data()));
        break;
    }
    case 9: host.Raise(3300, 19); break;
    case 10: host.Raise(3300, 20, in.Int(), in.Int(), in.Int(), in.Int()); break;
    case 11: host.Raise(3900, 2, in.Int(), in.Pick(2)); break;
    case 12: host.Raise(5400, 2, in.Int({6, 7, 13, 21, 24}), in.Int()); break;
    case 13: host.Raise(5400, 4, in.Int({6, 7, 13, 21, 24})); break;
    case 14:
        if (in.Pick(4) == 0) {
            host.UnloadUi();
            host.LoadUi();
        }
        break;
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
    case 8: return 8192;  // the outfit list: a count and up to nineteen outfit blocks
    case 22: return 512;  // result, operation, then the operation's data
    case 121: return 512; // the container's refill and equip replies
    default: return 0;
    }
}

void World::ServerMessage(Input& in)
{
    static constexpr int kMessages[] = {3, 8, 15, 22, 121};
    const int message = kMessages[in.Pick(static_cast<int>(std::size(kMessages)))];
    std::vector<uint8_t> bytes = in.Bytes(static_cast<size_t>(in.Pick(1200)));
    // Often a plausible header: kind byte for 15, a small result and an own operation code for 22.
    if (message == 15 && !bytes.empty() && in.Bool())
        bytes[0] = in.Bool() ? 55 : 20;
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

void World::AnyMove(Input& in)
{
    switch (in.Pick(4)) {
    case 0: CallLua(in); break;
    case 1: InvokeCallback(in); break;
    case 2: RaiseHostEvent(in); break;
    default: ServerMessage(in); break;
    }
}

} // namespace fz
