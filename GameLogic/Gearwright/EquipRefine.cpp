// CEquipRefine: the equipment refine dialog. The player puts an equipment into cell 0 of the dialog grid,
// the module checks it, finds and locks the refine stones the next level needs, and after the safe lock's
// clearance plays a seven-stage animation on control 57 during which the refine request goes out; the
// server's answer brings the refined equipment back and the success, failure and milestone images.
// Automatic refining runs one such cycle after another for the dialog's script, within budgets.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open, place, check, list stones, start, animate and send, reply, automatic refining, money.
#include "EquipRefine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Catalogue.h"
#include "ControlCommand.h"
#include "DisplayCopy.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "RequestSupport.h"
#include "ScriptEvents.h"
#include "SkillRecords.h"

namespace {
// Goes with one of the numbers below into the log entries for failed lookups, so an entry can be
// traced to the lookup that wrote it.
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipRefine";
namespace names = gw::txt::EquipRefine;
// Controls of the dialog: the grid (cell 0 the equipment, cells 1 and up the stones), the animation and its glow.
constexpr int kGridControl = 7;
// Drawing this control also drives the refine cycle. DrawAnimation steps the frame counters and
// changes the stages, so a cycle advances only while the host keeps drawing control 57.
constexpr int kAnimationControl = 57;
// Drawn during stage 2 only. It has no counter of its own and follows the one of image 4.
constexpr int kGlowControl = 58;
constexpr int kRefineLevelTable = 25;

// Lines of the failed-lookup log.
namespace Line {
constexpr int MainLookups = 600;
constexpr int SkillRecords = 603;
constexpr int Capability = 606;
constexpr int LuaHelper = 609;
constexpr int SkillLevels = 612;
constexpr int SkillPoints = 615;
constexpr int SafeLock = 618;
constexpr int Image = 663;
constexpr int ItemRecord = 355;
constexpr int ReplyNoView = 702;
constexpr int ReplyCell120 = 707;
} // namespace Line

// The images of the animation; 0 to 7 and the hover highlight are stored scrambled. Fixed at load.
const char* const g_imagePaths[CEquipRefine::kImageCount] = {
    gw::Clear(names::kImage0), gw::Clear(names::kImage1), gw::Clear(names::kImage2), gw::Clear(names::kImage3),
    gw::Clear(names::kImage4), gw::Clear(names::kImage5), gw::Clear(names::kImage6), gw::Clear(names::kImage7),
    names::kImage8,            names::kImage9,            names::kImage10,
};
const char* const g_hoverImagePath = gw::Clear(names::kHoverImage);
// Shown by CellTooltip for cell 0 while no equipment lies there; empty stone cells get no text.
const char* const g_emptyCellTooltip = gw::Clear(names::kEmptyCellTip);
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipRefine> kEntries[] = {
    {2, 1, &CEquipRefine::OnLoadUi},
    {2, 4, &CEquipRefine::OnUnloadUi},
    {2700, 22, &CEquipRefine::OnModuleReply},
    {2700, 8, &CEquipRefine::OnItemMessage},
    {3300, 12, &CEquipRefine::OnLeftToOthers},
    {3100, 5, &CEquipRefine::OnChoiceConfirmed},
    {3100, 7, &CEquipRefine::OnChoiceSelected},
    {3100, 8, &CEquipRefine::OnChoiceCancelled},
    {5400, 2, &CEquipRefine::OnSafeLockClosed},
    {5400, 4, &CEquipRefine::OnSafeLockPassed},
    {3100, 21, &CEquipRefine::OnLeftToOthers},
    {0, 0, nullptr},
};
// No row count goes along with kEntries. The row of zeros with the null handler closes the table,
// so new rows belong above it.
const MessageMap<CEquipRefine> CEquipRefine::kMessageMap = {nullptr, kEntries};

// The last column is the control a row is registered for. Handlers registered with 0 sort out the
// control themselves: CellTooltip, CellDrop and CellUse compare ids, while CellHover takes a cell
// of whichever control reports it. ControlDraw is registered twice and tells its two controls
// apart by the id in the record.
static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellQuery, &CEquipRefine::CellQuery, kGridControl},
    {gw::UiKind::CellTooltip, &CEquipRefine::CellTooltip, 0},
    {gw::UiKind::CellDraw, &CEquipRefine::CellDraw, kGridControl},
    {gw::UiKind::CellDrop, &CEquipRefine::CellDrop, 0},
    {gw::UiKind::CellHover, &CEquipRefine::CellHover, 0},
    {gw::UiKind::CellHoverEnd, &CEquipRefine::CellHoverEnd, 0},
    {gw::UiKind::CellUse, &CEquipRefine::CellUse, 0},
    {gw::UiKind::ControlDraw, &CEquipRefine::ControlDraw, kAnimationControl},
    {gw::UiKind::ControlDraw, &CEquipRefine::ControlDraw, kGlowControl},
    {gw::UiKind::DialogAnswer, &CEquipRefine::DialogAnswer, 0},
};

// The first ten are registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaStart, &CEquipRefine::lua_Refine_Start},
    {names::kLuaSetOpen, &CEquipRefine::lua_Refine_SetOpen},
    {names::kLuaClearEquip, &CEquipRefine::lua_Refine_ClearEquip},
    {names::kLuaGetMoney, &CEquipRefine::lua_Refine_GetMoney},
    {names::kLuaIsIdle, &CEquipRefine::lua_Refine_IsIdle},
    {names::kLuaGetNextLevelInfo, &CEquipRefine::lua_Refine_GetNextLevelInfo},
    {names::kLuaGetEquipLevelByte, &CEquipRefine::lua_Refine_GetEquipLevelByte},
    {names::kLuaGetLevelInfo, &CEquipRefine::lua_Refine_GetLevelInfo},
    {names::kLuaUnlockStones, &CEquipRefine::lua_Refine_UnlockStones},
    {names::kLuaResetStage, &CEquipRefine::lua_Refine_ResetStage},
    {names::kLuaGetSkillDiscountInfo, &CEquipRefine::lua_Refine_GetSkillDiscountInfo},
    {names::kLuaGetIsFamilyRefine, &CEquipRefine::lua_Refine_GetIsFamilyRefine},
    {names::kLuaUpdateUIStatus, &CEquipRefine::lua_Refine_UpdateUIStatus},
    {names::kLuaAutoSetParam, &CEquipRefine::lua_AutoRefine_SetParam},
    {names::kLuaAutoClearParam, &CEquipRefine::lua_AutoRefine_ClearParam},
    {names::kLuaAutoSetSwitch, &CEquipRefine::lua_AutoRefine_SetSwitch},
    {names::kLuaAutoOpenOneCycle, &CEquipRefine::lua_AutoRefine_OpenOneCycle},
    {names::kLuaAutoCanDo, &CEquipRefine::lua_AutoRefine_CanDo},
};
// Adding or dropping a row without changing the number here stops the build, which forces a second
// look at both tables.
static_assert(std::size(kLuaFunctions) == 18 && std::size(kCallbacks) == 10);

// Finds the host's components, then registers the Lua functions and callbacks, then loads the
// images and the level table. Without the service hub it stops before all of that. A component
// that is missing is logged but does not stop the load, so its pointer stays null and the code
// that uses it has to allow for that.
int CEquipRefine::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    if (!gw::HubForLoad(kernel, kSourcePath, Line::MainLookups))
        return 0;
    // Each lookup asks the kernel for the hub anew.
    m_pGameUI = gw::FindComponent<IGameUI>(Hub(), gw::Clear(kGameUi));
    m_pItemLogic = gw::FindComponent<IItemLogic>(Hub(), gw::Clear(kItemLogic));
    m_pPacketSender = gw::FindComponent<IPacketSender>(Hub(), gw::Clear(kPacketSender));
    // The info component is looked up twice under the same name. Tips and choice boxes go through
    // m_pInfo further down; this pointer takes part in the null test below.
    m_pInfoFirst = gw::FindComponent<IInfoSystem>(Hub(), gw::Clear(kInfo));
    m_pRenderer = gw::FindComponent<IRenderer>(Hub(), gw::Clear(kRenderer));
    m_pClock = gw::FindConverted<IClock>(Hub(), gw::Clear(kClock));
    m_pInfo = gw::FindComponent<IInfoSystem>(Hub(), gw::Clear(kInfo));
    m_pActorMgr = gw::FindConverted<IActorMgr>(Hub(), gw::Clear(kActorMgr));
    m_pRemind = gw::FindComponent<IRemindSystem>(Hub(), gw::Clear(kRemind));
    m_pResourceMgr = gw::FindComponent<IResourceMgr>(Hub(), gw::Clear(kResourceMgr));
    // These ten share one log entry, however many of them are missing. The components after them
    // are checked one by one, each with its own line number, so the log tells which one failed.
    const void* mainObjects[] = {m_pGameUI, m_pItemLogic, m_pPacketSender, m_pInfoFirst, m_pRenderer,
                                 m_pClock,  m_pInfo,      m_pActorMgr,     m_pRemind,    m_pResourceMgr};
    if (std::any_of(std::begin(mainObjects), std::end(mainObjects), [](const void* p) { return !p; }))
        gw::LogLookupFailure(kernel, kSourcePath, Line::MainLookups);
    m_pSkillRecords = gw::FindConverted<ISkillRecords>(Hub(), gw::Clear(kSkillRecords));
    gw::CheckFound(kernel, m_pSkillRecords, kSourcePath, Line::SkillRecords);
    m_pCapability = gw::FindComponent<CapabilityProvider>(Hub(), gw::Clear(kCapabilityProvider));
    gw::CheckFound(kernel, m_pCapability, kSourcePath, Line::Capability);
    m_pLuaHelper = gw::FindComponent<ILuaHelper>(Hub(), gw::Clear(kLuaHelper));
    gw::CheckFound(kernel, m_pLuaHelper, kSourcePath, Line::LuaHelper);
    m_pSkillLevels = gw::FindComponent<ISkillLevels>(Hub(), gw::Clear(kSkillLevels));
    gw::CheckFound(kernel, m_pSkillLevels, kSourcePath, Line::SkillLevels);
    m_pSkillPoints = gw::FindComponent<ISkillPoints>(Hub(), gw::Clear(kSkillPoints));
    gw::CheckFound(kernel, m_pSkillPoints, kSourcePath, Line::SkillPoints);
    m_pSafeLock = gw::FindComponent<ISafeLock>(Hub(), kSafeLockPlain);
    gw::CheckFound(kernel, m_pSafeLock, kSourcePath, Line::SafeLock);

    // The callbacks are registered under the module id, and OnUnloadUi hands in the same id to
    // take them off again.
    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
    }
    if (m_pRenderer) {
        // A second LoadUi without an UnloadUi replaces the images; release the old ones first.
        gw::ReplaceImage(m_pHoverImage, m_pRenderer, g_hoverImagePath);
        // An image that fails to load is logged and its slot stays null; the others still load.
        // The animation stages treat a missing leading image as already played to its end, so the
        // cycle moves on without it.
        for (int i = 0; i < kImageCount; ++i) {
            gw::ReplaceImage(m_images[i], m_pRenderer, g_imagePaths[i]);
            if (!m_images[i])
                gw::LogLookupFailure(kernel, kSourcePath, Line::Image);
        }
    }
    // Without the table LevelRowFor answers null for each level. StoneNeed then reports no need,
    // the money base is 0 and no request can be built.
    if (m_pResourceMgr)
        m_pLevelTable = m_pResourceMgr->GetTable(kRefineLevelTable);
    return 0;
}

