// The gem decompose dialog as a player and the server meet it: talk to the non-player character, put a gem
// in, read what the script is told, ask the cost and the charms, send, answer as the server.
#include <gtest/gtest.h>

#include <cstring>

#include "GemHost.h"

namespace {

namespace N = th::names::EquipCardDecompose;
using th::ComposeGem;

constexpr int kLevel4Gem = 20000411;

class Decompose : public ::testing::Test {
protected:
    th::DecomposeSession s{CreateEquipCardDecompose};
    th::Host& host = s.host;

    // A level-4 gem of type kLevel4Gem in bag cell 11, chosen into the dialog.
    void ChooseLevel4(bool withCharm = true)
    {
        host.items.itemNames[th::kDecomposeCharmBase + 40] = "Charm3";
        if (withCharm)
            th::GiveCharm(host, 30, 6666, gw::UseCode::DecomposeCharm, false, 2);
        s.GiveGem(11, {.level = 4, .typeId = kLevel4Gem});
        // ASSERT leaves only this helper, not the test that called it, so the caller goes on after
        // a failed choice.
        ASSERT_EQ(s.Use(1, 11), 1);
    }
    std::pair<double, double> LuaTwo(const std::string& name)
    {
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. The last
        // pushed result is on top, so -2 is the first value and -1 the second.
        EXPECT_EQ(s.Lua(name), 2);
        return {lua_tonumber(host.ui.L, -2), lua_tonumber(host.ui.L, -1)};
    }
    double LuaOne(const std::string& name)
    {
        EXPECT_EQ(s.Lua(name), 1);
        return lua_tonumber(host.ui.L, -1);
    }
};

// ---- what the host sees ----

TEST(DecomposeLoad, RegistersItsFunctionsAndCallbacksInOrder)
{
    th::DecomposeSession s(CreateEquipCardDecompose, false);
    EXPECT_EQ(s.host.ui.LuaNames(11), (std::vector<std::string>{"DecomposeClearEquip", "DecomposeToggleStatus",
                                                                "DecomposeGetCost", "DecomposeCard",
                                                                "CountStoneDeComposeCharm"}));
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : s.host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Pairs of callback kind and control, in the order of registration. Index 1 is the pair 17 and
    // 7, the one whose handler is then compared with IgnoreUiEvent.
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, int>>{{16, 0}, {17, 7}, {10, 7}, {15, 0}}));
    EXPECT_EQ(s.host.ui.callbacks[1].callback, &gw::IgnoreUiEvent);
    EXPECT_TRUE(s.host.logger.lines.empty());
    s.host.UnloadUi();
    EXPECT_EQ(s.host.ui.unregistered, std::vector<int>{11});
}

TEST(DecomposeLoad, MissingComponentsAreLoggedWithTheirLines)
{
    // A bare host instead of a session, because the components have to be gone before the module
    // is created and loaded.
    th::Host host;
    host.Remove(th::names::Host::kResourceMgr);
    host.Remove(th::names::Host::kSkillRecords);
    host.Remove(th::names::Host::kLuaHelper);
    host.Create(CreateEquipCardDecompose, "EquipCardDecompose", 11);
    host.LoadUi();
    EXPECT_EQ(host.logger.lines,
              (std::vector<std::string>{"VesperinLog|Assert File:GameLogic\\Gearwright\\EquipCardDecompose Line:244",
                                        "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipCardDecompose Line:247",
                                        "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipCardDecompose Line:250"}));
}

// ---- opening ----

struct OpenCase {
    const char* name;
    int service;
    bool player, removalOpen, raiseOpen, stateBlocked;
    // The expected outcome. The two are never both set: another open dialog or a refused state
    // gives the tip, while another service or a missing player is refused without a word.
    bool opens, tip;
};

class DecomposeOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(DecomposeOpen, TheServiceOpensUnlessAnotherDialogOrState48Refuses)
{
    const OpenCase& c = GetParam();
    th::DecomposeSession s(CreateEquipCardDecompose, false);
    th::BusyModules busy(s.host);
    busy.removal.open = c.removalOpen;
    busy.raise.open = c.raiseOpen;
    s.host.actors.hasPlayer = c.player;
    if (c.stateBlocked)
        s.host.actors.player.states.blocked[48] = true;
    // A leftover view in cell 0 tells the outcomes apart: opening empties the grid, a refusal
    // leaves the view where it was.
    s.GiveGem(3);
    s.host.items.Container(7)->views[0] = s.host.items.GetViewAt(1, 3); // something left in the grid
    // The event is answered with 0 in opened and refused rows alike, so the outcome has to be read
    // from the dialog itself.
    EXPECT_EQ(s.host.Raise(3100, 9, 0, c.service), 0);
    EXPECT_EQ(s.decompose->IsOpen(), c.opens ? 1 : 0);
    EXPECT_EQ(s.host.info.texts, c.tip ? std::vector<std::string>{"当前状态无法执行宝石分解操作"} : std::vector<std::string>{});
    EXPECT_EQ(s.Events(531), c.opens ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    EXPECT_EQ(s.host.actors.player.states.entered, c.opens ? std::vector<int>{48} : std::vector<int>{});
    EXPECT_EQ(s.Grid().GetView(0) == nullptr, c.opens);
}

// Each refusing row differs from Opens in one field, so a failure points at a single check. For
// example, AnotherService only changes 102 to 101.
INSTANTIATE_TEST_SUITE_P(
    Paths, DecomposeOpen,
    ::testing::Values(OpenCase{"AnotherService", 101, true, false, false, false, false, false},
                      OpenCase{"NoPlayer", 102, false, false, false, false, false, false},
                      OpenCase{"RemovalOpen", 102, true, true, false, false, false, true},
                      OpenCase{"RaiseOpen", 102, true, false, true, false, false, true},
                      OpenCase{"State48Refused", 102, true, false, false, true, false, true},
                      OpenCase{"Opens", 102, true, false, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Decompose, SafeLockClosedWithCheck6State2ClosesAndLeavesTheState)
{
    EXPECT_EQ(host.Raise(5400, 2, 6, 1), 0);
    EXPECT_EQ(s.decompose->IsOpen(), 1);
    EXPECT_EQ(host.Raise(5400, 2, 6, 2), 1);
    EXPECT_EQ(s.decompose->IsOpen(), 0);
    EXPECT_EQ(s.Events(531), (std::vector<std::string>{"1", "0"}));
    // Unlike the script's toggle with 0, this way of closing does not take the player out of state
    // 48.
    EXPECT_TRUE(host.actors.player.states.left.empty());
}

TEST_F(Decompose, ToggleStatusTakesExactlyOneArgument)
{
    ChooseLevel4();
    // The leading 0 would close the dialog if it came alone; with a second argument the call is
    // ignored and the gem stays in cell 4.
    s.Lua(N::kLuaToggleStatus, {0, 1});
    EXPECT_EQ(s.decompose->IsOpen(), 1);
    EXPECT_NE(s.Grid().GetView(4), nullptr);
    s.Lua(N::kLuaToggleStatus);
    EXPECT_EQ(s.decompose->IsOpen(), 1);
    s.Lua(N::kLuaToggleStatus, {0});
    EXPECT_EQ(s.decompose->IsOpen(), 0);
    EXPECT_EQ(s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{48});
    s.Lua(N::kLuaToggleStatus, {1});
    EXPECT_EQ(s.decompose->IsOpen(), 1);
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{48});
}

// ---- choosing a gem ----

TEST_F(Decompose, ALevel4GemShowsTheGemsBelowAndTheCharmOfTheirLevel)
{
    ChooseLevel4();
    IItemView* gem = s.Grid().GetView(4);
    ASSERT_NE(gem, nullptr);
    EXPECT_EQ(gem->GetKind(), gw::ItemKind::DisplayCopy);
    EXPECT_EQ(gem->GetTypeId(), kLevel4Gem);
    // The view in the grid is a copy, not the bag item. Its link carries the source, container 1
    // and cell 11, the same two numbers that stand in the gem's key of the request.
    auto* link = static_cast<th::ItemLink*>(DisplayLink(gem));
    EXPECT_EQ(std::make_pair(link->sourceContainer, link->sourcePos), std::make_pair(1, 11));
    for (int cell = 0; cell < 4; ++cell) {
        ASSERT_NE(s.Grid().GetView(cell), nullptr);
        EXPECT_EQ(s.Grid().GetView(cell)->GetTypeId(), kLevel4Gem - 10);
    }
    ASSERT_NE(s.Grid().GetView(5), nullptr);
    // The base is written out instead of using the helper's constant, so both have to agree:
    // 21331990 + 40 = 21332030, the type whose name is set to Charm3.
    EXPECT_EQ(s.Grid().GetView(5)->GetTypeId(), 21331990 + 40);
    EXPECT_EQ(s.Events(532), std::vector<std::string>{"0, 'Charm3' "});
}

TEST_F(Decompose, TheCharmSearchTriesTheUnboundVariantFirstAtTheLevelBelow)
{
    ChooseLevel4(false);
    th::GiveCharm(host, 40, 6667, gw::UseCode::DecomposeCharm, true);
    host.items.findCalls.clear();
    EXPECT_EQ(s.Lua(N::kLuaDecompose), 0);
    // The third number goes from 0, unbound, to 1, bound. The last is the level searched for: gem
    // level 4 gives 3.
    EXPECT_EQ(host.items.findCalls, (std::vector<std::vector<int>>{{1, 204, 0, 3}, {1, 204, 1, 3}}));
    const std::vector<uint8_t> r = s.LastRequest();
    ASSERT_EQ(r.size(), 138u);
    // Operation 16, then two four-byte keys of container, 0xFF, cell and count: the gem in cell 11
    // and the charm in cell 40.
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 9), (std::vector<uint8_t>{16, 1, 0xFF, 11, 1, 1, 0xFF, 40, 1}));
}

