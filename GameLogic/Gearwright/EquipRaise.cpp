// CEquipRaise: the wash and raise pages of one non-player-character dialog. A script shows a page; the player
// drags equipment from the bag onto the page's grid (container 1659 for washing, 1660 for raising: cell 0 the
// main equipment, cells 1 to 5 materials that are the same equipment). The module keeps and draws its own
// display copies, keeps the button state and the success rate current through script events, checks money
// and material when a button is pressed, asks for confirmation when a material carries gems or embroidery,
// and sends the wash (service 151) or the raise (service 152). The server decides the outcome.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open a page, place, press a button, confirm, send, reply, draw.
#include "EquipRaise.h"

#include <algorithm>
#include <cstring>

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "ModuleSupport.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipRaise";
namespace names = gw::txt::EquipRaise;

constexpr int kBagControl = 1;
constexpr int kWashGrid = 1659;
constexpr int kRaiseGrid = 1660;
constexpr int kCells = CEquipRaise::kCells;
// Data table 92 holds the costs and rates in one row, under the 2-byte key 48.
constexpr int kRaiseTable = 92;
constexpr int kRaiseRowKey = 48;
constexpr int kRaiseRowKeyBytes = 2;
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipRaise> kEntries[] = {
    {2, 1, &CEquipRaise::OnLoadUi},
    {2, 4, &CEquipRaise::OnUnloadUi},
    {3100, 9, &CEquipRaise::OnServiceOpen},
    {3300, 20, &CEquipRaise::OnItemMoved},
    {2700, 22, &CEquipRaise::OnModuleReply},
    {2700, 8, &CEquipRaise::OnItemMessage},
    {2600, 1301, &CEquipRaise::OnButtonClicked},
    {3900, 2, &CEquipRaise::OnMessageBoxAnswer},
    {0, 0, nullptr},
};
const MessageMap<CEquipRaise> CEquipRaise::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellTooltip, &CEquipRaise::CellTooltip, kWashGrid},
    {gw::UiKind::CellDraw, &CEquipRaise::CellDraw, kWashGrid},
    {gw::UiKind::CellQuery, &CEquipRaise::CellQuery, kWashGrid},
    {gw::UiKind::CellUse, &CEquipRaise::CellUse, kWashGrid},
    {gw::UiKind::CellTooltip, &CEquipRaise::CellTooltip, kRaiseGrid},
    {gw::UiKind::CellDraw, &CEquipRaise::CellDraw, kRaiseGrid},
    {gw::UiKind::CellQuery, &CEquipRaise::CellQuery, kRaiseGrid},
    {gw::UiKind::CellUse, &CEquipRaise::CellUse, kRaiseGrid},
    {gw::UiKind::CellUse, &CEquipRaise::CellUse, kBagControl},
};

static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaOpenWash, &CEquipRaise::lua_OpenEquipWashUI},
    {names::kLuaOpenRaise, &CEquipRaise::lua_OpenEquipRaiseUI},
    {names::kLuaGetInfo, &CEquipRaise::lua_GetEquipRaiseInfo},
};
static_assert(std::size(kCallbacks) == 9 && std::size(kLuaFunctions) == 3);

// Lines of the failed-lookup log and of the assertion reports.
namespace Line {
constexpr int Lookups = 77;
constexpr int ServiceOpenRecord = 115;
constexpr int DrawModule = 342;
constexpr int DrawRecord = 345;
constexpr int QueryRecord = 371;
constexpr int UseRecord = 389;
constexpr int UseModule = 392;
constexpr int TooltipModule = 416;
constexpr int TooltipRecord = 419;
constexpr int CheckServices = 551;
constexpr int PlaceService = 671;
constexpr int WashService = 727;
constexpr int WashRow = 729;
constexpr int RaiseService = 757;
constexpr int RaiseRow = 759;
constexpr int CountServices = 793;
constexpr int RateRow = 831;
constexpr int WashArgs = 876;
constexpr int RaiseArgs = 889;
constexpr int InfoArgs = 902;
} // namespace Line

