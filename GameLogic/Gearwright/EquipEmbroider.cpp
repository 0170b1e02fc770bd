// CEquipEmbroider: embroidery of fashion items. One dialog with six pages: a non-player character opens
// splitting (page 0), opening holes (1) and embroidering (2); a clearing, cutting or rubbing material used
// on a fashion item in the bag opens pages 3, 4 and 5. The module fills the dialog grid, checks the items,
// finds the materials in the bag, raises the script events, animates the two material cells of page 2 and
// sends the eight requests; the server's answers refresh the dialog.
//
// What the host sees comes first: the message map, the user-interface callbacks, the Lua functions in
// registration order and the components looked up. The behaviour follows in the order a player meets it:
// open a page, place an item, arm and apply a material, the holes and materials shown, the cell
// animation, the requests, the replies.
#include "EquipEmbroider.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "ScriptEvents.h"
#include "StaticOrder.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipEmbroider";
namespace names = gw::txt::EquipEmbroider;

// Control ids the cell handlers compare with the record: items come from control 1 and are shown
// in control 7, where the module's own cells live.
constexpr int kBagControl = 1;
constexpr int kGridControl = 7;
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kBagCode = 1; // byte 0 of an item location key in the bag

namespace Line {
// Passed to the log together with kSourcePath, so that the two failures OnLoadUi can report stay
// distinguishable. They are labels in the log and steer nothing.
constexpr int Lookups = 128;
constexpr int FrameImage = 302;
} // namespace Line

namespace Page {
// These numbers are the values of m_mode and go to the script unchanged, and their order matters.
// CellDrop and CellUse accept the range Split to Embroider, and lua_EmBroid_SetMode accepts
// kClosed to Rubbing, so a page inserted in between would change what those range tests let
// through.
constexpr int Split = 0;
constexpr int OpenHole = 1;
constexpr int Embroider = 2;
constexpr int Clear = 3;
constexpr int Cut = 4;
constexpr int Rubbing = 5;
} // namespace Page

namespace Armed {
// The first three values index EmbroideryTexts::cursors. ApplyMaterial treats whatever is neither
// Clearing nor Cutting as Rubbing, so None has to be turned away before it is called, as
// OnItemUsedOnItem does.
constexpr int Clearing = 0;
constexpr int Cutting = 1;
constexpr int Rubbing = 2;
constexpr int None = CEquipEmbroider::kNoMaterialArmed;
} // namespace Armed

// Materials: kind 1 or 17, UseClass 58, told apart by the use code.
namespace Material {
// Compared in two places: IsMaterial reads the code from an item's template, while OnItemUsed gets
// it as the fourth parameter of the event.
constexpr int Shuttle = 210;
constexpr int Embroidering = 211;
constexpr int Rubbing = 212;
constexpr int Clearing = 213;
constexpr int Cutting = 214;
} // namespace Material

// Item types used for display views made by PutTemplate. They show a result or a material kind and
// are not items of the bag, so no request carries them.
constexpr int kSplitPreview = 20719010;
constexpr int kSplitPreviewBound = 20719011;
constexpr int kEmbroideringPreview = 20720010;
constexpr int kClearingPreview = 20722010;
constexpr int kPlayerState = 49;

// Shuttles needed to open hole 0, 1, 2.
constexpr int kHoleOpenCost[3] = {1, 2, 6};

// The attributes a rubbing material may carry, and the pattern item an embroidered hole shows for each.
struct RubbingPatternRow {
    int32_t attribute;
    int32_t patternType;
};
// Attribute 26, for example, shows item 20721012. The table also decides which attributes count as
// known: the duplicate test in ApplyMaterial and the values OpenMaterialPage hands to the script
// both depend on a match here.
constexpr RubbingPatternRow kRubbingPatternTable[9] = {
    {21, 20721010}, {18, 20721011}, {26, 20721012}, {25, 20721013}, {5, 20721014},
    {6, 20721015},  {14, 20721016}, {62, 20721017}, {63, 20721018},
};

// The pattern type of an attribute, or 0 when the table does not hold it.
int PatternTypeOf(int attribute)
{
    for (const RubbingPatternRow& row : kRubbingPatternTable)
        if (row.attribute == attribute)
            return row.patternType;
    // 0 can stand for "not found" because no row has pattern type 0.
    return 0;
}

namespace Msg {
// successes
constexpr int Split = 55162;
constexpr int Opened = 55163;
constexpr int Embroidered = 55164;
constexpr int Cleared = 55165;
constexpr int Cut = 55166;
constexpr int Rubbed = 55167;
constexpr int Kept = 55168;
// refusals
constexpr int ClearOnExpired = 55169;
constexpr int ClearNotFashion = 55170;
constexpr int CutNotFashion = 55171;
constexpr int RubNotFashion = 55172;
constexpr int RubOnExpired = 55173;
constexpr int RubAlreadyThere = 55174;
constexpr int SplitNotFashion = 55175;
constexpr int SplitExpired = 55176;
constexpr int OpenNotFashion = 55177;
constexpr int OpenExpired = 55178;
constexpr int NoShuttles = 55179;
constexpr int EmbroiderNotFashion = 55180;
constexpr int EmbroiderExpired = 55181;
constexpr int NoEmbroidering = 55182;
constexpr int NoClearing = 55183;
constexpr int NoCutting = 55184;
constexpr int SplitNothingPlaced = 55185;
constexpr int SplitRefused = 55186;
} // namespace Msg

// Box 33: bound shuttles would bind an unbound fashion item.
constexpr int kBoundShuttleBox = 33;
constexpr char kBoundShuttleText[] = "使用了已绑定的织女梭，使用后时装将会/C27与角色绑定/C00，是否确认使用？";
constexpr char kBoundShuttleCaption[] = "提示";
constexpr char kBoxName[] = "Check Message";

// Open-hole request: the count of keys at 6-7, then at most ten keys from byte 8.
constexpr int kShuttleKeyFirst = 8;
// Each key takes 4 bytes, so the tenth starts at 8 + 4 * 9 = 44 and the list ends with byte 47.
constexpr int kMaxShuttleKeys = 10;
// Operations 20 to 22 go out of the send buffer: bytes 0-9 only.
constexpr int kBufferPayload = 10;

// Expiry states.
namespace Expiry {
constexpr int Unknown = 0;
constexpr int Expired = 1;
constexpr int Timed = 2;
constexpr int Permanent = 3;
} // namespace Expiry

// The texts decoded once at library start-up: the cursors by ArmedMaterial, the frame image, the formats.
struct EmbroideryTexts {
    // The order must follow the Armed values 0, 1, 2, because CursorOf indexes the array with
    // m_armed directly.
    const char* cursors[3];
    const char* frameImage;
    const char* dayFormat;
    const char* hourFormat;
    const char* minuteFormat;
    const char* secondFormat;
    EmbroideryTexts()
        : cursors{gw::Clear(names::kCursorClear), gw::Clear(names::kCursorCut), gw::Clear(names::kCursorRubbing)},
          frameImage(gw::Clear(names::kFrameImage)), dayFormat(gw::Clear(names::kDayFormat)),
          hourFormat(gw::Clear(names::kHourFormat)), minuteFormat(gw::Clear(names::kMinuteFormat)),
          secondFormat(gw::Clear(names::kSecondFormat))
    {
    }
};
GW_STATIC_STAGE(GW_STAGE_EMBROIDERY_TABLES) const EmbroideryTexts g_texts;

// The range test lets a caller pass m_armed as it is: a value outside the array gives null instead
// of a read past its end.
const char* CursorOf(int armed) { return armed >= 0 && armed < 3 ? g_texts.cursors[armed] : nullptr; }

// Library-wide draw state: the frame count read at the first draw, and the 20 ms tick.
struct LibraryDrawState {
    // Once set, the frame count is not read from the image again until
    // EmbroideryForgetLibraryDrawState clears the flag.
    bool frameCountRead = false;
    int frameCount = 0;
    gw::TickPacer pacer;
};
LibraryDrawState g_draw;
constexpr uint32_t kFramePeriodMs = 20;

// The time text of a timed item: one library-wide buffer, valid until the next call.
char g_timeText[128];

// ceil(s / unit) for s > 0 without s + unit - 1 overflowing.
int32_t CeilDiv(int32_t s, int32_t unit) { return s / unit + (s % unit != 0 ? 1 : 0); }

