// CStoneSplit: gem removal. Using the removal tool from the bag arms the pick mode with the shared pick cursor;
// using the armed tool on an equipment in the bag or among the equipped items opens the removal dialog and
// shows the equipment's gems in the dialog grid, each in the cell of its hole. The dialog's script selects a
// gem, asks for its cost and whether it disappears, and confirms: operation 6 of message 22 leaves through
// the safe lock. The reply shows its message and resets the module.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// arm, point, choose the equipment, select, confirm, the reply, and the dialog's cells.
#include "StoneSplit.h"

#include <algorithm>
#include <cstring>

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "FeatureModules.h"
#include "GemLevelRow.h"
#include "ModuleSupport.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\StoneSplit";
constexpr int kLookupLine = 155;
constexpr int kNoCellLine = 316;
namespace names = gw::txt::StoneSplit;

constexpr int kGridControl = 7;
constexpr int kBusyFeature = 3; // the equipment menu's feature module asked before the dialog opens
constexpr int kLeftState = 5;   // the player state left when the script closes the dialog
constexpr int kRequestSize = 11;
constexpr int kSafeLockExtra = 13;

namespace Msg {
constexpr int Removed = 20146;
} // namespace Msg

// {int32 container; int32 index} that p1 or p3 of an item-use event points to.
CStoneSplit::Place PlaceAt(GwParam pointer)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(pointer);
    return {gw::ReadField<int32_t>(bytes, 0), gw::ReadField<int32_t>(bytes, 4)};
}

// A removal tool: an ordinary item whose template has use code 111.
bool IsRemovalTool(IItemView* view)
{
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    return tmpl && view->GetKind() == gw::ItemKind::Ordinary && gw::useCode(tmpl) == gw::UseCode::GemRemovalTool;
}
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CStoneSplit> kEntries[] = {
    {2, 1, &CStoneSplit::OnLoadUi},
    {2, 4, &CStoneSplit::OnUnloadUi},
    {2700, 22, &CStoneSplit::OnModuleReply},
    {501, 505, &CStoneSplit::OnPositionUpdate},
    {3300, 17, &CStoneSplit::OnItemUsed},
    {3300, 18, &CStoneSplit::OnItemUsedOnItem},
    {3300, 19, &CStoneSplit::OnItemUseCancelled},
    {0, 0, nullptr},
};
const MessageMap<CStoneSplit> CStoneSplit::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellQuery, &CStoneSplit::CellQuery, kGridControl},
    {gw::UiKind::CellDraw, &CStoneSplit::CellDraw, kGridControl},
    {gw::UiKind::CellTooltip, &CStoneSplit::CellTooltip, 0},
    {gw::UiKind::CursorQuery, &CStoneSplit::CursorQuery, 0},
    {gw::UiKind::PointerAt, &CStoneSplit::PointerAt, 0},
    {gw::UiKind::CellHover, &CStoneSplit::CellHover, 0},
};

// The first four are registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetOpen, &CStoneSplit::lua_StoneSplit_SetOpen},
    {names::kLuaSelect, &CStoneSplit::lua_StoneSplit_Select},
    {names::kLuaConfirm, &CStoneSplit::lua_StoneSplit_Confirm},
    {names::kLuaEndUse, &CStoneSplit::lua_StoneSplit_EndUse},
    {names::kLuaIsDisappearStone, &CStoneSplit::IsDisappearStone},
    {names::kLuaGetCost, &CStoneSplit::lua_SplitGetCost},
};
static_assert(std::size(kCallbacks) == 6 && std::size(kLuaFunctions) == 6);

