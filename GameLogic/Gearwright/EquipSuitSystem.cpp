// CEquipSuitSystem: the player's five saved outfits. The player composes an outfit in the preview grid
// (container 67, one cell per equipment position), sees it worn by a copy of the character in the preview
// control, and saves, renames or puts it on; the server stores the outfits and lists them back. Outfits
// can be bound to quick-bar cells, and a bag item that needs the player's confirmation waits for it.
//
// What the host sees comes first: the message map, the Lua functions in registration order, the
// user-interface callbacks and the components looked up. The behaviour follows in the order a player meets
// it: the outfit list and the preview grid, placing items, the preview actor and its drawing, saving,
// equipping and renaming over the outfit channel, the server's list, the confirmation, the quick bar.
#include "EquipSuitSystem.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "ModuleSupport.h"
#include "Platform.h"
#include "RequestSupport.h"
#include "Ui.h"

namespace {
constexpr char kSourcePath[] = "GameLogic\\Gearwright\\EquipSuitSystem";
namespace names = gw::txt::EquipSuit;

namespace Control {
constexpr int Bag = 1;
constexpr int QuickBar = 2;
constexpr int Preview = 39;
constexpr int Grid = 67;
constexpr int OutfitList = 69;
constexpr int TakeOut = 1001; // dropping a grid item here takes it out of the grid
} // namespace Control

constexpr int kGrid = gw::ContainerId::OutfitPreview;
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kEquipped = gw::ContainerId::Equipped;
constexpr int kPositions = gw::kEquippedPositions; // grid cells 0..18, one per equipment position
constexpr int kQuickBarCells = 32;
constexpr int kOutfits = gw::kOutfitCount;

// Lines of the failed-lookup log.
namespace Line {
constexpr int ResourceMgr = 133;
constexpr int Anchor = 136;
constexpr int EffectMgr = 139;
constexpr int Confirm = 142;
constexpr int EntityMgr = 145;
constexpr int ActorWithoutModel = 1503;
} // namespace Line

// The preview actor: a copy of the local player the actor manager makes on request.
constexpr int kPreviewActorKind = 2;
constexpr int kPreviewActorModel = 1001;
constexpr int kBackdropLift = 27;

// The outfit label under a list or quick-bar cell.
constexpr int kLabelWidth = 24, kLabelHeight = 12, kLabelFontSize = 12, kLabelAlignment = 4;
constexpr int kLabelRise = 17, kLabelCharWidth = 6, kLabelMaxChars = 4;
constexpr size_t kLabelMaxName = 17;   // a longer name draws no label
constexpr size_t kTooltipMaxName = 16; // a longer name gets the numbers-only tooltip
constexpr size_t kRenameMaxBytes = 16;
constexpr unsigned int kOpaqueWhite = 0xFFFFFFFFu;

// Screen arithmetic on host numbers is done wide and kept inside int.
int Narrow(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsOutfit(int s) { return s >= 0 && s < kOutfits; }
} // namespace

// ======================================================================================================
// What the host sees
// ======================================================================================================

static const MessageMapEntry<CEquipSuitSystem> kEntries[] = {
    {2, 1, &CEquipSuitSystem::OnLoadUi},
    {2, 4, &CEquipSuitSystem::OnUnloadUi},
    {2700, 8, &CEquipSuitSystem::OnOutfitReply},
    {2700, 3, &CEquipSuitSystem::OnPreviewActorGone},
    {3500, 103, &CEquipSuitSystem::OnPreviewActorGone},
    {4700, 2, &CEquipSuitSystem::OnNothing},
    {2700, 22, &CEquipSuitSystem::OnConfirmReply},
    {3300, 12, &CEquipSuitSystem::OnInventoryChanged},
    {3300, 3, &CEquipSuitSystem::OnItemChanged},
    {0, 0, nullptr},
};
const MessageMap<CEquipSuitSystem> CEquipSuitSystem::kMessageMap = {nullptr, kEntries};

// Registered under the clear texts of stored scrambled names; none pushes a result.
static const gw::LuaRow kLuaFunctions[] = {
    {names::kLuaSetEditMode, &CEquipSuitSystem::lua_Suit_SetEditMode},
    {names::kLuaSelect, &CEquipSuitSystem::lua_Suit_Select},
    {names::kLuaSaveAndEquip, &CEquipSuitSystem::lua_Suit_SaveAndEquip},
    {names::kLuaSave, &CEquipSuitSystem::lua_Suit_Save},
    {names::kLuaCopyWorn, &CEquipSuitSystem::lua_Suit_CopyWorn},
    {names::kLuaClearPreview, &CEquipSuitSystem::lua_Suit_ClearPreview},
    {names::kLuaRename, &CEquipSuitSystem::lua_Suit_Rename},
    {names::kLuaRotate, &CEquipSuitSystem::lua_Suit_Rotate},
    {names::kLuaSelectAndEquip, &CEquipSuitSystem::lua_Suit_SelectAndEquip},
};

// Registered after the Lua functions.
static const gw::CallbackRow kCallbacks[] = {
    {gw::UiKind::CellDrop, &CEquipSuitSystem::CellDrop, 0},
    {gw::UiKind::CellDraw, &CEquipSuitSystem::CellDraw, Control::QuickBar},
    {gw::UiKind::CellDraw, &CEquipSuitSystem::CellDraw, Control::OutfitList},
    {gw::UiKind::CellQuery, &CEquipSuitSystem::CellQuery, 0},
    {gw::UiKind::CellUse, &CEquipSuitSystem::CellUse, 0},
    {gw::UiKind::CellClick, &CEquipSuitSystem::CellClick, 0},
    {gw::UiKind::CellTooltip, &CEquipSuitSystem::CellTooltip, 0},
    {gw::UiKind::ControlDraw, &CEquipSuitSystem::PreviewDraw, Control::Preview},
};
static_assert(std::size(kLuaFunctions) == 9 && std::size(kCallbacks) == 8);

CEquipSuitSystem::CEquipSuitSystem()
{
    for (int i = 0; i < kOutfits; ++i)
        m_outfits[i].index = i;
}

int CEquipSuitSystem::OnLoadUi(EventRecord*)
{
    using namespace gw::txt::Host;
    IKernel* kernel = Kernel();
    // Each lookup asks the kernel for the hub anew; only the five the module can do without are logged.
    m_pGameUI = gw::FindComponent<IGameUI>(Hub(), gw::Clear(kGameUi));
    m_pChannel = gw::FindComponent<IOutfitChannel>(Hub(), gw::Clear(kOutfitChannel));
    m_pRenderer = gw::FindComponent<IRenderer>(Hub(), gw::Clear(kRenderer));
    m_pActorMgr = gw::FindConverted<IActorMgr>(Hub(), gw::Clear(kActorMgr));
    m_pItemLogic = gw::FindComponent<IItemLogic>(Hub(), gw::Clear(kItemLogic));
    m_pResourceMgr = gw::FindComponent<IResourceMgr>(Hub(), gw::Clear(kResourceMgr));
    gw::CheckFound(kernel, m_pResourceMgr, kSourcePath, Line::ResourceMgr);
    m_pAnchor = gw::FindConverted<ISelectionAnchor>(Hub(), gw::Clear(names::kSelectionAnchor));
    gw::CheckFound(kernel, m_pAnchor, kSourcePath, Line::Anchor);
    m_pEffectMgr = gw::FindConverted<IEffectMgr>(Hub(), gw::Clear(kEffectMgr));
    gw::CheckFound(kernel, m_pEffectMgr, kSourcePath, Line::EffectMgr);
    m_pConfirm = gw::FindComponent<IEquipConfirm>(Hub(), gw::Clear(names::kEquipConfirm));
    gw::CheckFound(kernel, m_pConfirm, kSourcePath, Line::Confirm);
    m_pEntityMgr = gw::FindConverted<IEntityMgr>(Hub(), gw::Clear(kEntityMgr));
    gw::CheckFound(kernel, m_pEntityMgr, kSourcePath, Line::EntityMgr);
    m_pSendContext = gw::FindConverted<IOutfitSendContext>(Hub(), gw::Clear(names::kSendContext));

    // The screen effect has no release: one is made for the module's life, not one per loading.
    if (m_pEffectMgr && !m_pSelectionEffect) {
        int position[2] = {0, 0};
        m_pSelectionEffect = m_pEffectMgr->CreateEffectAt(gw::Clear(names::kSelectionEffect), position, 100, 0,
                                                          kOpaqueWhite);
    }
    if (m_pGameUI) {
        const int id = GetModuleId();
        gw::RegisterLuaFunctions(m_pGameUI, kLuaFunctions, id);
        gw::RegisterCallbacks(m_pGameUI, kCallbacks, id);
    }
    if (m_pRenderer) {
        // A second LoadUi without an UnloadUi replaces the image; release the old one first.
        gw::ReplaceImage(m_pListImage, m_pRenderer, gw::Clear(names::kListImage));
    }
    m_pPreviewActor = nullptr;
    m_pPreviewModel = nullptr;
    m_previewActorId = 0;
    m_editMode = 0;
    m_confirmPending = 0;
    return 0;
}

int CEquipSuitSystem::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    gw::ReleaseImage(m_pListImage);
    return 0;
}

