// The catalogue of every name and text the library hands to the host by name: host component names,
// control paths, resource paths, Lua function and table-key names, named tables, colour codes, script-event
// formats and tips. S entries are stored scrambled (only the scrambled bytes reach the binary) and read
// with Clear(); P entries are plain literals. The name list of docs/names.md is generated from this file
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
    S(kPacketSender, Component, "Net.PacketSender")                                                           \
    S(kOutfitChannel, Component, "Net.OutfitChannel")                                                         \
    S(kWorldState, State, "GameState")                                                                        \
    S(kPickCursor, Cursor, "PickItemCursor")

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
// Each entry here is scrambled, so a use goes through Clear(). The images run icon then detail,
// but a fixed stride does not hold: base is 3 and 4, equip 5 and 6, skill 7 and 8, while the pet
// group puts pet_name between them (9, 10, 11) and so pushes cell to 12 and 13. Code that computes
// an index as 3 plus twice the group number is right up to the pet icon (9) and then lands on
// detail_pet (11) instead of icon_cell (12). Tables count from 1, images from 0, and table numbers
// do not follow the groups: CapabilitySkillB is 5, CapabilitySkillC is 10. Keep the numbers when
// adding entries.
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
// The two busy names stand in the order GemDialogsBusy asks its modules: gem removal first, then
// raise and wash. The two update formats differ only in their fourth field. With 3, 1, 20 and the
// text x, kUpdateFormat gives "3, 1, 20, 'x'", where the quotes make the last field a script
// string; kUpdateZeroFormat with a fourth number 0 gives "3, 1, 20, 0", a plain number. A caller
// has to pick the format by the type of its last argument, because a number read as %s, or a text
// read as %d, is undefined behaviour in printf-style formatting. kTipAttrsDiffer takes one number,
// the gem level in its text.
#define GW_TEXTS_EQUIPCARDCOMPOSE(S, P)                                                                       \
    S(kBusyFirst, Component, "StoneSplit")                                                                    \
    S(kBusySecond, Component, "EquipRaise")                                                                   \
    S(kRefusalTip, Tip, "当前状态无法执行宝石合成操作")                                                       \
    S(kOneIntFormat, Format, "%d")                                                                            \
    S(kUpdateFormat, Format, "%d, %d, %d, '%s'")                                                              \
    S(kUpdateZeroFormat, Format, "%d, %d, %d, %d")                                                            \
    S(kTipComposable, Tip, "放入的四颗宝石可以合成，合成后将获得下一级宝石")                                  \
    S(kTipAttrsDiffer, Format, "四颗宝石的属性不同，无法合成%d级宝石")                                        \
    S(kTipIncomplete, Tip, "请放入四颗同等级的宝石")                                                          \
    S(kAttrMark, Image, "Res\\UIRes\\ExEquipDlg\\composeattrmark.gsa")                                        \
    S(kIncompleteMark, Image, "Res\\UIRes\\ExEquipDlg\\composeincomplete.gsa")                                \
    S(kImage0, Image, "Res\\UIRes\\ExEquipDlg\\composeglow.gsa")                                              \
    S(kImage1, Image, "Res\\UIRes\\ExEquipDlg\\composestart.gsa")                                             \
    S(kImage2, Image, "Res\\UIRes\\ExEquipDlg\\composesparkle.gsa")                                           \
    S(kImage3, Image, "Res\\UIRes\\ExEquipDlg\\composefade.gsa")                                              \
    S(kImage4, Image, "Res\\UIRes\\ExEquipDlg\\composecharge.gsa")                                            \
    S(kImage5, Image, "Res\\UIRes\\ExEquipDlg\\composesuccess.gsa")                                           \
    S(kImage6, Image, "Res\\UIRes\\ExEquipDlg\\composefail.gsa")                                              \
    S(kImage7, Image, "Res\\UIRes\\ExEquipDlg\\composeresult.gsa")                                            \
    S(kLuaSetOpen, Lua, "Compose_SetOpen")                                                                    \
    S(kLuaStart, Lua, "Compose_Start")                                                                        \
    S(kLuaRemoveGem, Lua, "Compose_RemoveGem")                                                                \
    S(kLuaGetCost, Lua, "Compose_GetCost")                                                                    \
    S(kLuaIsIdle, Lua, "Compose_IsIdle")                                                                      \
    S(kLuaRequestInfo, Lua, "Compose_RequestInfo")                                                            \
    S(kLuaResetStage, Lua, "Compose_ResetStage")                                                              \
    S(kLuaGetSkillInfo, Lua, "Compose_GetSkillInfo")                                                          \
    S(kKeySkillPoints, Key, "SkillPoints")                                                                    \
    S(kKeyComposePoints, Key, "ComposeSkillPoints")                                                           \
    S(kKeyComposeFlat, Key, "ComposeSkillFlat")                                                               \
    S(kKeyComposePerMille, Key, "ComposeSkillPerMille")                                                       \
    S(kKeySkillValue, Key, "ComposeSkillValue")                                                               \
    S(kKeySkillLevel, Key, "ComposeSkillLevel")
