// CEquipOther: the equipment menu and its tools. The module appends the equipment entries to the host's item
// context menu and opens the feature module behind a picked entry by name; its scripts open the same seven
// modules, check the money of an equipment action and read the lowest level among the first six worn items.
// It also runs the pick mode of the split tool (item 37100501: pick an equipment, show it, confirm it to the
// host) and owns the tool object of the embroidery scissors and the rubbing tool (EquipSkill.cpp).
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// the menu and its commands, the script's cost and level functions, the split tool's pick mode, the tools.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Catalogue.h"
#include "EquipSkill.h"
#include "FeatureModules.h"
#include "FixedText.h"
#include "MenuEntryFilter.h"
#include "Modules.h"
#include "ModuleSupport.h"
#include "PickMode.h"
#include "ScriptEvents.h"
#include "Ui.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipOther";
namespace names = gw::txt::EquipOther;

namespace LogLine {
constexpr int MenuFilter = 540;
constexpr int ResourceMgr = 543;
constexpr int ItemTipService = 550;
constexpr int SafeLock = 553;
} // namespace LogLine

namespace Msg {
constexpr int NotEnoughMoney = 20013;
constexpr int PickNotEquipment = 20023;
constexpr int PickCannotSplit = 20024;
constexpr int PickBagFull = 20025;
constexpr int SplitToolNotice = 20110;
constexpr int NotBound = 20150;
} // namespace Msg

constexpr int kSplitToolType = 37100501;
constexpr int kItemTable = 3;
constexpr int kToolCursorAt = 0x3f;  // zero-terminated cursor name in the tool's table-3 row
constexpr int kToolCursorMost = 64;  // the most bytes of it read
constexpr int kMenuItemKeyBytes = 4;
constexpr int kDialogEndAnswer = 18;
constexpr int kWornLevelPositions = 6;
constexpr int kBonusTextSize = 1280;
constexpr int kSplitTextSize = 512;
constexpr int kNoticeActorAt = 0x4;
constexpr int kNoticeTypeAt = 0xc;

// The entries the menu can append, in order: the function code that names each and its label.
struct MenuEntryRow {
    int functionCode;
    int labelIndex;
};
constexpr MenuEntryRow kMenuEntries[] = {{5, 0}, {50, 7}, {51, 8}, {14, 3}, {11, 4}};
static_assert(std::size(kMenuEntries) == gw::ContextMenu::MostAppended);

// MenuCommand by label index: the feature module's number and the argument names 3 and 7 get.
struct MenuCommandRow {
    int module;
    int argument;
};
constexpr MenuCommandRow kMenuCommands[] = {{7, 0}, {6, 0}, {1, 0}, {3, 0}, {2, 0}, {5, 0}, {4, 0}, {7, 1}, {3, 1}};

constexpr int kGradeCostTable[] = {0, 1, 2, 5, 9};

// The ten menu labels, cleared once on first use and kept for the life of the library.
const char* MenuLabel(int index)
{
    static const char* const labels[] = {
        gw::Clear(names::kLabel0), gw::Clear(names::kLabel1), gw::Clear(names::kLabel2), gw::Clear(names::kLabel3),
        gw::Clear(names::kLabel4), gw::Clear(names::kLabel5), gw::Clear(names::kLabel6), gw::Clear(names::kLabel7),
        gw::Clear(names::kLabel8), gw::Clear(names::kLabel9),
    };
    return index >= 0 && index < static_cast<int>(std::size(labels)) ? labels[index] : "";
}

const char* GradeColour(int grade)
{
    switch (grade) {
    case 1: return gw::Clear(names::kGradeColour1);
    case 2: return gw::Clear(names::kGradeColour2);
    case 3: return gw::Clear(names::kGradeColour3);
    case 4: return gw::Clear(names::kGradeColour4);
    default: return gw::Clear(names::kGradeColour0); // grades outside 0..4 show as grade 0
    }
}

