// The gem dialogs' sessions (compose, inlay and removal, decompose) and the equipment menu's with its tools.
#include "FuzzWorld.h"

#include <array>
#include <cstring>

#include "ItemRecords.h"
#include "Requests.h"
#include "SessionActions.h"
#include "Ui.h"
#include "WorldBag.h"

namespace fz {

namespace {

constexpr int kComposeId = 3, kBesetId = 4, kDecomposeId = 5, kMenuId = 18;
constexpr int kGrid = 7;     // the gem dialogs' grid control (the shared dialog grid)
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kFourGems = kBagItems + 2;       // four gems alike, level 3
constexpr int kBigGem = kBagItems + 6;         // a gem of level 5, two of them
constexpr int kComposeCharm = kBagItems + 7;   // the compose charm (no use code until a scene gives it one)
constexpr int kDecomposeCharm = kBagItems + 8; // the decompose charm, bound
constexpr int kPlainEquipment = kBagItems + 10; // an equipment without gems
constexpr int kSword = kBagItems + 22;          // an equipment that cannot be repaired
// The bag's gems of the world's own types, and its equipment (three of them with two gems inlaid).
constexpr int kBagGems[] = {6, 11};
constexpr int kEquipment[] = {0, 10, 20, kPlainEquipment, kBagItems + 11, kBagItems + 12, kSword, kSword + 1};
// The embroidery tools: scissors (47, 49) and the rubbing tool (48), twice in the bag.
constexpr int kTools[] = {1, 2, 3, 15, 16, 17};

// The callbacks a dialog registered, of one kind, for its control or for every control: the client calls
// those of the dialog under the pointer. Answers the first non-zero answer.
int Dialog(th::Host& host, int module, int kind, int control, std::vector<unsigned char>& record,
           IUiControl* drawn = nullptr)
{
    // By index: a callback may unregister others while it runs.
    for (size_t k = 0; k < host.ui.callbacks.size(); ++k) {
        const th::GameUI::Callback c = host.ui.callbacks[k];
        if (c.moduleId == module && c.kind == kind && (c.controlId == 0 || c.controlId == control) && c.callback)
            if (const int answer = c.callback(record.data(), drawn))
                return answer;
    }
    return 0;
}

// The one callback a dialog registered of a kind for its control (null without one), for runs of draws.
UiCallback Registered(const th::Host& host, int module, int kind, int control)
{
    for (const th::GameUI::Callback& c : host.ui.callbacks)
        if (c.moduleId == module && c.kind == kind && c.controlId == control)
            return c.callback;
    return nullptr;
}

int DialogCell(th::Host& host, int module, int kind, int control, int cell)
{
    auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
    return Dialog(host, module, kind, control, record);
}

int DialogDrop(th::Host& host, int module, int fromControl, int fromCell, int toControl, int toCell)
{
    auto record = th::CallbackRecord({{gw::UiRec::ControlId, fromControl},
                                      {gw::UiRec::Cell, fromCell},
                                      {gw::UiRec::DropTargetControl, toControl},
                                      {gw::UiRec::DropTargetCell, toCell}});
    return Dialog(host, module, gw::UiKind::CellDrop, toControl, record);
}

int DialogDrawCell(th::Host& host, int module, int cell)
{
    auto record = th::CellDrawRecord(kGrid, cell, 10, 20, 40, 40);
    return Dialog(host, module, gw::UiKind::CellDraw, kGrid, record);
}

int DialogAnswerBox(th::Host& host, int module, int boxId)
{
    auto record = th::CallbackRecord({{gw::UiRec::ControlId, 1}, {gw::UiRec::AnswerBoxId, boxId}});
    return Dialog(host, module, gw::UiKind::DialogAnswer, 0, record);
}

// A Lua function with number arguments; the stack is left empty.
void Lua(th::Host& host, const std::string& name, const std::vector<double>& args = {})
{
    th::CallLua(host, name, args);
    lua_settop(host.ui.L, 0);
}

double LuaNumber(th::Host& host, const std::string& name)
{
    th::CallLua(host, name, {});
    const double value = lua_gettop(host.ui.L) > 0 ? lua_tonumber(host.ui.L, -1) : 0;
    lua_settop(host.ui.L, 0);
    return value;
}

// The item-use events: an item used (3300/17), then used on a target (3300/18). The places the host points to
// live as long as the world's dispatch of them.
struct UsePlaces {
    std::array<int32_t, 2> used{}, target{};
};

void UseItem(th::Host& host, UsePlaces& places, int container, int cell)
{
    places.used = {container, cell};
    IItemView* view = host.items.GetViewAt(container, cell);
    const unsigned char* t = view ? view->GetTemplate() : nullptr;
    host.Raise(3300, 17, reinterpret_cast<GwParam>(view), reinterpret_cast<GwParam>(places.used.data()),
               t ? gw::useClass(t) : 0, t ? gw::useCode(t) : 0);
}

void UseItemOn(th::Host& host, UsePlaces& places, int usedCell, int container, int cell)
{
    places.target = {container, cell};
    host.Raise(3300, 18, reinterpret_cast<GwParam>(host.items.GetViewAt(kBag, usedCell)), 0,
               reinterpret_cast<GwParam>(host.items.GetViewAt(container, cell)),
               reinterpret_cast<GwParam>(places.target.data()));
}

// The player fills every free bag cell (and empties them again with EmptyFilled).
std::vector<int> FillBag(th::Host& host)
{
    std::vector<int> filled;
    th::ItemContainer* bag = host.items.Container(kBag);
    for (int cell = 0; cell < bag->GetCellCount(); ++cell) {
        if (bag->GetView(cell))
            continue;
        th::ItemSetup stone;
        stone.typeId = kPlainStone;
        stone.kind = gw::ItemKind::Ordinary;
        host.items.Give(kBag, cell, stone);
        filled.push_back(cell);
    }
    return filled;
}

void EmptyFilled(th::Host& host, const std::vector<int>& filled)
{
    for (int cell : filled)
        host.items.Container(kBag)->ClearCell(cell);
}

// A server answer to the dialog's last request: success mostly, a refusal now and then.
void Answer(th::Host& host, Input& in, uint8_t operation)
{
    const th::Event* request = host.LastRequest();
    std::vector<uint8_t> data;
    if (request && request->request.size() > 1)
        data.assign(request->request.begin() + 1, request->request.end());
    host.Reply(static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int({1, 2, 20109, -1})), operation, data);
    host.hub.DeliverPosted();
}

} // namespace

