// The character's sessions: the capability and its detail tree, the outfits, the reserve container, reputation, the exchange and the lock.
#include "FuzzWorld.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HpMpReserve.h"
#include "Message15.h"
#include "OutfitHost.h"
#include "Reputation.h"
#include "Requests.h"
#include "SessionActions.h"
#include "Ui.h"
#include "WorldBag.h"

namespace fz {

namespace {

constexpr int kOwnTree = 1031;
constexpr int kInspectedTree = 1054;

// The rows the capability's trees hold (the totals, the sections, three pets, five container items), the
// total's digits and the effect cell, and rows neither tree has.
constexpr int kTreeRows[] = {1,   10,  100, 110, 200, 210, 300, 310, 311, 320, 321, 330,   331,   340,
                             400, 410, 411, 420, 421, 430, 431, 440, 441, 450, 451, 10000, 10001, 999};

int Invoke(th::Host& host, int kind, int control, std::vector<unsigned char>& record, IUiControl* with = nullptr)
{
    return host.ui.Invoke(kind, control, record.data(), with);
}

// A cell drawn at a place of the screen, its size as the dialog gives it.
std::vector<unsigned char> DrawRecord(Input& in, int control, int cell)
{
    const int x = in.Pick(4) != 0 ? 100 : in.Int({0, 2147483600});
    const int y = in.Pick(4) != 0 ? 200 : in.Int({0, -2147483600});
    const int width = in.Pick(4) != 0 ? 240 : in.Int({36, 0, 2147483647});
    const int height = in.Pick(4) != 0 ? 30 : in.Int({40, 0, 2147483647});
    auto record = th::CellDrawRecord(control, cell, x, y, width, height);
    record[gw::UiRec::DrawFlags] = static_cast<unsigned char>(in.Bool() ? 0x10 : 0);
    return record;
}

} // namespace

// ---- the fighting capability ----

// The capability dialog: the player opens it (the script builds the own tree, or the inspected player's),
// the tree asks each row's path and layout, draws the rows it shows, and the pointer rests on rows for their
// tooltips; meanwhile the character changes and the client asks the values for its windows.
void World::SceneCapability(Input& in)
{
    if (!Loaded(2) || !m_capability)
        return;
    namespace N = th::names::FightingCapability;
    if (in.Pick(4) == 0)
        host.info.inspected = host.info.inspected ? nullptr : components.inspected->bytes();
    if (in.Pick(3) == 0)
        ShapeInspected(in);
    if (in.Pick(3) == 0)
        ShapeCapabilityItems(in);
    th::CallLua(host, N::kLuaBuildTree, {in.Pick(6) != 0 ? (in.Bool() ? 1.0 : 200.0) : static_cast<double>(in.Int())});
    if (in.Pick(3) == 0)
        host.ui.CallLua(N::kLuaGetTotal);

    th::UiControl& tree = host.ui.Control(N::kTreePath);
    for (int step = 1 + in.Pick(10); step > 0 && in.More(); --step) {
        const int control = in.Pick(6) != 0 ? (in.Bool() ? kOwnTree : kInspectedTree) : in.Int({1230, 0, 77});
        const int row = in.Pick(8) != 0 ? in.OneOf(kTreeRows) : in.Int();
        switch (in.Pick(8)) {
        case 0:
        case 1: {
            // The tree asks a row's path (to open it) and its layout (indent, size, children).
            th::UiControl asked;
            asked.id = control;
            auto record = th::CallbackRecord({{0, row}, {8, 99}});
            Invoke(host, in.Bool() ? gw::UiKind::TreeRowPath : gw::UiKind::TreeRowLayout, control, record, &asked);
            break;
        }
        case 2:
        case 3: {
            auto record = DrawRecord(in, control, row);
            Invoke(host, gw::UiKind::CellDraw, control, record);
            break;
        }
        case 4:
        case 5: {
            // The pointer rests on a row: the tree's rows answer their screen point; it moves within the row.
            if (in.Bool()) {
                tree.rect[0] = in.Pick(3) * 50;
                tree.rect[1] = in.Pick(3) * 60;
                tree.answers[{224, row}] = tree.rect[0] + in.Pick(2) * 300.7;
                tree.answers[{225, row}] = tree.rect[1] + in.Pick(2) * 400.2;
            }
            const int x = in.Pick(240), y = in.Pick(140);
            for (int hover = 1 + in.Pick(3); hover > 0; --hover) {
                auto record = th::CallbackRecord({{gw::UiRec::ControlId, control},
                                                  {gw::UiRec::Cell, row},
                                                  {gw::UiRec::TooltipPointerX, x + in.Pick(3)},
                                                  {gw::UiRec::TooltipPointerY, y + in.Pick(3)}});
                Invoke(host, gw::UiKind::CellTooltip, control, record);
            }
            break;
        }
        case 6: {
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, row}});
            Invoke(host, gw::UiKind::CellQuery, control, record);
            break;
        }
        default: {
            // The character changes (a level, an item, a pet, a skill): the capability is recomputed.
            static constexpr std::pair<int, int> kTriggers[] = {{2600, 1132}, {4100, 7}, {3300, 13}, {3300, 14},
                                                                {5200, 2},    {5200, 8}, {5600, 2},  {5100, 4}};
            if (in.Bool()) {
                const auto [type, sub] = in.OneOf(kTriggers);
                host.actors.player.properties[103] = in.Int({1, 40, 90, 2147483647});
                host.Raise(type, sub);
            } else {
                CapabilityValues(in);
            }
            break;
        }
        }
    }
}

