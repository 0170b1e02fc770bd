// CEquipBeset: gem inlay. Using a gem from the bag arms the pick mode with the shared pick cursor; using the
// armed gem on an equipment in the bag runs the inlay checks (item checks, expiry, kind, the equipment's own
// answer, a gem of the same family already inlaid, the slot types the gem fits), asks box 24 first for an
// equipment that cannot be repaired, and then shows display copies of the equipment (cell 0) and the gem
// (cell 1) in the dialog grid and opens the dialog. The dialog's script sends the inlay request (service 11,
// operation 4), optionally with an inlay charm; the reply clears the gem cell.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, arm the pick, point, use the gem on an equipment, place, refresh, send, reply, the script's
// functions and the dialog's cells.
#include "EquipBeset.h"

#include <algorithm>
#include <cstring>

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "EquipCardCompose.h"
#include "GemLevelRow.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipBeset";
constexpr int kLookupLine = 146;
namespace names = gw::txt::EquipBeset;

constexpr int kGridControl = 7;
constexpr int kInlayState = 5;
constexpr int kUnrepairableBox = 24;
constexpr int kTooltipCopyBytes = 1280;
constexpr int kEmptyTipBytes = 128;

namespace Msg {
constexpr int Done = 20035;
constexpr int ItemRefused = 20158;
constexpr int NotEquipmentComposing = 20155;
constexpr int NotEquipment = 20031;
constexpr int DoesNotFit = 20128;
constexpr int CannotTakeGem = 20129;
constexpr int CannotTakeGemFlagged = 20147;
constexpr int Equipped = 20148;
constexpr int OwnText = 53000;
} // namespace Msg

// The texts the module shows itself (code page 936).
constexpr char kExpiredText[] = "物品已经过期，不能进行宝石镶嵌";
constexpr char kUnrepairableText[] = "此装备为不可修理装备，要进行精炼请确认。";
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipBeset> kEntries[] = {
    {2, 1, &CEquipBeset::OnLoadUi},
    {2, 4, &CEquipBeset::OnUnloadUi},
    {2700, 22, &CEquipBeset::OnModuleReply},
    {501, 505, &CEquipBeset::OnPositionUpdate},
    {3300, 12, &CEquipBeset::OnInventoryChanged},
    {3300, 17, &CEquipBeset::OnItemUsed},
    {3300, 18, &CEquipBeset::OnItemUsedOnItem},
    {3300, 19, &CEquipBeset::OnItemUseCancelled},
    {0, 0, nullptr},
};
const MessageMap<CEquipBeset> CEquipBeset::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellQuery, &CEquipBeset::CellQuery, kGridControl},
    {gw::UiKind::CellDraw, &CEquipBeset::CellDraw, kGridControl},
    {gw::UiKind::CellTooltip, &CEquipBeset::CellTooltip, 0},
    {gw::UiKind::CursorQuery, &CEquipBeset::CursorQuery, 0},
    {gw::UiKind::PointerAt, &CEquipBeset::PointerAt, 0},
    {gw::UiKind::CellHover, &CEquipBeset::CellHover, 0},
    {gw::UiKind::DialogAnswer, &CEquipBeset::DialogAnswer, 0},
};

// The first five are registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetOpen, &CEquipBeset::lua_Beset_SetOpen},
    {names::kLuaClearCell, &CEquipBeset::lua_Beset_ClearCell},
    {names::kLuaSend, &CEquipBeset::lua_Beset_Send},
    {names::kLuaGetCost, &CEquipBeset::lua_Beset_GetCost},
    {names::kLuaCancelPick, &CEquipBeset::lua_Beset_CancelPick},
    {names::kLuaGetCardLevel, &CEquipBeset::BesetGetCardLevel},
};
static_assert(std::size(kCallbacks) == 7 && std::size(kLuaFunctions) == 6);

// The lookups in the host's order; a missing one (the tip service aside) is logged once.
int CEquipBeset::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, kLookupLine))
        return 0;
    // gw::PickDialogHosts: user interface, packets, item logic, tips, actors, messages, data tables.
    if (!FindPickDialogHosts(kernel))
        gw::LogLookupFailure(kernel, kSourcePath, kLookupLine);

    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    return 0;
}

int CEquipBeset::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

// ======================================================================================================
// Records, numbers and texts of the dialog
// ======================================================================================================

