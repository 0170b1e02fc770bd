// CEquipGodBlessCast: the god-bless cast service of a non-player character (service 90). The player puts one
// equipment into the single cell of the cast dialog (control 1652); the cast button spends a cast talisman
// (bound or unbound, at the player's choice) and asks the server to roll new cast attributes; the answer
// plays the result effect on the cell and, once more than 1000 ms have passed, the rolled attributes are
// shown beside the current ones; the accept button asks the server to keep the roll. Every outcome is the
// server's: the module checks, shows texts and sends.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, place, choose the talisman, cast, reply, draw, accept, close.
#include "EquipGodBlessCast.h"

#include <algorithm>
#include <cstring>

#include "CastRange.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipGodBlessCast";
namespace names = gw::txt::EquipGodBlessCast;

constexpr int kCastControl = 1652;
constexpr int kBagControl = gw::ContainerId::Bag;
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipGodBlessCast> kEntries[] = {
    {2, 1, &CEquipGodBlessCast::OnLoadUi},
    {2, 4, &CEquipGodBlessCast::OnUnloadUi},
    {3100, 9, &CEquipGodBlessCast::OnServiceOpen},
    {3300, 20, &CEquipGodBlessCast::OnItemMoved},
    {2700, 22, &CEquipGodBlessCast::OnModuleReply},
    {2600, 1301, &CEquipGodBlessCast::OnButtonClicked},
    {3100, 5, &CEquipGodBlessCast::OnChoiceConfirmed},
    {3100, 8, &CEquipGodBlessCast::OnChoiceCancelled},
    {3100, 7, &CEquipGodBlessCast::OnChoiceSelected},
    {0, 0, nullptr},
};
const MessageMap<CEquipGodBlessCast> CEquipGodBlessCast::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellTooltip, &CEquipGodBlessCast::CellTooltip, kCastControl},
    {gw::UiKind::CellDraw, &CEquipGodBlessCast::CellDraw, kCastControl},
    {gw::UiKind::CellQuery, &CEquipGodBlessCast::CellQuery, kCastControl},
    {gw::UiKind::CellUse, &CEquipGodBlessCast::CellUse, kCastControl},
    {gw::UiKind::CellUse, &CEquipGodBlessCast::CellUse, kBagControl},
};

static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaOpenUi, &CEquipGodBlessCast::lua_EquipGodBlessCast_OpenUI},
    {names::kLuaCloseUi, &CEquipGodBlessCast::lua_EquipGodBlessCast_CloseUI},
};
static_assert(std::size(kEntries) == 10 && std::size(kCallbacks) == 5 && std::size(kLuaFunctions) == 2);

// The eight lookups of a service dialog (gw::ServiceDialogHosts: user interface, actors, messages, item
// logic, item system, data tables, effects, item info) are neither tested nor logged: every use below skips a
// missing object. Only a kernel without a hub is logged, as for every module.
int CEquipGodBlessCast::OnLoadUi(EventRecord*)
{
    if (!gw::HubForLoad(Kernel(), kSourcePath, __LINE__))
        return 0;
    FindServiceDialogHosts(Kernel());
    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    return 0;
}

int CEquipGodBlessCast::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    m_effect.StopForUnload(m_pEffectMgr);
    return 0;
}

// ======================================================================================================
// Numbers, records and texts of the dialog
// ======================================================================================================

