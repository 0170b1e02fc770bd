// CHpMpContainer: the HP/MP reserve container. A bag item with four reserves (character HP and MP, pet HP
// and MP) is equipped into the one-cell reserve slot; while it is equipped the server restores the character
// and the pet from it and reports each restore, and the module shows a floating number, an effect on the
// actor and an animation on its panel. The reserves are refilled at a non-player character (through the safe
// lock) or automatically for gold when the server's switch is on and a reserve falls under one per cent.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua function and the
// components looked up. The behaviour follows in the order a player meets it: equip, refill, restores, the
// per-frame update and the automatic refill, the panel, the tooltip and the scripts' function.
//
// The module's state is process-wide (one set for the library, like the panel it drives); the one module
// instance starts it afresh and gives back what it made when it goes away. The state is plain data: the
// library's unload destroys it after the client may have torn its own objects down, so its destruction must
// call nothing.
#include <cmath>
#include <type_traits>

#include "ActorEffect.h"
#include "Animation.h"
#include "Catalogue.h"
#include "HpMpReserve.h"
#include "Message15Reader.h"
#include "Modules.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"
#include "Ui.h"

namespace {

constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\HpMpContainer";
constexpr int kLookupLine = 191;
namespace names = gw::txt::HpMpContainer;
namespace hostnames = gw::txt::Host;
using gw::ReserveBlock;
using gw::UiRecord;
namespace UiRec = gw::UiRec;

constexpr int kPanelControl = 1810; // row 0 HP bar, row 1 MP bar, rows 3 and 4 the restore animations
constexpr int kSlotControl = 109;
constexpr int kPanelRows = 5;
constexpr int kUpdateEvent = gw::ScriptEvent::UpdateHpMpContainerInfo; // 604

// System messages.
namespace Msg {
constexpr int Unequipped = 55394;
constexpr int GoldRefill = 55395;
constexpr int NpcRefill = 55396;
constexpr int NothingToTakeOff = 55397;
constexpr int NothingToRefill = 55398;
} // namespace Msg

// Messages 31 and 121 begin with the same six bytes: 100, the talking character's id, 121.
namespace Wire {
constexpr uint8_t Header = 100;
constexpr uint8_t HeaderMessage = 121;
constexpr uint8_t Unequip = 3;
constexpr uint8_t NpcRefill = 4;
constexpr uint8_t Equip = 2;
constexpr uint8_t GoldRefill = 1;
constexpr int NpcRefillCheckId = 6;
} // namespace Wire

constexpr uint32_t kRefillInterval = 4000; // ms between automatic refill checks
constexpr uint32_t kRefillGate = 3000;     // a check asked with more left than this waits for the countdown
constexpr int kBarHeight = 63;
constexpr int kBarBottom = 70;
constexpr int kMpBarShift = 53;

// Blocks in the order the refill cost adds them.
constexpr int kCostOrder[gw::Reserve::BlockCount] = {1, 0, 2, 3};
// Refill divisors by currency (0 at a non-player character, 1 gold) and block.
constexpr float kDivisors[2][gw::Reserve::BlockCount] = {{100.0f, 100.0f, 200.0f, 200.0f},
                                                         {30000.0f, 30000.0f, 60000.0f, 60000.0f}};

// The process-wide state; host objects are borrowed, the images and the panel effect owned. What is owned
// is given back by the module (unloading the interface, its destructor), never by the library's unload.
struct ReserveState {
    IGameUI* ui = nullptr;
    IPacketSender* sender = nullptr;
    IItemLogic* items = nullptr;
    IRemindSystem* remind = nullptr;
    IActorMgr* actors = nullptr;
    IRenderer* renderer = nullptr;
    IEffectMgr* effects = nullptr;
    ILuaHelper* luaHelper = nullptr;
    IModule* further = nullptr; // looked up, not used
    IInfoSystem* info = nullptr;
    IItemSystem* itemSystem = nullptr;
    INPCSystem* npcs = nullptr;
    IEntityMgr* entities = nullptr;
    IResourceMgr* resources = nullptr;
    ISafeLock* safeLock = nullptr;
    IImage* hpImage = nullptr;
    IImage* mpImage = nullptr;
    IEffect* panelEffect = nullptr;
    int32_t panelHandle = 0;
    uint32_t period = 0;
    uint32_t timers[gw::Reserve::BlockCount] = {0, 0, 0, 0}; // A, B, C, D
    bool autoRefill = false;
    uint32_t countdown = kRefillInterval;
    int32_t cell = -1;
};
static_assert(std::is_trivially_destructible_v<ReserveState>, "unload destroys it without the host");
ReserveState g_state;
// The display copy the module made for the reserve slot, given back when the slot stops showing it or the
// module goes away. A plain pointer for the same reason: a new module instance takes it over.
IItemView* g_slotView = nullptr;

// Keeps view as the slot's copy and gives back the one kept before (the same view stays kept).
void KeepSlotView(IItemView* view)
{
    IItemView* old = g_slotView;
    g_slotView = view;
    if (old && old != view)
        old->Release();
}

// x87 keeps intermediates wider than float: each step of the cost is stored as a single-precision value.
inline float Single(float value)
{
    volatile float stored = value;
    return stored;
}

// A coordinate computed in floating point, truncated toward zero and kept within int.
inline int TruncToInt(double value)
{
    if (!(value > -2147483648.0))
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(value);
}

inline uint32_t CountDown(uint32_t left, uint32_t elapsed) { return left > elapsed ? left - elapsed : 0; }

void RaiseUpdate()
{
    if (g_state.ui)
        g_state.ui->RaiseScriptEvent(kUpdateEvent, "");
}

IItemContainer* ReserveSlot()
{
    return g_state.itemSystem ? g_state.itemSystem->GetContainer(gw::ContainerId::ReserveSlot, 0) : nullptr;
}

// The equipped container's bag view, through the item system's bag.
IItemView* ContainerView()
{
    if (g_state.cell == -1 || !g_state.itemSystem)
        return nullptr;
    IItemContainer* bag = g_state.itemSystem->GetContainer(gw::ContainerId::Bag, 0);
    return bag ? bag->GetView(g_state.cell) : nullptr;
}

const unsigned char* ContainerData()
{
    IItemView* view = ContainerView();
    return view ? view->GetItemData() : nullptr;
}

} // namespace

