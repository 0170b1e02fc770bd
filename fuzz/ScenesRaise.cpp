// The raise and wash pages' sessions, and the attribute repair's.
#include "FuzzWorld.h"

#include <iterator>
#include <vector>

#include "Requests.h"
#include "SessionActions.h"
#include "WorldBag.h"

namespace fz {

namespace {

using th::kRaiseButton;
using th::kRaiseConfirm;
using th::kRaiseGrid;
using th::kWashButton;
using th::kWashConfirm;
using th::kWashGrid;
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kPageCells = 6;
// The bag's two swords (one type, qualities 1 and 2), the raise items beside them, and the further swords the
// player carries in the free cells behind the feature items.
constexpr int kRaiseItemsCell = kBagItems + 21;
constexpr int kSwordCells[] = {kBagItems + 22, kBagItems + 23, kBagCellsUsed, kBagCellsUsed + 1,
                               kBagCellsUsed + 2, kBagCellsUsed + 3, kBagCellsUsed + 4};
constexpr int kSwordType = 8100;

unsigned char* EquipData(th::ItemView* view) { return view->data + gw::kEquipDataOffset; }

// The module's cell callbacks as the dialog calls them while it draws and while the pointer rests on a cell.
void LookAtCells(th::Host& host, Input& in, int grid)
{
    const int cell = in.Pick(4) != 0 ? in.Pick(kPageCells) : in.Int({6, -1});
    auto draw = th::CallbackRecord({{0x0, 10}, {0x4, 20}, {0x8, 32}, {0xc, 32}, {0x10, grid}, {0x14, cell}});
    host.ui.Invoke(gw::UiKind::CellDraw, grid, draw.data());
    auto query = th::CallbackRecord({{0x0, grid}, {0x4, cell}});
    host.ui.Invoke(gw::UiKind::CellQuery, grid, query.data());
    auto tooltip = th::CallbackRecord({{0x0, grid}, {0x4, cell}});
    host.ui.Invoke(gw::UiKind::CellTooltip, grid, tooltip.data());
}

} // namespace

// A page opened (by the service, then the script), a main equipment dragged onto cell 0 and materials of the
// same equipment onto cells 1 to 5, a cell emptied now and then, the button pressed with the purse and the
// raise items as the player has them, the confirmation answered, and the server's answer.
void World::SceneRaise(Input& in)
{
    if (!Loaded(7))
        return;
    namespace N = th::names::EquipRaise;
    th::ItemContainer& bag = *host.items.Container(kBag);
    // The swords the player carries, of one quality mostly; a material now and then carries gems or embroidery.
    const uint8_t quality = static_cast<uint8_t>(in.Pick(4));
    for (int cell : kSwordCells) {
        auto* view = static_cast<th::ItemView*>(bag.GetView(cell));
        if (!view) {
            th::ItemSetup sword;
            sword.typeId = kSwordType;
            sword.uid = 5000 + static_cast<uint64_t>(cell);
            view = host.items.Give(kBag, cell, sword);
        }
        if (view->kind != gw::ItemKind::Equipment)
            continue;
        unsigned char* equip = EquipData(view);
        equip[gw::Equip::Quality] = in.Pick(5) != 0 ? quality : static_cast<uint8_t>(in.Pick(4));
        const int carried = in.Pick(8);
        gw::WriteField<int8_t>(equip, gw::Equip::GemCount, static_cast<int8_t>(carried == 0 ? 1 + in.Pick(3) : carried == 1 ? -1 : 0));
        gw::WriteField<int32_t>(equip, gw::Equip::EmbroideryId, carried == 2 ? 7 : 0);
    }

    // The service announces a page and the material count; the script opens one page or both.
    if (in.Pick(3) == 0)
        host.Raise(3100, 9, 0, in.Pick(4) != 0 ? (in.Bool() ? gw::Service::Wash : gw::Service::Raise) : in.Int({90, 83}));
    const bool raising = in.Bool();
    const int grid = raising ? kRaiseGrid : kWashGrid;
    th::CallLua(host, raising ? N::kLuaOpenRaise : N::kLuaOpenWash, {1});
    if (in.Pick(4) == 0)
        th::CallLua(host, raising ? N::kLuaOpenWash : N::kLuaOpenRaise, {in.Bool() ? 1.0 : 0.0});
    if (in.Pick(4) == 0)
        th::CallLua(host, N::kLuaGetInfo, {0});

    // Which bag cell a drag takes: a sword mostly, another equipment, an item that is none, an empty cell.
    auto pickCell = [&]() -> int {
        switch (in.Pick(10)) {
        case 0:
            return m_equipmentCells.empty() ? 0 : m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))];
        case 1: return m_otherCells.empty() ? 0 : m_otherCells[static_cast<size_t>(in.Pick(static_cast<int>(m_otherCells.size())))];
        case 2: return in.Int({kBagCellsUsed + 20, -1, 200});
        default: return kSwordCells[in.Pick(static_cast<int>(std::size(kSwordCells)))];
        }
    };
    // The host's item check refuses an item now and then (1: the item, 2: as a material).
    auto drag = [&](int bagCell, int cell) {
        if (in.Pick(8) == 0)
            if (IItemView* view = bagCell >= 0 && bagCell < gw::kBagCells ? bag.GetView(bagCell) : nullptr)
                host.items.checkAnswers[view] = 1 + in.Pick(2);
        host.Raise(3300, 20, kBag, bagCell, in.Pick(8) != 0 ? grid : (grid == kWashGrid ? kRaiseGrid : kWashGrid), cell);
    };
    if (in.Pick(6) == 0)
        drag(pickCell(), 1 + in.Pick(5)); // a material before the main equipment
    drag(in.Pick(3) != 0 ? kSwordCells[in.Pick(static_cast<int>(std::size(kSwordCells)))] : pickCell(), 0);
    const int materials = raising ? (in.Pick(5) == 0 ? 0 : 1 + (in.Pick(4) == 0)) : in.Pick(6);
    for (int k = 0; k < materials; ++k)
        drag(pickCell(), in.Pick(6) != 0 ? 1 + k : in.Int({0, 1, 5, 6, -1}));

    // The player looks, and takes a cell out again: dragged back, used, or a bag item used meanwhile.
    for (int k = in.Pick(3); k > 0; --k) {
        switch (in.Pick(5)) {
        case 0: host.Raise(3300, 20, grid, in.Pick(kPageCells), kBag, in.Pick(kBagCellsUsed)); break;
        case 1: th::UseCell(host, grid, in.Pick(4) != 0 ? 1 + in.Pick(5) : in.Int({0, 6, -1})); break;
        case 2: th::UseCell(host, 1, in.Pick(kBagCellsUsed)); break;
        default: LookAtCells(host, in, grid); break;
        }
    }
    // The server moved items: the page shows the count anew.
    if (in.Pick(6) == 0) {
        std::vector<uint8_t> payload(WellFormedSize(8, {}), 0);
        host.Raise(gw::Event::ServerMessageType, 8, 0, reinterpret_cast<GwParam>(payload.data()));
    }

    // The button, with the purse and the raise items as the player has them now: enough mostly.
    const int32_t money = host.items.money, extra = host.items.extraMoney;
    IItemView* raiseItems = bag.GetView(kRaiseItemsCell);
    auto* stack = static_cast<th::ItemView*>(raiseItems);
    const int count = stack ? stack->properties[gw::ItemProperty::Count] : 0;
    switch (in.Pick(6)) {
    case 0:
        host.items.money = in.Pick(4) != 0 ? in.Pick(2000) : in.Int();
        host.items.extraMoney = in.Bool() ? 0 : in.Pick(1000);
        break;
    case 1: bag.views.at(static_cast<size_t>(kRaiseItemsCell)) = nullptr; break;
    case 2: if (stack) stack->properties[gw::ItemProperty::Count] = 1; break;
    default: break;
    }
    const int button = in.Pick(6) != 0 ? (raising ? kRaiseButton : kWashButton) : (raising ? kWashButton : kRaiseButton);
    const int requests = host.RequestCount();
    host.Raise(2600, 1301, button);
    // A material that loses its gems or embroidery asks first: confirmed mostly.
    if (!host.remind.messages.empty()) {
        const int asked = host.remind.messages.back();
        if (asked == kWashConfirm || asked == kRaiseConfirm)
            host.Raise(3900, 2, in.Pick(8) != 0 ? asked : (asked == kWashConfirm ? kRaiseConfirm : 55447), in.Pick(4) != 0 ? 1 : 0);
    }
    host.items.money = money, host.items.extraMoney = extra;
    bag.views.at(static_cast<size_t>(kRaiseItemsCell)) = raiseItems;
    if (stack)
        stack->properties[gw::ItemProperty::Count] = count;

    // The server's answer to what was sent: success mostly, a washed or a failed outcome; a refusal now and
    // then. The main equipment may have left the bag meanwhile.
    const th::Event* request = host.RequestCount() > requests ? host.LastRequest() : nullptr;
    if (request || in.Pick(6) == 0) {
        const bool raised = request ? request->p[0] == gw::Service::Raise : in.Bool();
        if (request && in.Pick(12) == 0) {
            const int cell = request->request.size() > 4 ? request->request[3] : 0;
            if (cell < gw::kBagCells && cell != kRaiseItemsCell)
                bag.views.at(static_cast<size_t>(cell)) = nullptr;
        }
        const int16_t result = static_cast<int16_t>(in.Pick(5) != 0 ? 0 : in.Int({-20484, 20191, 1}));
        const uint8_t outcome = static_cast<uint8_t>(in.Pick(3) != 0 ? 1 : in.Bool() ? 0 : 0x80);
        host.Reply(result, raised ? gw::Op::Raise : gw::Op::Wash, {outcome});
        host.hub.DeliverPosted();
        if (in.Bool())
            LookAtCells(host, in, grid);
    }
    // The client asks whether a page is open; the page is closed, or left open for the next moves.
    if (IModule* module = host.manager.FindModule("EquipRaise"))
        static_cast<IEquipRaise*>(module)->IsOpen();
    if (in.Pick(3) == 0)
        th::CallLua(host, raising ? N::kLuaOpenRaise : N::kLuaOpenWash, {0});
}