// The record of the player inspected: skills of each category, pets and container items by count, the
// equipment worn (the bag's equipment).
void World::ShapeInspected(Input& in)
{
    th::InspectedPlayer& p = *components.inspected;
    static constexpr int kCategories[] = {0, 1, 2, 3, 6, 10, 11, 12, 16};
    for (int k = in.Pick(4); k > 0; --k) {
        std::vector<int32_t> values(static_cast<size_t>(in.Pick(4)));
        for (int32_t& v : values)
            v = in.Pick(3) != 0 ? in.Pick(17) : in.Int();
        p.SetSkills(in.OneOf(kCategories), values);
    }
    if (in.Bool())
        p.SetTotal(in.Int({0, 907, 99999999, 2147483647}));
    if (in.Bool())
        p.SetBase(in.Int({30, 40}), in.Pick(9), in.Pick(9), in.Pick(9), static_cast<uint8_t>(in.Pick(256)));
    if (in.Bool()) {
        p.SetPetCount(in.Pick(4) != 0 ? in.Pick(7) : in.Int());
        p.SetPet(in.Pick(6), in.Pick(50), in.Pick(50), in.Pick(50), "ABCDEFGHIJKLM", in.Bool() ? 13 : 4);
    }
    if (in.Bool()) {
        p.SetContainerCount(in.Pick(4) != 0 ? in.Pick(8) : in.Int());
        p.SetContainer(in.Pick(5), in.Pick(5), in.Pick(9), in.Pick(400), BagType(in.Pick(kBagItems)), "Seal", 5);
    }
    for (int k = in.Pick(3); k > 0; --k) {
        const int cell = m_equipmentCells.empty() ? 0 : m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))];
        p.SetEquipView(in.Pick(19), in.Pick(4) != 0 ? host.items.GetViewAt(gw::ContainerId::Bag, cell) : nullptr);
    }
}