// Picks the largest fitting unit and rounds up, so a running item does not show zero. 90000 s
// gives 2 days, 3600 s gives 1 hour, 3599 s gives 60 minutes and 61 s gives 2 minutes. Zero or
// less gives an empty text.
const char* TimeText(int32_t seconds)
{
    // The buffer still holds the text of the previous call, which the early return below would
    // otherwise hand out again.
    std::fill(std::begin(g_timeText), std::end(g_timeText), '\0');
    if (seconds <= 0)
        return g_timeText;
    // Days and hours start exactly at their unit, minutes only above it: 60 s is still written as
    // 60 seconds.
    if (seconds >= 86400)
        gw::FormatText(g_timeText, sizeof(g_timeText), g_texts.dayFormat, CeilDiv(seconds, 86400));
    else if (seconds >= 3600)
        gw::FormatText(g_timeText, sizeof(g_timeText), g_texts.hourFormat, CeilDiv(seconds, 3600));
    else if (seconds > 60)
        gw::FormatText(g_timeText, sizeof(g_timeText), g_texts.minuteFormat, CeilDiv(seconds, 60));
    else
        gw::FormatText(g_timeText, sizeof(g_timeText), g_texts.secondFormat, seconds);
    return g_timeText;
}

// The kind, the use class and the use code must all match. A null view, or one without a template,
// is simply not a material, so callers can pass what the bag returned without testing it first.
bool IsMaterial(IItemView* view, int code)
{
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    if (!tmpl)
        return false;
    const int kind = view->GetKind();
    return (kind == gw::ItemKind::Ordinary || kind == gw::ItemKind::Material) &&
           gw::useClass(tmpl) == gw::kUseClassColon && gw::useCode(tmpl) == code;
}

// Guards the indexing of kHoleOpenCost and of the hole slots. Hole numbers coming from Lua pass
// through here before they are used.
bool ValidHole(int hole) { return hole >= 0 && hole <= 2; }

// A key the requests write for a bag cell: the low byte of the index.
gw::ItemLocationKey BagKey(int cell, int count = 1)
{
    // Index and count each take one byte of the key. Bag cell 7 with the default count becomes
    // container code 1, index 7, count 1. An index of -1 would turn into 255, so callers test for
    // a placed item before they build a key.
    return gw::MakeLocationKey(kBagCode, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(count & 0xFF));
}

} // namespace

// The draw state lives outside the module object, so making a new object does not reset it. After
// this call the next draw reads the frame count again and the tick starts afresh.
void EmbroideryForgetLibraryDrawState()
{
    g_draw.frameCountRead = false;
    g_draw.frameCount = 0;
    g_draw.pacer.Reset();
}

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipEmbroider> kEntries[] = {
    {2, 1, &CEquipEmbroider::OnLoadUi},
    {2, 4, &CEquipEmbroider::OnUnloadUi},
    {3100, 9, &CEquipEmbroider::OnServiceOpen},
    {2700, 22, &CEquipEmbroider::OnModuleReply},
    {3300, 12, &CEquipEmbroider::OnInventoryChanged},
    {3300, 17, &CEquipEmbroider::OnItemUsed},
    {3300, 18, &CEquipEmbroider::OnItemUsedOnItem},
    {3300, 19, &CEquipEmbroider::OnItemUseCancelled},
    {0, 0, nullptr},
};
// The row of zeros with a null handler closes the list, so new rows belong above it.
const MessageMap<CEquipEmbroider> CEquipEmbroider::kMessageMap = {nullptr, kEntries};

// The third column holds the grid control for the query and draw rows and 0 for the others. The
// cell handlers of this class test the control id in the record themselves, so they do not depend
// on that column.
static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDrop, &CEquipEmbroider::CellDrop, 0},
    {gw::UiKind::CellUse, &CEquipEmbroider::CellUse, 0},
    {gw::UiKind::CellClick, &gw::IgnoreUiEvent, 0},
    {gw::UiKind::CellQuery, &CEquipEmbroider::CellQuery, kGridControl},
    {gw::UiKind::CellDraw, &CEquipEmbroider::CellDraw, kGridControl},
    {gw::UiKind::CursorQuery, &CEquipEmbroider::CursorQuery, 0},
    {gw::UiKind::DialogAnswer, &CEquipEmbroider::DialogAnswer, 0},
};

// Registered under the clear texts of stored scrambled names.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetPlayerState, &CEquipEmbroider::lua_EmBroid_SetPlayerState},
    {names::kLuaClearCell, &CEquipEmbroider::lua_EmBroid_ClearCell},
    {names::kLuaReleaseEquip, &CEquipEmbroider::lua_EmBroid_ReleaseEquip},
    {names::kLuaGetHoleInfo, &CEquipEmbroider::lua_EmBroid_GetHoleInfo},
    {names::kLuaSetMode, &CEquipEmbroider::lua_EmBroid_SetMode},
    {names::kLuaSplit, &CEquipEmbroider::lua_EmBroid_Split},
    {names::kLuaGetOpenCost, &CEquipEmbroider::lua_EmBroid_GetOpenCost},
    {names::kLuaOpenHole, &CEquipEmbroider::lua_EmBroid_OpenHole},
    {names::kLuaEmbroider, &CEquipEmbroider::lua_EmBroid_Embroider},
    {names::kLuaReleaseMaterial, &CEquipEmbroider::lua_EmBroid_ReleaseMaterial},
    {names::kLuaClear, &CEquipEmbroider::lua_EmBroid_Clear},
    {names::kLuaCut, &CEquipEmbroider::lua_EmBroid_Cut},
    {names::kLuaRubbing, &CEquipEmbroider::lua_EmBroid_Rubbing},
    {names::kLuaHasEquip, &CEquipEmbroider::lua_EmBroid_HasEquip},
    {names::kLuaRoll, &CEquipEmbroider::lua_EmBroid_Roll},
    {names::kLuaForgetRoll, &CEquipEmbroider::lua_EmBroid_ForgetRoll},
    {names::kLuaGetRoll, &CEquipEmbroider::lua_EmBroid_GetRoll},
    {names::kLuaKeepRoll, &CEquipEmbroider::lua_EmBroid_KeepRoll},
    {names::kLuaSetFrames, &CEquipEmbroider::lua_EmBroid_SetFrames},
    {names::kLuaIsMaterialBound, &CEquipEmbroider::lua_EmBroid_IsMaterialBound},
    {names::kLuaIsEquipBound, &CEquipEmbroider::lua_EmBroid_IsEquipBound},
};
// Stops the build when a row is added or dropped without the expected number being changed with
// it.
static_assert(std::size(kLuaFunctions) == 21 && std::size(kCallbacks) == 7);

// A lookup that fails does not stop the load. The pointer stays null, the failure is logged, and
// each later step tests the host objects it needs, so one absent component disables only the
// functions that depend on it.
int CEquipEmbroider::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    IServiceHub* hub = kernel ? kernel->GetServiceHub() : nullptr;
    m_pGameUI = gw::FindComponent<IGameUI>(hub, gw::Clear(kGameUi));
    m_pPacketSender = gw::FindComponent<IPacketSender>(hub, gw::Clear(kPacketSender));
    m_pItemLogic = gw::FindComponent<IItemLogic>(hub, gw::Clear(kItemLogic));
    m_pRemind = gw::FindComponent<IRemindSystem>(hub, gw::Clear(kRemind));
    m_pClock = gw::FindConverted<IClock>(hub, gw::Clear(kClock));
    m_pActorMgr = gw::FindConverted<IActorMgr>(hub, gw::Clear(kActorMgr));
    m_pInfo = gw::FindComponent<IInfoSystem>(hub, gw::Clear(kInfo));
    m_pSafeLock = gw::FindComponent<ISafeLock>(hub, gw::Clear(kSafeLock));
    m_pRenderer = gw::FindComponent<IRenderer>(hub, gw::Clear(kRenderer));
    // The safe lock is optional: only clearing, cutting and rubbing need it.
    const void* logged[] = {m_pGameUI, m_pPacketSender, m_pItemLogic, m_pRemind,  m_pClock,
                            m_pActorMgr, m_pInfo,       m_pRenderer};
    // One log entry covers all eight pointers; it is written once however many of them are null.
    if (std::any_of(std::begin(logged), std::end(logged), [](const void* p) { return !p; }))
        gw::LogLookupFailure(kernel, kSourcePath, Line::Lookups);

    if (m_pGameUI) {
        // The callbacks and Lua functions are registered under the module id, and OnUnloadUi
        // passes the same id when it takes them back.
        const int id = GetModuleId();
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
    }
    if (m_pRenderer) {
        // A second LoadUi without an UnloadUi replaces the image; release the old one first.
        gw::ReplaceImage(m_pFrameImage, m_pRenderer, g_texts.frameImage);
        if (!m_pFrameImage)
            gw::LogLookupFailure(kernel, kSourcePath, Line::FrameImage);
    }
    return 0;
}