// Four gems into the compose grid (the four alike mostly, a gem of another level or an equipment sometimes),
// the result cell and its tooltip, the start, the animation drawn to the request, the server's answer and
// the animation drawn to its end.
void World::SceneCompose(Input& in)
{
    if (!Loaded(kComposeId) || !m_compose)
        return;
    namespace C = th::names::EquipCardCompose;
    // The bag as this session finds it: a compose charm the module knows, gems bound, locked or of another
    // attribute set.
    if (IItemView* charm = host.items.GetViewAt(kBag, kComposeCharm); charm && in.Bool())
        gw::WriteField<int16_t>(host.items.Template(charm->GetTypeId()), gw::Tmpl::UseCode, gw::UseCode::ComposeCharm);
    if (in.Pick(4) == 0) {
        // The cell may be empty by now: the gem was dragged away or used up by an earlier move.
        th::ItemView* gem = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, kFourGems + in.Pick(4)));
        if (gem)
            switch (in.Pick(4)) {
            case 0: gw::WriteField<int8_t>(gem->data, gw::Item::Bound, 1); break;
            case 1: gem->properties[gw::ItemProperty::LockedCount] = gem->GetProperty(gw::ItemProperty::Count); break;
            case 2: gw::WriteField<int8_t>(gem->data + gw::kEquipDataOffset, gw::Equip::GemAttrCount, 1); break;
            default: gw::WriteField<uint16_t>(gem->data + gw::kEquipDataOffset, gw::Equip::GemAttrs + 2, 121); break;
            }
    }
    if (in.Pick(6) == 0) {
        // A gem of the bag's own types that is not placed: its category, or a level at the top.
        unsigned char* t = host.items.Template(BagType(in.OneOf(kBagGems)));
        if (in.Bool())
            gw::WriteField<int16_t>(t, th::kGemCategoryOffset, 51);
        else
            gw::WriteField<int16_t>(t, gw::Tmpl::GemLevel, 9);
    }
    // Opened by the client (in skill mode or not), now and then refused: another gem dialog open, no player,
    // the player's state.
    switch (in.Pick(8)) {
    case 0: host.actors.hasPlayer = false; m_compose->Open(in.Bool()); host.actors.hasPlayer = true; break;
    case 1:
        host.actors.player.states.blocked[5] = true;
        m_compose->Open(in.Bool());
        host.actors.player.states.blocked.erase(5);
        break;
    case 2: Lua(host, C::kLuaSetOpen, {1}); break;
    default: m_compose->Open(in.Bool()); break;
    }
    host.hub.DeliverPosted();
    // The gems: used from the bag or dragged onto a gem cell.
    for (int k = 0; k < 4; ++k) {
        int cell = kFourGems + k;
        switch (in.Pick(10)) {
        case 0: cell = kBigGem; break;
        case 1: cell = in.OneOf(kBagGems); break;
        case 2: cell = in.OneOf(kEquipment); break;
        case 3: cell = in.Pick(kBagCellsUsed); break;
        default: break;
        }
        if (in.Bool())
            DialogCell(host, kComposeId, gw::UiKind::CellUse, in.Pick(6) != 0 ? kBag : kGrid, cell);
        else
            DialogDrop(host, kComposeId, in.Pick(6) != 0 ? kBag : kGrid, cell, in.Pick(6) != 0 ? kGrid : kBag,
                       in.Pick(5) != 0 ? k : in.Int({4, 5, 6, -1}));
    }
    // The player looks at the dialog: the cells drawn, the result's tooltip, a gem taken out again.
    for (int k = in.Pick(4); k > 0; --k) {
        switch (in.Pick(6)) {
        case 0: DialogDrawCell(host, kComposeId, in.Pick(4) != 0 ? 4 : in.Pick(7)); break;
        case 1: DialogCell(host, kComposeId, gw::UiKind::CellTooltip, kGrid, in.Pick(4) != 0 ? 4 : in.Pick(7)); break;
        case 2: DialogCell(host, kComposeId, gw::UiKind::CellQuery, kGrid, in.Pick(6)); break;
        case 3: Lua(host, C::kLuaRemoveGem, {static_cast<double>(in.Pick(4) != 0 ? in.Pick(4) : in.Int({4, 5, 6, -1}))}); break;
        case 4: host.Raise(3300, 12); break;
        default:
            LuaNumber(host, C::kLuaGetCost);
            Lua(host, C::kLuaGetSkillInfo);
            break;
        }
    }
    if (in.Pick(4) == 0) {
        // The compose information of the gems' level, answered or refused.
        Lua(host, C::kLuaRequestInfo);
        host.Reply(static_cast<int16_t>(in.Bool() ? 0 : 20157), gw::Op::ComposeInfo);
    }
    // The start, and the animation drawn on the dialog's two controls until the request goes out.
    th::UiControl animation, glow;
    animation.id = 57;
    glow.id = 58;
    for (int k = 0; k < 4; ++k) {
        animation.rect[k] = 10 * (k + 1);
        glow.rect[k] = 12 * (k + 1);
    }
    // The host draws the glow, then the animation, on every frame.
    const UiCallback drawGlow = Registered(host, kComposeId, gw::UiKind::ControlDraw, 58);
    const UiCallback drawAnimation = Registered(host, kComposeId, gw::UiKind::ControlDraw, 57);
    auto glowRecord = th::CallbackRecord({{gw::UiRec::ControlId, 58}});
    auto record = th::CallbackRecord({{gw::UiRec::ControlId, 57}});
    auto draw = [&]() {
        if (drawGlow)
            drawGlow(glowRecord.data(), in.Pick(8) != 0 ? &glow : nullptr);
        if (drawAnimation)
            drawAnimation(record.data(), in.Pick(16) != 0 ? &animation : nullptr);
        host.clock.now += 40;
    };
    th::CallLua(host, C::kLuaStart, {1, 0});
    lua_settop(host.ui.L, 0);
    host.hub.DeliverPosted();
    if (LuaNumber(host, C::kLuaIsIdle) != 0)
        return; // nothing to compose
    // Two sequences of at most four frames, four draws each, then the request: 40 draws reach the wait.
    // Now and then the server answers earlier.
    const int most = in.Pick(8) != 0 ? 40 : in.Pick(40);
    size_t seen = host.hub.events.size();
    bool sent = false;
    for (int k = 0; k < most && !sent; ++k) {
        draw();
        for (; seen < host.hub.events.size(); ++seen)
            sent = sent || !host.hub.events[seen].request.empty();
    }
    if (sent && in.Bool())
        draw(); // the wait drawn
    // The server's answer (or none, or the safe lock closing the dialog), then the animation to its end.
    switch (in.Pick(6)) {
    case 0: break;
    case 1: host.Raise(5400, 2, 6, 2); break;
    default: Answer(host, in, gw::Op::Compose); break;
    }
    for (int k = 0; k < 24 && LuaNumber(host, C::kLuaIsIdle) == 0; ++k) {
        draw();
        draw();
        if (in.Pick(4) == 0)
            DialogDrawCell(host, kComposeId, in.Pick(3) != 0 ? 4 : 0);
    }
    switch (in.Pick(4)) {
    case 0: Lua(host, C::kLuaResetStage); break;
    case 1: Lua(host, C::kLuaSetOpen, {0}); break;
    default: break;
    }
    host.hub.DeliverPosted();
}