// What the character wears and keeps changes: an equipment's grade, row, level and enhancement, its cast
// attributes, embroidery holes and gems; a pet's level, skills and attributes; a container item's keys.
void World::ShapeCapabilityItems(Input& in)
{
    const int position = in.Pick(8);
    if (th::Item* item = host.items.HeldItemAt(gw::ContainerId::Equipped, position)) {
        item->gradeValue = in.Pick(5);
        item->rowIndex = in.Pick(4) != 0 ? in.Pick(3) : in.Int();
        item->countFactor = in.Pick(4) != 0 ? 1 : 0;
        item->equipPos = in.Pick(4) != 0 ? position : in.Int({13, 19, -1});
    }
    if (auto* view = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::Equipped, position))) {
        unsigned char* e = view->data + gw::kEquipDataOffset;
        gw::WriteField<int8_t>(e, gw::Equip::LevelByte, static_cast<int8_t>(in.Pick(4) - 1));
        gw::WriteField<int8_t>(e, 0x38, static_cast<int8_t>(in.Pick(10)));
        // Cast attributes: attribute 9 of range base 50 (a share of 10 % is 5) or one without a range.
        const int casts = in.Pick(3);
        gw::WriteField<int8_t>(e, gw::Equip::CastAttrCount, static_cast<int8_t>(in.Pick(6) != 0 ? casts : in.Int()));
        for (int k = 0; k < casts; ++k) {
            gw::WriteField<int8_t>(e, gw::Equip::CastAttrs + 4 * k, static_cast<int8_t>(in.Pick(3) != 0 ? 9 : 6));
            gw::WriteField<uint16_t>(e, gw::Equip::CastAttrs + 4 * k + 2, static_cast<uint16_t>(in.Pick(3) != 0 ? 5 : in.Pick(60)));
        }
        unsigned char* t = host.items.Template(view->typeId);
        for (int k = 0; k < 2; ++k)
            gw::WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys + 4 * k, in.Pick(4) != 0 ? BagType(k) : in.Int());
        // Embroidery holes: embroidered (state 2) with an attribute the item system divides.
        const int holes = in.Pick(3);
        gw::WriteField<int8_t>(e, gw::Equip::EmbroideryHoleCount, static_cast<int8_t>(holes));
        for (int j = 0; j < holes; ++j) {
            unsigned char* h = e + gw::Equip::EmbroideryHoles + 6 * j;
            h[0] = static_cast<unsigned char>(in.Pick(4));
            h[1] = static_cast<unsigned char>(in.Pick(3) != 0 ? 2 : 1);
            h[2] = 12;
            gw::WriteField<uint16_t>(h, 4, static_cast<uint16_t>(in.Pick(4) != 0 ? 21 : in.Int()));
        }
        host.items.attrDivisors[12] = in.Pick(4) != 0 ? 10 : in.Int({0, -4});
        gw::WriteField<int32_t>(e, gw::Equip::EmbroideryId, in.Bool() ? 1 + in.Pick(16) : 0);
        gw::WriteField<int8_t>(e, gw::Equip::GemCount, static_cast<int8_t>(in.Pick(3)));
        gw::WriteField<int32_t>(e, gw::Equip::Gems + 1, BagType(1 + 5 * in.Pick(3)));
    }
    // A pet: its level (each band), its skills, attributes and weighted bytes.
    if (auto* pet = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::PetBag, in.Pick(3)))) {
        unsigned char* d = pet->data;
        gw::WriteField<int16_t>(d, 0x26, static_cast<int16_t>(in.Int({39, 40, 45, 69, 70})));
        for (int j = 0; j < 4; ++j) {
            gw::WriteField<uint8_t>(d, 0x91 + 7 * j, static_cast<uint8_t>(in.Pick(2)));
            gw::WriteField<int32_t>(d, 0x92 + 7 * j, in.Pick(3) != 0 ? 1200 + in.Pick(8) : in.Int());
        }
        for (int offset : {0x66, 0x72, 0x7e, 0x8a})
            gw::WriteField<int32_t>(d, offset, in.Pick(3) != 0 ? 100 * in.Pick(30) : in.Int());
        gw::WriteField<int8_t>(d, 0xb9, static_cast<int8_t>(in.Pick(4)));
        gw::WriteField<int16_t>(d, 0xba, static_cast<int16_t>(in.Pick(50)));
        gw::WriteField<int8_t>(d, 0xc0, static_cast<int8_t>(in.Pick(4)));
        gw::WriteField<int32_t>(d, 0xc1, in.Int({1234}));
        gw::WriteField<int32_t>(d, 0xc6, in.Int({-567}));
        gw::WriteField<uint8_t>(d, 0x32, static_cast<uint8_t>(in.Pick(4)));
        gw::WriteField<uint8_t>(d, 0x40, static_cast<uint8_t>(in.Pick(4)));
        gw::WriteField<uint8_t>(d, 0x3c, static_cast<uint8_t>(in.Pick(5)));
        for (int j = 0; j < 3; ++j)
            gw::WriteField<uint8_t>(d, 0x3d + j, static_cast<uint8_t>(in.Pick(9)));
    }
    // A container item's keys: the known keys of the table (0 to 16) and others.
    if (auto* held = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::CapabilityCells, in.Pick(5)))) {
        const int keys = in.Pick(4) != 0 ? in.Pick(4) : 255;
        gw::WriteField<uint8_t>(held->data, 0x2d, static_cast<uint8_t>(keys));
        for (int j = 0; j < std::min(keys, 4); ++j)
            gw::WriteField<int32_t>(held->data, 0x2e + 4 * j, in.Pick(3) != 0 ? in.Pick(17) : in.Int({1234, 1400}));
        gw::WriteField<int32_t>(held->data, 0x4b, in.Int({0, 1200042, 349 * 100000 + 15, -5}));
    }
}

