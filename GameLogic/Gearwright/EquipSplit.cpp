// CEquipSplit: breaking an equipment up at a non-player character, in one of two dialogs: the refine split
// (tab 0, service 61) turns a refined equipment into refine material by its refine level, the material split
// (tab 1, service 60) into up to four materials. Data table 64 says what an equipment yields; the module
// checks the equipment, shows the yield in output cells, enables the tab's confirm button and sends the
// request. The split itself is the server's.
//
// The dialog's cells are the module's own: four sections of four views, drawn by the module's callbacks.
//   section 0  control 1513  cell 0     the refine split's equipment (display copy)
//   section 1  control 1515  cell 0     the material split's equipment (display copy)
//   section 2  control 1514  cell 0     the refine split's output (template view)
//   section 3  control 1516  cells 0-3  the material split's outputs (template views)
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, place, outputs, remove, confirm, reply, draw, close.
#include <iterator>

#include "Catalogue.h"
#include "ControlCommand.h"
#include "DisplayCopy.h"
#include "EquipSplitRow.h"
#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"
#include "Ui.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipSplit";
namespace names = gw::txt::EquipSplit;

constexpr int kTabCount = 2;
constexpr int kSectionCount = 4;
constexpr int kCellsPerSection = 4;
constexpr int kAllCells = 4; // the release index that empties a whole section
} // namespace

class CEquipSplit final : public TModule<CEquipSplit, IEquipSplit> {
public:
    static const MessageMap<CEquipSplit> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnItemMoved(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnButtonClicked(EventRecord* record);

    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL BagUse(void* record, IUiControl* control);

    static int lua_EquipSplit_OpenUI(lua_State* L);
    static int lua_EquipSplit_CloseUI(lua_State* L);
    static int lua_EquipSplit_GetEquipCardNum(lua_State* L);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    void Place(int bagIndex, int tab);
    bool PlacementAllowed(IItemView* bagView, int tab);
    void RefreshOutputs(int tab);
    void RefreshRefineOutput();
    void RefreshMaterialOutputs();
    int Remove(int control, int cell);
    void ReleaseCells(int section, int cell);
    void ReleaseAll();
    void SetConfirm(int tab, double value);
    void ShowMessage(int number);
    IItemView* EquipmentCopy(int tab);
    IItemLink* EquipmentLink(int tab);
    int RefineLevelThroughCopy();
    void SendSplit(int tab);

    IGameUI* m_pGameUI = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IItemSystem* m_pItemSystem = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    uint8_t m_open = 0;
    int32_t m_tab = 0;
    gw::OwnedViews<kCellsPerSection> m_cells[kSectionCount];
    IItemLogic* m_pCellLogic = nullptr; // the item service that makes the cells' views
};

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipSplit> kEntries[] = {
    {2, 1, &CEquipSplit::OnLoadUi},
    {2, 4, &CEquipSplit::OnUnloadUi},
    {3100, 9, &CEquipSplit::OnServiceOpen},
    {3300, 20, &CEquipSplit::OnItemMoved},
    {2700, 22, &CEquipSplit::OnModuleReply},
    {2600, 1301, &CEquipSplit::OnButtonClicked},
    {0, 0, nullptr},
};
const MessageMap<CEquipSplit> CEquipSplit::kMessageMap = {nullptr, kEntries};

namespace {
namespace Control {
constexpr int Bag = 1;
constexpr int RefineEquip = 1513;
constexpr int RefineOutput = 1514;
constexpr int MaterialEquip = 1515;
constexpr int MaterialOutput = 1516;
} // namespace Control
} // namespace

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellTooltip, &CEquipSplit::CellTooltip, Control::RefineEquip},
    {gw::UiKind::CellTooltip, &CEquipSplit::CellTooltip, Control::RefineOutput},
    {gw::UiKind::CellTooltip, &CEquipSplit::CellTooltip, Control::MaterialEquip},
    {gw::UiKind::CellTooltip, &CEquipSplit::CellTooltip, Control::MaterialOutput},
    {gw::UiKind::CellDraw, &CEquipSplit::CellDraw, Control::RefineEquip},
    {gw::UiKind::CellDraw, &CEquipSplit::CellDraw, Control::RefineOutput},
    {gw::UiKind::CellDraw, &CEquipSplit::CellDraw, Control::MaterialEquip},
    {gw::UiKind::CellDraw, &CEquipSplit::CellDraw, Control::MaterialOutput},
    {gw::UiKind::CellQuery, &CEquipSplit::CellQuery, Control::RefineEquip},
    {gw::UiKind::CellQuery, &CEquipSplit::CellQuery, Control::RefineOutput},
    {gw::UiKind::CellQuery, &CEquipSplit::CellQuery, Control::MaterialEquip},
    {gw::UiKind::CellQuery, &CEquipSplit::CellQuery, Control::MaterialOutput},
    {gw::UiKind::CellUse, &CEquipSplit::CellUse, Control::RefineEquip},
    {gw::UiKind::CellUse, &CEquipSplit::CellUse, Control::RefineOutput},
    {gw::UiKind::CellUse, &CEquipSplit::CellUse, Control::MaterialEquip},
    {gw::UiKind::CellUse, &CEquipSplit::CellUse, Control::MaterialOutput},
    {gw::UiKind::CellUse, &CEquipSplit::BagUse, Control::Bag},
};
static_assert(std::size(kCallbacks) == 17);