class CHpMpContainer final : public TModule<CHpMpContainer, IHpMpContainer> {
public:
    static const MessageMap<CHpMpContainer> kMessageMap;

    CHpMpContainer();
    ~CHpMpContainer();

    // ---- IHpMpContainer ----
    bool GW_THISCALL SetContainer(int bagCell, bool quiet) override;
    bool GW_THISCALL HasContainer() override { return g_state.cell != -1; }
    void GW_THISCALL RequestEquip(int bagCell) override;
    void GW_THISCALL RequestNpcRefill() override;
    int GW_THISCALL RefillCost(uint8_t currency) override;
    int GW_THISCALL GetReserve(int kind) override;
    int GW_THISCALL GetContainerIndex() override { return g_state.cell; }
    // ---- IUpdateAble ----
    int GW_THISCALL Update(uint32_t elapsedMs) override;

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnReserveReply(EventRecord* record);
    int OnSwitchMessage(EventRecord* record);
    int OnReserveRestore(EventRecord* record);

    // ---- user-interface callbacks and the Lua function ----
    static int GW_CDECL DrawPanel(void* record, IUiControl* control);
    static int GW_CDECL AnswerCellQuery(void* record, IUiControl* control);
    static int GW_CDECL BuildTooltip(void* record, IUiControl* control);
    static int lua_UpdateHpMpContainerInfo(lua_State* L);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    bool UnequipLocally();
    void FillReserves();
    void RunRefillCheck();
    void ReleaseOwned();
};

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CHpMpContainer> kEntries[] = {
    {2, 1, &CHpMpContainer::OnLoadUi},
    {2, 4, &CHpMpContainer::OnUnloadUi},
    {gw::Event::ServerMessageType, gw::ReserveReply::Sub, &CHpMpContainer::OnReserveReply},
    {gw::Event::ServerMessageType, gw::Message15::Sub, &CHpMpContainer::OnSwitchMessage},
    {3300, 27, &CHpMpContainer::OnReserveRestore},
    {0, 0, nullptr},
};
const MessageMap<CHpMpContainer> CHpMpContainer::kMessageMap = {nullptr, kEntries};

// Registered in this order at every LoadUi, then the Lua function "lua_UpdateHpMpContainerInfo".
static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDraw, &CHpMpContainer::DrawPanel, kPanelControl},
    {gw::UiKind::CellQuery, &CHpMpContainer::AnswerCellQuery, kSlotControl},
    {gw::UiKind::CellQuery, &CHpMpContainer::AnswerCellQuery, kPanelControl},
    {gw::UiKind::CellTooltip, &CHpMpContainer::BuildTooltip, kPanelControl},
};