namespace {

constexpr int kCastButton = 66300;
constexpr int kAcceptButton = 66302;
constexpr int kChoiceBox = -2;
constexpr int kMoneyNeeded = 1000;
constexpr uint32_t kRollDelayMs = 1000;
constexpr int kValueTextSize = 260;
constexpr int kLineColourSlot = 5; // the colour of the attribute lines in the colour-code table
constexpr uint8_t kAcceptFlag = 2;  // byte 5 of the accept request

namespace Msg {
constexpr int NotEquipment = 54136;
constexpr int ItemRefused = 20158;
constexpr int CannotCast = 55104;
constexpr int NoTalisman = 20176;
constexpr int MoneyShort = 20175;
} // namespace Msg

// TalismanChoice: which talismans the next cast spends.
namespace Choice {
constexpr int32_t UnboundOnly = 0;
constexpr int32_t PreferBound = 1;
constexpr int32_t NotChosen = 2;
} // namespace Choice

// ---- record fields only this module reads ----
namespace CastTmpl {
constexpr int CastKind = 0x782; // int16; 0: the equipment cannot be cast; the talisman's use code
} // namespace CastTmpl
int32_t castKind(const unsigned char* t) { return gw::ReadField<int16_t>(t, CastTmpl::CastKind); }

// The talismans and the colour of the current attributes, by cast kind.
struct KindRow {
    int32_t castKind;
    int32_t boundTalisman;
    int32_t unboundTalisman;
    bool secondColour;
};
constexpr KindRow kKinds[] = {
    {gw::UseCode::CastTalismanA, 20497011, 20497010, false},
    {gw::UseCode::CastTalismanB, 20301011, 20301010, true},
    {gw::UseCode::CastTalismanC, 20304011, 20304010, true},
};

const KindRow* KindOf(int32_t kind)
{
    for (const KindRow& row : kKinds)
        if (row.castKind == kind)
            return &row;
    return nullptr;
}

// 0: no talisman for that kind and choice.
int32_t TalismanFor(int32_t kind, int32_t choice)
{
    const KindRow* row = KindOf(kind);
    if (!row)
        return 0;
    if (choice == Choice::PreferBound)
        return row->boundTalisman;
    if (choice == Choice::UnboundOnly)
        return row->unboundTalisman;
    return 0;
}

const char* ColourFor(int32_t kind)
{
    const KindRow* row = KindOf(kind);
    return row && row->secondColour ? names::kColourKindB : names::kColourKindA;
}

// The texts the module shows itself (code page 936). The script shows the backslash-n pairs as they are.
constexpr char kChoiceText[] = "\\n\\n使用已绑定的天赐铸造符进行天赐铸造，铸造后的装备将变成绑定。";
constexpr char kChoiceBound[] = "优先使用/C20已绑定/C00的天赐铸造符";
constexpr char kChoiceUnbound[] = "使用/C20未绑定/C00的天赐铸造符";
constexpr char kTalismanPreferred[] = "优先使用材料：%s×1";
constexpr char kTalismanCurrent[] = "当前使用材料：%s×1";
constexpr char kTalismanNone[] = "当前使用材料：未选择铸造材料";
// One attribute line: "%s%-12s＋%-5s(%d-%d)\n" (colour, name, "%d%c" value text, range low and high), built
// piece by piece with the same bytes: the roll is shown from a draw, and a draw stays cheap. The line ends
// with a backslash and an n, as the script expects.
constexpr int kNameWidth = 12;
constexpr int kValueWidth = 5;
constexpr char kPlusSign[] = "＋";
constexpr char kLineEnd[] = ")\\n";
constexpr char kClearedFormat[] = "'%s', '%s'";
constexpr char kCountFormat[] = "%d";
constexpr char kQuotedFormat[] = "'%s'";

const char* OrEmpty(const char* text) { return text ? text : ""; }
} // namespace

// ======================================================================================================
// Opening and closing
// ======================================================================================================

int CEquipGodBlessCast::OnServiceOpen(EventRecord* record)
{
    if (record->Params[1] == gw::Service::Cast && m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenGodBlessCastDlg, m_intFormat, 1);
    return 0;
}

int CEquipGodBlessCast::lua_EquipGodBlessCast_OpenUI(lua_State*)
{
    if (CEquipGodBlessCast* self = m_pSingleton)
        self->m_open = 1;
    return 0;
}

// The pending roll and the effect stay: the roll is shown when the dialog draws its cell again.
int CEquipGodBlessCast::lua_EquipGodBlessCast_CloseUI(lua_State*)
{
    if (CEquipGodBlessCast* self = m_pSingleton) {
        self->m_open = 0;
        self->m_talismanChoice = Choice::NotChosen;
        self->m_cell.Reset();
    }
    return 0;
}

// ======================================================================================================
// Placing and clearing the cell
// ======================================================================================================

// A drag from the bag onto any index of the dialog places into the single cell; a drag out of it clears it.
int CEquipGodBlessCast::OnItemMoved(EventRecord* record)
{
    if (!m_open || !m_pRemind || !m_pItemLogic)
        return 0;
    const GwParam source = record->Params[0], target = record->Params[2];
    if (source == kBagControl && target == kCastControl) {
        PlaceFromBag(static_cast<int>(record->Params[1]));
        return 1;
    }
    if (source == kCastControl) {
        ClearCell();
        return 1;
    }
    return 0;
}

// Right-click: on a bag item it places (answered 1 whatever the checks said); on the cell it clears.
int GW_CDECL CEquipGodBlessCast::CellUse(void* record, IUiControl*)
{
    CEquipGodBlessCast* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId);
    if (control == kBagControl) {
        self->PlaceFromBag(rec.Int(gw::UiRec::Cell));
        return 1;
    }
    if (control == kCastControl)
        self->ClearCell();
    return 0;
}

