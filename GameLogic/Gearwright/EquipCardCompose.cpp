// CEquipCardCompose: the gem compose dialog. The player puts four gems of one level into cells 0 to 3 of the
// dialog grid; after every change the module evaluates them (identical attribute sets make a preview of the
// gem of the next level in the result cell 4, otherwise a mark says why not), shows the compose charm of that
// level in cell 5 and tells the dialog's script what is there (event 69). The script starts a compose; an
// animation on control 57 (a second layer on 58) paced by the host's draws sends the request in its third
// stage, holds until the server answers and ends by emptying the grid.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, place, evaluate and refresh, draw the cells, start, animate and send, reply, skill information.
#include "EquipCardCompose.h"

#include <algorithm>
#include <cstdio>

#include "BusyCheck.h"
#include "Catalogue.h"
#include "DisplayCopy.h"
#include "GemLevelRow.h"
#include "ModuleSupport.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"
#include "SkillRecords.h"
#include "StaticOrder.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipCardCompose";
namespace names = gw::txt::EquipCardCompose;

constexpr int kGridControl = 7;
constexpr int kAnimationControl = 57;
constexpr int kGlowControl = 58;
constexpr int kBagControl = 1;
constexpr int kResultCell = 4;
constexpr int kCharmCell = 5;
constexpr int kGemCells = 4;

// Lines of the failed-lookup log.
namespace Line {
constexpr int MainLookups = 439;
constexpr int SkillRecords = 442;
constexpr int LuaHelper = 445;
constexpr int SkillLevels = 448;
constexpr int SkillPoints = 451;
constexpr int Image = 479;
} // namespace Line

// The refusal tip and the animation images, turned into text once when the library starts.
struct ComposeTexts {
    const char* refusalTip;
    const char* imagePaths[CEquipCardCompose::kImageCount];
    ComposeTexts()
        : refusalTip(gw::Clear(names::kRefusalTip)),
          imagePaths{gw::Clear(names::kImage0), gw::Clear(names::kImage1), gw::Clear(names::kImage2),
                     gw::Clear(names::kImage3), gw::Clear(names::kImage4), gw::Clear(names::kImage5),
                     gw::Clear(names::kImage6), gw::Clear(names::kImage7)}
    {
    }
};
GW_STATIC_STAGE(GW_STAGE_COMPOSE_TABLES) const ComposeTexts g_composeTexts;
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipCardCompose> kEntries[] = {
    {2, 1, &CEquipCardCompose::OnLoadUi},
    {2, 4, &CEquipCardCompose::OnUnloadUi},
    {2700, 22, &CEquipCardCompose::OnModuleReply},
    {3300, 12, &CEquipCardCompose::OnInventoryChanged},
    {5400, 2, &CEquipCardCompose::OnSafeLockClosed},
    {0, 0, nullptr},
};
const MessageMap<CEquipCardCompose> CEquipCardCompose::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDrop, &CEquipCardCompose::CellDrop, 0},
    {gw::UiKind::CellDraw, &CEquipCardCompose::CellDraw, kGridControl},
    {gw::UiKind::CellQuery, &CEquipCardCompose::CellQuery, kGridControl},
    {gw::UiKind::CellTooltip, &CEquipCardCompose::CellTooltip, 0},
    {gw::UiKind::CellUse, &CEquipCardCompose::CellUse, 0},
    {gw::UiKind::ControlDraw, &CEquipCardCompose::DrawComposeAnimation, kAnimationControl},
    {gw::UiKind::ControlDraw, &CEquipCardCompose::DrawComposeAnimation, kGlowControl},
};

// Registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetOpen, &CEquipCardCompose::lua_Compose_SetOpen},
    {names::kLuaStart, &CEquipCardCompose::lua_Compose_Start},
    {names::kLuaRemoveGem, &CEquipCardCompose::lua_Compose_RemoveGem},
    {names::kLuaGetCost, &CEquipCardCompose::lua_Compose_GetCost},
    {names::kLuaIsIdle, &CEquipCardCompose::lua_Compose_IsIdle},
    {names::kLuaRequestInfo, &CEquipCardCompose::lua_Compose_RequestInfo},
    {names::kLuaResetStage, &CEquipCardCompose::lua_Compose_ResetStage},
    {names::kLuaGetSkillInfo, &CEquipCardCompose::lua_Compose_GetSkillInfo},
};
static_assert(std::size(kLuaFunctions) == 8 && std::size(kCallbacks) == 7);

int CEquipCardCompose::OnLoadUi(EventRecord*)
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
    // A second LoadUi without an UnloadUi replaces the images: the old ones are released first. Without the
    // renderer the client's image library is not asked (it draws through it).
    gw::ReplaceImage(m_pAttrMark, m_pRenderer, gw::Clear(names::kAttrMark));
    gw::ReplaceImage(m_pIncompleteMark, m_pRenderer, gw::Clear(names::kIncompleteMark));
    for (int i = 0; i < kImageCount; ++i) {
        gw::ReplaceImage(m_images[i], m_pRenderer, g_composeTexts.imagePaths[i]);
        if (!m_images[i])
            gw::LogLookupFailure(kernel, kSourcePath, Line::Image);
    }
    return 0;
}