// The Tooltip entries are fragments to be joined, not whole texts. An opening piece sets a colour
// and its closing piece resets it with /C00, so leaving out a closing piece lets the colour run on
// into what follows. kTipAttrOpen already holds the plus sign and kTipAttrClose the line break:
// the value 12 with kTipPercent joins to "/C01+12%/C00" and a new line, so a value formatted with
// its own sign would show two. The name and info closings carry no line break. kTipPercent is a
// single percent sign, meant to be appended as text; inside a printf-style format string it would
// have to be doubled.
#define GW_TEXTS_EQUIPBESET(S, P)                                                                             \
    S(kBusyModule, Module, "StoneSplit")                                                                      \
    S(kUpdateFormat, Format, "%d, %d, %d")                                                                    \
    S(kOpenBusyTip, Tip, "您正在进行宝石摘除，无法进行宝石镶嵌。")                                             \
    S(kStateRefusedTip, Tip, "您现在无法进行宝石镶嵌。")                                                      \
    S(kFamilyTip, Tip, "该装备已镶嵌同类宝石，不能重复镶嵌。")                                                \
    S(kNoGemTip, Tip, "请放入需要镶嵌的宝石。")                                                              \
    S(kEmptyCellTip, Tip, "请放入需要镶嵌宝石的装备")                                                        \
    S(kTipNameOpen, Tooltip, "/C03")                                                                          \
    S(kTipNameClose, Tooltip, "/C00")                                                                         \
    S(kTipInlaidHeading, Tooltip, "/C02已镶嵌的宝石/C00")                                                     \
    S(kTipAttrOpen, Tooltip, "/C01+")                                                                         \
    S(kTipAttrClose, Tooltip, "/C00\n")                                                                       \
    S(kTipInfoOpen, Tooltip, "/C06")                                                                          \
    S(kTipInfoClose, Tooltip, "/C00")                                                                         \
    S(kTipPercent, Tooltip, "%")                                                                              \
    S(kLuaSetOpen, Lua, "Beset_SetOpen")                                                                      \
    S(kLuaClearCell, Lua, "Beset_ClearCell")                                                                  \
    S(kLuaSend, Lua, "Beset_Send")                                                                            \
    S(kLuaGetCost, Lua, "Beset_GetCost")                                                                      \
    S(kLuaCancelPick, Lua, "Beset_CancelPick")                                                                \
    P(kLuaGetCardLevel, Lua, "BesetGetCardLevel")
// Only the number format is scrambled here; the five Lua names are plain arrays and can be passed
// with or without Clear(). Lua identifiers are case-sensitive, so the capital C inside
// CountStoneDeComposeCharm is part of the name and has to match the script letter for letter.
// kOneIntFormat also exists in the gem compose block with the same text; the two are separate
// constants in separate namespaces, so changing one leaves the other as it was.
#define GW_TEXTS_EQUIPCARDDECOMPOSE(S, P)                                                                     \
    S(kOneIntFormat, Format, "%d")                                                                            \
    P(kLuaClearEquip, Lua, "DecomposeClearEquip")                                                             \
    P(kLuaToggleStatus, Lua, "DecomposeToggleStatus")                                                         \
    P(kLuaGetCost, Lua, "DecomposeGetCost")                                                                   \
    P(kLuaDecompose, Lua, "DecomposeCard")                                                                    \
    P(kLuaCountCharms, Lua, "CountStoneDeComposeCharm")