// The host objects of the last LoadUi, borrowed. The info service is only looked up, the item-tip service
// only tested for presence.
struct MenuHosts {
    IGameUI* ui = nullptr;
    IPacketSender* sender = nullptr;
    IItemLogic* items = nullptr;
    IInfoSystem* info = nullptr;
    IActorMgr* actors = nullptr;
    ISkillRecords* skillRecords = nullptr;
    IRemindSystem* remind = nullptr;
    IMenuEntryFilter* filter = nullptr;
    IResourceMgr* resources = nullptr;
    IModule* itemTips = nullptr;
    ISafeLock* safeLock = nullptr;
    const unsigned char* toolRow = nullptr; // the split tool's row of table 3
};
MenuHosts g_hosts;

// The split tool's pick mode (library-wide, back to its start when the menu module is made).
bool g_pickMode = false;
bool g_pickCursorSuppressed = false;
struct PickedPlace {
    int32_t container = -1;
    int32_t index = -1;
};
PickedPlace g_pickedTarget;

// The script's bonus text: nothing fills it, so it is always empty.
char g_bonusText[kBonusTextSize] = {};

SkillHosts ToolHosts()
{
    SkillHosts h;
    h.ui = g_hosts.ui;
    h.sender = g_hosts.sender;
    h.items = g_hosts.items;
    h.actors = g_hosts.actors;
    h.remind = g_hosts.remind;
    h.safeLock = g_hosts.safeLock;
    return h;
}

IItemSystem* ItemSystem() { return g_hosts.items ? g_hosts.items->GetItemSystem() : nullptr; }

IItemContainer* Bag()
{
    IItemSystem* system = ItemSystem();
    return system ? system->GetContainer(gw::ContainerId::Bag, 0) : nullptr;
}

// The tool's own cursor from its table-3 row when it names one, else the pick cursor every pick mode shares.
const char* PickCursor()
{
    static char toolCursor[kToolCursorMost];
    if (g_hosts.toolRow) {
        const unsigned char* text = g_hosts.toolRow + kToolCursorAt;
        int n = 0;
        while (n < kToolCursorMost - 1 && text[n])
            ++n;
        if (n > 0) {
            std::memcpy(toolCursor, text, static_cast<size_t>(n));
            toolCursor[n] = '\0';
            return toolCursor;
        }
    }
    return gw::PickCursorName();
}

// {int32 container; int32 index} that p1 or p3 of an item-use event points to.
CEquipSkill::Place PlaceAt(GwParam pointer)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(pointer);
    return {gw::ReadField<int32_t>(bytes, 0), gw::ReadField<int32_t>(bytes, 4)};
}
} // namespace

class CEquipOther final : public TModule<CEquipOther, IEquipOther> {
public:
    static const MessageMap<CEquipOther> kMessageMap;

    CEquipOther();
    ~CEquipOther();