// The callbacks come off before the images are released, so that no draw callback can run on an
// image that is already gone.
int CEquipRefine::OnUnloadUi(EventRecord*)
{
    if (m_pGameUI)
        m_pGameUI->UnregisterCallbacks(GetModuleId());
    gw::ReleaseImage(m_pHoverImage);
    for (IImage*& image : m_images)
        gw::ReleaseImage(image);
    return 0;
}

// ======================================================================================================
// Records, numbers and texts of the dialog
// ======================================================================================================

namespace {

// ---- record fields only this module reads ----
namespace RefineTmpl {
constexpr int Refinable = 0x303;
constexpr int RequiredLevel = 0x31A;
constexpr int MoneyBase = 0x356;
} // namespace RefineTmpl

namespace RefineItem {
constexpr int LevelByte = 0x19;
constexpr int BindQuestion = 0x5A;
constexpr int CounterCount = 0xCB;
// The values follow the count byte directly, four bytes each: counter 2 starts at 0xCC + 8 = 0xD4.
// Up to RefineLevel at 0xEF there are 35 bytes, room for eight counters.
constexpr int Counters = 0xCC;
constexpr int RefineLevel = 0xEF;
} // namespace RefineItem
// RefineLevel has the highest offset of this group and is also written to, so the build stops if
// it would fall outside the record.
static_assert(RefineItem::RefineLevel < gw::kItemDataSize);

// Data table 25, one row per refine level (the level being refined to), key first.
namespace LevelRow {
constexpr int InfoA = 0x06;
constexpr int StoneCount = 0x08;
// A 32-bit value at offset 10, which is not a multiple of four: the row is packed, so its fields
// are read by byte offset and not through a plain struct.
constexpr int InfoB = 0x0A;
constexpr int MoneyPercent = 0x1B;
} // namespace LevelRow

// The type in each accessor is part of the record layout. A wider or differently signed type would
// take in neighbouring bytes or turn a negative value into a large positive one.
uint8_t refinable(const unsigned char* t) { return gw::ReadField<uint8_t>(t, RefineTmpl::Refinable); }
int16_t requiredLevel(const unsigned char* t) { return gw::ReadField<int16_t>(t, RefineTmpl::RequiredLevel); }
int32_t refineMoneyBase(const unsigned char* t) { return gw::ReadField<int32_t>(t, RefineTmpl::MoneyBase); }
int8_t refineLevelByte(const unsigned char* d) { return gw::ReadField<int8_t>(d, RefineItem::LevelByte); }
uint8_t bindQuestion(const unsigned char* d) { return gw::ReadField<uint8_t>(d, RefineItem::BindQuestion); }
uint8_t counterCount(const unsigned char* d) { return gw::ReadField<uint8_t>(d, RefineItem::CounterCount); }
// Has no bounds check of its own; FormatLabels compares the index with counterCount before it
// reads.
int32_t counter(const unsigned char* d, int i) { return gw::ReadField<int32_t>(d, RefineItem::Counters + 4 * i); }
int8_t refineLevel(const unsigned char* d) { return gw::ReadField<int8_t>(d, RefineItem::RefineLevel); }
int16_t rowInfoA(const unsigned char* r) { return gw::ReadField<int16_t>(r, LevelRow::InfoA); }
int16_t rowStoneCount(const unsigned char* r) { return gw::ReadField<int16_t>(r, LevelRow::StoneCount); }
int32_t rowInfoB(const unsigned char* r) { return gw::ReadField<int32_t>(r, LevelRow::InfoB); }
int16_t rowMoneyPercent(const unsigned char* r) { return gw::ReadField<int16_t>(r, LevelRow::MoneyPercent); }

// ---- numbers of the dialog ----
constexpr int kPlainRefineStone = 20346030;
constexpr int kBoundRefineStone = 20346031;
// The last level with a refine to it. An equipment at 15 can still be refined to 16; one at 16 is
// refused when it is placed and again when stones are listed.
constexpr int kMaxRefineLevel = 16;
constexpr int kBagControl = 1;
constexpr int kWornControl = 3;
// The actor state the player is in while the dialog is open: Open enters it, and
// lua_Refine_SetOpen leaves it when the script closes the dialog.
constexpr int kRefineState = 3;
constexpr int kLevelProperty = 103; // the local player's level
// The number of the question about bound stones. The three choice handlers compare it with
// Params[0], because answers to other boxes arrive through the same events.
constexpr int kChoiceBox = 9;
// The number of the question about equipment that cannot be repaired; DialogAnswer ignores answers
// that carry another number.
constexpr int kUnrepairableBox = 23;
constexpr int kRefineKindByte = 3; // byte 33 of the request for a family refine
// Where the first stone key lands. Two automatic-refining bytes, the four-byte equipment key and
// the two-byte key count make eight bytes, which follow byte 0.
constexpr int kStoneKeyFirst = 9;
constexpr int kKindByte = 33;
// The stone keys sit between the count and the kind byte: six of them.
constexpr int kStoneKeyRoom = (kKindByte - kStoneKeyFirst) / 4;
// Used when automatic refining may replace stones with gold: a refine that needs three stones then
// asks for 60 gold.
constexpr int kSubstituteGoldPerStone = 20;
// As the skill point budget of automatic refining, this value skips the skill point test
// altogether.
constexpr int kSkillPointsNoLimit = -1;

namespace Msg {
constexpr int NotEquipment = 20014;
constexpr int CellHeld = 20142;
constexpr int FromWorn = 20149;
constexpr int NotRefinable = 20143;
constexpr int LevelTooLow = 20161;
constexpr int TopLevel = 20019;
constexpr int ItemRefused = 20158;
constexpr int Success = 20022;
constexpr int AutoRefused = 54157;
constexpr int OwnText = 53000;
} // namespace Msg

// The texts the module shows itself (code page 936).
constexpr char kUnrepairableText[] = "此装备为不可修理装备，要进行精炼请确认。";
constexpr char kExpiredText[] = "装备已过期，不可精炼";
constexpr char kProtectionOverflowText[] = "提交的数量超额！";
// Box 9: the stone's name goes into %s. The script shows the backslash-n pairs as they are.
constexpr char kBoundChoiceFormat[] = "\\n\\n    使用已绑定的%s进行装备精炼，"
                                      "\t\t\t\t\t\t\t\t\t\t精炼无论成功与否，装备都将会与您绑定，"
                                      "\t\t\t\t\t\t\t\t\t\t绑定后的装备无法交易，您确定要进行该操作吗？";
// The arguments of the update event: whether all stones are there, three quoted labels and the
// refine level. Both places that raise the event with values must keep this order.
constexpr char kUpdateFormat[] = "%d, '%s', '%s', '%s', %d";
constexpr char kBudgetFormat[] = "%d, %d, %d";
constexpr char kLabelFormat[] = "%d/%d";
// The second number of each label, by counter index: a first counter of 5 reads "5/8", and a third
// counter of 5 reads "5/16".
constexpr int kLabelMaxima[3] = {8, 12, 16};

// Milestone x offsets by MilestoneIndex.
constexpr int kMilestoneX[3] = {-121, -34, 53};

// Adds in 64 bits and clamps, so that a running total stops at the 32-bit limit and does not wrap
// to a negative number, which would look like unspent budget. 2147483647 + 5 stays 2147483647.
int32_t SaturatingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// Effect ids of the family-refine skills by equipment position (-1: none); the second skill's is b + 12.
constexpr int kPositionEffect[14] = {5104, 5105, 5101, 5100, 5110, 5111, -1, 5106, 5108, 5109, 5103, -1, 5102, 5107};
constexpr int kSecondEffectOffset = 12;
// With tiers 1 to 6 this reaches the skills 38921 to 38926, and the base below reaches 38941 to
// 38946.
constexpr int kRefineSkillBase = 38920;  // + tier
constexpr int kSecondSkillBase = 38940;  // + tier

} // namespace

// ======================================================================================================
// Host objects and the placed equipment
// ======================================================================================================

// Cell 0 holds a display copy; its item is the link to the equipment in the bag.
IItemLink* CEquipRefine::Cell0Link()
{
    // Null both when the cell is empty and when it holds a view of another kind, so callers need a
    // single test.
    IItemView* view = ViewAt(gw::ContainerId::DialogGrid, 0);
    if (!view || view->GetKind() != gw::ItemKind::DisplayCopy)
        return nullptr;
    return DisplayLink(view);
}

// Looks the item up through the link at each call and keeps no pointer. The bag can change while
// the dialog is open, and the answer is then null or the item that is there now.
IItem* CEquipRefine::SourceItem()
{
    IItemLink* link = Cell0Link();
    return link ? link->GetSourceItem() : nullptr;
}

// The placed equipment's own view, when it still is an equipment with a record.
IItemView* CEquipRefine::SourceEquipView()
{
    IItem* item = SourceItem();
    IItemView* view = item ? item->GetView() : nullptr;
    return view && view->GetKind() == gw::ItemKind::Equipment ? view : nullptr;
}

IActorStates* CEquipRefine::PlayerStates()
{
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    return player ? player->GetStates() : nullptr;
}

// The level given is the one being refined to, so callers pass the current level + 1. The answer
// is null without a table and for a level that has no row.
const unsigned char* CEquipRefine::LevelRowFor(int level)
{
    return m_pLevelTable ? m_pLevelTable->FindRow(level, 4) : nullptr;
}

// Tells the script how many stones the next refine needs; 0 goes out when the dialog holds no
// equipment.
void CEquipRefine::RaiseEvent231(int count)
{
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnSetRefineStoneNumber, gw::Clear(names::kCountFormat), count);
}

// Called with 1.0 when a cleared cycle starts and with 0.0 once the answer to the refine has been
// taken in.
void CEquipRefine::SetStateControl(double value)
{
    gw::SetControlEnabled(m_pGameUI, gw::Clear(names::kStateControl), value);
}

// The refine level of the placed equipment. Older records keep it only in the level byte; the host's
// record is brought up to date the first time it is read.
int CEquipRefine::CurrentRefineLevel()
{
    // The level is read from the equipment behind cell 0, not from the display copy. 0 also comes
    // back when nothing is placed or the record is missing, so a caller that must tell this from
    // an unrefined equipment has to test the source first.
    IItemSystem* system = m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr;
    if (!system || !system->GetContainer(gw::ContainerId::DialogGrid, 0))
        return 0;
    IItemView* cell0 = system->GetView(gw::ContainerId::DialogGrid, 0, 0);
    IItemLink* link = gw::CopyLink(cell0);
    IItem* item = link ? link->GetSourceItem() : nullptr;
    IItemView* view = item ? item->GetView() : nullptr;
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    if (!data)
        return 0;
    // This writes into the host's own record. With RefineLevel 0 and a level byte of 7, the 7 is
    // stored and returned, and later reads find it at once. If both are 0 the write changes
    // nothing.
    if (refineLevel(data) == 0)
        gw::WriteField<int8_t>(const_cast<unsigned char*>(data), RefineItem::RefineLevel, refineLevelByte(data));
    return refineLevel(data);
}

// ======================================================================================================
// Opening the dialog and placing an equipment
// ======================================================================================================