// The open flag, the stage and the evaluation keep their values: the next LoadUi or Open sets them.
int CEquipCardCompose::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    m_preview.Reset();
    gw::ReleaseImage(m_pAttrMark);
    gw::ReleaseImage(m_pIncompleteMark);
    for (IImage*& image : m_images)
        gw::ReleaseImage(image);
    return 0;
}

// ======================================================================================================
// Records, numbers and texts of the dialog
// ======================================================================================================

namespace {

// ---- record fields only the gem dialogs read ----
namespace GemTmpl {
constexpr int Category = 0x22c;
constexpr int ComposeResultBase = 0x248;
} // namespace GemTmpl

int16_t gemCategory(const unsigned char* t) { return gw::ReadField<int16_t>(t, GemTmpl::Category); }
int32_t composeResultBase(const unsigned char* t) { return gw::ReadField<int32_t>(t, GemTmpl::ComposeResultBase); }

// ---- numbers of the dialog ----
constexpr int kComposeState = 5;
constexpr int kUnplaceableCategory = 51;
constexpr int kTopGemLevel = 9;           // gems of this level and above are not composed
constexpr int kCharmTypeBase = 21331000;  // + 10 x gem level: the charm shown when the bag holds none
constexpr int kPreviewTable = 10;         // read only for the existence of the preview's row
constexpr int kSafeLockCheck = 6;
constexpr int kSafeLockClosedState = 2;
constexpr int kCharmNameSize = 50;
constexpr int kTooltipBound = 1280;
constexpr int kComposeSkill = 38947;
constexpr int kComposeSkillEffect = 5125;
constexpr int kSkillRequestByte = 28;
constexpr uint8_t kSkillRequestMark = 2;
constexpr int kMaxRequestKeys = kGemCells + 1; // four gems and the charm: bytes 4 to 23

namespace Msg {
constexpr int NotGem = 20116;
constexpr int Unplaceable = 20036;
constexpr int TopLevel = 20157;
constexpr int UseClass = 20118;
constexpr int Done = 20109;
} // namespace Msg

constexpr char kItemServiceMissing[] = "获取物品管理模块失败！";
constexpr char kItemLinkMissing[] = "引用物品失败！";

// An attribute set of one gem: kind -> value, the first value of a kind kept.
struct GemAttrMap {
    int8_t kinds[gw::kMaxGemAttrs];
    int32_t values[gw::kMaxGemAttrs];
    int size = 0;

    const int32_t* Find(int8_t kind) const
    {
        for (int i = 0; i < size; ++i)
            if (kinds[i] == kind)
                return &values[i];
        return nullptr;
    }
    void Insert(int8_t kind, int32_t value)
    {
        if (Find(kind) || size >= gw::kMaxGemAttrs)
            return;
        kinds[size] = kind;
        values[size++] = value;
    }
    // Every key of this map is in the other with the same value.
    bool Within(const GemAttrMap& other) const
    {
        for (int i = 0; i < size; ++i) {
            const int32_t* v = other.Find(kinds[i]);
            if (!v || *v != values[i])
                return false;
        }
        return true;
    }
};

// Kind and high part are signed bytes.
GemAttrMap BuildAttrMap(const unsigned char* equip, int count)
{
    GemAttrMap map;
    for (int i = 0; i < count; ++i) {
        const gw::GemAttr a = gw::gemAttr(equip, i);
        map.Insert(static_cast<int8_t>(a.kind), static_cast<int8_t>(a.high) * 65536 + a.low);
    }
    return map;
}

} // namespace

// ======================================================================================================
// Host objects and the grid
// ======================================================================================================

IItemContainer* CEquipCardCompose::GetComposeGrid()
{
    IItemSystem* system = ItemSystem();
    if (!system) {
        gw::LogText(Kernel(), kItemServiceMissing);
        return nullptr;
    }
    return system->GetContainer(gw::ContainerId::DialogGrid, 0);
}

IItemView* CEquipCardCompose::GridView(int cell)
{
    IItemContainer* grid = GetComposeGrid();
    return grid ? grid->GetView(cell) : nullptr;
}

IActorStates* CEquipCardCompose::PlayerStates()
{
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    return player ? player->GetStates() : nullptr;
}

// The grid shows the views the module made but never releases them: the module lets each go once the grid no
// longer holds it (the cell refilled or emptied).
void CEquipCardCompose::PutIntoCell(IItemContainer* grid, int cell, IItemView* view)
{
    grid->PutItem(cell, view, 1);
    m_cells.Reset(cell, view);
}

void CEquipCardCompose::ClearCell(IItemContainer* grid, int cell)
{
    grid->ClearCell(cell);
    m_cells.Reset(cell);
}

void CEquipCardCompose::ClearGrid(IItemContainer* grid)
{
    grid->ClearAll();
    m_cells.ResetAll();
}

// ======================================================================================================
// Opening the dialog
// ======================================================================================================