// A gem picked from the bag and used on an equipment: the checks (an item refused, expired, not an
// equipment, one that takes no gem, a gem of the family inlaid, a slot the gem does not fit), box 24 for an
// equipment that cannot be repaired, the dialog with its cells, the inlay request and the server's answer.
void World::SceneBeset(Input& in)
{
    if (!Loaded(kBesetId) || !m_beset)
        return;
    namespace B = th::names::EquipBeset;
    UsePlaces places;
    // Mostly a gem of the bag's own types (no gem of its family sits in the equipment) on the first equipment,
    // whose slot type it fits.
    int gem = in.OneOf(kBagGems);
    switch (in.Pick(6)) {
    case 0: gem = kBigGem; break;
    case 1: gem = kFourGems; break;
    case 2: gem = in.Pick(kBagCellsUsed); break;
    default: break;
    }
    int target = in.Bool() ? 0 : in.OneOf(kEquipment);
    if (in.Pick(8) == 0)
        target = in.Pick(kBagCellsUsed);
    IItemView* gemView = host.items.GetViewAt(kBag, gem);
    IItemView* targetView = host.items.GetViewAt(kBag, target);
    // What the host answers of the two items this time.
    if (gemView && targetView) {
        switch (in.Pick(10)) {
        case 0: host.items.checkAnswers[in.Bool() ? gemView : targetView] = 1; break;
        case 1: host.items.expired.push_back(in.Bool() ? gemView : targetView); break;
        case 2:
            if (th::Item* item = host.items.HeldItemAt(kBag, target)) {
                item->canInlay = false;
                gw::WriteField<uint8_t>(host.items.Template(targetView->GetTypeId()), 0x304, static_cast<uint8_t>(in.Bool()));
            }
            break;
        case 3:
        case 4: {
            // The gem fits the equipment's slot type, or fits none.
            unsigned char* t = host.items.Template(gemView->GetTypeId());
            const unsigned char* targetTmpl = targetView->GetTemplate();
            std::memset(t + 0x25C, in.Bool() && targetTmpl ? targetTmpl[0x31] : 99, 19);
            break;
        }
        case 6:
            // Holes and no gem in them yet.
            if (th::Item* item = host.items.HeldItemAt(kBag, target)) {
                gw::WriteField<int8_t>(item->view->data + gw::kEquipDataOffset, gw::Equip::HoleCount, 2);
                gw::WriteField<int8_t>(item->view->data + gw::kEquipDataOffset, gw::Equip::GemCount, 0);
            }
            break;
        case 7:
            // No unbound inlay charm: the bound one is taken.
            gw::WriteField<int16_t>(host.items.Template(BagType(4)), gw::Tmpl::UseCode, 0);
            break;
        case 5: {
            // The gem's attributes as its tooltip shows them when it sits in the equipment.
            unsigned char* t = host.items.Template(in.Bool() ? kComposeGem : gemView->GetTypeId());
            std::memcpy(t + 0x0C, "Gem name", 8);
            std::memset(t + 0x2C, in.Bool() ? 'i' : 0, 5);
            for (int k = 0; k < 3; ++k) {
                gw::WriteField<int8_t>(t, 0x250 + 4 * k, static_cast<int8_t>(in.Pick(3) != 0 ? 3 + k : -1));
                gw::WriteField<int8_t>(t, 0x251 + 4 * k, static_cast<int8_t>(in.Bool() ? 2 : 0));
                gw::WriteField<uint16_t>(t, 0x252 + 4 * k, static_cast<uint16_t>(in.Pick(3) != 0 ? 40 : 0));
            }
            break;
        }
        default: break;
        }
    }
    switch (in.Pick(8)) {
    case 0: m_beset->Open(); break;
    case 1:
        host.actors.player.states.blocked[5] = true;
        m_beset->Open();
        host.actors.player.states.blocked.erase(5);
        break;
    default: break;
    }
    if (in.Pick(8) == 0)
        Lua(host, B::kLuaSetOpen, {static_cast<double>(in.Pick(2))});
    // The gem picked, the pointer moved over the bag, the pick used on the equipment.
    UseItem(host, places, in.Pick(8) != 0 ? kBag : gw::ContainerId::Equipped, gem);
    host.hub.DeliverPosted();
    for (int k = in.Pick(4); k > 0; --k) {
        switch (in.Pick(4)) {
        case 0: host.Raise(501, 505, 0, static_cast<GwParam>(in.Pick(2) * 0x00100010)); break;
        case 1: DialogCell(host, kBesetId, gw::UiKind::CursorQuery, kBag, target); break;
        case 2: DialogCell(host, kBesetId, gw::UiKind::PointerAt, kBag, in.Bool() ? target : kBagCellsUsed + 3); break;
        default: DialogCell(host, kBesetId, gw::UiKind::CellHover, kBag, in.Bool() ? target : kBagCellsUsed + 3); break;
        }
    }
    if (in.Pick(10) == 0) {
        host.Raise(3300, 19);
        UseItem(host, places, kBag, gem);
    }
    if (in.Pick(8) != 0)
        UseItemOn(host, places, gem, kBag, target);
    else
        UseItemOn(host, places, gem, gw::ContainerId::Equipped, in.Pick(8));
    host.hub.DeliverPosted();
    // Box 24 answered (the bag changed meanwhile now and then).
    if (in.Pick(3) != 0) {
        if (in.Pick(8) == 0)
            host.items.Container(kBag)->ClearCell(in.Bool() ? target : gem);
        DialogAnswerBox(host, kBesetId, in.Pick(6) != 0 ? 24 : in.Int({0, 23, 25}));
    }
    // The script puts back the gem already inlaid, and the player reads its tooltip.
    if (in.Pick(4) == 0) {
        Lua(host, B::kLuaClearCell, {1});
        DialogCell(host, kBesetId, gw::UiKind::CellTooltip, kGrid, 1);
    }
    // The open dialog: its cells and their tooltips, the cost and level, the cells emptied by the script.
    for (int k = in.Pick(5); k > 0; --k) {
        switch (in.Pick(7)) {
        case 0: DialogCell(host, kBesetId, gw::UiKind::CellQuery, kGrid, in.Pick(3)); break;
        case 1: DialogDrawCell(host, kBesetId, in.Pick(3)); break;
        case 2:
        case 3: DialogCell(host, kBesetId, gw::UiKind::CellTooltip, kGrid, in.Pick(3)); break;
        case 4: Lua(host, B::kLuaClearCell, {static_cast<double>(in.Pick(4) != 0 ? 1 : in.Pick(3))}); break;
        case 5: host.Raise(3300, 12); break;
        default:
            LuaNumber(host, B::kLuaGetCost);
            LuaNumber(host, th::names::EquipBeset::kLuaGetCardLevel);
            break;
        }
    }
    // The inlay, with the charm or not, and the server's answer.
    if (in.Pick(4) != 0) {
        Lua(host, B::kLuaSend, {static_cast<double>(in.Pick(2)), static_cast<double>(in.Pick(2))});
        if (in.Pick(4) != 0)
            Answer(host, in, gw::Op::Inlay);
    }
    switch (in.Pick(5)) {
    case 0: Lua(host, B::kLuaSetOpen, {0}); break;
    case 1: Lua(host, B::kLuaCancelPick); break;
    case 2: host.Raise(3300, 19); break;
    default: break;
    }
    host.hub.DeliverPosted();
}