void GW_THISCALL CEquipRefine::Open(uint8_t kind)
{
    // The state is tested and entered before any member changes, so a refusal leaves the dialog as
    // it was and shows a tip. Without a local player there is no state to ask for and the dialog
    // opens.
    if (IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr) {
        IActorStates* states = player->GetStates();
        if (!states || !states->CanEnter(kRefineState, 0, 0, 0, 0)) {
            if (m_pInfo)
                m_pInfo->ShowText(gw::Clear(names::kOpenRefusedTip));
            return;
        }
        states->Enter(kRefineState, 0, 0, 0, 0);
    }
    // Nonzero means a family refine. It turns on the skill calculation in FillRefineSkillInfo and
    // sets the kind byte of the request.
    m_refineKind = kind;
    m_open = 1;
    // The stone marks stay until the next listing unlocks them.
    if (IItemContainer* grid = Grid())
        grid->ClearAll();
    if (m_pGameUI) {
        // Drops a stage left over from an earlier use of the dialog. The false keeps the script
        // from being told to start another automatic cycle just because the dialog opened.
        EnterIdle(false);
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnOpenEquipRefineDlg, gw::Clear(names::kCountFormat), 1);
    }
}

// Shows the reason for a refusal itself through m_pRemind, so callers must have tested that
// pointer. The exceptions are a view that is no equipment and a missing template: these answer
// false without a message, and the drop and use handlers show their own message for the wrong
// kind.
bool CEquipRefine::CanRefineEquipment(IItemView* view)
{
    IItem* item = HeldItem(view);
    if (!view || !item || view->GetKind() != gw::ItemKind::Equipment)
        return false;
    const unsigned char* equip = item->GetEquipData();
    const unsigned char* tmpl = item->GetTemplate();
    // Either missing record is logged, but only a missing template ends the check here, because
    // the tests below read the template.
    if (!equip || !tmpl)
        gw::LogLookupFailure(Kernel(), kSourcePath, Line::ItemRecord);
    if (!tmpl)
        return false;
    IActor* player = m_pActorMgr ? m_pActorMgr->GetLocalPlayer() : nullptr;
    // Without a local player the level counts as 0, which passes only equipment that requires
    // level 5 or less.
    const int level = player ? player->GetProperty(kLevelProperty, 0) : 0;
    if (refinable(tmpl) == 0) {
        m_pRemind->ShowMessage(Msg::NotRefinable, 0);
        return false;
    }
    // The player may be up to five levels short: an equipment for level 60 passes from level 55
    // and is refused at 54.
    if (level < requiredLevel(tmpl) - 5) {
        m_pRemind->ShowMessage(Msg::LevelTooLow, 0);
        return false;
    }
    // Asks the item itself. CurrentRefineLevel would answer for the equipment already lying in
    // cell 0, and this one has not been placed yet.
    if (item->GetRefineLevel() >= kMaxRefineLevel) {
        m_pRemind->ShowMessage(Msg::TopLevel, 0);
        return false;
    }
    return true;
}

// The checks that drag and use share once the equipment itself may be refined; answers 1 when handled.
int CEquipRefine::PlaceAfterChecks(int control, int cell, IItemView* view)
{
    const unsigned char* tmpl = view->GetTemplate();
    if (!tmpl)
        return 1;
    // The question comes before the other item checks, and nothing is placed until it is answered.
    // DialogAnswer then runs the checks below itself.
    if (gw::repairable(tmpl) == 0) {
        if (m_pGameUI)
            m_pGameUI->ShowMessageBox(kUnrepairableText, "Message", 4, 0, kUnrepairableBox, 0, 0, 0, "Check Message");
        // What is remembered is the position and not the view, because the item in that cell may
        // have been moved or replaced by the time the player answers.
        m_pendingContainer = control;
        m_pendingCell = cell;
        return 1;
    }
    if (m_pItemLogic->CheckItem(view) == 1) {
        m_pRemind->ShowMessage(Msg::ItemRefused, 0);
        return 1;
    }
    if (m_pItemLogic->IsExpired(view, 0)) {
        m_pRemind->ShowFormattedMessage(0, Msg::OwnText, kExpiredText);
        return 1;
    }
    PlaceEquipmentFromCell(control, cell);
    return 1;
}

// Accepts one kind of drop: from the bag onto cell 0 of the dialog. Other drops answer 0. For a
// bag equipment dropped on cell 0 the answer is 1 whether it was placed or refused, since the
// player has already been told why.
int GW_CDECL CEquipRefine::CellDrop(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    if (!self || !self->m_open || !self->m_pItemLogic || !self->m_pRemind)
        return 0;
    gw::UiRecord rec(record);
    if (!rec.Valid())
        return 1;
    const int sourceControl = rec.Int(gw::UiRec::ControlId), sourceCell = rec.Int(gw::UiRec::Cell);
    const int targetControl = rec.Int(gw::UiRec::DropTargetControl), targetCell = rec.Int(gw::UiRec::DropTargetCell);
    IItemSystem* system = self->m_pItemLogic->GetItemSystem();
    IItemContainer* source = system ? system->GetContainer(sourceControl, 0) : nullptr;
    IItemView* view = source ? source->GetView(sourceCell) : nullptr;
    IItemContainer* target = system ? system->GetContainer(targetControl, 0) : nullptr;
    if (!view || !view->GetItem())
        return 0;
    // Worn equipment dropped on the dialog gets a message that explains the refusal, but still
    // answers 0 like the other drops that do not belong here.
    if (sourceControl != kBagControl || targetControl != kGridControl || targetCell != 0) {
        if (sourceControl == kWornControl && targetControl == kGridControl)
            self->m_pRemind->ShowMessage(Msg::FromWorn, 0);
        return 0;
    }
    if (!self->CanRefineEquipment(view)) {
        // CanRefineEquipment is silent about items of another kind, so the message is chosen here:
        // one when cell 0 is already filled, the other when it is empty.
        if (view->GetKind() != gw::ItemKind::Equipment)
            self->m_pRemind->ShowMessage(target && target->GetView(0) ? Msg::CellHeld : Msg::NotEquipment, 0);
        return 1;
    }
    return self->PlaceAfterChecks(sourceControl, sourceCell, view);
}

// Using a bag item does the same as dropping it on cell 0, with the target implied. The kind is
// tested first here, so CanRefineEquipment sees equipment only.
int GW_CDECL CEquipRefine::CellUse(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    if (!self || !self->m_open || !self->m_pItemLogic || !self->m_pRemind)
        return 0;
    gw::UiRecord rec(record);
    if (!rec.Valid() || !self->IsOpen())
        return 0;
    const int control = rec.Int(gw::UiRec::ControlId), cell = rec.Int(gw::UiRec::Cell);
    IItemSystem* system = self->m_pItemLogic->GetItemSystem();
    IItemView* view = system ? system->GetView(control, 0, cell) : nullptr;
    IItemContainer* grid = self->Grid();
    if (!view || !grid || control != kBagControl)
        return 0;
    if (view->GetKind() != gw::ItemKind::Equipment) {
        self->m_pRemind->ShowMessage(grid->GetView(0) ? Msg::CellHeld : Msg::NotEquipment, 0);
        return 1;
    }
    if (!self->CanRefineEquipment(view))
        return 1;
    return self->PlaceAfterChecks(control, cell, view);
}

// Box 23 (an equipment that cannot be repaired) places the waiting equipment whatever the answer, once
// the equipment in that cell still passes the item checks: the bag may have changed while it was open.
int GW_CDECL CEquipRefine::DialogAnswer(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || rec.Int(gw::UiRec::AnswerBoxId) != kUnrepairableBox)
        return 0;
    // The waiting position is taken out and cleared before anything else, so a second answer finds
    // -1 and places nothing.
    const int container = self->m_pendingContainer, cell = self->m_pendingCell;
    self->m_pendingContainer = self->m_pendingCell = -1;
    IItemView* view = container == -1 || cell == -1 ? nullptr : self->ViewAt(container, cell);
    if (!view || view->GetKind() != gw::ItemKind::Equipment || !self->m_pItemLogic)
        return 0;
    if (self->m_pItemLogic->CheckItem(view) == 1) {
        if (self->m_pRemind)
            self->m_pRemind->ShowMessage(Msg::ItemRefused, 0);
        return 0;
    }
    if (self->m_pItemLogic->IsExpired(view, 0)) {
        if (self->m_pRemind)
            self->m_pRemind->ShowFormattedMessage(0, Msg::OwnText, kExpiredText);
        return 0;
    }
    self->PlaceEquipmentFromCell(container, cell);
    return 0;
}

void CEquipRefine::PlaceEquipmentFromCell(int container, int cell)
{
    // The equipment must not change while a cycle runs: the animation and the request read cell 0
    // at several stages and have to find the same equipment there.
    if (container == -1 || cell == -1 || m_refineStage != 0)
        return;
    IItemView* view = ViewAt(container, cell);
    IItemContainer* grid = Grid();
    if (!view || !grid)
        return;
    // The copy is made before cell 0 is cleared, so if it cannot be made the equipment placed
    // earlier stays where it is.
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return;
    grid->ClearCell(0);
    grid->PutItem(0, copy, 1);
    // Must come before OnEquipmentPlaced. The listing of stones finds the equipment through this
    // link and would stop without a source.
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(container, cell);
    // -1 means the question about bound stones has not been answered for this equipment; an answer
    // given for the previous one must not carry over.
    m_stoneChoice = -1;
    OnEquipmentPlaced(copy);
}

// A bound equipment, or one the server never asks about, may use bound stones at once; any other asks box 9.
void CEquipRefine::OnEquipmentPlaced(IItemView* copy)
{
    const unsigned char* data = copy ? copy->GetItemData() : nullptr;
    if (!data)
        return;
    // An equipment that is not bound and has a nonzero question byte leads to the box. If it is
    // bound, or the question byte is 0, bound stones are listed straight away.
    m_useBoundStones = gw::bound(data) != 0 || bindQuestion(data) == 0;
    if (m_useBoundStones || !m_pInfo) {
        RefreshRefineDialog(true);
        return;
    }
    // On this path no stones are listed yet. OnChoiceSelected lists them when the player picks an
    // option, and cancelling empties the dialog.
    const char* stone = gw::Clear(names::kStoneName);
    char text[512], option1[256], option2[256];
    gw::FormatText(text, sizeof(text), kBoundChoiceFormat, stone);
    gw::FormatText(option1, sizeof(option1), gw::Clear(names::kChoiceUseBound), stone);
    gw::FormatText(option2, sizeof(option2), gw::Clear(names::kChoicePlainOnly), stone);
    m_pInfo->ShowChoiceBox(text, option1, option2, kChoiceBox);
}

int CEquipRefine::OnChoiceSelected(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    // Option 1 allows bound stones, any other value means plain stones only. The stones of the
    // picked option are shown at once; m_useBoundStones, which the request goes by, changes only
    // when the choice is confirmed.
    m_stoneChoice = record->Params[1] == 1 ? 1 : 0;
    RefreshRefineDialog(m_stoneChoice == 1);
    return 0;
}

int CEquipRefine::OnChoiceConfirmed(EventRecord* record)
{
    if (record->Params[0] != kChoiceBox)
        return 0;
    // From here on this flag decides which stones later refreshes list and which ones the request
    // carries.
    m_useBoundStones = record->Params[1] == 1;
    PostEvent(gw::Event::ChoiceType, gw::Event::ChoiceAcceptedSub, 1, 0, 0, 0, 0);
    return 0;
}