void GW_THISCALL CEquipCardCompose::Open(bool skillMode)
{
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    if (!player)
        return;
    // Gem removal or raise and wash open: this dialog stays closed, and the mode is not kept.
    if (gw::GemDialogsBusy(Hub())) {
        if (m_pInfo)
            m_pInfo->ShowText(g_composeTexts.refusalTip);
        return;
    }
    IActorStates* states = player->GetStates();
    if (!states || !states->CanEnter(kComposeState, 0, 0, 0, 0)) {
        if (m_pInfo)
            m_pInfo->ShowText(g_composeTexts.refusalTip);
        m_skillMode = skillMode ? 1 : 0;
        return;
    }
    states->Enter(kComposeState, 0, 0, 0, 0);
    m_evaluation = 0;
    if (IItemContainer* grid = GetComposeGrid())
        ClearGrid(grid);
    if (m_pGameUI) {
        m_stage = 0;
        m_open = 1;
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipComposeDlg, gw::Clear(names::kOneIntFormat), 1);
    }
    m_skillMode = skillMode ? 1 : 0;
}

int CEquipCardCompose::lua_Compose_SetOpen(lua_State* L)
{
    CEquipCardCompose* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    self->m_open = gw::lua::Number(L, 1) != 0.0 ? 1 : 0;
    if (IItemContainer* grid = self->GetComposeGrid())
        self->ClearGrid(grid);
    if (!self->m_open)
        if (IActorStates* states = self->PlayerStates())
            states->Leave(kComposeState);
    return 0;
}

// The safe lock closing the dialog: the script hears of it through event 68 when there is a user interface.
int CEquipCardCompose::OnSafeLockClosed(EventRecord* record)
{
    if (record->Params[0] != kSafeLockCheck || record->Params[1] != kSafeLockClosedState)
        return 0;
    m_stage = 0;
    m_open = 0;
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipComposeDlg, gw::Clear(names::kOneIntFormat), 0);
    return 1;
}

// ======================================================================================================
// Placing gems
// ======================================================================================================

// The refusals drag and use share (use adds UseClass); each shows its message and answers 1. Without the
// message service the level refusal is skipped, so such a gem is placed.
int CEquipCardCompose::RefuseGem(IItemView* view, bool byUse)
{
    auto refuse = [&](int message) {
        if (m_pRemind)
            m_pRemind->ShowMessage(message, 0);
        return 1;
    };
    if (view->GetKind() != gw::ItemKind::Gem)
        return refuse(Msg::NotGem);
    const unsigned char* tmpl = view->GetTemplate();
    if (!tmpl)
        return 0;
    if (gemCategory(tmpl) == kUnplaceableCategory)
        return refuse(Msg::Unplaceable);
    if (gw::gemLevel(tmpl) >= kTopGemLevel && m_pRemind)
        return refuse(Msg::TopLevel);
    if (byUse && gw::useClass(tmpl) != 0)
        return refuse(Msg::UseClass);
    return 0;
}

// A display copy of the bag gem, tied to its bag cell.
void CEquipCardCompose::PlaceGem(IItemContainer* grid, int cell, IItemView* source, int control, int sourceCell)
{
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, source->GetTypeId());
    if (!copy)
        return;
    PutIntoCell(grid, cell, copy);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(control, sourceCell);
    RefreshComposeDialog(false);
}

// A drop answers 1 for a missing record (nothing to hand on) and for every refusal it explained.
int GW_CDECL CEquipCardCompose::CellDrop(void* record, IUiControl*)
{
    CEquipCardCompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self)
        return 0;
    if (!rec.Valid())
        return 1;
    if (!self->m_open)
        return 0;
    const int sourceControl = rec.Int(gw::UiRec::ControlId), sourceCell = rec.Int(gw::UiRec::Cell);
    const int targetControl = rec.Int(gw::UiRec::DropTargetControl), targetCell = rec.Int(gw::UiRec::DropTargetCell);
    IItemSystem* system = self->ItemSystem();
    IItemContainer* source = system ? system->GetContainer(sourceControl, 0) : nullptr;
    IItemView* view = source ? source->GetView(sourceCell) : nullptr;
    IItemContainer* target = system ? system->GetContainer(targetControl, 0) : nullptr;
    // Any dialog cell but the result cell takes a gem, an occupied one included; cells beyond the dialog's six
    // are not the dialog's.
    if (!view || sourceControl != kBagControl || targetControl != kGridControl || !target ||
        targetCell == kResultCell || !gw::OwnedViews<kGridCells>::InRange(targetCell))
        return 0;
    if (self->RefuseGem(view, false))
        return 1;
    self->PlaceGem(target, targetCell, view, sourceControl, sourceCell);
    return 1;
}

// Using a gem puts it into the first free gem cell; a whole locked stack and a full dialog are ignored.
int GW_CDECL CEquipCardCompose::CellUse(void* record, IUiControl*)
{
    CEquipCardCompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId), cell = rec.Int(gw::UiRec::Cell);
    IItemSystem* system = self->ItemSystem();
    IItemContainer* source = system ? system->GetContainer(control, 0) : nullptr;
    IItemView* view = source ? source->GetView(cell) : nullptr;
    IItemContainer* grid = self->GetComposeGrid();
    if (!view || !grid)
        return 0;
    if (view->GetProperty(gw::ItemProperty::LockedCount) == view->GetProperty(gw::ItemProperty::Count))
        return 0;
    if (control != kBagControl)
        return 0;
    int target = -1;
    for (int c = 0; c < kGemCells && target < 0; ++c)
        if (!grid->IsOccupied(c))
            target = c;
    if (target < 0)
        return 0;
    if (self->RefuseGem(view, true))
        return 1;
    self->PlaceGem(grid, target, view, control, cell);
    return 1;
}