// The mode, the placed items and the grid stay as they are.
int CEquipEmbroider::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    gw::ReleaseImage(m_pFrameImage);
    return 0;
}

// ======================================================================================================
// Host objects, items, materials and holes
// ======================================================================================================

IItemView* CEquipEmbroider::BagView(int cell)
{
    // The view stays the bag's: callers read it and do not release it, unlike the views the module
    // creates for its own grid.
    IItemContainer* bag = Bag();
    return bag ? bag->GetView(cell) : nullptr;
}

// A fashion item: a view answering equipment whose template marks it as fashion.
bool CEquipEmbroider::IsFashion(IItemView* view)
{
    // The kind is tested before the template is read, since the category is a field of equipment
    // templates.
    if (!view || view->GetKind() != gw::ItemKind::Equipment)
        return false;
    const unsigned char* tmpl = view->GetTemplate();
    return tmpl && gw::equipCategory(tmpl) == gw::kFashionCategory;
}

// FashionExpiryState: 0 unknown (no record), 1 expired, 2 timed and running, 3 permanent.
int CEquipEmbroider::FashionExpiryState(IItemView* view)
{
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    const unsigned char* tmpl = view ? view->GetTemplate() : nullptr;
    if (!data || !tmpl)
        return Expiry::Unknown;
    // The template decides first whether the item can run out at all, so the remaining seconds of
    // an item without the mark are ignored. With the mark set, 1 second left gives Timed, while 0
    // or less gives Expired.
    if (gw::timedMark(tmpl) == 0)
        return Expiry::Permanent;
    return gw::timedSeconds(gw::equipData(data)) > 0 ? Expiry::Timed : Expiry::Expired;
}

// On false the output is left untouched, so callers use the slots only after a true answer. The
// data is read from the given view at each call; nothing is cached between calls.
bool CEquipEmbroider::HoleSlots(IItemView* view, gw::EmbroideryHoleSlots& slots)
{
    const unsigned char* data = view ? view->GetItemData() : nullptr;
    if (!IsFashion(view) || !data)
        return false;
    slots = gw::embroideryHoleSlots(gw::equipData(data));
    return true;
}

// MaterialStackLists for one use code, reduced to what the dialog uses: each list's total and first stack.
// A stack whose count is not above zero holds no material: it is not listed, so no request names it.
CEquipEmbroider::MaterialStacks CEquipEmbroider::ListMaterial(int useCode)
{
    // Without a bag the result goes back with listed still unset. The senders tell the two cases
    // apart: no bag ends the request silently, while a listed but empty result shows the message
    // that the material is lacking.
    MaterialStacks stacks;
    IItemContainer* bag = Bag();
    if (!bag)
        return stacks;
    stacks.listed = true;
    // Summed in 64 bits and capped at the end, so many large stacks cannot overflow. Two bound
    // stacks of 1500000000 add up to 3000000000, and 2147483647 is stored.
    int64_t bound = 0, unbound = 0;
    const int cells = bag->GetCellCount();
    for (int cell = 0; cell < cells; ++cell) {
        IItemView* view = bag->GetView(cell);
        const unsigned char* data = view ? view->GetItemData() : nullptr;
        if (!data || !IsMaterial(view, useCode))
            continue;
        const int count = gw::itemCount(data);
        if (count <= 0)
            continue;
        // The position comes from the item's own record and is what the request keys will carry.
        // With stacks of 5 bound, 2 unbound and 4 bound in that order, boundFirst is the position
        // of the first stack, boundTotal is 9, unboundFirst is the position of the second and
        // unboundTotal is 2.
        const int position = gw::itemPosition(data);
        if (gw::bound(data)) {
            if (stacks.boundFirst == -1)
                stacks.boundFirst = position;
            bound += count;
        } else {
            if (stacks.unboundFirst == -1)
                stacks.unboundFirst = position;
            unbound += count;
        }
    }
    stacks.boundTotal = static_cast<int32_t>(std::min<int64_t>(bound, INT32_MAX));
    stacks.unboundTotal = static_cast<int32_t>(std::min<int64_t>(unbound, INT32_MAX));
    return stacks;
}

// ======================================================================================================
// The grid and the placed items
// ======================================================================================================

// A cell is emptied before it is refilled; the module's own view goes only once the grid no longer shows it.
void CEquipEmbroider::ClearGridCell(int cell)
{
    if (IItemContainer* grid = Grid())
        grid->ClearCell(cell);
    m_cells.Reset(cell);
}

// Takes over the view: it ends up in m_cells or, when there is no grid, is released here. The
// caller must not release it afterwards. A null view is accepted and changes nothing.
void CEquipEmbroider::PutGridView(int cell, IItemView* view, int count)
{
    IItemContainer* grid = Grid();
    if (!view)
        return;
    if (!grid) {
        view->Release();
        return;
    }
    // The grid gets the new view before m_cells lets go of the old one, so the cell does not point
    // at a released view in between.
    grid->PutItem(cell, view, count);
    m_cells.Reset(cell, view);
}

// A display copy tied to the bag item, so that the cell shows the item as it is.
void CEquipEmbroider::PutDisplayCopy(int cell, int bagCell)
{
    // Does nothing when the bag cell is empty or no copy can be made, and the grid cell then keeps
    // its content. For this reason callers clear the cell first.
    IItemView* source = BagView(bagCell);
    IItemView* copy = source && m_pItemLogic ? m_pItemLogic->CreateItemView(gw::ItemKind::DisplayCopy, source->GetTypeId())
                                             : nullptr;
    if (!copy)
        return;
    if (IItemLink* link = DisplayLink(copy))
        link->SetSource(kBag, bagCell);
    PutGridView(cell, copy, 1);
}

// The result of CreateTemplateView needs no test here, because PutGridView ignores null.
void CEquipEmbroider::PutTemplate(int cell, int typeId, int count)
{
    if (m_pItemLogic)
        PutGridView(cell, m_pItemLogic->CreateTemplateView(typeId), count);
}

// The mark carries the item's count; ReleaseEquipment and ReleaseMaterial take it back by marking
// the same cell with 0. An empty bag cell is not marked.
void CEquipEmbroider::MarkBagCell(int cell)
{
    IItemContainer* bag = Bag();
    IItemView* view = bag ? bag->GetView(cell) : nullptr;
    if (view)
        bag->MarkCell(cell, view->GetProperty(gw::ItemProperty::Count));
}

// Undoes the mark in the bag and forgets the item. The copy in grid cell 0 stays, so whoever wants
// the dialog empty has to clear that cell as well. Calling it with nothing placed only drops a
// waiting open-hole request.
void CEquipEmbroider::ReleaseEquipment()
{
    m_openHolePending = false; // a waiting open-hole request belongs to this item
    if (m_equipCell == -1 || !m_pItemLogic)
        return;
    IItemContainer* bag = Bag();
    // The item may have left the bag since it was placed, for instance after a split. The mark is
    // then skipped, but the index is forgotten all the same.
    if (bag && bag->GetView(m_equipCell))
        bag->MarkCell(m_equipCell, 0);
    m_equipCell = -1;
}

// Works like ReleaseEquipment for the material's bag cell. It does not touch the waiting open-hole
// request, which belongs to the fashion item.
void CEquipEmbroider::ReleaseMaterial()
{
    if (m_materialCell == -1 || !m_pItemLogic)
        return;
    IItemContainer* bag = Bag();
    if (bag && bag->GetView(m_materialCell))
        bag->MarkCell(m_materialCell, 0);
    m_materialCell = -1;
}

// The steps every page shares: the item placed before goes, cell 0 shows the new one, its bag cell is marked.
void CEquipEmbroider::PlaceEquipment(int bagCell)
{
    // The release must come before the marking. If the player places bag cell 12 while it is
    // already placed, its mark is removed and then set again; in the reverse order the cell would
    // end up unmarked though its item is in the dialog.
    ReleaseEquipment();
    ClearGridCell(0);
    PutDisplayCopy(0, bagCell);
    MarkBagCell(bagCell);
    m_equipCell = bagCell;
}