// The client's windows ask the capability's values: an item of each kind (equipment, pets, gems, the
// materials and stars, the level charms), a pet by its slot, a category of skills.
void World::CapabilityValues(Input& in)
{
    int a = 0, b = 0, c = 0;
    switch (in.Pick(5)) {
    case 0: {
        const int cell = in.Pick(kBagCellsUsed);
        m_capability->GetItemKindValue(host.items.GetViewAt(gw::ContainerId::Bag, cell), in.Int({0, 1}));
        m_capability->GetItemValue(host.items.GetViewAt(gw::ContainerId::Equipped, in.Pick(8)), 1, in.Int({-1, 0, 4, 5}));
        break;
    }
    case 1: {
        // Items of the kinds the bag does not hold: level charms (kind 20), a pair item (use 67/230), a star
        // (use ':'/212), a reserve material (use 70/196), the kinds worth nothing.
        static constexpr int kKinds[] = {20, 20, gw::ItemKind::Ordinary, gw::ItemKind::Ordinary, gw::ItemKind::Material, 8, 13};
        const int k = in.Pick(static_cast<int>(std::size(kKinds)));
        const int type = 7900 + k;
        unsigned char* t = host.items.Template(type);
        static constexpr int kUses[][2] = {{0, 0}, {0, 0}, {67, 230}, {gw::kUseClassColon, 212}, {70, 196}, {0, 0}, {0, 0}};
        gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, static_cast<uint8_t>(kUses[k][0]));
        gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, static_cast<int16_t>(kUses[k][1]));
        gw::WriteField<int32_t>(t, 0x250, in.Pick(4) != 0 ? in.Pick(17) : in.Int());
        auto* view = static_cast<th::ItemView*>(host.items.CreateItemView(kKinds[k], type));
        if (!view)
            break;
        view->hasData = in.Pick(6) != 0;
        gw::WriteField<uint8_t>(view->data, 0x2f, static_cast<uint8_t>(in.Pick(4)));
        gw::WriteField<int8_t>(view->data, 0x2b, static_cast<int8_t>(in.Pick(5)));
        for (int j = 0; j < 3; ++j)
            gw::WriteField<uint16_t>(view->data, 0x2c + 2 * j, static_cast<uint16_t>(in.Bits(16)));
        gw::WriteField<int8_t>(view->data, 0x10, 12);
        gw::WriteField<int32_t>(view->data, 0x11, in.Int({1, 21, 0, 2147483647}));
        m_capability->GetItemKindValue(view, in.Int({0, 1}));
        view->Release();
        break;
    }
    case 2:
        m_capability->GetPetValue(host.items.GetViewAt(gw::ContainerId::PetBag, in.Pick(4)), &a, &b, &c, 0);
        break;
    case 3: m_capability->GetPetValueByIndex(in.Int({0, 1, 2, 5}), &a, &b, &c); break;
    default: m_capability->GetCategoryValue(in.Int({0, 1, 2, 3, 6, 10, 11, 12, 16}), in.Bool()); break;
    }
}

// ---- the five outfits ----