    bool GW_THISCALL CheckItemFlag(int a, int container, int index) override;
    bool GW_THISCALL IsPickMode() override { return g_pickMode; }
    bool GW_THISCALL SetPickMode(bool on) override;
    bool GW_THISCALL IsSkillActive() override { return m_pTool && m_pTool->IsArmed(); }
    void GW_THISCALL FillContextMenu(ContextMenuBuffer* menu, int itemTypeId, bool flag, int functionCode) override;

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnPositionUpdate(EventRecord* record);
    int OnMenuCommand(EventRecord* record);
    int OnSplitToolNotice(EventRecord* record);
    int OnItemUsed(EventRecord* record);
    int OnItemUsedOnItem(EventRecord* record);
    int OnItemUseCancelled(EventRecord* record);
    int OnMessageBoxAnswer(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL DialogAnswer(void* record, IUiControl* control);
    static int GW_CDECL CellClick(void* record, IUiControl* control);
    static int GW_CDECL CursorQuery(void* record, IUiControl* control);
    static int GW_CDECL MenuQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL MenuFlag(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_EquipOther_SetPickMode(lua_State* L);
    static int lua_EquipOther_ConfirmPick(lua_State* L);
    static int lua_EquipOther_CheckCost(lua_State* L);
    static int lua_EquipOther_OpenFeature(lua_State* L);
    static int lua_EquipOther_GetWornLevelInfo(lua_State* L);
    static int lua_EquipOther_SuppressPickCursor(lua_State* L);

    // The money an equipment action on the item costs (0 when it cannot be priced); 64 bits wide because
    // the template's base times the gems' squares passes 32 bits.
    static int64_t EquipActionCost(IItem* item);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    void AppendEntry(unsigned char* menu, int labelIndex, int command);
    void RaiseSplitDialog(int container, int index);
    void ApplyToolCursor(bool asAnswer, void* record);

    // Never assigned and never read: the slot keeps the module object's layout, and the script's bonus text
    // stays empty.
    [[maybe_unused]] IDataTable* m_pBonusTable = nullptr;
    IDataTable* m_pEquipMenuItemTable = nullptr;
    CEquipSkill* m_pTool = nullptr;
};

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipOther> kEntries[] = {
    {2, 1, &CEquipOther::OnLoadUi},
    {2, 4, &CEquipOther::OnUnloadUi},
    {501, 505, &CEquipOther::OnPositionUpdate},
    {3100, 2, &CEquipOther::OnMenuCommand},
    {2600, 1153, &CEquipOther::OnSplitToolNotice},
    {3300, 17, &CEquipOther::OnItemUsed},
    {3300, 18, &CEquipOther::OnItemUsedOnItem},
    {3300, 19, &CEquipOther::OnItemUseCancelled},
    {3900, 2, &CEquipOther::OnMessageBoxAnswer},
    {0, 0, nullptr},
};
const MessageMap<CEquipOther> CEquipOther::kMessageMap = {nullptr, kEntries};

static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::DialogAnswer, &CEquipOther::DialogAnswer, 0},
    {gw::UiKind::CellClick, &CEquipOther::CellClick, 0},
    {gw::UiKind::CursorQuery, &CEquipOther::CursorQuery, 0},
    {gw::UiKind::MenuQuery, &CEquipOther::MenuQuery, 0},
    {gw::UiKind::CellUse, &CEquipOther::CellUse, 0},
    {gw::UiKind::MenuFlag, &CEquipOther::MenuFlag, 0},
};

// Registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetPickMode, &CEquipOther::lua_EquipOther_SetPickMode},
    {names::kLuaConfirmPick, &CEquipOther::lua_EquipOther_ConfirmPick},
    {names::kLuaCheckCost, &CEquipOther::lua_EquipOther_CheckCost},
    {names::kLuaOpenFeature, &CEquipOther::lua_EquipOther_OpenFeature},
    {names::kLuaGetWornLevel, &CEquipOther::lua_EquipOther_GetWornLevelInfo},
    {names::kLuaSuppressCursor, &CEquipOther::lua_EquipOther_SuppressPickCursor},
};
static_assert(std::size(kCallbacks) == 6 && std::size(kLuaFunctions) == 6);

// The host makes one menu module per library: its making is the start of the pick mode and the tools' state.
CEquipOther::CEquipOther()
{
    g_hosts = {};
    g_pickMode = false;
    g_pickCursorSuppressed = false;
    g_pickedTarget = {};
    CEquipSkill::ForgetPending();
}

CEquipOther::~CEquipOther()
{
    delete m_pTool;
    m_pTool = nullptr;
}