// Cells 1 to 3: the pattern item of each hole embroidered with an attribute of the pattern table.
void CEquipEmbroider::RefreshHolePatterns()
{
    // Reads the item as it now is in the bag, so m_equipCell must be set before the call.
    if (m_equipCell == -1 || !m_pItemLogic || !m_pGameUI)
        return;
    gw::EmbroideryHoleSlots slots;
    if (!HoleSlots(PlacedView(), slots))
        return;
    // Cleared only after the slots could be read: when they cannot, the patterns shown so far
    // stay.
    for (int cell = 1; cell <= 3; ++cell)
        ClearGridCell(cell);
    // Hole k is shown in cell k + 1. If hole 1 has state 2 and attribute 18, item 20721011 goes
    // into cell 2. A hole in another state, or with an attribute outside the table, leaves its
    // cell empty.
    for (int k = 0; k < gw::kMaxEmbroideryHoles; ++k) {
        const int pattern = PatternTypeOf(slots.slot[k].attribute);
        if (slots.slot[k].state == 2 && pattern != 0)
            PutTemplate(k + 1, pattern, 1);
    }
}

// Cells 4 and 5 of page 2: the embroidering and the clearing material with the bag's counts.
void CEquipEmbroider::RefreshMaterialCells()
{
    // Pairs each cell with its use code, its preview item and the member that keeps the count, so
    // one loop serves both materials. DrawMaterialCell later reads those members instead of
    // searching the bag at each draw.
    struct Cell {
        int cell, useCode, preview;
        int32_t* count;
    };
    const Cell cells[] = {{4, Material::Embroidering, kEmbroideringPreview, &m_embroideringCount},
                          {5, Material::Clearing, kClearingPreview, &m_clearingCount}};
    for (const Cell& c : cells) {
        const MaterialStacks stacks = ListMaterial(c.useCode);
        const int32_t total = static_cast<int32_t>(std::min<int64_t>(stacks.Total(), INT32_MAX));
        ClearGridCell(c.cell);
        // The preview is put in with at least 1 even when the bag holds none, so that the cell has
        // a view to draw. The real total, 0 included, is what the member keeps and DrawCount
        // shows.
        PutTemplate(c.cell, c.preview, total != 0 ? total : 1);
        *c.count = total;
    }
}

// Cell 0's copy is tied to its bag item again, so that it shows the item as the server changed it.
void CEquipEmbroider::RetieCell0()
{
    // The item keeps its bag cell through these operations, so setting the same source again is
    // enough and no new copy is made. Without a copy in cell 0, or without a link on it, nothing
    // happens.
    if (m_equipCell == -1 || !m_pItemLogic)
        return;
    IItemContainer* grid = Grid();
    IItemView* copy = grid ? grid->GetView(0) : nullptr;
    IItemLink* link = gw::CopyLink(copy);
    if (link)
        link->SetSource(kBag, m_equipCell);
}

// ======================================================================================================
// Opening pages 0 to 2 and placing a fashion item
// ======================================================================================================

int CEquipEmbroider::OnServiceOpen(EventRecord* record)
{
    if (!record)
        return 0;
    const GwParam service = record->Params[1];
    // Held in a local until the service is recognised, so an event for another dialog leaves
    // m_mode as it was.
    int page;
    if (service == gw::Service::EmbroiderySplit)
        page = Page::Split;
    else if (service == gw::Service::EmbroideryOpenHole)
        page = Page::OpenHole;
    else if (service == gw::Service::Embroider)
        page = Page::Embroider;
    else
        return 0;
    // Set before the event is raised, so that a Lua function called by the script while it handles
    // the event already sees the new page.
    m_mode = page;
    RaiseEvent(gw::ScriptEvent::OnOpenEquipEmBroid, gw::Clear(names::kOpenFormat), m_mode, 1);
    return 1;
}

// Both callers have checked that the page is 0 to 2, so everything that is not splitting is
// opening holes or embroidering.
void CEquipEmbroider::PlaceOnPage(int bagCell)
{
    if (!m_pItemLogic || !m_pGameUI || !m_pRemind)
        return;
    IItemView* view = BagView(bagCell);
    if (!view)
        return;
    if (m_mode == Page::Split)
        PlaceForSplit(bagCell, view);
    else
        PlaceForHoles(bagCell, view, m_mode == Page::Embroider);
}

// All checks come before the first change. A refused item therefore leaves the earlier one placed,
// marked and shown with its preview.
void CEquipEmbroider::PlaceForSplit(int bagCell, IItemView* view)
{
    if (!IsFashion(view)) {
        m_pRemind->ShowMessage(Msg::SplitNotFashion, 0);
        return;
    }
    const int state = FashionExpiryState(view);
    if (state == Expiry::Unknown)
        return;
    if (state == Expiry::Expired) {
        m_pRemind->ShowMessage(Msg::SplitExpired, 0);
        return;
    }
    // Asked on the split page only: opening and embroidering take an item without this check.
    if (m_pItemLogic->CheckItem(view) != 0) {
        m_pRemind->ShowMessage(Msg::SplitRefused, 0);
        return;
    }
    const bool isBound = gw::bound(view->GetItemData()) != 0;
    // The same steps as PlaceEquipment, with cell 6 emptied as well, because the preview of the
    // former item may be of the other bound or unbound type.
    ReleaseEquipment();
    ClearGridCell(0);
    ClearGridCell(6);
    PutDisplayCopy(0, bagCell);
    MarkBagCell(bagCell);
    m_equipCell = bagCell;
    PutTemplate(6, isBound ? kSplitPreviewBound : kSplitPreview, 1);
    const unsigned char* tmpl = view->GetTemplate();
    // The pointer may lead into the shared buffer, so the event must be raised before TimeText is
    // called again. A permanent item passes an empty text, and its state tells the script why.
    const char* timeText = state == Expiry::Timed ? TimeText(gw::timedSeconds(gw::equipData(view->GetItemData()))) : "";
    // The values are the template's split value, the expiry state and the time text. OnSuccess
    // sends -1, -1 and an empty text in the same format when the split is done.
    RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidSplit, gw::Clear(names::kSplitFormat),
               int(gw::embroiderySplitValue(tmpl)), state, timeText);
}

// Serves pages 1 and 2; the flag selects the messages and the event. As in PlaceForSplit, a
// refusal comes before any change. The event goes out last, when the item, the hole patterns and,
// on page 2, the material cells are in place for the script to query.
void CEquipEmbroider::PlaceForHoles(int bagCell, IItemView* view, bool embroider)
{
    if (!IsFashion(view)) {
        m_pRemind->ShowMessage(embroider ? Msg::EmbroiderNotFashion : Msg::OpenNotFashion, 0);
        return;
    }
    const int state = FashionExpiryState(view);
    if (state == Expiry::Unknown)
        return;
    if (state == Expiry::Expired) {
        m_pRemind->ShowMessage(embroider ? Msg::EmbroiderExpired : Msg::OpenExpired, 0);
        return;
    }
    PlaceEquipment(bagCell);
    RefreshHolePatterns();
    if (embroider) {
        RefreshMaterialCells();
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroid, gw::Clear(names::kCountFormat), 1);
    } else {
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidOpen, gw::Clear(names::kCountFormat), 1);
    }
}

// Pages 0 to 2 take the item whatever the checks decide (answer 1), so that no other dialog takes it too.
int GW_CDECL CEquipEmbroider::CellDrop(void* record, IUiControl*)
{
    CEquipEmbroider* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || self->m_mode < Page::Split || self->m_mode > Page::Embroider)
        return 0;
    // Only a drop from the bag onto grid cell 0 is taken; other drops are left unanswered for
    // their own handlers.
    if (rec.Int(gw::UiRec::ControlId) != kBagControl || rec.Int(gw::UiRec::DropTargetControl) != kGridControl ||
        rec.Int(gw::UiRec::DropTargetCell) != 0)
        return 0;
    self->PlaceOnPage(rec.Int(gw::UiRec::Cell));
    return 1;
}

// Using a bag item is a shortcut for dropping it on cell 0, so no target is tested and both ways
// meet in PlaceOnPage.
int GW_CDECL CEquipEmbroider::CellUse(void* record, IUiControl*)
{
    CEquipEmbroider* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || self->m_mode < Page::Split || self->m_mode > Page::Embroider)
        return 0;
    if (rec.Int(gw::UiRec::ControlId) != kBagControl)
        return 0;
    self->PlaceOnPage(rec.Int(gw::UiRec::Cell));
    return 1;
}

