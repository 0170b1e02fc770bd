// CEquipRaise: the module object of the wash and raise pages (see EquipRaise.cpp for what it does).
#pragma once

#include "Modules.h"
#include "OwnedView.h"
#include "Requests.h"
#include "Ui.h"

// Everything the pages keep lives in the object: the host makes one per library.
class CEquipRaise final : public TModule<CEquipRaise, IEquipRaise> {
public:
    static const MessageMap<CEquipRaise> kMessageMap;
    static constexpr int kCells = 6; // cell 0 the main equipment, cells 1 to 5 the materials

    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnItemMoved(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnItemMessage(EventRecord* record);
    int OnButtonClicked(EventRecord* record);
    int OnMessageBoxAnswer(EventRecord* record);

    // ---- user-interface callbacks (controls 1659 and 1660; the use callback on the bag too) ----
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_OpenEquipWashUI(lua_State* L);
    static int lua_OpenEquipRaiseUI(lua_State* L);
    static int lua_GetEquipRaiseInfo(lua_State* L);

private:
    enum Page { WashPage = 0, RaisePage = 1 };

    // ---- the row and the pages ----
    const unsigned char* WashRaiseRow();
    IItemView* MainEquipment();
    void RefreshButtonState();
    void RefreshRate();
    void RefreshMaterialCount();
    void OpenPage(uint8_t& pageFlag, bool open);

    // ---- cells ----
    bool HeldByAnotherCell(int bagIndex, int cell) const;
    bool IsSameEquipment(IItemView* view);
    bool HasSameQuality(IItemView* view);
    bool PlacementAllowed(int bagIndex, int cell);
    void Place(int bagIndex, int cell);
    void EmptyCell(int cell);
    void EmptyFrom(int first);

    // ---- requests and replies ----
    void PressButton(int control);
    bool Affordable(int32_t money, int32_t items, int moneyMessage, int itemsMessage);
    void SendWash();
    void SendRaise();
    void RefreshCell0(Page page);

    // Host objects found at LoadUi, borrowed.
    IGameUI* m_pGameUI = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IItemSystem* m_pItemSystem = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;

    // The display copies the module draws, and the bag cell each came from (-1: none). Both pages share them.
    gw::OwnedViews<kCells> m_cells;
    int m_bagPositions[kCells] = {-1, -1, -1, -1, -1, -1};
    uint8_t m_open = 0;
    uint8_t m_washPage = 0;
    uint8_t m_raisePage = 0;
    // The wash fills it without zeroing it first (bytes after its keys keep the previous request's).
    gw::ModuleRequest m_request{};
    IDataTable* m_pRaiseTable = nullptr;
    // The fresh copy each page's container shows in its cell 0 after a success, until the next one.
    gw::OwnedView m_refreshCopies[2];
};