// The lookups in the host's order; a missing one of those tested is logged once. The module's state is
// kept: a second LoadUi only renews the host objects, the registrations and the frame image.
int CStoneSplit::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, kLookupLine))
        return 0;
    m_pGameUI = gw::FindComponent<IGameUI>(Hub(), gw::Clear(kGameUi));
    m_pPacketSender = gw::FindComponent<IPacketSender>(Hub(), gw::Clear(kPacketSender));
    m_pItemLogic = gw::FindComponent<IItemLogic>(Hub(), gw::Clear(kItemLogic));
    m_pInfo = gw::FindComponent<IInfoSystem>(Hub(), gw::Clear(kInfo));
    m_pActorMgr = gw::FindConverted<IActorMgr>(Hub(), gw::Clear(kActorMgr));
    m_pRemind = gw::FindComponent<IRemindSystem>(Hub(), gw::Clear(kRemind));
    m_pRenderer = gw::FindComponent<IRenderer>(Hub(), gw::Clear(kRenderer));
    m_pSafeLock = gw::FindComponent<ISafeLock>(Hub(), gw::Clear(kSafeLock));
    m_pResourceMgr = gw::FindComponent<IResourceMgr>(Hub(), gw::Clear(kResourceMgr));
    const void* tested[] = {m_pItemLogic, m_pGameUI, m_pPacketSender, m_pActorMgr, m_pRemind, m_pRenderer};
    if (std::any_of(std::begin(tested), std::end(tested), [](const void* p) { return !p; }))
        gw::LogLookupFailure(kernel, kSourcePath, kLookupLine);

    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    // A LoadUi without an UnloadUi before it must not lose the image made last time.
    ReleaseFrameImage();
    if (m_pRenderer)
        m_pFrameImage = CreateIImageByPath(m_pRenderer, gw::Clear(names::kFrameImage), 0, 0, 0);
    return 0;
}

int CStoneSplit::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    ReleaseFrameImage();
    return 0;
}

void CStoneSplit::ReleaseFrameImage()
{
    if (IImage* image = m_pFrameImage) {
        m_pFrameImage = nullptr;
        image->Release();
    }
}

// ======================================================================================================
// Host objects and the grid
// ======================================================================================================

IItemContainer* CStoneSplit::Grid()
{
    IItemSystem* system = Items();
    return system ? system->GetContainer(gw::ContainerId::DialogGrid, 0) : nullptr;
}

IItemView* CStoneSplit::CellView(int cell)
{
    IItemSystem* system = Items();
    return system ? system->GetView(gw::ContainerId::DialogGrid, 0, cell) : nullptr;
}

IItem* CStoneSplit::CellItem(int cell)
{
    IItemSystem* system = Items();
    return system ? system->GetItem(gw::ContainerId::DialogGrid, 0, cell) : nullptr;
}

void CStoneSplit::Tip(const char* text)
{
    if (m_pInfo)
        m_pInfo->ShowText(text);
}

// The grid is emptied and every gem view this module made goes with it.
void CStoneSplit::ClearGrid(IItemContainer* grid)
{
    if (!grid)
        return;
    grid->ClearAll();
    m_views.ResetAll();
}

// A view the grid no longer shows (another dialog cleared or refilled the shared grid) is let go; one it
// still shows is kept until the grid is emptied.
void CStoneSplit::ReleaseUnshownViews()
{
    IItemContainer* grid = Grid();
    for (int cell = 0; cell < kGemCells; ++cell)
        if (IItemView* held = m_views.Get(cell); held && (!grid || grid->GetView(cell) != held))
            m_views.Reset(cell);
}

// ======================================================================================================
// Arming the pick mode and pointing
// ======================================================================================================

// p0 the used item's view, p1 its {container, index}.
int CStoneSplit::OnItemUsed(EventRecord* record)
{
    if (!record->Params[0] || !record->Params[1])
        return 0;
    // Using any item while picking ends the pick.
    if (m_pickMode) {
        m_pickMode = 0;
        return 0;
    }
    const Place used = PlaceAt(record->Params[1]);
    IItemSystem* system = Items();
    IItemContainer* container = system ? system->GetContainer(used.container, 0) : nullptr;
    IItemView* view = container ? container->GetView(used.index) : nullptr;
    // A stack whose every unit is locked is not taken.
    if (!view || view->GetProperty(gw::ItemProperty::LockedCount) == view->GetProperty(gw::ItemProperty::Count))
        return 0;
    if (used.container != gw::ContainerId::Bag || !IsRemovalTool(view))
        return 0;
    m_tool = {gw::ContainerId::Bag, used.index};
    m_pickMode = 1;
    if (m_pGameUI)
        m_pGameUI->SetCursor(gw::PickCursorName());
    return 1;
}

int CStoneSplit::OnPositionUpdate(EventRecord* record)
{
    return gw::KeepPickCursor(record, m_pickMode != 0, m_firstPointer, m_pGameUI);
}