// Looked up at LoadUi, in this order: the user interface, the item service, the actor manager (converted),
// the renderer, "EffectMgr" (converted), the script-table service, a further service (not used), the
// message service, the packet sender, "NPCSystem", "InfoSystem"; then the item service's item system;
// then "ActorSystem.EntityMgr" (converted), the data-table service and "SafeLock". Any of the fifteen
// missing: one log line 191.
int CHpMpContainer::OnLoadUi(EventRecord*)
{
    using namespace hostnames;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, kLookupLine))
        return 0;
    ReserveState& s = g_state;
    s.ui = gw::FindComponent<IGameUI>(Hub(), gw::Clear(kGameUi));
    s.items = gw::FindComponent<IItemLogic>(Hub(), gw::Clear(kItemLogic));
    s.actors = gw::FindConverted<IActorMgr>(Hub(), gw::Clear(kActorMgr));
    s.renderer = gw::FindComponent<IRenderer>(Hub(), gw::Clear(kRenderer));
    s.effects = gw::FindConverted<IEffectMgr>(Hub(), kEffectMgrPlain);
    s.luaHelper = gw::FindComponent<ILuaHelper>(Hub(), gw::Clear(kLuaHelper));
    s.further = gw::FindComponent<IModule>(Hub(), gw::Clear(names::kFurtherService));
    s.remind = gw::FindComponent<IRemindSystem>(Hub(), gw::Clear(kRemind));
    s.sender = gw::FindComponent<IPacketSender>(Hub(), gw::Clear(kPacketSender));
    s.npcs = gw::FindComponent<INPCSystem>(Hub(), kNpcSystemPlain);
    s.info = gw::FindComponent<IInfoSystem>(Hub(), kInfoPlain);
    s.itemSystem = s.items ? s.items->GetItemSystem() : nullptr;
    s.entities = gw::FindConverted<IEntityMgr>(Hub(), kEntityMgrPlain);
    s.resources = gw::FindComponent<IResourceMgr>(Hub(), gw::Clear(kResourceMgr));
    s.safeLock = gw::FindComponent<ISafeLock>(Hub(), kSafeLockPlain);
    const void* found[] = {s.ui,     s.items, s.actors, s.renderer,   s.effects,  s.luaHelper, s.further, s.remind,
                           s.sender, s.npcs,  s.info,   s.itemSystem, s.entities, s.resources, s.safeLock};
    for (const void* component : found)
        if (!component) {
            gw::LogLookupFailure(kernel, kSourcePath, kLookupLine);
            break;
        }

    // A second LoadUi without an UnloadUi replaces what the first one made.
    ReleaseOwned();
    if (s.effects) {
        s.panelEffect = s.effects->CreateEffect(names::kPanelEffect, 0, 1, 0.0f, 0, 100);
        if (s.panelEffect)
            s.panelHandle = s.effects->PlayEffect(s.panelEffect, 0, 0, 0);
    }
    if (s.ui) {
        gw::RegisterCallbacks(s.ui, kCallbacks, GetModuleId());
        gw::RegisterLua(s.ui, names::kLuaUpdateInfo, &CHpMpContainer::lua_UpdateHpMpContainerInfo, GetModuleId());
    }
    if (s.renderer) {
        s.hpImage = CreateIImageByPath(s.renderer, names::kHpImage, 0, 0, 0);
        s.mpImage = CreateIImageByPath(s.renderer, names::kMpImage, 0, 0, 0);
    }
    return 0;
}

int CHpMpContainer::OnUnloadUi(EventRecord*)
{
    ReleaseOwned();
    gw::UnloadGameUi(g_state.ui, GetModuleId());
    return 0;
}

void CHpMpContainer::ReleaseOwned()
{
    ReserveState& s = g_state;
    if (s.panelEffect)
        s.panelEffect->Release();
    s.panelEffect = nullptr;
    s.panelHandle = 0;
    for (IImage** image : {&s.hpImage, &s.mpImage}) {
        if (*image)
            (*image)->Release();
        *image = nullptr;
    }
}

CHpMpContainer::CHpMpContainer() { g_state = ReserveState{}; }