// ======================================================================================================
// Arming a material and applying it to a fashion item (pages 3 to 5)
// ======================================================================================================

int CEquipEmbroider::OnItemUsed(EventRecord* record)
{
    // Tests that the used item lies in the bag and has the right use class before it looks at the
    // code. An unknown code returns before the cursor is touched and leaves a material armed
    // earlier as it is.
    if (!record || !m_pGameUI || !record->Params[0])
        return 0;
    const auto* place = reinterpret_cast<const int32_t*>(record->Params[1]);
    if (!place || place[0] != kBag || record->Params[2] != gw::kUseClassColon)
        return 0;
    switch (record->Params[3]) {
    case Material::Clearing: m_armed = Armed::Clearing; break;
    case Material::Cutting: m_armed = Armed::Cutting; break;
    case Material::Rubbing: m_armed = Armed::Rubbing; break;
    default: return 0;
    }
    m_pGameUI->SetCursor(CursorOf(m_armed));
    return 1;
}

int CEquipEmbroider::OnItemUseCancelled(EventRecord*)
{
    m_armed = Armed::None;
    return 0;
}

// Answers while a material is armed, so the material's cursor stays until OnItemUseCancelled or a
// successful ApplyMaterial disarms it.
int GW_CDECL CEquipEmbroider::CursorQuery(void* record, IUiControl*)
{
    CEquipEmbroider* self = m_pSingleton;
    if (!self || self->m_armed == Armed::None)
        return 0;
    return gw::AnswerCursorQuery(record, self->m_pGameUI, CursorOf(self->m_armed));
}

int CEquipEmbroider::OnItemUsedOnItem(EventRecord* record)
{
    if (!record || !m_pRemind || !m_pItemLogic)
        return 0;
    auto* material = reinterpret_cast<IItemView*>(record->Params[0]);
    auto* target = reinterpret_cast<IItemView*>(record->Params[2]);
    const auto* place = reinterpret_cast<const int32_t*>(record->Params[3]);
    // Both records are tested here once; ApplyMaterial and OpenMaterialPage read them without
    // testing again.
    if (!material || !target || !material->GetItemData() || !target->GetItemData() || !place || place[0] != kBag)
        return 0;
    // A material is applied only while the dialog is closed. With a page open the event is left
    // alone, so the item being worked on is not replaced.
    if (m_armed == Armed::None || m_mode != kClosed)
        return 0;
    return ApplyMaterial(material, target);
}

// A refusal leaves the material armed, so the player may use it on another item.
int CEquipEmbroider::ApplyMaterial(IItemView* material, IItemView* target)
{
    // The bag indices are the records' position bytes, read signed; one outside the bag is refused.
    const int t = static_cast<int8_t>(gw::itemPosition(target->GetItemData()));
    // A position byte of 200, for example, reads as -56 and is refused below, before it could be
    // used as a bag index.
    const int m = static_cast<int8_t>(gw::itemPosition(material->GetItemData()));
    IItemContainer* bag = Bag();
    const int cells = bag ? bag->GetCellCount() : 0;
    if (t < 0 || m < 0 || t >= cells || m >= cells)
        return 0;
    int page;
    if (m_armed == Armed::Clearing) {
        // The armed kind comes from the earlier use event, so the material now at hand is checked
        // against it again.
        if (!IsMaterial(material, Material::Clearing))
            return 0;
        if (!IsFashion(target)) {
            m_pRemind->ShowMessage(Msg::ClearNotFashion, 0);
            return 0;
        }
        const int state = FashionExpiryState(target);
        if (state == Expiry::Unknown)
            return 0;
        if (state == Expiry::Expired) {
            m_pRemind->ShowMessage(Msg::ClearOnExpired, 0);
            return 0;
        }
        page = Page::Clear;
    } else if (m_armed == Armed::Cutting) {
        if (!IsMaterial(material, Material::Cutting))
            return 0;
        if (!IsFashion(target)) {
            m_pRemind->ShowMessage(Msg::CutNotFashion, 0);
            return 0;
        }
        page = Page::Cut; // an expired item may still lose its embroidery
    } else {
        if (!IsMaterial(material, Material::Rubbing))
            return 0;
        if (!IsFashion(target)) {
            m_pRemind->ShowMessage(Msg::RubNotFashion, 0);
            return 0;
        }
        const int state = FashionExpiryState(target);
        if (state == Expiry::Unknown)
            return 0;
        if (state == Expiry::Expired) {
            m_pRemind->ShowMessage(Msg::RubOnExpired, 0);
            return 0;
        }
        const int attribute = gw::rubbingAttribute(material->GetItemData());
        // Duplicates are looked for only among attributes the table knows. For any other the loop
        // is skipped, the page still opens, and the script gets -1 for attribute and value.
        if (PatternTypeOf(attribute) != 0) {
            const unsigned char* equip = gw::equipData(target->GetItemData());
            const int holes = gw::embroideryHoleCount(equip);
            for (int k = 0; k < holes; ++k) {
                const gw::EmbroiderHole hole = gw::embroiderHole(equip, k);
                // Only a hole in state 2 counts. With a rubbing material of attribute 21, one such
                // hole holding 21 is enough to refuse, whatever its value is.
                if (hole.state == 2 && hole.attribute == attribute) {
                    m_pRemind->ShowMessage(Msg::RubAlreadyThere, 0);
                    return 0;
                }
            }
        }
        page = Page::Rubbing;
    }
    OpenMaterialPage(page, t, m, material);
    m_pItemLogic->EndItemUse();
    // Reset here directly, so the disarming does not depend on OnItemUseCancelled being called.
    m_armed = Armed::None;
    return 1;
}

// Called once the checks have passed. It switches the page, announces it, then moves both items
// into the dialog, and the page's own update event closes the sequence. The indices are bag cells
// already checked against the bag's size.
void CEquipEmbroider::OpenMaterialPage(int page, int target, int material, IItemView* materialView)
{
    // -1 for both tells the script that the material carries no attribute of the pattern table;
    // pages 3 and 4 do not use them.
    int attribute = -1, value = -1;
    if (page == Page::Rubbing) {
        const unsigned char* data = materialView->GetItemData();
        if (PatternTypeOf(gw::rubbingAttribute(data)) != 0) {
            attribute = gw::rubbingAttribute(data);
            value = gw::rubbingValue(data);
        }
    }
    m_mode = page;
    // Raised before anything is placed: should the script clear cells or release items while it
    // opens the page, the steps below fill them afterwards.
    RaiseEvent(gw::ScriptEvent::OnOpenEquipEmBroid, gw::Clear(names::kOpenFormat), m_mode, 1);
    PlaceEquipment(target);
    // A material placed before is let go as a placed item is: its bag cell does not stay marked.
    ReleaseMaterial();
    MarkBagCell(material);
    m_materialCell = material;
    // Only the rubbing page shows its material in the grid. On pages 3 and 4 the mark in the bag
    // is the sole sign of it.
    if (page == Page::Rubbing) {
        ClearGridCell(4);
        PutDisplayCopy(4, material);
    }
    RefreshHolePatterns();
    if (page == Page::Clear)
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidClear, "");
    else if (page == Page::Cut)
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidCut, "");
    else
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidRubbing, gw::Clear(names::kRubbingFormat), attribute, value);
}

// ======================================================================================================
// The bag changes, cell queries and the animation of cells 4 and 5
// ======================================================================================================

int CEquipEmbroider::OnInventoryChanged(EventRecord*)
{
    // Page 2 is the one that shows counts, and they are drawn only with an item placed. This is
    // also how the counts catch up after an embroidery or a roll, since OnSuccess does not refresh
    // them.
    if (m_mode == Page::Embroider && m_equipCell != -1)
        RefreshMaterialCells();
    return 0;
}

// Nothing is dragged out of the grid.
int GW_CDECL CEquipEmbroider::CellQuery(void* record, IUiControl*)
{
    CEquipEmbroider* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || self->m_mode == kClosed || rec.Int(gw::UiRec::ControlId) != kGridControl)
        return 0;
    rec.AnswerCellQuery(false, true);
    return 1;
}

int GW_CDECL CEquipEmbroider::CellDraw(void* record, IUiControl*)
{
    CEquipEmbroider* self = m_pSingleton;
    return self ? self->DrawMaterialCell(record) : 0;
}

