// CEquipAttrMerge: the attribute transfer service of a non-player character (service 121). The dialog's
// control 1650 has three cells: cell 0 the NEW equipment, cell 1 the OLD one, cell 2 a preview of the new
// equipment after the transfer, built from the server's answer. Data table 88 says which types pair up and
// how many equipment quality scrolls the transfer costs; the module checks, previews, asks how to bind,
// sends the transfer and plays the result effect over the three cells. The transfer itself is the server's.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, place (cell choice, pair and quality checks, preview), scrolls, transfer, replies, draw, close.
#include "EquipAttrMerge.h"

#include <algorithm>
#include <cstring>

#include "DisplayCopy.h"
#include "EquipExchangeRow.h"
#include "FixedText.h"
#include "ModuleSupport.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipAttrMerge";
namespace names = gw::txt::EquipAttrMerge;

constexpr int kMergeControl = 1650;
constexpr int kBagControl = gw::ContainerId::Bag;
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipAttrMerge> kEntries[] = {
    {2, 1, &CEquipAttrMerge::OnLoadUi},
    {2, 4, &CEquipAttrMerge::OnUnloadUi},
    {3100, 9, &CEquipAttrMerge::OnServiceOpen},
    {3300, 20, &CEquipAttrMerge::OnItemMoved},
    {2700, 22, &CEquipAttrMerge::OnModuleReply},
    {2600, 1301, &CEquipAttrMerge::OnButtonClicked},
    {3900, 2, &CEquipAttrMerge::OnMessageBoxAnswer},
    {3100, 7, &CEquipAttrMerge::OnChoiceSelected},
    {3100, 5, &CEquipAttrMerge::OnChoiceConfirmed},
    {0, 0, nullptr},
};
const MessageMap<CEquipAttrMerge> CEquipAttrMerge::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellTooltip, &CEquipAttrMerge::CellTooltip, kMergeControl},
    {gw::UiKind::CellDraw, &CEquipAttrMerge::CellDraw, kMergeControl},
    {gw::UiKind::CellQuery, &CEquipAttrMerge::CellQuery, kMergeControl},
    {gw::UiKind::CellUse, &CEquipAttrMerge::CellUse, kMergeControl},
    {gw::UiKind::CellUse, &CEquipAttrMerge::CellUse, kBagControl},
};

static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaOpenUi, &CEquipAttrMerge::lua_EquipAttrMerge_OpenUI},
    {names::kLuaCloseUi, &CEquipAttrMerge::lua_EquipAttrMerge_CloseUI},
};
static_assert(std::size(kEntries) == 10 && std::size(kCallbacks) == 5 && std::size(kLuaFunctions) == 2);

// The eight lookups of a service dialog (gw::ServiceDialogHosts: user interface, actors, messages, item
// logic, item system, data tables, effects, item info) are neither tested nor logged: every use below skips a
// missing object. Only a kernel without a hub is logged, as for every module.
int CEquipAttrMerge::OnLoadUi(EventRecord*)
{
    if (!gw::HubForLoad(Kernel(), kSourcePath, __LINE__))
        return 0;
    FindServiceDialogHosts(Kernel());
    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    m_pExchangeTable = m_pResourceMgr ? m_pResourceMgr->GetTable(gw::kExchangeTable) : nullptr;
    return 0;
}

int CEquipAttrMerge::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    m_effect.StopForUnload(m_pEffectMgr);
    return 0;
}

// ======================================================================================================
// Numbers, records and texts of the dialog
// ======================================================================================================

