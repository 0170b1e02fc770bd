// The script events this library raises (ids of the script-event table) and the shared tables built at load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gw {

namespace ScriptEvent {
// The ids are sparse (65 is followed by 68, 70 by 78), so they can't be looped over as a range or
// used to size an array. Being constexpr, each one can serve as a case label.
inline constexpr int OnOpenEquipRefineDlg = 62;
inline constexpr int OnUpdateEquipRefine = 63;
inline constexpr int OnOpenEquipBesetDlg = 64;
inline constexpr int OnUpdateEquipBeset = 65;
inline constexpr int OnOpenEquipComposeDlg = 68;
inline constexpr int OnUpdateEquipCompose = 69;
inline constexpr int OnOpenEquipSplitDlg = 70;
inline constexpr int OnOpenWareDlg = 78;
inline constexpr int tradeNPC_EquipExchangeCutOff = 112;
inline constexpr int OnUpdateCapabilityValue = 170;
inline constexpr int OnOpenStoneSplitDlg = 183;
inline constexpr int OnUpdateStoneSplit = 184;
inline constexpr int OnSetRefineStoneNumber = 231;
inline constexpr int OnDoCardCompose = 265;
inline constexpr int OnAutoRefineStartNext = 292;
inline constexpr int OnAutoRefineStop = 293;
inline constexpr int OnAutoRefineUpdateUI = 294;
inline constexpr int OnShowEquipLockDlg = 389;
inline constexpr int OnEquipSplitUpdateUI = 445;
inline constexpr int OnOpenEquipRepairDlg = 471;
inline constexpr int OnOpenGodBlessCastDlg = 477;
inline constexpr int OnOpenEquipMergeDlg = 478;
inline constexpr int EnableGodBlessButton = 479;
inline constexpr int EnableEquipMergeButton = 484;
inline constexpr int OnOpenEquipRaiseDlg = 485;
inline constexpr int EnableEquipRaiseButton = 486;
inline constexpr int OnUpdateEquipRaiseDlg = 487;
// From here the order is no longer numeric: 480, 483, 481 and 482 come after 487, and 488 follows
// them. Compare a new id with the whole list, not just with its neighbours.
inline constexpr int OnShowCurrentGodBless = 480;
inline constexpr int OnShowChooseCharm = 483;
inline constexpr int OnShowLatestGodBless = 481;
inline constexpr int OnShowGodBlessBtn = 482;
inline constexpr int OnUpdateNeedCharm = 488;
inline constexpr int OnOpenStoneDecompose = 531;
inline constexpr int OnCheckDecompose = 532;
inline constexpr int OnOpenEquipEmBroid = 534;
inline constexpr int OnUpdateEquipEmBroidSplit = 536;
inline constexpr int OnUpdateEquipEmBroidOpen = 537;
inline constexpr int OnUpdateEquipEmBroid = 538;
inline constexpr int OnUpdateEquipEmBroidClear = 539;
inline constexpr int OnUpdateEquipEmBroidCut = 540;
inline constexpr int OnUpdateEquipEmBroidRubbing = 541;
inline constexpr int UpdateHpMpContainerInfo = 604;
} // namespace ScriptEvent

struct ScriptEventRow {
    // The id is not the row's position. UpdateHpMpContainerInfo is 604, while 601 rows end at
    // index 600, so finding a row by id means comparing this field.
    int32_t id;
    // The row owns its text, so a pointer taken with c_str() lasts only as long as the row does.
    std::string name;
};

// The 601 rows in table order, built at load before any module exists.
const std::vector<ScriptEventRow>& ScriptEventTable();

// The nine colour codes of the client markup; entry 8 is null.
inline constexpr int kColourCodeCount = 9;
// The returned pointer carries no length, so bound a loop with kColourCodeCount. Such a loop
// reaches index 8, so it must test each entry for null before reading it as text.
const char* const* ColourCodeTable();

} // namespace gw
