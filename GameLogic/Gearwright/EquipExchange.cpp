// CEquipExchange: the equipment-upgrade page of a trading non-player character's dialog. The host owns the
// trade dialog and its two containers: the exchange list (19, the upgraded forms on offer) and the exchange
// grid (95: cell 1 the chosen upgraded form, put there by the host; cell 2 the player's equipment, cell 3 the
// preview of the result and cells 8 onward the materials still needed, all put there by this module). The
// module checks that the equipment may become the chosen form (data table 40), asks the server for a preview,
// lays out the materials (data table 28) and the quality material (table 40), and sends the exchange when
// the page's script asks for it. Its own interface operations answer rows of table 40 to other features.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// choose a form, place the equipment, preview, exchange, clear.
#include "EquipExchange.h"

#include <algorithm>
#include <cstring>

#include "Catalogue.h"
#include "EquipExchangeRow.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipExchange";
namespace names = gw::txt::EquipExchange;

constexpr int kBagControl = 1;
constexpr int kGridControl = 95;
constexpr int kIgnoredDrawControl = 94;
constexpr int kUpgradePage = 4; // the trade dialog's page this module serves
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipExchange> kEntries[] = {
    {2, 1, &CEquipExchange::OnLoadUi},
    {2, 4, &CEquipExchange::OnUnloadUi},
    {2700, 22, &CEquipExchange::OnModuleReply},
    {0, 0, nullptr},
};
const MessageMap<CEquipExchange> CEquipExchange::kMessageMap = {nullptr, kEntries};

// Both item callbacks answer 0 whatever they did, so the host's own handling of the click or drop goes on.
static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDraw, &gw::IgnoreUiEvent, kIgnoredDrawControl},
    {gw::UiKind::CellUse, &CEquipExchange::CellUse, 0},
    {gw::UiKind::CellDrop, &CEquipExchange::CellDrop, 0},
};

static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaMarkItemChosen, &CEquipExchange::MarkItemChosen},
    {names::kLuaDoEquipUpdate, &CEquipExchange::DoEquipUpdate},
    {names::kLuaOnEndUpgrade, &CEquipExchange::OnEndUpgrade},
    {names::kLuaGetUpgradeCardNum, &CEquipExchange::lua_GetEquipUpgradeCardNum},
};
static_assert(std::size(kCallbacks) == 3 && std::size(kLuaFunctions) == 4);

// Lines of the assertion reports.
namespace Line {
constexpr int GameUi = 79;
constexpr int ResourceMgr = 81;
constexpr int Remind = 83;
constexpr int ItemLogic = 85;
constexpr int TradePage = 87;
constexpr int PreviewGrid = 190;
constexpr int UseRecord = 311;
constexpr int SourceCopy = 436;
constexpr int RefreshItems = 471;
constexpr int RefreshTables = 472;
constexpr int ChosenArgs = 527;
} // namespace Line

// The page works with all five components or not at all: the first one missing is reported and nothing is
// registered. A kernel without a hub is logged as every module logs it.
int CEquipExchange::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    m_pGameUI = nullptr;
    m_pResourceMgr = nullptr;
    m_pRemind = nullptr;
    m_pItemLogic = nullptr;
    m_pTradePage = nullptr;
    m_pExchangeTable = nullptr;
    if (!gw::HubForLoad(Kernel(), kSourcePath, Line::GameUi))
        return 0;
    auto hub = [this] { return Kernel() ? Kernel()->GetServiceHub() : nullptr; };
    if (!(m_pGameUI = gw::FindComponent<IGameUI>(hub(), gw::Clear(kGameUi)))) {
        ReportAssertion("false", kSourcePath, Line::GameUi);
        return 0;
    }
    if (!(m_pResourceMgr = gw::FindComponent<IResourceMgr>(hub(), gw::Clear(kResourceMgr)))) {
        ReportAssertion("false", kSourcePath, Line::ResourceMgr);
        return 0;
    }
    if (!(m_pRemind = gw::FindComponent<IRemindSystem>(hub(), gw::Clear(kRemind)))) {
        ReportAssertion("false", kSourcePath, Line::Remind);
        return 0;
    }
    if (!(m_pItemLogic = gw::FindComponent<IItemLogic>(hub(), gw::Clear(kItemLogic)))) {
        ReportAssertion("false", kSourcePath, Line::ItemLogic);
        return 0;
    }
    if (!(m_pTradePage = gw::FindComponent<TradePage>(hub(), gw::Clear(names::kTradePage)))) {
        ReportAssertion("false", kSourcePath, Line::TradePage);
        return 0;
    }
    const int id = GetModuleId();
    gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
    gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    m_pExchangeTable = m_pResourceMgr->GetTable(gw::kExchangeTable);
    return 0;
}

