// CEquipRefine: the module object of the equipment refine dialog (see EquipRefine.cpp for what it does).
#pragma once

#include <vector>

#include "Animation.h"
#include "Modules.h"
#include "Ui.h"

// A bag cell the dialog lists or locks; -1, -1 for none.
struct StonePlace {
    // The default is -1 because 0 is a usable index: a place made without values then names no
    // cell instead of the first one.
    int container = -1;
    int cell = -1;
};

// Everything the module keeps, the dialog's state and the host objects included, lives in the object: the
// host makes one per library, and nothing it borrowed outlives the module's release.
class CEquipRefine final : public TModule<CEquipRefine, IEquipRefine> {
public:
    // The table holds pointers to members, not to an object, so one static copy serves the class.
    // A new handler needs a declaration below and a row in this table, or no event reaches it.
    static const MessageMap<CEquipRefine> kMessageMap;
    // Sizes both m_images and m_frameCounters, so an index valid for one, 0 to 10, is valid for
    // the other.
    static constexpr int kImageCount = 11;
    // Sizes m_locked, whose last index is 119. LockStoneCells takes a vector, which carries no
    // such limit of its own.
    static constexpr int kLockedCells = 120; // one per bag cell

    // The signature and calling convention have to match IEquipRefine, since callers reach this
    // method through the interface.
    void GW_THISCALL Open(uint8_t kind) override;
    // Reads only m_open, which starts at 0, so it needs no host object and can be asked before
    // OnLoadUi.
    uint8_t GW_THISCALL IsOpen() override { return m_open; }

    // ---- message map ----
    int OnLoadUi(EventRecord* record);
    // The handlers share one signature because the message map stores them as one type of member
    // pointer.
    int OnUnloadUi(EventRecord* record);
    int OnModuleReply(EventRecord* record);
    int OnItemMessage(EventRecord* record);
    int OnLeftToOthers(EventRecord* record);
    int OnChoiceConfirmed(EventRecord* record);
    int OnChoiceSelected(EventRecord* record);
    int OnChoiceCancelled(EventRecord* record);
    int OnSafeLockClosed(EventRecord* record);
    int OnSafeLockPassed(EventRecord* record);

    // ---- user-interface callbacks (kind, control) ----
    static int GW_CDECL CellQuery(void* record, IUiControl* control);
    // The callbacks are static because the host calls them through plain function pointers. They
    // have no object of their own, and the record arrives untyped.
    static int GW_CDECL CellTooltip(void* record, IUiControl* control);
    static int GW_CDECL CellDraw(void* record, IUiControl* control);
    static int GW_CDECL CellDrop(void* record, IUiControl* control);
    static int GW_CDECL CellHover(void* record, IUiControl* control);
    static int GW_CDECL CellHoverEnd(void* record, IUiControl* control);
    static int GW_CDECL CellUse(void* record, IUiControl* control);
    static int GW_CDECL ControlDraw(void* record, IUiControl* control);
    static int GW_CDECL DialogAnswer(void* record, IUiControl* control);

    // ---- Lua functions ----
    static int lua_Refine_Start(lua_State* L);
    // These follow the Lua C function contract: arguments are read from the stack by position, and
    // the returned int is the number of results pushed, not a status.
    static int lua_Refine_SetOpen(lua_State* L);
    static int lua_Refine_ClearEquip(lua_State* L);
    static int lua_Refine_GetMoney(lua_State* L);
    static int lua_Refine_IsIdle(lua_State* L);
    static int lua_Refine_GetNextLevelInfo(lua_State* L);
    static int lua_Refine_GetEquipLevelByte(lua_State* L);
    static int lua_Refine_GetLevelInfo(lua_State* L);
    static int lua_Refine_UnlockStones(lua_State* L);
    static int lua_Refine_ResetStage(lua_State* L);
    static int lua_Refine_GetSkillDiscountInfo(lua_State* L);
    static int lua_Refine_GetIsFamilyRefine(lua_State* L);
    static int lua_Refine_UpdateUIStatus(lua_State* L);
    static int lua_AutoRefine_SetParam(lua_State* L);
    static int lua_AutoRefine_ClearParam(lua_State* L);
    static int lua_AutoRefine_SetSwitch(lua_State* L);
    static int lua_AutoRefine_OpenOneCycle(lua_State* L);
    static int lua_AutoRefine_CanDo(lua_State* L);

private:
    // All three members start at 0, so a result returned early needs no filling in.
    struct StoneNeedResult {
        int needed = 0;
        int boundType = 0;
        int plainType = 0;
    };
    struct RefineSkillInfo {
        // The empty braces zero all eleven values, so a position that is not filled reads 0 rather
        // than leftover memory.
        int32_t v[11] = {};
        bool refineSkill = false;   // the position names a refine skill
        bool refineCounted = false; // the player has it above level 1 with a record
        bool secondSkill = false;
        bool secondRecord = false;
    };
    // Unlike StonePlace this has no default values: a plain local holds indeterminate numbers, and
    // empty braces give container 0, cell 0, not the -1 pair that means none.
    struct MergedStone {
        int container;
        int cell;
        int count;
    };

    // ---- host objects ----
    IServiceHub* Hub() { return Kernel() ? Kernel()->GetServiceHub() : nullptr; }
    // Null without the item logic, so a caller tests one pointer instead of two.
    IItemContainer* Container(int id) { return m_pItemLogic ? m_pItemLogic->GetContainer(id) : nullptr; }
    // Looked up afresh on each call, so no container pointer is kept in the object.
    IItemContainer* Grid() { return Container(gw::ContainerId::DialogGrid); }
    // Null can also mean that the item logic is missing, so it does not prove that the cell is
    // empty.
    IItemView* ViewAt(int container, int cell) { return m_pItemLogic ? m_pItemLogic->GetViewAt(container, cell) : nullptr; }
    IItemLink* Cell0Link();
    IItem* SourceItem();
    IItemView* SourceEquipView();
    IActorStates* PlayerStates();
    const unsigned char* LevelRowFor(int level);
    void RaiseEvent231(int count);
    void SetStateControl(double value);