int CEquipSuitSystem::OnNothing(EventRecord*) { return 0; }

// ======================================================================================================
// Finding the player's items by uid
// ======================================================================================================

bool CEquipSuitSystem::FindUid(int containerId, uint64_t uid, int* cell)
{
    IItemSystem* system = ItemSystem();
    IItemContainer* container = system ? system->GetContainer(containerId, 0) : nullptr;
    if (!container)
        return false;
    const int cells = container->GetCellCount();
    for (int i = 0; i < cells; ++i) {
        IItemView* view = system->GetView(containerId, 0, i);
        if (view && view->GetUid() == uid) {
            *cell = i;
            return true;
        }
    }
    return false;
}

int GW_THISCALL CEquipSuitSystem::HasItem(uint64_t uid)
{
    int cell = 0;
    return (FindUid(kEquipped, uid, &cell) || FindUid(kBag, uid, &cell)) ? 1 : 0;
}

int GW_THISCALL CEquipSuitSystem::FindItem(uint64_t uid, int* container, int* reserved, int* cell, bool withWorn)
{
    int found = 0;
    int where = 0;
    if (withWorn && FindUid(kEquipped, uid, &found))
        where = kEquipped;
    else if (FindUid(kBag, uid, &found))
        where = kBag;
    else
        return 0;
    if (container)
        *container = where;
    if (reserved)
        *reserved = 0;
    if (cell)
        *cell = found;
    return 1;
}

// The view of that uid on the body or in the bag, or null.
IItemView* CEquipSuitSystem::LiveView(uint64_t uid)
{
    int container = 0, reserved = 0, cell = 0;
    if (!FindItem(uid, &container, &reserved, &cell, true))
        return nullptr;
    IItemContainer* live = Container(container);
    return live ? live->GetView(cell) : nullptr;
}

// ======================================================================================================
// The preview grid: showing an outfit, refreshing it from the live items, capturing it
// ======================================================================================================

