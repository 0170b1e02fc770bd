#include "SessionActions.h"

#include "DisplayCopy.h"
#include "Ui.h"

namespace th {

std::vector<unsigned char> CallbackRecord(std::initializer_list<std::pair<int, int>> ints)
{
    std::vector<unsigned char> record(0x1100, 0);
    for (const auto& [offset, value] : ints)
        gw::WriteField<int32_t>(record.data(), offset, value);
    return record;
}

int DropCell(Host& host, int fromControl, int fromCell, int toControl, int toCell)
{
    auto record = CallbackRecord({{0x0, fromControl}, {0x4, fromCell}, {0x10, toControl}, {0x14, toCell}});
    return host.ui.Invoke(gw::UiKind::CellDrop, toControl, record.data());
}

int UseCell(Host& host, int control, int cell)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    return host.ui.Invoke(gw::UiKind::CellUse, control, record.data());
}

int AnswerBox(Host& host, int boxId)
{
    auto record = CallbackRecord({{0x0, 1}, {0x4, 0}, {0x8, boxId}});
    return host.ui.Invoke(gw::UiKind::DialogAnswer, 0, record.data());
}

int CallLua(Host& host, const std::string& name, const std::vector<double>& args)
{
    return host.ui.CallLua(name, [&](lua_State* L) {
        for (double a : args)
            lua_pushnumber(L, a);
    });
}

std::pair<int, int> DisplaySource(ItemContainer& grid, int cell)
{
    IItemView* view = grid.GetView(cell);
    if (!view || view->GetKind() != gw::ItemKind::DisplayCopy)
        return {-1, -1};
    auto* link = static_cast<ItemLink*>(DisplayLink(view));
    return {link->sourceContainer, link->sourcePos};
}

} // namespace th