int GW_CDECL CStoneSplit::CursorQuery(void* record, IUiControl*)
{
    CStoneSplit* self = m_pSingleton;
    return self ? gw::AnswerPickCursorQuery(record, self->m_pickMode != 0, self->m_pGameUI) : 0;
}

int GW_CDECL CStoneSplit::PointerAt(void* record, IUiControl*)
{
    CStoneSplit* self = m_pSingleton;
    return self ? gw::PickPointerAt(record, self->m_pickMode != 0, self->m_pGameUI, self->m_pItemLogic) : 0;
}

int GW_CDECL CStoneSplit::CellHover(void* record, IUiControl*)
{
    CStoneSplit* self = m_pSingleton;
    return self ? gw::PickCellHover(record, self->m_pickMode != 0, self->m_pGameUI, self->m_pItemLogic) : 0;
}

int CStoneSplit::OnItemUseCancelled(EventRecord*) { return gw::OnItemUseCancelled(m_pickMode); }

// ======================================================================================================
// Choosing the equipment
// ======================================================================================================

// p0 the tool's view, p2 the target's view, p3 the target's {container, index}; always answered 0. A target
// refused with a tip, or outside the bag and the equipped items, leaves the pick mode on.
int CStoneSplit::OnItemUsedOnItem(EventRecord* record)
{
    auto* tool = reinterpret_cast<IItemView*>(record->Params[0]);
    auto* target = reinterpret_cast<IItemView*>(record->Params[2]);
    const unsigned char* toolTmpl = tool ? tool->GetTemplate() : nullptr;
    if (!record->Params[3] || !target || !toolTmpl || gw::useCode(toolTmpl) != gw::UseCode::GemRemovalTool ||
        !m_pickMode)
        return 0;
    if (m_pGameUI)
        m_pGameUI->UpdatePointer();
    const Place place = PlaceAt(record->Params[3]);
    if (place.container != gw::ContainerId::Bag && place.container != gw::ContainerId::Equipped)
        return 0;
    if (target->GetKind() != gw::ItemKind::Equipment || !target->GetItemData()) {
        Tip(gw::Clear(names::kNotEquipmentTip));
        return 0;
    }
    if (gw::FeatureModuleIsOpen(this, kBusyFeature)) {
        Tip(gw::Clear(names::kBusyTip));
        return 0;
    }
    ChooseEquipment(place, target);
    return 0;
}

// Each opening for a target empties the grid first: no gem of an earlier equipment stays selectable. An
// equipment without gem entries opens an empty dialog and keeps the positions chosen before.
void CStoneSplit::ChooseEquipment(const Place& place, IItemView* target)
{
    IItem* item = HeldItem(target);
    IItemContainer* grid = Grid();
    const unsigned char* equip = item ? item->GetEquipData() : nullptr;
    ClearGrid(grid);
    // The record holds three entries: a larger count is read as three.
    const int entries = equip ? gw::gemCount(equip) : 0;
    if (!grid || entries == 0) {
        OpenDialog(0, 0);
        return;
    }
    int filled = 0;
    for (int i = 0; i < entries; ++i)
        filled += gw::gemEntry(equip, i).gemTypeId != 0 ? 1 : 0;
    OpenDialog(entries, filled);
    ShowGems(grid, equip, entries);
    m_equipment = place;
    m_selectedCell = -1;
    UpdateSelection();
}

// A gem view in the cell of its hole; an entry naming no hole of the grid, or no gem, shows nothing.
void CStoneSplit::ShowGems(IItemContainer* grid, const unsigned char* equip, int entries)
{
    if (!m_pItemLogic)
        return;
    for (int i = 0; i < entries; ++i) {
        const gw::GemEntry entry = gw::gemEntry(equip, i);
        if (entry.holeIndex < 0 || entry.holeIndex >= kGemCells || entry.gemTypeId == 0)
            continue;
        if (IItemView* view = m_pItemLogic->CreateItemView(gw::ItemKind::Gem, entry.gemTypeId)) {
            grid->PutItem(entry.holeIndex, view, 1);
            m_views.Reset(entry.holeIndex, view);
        }
    }
}

void CStoneSplit::OpenDialog(int entries, int filled)
{
    if (m_pGameUI) {
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenStoneSplitDlg, gw::Clear(names::kOpenFormat), 1, entries,
                                    filled);
        m_open = 1;
    }
    m_pickMode = 0;
}