// The open event carries three numbers and the update event one, so the two formats cannot be
// swapped: "%d, %d, %d" fed with a single argument would read arguments that were never passed.
// kBusyTip tells the player that equipment refining is under way, yet the block holds no module
// name for that check; the name is kFeature3 in the FeatureModules block. In the other direction,
// gem compose and gem inlay keep this module's own name, StoneSplit, in their blocks as kBusyFirst
// and kBusyModule. Renaming the module therefore means changing both of those entries together
// with its registration.
#define GW_TEXTS_STONESPLIT(S, P)                                                                             \
    S(kFrameImage, Image, "Res\\UIRes\\ExEquipDlg\\stonesplitframe.gsa")                                      \
    S(kOpenFormat, Format, "%d, %d, %d")                                                                      \
    S(kUpdateFormat, Format, "%d")                                                                            \
    S(kNotEquipmentTip, Tip, "请放入需要摘除宝石的装备。")                                                    \
    S(kBusyTip, Tip, "您正在进行装备精炼，无法进行宝石摘除。")                                                \
    S(kNoToolTip, Tip, "您的背包中没有宝石摘除工具。")                                                        \
    S(kLuaSetOpen, Lua, "StoneSplit_SetOpen")                                                                 \
    S(kLuaSelect, Lua, "StoneSplit_Select")                                                                   \
    S(kLuaConfirm, Lua, "StoneSplit_Confirm")                                                                 \
    S(kLuaEndUse, Lua, "StoneSplit_EndUse")                                                                   \
    P(kLuaIsDisappearStone, Lua, "IsDisappearStone")                                                          \
    P(kLuaGetCost, Lua, "lua_SplitGetCost")
// Wash and raise are opened by two separate Lua functions but share one information function. The
// key names pair up for money and item number, one for wash and one for raise; the three level
// rates and the added rate exist for wash only, so there is no raise rate to look up. Reading a
// Lua table with a key it does not hold gives nil and raises no error, so a spelling that differs
// from the script, even in the capitals of WashLV1Rate, shows up as a missing value rather than as
// a failure at the lookup.
#define GW_TEXTS_EQUIPRAISE(S, P)                                                                             \
    S(kIntFormat, Format, "%d")                                                                               \
    P(kLuaOpenWash, Lua, "lua_OpenEquipWashUI")                                                               \
    P(kLuaOpenRaise, Lua, "lua_OpenEquipRaiseUI")                                                             \
    P(kLuaGetInfo, Lua, "lua_GetEquipRaiseInfo")                                                              \
    P(kKeyWashMoney, Key, "WashMoney")                                                                        \
    P(kKeyRaiseMoney, Key, "RaiseMoney")                                                                      \
    P(kKeyWashItemNum, Key, "WashItemNum")                                                                    \
    P(kKeyRaiseItemNum, Key, "RaiseItemNum")                                                                  \
    P(kKeyWashLV1Rate, Key, "WashLV1Rate")                                                                    \
    P(kKeyWashLV2Rate, Key, "WashLV2Rate")                                                                    \
    P(kKeyWashLV3Rate, Key, "WashLV3Rate")                                                                    \
    P(kKeyWashAddRate, Key, "WashAddRate")
// Three event formats cover a number, one text and two texts. The quotes belong to the format, so
// a caller passes the bare text: A and B through kTwoTextFormat give "'A', 'B'", and a text that
// already carries quotes would end up with two pairs. The two colour entries are eight characters
// long, unlike the four-character codes of the Colours block, so code that skips or measures a
// colour code by a fixed length of four does not fit them. kResultEffect is a bare file name with
// no folder, whereas the selection effect of the EquipSuit block is stored with its full path.
#define GW_TEXTS_EQUIPGODBLESSCAST(S, P)                                                                      \
    P(kLuaOpenUi, Lua, "lua_EquipGodBlessCast_OpenUI")                                                        \
    P(kLuaCloseUi, Lua, "lua_EquipGodBlessCast_CloseUI")                                                      \
    S(kIntFormat, Format, "%d")                                                                               \
    S(kTwoTextFormat, Format, "'%s', '%s'")                                                                   \
    S(kTextFormat, Format, "'%s'")                                                                            \
    P(kColourKindA, Colour, "/C011000")                                                                       \
    P(kColourKindB, Colour, "/C012000")                                                                       \
    P(kResultEffect, Effect, "GZ60_31103.eff")