static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaOpenUI, &CEquipSplit::lua_EquipSplit_OpenUI},
    {names::kLuaCloseUI, &CEquipSplit::lua_EquipSplit_CloseUI},
    {names::kLuaGetEquipCardNum, &CEquipSplit::lua_EquipSplit_GetEquipCardNum},
};

// The six components under their plain names; a missing one is neither tested nor logged here, every use
// tests it instead. Only a kernel without a hub is logged, as for every module.
int CEquipSplit::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IServiceHub* hub = gw::HubForLoad(Kernel(), kSourcePath, __LINE__);
    if (!hub)
        return 0;
    m_pGameUI = gw::FindComponent<IGameUI>(hub, kGameUiPlain);
    m_pActorMgr = gw::FindConverted<IActorMgr>(hub, kActorMgrPlain);
    m_pRemind = gw::FindComponent<IRemindSystem>(hub, kRemindPlain);
    m_pItemLogic = gw::FindComponent<IItemLogic>(hub, kItemLogicPlain);
    m_pItemSystem = gw::FindComponent<IItemSystem>(hub, kItemSystemPlain);
    m_pResourceMgr = gw::FindComponent<IResourceMgr>(hub, kResourceMgrPlain);
    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    ReleaseAll();
    m_pCellLogic = m_pItemLogic;
    return 0;
}

int CEquipSplit::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    ReleaseAll();
    return 0;
}

// ======================================================================================================
// Tabs, cells and the dialogs' controls
// ======================================================================================================

namespace {

constexpr int kRefineTab = 0;
constexpr int kMaterialTab = 1;
constexpr int kMaxRefineLevel = gw::SplitRow::MaxRefineLevel;

bool IsTab(int tab) { return tab == kRefineTab || tab == kMaterialTab; }
bool IsCell(int cell) { return cell >= 0 && cell < kCellsPerSection; }
int EquipSection(int tab) { return tab; }
int OutputSection(int tab) { return tab == kRefineTab ? 2 : 3; }

// The section a control shows, or -1.
int SectionOf(int control)
{
    switch (control) {
    case Control::RefineEquip: return 0;
    case Control::MaterialEquip: return 1;
    case Control::RefineOutput: return 2;
    case Control::MaterialOutput: return 3;
    default: return -1;
    }
}

const char* ConfirmPath(int tab) { return tab == kRefineTab ? names::kRefineConfirm : names::kMaterialConfirm; }

struct TabRules {
    int service;
    uint8_t operation;
    int notEquipment;
};
constexpr TabRules kTabs[kTabCount] = {
    {gw::Service::RefineSplit, gw::Op::RefineSplit, 54101},
    {gw::Service::MaterialSplit, gw::Op::MaterialSplit, 54100},
};

namespace Msg {
constexpr int ItemRefused = 20158;
constexpr int NotRefineSplittable = 54103;
constexpr int NoRefineYield = 54102;
constexpr int NoRefineRow = 54104;
constexpr int NoMaterialRow = 54105;
constexpr int NoMaterial = 54100;
} // namespace Msg

constexpr int kButtonFirst = 66200;
constexpr int kButtonLast = 66298;
constexpr int kRefineConfirmButton = 66201;
constexpr int kMaterialConfirmButton = 66202;

} // namespace