namespace {

// ---- template fields only this module reads ----
namespace InlayTmpl {
constexpr int NameText = 0x0C;
constexpr int NameTextBytes = 0x20; // up to InfoText
constexpr int InfoText = 0x2C;
constexpr int InfoTextBytes = 0x05; // up to EquipSlotType
constexpr int EquipSlotType = 0x31;
constexpr int GemAttributes = 0x250;
constexpr int GemAttributeCount = 3;
constexpr int GemFitSlots = 0x25C;
constexpr int GemFitSlotCount = 19;
constexpr int InlayFlag = 0x304;
} // namespace InlayTmpl
static_assert(InlayTmpl::GemAttributes + 4 * InlayTmpl::GemAttributeCount == InlayTmpl::GemFitSlots);
static_assert(InlayTmpl::NameText + InlayTmpl::NameTextBytes == InlayTmpl::InfoText);
static_assert(InlayTmpl::InfoText + InlayTmpl::InfoTextBytes == InlayTmpl::EquipSlotType);

constexpr int kSlotTypes = 19; // 0..18

int8_t equipSlotType(const unsigned char* t) { return gw::ReadField<int8_t>(t, InlayTmpl::EquipSlotType); }
uint8_t inlayFlag(const unsigned char* t) { return gw::ReadField<uint8_t>(t, InlayTmpl::InlayFlag); }
int8_t gemFitSlot(const unsigned char* t, int i) { return gw::ReadField<int8_t>(t, InlayTmpl::GemFitSlots + i); }

struct TemplateGemAttr {
    int8_t attributeId;
    int8_t type; // 2 = percent
    uint16_t value;
};
TemplateGemAttr templateGemAttr(const unsigned char* t, int i)
{
    const int at = InlayTmpl::GemAttributes + 4 * i;
    return {gw::ReadField<int8_t>(t, at), gw::ReadField<int8_t>(t, at + 1), gw::ReadField<uint16_t>(t, at + 2)};
}

// A text field of the template, read no further than its own bytes (the host may fill them to the end).
struct FieldText {
    const char* text;
    size_t length;
};
FieldText templateText(const unsigned char* t, int offset, int bytes)
{
    if (!t)
        return {"", 0};
    const char* text = reinterpret_cast<const char*>(t + offset);
    const void* end = std::memchr(text, '\0', static_cast<size_t>(bytes));
    return {text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : static_cast<size_t>(bytes)};
}

// The charm's level argument of IItemLogic::FindItem: the band of the gem level.
int CharmBand(int gemLevel)
{
    if (gemLevel >= 1 && gemLevel <= 3)
        return 1;
    if (gemLevel >= 4 && gemLevel <= 6)
        return 2;
    if (gemLevel >= 7 && gemLevel <= 9)
        return 3;
    return 0;
}

// The equipment record's gems: a missing record has none; at most the three entries it holds are read.
int GemsOf(const unsigned char* equip) { return equip ? gw::gemCount(equip) : 0; }

bool HasGemOfType(const unsigned char* equip, int typeId)
{
    for (int i = 0; i < GemsOf(equip); ++i)
        if (gw::gemEntry(equip, i).gemTypeId == typeId)
            return true;
    return false;
}

// {int32 container; int32 index} that p1 or p3 of an item-use event points to.
struct EventPlace {
    int container;
    int index;
};
EventPlace PlaceAt(GwParam pointer)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(pointer);
    return {gw::ReadField<int32_t>(bytes, 0), gw::ReadField<int32_t>(bytes, 4)};
}

// Appends text to a fixed buffer, always terminated inside it.
class TextBuffer {
public:
    TextBuffer(char* out, int size) : m_out(out), m_size(size) { m_out[0] = '\0'; }
    void Add(const char* text, size_t length)
    {
        if (!text)
            return;
        const size_t room = static_cast<size_t>(m_size - 1 - m_used);
        const size_t n = std::min(length, room);
        std::memcpy(m_out + m_used, text, n);
        m_used += static_cast<int>(n);
        m_out[m_used] = '\0';
    }
    void Add(const char* text) { Add(text, text ? std::strlen(text) : 0); }
    void Add(FieldText field) { Add(field.text, field.length); }

private:
    char* m_out;
    int m_size;
    int m_used = 0;
};

// Copies at most size - 1 bytes of the text into the tooltip area and terminates it there.
bool WriteBoundedTooltip(gw::UiRecord& rec, const char* text, int size)
{
    if (!text)
        return false;
    char copy[kTooltipCopyBytes];
    TextBuffer buffer(copy, std::min(size, kTooltipCopyBytes));
    buffer.Add(text);
    return rec.WriteTooltip(copy);
}

} // namespace