// The slot's view and the images go with the module; the slot is left empty rather than showing a view
// nobody owns.
CHpMpContainer::~CHpMpContainer()
{
    if (g_slotView) {
        IItemContainer* slot = ReserveSlot();
        if (slot && slot->GetView(0) == g_slotView)
            slot->ClearCell(0);
        KeepSlotView(nullptr);
    }
    ReleaseOwned();
    g_state = ReserveState{};
}

// ======================================================================================================
// Equipping the container
// ======================================================================================================

// -1 takes the container off. Refused (false): no item system or reserve slot, a missing or locked bag
// item, a container without its row in table 108. An item that is no reserve container: true, nothing done.
bool GW_THISCALL CHpMpContainer::SetContainer(int bagCell, bool quiet)
{
    ReserveState& s = g_state;
    IItemContainer* slot = ReserveSlot();
    if (!slot)
        return false;
    if (bagCell == -1) {
        UnequipLocally();
        return true;
    }
    // The slot still showing a container (equipped from another cell) is taken off first, so its bag item is
    // unmarked and its view released; an empty slot resets the state as well.
    if (slot->GetView(0) || slot->GetFreeCount() != 0)
        UnequipLocally();
    if (bagCell < 0 || !s.items)
        return false;
    IItemView* bagView = s.items->GetViewAt(gw::ContainerId::Bag, bagCell);
    if (!bagView)
        return false;
    if (bagView->GetProperty(gw::ItemProperty::LockedCount) > 0 ||
        bagView->GetProperty(gw::ItemProperty::ReserveEquipBlock) > 0)
        return false;
    const int typeId = bagView->GetTypeId();
    if (!gw::isReserveContainer(bagView->GetTemplate()))
        return true;
    IItemView* copy = s.items->CreateItemView(gw::ItemKind::DisplayCopy, typeId);
    if (!copy)
        return true;

    slot->PutItem(0, copy, 1);
    KeepSlotView(copy);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(gw::ContainerId::Bag, bagCell);
    bagView->SetProperty(gw::ItemProperty::LockedCount, 1);

    IDataTable* table = s.resources ? s.resources->GetTable(gw::ReserveRow::Table) : nullptr;
    const unsigned char* row = table ? table->FindRow(typeId, 4) : nullptr;
    if (!row) {
        // Refused after the copy went in: take it out again so no container shows that is not equipped.
        slot->ClearCell(0);
        KeepSlotView(nullptr);
        bagView->SetProperty(gw::ItemProperty::LockedCount, 0);
        return false;
    }
    const int64_t period = int64_t(gw::ReadField<uint8_t>(row, gw::ReserveRow::Seconds)) * 1000 - 300;

    s.autoRefill = false;
    s.cell = bagCell;
    s.period = period > 0 ? static_cast<uint32_t>(period) : 0;
    for (uint32_t& timer : s.timers)
        timer = quiet ? 0 : s.period;
    if (s.sender)
        s.sender->Refresh(0);
    RaiseUpdate();
    return true;
}

// Answers true when done, false when stopped (a missing host object, or a source item without its view).
bool CHpMpContainer::UnequipLocally()
{
    ReserveState& s = g_state;
    if (!s.items || !s.itemSystem || !s.ui)
        return false;
    if (IItemContainer* slot = ReserveSlot()) {
        if (IItemView* shown = slot->GetView(0)) {
            IItemLink* link = DisplayLink(shown);
            if (IItem* source = link ? link->GetSourceItem() : nullptr) {
                IItemView* sourceView = source->GetView();
                if (!sourceView)
                    return false;
                sourceView->SetProperty(gw::ItemProperty::LockedCount, 0);
            }
            slot->ClearCell(0);
            if (shown == g_slotView)
                KeepSlotView(nullptr); // the copy this module made goes with the cell it showed in
        }
    }
    s.autoRefill = false;
    s.period = 0;
    s.cell = -1;
    for (uint32_t& timer : s.timers)
        timer = 0;
    RaiseUpdate();
    return true;
}