int CEquipRefine::OnChoiceCancelled(EventRecord* record)
{
    // Cancelling takes the equipment out of the dialog as well, since it was placed before the
    // question was asked.
    if (record->Params[0] == kChoiceBox)
        ClearRefineDialog();
    return 0;
}

// ======================================================================================================
// Refine stones
// ======================================================================================================

void CEquipRefine::RefreshRefineDialog(bool bound)
{
    // The order matters. Listing overwrites the remembered cells, so marks not taken off first
    // would stay in the bag, and the update judges the stone cells that the listing has just
    // filled.
    UnlockStoneCells();
    ListRefineStones(bound);
    UpdateRefineDialog(bound);
}

// A row whose stone count is negative is no usable row: nothing is needed and nothing can be sent.
CEquipRefine::StoneNeedResult CEquipRefine::StoneNeed(IItemView* view, bool bound)
{
    StoneNeedResult need;
    IItem* item = HeldItem(view);
    if (!view || view->GetKind() != gw::ItemKind::Equipment || !item || !item->GetEquipData() || !item->GetTemplate())
        return need;
    // The level comes from the equipment behind cell 0, so the view passed in has to be that same
    // equipment. From level 7 the row of level 8 is read; from 16 the result would be 17, which
    // has no row, and the default answer goes back.
    const int level = CurrentRefineLevel() + 1;
    const unsigned char* row = level >= 1 && level <= kMaxRefineLevel ? LevelRowFor(level) : nullptr;
    if (!row || rowStoneCount(row) < 0)
        return need;
    // A bound type of 0 tells the listing that bound stones are not wanted and need not be
    // counted.
    need.boundType = bound ? kBoundRefineStone : 0;
    need.plainType = kPlainRefineStone;
    need.needed = rowStoneCount(row);
    return need;
}

// Bound stones first, then plain ones for the rest; one entry per stone, bag cells only.
bool CEquipRefine::FindRefineStones(IItemView* view, bool bound, std::vector<StonePlace>& list)
{
    // True means at least one stone was found, not that there are enough. Callers compare the size
    // of the list with the number needed.
    list.clear();
    const StoneNeedResult need = StoneNeed(view, bound);
    IItemContainer* bag = Container(gw::ContainerId::Bag);
    if (need.plainType <= 0 || need.needed <= 0 || !bag)
        return false;
    // The answer of FindItems is clamped to the size of the buffer before it is used as a length,
    // so a negative or too large count cannot resize the list beyond what was filled.
    auto find = [&](int type, int max) {
        std::vector<int> cells(static_cast<size_t>(max), -1);
        const int found = std::clamp(bag->FindItems(1, type, cells.data(), max), 0, max);
        cells.resize(static_cast<size_t>(found));
        return cells;
    };
    std::vector<int> boundCells, plainCells;
    // With five stones needed and three bound ones found, the second search asks for the two that
    // are missing. If bound stones cover the need, no plain ones are looked for.
    if (bound) {
        boundCells = find(need.boundType, need.needed);
        if (static_cast<int>(boundCells.size()) < need.needed)
            plainCells = find(need.plainType, need.needed - static_cast<int>(boundCells.size()));
    } else {
        plainCells = find(need.plainType, need.needed);
    }
    for (const std::vector<int>* cells : {&boundCells, &plainCells})
        for (int cell : *cells)
            if (cell >= 0 && cell < gw::kBagCells)
                list.push_back({gw::ContainerId::Bag, cell});
    return !list.empty();
}

void CEquipRefine::ListRefineStones(bool bound)
{
    IItemContainer* grid = Grid();
    IItemView* cell0 = grid ? grid->GetView(0) : nullptr;
    IItem* source = SourceItem();
    IItemView* sourceView = SourceEquipView();
    if (!grid || !cell0 || !cell0->GetItem() || !source || !sourceView || !source->GetEquipData())
        return;
    // At the top level the whole grid is cleared, the equipment included. This is the case after a
    // successful refine to 16, when the dialog is refreshed.
    if (CurrentRefineLevel() >= kMaxRefineLevel) {
        grid->ClearAll();
        if (m_pRemind)
            m_pRemind->ShowMessage(Msg::TopLevel, 0);
        return;
    }
    // Starts at 1 so that the equipment in cell 0 stays.
    for (int cell = 1; cell < grid->GetCellCount(); ++cell)
        grid->ClearCell(cell);

    const StoneNeedResult need = StoneNeed(sourceView, bound);
    std::vector<StonePlace> list;
    if (FindRefineStones(sourceView, bound, list)) {
        if (Container(gw::ContainerId::Bag))
            LockStoneCells(list);
        m_stonesListed = 1;
        bool first = true;
        // Entry i goes into grid cell i + 1. Entries past the end of the grid, or whose bag view
        // is gone, are skipped; their cells stay empty and UpdateRefineDialog then reports the
        // stones as incomplete.
        for (size_t i = 0; i < list.size(); ++i) {
            const int cell = static_cast<int>(i) + 1;
            IItemView* stone = ViewAt(list[i].container, list[i].cell);
            if (!stone || cell >= grid->GetCellCount())
                continue;
            IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, stone->GetTypeId());
            if (!copy)
                continue;
            grid->PutItem(cell, copy, 1);
            if (IItemLink* link = DisplayLink(copy))
                link->SetSource(list[i].container, list[i].cell);
            // Done once, with the first copy that is placed. The bag totals are the same for all
            // stone cells, and the shortage mark goes on this copy only: with two stones found of
            // three needed, CellDraw shows its number in the other colour.
            if (first) {
                first = false;
                if (need.boundType != 0)
                    m_boundStoneCount = m_pItemLogic->CountInBag(need.boundType);
                m_plainStoneCount = m_pItemLogic->CountInBag(need.plainType);
                if (static_cast<int>(list.size()) < need.needed)
                    copy->SetProperty(gw::ItemProperty::ShortageMark, 1);
            }
        }
    } else if (source->GetView()) {
        // No stone at all was found. An ordinary view of the plain stone is put into cell 1 to
        // show what is missing. Its kind sets it apart from a real stone: CellDraw writes 0 on it
        // and UpdateRefineDialog does not count it.
        m_stonesListed = 0;
        if (need.plainType > 0)
            if (IItemView* missing = m_pItemLogic->CreateItemView(gw::ItemKind::Ordinary, need.plainType))
                grid->PutItem(1, missing, 1);
    }
    RaiseEvent231(need.needed);
}

// Every listed bag cell is marked once, whatever order the bound and plain stones came in.
void CEquipRefine::LockStoneCells(const std::vector<StonePlace>& list)
{
    // Forgets the former cells without touching their marks in the bag. UnlockStoneCells must have
    // run before, as RefreshRefineDialog makes sure.
    for (StonePlace& p : m_locked)
        p = {-1, -1};
    int copied = 0;
    for (const StonePlace& p : list) {
        // Cells beyond the room in m_locked get no mark, because UnlockStoneCells could not find
        // them again to take it off.
        if (copied >= kLockedCells)
            break;
        const bool repeat = std::any_of(m_locked, m_locked + copied,
                                        [&](const StonePlace& q) { return q.container == p.container && q.cell == p.cell; });
        if (!repeat)
            m_locked[copied++] = p;
    }
    // Marks each cell with the full count of its stack, not with the number of stones the refine
    // will take from it.
    IItemContainer* bag = Container(gw::ContainerId::Bag);
    for (int i = 0; bag && i < copied; ++i)
        if (IItemView* view = ViewAt(m_locked[i].container, m_locked[i].cell))
            bag->MarkCell(m_locked[i].cell, view->GetProperty(gw::ItemProperty::Count));
}

// Can be called repeatedly: each entry is set to -1 once handled, so a second call touches no bag
// cell. Without a bag the entries are forgotten all the same.
void CEquipRefine::UnlockStoneCells()
{
    IItemContainer* bag = Container(gw::ContainerId::Bag);
    for (StonePlace& p : m_locked) {
        if (p.cell >= 0 && bag)
            bag->MarkCell(p.cell, 0);
        p = {-1, -1};
    }
}

// Counters the record does not have show as 0: with a count of 2 the third label reads "0/16".
// Without a record all three are 0.
void CEquipRefine::FormatLabels(const unsigned char* itemData, char labels[3][260])
{
    for (int i = 0; i < 3; ++i) {
        m_labelValues[i] = itemData && i < counterCount(itemData) ? counter(itemData, i) : 0;
        gw::FormatText(labels[i], 260, kLabelFormat, m_labelValues[i], kLabelMaxima[i]);
    }
}

void CEquipRefine::UpdateRefineDialog(bool bound)
{
    IItemContainer* grid = Grid();
    if (!m_pGameUI || !grid)
        return;
    // With cell 0 empty the script gets zeros and empty labels, and the marks in the bag are taken
    // off. ClearRefineDialog relies on this branch.
    IItemView* cell0 = grid->GetView(0);
    if (!cell0 || !cell0->GetItem()) {
        for (int32_t& v : m_labelValues)
            v = 0;
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipRefine, kUpdateFormat, 0, "", "", "", 0);
        UnlockStoneCells();
        RaiseEvent231(0);
        return;
    }
    IItem* source = SourceItem();
    if (!source)
        return;
    const StoneNeedResult need = StoneNeed(source->GetView(), bound);
    m_stonesNeeded = need.needed;
    int allPresent = 1;
    for (int cell = 1; cell <= need.needed && allPresent; ++cell) {
        IItemView* stone = grid->GetView(cell);
        if (!stone || stone->GetKind() != gw::ItemKind::DisplayCopy)
            allPresent = 0;
    }
    char labels[3][260];
    const unsigned char* copyData = cell0->GetItemData();
    FormatLabels(copyData, labels);
    int level = CurrentRefineLevel();
    if (level == 0)
        level = refineLevelByte(copyData);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipRefine, kUpdateFormat, allPresent, labels[0],
                                labels[1], labels[2], level);
    if (!allPresent)
        RaiseEvent231(need.needed);
}

void CEquipRefine::ClearRefineDialog()
{
    IItemContainer* grid = Grid();
    // If cell 0 is already empty only the stone choice is reset. Otherwise the grid must be
    // cleared before the update, so that the update takes its empty branch and releases the marked
    // stones.
    if (grid && grid->GetView(0)) {
        grid->ClearAll();
        m_hoverMark = -1;
        UpdateRefineDialog(true);
    }
    m_stoneChoice = -1;
}

// ======================================================================================================
// Dialog cells
// ======================================================================================================

int GW_CDECL CEquipRefine::CellQuery(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    rec.AnswerCellQuery(true, true);
    return 1;
}

int GW_CDECL CEquipRefine::CellTooltip(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    const int cell = rec.Int(gw::UiRec::Cell);
    IItemContainer* grid = self->Grid();
    IItemView* view = grid ? grid->GetView(cell) : nullptr;
    if (view) {
        if (IItemLink* link = gw::ShownLink(view))
            rec.WriteTooltip(link->GetTooltip(nullptr, 0, 0));
    } else if (cell == 0) {
        rec.WriteTooltip(g_emptyCellTooltip);
    }
    return 1;
}