// The script's own cell numbers are kept to the dialog's cells.
int CEquipCardCompose::lua_Compose_RemoveGem(lua_State* L)
{
    CEquipCardCompose* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    const int cell = gw::lua::Int(L, 1);
    IItemContainer* grid = self->GetComposeGrid();
    if (!grid || !gw::OwnedViews<kGridCells>::InRange(cell) || !grid->GetView(cell))
        return 0;
    self->ClearCell(grid, cell);
    self->RefreshComposeDialog(false);
    return 0;
}

int CEquipCardCompose::OnInventoryChanged(EventRecord*)
{
    if (m_open)
        RefreshComposeDialog(true);
    return 0;
}

// ======================================================================================================
// Evaluation, the charm and the refresh
// ======================================================================================================

bool CEquipCardCompose::AllGemsSameLevel()
{
    IItemContainer* grid = GetComposeGrid();
    if (!grid)
        return false;
    int level = 0;
    for (int c = 0; c < kGemCells; ++c) {
        IItemView* view = grid->GetView(c);
        const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
        if (!tmpl)
            return false;
        if (c == 0)
            level = gw::gemLevel(tmpl);
        else if (gw::gemLevel(tmpl) != level)
            return false;
    }
    return true;
}

// The level of the bag gem behind cell 0's copy; -1 when the four do not share one level or a step is missing.
int CEquipCardCompose::ComposeGemLevel()
{
    if (!AllGemsSameLevel())
        return -1;
    IItemSystem* system = ItemSystem();
    IItemView* cell0 = system ? system->GetView(gw::ContainerId::DialogGrid, 0, 0) : nullptr;
    IItemLink* link = gw::CopyLink(cell0);
    IItem* item = link ? link->GetSourceItem() : nullptr;
    IItemView* view = item ? item->GetView() : nullptr;
    if (!view || view->GetKind() != gw::ItemKind::Gem)
        return -1;
    const unsigned char* tmpl = view->GetTemplate();
    return tmpl ? gw::gemLevel(tmpl) : -1;
}

int CEquipCardCompose::EvaluateCompose()
{
    m_evaluation = 0;
    IItemContainer* grid = GetComposeGrid();
    if (!grid)
        return 0;
    IItemView* views[kGemCells];
    const unsigned char* data[kGemCells];
    for (int c = 0; c < kGemCells; ++c) {
        views[c] = grid->GetView(c);
        data[c] = views[c] ? views[c]->GetItemData() : nullptr;
        if (!data[c])
            return m_evaluation = 3;
    }
    if (!AllGemsSameLevel())
        return m_evaluation = 3;

    const unsigned char* equip[kGemCells];
    for (int c = 0; c < kGemCells; ++c)
        equip[c] = gw::equipData(data[c]);
    const int count = gw::gemAttrCount(equip[0]);
    for (int c = 1; c < kGemCells; ++c)
        if (gw::gemAttrCount(equip[c]) != count)
            return m_evaluation = 2;
    GemAttrMap maps[kGemCells];
    for (int c = 0; c < kGemCells; ++c)
        maps[c] = BuildAttrMap(equip[c], count);
    for (int c = 1; c < kGemCells; ++c)
        if (!maps[0].Within(maps[c]))
            return m_evaluation = 2;
    for (int c = 1; c < kGemCells; ++c)
        if (!maps[c].Within(maps[0]))
            return m_evaluation = 2;

    // The preview is made from the last bound gem (its record goes into the composed gem), else cell 0's.
    int sourceCell = 0;
    bool anyBound = false;
    for (int c = 0; c < kGemCells; ++c)
        if (gw::bound(data[c]) != 0) {
            sourceCell = c;
            anyBound = true;
        }
    const unsigned char* sourceTmpl = views[sourceCell]->GetTemplate();
    int64_t previewType = sourceTmpl ? int64_t(10) * composeResultBase(sourceTmpl) + (anyBound ? 1 : 0) : 0;
    if (previewType < INT32_MIN || previewType > INT32_MAX)
        previewType = 0; // no type id of the host's tables
    m_preview.Reset();
    if (ComposeGemLevel() < kTopGemLevel && m_pResourceMgr && m_pItemLogic &&
        m_pResourceMgr->GetRow(kPreviewTable, static_cast<int>(previewType), 4)) {
        m_preview.Reset(m_pItemLogic->CreateTemplateView(static_cast<int>(previewType)));
        if (m_preview)
            m_preview.Get()->SetItemData(data[sourceCell], gw::kItemDataSize);
    }
    return m_evaluation = 1;
}