// Messages 31 and 121 to the server. -1 asks to take the container off; a cell asks to equip it.
void GW_THISCALL CHpMpContainer::RequestEquip(int bagCell)
{
    ReserveState& s = g_state;
    if (!s.sender || !s.npcs)
        return;
    uint8_t payload[7] = {Wire::Header, 0, 0, 0, 0, Wire::HeaderMessage, 0};
    const uint32_t npcId = s.npcs->GetTalkingNpcId();
    std::memcpy(payload + 1, &npcId, 4);
    if (bagCell == -1) {
        if (HasContainer()) {
            payload[6] = Wire::Unequip;
            gw::SendThroughPacketSender(s.sender, gw::Message::HpMpSwitch, payload, 7);
        } else if (s.remind) {
            s.remind->ShowMessage(Msg::NothingToTakeOff, 0);
        }
        return;
    }
    // The request names the cell in one byte: a cell above 255 would name another cell.
    if (bagCell >= 0 && bagCell <= 255 && !HasContainer()) {
        payload[0] = Wire::Equip;
        payload[1] = static_cast<uint8_t>(bagCell);
        gw::SendThroughPacketSender(s.sender, gw::Message::HpMp, payload, 6);
    }
}

void GW_THISCALL CHpMpContainer::RequestNpcRefill()
{
    ReserveState& s = g_state;
    if (!HasContainer()) {
        if (s.remind)
            s.remind->ShowMessage(Msg::NothingToRefill, 0);
        return;
    }
    if (!s.sender || !s.npcs || !s.safeLock)
        return;
    uint8_t payload[7] = {Wire::Header, 0, 0, 0, 0, Wire::HeaderMessage, Wire::NpcRefill};
    const uint32_t npcId = s.npcs->GetTalkingNpcId();
    std::memcpy(payload + 1, &npcId, 4);
    gw::SendThroughSafeLock(s.safeLock, s.sender, Wire::NpcRefillCheckId, gw::Message::HpMpSwitch, payload, 7, -1);
}

// ======================================================================================================
// Reserves and refills
// ======================================================================================================

// The sum of (total - current) / divisor over character MP, character HP, pet HP and pet MP, in single
// precision, rounded up. Currencies other than 0 and 1 have no divisors: 0.
int GW_THISCALL CHpMpContainer::RefillCost(uint8_t currency)
{
    const unsigned char* data = ContainerData();
    if (!data || currency > 1)
        return 0;
    float sum = 0.0f;
    for (int block : kCostOrder) {
        const ReserveBlock b = gw::reserveBlock(data, block);
        const float missing = static_cast<float>(int64_t(b.total) - int64_t(b.current));
        sum = Single(sum + Single(missing / kDivisors[currency][block]));
    }
    return static_cast<int32_t>(std::ceil(sum));
}

int GW_THISCALL CHpMpContainer::GetReserve(int kind)
{
    if (!gw::IsReserveKind(kind))
        return 0;
    return gw::reserveBlock(ContainerData(), kind - gw::Reserve::FirstKind).current;
}

// Every reserve becomes full: the host's record is copied, changed and handed back to the view.
void CHpMpContainer::FillReserves()
{
    IItemView* view = ContainerView();
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    if (!data)
        return;
    unsigned char filled[gw::kItemDataSize];
    std::memcpy(filled, data, sizeof(filled));
    for (int block = 0; block < gw::Reserve::BlockCount; ++block)
        gw::setReserveCurrent(filled, block, gw::reserveBlock(filled, block).total);
    view->SetItemData(filled, gw::kItemDataSize);
}

// Server message 121: the answer to the refills, the equip and the unequip.
int CHpMpContainer::OnReserveReply(EventRecord* record)
{
    using namespace gw::ReserveReply;
    ReserveState& s = g_state;
    const auto* payload = reinterpret_cast<const unsigned char*>(record->Params[1]);
    if (!payload)
        return 0;
    const int16_t result = gw::ReadField<int16_t>(payload, Result);
    if (result != 0) {
        if (s.remind)
            s.remind->ShowMessage(result, 0);
        return 1;
    }
    const int8_t operation = gw::ReadField<int8_t>(payload, Operation);
    if (operation == GoldRefillDone || operation == NpcRefillDone) {
        // The cost shown is what the refill paid for: it is computed before the reserves are filled.
        const bool gold = operation == GoldRefillDone;
        const int cost = RefillCost(gold ? 1 : 0);
        if (cost != 0) {
            if (s.info)
                s.info->ShowTextEx(2, gold ? gw::Clear(names::kGoldRefillText) : gw::Clear(names::kNpcRefillText),
                                   cost);
            if (s.remind)
                s.remind->ShowFormattedMessage(0, gold ? Msg::GoldRefill : Msg::NpcRefill, "%d", cost);
        }
        if (!ContainerData())
            return 0;
        FillReserves();
        RaiseUpdate();
        return 1;
    }
    if (operation == Equipped) {
        SetContainer(gw::ReadField<uint8_t>(payload, Cell), true);
        RunRefillCheck();
        if (s.sender)
            s.sender->Refresh(0);
        return 1;
    }
    if (operation == Unequipped) {
        if (s.remind)
            s.remind->ShowMessage(Msg::Unequipped, 0);
        SetContainer(-1, false);
    }
    return 1;
}

