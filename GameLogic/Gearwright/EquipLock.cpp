// CEquipLock: locking an equipment with a lock item. Using the lock item from the bag arms the lock mode
// with the shared pick cursor; using it on a lockable equipment in the bag keeps the target and raises the
// script event that shows the lock dialog. The dialog's script sends the item operation of message 8 through
// the safe lock (check id 13), with the script's number as its parameter; no reply is handled.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// arm, point, choose the equipment, send or reset.
#include "EquipLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Catalogue.h"
#include "ModuleSupport.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipLock";
constexpr int kLookupLine = 151;
namespace names = gw::txt::EquipLock;

constexpr int kLockUseClass = 58;
constexpr int kLockUseCode = 125;
constexpr int kGridControl = 7;

namespace Msg {
constexpr int NotEquipment = 51600;
constexpr int Equipped = 51601;
} // namespace Msg

// {int32 container; int32 index} that p1 or p3 of an item-use event points to.
CEquipLock::Place PlaceAt(GwParam pointer)
{
    CEquipLock::Place place;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pointer);
    place.container = gw::ReadField<int32_t>(bytes, 0);
    place.index = gw::ReadField<int32_t>(bytes, 4);
    return place;
}

// The low 16 bits of the integer part of a script's number, exact for every finite value (the remainder of
// a double by 65536 is exact); NaN and the infinities give 0.
uint16_t Low16OfIntegerPart(double number)
{
    if (!std::isfinite(number))
        return 0;
    double r = std::fmod(std::trunc(number), 65536.0);
    if (r < 0)
        r += 65536.0;
    return static_cast<uint16_t>(static_cast<int32_t>(r));
}
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipLock> kEntries[] = {
    {2, 1, &CEquipLock::OnLoadUi},
    {2, 4, &CEquipLock::OnUnloadUi},
    {501, 505, &CEquipLock::OnPositionUpdate},
    {3300, 12, &CEquipLock::OnInventoryChanged},
    {3300, 17, &CEquipLock::OnItemUsed},
    {3300, 18, &CEquipLock::OnItemUsedOnItem},
    {3300, 19, &CEquipLock::OnItemUseCancelled},
    {0, 0, nullptr},
};
const MessageMap<CEquipLock> CEquipLock::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellQuery, &gw::IgnoreUiEvent, kGridControl},
    {gw::UiKind::CellTooltip, &gw::IgnoreUiEvent, 0},
    {gw::UiKind::CursorQuery, &CEquipLock::CursorQuery, 0},
    {gw::UiKind::PointerAt, &CEquipLock::PointerAt, 0},
    {gw::UiKind::CellHover, &CEquipLock::CellHover, 0},
};

// Both are registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSend, &CEquipLock::lua_Lock_Send},
    {names::kLuaReset, &CEquipLock::lua_Lock_Reset},
};
static_assert(std::size(kCallbacks) == 5 && std::size(kLuaFunctions) == 2);

// The lookups of the components, in the host's order; a missing one (the tip service aside) is logged once.
int CEquipLock::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, kLookupLine))
        return 0;
    // gw::PickDialogHosts: user interface, packets, item logic, tips, actors, messages, data tables; then the
    // safe lock.
    const bool found = FindPickDialogHosts(kernel);
    m_pSafeLock = gw::FindComponent<ISafeLock>(Hub(), gw::Clear(kSafeLock));
    if (!found || !m_pSafeLock)
        gw::LogLookupFailure(kernel, kSourcePath, kLookupLine);

    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    return 0;
}

int CEquipLock::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

// ======================================================================================================
// Arming the lock mode and pointing
// ======================================================================================================

// The view of the used item, from its container (null without the item services or the cell).
IItemView* CEquipLock::UsedView(const Place& place)
{
    IItemSystem* system = m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr;
    IItemContainer* container = system ? system->GetContainer(place.container, 0) : nullptr;
    return container ? container->GetView(place.index) : nullptr;
}

// p0 the used item's view, p1 its {container, index}, p2 its UseClass, p3 its UseCode.
int CEquipLock::OnItemUsed(EventRecord* record)
{
    if (!record->Params[0] || !record->Params[1])
        return 0;
    // Using any item while the lock mode is on ends it.
    if (m_lockMode) {
        m_lockMode = 0;
        return 0;
    }
    if (IsOpen())
        return 0;
    const Place used = PlaceAt(record->Params[1]);
    IItemView* view = UsedView(used);
    // A stack whose every unit is locked is not taken.
    if (!view || view->GetProperty(gw::ItemProperty::LockedCount) == view->GetProperty(gw::ItemProperty::Count))
        return 0;
    if (view->GetKind() != gw::ItemKind::Ordinary || record->Params[2] != kLockUseClass ||
        record->Params[3] != kLockUseCode)
        return 0;
    m_lockItem = used;
    m_lockMode = 1;
    if (m_pGameUI)
        m_pGameUI->SetCursor(gw::PickCursorName());
    return 1;
}

