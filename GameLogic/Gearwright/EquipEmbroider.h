// CEquipEmbroider: the module object of the embroidery dialog (see EquipEmbroider.cpp for what it does).
#pragma once

#include "Animation.h"
#include "Modules.h"
#include "OwnedView.h"
#include "MaterialStacks.h"
#include "RequestSupport.h"
#include "Ui.h"

// The state kept for the whole library rather than per module: the frame image's frame count (read once,
// at the first draw) and the 20 ms tick of the cell animation. A test or a demo that runs many sessions in
// one process forgets them between sessions, as a fresh load of the library would.
void EmbroideryForgetLibraryDrawState();

class CEquipEmbroider final : public TModule<CEquipEmbroider, IEquipEmbroider> {
public:
    static const MessageMap<CEquipEmbroider> kMessageMap;
    static constexpr int kGridCells = 7;
    static constexpr int kClosed = -1;
    static constexpr int kNoMaterialArmed = 3;

    uint8_t GW_THISCALL IsOpen() override { return m_mode != kClosed ? 1 : 0; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnInventoryChanged(EventRecord* record);
    int OnItemUsed(EventRecord* record);
    int OnItemUsedOnItem(EventRecord* record);
    int OnItemUseCancelled(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellDrop(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CursorQuery(void* record, IUiControl* control);
    static int GW_CDECL DialogAnswer(void* record, IUiControl* control);

    // ---- Lua functions, in registration order ----
    static int lua_EmBroid_SetPlayerState(lua_State* L);
    static int lua_EmBroid_ClearCell(lua_State* L);
    static int lua_EmBroid_ReleaseEquip(lua_State* L);
    static int lua_EmBroid_GetHoleInfo(lua_State* L);
    static int lua_EmBroid_SetMode(lua_State* L);
    static int lua_EmBroid_Split(lua_State* L);
    static int lua_EmBroid_GetOpenCost(lua_State* L);
    static int lua_EmBroid_OpenHole(lua_State* L);
    static int lua_EmBroid_Embroider(lua_State* L);
    static int lua_EmBroid_ReleaseMaterial(lua_State* L);
    static int lua_EmBroid_Clear(lua_State* L);
    static int lua_EmBroid_Cut(lua_State* L);
    static int lua_EmBroid_Rubbing(lua_State* L);
    static int lua_EmBroid_HasEquip(lua_State* L);
    static int lua_EmBroid_Roll(lua_State* L);
    static int lua_EmBroid_ForgetRoll(lua_State* L);
    static int lua_EmBroid_GetRoll(lua_State* L);
    static int lua_EmBroid_KeepRoll(lua_State* L);
    static int lua_EmBroid_SetFrames(lua_State* L);
    static int lua_EmBroid_IsMaterialBound(lua_State* L);
    static int lua_EmBroid_IsEquipBound(lua_State* L);

    // The bag's stacks of one material (MaterialStackLists): bound stacks are used first.
    struct MaterialStacks {
        bool listed = false; // false: no item service or no bag
        int32_t boundTotal = 0;
        int32_t unboundTotal = 0;
        int boundFirst = -1; // bag position of the first stack of each list, -1 for an empty list
        int unboundFirst = -1;
        bool Empty() const { return boundTotal == 0 && unboundTotal == 0; }
        int64_t Total() const { return int64_t(boundTotal) + unboundTotal; }
        int FirstStack() const { return boundFirst != -1 ? boundFirst : unboundFirst; }
    };

private:
    // ---- host objects ----
    IItemContainer* Container(int id) { return m_pItemLogic ? m_pItemLogic->GetContainer(id) : nullptr; }
    IItemContainer* Bag() { return Container(gw::ContainerId::Bag); }
    IItemContainer* Grid() { return Container(gw::ContainerId::DialogGrid); }
    IItemView* BagView(int cell);
    IItemView* PlacedView() { return m_equipCell == -1 ? nullptr : BagView(m_equipCell); }
    // Script events are raised only while the user interface exists.
    template <class... Args>
    void RaiseEvent(int id, const char* format, Args... args)
    {
        if (m_pGameUI)
            m_pGameUI->RaiseScriptEvent(id, format, args...);
    }

    // ---- items, materials and holes ----
    bool IsFashion(IItemView* view);
    int FashionExpiryState(IItemView* view);
    bool HoleSlots(IItemView* view, gw::EmbroideryHoleSlots& slots);
    MaterialStacks ListMaterial(int useCode);

    // ---- the grid ----
    void ClearGridCell(int cell);
    void PutGridView(int cell, IItemView* view, int count);
    void PutDisplayCopy(int cell, int bagCell);
    void PutTemplate(int cell, int typeId, int count);
    void MarkBagCell(int cell);
    void ReleaseEquipment();
    void ReleaseMaterial();
    void PlaceEquipment(int bagCell);
    void RefreshHolePatterns();
    void RefreshMaterialCells();
    void RetieCell0();

    // ---- pages ----
    void PlaceOnPage(int bagCell);
    void PlaceForSplit(int bagCell, IItemView* view);
    void PlaceForHoles(int bagCell, IItemView* view, bool embroider);
    int ApplyMaterial(IItemView* material, IItemView* target);
    void OpenMaterialPage(int page, int target, int material, IItemView* materialView);
    int DrawMaterialCell(void* record);

    // ---- requests and replies ----
    gw::RequestBuilder ItemRequest(uint8_t operation, int hole);
    void SendSplit();
    void SendOpenHole(int hole);
    int FillOpenHoleKeys(const MaterialStackList& cells, const MaterialStackList& counts);
    void SendEmbroider(int hole);
    void SendClearOrCut(int hole, bool clear);
    void SendRubbing(int hole);
    void SendRoll(int hole);
    void SendKeep(int choice);
    void OnSuccess(const gw::ModuleReplyView& reply);

    // ---- the dialog's fields, in the host's order ----
    int32_t m_mode = kClosed;   // EmbroiderMode: -1 closed, else the page 0..5
    int32_t m_equipCell = -1;    // bag index of the placed fashion item
    int32_t m_materialCell = -1; // bag index of the material placed by pages 3 to 5
    int32_t m_embroideringCount = 0;
    int32_t m_clearingCount = 0;
    int32_t m_rolledAttribute = -1; // RolledCandidate
    int32_t m_rolledValue = -1;
    int32_t m_rollHole = -1;
    int32_t m_armed = kNoMaterialArmed; // ArmedMaterial: 0 clearing, 1 cutting, 2 rubbing, 3 none
    IImage* m_pFrameImage = nullptr;    // owned
    int32_t m_cell4Frame = -1;
    int32_t m_cell5Frame = -1;
    gw::ModuleRequest m_savedOpenHole{}; // SavedOpenHoleRequest

    // Box 33 sends the saved request only while it waits for that answer.
    bool m_openHolePending = false;
    // The views the module made for the grid (the grid never releases them).
    gw::OwnedViews<kGridCells> m_cells;

    // Host objects found at each LoadUi, borrowed.
    IGameUI* m_pGameUI = nullptr;
    IPacketSender* m_pPacketSender = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IClock* m_pClock = nullptr; // looked up, not used
    IActorMgr* m_pActorMgr = nullptr;
    IInfoSystem* m_pInfo = nullptr;
    ISafeLock* m_pSafeLock = nullptr;
    IRenderer* m_pRenderer = nullptr;
};