// A bag index the host answers outside the bag is no charm.
bool CEquipCardCompose::FindComposeCharm(int& bagIndex, int& container)
{
    bagIndex = -1;
    const int level = ComposeGemLevel();
    if (level == -1)
        return false;
    container = gw::ContainerId::Bag;
    if (m_pItemLogic) {
        bagIndex = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::ComposeCharm, 0, level);
        if (bagIndex == -1)
            bagIndex = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::ComposeCharm, 1, level);
    }
    if (bagIndex < 0 || bagIndex >= gw::kBagCells)
        bagIndex = -1;
    return bagIndex != -1;
}

int CEquipCardCompose::CountComposeCharms()
{
    const int level = ComposeGemLevel();
    if (level == -1 || !m_pItemLogic)
        return 0;
    return m_pItemLogic->CountItems(gw::ContainerId::Bag, 0, gw::UseCode::ComposeCharm, 2, level);
}

int CEquipCardCompose::CountBoundGems()
{
    int bound = 0;
    for (int c = 0; c < kGemCells; ++c) {
        IItemView* view = GridView(c);
        const unsigned char* data = view ? view->GetItemData() : nullptr;
        if (!data)
            return 0;
        bound += gw::bound(data) != 0 ? 1 : 0;
    }
    return bound;
}

void CEquipCardCompose::ShowComposeCharm(int container, int index, bool show)
{
    IItemContainer* grid = GetComposeGrid();
    if (!show) {
        if (grid)
            ClearCell(grid, kCharmCell);
        return;
    }
    IItemSystem* system = ItemSystem();
    IItemContainer* source = system ? system->GetContainer(container, 0) : nullptr;
    IItemView* view = source ? source->GetView(index) : nullptr;
    if (!view)
        return;
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return;
    if (!grid) {
        copy->Release(); // made for a grid that is gone
        return;
    }
    PutIntoCell(grid, kCharmCell, copy);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(container, index);
}

void CEquipCardCompose::ShowComposeCharmType(int level)
{
    IItemView* view = m_pItemLogic->CreateTemplateView(kCharmTypeBase + 10 * level);
    if (!view)
        return;
    if (IItemContainer* grid = GetComposeGrid())
        PutIntoCell(grid, kCharmCell, view);
    else
        view->Release();
}

// Event 69 tells the script whether a compose can start (flag), how many charms the bag holds, how many of
// the four gems are bound and the charm's name; four zeros while nothing can be composed.
void CEquipCardCompose::RefreshComposeDialog(bool zeroBoundCount)
{
    if (!GetComposeGrid() || !m_pGameUI || !m_pItemLogic)
        return;
    const int evaluation = EvaluateCompose();
    const int level = ComposeGemLevel();
    if ((evaluation == 1 || evaluation == 2) && m_stage != 5 && level != -1) {
        int boundCount = CountBoundGems();
        char name[kCharmNameSize] = "";
        int bagIndex = -1, container = gw::ContainerId::Bag, charmCount = 0;
        const bool found = FindComposeCharm(bagIndex, container);
        if (found) {
            if (IItemView* view = m_pItemLogic->GetViewAt(container, bagIndex))
                gw::CopyText(name, sizeof(name), m_pItemLogic->GetItemName(view->GetTypeId()));
            ShowComposeCharm(container, bagIndex, true);
            charmCount = CountComposeCharms();
        } else {
            gw::CopyText(name, sizeof(name), m_pItemLogic->GetItemName(kCharmTypeBase + 10 * level));
            ShowComposeCharmType(level);
        }
        if (zeroBoundCount)
            boundCount = 0;
        const int flag = AllGemsSameLevel() && found ? 1 : 0;
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipCompose, gw::Clear(names::kUpdateFormat), flag,
                                    charmCount, boundCount, name);
        return;
    }
    ShowComposeCharm(0, 0, false);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipCompose, gw::Clear(names::kUpdateZeroFormat), 0, 0, 0,
                                0);
}

int CEquipCardCompose::lua_Compose_GetCost(lua_State* L)
{
    CEquipCardCompose* self = m_pSingleton;
    if (!self)
        return 0;
    int32_t cost = 0;
    if (self->AllGemsSameLevel())
        cost = gw::GemLevelCost(self->m_pResourceMgr, self->ComposeGemLevel(), gw::GemLevel::ComposeCost);
    return gw::lua::PushNumber(L, cost);
}

// ======================================================================================================
// Dialog cells
// ======================================================================================================

void CEquipCardCompose::DrawMark(gw::UiRecord& rec, IImage* mark)
{
    if (!mark)
        return;
    gw::ControlRect cell{rec.Int(gw::UiRec::DrawX), rec.Int(gw::UiRec::DrawY), rec.Int(gw::UiRec::DrawWidth),
                         rec.Int(gw::UiRec::DrawHeight), true};
    const gw::DrawPoint at = gw::CentreIn(cell, mark);
    mark->DrawFrame(at.x, at.y, 0);
}