int CEquipLock::OnPositionUpdate(EventRecord* record)
{
    return gw::KeepPickCursor(record, m_lockMode != 0, m_firstPointer, m_pGameUI);
}

int GW_CDECL CEquipLock::CursorQuery(void* record, IUiControl*)
{
    CEquipLock* self = m_pSingleton;
    return self ? gw::AnswerPickCursorQuery(record, self->m_lockMode != 0, self->m_pGameUI) : 0;
}

int GW_CDECL CEquipLock::PointerAt(void* record, IUiControl*)
{
    CEquipLock* self = m_pSingleton;
    return self ? gw::PickPointerAt(record, self->m_lockMode != 0, self->m_pGameUI, self->m_pItemLogic) : 0;
}

int GW_CDECL CEquipLock::CellHover(void* record, IUiControl*)
{
    CEquipLock* self = m_pSingleton;
    return self ? gw::PickCellHover(record, self->m_lockMode != 0, self->m_pGameUI, self->m_pItemLogic) : 0;
}

int CEquipLock::OnItemUseCancelled(EventRecord*) { return gw::OnItemUseCancelled(m_lockMode); }

// The lock dialog reads nothing from the bag.
int CEquipLock::OnInventoryChanged(EventRecord*) { return 0; }

// ======================================================================================================
// Choosing the equipment
// ======================================================================================================

// p0 the used item's view, p2 the target's view, p3 the target's {container, index}. Refusals keep the mode.
int CEquipLock::OnItemUsedOnItem(EventRecord* record)
{
    auto* used = reinterpret_cast<IItemView*>(record->Params[0]);
    auto* target = reinterpret_cast<IItemView*>(record->Params[2]);
    if (!record->Params[3] || !used || !target || used->GetKind() != gw::ItemKind::Ordinary || !m_lockMode)
        return 0;
    if (m_pGameUI)
        m_pGameUI->UpdatePointer();
    const Place place = PlaceAt(record->Params[3]);
    if (place.container == gw::ContainerId::Bag) {
        if (target->GetKind() != gw::ItemKind::Equipment) {
            if (m_pRemind)
                m_pRemind->ShowMessage(Msg::NotEquipment, 0);
            return 1;
        }
        IItem* item = HeldItem(target);
        if (!item || !item->IsLockable())
            return 1;
        m_target = {gw::ContainerId::Bag, place.index};
        m_lockMode = 0;
        ShowLockDialog();
        return 1;
    }
    if (place.container == gw::ContainerId::Equipped && m_pRemind)
        m_pRemind->ShowMessage(Msg::Equipped, 0);
    return 1;
}

void CEquipLock::ShowLockDialog()
{
    if (m_pGameUI) {
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowEquipLockDlg, gw::Clear(gw::txt::EquipRefine::kCountFormat),
                                    1);
        m_dialogShown = 1;
    }
    m_lockMode = 0;
}

// ======================================================================================================
// Sending and resetting
// ======================================================================================================

// The record goes out even without a chosen target (its -1 positions become 0xFF bytes): the server decides.
void CEquipLock::SendLock(uint16_t number)
{
    gw::ItemOpRecord op{};
    op.sourceContainer = m_lockItem.container;
    op.sourcePosition = static_cast<uint8_t>(m_lockItem.index);
    op.sourceDetail = 0xFF;
    op.writeParameter = true;
    op.parameter = number;
    op.targetContainer = m_target.container;
    op.targetDetail = 0xFF;
    op.targetPosition = static_cast<uint8_t>(m_target.index);
    uint8_t bytes[gw::kItemOpRecordSize];
    gw::WriteItemOpRecord(bytes, op);
    // Without the safe lock, the network service or its send buffer nothing is sent.
    gw::SendThroughSafeLock(m_pSafeLock, m_pPacketSender, gw::CheckId::Lock, gw::Message::ItemOp, bytes,
                            gw::kItemOpRecordSize, -1);
}

void CEquipLock::Reset()
{
    m_lockMode = 0;
    m_lockItem = {};
    m_target = {};
    m_dialogShown = 0;
}

// (number) -> nothing; without the number nothing is sent.
int CEquipLock::lua_Lock_Send(lua_State* L)
{
    CEquipLock* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    self->SendLock(Low16OfIntegerPart(gw::lua::Number(L, 1)));
    self->Reset();
    return 0;
}

int CEquipLock::lua_Lock_Reset(lua_State*)
{
    if (CEquipLock* self = m_pSingleton)
        self->Reset();
    return 0;
}

extern "C" GW_EXPORT IEquipLock* GW_CDECL CreateEquipLock(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipLock>(kernel, manager, name);
}
