// The catalogue of every name and text the library hands to the host by name: host component names,
// control paths, resource paths, Lua function and table-key names, named tables, colour codes, script-event
// formats and tips. S entries are stored scrambled (only the scrambled bytes reach the binary) and read
// with Clear(); P entries are plain literals. The README's name list is generated from this file
// (tests check it), so a client integrating the library registers the same names.
//
// Each module has its own block; entries are (identifier, kind, clear text).
#pragma once

#include "Scramble.h"

// Host components shared by several modules. Some modules find a component under its plain name, others
// under the scrambled one; the host registers both for the same object.
#define GW_TEXTS_HOST(S, P)                                                                                   \
    P(kGameUiPlain, Component, "GameUI")                                                                      \
    S(kGameUi, Component, "UI.GameUI")                                                                        \
    P(kRemindPlain, Component, "RemindSystem")                                                                \
    S(kRemind, Component, "UI.RemindSystem")                                                                  \
    P(kInfoPlain, Component, "InfoSystem")                                                                    \
    S(kInfo, Component, "UI.InfoSystem")                                                                      \
    P(kEffectMgrPlain, Component, "EffectMgr")                                                                \
    S(kEffectMgr, Component, "Effect.EffectMgr")                                                              \
    S(kRenderer, Component, "Render.Renderer")                                                                \
    S(kLuaHelper, Component, "UI.LuaHelper")                                                                  \
    S(kClock, Component, "Time.Clock")                                                                        \
    P(kItemLogicPlain, Component, "ItemLogic")                                                                \
    S(kItemLogic, Component, "Item.ItemLogic")                                                                \
    P(kItemSystemPlain, Component, "ItemSystem")                                                              \
    P(kResourceMgrPlain, Component, "ResourceMgr")                                                            \
    S(kResourceMgr, Component, "Data.ResourceMgr")                                                            \
    S(kNamedTableMgr, Component, "Data.NamedTableMgr")                                                        \
    S(kActorMgr, Component, "Actor.ActorMgr")                                                                 \
    P(kActorMgrPlain, Component, "ActorSystem.ActorMgr")                                                      \
    P(kEntityMgrPlain, Component, "ActorSystem.EntityMgr")                                                    \
    S(kEntityMgr, Component, "Actor.EntityMgr")                                                               \
    P(kNpcSystemPlain, Component, "NPCSystem")                                                                \
    P(kPWorldSystemPlain, Component, "PWorldSystem.PWorldSystem")                                             \
    S(kSkillPoints, Component, "Skill.Points")                                                                \
    S(kSkillLevels, Component, "Skill.Levels")                                                                \
    S(kSkillRecords, Component, "Skill.Records")                                                              \
    S(kCapabilityProvider, Component, "Skill.CapabilityProvider")                                             \
    P(kSafeLockPlain, Component, "SafeLock")                                                                  \
    S(kSafeLock, Component, "Net.SafeLock")                                                                   \
    S(kPacketSender, Component, "Net.PacketSender")

// Colour codes of the client's text markup (entries 0-3 and 5-7 of the colour-code table).
#define GW_TEXTS_COLOURS(S, P)                                                                                \
    S(kColour0, Colour, "/C00")                                                                               \
    S(kColour1, Colour, "/C01")                                                                               \
    S(kColour2, Colour, "/C02")                                                                               \
    S(kColour3, Colour, "/C03")                                                                               \
    S(kColour5, Colour, "/C05")                                                                               \
    S(kColour6, Colour, "/C06")                                                                               \
    S(kColour7, Colour, "/C07")