// A gem chosen for the decompose dialog (of level 4 or more mostly, a lower one, one that does not break,
// an equipment sometimes), its cost and charms, the request and the server's answer.
void World::SceneDecompose(Input& in)
{
    if (!Loaded(kDecomposeId) || !m_decompose)
        return;
    namespace D = th::names::EquipCardDecompose;
    if (IItemView* charm = host.items.GetViewAt(kBag, kDecomposeCharm); charm && in.Bool())
        gw::WriteField<int16_t>(host.items.Template(charm->GetTypeId()), gw::Tmpl::UseCode, gw::UseCode::DecomposeCharm);
    int gem = kBigGem;
    switch (in.Pick(8)) {
    case 0: gem = kFourGems + in.Pick(4); break;
    case 1: gem = in.OneOf(kBagGems); break;
    case 2: gem = in.OneOf(kEquipment); break;
    case 3: gem = in.Pick(kBagCellsUsed); break;
    case 4:
        // A gem of a level that does not break.
        gw::WriteField<uint8_t>(host.items.Template(kBreakGem), th::kDecomposableOffset, 0);
        break;
    default: break;
    }
    switch (in.Pick(8)) {
    case 0: host.actors.hasPlayer = false; m_decompose->Open(); host.actors.hasPlayer = true; break;
    case 1:
        host.actors.player.states.blocked[48] = true;
        host.Raise(3100, 9, 0, 102);
        host.actors.player.states.blocked.erase(48);
        break;
    case 2: Lua(host, D::kLuaToggleStatus, {1}); break;
    case 3: m_decompose->Open(); break;
    default: host.Raise(3100, 9, 0, 102); break;
    }
    host.hub.DeliverPosted();
    if (in.Bool())
        DialogCell(host, kDecomposeId, gw::UiKind::CellUse, in.Pick(6) != 0 ? kBag : kGrid, gem);
    else
        DialogDrop(host, kDecomposeId, in.Pick(6) != 0 ? kBag : kGrid, gem, in.Pick(6) != 0 ? kGrid : kBag,
                   in.Pick(5) != 0 ? 4 : in.Pick(6));
    for (int k = in.Pick(4); k > 0; --k) {
        switch (in.Pick(5)) {
        case 0: DialogCell(host, kDecomposeId, gw::UiKind::CellQuery, kGrid, in.Pick(6)); break;
        case 1: host.Raise(3300, 12); break;
        case 2: Lua(host, D::kLuaClearEquip, {static_cast<double>(in.Pick(4) != 0 ? 4 : in.Pick(6))}); break;
        default:
            LuaNumber(host, D::kLuaGetCost);
            Lua(host, D::kLuaCountCharms);
            break;
        }
    }
    switch (in.Pick(6)) {
    case 0: break;
    case 1: host.Raise(5400, 2, 6, 2); break;
    default:
        Lua(host, D::kLuaDecompose);
        if (in.Pick(4) != 0)
            Answer(host, in, gw::Op::Decompose);
        break;
    }
    if (in.Pick(3) == 0)
        Lua(host, D::kLuaToggleStatus, {0});
    host.hub.DeliverPosted();
}

