// CEquipCardDecompose: the module object of the gem decompose dialog (see EquipCardDecompose.cpp for what it
// does).
#pragma once

#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "Ui.h"

// Everything the module keeps, the host objects it borrowed included, lives in the object.
// The host objects found at LoadUi (borrowed) are those of both gem dialogs: gw::GemDialogHosts.
class CEquipCardDecompose final : public TModule<CEquipCardDecompose, IEquipCardDecompose>,
                                  private gw::GemDialogHosts {
public:
    static const MessageMap<CEquipCardDecompose> kMessageMap;
    static constexpr int kGridCells = 6; // 0-3 the gems it turns into, 4 the gem, 5 the charm

    void GW_THISCALL Open() override;
    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnInventoryChanged(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnSafeLockClosed(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellDrop(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_Decompose_ClearEquip(lua_State* L);
    static int lua_Decompose_ToggleStatus(lua_State* L);
    static int lua_Decompose_GetCost(lua_State* L);
    static int lua_Decompose_Send(lua_State* L);
    static int lua_Decompose_CountCharms(lua_State* L);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    IItemSystem* ItemSystem() { return m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr; }
    IItemContainer* Grid();
    IItemView* GridView(int cell);
    void PutIntoCell(IItemContainer* grid, int cell, IItemView* view);
    void ClearCell(IItemContainer* grid, int cell);
    void ClearGrid(IItemContainer* grid);
    void ShowRefusal();
    void RaiseCharmName(int level);
    bool ChooseGem(int control, int index);
    int DialogGemLevel();
    int FindDecomposeCharm();
    void SendDecompose();

    uint8_t m_open = 0;
    // The views the module made for the grid, let go once the grid no longer holds them.
    gw::OwnedViews<kGridCells> m_cells;
};