struct ChooseCase {
    const char* name;
    bool byUse;
    int container;
    // Used for gems in container 1 only; rows with notGem or another container build their item in
    // the test body.
    ComposeGem arranged;
    bool notGem;
    int answer;
    int message;
};

class DecomposeChoose : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(DecomposeChoose, RefusalsInTheirOrder)
{
    const ChooseCase& c = GetParam();
    th::DecomposeSession s(CreateEquipCardDecompose);
    if (c.notGem)
        s.host.items.Give(c.container, 5, {.typeId = 777, .kind = gw::ItemKind::Ordinary});
    else if (c.container == 1)
        s.GiveGem(5, c.arranged);
    else
        s.host.items.Give(c.container, 5, {.typeId = 20000405, .kind = gw::ItemKind::Gem});
    const int answer = c.byUse ? s.Use(c.container, 5) : s.Drop(c.container, 5, 7, 4);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(s.host.remind.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    EXPECT_EQ(s.Grid().GetView(4) != nullptr, c.answer == 1);
}

// The rows fix the order of the checks: an item that is no gem gets 24664 even from container 3,
// so the kind is checked before the container, whose refusal is silent. A stack of 3 with 3 locked
// is refused silently too.
INSTANTIATE_TEST_SUITE_P(
    Checks, DecomposeChoose,
    ::testing::Values(ChooseCase{"Level4ByUse", true, 1, {.level = 4}, false, 1, 0},
                      ChooseCase{"Level4ByDrop", false, 1, {.level = 4}, false, 1, 0},
                      ChooseCase{"Level3", true, 1, {.level = 3}, false, 0, 24668},
                      ChooseCase{"NotDecomposable", true, 1, {.level = 5, .decomposable = false}, false, 0, 24665},
                      ChooseCase{"NotAGem", true, 1, {}, true, 0, 24664},
                      ChooseCase{"NotAGemOutsideTheBag", true, 3, {}, true, 0, 24664},
                      ChooseCase{"GemOutsideTheBag", false, 3, {}, false, 0, 0},
                      ChooseCase{"WholeStackLocked", true, 1, {.level = 4, .count = 3, .locked = 3}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Decompose, ADropElsewhereThanCell4IsNotTaken)
{
    s.GiveGem(5, {.level = 4});
    EXPECT_EQ(s.Drop(1, 5, 7, 2), 0);
    EXPECT_EQ(s.Drop(1, 5, 8, 4), 0);
    EXPECT_EQ(s.Grid().GetView(4), nullptr);
}

TEST_F(Decompose, TheClosedDialogTakesNothing)
{
    s.Lua(N::kLuaToggleStatus, {0});
    s.GiveGem(5, {.level = 4});
    EXPECT_EQ(s.Use(1, 5), 0);
    EXPECT_EQ(s.Grid().GetView(4), nullptr);
}

TEST_F(Decompose, ChoosingAnotherGemReleasesEveryViewMadeForTheFirstOnce)
{
    ChooseLevel4();
    std::vector<th::ItemView*> first;
    for (int cell = 0; cell < 6; ++cell)
        first.push_back(static_cast<th::ItemView*>(s.Grid().GetView(cell)));
    s.GiveGem(12, {.level = 5});
    ASSERT_EQ(s.Use(1, 12), 1);
    for (th::ItemView* v : first)
        EXPECT_EQ(v->released, 1);
    // The successful reply empties the grid a second time; views released when the gem was
    // replaced must stay at one.
    ASSERT_EQ(host.Reply(0, 16), 1);
    for (th::ItemView* v : first)
        EXPECT_EQ(v->released, 1);
    // The sweep skips the types of the charm and the two gems, since the bag still holds those
    // items. The remaining views were made for the grid and must be let go once.
    for (auto& v : host.items.views)
        if (v->typeId != 6666 && v->typeId != kLevel4Gem && v->typeId != 20000512) {
            EXPECT_EQ(v->released, 1) << v->typeId;
        }
}

TEST_F(Decompose, ClearEquipEmptiesTheGemAndItsCharmOnly)
{
    ChooseLevel4();
    auto* gem = static_cast<th::ItemView*>(s.Grid().GetView(4));
    auto* charm = static_cast<th::ItemView*>(s.Grid().GetView(5));
    s.Lua(N::kLuaClearEquip, {3});
    EXPECT_NE(s.Grid().GetView(4), nullptr);
    // 4.7 is cut to 4. Clearing the gem takes the charm in cell 5 with it, while the preview in
    // cell 0 stays.
    s.Lua(N::kLuaClearEquip, {4.7});
    EXPECT_EQ(s.Grid().GetView(4), nullptr);
    EXPECT_EQ(s.Grid().GetView(5), nullptr);
    EXPECT_NE(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(gem->released, 1);
    EXPECT_EQ(charm->released, 1);
}

// The charm's name is given to the script with at most 50 bytes.
TEST_F(Decompose, InventoryChangedTellsTheCharmNameAgainWithin50Bytes)
{
    ChooseLevel4();
    host.items.itemNames[th::kDecomposeCharmBase + 40] = std::string(70, 'C');
    EXPECT_EQ(host.Raise(3300, 12), 0);
    EXPECT_EQ(s.Events(532).back(), "0, '" + std::string(50, 'C') + "' ");
    s.Lua(N::kLuaToggleStatus, {0});
    const size_t events = host.ui.scriptEvents.size();
    host.Raise(3300, 12);
    EXPECT_EQ(host.ui.scriptEvents.size(), events);
}

// ---- cost and charms ----

TEST_F(Decompose, CostAndCharmCountFollowTheGemInCell4)
{
    unsigned char* row = host.resources.Table(22).AddRow(0x14);
    // The row is found by the level at offset 0 and its cost is read at offset 8, so a level-5 gem
    // costs 4321.
    gw::WriteField<int32_t>(row, 0x0, 5);
    gw::WriteField<int32_t>(row, 0x8, 4321);
    EXPECT_EQ(LuaOne(N::kLuaGetCost), 0.0);
    EXPECT_EQ(LuaTwo(N::kLuaCountCharms), std::make_pair(0.0, -1.0));
    th::GiveCharm(host, 30, 6666, gw::UseCode::DecomposeCharm, false, 2);
    th::GiveCharm(host, 31, 6668, gw::UseCode::DecomposeCharm, true, 1);
    s.GiveGem(12, {.level = 5});
    ASSERT_EQ(s.Use(1, 12), 1);
    EXPECT_EQ(LuaOne(N::kLuaGetCost), 4321.0);
    // Bound and unbound charms are added, 2 + 1 = 3; the second value is the gem's level.
    EXPECT_EQ(LuaTwo(N::kLuaCountCharms), std::make_pair(3.0, 5.0));
    s.Lua(N::kLuaClearEquip, {4});
    EXPECT_EQ(LuaOne(N::kLuaGetCost), 0.0);
}

// ---- the request and the reply ----

TEST_F(Decompose, DecomposeCardSendsTheGemAndTheCharm)
{
    ChooseLevel4();
    EXPECT_EQ(s.Lua(N::kLuaDecompose), 0);
    // The request is 138 bytes long, with zeros after the nine written ones. The charm's count is
    // 1 although its stack holds 2.
    std::vector<uint8_t> expected(138, 0);
    const uint8_t head[] = {16, 1, 0xFF, 11, 1, 1, 0xFF, 30, 1};
    std::memcpy(expected.data(), head, sizeof(head));
    EXPECT_EQ(s.LastRequest(), expected);
    EXPECT_EQ(host.LastRequest()->p[0], 102);
}

TEST_F(Decompose, DecomposeCardGoesOutWithoutAGemAndNotWhileClosed)
{
    s.Lua(N::kLuaDecompose);
    // An empty cell 4 does not stop the request: it goes out with operation 16 and both keys left
    // at zero.
    std::vector<uint8_t> expected(138, 0);
    expected[0] = 16;
    EXPECT_EQ(s.LastRequest(), expected);
    s.Lua(N::kLuaToggleStatus, {0});
    s.Lua(N::kLuaDecompose);
    EXPECT_EQ(host.RequestCount(), 1);
}

TEST_F(Decompose, ACopyWithoutItsLinkIsLoggedAndSentAsNoGem)
{
    IItemView* bare = host.items.CreateItemView(gw::ItemKind::Ordinary, kLevel4Gem);
    s.Grid().views[4] = bare;
    s.Lua(N::kLuaDecompose);
    EXPECT_EQ(host.logger.lines, std::vector<std::string>{"VesperinLog|引用物品失败！"});
    std::vector<uint8_t> expected(138, 0);
    expected[0] = 16;
    EXPECT_EQ(s.LastRequest(), expected);
}

// The grid is shared with the other dialogs: cell 4 may hold a view another dialog made (a gem, a preview),
// whatever object is behind it. Such a view names no held item: it is logged and the request goes out
// without a gem.
TEST(DecomposeSend, AnotherDialogsViewInCell4IsSentAsNoGemInEveryLayout)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::DecomposeSession s(CreateEquipCardDecompose);
        // The layout has to be chosen before the view is created, since it decides what object
        // stands behind it.
        s.host.items.madeItemLayout = c.layout;
        s.host.items.madeItemAnswersLink = c.answersLink;
        s.Grid().views[4] = s.host.items.CreateItemView(gw::ItemKind::Gem, kLevel4Gem);
        s.Lua(N::kLuaDecompose);
        EXPECT_EQ(s.host.logger.lines, std::vector<std::string>{"VesperinLog|引用物品失败！"}) << c.what;
        std::vector<uint8_t> expected(138, 0);
        expected[0] = 16;
        EXPECT_EQ(s.LastRequest(), expected) << c.what;
    }
}

TEST(DecomposeSend, WithoutTheItemServiceItIsLoggedAndNothingIsSent)
{
    th::DecomposeSession s(CreateEquipCardDecompose, false);
    // The module looks its services up while loading, so the item service is taken away between an
    // unload and a new load.
    s.host.UnloadUi();
    s.host.Remove(th::names::Host::kItemLogic);
    s.host.LoadUi();
    s.Lua(N::kLuaToggleStatus, {1});
    s.host.logger.lines.clear();
    s.Lua(N::kLuaDecompose);
    EXPECT_EQ(s.host.logger.lines, std::vector<std::string>{"VesperinLog|获取物品管理模块失败！"});
    EXPECT_EQ(s.host.RequestCount(), 0);
    // The count still pushes both results, 0 and -1, so the script gets a pair without the service
    // too.
    EXPECT_EQ(s.Lua(N::kLuaCountCharms), 2);
    EXPECT_EQ(lua_tonumber(s.host.ui.L, -2), 0.0);
    EXPECT_EQ(lua_tonumber(s.host.ui.L, -1), -1.0);
}

TEST_F(Decompose, SuccessEmptiesTheGridAndTellsTheScript)
{
    ChooseLevel4();
    s.Lua(N::kLuaDecompose);
    EXPECT_EQ(host.Reply(0, 16), 1);
    EXPECT_EQ(host.remind.messages, std::vector<int>{20109});
    EXPECT_EQ(s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    EXPECT_EQ(s.Events(532).back(), "1");
    EXPECT_EQ(s.decompose->IsOpen(), 1);
}

TEST_F(Decompose, AFailureShowsItsNumberAndKeepsTheGrid)
{
    ChooseLevel4();
    EXPECT_EQ(host.Reply(-24670, 16), 1);
    // The failure number is shown as it came, sign included. Operation 5 and an event without a
    // payload are not taken and answer 0.
    EXPECT_EQ(host.remind.messages, std::vector<int>{-24670});
    EXPECT_NE(s.Grid().GetView(4), nullptr);
    EXPECT_EQ(host.Reply(0, 5), 0);
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0);
}

TEST_F(Decompose, AReplyWhileClosedIsConsumedSilently)
{
    ChooseLevel4();
    // Closed by the safe-lock event, because the script's toggle would empty the grid and hide
    // whether the late reply touched it.
    host.Raise(5400, 2, 6, 2);
    EXPECT_EQ(host.Reply(0, 16), 1);
    EXPECT_TRUE(host.remind.messages.empty());
    EXPECT_NE(s.Grid().GetView(4), nullptr);
}

TEST_F(Decompose, TheCellQueryAnswersWhileOpen)
{
    // The query names control 7 at offset 0x0 and cell 2 at 0x4; the answer is written at 0x19,
    // 0x1a and 0x1c. A closed dialog leaves 0x19 at zero.
    auto record = th::CallbackRecord({{0x0, 7}, {0x4, 2}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellQuery, 7, record.data()), 1);
    EXPECT_EQ(record[0x19], 1);
    EXPECT_EQ(record[0x1a], 0);
    EXPECT_EQ(record[0x1c], 1);
    s.Lua(N::kLuaToggleStatus, {0});
    auto closed = th::CallbackRecord({{0x0, 7}, {0x4, 2}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellQuery, 7, closed.data()), 0);
    EXPECT_EQ(closed[0x19], 0);
}

} // namespace