// The grid shows the module's views but never releases them: each is let go once it leaves its cell.
// Callers pass a cell of 0..18 only, so every view put in is kept.
void CEquipSuitSystem::PutIntoGrid(IItemContainer* grid, int cell, IItemView* view)
{
    grid->PutItem(cell, view, 1);
    m_gridViews.Reset(cell, view);
}

void CEquipSuitSystem::ClearGrid(IItemContainer* grid)
{
    grid->ClearAll();
    m_gridViews.ResetAll();
}

void CEquipSuitSystem::ClearGridCell(IItemContainer* grid, int cell)
{
    grid->ClearCell(cell);
    m_gridViews.Reset(cell);
}

void CEquipSuitSystem::RemoveFromGrid(int cell)
{
    IItemContainer* grid = Container(kGrid);
    if (!grid)
        return;
    grid->RemoveView(cell);
    m_gridViews.Reset(cell);
}

void CEquipSuitSystem::ShowOutfit(int s)
{
    LoadOutfit(s);
    RefreshGrid();
    DressModel();
}

void CEquipSuitSystem::LoadOutfit(int s)
{
    IItemContainer* grid = Container(kGrid);
    if (!IsOutfit(s) || !grid)
        return;
    ClearGrid(grid);
    for (const auto& [uid, entry] : m_outfits[s].items) {
        const int position = entry.position;
        const int type = entry.typeId;
        if (position >= kPositions || m_pItemLogic->GetTypeKind(type) != gw::ItemKind::Equipment)
            continue;
        IItemView* view = m_pItemLogic->CreateItemView(gw::ItemKind::Equipment, type);
        if (!view)
            continue;
        view->SetUid(static_cast<uint32_t>(uid), static_cast<uint32_t>(uid >> 32));
        IItemView* live = LiveView(uid);
        if (live) {
            if (const unsigned char* data = live->GetItemData())
                view->SetItemData(data, gw::kItemDataSize);
        } else {
            // The item left the bag and the body: the cell still shows what the outfit lists.
            unsigned char placeholder[gw::kItemDataSize] = {};
            gw::WriteField<uint8_t>(placeholder, gw::Item::Position, static_cast<uint8_t>(position));
            gw::WriteField<int32_t>(placeholder, gw::Item::TypeId, type);
            gw::WriteField<int8_t>(placeholder, gw::Item::Count, 1);
            gw::WriteField<uint8_t>(placeholder, gw::Item::Bound, 1);
            view->SetItemData(placeholder, gw::kItemDataSize);
        }
        PutIntoGrid(grid, position, view);
    }
}

// Every live view of the grid view's uid, worn and in the bag, gives it its record.
void CEquipSuitSystem::RefreshCell(IItemContainer* grid, int cell)
{
    IItemView* view = grid->GetView(cell);
    IItemSystem* system = ItemSystem();
    if (!view || !system)
        return;
    const uint64_t uid = view->GetUid();
    for (int containerId : {kEquipped, kBag}) {
        IItemContainer* container = system->GetContainer(containerId, 0);
        const int cells = container ? container->GetCellCount() : 0;
        for (int i = 0; i < cells; ++i) {
            IItemView* live = container->GetView(i);
            if (!live || live->GetUid() != uid)
                continue;
            if (const unsigned char* data = live->GetItemData())
                view->SetItemData(data, gw::kItemDataSize);
            if (void* item = view->GetItem())
                m_pItemLogic->RefreshItem(item, 0);
        }
    }
}

void CEquipSuitSystem::RefreshGrid()
{
    IItemContainer* grid = Container(kGrid);
    const int cells = grid ? grid->GetCellCount() : 0;
    for (int i = 0; i < cells; ++i)
        RefreshCell(grid, i);
}

// Only the equipment positions are captured: a cell past 18 names no position an outfit can hold.
void CEquipSuitSystem::CaptureOutfit(int s)
{
    IItemContainer* grid = Container(kGrid);
    if (!IsOutfit(s) || !grid)
        return;
    SuitRecord& outfit = m_outfits[s];
    outfit.items.clear();
    const int cells = std::min(grid->GetCellCount(), kPositions);
    for (int i = 0; i < cells; ++i) {
        IItemView* view = grid->GetView(i);
        if (!view || !view->GetItem())
            continue;
        const uint64_t uid = view->GetUid();
        outfit.items[uid] = gw::SuitItem{static_cast<uint8_t>(i), view->GetTypeId(), uid};
    }
}

void CEquipSuitSystem::CopyWornItems()
{
    IItemContainer* worn = Container(kEquipped);
    IItemContainer* grid = Container(kGrid);
    if (!worn || !grid)
        return;
    ClearGrid(grid);
    const int cells = std::min(worn->GetCellCount(), kPositions);
    for (int i = 0; i < cells; ++i) {
        IItemView* wornView = worn->GetView(i);
        if (!wornView)
            continue;
        IItemView* view = m_pItemLogic->CreateItemView(gw::ItemKind::Equipment, wornView->GetTypeId());
        if (!view)
            continue;
        const uint64_t uid = wornView->GetUid();
        view->SetUid(static_cast<uint32_t>(uid), static_cast<uint32_t>(uid >> 32));
        if (const unsigned char* data = wornView->GetItemData())
            view->SetItemData(data, gw::kItemDataSize);
        PutIntoGrid(grid, i, view);
    }
    DressModel();
}

void CEquipSuitSystem::ClearPreview()
{
    if (IItemContainer* grid = Container(kGrid))
        ClearGrid(grid);
    DressModel();
}