// The outfit dialog: the server lists the saved outfits, the player selects one, puts bag equipment into
// the preview grid (confirming one the host asks about), saves, equips, renames, binds outfits to the quick
// bar, turns and draws the preview, and hovers the cells.
void World::SceneSuit(Input& in)
{
    if (!Loaded(15) || !m_suit)
        return;
    namespace N = th::names::EquipSuit;
    constexpr int kBagControl = 1, kQuickBar = 2, kGrid = 67, kList = 69, kPreview = 39;
    if (in.Pick(3) == 0)
        OutfitList(in);
    if (in.Bool())
        th::CallLua(host, N::kLuaSelect, {static_cast<double>(in.Pick(6) != 0 ? in.Pick(5) : in.Int())});
    auto equipment = [&] {
        return m_equipmentCells.empty() ? in.Pick(kBagItems)
                                        : m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))];
    };
    for (int step = 1 + in.Pick(8); step > 0 && in.More(); --step) {
        switch (in.Pick(12)) {
        case 0: {
            // A bag equipment dropped (or used in edit mode) onto its place in the grid.
            const int cell = in.Pick(5) != 0 ? equipment() : in.Pick(kBagCellsUsed + 1);
            const int position = in.Pick(4) != 0 ? in.Pick(19) : in.Int({19, 30, -1});
            if (th::Item* item = host.items.HeldItemAt(gw::ContainerId::Bag, cell)) {
                item->equipPos = position;
                item->equipable = in.Pick(5) != 0;
            }
            if (auto* view = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::Bag, cell)))
                view->data[gw::kEquipDataOffset + gw::Equip::Grade] = static_cast<unsigned char>(in.Pick(4));
            components.equipConfirm.answer = in.Pick(4) == 0 ? 1 : 0;
            if (in.Bool()) {
                th::DropCell(host, kBagControl, cell, kGrid, in.Pick(4) != 0 ? position : in.Pick(19));
            } else {
                th::CallLua(host, N::kLuaSetEditMode, {in.Pick(4) != 0 ? 1.0 : 0.0});
                th::UseCell(host, kBagControl, cell);
            }
            if (m_suit->IsConfirmPending() && in.Bool()) {
                // The player confirms the equipment the host asked about; the server answers the request.
                components.equipConfirm.answer = 0;
                m_suit->ConfirmPending();
                host.Reply(static_cast<int16_t>(in.Pick(4) != 0 ? 0 : 5), in.Pick(6) != 0 ? gw::Op::OutfitConfirmItem : gw::Op::Refine);
                host.hub.DeliverPosted();
            }
            break;
        }
        case 1: {
            // Out of the grid, from cell to cell of it, from the list onto the quick bar or off it.
            static constexpr int kDrops[][2] = {{kGrid, kBagControl}, {kGrid, kGrid}, {kList, kQuickBar}, {kQuickBar, kQuickBar},
                                                {kList, 5},           {4, kQuickBar}, {kQuickBar, 7}, {kGrid, 1001}};
            const auto& d = kDrops[in.Pick(static_cast<int>(std::size(kDrops)))];
            th::DropCell(host, d[0], in.Pick(d[0] == kList ? 6 : 19), d[1], in.Pick(d[1] == kQuickBar ? 33 : 19));
            break;
        }
        case 2: {
            // A right click: an outfit of the list (shown, saved, equipped), a grid cell, a quick-bar cell.
            static constexpr int kControls[] = {kList, kGrid, kQuickBar, kBagControl, 7};
            const int control = in.OneOf(kControls);
            th::UseCell(host, control, in.Pick(8) != 0 ? in.Pick(control == kQuickBar ? 32 : 19) : in.Int());
            break;
        }
        case 3: {
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, in.Pick(4) != 0 ? kList : kGrid}, {gw::UiRec::Cell, in.Pick(7) - 1}});
            Invoke(host, in.Bool() ? gw::UiKind::CellClick : gw::UiKind::CellQuery, gw::UiRecord(record.data()).Int(0), record);
            break;
        }
        case 4: {
            static constexpr int kControls[] = {kList, kGrid, kQuickBar, kGrid};
            const int control = in.OneOf(kControls);
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, in.Pick(control == kQuickBar ? 33 : 20)}});
            Invoke(host, gw::UiKind::CellTooltip, control, record);
            break;
        }
        case 5: {
            // The list's cells drawn, with the selection effect on the selected one.
            components.selectionAnchor.answersNull = in.Pick(5) == 0;
            auto record = DrawRecord(in, kList, in.Pick(6));
            Invoke(host, gw::UiKind::CellDraw, kList, record);
            m_suit->UpdateSelectionEffect(in.Int({0, 1, 16}));
            break;
        }
        case 6: {
            // The preview turned and drawn.
            th::CallLua(host, N::kLuaRotate, {static_cast<double>(in.Pick(3)), in.Pick(4) != 0 ? 10.0 * (in.Pick(72) - 36) : in.Number()});
            th::UiControl preview;
            preview.id = kPreview;
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, in.Pick(4) != 0 ? kPreview : 38}});
            Invoke(host, gw::UiKind::ControlDraw, kPreview, record, in.Pick(4) != 0 ? &preview : nullptr);
            break;
        }
        case 7: {
            static const char* const kActions[] = {N::kLuaSave, N::kLuaSaveAndEquip, N::kLuaCopyWorn, N::kLuaClearPreview};
            host.ui.CallLua(in.OneOf(kActions));
            break;
        }
        case 8: {
            const std::string name = in.Pick(4) != 0 ? std::string("Knight").substr(0, static_cast<size_t>(in.Pick(7))) : in.Text(40);
            host.ui.CallLua(N::kLuaRename, [&](lua_State* L) { lua_pushlstring(L, name.data(), name.size()); });
            // The server answers the rename.
            if (in.Bool())
                OutfitReply(in, gw::OutfitOp::Rename, 0);
            break;
        }
        case 9: th::CallLua(host, N::kLuaSelectAndEquip, {static_cast<double>(in.Pick(6) != 0 ? in.Pick(5) : in.Int())}); break;
        case 10: {
            // The quick bar: an outfit bound to a cell, the cell used.
            const int cell = in.Pick(8) != 0 ? in.Pick(32) : in.Int({32, -1});
            if (in.Bool())
                m_suit->SetQuickSlotSuit(cell, in.Pick(6) != 0 ? in.Pick(5) : in.Int({-4, 7}));
            if (in.Bool())
                m_suit->UseQuickSlot(cell);
            else
                th::UseCell(host, kQuickBar, cell);
            break;
        }
        default: {
            // An item of the grid changed in the bag (the host names the item), or the bag as a whole: the
            // preview follows.
            IItem* item = host.items.HeldItemAt(gw::ContainerId::Bag, equipment());
            host.Raise(3300, in.Bool() ? 3 : 12, in.Pick(6) != 0 ? reinterpret_cast<GwParam>(item) : 0);
            break;
        }
        }
        host.hub.DeliverPosted();
    }
}

// The server's outfit list: blocks of the five outfits holding the bag's equipment by uid, or a refusal.
void World::OutfitList(Input& in)
{
    const int count = in.Pick(6) != 0 ? 1 + in.Pick(5) : in.Int({0, -1});
    std::vector<uint8_t> payload(8, 0);
    payload[gw::OutfitReply::BlockCount] = static_cast<uint8_t>(count);
    for (int k = 0; k < std::clamp(count, 0, 6); ++k) {
        gw::SuitBlock block{};
        block.index = static_cast<int8_t>(in.Pick(6) != 0 ? in.Pick(5) : in.Int({5, -1}));
        const std::string name = in.Pick(4) != 0 ? std::string(in.Bool() ? "" : "Mage") : std::string(32, 'N');
        std::memcpy(block.name, name.data(), std::min(name.size(), sizeof(block.name)));
        const int entries = in.Pick(5) != 0 ? in.Pick(6) : in.Int({19, 20, 127});
        block.count = static_cast<int8_t>(entries);
        for (int j = 0; j < std::clamp(entries, 0, gw::kSuitItemsPerBlock); ++j) {
            const int cell = m_equipmentCells.empty() ? j : m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))];
            const bool worn = in.Pick(4) == 0;
            block.items[j].position = static_cast<uint8_t>(in.Pick(4) != 0 ? (worn ? in.Pick(8) : j) : in.Pick(30));
            const int32_t type = worn ? BagType(5 * (block.items[j].position % 4)) : BagType(cell);
            block.items[j].typeId = type;
            block.items[j].uid = in.Pick(6) == 0 ? static_cast<uint32_t>(in.Int())
                                 : worn         ? 6000 + static_cast<uint64_t>(block.items[j].position)
                                                : 5000 + static_cast<uint64_t>(cell);
            host.items.typeKinds[type] = gw::ItemKind::Equipment;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
        payload.insert(payload.end(), bytes, bytes + sizeof(block));
    }
    OutfitReply(in, gw::OutfitOp::List, 0, &payload);
}