// The equipment menu: an item's context menu and its commands, the split tool's pick mode over the bag, the
// embroidery scissors and rubbing tool used on an equipment and the player's answer to their box.
void World::SceneMenu(Input& in)
{
    if (!Loaded(kMenuId) || !m_menu)
        return;
    namespace O = th::names::EquipOther;
    UsePlaces places;
    std::array<int32_t, 4> notice{};
    // The tool's cursor is the one its item row names, or the shared pick cursor when the row names none.
    if (in.Pick(4) == 0)
        if (auto table = host.resources.tables.find(3); table != host.resources.tables.end())
            for (size_t row = 0; row < table->second.rows.size(); ++row)
                if (table->second.rows[row].size() > kSplitToolCursorAt &&
                    gw::ReadField<int32_t>(table->second.rows[row].data(), 0) == kSplitToolType) {
                    m_patched.push_back({&table->second, row, table->second.rows[row]});
                    table->second.rows[row][kSplitToolCursorAt] = 0;
                }
    switch (in.Pick(5)) {
    case 0: {
        // The context menu of a bag item (some of its entries filtered out), then one of its commands.
        for (int k = in.Pick(3); k > 0; --k)
            components.menuFilter.allowed.erase(in.OneOf({5, 50, 51, 14, 11}));
        const int count = in.Pick(6) != 0 ? in.Pick(3) : -1;
        std::vector<unsigned char> menu(
            gw::ContextMenu::FirstEntry + static_cast<size_t>(3 + gw::ContextMenu::MostAppended) * gw::ContextMenu::EntrySize, 0xCC);
        gw::WriteField<int32_t>(menu.data(), gw::ContextMenu::Count, count);
        IItemView* view = host.items.GetViewAt(kBag, in.OneOf(kEquipment));
        m_menu->FillContextMenu(reinterpret_cast<ContextMenuBuffer*>(menu.data()), view ? view->GetTypeId() : 0, in.Bool(),
                                in.OneOf({5, 50, 51, 14, 11, 0}));
        host.Raise(3100, 2, gw::ContextMenu::kOwner, in.Pick(10));
        break;
    }
    case 1: {
        // The split tool's pick mode: armed (a full bag refuses it), the pointer and cursor, a click on an
        // equipment (one that does not split, or not an equipment), the confirmation or another end.
        std::vector<int> filled;
        if (in.Pick(6) == 0)
            filled = FillBag(host);
        if (in.Bool())
            Lua(host, O::kLuaSetPickMode, {1});
        else
            m_menu->SetPickMode(true);
        if (in.Pick(4) == 0)
            Lua(host, O::kLuaSuppressCursor, {static_cast<double>(in.Pick(2))});
        if (in.Pick(6) == 0)
            host.hub.stateName = "LoginState";
        host.Raise(501, 505, 0, 0x00100010);
        host.hub.stateName = "GameState";
        DialogCell(host, kMenuId, gw::UiKind::CursorQuery, kBag, 0);
        int cell = in.OneOf(kEquipment);
        if (in.Pick(5) == 0)
            cell = in.Pick(kBagCellsUsed);
        if (th::Item* item = host.items.HeldItemAt(kBag, cell)) {
            item->canSplit = in.Pick(4) != 0;
            item->gradeValue = in.Pick(8) != 0 ? in.Pick(6) : in.Int();
        }
        if (in.Pick(5) == 0 && filled.empty())
            filled = FillBag(host);
        DialogCell(host, kMenuId, gw::UiKind::CellClick, in.Pick(6) != 0 ? kBag : in.Int({-1, gw::ContainerId::Equipped}), cell);
        EmptyFilled(host, filled);
        switch (in.Pick(5)) {
        case 0: {
            auto record = th::CallbackRecord({{0, 18}, {4, 1}});
            Dialog(host, kMenuId, gw::UiKind::DialogAnswer, 0, record);
            break;
        }
        case 1: {
            auto record = th::CallbackRecord({});
            Dialog(host, kMenuId, gw::UiKind::MenuFlag, 0, record);
            break;
        }
        case 2: Lua(host, O::kLuaSetPickMode, {0}); break;
        default: Lua(host, O::kLuaConfirmPick); break;
        }
        break;
    }
    case 2: {
        // An embroidery tool armed from the bag (the scissors want a free cell), used on an equipment (an
        // embroidered one, a plain one, a worn one, not an equipment), the box answered.
        std::vector<int> filled;
        if (in.Pick(8) == 0)
            filled = FillBag(host);
        const int tool = in.OneOf(kTools);
        UseItem(host, places, kBag, tool);
        EmptyFilled(host, filled);
        host.hub.DeliverPosted();
        DialogCell(host, kMenuId, gw::UiKind::CursorQuery, kBag, 0);
        host.Raise(501, 505, 0, 0x00100010);
        int target = in.OneOf(kEquipment);
        if (in.Pick(4) == 0)
            target = in.Pick(kBagCellsUsed + 2);
        host.actors.busy = in.Pick(8) == 0;
        UseItemOn(host, places, tool, in.Pick(6) != 0 ? kBag : gw::ContainerId::Equipped, target);
        host.hub.DeliverPosted();
        host.actors.busy = in.Pick(8) == 0;
        const int number = !host.remind.formatted.empty() && in.Bool() ? host.remind.formatted.back().number
                           : !host.remind.messages.empty()             ? host.remind.messages.back()
                                                                       : 51009;
        host.Raise(3900, 2, in.Pick(6) != 0 ? number : in.OneOf({51005, 51006, 51009, 0}), in.Pick(4) != 0 ? 1 : 0);
        host.hub.DeliverPosted();
        host.actors.busy = false;
        switch (in.Pick(3)) {
        case 0: DialogCell(host, kMenuId, gw::UiKind::CellUse, kBag, target); break;
        case 1: host.Raise(3300, 19); break;
        default: break;
        }
        break;
    }
    case 3: {
        // The script checks the cost of the item the pointer holds (its grade and gems against the money),
        // and refreshes the bag when a worn item has its place.
        th::Item* item = host.items.HeldItemAt(kBag, in.OneOf(kEquipment));
        host.items.currentItem = in.Pick(6) != 0 ? item : nullptr;
        if (item) {
            item->useCost = in.Pick(4) != 0;
            item->equipPos = in.Int({0, 3, 7, 12, 18});
            unsigned char* equip = item->view->data + gw::kEquipDataOffset;
            gw::WriteField<int8_t>(equip, gw::Equip::Grade, static_cast<int8_t>(in.Int({0, 1, 2, 3, 4, 5, -1})));
            gw::WriteField<int32_t>(host.items.Template(item->view->typeId), gw::Tmpl::CostBase,
                                    in.Int({0, 100, 1000000, 0x7FFFFFFF}));
        }
        host.items.money = in.Int({0, 99, 1000, 1000000});
        Lua(host, O::kLuaCheckCost, {in.Pick(5) != 0 ? 1.0 : -1.0});
        host.items.currentItem = nullptr;
        break;
    }
    default: {
        // The script's questions and the host's notices: the worn level, a feature opened, an item that is
        // not bound yet, the menu questions, the split tool used by the player.
        Lua(host, O::kLuaGetWornLevel);
        Lua(host, O::kLuaOpenFeature, {static_cast<double>(in.Pick(9))});
        const int cell = in.OneOf(kEquipment);
        if (th::Item* item = host.items.HeldItemAt(kBag, cell))
            item->ready = in.Pick(3) == 0;
        m_menu->CheckItemFlag(0, kBag, cell);
        auto query = th::CallbackRecord({{0, in.Pick(3)}, {4, in.Pick(2)}});
        Dialog(host, kMenuId, gw::UiKind::MenuQuery, 0, query);
        notice = {0, in.Pick(4) != 0 ? host.actors.player.id : 7, 0, in.Pick(4) != 0 ? kSplitToolType : kSplitToolType + 1};
        host.Raise(2600, 1153, reinterpret_cast<GwParam>(notice.data()));
        break;
    }
    }
    host.hub.DeliverPosted();
}

} // namespace fz