// Event 184: whether the selected cell holds a gem.
void CStoneSplit::UpdateSelection()
{
    if (!m_pGameUI || !m_open)
        return;
    const int holds = CellItem(m_selectedCell) ? 1 : 0;
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateStoneSplit, gw::Clear(names::kUpdateFormat), holds);
}

// ======================================================================================================
// The script's functions
// ======================================================================================================

// (number open) -> nothing. Closing resets the module and leaves the player's state 5.
int CStoneSplit::lua_StoneSplit_SetOpen(lua_State* L)
{
    CStoneSplit* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    const bool wasOpen = self->m_open != 0;
    self->m_open = gw::lua::Number(L, 1) != 0.0 ? 1 : 0;
    if (self->m_open)
        return 0;
    self->m_open = wasOpen ? 1 : 0; // the reset empties the grid only when the dialog had it
    self->Reset();
    IActor* player = self->m_pActorMgr ? self->m_pActorMgr->GetLocalPlayer() : nullptr;
    if (IActorStates* states = player ? player->GetStates() : nullptr)
        states->Leave(kLeftState);
    return 0;
}

// (number cell) -> nothing: a cell 0..2 that shows a gem becomes the selection.
int CStoneSplit::lua_StoneSplit_Select(lua_State* L)
{
    CStoneSplit* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    const int cell = gw::lua::Int(L, 1);
    if (cell < 0 || cell >= kGemCells || !self->CellView(cell))
        return 0;
    self->m_selectedCell = cell;
    self->UpdateSelection();
    return 0;
}

int CStoneSplit::lua_StoneSplit_Confirm(lua_State*)
{
    if (CStoneSplit* self = m_pSingleton)
        self->SendRemoval();
    return 0;
}

int CStoneSplit::lua_StoneSplit_EndUse(lua_State*)
{
    CStoneSplit* self = m_pSingleton;
    if (self && self->m_pItemLogic)
        self->m_pItemLogic->EndItemUse();
    return 0;
}

// () -> whether the selected gem disappears with its removal (its template's UseClass is not 0).
int CStoneSplit::IsDisappearStone(lua_State* L)
{
    CStoneSplit* self = m_pSingleton;
    if (!self)
        return 0;
    IItem* item = self->CellItem(self->m_selectedCell);
    IItemView* view = item ? item->GetView() : nullptr;
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    return gw::lua::PushBool(L, tmpl && gw::useClass(tmpl) != 0);
}

// () -> the removal cost of the selected gem's level; 0 without a row.
int CStoneSplit::lua_SplitGetCost(lua_State* L)
{
    CStoneSplit* self = m_pSingleton;
    if (!self)
        return 0;
    return gw::lua::PushNumber(
        L, gw::GemLevelCost(self->m_pResourceMgr, self->SelectedGemLevel(), gw::GemLevel::RemovalCost));
}

// The gem level of the selected cell's gem; -1 when a step is missing.
int CStoneSplit::SelectedGemLevel()
{
    IItem* item = CellItem(m_selectedCell);
    IItemView* view = item ? item->GetView() : nullptr;
    const unsigned char* tmpl = view && view->GetKind() == gw::ItemKind::Gem ? view->GetTemplate() : nullptr;
    return tmpl ? gw::gemLevel(tmpl) : -1;
}

// ======================================================================================================
// Sending the removal and the reply
// ======================================================================================================

// The first removal tool in the bag becomes the tool; false without the bag or a tool.
bool CStoneSplit::FindToolInBag()
{
    IItemContainer* bag = m_pItemLogic ? m_pItemLogic->GetContainer(gw::ContainerId::Bag) : nullptr;
    if (!bag)
        return false;
    // The bag has 120 cells whatever its count claims.
    const int cells = std::clamp(bag->GetCellCount(), 0, gw::kBagCells);
    for (int cell = 0; cell < cells; ++cell) {
        if (IsRemovalTool(bag->GetView(cell))) {
            m_tool = {gw::ContainerId::Bag, cell};
            return true;
        }
    }
    return false;
}