// ======================================================================================================
// Host objects and the grid
// ======================================================================================================

IItemContainer* CEquipBeset::Grid()
{
    return m_pItemLogic ? m_pItemLogic->GetContainer(gw::ContainerId::DialogGrid) : nullptr;
}

IItemView* CEquipBeset::ViewAt(const Place& place)
{
    return m_pItemLogic && !place.Empty() ? m_pItemLogic->GetViewAt(place.container, place.index) : nullptr;
}

IItemView* CEquipBeset::CellView(int cell)
{
    IItemSystem* system = Items();
    return system ? system->GetView(gw::ContainerId::DialogGrid, 0, cell) : nullptr;
}

// The item object of a dialog cell: the link behind a display copy (null for any other view).
IItemLink* CEquipBeset::CellLink(int cell)
{
    IItemView* view = CellView(cell);
    return gw::CopyLink(view);
}

// The bag item that cell 0's copy shows.
IItem* CEquipBeset::Cell0Source()
{
    IItemLink* link = CellLink(0);
    return link ? link->GetSourceItem() : nullptr;
}

IActorStates* CEquipBeset::PlayerStates()
{
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    return player ? player->GetStates() : nullptr;
}

// A missing gem-compose module counts as closed.
bool CEquipBeset::ComposeOpen()
{
    CEquipCardCompose* compose = CSingleton<CEquipCardCompose>::m_pSingleton;
    return compose && compose->IsOpen();
}

void CEquipBeset::Message(int number)
{
    if (m_pRemind)
        m_pRemind->ShowMessage(number, 0);
}

void CEquipBeset::Tip(const char* text)
{
    if (m_pInfo)
        m_pInfo->ShowText(text);
}

// A view this module made goes into a cell; the one it made for that cell before is let go.
void CEquipBeset::PutOwned(IItemContainer* grid, int cell, IItemView* view)
{
    grid->PutItem(cell, view, 1);
    m_views.Reset(cell, view);
}

void CEquipBeset::ClearOwnedCell(IItemContainer* grid, int cell)
{
    if (grid)
        grid->ClearCell(cell);
    m_views.Reset(cell);
}

void CEquipBeset::ClearGrid(IItemContainer* grid)
{
    if (grid)
        grid->ClearAll();
    m_views.ResetAll();
}

// ======================================================================================================
// Opening
// ======================================================================================================

// Open neither sets the open flag nor raises an event: the dialog opens when the items are placed or when
// the script calls Beset_SetOpen.
void GW_THISCALL CEquipBeset::Open()
{
    if (auto* busy = gw::FindComponent<IStoneSplit>(Hub(), gw::Clear(names::kBusyModule)); busy && busy->IsOpen()) {
        Tip(gw::Clear(names::kOpenBusyTip));
        return;
    }
    if (IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr) {
        IActorStates* states = player->GetStates();
        if (!states || !states->CanEnter(kInlayState, 0, 0, 0, 0)) {
            Tip(gw::Clear(names::kStateRefusedTip));
            return;
        }
        states->Enter(kInlayState, 0, 0, 0, 0);
    }
    ClearGrid(Grid());
    m_gemRef = {};
}

// ======================================================================================================
// Arming the pick and pointing
// ======================================================================================================

// p0 the used item's view, p1 its {container, index}.
int CEquipBeset::OnItemUsed(EventRecord* record)
{
    if (!record->Params[0] || !record->Params[1])
        return 0;
    // Using any item while picking ends the pick.
    if (m_gemPickMode) {
        m_gemPickMode = 0;
        return 0;
    }
    if (IsOpen() || ComposeOpen())
        return 0;
    const EventPlace used = PlaceAt(record->Params[1]);
    IItemSystem* system = Items();
    IItemContainer* container = system ? system->GetContainer(used.container, 0) : nullptr;
    IItemView* view = container ? container->GetView(used.index) : nullptr;
    // A stack whose every unit is locked is not taken.
    if (!view || view->GetProperty(gw::ItemProperty::LockedCount) == view->GetProperty(gw::ItemProperty::Count))
        return 0;
    if (used.container != gw::ContainerId::Bag || view->GetKind() != gw::ItemKind::Gem)
        return 0;
    m_gemPickMode = 1;
    m_gemRef = {gw::ContainerId::Bag, used.index};
    if (m_pGameUI)
        m_pGameUI->SetCursor(gw::PickCursorName());
    return 1;
}