// The service opens the dialog, the script opens it, the player drops or uses an equipment (or something
// else, from elsewhere), the script clears it or asks for the repair (too soon now and then), and the server
// answers; the dialog is closed at the end now and then.
void World::SceneAttrRepair(Input& in)
{
    if (!Loaded(10))
        return;
    namespace N = th::names::EquipAttrRepair;
    constexpr int kGrid = gw::ContainerId::DialogGrid;
    if (in.Pick(3) == 0)
        host.Raise(3100, 9, 0, in.Pick(4) != 0 ? 83 : in.Int({61, 151}));
    // The player's states allow the dialog's state, or not now.
    if (in.Pick(6) == 0) {
        if (in.Bool())
            host.actors.player.states.blocked[2] = true;
        else
            host.actors.player.states.blocked.erase(2);
    }
    // Now and then the client has no local player yet when the script opens the dialog.
    const bool player = host.actors.hasPlayer;
    host.actors.hasPlayer = in.Pick(10) != 0;
    if (in.Pick(8) != 0)
        th::CallLua(host, N::kLuaSetOpen, {1});
    host.actors.hasPlayer = player;

    auto equipment = [&] {
        return m_equipmentCells.empty() ? 0 : m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))];
    };
    for (int k = 1 + in.Pick(2); k > 0; --k) {
        const int cell = in.Pick(5) != 0 ? equipment()
                                         : in.Bool() && !m_otherCells.empty()
                                               ? m_otherCells[static_cast<size_t>(in.Pick(static_cast<int>(m_otherCells.size())))]
                                               : in.Int({kBagCellsUsed + 10, -1});
        switch (in.Pick(8)) {
        case 0: th::UseCell(host, 1, cell); break;
        case 1: th::DropCell(host, 3, in.Pick(8), kGrid, 0); break;
        case 2: th::DropCell(host, 1, cell, in.Bool() ? kGrid : 8, in.Pick(3)); break;
        case 3: {
            // A click or a use on the feature's own container is the dialog's.
            auto record = th::CallbackRecord({{0x0, 2}, {0x4, 0}});
            host.ui.Invoke(in.Bool() ? gw::UiKind::CellClick : gw::UiKind::CellUse, 2, record.data());
            break;
        }
        default: th::DropCell(host, 1, cell, kGrid, 0); break;
        }
    }
    if (in.Pick(5) == 0)
        th::CallLua(host, N::kLuaClear, {0});
    const size_t sent = host.packets.packets.size();
    // The repair, mostly after the 3000 ms since the last one have passed.
    for (int k = 1 + in.Pick(2); k > 0; --k) {
        if (in.Pick(3) != 0)
            host.clock.now += static_cast<uint32_t>(in.Pick(4) != 0 ? 3000 + in.Pick(8000) : in.Pick(3000));
        th::CallLua(host, N::kLuaRepair, {});
    }
    if (host.packets.packets.size() > sent || in.Pick(4) == 0) {
        const int16_t result = static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int({1, -1, 54163}));
        host.Reply(result, gw::Op::Repair, {});
        host.hub.DeliverPosted();
    }
    if (IModule* module = host.manager.FindModule("EquipAttrRepair"))
        static_cast<IEquipAttrRepair*>(module)->IsOpen();
    if (in.Pick(4) == 0)
        th::CallLua(host, N::kLuaSetOpen, {0});
}

} // namespace fz
