/*
 * Arranges a gem removal and drives it from the outside. The constructor hooks view creation,
 * registers the feature module, creates the removal module and loads its UI, in that order. The
 * arranging methods then write templates, items and table rows that the module reads, while the
 * query methods call its Lua functions or cell callbacks and unpack the answer. Requests are read
 * back from the calls recorded by the safe lock.
 */
#include "StoneSplitHost.h"

#include <cmath>
#include <cstring>

#include "RefineHost.h"

namespace th {

RemovalSession::RemovalSession(Factory factory)
{
    // The host gives a gem view made for the dialog grid its item object (IItemSystem::GetItem finds it,
    // IItem::GetView answers the view) and the link the grid draws and asks for the tooltip.
    items.onCreateView = [this](ItemView& view) {
        // Other kinds keep the object that CreateItemView or Give sets for them.
        if (view.kind != gw::ItemKind::Gem)
            return;
        auto link = std::make_unique<ItemLink>();
        link->logic = &items;
        link->view = &view;
        link->tooltip = "gem " + std::to_string(view.typeId);
        // The view holds a bare pointer; items.links owns the link.
        view.object = link.get();
        items.links.push_back(std::move(link));
        auto item = std::make_unique<Item>();
        item->view = &view;
        // HeldItemAt searches this list by view, so without the entry a gem placed in the grid
        // would have no item.
        items.items.push_back(std::move(item));
    };
    host.manager.modules[names::FeatureModules::kFeature3] = &busy;
    removal = host.Create(factory, "StoneSplit", 12);
    host.LoadUi();
}

ItemView* RemovalSession::GiveTool(int container, int cell, int count, int locked)
{
    // The use code sits in the type's shared template, so it holds for all views of the tool type.
    gw::WriteField<int16_t>(items.Template(kToolType), gw::Tmpl::UseCode, gw::UseCode::GemRemovalTool);
    ItemView* view = items.Give(container, cell, {.typeId = kToolType, .kind = gw::ItemKind::Ordinary, .count = count});
    view->properties[gw::ItemProperty::LockedCount] = locked;
    return view;
}

ItemView* RemovalSession::GiveGemmedEquipment(int container, int cell, const std::vector<std::pair<int, int>>& entries,
                                              int count)
{
    ItemView* view = GiveEquipment(container, cell, {.holes = 3, .gems = entries});
    // Written after the entries, so the byte can disagree with them: two entries and a count of 5
    // leave two gems and a claim of 5.
    if (count != kEntryCount)
        gw::WriteField<int8_t>(view->data + gw::kEquipDataOffset, gw::Equip::GemCount, static_cast<int8_t>(count));
    return view;
}

void RemovalSession::DefineGem(const RemovalGem& gem)
{
    unsigned char* t = items.Template(gem.typeId);
    gw::WriteField<int16_t>(t, gw::Tmpl::GemLevel, static_cast<int16_t>(gem.level));
    gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, gem.useClass);
    // CreateTemplateView takes the kind from here, so a view made for this type is a gem and
    // passes the constructor's hook.
    items.typeKinds[gem.typeId] = gw::ItemKind::Gem;
}

void RemovalSession::SetRemovalCost(int level, int cost)
{
    // A row is added, not replaced, and FindRow answers the first match: a second cost for the
    // same level has no effect on a lookup by key.
    unsigned char* row = host.resources.Table(22).AddRow(0x14);
    gw::WriteField<int32_t>(row, 0, level);
    gw::WriteField<int32_t>(row, 0x10, cost);
}

int RemovalSession::ArmAndChoose(int toolCell, int targetContainer, int targetCell)
{
    // A failed arming ends here with -1, and the tool is not used on the target.
    if (Arm(toolCell) != 1)
        return -1;
    return Choose(toolCell, targetContainer, targetCell);
}

double RemovalSession::Cost()
{
    // Emptied first, so a value left by an earlier call can't pass for this answer when nothing is
    // pushed.
    lua_settop(host.ui.L, 0);
    Lua(names::StoneSplit::kLuaGetCost);
    return lua_gettop(host.ui.L) > 0 ? lua_tonumber(host.ui.L, -1) : std::nan("");
}

double RemovalSession::Disappears()
{
    lua_settop(host.ui.L, 0);
    Lua(names::StoneSplit::kLuaIsDisappearStone);
    // A result that is not a boolean also gives NaN, so a number 1 is not mistaken for true.
    if (lua_gettop(host.ui.L) == 0 || !lua_isboolean(host.ui.L, -1))
        return std::nan("");
    return lua_toboolean(host.ui.L, -1) ? 1 : 0;
}

int RemovalSession::CellQuery(int cell, std::array<uint8_t, 3>* answer, int control)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    // The marker tells a byte the callback left alone (0xEE) from one it set to 0.
    for (int offset : {0x19, 0x1a, 0x1c})
        record[static_cast<size_t>(offset)] = 0xEE;
    const int result = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
    if (answer)
        *answer = {record[0x19], record[0x1a], record[0x1c]};
    return result;
}

int RemovalSession::DrawCell(int cell, int x, int y, int w, int h, int control)
{
    // Here the rectangle comes first and control and cell follow at 0x10 and 0x14, unlike the
    // query and tooltip records, which start with them.
    auto record = CallbackRecord({{0x0, x}, {0x4, y}, {0x8, w}, {0xc, h}, {0x10, control}, {0x14, cell}});
    return host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
}

std::pair<int, std::string> RemovalSession::Tooltip(int cell, int control)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    const int answer = host.ui.Invoke(gw::UiKind::CellTooltip, control, record.data());
    // The record starts zeroed, so the text is empty when the callback wrote none; the string is
    // copied before the record goes.
    return {answer, reinterpret_cast<const char*>(record.data() + gw::UiRec::TooltipText)};
}

Image* RemovalSession::Frame() { return Images().Find(names::StoneSplit::kFrameImage); }

std::vector<uint8_t> RemovalSession::LastRequest() const
{
    // Only the last call counts: if it came without a buffer, the answer is empty even when an
    // earlier one had bytes.
    if (host.safeLock.calls.empty() || !host.safeLock.calls.back().withBuffer)
        return {};
    const auto& bytes = host.safeLock.calls.back().bytes;
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11);
}

std::array<int, 3> RemovalSession::GridTypes()
{
    std::array<int, 3> types{};
    for (int cell = 0; cell < 3; ++cell)
        types[static_cast<size_t>(cell)] = Grid().GetView(cell) ? Grid().GetView(cell)->GetTypeId() : 0;
    return types;
}

} // namespace th
