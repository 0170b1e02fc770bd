// CEquipCardDecompose: the gem decompose dialog, a service of a non-player character (service 102). The player
// puts one gem of level 4 or more into cell 4 of the dialog grid; cells 0 to 3 show the four gems of the level
// below it turns into and cell 5 the decompose charm of that level. The dialog's script sends the request
// (with the charm when the bag holds one); on success the server has done the work and the grid is emptied.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, choose a gem, cost and charms, send, reply, close.
#include "EquipCardDecompose.h"

#include <algorithm>

#include "BusyCheck.h"
#include "Catalogue.h"
#include "DisplayCopy.h"
#include "GemLevelRow.h"
#include "ModuleSupport.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipCardDecompose";
namespace names = gw::txt::EquipCardDecompose;
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipCardDecompose> kEntries[] = {
    {2, 1, &CEquipCardDecompose::OnLoadUi},
    {2, 4, &CEquipCardDecompose::OnUnloadUi},
    {2700, 22, &CEquipCardDecompose::OnModuleReply},
    {3300, 12, &CEquipCardDecompose::OnInventoryChanged},
    {3100, 9, &CEquipCardDecompose::OnServiceOpen},
    {5400, 2, &CEquipCardDecompose::OnSafeLockClosed},
    {0, 0, nullptr},
};
const MessageMap<CEquipCardDecompose> CEquipCardDecompose::kMessageMap = {nullptr, kEntries};

namespace {
constexpr int kGridControl = 7;
} // namespace

// The grid's cells draw themselves: the host wants a callback there and the module has nothing to add.
static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDrop, &CEquipCardDecompose::CellDrop, 0},
    {gw::UiKind::CellDraw, &gw::IgnoreUiEvent, kGridControl},
    {gw::UiKind::CellQuery, &CEquipCardDecompose::CellQuery, kGridControl},
    {gw::UiKind::CellUse, &CEquipCardDecompose::CellUse, 0},
};

// Registered under their plain names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaClearEquip, &CEquipCardDecompose::lua_Decompose_ClearEquip},
    {names::kLuaToggleStatus, &CEquipCardDecompose::lua_Decompose_ToggleStatus},
    {names::kLuaGetCost, &CEquipCardDecompose::lua_Decompose_GetCost},
    {names::kLuaDecompose, &CEquipCardDecompose::lua_Decompose_Send},
    {names::kLuaCountCharms, &CEquipCardDecompose::lua_Decompose_CountCharms},
};
static_assert(std::size(kLuaFunctions) == 5 && std::size(kCallbacks) == 4);

namespace {
// Lines of the failed-lookup log.
namespace Line {
constexpr int MainLookups = 244;
constexpr int SkillRecords = 247;
constexpr int LuaHelper = 250;
constexpr int SkillLevels = 253;
constexpr int SkillPoints = 256;
} // namespace Line
} // namespace

int CEquipCardDecompose::OnLoadUi(EventRecord*)
{
    m_open = 0;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, Line::MainLookups))
        return 0;
    // The twelve lookups of a gem dialog (gw::GemDialogHosts): user interface, packets, item logic, item info,
    // actors, messages, renderer, data tables, then skill records, Lua helper, skill levels, skill points.
    const GemDialogHosts::Lines lines = {Line::MainLookups, Line::SkillRecords, Line::LuaHelper, Line::SkillLevels,
                                         Line::SkillPoints};
    FindGemDialogHosts(kernel, kSourcePath, lines);

    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
    }
    return 0;
}

int CEquipCardDecompose::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

// ======================================================================================================
// Numbers and texts of the dialog
// ======================================================================================================

namespace {

namespace GemTmpl {
constexpr int Decomposable = 0x247;
} // namespace GemTmpl
uint8_t decomposable(const unsigned char* t) { return gw::ReadField<uint8_t>(t, GemTmpl::Decomposable); }

constexpr int kBagControl = 1;
constexpr int kGemCell = 4;
constexpr int kCharmCell = 5;
constexpr int kDecomposeState = 48;
constexpr int kLowestGemLevel = 4;
constexpr int kCharmTypeBase = 21331990; // + 10 x gem level: the charm of the level below
constexpr int kLevelStep = 10;           // a gem's type id minus 10 is the gem of the level below
constexpr int kServiceNpc = 102;
constexpr int kSafeLockCheck = 6;
constexpr int kSafeLockClosedState = 2;
constexpr int kNameSize = 64;
constexpr int kNameMostBytes = 50;

namespace Msg {
constexpr int NotGem = 24664;
constexpr int LevelTooLow = 24668;
constexpr int NotDecomposable = 24665;
constexpr int Done = 20109;
} // namespace Msg

constexpr char kRefusalTip[] = "当前状态无法执行宝石分解操作";
constexpr char kItemServiceMissing[] = "获取物品管理模块失败！";
constexpr char kItemLinkMissing[] = "引用物品失败！";
constexpr char kCharmFormat[] = "0, '%s' ";
constexpr char kDoneFormat[] = "%d";

} // namespace

