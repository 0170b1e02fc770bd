// CEquipAttrRepair: the attribute-repair service of a non-player character (service 83). The player puts one
// equipment from the bag into cell 0 of the dialog grid (its bag cell is marked while it lies there); the
// script's repair function sends the request straight to the network service as message 22, at most once
// every 3000 ms of the host's clock. The repair is the server's: on success the cell empties and the bag
// cell is unmarked.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, place, repair, reply.
#include <algorithm>
#include <iterator>

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"
#include "Ui.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipAttrRepair";
namespace names = gw::txt::EquipAttrRepair;
constexpr int kLookupLine = 107;
} // namespace

class CEquipAttrRepair final : public TModule<CEquipAttrRepair, IEquipAttrRepair> {
public:
    static const MessageMap<CEquipAttrRepair> kMessageMap;

    CEquipAttrRepair();
    ~CEquipAttrRepair();

    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnModuleReply(EventRecord* record);

    static int GW_CDECL CellDrop(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL CellClick(void* record, IUiControl* control);

    static int lua_Repair_SetOpen(lua_State* L);
    static int lua_Repair_Clear(lua_State* L);
    static int lua_Repair_Send(lua_State* L);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    int Place(int sourceControl, int bagIndex, bool fromDrop);
    void UnmarkBagCell();
    void MarkBagCell(int bagIndex);
    void ClearCell0(IItemContainer* grid);
    void SendRepair();

    uint8_t m_open = 0;
    int32_t m_bagIndex = -1;
    // The display copy cell 0 shows: made here, released as soon as the cell no longer shows it.
    gw::OwnedView m_copy;
};

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipAttrRepair> kEntries[] = {
    {2, 1, &CEquipAttrRepair::OnLoadUi},
    {2, 4, &CEquipAttrRepair::OnUnloadUi},
    {3100, 9, &CEquipAttrRepair::OnServiceOpen},
    {2700, 22, &CEquipAttrRepair::OnModuleReply},
    {0, 0, nullptr},
};
const MessageMap<CEquipAttrRepair> CEquipAttrRepair::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDrop, &CEquipAttrRepair::CellDrop, 0},
    {gw::UiKind::CellUse, &CEquipAttrRepair::CellUse, 0},
    {gw::UiKind::CellClick, &CEquipAttrRepair::CellClick, 0},
};

// Registered under the clear texts of stored scrambled names, in this order.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetOpen, &CEquipAttrRepair::lua_Repair_SetOpen},
    {names::kLuaClear, &CEquipAttrRepair::lua_Repair_Clear},
    {names::kLuaRepair, &CEquipAttrRepair::lua_Repair_Send},
};

namespace {

// The components and the throttle are the library's, one copy for the module: the Lua functions and
// callbacks reach them without the object, as the host's scripts call them.
struct RepairShared {
    IGameUI* ui;
    IPacketSender* packets;
    IItemLogic* items;
    IRemindSystem* remind;
    IClock* clock;
    IActorMgr* actors;
    uint32_t lastRequest; // host clock of the last repair request; 0 until the first one
};
RepairShared g_shared{};

constexpr int kServiceNumber = 83;
constexpr int kBagControl = 1;
constexpr int kWornControl = 3;
constexpr int kGridControl = 7;
constexpr int kFeatureControl = 2; // uses and clicks on it are swallowed while the dialog is open
constexpr int kDialogState = 2;    // the actor state of a player at the repair dialog
constexpr uint32_t kThrottleMs = 3000;
constexpr int kPayloadSize = 5;

namespace Msg {
constexpr int NotEquipment = 54159;
constexpr int FromWorn = 54160;
constexpr int TooSoon = 54162;
constexpr int EmptyCell = 54163;
constexpr int Repaired = 54164;
} // namespace Msg

} // namespace

// The factory builds the module in place: closed, nothing placed, and the module-wide state fresh (the
// host makes one repair module per library load, so a new module is a new load).
CEquipAttrRepair::CEquipAttrRepair() { g_shared = {}; }

// A copy the grid still shows leaves the cell before it is released.
CEquipAttrRepair::~CEquipAttrRepair()
{
    if (m_copy) {
        IItemContainer* grid = g_shared.items ? g_shared.items->GetContainer(gw::ContainerId::DialogGrid) : nullptr;
        if (grid && grid->GetView(0) == m_copy.Get())
            grid->ClearCell(0);
    }
    g_shared = {};
}