// The lookups, in the host's order. Only the last four are logged when missing, each with its own line.
int CEquipOther::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    IServiceHub* hub = gw::HubForLoad(kernel, kSourcePath, LogLine::MenuFilter);
    MenuHosts& h = g_hosts;
    h.ui = gw::FindComponent<IGameUI>(hub, gw::Clear(kGameUi));
    h.sender = gw::FindComponent<IPacketSender>(hub, gw::Clear(kPacketSender));
    h.items = gw::FindComponent<IItemLogic>(hub, gw::Clear(kItemLogic));
    h.info = gw::FindComponent<IInfoSystem>(hub, gw::Clear(kInfo));
    h.actors = gw::FindConverted<IActorMgr>(hub, gw::Clear(kActorMgr));
    h.skillRecords = gw::FindConverted<ISkillRecords>(hub, gw::Clear(kSkillRecords));
    h.remind = gw::FindComponent<IRemindSystem>(hub, gw::Clear(kRemind));
    h.filter = gw::FindComponent<IMenuEntryFilter>(hub, gw::Clear(names::kMenuFilter));
    h.resources = gw::FindComponent<IResourceMgr>(hub, gw::Clear(kResourceMgr));
    h.itemTips = gw::FindComponent<IModule>(hub, gw::Clear(names::kItemTipService));
    h.safeLock = gw::FindComponent<ISafeLock>(hub, gw::Clear(kSafeLock));
    if (hub) {
        gw::CheckFound(kernel, h.filter, kSourcePath, LogLine::MenuFilter);
        gw::CheckFound(kernel, h.resources, kSourcePath, LogLine::ResourceMgr);
        gw::CheckFound(kernel, h.itemTips, kSourcePath, LogLine::ItemTipService);
        gw::CheckFound(kernel, h.safeLock, kSourcePath, LogLine::SafeLock);
    }
    h.toolRow = h.resources ? h.resources->GetRow(kItemTable, kSplitToolType, 4) : nullptr;

    if (h.ui) {
        const int id = GetModuleId();
        gw::RegisterCallbacks(h.ui, kCallbacks, id);
        gw::RegisterLuaFunctions(h.ui, kLuaFunctions, id);
    }
    auto* namedTables = gw::FindComponent<INamedTableMgr>(hub, gw::Clear(kNamedTableMgr));
    if (namedTables)
        m_pEquipMenuItemTable = namedTables->GetTable(gw::Clear(names::kMenuItemTable));

    // A second LoadUi without an UnloadUi between them replaces the tool object instead of losing it.
    delete m_pTool;
    m_pTool = nullptr;
    m_pTool = new CEquipSkill();
    CEquipSkill::m_pSingleton = m_pTool;
    return 0;
}

// The pick mode survives unloading; the tool object does not.
int CEquipOther::OnUnloadUi(EventRecord*)
{
    delete m_pTool;
    m_pTool = nullptr;
    gw::UnloadGameUi(g_hosts.ui, GetModuleId());
    return 0;
}

// ======================================================================================================
// The item context menu
// ======================================================================================================

// An entry is shown when the caller's own function code names it (flag false), otherwise when the menu
// filter allows it; the filter is asked only for the entries the first rule does not show.
void GW_THISCALL CEquipOther::FillContextMenu(ContextMenuBuffer* menu, int itemTypeId, bool flag, int functionCode)
{
    auto* bytes = reinterpret_cast<unsigned char*>(menu);
    if (!bytes || gw::ReadField<int32_t>(bytes, gw::ContextMenu::Count) < 0)
        return;
    if (!m_pEquipMenuItemTable || !m_pEquipMenuItemTable->FindRow(itemTypeId, kMenuItemKeyBytes))
        return;
    int command = gw::ContextMenu::kFirstCommand;
    for (const MenuEntryRow& entry : kMenuEntries) {
        const bool named = !flag && functionCode == entry.functionCode;
        const bool shown = named || (g_hosts.filter && g_hosts.filter->AllowsEntry(itemTypeId, entry.functionCode));
        if (!shown)
            continue;
        AppendEntry(bytes, entry.labelIndex, command);
        ++command;
    }
}

void CEquipOther::AppendEntry(unsigned char* menu, int labelIndex, int command)
{
    namespace M = gw::ContextMenu;
    const int32_t count = gw::ReadField<int32_t>(menu, M::Count);
    // The caller's buffer has room for the entries it holds and five more; the offset is taken wide.
    unsigned char* entry = menu + M::FirstEntry + static_cast<size_t>(count) * M::EntrySize;
    gw::WriteField<int32_t>(menu, M::Count, count + 1);
    gw::WriteField<int32_t>(entry, M::EntryZero, 0);
    gw::WriteField<int32_t>(entry, M::Command, command);
    gw::CopyText(reinterpret_cast<char*>(entry + M::Label), M::LabelSize, MenuLabel(labelIndex));
    entry[M::LabelEnd] = 0;
    gw::WriteField<int32_t>(entry, M::LabelIndex, labelIndex);
    gw::WriteField<int32_t>(entry, M::Owner, M::kOwner);
    gw::WriteField<int32_t>(entry, M::ZeroA, 0);
    gw::WriteField<int32_t>(entry, M::ZeroB, 0);
    gw::WriteField<int32_t>(entry, M::Style, 3);
}

