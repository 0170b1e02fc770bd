// CEquipSuitSystem: the module object of the saved outfits (see EquipSuitSystem.cpp for what it does).
#pragma once

#include <cstdint>
#include <map>

#include "ItemRecords.h"
#include "Modules.h"
#include "OutfitHost.h"
#include "OwnedView.h"
#include "Requests.h"

// The fields follow the framework members in the host's order; the grid's own views come last.
class CEquipSuitSystem final : public TModule<CEquipSuitSystem, IEquipSuitSystem> {
public:
    // Being a static const member, the map is one table shared by every instance; the object a
    // message acts on comes in at dispatch. The handlers from OnLoadUi to OnItemChanged keep one
    // shape, int(EventRecord*).
    static const MessageMap<CEquipSuitSystem> kMessageMap;
    CEquipSuitSystem();

    // The calling convention is part of the signature, so an override has to repeat the one its
    // interface declares.
    int GW_THISCALL HasItem(uint64_t uid) override;
    int GW_THISCALL FindItem(uint64_t uid, int* container, int* reserved, int* cell, bool withWorn) override;
    int GW_THISCALL GetQuickSlotSuit(int cell) override;
    void GW_THISCALL SetQuickSlotSuit(int cell, int outfit) override;
    int GW_THISCALL IsEditMode() override { return m_editMode; }
    int GW_THISCALL IsConfirmPending() override { return m_confirmPending; }
    int GW_THISCALL UseQuickSlot(int cell) override;
    int GW_THISCALL ConfirmPending() override;
    void GW_THISCALL SetPreviewAppearance(int8_t value) override;
    int GW_THISCALL UpdateSelectionEffect(int value) override;

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnOutfitReply(EventRecord* record);
    int OnPreviewActorGone(EventRecord* record);
    int OnNothing(EventRecord* record);
    int OnConfirmReply(EventRecord* record);
    int OnInventoryChanged(EventRecord* record);
    int OnItemChanged(EventRecord* record);

    // These callbacks are static, so no object arrives with the call: they get only the record and
    // the control, and must reach the module instance some other way.
    static int GW_CDECL CellDrop(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL CellClick(void* record, IUiControl* control);
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL PreviewDraw(void* record, IUiControl* control);

    // Each has the lua_CFunction shape: arguments are read from the Lua stack, and the returned
    // int tells Lua how many results were pushed, not whether the call succeeded.
    static int lua_Suit_SetEditMode(lua_State* L);
    static int lua_Suit_Select(lua_State* L);
    static int lua_Suit_SaveAndEquip(lua_State* L);
    static int lua_Suit_Save(lua_State* L);
    static int lua_Suit_CopyWorn(lua_State* L);
    static int lua_Suit_ClearPreview(lua_State* L);
    static int lua_Suit_Rename(lua_State* L);
    static int lua_Suit_Rotate(lua_State* L);
    static int lua_Suit_SelectAndEquip(lua_State* L);

private:
    // One saved outfit: its entries by uid (the container's order is the order of message 34 and of the
    // equip messages), its place 0..4, its name and the quick-bar cell bound to it.
    struct SuitRecord {
        int32_t loaded = 0;
        // std::map keeps its keys ascending whatever the insertion order: uids added as 9, 3, 7
        // are walked as 3, 7, 9. An unordered container would change the order of the messages. A
        // uid can occur only once in an outfit.
        std::map<uint64_t, gw::SuitItem> items;
        int32_t index = 0;
        // The size counts the terminating zero, so a name holds at most kOutfitNameSize - 1 bytes.
        char name[gw::kOutfitNameSize] = {};
        // -1 means that no cell is bound; 0 could not serve, as it can be a cell number.
        int32_t quickBarCell = -1;
    };

    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    IItemSystem* ItemSystem() { return m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr; }
    IItemContainer* Container(int id)
    {
        // The container is looked up anew on each call. A missing item logic or item system gives
        // null, so callers have to test the result before using it.
        IItemSystem* system = ItemSystem();
        return system ? system->GetContainer(id, 0) : nullptr;
    }
    bool FindUid(int containerId, uint64_t uid, int* cell);
    IItemView* LiveView(uint64_t uid);

    // The grid and the views the module made for it.
    void PutIntoGrid(IItemContainer* grid, int cell, IItemView* view);
    void ClearGrid(IItemContainer* grid);
    void ClearGridCell(IItemContainer* grid, int cell);
    void RemoveFromGrid(int cell);

    void ShowOutfit(int s);
    void LoadOutfit(int s);
    void RefreshCell(IItemContainer* grid, int cell);
    void RefreshGrid();
    void CaptureOutfit(int s);
    void CopyWornItems();
    void PlaceBagItem(int sourceContainer, int sourceCell, int targetContainer, int targetCell);
    void ClearPreview();

    void EnsurePreviewActor();
    void DressModel();
    int DrawPreview(void* record, IUiControl* control);
    int DrawOutfitCell(void* record);
    int WriteTooltip(void* record);

    void SendOutfitMessage(const unsigned char* buffer);
    void SaveOutfit();
    void SendSave();
    void EquipOutfit(int s);
    void Rename();
    void SelectOutfit(int s);

    // These are raw pointers and the class declares no destructor, so destroying the module
    // releases none of them; any release has to be done explicitly beforehand.
    IOutfitChannel* m_pChannel = nullptr;
    IGameUI* m_pGameUI = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IRenderer* m_pRenderer = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    IEffectMgr* m_pEffectMgr = nullptr;
    ISelectionAnchor* m_pAnchor = nullptr;
    IEquipConfirm* m_pConfirm = nullptr;
    IOutfitSendContext* m_pSendContext = nullptr;
    IEntityMgr* m_pEntityMgr = nullptr;
    IImage* m_pListImage = nullptr;
    IScreenEffect* m_pSelectionEffect = nullptr;
    int32_t m_rotation = 90;
    IActor* m_pPreviewActor = nullptr;
    IActorModel* m_pPreviewModel = nullptr;
    int32_t m_previewActorId = 0;
    int32_t m_editMode = 0;
    int32_t m_confirmPending = 0;
    // The four values describe one move, in the order PlaceBagItem takes them. Their initial zeros
    // look the same as container 0, cell 0, so m_confirmPending has to tell whether a move is
    // waiting.
    int32_t m_pendingSourceContainer = 0;
    int32_t m_pendingSourceCell = 0;
    int32_t m_pendingTargetContainer = 0;
    int32_t m_pendingTargetCell = 0;
    // As large as SuitRecord::name, so a full name with its terminator fits when copied between
    // the two.
    char m_pendingName[gw::kOutfitNameSize] = {};
    // Every record starts with index 0, so the initializers alone don't number the outfits; each
    // index has to be set separately.
    SuitRecord m_outfits[gw::kOutfitCount];
    int32_t m_currentOutfit = 0;
    gw::ModuleRequest m_request{};
    // Members are destroyed in reverse order, so as the last one declared this goes first, while
    // the outfits and the interface pointers above still exist.
    gw::OwnedViews<gw::kEquippedPositions> m_gridViews; // the views made for grid cells 0..18
};