// Draws one cell in layers: the item picture, the count, then the current animation frame. Returns
// 0 for everything it does not draw.
int CEquipEmbroider::DrawMaterialCell(void* record)
{
    gw::UiRecord rec(record);
    if (!rec.Valid() || !m_pItemLogic || !m_pFrameImage)
        return 0;
    const int control = rec.Int(gw::UiRec::DrawControl), cell = rec.Int(gw::UiRec::DrawCell);
    // The page test matters for cell 4, which also holds the rubbing material on page 5; that copy
    // is not drawn here.
    if (control != kGridControl || (cell != 4 && cell != 5) || m_equipCell == -1 || m_mode != Page::Embroider)
        return 0;
    IItemContainer* grid = Grid();
    IItemView* view = grid ? grid->GetView(cell) : nullptr;
    if (!view)
        return 0;
    if (IItemLink* link = gw::ShownLink(view))
        link->Draw(record, 0, 0, 0, 0, 0, 0, 0);
    const int32_t count = cell == 4 ? m_embroideringCount : m_clearingCount;
    // A count of 0 gets a colour of its own, so a lacking material stands out although its preview
    // is shown.
    m_pItemLogic->DrawCount(record, count, count != 0 ? 0xFFFFFFFFu : 0xFFFF0000u, 0);

    if (!g_draw.frameCountRead) {
        g_draw.frameCountRead = true;
        g_draw.frameCount = gw::FrameCount(m_pFrameImage);
    }
    // A counter past the last frame, or below zero, is stopped.
    for (int32_t* frame : {&m_cell4Frame, &m_cell5Frame})
        if (*frame < 0 || *frame >= g_draw.frameCount)
            *frame = -1;
    // The draw position is the middle of the cell, so half the size leads to the corner: DrawX 400
    // with width 40 gives 380. The subtraction runs in 64 bits and is then clamped, so extreme
    // values cannot overflow.
    const int x = gw::ClampToInt(int64_t(rec.Int(gw::UiRec::DrawX)) - rec.Int(gw::UiRec::DrawWidth) / 2);
    const int y = gw::ClampToInt(int64_t(rec.Int(gw::UiRec::DrawY)) - rec.Int(gw::UiRec::DrawHeight) / 2);
    const int32_t frame = cell == 4 ? m_cell4Frame : m_cell5Frame;
    // Drawn before the tick moves the counter, so frame 0 is seen. With 10 frames, the counter
    // goes from 9 to 10 after the last one, and the next draw turns 10 into -1, which ends the
    // animation.
    if (frame != -1)
        m_pFrameImage->DrawFrameEx(x, y, frame, 16, 0xFFFFFFFFu);
    // One tick for the whole library moves both counters, whichever cell is drawn.
    if (g_draw.pacer.Step(kFramePeriodMs)) {
        for (int32_t* counter : {&m_cell4Frame, &m_cell5Frame})
            if (*counter != -1)
                ++*counter;
    }
    return 1;
}

// ======================================================================================================
// Lua functions
// ======================================================================================================

namespace {
// The functions of one (or two) arguments do nothing with any other count; those with a result push nil.
bool Exactly(lua_State* L, int count) { return gw::lua::ArgCount(L) == count; }
} // namespace

// Argument 1 enters the state if the player may; any other value leaves it, without a test.
int CEquipEmbroider::lua_EmBroid_SetPlayerState(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (!self || !Exactly(L, 1))
        return 0;
    IActor* player = self->m_pActorMgr ? self->m_pActorMgr->GetLocalPlayer() : nullptr;
    IActorStates* states = player ? player->GetStates() : nullptr;
    if (!states)
        return 0;
    if (gw::lua::Int(L, 1) == 1) {
        if (states->CanEnterState(kPlayerState))
            states->Enter(kPlayerState, 0, 0, 0, 0);
    } else {
        states->Leave(kPlayerState);
    }
    return 0;
}

// Only the dialog's own cells: another number touches neither the grid nor a view of the module.
int CEquipEmbroider::lua_EmBroid_ClearCell(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (!self || !Exactly(L, 1) || !self->m_pItemLogic)
        return 0;
    const int cell = gw::lua::Int(L, 1);
    if (cell >= 0 && cell < kGridCells)
        self->ClearGridCell(cell);
    return 0;
}

// Releases the bag item only; the script empties cell 0 through lua_EmBroid_ClearCell.
int CEquipEmbroider::lua_EmBroid_ReleaseEquip(lua_State*)
{
    if (CEquipEmbroider* self = m_pSingleton)
        self->ReleaseEquipment();
    return 0;
}

// Gives a table for each valid hole number as long as a readable fashion item is placed, a hole
// without embroidery included; the state in the table tells them apart. Everything else gives nil.
int CEquipEmbroider::lua_EmBroid_GetHoleInfo(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (!self || !Exactly(L, 1))
        return gw::lua::PushNil(L);
    const int n = gw::lua::Int(L, 1);
    ILuaHelper* helper = self->m_pGameUI ? self->m_pGameUI->GetLuaHelper() : nullptr;
    gw::EmbroideryHoleSlots slots;
    if (!ValidHole(n) || self->m_equipCell == -1 || !self->m_pItemLogic || !helper ||
        !self->HoleSlots(self->PlacedView(), slots))
        return gw::lua::PushNil(L);
    namespace K = names;
    const gw::EmbroideryHoleSlot& s = slots.slot[n];
    return gw::lua::PushIntTable(L, helper, {{K::kKeyHoleStat, s.state}, {K::kKeyAttr, s.attribute}, {K::kKeyValue, s.value}});
}

int CEquipEmbroider::lua_EmBroid_SetMode(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (!self || !Exactly(L, 1))
        return 0;
    const int mode = gw::lua::Int(L, 1);
    // A number outside the pages is ignored. This is how the script returns m_mode to kClosed,
    // without which OnItemUsedOnItem would go on refusing materials. It does not release the
    // placed items or clear the grid; the script has separate functions for that.
    if (mode >= kClosed && mode <= Page::Rubbing)
        self->m_mode = mode;
    return 0;
}

int CEquipEmbroider::lua_EmBroid_Split(lua_State*)
{
    if (CEquipEmbroider* self = m_pSingleton)
        self->SendSplit();
    return 0;
}

// Needs no module object, because the costs are fixed: hole 2 answers 6, hole 3 answers nil.
int CEquipEmbroider::lua_EmBroid_GetOpenCost(lua_State* L)
{
    if (!Exactly(L, 1))
        return gw::lua::PushNil(L);
    const int n = gw::lua::Int(L, 1);
    return ValidHole(n) ? gw::lua::PushInt(L, kHoleOpenCost[n]) : gw::lua::PushNil(L);
}

int CEquipEmbroider::lua_EmBroid_OpenHole(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendOpenHole(gw::lua::Int(L, 1));
    return 0;
}

int CEquipEmbroider::lua_EmBroid_Embroider(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendEmbroider(gw::lua::Int(L, 1));
    return 0;
}

int CEquipEmbroider::lua_EmBroid_ReleaseMaterial(lua_State*)
{
    if (CEquipEmbroider* self = m_pSingleton)
        self->ReleaseMaterial();
    return 0;
}

int CEquipEmbroider::lua_EmBroid_Clear(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendClearOrCut(gw::lua::Int(L, 1), true);
    return 0;
}

int CEquipEmbroider::lua_EmBroid_Cut(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendClearOrCut(gw::lua::Int(L, 1), false);
    return 0;
}

int CEquipEmbroider::lua_EmBroid_Rubbing(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendRubbing(gw::lua::Int(L, 1));
    return 0;
}

int CEquipEmbroider::lua_EmBroid_HasEquip(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    return gw::lua::PushInt(L, self && self->m_equipCell != -1 ? 1 : 0);
}

int CEquipEmbroider::lua_EmBroid_Roll(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendRoll(gw::lua::Int(L, 1));
    return 0;
}

// With all three at -1, lua_EmBroid_GetRoll answers nil and SendKeep sends nothing until the next
// roll.
int CEquipEmbroider::lua_EmBroid_ForgetRoll(lua_State*)
{
    if (CEquipEmbroider* self = m_pSingleton)
        self->m_rollHole = self->m_rolledAttribute = self->m_rolledValue = -1;
    return 0;
}