void CEquipRefine::DrawHoverHighlight(gw::UiRecord& rec)
{
    const int cell = rec.Int(gw::UiRec::DrawCell);
    if (m_hoverMark < 0 || m_hoverMark > 3 || cell != m_hoverMark || !m_pHoverImage || !m_pClock)
        return;
    const int frames = m_pHoverImage->GetFrameCount();
    if (frames <= 0)
        return;
    // One frame lasts 50 milliseconds and the clock gives the position in the loop: at 1330 ms
    // with 8 frames it is 26 % 8 = frame 2. No counter has to be kept for the highlight.
    const int frame = static_cast<int>((m_pClock->GetMilliseconds() / 50u) % static_cast<uint32_t>(frames));
    m_pHoverImage->DrawFrame(gw::Offset(rec.Int(gw::UiRec::DrawX), -4), gw::Offset(rec.Int(gw::UiRec::DrawY), -4), frame);
}

int GW_CDECL CEquipRefine::CellDraw(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open)
        return 0;
    if (rec.Int(gw::UiRec::DrawControl) != kGridControl)
        return 0;
    // Comes before the test for a view, so an empty cell 0 is highlighted too, and before the
    // item, which is then drawn over the highlight.
    self->DrawHoverHighlight(rec);
    const int cell = rec.Int(gw::UiRec::DrawCell);
    IItemContainer* grid = self->Grid();
    IItemView* view = grid ? grid->GetView(cell) : nullptr;
    if (!view || !self->m_pItemLogic)
        return 0;
    bool drew = false;
    if (IItemLink* link = gw::ShownLink(view)) {
        link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
        drew = true;
    }
    // Stone cells show how many stones the player owns, not how many the refine takes. Bound
    // stones are added only when they may be used. Cell 0 has no number.
    if (cell != 0) {
        if (view->GetKind() != gw::ItemKind::DisplayCopy) {
            self->m_pItemLogic->DrawCount(record, 0, 0xFFFF0000u, 0);
        } else {
            const int32_t count = SaturatingAdd(self->m_plainStoneCount,
                                                self->m_useBoundStones ? self->m_boundStoneCount : 0);
            const bool short_ = view->GetProperty(gw::ItemProperty::ShortageMark) != 0;
            self->m_pItemLogic->DrawCount(record, count, short_ ? 0xFFFF0000u : 0xFFFFFFFFu, 0);
        }
    }
    return drew ? 1 : 0;
}

int GW_CDECL CEquipRefine::CellHover(void* record, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || !self->m_open || !self->m_pItemLogic)
        return 0;
    IItemSystem* system = self->m_pItemLogic->GetItemSystem();
    IItemView* view = system ? system->GetView(rec.Int(gw::UiRec::ControlId), 0, rec.Int(gw::UiRec::Cell)) : nullptr;
    // Resting on an equipment in any control highlights cell 0, the place where it can be put.
    // Other items and empty cells take the highlight away.
    self->m_hoverMark = view && view->GetKind() == gw::ItemKind::Equipment ? 0 : -1;
    return 0;
}

int GW_CDECL CEquipRefine::CellHoverEnd(void*, IUiControl*)
{
    CEquipRefine* self = m_pSingleton;
    if (self && self->m_open)
        self->m_hoverMark = -1;
    return 0;
}

// ======================================================================================================
// The refine cycle: clearance, animation and request
// ======================================================================================================

// The mark goes up before the question: a safe lock without a password may pass the check before it returns.
void CEquipRefine::AskRefineClearance()
{
    // While a cycle runs a new start does nothing, so repeated presses do not queue up further
    // refines.
    if (m_refineStage != 0 || !m_pSafeLock)
        return;
    m_clearanceAsked = true;
    gw::AskClearance(m_pSafeLock, gw::CheckId::Refine);
}

// Every way back to idle honours a switch-off of automatic refining asked during the cycle, so that the
// next cycle the script asks for finds the switch off.
void CEquipRefine::EnterIdle(bool announceNext)
{
    // Set before the events below are raised, because the script may ask for the next cycle from
    // inside the event and AskRefineClearance accepts it only at stage 0.
    m_refineStage = 0;
    if (m_autoPendingOff) {
        m_autoPendingOff = 0;
        m_autoSwitch = 0;
        ReportAutoRefineBudgets();
    }
    // The switch is tested after a waiting switch-off has been applied, so a player who stopped
    // during this cycle does not get another one.
    if (announceNext && m_autoSwitch && m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnAutoRefineStartNext, "");
}

int CEquipRefine::OnSafeLockClosed(EventRecord* record)
{
    if (record->Params[0] != gw::CheckId::Refine)
        return 0;
    // The request for clearance is dropped, so that a pass arriving later for some other reason
    // does not start a refine.
    m_clearanceAsked = false;
    return 1;
}

// Only a clearance this module asked for, and only while idle, starts a cycle: a second quick start
// must not send a second refine.
int CEquipRefine::OnSafeLockPassed(EventRecord* record)
{
    if (record->Params[0] != gw::CheckId::Refine)
        return 0;
    // The mark is used up before the other tests, even when the cycle then does not start: one
    // question leads to one cycle at most.
    const bool asked = m_clearanceAsked;
    m_clearanceAsked = false;
    if (!asked || m_refineStage != 0)
        return 1;
    SetStateControl(1.0);
    m_refineStage = 1;
    PostEvent(gw::Event::PlayCueType, gw::Event::PlayCueSub, static_cast<GwParam>(gw::Cue::Start), 0, 0, 0, 0);
    return 1;
}

void CEquipRefine::SetRefineStage(int stage)
{
    // 8 stands for the end and is not stored; it sends the cycle back to idle and announces the
    // next one.
    if (stage >= 8) {
        EnterIdle(true);
        return;
    }
    m_refineStage = stage;
    // The level before the request goes out decides this: 8, 10 and 12 give the index 0, 1 and 2.
    // State 1 waits for the server's answer. OnModuleReply turns it into 0 on success and into 2
    // on failure, and 2 brings up image 10.
    if (stage == 2) {
        IItemView* cell0 = ViewAt(gw::ContainerId::DialogGrid, 0);
        const int level = cell0 && cell0->GetItemData() ? CurrentRefineLevel() : 0;
        if (level == 8 || level == 10 || level == 12) {
            m_milestoneIndex = (level - 8) / 2;
            m_milestoneState = 1;
        } else {
            m_milestoneState = 0;
        }
    }
}

int GW_CDECL CEquipRefine::ControlDraw(void* record, IUiControl* control)
{
    CEquipRefine* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid())
        return 0;
    const int id = rec.Int(gw::UiRec::ControlId);
    if (id == kAnimationControl) {
        self->DrawAnimation(control);
    } else if (id == kGlowControl && self->m_refineStage == 2 && control) {
        IImage* glow = self->m_images[0];
        const gw::DrawPoint c = gw::CentreIn(gw::RectOf(control), glow);
        // The glow runs three frames behind image 4: when that shows frame 5, the glow shows frame
        // 2.
        gw::DrawImageFrame(glow, c.x, c.y, gw::FrameOf(self->m_frameCounters[2]) - 3);
    }
    return 0;
}

void CEquipRefine::DrawAnimation(IUiControl* control)
{
    // A control without a usable rectangle must not hold up the cycle. The stages that play images
    // then draw nothing and go straight on to the next one.
    const gw::ControlRect r = gw::RectOf(control);
    IImage** img = m_images;
    int* counters = m_frameCounters;
    switch (m_refineStage) {
    case 1: {
        // The costs are noted at the start. OnModuleReply books these amounts, and the current
        // ones may by then already belong to another level.
        m_cycleStones = m_stonesNeeded;
        m_cycleMoney = m_moneyCost;
        m_cycleSkillPoints = m_skillPointsPerRefine;
        const int f = gw::FrameOf(counters[1]);
        if (r.valid && img[1]) {
            const gw::DrawPoint c = gw::CentreIn(r, img[1]);
            gw::DrawImageFrame(img[1], gw::Offset(c.x, -1), gw::Offset(c.y, -43), f);
        }
        // On the last frame the counter goes back to 0, so that the next cycle starts this image
        // from its beginning.
        if (r.valid && f + 1 < gw::FrameCount(img[1])) {
            m_pacer.Step({&counters[1]});
        } else {
            counters[1] = 0;
            SetRefineStage(2);
        }
        break;
    }
    case 2: {
        const int f = gw::FrameOf(counters[2]);
        if (r.valid && img[4]) {
            const gw::DrawPoint c = gw::CentreIn(r, img[4]);
            gw::DrawImageFrame(img[4], c.x, gw::Offset(c.y, -43), f);
        }
        if (r.valid && f + 1 < gw::FrameCount(img[4])) {
            m_pacer.Step({&counters[2]});
        } else {
            counters[2] = 0;
            SetRefineStage(3);
        }
        break;
    }
    case 3: {
        // This stage lasts a single draw, and the stage must change before the next one, since
        // each pass through here would send another request. The last frame of image 4 is drawn
        // meanwhile so that the picture does not blink.
        const bool sent = BuildRefineRequest(m_protection != 0);
        if (r.valid) {
            const gw::DrawPoint c = gw::CentreIn(r, img[4]);
            gw::DrawImageFrame(img[4], gw::Offset(c.x, -2), gw::Offset(c.y, -43), gw::LastFrame(img[4]));
        }
        if (sent)
            m_refineStage = 4;
        else
            EnterIdle(true);
        break;
    }
    // Waits for the server with the last frame of image 4 held still. OnModuleReply moves the
    // cycle on to stage 5.
    case 4:
        if (r.valid) {
            const gw::DrawPoint c = gw::CentreIn(r, img[4]);
            gw::DrawImageFrame(img[4], c.x, gw::Offset(c.y, -43), gw::LastFrame(img[4]));
        }
        break;
    case 5:
        DrawResultStage(r);
        break;
    case 6: {
        const int f = gw::FrameOf(counters[6]);
        // Without the image there is nothing to step through, so the cycle ends here and the
        // milestone images are skipped as well.
        if (!r.valid || !img[7] || f < 0 || f >= gw::FrameCount(img[7])) {
            EndAfterResult(false);
            break;
        }
        IItemContainer* grid = Grid();
        // Images 7 and 2 share one frame number and appear after a success only. After a failure
        // the counter runs on without them, so both outcomes take equally long.
        if (m_lastSuccess && grid && grid->IsOccupied(0)) {
            const gw::DrawPoint c7 = gw::CentreIn(r, img[7]);
            gw::DrawImageFrame(img[7], c7.x, gw::Offset(c7.y, -80), f);
            const gw::DrawPoint c2 = gw::CentreIn(r, img[2]);
            gw::DrawImageFrame(img[2], c2.x, gw::Offset(c2.y, -80), f);
        }
        if (f + 1 < gw::FrameCount(img[7]))
            m_pacer.Step({&counters[6]});
        else
            EndAfterResult(true);
        break;
    }
    case 7:
        DrawMilestoneStage(r);
        break;
    default:
        break;
    }
}