int CEquipExchange::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

// The rows other host features look up (EquipExchangeRow.h reads them).
const EquipExchangeRow* GW_THISCALL CEquipExchange::FindExchangeRow(int typeId)
{
    return reinterpret_cast<const EquipExchangeRow*>(gw::FindExchangeRow(m_pExchangeTable, typeId));
}

const EquipExchangeRow* GW_THISCALL CEquipExchange::FindExchangeRowByTarget(int typeId)
{
    return reinterpret_cast<const EquipExchangeRow*>(gw::FindExchangeRowByTarget(m_pExchangeTable, typeId));
}

// ======================================================================================================
// Records, numbers and texts of the page
// ======================================================================================================

namespace {

constexpr int kTargetCell = 1;
constexpr int kSourceCell = 2;
constexpr int kPreviewCell = 3;
constexpr int kFirstMaterialCell = 8;
// Four materials from table 28 and the quality material after them.
constexpr int kLastMaterialCell = kFirstMaterialCell + 4;
static_assert(kLastMaterialCell < CEquipExchange::kGridCells);
// Every cell a clearing empties.
constexpr int kClearedCells[] = {kSourceCell, kPreviewCell, 8, 9, 10, 11, 12};

// Data table 28, the material list of an item type (key first): four entries of 12 bytes.
constexpr int kMaterialTable = 28;
namespace MaterialRow {
constexpr int Entries = 0x4;
constexpr int EntrySize = 12;
constexpr int Count = 8; // from the entry's start
constexpr int EntryCount = 4;
} // namespace MaterialRow
struct Material {
    int32_t typeId; // 0: none
    int32_t count;
};
Material material(const unsigned char* row, int j)
{
    const int at = MaterialRow::Entries + MaterialRow::EntrySize * j;
    return {gw::ReadField<int32_t>(row, at), gw::ReadField<int32_t>(row, at + MaterialRow::Count)};
}

// Data table 9: a target type needs a row there before a preview is asked.
constexpr int kTargetTable = 9;

namespace Msg {
constexpr int NotEquipment = 54136;
constexpr int NotUpgradable = 54137;
} // namespace Msg

constexpr int kLineSize = 260;
constexpr char kCutOffFormat[] = "'%s', '%s'";
constexpr char kMaterialLineFormat[] = "%s/C00×%d";

} // namespace

IItemContainer* CEquipExchange::Container(int id)
{
    IItemSystem* system = ItemSystem();
    return system ? system->GetContainer(id, 0) : nullptr;
}

bool CEquipExchange::PageActive() { return m_pTradePage && m_pTradePage->IsPageActive(kUpgradePage) != 0; }

// ======================================================================================================
// Choosing the upgraded form
// ======================================================================================================

int CEquipExchange::MarkItemChosen(lua_State* L)
{
    if (gw::lua::ArgCount(L) != 1)
        ReportAssertion("lua_gettop(ls) == 1", kSourcePath, Line::ChosenArgs);
    const int cell = gw::lua::Int(L, 1);
    CEquipExchange* self = m_pSingleton;
    if (!self)
        return 0;
    IItemContainer* list = self->Container(gw::ContainerId::NpcExchangeList);
    IItemView* view = list ? list->GetView(cell) : nullptr;
    self->m_chosenTarget = view ? view->GetTypeId() : 0;
    return 0;
}

// ======================================================================================================
// Placing and clearing the source
// ======================================================================================================