int CEquipBeset::OnPositionUpdate(EventRecord* record)
{
    return gw::KeepPickCursor(record, m_gemPickMode != 0, m_firstPointer, m_pGameUI);
}

int GW_CDECL CEquipBeset::CursorQuery(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    return self ? gw::AnswerPickCursorQuery(record, self->m_gemPickMode != 0, self->m_pGameUI) : 0;
}

int GW_CDECL CEquipBeset::PointerAt(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    return self ? gw::PickPointerAt(record, self->m_gemPickMode != 0, self->m_pGameUI, self->m_pItemLogic) : 0;
}

int GW_CDECL CEquipBeset::CellHover(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    return self ? gw::PickCellHover(record, self->m_gemPickMode != 0, self->m_pGameUI, self->m_pItemLogic) : 0;
}

// The cursor is left to the host.
int CEquipBeset::OnItemUseCancelled(EventRecord*) { return gw::OnItemUseCancelled(m_gemPickMode); }

// ======================================================================================================
// Using the picked gem on an item
// ======================================================================================================

// p0 the gem's view, p2 the target's view, p3 the target's {container, index}. Every refusal leaves the
// pick armed; only placing the items ends it.
int CEquipBeset::OnItemUsedOnItem(EventRecord* record)
{
    auto* gem = reinterpret_cast<IItemView*>(record->Params[0]);
    auto* target = reinterpret_cast<IItemView*>(record->Params[2]);
    if (!record->Params[3] || !target || !gem || gem->GetKind() != gw::ItemKind::Gem || !m_gemPickMode)
        return 0;
    if (m_pGameUI)
        m_pGameUI->UpdatePointer();
    const EventPlace place = PlaceAt(record->Params[3]);
    if (place.container == gw::ContainerId::Bag)
        return CheckAndPlace({place.container, place.index}, target, gem);
    if (place.container == gw::ContainerId::Equipped)
        Message(Msg::Equipped);
    return 1;
}

// The checks on a target in the bag, in order; each answers 1.
int CEquipBeset::CheckAndPlace(const Place& targetPlace, IItemView* target, IItemView* gem)
{
    if (!m_pItemLogic)
        return 1;
    // Both are asked, whatever the first answers.
    const bool targetRefused = m_pItemLogic->CheckItem(target) == 1;
    const bool gemRefused = m_pItemLogic->CheckItem(gem) == 1;
    if (targetRefused || gemRefused) {
        Message(Msg::ItemRefused);
        return 1;
    }
    if (m_pItemLogic->IsExpired(target, 0) || m_pItemLogic->IsExpired(gem, 0)) {
        if (m_pRemind)
            m_pRemind->ShowFormattedMessage(0, Msg::OwnText, kExpiredText);
        return 1;
    }
    if (target->GetKind() != gw::ItemKind::Equipment) {
        Message(ComposeOpen() ? Msg::NotEquipmentComposing : Msg::NotEquipment);
        return 1;
    }
    IItemView* gemView = ViewAt(m_gemRef);
    IItemContainer* grid = Grid();
    IItem* targetItem = HeldItem(target);
    const bool canInlay = targetItem && targetItem->CanInlay();
    if (!canInlay) {
        const unsigned char* tmpl = target->GetTemplate();
        Message(tmpl && inlayFlag(tmpl) == 0 ? Msg::CannotTakeGem : Msg::CannotTakeGemFlagged);
        return 1;
    }
    // The family and fit tests show their own tip or message; a missing grid or gem view shows nothing.
    if (!grid || !gemView || SameGemFamilyInlaid(target, gemView) || !GemFitsEquipment(target, gemView))
        return 1;
    const unsigned char* tmpl = target->GetTemplate();
    if (!tmpl)
        return 1;
    if (gw::repairable(tmpl) == 0) {
        if (m_pGameUI)
            m_pGameUI->ShowMessageBox(kUnrepairableText, "Message", 4, 0, kUnrepairableBox, 0, 0, 0, "Check Message");
        m_pendingTarget = targetPlace;
        return 1;
    }
    PlaceInlayItems(targetPlace);
    return 1;
}