void CEquipRefine::DrawResultStage(const gw::ControlRect& r)
{
    IImage** img = m_images;
    int* counters = m_frameCounters;
    IImage* result = m_lastSuccess ? img[5] : img[6];
    const int resultFrames = gw::FrameCount(result);
    const int f5 = gw::FrameOf(counters[5]);
    // The result image and the milestone-failure image move on the same draws.
    int* moving[2] = {nullptr, nullptr};
    int movingCount = 0;

    if (r.valid && img[3]) {
        // Image 3 starts seven frames into the result. At result frame 6 the last frame of image 4
        // is still held; at 7 the first frame of image 3 appears.
        if (f5 - 7 < 0) {
            const gw::DrawPoint c = gw::CentreIn(r, img[4]);
            gw::DrawImageFrame(img[4], c.x, gw::Offset(c.y, -43), gw::LastFrame(img[4]));
        } else {
            const gw::DrawPoint c = gw::CentreIn(r, img[3]);
            gw::DrawImageFrame(img[3], c.x, gw::Offset(c.y, -43), f5 - 7);
        }
    }
    // A failed refine from level 8, 10 or 12 shows one more image over the failure image.
    if (m_milestoneState == 2 && img[10] && r.valid) {
        const int f10 = gw::FrameOf(counters[10]);
        gw::DrawImageFrame(img[10], gw::Offset(r.x, kMilestoneX[m_milestoneIndex] - 4), gw::Offset(r.y, 124), f10);
        // The length is taken from the result image, so the additional image ends together with
        // it. The horizontal place is the milestone offset less 4: index 1 lies at r.x - 38.
        if (f10 + 1 < resultFrames) {
            moving[movingCount++] = &counters[10];
        } else {
            counters[10] = 0;
            m_milestoneState = 0;
        }
    } else {
        counters[10] = 0;
        m_milestoneState = 0;
    }
    bool ended = false;
    if (r.valid && result) {
        const gw::DrawPoint c = gw::CentreIn(r, result);
        gw::DrawImageFrame(result, gw::Offset(c.x, -2), gw::Offset(c.y, -43), f5);
    }
    if (r.valid && result && f5 + 1 < resultFrames)
        moving[movingCount++] = &counters[5];
    else
        ended = true;
    // Both counters go into one Step call so that the two images advance together.
    if (movingCount == 2)
        m_pacer.Step({moving[0], moving[1]});
    else if (movingCount == 1)
        m_pacer.Step({moving[0]});
    if (ended) {
        counters[5] = 0;
        SetRefineStage(6);
    }
    // A waiting switch-off is applied on the first draw of this stage. The answer has been booked
    // by then, so the budgets reported here include this refine.
    if (m_autoPendingOff) {
        m_autoPendingOff = 0;
        m_autoSwitch = 0;
        ReportAutoRefineBudgets();
    }
}

// The cycle ends after the result: stones cleared and listed anew, then the milestone images when the
// server sent its notice for this cycle.
void CEquipRefine::EndAfterResult(bool milestoneAllowed)
{
    // The stones on show belong to the refine just made. They are cleared and then listed afresh
    // from the bag for the next level.
    if (IItemContainer* grid = Grid()) {
        grid->ClearCell(1);
        grid->ClearCell(2);
        grid->ClearCell(3);
    }
    RefreshRefineDialog(m_useBoundStones != 0);
    m_frameCounters[6] = 0;
    // Read into a local first, because the notice is reset on the next step whether or not its
    // images will follow.
    const bool milestone = m_milestoneNotice && milestoneAllowed;
    // The notice belongs to this cycle only, also when its images cannot be shown.
    m_milestoneNotice = 0;
    if (milestone)
        m_refineStage = 7;
    else
        EnterIdle(true);
}

void CEquipRefine::DrawMilestoneStage(const gw::ControlRect& r)
{
    IImage** img = m_images;
    int* counters = m_frameCounters;
    const int f9 = gw::FrameOf(counters[9]);
    // Image 9 sets the length of this stage. If it cannot be shown, the stones are listed anew and
    // stage 8 ends the cycle in the usual way.
    if (!r.valid || !img[9] || f9 < 0 || f9 >= gw::FrameCount(img[9])) {
        if (IItemContainer* grid = Grid()) {
            grid->ClearCell(1);
            grid->ClearCell(2);
            grid->ClearCell(3);
        }
        RefreshRefineDialog(m_useBoundStones != 0);
        counters[7] = 0;
        SetRefineStage(8);
        return;
    }
    // Image 8 sits at the place of the milestone, with index 2 at r.x + 53 and r.y + 117, while
    // image 9 is centred over the control.
    gw::DrawImageFrame(img[8], gw::Offset(r.x, kMilestoneX[m_milestoneIndex]), gw::Offset(r.y, 117), gw::FrameOf(counters[8]));
    const gw::DrawPoint c = gw::CentreIn(r, img[9]);
    gw::DrawImageFrame(img[9], gw::Offset(c.x, -2), gw::Offset(c.y, -43), f9);
    if (f9 + 1 < gw::FrameCount(img[9])) {
        m_pacer.Step({&counters[8], &counters[9]});
        return;
    }
    counters[8] = counters[9] = 0;
    // Idle comes first and the update of the labels after it, so a script that reacts to the
    // update finds the dialog ready for another refine.
    EnterIdle(true);
    IItemView* cell0 = ViewAt(gw::ContainerId::DialogGrid, 0);
    IItem* source = SourceItem();
    IItemView* sourceView = source ? source->GetView() : nullptr;
    const unsigned char* data = sourceView ? sourceView->GetItemData() : nullptr;
    if (!m_pGameUI || !cell0 || !cell0->GetItem() || !data)
        return;
    char labels[3][260];
    FormatLabels(data, labels);
    int level = CurrentRefineLevel();
    if (level == 0)
        level = refineLevelByte(data);
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnUpdateEquipRefine, kUpdateFormat, 1, labels[0], labels[1],
                                labels[2], level);
}

// The tip and a refusal: not enough stones for this refine (or more than the request can carry).
bool CEquipRefine::RefuseForShortage()
{
    // The answer is false in each case, which lets BuildRefineRequest show the tip and refuse in a
    // single return.
    if (m_pInfo)
        m_pInfo->ShowText(gw::Clear(names::kStonesShortTip));
    return false;
}

bool CEquipRefine::FindProtectionItem(int& bagCell)
{
    // The target level picks the tier: 4 to 6 give 2, 7 to 9 give 3, all others 1. An equipment at
    // 5 is refined to 6 and looks for tier 2; one at 9 goes to 10 and looks for tier 1. The second
    // search differs in its fourth argument and runs only when the first finds nothing.
    const int target = Cell0Link() ? CurrentRefineLevel() + 1 : 0;
    const int tier = target >= 4 && target <= 6 ? 2 : target >= 7 && target <= 9 ? 3 : 1;
    bagCell = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::RefineProtection, 0, tier);
    if (bagCell == -1)
        bagCell = m_pItemLogic->FindItem(gw::ContainerId::Bag, 0, gw::UseCode::RefineProtection, 1, tier);
    return bagCell != -1;
}

// Answers whether the request went out. A refusal returns the cycle to idle.
bool CEquipRefine::BuildRefineRequest(bool protection)
{
    // Without the service hub the request cannot leave; waiting for its reply would hold the dialog forever.
    if (!m_pPacketSender || !IsOpen() || !m_pItemLogic || !Hub())
        return false;
    IItemSystem* system = m_pItemLogic->GetItemSystem();
    IItemView* cell0 = system ? system->GetView(gw::ContainerId::DialogGrid, 0, 0) : nullptr;
    IItemView* cell1 = system ? system->GetView(gw::ContainerId::DialogGrid, 0, 1) : nullptr;
    // Nothing to send is a refusal, not a success: the cycle must not wait for a reply that never comes.
    if (!cell0 || !cell1)
        return false;
    IItemLink* link = Cell0Link();
    IItem* source = link ? link->GetSourceItem() : nullptr;
    if (!source)
        return false;
    // The link knows which cell the equipment came from. The key below always names the bag as its
    // container, and the cell has to fit the bag.
    const int equipCell = link->GetSourcePos();
    const StoneNeedResult need = StoneNeed(source->GetView(), m_useBoundStones != 0);
    if (need.plainType == 0 || equipCell < 0 || equipCell >= gw::kBagCells)
        return false;

    // The stones are searched for again and not taken from the grid, since the bag may have
    // changed while the animation played.
    std::vector<StonePlace> list;
    FindRefineStones(source->GetView(), m_useBoundStones != 0, list);
    // With enough stones exactly the needed number is taken. With three found of five, a manual
    // refine is refused; automatic refining goes on with the three if AutoRefineCanDo agrees,
    // which can count gold in place of stones.
    size_t take = list.size();
    if (static_cast<int>(list.size()) >= need.needed)
        take = static_cast<size_t>(need.needed);
    else if (!m_autoSwitch || !AutoRefineCanDo())
        return RefuseForShortage();
    // The list has one entry per stone, while the request wants one key per cell with a count. Bag
    // cells 4, 4, 9 become cell 4 with 2 and cell 9 with 1.
    std::vector<MergedStone> merged;
    for (size_t i = 0; i < take; ++i) {
        auto it = std::find_if(merged.begin(), merged.end(), [&](const MergedStone& m) {
            return m.container == list[i].container && m.cell == list[i].cell;
        });
        if (it == merged.end())
            merged.push_back({list[i].container, list[i].cell, 1});
        else
            ++it->count;
    }
    // Keeps the sum of all counts within the needed number.
    int remaining = need.needed;
    for (MergedStone& m : merged) {
        m.count = std::min(m.count, remaining);
        remaining -= m.count;
    }
    // The keys end where the refine kind sits; stones spread over more cells cannot be carried.
    if (static_cast<int>(merged.size()) > kStoneKeyRoom ||
        std::any_of(merged.begin(), merged.end(), [](const MergedStone& m) { return m.count > 255; }))
        return RefuseForShortage();
    int bagProtectionCell = -1;
    const bool withProtection = protection && FindProtectionItem(bagProtectionCell) &&
                                bagProtectionCell >= 0 && bagProtectionCell < gw::kBagCells;
    // The protection item needs a key of its own in the same room. Five stone cells and the item
    // fill the six keys; with six stone cells there is no place left, and the refine is refused
    // instead of running without the protection the player asked for.
    if (withProtection && static_cast<int>(merged.size()) == kStoneKeyRoom) {
        if (Kernel() && Kernel()->GetLogger())
            Kernel()->GetLogger()->Log("VesperinLog", kProtectionOverflowText);
        return RefuseForShortage();
    }

    gw::RequestBuilder b(gw::Op::Refine);
    // Both bytes are 0 for a manual refine, also when target level and substitution are still set
    // from an earlier automatic run.
    b.Byte(m_autoSwitch ? static_cast<uint8_t>(m_autoTargetLevel & 0xFF) : 0);
    b.Byte(m_autoSwitch ? m_autoSubstitute : 0);
    b.Key(gw::MakeLocationKey(1, static_cast<uint8_t>(equipCell), 1));
    const int keys = static_cast<int>(merged.size()) + (withProtection ? 1 : 0);
    // Counts the protection key too, which comes last.
    b.Int16(static_cast<int16_t>(keys));
    for (const MergedStone& m : merged)
        b.Key(gw::MakeLocationKey(m_pItemLogic->GetContainerCode(m.container), static_cast<uint8_t>(m.cell),
                                  static_cast<uint8_t>(m.count)));
    if (withProtection)
        b.Key(gw::MakeLocationKey(m_pItemLogic->GetContainerCode(gw::ContainerId::Bag),
                                  static_cast<uint8_t>(bagProtectionCell), 1));
    // The kind byte has a fixed place whatever the number of keys: two keys end before byte 17,
    // and the kind still goes to byte 33.
    b.At(kKindByte).Byte(m_refineKind ? kRefineKindByte : 0);
    if (!b.Ok())
        return RefuseForShortage();
    gw::SendServerRequest(this, gw::Service::Shared, b.Request());
    return true;
}

// ======================================================================================================
// The server's answers
// ======================================================================================================