int GW_CDECL CEquipExchange::CellUse(void* record, IUiControl*)
{
    gw::UiRecord rec(record);
    if (!rec.Valid()) {
        ReportAssertion("pMoveItem", kSourcePath, Line::UseRecord);
        return 0;
    }
    CEquipExchange* self = m_pSingleton;
    if (!self)
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId), cell = rec.Int(gw::UiRec::Cell);
    if (control == kBagControl && cell >= 0) {
        if (self->PageActive())
            self->PlaceSource(gw::ContainerId::Bag, cell);
    } else if (control == kGridControl && cell == kSourceCell) {
        if (self->PageActive())
            self->ClearSource();
    }
    return 0;
}

int GW_CDECL CEquipExchange::CellDrop(void* record, IUiControl*)
{
    gw::UiRecord rec(record);
    CEquipExchange* self = m_pSingleton;
    if (!rec.Valid() || !self)
        return 0;
    const int from = rec.Int(gw::UiRec::ControlId), fromCell = rec.Int(gw::UiRec::Cell);
    const int to = rec.Int(gw::UiRec::DropTargetControl);
    if (from == kBagControl && to == kGridControl && fromCell >= 0) {
        if (self->PageActive())
            self->PlaceSource(gw::ContainerId::Bag, fromCell);
    } else if (from == kGridControl && fromCell == kSourceCell) {
        if (self->PageActive())
            self->ClearSource();
    }
    return 0;
}

void CEquipExchange::PlaceSource(int container, int index)
{
    IItemSystem* system = ItemSystem();
    if (!m_pTradePage || !system)
        return;
    IItemContainer* from = system->GetContainer(container, 0);
    IItemView* source = from ? from->GetView(index) : nullptr;
    IItemContainer* grid = system->GetContainer(gw::ContainerId::ExchangeGrid, 0);
    IItemView* target = grid ? grid->GetView(kTargetCell) : nullptr;
    if (!source || !source->GetItem() || source->GetKind() != gw::ItemKind::Equipment) {
        if (m_pRemind)
            m_pRemind->ShowMessage(Msg::NotEquipment, 0);
        return;
    }
    const unsigned char* row = gw::FindExchangeRow(m_pExchangeTable, source->GetTypeId());
    // Without a chosen form in cell 1 any upgradable equipment is taken.
    if (!row || (target && !gw::exchangeListsTarget(row, target->GetTypeId()))) {
        if (m_pRemind)
            m_pRemind->ShowMessage(Msg::NotUpgradable, 0);
        return;
    }
    if (!grid)
        return;
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, source->GetTypeId());
    if (!copy) {
        ReportAssertion("false", kSourcePath, Line::SourceCopy);
        return;
    }
    grid->ClearCell(kSourceCell);
    m_gridViews.Reset(kSourceCell, copy);
    grid->PutItem(kSourceCell, copy, 1);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(container, index);
    m_sourceContainer = container;
    m_sourceIndex = index;
    Refresh();
}

void CEquipExchange::ClearSource()
{
    if (IItemContainer* grid = Container(gw::ContainerId::ExchangeGrid))
        ClearGridCell(grid, kSourceCell);
    Refresh();
    m_sourceContainer = m_sourceIndex = -1;
}

// A source and a chosen form with a table-9 row ask for a preview; anything less clears the grid.
void CEquipExchange::Refresh()
{
    if (!m_pItemLogic) {
        ReportAssertion("false", kSourcePath, Line::RefreshItems);
        return;
    }
    if (!m_pResourceMgr) {
        ReportAssertion("false", kSourcePath, Line::RefreshTables);
        return;
    }
    IItemContainer* grid = Container(gw::ContainerId::ExchangeGrid);
    IItemView* source = grid ? grid->GetView(kSourceCell) : nullptr;
    IItemView* target = grid ? grid->GetView(kTargetCell) : nullptr;
    const unsigned char* sourceData = source ? source->GetItemData() : nullptr;
    const unsigned char* targetRow = target ? m_pResourceMgr->GetRow(kTargetTable, target->GetTypeId(), 4) : nullptr;
    if (!source || !target || !sourceData || !targetRow) {
        ClearGrid();
        return;
    }
    if (m_sourceContainer != -1 && m_sourceIndex != -1)
        SendRequest(gw::Op::ExchangePreview);
}