// A bag equipment goes into the grid cell of its own position, after the player confirmed it when the host
// asks for that (the server's answer to ConfirmPending runs this again with the stored values).
void CEquipSuitSystem::PlaceBagItem(int sourceContainer, int sourceCell, int targetContainer, int targetCell)
{
    IItemSystem* system = ItemSystem();
    if (sourceContainer != kBag || !system)
        return;
    IItemView* bagView = system->GetView(kBag, 0, sourceCell);
    if (!bagView || bagView->GetKind() != gw::ItemKind::Equipment)
        return;
    IItem* item = HeldItem(bagView);
    if (!item || !item->CheckEquip(1, 1))
        return;
    m_pendingSourceContainer = sourceContainer;
    m_pendingSourceCell = sourceCell;
    m_pendingTargetContainer = targetContainer;
    m_pendingTargetCell = targetCell;
    m_confirmPending = 0;
    if (m_pConfirm)
        m_confirmPending = m_pConfirm->NeedsConfirmation(0, kBag, sourceCell);
    if (m_confirmPending)
        return;
    if (item->GetEquipPos() != targetCell || targetCell < 0 || targetCell >= kPositions)
        return;
    IItemContainer* grid = Container(kGrid);
    IItemView* view = grid ? m_pItemLogic->CreateItemView(gw::ItemKind::Equipment, bagView->GetTypeId()) : nullptr;
    if (!view)
        return;
    const uint64_t uid = bagView->GetUid();
    view->SetUid(static_cast<uint32_t>(uid), static_cast<uint32_t>(uid >> 32));
    if (const unsigned char* data = bagView->GetItemData())
        view->SetItemData(data, gw::kItemDataSize);
    ClearGridCell(grid, targetCell);
    PutIntoGrid(grid, targetCell, view);
    DressModel();
}

int CEquipSuitSystem::OnInventoryChanged(EventRecord*)
{
    RefreshGrid();
    return 0;
}

// p0: the changed item (IItem).
int CEquipSuitSystem::OnItemChanged(EventRecord* record)
{
    IItem* item = record ? reinterpret_cast<IItem*>(record->Params[0]) : nullptr;
    IItemView* itemView = item ? item->GetView() : nullptr;
    const unsigned char* data = itemView ? itemView->GetItemData() : nullptr;
    IItemContainer* grid = Container(kGrid);
    if (!data || !grid)
        return 0;
    const uint64_t uid = gw::itemUid(data);
    const int cells = grid->GetCellCount();
    for (int i = 0; i < cells; ++i) {
        IItemView* view = grid->GetView(i);
        if (view && view->GetUid() == uid) {
            RefreshCell(grid, i);
            DressModel();
            return 0;
        }
    }
    return 0;
}

// ======================================================================================================
// The preview actor: a copy of the player, dressed with the grid's items and drawn in control 39
// ======================================================================================================

void CEquipSuitSystem::EnsurePreviewActor()
{
    if (!m_pActorMgr)
        return;
    if (IActor* actor = m_pActorMgr->FindActor(m_previewActorId)) {
        if (!actor->GetModel())
            gw::LogLookupFailure(Kernel(), kSourcePath, Line::ActorWithoutModel);
        return;
    }
    // The actor is gone: whatever model was kept belonged to it.
    m_pPreviewActor = nullptr;
    m_pPreviewModel = nullptr;
    IActor* player = m_pActorMgr->GetLocalPlayer();
    if (!player)
        return;
    const int id = m_pActorMgr->NewActorId();
    if (id <= 0)
        return;
    const int appearanceA = player->GetAppearanceA();
    const int appearanceB = player->GetAppearanceB();
    IActor* actor = m_pActorMgr->CreateActor(id, kPreviewActorKind, kPreviewActorModel, appearanceA, appearanceB, 0);
    if (!actor)
        return;
    actor->SetAppearanceA(appearanceA);
    actor->SetAppearanceB(appearanceB);
    m_pPreviewActor = actor;
    m_previewActorId = id;
    m_pPreviewModel = actor->GetModel();
}

void CEquipSuitSystem::DressModel()
{
    // The model is taken afresh each time: a model whose actor is gone is never dressed.
    IActor* actor = m_pActorMgr ? m_pActorMgr->FindActor(m_previewActorId) : nullptr;
    m_pPreviewModel = actor ? actor->GetModel() : nullptr;
    IItemContainer* grid = Container(kGrid);
    if (!grid)
        return;
    if (!m_pPreviewModel)
        EnsurePreviewActor();
    IActorModel* model = m_pPreviewModel;
    IActor* player = model ? m_pActorMgr->GetLocalPlayer() : nullptr;
    if (!player)
        return;
    const int appearanceA = player->GetAppearanceA();
    const int appearanceB = player->GetAppearanceB();
    model->SetBaseAppearance(appearanceA, appearanceB);
    for (int position = 0; position < kPositions; ++position)
        model->ResetPart(position, appearanceB);
    const int cells = grid->GetCellCount();
    for (int i = 0; i < cells; ++i) {
        IItemView* view = grid->GetView(i);
        const unsigned char* data = view ? view->GetItemData() : nullptr;
        IItem* item = MadeViewItem(view);
        if (!data || !item || !item->IsShownOnModel() || gw::grade(gw::equipData(data)) == 0)
            continue;
        if (const unsigned char* itemTemplate = view->GetTemplate())
            model->PutOnItem(itemTemplate, appearanceB, appearanceA, item->GetRefineLevel());
    }
}

int CEquipSuitSystem::OnPreviewActorGone(EventRecord*)
{
    m_pPreviewActor = nullptr;
    m_pPreviewModel = nullptr;
    m_previewActorId = 0;
    return 0;
}