// Index 0..3 releases that cell, 4 the whole section; any other index releases nothing.
void CEquipSplit::ReleaseCells(int section, int cell)
{
    if (section < 0 || section >= kSectionCount)
        return;
    if (cell == kAllCells)
        m_cells[section].ResetAll();
    else
        m_cells[section].Reset(cell);
}

void CEquipSplit::ReleaseAll()
{
    for (int section = 0; section < kSectionCount; ++section)
        ReleaseCells(section, kAllCells);
}

void CEquipSplit::SetConfirm(int tab, double value) { gw::SetControlEnabled(m_pGameUI, ConfirmPath(tab), value); }

// Without the message service the message is skipped; what the message goes with still happens.
void CEquipSplit::ShowMessage(int number)
{
    if (m_pRemind)
        m_pRemind->ShowMessage(number, 0);
}

IItemView* CEquipSplit::EquipmentCopy(int tab) { return IsTab(tab) ? m_cells[EquipSection(tab)].Get(0) : nullptr; }

// The copy's link to the bag item; only a display copy has one.
IItemLink* CEquipSplit::EquipmentLink(int tab)
{
    IItemView* copy = EquipmentCopy(tab);
    return gw::CopyLink(copy);
}

// The refine level of the refine split's equipment, read through its copy's source; 0 when unknown.
int CEquipSplit::RefineLevelThroughCopy()
{
    IItemLink* link = EquipmentLink(kRefineTab);
    if (!link || link->GetSourceKind() != gw::ItemKind::Equipment)
        return 0;
    IEquipItem* equipment = AsEquipItem(link->GetSourceItem());
    return equipment ? equipment->GetRefineLevel() : 0;
}

// ======================================================================================================
// Opening the dialogs
// ======================================================================================================

int CEquipSplit::OnServiceOpen(EventRecord* record)
{
    const GwParam service = record->Params[1];
    if (service == gw::Service::RefineSplit)
        gw::ShowDialogControl(m_pGameUI, names::kRefineDialog);
    else if (service == gw::Service::MaterialSplit)
        gw::ShowDialogControl(m_pGameUI, names::kMaterialDialog);
    return 0;
}

// (tab): opens tab 0 or 1 with its confirm button disabled.
int CEquipSplit::lua_EquipSplit_OpenUI(lua_State* L)
{
    CEquipSplit* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    const int tab = gw::lua::Int(L, 1);
    if (!IsTab(tab))
        return 0;
    self->m_open = 1;
    self->m_tab = tab;
    self->SetConfirm(tab, 0.0);
    return 0;
}

// (tab): closes the dialog and empties every cell.
int CEquipSplit::lua_EquipSplit_CloseUI(lua_State* L)
{
    CEquipSplit* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    const int tab = gw::lua::Int(L, 1);
    if (!IsTab(tab))
        return 0;
    self->m_open = 0;
    self->ReleaseAll();
    self->SetConfirm(tab, 0.0);
    return 0;
}