// The grid's cells hold only the copies and template views the gem dialogs made: a copy is drawn through its
// own link, a template view (the charm, the preview, decompose's gems) through the link of the client's object
// behind it. The result cell draws the preview or a mark and answers 1; the others answer 0.
int GW_CDECL CEquipCardCompose::CellDraw(void* record, IUiControl*)
{
    CEquipCardCompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::DrawControl) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::DrawCell);
    IItemSystem* system = self->ItemSystem();
    if (IItemView* view = system ? system->GetView(gw::ContainerId::DialogGrid, 0, cell) : nullptr) {
        // The closing sequence hides the gems that went into the compose.
        if (self->m_stage != 6)
            if (IItemLink* link = gw::ShownLink(view))
                link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
        return 0;
    }
    if (cell != kResultCell)
        return 0;
    if (self->m_stage == 6 && self->m_lastSuccess == 1) {
        IItemView* cell0 = system ? system->GetView(gw::ContainerId::DialogGrid, 0, 0) : nullptr;
        if (IItemLink* link = gw::ShownLink(cell0))
            link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
        return 0;
    }
    switch (self->m_evaluation) {
    case 1:
        if (IItemLink* link = gw::ShownLink(self->m_preview.Get()))
            link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
        break;
    case 2:
        self->DrawMark(rec, self->m_pAttrMark);
        break;
    case 3:
        self->DrawMark(rec, self->m_pIncompleteMark);
        break;
    default:
        break;
    }
    return 1;
}

// No cell of the dialog can be dragged out.
int GW_CDECL CEquipCardCompose::CellQuery(void* record, IUiControl*)
{
    CEquipCardCompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    rec.AnswerCellQuery(false, true);
    return 1;
}

// Item tooltips are kept within 1280 bytes, the terminator included.
int GW_CDECL CEquipCardCompose::CellTooltip(void* record, IUiControl*)
{
    CEquipCardCompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::Cell);
    IItemContainer* grid = self->GetComposeGrid();
    if (IItemView* view = grid ? grid->GetView(cell) : nullptr) {
        if (IItemLink* link = gw::ShownLink(view))
            rec.WriteTooltipAtMost(link->GetTooltip(nullptr, 0, 0), kTooltipBound);
        return 1;
    }
    IItemView* cell0 = grid ? grid->GetView(0) : nullptr;
    const unsigned char* tmpl = cell0 ? cell0->GetTemplate() : nullptr;
    if (cell != kResultCell || !tmpl)
        return 1;
    const int level = gw::gemLevel(tmpl);
    switch (self->m_evaluation) {
    case 1:
        rec.WriteTooltip(gw::Clear(names::kTipComposable));
        if (IItemLink* link = gw::ShownLink(self->m_preview.Get()))
            rec.WriteTooltipAtMost(link->GetTooltip(nullptr, 0, 0), kTooltipBound);
        break;
    case 2: {
        char text[kTooltipBound];
        std::snprintf(text, sizeof(text), gw::Clear(names::kTipAttrsDiffer), level + 1);
        rec.WriteTooltip(text);
        break;
    }
    case 3:
        rec.WriteTooltip(gw::Clear(names::kTipIncomplete));
        break;
    default:
        break;
    }
    return 1;
}

// ======================================================================================================
// The compose cycle: start, animation and request
// ======================================================================================================

void CEquipCardCompose::StartCompose()
{
    if (m_stage != 0 || !AllGemsSameLevel())
        return;
    m_stage = 1;
    PostEvent(gw::Event::PlayCueType, gw::Event::PlayCueSub, static_cast<GwParam>(gw::Cue::Start), 0, 0, 0, 0);
}

// The two arguments are read as the script passes them and change nothing.
int CEquipCardCompose::lua_Compose_Start(lua_State* L)
{
    CEquipCardCompose* self = m_pSingleton;
    [[maybe_unused]] const bool first = gw::lua::Bool(L, 1);
    [[maybe_unused]] const double second = gw::lua::Number(L, 2);
    if (self && self->m_open)
        self->StartCompose();
    return 0;
}

int CEquipCardCompose::lua_Compose_IsIdle(lua_State* L)
{
    CEquipCardCompose* self = m_pSingleton;
    return self ? gw::lua::PushNumber(L, self->m_stage == 0 ? 1 : 0) : 0;
}

int CEquipCardCompose::lua_Compose_ResetStage(lua_State*)
{
    if (CEquipCardCompose* self = m_pSingleton)
        self->m_stage = 0;
    return 0;
}

void CEquipCardCompose::AdvanceComposeFrame(int stage)
{
    if (stage >= 0 && stage < kStageCount)
        m_pacer.Step({&m_counters[stage]});
}

void CEquipCardCompose::SetComposeStage(int stage) { m_stage = stage >= 7 ? 0 : stage; }

int CEquipCardCompose::FrameOfStage(int stage) const
{
    return stage >= 0 && stage < kStageCount ? gw::FrameOf(m_counters[stage]) : 0;
}

IImage* CEquipCardCompose::ComposeStageImage(int stage)
{
    switch (stage) {
    case 1: return m_images[1];
    case 2: return m_images[4];
    case 5: return m_lastSuccess == 1 ? m_images[5] : m_images[6];
    case 6: return m_images[7];
    default: return nullptr;
    }
}

void CEquipCardCompose::DrawCentred(const gw::ControlRect& r, IImage* image, int frame, int dx, int dy)
{
    const gw::DrawPoint at = gw::CentreIn(r, image);
    gw::DrawImageFrame(image, gw::Offset(at.x, dx), gw::Offset(at.y, dy), frame);
}