int CEquipRaise::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    IServiceHub* hub = gw::HubForLoad(kernel, kSourcePath, Line::Lookups);
    if (!hub)
        return 0;
    // Each lookup asks the kernel for the hub anew.
    auto currentHub = [this] { return Kernel() ? Kernel()->GetServiceHub() : nullptr; };
    m_pGameUI = gw::FindComponent<IGameUI>(currentHub(), kGameUiPlain);
    m_pItemLogic = gw::FindComponent<IItemLogic>(currentHub(), kItemLogicPlain);
    m_pRemind = gw::FindComponent<IRemindSystem>(currentHub(), kRemindPlain);
    m_pItemSystem = gw::FindComponent<IItemSystem>(currentHub(), kItemSystemPlain);
    m_pResourceMgr = gw::FindComponent<IResourceMgr>(currentHub(), kResourceMgrPlain);
    const void* found[] = {m_pGameUI, m_pItemLogic, m_pRemind, m_pItemSystem, m_pResourceMgr};
    if (std::any_of(std::begin(found), std::end(found), [](const void* p) { return !p; }))
        gw::LogLookupFailure(kernel, kSourcePath, Line::Lookups);

    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    // Without the data-table service there is no table: the checks refuse as without row 48.
    m_pRaiseTable = m_pResourceMgr ? m_pResourceMgr->GetTable(kRaiseTable) : nullptr;
    return 0;
}

// The cells, their copies and the page flags stay: the pages come back as they were.
int CEquipRaise::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

// ======================================================================================================
// Records, numbers and texts of the pages
// ======================================================================================================

namespace {

// WashRaiseRow: the row of data table 92 under key 48 (a 2-byte key), packed and unaligned.
namespace WashRow {
constexpr int WashMoney = 2;
constexpr int RaiseMoney = 6;
constexpr int WashItemNum = 10;
constexpr int RaiseItemNum = 14;
constexpr int WashLV1Rate = 18; // then the rates for qualities 1 and 2, four bytes apart
constexpr int WashAddRate = 30;
} // namespace WashRow
int32_t washMoney(const unsigned char* r) { return gw::ReadField<int32_t>(r, WashRow::WashMoney); }
int32_t raiseMoney(const unsigned char* r) { return gw::ReadField<int32_t>(r, WashRow::RaiseMoney); }
int32_t washItemNum(const unsigned char* r) { return gw::ReadField<int32_t>(r, WashRow::WashItemNum); }
int32_t raiseItemNum(const unsigned char* r) { return gw::ReadField<int32_t>(r, WashRow::RaiseItemNum); }
// Qualities 0, 1 and 2 have a base rate; any other quality has none.
int32_t washBaseRate(const unsigned char* r, int quality)
{
    return quality >= 0 && quality <= 2 ? gw::ReadField<int32_t>(r, WashRow::WashLV1Rate + 4 * quality) : 0;
}
int32_t washAddRate(const unsigned char* r) { return gw::ReadField<int32_t>(r, WashRow::WashAddRate); }

// The template byte the same-equipment test compares besides the type text.
constexpr int kTemplateVariant = 0x31C;
// The type text runs from byte 4 up to the next field of the template; it is compared within that room.
constexpr size_t kTypeTextRoom = gw::Tmpl::GemLevel - gw::Tmpl::TypeText;
uint8_t templateVariant(const unsigned char* t) { return gw::ReadField<uint8_t>(t, kTemplateVariant); }

constexpr int kRaiseItem = 20754000; // the item both operations use up
constexpr int kOpenWashPage = 1;     // event 485 after service 151
constexpr int kOpenRaisePage = 3;    // event 485 after service 152
constexpr int kWashConfirm = 55448;
constexpr int kRaiseConfirm = 55449;
constexpr int kWashButton = 66303;
constexpr int kRaiseButton = 66304;

namespace Msg {
constexpr int NotEquipment = 54136;
constexpr int ItemRefused = 20158;
constexpr int MaterialRefused = 20484;
constexpr int WashMoneyShort = 20188;
constexpr int WashItemsShort = 20187;
constexpr int RaiseNoMaterial = 20190;
constexpr int RaiseMoneyShort = 20192;
constexpr int RaiseItemsShort = 20191;
constexpr int OwnText = 53000;
} // namespace Msg

// The texts the module shows itself (code page 936).
constexpr char kWashSuccessText[] = "/C34洗练成功！";
constexpr char kWashFailureText[] = "洗练失败！";
constexpr char kRaiseSuccessText[] = "/C34晋级成功！";
constexpr char kUpdateFormat[] = "%d, %d";

bool IsPageGrid(int control) { return control == kWashGrid || control == kRaiseGrid; }
bool IsCell(int cell) { return cell >= 0 && cell < kCells; }

} // namespace