void World::OutfitReply(Input& in, int32_t operation, int16_t result, std::vector<uint8_t>* blocks)
{
    std::vector<uint8_t> payload = blocks ? *blocks : std::vector<uint8_t>(8, 0);
    gw::WriteField<int16_t>(payload.data(), gw::OutfitReply::Result, static_cast<int16_t>(in.Pick(6) != 0 ? result : 1));
    payload[gw::OutfitReply::Message] = in.Pick(8) != 0 ? gw::kOutfitMessage : 9;
    gw::WriteField<int32_t>(payload.data(), gw::OutfitReply::Operation, operation);
    payload.resize(std::max(payload.size(), WellFormedSize(gw::kOutfitMessage, payload)), 0);
    host.Raise(gw::Event::ServerMessageType, gw::kOutfitMessage, 0, reinterpret_cast<GwParam>(payload.data()));
    host.hub.DeliverPosted();
}

// ---- the reserve container ----

// The reserve container: the player equips it from the bag (or takes it off) at the NPC, the server answers,
// switches the automatic refill, restores draw on the reserves, time passes and the panel is drawn; the
// player hovers the slot and the panel, the script reads the reserves and asks for the switch.
void World::SceneContainer(Input& in)
{
    if (!Loaded(16) || !m_container)
        return;
    namespace N = th::names::HpMpContainer;
    constexpr int kSlot = 109, kPanel = 1810;
    // The player's model is loaded (the restores' numbers rise from above its head) or not yet.
    host.actors.player.model = in.Pick(3) != 0 ? &host.actors.madeModel : nullptr;
    // The container's reserves: full, half, nearly empty (a refill is due), empty totals.
    if (auto* view = static_cast<th::ItemView*>(host.items.GetViewAt(gw::ContainerId::Bag, kReserveCell)); view && in.Bool()) {
        for (int b = 0; b < gw::Reserve::BlockCount; ++b) {
            const int at = gw::Reserve::BlocksAt + gw::Reserve::BlockSize * b;
            const int32_t total = in.Pick(5) != 0 ? 1000 : in.Int({0, 1, 2147483647});
            gw::WriteField<int32_t>(view->data, at + gw::Reserve::Total, total);
            gw::WriteField<int32_t>(view->data, at + gw::Reserve::Current, in.Int({0, 9, 10, 500, 1000, 2000, -5}));
            gw::WriteField<uint16_t>(view->data, at + gw::Reserve::Largest, static_cast<uint16_t>(in.Pick(100)));
        }
    }
    for (int step = 1 + in.Pick(8); step > 0 && in.More(); --step) {
        switch (in.Pick(10)) {
        case 0: {
            // Equipped: locally (the client's own choice) or asked of the server and answered.
            const int cell = in.Pick(5) != 0 ? kReserveCell : in.Int({-1, 0, 5, 24, 255, 256});
            if (in.Bool()) {
                m_container->SetContainer(cell, in.Bool());
            } else {
                m_container->RequestEquip(cell);
                std::vector<uint8_t> reply(512, 0);
                gw::WriteField<int16_t>(reply.data(), gw::ReserveReply::Result, static_cast<int16_t>(in.Pick(4) != 0 ? 0 : -20001));
                reply[gw::ReserveReply::Operation] = static_cast<uint8_t>(cell == -1 ? gw::ReserveReply::Unequipped : gw::ReserveReply::Equipped);
                reply[gw::ReserveReply::Cell] = static_cast<uint8_t>(cell);
                host.Raise(gw::Event::ServerMessageType, gw::ReserveReply::Sub, 0, reinterpret_cast<GwParam>(reply.data()));
            }
            break;
        }
        case 1: {
            // Refilled: at the NPC for money, or automatically for gold; the server answers.
            if (in.Bool())
                m_container->RequestNpcRefill();
            host.items.gold = in.Int({0, 100, 50000});
            std::vector<uint8_t> reply(512, 0);
            gw::WriteField<int16_t>(reply.data(), gw::ReserveReply::Result, static_cast<int16_t>(in.Pick(5) != 0 ? 0 : 3));
            reply[gw::ReserveReply::Operation] = static_cast<uint8_t>(in.Bool() ? gw::ReserveReply::GoldRefillDone : gw::ReserveReply::NpcRefillDone);
            host.Raise(gw::Event::ServerMessageType, gw::ReserveReply::Sub, 0, reinterpret_cast<GwParam>(reply.data()));
            break;
        }
        case 2: {
            // The server switches the automatic refill (message 15, kind 55).
            std::vector<uint8_t> record = {gw::Message15::Kind::HpMpSwitch, static_cast<uint8_t>(in.Pick(4) != 0 ? 1 + in.Pick(2) : 3),
                                           static_cast<uint8_t>(in.Pick(5) != 0 ? 0 : 1), static_cast<uint8_t>(in.Pick(4) != 0 ? in.Pick(2) : 0xFF)};
            host.Raise(gw::Event::ServerMessageType, gw::Message15::Sub, 0, reinterpret_cast<GwParam>(record.data()));
            break;
        }
        case 3: {
            // A restore drew on a reserve: the player's or the pet's HP or MP.
            std::vector<uint8_t> place(4, 0);
            const int cell = in.Pick(4) != 0 ? m_container->GetContainerIndex() : kReserveCell;
            place[gw::ItemPlace::Container] = static_cast<uint8_t>(gw::ContainerId::Bag);
            place[gw::ItemPlace::Cell] = static_cast<uint8_t>(cell);
            IItemView* view = host.items.GetViewAt(gw::ContainerId::Bag, cell);
            host.actors.hasPet = in.Bool();
            host.Raise(3300, 27, reinterpret_cast<GwParam>(place.data()),
                       reinterpret_cast<GwParam>(view ? view->GetTemplate() : host.items.Template(BagType(kReserveCell))),
                       gw::Reserve::FirstKind + in.Pick(4), in.Int({-50, -5, 0, 100, 600}));
            break;
        }
        case 4:
        case 5: {
            // Time passes: the animations run down, the refill check comes due.
            const uint32_t elapsed = static_cast<uint32_t>(in.Pick(4) != 0 ? in.OneOf({16, 1350, 2500, 4000, 5000}) : in.Int());
            host.clock.now += elapsed;
            m_container->Update(elapsed);
            auto record = DrawRecord(in, kPanel, in.Pick(6));
            Invoke(host, gw::UiKind::CellDraw, kPanel, record);
            break;
        }
        case 6: {
            const int control = in.Bool() ? kPanel : kSlot;
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, in.Pick(7) - 1}});
            Invoke(host, in.Bool() ? gw::UiKind::CellTooltip : gw::UiKind::CellQuery, control, record);
            break;
        }
        case 7: {
            if (in.Bool())
                host.ui.CallLua(N::kLuaUpdateInfo);
            else
                th::CallLua(host, N::kLuaUpdateInfo, {in.Pick(4) != 0 ? static_cast<double>(in.Pick(2)) : in.Number()});
            break;
        }
        case 8: m_container->RefillCost(static_cast<uint8_t>(in.Pick(3))); break;
        default:
            // Taken off: asked of the server, or locally.
            if (in.Bool())
                m_container->RequestEquip(-1);
            else
                m_container->SetContainer(-1, false);
            break;
        }
        host.hub.DeliverPosted();
    }
}

