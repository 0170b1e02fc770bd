/*
 * Drives the attribute-repair and equipment-split modules, each session on a host of its own.
 * Tests place items in the bag, make moves through shared helpers or raised events, and then ask
 * which bag cell a dialog cell stands for. That answer comes from a display copy, whose object is
 * a link holding the source position. The repair session finds the copy in the dialog grid, while
 * the split session draws the control and looks for the link whose draw count changed.
 */
#include "RepairSplitHost.h"

namespace th {

// ---- attribute repair ----

RepairSession::RepairSession(Factory factory, bool load)
{
    // With load false the session stops after creation, so a test can look at the module before
    // the UI is loaded.
    repair = host.Create(factory, "EquipAttrRepair", 9);
    if (load)
        host.LoadUi();
}

// Equipment types start at 8000 and other items at 9000, so for cells below 1000 the two never
// share a type id.
ItemView* RepairSession::GiveEquipment(int bagCell, int count)
{
    return host.items.Give(gw::ContainerId::Bag, bagCell,
                           {.typeId = 8000 + bagCell, .kind = gw::ItemKind::Equipment, .count = count});
}

ItemView* RepairSession::GiveOther(int bagCell)
{
    return host.items.Give(gw::ContainerId::Bag, bagCell, {.typeId = 9000 + bagCell, .kind = gw::ItemKind::Ordinary});
}

int RepairSession::Drop(int fromControl, int fromCell, int toControl, int toCell)
{
    return DropCell(host, fromControl, fromCell, toControl, toCell);
}

int RepairSession::Use(int control, int cell) { return UseCell(host, control, cell); }

// A click record carries the control at 0x0 and the cell at 0x4, unlike the draw record in
// SplitSession::Shown, which has them at 0x10 and 0x14.
int RepairSession::Click(int control, int cell)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    return host.ui.Invoke(gw::UiKind::CellClick, control, record.data());
}

int RepairSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

// The clock is set before the call and stays there, so two calls with chosen readings fix the time
// between two repairs.
void RepairSession::RepairAt(uint32_t now)
{
    host.clock.now = now;
    Lua(names::EquipAttrRepair::kLuaRepair);
}

// The kind is checked before the cast; a view of another kind gives null, just as an empty cell
// does.
ItemView* RepairSession::Copy()
{
    IItemView* view = Grid().GetView(0);
    return view && view->GetKind() == gw::ItemKind::DisplayCopy ? static_cast<ItemView*>(view) : nullptr;
}

int RepairSession::SourceOfCell0()
{
    ItemView* copy = Copy();
    return copy ? static_cast<ItemLink*>(copy->object)->sourcePos : -1;
}

// ---- equipment split ----

SplitSession::SplitSession(Factory factory, bool load)
{
    host.items.templateViewLinks = true;
    namespace N = names::EquipSplit;
    for (const char* path : {N::kRefineDialog, N::kMaterialDialog, N::kRefineConfirm, N::kMaterialConfirm})
        host.ui.Control(path);
    // Key 5 is also the default key of SplitEquip, so equipment given with default settings finds
    // a yield row.
    SetRow(5);
    split = host.Create(factory, "EquipSplit", 13);
    if (load)
        host.LoadUi();
}

void SplitSession::SetRow(uint8_t key, const SplitYield& yield)
{
    DataTable& table = host.resources.Table(gw::kSplitTable);
    unsigned char* row = const_cast<unsigned char*>(table.FindRow(key, 1));
    if (!row)
        row = table.AddRow(gw::SplitRow::RowSize);
    // A reused row still holds its former yield; clearing it first leaves zero in the fields not
    // written below.
    std::fill(row, row + gw::SplitRow::RowSize, 0);
    gw::WriteField<uint8_t>(row, gw::SplitRow::Key, key);
    // Each entry is an int32 type id followed at +4 by an int16 count; an unused entry is written
    // as 0 and 0.
    for (int k = 0; k < 4; ++k) {
        const int at = gw::SplitRow::Materials + gw::SplitRow::MaterialSize * k;
        gw::WriteField<int32_t>(row, at, yield.materials[k][0]);
        gw::WriteField<int16_t>(row, at + 4, static_cast<int16_t>(yield.materials[k][1]));
    }
    gw::WriteField<int32_t>(row, gw::SplitRow::RefineOutputType, yield.refineType);
    // Counts are indexed by the level itself: level 1 lies 2 bytes past the start and level 16
    // lies 32 bytes past it. The slot for level 0 stays zero, and refineCounts[0] is not copied.
    for (int level = 1; level <= 16; ++level)
        gw::WriteField<int16_t>(row, gw::SplitRow::RefineOutputCounts + 2 * level, static_cast<int16_t>(yield.refineCounts[level]));
}

// The key in the template selects the row written by SetRow, while the gem count belongs to the
// single item's record. Each bag cell has its own type id, so keys can differ between cells.
ItemView* SplitSession::GiveEquipment(int bagCell, const SplitEquip& equip)
{
    const int type = 7000 + bagCell;
    unsigned char* t = host.items.Template(type);
    gw::WriteField<uint8_t>(t, gw::SplitTmpl::SplitKey, equip.key);
    gw::WriteField<uint8_t>(t, gw::SplitTmpl::RefineSplittable, equip.refineSplittable ? 1 : 0);
    ItemView* view = host.items.Give(gw::ContainerId::Bag, bagCell,
                                     {.typeId = type, .kind = equip.kind, .refineLevel = equip.refineLevel});
    gw::WriteField<int8_t>(view->data, gw::kEquipDataOffset + gw::Equip::GemCount, static_cast<int8_t>(equip.gems));
    return view;
}

int SplitSession::Move(int fromContainer, int fromCell, int toContainer, int toCell)
{
    return host.Raise(3300, 20, fromContainer, fromCell, toContainer, toCell);
}

int SplitSession::Use(int control, int cell) { return UseCell(host, control, cell); }

int SplitSession::Lua(const std::string& name, const std::vector<double>& args) { return CallLua(host, name, args); }

void SplitSession::OpenAndPlace(int tab, int bagCell)
{
    OpenTab(tab);
    Use(1, bagCell);
}

// Compares every link's draw count before and after one draw and returns the view of the first
// that moved: counts 2, 5 turning into 2, 6 give the second link's view. Links are matched by
// position, so the draw must not remove or reorder them, and a link added during the draw is not
// considered.
ItemView* SplitSession::Shown(int control, int cell)
{
    std::vector<int> before;
    for (const auto& link : host.items.links)
        before.push_back(link->draws);
    auto record = CallbackRecord({{0x10, control}, {0x14, cell}});
    host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
    for (size_t i = 0; i < before.size(); ++i)
        if (host.items.links[i]->draws != before[i])
            return host.items.links[i]->view;
    return nullptr;
}

// Tab 0 reads control 1513 and any other value reads 1515. The kind check must precede the cast,
// since only a display copy is taken to have an ItemLink behind it.
int SplitSession::SourceOf(int tab)
{
    ItemView* copy = Shown(tab == 0 ? 1513 : 1515);
    return copy && copy->kind == gw::ItemKind::DisplayCopy ? static_cast<ItemLink*>(copy->object)->sourcePos : -1;
}

std::vector<double> SplitSession::Confirm(int tab)
{
    std::vector<double> out;
    for (const auto& c : host.ui.Control(tab == 0 ? names::EquipSplit::kRefineConfirm : names::EquipSplit::kMaterialConfirm).set)
        if (c.cmd == 205)
            out.push_back(c.value);
    return out;
}

std::vector<std::string> SplitSession::Events(int id) const { return EventArgs(host, id); }

} // namespace th