namespace {

constexpr int kNewCell = 0;
constexpr int kOldCell = 1;
constexpr int kPreviewCell = 2;
constexpr int kTransferButton = 66301;
constexpr int kChoiceBox = -1;
constexpr int kConfirmMessage = 55304; // a confirmation box, answered by MessageBoxAnswer
constexpr int kOwnText = 53000;
constexpr int kScrollType = 20732010; // the equipment quality scroll
constexpr int kPickKind = 244;        // passed to PickMaterials as the host expects it; its meaning is the host's
constexpr int kLineSize = 260;

namespace Msg {
constexpr int NotEquipment = 54136;
constexpr int ItemRefused = 20158;
} // namespace Msg

// The transfer request: the two keys, then the number of scroll keys and the keys, up to its end.
namespace TransferBytes {
constexpr int ScrollCount = 9;
constexpr int ScrollKeys = 10;
constexpr int MaxScrollKeys = 32;
} // namespace TransferBytes
static_assert(TransferBytes::ScrollKeys + 4 * TransferBytes::MaxScrollKeys == gw::kModuleRequestSize);

// Data table 88, MergePairRow, packed, key first:
//   +0x0 int32 key: the OLD equipment's type id (cell 1)   +0x4 int32 the NEW equipment's type id (cell 0)
//   +0x8 int8  quality taken for the old equipment when its own reads 0
//   +0x9 + i uint8 scrolls for raising quality i to i + 1 (i = 0, 1)
constexpr int kMergePairTable = 88;
namespace MergeRow {
constexpr int Key = 0x0;
constexpr int NewType = 0x4;
constexpr int DefaultQuality = 0x8;
constexpr int Scrolls = 0x9;
constexpr int ScrollSteps = 2;
} // namespace MergeRow
int32_t mergeOldType(const unsigned char* r) { return gw::ReadField<int32_t>(r, MergeRow::Key); }
int32_t mergeNewType(const unsigned char* r) { return gw::ReadField<int32_t>(r, MergeRow::NewType); }
int8_t mergeDefaultQuality(const unsigned char* r) { return gw::ReadField<int8_t>(r, MergeRow::DefaultQuality); }
// i outside the two steps reads as no scrolls.
int mergeScrolls(const unsigned char* r, int i)
{
    return i >= 0 && i < MergeRow::ScrollSteps ? gw::ReadField<uint8_t>(r, MergeRow::Scrolls + i) : 0;
}

// The texts the module shows itself (code page 936). The script shows the backslash-n pairs as they are.
constexpr char kWrongEquipText[] = "请放入正确的装备进行装备属性转移";
constexpr char kNotPairText[] = "请放入对应的装备进行属性转移";
constexpr char kQualityText[] = "新装备的品质要低于旧装备品质才可进行转移";
constexpr char kScrollsShortText[] = "装备品质卷轴材料不足，无法转移";
constexpr char kChoiceText[] = "\\n\\n转移后，旧装备的属性将覆盖到新装备。\\n当新旧装备或转移材料是绑定的，转移后的装备将变成绑定。";
constexpr char kChoiceBound[] = "优先使用/C20已绑定/C00的装备品质卷轴";
constexpr char kChoiceUnbound[] = "使用/C20未绑定/C00的装备品质卷轴";
constexpr char kScrollLine[] = "%s/C00×%d";
constexpr char kQuotedFormat[] = "'%s'";

const char* OrEmpty(const char* text) { return text ? text : ""; }
} // namespace

// ======================================================================================================
// Opening and closing
// ======================================================================================================

int CEquipAttrMerge::OnServiceOpen(EventRecord* record)
{
    if (record->Params[1] == gw::Service::Transfer && m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipMergeDlg, m_intFormat, 1);
    return 0;
}

int CEquipAttrMerge::lua_EquipAttrMerge_OpenUI(lua_State*)
{
    if (CEquipAttrMerge* self = m_pSingleton) {
        self->m_open = 1;
        self->Refresh();
    }
    return 0;
}

int CEquipAttrMerge::lua_EquipAttrMerge_CloseUI(lua_State*)
{
    if (CEquipAttrMerge* self = m_pSingleton) {
        self->m_open = 0;
        for (int cell = 0; cell < kCellCount; ++cell)
            self->EmptyCell(cell);
    }
    return 0;
}

// ======================================================================================================
// Placing an equipment
// ======================================================================================================

bool CEquipAttrMerge::BothFilled() const { return m_cells.Get(kNewCell) && m_cells.Get(kOldCell); }

void CEquipAttrMerge::ShowOwnText(const char* text)
{
    if (m_pRemind)
        m_pRemind->ShowFormattedMessage(0, kOwnText, text);
}

void CEquipAttrMerge::EmptyCell(int cell)
{
    m_cells.Reset(cell);
    if (gw::OwnedViews<kCellCount>::InRange(cell))
        m_positions[cell] = -1;
}

// The cell an equipment of the bag goes to: the first row of table 88 that names its type, as the old
// equipment (the row's key) before the new one. -1: none, or refused.
int CEquipAttrMerge::CellForItem(IItemView* view)
{
    if (!m_pItemLogic)
        return -1;
    int refusal = 0;
    if (view->GetKind() != gw::ItemKind::Equipment)
        refusal = Msg::NotEquipment;
    else if (m_pItemLogic->CheckItem(view) != 0)
        refusal = Msg::ItemRefused;
    if (refusal) {
        if (m_pRemind)
            m_pRemind->ShowMessage(refusal, 0);
        return -1;
    }
    const unsigned char* tmpl = view->GetTemplate();
    if (!tmpl)
        return -1;
    const int32_t type = gw::templateTypeId(tmpl);
    IDataTable* pairs = m_pResourceMgr ? m_pResourceMgr->GetTable(kMergePairTable) : nullptr;
    const int rows = pairs ? pairs->GetRowCount() : 0;
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row = pairs->GetRowAt(i);
        if (!row)
            continue;
        if (mergeOldType(row) == type)
            return kOldCell;
        if (mergeNewType(row) == type)
            return kNewCell;
    }
    ShowOwnText(kWrongEquipText);
    return -1;
}