// p0 the owner of the picked entry, p1 its label index. Another owner's entry is not ours.
int CEquipOther::OnMenuCommand(EventRecord* record)
{
    if (record->Params[0] != gw::ContextMenu::kOwner)
        return 0;
    if (!GetManager())
        return 1;
    const GwParam label = record->Params[1];
    if (label >= 0 && label < static_cast<GwParam>(std::size(kMenuCommands))) {
        const MenuCommandRow& row = kMenuCommands[label];
        gw::OpenFeatureModule(this, row.module, row.argument);
    }
    return 1;
}

// Warns about an item that is not bound yet (answers true after the warning); a bound or equipped-ready item,
// or one that cannot be read, answers false.
bool GW_THISCALL CEquipOther::CheckItemFlag(int, int container, int index)
{
    IItemSystem* system = ItemSystem();
    IItem* item = system ? system->GetItem(container, 0, index) : nullptr;
    if (!item || item->IsEquipReady())
        return false;
    IItemView* view = item->GetView();
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    if (!data || gw::bound(data))
        return false;
    if (g_hosts.remind)
        g_hosts.remind->ShowFormattedMessage(1, Msg::NotBound, gw::Clear(names::kNotBoundFormat), view->GetTypeId());
    return true;
}

// ======================================================================================================
// The script's feature opening, cost check and worn level
// ======================================================================================================

// (n) -> nothing: opens feature module n (names 3 and 7 with 0).
int CEquipOther::lua_EquipOther_OpenFeature(lua_State* L)
{
    CEquipOther* self = m_pSingleton;
    if (!self || !self->GetManager())
        return 0;
    const int n = gw::lua::Int(L, 1);
    if (n >= 1 && n <= gw::kFeatureModuleCount)
        gw::OpenFeatureModule(self, n, 0);
    return 0;
}

int64_t CEquipOther::EquipActionCost(IItem* item)
{
    IItemView* view = item ? item->GetView() : nullptr;
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    if (!data || !tmpl)
        return 0;
    const unsigned char* equip = gw::equipData(data);
    const int grade = gw::grade(equip);
    if (grade < 0 || grade >= static_cast<int>(std::size(kGradeCostTable)))
        return 0;
    int64_t base = int64_t{kGradeCostTable[grade]} * 10;
    const int gems = gw::gemCount(equip); // at most three entries whatever the count says
    for (int k = 0; k < gems; ++k) {
        const unsigned char* gemTmpl = g_hosts.items ? g_hosts.items->GetTemplate(gw::gemEntry(equip, k).gemTypeId)
                                                     : nullptr;
        if (!gemTmpl)
            return 0;
        const int64_t level = gw::gemLevel(gemTmpl);
        base += level * level;
    }
    if (base <= 0)
        return 0;
    // 15 x base x the template's base can pass 64 bits too: such a cost is above any money.
    int64_t product = 0;
    if (__builtin_mul_overflow(int64_t{15} * gw::costBase(tmpl), base, &product))
        return gw::costBase(tmpl) > 0 ? INT64_MAX : 0;
    return (product + 999) / 1000;
}