// Server message 15, kind 55: the server's automatic-refill switch. Other kinds are not this module's.
int CHpMpContainer::OnSwitchMessage(EventRecord* record)
{
    gw::Message15::HpMpSwitchRecord r{};
    if (!gw::ReadHpMpSwitch(reinterpret_cast<const unsigned char*>(record->Params[1]), r) || !HasContainer())
        return 0;
    if ((r.flag != 1 && r.flag != 2) || r.zero != 0)
        return 0;
    if (r.autoRefill == 0 || r.autoRefill == 1) {
        g_state.autoRefill = r.autoRefill == 1;
        RaiseUpdate();
    }
    return 1;
}

// ======================================================================================================
// Restores: the server took points from a reserve for the character or the pet
// ======================================================================================================

namespace {

struct RestoreKind {
    int numberKind; // 13 HP, 14 MP
    bool pet;
    const char* effectFile;
    int extraEvent; // 604 with this number, or -1
};
constexpr RestoreKind kRestoreKinds[gw::Reserve::BlockCount] = {
    {13, false, names::kHpEffect, 0},
    {14, false, names::kMpEffect, 1},
    {13, true, names::kHpEffect, -1},
    {14, true, names::kHpEffect, -1},
};

const char* RestoreText(int block)
{
    switch (block) {
    case 0: return gw::Clear(names::kRestoreHpText);
    case 1: return gw::Clear(names::kRestoreMpText);
    case 2: return gw::Clear(names::kRestorePetHpText);
    default: return gw::Clear(names::kRestorePetMpText);
    }
}

// Where a floating number rises: the actor's screen position lifted by its model's height; {0, 0} without
// the actor or its model.
void NumberPosition(IActor* actor, int out[2])
{
    out[0] = out[1] = 0;
    IActorModel* model = actor ? actor->GetModel() : nullptr;
    if (!model)
        return;
    int screen[2] = {0, 0};
    actor->GetScreenPos(screen);
    int extent[4] = {0, 0, 0, 0};
    model->GetExtent(extent, 1);
    out[0] = screen[0];
    out[1] = gw::ClampToInt(int64_t(screen[1]) - extent[3]);
}

} // namespace

int CHpMpContainer::OnReserveRestore(EventRecord* record)
{
    ReserveState& s = g_state;
    const auto* place = reinterpret_cast<const unsigned char*>(record->Params[0]);
    const auto* tmpl = reinterpret_cast<const unsigned char*>(record->Params[1]);
    if (!place || !tmpl)
        return 0;
    if (!s.items)
        return 1;
    const int8_t container = gw::ReadField<int8_t>(place, gw::ItemPlace::Container);
    const int8_t cell = gw::ReadField<int8_t>(place, gw::ItemPlace::Cell);
    IItemView* view = s.items->GetViewAt(container, cell);
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    if (!data)
        return 1;
    const int32_t change = static_cast<int32_t>(record->Params[3]);
    if (change >= 0 || !HasContainer() || !gw::isReserveContainer(tmpl) || container != gw::ContainerId::Bag ||
        cell != s.cell)
        return 0;

    const int64_t amount = -int64_t(change);
    IActor* player = s.actors ? s.actors->GetLocalPlayer() : nullptr;
    IActor* pet = s.actors ? s.actors->GetLocalPet() : nullptr;
    int playerAt[2], petAt[2];
    NumberPosition(player, playerAt);
    NumberPosition(pet, petAt);

    // A kind outside 101..104 names no block: the record holds only four.
    const int kind = static_cast<int>(record->Params[2]);
    if (gw::IsReserveKind(kind)) {
        const int block = kind - gw::Reserve::FirstKind;
        if (amount <= gw::reserveBlock(data, block).largest) {
            const RestoreKind& k = kRestoreKinds[block];
            IActor* actor = k.pet ? pet : player;
            const int shown = static_cast<int>(amount); // at most 65535 here
            if (s.remind)
                s.remind->ShowFloatingNumber(k.numberKind, 0, shown, k.pet ? petAt : playerAt, actor, 0);
            if (s.info)
                s.info->ShowTextEx(2, RestoreText(block), shown);
            gw::PlayActorEffect(s.effects, s.entities, actor, k.effectFile, 3);
            s.timers[block] = s.period;
            if (k.extraEvent >= 0 && s.ui)
                s.ui->RaiseScriptEvent(kUpdateEvent, "%d", k.extraEvent);
        }
    }
    RaiseUpdate();
    RunRefillCheck();
    return 0;
}