int CEquipEmbroider::lua_EmBroid_GetRoll(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    ILuaHelper* helper = self && self->m_pGameUI ? self->m_pGameUI->GetLuaHelper() : nullptr;
    // SendRoll sets the hole at once, but the attribute and value arrive with the reply. Between
    // the two the script gets nil, not a half-filled result.
    if (!helper || self->m_equipCell == -1 || self->m_rollHole == -1 || self->m_rolledAttribute == -1 ||
        self->m_rolledValue == -1)
        return gw::lua::PushNil(L);
    namespace K = names;
    return gw::lua::PushIntTable(L, helper, {{K::kKeyHoleIndex, self->m_rollHole},
                                             {K::kKeyAttr, self->m_rolledAttribute},
                                             {K::kKeyValue, self->m_rolledValue}});
}

int CEquipEmbroider::lua_EmBroid_KeepRoll(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (self && Exactly(L, 1))
        self->SendKeep(gw::lua::Int(L, 1));
    return 0;
}

int CEquipEmbroider::lua_EmBroid_SetFrames(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    if (!self || !Exactly(L, 2))
        return 0;
    // No range test is needed: DrawMaterialCell turns a value below zero or past the last frame
    // into -1. 0 starts an animation and -1 stops it.
    self->m_cell4Frame = gw::lua::Int(L, 1);
    self->m_cell5Frame = gw::lua::Int(L, 2);
    return 0;
}

int CEquipEmbroider::lua_EmBroid_IsMaterialBound(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    // Looks at the item now in the bag cell. With no material placed, or the cell empty by now,
    // the answer is 0, the same as for an unbound one.
    IItemView* view = self && self->m_materialCell != -1 ? self->BagView(self->m_materialCell) : nullptr;
    return gw::lua::PushInt(L, view && gw::bound(view->GetItemData()) ? 1 : 0);
}

int CEquipEmbroider::lua_EmBroid_IsEquipBound(lua_State* L)
{
    CEquipEmbroider* self = m_pSingleton;
    IItemView* view = self ? self->PlacedView() : nullptr;
    return gw::lua::PushInt(L, view && gw::bound(view->GetItemData()) ? 1 : 0);
}

// ======================================================================================================
// Requests
// ======================================================================================================

// Bytes 0-5 of every operation but the split: the code, the placed item's key and the hole.
gw::RequestBuilder CEquipEmbroider::ItemRequest(uint8_t operation, int hole)
{
    // Byte 0 is the operation, bytes 1-4 the key and byte 5 the hole. What a caller adds starts at
    // byte 6. An item must be placed, since the key is made from m_equipCell without a test.
    gw::RequestBuilder request(operation);
    request.Key(BagKey(m_equipCell)).Byte(static_cast<uint8_t>(hole));
    return request;
}

// The item stays placed after sending; it is released when the success reply arrives, so a failed
// split leaves the dialog as it was.
void CEquipEmbroider::SendSplit()
{
    if (m_mode != Page::Split || !m_pRemind)
        return;
    if (m_equipCell == -1) {
        m_pRemind->ShowMessage(Msg::SplitNothingPlaced, 0);
        return;
    }
    gw::RequestBuilder request(gw::Op::EmbroiderySplit);
    request.Key(BagKey(m_equipCell));
    gw::SendServerRequest(this, gw::Service::EmbroiderySplit, request.Request());
}

// Bytes 6-7 count the keys that follow, so the server never reads a key that is not there.
int CEquipEmbroider::FillOpenHoleKeys(const MaterialStackList& cells, const MaterialStackList& counts)
{
    // The number of keys is the shortest of the two lists and the limit. Three stacks write 3 into
    // bytes 6-7 and their keys at 8, 12 and 16.
    const int keys = std::min({cells.Readable(), counts.Readable(), kMaxShuttleKeys});
    const uint16_t n = static_cast<uint16_t>(keys);
    std::memcpy(m_savedOpenHole.bytes + 6, &n, 2);
    for (int i = 0; i < keys; ++i) {
        const gw::ItemLocationKey key = BagKey(cells.entries[i], counts.entries[i]);
        std::memcpy(m_savedOpenHole.bytes + kShuttleKeyFirst + 4 * i, &key, 4);
    }
    return keys;
}

// A bound item takes the stacks of mode 2 straight away, since there is nothing left to bind. For
// an unbound item mode 1 is tried first, and mode 2 only after it fails, with the player's
// consent. A negative answer from the pick means that the shuttles do not suffice.
void CEquipEmbroider::SendOpenHole(int hole)
{
    if (!m_pRemind || !m_pItemLogic || !ValidHole(hole))
        return;
    IItemView* view = PlacedView();
    if (!view || !Bag())
        return;
    const int needed = kHoleOpenCost[hole];
    // Built in a member and not in a local, because the answer to the box comes in a later call,
    // when DialogAnswer sends these bytes.
    m_savedOpenHole = ItemRequest(gw::Op::EmbroideryOpenHole, hole).Request();
    m_openHolePending = false; // a new request replaces the one a box may be waiting for
    MaterialStackList cells, counts;
    auto pick = [&](int mode) {
        // Both lists start empty for each pick, so the second attempt carries no entries over from
        // the first.
        cells = {};
        counts = {};
        return m_pItemLogic->PickMaterialStacks(gw::kUseClassColon, Material::Shuttle, &cells, &counts, needed, mode, 1);
    };
    if (gw::bound(view->GetItemData())) {
        if (pick(2) < 0) {
            m_pRemind->ShowMessage(Msg::NoShuttles, 0);
            return;
        }
        FillOpenHoleKeys(cells, counts);
        gw::SendServerRequest(this, gw::Service::EmbroideryOpenHole, m_savedOpenHole);
        return;
    }
    if (pick(1) >= 0) {
        FillOpenHoleKeys(cells, counts);
        gw::SendServerRequest(this, gw::Service::EmbroideryOpenHole, m_savedOpenHole);
        return;
    }
    if (pick(2) < 0) {
        m_pRemind->ShowMessage(Msg::NoShuttles, 0);
        return;
    }
    // Only bound shuttles suffice: the player confirms binding the item first (box 33).
    m_openHolePending = FillOpenHoleKeys(cells, counts) > 0;
    if (m_pGameUI)
        m_pGameUI->ShowMessageBox(kBoundShuttleText, kBoundShuttleCaption, 1, 33, kBoundShuttleBox, 0, 0, 0, kBoxName);
}

// {1, 1, 33}: the player accepted the bound shuttles.
int GW_CDECL CEquipEmbroider::DialogAnswer(void* record, IUiControl*)
{
    CEquipEmbroider* self = m_pSingleton;
    gw::UiRecord rec(record);
    if (!self || !rec.Valid() || rec.Int(gw::UiRec::AnswerBoxId) != kBoundShuttleBox)
        return 0;
    // Both values must be 1. Any other answer to this box counts as a refusal and also drops the
    // waiting request.
    const bool accepted = rec.Int(0x0) == 1 && rec.Int(0x4) == 1;
    // Copied before the flag is cleared, so the request goes out at most once: a second answer to
    // the same box finds nothing waiting. The same holds when the item was released while the box
    // was open.
    const bool pending = self->m_openHolePending;
    self->m_openHolePending = false; // box 33 answered: the request waits no more
    if (!accepted || self->m_equipCell == -1)
        return 0;
    if (pending)
        gw::SendServerRequest(self, gw::Service::EmbroideryOpenHole, self->m_savedOpenHole);
    return 1;
}

// The material is searched for in the bag at sending time, so the key names a stack that is there
// now and not one remembered from the last refresh. Bytes 6-9 hold that key.
void CEquipEmbroider::SendEmbroider(int hole)
{
    if (!m_pRemind || !m_pItemLogic || m_equipCell == -1 || !ValidHole(hole))
        return;
    const MaterialStacks stacks = ListMaterial(Material::Embroidering);
    if (!stacks.listed)
        return;
    if (stacks.Empty()) {
        m_pRemind->ShowMessage(Msg::NoEmbroidering, 0);
        return;
    }
    gw::RequestBuilder request = ItemRequest(gw::Op::Embroider, hole);
    request.Key(BagKey(stacks.FirstStack()));
    gw::SendServerRequest(this, gw::Service::Embroider, request.Request());
}