// One block per module, in the order of the module table.
#define GW_TEXTS_EQUIPREFINE(S, P)                                                                            \
    S(kOpenRefusedTip, Tip, "您现在无法进行精炼。")                                                          \
    S(kStoneName, Tip, "精炼石")                                                                              \
    S(kChoiceUseBound, Format, "使用绑定%s")                                                                  \
    S(kChoicePlainOnly, Format, "只使用未绑定%s")                                                             \
    S(kEmptyCellTip, Tip, "请放入需要精炼的装备")                                                            \
    S(kStonesShortTip, Tip, "精炼石数量不足，无法精炼。")                                                    \
    S(kCountFormat, Format, "%d")                                                                             \
    S(kStateControl, Control, "EquipRefineDlg.StartButton")                                                   \
    S(kHoverImage, Image, "Res\\UIRes\\ExEquipDlg\\refinehover.gsa")                                          \
    S(kImage0, Image, "Res\\UIRes\\ExEquipDlg\\refineglow.gsa")                                               \
    S(kImage1, Image, "Res\\UIRes\\ExEquipDlg\\refinestart.gsa")                                              \
    S(kImage2, Image, "Res\\UIRes\\ExEquipDlg\\refinestar.gsa")                                               \
    S(kImage3, Image, "Res\\UIRes\\ExEquipDlg\\refinefade.gsa")                                               \
    S(kImage4, Image, "Res\\UIRes\\ExEquipDlg\\refinecharge.gsa")                                             \
    S(kImage5, Image, "Res\\UIRes\\ExEquipDlg\\refinesuccess.gsa")                                            \
    S(kImage6, Image, "Res\\UIRes\\ExEquipDlg\\refinefail.gsa")                                               \
    S(kImage7, Image, "Res\\UIRes\\ExEquipDlg\\refineresult.gsa")                                             \
    P(kImage8, Image, "Res\\UIRes\\ExEquipDlg\\effectblesscircle.gsa")                                        \
    P(kImage9, Image, "Res\\UIRes\\ExEquipDlg\\effectblesstext.gsa")                                          \
    P(kImage10, Image, "Res\\UIRes\\ExEquipDlg\\effectblessshow.gsa")                                         \
    S(kLuaStart, Lua, "Refine_Start")                                                                         \
    S(kLuaSetOpen, Lua, "Refine_SetOpen")                                                                     \
    S(kLuaClearEquip, Lua, "Refine_ClearEquip")                                                               \
    S(kLuaGetMoney, Lua, "Refine_GetMoney")                                                                   \
    S(kLuaIsIdle, Lua, "Refine_IsIdle")                                                                       \
    S(kLuaGetNextLevelInfo, Lua, "Refine_GetNextLevelInfo")                                                   \
    S(kLuaGetEquipLevelByte, Lua, "Refine_GetEquipLevelByte")                                                 \
    S(kLuaGetLevelInfo, Lua, "Refine_GetLevelInfo")                                                           \
    S(kLuaUnlockStones, Lua, "Refine_UnlockStones")                                                           \
    S(kLuaResetStage, Lua, "Refine_ResetStage")                                                               \
    P(kLuaGetSkillDiscountInfo, Lua, "lua_Refine_GetSkillDiscountInfo")                                       \
    P(kLuaGetIsFamilyRefine, Lua, "lua_Refine_GetIsFamilyRefine")                                             \
    P(kLuaUpdateUIStatus, Lua, "lua_Refine_UpdateUIStatus")                                                   \
    P(kLuaAutoSetParam, Lua, "lua_AutoRefine_SetParam")                                                       \
    P(kLuaAutoClearParam, Lua, "lua_AutoRefine_ClearParam")                                                   \
    P(kLuaAutoSetSwitch, Lua, "lua_AutoRefine_SetSwitch")                                                     \
    P(kLuaAutoOpenOneCycle, Lua, "lua_AutoRefine_OpenOneCycle")                                               \
    P(kLuaAutoCanDo, Lua, "lua_AutoRefine_CanDo")                                                             \
    S(kKeySkillPoints, Key, "SkillPoints")                                                                    \
    S(kKeyTier, Key, "PositionTier")                                                                          \
    S(kKeyRefinePoints, Key, "RefineSkillPoints")                                                             \
    S(kKeyRefineFlat, Key, "RefineSkillFlat")                                                                 \
    S(kKeyRefinePerMille, Key, "RefineSkillPerMille")                                                         \
    S(kKeyRefineExtra, Key, "RefineSkillExtra")                                                               \
    S(kKeySecondPoints, Key, "SecondSkillPoints")                                                             \
    S(kKeySecondFlat, Key, "SecondSkillFlat")                                                                 \
    S(kKeySecondPerMille, Key, "SecondSkillPerMille")                                                         \
    S(kKeySecondValue, Key, "SecondSkillValue")                                                               \
    S(kKeySecondLevel, Key, "SecondSkillLevel")