void GW_THISCALL CEquipSuitSystem::SetPreviewAppearance(int8_t value)
{
    // The actor is looked up again rather than trusted: the host may have dropped it.
    IActor* actor = (m_pPreviewActor && m_pActorMgr) ? m_pActorMgr->FindActor(m_previewActorId) : nullptr;
    if (actor)
        actor->SetAppearanceA(value);
    DressModel();
}

int CEquipSuitSystem::DrawPreview(void* record, IUiControl* control)
{
    IActor* actor = m_pActorMgr ? m_pActorMgr->FindActor(m_previewActorId) : nullptr;
    IActorModel* model = actor ? actor->GetModel() : nullptr;
    if (!model || !record)
        return 0;
    int rect[4] = {0, 0, 0, 0};
    if (control) {
        control->QueryFloatA();
        control->QueryFloatB();
        int out[4] = {0, 0, 0, 0};
        if (const int* r = control->GetRect(out))
            std::copy(r, r + 4, rect);
        UiCommand command;
        MakeUiCommand(command, 0.0);
        control->GetProperty(&command);
        command.cmd = 302;
        control->GetProperty(&command);
    }
    if (gw::UiRecord(record).Int(gw::UiRec::ControlId) != Control::Preview)
        return 0;
    // The preview is drawn only while the game world is shown.
    if (!gw::InWorldState(Hub()))
        return 1;
    const int x = Narrow(int64_t{rect[0]} + rect[2] / 2);
    const int y = Narrow(int64_t{rect[1]} + rect[3]);
    // The model is the host's and shown elsewhere too: its place and turn are put back after the draw.
    const int32_t* position = model->GetPosition();
    const bool hadPosition = position != nullptr;
    const int32_t saved[2] = {hadPosition ? position[0] : 0, hadPosition ? position[1] : 0};
    const float savedRotation = model->GetRotation();
    model->SetSceneFlag(0);
    model->SetPosition(x, y);
    model->SetRotation(static_cast<float>(m_rotation));
    if (IBackdrop* backdrop = m_pEntityMgr ? m_pEntityMgr->GetBackdrop() : nullptr)
        backdrop->Draw(Narrow(int64_t{x} - kBackdropLift), Narrow(int64_t{y} - kBackdropLift), 0);
    model->Render(0, -1, 1, 0, static_cast<float>(m_rotation));
    if (hadPosition)
        model->SetPosition(saved[0], saved[1]);
    model->SetRotation(savedRotation);
    model->SetSceneFlag(1);
    return 0;
}

// ======================================================================================================
// The outfit list (control 69) and the quick bar (control 2): drawing and tooltips
// ======================================================================================================

int CEquipSuitSystem::DrawOutfitCell(void* record)
{
    gw::UiRecord r(record);
    if (!r.Valid())
        return 0;
    const int control = r.Int(gw::UiRec::DrawControl);
    const int cell = r.Int(gw::UiRec::DrawCell);
    int s = -1;
    if (control == Control::QuickBar)
        s = GetQuickSlotSuit(cell);
    else if (control == Control::OutfitList && IsOutfit(cell))
        s = cell;
    if (!IsOutfit(s))
        return 0;
    const int64_t x = r.Int(gw::UiRec::DrawX), y = r.Int(gw::UiRec::DrawY);
    const int64_t w = r.Int(gw::UiRec::DrawWidth), h = r.Int(gw::UiRec::DrawHeight);
    if (m_pListImage) {
        const int64_t iw = m_pListImage->GetWidth(), ih = m_pListImage->GetHeight();
        m_pListImage->DrawTinted(Narrow(x + (w - iw) / 2 - 2), Narrow(y + (h - ih) / 2), kOpaqueWhite, 0);
    }
    const char* name = m_outfits[s].name;
    const size_t length = strnlen(name, sizeof(m_outfits[s].name));
    if (m_pRenderer && length <= kLabelMaxName) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(length), kLabelMaxChars);
        const int64_t labelX = x + (w - kLabelCharWidth * n) / 2 - 2;
        const int labelY = Narrow(y + h - kLabelRise);
        if (n > 0) {
            m_pRenderer->DrawText(Narrow(labelX), labelY, kLabelWidth, kLabelHeight, name, kLabelFontSize, 0,
                                  kOpaqueWhite, kLabelAlignment);
        } else {
            char number[12];
            gw::FormatText(number, sizeof(number), "%d", s + 1);
            m_pRenderer->DrawText(Narrow(labelX - 3), labelY, kLabelWidth, kLabelHeight, number, kLabelFontSize, 0,
                                  kOpaqueWhite, kLabelAlignment);
        }
    }
    if (control == Control::OutfitList && m_pSelectionEffect && s == m_currentOutfit && m_pAnchor) {
        if (const int32_t* anchor = m_pAnchor->GetAnchorRect()) {
            m_pSelectionEffect->SetPosition(Narrow(x + anchor[0] - 1), Narrow(y + anchor[1]));
            m_pSelectionEffect->Draw();
        }
    }
    return 0;
}

