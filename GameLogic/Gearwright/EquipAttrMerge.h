// CEquipAttrMerge: the module object of the attribute transfer dialog (see EquipAttrMerge.cpp for what it
// does).
#pragma once

#include "Catalogue.h"
#include "ItemRecords.h"
#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "Requests.h"
#include "ResultEffect.h"
#include "Ui.h"

// Everything the module keeps, the dialog's state and the host objects included, lives in the object.
// The host objects found at LoadUi (borrowed) are those of every service dialog: gw::ServiceDialogHosts.
class CEquipAttrMerge final : public TModule<CEquipAttrMerge, IEquipAttrMerge>,
                              private gw::ServiceDialogHosts {
public:
    static const MessageMap<CEquipAttrMerge> kMessageMap;
    // Control 1650: cell 0 the new equipment, cell 1 the old one, cell 2 the preview.
    static constexpr int kCellCount = 3;

    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnItemMoved(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnButtonClicked(EventRecord* record);
    int OnMessageBoxAnswer(EventRecord* record);
    int OnChoiceSelected(EventRecord* record);
    int OnChoiceConfirmed(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_EquipAttrMerge_OpenUI(lua_State* L);
    static int lua_EquipAttrMerge_CloseUI(lua_State* L);

private:
    bool BothFilled() const;
    void ShowOwnText(const char* text);

    int CellForItem(IItemView* view);
    void Place(int bagIndex, bool anyCell, int wantedCell);
    void EmptyCell(int cell);
    bool IsPair();
    int EquipQuality(int cell);
    int MergeScrollNeed();
    void Refresh();
    void ShowScrollLine();
    void SendPreview();
    gw::ModuleRequest TransferHead();
    bool PickScrolls(int need, int& picked);
    void SendTransfer();
    void BuildPreview(const gw::ModuleReplyView& reply);

    gw::OwnedViews<kCellCount> m_cells;
    int m_positions[kCellCount] = {-1, -1, -1};
    uint8_t m_open = 0;
    uint8_t m_preferBound = 0;
    gw::ModuleRequest m_request{};
    IDataTable* m_pExchangeTable = nullptr;
    gw::ResultEffect m_effect;
    unsigned char m_previewRecord[gw::kItemDataSize] = {};
    // The clear texts of the stored script-event formats, looked up once. The one-integer format is the
    // god-bless cast's: the two dialogs share their scripts' vocabulary.
    const char* const m_intFormat = gw::Clear(gw::txt::EquipGodBlessCast::kIntFormat);
    const char* const m_fourTextFormat = gw::Clear(gw::txt::EquipAttrMerge::kFourTextFormat);
};