// ======================================================================================================
// Host objects and the grid
// ======================================================================================================

IItemContainer* CEquipCardDecompose::Grid()
{
    IItemSystem* system = ItemSystem();
    return system ? system->GetContainer(gw::ContainerId::DialogGrid, 0) : nullptr;
}

IItemView* CEquipCardDecompose::GridView(int cell)
{
    IItemContainer* grid = Grid();
    return grid ? grid->GetView(cell) : nullptr;
}

void CEquipCardDecompose::PutIntoCell(IItemContainer* grid, int cell, IItemView* view)
{
    grid->PutItem(cell, view, 1);
    m_cells.Reset(cell, view);
}

void CEquipCardDecompose::ClearCell(IItemContainer* grid, int cell)
{
    grid->ClearCell(cell);
    m_cells.Reset(cell);
}

void CEquipCardDecompose::ClearGrid(IItemContainer* grid)
{
    grid->ClearAll();
    m_cells.ResetAll();
}

void CEquipCardDecompose::ShowRefusal()
{
    if (m_pInfo)
        m_pInfo->ShowText(kRefusalTip);
}

// Event 532 with the name of the charm that protects a gem of that level (at most 50 bytes of it).
void CEquipCardDecompose::RaiseCharmName(int level)
{
    if (!m_pGameUI || !m_pItemLogic)
        return;
    char name[kNameSize] = "";
    gw::CopyText(name, kNameMostBytes + 1, m_pItemLogic->GetItemName(kCharmTypeBase + kLevelStep * level));
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnCheckDecompose, kCharmFormat, name);
}

// ======================================================================================================
// Opening and closing the dialog
// ======================================================================================================

// The player is held in state 48 while the dialog is open.
void GW_THISCALL CEquipCardDecompose::Open()
{
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    if (!player)
        return;
    if (gw::GemDialogsBusy(Hub())) {
        ShowRefusal();
        return;
    }
    IActorStates* states = player->GetStates();
    if (!states || !states->CanEnterState(kDecomposeState)) {
        ShowRefusal();
        return;
    }
    states->Enter(kDecomposeState, 0, 0, 0, 0);
    if (IItemContainer* grid = Grid())
        ClearGrid(grid);
    if (m_pGameUI) {
        m_open = 1;
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenStoneDecompose, gw::Clear(names::kOneIntFormat), 1);
    }
}

int CEquipCardDecompose::OnServiceOpen(EventRecord* record)
{
    if (record->Params[1] == kServiceNpc)
        Open();
    return 0;
}

// The safe lock closing the dialog leaves the player's state as it is.
int CEquipCardDecompose::OnSafeLockClosed(EventRecord* record)
{
    if (record->Params[0] != kSafeLockCheck || record->Params[1] != kSafeLockClosedState)
        return 0;
    m_open = 0;
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenStoneDecompose, gw::Clear(names::kOneIntFormat), 0);
    return 1;
}

// Exactly one argument: a non-zero number opens (the grid emptied), 0 closes and leaves state 48.
int CEquipCardDecompose::lua_Decompose_ToggleStatus(lua_State* L)
{
    CEquipCardDecompose* self = m_pSingleton;
    if (!self || gw::lua::ArgCount(L) != 1)
        return 0;
    self->m_open = gw::lua::Number(L, 1) != 0.0 ? 1 : 0;
    if (IItemContainer* grid = self->Grid())
        self->ClearGrid(grid);
    if (!self->m_open) {
        IActor* player = self->m_pActorMgr ? self->m_pActorMgr->GetLocalPlayer() : nullptr;
        if (IActorStates* states = player ? player->GetStates() : nullptr)
            states->Leave(kDecomposeState);
    }
    return 0;
}

// ======================================================================================================
// Choosing a gem
// ======================================================================================================