// ======================================================================================================
// The per-frame update and the automatic refill
// ======================================================================================================

// The host reads the answer: 0 on every path.
int GW_THISCALL CHpMpContainer::Update(uint32_t elapsedMs)
{
    ReserveState& s = g_state;
    if (!HasContainer())
        return 0;
    for (uint32_t& timer : s.timers)
        timer = CountDown(timer, elapsedMs);
    if (!s.autoRefill)
        return 0;
    if (s.countdown > elapsedMs)
        s.countdown -= elapsedMs;
    else
        RunRefillCheck();
    return 0;
}

// A reserve under one per cent of its total asks the server for a gold refill when the gold covers it.
void CHpMpContainer::RunRefillCheck()
{
    ReserveState& s = g_state;
    if (!s.autoRefill || s.countdown >= kRefillGate)
        return;
    const unsigned char* data = ContainerData();
    if (!data)
        return;
    bool low = false;
    for (int block = 0; block < gw::Reserve::BlockCount && !low; ++block) {
        const ReserveBlock b = gw::reserveBlock(data, block);
        low = double(b.current) < double(b.total) * double(0.01f);
    }
    if (low && s.items) {
        const uint32_t cost = static_cast<uint32_t>(RefillCost(1));
        if (cost <= static_cast<uint32_t>(s.items->GetGold()) && HasContainer() && s.autoRefill) {
            const uint8_t payload[1] = {Wire::GoldRefill};
            gw::SendThroughPacketSender(s.sender, gw::Message::HpMp, payload, 1);
        }
    }
    s.countdown = kRefillInterval;
}

// ======================================================================================================
// The panel: bars, restore animations, cell queries and the tooltip
// ======================================================================================================

namespace {

// The bar's visible height: the ratio clamped to 0..1 before truncation; a total of 0 is an empty bar.
int BarHeight(const ReserveBlock& b)
{
    if (b.total == 0)
        return 0;
    double ratio = double(b.current) / double(b.total);
    if (!(ratio > 0.0))
        ratio = 0.0;
    if (ratio > 1.0)
        ratio = 1.0;
    return static_cast<int>(ratio * kBarHeight);
}

void DrawBar(IImage* image, const ReserveBlock& b, int x, int y)
{
    const int h = BarHeight(b);
    g_state.renderer->BeginClip(x, gw::Offset(y, kBarBottom - h), image->GetWidth(), h);
    image->DrawFrame(x, y, 0);
    g_state.renderer->EndClip();
}

} // namespace

int GW_CDECL CHpMpContainer::DrawPanel(void* record, IUiControl*)
{
    ReserveState& s = g_state;
    UiRecord rec(record);
    const unsigned char* data = ContainerData();
    if (!rec.Valid() || !data || !s.renderer || !s.hpImage || !s.mpImage)
        return 0;
    const int x = rec.Int(UiRec::DrawX), y = rec.Int(UiRec::DrawY), w = rec.Int(UiRec::DrawWidth);
    const int row = rec.Int(UiRec::DrawCell);
    constexpr double kRadius = 40.0;
    if (row == 0) {
        DrawBar(s.hpImage, gw::reserveBlock(data, 0), x, y);
    } else if (row == 1) {
        DrawBar(s.mpImage, gw::reserveBlock(data, 1), gw::Offset(x, -kMpBarShift), y);
    } else if (row == 3 && s.timers[0] != 0 && s.period != 0 && s.effects) {
        // The character's HP restore: the effect runs along an arc as timer A runs out (0.54 pi + 0.68 pi).
        const double angle = 1.6964600801467897 + 2.1362830638885497 * double(s.timers[0]) / double(s.period);
        s.effects->DrawEffect(s.panelHandle, TruncToInt(double(x) + w + kRadius * std::cos(angle)),
                              TruncToInt(double(y) + 46 - kRadius * std::sin(angle)));
    } else if (row == 4 && s.timers[1] != 0 && s.period != 0 && s.effects) {
        // The character's MP restore, on the mirrored arc (0.46 pi - 0.68 pi).
        const double angle = 1.4451326608657837 - 2.1362830638885497 * double(s.timers[1]) / double(s.period);
        s.effects->DrawEffect(s.panelHandle, TruncToInt(double(x) + 5 + kRadius * std::cos(angle)),
                              TruncToInt(double(y) + 47 - kRadius * std::sin(angle)));
    }
    return 0;
}