// A gem of the same family (type id / 100) already sits in the equipment: the family tip.
bool CEquipBeset::SameGemFamilyInlaid(IItemView* target, IItemView* gem)
{
    IItem* item = HeldItem(target);
    const unsigned char* equip = item ? item->GetEquipData() : nullptr;
    const unsigned char* gemTmpl = gem->GetTemplate();
    if (!equip || !gemTmpl)
        return false;
    const int family = gw::templateTypeId(gemTmpl) / 100;
    for (int i = 0; i < GemsOf(equip); ++i) {
        if (gw::gemEntry(equip, i).gemTypeId / 100 == family) {
            Tip(gw::Clear(names::kFamilyTip));
            return true;
        }
    }
    return false;
}

// The equipment's slot type is one of the gem's 19 fit slots (all are compared).
bool CEquipBeset::GemFitsEquipment(IItemView* target, IItemView* gem)
{
    const unsigned char* targetTmpl = target->GetTemplate();
    const unsigned char* gemTmpl = gem->GetTemplate();
    if (!targetTmpl || !gemTmpl)
        return false;
    const int slot = equipSlotType(targetTmpl);
    bool fits = false;
    if (slot >= 0 && slot < kSlotTypes)
        for (int i = 0; i < InlayTmpl::GemFitSlotCount; ++i)
            fits = fits || gemFitSlot(gemTmpl, i) == slot;
    if (!fits)
        Message(Msg::DoesNotFit);
    return fits;
}

// Box 24 places the waiting equipment on any answer.
int GW_CDECL CEquipBeset::DialogAnswer(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || rec.Int(gw::UiRec::AnswerBoxId) != kUnrepairableBox)
        return 0;
    const Place pending = self->m_pendingTarget;
    self->m_pendingTarget = {};
    self->PlaceInlayItems(pending);
    return 0;
}

// Places copies of the equipment and the picked gem. Nothing changes unless the grid, both items and both
// copies exist and the places still hold an equipment and a gem: the bag may have changed while box 24
// was open.
void CEquipBeset::PlaceInlayItems(const Place& target)
{
    if (target.Empty() || m_gemRef.Empty() || !m_pItemLogic)
        return;
    IItemContainer* grid = Grid();
    IItemView* targetView = ViewAt(target);
    IItemView* gemView = ViewAt(m_gemRef);
    if (!grid || !targetView || !gemView || targetView->GetKind() != gw::ItemKind::Equipment ||
        gemView->GetKind() != gw::ItemKind::Gem)
        return;
    gw::OwnedView targetCopy, gemCopy;
    targetCopy.Reset(m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, targetView->GetTypeId()));
    gemCopy.Reset(m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, gemView->GetTypeId()));
    if (!targetCopy || !gemCopy)
        return; // the copy that was made is released with its slot
    m_gemPickMode = 0;
    ShowInlayDialog();
    IItemView* equipment = targetCopy.Take();
    PutOwned(grid, 0, equipment);
    if (IItemLink* link = DisplayLink(equipment))
        link->SetSource(target.container, target.index);
    IItemView* gem = gemCopy.Take();
    PutOwned(grid, 1, gem);
    if (IItemLink* link = DisplayLink(gem))
        link->SetSource(m_gemRef.container, m_gemRef.index);
    RefreshInlayDialog();
}

void CEquipBeset::ShowInlayDialog()
{
    if (m_pGameUI) {
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipBesetDlg,
                                    gw::Clear(gw::txt::EquipRefine::kCountFormat), 1);
        m_open = 1;
    }
    m_gemPickMode = 0;
}

// ======================================================================================================
// The dialog's state for the script
// ======================================================================================================

// Event 65: can inlay, charm available, bind warning.
void CEquipBeset::RefreshInlayDialog()
{
    IItemContainer* grid = Grid();
    IItemLink* link = CellLink(0);
    IItemView* copy = link ? link->GetView() : nullptr;
    IItem* source = copy && copy->GetKind() == gw::ItemKind::DisplayCopy ? link->GetSourceItem() : nullptr;
    const unsigned char* equip = source ? source->GetEquipData() : nullptr;
    if (!m_pGameUI || !grid || !equip)
        return;
    IItemView* cell0 = CellView(0);
    IItemView* cell1 = CellView(1);
    const bool same = cell1 && HasGemOfType(equip, cell1->GetTypeId());
    const bool canInlay = cell0 && cell1 && cell1->GetTypeId() != -1 && !same;
    bool bindWarning = false;
    if (cell0 && cell1) {
        IItemView* sourceView = source->GetView();
        IItemLink* gemLink = CellLink(1);
        const unsigned char* equipRecord = sourceView ? sourceView->GetItemData() : nullptr;
        const unsigned char* gemRecord = gemLink ? gemLink->GetItemData() : cell1->GetItemData();
        bindWarning = gw::bound(equipRecord) == 0 && gw::bound(gemRecord) != 0;
    }
    Charm charm;
    const bool charmFound = FindInlayCharm(charm);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipBeset, gw::Clear(names::kUpdateFormat), canInlay ? 1 : 0,
                                charmFound ? 1 : 0, bindWarning ? 1 : 0);
}