// A drag names the cell it was dropped on: a drop on the other cell is ignored without a word.
void CEquipAttrMerge::Place(int bagIndex, bool anyCell, int wantedCell)
{
    if (!m_open || !m_pItemLogic || !m_pItemSystem)
        return;
    IItemView* view = m_pItemLogic->GetViewAt(kBagControl, bagIndex);
    if (!view)
        return;
    const int cell = CellForItem(view);
    if (cell < 0 || (!anyCell && wantedCell != cell))
        return;
    EmptyCell(cell);
    EmptyCell(kPreviewCell);
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return;
    m_cells.Reset(cell, copy);
    if (IItemLink* link = DisplayLink(copy)) {
        m_positions[cell] = bagIndex;
        link->SetSource(kBagControl, bagIndex);
    }
    if (BothFilled()) {
        if (!IsPair()) {
            EmptyCell(cell);
            ShowOwnText(kNotPairText);
        } else if (EquipQuality(kOldCell) < EquipQuality(kNewCell)) {
            EmptyCell(cell);
            ShowOwnText(kQualityText);
        }
    }
    Refresh();
    SendPreview();
    ShowScrollLine();
}

// The two bag items, looked up again where they lie, must be a row's new type and key.
bool CEquipAttrMerge::IsPair()
{
    if (!m_pItemLogic)
        return false;
    IItemView* newView = m_pItemLogic->GetViewAt(kBagControl, m_positions[kNewCell]);
    IItemView* oldView = m_pItemLogic->GetViewAt(kBagControl, m_positions[kOldCell]);
    const unsigned char* newTmpl = newView ? newView->GetTemplate() : nullptr;
    const unsigned char* oldTmpl = oldView ? oldView->GetTemplate() : nullptr;
    IDataTable* pairs = m_pResourceMgr ? m_pResourceMgr->GetTable(kMergePairTable) : nullptr;
    if (!newTmpl || !oldTmpl || !pairs)
        return false;
    const int32_t newType = gw::templateTypeId(newTmpl), oldType = gw::templateTypeId(oldTmpl);
    const int rows = pairs->GetRowCount();
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row = pairs->GetRowAt(i);
        if (row && mergeNewType(row) == newType && mergeOldType(row) == oldType)
            return true;
    }
    return false;
}

// The placed equipment's own quality byte, or, when it reads 0, the default quality of its table-40 row.
int CEquipAttrMerge::EquipQuality(int cell)
{
    IItemLink* link = DisplayLink(m_cells.Get(cell));
    IItem* source = link ? link->GetSourceItem() : nullptr;
    IItemView* sourceView = source ? source->GetView() : nullptr;
    IItem* item = HeldItem(sourceView);
    const unsigned char* equip = item ? item->GetEquipData() : nullptr;
    if (!equip)
        return 0;
    const int own = gw::quality(equip);
    if (own != 0)
        return own;
    const unsigned char* row = gw::FindExchangeRow(m_pExchangeTable, sourceView->GetTypeId());
    return row ? gw::exchangeDefaultQuality(row) : 0;
}

// The scrolls for raising the new equipment's quality up to the old one's; only qualities 0 and 1 cost any.
int CEquipAttrMerge::MergeScrollNeed()
{
    if (!BothFilled())
        return 0;
    const int qNew = EquipQuality(kNewCell);
    int qOld = EquipQuality(kOldCell);
    IDataTable* pairs = m_pResourceMgr ? m_pResourceMgr->GetTable(kMergePairTable) : nullptr;
    const unsigned char* row = pairs ? pairs->FindRow(m_cells.Get(kOldCell)->GetTypeId(), 4) : nullptr;
    if (!row)
        return 0;
    if (qOld == 0)
        qOld = mergeDefaultQuality(row);
    int need = 0;
    for (int i = std::max(qNew, 0); i < std::min(qOld, MergeRow::ScrollSteps); ++i)
        need += mergeScrolls(row, i);
    return need;
}