// ---- reputation ----

// The server reports reputations near a level's edges; the client's windows ask the level texts, the rows
// and the ids.
void World::SceneReputation(Input& in)
{
    if (!Loaded(17) || !m_reputation)
        return;
    static constexpr int32_t kValues[] = {-1, 0, 9, 10, 11, 29, 30, 59, 60, 99, 100, 149, 150, 151, 5000};
    for (int step = 1 + in.Pick(6); step > 0 && in.More(); --step) {
        const int id = in.Pick(6) != 0 ? in.Pick(18) : in.Int({99, 100, -1});
        switch (in.Pick(4)) {
        case 0:
        case 1: {
            using namespace gw::Message15;
            std::vector<uint8_t> record(ReputationAt::Size, 0);
            record[ReputationAt::Kind] = Kind::Reputation;
            gw::WriteField<int16_t>(record.data(), ReputationAt::Id, static_cast<int16_t>(id));
            gw::WriteField<int32_t>(record.data(), ReputationAt::Value, in.Pick(6) != 0 ? in.OneOf(kValues) : in.Int());
            gw::WriteField<uint16_t>(record.data(), ReputationAt::Tail, static_cast<uint16_t>(in.Pick(6) != 0 ? 0 : 1));
            record.resize(std::max(record.size(), WellFormedSize(Sub, record)), 0);
            host.Raise(gw::Event::ServerMessageType, Sub, 0, reinterpret_cast<GwParam>(record.data()));
            break;
        }
        case 2: m_reputation->GetReputationLevelText(id, in.Pick(6) != 0 ? in.OneOf(kValues) : in.Int()); break;
        default:
            m_reputation->GetReputation(id);
            m_reputation->GetReputationRowValue(id);
            m_reputation->FindReputationRow(id);
            break;
        }
        host.hub.DeliverPosted();
    }
}