// ======================================================================================================
// The row and the pages' refreshes
// ======================================================================================================

const unsigned char* CEquipRaise::WashRaiseRow()
{
    return m_pRaiseTable ? m_pRaiseTable->FindRow(kRaiseRowKey, kRaiseRowKeyBytes) : nullptr;
}

// The main equipment as the bag holds it now (the bag cell cell 0 came from).
IItemView* CEquipRaise::MainEquipment()
{
    const int bagIndex = m_bagPositions[0];
    return m_pItemLogic && bagIndex >= 0 ? m_pItemLogic->GetViewAt(gw::ContainerId::Bag, bagIndex) : nullptr;
}

// The wash page's state wins when both pages are open.
void CEquipRaise::RefreshButtonState()
{
    if (!m_pGameUI)
        return;
    const char* format = gw::Clear(names::kIntFormat);
    if (m_washPage)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableEquipRaiseButton, format, m_cells.Get(0) ? 1 : 0);
    else if (m_raisePage)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableEquipRaiseButton, format,
                                    m_cells.Get(0) && m_cells.Get(1) ? 3 : 2);
}

// One rate for both pages: the base rate of the main equipment's quality and a share for every material.
void CEquipRaise::RefreshRate()
{
    const unsigned char* row = WashRaiseRow();
    if (!row) {
        ReportAssertion("false", kSourcePath, Line::RateRow);
        return;
    }
    int64_t rate = 0;
    IItemView* main = MainEquipment();
    if (main && main->GetKind() == gw::ItemKind::Equipment) {
        IEquipItem* equipment = AsEquipItem(HeldItem(main));
        if (const unsigned char* equip = equipment ? equipment->GetEquipData() : nullptr)
            rate = washBaseRate(row, gw::quality(equip));
        for (int cell = 1; cell < kCells; ++cell)
            if (m_cells.Get(cell))
                rate += washAddRate(row);
    }
    rate = std::clamp<int64_t>(rate, 0, 100);
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipRaiseDlg, kUpdateFormat, 1, static_cast<int>(rate));
}

void CEquipRaise::RefreshMaterialCount()
{
    if (!m_pItemLogic || !m_pGameUI) {
        ReportAssertion("false", kSourcePath, Line::CountServices);
        return;
    }
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipRaiseDlg, kUpdateFormat, 0,
                                m_pItemLogic->CountInBag(kRaiseItem));
}

int CEquipRaise::OnServiceOpen(EventRecord* record)
{
    if (!record) {
        ReportAssertion("false", kSourcePath, Line::ServiceOpenRecord);
        return 0;
    }
    const GwParam service = record->Params[1];
    if (service != gw::Service::Wash && service != gw::Service::Raise)
        return 0;
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipRaiseDlg, gw::Clear(names::kIntFormat),
                                    service == gw::Service::Wash ? kOpenWashPage : kOpenRaisePage);
    RefreshMaterialCount();
    return 0;
}

// Opening one page leaves the other page's flag as it was; closing either empties every cell.
void CEquipRaise::OpenPage(uint8_t& pageFlag, bool open)
{
    pageFlag = open ? 1 : 0;
    m_open = open ? 1 : 0;
    if (open) {
        RefreshButtonState();
        RefreshRate();
    } else {
        EmptyFrom(0);
    }
}

static void CheckOneArgument(lua_State* L, int line)
{
    if (gw::lua::ArgCount(L) != 1)
        ReportAssertion("lua_gettop(ls) == 1", kSourcePath, line);
}