// The single event format takes four texts, each set in quotes of its own. The script side can
// tell the values apart only by position, so the order of the arguments is part of the contract,
// and four have to be passed even when a value is blank: its pair of quotes then still holds the
// place and the later values do not move up. For example a, b, c and d give "'a', 'b', 'c', 'd'".
// The two Lua names are plain text and only the format is scrambled.
#define GW_TEXTS_EQUIPATTRMERGE(S, P)                                                                         \
    P(kLuaOpenUi, Lua, "lua_EquipAttrMerge_OpenUI")                                                           \
    P(kLuaCloseUi, Lua, "lua_EquipAttrMerge_CloseUI")                                                         \
    S(kFourTextFormat, Format, "'%s', '%s', '%s', '%s'")
// Here the Lua names are scrambled and the format is plain, the reverse of the merge block above,
// so the kind of an entry says nothing about how it is stored. Reading both sorts through Clear()
// keeps a caller independent of that choice: an entry moved from P to S, or back, then needs no
// change at the place of use. Code that passes a P entry straight on as a character pointer relies
// on it being a plain array and has to be adapted when the entry moves to S.
#define GW_TEXTS_EQUIPATTRREPAIR(S, P)                                                                        \
    S(kLuaSetOpen, Lua, "AttrRepair_SetOpen")                                                                 \
    S(kLuaClear, Lua, "AttrRepair_Clear")                                                                     \
    S(kLuaRepair, Lua, "AttrRepair_Repair")                                                                   \
    P(kOpenFormat, Format, "%d")
// The four time formats each print one number with its unit, so a duration has to be divided
// before it is formatted: 90061 seconds are 1 day, 1 hour, 1 minute and 1 second, which give "1天",
// "1小时", "1分钟" and "1秒". The event formats here separate fields with a comma and no space, and
// kSplitFormat quotes its third field because it is a text. kOpenFormat and kRubbingFormat hold
// the same text but belong to different events, so either can change alone. The Lua names begin
// with EmBroid_, with a capital B, while the cursor names begin with Embroid; since Lua compares
// case, neither spelling can be copied onto the other.
#define GW_TEXTS_EQUIPEMBROIDER(S, P)                                                                         \
    S(kFrameImage, Image, "Res\\UIRes\\ExEquipDlg\\embroidframe.gsa")                                         \
    S(kCursorClear, Cursor, "EmbroidClearCursor")                                                             \
    S(kCursorCut, Cursor, "EmbroidCutCursor")                                                                 \
    S(kCursorRubbing, Cursor, "EmbroidRubbingCursor")                                                         \
    S(kDayFormat, Format, "%d天")                                                                             \
    S(kHourFormat, Format, "%d小时")                                                                          \
    S(kMinuteFormat, Format, "%d分钟")                                                                        \
    S(kSecondFormat, Format, "%d秒")                                                                          \
    S(kOpenFormat, Format, "%d,%d")                                                                           \
    S(kSplitFormat, Format, "%d,%d,'%s'")                                                                     \
    S(kCountFormat, Format, "%d")                                                                             \
    S(kRubbingFormat, Format, "%d,%d")                                                                        \
    S(kLuaSetPlayerState, Lua, "EmBroid_SetPlayerState")                                                      \
    S(kLuaClearCell, Lua, "EmBroid_ClearCell")                                                                \
    S(kLuaReleaseEquip, Lua, "EmBroid_ReleaseEquip")                                                          \
    S(kLuaGetHoleInfo, Lua, "EmBroid_GetHoleInfo")                                                            \
    S(kLuaSetMode, Lua, "EmBroid_SetMode")                                                                    \
    S(kLuaSplit, Lua, "EmBroid_Split")                                                                        \
    S(kLuaGetOpenCost, Lua, "EmBroid_GetOpenCost")                                                            \
    S(kLuaOpenHole, Lua, "EmBroid_OpenHole")                                                                  \
    S(kLuaEmbroider, Lua, "EmBroid_Embroider")                                                                \
    S(kLuaReleaseMaterial, Lua, "EmBroid_ReleaseMaterial")                                                    \
    S(kLuaClear, Lua, "EmBroid_Clear")                                                                        \
    S(kLuaCut, Lua, "EmBroid_Cut")                                                                            \
    S(kLuaRubbing, Lua, "EmBroid_Rubbing")                                                                    \
    S(kLuaHasEquip, Lua, "EmBroid_HasEquip")                                                                  \
    S(kLuaRoll, Lua, "EmBroid_Roll")                                                                          \
    S(kLuaForgetRoll, Lua, "EmBroid_ForgetRoll")                                                              \
    S(kLuaGetRoll, Lua, "EmBroid_GetRoll")                                                                    \
    S(kLuaKeepRoll, Lua, "EmBroid_KeepRoll")                                                                  \
    S(kLuaSetFrames, Lua, "EmBroid_SetFrames")                                                                \
    S(kLuaIsMaterialBound, Lua, "EmBroid_IsMaterialBound")                                                    \
    S(kLuaIsEquipBound, Lua, "EmBroid_IsEquipBound")                                                          \
    P(kKeyHoleStat, Key, "nHoleStat")                                                                         \
    P(kKeyAttr, Key, "nAttr")                                                                                 \
    P(kKeyValue, Key, "nValue")                                                                               \
    P(kKeyHoleIndex, Key, "nHoleIndex")