// (tab) -> the gem count of that tab's equipment; 0 for an empty cell or another tab.
int CEquipSplit::lua_EquipSplit_GetEquipCardNum(lua_State* L)
{
    CEquipSplit* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    IItemLink* link = self->EquipmentLink(gw::lua::Int(L, 1));
    IEquipItem* equipment = link ? AsEquipItem(link->GetSourceItem()) : nullptr;
    return gw::lua::PushInt(L, equipment ? gw::gemCount(equipment->GetEquipData()) : 0);
}

// ======================================================================================================
// Placing an equipment
// ======================================================================================================

int CEquipSplit::OnItemMoved(EventRecord* record)
{
    if (!m_pItemLogic || !m_pRemind)
        return 0;
    const GwParam source = record->Params[0], target = record->Params[2];
    const int sourceCell = static_cast<int>(record->Params[1]);
    const bool fromOwn = SectionOf(static_cast<int>(source)) >= 0;
    // Nothing may be dropped onto the outputs.
    if ((source == Control::Bag || fromOwn) && (target == Control::RefineOutput || target == Control::MaterialOutput))
        return 1;
    if (fromOwn)
        return Remove(static_cast<int>(source), sourceCell);
    if (source != Control::Bag || (target != Control::RefineEquip && target != Control::MaterialEquip) || !m_open)
        return 0;
    IItemSystem* system = m_pItemLogic->GetItemSystem();
    IItemContainer* bag = system ? system->GetContainer(gw::ContainerId::Bag, 0) : nullptr;
    IItemView* view = bag ? bag->GetView(sourceCell) : nullptr;
    if (!view)
        return 1;
    // A dragged item refused for any reason is refused here.
    if (m_pItemLogic->CheckItem(view) != 0) {
        m_pRemind->ShowMessage(Msg::ItemRefused, 0);
        return 1;
    }
    Place(sourceCell, target == Control::RefineEquip ? kRefineTab : kMaterialTab);
    return 1;
}

// Using a bag item places it into the current tab; only a plain refusal (1) refuses it.
int GW_CDECL CEquipSplit::BagUse(void* record, IUiControl*)
{
    CEquipSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    if (!self->m_pItemLogic || !self->m_pRemind)
        return 1;
    const int cell = rec.Int(gw::UiRec::Cell);
    IItemSystem* system = self->m_pItemLogic->GetItemSystem();
    IItemContainer* bag = system ? system->GetContainer(gw::ContainerId::Bag, 0) : nullptr;
    IItemView* view = bag ? bag->GetView(cell) : nullptr;
    if (!view)
        return 1;
    if (self->m_pItemLogic->CheckItem(view) == 1) {
        self->m_pRemind->ShowMessage(Msg::ItemRefused, 0);
        return 1;
    }
    self->Place(cell, self->m_tab);
    return 1;
}

// The checks of a tab, in order; a check without a message just refuses.
bool CEquipSplit::PlacementAllowed(IItemView* view, int tab)
{
    if (view->GetKind() != gw::ItemKind::Equipment) {
        ShowMessage(kTabs[tab].notEquipment);
        return false;
    }
    const unsigned char* tmpl = view->GetTemplate();
    if (!tmpl)
        return false;
    const unsigned char* row = gw::FindSplitRow(m_pResourceMgr, tmpl);
    if (tab == kRefineTab) {
        if (gw::refineSplittable(tmpl) == 0) {
            ShowMessage(Msg::NotRefineSplittable);
            return false;
        }
        IItem* item = HeldItem(view);
        if (!item)
            return false;
        const int level = item->GetRefineLevel();
        if (level < 1 || level > kMaxRefineLevel) {
            ShowMessage(Msg::NoRefineYield);
            return false;
        }
        if (!row) {
            ShowMessage(Msg::NoRefineRow);
            return false;
        }
        if (gw::refineSplitOutputCount(row, level) == 0) {
            ShowMessage(Msg::NoRefineYield);
            return false;
        }
        return true;
    }
    if (!row) {
        ShowMessage(Msg::NoMaterialRow);
        return false;
    }
    for (int k = 0; k < gw::SplitRow::MaterialCount; ++k)
        if (gw::isSplitMaterial(gw::splitMaterial(row, k)))
            return true;
    ShowMessage(Msg::NoMaterial);
    return false;
}