int CEquipSuitSystem::WriteTooltip(void* record)
{
    gw::UiRecord r(record);
    if (!r.Valid())
        return 1;
    const int control = r.Int(gw::UiRec::ControlId);
    const int cell = r.Int(gw::UiRec::Cell);
    char* text = reinterpret_cast<char*>(r.Raw() + gw::UiRec::TooltipText);
    int s = -1;
    if (control == Control::QuickBar)
        s = GetQuickSlotSuit(cell);
    else if (control == Control::OutfitList && IsOutfit(cell))
        s = cell;
    if (IsOutfit(s)) {
        const char* name = m_outfits[s].name;
        const size_t length = strnlen(name, sizeof(m_outfits[s].name));
        if (length > 0 && length <= kTooltipMaxName)
            gw::FormatText(text, gw::UiRec::TooltipArea, gw::Clear(names::kNamedTip), s + 1, name, s + 1);
        else
            gw::FormatText(text, gw::UiRec::TooltipArea, gw::Clear(names::kNumberTip), s + 1, s + 1);
        return 1;
    }
    if (control != Control::Grid || !m_pItemLogic)
        return 0;
    IItemView* view = m_pItemLogic->GetViewAt(kGrid, cell);
    if (!view || !view->GetItem())
        return 0;
    // The grid's views are the module's own equipment previews: their link is found through the bridge, and
    // an item without one has no text to give.
    IItemLink* link = gw::ShownLink(view);
    if (!link)
        return 1;
    // The tooltip shows the item as it is now, when the player still has it.
    if (IItemView* live = LiveView(view->GetUid()))
        if (const unsigned char* data = live->GetItemData())
            view->SetItemData(data, gw::kItemDataSize);
    if (const char* tip = link->GetTooltip(record, 0, 0))
        gw::FormatText(text, gw::UiRec::TooltipArea, gw::Clear(names::kItemTip), tip);
    return 1;
}

// ======================================================================================================
// Saving, equipping and renaming: the outfit channel
// ======================================================================================================

void CEquipSuitSystem::SendOutfitMessage(const unsigned char* buffer)
{
    if (!m_pChannel)
        return;
    int a = 0, b = 0;
    if (m_pSendContext)
        m_pSendContext->GetSendValues(&a, &b, 0);
    m_pChannel->Send(0, gw::kOutfitMessage, buffer, gw::kOutfitSendConstant, a, b);
}

// Message 34 for the current outfit as its record stands. The count is one byte: at most 255 entries go
// out, and n is the number written.
void CEquipSuitSystem::SendSave()
{
    SuitRecord& outfit = m_outfits[m_currentOutfit];
    unsigned char buffer[gw::kOutfitMessageSize] = {};
    buffer[0] = gw::OutfitOp::Save;
    buffer[1] = static_cast<uint8_t>(outfit.index);
    std::memcpy(buffer + 2, outfit.name, strnlen(outfit.name, gw::kOutfitNameSize - 1));
    int n = 0;
    for (const auto& [uid, entry] : outfit.items) {
        if (n == gw::kSaveEntryLimit)
            break;
        std::memcpy(buffer + 35 + n * static_cast<int>(sizeof(gw::SuitItem)), &entry, sizeof(gw::SuitItem));
        ++n;
    }
    buffer[34] = static_cast<uint8_t>(n);
    SendOutfitMessage(buffer);
    outfit.loaded = 1;
}

void CEquipSuitSystem::SaveOutfit()
{
    CaptureOutfit(m_currentOutfit);
    SendSave();
}

// One message 35 per entry that is in the bag and ready to be put on.
void CEquipSuitSystem::EquipOutfit(int s)
{
    IItemSystem* system = ItemSystem();
    if (!IsOutfit(s) || !system)
        return;
    const SuitRecord& outfit = m_outfits[s];
    for (const auto& [uid, entry] : outfit.items) {
        int container = 0, reserved = 0, cell = 0;
        if (!FindItem(uid, &container, &reserved, &cell, false) || cell > UINT8_MAX)
            continue;
        IItemContainer* bag = system->GetContainer(container, 0);
        IItemView* view = bag ? bag->GetView(cell) : nullptr;
        IItem* item = HeldItem(view);
        IItemView* itemView = item ? item->GetView() : nullptr;
        if (!itemView || !item->CheckEquip(1, 0) || !item->IsEquipReady() ||
            itemView->GetProperty(gw::ItemProperty::LockedCount) > 0)
            continue;
        unsigned char buffer[gw::kOutfitMessageSize] = {};
        buffer[0] = gw::OutfitOp::Equip;
        buffer[1] = static_cast<uint8_t>(container);
        buffer[2] = static_cast<uint8_t>(cell);
        buffer[3] = 0;
        buffer[4] = entry.position;
        buffer[5] = static_cast<uint8_t>(outfit.index);
        SendOutfitMessage(buffer);
    }
}

// An outfit the server does not hold yet is saved first, as it stands; the name changes on reply 36.
void CEquipSuitSystem::Rename()
{
    if (!m_outfits[m_currentOutfit].loaded)
        SendSave();
    unsigned char buffer[gw::kOutfitMessageSize] = {};
    buffer[0] = gw::OutfitOp::Rename;
    buffer[1] = static_cast<uint8_t>(m_outfits[m_currentOutfit].index);
    std::memcpy(buffer + 2, m_pendingName, strnlen(m_pendingName, sizeof(m_pendingName) - 1));
    SendOutfitMessage(buffer);
}

void CEquipSuitSystem::SelectOutfit(int s)
{
    m_currentOutfit = s;
    ShowOutfit(s);
}

// ======================================================================================================
// The server's answers: the outfit list, the rename, the confirmation
// ======================================================================================================