#define GW_TEXTS_FIGHTINGCAPABILITY(S, P)                                                                     \
    S(kPetManager, Component, "Pet.PetManager")                                                               \
    S(kPointerService, Component, "UI.PointerService")                                                        \
    S(kBaseSourceA, Component, "Capability.AttributeSource")                                                  \
    S(kBaseSourceB, Component, "Capability.TitleSource")                                                      \
    S(kBaseSourceC, Component, "Capability.BonusSource")                                                      \
    S(kLuaBuildTree, Lua, "Capability_BuildTree")                                                             \
    S(kLuaGetTotal, Lua, "Capability_GetTotal")                                                               \
    S(kTreePath, Control, "CapabilityDlg.DetailTree")                                                         \
    S(kImage0, Image, "ui\\capability\\digits.gsa")                                                           \
    S(kImage1, Image, "ui\\capability\\expanded.gsa")                                                         \
    S(kImage2, Image, "ui\\capability\\collapsed.gsa")                                                        \
    S(kImage3, Image, "ui\\capability\\icon_base.gsa")                                                        \
    S(kImage4, Image, "ui\\capability\\detail_base.gsa")                                                      \
    S(kImage5, Image, "ui\\capability\\icon_equip.gsa")                                                       \
    S(kImage6, Image, "ui\\capability\\detail_equip.gsa")                                                     \
    S(kImage7, Image, "ui\\capability\\icon_skill.gsa")                                                       \
    S(kImage8, Image, "ui\\capability\\detail_skill.gsa")                                                     \
    S(kImage9, Image, "ui\\capability\\icon_pet.gsa")                                                         \
    S(kImage10, Image, "ui\\capability\\pet_name.gsa")                                                        \
    S(kImage11, Image, "ui\\capability\\detail_pet.gsa")                                                      \
    S(kImage12, Image, "ui\\capability\\icon_cell.gsa")                                                       \
    S(kImage13, Image, "ui\\capability\\detail_cell.gsa")                                                     \
    S(kTable1, Table, "CapabilityGrade")                                                                      \
    S(kTable2, Table, "CapabilityEquipRow")                                                                   \
    S(kTable3, Table, "CapabilityEquipLevel")                                                                 \
    S(kTable4, Table, "CapabilityGemLevel")                                                                   \
    S(kTable5, Table, "CapabilitySkillB")                                                                     \
    S(kTable6, Table, "CapabilityPetRange")                                                                   \
    S(kTable7, Table, "CapabilityPetGrowth")                                                                  \
    S(kTable8, Table, "CapabilityPetSkills")                                                                  \
    S(kTable9, Table, "CapabilityPetAptitude")                                                                \
    S(kTable10, Table, "CapabilitySkillC")                                                                    \
    S(kTable11, Table, "CapabilityCellKeys")                                                                  \
    S(kTipBase1, Tip, "角色等级提供的战斗力")                                                                 \
    S(kTipBase2, Tip, "基础属性提供的战斗力")                                                                 \
    S(kTipBase3, Tip, "称号提供的战斗力")                                                                     \
    S(kTipBase4, Tip, "副本成就提供的战斗力")                                                                 \
    S(kTipBase5, Tip, "其他加成提供的战斗力")                                                                 \
    S(kTipEquip, Format, "装备的品质、强化、铸神、刺绣与宝石提供的战斗力")                                    \
    S(kTipSkill1, Format, "职业技能提供的战斗力")                                                             \
    S(kTipSkill2, Format, "辅助技能提供的战斗力")                                                             \
    S(kTipSkill3, Format, "生活技能提供的战斗力")                                                             \
    S(kTipSkill4, Format, "心法提供的战斗力")                                                                 \
    S(kTipSkill5, Format, "家族技能提供的战斗力")                                                             \
    S(kTipPet1, Format, "宠物等级提供的战斗力")                                                               \
    S(kTipPet2, Format, "宠物成长、资质与装备提供的战斗力")                                                   \
    S(kTipPet3, Format, "宠物技能提供的战斗力")                                                               \
    S(kTipContainer1, Tip, "品阶提供的战斗力")                                                                \
    S(kTipContainer2, Tip, "培养提供的战斗力")                                                                \
    S(kTipContainer3, Tip, "等级提供的战斗力")                                                                \
    S(kTipContainer4, Tip, "属性提供的战斗力")
#define GW_TEXTS_EQUIPCARDCOMPOSE(S, P)
#define GW_TEXTS_EQUIPBESET(S, P)
#define GW_TEXTS_EQUIPCARDDECOMPOSE(S, P)
#define GW_TEXTS_STONESPLIT(S, P)
#define GW_TEXTS_EQUIPRAISE(S, P)
#define GW_TEXTS_EQUIPGODBLESSCAST(S, P)
#define GW_TEXTS_EQUIPATTRMERGE(S, P)
#define GW_TEXTS_EQUIPATTRREPAIR(S, P)                                                                        \
    S(kLuaSetOpen, Lua, "AttrRepair_SetOpen")                                                                 \
    S(kLuaClear, Lua, "AttrRepair_Clear")                                                                     \
    S(kLuaRepair, Lua, "AttrRepair_Repair")                                                                   \
    P(kOpenFormat, Format, "%d")