// The new copy is made before the one it replaces is released: a copy the host cannot make keeps the
// equipment already placed.
void CEquipSplit::Place(int bagIndex, int tab)
{
    if (!IsTab(tab) || !m_pItemLogic)
        return;
    IItemView* view = m_pItemLogic->GetViewAt(gw::ContainerId::Bag, bagIndex);
    if (!view || !PlacementAllowed(view, tab))
        return;
    IItemView* copy = m_pCellLogic ? m_pCellLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId()) : nullptr;
    if (!copy)
        return;
    m_cells[EquipSection(tab)].Reset(0, copy);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(gw::ContainerId::Bag, bagIndex);
    SetConfirm(tab, 1.0);
    RefreshOutputs(tab);
}

// ======================================================================================================
// The outputs
// ======================================================================================================

void CEquipSplit::RefreshOutputs(int tab)
{
    if (!m_pGameUI)
        return;
    if (tab == kRefineTab)
        RefreshRefineOutput();
    else if (tab == kMaterialTab)
        RefreshMaterialOutputs();
}

// The output shows the material with count property 1 whenever the level yields any (the script shows the
// amount from event 445).
void CEquipSplit::RefreshRefineOutput()
{
    IItemView* copy = EquipmentCopy(kRefineTab);
    if (!copy || !copy->GetItem()) {
        ReleaseCells(OutputSection(kRefineTab), kAllCells);
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnEquipSplitUpdateUI, names::kUpdateFormat, 0, 0, 0);
        return;
    }
    const unsigned char* row = gw::FindSplitRow(m_pResourceMgr, copy->GetTemplate());
    const int level = RefineLevelThroughCopy();
    if (!row || level <= 0 || level > kMaxRefineLevel)
        return;
    const int count = gw::refineSplitOutputCount(row, level);
    if (m_pCellLogic) {
        IItemView* output = m_pCellLogic->CreateTemplateView(gw::refineSplitOutputType(row));
        m_cells[OutputSection(kRefineTab)].Reset(0, output);
        if (output)
            output->SetProperty(gw::ItemProperty::Count, count >= 1 ? 1 : 0);
    }
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnEquipSplitUpdateUI, names::kUpdateFormat, 0, 0, count);
}

// A material entry without a type leaves its output cell as it was.
void CEquipSplit::RefreshMaterialOutputs()
{
    IItemView* copy = EquipmentCopy(kMaterialTab);
    const unsigned char* tmpl = copy ? copy->GetTemplate() : nullptr;
    if (!tmpl) {
        ReleaseCells(OutputSection(kMaterialTab), kAllCells);
        return;
    }
    const unsigned char* row = gw::FindSplitRow(m_pResourceMgr, tmpl);
    if (!row)
        return;
    for (int k = 0; k < gw::SplitRow::MaterialCount; ++k) {
        const gw::SplitMaterial material = gw::splitMaterial(row, k);
        if (material.typeId <= 0)
            continue;
        IItemView* output = m_pCellLogic ? m_pCellLogic->CreateTemplateView(material.typeId) : nullptr;
        m_cells[OutputSection(kMaterialTab)].Reset(k, output);
        if (output)
            output->SetProperty(gw::ItemProperty::Count, material.count);
    }
}

// ======================================================================================================
// Taking an equipment or an output out
// ======================================================================================================

// The cell comes from the host's event or record: only 0..3 name a cell; any other is ignored.
int CEquipSplit::Remove(int control, int cell)
{
    const int section = SectionOf(control);
    if (section < 0 || !IsCell(cell))
        return 0;
    ReleaseCells(section, cell);
    if (control == Control::RefineEquip || control == Control::MaterialEquip) {
        const int tab = section;
        RefreshOutputs(tab);
        SetConfirm(tab, 0.0);
    }
    return 1;
}