    // ---- dialog and stones ----
    int CurrentRefineLevel();
    bool CanRefineEquipment(IItemView* view);
    int PlaceAfterChecks(int control, int cell, IItemView* view);
    void PlaceEquipmentFromCell(int container, int cell);
    void OnEquipmentPlaced(IItemView* copy);
    StoneNeedResult StoneNeed(IItemView* view, bool bound);
    // The places come back through the caller's vector, in the form LockStoneCells accepts.
    bool FindRefineStones(IItemView* view, bool bound, std::vector<StonePlace>& list);
    void ListRefineStones(bool bound);
    void LockStoneCells(const std::vector<StonePlace>& list);
    void UnlockStoneCells();
    void UpdateRefineDialog(bool bound);
    void RefreshRefineDialog(bool bound);
    void ClearRefineDialog();
    // The compiler checks the row length of 260 but not the 3, because an array parameter becomes
    // a pointer to its first row. The caller must supply three full rows.
    void FormatLabels(const unsigned char* itemData, char labels[3][260]);
    void DrawHoverHighlight(gw::UiRecord& rec);

    // ---- cycle ----
    void AskRefineClearance();
    void EnterIdle(bool announceNext);
    void SetRefineStage(int stage);
    void DrawAnimation(IUiControl* control);
    void DrawResultStage(const gw::ControlRect& r);
    void EndAfterResult(bool milestoneAllowed);
    void DrawMilestoneStage(const gw::ControlRect& r);
    bool BuildRefineRequest(bool protection);
    bool RefuseForShortage();
    bool FindProtectionItem(int& bagCell);
    void PutEquipmentIntoDialog(int bagCell);

    // ---- automatic refining ----
    bool AutoRefineCanDo();
    void SetAutoRefineSwitch(bool on);
    void ReportAutoRefineBudgets();
    void RaiseBudgets();

    // ---- money ----
    int32_t RefineMoneyCost();
    // Returns a copy, so a result kept by the caller does not follow later changes of the player's
    // skills.
    RefineSkillInfo FillRefineSkillInfo();

    // Host objects found at LoadUi, borrowed.
    IGameUI* m_pGameUI = nullptr;
    // While this is null, Container, Grid and ViewAt all answer null.
    IItemLogic* m_pItemLogic = nullptr;
    IPacketSender* m_pPacketSender = nullptr;
    IInfoSystem* m_pInfoFirst = nullptr; // only tested
    IRenderer* m_pRenderer = nullptr;
    IClock* m_pClock = nullptr;
    // Has the same type as m_pInfoFirst, so the compiler will not notice if the two are swapped.
    IInfoSystem* m_pInfo = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    ISkillRecords* m_pSkillRecords = nullptr;
    CapabilityProvider* m_pCapability = nullptr;
    ILuaHelper* m_pLuaHelper = nullptr;
    ISkillLevels* m_pSkillLevels = nullptr;
    ISkillPoints* m_pSkillPoints = nullptr;
    ISafeLock* m_pSafeLock = nullptr;

    // Dialog state.
    uint8_t m_open = 0;
    int m_hoverMark = -1;
    IImage* m_pHoverImage = nullptr;
    gw::DrawPacer m_pacer;

    uint8_t m_useBoundStones = 0;
    int32_t m_boundStoneCount = 0;
    int32_t m_plainStoneCount = 0;
    // Container and cell form one place and change together; updating only one would name a
    // different cell.
    int m_pendingContainer = -1;
    int m_pendingCell = -1;
    uint8_t m_refineKind = 0;
    IDataTable* m_pLevelTable = nullptr;
    IImage* m_images[kImageCount] = {};
    int m_frameCounters[kImageCount] = {};
    // Each of the 120 slots starts as -1, -1 through StonePlace's defaults. Clearing the array
    // with zero bytes would instead make every slot name container 0, cell 0.
    StonePlace m_locked[kLockedCells];
    int m_refineStage = 0;
    uint8_t m_lastSuccess = 0;
    uint8_t m_protection = 0; // no operation of the module sets it
    uint8_t m_stonesListed = 0;
    int m_stoneChoice = -1;
    int m_milestoneIndex = 0;
    uint8_t m_milestoneNotice = 0;
    int32_t m_labelValues[3] = {};
    int m_milestoneState = 0;
    bool m_clearanceAsked = false;

    // Automatic refining.
    uint8_t m_autoSwitch = 0;
    uint8_t m_autoPendingOff = 0;
    int32_t m_autoTargetLevel = 0;
    int32_t m_autoStoneBudget = 0;
    // Starts at 0, so the value alone cannot tell a budget never set from a budget of nothing.
    int32_t m_autoMoneyBudget = 0;
    int32_t m_autoSkillBudget = 0;
    uint8_t m_autoSubstitute = 0;

    int32_t m_stonesNeeded = 0;
    int32_t m_cycleStones = 0;
    int32_t m_moneyCost = 0;
    int32_t m_cycleMoney = 0;
    int32_t m_skillPointsPerRefine = 0;
    int32_t m_cycleSkillPoints = 0;
    int32_t m_usedStones = 0;
    // Signed 32 bits like m_autoMoneyBudget, so the two compare without conversion; the largest
    // amount either can hold is 2147483647.
    int32_t m_usedMoney = 0;
    int32_t m_usedSkillPoints = 0;
};