// Answers true when the gem was taken. A whole locked stack and a gem from outside the bag are refused
// without a word.
bool CEquipCardDecompose::ChooseGem(int control, int index)
{
    IItemSystem* system = ItemSystem();
    IItemContainer* source = system ? system->GetContainer(control, 0) : nullptr;
    IItemView* view = source ? source->GetView(index) : nullptr;
    if (!view)
        return false;
    auto refuse = [&](int message) {
        if (m_pRemind)
            m_pRemind->ShowMessage(message, 0);
        return false;
    };
    if (view->GetProperty(gw::ItemProperty::LockedCount) == view->GetProperty(gw::ItemProperty::Count))
        return false;
    if (view->GetKind() != gw::ItemKind::Gem)
        return refuse(Msg::NotGem);
    if (control != kBagControl)
        return false;
    const unsigned char* tmpl = view->GetTemplate();
    if (!tmpl)
        return false;
    const int level = gw::gemLevel(tmpl);
    if (level < kLowestGemLevel)
        return refuse(Msg::LevelTooLow);
    if (decomposable(tmpl) == 0)
        return refuse(Msg::NotDecomposable);

    IItemContainer* grid = Grid();
    if (!grid)
        return false;
    ClearCell(grid, kGemCell);
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return false;
    PutIntoCell(grid, kGemCell, copy);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(gw::ContainerId::Bag, index);
    const int type = copy->GetTypeId();
    if (type > kLevelStep)
        for (int cell = 0; cell < 4; ++cell)
            if (IItemView* lower = m_pItemLogic->CreateTemplateView(type - kLevelStep))
                PutIntoCell(grid, cell, lower);
    if (IItemView* charm = m_pItemLogic->CreateTemplateView(kCharmTypeBase + kLevelStep * level))
        PutIntoCell(grid, kCharmCell, charm);
    RaiseCharmName(level);
    return true;
}

int GW_CDECL CEquipCardDecompose::CellDrop(void* record, IUiControl*)
{
    CEquipCardDecompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    if (rec.Int(gw::UiRec::DropTargetControl) != kGridControl || rec.Int(gw::UiRec::DropTargetCell) != kGemCell)
        return 0;
    return self->ChooseGem(rec.Int(gw::UiRec::ControlId), rec.Int(gw::UiRec::Cell)) ? 1 : 0;
}

int GW_CDECL CEquipCardDecompose::CellUse(void* record, IUiControl*)
{
    CEquipCardDecompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    return self->ChooseGem(rec.Int(gw::UiRec::ControlId), rec.Int(gw::UiRec::Cell)) ? 1 : 0;
}

// The dialog's cells answer and none can be dragged out.
int GW_CDECL CEquipCardDecompose::CellQuery(void* record, IUiControl*)
{
    CEquipCardDecompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    rec.AnswerCellQuery(false, true);
    return 1;
}

// Cell 4 empties the chosen gem and its charm; the four gems below stay until the next choice.
int CEquipCardDecompose::lua_Decompose_ClearEquip(lua_State* L)
{
    CEquipCardDecompose* self = m_pSingleton;
    if (!self || gw::lua::Int(L, 1) != kGemCell)
        return 0;
    IItemContainer* grid = self->Grid();
    if (grid && grid->GetView(kGemCell)) {
        self->ClearCell(grid, kGemCell);
        self->ClearCell(grid, kCharmCell);
    }
    return 0;
}

int CEquipCardDecompose::OnInventoryChanged(EventRecord*)
{
    if (!m_open)
        return 0;
    IItemView* gem = GridView(kGemCell);
    if (const unsigned char* tmpl = gem ? gem->GetTemplate() : nullptr)
        RaiseCharmName(gw::gemLevel(tmpl));
    return 0;
}

// ======================================================================================================
// Cost, charms and the request
// ======================================================================================================

// The level of the bag gem behind cell 4's copy; -1 without one.
int CEquipCardDecompose::DialogGemLevel()
{
    IItemView* gem = GridView(kGemCell);
    const unsigned char* shown = gem ? gem->GetTemplate() : nullptr;
    if (!shown || gw::gemLevel(shown) < kLowestGemLevel)
        return -1;
    IItemSystem* system = ItemSystem();
    IItemView* cell4 = system ? system->GetView(gw::ContainerId::DialogGrid, 0, kGemCell) : nullptr;
    IItemLink* link = gw::CopyLink(cell4);
    IItem* item = link ? link->GetSourceItem() : nullptr;
    IItemView* view = item ? item->GetView() : nullptr;
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    if (!tmpl || view->GetKind() != gw::ItemKind::Gem)
        return -1;
    return gw::gemLevel(tmpl);
}