// Control 57 runs the stages; control 58 adds the glow of the second stage. Neither acts while the dialog is
// closed. The answer is always 0.
int GW_CDECL CEquipCardCompose::DrawComposeAnimation(void* record, IUiControl* control)
{
    CEquipCardCompose* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    const int id = rec.Int(gw::UiRec::ControlId);
    if (id == kAnimationControl) {
        self->DrawStage(control);
    } else if (id == kGlowControl && self->m_stage == 2 && control) {
        IImage* glow = self->m_images[0];
        const int f = self->FrameOfStage(2) - 3;
        if (glow && f >= 0 && f < gw::FrameCount(glow))
            self->DrawCentred(gw::RectOf(control), glow, f, 0, 0);
    }
    return 0;
}

void CEquipCardCompose::DrawStage(IUiControl* control)
{
    const gw::ControlRect r = gw::RectOf(control);
    IImage** img = m_images;
    switch (m_stage) {
    case 1:
    case 2: {
        // A sequence shows each frame for four draws and moves on on the draw that shows its last frame.
        const int s = m_stage;
        IImage* image = ComposeStageImage(s);
        const int f = FrameOfStage(s);
        const int frames = gw::FrameCount(image);
        if (image && control && f >= 0 && f < frames) {
            DrawCentred(r, image, f, s == 1 ? -1 : 0, 0);
            if (f + 1 >= frames) {
                m_counters[s] = 0;
                SetComposeStage(s + 1);
            } else {
                AdvanceComposeFrame(s);
            }
        } else {
            m_counters[s] = 0;
            SetComposeStage(s + 1);
        }
        break;
    }
    case 3:
        // Gems that no longer share one level send nothing: the animation then holds in stage 4 until a reset.
        if (AllGemsSameLevel())
            SendComposeRequest();
        if (img[4] && control && gw::FrameCount(img[4]) > 0)
            DrawCentred(r, img[4], gw::LastFrame(img[4]), -2, 0);
        m_stage = 4;
        break;
    case 4:
        // Waiting for the server: the reply moves the stage on.
        if (img[4] && control && gw::FrameCount(img[4]) > 0)
            DrawCentred(r, img[4], gw::LastFrame(img[4]), 0, 0);
        break;
    case 5: {
        IImage* result = ComposeStageImage(5);
        const int f = FrameOfStage(5);
        if (img[3] && control) {
            const int g = f - 7;
            if (g >= 0 && g < gw::FrameCount(img[3]))
                DrawCentred(r, img[3], g, 0, 0);
            else if (g < 0 && gw::FrameCount(img[4]) > 0)
                DrawCentred(r, img[4], gw::LastFrame(img[4]), 0, 0);
        }
        if (result && control && f >= 0) {
            const int frames = gw::FrameCount(result);
            if (f < frames) {
                DrawCentred(r, result, f, -2, 0);
                if (f + 1 >= frames) {
                    m_counters[5] = 0;
                    SetComposeStage(6);
                } else {
                    AdvanceComposeFrame(5);
                }
            } else {
                m_counters[5] = 0;
                SetComposeStage(6);
            }
        } else {
            m_counters[5] = 0;
            SetComposeStage(6);
        }
        break;
    }
    case 6: {
        // Image 7 sets the length of the closing sequence after a failure too, when nothing is drawn.
        const int f = FrameOfStage(6);
        const int frames = gw::FrameCount(img[7]);
        if (img[7] && control && f >= 0 && f < frames) {
            if (m_lastSuccess == 1) {
                DrawCentred(r, img[7], f, 0, 2);
                if (img[2] && f < gw::FrameCount(img[2]))
                    DrawCentred(r, img[2], f, 0, 2);
            }
            if (f + 1 < frames) {
                AdvanceComposeFrame(6);
                break;
            }
        }
        if (IItemContainer* grid = GetComposeGrid()) {
            ClearGrid(grid);
            RefreshComposeDialog(false);
        }
        m_counters[6] = 0;
        SetComposeStage(7);
        break;
    }
    default:
        break;
    }
}

// The four gems, one key per bag cell they come from (its count the cells it fills), then the charm.
void CEquipCardCompose::SendComposeRequest()
{
    IItemContainer* grid = GetComposeGrid();
    if (!grid)
        return;
    gw::ItemLocationKey keys[kMaxRequestKeys] = {};
    int n = 0;
    for (int c = 0; c < kGemCells; ++c) {
        IItemView* view = grid->GetView(c);
        if (!view)
            continue;
        // Only a display copy names a bag cell: a template view the decompose dialog left in the shared grid
        // has no source to key and goes the way of a copy without its link.
        IItemLink* link = gw::CopyLink(view);
        if (!link) {
            gw::LogText(Kernel(), kItemLinkMissing);
            continue;
        }
        const int code = m_pItemLogic ? m_pItemLogic->GetContainerCode(link->GetSourceContainer()) : -1;
        const int pos = link->GetSourcePos();
        int j = 0;
        while (j < n && !(static_cast<int8_t>(keys[j].container) == code && static_cast<int8_t>(keys[j].position) == pos))
            ++j;
        if (j < n)
            ++keys[j].count;
        else
            keys[n++] = gw::MakeLocationKey(gw::ContainerId::Bag, static_cast<uint8_t>(pos), 1);
    }
    int bagIndex = -1, container = gw::ContainerId::Bag;
    if (FindComposeCharm(bagIndex, container))
        keys[n++] = gw::MakeLocationKey(gw::ContainerId::Bag, static_cast<uint8_t>(bagIndex), 1);

    gw::RequestBuilder b(gw::Op::Compose);
    b.Byte(1).Int16(static_cast<int16_t>(n));
    for (int k = 0; k < n; ++k)
        b.Key(keys[k]);
    b.At(kSkillRequestByte).Byte(m_skillMode ? kSkillRequestMark : 0);
    gw::SendServerRequest(this, gw::Service::Compose, b.Request());
}