int CEquipRaise::lua_OpenEquipWashUI(lua_State* L)
{
    CheckOneArgument(L, Line::WashArgs);
    const bool open = gw::lua::Number(L, 1) != 0;
    if (CEquipRaise* self = m_pSingleton)
        self->OpenPage(self->m_washPage, open);
    return 0;
}

int CEquipRaise::lua_OpenEquipRaiseUI(lua_State* L)
{
    CheckOneArgument(L, Line::RaiseArgs);
    const bool open = gw::lua::Number(L, 1) != 0;
    if (CEquipRaise* self = m_pSingleton)
        self->OpenPage(self->m_raisePage, open);
    return 0;
}

// The row's costs and rates as a table for the page's script; nil without the row.
int CEquipRaise::lua_GetEquipRaiseInfo(lua_State* L)
{
    CheckOneArgument(L, Line::InfoArgs);
    (void)gw::lua::Number(L, 1); // read, not used
    CEquipRaise* self = m_pSingleton;
    if (!self || !self->m_pGameUI)
        return 0;
    ILuaHelper* helper = self->m_pGameUI->GetLuaHelper();
    const unsigned char* row = self->WashRaiseRow();
    if (!helper || !row)
        return gw::lua::PushNil(L);
    return gw::lua::PushIntTable(L, helper,
                                 {{names::kKeyWashMoney, washMoney(row)},
                                  {names::kKeyRaiseMoney, raiseMoney(row)},
                                  {names::kKeyWashItemNum, washItemNum(row)},
                                  {names::kKeyRaiseItemNum, raiseItemNum(row)},
                                  {names::kKeyWashLV1Rate, washBaseRate(row, 0)},
                                  {names::kKeyWashLV2Rate, washBaseRate(row, 1)},
                                  {names::kKeyWashLV3Rate, washBaseRate(row, 2)},
                                  {names::kKeyWashAddRate, washAddRate(row)}});
}

// ======================================================================================================
// Placing and emptying cells
// ======================================================================================================

// One bag cell fills one cell at most: a repeated key would name one item twice in a request, and the main
// equipment must never be its own material.
bool CEquipRaise::HeldByAnotherCell(int bagIndex, int cell) const
{
    for (int other = 0; other < kCells; ++other)
        if (other != cell && m_cells.Get(other) && m_bagPositions[other] == bagIndex)
            return true;
    return false;
}

// The same equipment: the same type text and the same variant byte as the main equipment's template.
bool CEquipRaise::IsSameEquipment(IItemView* view)
{
    IItemView* main = MainEquipment();
    if (!main || main->GetKind() != gw::ItemKind::Equipment)
        return false;
    const unsigned char* mine = main->GetTemplate();
    const unsigned char* theirs = view->GetTemplate();
    if (!mine || !theirs)
        return false;
    return std::strncmp(gw::templateTypeText(mine), gw::templateTypeText(theirs), kTypeTextRoom) == 0 &&
           templateVariant(mine) == templateVariant(theirs);
}

bool CEquipRaise::HasSameQuality(IItemView* view)
{
    IEquipItem* mine = AsEquipItem(HeldItem(MainEquipment()));
    IEquipItem* theirs = AsEquipItem(HeldItem(view));
    const unsigned char* mineData = mine ? mine->GetEquipData() : nullptr;
    const unsigned char* theirData = theirs ? theirs->GetEquipData() : nullptr;
    return mineData && theirData && gw::quality(mineData) == gw::quality(theirData);
}

// The checks in the order the player meets their messages; silent refusals show nothing.
bool CEquipRaise::PlacementAllowed(int bagIndex, int cell)
{
    if (!m_pItemLogic || !m_pRemind) {
        ReportAssertion("false", kSourcePath, Line::CheckServices);
        return false;
    }
    IItemView* view = bagIndex >= 0 ? m_pItemLogic->GetViewAt(gw::ContainerId::Bag, bagIndex) : nullptr;
    if (!view || HeldByAnotherCell(bagIndex, cell))
        return false;
    if (view->GetKind() != gw::ItemKind::Equipment) {
        m_pRemind->ShowMessage(Msg::NotEquipment, 0);
        return false;
    }
    const int check = m_pItemLogic->CheckItem(view);
    if (check == 1) {
        m_pRemind->ShowMessage(Msg::ItemRefused, 0);
        return false;
    }
    if (cell == 0)
        return true;
    if (!m_cells.Get(0))
        return false;
    if (check == 2) {
        m_pRemind->ShowMessage(Msg::MaterialRefused, 0);
        return false;
    }
    if (!IsSameEquipment(view))
        return false;
    return !m_raisePage || HasSameQuality(view);
}