// The charm of the level below, unbound first; a bag index the host answers outside the bag is none.
int CEquipCardDecompose::FindDecomposeCharm()
{
    const int level = DialogGemLevel();
    if (level == -1 || !m_pItemLogic)
        return -1;
    int index = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::DecomposeCharm, 0, level - 1);
    if (index == -1)
        index = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::DecomposeCharm, 1, level - 1);
    return index >= 0 && index < gw::kBagCells ? index : -1;
}

int CEquipCardDecompose::lua_Decompose_GetCost(lua_State* L)
{
    CEquipCardDecompose* self = m_pSingleton;
    if (!self)
        return 0;
    int32_t cost = 0;
    IItemView* gem = self->GridView(kGemCell);
    const unsigned char* tmpl = gem ? gem->GetTemplate() : nullptr;
    if (tmpl && gw::gemLevel(tmpl) >= kLowestGemLevel)
        cost = gw::GemLevelCost(self->m_pResourceMgr, self->DialogGemLevel(), gw::GemLevel::DecomposeCost);
    return gw::lua::PushNumber(L, cost);
}

// (charms of the level below in the bag, the gem's level or -1).
int CEquipCardDecompose::lua_Decompose_CountCharms(lua_State* L)
{
    CEquipCardDecompose* self = m_pSingleton;
    if (!self)
        return 0;
    const int level = self->DialogGemLevel();
    const int count = level == -1 || !self->m_pItemLogic
                          ? 0
                          : self->m_pItemLogic->CountItems(gw::ContainerId::Bag, 0, gw::UseCode::DecomposeCharm, 2,
                                                           level - 1);
    gw::lua::PushInt(L, count);
    gw::lua::PushInt(L, self->DialogGemLevel());
    return 2;
}

// The request goes out even without a gem in cell 4 (its key then 0): the server answers it.
void CEquipCardDecompose::SendDecompose()
{
    gw::RequestBuilder b(gw::Op::Decompose);
    IItemSystem* system = ItemSystem();
    if (!system)
        gw::LogText(Kernel(), kItemServiceMissing);
    IItemContainer* grid = system ? system->GetContainer(gw::ContainerId::DialogGrid, 0) : nullptr;
    if (!grid)
        return;
    if (IItemView* gem = grid->GetView(kGemCell)) {
        // The grid is shared: only a display copy names the held gem; another dialog's view names none.
        IItemLink* link = gw::CopyLink(gem);
        if (!link)
            gw::LogText(Kernel(), kItemLinkMissing);
        else
            b.At(1).Key(gw::MakeLocationKey(gw::ContainerId::Bag, static_cast<uint8_t>(link->GetSourcePos()), 1));
    }
    const int charm = FindDecomposeCharm();
    if (charm != -1)
        b.At(5).Key(gw::MakeLocationKey(gw::ContainerId::Bag, static_cast<uint8_t>(charm), 1));
    gw::SendServerRequest(this, gw::Service::Decompose, b.Request());
}

int CEquipCardDecompose::lua_Decompose_Send(lua_State*)
{
    CEquipCardDecompose* self = m_pSingleton;
    if (self && self->m_open)
        self->SendDecompose();
    return 0;
}

// ======================================================================================================
// The server's reply
// ======================================================================================================

// A reply while the dialog is closed is consumed without a message; a failure leaves the grid as it is.
int CEquipCardDecompose::OnModuleReply(EventRecord* record)
{
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(record, {gw::Op::Decompose});
    if (!outcome.mine)
        return 0;
    if (!m_open)
        return 1;
    if (!outcome.success) {
        if (m_pRemind)
            m_pRemind->ShowMessage(outcome.reply.Result(), 0);
        return 1;
    }
    if (m_pRemind)
        m_pRemind->ShowMessage(Msg::Done, 0);
    if (IItemContainer* grid = Grid())
        ClearGrid(grid);
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnCheckDecompose, kDoneFormat, 1);
    return 1;
}

extern "C" GW_EXPORT IEquipCardDecompose* GW_CDECL CreateEquipCardDecompose(IKernel* kernel, IModuleManager* manager,
                                                                            const char* name)
{
    return CreateModuleObject<CEquipCardDecompose>(kernel, manager, name);
}