// The gem level of the bag gem behind cell 1; -1 when any step is missing.
int CEquipBeset::InlayGemLevel()
{
    IItemLink* link = CellLink(1);
    IItem* source = link ? link->GetSourceItem() : nullptr;
    IItemView* view = source ? source->GetView() : nullptr;
    const unsigned char* tmpl = view && view->GetKind() == gw::ItemKind::Gem ? view->GetTemplate() : nullptr;
    return tmpl ? gw::gemLevel(tmpl) : -1;
}

// A charm of the gem's band in the bag, plain first, then bound. An answer outside the bag is none.
bool CEquipBeset::FindInlayCharm(Charm& charm)
{
    charm = {};
    const int level = InlayGemLevel();
    if (level == -1)
        return false;
    charm.container = gw::ContainerId::Bag;
    if (m_pItemLogic) {
        const int band = CharmBand(level);
        charm.index = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::InlayCharm, 0, band);
        if (charm.index == -1)
            charm.index = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::InlayCharm, 1, band);
    }
    if (charm.index < 0 || charm.index >= gw::kBagCells)
        charm.index = -1;
    return charm.index != -1;
}

int CEquipBeset::OnInventoryChanged(EventRecord*)
{
    if (IsOpen())
        RefreshInlayDialog();
    return 0;
}

// ======================================================================================================
// Sending and the reply
// ======================================================================================================

// The first free hole of the equipment behind a view: a hole no gem entry names, or whose first entry is
// empty; -1 when every hole is taken or the equipment has none.
int CEquipBeset::FindFreeHole(IItemView* equipment)
{
    IItem* item = HeldItem(equipment);
    const unsigned char* equip = item ? item->GetEquipData() : nullptr;
    if (!equip || gw::holeCount(equip) <= 0)
        return -1;
    const int gems = GemsOf(equip);
    if (gems == 0)
        return 0;
    for (int hole = 0; hole < gw::holeCount(equip); ++hole) {
        int first = -1;
        for (int i = 0; i < gems && first == -1; ++i)
            if (gw::gemEntry(equip, i).holeIndex == hole)
                first = i;
        if (first == -1 || gw::gemEntry(equip, first).gemTypeId == 0)
            return hole;
    }
    return -1;
}

// The request names the two cells' bag items by the positions of their copied records; without a record a
// cell cannot be named and nothing is sent.
void CEquipBeset::SendInlayRequest(bool useCharm, uint8_t extra)
{
    if (m_gemRef.Empty()) {
        Tip(gw::Clear(names::kNoGemTip));
        return;
    }
    IItemLink* equipment = CellLink(0);
    IItemLink* gem = CellLink(1);
    const unsigned char* equipRecord = equipment ? equipment->GetItemData() : nullptr;
    const unsigned char* gemRecord = gem ? gem->GetItemData() : nullptr;
    if (!equipRecord || !gemRecord)
        return;

    uint8_t hole = 0;
    auto* copyObject = static_cast<IItemLink*>(equipment->GetItemObject());
    if (IItem* source = copyObject ? copyObject->GetSourceItem() : nullptr) {
        IItemView* view = source->GetView();
        const int free = view ? FindFreeHole(view) : -1;
        hole = free == -1 ? 0xFF : static_cast<uint8_t>(free);
    }
    gw::RequestBuilder request(gw::Op::Inlay);
    request.Key(gw::MakeLocationKey(gw::ContainerId::Bag, gw::itemPosition(equipRecord), 1))
        .Key(gw::MakeLocationKey(gw::ContainerId::Bag, gw::itemPosition(gemRecord), 1));
    Charm charm;
    if (useCharm && FindInlayCharm(charm))
        request.Key(gw::MakeLocationKey(m_pItemLogic->GetContainerCode(charm.container),
                                        static_cast<uint8_t>(charm.index), 1));
    request.At(13).Byte(hole).Byte(useCharm ? 0 : extra);
    gw::SendServerRequest(this, gw::Service::Inlay, request.Request());
}

