// CEquipGodBlessCast: the module object of the god-bless cast dialog (see EquipGodBlessCast.cpp for what it
// does).
#pragma once

#include "Catalogue.h"
#include "DisplayCopy.h"
#include "FixedText.h"
#include "ItemRecords.h"
#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "ResultEffect.h"
#include "Ui.h"

// Everything the module keeps, the dialog's state and the host objects included, lives in the object.
// The host objects found at LoadUi (borrowed) are those of every service dialog: gw::ServiceDialogHosts.
class CEquipGodBlessCast final : public TModule<CEquipGodBlessCast, IEquipGodBlessCast>,
                                 private gw::ServiceDialogHosts {
public:
    static const MessageMap<CEquipGodBlessCast> kMessageMap;
    // Texts handed to the scripts are built in buffers of this size.
    static constexpr int kTextSize = 1280;
    // The last rolled attributes as the cast reply carries them from its byte 3: int8 count, two CastAttr.
    struct CastRoll {
        static constexpr int kSize = 1 + 4 * gw::kMaxCastAttrs;
        unsigned char bytes[kSize] = {};
    };
    static_assert(CastRoll::kSize == 9);

    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnServiceOpen(EventRecord* record);
    int OnItemMoved(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnButtonClicked(EventRecord* record);
    int OnChoiceConfirmed(EventRecord* record);
    int OnChoiceCancelled(EventRecord* record);
    int OnChoiceSelected(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_EquipGodBlessCast_OpenUI(lua_State* L);
    static int lua_EquipGodBlessCast_CloseUI(lua_State* L);

private:
    using Text = gw::FixedText<kTextSize>;

    IItemLink* CellLink() { return DisplayLink(m_cell.Get()); }
    IEquipItem* CellEquipment();

    void PlaceFromBag(int bagIndex);
    void ClearCell();
    void ShowTalismanChoice();
    void ShowTalismanLine();
    void ShowCurrentAttributes(IEquipItem* equipment);
    void ShowRollIfDue();
    void Cast();
    void Accept();
    bool FindTalisman(int32_t kind, gw::ItemLocationKey& key);
    void FormatCastAttributes(Text& out, int count, const unsigned char* entries, const unsigned char* tmpl);
    void AppendAttributeLines(Text& out, const gw::CastAttr& attr, IDataTable* ranges, const unsigned char* tmpl);

    // The cell: a display copy of the placed equipment.
    gw::OwnedView m_cell;
    uint8_t m_open = 0;
    gw::ResultEffect m_effect;
    uint32_t m_resultTick = 0;
    uint8_t m_rollPending = 0;
    CastRoll m_roll;
    int32_t m_talismanChoice = 2; // 1 prefer bound, 0 unbound only, 2 not chosen
    int32_t m_castKind = 0;
    // The bag cell of the equipment the last cast was sent for, and the one a pending roll belongs to (-1 none).
    int m_castFor = -1;
    int m_rollFor = -1;
    // The texts of one showing, kept in the object so that a draw needs no allocation.
    Text m_text;
    Text m_rollText;
    // The clear texts of the stored script-event formats, looked up once.
    const char* const m_intFormat = gw::Clear(gw::txt::EquipGodBlessCast::kIntFormat);
    const char* const m_twoTextFormat = gw::Clear(gw::txt::EquipGodBlessCast::kTwoTextFormat);
    const char* const m_textFormat = gw::Clear(gw::txt::EquipGodBlessCast::kTextFormat);
};