// The confirm buttons are stored as full control paths, each being its dialog's path with
// ".ConfirmButton" added. The paths are separate literals that are not built from one another, so
// renaming or moving a dialog means editing two entries; with only the first changed, the dialog
// would be found and its button not. The paths spell gameui in lower case, unlike the component
// name UI.GameUI in the Host block, and should be kept in step with the host's control names.
// Entries here are all plain, so they can be used directly. The identifiers end in UI with two
// capitals, where the bless and merge blocks write Ui.
#define GW_TEXTS_EQUIPSPLIT(S, P)                                                                             \
    P(kLuaOpenUI, Lua, "lua_EquipSplit_OpenUI")                                                               \
    P(kLuaCloseUI, Lua, "lua_EquipSplit_CloseUI")                                                             \
    P(kLuaGetEquipCardNum, Lua, "lua_EquipSplit_GetEquipCardNum")                                             \
    P(kRefineDialog, Control, "UI.gameui.SplitDlg_Refine")                                                    \
    P(kMaterialDialog, Control, "UI.gameui.SplitDlg_Material")                                                \
    P(kRefineConfirm, Control, "UI.gameui.SplitDlg_Refine.ConfirmButton")                                     \
    P(kMaterialConfirm, Control, "UI.gameui.SplitDlg_Material.ConfirmButton")                                 \
    P(kUpdateFormat, Format, "%d, %d, %d")
// Three of the four Lua names carry no module prefix, unlike the prefixed names that other blocks
// use. If the scripts define them as globals, a second function with the same name in the same Lua
// state replaces the first without an error, so a new script function must not reuse
// MarkItemChosen, DoEquipUpdate or OnEndUpgrade. The trade page is a host component and the only
// scrambled entry of the block.
#define GW_TEXTS_EQUIPEXCHANGE(S, P)                                                                          \
    S(kTradePage, Component, "NPC.TradePage")                                                                 \
    P(kLuaMarkItemChosen, Lua, "MarkItemChosen")                                                              \
    P(kLuaDoEquipUpdate, Lua, "DoEquipUpdate")                                                                \
    P(kLuaOnEndUpgrade, Lua, "OnEndUpgrade")                                                                  \
    P(kLuaGetUpgradeCardNum, Lua, "lua_GetEquipUpgradeCardNum")
// The module hands over just two function names and has no tip, format or image of its own. The
// lock components it might be confused with, kSafeLock and kSafeLockPlain, are entries of the Host
// block and name a different object from these functions.
#define GW_TEXTS_EQUIPLOCK(S, P)                                                                              \
    S(kLuaSend, Lua, "EquipLock_Send")                                                                        \
    S(kLuaReset, Lua, "EquipLock_Reset")