#define GW_TEXTS_EQUIPEMBROIDER(S, P)
#define GW_TEXTS_EQUIPSPLIT(S, P)                                                                             \
    P(kLuaOpenUI, Lua, "lua_EquipSplit_OpenUI")                                                               \
    P(kLuaCloseUI, Lua, "lua_EquipSplit_CloseUI")                                                             \
    P(kLuaGetEquipCardNum, Lua, "lua_EquipSplit_GetEquipCardNum")                                             \
    P(kRefineDialog, Control, "UI.gameui.SplitDlg_Refine")                                                    \
    P(kMaterialDialog, Control, "UI.gameui.SplitDlg_Material")                                                \
    P(kRefineConfirm, Control, "UI.gameui.SplitDlg_Refine.ConfirmButton")                                     \
    P(kMaterialConfirm, Control, "UI.gameui.SplitDlg_Material.ConfirmButton")                                 \
    P(kUpdateFormat, Format, "%d, %d, %d")
#define GW_TEXTS_EQUIPEXCHANGE(S, P)
#define GW_TEXTS_EQUIPLOCK(S, P)
#define GW_TEXTS_EQUIPSUIT(S, P)
#define GW_TEXTS_HPMPCONTAINER(S, P)
#define GW_TEXTS_REPUTATION(S, P)
#define GW_TEXTS_EQUIPOTHER(S, P)

// (namespace, block) pairs: every block of the catalogue, for the name list and the round-trip test.
#define GW_CATALOGUE_BLOCKS(B)                                                                                \
    B(Host, GW_TEXTS_HOST)                                                                                    \
    B(Colours, GW_TEXTS_COLOURS)                                                                              \
    B(EquipRefine, GW_TEXTS_EQUIPREFINE)                                                                      \
    B(FightingCapability, GW_TEXTS_FIGHTINGCAPABILITY)                                                        \
    B(EquipCardCompose, GW_TEXTS_EQUIPCARDCOMPOSE)                                                            \
    B(EquipBeset, GW_TEXTS_EQUIPBESET)                                                                        \
    B(EquipCardDecompose, GW_TEXTS_EQUIPCARDDECOMPOSE)                                                        \
    B(StoneSplit, GW_TEXTS_STONESPLIT)                                                                        \
    B(EquipRaise, GW_TEXTS_EQUIPRAISE)                                                                        \
    B(EquipGodBlessCast, GW_TEXTS_EQUIPGODBLESSCAST)                                                          \
    B(EquipAttrMerge, GW_TEXTS_EQUIPATTRMERGE)                                                                \
    B(EquipAttrRepair, GW_TEXTS_EQUIPATTRREPAIR)                                                              \
    B(EquipEmbroider, GW_TEXTS_EQUIPEMBROIDER)                                                                \
    B(EquipSplit, GW_TEXTS_EQUIPSPLIT)                                                                        \
    B(EquipExchange, GW_TEXTS_EQUIPEXCHANGE)                                                                  \
    B(EquipLock, GW_TEXTS_EQUIPLOCK)                                                                          \
    B(EquipSuit, GW_TEXTS_EQUIPSUIT)                                                                          \
    B(HpMpContainer, GW_TEXTS_HPMPCONTAINER)                                                                  \
    B(Reputation, GW_TEXTS_REPUTATION)                                                                        \
    B(EquipOther, GW_TEXTS_EQUIPOTHER)

#define GW_TEXT_DEFINE_S(id, kind, clear) inline constexpr auto id = ::gw::Scramble(clear);
#define GW_TEXT_DEFINE_P(id, kind, clear) inline constexpr const char id[] = clear;
#define GW_TEXT_DEFINE_BLOCK(ns, block)                                                                        \
    namespace ns {                                                                                            \
    block(GW_TEXT_DEFINE_S, GW_TEXT_DEFINE_P)                                                                 \
    }

namespace gw::txt {
GW_CATALOGUE_BLOCKS(GW_TEXT_DEFINE_BLOCK)
} // namespace gw::txt

namespace gw {

// The clear text of a stored scrambled entry (cached; the pointer stays valid until unload).
template <size_t N>
inline const char* Clear(const Scrambled<N>& scrambled)
{
    return UnscrambleText(scrambled.s);
}
// Plain entries are their own clear text.
inline const char* Clear(const char* plain) { return plain; }

} // namespace gw