int GW_CDECL CHpMpContainer::AnswerCellQuery(void* record, IUiControl*)
{
    UiRecord rec(record);
    if (!rec.Valid())
        return 0;
    const int row = rec.Int(UiRec::Cell);
    if (row < 0 || row >= kPanelRows)
        return 0;
    rec.SetByte(UiRec::QueryAnswer18, 0);
    rec.AnswerCellQuery(false, false);
    return 1;
}

int GW_CDECL CHpMpContainer::BuildTooltip(void* record, IUiControl*)
{
    UiRecord rec(record);
    if (!rec.Valid())
        return 0;
    const int row = rec.Int(UiRec::Cell);
    if (row < 0 || row >= kPanelRows)
        return 0;
    char text[4095];
    IItemView* view = ContainerView();
    if (!view) {
        gw::FormatText(text, sizeof(text), "%s\n\n%s", names::kEmptyTitle, names::kEmptyBody);
    } else {
        const unsigned char* data = view->GetItemData();
        if (!data)
            return 0;
        const ReserveBlock hp = gw::reserveBlock(data, 0), mp = gw::reserveBlock(data, 1);
        char hpLine[128], mpLine[128];
        gw::FormatText(hpLine, sizeof(hpLine), names::kHpLine, hp.current, hp.total);
        gw::FormatText(mpLine, sizeof(mpLine), names::kMpLine, mp.current, mp.total);
        gw::FormatText(text, sizeof(text), "%s\n%s\n      %s", hpLine, mpLine, names::kOpenPanelLine);
    }
    rec.WriteTooltip(text);
    rec.SetByte(UiRec::TooltipText + UiRec::TooltipArea - 1, 0);
    return 1;
}

// No argument: a table of the fourteen values (nothing without a container or its record). One argument:
// asks the server to switch automatic refill; the state follows only the server's message 15.
int CHpMpContainer::lua_UpdateHpMpContainerInfo(lua_State* L)
{
    ReserveState& s = g_state;
    CHpMpContainer* self = m_pSingleton;
    if (!self || !self->HasContainer())
        return 0;
    const int args = gw::lua::ArgCount(L);
    if (args == 0) {
        const unsigned char* data = ContainerData();
        if (!data)
            return 0;
        const ReserveBlock b0 = gw::reserveBlock(data, 0), b1 = gw::reserveBlock(data, 1),
                           b2 = gw::reserveBlock(data, 2), b3 = gw::reserveBlock(data, 3);
        return gw::lua::PushIntTable(L, s.luaHelper,
                                     {{names::kKeyActHpTotal, b0.total},
                                      {names::kKeyActHpCur, b0.current},
                                      {names::kKeyActHpRecov, b0.largest},
                                      {names::kKeyActMpTotal, b1.total},
                                      {names::kKeyActMpCur, b1.current},
                                      {names::kKeyActMpRecov, b1.largest},
                                      {names::kKeyPetHpTotal, b2.total},
                                      {names::kKeyPetHpCur, b2.current},
                                      {names::kKeyPetHpRecov, b2.largest},
                                      {names::kKeyPetMpTotal, b3.total},
                                      {names::kKeyPetMpCur, b3.current},
                                      {names::kKeyPetMpRecov, b3.largest},
                                      {names::kKeyGoldNeed, self->RefillCost(1)},
                                      {names::kKeyAutoRecover, s.autoRefill ? 1 : 0}});
    }
    if (args == 1) {
        const bool on = gw::lua::Number(L, 1) != 0.0;
        if (on != s.autoRefill && s.sender)
            s.sender->SendSwitch(0, on ? 1 : 0, on ? 6 : 1);
    }
    return 0;
}

extern "C" GW_EXPORT IHpMpContainer* GW_CDECL CreateHpMpContainer(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CHpMpContainer>(kernel, manager, name);
}
