// CStoneSplit: the module object of gem removal (see StoneSplit.cpp for what it does).
#pragma once

#include "Modules.h"
#include "OwnedView.h"
#include "PickMode.h"
#include "Ui.h"

// Everything the module keeps lives in the object: the host makes one per library.
class CStoneSplit final : public TModule<CStoneSplit, IStoneSplit> {
public:
    static const MessageMap<CStoneSplit> kMessageMap;

    // A container and a cell of it; -1, -1 for none.
    struct Place {
        int container = -1;
        int index = -1;
    };
    static constexpr int kGemCells = 3; // holes 0..2 of an equipment, cells 0..2 of the dialog grid

    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnPositionUpdate(EventRecord* record);
    int OnItemUsed(EventRecord* record);
    int OnItemUsedOnItem(EventRecord* record);
    int OnItemUseCancelled(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CursorQuery(void* record, IUiControl* control);
    static int GW_CDECL PointerAt(void* record, IUiControl* control);
    static int GW_CDECL CellHover(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_StoneSplit_SetOpen(lua_State* L);
    static int lua_StoneSplit_Select(lua_State* L);
    static int lua_StoneSplit_Confirm(lua_State* L);
    static int lua_StoneSplit_EndUse(lua_State* L);
    static int IsDisappearStone(lua_State* L);
    static int lua_SplitGetCost(lua_State* L);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    IItemSystem* Items() { return m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr; }
    IItemContainer* Grid();
    IItemView* CellView(int cell);
    IItem* CellItem(int cell);
    void Tip(const char* text);

    void ChooseEquipment(const Place& place, IItemView* target);
    void ShowGems(IItemContainer* grid, const unsigned char* equip, int entries);
    void ClearGrid(IItemContainer* grid);
    void ReleaseUnshownViews();
    void OpenDialog(int entries, int filled);
    void UpdateSelection();
    int SelectedGemLevel();
    bool FindToolInBag();
    void SendRemoval();
    void Reset();
    void ReleaseFrameImage();

    // The pick flag comes first: the shared cancel handler clears it.
    uint8_t m_pickMode = 0;
    uint8_t m_open = 0;
    Place m_equipment;
    int m_selectedCell = -1;
    Place m_tool;
    IImage* m_pFrameImage = nullptr;

    // Host objects found at LoadUi, borrowed.
    IGameUI* m_pGameUI = nullptr;
    IPacketSender* m_pPacketSender = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IInfoSystem* m_pInfo = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IRenderer* m_pRenderer = nullptr;
    ISafeLock* m_pSafeLock = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;

    gw::PickAnchor m_firstPointer;
    // The gem views this module made for the grid's cells 0..2 (the grid shows them but never releases them).
    gw::OwnedViews<kGemCells> m_views;
};
