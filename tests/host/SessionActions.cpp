/*
 * Plays single player and script moves against the module under test and reads back their effects.
 * Each move is packed into a zeroed callback record or pushed on the Lua stack, goes through
 * GameUI::Invoke or GameUI::CallLua, and returns the module's answer unchanged. The functions keep
 * no state of their own: what they read back comes from the logs in Host and from the image
 * library that Images() shares.
 */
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

std::vector<unsigned char> CellDrawRecord(int control, int cell, int x, int y, int width, int height)
{
    return CallbackRecord({{gw::UiRec::DrawX, x},
                           {gw::UiRec::DrawY, y},
                           {gw::UiRec::DrawWidth, width},
                           {gw::UiRec::DrawHeight, height},
                           {gw::UiRec::DrawControl, control},
                           {gw::UiRec::DrawCell, cell}});
}

int DropCell(Host& host, int fromControl, int fromCell, int toControl, int toCell)
{
    auto record = CallbackRecord({{0x0, fromControl}, {0x4, fromCell}, {0x10, toControl}, {0x14, toCell}});
    // The drop is raised on the target's control id, so a callback registered only for the source
    // control does not run.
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
    // With control id 0, Invoke reaches only callbacks that were themselves registered for control
    // 0.
    return host.ui.Invoke(gw::UiKind::DialogAnswer, 0, record.data());
}

int CallLua(Host& host, const std::string& name, const std::vector<double>& args)
{
    // A negative result comes from GameUI::CallLua itself: -1 for an unregistered name, -2 when
    // the function misreports how many values it pushed.
    return host.ui.CallLua(name, [&](lua_State* L) {
        for (double a : args)
            lua_pushnumber(L, a);
    });
}

std::vector<std::string> EventArgs(const Host& host, int id)
{
    std::vector<std::string> out;
    for (const auto& e : host.ui.scriptEvents)
        if (e.id == id)
            out.push_back(e.args);
    return out;
}

void SetImageShape(const std::string& path, int width, int height, int frames)
{
    // Replaces the whole entry, so a path arranged as missing can be loaded again.
    Images().shapes[path] = {width, height, frames, false};
    // Images made at a load already passed keep their own size; adjust them too.
    if (Image* made = Images().Find(path)) {
        made->width = width;
        made->height = height;
        made->frames = frames;
    }
}

std::string DrawAnimationFrame(Host& host, const std::vector<Image*>& images, UiControl* glow, UiControl* animation)
{
    // Draw lists only grow, so their lengths are noted first. An image with 4 draws before and 6
    // after contributes entries 4 and 5. A null image still takes a slot, which keeps the indices
    // aligned with the caller's list.
    std::vector<size_t> before;
    for (Image* image : images)
        before.push_back(image ? image->draws.size() : 0);
    auto glowRecord = CallbackRecord({{0x0, 58}});
    host.ui.Invoke(gw::UiKind::ControlDraw, 58, glowRecord.data(), glow);
    auto record = CallbackRecord({{0x0, 57}});
    host.ui.Invoke(gw::UiKind::ControlDraw, 57, record.data(), animation);
    std::string out;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i])
            continue;
        for (size_t d = before[i]; d < images[i]->draws.size(); ++d) {
            const Image::Draw& draw = images[i]->draws[d];
            if (!out.empty())
                out += ' ';
            out += std::to_string(i) + ":" + std::to_string(draw.frame) + "@" + std::to_string(draw.x) + "," +
                   std::to_string(draw.y);
        }
    }
    return out;
}

std::pair<int, int> DisplaySource(ItemContainer& grid, int cell)
{
    IItemView* view = grid.GetView(cell);
    // The kind has to be checked before the cast below, which treats the view's object as an
    // ItemLink.
    if (!view || view->GetKind() != gw::ItemKind::DisplayCopy)
        return {-1, -1};
    auto* link = static_cast<ItemLink*>(DisplayLink(view));
    return {link->sourceContainer, link->sourcePos};
}

} // namespace th