// Asks for the compose information of the gems' level (0xFF without one); any time, open or not.
void CEquipCardCompose::SendInfoRequest()
{
    gw::RequestBuilder b(gw::Op::ComposeInfo);
    b.Byte(static_cast<uint8_t>(ComposeGemLevel()));
    gw::SendServerRequest(this, gw::Service::Shared, b.Request());
}

int CEquipCardCompose::lua_Compose_RequestInfo(lua_State*)
{
    if (CEquipCardCompose* self = m_pSingleton)
        self->SendInfoRequest();
    return 0;
}

// ======================================================================================================
// The server's replies
// ======================================================================================================

// A compose reply while the dialog is closed is consumed and changes nothing. The information reply is
// handled open or not.
int CEquipCardCompose::OnModuleReply(EventRecord* record)
{
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(record, {gw::Op::Compose, gw::Op::ComposeInfo});
    if (!outcome.mine)
        return 0;
    const int16_t result = outcome.reply.Result();
    if (outcome.reply.Operation() == gw::Op::ComposeInfo) {
        if (result != 0) {
            if (m_pRemind)
                m_pRemind->ShowMessage(result, 0);
        } else if (m_pGameUI) {
            m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnDoCardCompose, "");
        }
        return 1;
    }
    if (!m_open)
        return 1;
    if (GetComposeGrid())
        RefreshComposeDialog(true);
    m_evaluation = 0;
    if (result == 0) {
        if (m_pRemind)
            m_pRemind->ShowMessage(Msg::Done, 0);
        m_lastSuccess = 1;
        PostEvent(gw::Event::PlayCueType, gw::Event::PlayCueSub, static_cast<GwParam>(gw::Cue::Success), 0, 0, 0, 0);
    } else {
        if (m_pRemind)
            m_pRemind->ShowMessage(result, 0);
        m_lastSuccess = 0;
        PostEvent(gw::Event::PlayCueType, gw::Event::PlayCueSub, static_cast<GwParam>(gw::Cue::Failure), 0, 0, 0, 0);
    }
    m_stage = 5;
    return 1;
}

// ======================================================================================================
// Skill information for the dialog's script
// ======================================================================================================

// Keys 2 to 4 come from the compose skill's record of the player's level and are left out without it.
int CEquipCardCompose::lua_Compose_GetSkillInfo(lua_State* L)
{
    CEquipCardCompose* self = m_pSingleton;
    if (!self)
        return 0;
    if (self->m_skillMode == 0)
        return gw::lua::PushNil(L);
    lua_createtable(L, 0, 0);
    ILuaHelper* helper = self->m_pLuaHelper;
    auto set = [&](const char* key, int32_t value) {
        if (helper)
            helper->SetTableInteger(L, key, value, -1);
    };
    if (self->m_pSkillPoints)
        set(gw::Clear(names::kKeySkillPoints), self->m_pSkillPoints->GetPoints());
    int value = 0, level = 0;
    if (self->m_pSkillLevels) {
        value = self->m_pSkillLevels->GetSkillValue(kComposeSkill);
        level = self->m_pSkillLevels->GetSkillLevel(kComposeSkill);
    }
    const int64_t key = int64_t(kComposeSkill) * 1000 + level;
    const SkillLevelRecord* record =
        self->m_pSkillRecords && key >= INT32_MIN && key <= INT32_MAX
            ? self->m_pSkillRecords->FindSkillRecord(static_cast<int>(key))
            : nullptr;
    if (record) {
        const gw::SkillEffectSums sums = gw::sumSkillEffects(record, kComposeSkillEffect);
        set(gw::Clear(names::kKeyComposePoints), gw::skillPointsPerUse(record));
        set(gw::Clear(names::kKeyComposeFlat), sums.flat);
        set(gw::Clear(names::kKeyComposePerMille), sums.perMille);
    }
    set(gw::Clear(names::kKeySkillValue), value);
    set(gw::Clear(names::kKeySkillLevel), level);
    return 1;
}

extern "C" GW_EXPORT IEquipCardCompose* GW_CDECL CreateEquipCardCompose(IKernel* kernel, IModuleManager* manager,
                                                                        const char* name)
{
    return CreateModuleObject<CEquipCardCompose>(kernel, manager, name);
}