void CEquipAttrMerge::Refresh()
{
    if (!m_pGameUI)
        return;
    if (BothFilled()) {
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableEquipMergeButton, m_intFormat, 1);
        return;
    }
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableEquipMergeButton, m_intFormat, 0);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateNeedCharm, kQuotedFormat, "");
}

void CEquipAttrMerge::ShowScrollLine()
{
    gw::FixedText<kLineSize> line;
    const int need = MergeScrollNeed();
    if (m_pItemLogic && need > 0)
        line.Set(kScrollLine, OrEmpty(m_pItemLogic->GetItemName(kScrollType)), need);
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateNeedCharm, kQuotedFormat, line.Text());
}

void CEquipAttrMerge::SendPreview()
{
    if (!BothFilled())
        return;
    gw::RequestBuilder request(gw::Op::TransferPreview);
    request.Key(gw::DisplayCopyKey(m_cells.Get(kOldCell))).Key(gw::DisplayCopyKey(m_cells.Get(kNewCell))).Byte(0);
    gw::SendServerRequest(this, gw::Service::Shared, request.Request());
}

// ======================================================================================================
// Taking an equipment out
// ======================================================================================================

int CEquipAttrMerge::OnItemMoved(EventRecord* record)
{
    if (!m_open)
        return 0;
    const GwParam source = record->Params[0], target = record->Params[2];
    if (source == kBagControl && target == kMergeControl) {
        Place(static_cast<int>(record->Params[1]), false, static_cast<int>(record->Params[3]));
        return 1;
    }
    const GwParam cell = record->Params[1];
    if (source == kMergeControl && cell >= 0 && cell < kCellCount) {
        EmptyCell(static_cast<int>(cell));
        Refresh();
        if (m_pGameUI)
            m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipMergeDlg, m_fourTextFormat, "", "",
                                        "", "");
    }
    return 0;
}

// Right-click: a bag item is placed into the cell its type names; an equipment in the dialog goes out
// together with the preview, which no longer matches.
int GW_CDECL CEquipAttrMerge::CellUse(void* record, IUiControl*)
{
    CEquipAttrMerge* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId), cell = rec.Int(gw::UiRec::Cell);
    if (control == kBagControl) {
        self->Place(cell, true, 0);
        return 1;
    }
    if (control == kMergeControl && (cell == kNewCell || cell == kOldCell)) {
        self->EmptyCell(cell);
        self->EmptyCell(kPreviewCell);
        self->Refresh();
    }
    return 0;
}

// ======================================================================================================
// The transfer
// ======================================================================================================

// No scrolls needed: the client's confirmation box; otherwise the bound/unbound choice, bound first.
int CEquipAttrMerge::OnButtonClicked(EventRecord* record)
{
    if (record->Params[0] != kTransferButton)
        return 0;
    if (!m_pRemind)
        return 1;
    if (MergeScrollNeed() == 0) {
        m_pRemind->ShowMessage(kConfirmMessage, 0);
        return 1;
    }
    if (m_pInfo)
        m_pInfo->ShowChoiceBox(kChoiceText, kChoiceBound, kChoiceUnbound, kChoiceBox);
    m_preferBound = 1;
    return 1;
}

// The choice box asks whether the bag holds enough scrolls before it closes; the transfer itself leaves
// with the selection that follows.
int CEquipAttrMerge::OnChoiceConfirmed(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    if (!m_pItemLogic)
        return 1;
    m_preferBound = record->Params[1] == 1 ? 1 : 0;
    gw::RequestBuilder head(gw::Op::Transfer);
    m_request = head.Request();
    int picked = 0;
    const bool enough = PickScrolls(MergeScrollNeed(), picked);
    PostEvent(gw::Event::ChoiceType, gw::Event::ChoiceAcceptedSub, enough ? 1 : 0, 0, 0, 0, 0);
    return 1;
}

int CEquipAttrMerge::OnChoiceSelected(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    SendTransfer();
    return 1;
}

int CEquipAttrMerge::OnMessageBoxAnswer(EventRecord* record)
{
    if (record->Params[0] != kConfirmMessage)
        return 0;
    if (record->Params[1] == 1)
        SendTransfer();
    return 1;
}

// A request freshly zeroed: operation 25, the old key, the new key, no scroll keys yet.
gw::ModuleRequest CEquipAttrMerge::TransferHead()
{
    gw::RequestBuilder request(gw::Op::Transfer);
    request.Key(gw::DisplayCopyKey(m_cells.Get(kOldCell))).Key(gw::DisplayCopyKey(m_cells.Get(kNewCell))).Byte(0);
    return request.Request();
}