IEquipItem* CEquipGodBlessCast::CellEquipment()
{
    IItemLink* link = CellLink();
    return link ? AsEquipItem(link->GetSourceItem()) : nullptr;
}

void CEquipGodBlessCast::PlaceFromBag(int bagIndex)
{
    if (!m_pItemLogic)
        return;
    IItemView* view = m_pItemLogic->GetViewAt(kBagControl, bagIndex);
    if (!view)
        return;
    int message = 0;
    const unsigned char* tmpl = view->GetTemplate();
    if (view->GetKind() != gw::ItemKind::Equipment)
        message = Msg::NotEquipment;
    else if (m_pItemLogic->CheckItem(view) == 1)
        message = Msg::ItemRefused;
    else if (tmpl && castKind(tmpl) == 0)
        message = Msg::CannotCast;
    if (message) {
        if (m_pRemind)
            m_pRemind->ShowMessage(message, 0);
        return;
    }
    if (!m_pItemSystem)
        return;
    // The talismans follow the placed equipment's kind, also when its copy shows no attributes.
    m_castKind = castKind(tmpl);
    // A roll belongs to the equipment it was cast for: another equipment never shows or accepts it.
    if (bagIndex != m_rollFor) {
        m_rollPending = 0;
        m_rollFor = -1;
    }
    m_cell.Reset();
    m_cell.Reset(m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId()));
    if (!m_cell)
        return;
    if (IItemLink* link = CellLink()) {
        link->SetSource(kBagControl, bagIndex);
        ShowCurrentAttributes(CellEquipment());
        if (m_pGameUI) {
            m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowLatestGodBless, m_textFormat, "");
            m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowGodBlessBtn, kCountFormat, 1);
        }
    }
    if (gw::bound(view->GetItemData()) != 0) {
        m_talismanChoice = Choice::PreferBound;
        ShowTalismanLine();
    } else {
        m_talismanChoice = Choice::NotChosen;
        ShowTalismanChoice();
    }
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableGodBlessButton, m_intFormat, 1);
}

void CEquipGodBlessCast::ClearCell()
{
    m_cell.Reset();
    if (!m_pGameUI)
        return;
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableGodBlessButton, m_intFormat, 0);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowChooseCharm, kQuotedFormat, "");
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowCurrentGodBless, kClearedFormat, "", "");
}

// The current cast attributes of the placed equipment; the cast kind is read anew from its template.
void CEquipGodBlessCast::ShowCurrentAttributes(IEquipItem* equipment)
{
    if (!equipment)
        return;
    const unsigned char* tmpl = equipment->GetTemplate();
    const unsigned char* equip = equipment->GetEquipData();
    FormatCastAttributes(m_text, gw::castAttrCount(equip), equip ? equip + gw::Equip::CastAttrs : nullptr, tmpl);
    m_castKind = castKind(tmpl);
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowCurrentGodBless, m_twoTextFormat,
                                    m_text.Text(), ColourFor(m_castKind));
}

// ======================================================================================================
// The talisman choice
// ======================================================================================================

void CEquipGodBlessCast::ShowTalismanChoice()
{
    if (m_pInfo)
        m_pInfo->ShowChoiceBox(kChoiceText, kChoiceBound, kChoiceUnbound, kChoiceBox);
}

void CEquipGodBlessCast::ShowTalismanLine()
{
    if (!m_pItemLogic || !m_pGameUI)
        return;
    const int32_t talisman = TalismanFor(m_castKind, m_talismanChoice);
    if (!talisman)
        m_text.Set("%s", kTalismanNone);
    else
        m_text.Set(m_talismanChoice == Choice::PreferBound ? kTalismanPreferred : kTalismanCurrent,
                   OrEmpty(m_pItemLogic->GetItemName(talisman)));
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowChooseCharm, kQuotedFormat, m_text.Text());
}

// Answers of box -2; other boxes are left to other listeners.
int CEquipGodBlessCast::OnChoiceConfirmed(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    PostEvent(gw::Event::ChoiceType, gw::Event::ChoiceAcceptedSub, 1, 0, 0, 0, 0);
    return 1;
}

int CEquipGodBlessCast::OnChoiceSelected(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    m_talismanChoice = record->Params[1] == 1 ? Choice::PreferBound : Choice::UnboundOnly;
    ShowTalismanLine();
    return 1;
}