// (n) -> nothing: -1 ends the pick mode; otherwise the host's current item is checked against the money and,
// when it has a worn counterpart, the bag is refreshed; the pick mode ends.
int CEquipOther::lua_EquipOther_CheckCost(lua_State* L)
{
    CEquipOther* self = m_pSingleton;
    if (!self)
        return 0;
    if (gw::lua::Int(L, 1) == -1) {
        self->SetPickMode(false);
        return 0;
    }
    IItemSystem* system = ItemSystem();
    IItem* item = system ? system->GetItem(-1, 0, -1) : nullptr;
    if (!item)
        return 0;
    if (item->HasUseCost()) {
        const int64_t money = static_cast<uint32_t>(g_hosts.items->GetMoney());
        if (money < EquipActionCost(item)) {
            if (g_hosts.remind)
                g_hosts.remind->ShowMessage(Msg::NotEnoughMoney, 0);
            self->SetPickMode(false);
            return 0;
        }
    }
    if (system->GetItem(gw::ContainerId::Equipped, 0, item->GetEquipPos())) {
        if (IItemContainer* bag = system->GetContainer(gw::ContainerId::Bag, 0))
            bag->Refresh(0, -1);
    }
    self->SetPickMode(false);
    return 0;
}

// () -> text, minimum: the bonus text (always empty) and the lowest level byte of worn positions 0 to 5.
int CEquipOther::lua_EquipOther_GetWornLevelInfo(lua_State* L)
{
    IItemSystem* system = ItemSystem();
    IItemContainer* worn = system ? system->GetContainer(gw::ContainerId::Equipped, 0) : nullptr;
    int minimum = 0;
    for (int position = 0; position < kWornLevelPositions; ++position) {
        IItem* item = worn ? HeldItem(worn->GetView(position)) : nullptr;
        const unsigned char* equip = item ? item->GetEquipData() : nullptr;
        const int level = equip ? gw::levelByte(equip) : 0;
        minimum = position == 0 ? level : std::min(minimum, level);
    }
    g_bonusText[0] = '\0';
    gw::lua::PushText(L, g_bonusText);
    gw::lua::PushInt(L, minimum);
    return 2;
}

// Callback kind 35 {a, b}: {0, b != 0} is answered 1; {1, b} tells the host 2600/1205 with b.
int GW_CDECL CEquipOther::MenuQuery(void* record, IUiControl*)
{
    CEquipOther* self = m_pSingleton;
    gw::UiRecord r(record);
    if (!self || !r.Valid())
        return 0;
    const int32_t a = r.Int(0);
    const int32_t b = r.Int(4);
    if (a == 0 && b != 0)
        return 1;
    if (a == 1)
        self->SendEvent(2600, 1205, b, 0, 0, 0);
    return 0;
}

// ======================================================================================================
// The split tool's pick mode
// ======================================================================================================

bool GW_THISCALL CEquipOther::SetPickMode(bool on)
{
    if (on == g_pickMode)
        return false;
    IGameUI* ui = g_hosts.ui;
    if (on) {
        IItemContainer* bag = Bag();
        if (bag && bag->GetFreeCount() < 1) {
            if (g_hosts.remind)
                g_hosts.remind->ShowMessage(Msg::PickBagFull, 0);
            return false;
        }
        g_pickMode = true;
        if (ui) {
            ui->SetCursor(PickCursor());
            ui->UpdatePointer();
            ui->RaiseScriptEvent(gw::ScriptEvent::OnOpenWareDlg, gw::Clear(names::kOpenWareFormat), 1);
        }
        return true;
    }
    g_pickMode = false;
    if (ui)
        ui->SetCursor(gw::Clear(names::kPickEndCursor));
    return true;
}

// (number) -> the answer of SetPickMode as a number.
int CEquipOther::lua_EquipOther_SetPickMode(lua_State* L)
{
    CEquipOther* self = m_pSingleton;
    if (!self)
        return 0;
    return gw::lua::PushInt(L, self->SetPickMode(gw::lua::Number(L, 1) != 0) ? 1 : 0);
}

// (number) -> nothing: while set, the pick cursor is neither re-applied nor answered.
int CEquipOther::lua_EquipOther_SuppressPickCursor(lua_State* L)
{
    g_pickCursorSuppressed = gw::lua::Number(L, 1) != 0;
    return 0;
}