// The host writes the scroll keys into the request it is given and says how many; a count outside the room
// the request has is held to it, and nothing the host left after the last key counted goes out.
bool CEquipAttrMerge::PickScrolls(int need, int& picked)
{
    picked = 0;
    if (!m_pItemLogic)
        return false;
    int count = TransferBytes::MaxScrollKeys;
    unsigned char* keys = m_request.bytes + TransferBytes::ScrollKeys;
    if (!m_pItemLogic->PickMaterials(keys, &count, need, kPickKind, m_preferBound))
        return false;
    picked = gw::clampCount(count, TransferBytes::MaxScrollKeys);
    std::memset(keys + 4 * picked, 0, static_cast<size_t>(4 * (TransferBytes::MaxScrollKeys - picked)));
    return true;
}

void CEquipAttrMerge::SendTransfer()
{
    if (!BothFilled())
        return;
    m_request = TransferHead();
    const int need = MergeScrollNeed();
    if (need > 0) {
        int picked = 0;
        if (!PickScrolls(need, picked)) {
            ShowOwnText(kScrollsShortText);
            return;
        }
        m_request.bytes[TransferBytes::ScrollCount] = static_cast<uint8_t>(picked);
    }
    gw::SendServerRequest(this, gw::Service::Transfer, m_request);
}

// ======================================================================================================
// Replies
// ======================================================================================================

// The preview (operation 26, service 5, shared with other modules) is left to other listeners.
int CEquipAttrMerge::OnModuleReply(EventRecord* record)
{
    const gw::ReplyOutcome preview = gw::ClassifyModuleReply(record, {gw::Op::TransferPreview});
    if (preview.mine) {
        if (preview.success)
            BuildPreview(preview.reply);
        return 0;
    }
    return gw::HandleModuleReply(
        record, {gw::Op::Transfer}, m_pRemind,
        [this](const gw::ModuleReplyView&) {
            m_effect.Restart(m_pEffectMgr);
            EmptyCell(kNewCell);
            EmptyCell(kOldCell);
            Refresh();
        },
        [](const gw::ModuleReplyView&) {});
}

// The new equipment as it would be after the transfer, from the record the server sent.
void CEquipAttrMerge::BuildPreview(const gw::ModuleReplyView& reply)
{
    std::memcpy(m_previewRecord, reply.Data(), sizeof(m_previewRecord));
    IItemView* newCopy = m_cells.Get(kNewCell);
    if (!newCopy || !m_pItemLogic)
        return;
    IItemView* preview = m_pItemLogic->CreateItemView(gw::ItemKind::Equipment, newCopy->GetTypeId());
    if (!preview)
        return;
    preview->SetItemData(m_previewRecord, gw::kItemDataSize);
    m_cells.Reset(kPreviewCell, preview);
}

// ======================================================================================================
// The cells: draw, query, tooltip
// ======================================================================================================

// The result effect plays over each of the three cells, filled or not.
int GW_CDECL CEquipAttrMerge::CellDraw(void* record, IUiControl*)
{
    CEquipAttrMerge* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!rec.Valid())
        return 1;
    if (!self || rec.Int(gw::UiRec::DrawControl) != kMergeControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::DrawCell);
    if (!gw::OwnedViews<kCellCount>::InRange(cell))
        return 1;
    if (IItemLink* link = gw::ShownLink(self->m_cells.Get(cell)))
        link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    self->m_effect.DrawAtCellCentre(self->m_pEffectMgr, rec);
    return 1;
}

// Only the two equipment cells may be dragged from.
int GW_CDECL CEquipAttrMerge::CellQuery(void* record, IUiControl*)
{
    gw::UiRecord rec(record);
    const int cell = rec.Int(gw::UiRec::Cell);
    rec.AnswerCellQuery(cell == kNewCell || cell == kOldCell, true);
    return 1;
}

int GW_CDECL CEquipAttrMerge::CellTooltip(void* record, IUiControl*)
{
    CEquipAttrMerge* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kMergeControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::Cell);
    if (!gw::OwnedViews<kCellCount>::InRange(cell))
        return 0;
    if (IItemLink* link = gw::ShownLink(self->m_cells.Get(cell)))
        rec.WriteTooltip(link->GetTooltip(record, 0, 0));
    return 1;
}

extern "C" GW_EXPORT IEquipAttrMerge* GW_CDECL CreateEquipAttrMerge(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipAttrMerge>(kernel, manager, name);
}