int CEquipSuitSystem::OnOutfitReply(EventRecord* record)
{
    const auto* payload = record ? reinterpret_cast<const unsigned char*>(record->Params[1]) : nullptr;
    if (!payload || gw::ReadField<int16_t>(payload, gw::OutfitReply::Result) != 0 ||
        payload[gw::OutfitReply::Message] != gw::kOutfitMessage)
        return 0;
    const int32_t operation = gw::ReadField<int32_t>(payload, gw::OutfitReply::Operation);
    if (operation == gw::OutfitOp::Rename) {
        // The outfit current now takes the name, whichever was current when the rename went out.
        SuitRecord& outfit = m_outfits[m_currentOutfit];
        gw::FormatText(outfit.name, sizeof(outfit.name), "%s", m_pendingName);
        return 0;
    }
    if (operation != gw::OutfitOp::List)
        return 0;
    const int count = gw::ReadField<int8_t>(payload, gw::OutfitReply::BlockCount);
    for (int k = 0; k < count; ++k) {
        gw::SuitBlock block;
        std::memcpy(&block, payload + gw::OutfitReply::Blocks + k * static_cast<int>(sizeof(block)), sizeof(block));
        const int index = block.index;
        if (!IsOutfit(index))
            continue;
        SuitRecord& outfit = m_outfits[index];
        outfit.loaded = 1;
        // A name that fills its 32 bytes is cut at 31: the record's name always ends in NUL.
        std::memset(outfit.name, 0, sizeof(outfit.name));
        std::memcpy(outfit.name, block.name, sizeof(outfit.name) - 1);
        // The list is merged into what the module holds, entry by entry.
        const int n = gw::clampCount(block.count, gw::kSuitItemsPerBlock);
        for (int j = 0; j < n; ++j) {
            const gw::SuitItem entry = block.items[j];
            const uint64_t uid = entry.uid;
            outfit.items[uid] = entry;
        }
    }
    DressModel();
    return 0;
}

// The confirmation request for the waiting bag item, with the stored values as they are.
int GW_THISCALL CEquipSuitSystem::ConfirmPending()
{
    gw::RequestBuilder builder(gw::Op::OutfitConfirmItem);
    builder.Key(gw::MakeLocationKey(static_cast<uint8_t>(m_pendingSourceContainer),
                                    static_cast<uint8_t>(m_pendingSourceCell), 1));
    m_request = builder.Request();
    return gw::SendServerRequest(this, gw::Service::OutfitConfirm, m_request);
}

// The server's yes places the waiting item again. A refusal shows nothing: the player simply sees the item
// stay in the bag.
int CEquipSuitSystem::OnConfirmReply(EventRecord* record)
{
    const gw::ReplyOutcome outcome = gw::ClassifyModuleReply(record, {gw::Op::OutfitConfirmItem});
    if (outcome.success)
        PlaceBagItem(m_pendingSourceContainer, m_pendingSourceCell, m_pendingTargetContainer, m_pendingTargetCell);
    return 0;
}

// ======================================================================================================
// The quick bar and the selection effect
// ======================================================================================================

int GW_THISCALL CEquipSuitSystem::GetQuickSlotSuit(int cell)
{
    if (static_cast<unsigned int>(cell) >= static_cast<unsigned int>(kQuickBarCells))
        return -1;
    for (const SuitRecord& outfit : m_outfits)
        if (outfit.quickBarCell == cell)
            return outfit.index;
    return -1;
}

void GW_THISCALL CEquipSuitSystem::SetQuickSlotSuit(int cell, int outfit)
{
    if (static_cast<unsigned int>(cell) >= static_cast<unsigned int>(kQuickBarCells))
        return;
    if (outfit < 0) {
        for (SuitRecord& record : m_outfits)
            if (record.quickBarCell == cell)
                record.quickBarCell = -1;
    } else if (IsOutfit(outfit)) {
        m_outfits[outfit].quickBarCell = cell;
    }
}

int GW_THISCALL CEquipSuitSystem::UseQuickSlot(int cell)
{
    const int s = GetQuickSlotSuit(cell);
    if (IsOutfit(s)) {
        SelectOutfit(s);
        EquipOutfit(s);
    }
    return 1;
}

int GW_THISCALL CEquipSuitSystem::UpdateSelectionEffect(int value)
{
    if (m_pSelectionEffect)
        m_pSelectionEffect->Update(value);
    return 1;
}

// ======================================================================================================
// User-interface callbacks
// ======================================================================================================

int GW_CDECL CEquipSuitSystem::CellDrop(void* record, IUiControl*)
{
    CEquipSuitSystem* self = m_pSingleton;
    gw::UiRecord r(record);
    if (!self || !r.Valid())
        return 0;
    const int from = r.Int(gw::UiRec::ControlId), fromCell = r.Int(gw::UiRec::Cell);
    const int to = r.Int(gw::UiRec::DropTargetControl), toCell = r.Int(gw::UiRec::DropTargetCell);
    if (from == Control::Grid && to == Control::Grid)
        return 1;
    if (from == Control::Bag && to == Control::Grid) {
        self->PlaceBagItem(kBag, fromCell, kGrid, toCell);
        return 1;
    }
    if (from == Control::Grid && (to == Control::Bag || to == Control::TakeOut)) {
        self->RemoveFromGrid(fromCell);
        self->DressModel();
        return 1;
    }
    if (from == Control::OutfitList && to != Control::QuickBar)
        return 1;
    // Something new goes onto a quick-bar cell: the outfit bound there lets it go (the host binds the new one).
    if (to == Control::QuickBar && from != Control::QuickBar) {
        const int s = self->GetQuickSlotSuit(toCell);
        if (IsOutfit(s))
            self->m_outfits[s].quickBarCell = -1;
    }
    return 0;
}

int GW_CDECL CEquipSuitSystem::CellDraw(void* record, IUiControl*)
{
    CEquipSuitSystem* self = m_pSingleton;
    return self ? self->DrawOutfitCell(record) : 0;
}