int CEquipAttrRepair::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, kLookupLine))
        return 0;
    g_shared.ui = gw::FindComponent<IGameUI>(Hub(), gw::Clear(kGameUi));
    g_shared.packets = gw::FindComponent<IPacketSender>(Hub(), gw::Clear(kPacketSender));
    g_shared.items = gw::FindComponent<IItemLogic>(Hub(), gw::Clear(kItemLogic));
    g_shared.remind = gw::FindComponent<IRemindSystem>(Hub(), gw::Clear(kRemind));
    g_shared.clock = gw::FindConverted<IClock>(Hub(), gw::Clear(kClock));
    g_shared.actors = gw::FindConverted<IActorMgr>(Hub(), gw::Clear(kActorMgr));
    const void* found[] = {g_shared.ui, g_shared.packets, g_shared.items,
                           g_shared.remind, g_shared.clock, g_shared.actors};
    if (std::any_of(std::begin(found), std::end(found), [](const void* p) { return !p; }))
        gw::LogLookupFailure(kernel, kSourcePath, kLookupLine);
    if (g_shared.ui) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(g_shared.ui, kCallbacks, id);
        gw::RegisterLuaFunctions(g_shared.ui, kLuaFunctions, id);
    }
    return 0;
}

int CEquipAttrRepair::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(g_shared.ui, GetModuleId());
    return 0;
}

// ======================================================================================================
// Opening the dialog
// ======================================================================================================

int CEquipAttrRepair::OnServiceOpen(EventRecord* record)
{
    if (record->Params[1] != kServiceNumber || !g_shared.ui)
        return 0;
    g_shared.ui->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipRepairDlg, names::kOpenFormat, 1);
    return 1;
}

// (open): non-zero opens and enters actor state 2 when the player's states allow it; zero closes and leaves it.
int CEquipAttrRepair::lua_Repair_SetOpen(lua_State* L)
{
    CEquipAttrRepair* self = m_pSingleton;
    if (!self || gw::lua::ArgCount(L) != 1)
        return 0;
    const bool open = gw::lua::Int(L, 1) != 0;
    self->m_open = open ? 1 : 0;
    IActor* player = g_shared.actors ? g_shared.actors->GetLocalPlayer() : nullptr;
    IActorStates* states = player ? player->GetStates() : nullptr;
    if (!states)
        return 0;
    if (!open)
        states->Leave(kDialogState);
    else if (states->CanEnter(kDialogState, 0, 0, 0, 0))
        states->Enter(kDialogState, 0, 0, 0, 0);
    return 0;
}

// ======================================================================================================
// Placing an equipment
// ======================================================================================================

int GW_CDECL CEquipAttrRepair::CellDrop(void* record, IUiControl*)
{
    CEquipAttrRepair* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    const int source = rec.Int(gw::UiRec::ControlId), target = rec.Int(gw::UiRec::DropTargetControl);
    if (source == kBagControl && target == kGridControl && rec.Int(gw::UiRec::DropTargetCell) == 0)
        return self->Place(source, rec.Int(gw::UiRec::Cell), true);
    // An equipped item is refused with a message but left to others.
    if (source == kWornControl && target == kGridControl && g_shared.remind)
        g_shared.remind->ShowMessage(Msg::FromWorn, 0);
    return 0;
}

int GW_CDECL CEquipAttrRepair::CellUse(void* record, IUiControl*)
{
    CEquipAttrRepair* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId);
    if (control == kBagControl)
        return self->Place(control, rec.Int(gw::UiRec::Cell), false);
    return control == kFeatureControl ? 1 : 0;
}

int GW_CDECL CEquipAttrRepair::CellClick(void* record, IUiControl*)
{
    CEquipAttrRepair* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    return rec.Int(gw::UiRec::ControlId) == kFeatureControl ? 1 : 0;
}

// The control ids are the container numbers. The copy takes cell 0 before the one it replaces is released.
int CEquipAttrRepair::Place(int sourceControl, int bagIndex, bool fromDrop)
{
    IItemSystem* system = g_shared.items ? g_shared.items->GetItemSystem() : nullptr;
    if (!system || !g_shared.remind)
        return 0;
    IItemContainer* source = system->GetContainer(sourceControl, 0);
    IItemContainer* grid = system->GetContainer(kGridControl, 0);
    IItemView* view = source ? source->GetView(bagIndex) : nullptr;
    if (!view || (fromDrop && !view->GetItem()))
        return 0;
    if (view->GetKind() != gw::ItemKind::Equipment) {
        g_shared.remind->ShowMessage(Msg::NotEquipment, 0);
        return 1;
    }
    if (!grid || source->GetId() != gw::ContainerId::Bag || grid->GetId() != gw::ContainerId::DialogGrid)
        return 1;
    IItemView* copy = g_shared.items->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return 1;
    grid->ClearCell(0);
    grid->PutItem(0, copy, 1);
    m_copy.Reset(copy);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(gw::ContainerId::Bag, bagIndex);
    UnmarkBagCell();
    MarkBagCell(bagIndex);
    return 1;
}