void CEquipEmbroider::SendClearOrCut(int hole, bool clear)
{
    if (!m_pRemind || !m_pItemLogic || !m_pPacketSender || !m_pSafeLock || m_equipCell == -1 || !ValidHole(hole))
        return;
    // Pages 3 and 4 have placed a material, which is used first. Without one, as when clearing
    // from page 2, the first stack in the bag is taken. An empty bag gives the message, an absent
    // one ends silently.
    int material = m_materialCell;
    if (material == -1) {
        const MaterialStacks stacks = ListMaterial(clear ? Material::Clearing : Material::Cutting);
        if (!stacks.listed)
            return;
        if (stacks.Empty()) {
            m_pRemind->ShowMessage(clear ? Msg::NoClearing : Msg::NoCutting, 0);
            return;
        }
        material = stacks.FirstStack();
    }
    gw::RequestBuilder request = ItemRequest(clear ? gw::Op::EmbroideryClear : gw::Op::EmbroideryCut, hole);
    request.Key(BagKey(material));
    // Sent through the safe lock under a check id of its own operation, where the other requests
    // of the dialog go out directly.
    gw::SendThroughSafeLock(m_pSafeLock, m_pPacketSender, clear ? gw::CheckId::EmbroideryClear : gw::CheckId::EmbroideryCut,
                            gw::Message::Module, request.Request().bytes, kBufferPayload, -1);
}

// Uses the placed material alone and does not search the bag for another: the player chose this
// one for the attribute it carries.
void CEquipEmbroider::SendRubbing(int hole)
{
    if (!m_pRemind || !m_pItemLogic || !m_pPacketSender || !m_pSafeLock || m_equipCell == -1 ||
        m_materialCell == -1 || !ValidHole(hole))
        return;
    gw::RequestBuilder request = ItemRequest(gw::Op::EmbroideryRubbing, hole);
    request.Key(BagKey(m_materialCell));
    gw::SendThroughPacketSender(m_pPacketSender, gw::Message::Module, request.Request().bytes, kBufferPayload);
}

// A roll uses both materials, and the embroidering one is checked first, so its message is the one
// shown when both are lacking. Nothing is changed or sent until both were found.
void CEquipEmbroider::SendRoll(int hole)
{
    if (!m_pRemind || !m_pItemLogic || m_equipCell == -1 || !ValidHole(hole))
        return;
    const MaterialStacks embroidering = ListMaterial(Material::Embroidering);
    if (!embroidering.listed)
        return;
    if (embroidering.Empty()) {
        m_pRemind->ShowMessage(Msg::NoEmbroidering, 0);
        return;
    }
    const MaterialStacks clearing = ListMaterial(Material::Clearing);
    if (!clearing.listed)
        return;
    if (clearing.Empty()) {
        m_pRemind->ShowMessage(Msg::NoClearing, 0);
        return;
    }
    // The candidate of an earlier roll is not this hole's: a failed roll leaves nothing to keep.
    m_rollHole = hole;
    m_rolledAttribute = m_rolledValue = -1;
    gw::RequestBuilder request = ItemRequest(gw::Op::EmbroideryRoll, hole);
    // The embroidering key goes into bytes 6-9 and the clearing key into bytes 10-13; the order
    // tells them apart.
    request.Key(BagKey(embroidering.FirstStack())).Key(BagKey(clearing.FirstStack()));
    gw::SendServerRequest(this, gw::Service::Embroider, request.Request());
}

// The hole is the one remembered by SendRoll, so a keep without a roll fails the hole test and
// sends nothing. The roll is forgotten on the success reply, which leaves a failed keep open to
// another try.
void CEquipEmbroider::SendKeep(int choice)
{
    if (m_equipCell == -1 || !ValidHole(m_rollHole))
        return;
    gw::RequestBuilder request = ItemRequest(gw::Op::EmbroideryKeep, m_rollHole);
    // Byte 6 carries the choice: 1 from the script becomes 2, and every other value becomes 1.
    request.Byte(choice == 1 ? 2 : 1);
    gw::SendServerRequest(this, gw::Service::Embroider, request.Request());
}

// ======================================================================================================
// Replies
// ======================================================================================================

// Every reply is left to other modules too (answer 0). They do not depend on the page: one that arrives
// after the dialog closed still shows its message and updates the cells.
int CEquipEmbroider::OnModuleReply(EventRecord* record)
{
    using namespace gw::Op;
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(
        record, {EmbroiderySplit, EmbroideryOpenHole, Embroider, EmbroideryClear, EmbroideryCut, EmbroideryRubbing,
                 EmbroideryRoll, EmbroideryKeep});
    if (!outcome.mine || !m_pRemind || !m_pGameUI || !m_pInfo)
        return 0;
    if (!outcome.success) {
        // A failed rub says nothing: the packet path has no answer of its own to show.
        if (outcome.reply.Operation() != EmbroideryRubbing)
            m_pRemind->ShowMessage(static_cast<int32_t>(outcome.reply.Result()), 0);
        return 0;
    }
    OnSuccess(outcome.reply);
    return 0;
}

// Where the item stays in the dialog and the page goes on, cell 0 is tied again and the patterns
// are read anew before the event, so the script finds the new state when it asks for it.
void CEquipEmbroider::OnSuccess(const gw::ModuleReplyView& reply)
{
    const char* count = gw::Clear(names::kCountFormat);
    switch (reply.Operation()) {
    case gw::Op::EmbroiderySplit:
        m_pRemind->ShowMessage(Msg::Split, 0);
        if (m_pItemLogic) {
            ClearGridCell(0);
            ClearGridCell(6);
        }
        // Comes after the cells are cleared and also drops the mark, if the bag cell still holds
        // an item. The event then tells the script with -1 values that nothing is placed.
        ReleaseEquipment();
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidSplit, gw::Clear(names::kSplitFormat), -1, -1, "");
        break;
    case gw::Op::EmbroideryOpenHole:
        m_pRemind->ShowMessage(Msg::Opened, 0);
        RetieCell0();
        RefreshHolePatterns();
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroidOpen, count, 1);
        break;
    case gw::Op::Embroider:
        m_pRemind->ShowMessage(Msg::Embroidered, 0);
        RetieCell0();
        RefreshHolePatterns();
        // Embroidering used one material, so cell 4 plays from its first frame and a running
        // animation in cell 5 stops. A roll uses both and starts both.
        m_cell4Frame = 0;
        m_cell5Frame = -1;
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroid, count, 1);
        break;
    case gw::Op::EmbroideryClear:
    case gw::Op::EmbroideryCut: {
        const bool clear = reply.Operation() == gw::Op::EmbroideryClear;
        m_pRemind->ShowMessage(clear ? Msg::Cleared : Msg::Cut, 0);
        // Forgets the material just used. A further clear or cut then searches the bag for a stack
        // instead of naming a cell that may be empty by now.
        ReleaseMaterial();
        RetieCell0();
        RefreshHolePatterns();
        RaiseEvent(clear ? gw::ScriptEvent::OnUpdateEquipEmBroidClear : gw::ScriptEvent::OnUpdateEquipEmBroidCut, "");
        break;
    }
    case gw::Op::EmbroideryRubbing:
        m_pRemind->ShowMessage(Msg::Rubbed, 0);
        // The last value is 0 here and 1 where a page is opened. This branch leaves m_mode, the
        // placed items and the grid as they are.
        RaiseEvent(gw::ScriptEvent::OnOpenEquipEmBroid, gw::Clear(names::kOpenFormat), 5, 0);
        break;
    case gw::Op::EmbroideryRoll: {
        RetieCell0();
        RefreshHolePatterns();
        uint16_t value = 0;
        // Two bytes copied from an odd offset, which a direct 16-bit read might not be allowed to
        // do. Bytes 0x2C and 0x01 give 300 on a little-endian machine.
        std::memcpy(&value, reply.bytes + 5, 2);
        // Read as signed, so a byte of 0xFF becomes -1, which lua_EmBroid_GetRoll reports as no
        // candidate.
        m_rolledAttribute = static_cast<int8_t>(reply.bytes[3]);
        m_rolledValue = value;
        m_cell4Frame = m_cell5Frame = 0;
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroid, count, 1);
        break;
    }
    case gw::Op::EmbroideryKeep:
        m_pRemind->ShowMessage(Msg::Kept, 0);
        RetieCell0();
        RefreshHolePatterns();
        // The choice is made, so the roll is forgotten and a second keep sends nothing.
        m_rollHole = m_rolledAttribute = m_rolledValue = -1;
        RaiseEvent(gw::ScriptEvent::OnUpdateEquipEmBroid, count, 1);
        break;
    default: break;
    }
}

extern "C" GW_EXPORT IEquipEmbroider* GW_CDECL CreateEquipEmbroider(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipEmbroider>(kernel, manager, name);
}