// The armed tool's cursor, set on a pointer move or answered to a cursor query.
void CEquipOther::ApplyToolCursor(bool asAnswer, void* record)
{
    const char* cursor = m_pTool ? m_pTool->CursorName() : nullptr;
    if (!cursor || !g_hosts.ui)
        return;
    if (asAnswer)
        gw::AnswerCursorQuery(record, g_hosts.ui, cursor);
    else
        g_hosts.ui->SetCursor(cursor);
}

// Only in the game world: the pick cursor first, then the armed tool's.
int CEquipOther::OnPositionUpdate(EventRecord*)
{
    if (!gw::InWorldState(Hub()))
        return 0;
    if (g_pickMode && !g_pickCursorSuppressed) {
        if (g_hosts.ui)
            g_hosts.ui->SetCursor(PickCursor());
        return 1;
    }
    if (IsSkillActive()) {
        ApplyToolCursor(false, nullptr);
        return 1;
    }
    return 0;
}

// The armed tool's cursor first, then the pick cursor (none named while the script suppresses it).
int GW_CDECL CEquipOther::CursorQuery(void* record, IUiControl*)
{
    CEquipOther* self = m_pSingleton;
    if (!self)
        return 0;
    if (self->IsSkillActive()) {
        self->ApplyToolCursor(true, record);
        return 1;
    }
    if (!g_pickMode)
        return 0;
    if (!g_pickCursorSuppressed)
        gw::AnswerCursorQuery(record, g_hosts.ui, PickCursor());
    return 1;
}

// UiCellClick {control id, index}: in pick mode the clicked control's id is the container of the cell.
int GW_CDECL CEquipOther::CellClick(void* record, IUiControl*)
{
    CEquipOther* self = m_pSingleton;
    gw::UiRecord r(record);
    if (!self || !r.Valid() || !g_pickMode)
        return 0;
    const int32_t container = r.Int(gw::UiRec::ControlId);
    const int32_t index = r.Int(gw::UiRec::Cell);
    if (container < 0 || index < 0)
        return 0;
    if (g_hosts.ui)
        g_hosts.ui->UpdatePointer();
    IItemContainer* bag = Bag();
    if (!bag || bag->GetFreeCount() == 0) {
        if (g_hosts.remind)
            g_hosts.remind->ShowMessage(Msg::PickBagFull, 0);
        return 1;
    }
    IItemSystem* system = ItemSystem();
    // Any container's view may be clicked: a held item, a display copy or a view another module made, whose
    // object is reached through the bridge.
    IItemView* view = system ? system->GetView(container, 0, index) : nullptr;
    IItem* item = MadeViewItem(view);
    if (!item)
        return 1;
    const bool equipment = view->GetKind() == gw::ItemKind::Equipment;
    if (equipment && item->CheckSplit()) {
        g_pickedTarget = {container, index};
        self->RaiseSplitDialog(container, index);
        return 1;
    }
    if (g_hosts.remind)
        g_hosts.remind->ShowMessage(equipment ? Msg::PickCannotSplit : Msg::PickNotEquipment, 0);
    return 1;
}

// Event 70 with the picked equipment's name in its grade's colour.
void CEquipOther::RaiseSplitDialog(int container, int index)
{
    IItemSystem* system = ItemSystem();
    IItemView* view = system ? system->GetView(container, 0, index) : nullptr;
    IItem* item = MadeViewItem(view);
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    if (!item || !tmpl || !g_hosts.ui)
        return;
    const int grade = item->GetGrade();
    // The template's text is read within the text buffer's size, terminated or not.
    char name[kSplitTextSize];
    gw::CopyText(name, kSplitTextSize, gw::templateTypeText(tmpl));
    gw::FixedText<kSplitTextSize> text;
    text.Set(gw::Clear(names::kSplitItemFormat), GradeColour(grade), name);
    g_hosts.ui->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipSplitDlg, gw::Clear(names::kOpenSplitFormat), 1,
                                 text.Text());
}