void CEquipExchange::ClearGridCell(IItemContainer* grid, int cell)
{
    grid->ClearCell(cell);
    m_gridViews.Reset(cell);
}

void CEquipExchange::ClearGrid()
{
    if (IItemContainer* grid = Container(gw::ContainerId::ExchangeGrid)) {
        for (int cell : kClearedCells)
            ClearGridCell(grid, cell);
        m_sourceContainer = m_sourceIndex = -1;
    }
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::tradeNPC_EquipExchangeCutOff, kCutOffFormat, "", "");
}

int CEquipExchange::OnEndUpgrade(lua_State*)
{
    if (CEquipExchange* self = m_pSingleton)
        self->ClearGrid();
    return 0;
}

// ======================================================================================================
// Requests
// ======================================================================================================

// The source always comes from the bag (byte 5); byte 6 is the host's own code for the source container.
void CEquipExchange::SendRequest(uint8_t operation)
{
    int location = m_sourceContainer, unusedA = 0, unusedB = 0;
    uint8_t locationCode = 0;
    if (m_pItemLogic) {
        m_pItemLogic->ConvertLocation(&location, &unusedA, &unusedB);
        locationCode = static_cast<uint8_t>(location);
    }
    gw::RequestBuilder b(operation);
    b.Int32(m_chosenTarget).Byte(gw::ContainerId::Bag).Byte(locationCode).Byte(static_cast<uint8_t>(m_sourceIndex)).Byte(1);
    gw::SendServerRequest(this, gw::Service::Shared, b.Request());
}

// Sent with the chosen form and the source as they are, without a check: the server decides.
int CEquipExchange::DoEquipUpdate(lua_State*)
{
    if (CEquipExchange* self = m_pSingleton)
        self->SendRequest(gw::Op::Exchange);
    return 0;
}

int CEquipExchange::lua_GetEquipUpgradeCardNum(lua_State* L)
{
    CEquipExchange* self = m_pSingleton;
    IItemContainer* grid = self ? self->Container(gw::ContainerId::ExchangeGrid) : nullptr;
    IItemView* source = grid ? grid->GetView(kSourceCell) : nullptr;
    const unsigned char* data = source ? source->GetItemData() : nullptr;
    return gw::lua::PushInt(L, data ? gw::gemCount(gw::equipData(data)) : -1);
}

// ======================================================================================================
// Replies and the preview
// ======================================================================================================

// Only the page's own operations; a successful exchange is left to the other handlers.
int CEquipExchange::OnModuleReply(EventRecord* record)
{
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(record, {gw::Op::Exchange, gw::Op::ExchangePreview});
    if (!outcome.mine)
        return 0;
    if (!outcome.success) {
        if (m_pRemind)
            m_pRemind->ShowMessage(static_cast<int32_t>(outcome.reply.Result()), 0);
        return 1;
    }
    if (outcome.reply.Operation() == gw::Op::ExchangePreview)
        ShowPreview(outcome.reply.Data());
    return 0;
}

void CEquipExchange::PutView(IItemContainer* grid, int cell, IItemView* view, int count)
{
    m_gridViews.Reset(cell, view);
    grid->PutItemCount(cell, view, count, 1);
}

