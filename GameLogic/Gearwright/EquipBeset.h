// CEquipBeset: the module object of gem inlay (see EquipBeset.cpp for what it does).
#pragma once

#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "PickMode.h"
#include "Ui.h"

// Everything the module keeps, the dialog's state and the host objects included, lives in the object: the
// host makes one per library, and nothing it borrowed outlives the module's release.
// The host objects found at LoadUi (borrowed) are those of both pick dialogs: gw::PickDialogHosts.
class CEquipBeset final : public TModule<CEquipBeset, IEquipBeset>, private gw::PickDialogHosts {
public:
    static const MessageMap<CEquipBeset> kMessageMap;
    static constexpr int kGridCells = 2; // cell 0 the equipment, cell 1 the gem

    void GW_THISCALL Open() override;
    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnPositionUpdate(EventRecord* record);
    int OnInventoryChanged(EventRecord* record);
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
    static int GW_CDECL DialogAnswer(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_Beset_SetOpen(lua_State* L);
    static int lua_Beset_ClearCell(lua_State* L);
    static int lua_Beset_Send(lua_State* L);
    static int lua_Beset_GetCost(lua_State* L);
    static int lua_Beset_CancelPick(lua_State* L);
    static int BesetGetCardLevel(lua_State* L);

private:
    // A container and a cell of it; -1 in either field for none.
    struct Place {
        int container = -1;
        int index = -1;
        bool Empty() const { return container == -1 || index == -1; }
    };
    struct Charm {
        int container = -1;
        int index = -1;
    };

    // ---- host objects ----
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    IItemSystem* Items() { return m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr; }
    IItemContainer* Grid();
    IItemView* ViewAt(const Place& place);
    IItemView* CellView(int cell);
    IItemLink* CellLink(int cell);
    IItem* Cell0Source();
    IActorStates* PlayerStates();
    static bool ComposeOpen();
    void Message(int number);
    void Tip(const char* text);

    // ---- the pick and the checks ----
    int CheckAndPlace(const Place& target, IItemView* targetView, IItemView* gem);
    bool SameGemFamilyInlaid(IItemView* target, IItemView* gem);
    bool GemFitsEquipment(IItemView* target, IItemView* gem);
    void PlaceInlayItems(const Place& target);
    void ShowInlayDialog();
    void PutOwned(IItemContainer* grid, int cell, IItemView* view);
    void ClearOwnedCell(IItemContainer* grid, int cell);
    void ClearGrid(IItemContainer* grid);

    // ---- the dialog ----
    void RefreshInlayDialog();
    int InlayGemLevel();
    bool FindInlayCharm(Charm& charm);
    void SendInlayRequest(bool useCharm, uint8_t extra);
    static int FindFreeHole(IItemView* equipment);
    void ClearCellFromScript(int cell);
    bool WriteCellTooltip(gw::UiRecord& rec, int cell);
    void ComposeInlaidTooltip(const unsigned char* tmpl, char* out, int size);

    // The first own fields: the target waiting for box 24, then the pick flag.
    Place m_pendingTarget;
    uint8_t m_gemPickMode = 0;

    // The host objects found at LoadUi are in gw::PickDialogHosts; of them the network sender is only tested.
    uint8_t m_open = 0;
    Place m_gemRef;
    gw::PickAnchor m_firstPointer;
    // The display copies and gem views this module made for the grid's two cells.
    gw::OwnedViews<kGridCells> m_views;
};