// Operation 4, whether or not the dialog is open. A failure keeps the cells and the picked gem.
int CEquipBeset::OnModuleReply(EventRecord* record)
{
    return gw::HandleModuleReply(
        record, {gw::Op::Inlay}, m_pRemind,
        [&](const gw::ModuleReplyView&) {
            m_gemRef = {};
            RefreshInlayDialog();
            if (IItemContainer* grid = m_pItemLogic ? m_pItemLogic->GetContainer(gw::ContainerId::DialogGrid) : nullptr)
                ClearOwnedCell(grid, 1);
            Message(Msg::Done);
        },
        [](const gw::ModuleReplyView&) {});
}

// ======================================================================================================
// The script's functions
// ======================================================================================================

// (number n) -> nothing: open (n != 0) or close the dialog; the grid is emptied either way.
int CEquipBeset::lua_Beset_SetOpen(lua_State* L)
{
    CEquipBeset* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    self->m_open = gw::lua::Number(L, 1) != 0.0;
    self->ClearGrid(self->Grid());
    if (!self->m_open) {
        self->m_gemRef = {};
        if (IActorStates* states = self->PlayerStates())
            states->Leave(kInlayState);
    }
    return 0;
}

// (number cell) -> nothing.
int CEquipBeset::lua_Beset_ClearCell(lua_State* L)
{
    CEquipBeset* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    self->ClearCellFromScript(gw::lua::Int(L, 1));
    return 0;
}

// Cell 0 empties the dialog; cell 1 puts back the gem already in hole 0 (or nothing) instead of the picked gem.
void CEquipBeset::ClearCellFromScript(int cell)
{
    if (cell != 0 && cell != 1)
        return;
    IItemContainer* grid = Grid();
    if (!grid || !CellView(cell)) {
        if (m_pGameUI)
            m_pGameUI->UpdatePointer();
        return;
    }
    if (cell == 0) {
        ClearGrid(grid);
        m_gemRef = {};
        RefreshInlayDialog();
    } else {
        IItem* source = Cell0Source();
        if (!source)
            return;
        const unsigned char* equip = source->GetEquipData();
        int inlaid = 0;
        for (int i = 0; i < GemsOf(equip) && inlaid == 0; ++i)
            if (gw::gemEntry(equip, i).holeIndex == 0)
                inlaid = gw::gemEntry(equip, i).gemTypeId;
        IItemView* shown = CellView(1);
        if (!shown || shown->GetTypeId() != inlaid) {
            ClearOwnedCell(grid, 1);
            m_gemRef = {};
            if (inlaid != 0 && m_pItemLogic)
                if (IItemView* view = m_pItemLogic->CreateItemView(gw::ItemKind::Gem, inlaid))
                    PutOwned(grid, 1, view);
            RefreshInlayDialog();
        }
    }
    if (m_pGameUI)
        m_pGameUI->UpdatePointer();
}

// (boolean use charm, number) -> nothing. Without a charm, a nonzero number asks for the extra flag.
int CEquipBeset::lua_Beset_Send(lua_State* L)
{
    CEquipBeset* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 2))
        return 0;
    Charm charm;
    const bool found = self->FindInlayCharm(charm);
    const bool useCharm = gw::lua::Bool(L, 1) && found;
    const uint8_t extra = !found && gw::lua::Number(L, 2) != 0.0 ? 1 : 0;
    self->SendInlayRequest(useCharm, extra);
    return 0;
}

// () -> the inlay cost of the gem's level, 0 without a row.
int CEquipBeset::lua_Beset_GetCost(lua_State* L)
{
    CEquipBeset* self = m_pSingleton;
    if (!self)
        return 0;
    return gw::lua::PushNumber(L, gw::GemLevelCost(self->m_pResourceMgr, self->InlayGemLevel(), gw::GemLevel::InlayCost));
}

int CEquipBeset::lua_Beset_CancelPick(lua_State*)
{
    if (CEquipBeset* self = m_pSingleton)
        self->m_gemPickMode = 0;
    return 0;
}

// () -> the gem level of the gem in cell 1, -1 without one.
int CEquipBeset::BesetGetCardLevel(lua_State* L)
{
    CEquipBeset* self = m_pSingleton;
    return self ? gw::lua::PushNumber(L, self->InlayGemLevel()) : 0;
}

// ======================================================================================================
// The dialog's cells (every callback does nothing while the dialog is closed)
// ======================================================================================================