// A bag cell is marked only while it holds an equipment.
void CEquipAttrRepair::UnmarkBagCell()
{
    IItemContainer* bag = g_shared.items ? g_shared.items->GetContainer(gw::ContainerId::Bag) : nullptr;
    if (m_bagIndex == -1 || !bag)
        return;
    IItemView* view = bag->GetView(m_bagIndex);
    if (view && view->GetKind() == gw::ItemKind::Equipment) {
        bag->MarkCell(m_bagIndex, 0);
        m_bagIndex = -1;
    }
}

void CEquipAttrRepair::MarkBagCell(int bagIndex)
{
    IItemContainer* bag = g_shared.items ? g_shared.items->GetContainer(gw::ContainerId::Bag) : nullptr;
    IItemView* view = bag ? bag->GetView(bagIndex) : nullptr;
    if (view && view->GetKind() == gw::ItemKind::Equipment) {
        bag->MarkCell(bagIndex, view->GetProperty(gw::ItemProperty::Count));
        m_bagIndex = bagIndex;
    }
}

void CEquipAttrRepair::ClearCell0(IItemContainer* grid)
{
    if (grid)
        grid->ClearCell(0);
    m_copy.Reset();
}

// (any): takes the placed equipment out of the dialog.
int CEquipAttrRepair::lua_Repair_Clear(lua_State* L)
{
    CEquipAttrRepair* self = m_pSingleton;
    if (!self || gw::lua::ArgCount(L) != 1 || !self->m_open || !g_shared.items)
        return 0;
    if (self->m_bagIndex == -1 && !self->m_copy)
        return 0;
    self->UnmarkBagCell();
    self->ClearCell0(g_shared.items->GetContainer(gw::ContainerId::DialogGrid));
    return 0;
}

// ======================================================================================================
// The repair request and the reply
// ======================================================================================================

int CEquipAttrRepair::lua_Repair_Send(lua_State*)
{
    if (CEquipAttrRepair* self = m_pSingleton)
        self->SendRepair();
    return 0;
}

// A request that does not leave (no link, no network) still starts the 3000 ms: the time is stored first.
void CEquipAttrRepair::SendRepair()
{
    if (!g_shared.clock || !g_shared.items || !g_shared.remind)
        return;
    IItemContainer* grid = g_shared.items->GetContainer(gw::ContainerId::DialogGrid);
    if (!grid)
        return;
    IItemView* view = grid->GetView(0);
    if (!view) {
        g_shared.remind->ShowMessage(Msg::EmptyCell, 0);
        return;
    }
    if (g_shared.clock->GetMilliseconds() - g_shared.lastRequest < kThrottleMs) {
        g_shared.remind->ShowMessage(Msg::TooSoon, 0);
        return;
    }
    g_shared.lastRequest = g_shared.clock->GetMilliseconds();
    IItemLink* link = gw::CopyLink(view);
    if (!link)
        return;
    const gw::ItemLocationKey key = gw::MakeLocationKey(gw::ContainerId::Bag, static_cast<uint8_t>(link->GetSourcePos()),
                                                    static_cast<uint8_t>(view->GetProperty(gw::ItemProperty::Count)));
    const uint8_t payload[kPayloadSize] = {gw::Op::Repair, key.container, key.reserved, key.position, key.count};
    gw::SendThroughPacketSender(g_shared.packets, gw::Message::Module, payload, kPayloadSize);
}

int CEquipAttrRepair::OnModuleReply(EventRecord* record)
{
    IItemSystem* system = g_shared.items ? g_shared.items->GetItemSystem() : nullptr;
    if (!g_shared.remind || !system)
        return 0;
    return gw::HandleModuleReply(
        record, {gw::Op::Repair}, g_shared.remind,
        [&](const gw::ModuleReplyView&) {
            g_shared.remind->ShowMessage(Msg::Repaired, 0);
            ClearCell0(system->GetContainer(gw::ContainerId::DialogGrid, 0));
            UnmarkBagCell();
        },
        [](const gw::ModuleReplyView&) {});
}

extern "C" GW_EXPORT IEquipAttrRepair* GW_CDECL CreateEquipAttrRepair(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipAttrRepair>(kernel, manager, name);
}