void CEquipRefine::PutEquipmentIntoDialog(int bagCell)
{
    // Works like PlaceEquipmentFromCell, but is meant for the middle of a cycle: it does not test
    // the stage, and it keeps the player's choice about bound stones, so no question interrupts
    // automatic refining.
    IItemView* view = ViewAt(gw::ContainerId::Bag, bagCell);
    IItemContainer* grid = Grid();
    if (!view || !grid)
        return;
    IItemView* copy = m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, view->GetTypeId());
    if (!copy)
        return;
    grid->ClearCell(0);
    grid->PutItem(0, copy, 1);
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(gw::ContainerId::Bag, bagCell);
}

int CEquipRefine::OnModuleReply(EventRecord* record)
{
    // Two answers arrive here. The milestone notice only sets marks that EndAfterResult reads
    // later and answers 0; the answer to the refine itself moves the cycle on and answers 1.
    const gw::ReplyOutcome milestone = gw::ClassifyModuleReply(record, {gw::Op::RefineMilestone});
    if (milestone.mine) {
        // The notice names the level reached (9, 11 or 13); any other level has no milestone image.
        IItemView* sourceView = SourceItem() ? SourceItem()->GetView() : nullptr;
        if (sourceView && sourceView->GetItemData()) {
            const int index = (CurrentRefineLevel() - 9) / 2;
            if (index >= 0 && index < static_cast<int>(std::size(kMilestoneX))) {
                m_milestoneIndex = index;
                m_milestoneNotice = 1;
            }
        }
        return 0;
    }
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(record, {gw::Op::Refine});
    if (!outcome.mine)
        return 0;
    // The first byte names the bag cell that now holds the equipment. A value outside the bag
    // leaves cell 0 as it is, and the result is still processed.
    const int cell = static_cast<int8_t>(outcome.reply.Data()[0]);
    IItemSystem* system = m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr;
    IItemContainer* bag = system ? system->GetContainer(gw::ContainerId::Bag, 0) : nullptr;
    if (cell >= 0 && cell < gw::kBagCells && bag) {
        if (bag->GetView(cell))
            PutEquipmentIntoDialog(cell);
        else
            gw::LogLookupFailure(Kernel(), kSourcePath, Line::ReplyNoView);
    } else if (cell == gw::kBagCells) {
        gw::LogLookupFailure(Kernel(), kSourcePath, Line::ReplyCell120);
    }
    if (outcome.success) {
        if (m_pRemind)
            m_pRemind->ShowMessage(Msg::Success, 0);
        PostEvent(gw::Event::PlayCueType, gw::Event::PlayCueSub, static_cast<GwParam>(gw::Cue::Success), 0, 0, 0, 0);
        m_lastSuccess = 1;
        // The image for a failed milestone was armed at stage 2. A success disarms it here, a
        // failure below releases it.
        if (m_milestoneState == 1)
            m_milestoneState = 0;
    } else {
        // For a failure the server's result code is itself the number of the message to show.
        if (m_pRemind)
            m_pRemind->ShowMessage(static_cast<int32_t>(outcome.reply.Result()), 0);
        PostEvent(gw::Event::PlayCueType, gw::Event::PlayCueSub, static_cast<GwParam>(gw::Cue::Failure), 0, 0, 0, 0);
        m_lastSuccess = 0;
        if (m_milestoneState == 1)
            m_milestoneState = 2;
    }
    // Booked after a failure as well as after a success, with the amounts noted at stage 1.
    m_usedStones = SaturatingAdd(m_usedStones, m_cycleStones);
    m_usedMoney = SaturatingAdd(m_usedMoney, m_cycleMoney);
    m_usedSkillPoints = SaturatingAdd(m_usedSkillPoints, m_cycleSkillPoints);
    // Must follow the new copy in cell 0, because the number of stones now depends on the level
    // the equipment has after the answer.
    if (IItemContainer* grid = Grid()) {
        grid->ClearCell(1);
        grid->ClearCell(2);
        grid->ClearCell(3);
        RefreshRefineDialog(m_useBoundStones != 0);
    }
    m_refineStage = 5;
    SetStateControl(0.0);
    return 1;
}

// Items moved by the server: the stones shown follow the bag.
int CEquipRefine::OnItemMessage(EventRecord*)
{
    if (m_open)
        RefreshRefineDialog(m_useBoundStones != 0);
    return 0;
}

int CEquipRefine::OnLeftToOthers(EventRecord*) { return 0; }

// ======================================================================================================
// Automatic refining
// ======================================================================================================

void CEquipRefine::RaiseBudgets()
{
    if (!m_pGameUI)
        return;
    // What is left never goes below 0: a budget of 100 with 130 used reports 0. A skill budget of
    // -1, which means no limit, also reports 0.
    auto left = [](int32_t budget, int32_t used) {
        const int64_t rest = int64_t(budget) - used;
        return static_cast<int>(rest > 0 ? std::min<int64_t>(rest, INT32_MAX) : 0);
    };
    m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnAutoRefineUpdateUI, kBudgetFormat,
                                left(m_autoStoneBudget, m_usedStones), left(m_autoMoneyBudget, m_usedMoney),
                                left(m_autoSkillBudget, m_usedSkillPoints));
}

// More than a question: it counts the stones in the bag again, sends the script the remaining
// budgets and, when one of the limits is reached, raises the stop event. With no equipment placed
// it answers false before any of this.
bool CEquipRefine::AutoRefineCanDo()
{
    IItemSystem* system = m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr;
    IItemContainer* grid = system ? system->GetContainer(gw::ContainerId::DialogGrid, 0) : nullptr;
    IItemView* cell0 = grid ? grid->GetView(0) : nullptr;
    IItem* source = cell0 ? SourceItem() : nullptr;
    IItemView* sourceView = source ? source->GetView() : nullptr;
    if (!sourceView || !sourceView->GetItemData())
        return false;
    m_boundStoneCount = m_pItemLogic->CountInBag(kBoundRefineStone);
    m_plainStoneCount = m_pItemLogic->CountInBag(kPlainRefineStone);
    const int64_t gold = m_pItemLogic->GetGold();
    const int64_t money = int64_t(m_pItemLogic->GetMoney()) + m_pItemLogic->GetExtraMoney();
    const int64_t points = m_pSkillPoints ? m_pSkillPoints->GetPoints() : 0;
    RaiseBudgets();

    // This number and the money cost below are those of the last refresh and the last cost
    // calculation. The script has to have both done for the current level before it asks.
    const int64_t needed = m_stonesNeeded;
    const bool levelOk = CurrentRefineLevel() < m_autoTargetLevel;

    // Only an explicit choice of plain stones leaves the bound ones out; without an answer to the
    // question both kinds count.
    const int64_t stones = m_stoneChoice != 0 ? int64_t(m_plainStoneCount) + m_boundStoneCount : m_plainStoneCount;
    // Gold is reckoned for the whole need and not just for the missing part: with one stone of
    // three in the bag, 60 gold must be there.
    const bool available = stones >= needed || (m_autoSubstitute && needed * kSubstituteGoldPerStone <= gold);
    // The coming refine has to fit as well: with a budget of 10, 8 used and 3 needed, the sum of
    // 11 is too much.
    const bool stonesOk = available && int64_t(m_usedStones) + needed <= m_autoStoneBudget;

    const bool moneyOk = int64_t(m_usedMoney) + m_moneyCost <= m_autoMoneyBudget && money >= m_moneyCost;

    bool pointsOk = m_autoSkillBudget == kSkillPointsNoLimit;
    if (!pointsOk) {
        const int64_t budget = m_autoSkillBudget, per = m_skillPointsPerRefine, used = m_usedSkillPoints;
        // Two limits apply: what this run may still spend, and the points the player really has.
        pointsOk = budget >= 0 && per >= 0 && used <= budget && used + per <= budget && per <= points;
    }
    if (levelOk && stonesOk && moneyOk && pointsOk)
        return true;
    if (m_pGameUI)
        m_pGameUI->RaiseScriptEvent(gw::ScriptEvent::OnAutoRefineStop, "");
    return false;
}

// A switch-off asked while a cycle runs waits for it: the refine already cleared still plays out.
void CEquipRefine::SetAutoRefineSwitch(bool on)
{
    // Switching on also withdraws a switch-off that is still waiting for the end of the cycle.
    if (on) {
        m_autoSwitch = 1;
        m_autoPendingOff = 0;
        return;
    }
    // In stages 1 to 4 the answer has not been booked yet, so the switch-off waits. From stage 5
    // on it takes effect at once, as does a second switch-off while one is already waiting.
    if (!m_autoPendingOff && m_refineStage >= 1 && m_refineStage <= 4) {
        m_autoPendingOff = 1;
        return;
    }
    m_autoSwitch = 0;
    ReportAutoRefineBudgets();
}

void CEquipRefine::ReportAutoRefineBudgets()
{
    // The report goes out before the totals are reset, otherwise the script would see the full
    // budgets again.
    RaiseBudgets();
    m_usedStones = m_usedMoney = m_usedSkillPoints = 0;
}

// ======================================================================================================
// Money and the family-refine skills
// ======================================================================================================

CEquipRefine::RefineSkillInfo CEquipRefine::FillRefineSkillInfo()
{
    // The places in v match the table of keys in lua_Refine_GetSkillDiscountInfo: 0 the points, 1
    // the tier, 2 to 4 the first skill's cost and sums, 5 its additional value, 6 to 8 the same
    // three for the second skill, 9 and 10 that skill's value and level. A change here needs the
    // same change there.
    RefineSkillInfo info;
    // A refine without the family skills uses no skill points; an earlier family refine's value must not
    // feed the automatic-refining budget.
    m_skillPointsPerRefine = 0;
    if (m_refineKind == 0)
        return info;
    info.v[0] = m_pSkillPoints ? m_pSkillPoints->GetPoints() : 0;

    // Stays -1 for a position outside the table or one without an effect. The result then holds
    // nothing but the points, and neither skill is looked up.
    int b = -1;
    IItem* source = SourceItem();
    IItemView* sourceView = source ? source->GetView() : nullptr;
    if (sourceView && sourceView->GetKind() == gw::ItemKind::Equipment) {
        IItem* item = HeldItem(sourceView);
        const int position = item ? static_cast<int8_t>(item->GetEquipPos()) : -1;
        if (position >= 0 && position < static_cast<int>(std::size(kPositionEffect)))
            b = kPositionEffect[position];
    }
    if (b < 0)
        return info;
    const int c = b + kSecondEffectOffset;
    // Effect 5106 gives (5106 - 5100) / 2 + 1 = 4. The first skill is then 38924, the second
    // 38944, and the second effect is 5118.
    const int tier = (b - 5100) / 2 + 1;
    info.v[1] = tier;
    info.refineSkill = info.secondSkill = true;

    // A skill at level 1 counts for nothing; its values are used from level 2 on.
    IPlayerSkill* skill = m_pCapability ? m_pCapability->FindSkill(kRefineSkillBase + tier, 1, 0) : nullptr;
    if (skill && skill->GetLevel() > 1) {
        info.v[5] = skill->GetExtraValue();
        if (const SkillLevelRecord* record = skill->GetRecord()) {
            const gw::SkillEffectSums sums = gw::sumSkillEffects(record, b);
            info.v[2] = gw::skillPointsPerUse(record);
            info.v[3] = sums.flat;
            info.v[4] = sums.perMille;
            info.refineCounted = true;
            m_skillPointsPerRefine = info.v[2];
        }
    }
    const int second = kSecondSkillBase + tier;
    info.v[9] = m_pSkillLevels ? m_pSkillLevels->GetSkillValue(second) : 0;
    info.v[10] = m_pSkillLevels ? m_pSkillLevels->GetSkillLevel(second) : 0;
    // The records are found by skill and level in one number: skill 38944 at level 3 is 38944003.
    // It is computed in 64 bits and compared with the 32-bit limits before it is narrowed.
    const int64_t key = int64_t(second) * 1000 + info.v[10];
    const SkillLevelRecord* record =
        m_pSkillRecords && key >= INT32_MIN && key <= INT32_MAX ? m_pSkillRecords->FindSkillRecord(static_cast<int>(key)) : nullptr;
    if (record) {
        const gw::SkillEffectSums sums = gw::sumSkillEffects(record, c);
        info.v[6] = gw::skillPointsPerUse(record);
        info.v[7] = sums.flat;
        info.v[8] = sums.perMille;
        info.secondRecord = true;
    }
    return info;
}