// StoneSplitRequest (11 bytes): 6, the equipment's location key, the tool's location key, the selected cell
// (0xFF for none), 0. It goes through the safe lock (check 7, message 22, extra 13); the server decides.
void CStoneSplit::SendRemoval()
{
    if (m_selectedCell == -1)
        gw::LogLookupFailure(Kernel(), kSourcePath, kNoCellLine);
    if (!CellItem(m_selectedCell) && !FindToolInBag()) {
        Tip(gw::Clear(names::kNoToolTip));
        return;
    }
    if (!m_pItemLogic)
        return;
    uint8_t bytes[kRequestSize] = {};
    const gw::ItemLocationKey equipment = gw::MakeLocationKey(m_pItemLogic->GetContainerCode(m_equipment.container),
                                                              static_cast<uint8_t>(m_equipment.index), 1);
    const gw::ItemLocationKey tool =
        gw::MakeLocationKey(m_pItemLogic->GetContainerCode(m_tool.container), static_cast<uint8_t>(m_tool.index), 1);
    bytes[0] = gw::Op::RemoveGem;
    std::memcpy(bytes + 1, &equipment, sizeof equipment);
    std::memcpy(bytes + 5, &tool, sizeof tool);
    bytes[9] = static_cast<uint8_t>(m_selectedCell);
    bytes[10] = 0;
    // Without the safe lock, the network service or its send buffer nothing is sent.
    gw::SendThroughSafeLock(m_pSafeLock, m_pPacketSender, gw::CheckId::RemoveGem, gw::Message::Module, bytes,
                            kRequestSize, kSafeLockExtra);
}

// Operation 6, whether or not the dialog is open: the message, then the reset.
int CStoneSplit::OnModuleReply(EventRecord* record)
{
    return gw::HandleModuleReply(
        record, {gw::Op::RemoveGem}, m_pRemind,
        [&](const gw::ModuleReplyView&) {
            if (m_pRemind)
                m_pRemind->ShowMessage(Msg::Removed, 0);
            Reset();
        },
        [&](const gw::ModuleReplyView&) { Reset(); });
}

// Back to the state of construction. The grid is shared by the equipment dialogs: it is emptied only while
// this dialog shows it. No script event is raised and no player state is left.
void CStoneSplit::Reset()
{
    if (m_open)
        ClearGrid(Grid());
    ReleaseUnshownViews();
    m_pickMode = 0;
    m_open = 0;
    m_equipment = {};
    m_selectedCell = -1;
    m_tool = {};
}

// ======================================================================================================
// The dialog's cells (every callback does nothing while the dialog is closed)
// ======================================================================================================

int GW_CDECL CStoneSplit::CellQuery(void* record, IUiControl*)
{
    CStoneSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    rec.AnswerCellQuery(false, true);
    return 1;
}

// The cell's gem, then the frame over the selected cell, centred (divisions truncated toward zero) and one
// pixel to the left.
int GW_CDECL CStoneSplit::CellDraw(void* record, IUiControl*)
{
    CStoneSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::DrawControl) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::DrawCell);
    if (IItemLink* link = gw::ShownLink(self->CellView(cell)))
        link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    if (cell == self->m_selectedCell && self->m_pFrameImage) {
        IImage* frame = self->m_pFrameImage;
        const int64_t imageHeight = frame->GetHeight();
        const int64_t imageWidth = frame->GetWidth();
        // Host sizes are outside input: the sums are taken wide and wrap like the client's own ints.
        const int64_t x = rec.Int(gw::UiRec::DrawX) + (rec.Int(gw::UiRec::DrawWidth) - imageWidth) / 2 - 1;
        const int64_t y = rec.Int(gw::UiRec::DrawY) + (rec.Int(gw::UiRec::DrawHeight) - imageHeight) / 2;
        frame->DrawFrame(static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
    }
    return 1;
}

// The cell's own tooltip text, cut so that the record's text area ends in its terminator.
int GW_CDECL CStoneSplit::CellTooltip(void* record, IUiControl*)
{
    CStoneSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::Cell);
    if (self->CellItem(cell))
        if (IItemLink* link = gw::ShownLink(self->CellView(cell)))
            rec.WriteTooltip(link->GetTooltip(nullptr, 0, 0));
    return 1;
}

extern "C" GW_EXPORT IStoneSplit* GW_CDECL CreateStoneSplit(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CStoneSplit>(kernel, manager, name);
}