// The two set tips repeat the set number, so it has to be passed twice: set 3 named X goes into
// kNamedTip as 3, X, 3 and gives "/C03第3套：X/C00，右键点击穿上第3套装备", while kNumberTip takes 3, 3 and
// leaves the name out. Passing the arguments of one to the other puts a number where a text is
// read. kItemTip and kNameFormat are a bare "%s" for a reason: a name sent as an argument is
// printed as it stands, whereas a name used as the format itself would have a percent sign in it
// read as a conversion.
#define GW_TEXTS_EQUIPSUIT(S, P)                                                                              \
    S(kSendContext, Component, "Net.OutfitSendContext")                                                       \
    S(kEquipConfirm, Component, "Item.EquipConfirm")                                                          \
    S(kSelectionAnchor, Component, "UI.SelectionAnchor")                                                      \
    S(kSelectionEffect, Effect, "Res\\Effect\\UI\\suitselect.eff")                                            \
    S(kListImage, Image, "Res\\UIRes\\EquipSuitDlg\\suiticon.gsa")                                            \
    S(kLuaSetEditMode, Lua, "EquipSuit_SetEditMode")                                                          \
    S(kLuaSelect, Lua, "EquipSuit_Select")                                                                    \
    S(kLuaSaveAndEquip, Lua, "EquipSuit_SaveAndEquip")                                                        \
    S(kLuaSave, Lua, "EquipSuit_Save")                                                                        \
    S(kLuaCopyWorn, Lua, "EquipSuit_CopyWorn")                                                                \
    S(kLuaClearPreview, Lua, "EquipSuit_ClearPreview")                                                        \
    S(kLuaRename, Lua, "EquipSuit_Rename")                                                                    \
    S(kLuaRotate, Lua, "EquipSuit_Rotate")                                                                    \
    S(kLuaSelectAndEquip, Lua, "EquipSuit_SelectAndEquip")                                                    \
    S(kNamedTip, Format, "/C03第%d套：%s/C00，右键点击穿上第%d套装备")                                      \
    S(kNumberTip, Format, "/C03第%d套/C00，右键点击穿上第%d套装备")                                           \
    S(kItemTip, Format, "%s")                                                                                 \
    S(kNameFormat, Format, "%s")
// The twelve reserve keys follow one pattern, Act or Pet, then Hp or Mp, then Total, Cur or Recov,
// which is 2 x 2 x 3 names. The key behind kKeyGoldNeed is spelled nGlodNeed; the text and not the
// identifier is what the lookup uses, so it must stay equal to the script's spelling. kHpLine and
// kMpLine print their numbers in the order given: 300 and 1000 show as "生命储量：300/1000".
// kEmptyTitle closes its own markup with /C00/F00/T00, so a line added after it does not inherit
// the title's style. The image paths use forward slashes, unlike those of the equipment dialogs.
#define GW_TEXTS_HPMPCONTAINER(S, P)                                                                          \
    S(kFurtherService, Component, "Scene.SceneMgr")                                                           \
    P(kLuaUpdateInfo, Lua, "lua_UpdateHpMpContainerInfo")                                                     \
    P(kHpImage, Image, "res/uires/hpmpcontainer/HpBk.gsa")                                                    \
    P(kMpImage, Image, "res/uires/hpmpcontainer/MpBk.gsa")                                                    \
    P(kPanelEffect, Effect, "GZ60_31157.eff")                                                                 \
    P(kHpEffect, Effect, "GZ40_30000.eff")                                                                    \
    P(kMpEffect, Effect, "GZ40_30004.eff")                                                                    \
    S(kRestoreHpText, Format, "续命珠为你恢复了%d点生命值")                                                   \
    S(kRestoreMpText, Format, "续命珠为你恢复了%d点法力值")                                                   \
    S(kRestorePetHpText, Format, "续命珠为宠物恢复了%d点生命值")                                              \
    S(kRestorePetMpText, Format, "续命珠为宠物恢复了%d点法力值")                                              \
    S(kGoldRefillText, Format, "续命珠已自动补满，花费%d金币")                                                \
    S(kNpcRefillText, Format, "续命珠已补满，花费%d游戏币")                                                   \
    P(kEmptyTitle, Tip, "/F01/T01/C01天仙续命/C00/F00/T00")                                                   \
    P(kEmptyBody, Tip, "装备续命珠后可以自动为角色和宠物补充生命值和法力值")                                  \
    P(kHpLine, Format, "生命储量：%d/%d")                                                                     \
    P(kMpLine, Format, "法力储量：%d/%d")                                                                     \
    P(kOpenPanelLine, Tip, "点击打开面板")                                                                    \
    P(kKeyActHpTotal, Key, "nActHpTotal")                                                                     \
    P(kKeyActHpCur, Key, "nActHpCur")                                                                         \
    P(kKeyActHpRecov, Key, "nActHpRecov")                                                                     \
    P(kKeyActMpTotal, Key, "nActMpTotal")                                                                     \
    P(kKeyActMpCur, Key, "nActMpCur")                                                                         \
    P(kKeyActMpRecov, Key, "nActMpRecov")                                                                     \
    P(kKeyPetHpTotal, Key, "nPetHpTotal")                                                                     \
    P(kKeyPetHpCur, Key, "nPetHpCur")                                                                         \
    P(kKeyPetHpRecov, Key, "nPetHpRecov")                                                                     \
    P(kKeyPetMpTotal, Key, "nPetMpTotal")                                                                     \
    P(kKeyPetMpCur, Key, "nPetMpCur")                                                                         \
    P(kKeyPetMpRecov, Key, "nPetMpRecov")                                                                     \
    P(kKeyGoldNeed, Key, "nGlodNeed")                                                                         \
    P(kKeyAutoRecover, Key, "nAutoRecover")