void CEquipRaise::Place(int bagIndex, int cell)
{
    if (!IsCell(cell))
        return;
    if (!m_pItemLogic) {
        ReportAssertion("false", kSourcePath, Line::PlaceService);
        return;
    }
    IItemView* view = bagIndex >= 0 ? m_pItemLogic->GetViewAt(gw::ContainerId::Bag, bagIndex) : nullptr;
    if (!view || !PlacementAllowed(bagIndex, cell))
        return;
    // The materials were checked against the equipment they joined: a new main equipment starts afresh.
    if (cell == 0)
        EmptyFrom(1);
    m_cells.Reset(cell);
    m_bagPositions[cell] = -1;
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return;
    m_cells.Reset(cell, copy);
    if (IItemLink* link = DisplayLink(copy)) {
        link->SetSource(gw::ContainerId::Bag, bagIndex);
        m_bagPositions[cell] = bagIndex;
    }
    RefreshButtonState();
    RefreshRate();
}

void CEquipRaise::EmptyCell(int cell)
{
    if (!IsCell(cell))
        return;
    m_cells.Reset(cell);
    m_bagPositions[cell] = -1;
    if (cell == 0)
        EmptyFrom(1);
    RefreshButtonState();
    RefreshRate();
}

// Empties the cells from first to 5 without refreshing the page.
void CEquipRaise::EmptyFrom(int first)
{
    for (int cell = std::max(first, 0); cell < kCells; ++cell) {
        m_cells.Reset(cell);
        m_bagPositions[cell] = -1;
    }
}

// A drag from the bag onto a page's grid places; a drag out of the grid empties the cell it left.
int CEquipRaise::OnItemMoved(EventRecord* record)
{
    if (!m_open)
        return 0;
    const GwParam sourceContainer = record->Params[0], targetContainer = record->Params[2];
    const int sourceIndex = static_cast<int>(record->Params[1]), targetIndex = static_cast<int>(record->Params[3]);
    if (sourceContainer == gw::ContainerId::Bag && IsPageGrid(static_cast<int>(targetContainer))) {
        Place(sourceIndex, targetIndex);
        return 1;
    }
    if (IsPageGrid(static_cast<int>(sourceContainer)))
        EmptyCell(sourceIndex);
    return 0;
}

// ======================================================================================================
// Buttons, confirmations and requests
// ======================================================================================================

int CEquipRaise::OnButtonClicked(EventRecord* record)
{
    const GwParam control = record->Params[0];
    if (control != kWashButton && control != kRaiseButton)
        return 0;
    PressButton(static_cast<int>(control));
    return 1;
}

// A material with gems or embroidery loses them: the player confirms first.
void CEquipRaise::PressButton(int control)
{
    const bool wash = control == kWashButton;
    for (int cell = 1; cell < kCells; ++cell) {
        IItemView* copy = m_cells.Get(cell);
        const unsigned char* equip = gw::equipData(copy ? copy->GetItemData() : nullptr);
        if (equip && (gw::gemCount(equip) > 0 || gw::embroideryId(equip) > 0)) {
            if (m_pRemind)
                m_pRemind->ShowMessage(wash ? kWashConfirm : kRaiseConfirm, 0);
            return;
        }
    }
    if (wash)
        SendWash();
    else
        SendRaise();
}

int CEquipRaise::OnMessageBoxAnswer(EventRecord* record)
{
    const GwParam number = record->Params[0];
    const bool confirmed = record->Params[1] == 1;
    if (number == kWashConfirm) {
        if (confirmed)
            SendWash();
        return 1;
    }
    if (number == kRaiseConfirm) {
        if (confirmed)
            SendRaise();
        return 1;
    }
    return 0;
}