// () -> nothing: the tool and the picked equipment go to the host, then the pick mode ends in every case.
int CEquipOther::lua_EquipOther_ConfirmPick(lua_State*)
{
    CEquipOther* self = m_pSingleton;
    if (!self)
        return 0;
    if (ISkillRecords* records = g_hosts.skillRecords; records && g_hosts.items) {
        records->SetPickItem(kSplitToolType);
        records->SetPickContainer(g_pickedTarget.container);
        records->SetPickIndex(g_pickedTarget.index);
        records->SetPickExtra(-1);
        self->SendEvent(2600, 1501, kSplitToolType, 0, 0, 0);
    }
    self->SetPickMode(false);
    return 0;
}

// UiDialogAnswer {18, 1} ends the pick mode; answered 0 so that other modules see it too.
int GW_CDECL CEquipOther::DialogAnswer(void* record, IUiControl*)
{
    CEquipOther* self = m_pSingleton;
    gw::UiRecord r(record);
    if (self && r.Valid() && r.Int(0) == kDialogEndAnswer && r.Int(4) == 1)
        self->SetPickMode(false);
    return 0;
}

// Callback kind 36 in pick mode: the record's first field says the call was taken, and the mode ends.
int GW_CDECL CEquipOther::MenuFlag(void* record, IUiControl*)
{
    CEquipOther* self = m_pSingleton;
    gw::UiRecord r(record);
    if (!self || !r.Valid() || !g_pickMode)
        return 0;
    r.SetInt(0, 1);
    self->SetPickMode(false);
    return 1;
}

// p0 points to {.., int32 actor id at +0x4, .., int32 item type id at +0xc}: the split tool of the local player.
int CEquipOther::OnSplitToolNotice(EventRecord* record)
{
    const auto* notice = reinterpret_cast<const unsigned char*>(record->Params[0]);
    IActor* player = notice && g_hosts.actors ? g_hosts.actors->GetLocalPlayer() : nullptr;
    if (player && player->GetId() == gw::ReadField<int32_t>(notice, kNoticeActorAt) &&
        gw::ReadField<int32_t>(notice, kNoticeTypeAt) == kSplitToolType && g_hosts.remind)
        g_hosts.remind->ShowMessage(Msg::SplitToolNotice, 0);
    return 0;
}

// ======================================================================================================
// The embroidery scissors and the rubbing tool
// ======================================================================================================

// p0 the used item's view, p1 its {container, index}.
int CEquipOther::OnItemUsed(EventRecord* record)
{
    if (!m_pTool || !record->Params[0] || !record->Params[1])
        return 0;
    return m_pTool->Arm(reinterpret_cast<IItemView*>(record->Params[0]), PlaceAt(record->Params[1]), ToolHosts());
}

// p3 the target's {container, index}. A passed check ends the host's item use before the player answers.
int CEquipOther::OnItemUsedOnItem(EventRecord* record)
{
    if (!IsSkillActive() || !record->Params[3])
        return 0;
    if (!m_pTool->UseOn(PlaceAt(record->Params[3]), ToolHosts()))
        return 0;
    if (g_hosts.items)
        g_hosts.items->EndItemUse();
    return 1;
}

int CEquipOther::OnItemUseCancelled(EventRecord*)
{
    if (m_pTool)
        m_pTool->Disarm();
    return 0;
}

// A right-click on a cell puts the armed tool away.
int GW_CDECL CEquipOther::CellUse(void*, IUiControl*)
{
    CEquipOther* self = m_pSingleton;
    if (!self || !self->IsSkillActive())
        return 0;
    self->m_pTool->Disarm();
    return 1;
}

// p0 the message number of the box, p1 1 when the player confirmed.
int CEquipOther::OnMessageBoxAnswer(EventRecord* record)
{
    const int number = static_cast<int>(record->Params[0]);
    const bool mine = number == 51005 || number == 51006 || number == 51009;
    if (!mine)
        return 0;
    if (!m_pTool)
        return 1;
    return m_pTool->Answer(number, record->Params[1] == 1, ToolHosts());
}

extern "C" GW_EXPORT IEquipOther* GW_CDECL CreateEquipOther(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipOther>(kernel, manager, name);
}