// ---- the exchange ----

// The trade dialog's upgrade page: the script marks the form the player chose, the player puts a bag
// equipment into the grid (or takes it out), the server answers the preview, the script sends the exchange.
void World::SceneExchange(Input& in)
{
    if (!Loaded(13) || !m_exchange)
        return;
    namespace N = th::names::EquipExchange;
    constexpr int kBagControl = 1, kGrid = gw::ContainerId::ExchangeGrid;
    components.trade.activePage = in.Pick(6) != 0 ? 4 : 3;
    th::CallLua(host, N::kLuaMarkItemChosen, {static_cast<double>(in.Pick(6) != 0 ? in.Pick(4) : in.Int({5, -1}))});
    for (int step = 1 + in.Pick(6); step > 0 && in.More(); --step) {
        switch (in.Pick(6)) {
        case 0:
        case 1: {
            const int cell = in.Pick(3) != 0 && !m_equipmentCells.empty()
                                 ? m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))]
                                 : in.Pick(kBagCellsUsed + 1);
            if (in.Bool())
                th::UseCell(host, kBagControl, cell);
            else
                th::DropCell(host, kBagControl, cell, in.Pick(4) != 0 ? kGrid : 3, in.Pick(12));
            break;
        }
        case 2: {
            // The server's preview: the upgraded item's record.
            std::vector<uint8_t> record(gw::kItemDataSize, 0);
            gw::WriteField<int32_t>(record.data(), gw::Item::TypeId, in.Pick(4) != 0 ? BagType(5 * (1 + in.Pick(4))) : in.Int());
            host.Reply(static_cast<int16_t>(in.Pick(5) != 0 ? 0 : 1), gw::Op::ExchangePreview, record);
            break;
        }
        case 3:
            // The source taken out of the grid again.
            if (in.Bool())
                th::UseCell(host, kGrid, in.Pick(4) != 0 ? 2 : in.Pick(12));
            else
                th::DropCell(host, kGrid, in.Pick(4) != 0 ? 2 : in.Pick(12), kBagControl, in.Pick(kBagItems));
            break;
        case 4: {
            static const char* const kScripts[] = {N::kLuaDoEquipUpdate, N::kLuaOnEndUpgrade, N::kLuaGetUpgradeCardNum};
            host.ui.CallLua(in.OneOf(kScripts));
            break;
        }
        default:
            th::CallLua(host, N::kLuaMarkItemChosen, {static_cast<double>(in.Pick(4))});
            break;
        }
        host.hub.DeliverPosted();
    }
}

// ---- the lock ----

// The lock item used in the bag arms the lock; the player points at an equipment (or anything else), the
// dialog asks for the number, the script sends or resets, the safe lock clears it.
void World::SceneLock(Input& in)
{
    if (!Loaded(14))
        return;
    namespace N = th::names::EquipLock;
    constexpr int kLockCell = 7;
    static_assert(kUseCodes[kLockCell] == kLockUseCode);
    IItemView* lockItem = host.items.GetViewAt(gw::ContainerId::Bag, kLockCell);
    std::vector<int32_t> usedAt = {gw::ContainerId::Bag, kLockCell};
    host.Raise(3300, 17, reinterpret_cast<GwParam>(lockItem), reinterpret_cast<GwParam>(usedAt.data()), 58,
               in.Pick(6) != 0 ? kLockUseCode : 124);
    const int target = in.Pick(4) != 0 && !m_equipmentCells.empty()
                           ? m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))]
                           : in.Pick(kBagCellsUsed);
    if (th::Item* item = host.items.HeldItemAt(gw::ContainerId::Bag, target))
        item->lockable = in.Pick(5) != 0;
    std::vector<int32_t> targetAt = {in.Pick(5) != 0 ? gw::ContainerId::Bag : gw::ContainerId::Equipped, target};
    host.Raise(3300, 18, reinterpret_cast<GwParam>(lockItem), 0,
               reinterpret_cast<GwParam>(host.items.GetViewAt(targetAt[0], target)), reinterpret_cast<GwParam>(targetAt.data()));
    host.hub.DeliverPosted();
    switch (in.Pick(4)) {
    case 0: host.ui.CallLua(N::kLuaReset); break;
    case 1: host.ui.CallLua(N::kLuaSend); break;
    default: th::CallLua(host, N::kLuaSend, {in.Pick(4) != 0 ? static_cast<double>(in.Pick(10000)) : in.Number()}); break;
    }
    host.hub.DeliverPosted();
}

} // namespace fz