// Answers the undiscounted base; keeps the discounted amount as the money cost that automatic refining
// budgets.
int32_t CEquipRefine::RefineMoneyCost()
{
    // An empty dialog costs 0. -1 means that a copy lies in cell 0 but its equipment can no longer
    // be found; the stored cost then keeps its last value.
    int32_t base = 0;
    IItemView* cell0 = ViewAt(gw::ContainerId::DialogGrid, 0);
    if (cell0 && cell0->GetItem()) {
        IItemLink* link = Cell0Link();
        IItem* source = link ? link->GetSourceItem() : nullptr;
        if (!source)
            return -1;
        IItemView* view = source->GetView();
        if (view && view->GetKind() == gw::ItemKind::Equipment && view->GetTemplate() && view->GetItemData()) {
            const unsigned char* tmpl = source->GetTemplate();
            const unsigned char* row = LevelRowFor(CurrentRefineLevel() + 1);
            // Rounds up: a base of 1001 at 150 percent is 1501.5 and costs 1502. A missing row, as
            // beyond the top level, leaves 0.
            if (tmpl && row)
                base = gw::lua::ToInt(std::ceil(double(refineMoneyBase(tmpl)) * rowMoneyPercent(row) / 100.0));
        }
    }
    // Stored before the skills are looked at, so that the undiscounted amount stands when no
    // discount applies.
    m_moneyCost = base;
    const RefineSkillInfo info = FillRefineSkillInfo();
    // Only the second skill changes the money. With a base of 1000, -100 per mille and -5 flat,
    // the result is 900 * 1000 / 1000 - 5 = 895.
    const int32_t flat = info.v[7], perMille = info.v[8];
    if (flat == 0 && perMille == 0)
        return base;
    // The host's client computes the discounted amount in single precision; the budgets must agree with it.
    const float before = static_cast<float>((double(perMille) + 1000.0) * double(base) / 1000.0 + double(flat));
    const float after = std::floor(before);
    m_moneyCost = gw::lua::ToInt(static_cast<double>(after));
    return base;
}

// ======================================================================================================
// Lua functions: read the arguments, act, push the results
// ======================================================================================================

int CEquipRefine::lua_Refine_Start(lua_State*)
{
    if (CEquipRefine* self = m_pSingleton)
        self->AskRefineClearance();
    return 0;
}

int CEquipRefine::lua_Refine_SetOpen(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    // The dialog is emptied on opening as well as on closing. Closing also leaves the player state
    // that Open entered; opening through this function does not enter it.
    self->m_open = gw::lua::Number(L, 1) != 0.0;
    self->ClearRefineDialog();
    if (!self->m_open)
        if (IActorStates* states = self->PlayerStates())
            states->Leave(kRefineState);
    return 0;
}

int CEquipRefine::lua_Refine_ClearEquip(lua_State*)
{
    CEquipRefine* self = m_pSingleton;
    // Refused while a cycle runs, because the request and the reply still need the equipment in
    // cell 0.
    if (self && self->m_refineStage == 0)
        self->ClearRefineDialog();
    return 0;
}

int CEquipRefine::lua_Refine_GetMoney(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    // Pushes the amount without discount. The call also brings m_moneyCost up to date, which the
    // automatic-refining checks depend on.
    return self ? gw::lua::PushNumber(L, self->RefineMoneyCost()) : 0;
}

int CEquipRefine::lua_Refine_IsIdle(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    return self ? gw::lua::PushNumber(L, self->m_refineStage == 0 ? 1 : 0) : 0;
}

int CEquipRefine::lua_Refine_GetNextLevelInfo(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    if (!self)
        return 0;
    IItemView* view = self->SourceEquipView();
    // Reads the row of the level being refined to. With no equipment placed, or no row beyond the
    // top level, the script gets 0.
    const unsigned char* row = view && view->GetItemData() ? self->LevelRowFor(self->CurrentRefineLevel() + 1) : nullptr;
    return gw::lua::PushNumber(L, row ? rowInfoB(row) : 0);
}

int CEquipRefine::lua_Refine_GetEquipLevelByte(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    if (!self)
        return 0;
    IItem* item = HeldItem(self->SourceEquipView());
    return gw::lua::PushNumber(L, item ? gw::levelByte(item->GetEquipData()) : 0);
}

int CEquipRefine::lua_Refine_GetLevelInfo(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 1))
        return 0;
    const unsigned char* row = self->LevelRowFor(gw::lua::Int(L, 1));
    return gw::lua::PushNumber(L, row ? rowInfoA(row) : 0);
}

int CEquipRefine::lua_Refine_UnlockStones(lua_State*)
{
    if (CEquipRefine* self = m_pSingleton)
        self->UnlockStoneCells();
    return 0;
}

int CEquipRefine::lua_Refine_ResetStage(lua_State*)
{
    // Goes to idle from whichever stage the cycle is in. A waiting switch-off is applied, but no
    // further automatic cycle is announced.
    if (CEquipRefine* self = m_pSingleton)
        self->EnterIdle(false);
    return 0;
}

int CEquipRefine::lua_Refine_GetSkillDiscountInfo(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    if (!self)
        return 0;
    // The script gets nil for a plain refine and a table for a family refine, so it can tell the
    // two apart. The points per refine are reset here too, since FillRefineSkillInfo does not run
    // on this path.
    if (self->m_refineKind == 0) {
        self->m_skillPointsPerRefine = 0;
        return gw::lua::PushNil(L);
    }
    const RefineSkillInfo info = self->FillRefineSkillInfo();
    lua_createtable(L, 0, 0);
    // Without the helper the new table is still returned, with nothing in it.
    ILuaHelper* helper = self->m_pLuaHelper;
    if (!helper)
        return 1;
    auto set = [&](const char* key, int32_t value) { helper->SetTableInteger(L, key, value, -1); };
    const char* keys[11] = {
        gw::Clear(names::kKeySkillPoints),  gw::Clear(names::kKeyTier),          gw::Clear(names::kKeyRefinePoints),
        gw::Clear(names::kKeyRefineFlat),   gw::Clear(names::kKeyRefinePerMille), gw::Clear(names::kKeyRefineExtra),
        gw::Clear(names::kKeySecondPoints), gw::Clear(names::kKeySecondFlat),    gw::Clear(names::kKeySecondPerMille),
        gw::Clear(names::kKeySecondValue),  gw::Clear(names::kKeySecondLevel),
    };
    if (self->m_pSkillPoints)
        set(keys[0], info.v[0]);
    set(keys[1], info.v[1]);
    // The three keys are first set to 0 and then overwritten when the skill counts, so the script
    // finds them even for a player without the skill. They are left out when the equipment
    // position has no effect.
    if (info.refineSkill) {
        for (int i = 2; i <= 4; ++i)
            set(keys[i], 0);
        if (info.refineCounted)
            for (int i = 2; i <= 4; ++i)
                set(keys[i], info.v[i]);
    }
    set(keys[5], info.v[5]);
    if (info.secondSkill) {
        for (int i = 6; i <= 8; ++i)
            set(keys[i], 0);
        if (info.secondRecord)
            for (int i = 6; i <= 8; ++i)
                set(keys[i], info.v[i]);
    }
    set(keys[9], info.v[9]);
    set(keys[10], info.v[10]);
    return 1;
}

int CEquipRefine::lua_Refine_GetIsFamilyRefine(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    return self ? gw::lua::PushNumber(L, self->m_refineKind) : 0;
}

int CEquipRefine::lua_Refine_UpdateUIStatus(lua_State*)
{
    // The flag passed here does not affect the number of stones needed, which depends on the level
    // alone.
    if (CEquipRefine* self = m_pSingleton)
        self->UpdateRefineDialog(true);
    return 0;
}

int CEquipRefine::lua_AutoRefine_SetParam(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    if (!self || !gw::lua::HasArgs(L, 2))
        return 0;
    // The first argument picks the setting: 1 stones, 2 money, 3 skill points, 5 substitution, 6
    // target level. Other numbers are ignored. Substitution is switched on by exactly 1.
    const int32_t value = gw::lua::Int(L, 2);
    switch (gw::lua::Int(L, 1)) {
    case 1: self->m_autoStoneBudget = value; break;
    case 2: self->m_autoMoneyBudget = value; break;
    case 3: self->m_autoSkillBudget = value; break;
    case 5: self->m_autoSubstitute = value == 1; break;
    case 6: self->m_autoTargetLevel = value; break;
    default: break;
    }
    return 0;
}

int CEquipRefine::lua_AutoRefine_ClearParam(lua_State*)
{
    CEquipRefine* self = m_pSingleton;
    if (!self)
        return 0;
    // Takes effect at once, even during a cycle, and sends the script no budget report. The target
    // level keeps its value.
    self->m_autoStoneBudget = self->m_autoMoneyBudget = self->m_autoSkillBudget = 0;
    self->m_autoSubstitute = 0;
    self->m_autoSwitch = 0;
    self->m_usedStones = self->m_usedMoney = self->m_usedSkillPoints = 0;
    return 0;
}

int CEquipRefine::lua_AutoRefine_SetSwitch(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    // Only exactly 1 switches on; any other number asks for a switch-off.
    if (self && gw::lua::HasArgs(L, 1))
        self->SetAutoRefineSwitch(gw::lua::Number(L, 1) == 1.0);
    return 0;
}

int CEquipRefine::lua_AutoRefine_OpenOneCycle(lua_State*)
{
    CEquipRefine* self = m_pSingleton;
    if (!self)
        return 0;
    // The check runs first and raises the stop event itself when a limit is reached; the message
    // here comes in addition. The clearance is then asked for only if no cycle is running.
    if (self->AutoRefineCanDo())
        self->AskRefineClearance();
    else if (self->m_pRemind)
        self->m_pRemind->ShowMessage(Msg::AutoRefused, 0);
    return 0;
}

int CEquipRefine::lua_AutoRefine_CanDo(lua_State* L)
{
    CEquipRefine* self = m_pSingleton;
    // The script gets 1 or 0, and the call also raises the events AutoRefineCanDo sends.
    return self ? gw::lua::PushNumber(L, self->AutoRefineCanDo() ? 1 : 0) : 0;
}

// C linkage keeps the exported name free of C++ decoration, so that the host can find the function
// in the library by its plain name.
extern "C" GW_EXPORT IEquipRefine* GW_CDECL CreateEquipRefine(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipRefine>(kernel, manager, name);
}
