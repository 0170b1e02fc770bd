// CEquipLock: the module object of the equipment lock (see EquipLock.cpp for what it does).
#pragma once

#include "ModuleSupport.h"
#include "Modules.h"
#include "PickMode.h"
#include "Ui.h"

// Everything the module keeps lives in the object: the host makes one per library.
// The host objects found at LoadUi (borrowed) are those of both pick dialogs: gw::PickDialogHosts.
class CEquipLock final : public TModule<CEquipLock, IEquipLock>, private gw::PickDialogHosts {
public:
    static const MessageMap<CEquipLock> kMessageMap;

    // A container and a cell of it; -1, -1 for none.
    struct Place {
        int container = -1;
        int index = -1;
    };

    void GW_THISCALL Nop() override {}
    uint8_t GW_THISCALL IsOpen() override { return m_dialogShown; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnPositionUpdate(EventRecord* record);
    int OnInventoryChanged(EventRecord* record);
    int OnItemUsed(EventRecord* record);
    int OnItemUsedOnItem(EventRecord* record);
    int OnItemUseCancelled(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CursorQuery(void* record, IUiControl* control);
    static int GW_CDECL PointerAt(void* record, IUiControl* control);
    static int GW_CDECL CellHover(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_Lock_Send(lua_State* L);
    static int lua_Lock_Reset(lua_State* L);

private:
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    IItemView* UsedView(const Place& place);
    void ShowLockDialog();
    void SendLock(uint16_t number);
    void Reset();

    // The pick flag comes first: the shared cancel handler clears it.
    uint8_t m_lockMode = 0;

    // Host objects found at LoadUi, borrowed, beside gw::PickDialogHosts. The tip service, the actor manager
    // and the data-table service are only looked up.
    ISafeLock* m_pSafeLock = nullptr;

    uint8_t m_dialogShown = 0;
    Place m_lockItem;
    Place m_target;
    gw::PickAnchor m_firstPointer;
};