int CEquipGodBlessCast::OnChoiceCancelled(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    m_talismanChoice = Choice::NotChosen;
    ShowTalismanLine();
    return 1;
}

// ======================================================================================================
// Cast and accept
// ======================================================================================================

int CEquipGodBlessCast::OnButtonClicked(EventRecord* record)
{
    if (record->Params[0] == kCastButton) {
        Cast();
        return 1;
    }
    if (record->Params[0] == kAcceptButton) {
        Accept();
        return 1;
    }
    return 0;
}

// Bound talismans first when the player prefers them, unbound ones otherwise; within a pass the first bag
// cell wins. The key's count byte is the cell view's count, as the server expects.
bool CEquipGodBlessCast::FindTalisman(int32_t kind, gw::ItemLocationKey& key)
{
    IItemContainer* bag = m_pItemSystem ? m_pItemSystem->GetContainer(kBagControl, 0) : nullptr;
    if (!bag || kind == 0)
        return false;
    // A key names a bag cell in one byte.
    const int cells = std::min(bag->GetCellCount(), 256);
    const int passes[2] = {m_talismanChoice == Choice::PreferBound ? 1 : -1, 0};
    for (int boundWanted : passes) {
        if (boundWanted < 0)
            continue;
        for (int cell = 0; cell < cells; ++cell) {
            IItemView* v = bag->GetView(cell);
            if (!v || v->GetKind() != gw::ItemKind::Ordinary || gw::useCode(v->GetTemplate()) != kind ||
                gw::bound(v->GetItemData()) != boundWanted)
                continue;
            key = gw::MakeLocationKey(kBagControl, static_cast<uint8_t>(cell),
                                      static_cast<uint8_t>(m_cell.Get()->GetProperty(gw::ItemProperty::Count)));
            return true;
        }
    }
    return false;
}

void CEquipGodBlessCast::Cast()
{
    if (m_talismanChoice == Choice::NotChosen) {
        ShowTalismanChoice();
        return;
    }
    if (!m_cell || !m_pItemLogic)
        return;
    const int64_t money = int64_t(m_pItemLogic->GetMoney()) + m_pItemLogic->GetExtraMoney();
    IEquipItem* equipment = CellEquipment();
    const int32_t kind = equipment ? castKind(equipment->GetTemplate()) : 0;
    gw::ItemLocationKey talisman{0, 0, 0, 0};
    const bool found = FindTalisman(kind, talisman);
    const int refusal = !found ? Msg::NoTalisman : money < kMoneyNeeded ? Msg::MoneyShort : 0;
    if (refusal) {
        if (m_pRemind)
            m_pRemind->ShowMessage(refusal, 0);
        return;
    }
    gw::RequestBuilder request(gw::Op::Cast);
    request.Key(talisman).Key(gw::DisplayCopyKey(m_cell.Get()));
    m_castFor = gw::DisplayCopySource(m_cell.Get());
    gw::SendServerRequest(this, gw::Service::Cast, request.Request());
}

void CEquipGodBlessCast::Accept()
{
    if (!m_cell)
        return;
    gw::RequestBuilder request(gw::Op::AcceptCast);
    request.Key(gw::DisplayCopyKey(m_cell.Get())).Byte(kAcceptFlag);
    gw::SendServerRequest(this, gw::Service::Cast, request.Request());
}

// ======================================================================================================
// Replies
// ======================================================================================================

// The roll waits for the first draw after the delay, whether or not an effect could be made for it.
int CEquipGodBlessCast::OnModuleReply(EventRecord* record)
{
    return gw::HandleModuleReply(
        record, {gw::Op::Cast, gw::Op::AcceptCast}, m_pRemind,
        [this](const gw::ModuleReplyView& reply) {
            if (reply.Operation() == gw::Op::Cast) {
                m_effect.Restart(m_pEffectMgr);
                m_resultTick = gw::TickCount();
                m_rollPending = 1;
                m_rollFor = m_castFor;
                std::memcpy(m_roll.bytes, reply.Data(), CastRoll::kSize);
                return;
            }
            ShowCurrentAttributes(CellEquipment());
            if (m_pGameUI) {
                m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowLatestGodBless, m_textFormat, "");
                m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowGodBlessBtn, kCountFormat, 1);
            }
        },
        [](const gw::ModuleReplyView&) {});
}

// ======================================================================================================
// The cell: draw, query, tooltip
// ======================================================================================================