int GW_CDECL CEquipSuitSystem::CellQuery(void* record, IUiControl*)
{
    gw::UiRecord r(record);
    if (!m_pSingleton || !r.Valid() || r.Int(gw::UiRec::ControlId) != Control::OutfitList)
        return 0;
    r.AnswerCellQuery(true, true);
    return 1;
}

int GW_CDECL CEquipSuitSystem::CellUse(void* record, IUiControl*)
{
    CEquipSuitSystem* self = m_pSingleton;
    gw::UiRecord r(record);
    if (!self || !r.Valid())
        return 0;
    const int control = r.Int(gw::UiRec::ControlId), cell = r.Int(gw::UiRec::Cell);
    switch (control) {
    case Control::QuickBar:
        self->UseQuickSlot(cell);
        return 0;
    case Control::Grid:
        self->RemoveFromGrid(cell);
        self->DressModel();
        return 1;
    case Control::OutfitList:
        if (IsOutfit(cell)) {
            self->SelectOutfit(cell);
            self->SaveOutfit();
            self->EquipOutfit(cell);
        }
        return 1;
    case Control::Bag: {
        IItemSystem* system = self->ItemSystem();
        IItemView* view = (self->m_editMode && system) ? system->GetView(kBag, 0, cell) : nullptr;
        if (!view || view->GetKind() != gw::ItemKind::Equipment)
            return 0;
        if (IItem* item = HeldItem(view))
            self->PlaceBagItem(kBag, cell, kGrid, item->GetEquipPos());
        return 1;
    }
    default:
        return 0;
    }
}

int GW_CDECL CEquipSuitSystem::CellClick(void* record, IUiControl*)
{
    CEquipSuitSystem* self = m_pSingleton;
    gw::UiRecord r(record);
    if (!self || !r.Valid() || r.Int(gw::UiRec::ControlId) != Control::OutfitList)
        return 0;
    const int cell = r.Int(gw::UiRec::Cell);
    if (IsOutfit(cell)) {
        self->SelectOutfit(cell);
        if (self->m_pGameUI)
            self->m_pGameUI->UpdatePointer();
    }
    return 1;
}

int GW_CDECL CEquipSuitSystem::CellTooltip(void* record, IUiControl*)
{
    CEquipSuitSystem* self = m_pSingleton;
    return self ? self->WriteTooltip(record) : 0;
}

int GW_CDECL CEquipSuitSystem::PreviewDraw(void* record, IUiControl* control)
{
    CEquipSuitSystem* self = m_pSingleton;
    return self ? self->DrawPreview(record, control) : 0;
}

// ======================================================================================================
// Lua functions
// ======================================================================================================

int CEquipSuitSystem::lua_Suit_SetEditMode(lua_State* L)
{
    if (CEquipSuitSystem* self = m_pSingleton)
        self->m_editMode = gw::lua::Int(L, 1) == 1 ? 1 : 0;
    return 0;
}

int CEquipSuitSystem::lua_Suit_Select(lua_State* L)
{
    CEquipSuitSystem* self = m_pSingleton;
    const int s = gw::lua::Int(L, 1);
    if (self && IsOutfit(s))
        self->SelectOutfit(s);
    return 0;
}

int CEquipSuitSystem::lua_Suit_SaveAndEquip(lua_State*)
{
    if (CEquipSuitSystem* self = m_pSingleton) {
        self->SaveOutfit();
        self->EquipOutfit(self->m_currentOutfit);
    }
    return 0;
}

int CEquipSuitSystem::lua_Suit_Save(lua_State*)
{
    if (CEquipSuitSystem* self = m_pSingleton)
        self->SaveOutfit();
    return 0;
}

int CEquipSuitSystem::lua_Suit_CopyWorn(lua_State*)
{
    if (CEquipSuitSystem* self = m_pSingleton)
        self->CopyWornItems();
    return 0;
}

int CEquipSuitSystem::lua_Suit_ClearPreview(lua_State*)
{
    if (CEquipSuitSystem* self = m_pSingleton)
        self->ClearPreview();
    return 0;
}

// A text of more than 16 bytes keeps the previous pending name; message 36 goes out either way.
int CEquipSuitSystem::lua_Suit_Rename(lua_State* L)
{
    CEquipSuitSystem* self = m_pSingleton;
    if (!self)
        return 0;
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    if (text && length <= kRenameMaxBytes) {
        std::memset(self->m_pendingName, 0, sizeof(self->m_pendingName));
        gw::FormatText(self->m_pendingName, sizeof(self->m_pendingName) - 1, gw::Clear(names::kNameFormat), text);
    }
    self->Rename();
    return 0;
}

// Mode 0 sets the angle; any other mode turns by the degrees, the remainder keeping the dividend's sign.
int CEquipSuitSystem::lua_Suit_Rotate(lua_State* L)
{
    CEquipSuitSystem* self = m_pSingleton;
    if (!self)
        return 0;
    const int mode = gw::lua::Int(L, 1);
    const int degrees = gw::lua::Int(L, 2);
    if (mode == 0)
        self->m_rotation = degrees;
    else
        self->m_rotation = static_cast<int32_t>((int64_t{self->m_rotation} + degrees + 360) % 360);
    return 0;
}

int CEquipSuitSystem::lua_Suit_SelectAndEquip(lua_State* L)
{
    CEquipSuitSystem* self = m_pSingleton;
    const int s = gw::lua::Int(L, 1);
    if (self && IsOutfit(s)) {
        self->SelectOutfit(s);
        self->EquipOutfit(s);
    }
    return 0;
}

extern "C" GW_EXPORT IEquipSuitSystem* GW_CDECL CreateEquipSuit(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipSuitSystem>(kernel, manager, name);
}