// Money (the sum of both purses, wide) and the count of the item both operations use up.
bool CEquipRaise::Affordable(int32_t money, int32_t items, int moneyMessage, int itemsMessage)
{
    const int64_t purse = int64_t(m_pItemLogic->GetExtraMoney()) + m_pItemLogic->GetMoney();
    if (purse < money) {
        if (m_pRemind)
            m_pRemind->ShowMessage(moneyMessage, 0);
        return false;
    }
    int count = 0;
    m_pItemLogic->QueryItemCount(kRaiseItem, 0, 0, 0, &count);
    if (count < items) {
        if (m_pRemind)
            m_pRemind->ShowMessage(itemsMessage, 0);
        return false;
    }
    return true;
}

void CEquipRaise::SendWash()
{
    if (!m_cells.Get(0))
        return;
    if (!m_pItemLogic) {
        ReportAssertion("false", kSourcePath, Line::WashService);
        return;
    }
    const unsigned char* row = WashRaiseRow();
    if (!row) {
        ReportAssertion("false", kSourcePath, Line::WashRow);
        return;
    }
    if (!Affordable(washMoney(row), washItemNum(row), Msg::WashMoneyShort, Msg::WashItemsShort))
        return;
    uint8_t materials = 0;
    for (int cell = 1; cell < kCells; ++cell)
        materials += m_cells.Get(cell) ? 1 : 0;
    gw::RequestBuilder b(gw::Op::Wash);
    b.Key(gw::DisplayCopyKey(m_cells.Get(0))).Byte(materials);
    for (int cell = 1; cell < kCells; ++cell)
        if (m_cells.Get(cell))
            b.Key(gw::DisplayCopyKey(m_cells.Get(cell)));
    // Only the bytes the wash writes change: the rest of the kept buffer stays as the last request left it.
    std::memcpy(m_request.bytes, b.Request().bytes, static_cast<size_t>(b.Position()));
    gw::SendServerRequest(this, gw::Service::Wash, m_request);
}

void CEquipRaise::SendRaise()
{
    if (!m_cells.Get(0))
        return;
    if (!m_pItemLogic) {
        ReportAssertion("false", kSourcePath, Line::RaiseService);
        return;
    }
    const unsigned char* row = WashRaiseRow();
    if (!row) {
        ReportAssertion("false", kSourcePath, Line::RaiseRow);
        return;
    }
    if (!m_cells.Get(1)) {
        if (m_pRemind)
            m_pRemind->ShowMessage(Msg::RaiseNoMaterial, 0);
        return;
    }
    if (!Affordable(raiseMoney(row), raiseItemNum(row), Msg::RaiseMoneyShort, Msg::RaiseItemsShort))
        return;
    gw::RequestBuilder b(gw::Op::Raise);
    b.Key(gw::DisplayCopyKey(m_cells.Get(0))).Byte(1).Key(gw::DisplayCopyKey(m_cells.Get(1)));
    m_request = b.Request(); // zeroed, then filled
    gw::SendServerRequest(this, gw::Service::Raise, m_request);
}

// ======================================================================================================
// Replies
// ======================================================================================================

int CEquipRaise::OnModuleReply(EventRecord* record)
{
    return gw::HandleModuleReply(
        record, {gw::Op::Wash, gw::Op::Raise}, m_pRemind,
        [this](const gw::ModuleReplyView& reply) {
            if (reply.Operation() == gw::Op::Wash) {
                const bool washed = static_cast<int8_t>(reply.Data()[0]) > 0;
                if (washed)
                    RefreshCell0(WashPage);
                if (m_pRemind)
                    m_pRemind->ShowFormattedMessage(0, Msg::OwnText, washed ? kWashSuccessText : kWashFailureText);
                EmptyFrom(1);
                RefreshButtonState();
                RefreshRate();
                return;
            }
            RefreshCell0(RaisePage);
            m_cells.Reset(1);
            m_bagPositions[1] = -1;
            RefreshButtonState();
            if (m_pRemind)
                m_pRemind->ShowFormattedMessage(0, Msg::OwnText, kRaiseSuccessText);
        },
        [](const gw::ModuleReplyView&) {});
}