int GW_CDECL CEquipGodBlessCast::CellDraw(void* record, IUiControl*)
{
    CEquipGodBlessCast* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!rec.Valid())
        return 1;
    if (!self || rec.Int(gw::UiRec::DrawControl) != kCastControl)
        return 0;
    IItemLink* link = self->CellLink();
    if (!link)
        return 0;
    link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    self->m_effect.DrawAtCellCentre(self->m_pEffectMgr, rec);
    self->ShowRollIfDue();
    return 1;
}

// The rolled attributes appear once, at the first draw of the equipment they were cast for after the delay.
void CEquipGodBlessCast::ShowRollIfDue()
{
    if (!m_rollPending || gw::TickCount() - m_resultTick <= kRollDelayMs)
        return;
    m_rollPending = 0;
    if (gw::DisplayCopySource(m_cell.Get()) != m_rollFor) {
        m_rollFor = -1;
        return;
    }
    if (!m_pGameUI)
        return;
    IEquipItem* equipment = CellEquipment();
    const int count = gw::clampCount(static_cast<int8_t>(m_roll.bytes[0]), gw::kMaxCastAttrs);
    FormatCastAttributes(m_rollText, count, m_roll.bytes + 1, equipment ? equipment->GetTemplate() : nullptr);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::EnableGodBlessButton, m_intFormat, 1);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowLatestGodBless, m_textFormat,
                                m_rollText.Text());
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnShowGodBlessBtn, kCountFormat, 2);
    ShowCurrentAttributes(equipment);
}

int GW_CDECL CEquipGodBlessCast::CellQuery(void* record, IUiControl*)
{
    gw::UiRecord rec(record);
    rec.AnswerCellQuery(true, true);
    return 1;
}

int GW_CDECL CEquipGodBlessCast::CellTooltip(void* record, IUiControl*)
{
    CEquipGodBlessCast* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    if (IItemLink* link = self->CellLink())
        rec.WriteTooltip(link->GetTooltip(record, 0, 0));
    return 1;
}

// ======================================================================================================
// The attribute text
// ======================================================================================================

// One line per range found for each attribute: the first key's row, then the second's. A range with a base
// ends the search for that attribute; a listed attribute without a base (0) lets the second key add its own.
void CEquipGodBlessCast::FormatCastAttributes(Text& out, int count, const unsigned char* entries,
                                              const unsigned char* tmpl)
{
    out.Clear();
    if (!entries || !tmpl || count <= 0 || !m_pResourceMgr || !m_pItemLogic)
        return;
    IDataTable* ranges = m_pResourceMgr->GetTable(gw::kCastRangeTable);
    if (!ranges)
        return;
    count = gw::clampCount(count, gw::kMaxCastAttrs);
    for (int i = 0; i < count; ++i) {
        const int at = 4 * i;
        const gw::CastAttr attr{gw::ReadField<int8_t>(entries, at), gw::ReadField<int8_t>(entries, at + 1),
                                gw::ReadField<uint16_t>(entries, at + 2)};
        AppendAttributeLines(out, attr, ranges, tmpl);
    }
}

void CEquipGodBlessCast::AppendAttributeLines(Text& out, const gw::CastAttr& attr, IDataTable* ranges,
                                              const unsigned char* tmpl)
{
    const char suffix = attr.type == 2 ? '%' : ' ';
    const char* colour = gw::ColourCodeTable()[kLineColourSlot];
    for (int k = 0; k < 2; ++k) {
        const unsigned char* row = ranges->FindRow(gw::castRangeKey(tmpl, k), 4);
        if (!row)
            continue;
        for (int e = 0; e < gw::CastRange::EntryCount; ++e) {
            const gw::CastRangeEntry range = gw::castRangeEntry(row, e);
            if (range.attributeId != static_cast<uint8_t>(attr.attributeId))
                continue;
            gw::FixedText<kValueTextSize> value;
            value.AppendInt(attr.value);
            value.AppendChar(suffix);
            out.AppendText(colour);
            out.AppendPadded(m_pItemLogic->GetAttrName(attr.attributeId), kNameWidth);
            out.AppendText(kPlusSign);
            out.AppendPadded(value.Text(), kValueWidth);
            out.AppendChar('(');
            out.AppendInt(gw::castRangeLow(range.base));
            out.AppendChar('-');
            out.AppendInt(gw::castRangeHigh(range.base));
            out.AppendText(kLineEnd);
            if (range.base > 0)
                return;
            break;
        }
    }
}

extern "C" GW_EXPORT IEquipGodBlessCast* GW_CDECL CreateEquipGodBlessCast(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipGodBlessCast>(kernel, manager, name);
}
