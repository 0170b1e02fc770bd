// CEquipExchange: the module object of the equipment-upgrade page (see EquipExchange.cpp for what it does).
#pragma once

#include "Modules.h"
#include "OwnedView.h"
#include "Requests.h"
#include "TradePage.h"
#include "Ui.h"

class CEquipExchange final : public TModule<CEquipExchange, IEquipExchange> {
public:
    static const MessageMap<CEquipExchange> kMessageMap;
    // Grid cells the module fills: 2 the source, 3 the preview, 8 to 12 the materials.
    static constexpr int kGridCells = 13;

    const EquipExchangeRow* GW_THISCALL FindExchangeRow(int typeId) override;
    const EquipExchangeRow* GW_THISCALL FindExchangeRowByTarget(int typeId) override;
    int GW_THISCALL GetChosenTarget() override { return m_chosenTarget; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnModuleReply(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL CellDrop(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int MarkItemChosen(lua_State* L);
    static int DoEquipUpdate(lua_State* L);
    static int OnEndUpgrade(lua_State* L);
    static int lua_GetEquipUpgradeCardNum(lua_State* L);

private:
    IItemSystem* ItemSystem() { return m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr; }
    IItemContainer* Container(int id);
    bool PageActive();
    void PlaceSource(int container, int index);
    void ClearSource();
    void Refresh();
    void ClearGridCell(IItemContainer* grid, int cell);
    void ClearGrid();
    void SendRequest(uint8_t operation);
    void ShowPreview(const unsigned char* reply);
    int PutMaterials(IItemContainer* grid, int sourceType, int targetType, char lines[4][260]);
    void PutQualityMaterial(IItemContainer* grid, IItemView* source, int cell);
    void PutView(IItemContainer* grid, int cell, IItemView* view, int count);

    // Host objects found at LoadUi by their scrambled names, borrowed.
    IGameUI* m_pGameUI = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    IDataTable* m_pExchangeTable = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    TradePage* m_pTradePage = nullptr;

    int32_t m_chosenTarget = 0;
    // Where the placed equipment lies; -1, -1 until one is placed and after every clearing, so a request
    // made before any placement never names bag cell 0.
    int32_t m_sourceContainer = -1;
    int32_t m_sourceIndex = -1;
    // The views the module put into the exchange grid, each released once its cell is cleared or refilled.
    gw::OwnedViews<kGridCells> m_gridViews;
};