// The page's own container shows a fresh copy of the main equipment, now carrying the server's result. The
// copy stays the module's: it is released when that cell is refilled after the next success.
void CEquipRaise::RefreshCell0(Page page)
{
    const int bagIndex = m_bagPositions[0];
    if (bagIndex < 0 || bagIndex >= gw::kBagCells || !m_pItemSystem || !m_pItemLogic)
        return;
    IItemContainer* bag = m_pItemSystem->GetContainer(gw::ContainerId::Bag, 0);
    IItemView* view = bag ? bag->GetView(bagIndex) : nullptr;
    IItemContainer* grid = m_pItemSystem->GetContainer(page == WashPage ? kWashGrid : kRaiseGrid, 0);
    if (!view || !grid)
        return;
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return;
    grid->ClearCell(0);
    m_refreshCopies[page].Reset(copy);
    grid->PutItem(0, copy, 1);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(gw::ContainerId::Bag, bagIndex);
}

int CEquipRaise::OnItemMessage(EventRecord*)
{
    if (m_open)
        RefreshMaterialCount();
    return 0;
}

// ======================================================================================================
// Cell callbacks: the module draws and answers for its own copies
// ======================================================================================================

int GW_CDECL CEquipRaise::CellDraw(void* record, IUiControl*)
{
    CEquipRaise* self = m_pSingleton;
    if (!self) {
        ReportAssertion("false", kSourcePath, Line::DrawModule);
        return 0;
    }
    gw::UiRecord rec(record);
    if (!rec.Valid()) {
        ReportAssertion("false", kSourcePath, Line::DrawRecord);
        return 1;
    }
    if (!IsPageGrid(rec.Int(gw::UiRec::DrawControl)))
        return 0;
    const int cell = rec.Int(gw::UiRec::DrawCell);
    if (!IsCell(cell))
        return 1;
    if (IItemLink* link = DisplayLink(self->m_cells.Get(cell)))
        link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    return 1;
}

// Every cell may be dragged out.
int GW_CDECL CEquipRaise::CellQuery(void* record, IUiControl*)
{
    gw::UiRecord rec(record);
    if (!rec.Valid()) {
        ReportAssertion("false", kSourcePath, Line::QueryRecord);
        return 1;
    }
    if (!IsPageGrid(rec.Int(gw::UiRec::ControlId)))
        return 0;
    rec.AnswerCellQuery(true, true);
    return 1;
}

int GW_CDECL CEquipRaise::CellTooltip(void* record, IUiControl*)
{
    CEquipRaise* self = m_pSingleton;
    if (!self) {
        ReportAssertion("false", kSourcePath, Line::TooltipModule);
        return 0;
    }
    gw::UiRecord rec(record);
    if (!rec.Valid()) {
        ReportAssertion("false", kSourcePath, Line::TooltipRecord);
        return 1;
    }
    if (!self->m_open || !IsPageGrid(rec.Int(gw::UiRec::ControlId)))
        return 0;
    const int cell = rec.Int(gw::UiRec::Cell);
    if (IItemLink* link = IsCell(cell) ? DisplayLink(self->m_cells.Get(cell)) : nullptr)
        rec.WriteTooltip(link->GetTooltip(record, 0, 0));
    return 1;
}

// Using a grid cell empties it; using a bag item while a page is open is consumed and does nothing else.
int GW_CDECL CEquipRaise::CellUse(void* record, IUiControl*)
{
    gw::UiRecord rec(record);
    if (!rec.Valid()) {
        ReportAssertion("false", kSourcePath, Line::UseRecord);
        return 0;
    }
    CEquipRaise* self = m_pSingleton;
    if (!self) {
        ReportAssertion("false", kSourcePath, Line::UseModule);
        return 0;
    }
    if (!self->m_open)
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId);
    if (IsPageGrid(control)) {
        self->EmptyCell(rec.Int(gw::UiRec::Cell));
        return 0;
    }
    return control == kBagControl ? 1 : 0;
}

extern "C" GW_EXPORT IEquipRaise* GW_CDECL CreateEquipRaise(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipRaise>(kernel, manager, name);
}