// The event formats place the text without quotes, unlike the quoted '%s' of the bless and merge
// blocks, so the text goes into the event exactly as it was passed. The order of types differs
// between the formats: kChangeFormat takes a number and then a text, kLevelReachedFormat two
// texts, and kLevelProgressFormat a text and then a number, so a name X with 250 prints as
// "X(250)". Because printf-style arguments are not converted to the type the format expects,
// swapping a number and a text is undefined behaviour rather than a wrong label.
#define GW_TEXTS_REPUTATION(S, P)                                                                             \
    S(kDefinitionTable, Table, "ReputationDefine")                                                            \
    S(kChangeFormat, Format, "%d,%s")                                                                         \
    S(kLevelReachedFormat, Format, "%s,%s")                                                                   \
    S(kLevelEffect, Effect, "GZ60_31201.eff")                                                                 \
    S(kLevelNameFormat, Format, "%s")                                                                         \
    S(kLevelProgressFormat, Format, "%s(%d)")
// The seven feature modules the equipment menu opens by name (names 3 and 7 take an argument to Open, the
// other five none); gem removal asks name 3 whether it is open. Names 4 to 6 stand for feature modules of the
// client.
#define GW_TEXTS_FEATUREMODULES(S, P)                                                                         \
    S(kFeature1, Module, "EquipBeset")                                                                        \
    S(kFeature2, Module, "EquipCardDecompose")                                                                \
    S(kFeature3, Module, "EquipRefine")                                                                       \
    S(kFeature4, Module, "EquipIdentify")                                                                     \
    S(kFeature5, Module, "EquipInherit")                                                                      \
    S(kFeature6, Module, "EquipStarUp")                                                                       \
    S(kFeature7, Module, "EquipCardCompose")
// The equipment menu, the split tool's pick mode and the embroidery tools.
#define GW_TEXTS_EQUIPOTHER(S, P)                                                                             \
    S(kMenuFilter, Component, "UI.MenuEntryFilter")                                                           \
    S(kItemTipService, Component, "UI.ItemTipService")                                                        \
    S(kMenuItemTable, Table, "EquipMenuItem")                                                                 \
    S(kLabel0, Tip, "宝石合成")                                                                               \
    S(kLabel1, Tip, "装备升星")                                                                               \
    S(kLabel2, Tip, "宝石镶嵌")                                                                               \
    S(kLabel3, Tip, "装备精炼")                                                                               \
    S(kLabel4, Tip, "宝石分解")                                                                               \
    S(kLabel5, Tip, "装备继承")                                                                               \
    S(kLabel6, Tip, "装备鉴定")                                                                               \
    S(kLabel7, Tip, "快速合成")                                                                               \
    S(kLabel8, Tip, "自动精炼")                                                                               \
    S(kLabel9, Tip, "装备拆分")                                                                               \
    S(kNotBoundFormat, Format, "物品%d尚未绑定，使用后将与你绑定")                                            \
    S(kLuaSetPickMode, Lua, "EquipOther_SetPickMode")                                                         \
    S(kLuaConfirmPick, Lua, "EquipOther_ConfirmPick")                                                         \
    S(kLuaCheckCost, Lua, "EquipOther_CheckCost")                                                             \
    S(kLuaOpenFeature, Lua, "EquipOther_OpenFeature")                                                         \
    S(kLuaGetWornLevel, Lua, "EquipOther_GetWornLevelInfo")                                                   \
    S(kLuaSuppressCursor, Lua, "EquipOther_SetPickCursorSuppressed")                                          \
    S(kPickEndCursor, Cursor, "Normal")                                                                       \
    S(kGradeColour0, Colour, "/C00")                                                                          \
    S(kGradeColour1, Colour, "/C00")                                                                          \
    S(kGradeColour2, Colour, "/C02")                                                                          \
    S(kGradeColour3, Colour, "/C03")                                                                          \
    S(kGradeColour4, Colour, "/C05")                                                                          \
    S(kSplitItemFormat, Format, "%s%s")                                                                       \
    S(kOpenWareFormat, Format, "%d")                                                                          \
    S(kOpenSplitFormat, Format, "%d,%s")                                                                      \
    P(kToolCursorNone, Cursor, "Normal")                                                                      \
    P(kToolCursorScissors, Cursor, "ArmSkillScissors")                                                        \
    P(kToolCursorRubbings, Cursor, "ArmSkillRubbings")                                                        \
    P(kRubbingFormat, Format, "%s%s/C00")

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
    B(FeatureModules, GW_TEXTS_FEATUREMODULES)                                                                \
    B(EquipOther, GW_TEXTS_EQUIPOTHER)