int GW_CDECL CEquipSplit::CellUse(void* record, IUiControl*)
{
    CEquipSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid())
        return 0;
    if (!self->m_pItemLogic || !self->m_pRemind)
        return 1;
    return self->Remove(rec.Int(gw::UiRec::ControlId), rec.Int(gw::UiRec::Cell));
}

// ======================================================================================================
// Confirming and the server's reply
// ======================================================================================================

int CEquipSplit::OnButtonClicked(EventRecord* record)
{
    const GwParam button = record->Params[0];
    if (button < kButtonFirst || button > kButtonLast)
        return 0;
    if (button == kRefineConfirmButton)
        SendSplit(kRefineTab);
    else if (button == kMaterialConfirmButton)
        SendSplit(kMaterialTab);
    return 1;
}

// The request leaves even without an equipment: the server answers an all-zero key with its own refusal.
void CEquipSplit::SendSplit(int tab)
{
    gw::ItemLocationKey key{0, 0, 0, 0};
    if (IItemLink* link = EquipmentLink(tab))
        key = gw::MakeLocationKey(static_cast<uint8_t>(link->GetSourceContainer()), static_cast<uint8_t>(link->GetSourcePos()),
                                  static_cast<uint8_t>(EquipmentCopy(tab)->GetProperty(gw::ItemProperty::Count)));
    gw::RequestBuilder request(kTabs[tab].operation);
    request.Key(key);
    gw::SendServerRequest(this, kTabs[tab].service, request.Request());
}

int CEquipSplit::OnModuleReply(EventRecord* record)
{
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(record, {gw::Op::RefineSplit, gw::Op::MaterialSplit});
    const int tab = outcome.mine && outcome.reply.Operation() == gw::Op::RefineSplit ? kRefineTab : kMaterialTab;
    return gw::HandleModuleReply(
        record, {gw::Op::RefineSplit, gw::Op::MaterialSplit}, m_pRemind,
        [&](const gw::ModuleReplyView&) {
            ReleaseCells(EquipSection(tab), kAllCells);
            SetConfirm(tab, 0.0);
            RefreshOutputs(tab);
        },
        [](const gw::ModuleReplyView&) {});
}

// ======================================================================================================
// Drawing the cells (whatever the open flag: the host draws the dialogs it shows)
// ======================================================================================================

int GW_CDECL CEquipSplit::CellDraw(void* record, IUiControl*)
{
    CEquipSplit* self = m_pSingleton;
    if (!self)
        return 0;
    gw::UiRecord rec(record);
    if (!rec.Valid())
        return 1;
    const int section = SectionOf(rec.Int(gw::UiRec::DrawControl));
    if (section < 0)
        return 0;
    IItemView* view = self->m_cells[section].Get(rec.Int(gw::UiRec::DrawCell));
    if (IItemLink* link = gw::ShownLink(view))
        link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    return 1;
}

// Only the equipment may be dragged out; the outputs are the server's to give.
int GW_CDECL CEquipSplit::CellQuery(void* record, IUiControl*)
{
    CEquipSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid())
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId);
    if (SectionOf(control) < 0)
        return 0;
    rec.AnswerCellQuery(control == Control::RefineEquip || control == Control::MaterialEquip, true);
    return 1;
}

int GW_CDECL CEquipSplit::CellTooltip(void* record, IUiControl*)
{
    CEquipSplit* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid())
        return 0;
    const int section = SectionOf(rec.Int(gw::UiRec::ControlId));
    if (section < 0)
        return 0;
    if (IItemLink* link = gw::ShownLink(self->m_cells[section].Get(rec.Int(gw::UiRec::Cell))))
        rec.WriteTooltip(link->GetTooltip(nullptr, 0, 0));
    return 1;
}

extern "C" GW_EXPORT IEquipSplit* GW_CDECL CreateEquipSplit(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipSplit>(kernel, manager, name);
}