// The preview shows the result in cell 3, then what the exchange still needs from cell 8 on.
void CEquipExchange::ShowPreview(const unsigned char* reply)
{
    unsigned char record[gw::kItemDataSize];
    std::memcpy(record, reply, sizeof(record));
    IItemContainer* grid = Container(gw::ContainerId::ExchangeGrid);
    IItemView* source = grid ? grid->GetView(kSourceCell) : nullptr;
    IItemView* target = grid ? grid->GetView(kTargetCell) : nullptr;
    if (!source || !target) {
        ReportAssertion("false", kSourcePath, Line::PreviewGrid);
        return;
    }
    // A preview replaces the one before: nothing of an earlier preview stays in the grid.
    ClearGridCell(grid, kPreviewCell);
    for (int cell = kFirstMaterialCell; cell <= kLastMaterialCell; ++cell)
        ClearGridCell(grid, cell);

    if (IItemView* preview = m_pItemLogic->CreateItemView(target->GetKind(), target->GetTypeId())) {
        preview->SetItemData(record, gw::kItemDataSize);
        m_gridViews.Reset(kPreviewCell, preview);
        grid->PutItem(kPreviewCell, preview, 1);
    }
    char lines[4][kLineSize] = {};
    const int next = PutMaterials(grid, source->GetTypeId(), target->GetTypeId(), lines);
    PutQualityMaterial(grid, source, next);
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::tradeNPC_EquipExchangeCutOff, kCutOffFormat, lines[0], lines[1]);
}

// The target's materials less what the source's own list covers; the source equipment counts as one of its
// own type. A material the source's list covers gets a text line with the covered count. Answers the next
// free material cell.
int CEquipExchange::PutMaterials(IItemContainer* grid, int sourceType, int targetType, char lines[4][260])
{
    const unsigned char* rowS = m_pResourceMgr ? m_pResourceMgr->GetRow(kMaterialTable, sourceType, 4) : nullptr;
    const unsigned char* rowT = m_pResourceMgr ? m_pResourceMgr->GetRow(kMaterialTable, targetType, 4) : nullptr;
    int cell = kFirstMaterialCell, line = 0;
    if (!rowT)
        return cell;
    for (int j = 0; j < MaterialRow::EntryCount; ++j) {
        const Material need = material(rowT, j);
        if (need.typeId == 0)
            continue; // an empty entry
        int64_t missing = need.count;
        bool covered = false;
        int32_t coveredCount = 0;
        if (need.typeId == sourceType) {
            missing -= 1;
        } else if (rowS) {
            for (int k = 0; k < MaterialRow::EntryCount; ++k) {
                const Material have = material(rowS, k);
                if (have.typeId == need.typeId) {
                    missing -= have.count;
                    covered = true;
                    coveredCount = have.count;
                    break;
                }
            }
        }
        if (missing > 0) {
            if (IItemView* view = m_pItemLogic->CreateItemView(m_pItemLogic->GetTypeKind(need.typeId), need.typeId)) {
                PutView(grid, cell, view, static_cast<int>(std::min<int64_t>(missing, INT32_MAX)));
                ++cell;
            }
        }
        if (covered && line < 4) {
            const char* name = m_pItemLogic->GetItemName(need.typeId);
            gw::FormatText(lines[line++], kLineSize, kMaterialLineFormat, name ? name : "", coveredCount);
        }
    }
    return cell;
}

// Qualities 1 and 2 ask for a material of their own; an equipment whose quality byte reads 0 has its row's
// default quality.
void CEquipExchange::PutQualityMaterial(IItemContainer* grid, IItemView* source, int cell)
{
    IItemLink* link = DisplayLink(source);
    IItem* held = link ? link->GetSourceItem() : nullptr;
    IEquipItem* equipment = AsEquipItem(HeldItem(held ? held->GetView() : nullptr));
    const unsigned char* equip = equipment ? equipment->GetEquipData() : nullptr;
    const unsigned char* row = gw::FindExchangeRow(m_pExchangeTable, source->GetTypeId());
    if (!equip || !row)
        return;
    int quality = gw::quality(equip);
    if (quality == 0)
        quality = gw::exchangeDefaultQuality(row);
    const gw::QualityMaterial need = gw::exchangeQualityMaterial(row, quality);
    if (need.typeId == 0)
        return;
    if (IItemView* view = m_pItemLogic->CreateItemView(m_pItemLogic->GetTypeKind(need.typeId), need.typeId))
        PutView(grid, cell, view, need.count);
}

extern "C" GW_EXPORT IEquipExchange* GW_CDECL CreateEquipExchange(IKernel* kernel, IModuleManager* manager,
                                                                  const char* name)
{
    return CreateModuleObject<CEquipExchange>(kernel, manager, name);
}