// Making the entry constexpr forces Scramble to run during compilation; the literal is then only
// an input to a constant expression and need not be stored, whereas a run-time call would bring
// the clear text into the binary. The auto is needed because the type, Scrambled<N>, depends on
// the length of each text. With inline, the header can be included by many source files and they
// share one object per entry. The kind argument is dropped here; it stays in the blocks so that
// another pair of macros can expand the same entries and use it.
#define GW_TEXT_DEFINE_S(id, kind, clear) inline constexpr auto id = ::gw::Scramble(clear);
// The entry is an array and not a pointer, so sizeof counts the characters and the terminating
// zero: "%d" gives 3. As an argument the array turns into a const char*, which is why Clear()
// accepts it through its second overload; the template overload cannot deduce an N from a
// character array. The text is stored as written, so an entry that must not be readable in the
// binary belongs under S.
#define GW_TEXT_DEFINE_P(id, kind, clear) inline constexpr const char id[] = clear;
// The two macros above are handed to the block by name, without parentheses, so they expand only
// once the block puts each S or P entry in front of an argument list. The namespace is what lets
// blocks share identifiers: kImage0 exists in the refine, capability and compose blocks, and
// kLuaSetOpen in several more. Within one block an identifier can appear only once, as a second
// one is a redefinition. Each definition macro ends with its own semicolon, so entries in a block
// are written one after another with no separator.
#define GW_TEXT_DEFINE_BLOCK(ns, block)                                                                        \
    namespace ns {                                                                                            \
    block(GW_TEXT_DEFINE_S, GW_TEXT_DEFINE_P)                                                                 \
    }

namespace gw::txt {
// This one line defines the constants of every listed block. B(EquipLock, GW_TEXTS_EQUIPLOCK), for
// example, becomes namespace EquipLock with kLuaSend set to ::gw::Scramble("EquipLock_Send") and
// kLuaReset likewise, reached as gw::txt::EquipLock::kLuaSend. A new block has to be added to
// GW_CATALOGUE_BLOCKS as well as written, because without its pair no namespace is made and its
// uses do not compile. Compilers tend to report a mistake in any entry at this line, since the
// expansion happens here; the identifier in the message leads back to the entry.
GW_CATALOGUE_BLOCKS(GW_TEXT_DEFINE_BLOCK)
} // namespace gw::txt

namespace gw {

// The clear text of a stored scrambled entry (cached; the pointer stays valid until unload).
template <size_t N>
inline const char* Clear(const Scrambled<N>& scrambled)
{
    // Only the stored characters are passed on; N is deduced from the entry and serves to accept
    // any length. The result is owned by the cache, so a caller must neither free nor change it,
    // and anything that may outlive the library has to copy the text first. As an example,
    // Clear(txt::EquipRefine::kCountFormat) comes through here and gives "%d", while
    // Clear(txt::EquipRefine::kImage8), a plain entry, picks the overload below and gets its own
    // pointer back. The overload is chosen at compile time, so no test of the storage form is made
    // at run time.
    return UnscrambleText(scrambled.s);
}
// Plain entries are their own clear text.
inline const char* Clear(const char* plain) { return plain; }

} // namespace gw
