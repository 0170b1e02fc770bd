// CEquipCardCompose: the module object of the gem compose dialog (see EquipCardCompose.cpp for what it does).
// Gem inlay asks its single instance whether the dialog is open (CSingleton<CEquipCardCompose>::m_pSingleton).
#pragma once

#include "Animation.h"
#include "ModuleSupport.h"
#include "Modules.h"
#include "OwnedView.h"
#include "Ui.h"

// Everything the module keeps, the host objects it borrowed included, lives in the object: the host makes
// one per library, and nothing it borrowed outlives the module's release.
// The host objects found at LoadUi (borrowed) are those of both gem dialogs: gw::GemDialogHosts.
class CEquipCardCompose final : public TModule<CEquipCardCompose, IEquipCardCompose>,
                                private gw::GemDialogHosts {
public:
    static const MessageMap<CEquipCardCompose> kMessageMap;
    static constexpr int kImageCount = 8;
    static constexpr int kStageCount = 7; // one frame counter per stage 0..6
    static constexpr int kGridCells = 6;  // 0-3 the gems, 4 the result, 5 the charm

    void GW_THISCALL Open(bool skillMode) override;
    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnInventoryChanged(EventRecord* record);
    int OnSafeLockClosed(EventRecord* record);

    // ---- user-interface callbacks ----
    static int GW_CDECL CellDrop(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL DrawComposeAnimation(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_Compose_SetOpen(lua_State* L);
    static int lua_Compose_Start(lua_State* L);
    static int lua_Compose_RemoveGem(lua_State* L);
    static int lua_Compose_GetCost(lua_State* L);
    static int lua_Compose_IsIdle(lua_State* L);
    static int lua_Compose_RequestInfo(lua_State* L);
    static int lua_Compose_ResetStage(lua_State* L);
    static int lua_Compose_GetSkillInfo(lua_State* L);

private:
    // ---- host objects ----
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    IItemSystem* ItemSystem() { return m_pItemLogic ? m_pItemLogic->GetItemSystem() : nullptr; }
    IItemContainer* GetComposeGrid();
    IItemView* GridView(int cell);
    IActorStates* PlayerStates();

    // ---- dialog ----
    void PutIntoCell(IItemContainer* grid, int cell, IItemView* view);
    void ClearCell(IItemContainer* grid, int cell);
    void ClearGrid(IItemContainer* grid);
    int RefuseGem(IItemView* view, bool byUse);
    void PlaceGem(IItemContainer* grid, int cell, IItemView* source, int control, int sourceCell);
    bool AllGemsSameLevel();
    int ComposeGemLevel();
    int EvaluateCompose();
    bool FindComposeCharm(int& bagIndex, int& container);
    int CountComposeCharms();
    int CountBoundGems();
    void RefreshComposeDialog(bool zeroBoundCount);
    void ShowComposeCharm(int container, int index, bool show);
    void ShowComposeCharmType(int level);
    void DrawMark(gw::UiRecord& rec, IImage* mark);

    // ---- cycle ----
    void StartCompose();
    void AdvanceComposeFrame(int stage);
    void SetComposeStage(int stage);
    IImage* ComposeStageImage(int stage);
    int FrameOfStage(int stage) const;
    void DrawStage(IUiControl* control);
    void DrawCentred(const gw::ControlRect& r, IImage* image, int frame, int dx, int dy);
    void SendComposeRequest();
    void SendInfoRequest();

    // The dialog, in the order the host's layout names it.
    uint8_t m_open = 0;
    int32_t m_evaluation = 0; // ComposeEvaluation
    gw::OwnedView m_preview;
    IImage* m_pAttrMark = nullptr;
    IImage* m_pIncompleteMark = nullptr;
    IImage* m_images[kImageCount] = {};
    int32_t m_counters[kStageCount] = {};
    int32_t m_stage = 0; // ComposeStage
    uint8_t m_lastSuccess = 0;
    uint8_t m_skillMode = 0;
    // One tick for every stage of the animation: it is never reset, so a stage may begin on either draw.
    gw::DrawPacer m_pacer;
    // The views the module made for cells 0-3 and 5 (cell 4 holds none).
    gw::OwnedViews<kGridCells> m_cells;
};