int GW_CDECL CEquipBeset::CellQuery(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::Cell);
    const bool both = self->CellView(0) && self->CellView(1);
    if (cell == 0 || (cell == 1 && both)) {
        rec.AnswerCellQuery(false, true);
    } else if (cell == 1) {
        rec.SetByte(gw::UiRec::QueryAnswered, 0);
        rec.SetByte(gw::UiRec::QueryDraggable, 0);
        rec.SetByte(gw::UiRec::QueryAnswer1c, 0);
    }
    return 1;
}

int GW_CDECL CEquipBeset::CellDraw(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::DrawControl) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::DrawCell);
    if (cell == 0 || cell == 1)
        if (IItemLink* link = gw::ShownLink(self->CellView(cell)))
            link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    return 0;
}

int GW_CDECL CEquipBeset::CellTooltip(void* record, IUiControl*)
{
    CEquipBeset* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    self->WriteCellTooltip(rec, rec.Int(gw::UiRec::Cell));
    return 1;
}

// Cell 0: the equipment's own tooltip, or the empty-cell text. Cell 1: the picked gem's tooltip, or a text
// composed from the template of the gem already inlaid.
bool CEquipBeset::WriteCellTooltip(gw::UiRecord& rec, int cell)
{
    void* record = rec.Raw();
    if (cell == 0) {
        IItemLink* link = CellLink(0);
        IItem* source = link ? link->GetSourceItem() : nullptr;
        IItemView* sourceView = source ? source->GetView() : nullptr;
        if (sourceView && sourceView->GetKind() == gw::ItemKind::Equipment)
            return WriteBoundedTooltip(rec, link->GetTooltip(record, 0, 0), kTooltipCopyBytes);
        return WriteBoundedTooltip(rec, gw::Clear(names::kEmptyCellTip), kEmptyTipBytes);
    }
    IItemView* cell1 = CellView(1);
    if (cell != 1 || !CellView(0) || !cell1)
        return false;
    IItem* source = Cell0Source();
    const unsigned char* equip = source ? source->GetEquipData() : nullptr;
    const bool showsInlaid = GemsOf(equip) > 0 && cell1->GetTypeId() == gw::gemEntry(equip, 0).gemTypeId;
    if (!showsInlaid) {
        IItemLink* link = gw::ShownLink(cell1);
        return link && WriteBoundedTooltip(rec, link->GetTooltip(record, 0, 0), kTooltipCopyBytes);
    }
    const unsigned char* tmpl = cell1->GetTemplate();
    if (!tmpl)
        return false;
    char text[kTooltipCopyBytes];
    ComposeInlaidTooltip(tmpl, text, sizeof(text));
    return rec.WriteTooltip(text);
}

// Name, heading, the gem's attributes (value, percent sign, attribute name) and its info text.
void CEquipBeset::ComposeInlaidTooltip(const unsigned char* tmpl, char* out, int size)
{
    TextBuffer text(out, size);
    text.Add(gw::Clear(names::kTipNameOpen));
    text.Add(templateText(tmpl, InlayTmpl::NameText, InlayTmpl::NameTextBytes));
    text.Add(gw::Clear(names::kTipNameClose));
    text.Add("\n");
    text.Add("\n");
    text.Add(gw::Clear(names::kTipInlaidHeading));
    text.Add("\n");
    for (int i = 0; i < InlayTmpl::GemAttributeCount; ++i) {
        const TemplateGemAttr attr = templateGemAttr(tmpl, i);
        if (attr.attributeId < 0 || attr.value == 0)
            continue;
        char value[8];
        gw::FormatText(value, sizeof(value), "%u", static_cast<unsigned>(attr.value));
        text.Add(gw::Clear(names::kTipAttrOpen));
        text.Add(value);
        if (attr.type == 2)
            text.Add(gw::Clear(names::kTipPercent));
        text.Add(m_pItemLogic ? m_pItemLogic->GetAttrName(attr.attributeId) : nullptr);
        text.Add(gw::Clear(names::kTipAttrClose));
    }
    text.Add(gw::Clear(names::kTipInfoOpen));
    text.Add(templateText(tmpl, InlayTmpl::InfoText, InlayTmpl::InfoTextBytes));
    text.Add(gw::Clear(names::kTipInfoClose));
}

extern "C" GW_EXPORT IEquipBeset* GW_CDECL CreateEquipBeset(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipBeset>(kernel, manager, name);
}
