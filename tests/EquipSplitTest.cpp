// The split dialogs as a player and the server meet them: the service shows a dialog, the script opens a tab,
// the player drags or uses an equipment from the bag, the outputs show the yield of data table 64, the
// confirm button sends the request, the server answers; the host draws the cells throughout.
#include <gtest/gtest.h>

#include "RepairSplitHost.h"

namespace {

namespace N = th::names::EquipSplit;
namespace H = th::names::Host;

// Each tab has one equipment control and one output control: 1513 and 1514 serve tab 0, 1515 and
// 1516 serve tab 1. The same numbers stand for the source or the target of a move, so Move(1, 4,
// kRefineEquip) drags bag cell 4 into tab 0, and Move(kRefineEquip, 0, 1) drags it back out.
constexpr int kRefineEquip = 1513, kRefineOutput = 1514, kMaterialEquip = 1515, kMaterialOutput = 1516;

// Gives every test a fresh session. Tests that loop over cases build a further session per case
// instead, because the message list, the button history and the events accumulate and are compared
// as whole lists.
class Split : public ::testing::Test {
protected:
    // Built with one argument the session has its UI loaded already. Tests that take a component
    // away pass false, remove it and then call LoadUi themselves, since the components are looked
    // up during the load.
    th::SplitSession s{CreateEquipSplit};
    th::Host& host = s.host;

    // Copies the first count bytes of the newest request, or returns an empty vector if none was
    // sent. The count is not checked against the request's size, so keep it small.
    std::vector<uint8_t> LastRequestBytes(int count = 8)
    {
        const th::Event* e = host.LastRequest();
        return e ? std::vector<uint8_t>(e->request.begin(), e->request.begin() + count) : std::vector<uint8_t>{};
    }
    // The service number travels in the event's first parameter; -1 means no request has been
    // sent.
    int LastService()
    {
        const th::Event* e = host.LastRequest();
        return e ? static_cast<int>(e->p[0]) : -1;
    }
    // Tab 0 with the equipment of bag cell 4 and tab 1 with that of bag cell 6, both placed by dragging.
    void PlaceBoth()
    {
        s.GiveEquipment(4);
        s.GiveEquipment(6);
        s.OpenTab(0);
        // Tab 0 stays the current one for both drags: the control dropped on decides which tab
        // takes the equipment. A failed ASSERT leaves this helper alone and not the calling test,
        // which then runs on with cells unfilled.
        ASSERT_EQ(s.Move(1, 4, kRefineEquip), 1);
        ASSERT_EQ(s.Move(1, 6, kMaterialEquip), 1);
        // SourceOf gives the bag cell the tab's equipment came from, and -1 for a tab without one.
        ASSERT_EQ(s.SourceOf(0), 4);
        ASSERT_EQ(s.SourceOf(1), 6);
    }
    // Separates a result of 0 from no result at all: the number is read from the top of the Lua
    // stack when the call reports exactly one pushed value, otherwise -1 is returned.
    int CardNum(std::vector<double> args)
    {
        const int pushed = s.Lua(N::kLuaGetEquipCardNum, args);
        return pushed == 1 ? static_cast<int>(lua_tonumber(host.ui.L, -1)) : -1;
    }
};

// ---- loading ----

TEST_F(Split, LoadFindsSixPlainNamesAndRegistersSeventeenCallbacksThenThreeLuaFunctions)
{
    // The lists in this test are compared element by element, so the order of lookups and
    // registrations is pinned as well as their content.
    EXPECT_EQ(host.hub.lookups, (std::vector<std::string>{H::kGameUiPlain, H::kActorMgrPlain, H::kRemindPlain,
                                                          H::kItemLogicPlain, H::kItemSystemPlain, H::kResourceMgrPlain}));
    // Seventeen is four callback kinds on each of the four controls, 16 in all, plus kind 15 on
    // control 1, the bag.
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    const std::vector<std::pair<int, int>> expected = {
        {31, 1513}, {31, 1514}, {31, 1515}, {31, 1516}, {17, 1513}, {17, 1514}, {17, 1515}, {17, 1516}, {10, 1513},
        {10, 1514}, {10, 1515}, {10, 1516}, {15, 1513}, {15, 1514}, {15, 1515}, {15, 1516}, {15, 1}};
    EXPECT_EQ(callbacks, expected);
    // 13 is the id the Lua functions are registered under, and the one unloading has to give back.
    EXPECT_EQ(host.ui.LuaNames(13), (std::vector<std::string>{"lua_EquipSplit_OpenUI", "lua_EquipSplit_CloseUI",
                                                              "lua_EquipSplit_GetEquipCardNum"}));
    std::vector<std::pair<int, int>> rows;
    // Three of these pairs are raised by hand further down: 3100/9 for a service, 2600/1301 for a
    // button and 2700/22 for a reply.
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{2, 1}, {2, 4}, {3100, 9}, {3300, 20}, {2700, 22}, {2600, 1301}}));
    EXPECT_EQ(s.split->IsOpen(), 0);

    // A missing component is not logged.
    th::SplitSession bare(CreateEquipSplit, false);
    // Four of the six components are taken away before the load. The callbacks must all be
    // registered even so, and the log must stay empty.
    for (const char* name : {H::kRemindPlain, H::kResourceMgrPlain, H::kItemSystemPlain, H::kActorMgrPlain})
        bare.host.Remove(name);
    bare.host.LoadUi();
    EXPECT_TRUE(bare.host.logger.lines.empty());
    EXPECT_EQ(bare.host.ui.callbacks.size(), 17u);
}

// Services 61 and 60 are the ones the two confirm buttons send to; 83 is neither. Three raises
// must leave exactly one setting on each dialog, so an extra show caused by 83 would fail the size
// check.
TEST_F(Split, TheServicesShowTheirDialogs)
{
    EXPECT_EQ(host.Raise(3100, 9, 0, 61), 0);
    EXPECT_EQ(host.Raise(3100, 9, 0, 60), 0);
    EXPECT_EQ(host.Raise(3100, 9, 0, 83), 0);
    for (const char* path : {N::kRefineDialog, N::kMaterialDialog}) {
        const auto& set = host.ui.Control(path).set;
        ASSERT_EQ(set.size(), 1u) << path;
        EXPECT_EQ(set[0].cmd, 209);
        EXPECT_EQ(set[0].param, 0);
        EXPECT_EQ(set[0].value, 1.0);
    }
}

// ---- the Lua functions ----

TEST_F(Split, OpenAndCloseActOnTabsZeroAndOne)
{
    struct Case {
        std::vector<double> args;
        uint8_t open;
        // Confirm(tab) returns every value written to that tab's confirm button, oldest first: 0.0
        // when the tab is opened or its equipment goes, 1.0 when an equipment is placed. An empty
        // list means the button was never touched.
        std::vector<double> refineConfirm, materialConfirm;
    };
    // The argument is cut to a whole number, so 1.9 opens tab 1. 2, -1 and a call without an
    // argument open nothing and write to neither button.
    const std::vector<Case> cases = {
        {{0}, 1, {0.0}, {}}, {{1}, 1, {}, {0.0}}, {{1.9}, 1, {}, {0.0}}, {{2}, 0, {}, {}}, {{-1}, 0, {}, {}}, {{}, 0, {}, {}}};
    for (const Case& c : cases) {
        th::SplitSession session(CreateEquipSplit);
        EXPECT_EQ(session.Lua(N::kLuaOpenUI, c.args), 0);
        EXPECT_EQ(session.split->IsOpen(), c.open) << c.args.size();
        EXPECT_EQ(session.Confirm(0), c.refineConfirm);
        EXPECT_EQ(session.Confirm(1), c.materialConfirm);
        if (!c.open)
            continue;
        // A close with a number that is no tab, or with no argument, is ignored and the dialog
        // stays open. The case's own argument then closes it, again with 1.9 taken as 1.
        session.Lua(N::kLuaCloseUI, {2});
        EXPECT_EQ(session.split->IsOpen(), 1);
        session.Lua(N::kLuaCloseUI);
        EXPECT_EQ(session.split->IsOpen(), 1);
        session.Lua(N::kLuaCloseUI, c.args);
        EXPECT_EQ(session.split->IsOpen(), 0);
    }
}

TEST_F(Split, TheGemCountOfEachTabsEquipment)
{
    s.GiveEquipment(4, {.gems = 2});
    s.GiveEquipment(6, {.gems = 3});
    // An empty tab still pushes a result, 0, unlike the call without an argument at the end.
    EXPECT_EQ(CardNum({0}), 0); // empty
    s.OpenAndPlace(0, 4);
    // Opening tab 1 must not empty tab 0: its count of 2 is read after this line.
    s.OpenAndPlace(1, 6);
    EXPECT_EQ(CardNum({0}), 2);
    EXPECT_EQ(CardNum({1}), 3);
    EXPECT_EQ(CardNum({2}), 0);
    EXPECT_EQ(CardNum({}), -1); // no argument, no result
}

// ---- placing ----

TEST_F(Split, RefusedEquipmentIsNotPlacedAndTheButtonIsLeftAlone)
{
    struct Case {
        const char* what;
        int tab;
        th::SplitEquip equip;
        // Runs after the equipment is in the bag and before the tab is opened, so it can spoil the
        // row, the table or the item itself. It is left empty where the equipment alone causes the
        // refusal.
        std::function<void(th::SplitSession&)> arrange;
        std::vector<int> messages;
    };
    // Row 5 is the one the default equipment refers to, and that equipment has refine level 3.
    // Zeroing the count of level 3 therefore gives it a row that yields nothing.
    th::SplitYield noLevel3;
    noLevel3.refineCounts[3] = 0;
    th::SplitYield noMaterials;
    // Each material is a pair of type and count. The default row fills the first two, so both must
    // be cleared to leave no type.
    noMaterials.materials[0][0] = noMaterials.materials[1][0] = 0;
    th::SplitYield materialsWithoutCount;
    // The types stay but neither has a count, which is refused. One type without a count next to
    // another that has one is accepted, as the material split test shows with 30003.
    materialsWithoutCount.materials[0][1] = materialsWithoutCount.materials[1][1] = 0;
    th::SplitYield negativeTypes;
    // A negative type counts as no type, just like 0.
    negativeTypes.materials[0][0] = negativeTypes.materials[1][0] = -5;
    // Refine levels 1 to 16 are valid, so 0 and 17 test both sides of the range. The same fault
    // gives a different message per tab: a row that can't be found is 54104 on tab 0 and 54105 on
    // tab 1. An item view without an object behind it is refused with no message at all.
    const std::vector<Case> cases = {
        {"tab 0, not an equipment", 0, {.kind = gw::ItemKind::Ordinary}, {}, {54101}},
        {"tab 0, cannot be refine-split", 0, {.refineSplittable = false}, {}, {54103}},
        {"tab 0, refine level 0", 0, {.refineLevel = 0}, {}, {54102}},
        {"tab 0, refine level 17", 0, {.refineLevel = 17}, {}, {54102}},
        {"tab 0, no row", 0, {.key = 9}, {}, {54104}},
        {"tab 0, no output for the level", 0, {}, [&](th::SplitSession& x) { x.SetRow(5, noLevel3); }, {54102}},
        {"tab 0, no held item", 0, {}, [](th::SplitSession& x) { static_cast<th::ItemView*>(x.host.items.Container(1)->views[4])->object = nullptr; }, {}},
        {"tab 0, no table 64", 0, {}, [](th::SplitSession& x) { x.host.resources.tables.clear(); }, {54104}},
        {"tab 1, not an equipment", 1, {.kind = gw::ItemKind::Ordinary}, {}, {54100}},
        {"tab 1, no row", 1, {.key = 9}, {}, {54105}},
        {"tab 1, no material types", 1, {}, [&](th::SplitSession& x) { x.SetRow(5, noMaterials); }, {54100}},
        {"tab 1, materials without counts", 1, {}, [&](th::SplitSession& x) { x.SetRow(5, materialsWithoutCount); }, {54100}},
        {"tab 1, negative types", 1, {}, [&](th::SplitSession& x) { x.SetRow(5, negativeTypes); }, {54100}},
        {"tab 1, no table 64", 1, {}, [](th::SplitSession& x) { x.host.resources.tables.clear(); }, {54105}},
    };
    for (const Case& c : cases) {
        th::SplitSession session(CreateEquipSplit);
        session.GiveEquipment(4, c.equip);
        // Calling an empty std::function throws, hence the test first.
        if (c.arrange)
            c.arrange(session);
        session.OpenTab(c.tab);
        // The use is answered 1 although nothing is placed: with the dialog open a refused use
        // still counts as handled.
        EXPECT_EQ(session.Use(1, 4), 1) << c.what;
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(session.SourceOf(c.tab), -1) << c.what;
        EXPECT_EQ(session.Confirm(c.tab), std::vector<double>{0.0}) << c.what; // only the opening's
        // A copy made on the way to the refusal must have been released again.
        EXPECT_EQ(session.host.items.LiveViews(), 0) << c.what;
    }
}

TEST_F(Split, WithoutTheResourceManagerThereIsNoRow)
{
    for (int tab : {0, 1}) {
        th::SplitSession session(CreateEquipSplit, false);
        // The component has to go before the load. Without it the row can't be read, and the
        // player gets the same message as for an equipment whose row does not exist.
        session.host.Remove(H::kResourceMgrPlain);
        session.host.LoadUi();
        session.GiveEquipment(4);
        session.OpenAndPlace(tab, 4);
        EXPECT_EQ(session.host.remind.messages, std::vector<int>{tab == 0 ? 54104 : 54105});
    }
}

TEST_F(Split, ARefineSplitShowsItsOutputByRefineLevel)
{
    struct Case {
        int level;
        int count; // the row's count for that level
        const char* event;
    };
    // Covers the lowest and the highest level with one between. The last number of event 445 is
    // the row's count for the level, so level 16 with a count of 9 gives "0, 0, 9".
    const std::vector<Case> cases = {{1, 1, "0, 0, 1"}, {3, 3, "0, 0, 3"}, {16, 9, "0, 0, 9"}};
    for (const Case& c : cases) {
        th::SplitSession session(CreateEquipSplit);
        th::SplitYield yield;
        // The array is indexed by the level itself, not by level minus one.
        yield.refineCounts[c.level] = static_cast<int16_t>(c.count);
        session.SetRow(5, yield);
        session.GiveEquipment(4, {.refineLevel = c.level});
        session.OpenAndPlace(0, 4);
        EXPECT_EQ(session.SourceOf(0), 4) << c.level;
        th::ItemView* output = session.Shown(kRefineOutput);
        ASSERT_NE(output, nullptr) << c.level;
        EXPECT_EQ(output->typeId, 31000);
        // The amount reaches the dialog through event 445 and not through the view, whose own
        // count stays 1 even where the row yields 9.
        EXPECT_EQ(output->properties[gw::ItemProperty::Count], 1) << c.level; // 1 whenever the level yields any
        EXPECT_EQ(session.Events(445), std::vector<std::string>{c.event});
        EXPECT_EQ(session.Confirm(0), (std::vector<double>{0.0, 1.0}));
        EXPECT_TRUE(session.host.remind.messages.empty());
    }
    // Level 16 reads the row's last count, at +0x3b.
    const auto& row = host.resources.Table(64).rows[0];
    // The counts are 16-bit values in a row, level 1 at 0x1d, so level n lies at 0x1d + 2 * (n -
    // 1). For level 16 that is 0x1d + 30 = 0x3b. The offsets are odd, which is why the field is
    // read through ReadField.
    EXPECT_EQ(gw::refineSplitOutputCount(row.data(), 16), gw::ReadField<int16_t>(row.data(), 0x3b));
    EXPECT_EQ(gw::refineSplitOutputCount(row.data(), 1), gw::ReadField<int16_t>(row.data(), 0x1d));
}

TEST_F(Split, AMaterialSplitShowsOneOutputPerMaterial)
{
    // Material 0 keeps its default of type 30001 and count 2. The other three are chosen to give
    // an empty cell, a type with count 0 and an ordinary output.
    th::SplitYield yield;
    yield.materials[1][0] = 0;     // no type: the cell is left as it was
    yield.materials[2][0] = 30003; // a type without a count is still shown
    yield.materials[2][1] = 0;
    yield.materials[3][0] = 30004;
    yield.materials[3][1] = 7;
    s.SetRow(5, yield);
    s.GiveEquipment(4);
    s.OpenAndPlace(1, 4);
    EXPECT_EQ(s.SourceOf(1), 4);
    std::vector<std::pair<int, int>> shown;
    for (int k = 0; k < 4; ++k) {
        th::ItemView* v = s.Shown(kMaterialOutput, k);
        shown.push_back(v ? std::make_pair(v->typeId, v->properties[gw::ItemProperty::Count]) : std::make_pair(0, 0));
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{30001, 2}, {0, 0}, {30003, 0}, {30004, 7}}));
    // Event 445 belongs to the refine split; a material split must not raise it.
    EXPECT_TRUE(s.Events(445).empty());
    EXPECT_EQ(s.Confirm(1), (std::vector<double>{0.0, 1.0}));
}

TEST_F(Split, AMaterialRefillLeavesAnOutputWithoutTypeAsItWas)
{
    s.GiveEquipment(4);
    // Row 6 replaces the first material's type but has no second one, so refilling from it finds
    // an output of row 5 still in cell 1.
    th::SplitYield other;
    other.materials[0][0] = 30009;
    other.materials[1][0] = 0;
    s.SetRow(6, other);
    s.GiveEquipment(6, {.key = 6});
    s.OpenAndPlace(1, 4);
    th::ItemView* second = s.Shown(kMaterialOutput, 1);
    s.Use(1, 6);
    EXPECT_EQ(s.Shown(kMaterialOutput, 0)->typeId, 30009);
    // The pointer is compared, not the type: the old view itself must still be there, neither
    // released nor made anew.
    EXPECT_EQ(s.Shown(kMaterialOutput, 1), second);
    EXPECT_EQ(s.SourceOf(1), 6);
    EXPECT_EQ(host.items.LiveViews(), 3); // the new copy, the new output and the one kept
}

TEST_F(Split, CheckItemRefusesADragForAnyReasonAndAUseOnlyForOne)
{
    struct Case {
        int check;
        bool byMove;
        bool placed;
    };
    // Any answer other than 0 refuses a drag, while a use is refused by 1 and let through by 2.
    const std::vector<Case> cases = {{0, true, true},  {1, true, false},  {2, true, false},
                                     {0, false, true}, {1, false, false}, {2, false, true}};
    for (const Case& c : cases) {
        th::SplitSession session(CreateEquipSplit);
        th::ItemView* equipment = session.GiveEquipment(4);
        session.host.items.checkAnswers[equipment] = c.check;
        session.OpenTab(0);
        // Both ways are answered 1 whether or not the equipment was accepted; the difference shows
        // in the source cell and in message 20158.
        EXPECT_EQ(c.byMove ? session.Move(1, 4, kRefineEquip) : session.Use(1, 4), 1);
        EXPECT_EQ(session.SourceOf(0), c.placed ? 4 : -1) << c.check << c.byMove;
        EXPECT_EQ(session.host.remind.messages, c.placed ? std::vector<int>{} : std::vector<int>{20158});
    }
}

TEST_F(Split, ADropOnTheMaterialCellPlacesItThereWhateverTheCurrentTab)
{
    s.GiveEquipment(4, {.kind = gw::ItemKind::Ordinary});
    s.GiveEquipment(6);
    s.OpenTab(0);
    EXPECT_EQ(s.Move(1, 4, kMaterialEquip), 1);
    EXPECT_EQ(host.remind.messages, std::vector<int>{54100}); // checked as tab 1
    EXPECT_EQ(s.Move(1, 6, kMaterialEquip), 1);
    EXPECT_EQ(s.SourceOf(1), 6);
    EXPECT_EQ(s.SourceOf(0), -1);
    // Tab 1 was never opened, so the 0.0 of an opening is absent and the list holds just the
    // placement's 1.0.
    EXPECT_EQ(s.Confirm(1), std::vector<double>{1.0});
    // The current tab stays 0: a use still places into the refine split.
    s.Use(1, 6);
    // Bag cell 6 is now the source of both tabs: holding an equipment in one does not bar it from
    // the other.
    EXPECT_EQ(s.SourceOf(0), 6);
}

TEST_F(Split, PlacingNeedsTheDialogOpen)
{
    s.GiveEquipment(4);
    // With the dialog closed both ways in are answered 0, leaving the bag's use and drag to
    // others.
    EXPECT_EQ(s.Use(1, 4), 0);
    EXPECT_EQ(s.Move(1, 4, kRefineEquip), 0);
    EXPECT_EQ(s.SourceOf(0), -1);
    s.OpenTab(0);
    // Once open, the answer is 1 even for a cell with nothing in it or an index of -1, but no view
    // may be made.
    EXPECT_EQ(s.Use(1, 50), 1); // an empty bag cell
    EXPECT_EQ(s.Move(1, -1, kRefineEquip), 1);
    EXPECT_EQ(host.items.LiveViews(), 0);
}

TEST_F(Split, PlacingAgainReleasesTheCopyItReplaces)
{
    s.GiveEquipment(4);
    s.GiveEquipment(6);
    s.OpenAndPlace(0, 4);
    th::ItemView* first = s.Shown(kRefineEquip);
    th::ItemView* firstOutput = s.Shown(kRefineOutput);
    s.Use(1, 6);
    // The views can still be read after their release because the host keeps them and counts the
    // releases.
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(firstOutput->released, 1);
    // What remains is the new copy and the new output.
    EXPECT_EQ(host.items.LiveViews(), 2);
}

// ---- removing ----

TEST_F(Split, RemovingByMoveOrUseTouchesOnlyCellsZeroToThree)
{
    struct Case {
        // These name the source of the removal: the control dragged out of or used, and the cell
        // within it.
        int control, cell;
        int answer;
        bool refineEquip, refineOutput, materialEquip;
        int materialOutputs; // how many of the two material outputs stay
        std::vector<double> refineConfirm, materialConfirm; // after the placements' 1.0
    };
    // Taking out an equipment also clears its tab's outputs and writes 0.0 to its button. Taking
    // out an output removes that one view and leaves the button alone. Material cells 2 and 3 are
    // empty here but valid, so they are answered 1 with no change; -1, 4 and INT32_MIN lie outside
    // and are answered 0.
    const std::vector<Case> cases = {
        {kRefineEquip, 0, 1, false, false, true, 2, {0.0}, {}},
        {kMaterialEquip, 0, 1, true, true, false, 0, {}, {0.0}},
        {kRefineOutput, 0, 1, true, false, true, 2, {}, {}},
        {kMaterialOutput, 0, 1, true, true, true, 1, {}, {}},
        {kMaterialOutput, 1, 1, true, true, true, 1, {}, {}},
        {kMaterialOutput, 2, 1, true, true, true, 2, {}, {}},
        {kMaterialOutput, 3, 1, true, true, true, 2, {}, {}},
        {kRefineEquip, -1, 0, true, true, true, 2, {}, {}},
        {kRefineEquip, 4, 0, true, true, true, 2, {}, {}},
        {kMaterialEquip, -1, 0, true, true, true, 2, {}, {}},
        {kMaterialEquip, 4, 0, true, true, true, 2, {}, {}},
        {kRefineOutput, -1, 0, true, true, true, 2, {}, {}},
        {kMaterialOutput, -1, 0, true, true, true, 2, {}, {}},
        {kMaterialOutput, 4, 0, true, true, true, 2, {}, {}},
        {kMaterialOutput, INT32_MIN, 0, true, true, true, 2, {}, {}},
    };
    for (bool byMove : {true, false}) {
        for (const Case& c : cases) {
            th::SplitSession session(CreateEquipSplit);
            session.GiveEquipment(4);
            session.GiveEquipment(6);
            session.OpenTab(0);
            session.Move(1, 4, kRefineEquip);
            session.Move(1, 6, kMaterialEquip);
            // Placing the refine equipment has raised event 445 already, so the count before the
            // removal is what the later check compares with.
            const size_t events = session.Events(445).size();
            // Moving drags the cell to the bag, control 1; using acts on the cell where it is.
            // Both must have the same outcome.
            const int answer = byMove ? session.Move(c.control, c.cell, 1) : session.Use(c.control, c.cell);
            const std::string what = std::to_string(c.control) + "/" + std::to_string(c.cell) + (byMove ? " moved" : " used");
            EXPECT_EQ(answer, c.answer) << what;
            EXPECT_EQ(session.Shown(kRefineEquip) != nullptr, c.refineEquip) << what;
            EXPECT_EQ(session.Shown(kRefineOutput) != nullptr, c.refineOutput) << what;
            EXPECT_EQ(session.Shown(kMaterialEquip) != nullptr, c.materialEquip) << what;
            EXPECT_EQ((session.Shown(kMaterialOutput, 0) != nullptr) + (session.Shown(kMaterialOutput, 1) != nullptr),
                      c.materialOutputs)
                << what;
            // Tab 0 was opened and filled, giving 0.0 then 1.0; tab 1 was filled by a drop without
            // being opened, giving 1.0 alone. Removing the refine equipment then makes tab 0's
            // list 0.0, 1.0, 0.0.
            std::vector<double> refine = {0.0, 1.0}, material = {1.0};
            refine.insert(refine.end(), c.refineConfirm.begin(), c.refineConfirm.end());
            material.insert(material.end(), c.materialConfirm.begin(), c.materialConfirm.end());
            EXPECT_EQ(session.Confirm(0), refine) << what;
            EXPECT_EQ(session.Confirm(1), material) << what;
            if (c.control == kRefineEquip && c.answer == 1) {
                // A count of 0 tells the dialog that the refine split yields nothing any more.
                EXPECT_EQ(session.Events(445).back(), "0, 0, 0") << what;
            } else {
                EXPECT_EQ(session.Events(445).size(), events) << what;
            }
        }
    }
}

TEST_F(Split, MovesOntoTheOutputsAreSwallowed)
{
    PlaceBoth();
    EXPECT_EQ(s.Move(1, 5, kRefineOutput), 1);
    // The target decides here: a drag from the equipment cell to an output is not taken as a
    // removal, so tab 0 still has its source afterwards.
    EXPECT_EQ(s.Move(kRefineEquip, 0, kMaterialOutput), 1);
    EXPECT_EQ(s.Move(kMaterialOutput, 0, kRefineOutput), 1);
    EXPECT_EQ(s.SourceOf(0), 4);
    EXPECT_NE(s.Shown(kMaterialOutput, 0), nullptr);
    // Moves that touch none of the four controls are answered 0, and so is one from the bag to the
    // bag.
    EXPECT_EQ(s.Move(3, 0, 7), 0); // between other containers
    EXPECT_EQ(s.Move(1, 5, 1), 0);
}

// ---- confirming ----

TEST_F(Split, TheConfirmButtonsSendTheirRequests)
{
    struct Case {
        int button;
        int answer;
        int service; // -1: nothing sent
        std::vector<uint8_t> bytes;
    };
    // Ids 66200 to 66298 are answered 1 and their neighbours 66199 and 66299 are not. The two
    // confirm ids start the request with the operation, 10 for tab 0 and 9 for tab 1, the numbers
    // the replies carry back.
    const std::vector<Case> cases = {
        {66199, 0, -1, {}},
        {66200, 1, -1, {}},
        {66298, 1, -1, {}},
        {66299, 0, -1, {}},
        {66201, 1, 61, {0x0A, 0, 0, 0, 0, 0, 0, 0}}, // empty: an all-zero key
        {66202, 1, 60, {0x09, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        th::SplitSession session(CreateEquipSplit);
        // No tab has been opened in this session: the confirm button sends its request without a
        // placed equipment and without asking for an open dialog.
        EXPECT_EQ(session.Button(c.button), c.answer) << c.button;
        const th::Event* e = session.host.LastRequest();
        EXPECT_EQ(e ? int(e->p[0]) : -1, c.service) << c.button;
        if (e) {
            EXPECT_EQ(std::vector<uint8_t>(e->request.begin(), e->request.begin() + 8), c.bytes) << c.button;
            // Looks past the eight bytes compared above: with nothing placed, everything after the
            // operation byte is zero, 137 bytes in total.
            EXPECT_EQ(std::count(e->request.begin() + 1, e->request.end(), 0), 137) << c.button;
        }
    }
}

TEST_F(Split, AConfirmCarriesTheLocationKeyOfTheTabsEquipment)
{
    // Two different cells make the tabs distinguishable: the fourth byte of each request must be
    // 17 for tab 0 and 6 for tab 1, even though both are filled when either button is pressed.
    s.GiveEquipment(17);
    s.GiveEquipment(6);
    s.OpenAndPlace(0, 17);
    s.OpenAndPlace(1, 6);
    s.Shown(kRefineEquip)->properties[gw::ItemProperty::Count] = 1;
    EXPECT_EQ(s.Button(66201), 1);
    EXPECT_EQ(LastService(), 61);
    EXPECT_EQ(LastRequestBytes(6), (std::vector<uint8_t>{0x0A, 1, 0xFF, 17, 1, 0}));
    EXPECT_EQ(s.Button(66202), 1);
    EXPECT_EQ(LastService(), 60);
    EXPECT_EQ(LastRequestBytes(6), (std::vector<uint8_t>{0x09, 1, 0xFF, 6, 1, 0}));
}

// ---- the replies ----

TEST_F(Split, TheRepliesOfOperations10And9)
{
    struct Case {
        int16_t result;
        uint8_t operation;
        int answer;
        std::vector<int> messages;
        bool refineLeft, materialLeft;
    };
    // A result of 0 clears the tab of that operation and leaves the other filled. Any other result
    // is shown as a message under its own number, -2 included, and keeps both tabs. Operations 14
    // and 11 are not this module's and are answered 0 with nothing changed.
    const std::vector<Case> cases = {
        {0, 10, 1, {}, false, true},       {0, 9, 1, {}, true, false},       {20158, 10, 1, {20158}, true, true},
        {-2, 9, 1, {-2}, true, true},      {0, 14, 0, {}, true, true},       {0, 11, 0, {}, true, true},
    };
    for (const Case& c : cases) {
        th::SplitSession session(CreateEquipSplit);
        session.GiveEquipment(4);
        session.GiveEquipment(6);
        session.OpenTab(0);
        session.Move(1, 4, kRefineEquip);
        session.Move(1, 6, kMaterialEquip);
        EXPECT_EQ(session.host.Reply(c.result, c.operation), c.answer) << int(c.operation);
        EXPECT_EQ(session.host.remind.messages, c.messages);
        EXPECT_EQ(session.Shown(kRefineEquip) != nullptr, c.refineLeft) << int(c.operation);
        EXPECT_EQ(session.Shown(kRefineOutput) != nullptr, c.refineLeft) << int(c.operation);
        EXPECT_EQ(session.Shown(kMaterialEquip) != nullptr, c.materialLeft) << int(c.operation);
        EXPECT_EQ(session.Shown(kMaterialOutput) != nullptr, c.materialLeft) << int(c.operation);
        // The last value written tells the button's present state: 1.0 from the placement if the
        // tab kept its equipment, 0.0 if the reply cleared it.
        EXPECT_EQ(session.Confirm(0).back(), c.refineLeft ? 1.0 : 0.0);
        EXPECT_EQ(session.Confirm(1).back(), c.materialLeft ? 1.0 : 0.0);
        if (!c.refineLeft) {
            EXPECT_EQ(session.Events(445).back(), "0, 0, 0");
        }
    }
    // The same event with plain zeros in place of a built reply is answered 0.
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0);
}

TEST_F(Split, WithoutTheMessageServiceARefusalIsStillAnswered)
{
    th::SplitSession session(CreateEquipSplit, false);
    session.host.Remove(H::kRemindPlain);
    session.host.LoadUi();
    session.GiveEquipment(4);
    session.OpenTab(0);
    // Without the messages the bag's use and drag are not acted on.
    EXPECT_EQ(session.Use(1, 4), 1);
    // Unlike a use from the bag, a drag is answered 0 here, so the two differ in what they leave
    // to others.
    EXPECT_EQ(session.Move(1, 4, kRefineEquip), 0);
    EXPECT_EQ(session.Use(kRefineEquip, 0), 1);
    // A refusal is handled as usual, only without a message to show for it; a success after it is
    // answered the same.
    EXPECT_EQ(session.host.Reply(20158, 10), 1);
    EXPECT_EQ(session.host.Reply(0, 10), 1);
    EXPECT_TRUE(session.host.remind.messages.empty());
}

// ---- the cells as the host draws them ----

TEST_F(Split, TheQueryAllowsDraggingOnlyTheEquipment)
{
    // Control 7 stands for one the module does not own: it is answered 0 and its record must keep
    // its zeros.
    for (int control : {kRefineEquip, kRefineOutput, kMaterialEquip, kMaterialOutput, 7}) {
        auto record = th::CallbackRecord({{0x0, control}, {0x4, 0}});
        const int answer = host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
        const bool own = control != 7;
        EXPECT_EQ(answer, own ? 1 : 0) << control;
        EXPECT_EQ(record[0x18], 0) << control;
        EXPECT_EQ(record[0x19], own ? 1 : 0) << control;
        // This byte permits dragging. It is set for the two equipment controls and stays 0 for the
        // outputs, while 0x19 and 0x1c are set for all four.
        EXPECT_EQ(record[0x1a], control == kRefineEquip || control == kMaterialEquip ? 1 : 0) << control;
        EXPECT_EQ(record[0x1c], own ? 1 : 0) << control;
    }
}

TEST_F(Split, DrawAndTooltipShowTheCellsWhateverTheOpenFlag)
{
    s.GiveEquipment(4);
    s.OpenAndPlace(0, 4);
    s.CloseTab(5); // not a tab: still open
    th::ItemView* copy = s.Shown(kRefineEquip);
    ASSERT_NE(copy, nullptr);
    // Longer than the text field of the record, so that the cut can be seen: 4095 characters plus
    // the terminating zero make 4096 bytes from 0x1c on.
    static_cast<th::ItemLink*>(copy->object)->tooltip = std::string(5000, 'x');
    // Opening the other tab and pressing a button that is not a confirm must leave the cell of tab
    // 0 filled; the tooltip below still comes from the copy taken before.
    s.Lua(N::kLuaOpenUI, {1});
    host.Raise(2600, 1301, 66200);

    auto record = th::CallbackRecord({{0x0, kRefineEquip}, {0x4, 0}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, kRefineEquip, record.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()) + 0x1c), std::string(4095, 'x'));
    // A cell index of -1 is answered 1 but gives an empty text.
    auto empty = th::CallbackRecord({{0x0, kMaterialEquip}, {0x4, -1}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, kMaterialEquip, empty.data()), 1);
    EXPECT_EQ(empty[0x1c], 0);

    // Draw records hold the control at 0x10 and the cell at 0x14, whereas query and tooltip
    // records hold them at 0x0 and 0x4.
    auto draw = [&](int control, int cell) {
        auto r = th::CallbackRecord({{0x10, control}, {0x14, cell}});
        return host.ui.Invoke(gw::UiKind::CellDraw, control, r.data());
    };
    const int before = static_cast<th::ItemLink*>(copy->object)->draws;
    EXPECT_EQ(draw(kRefineEquip, 0), 1);
    EXPECT_EQ(draw(kRefineEquip, -1), 1);
    EXPECT_EQ(draw(kRefineEquip, 4), 1);
    // Of the three draws above just the one for cell 0 reaches the item; -1 and 4 are answered 1
    // without drawing.
    EXPECT_EQ(static_cast<th::ItemLink*>(copy->object)->draws, before + 1);
    EXPECT_EQ(draw(7, 0), 0);
    // A null record is answered 1.
    for (const auto& c : host.ui.callbacks) {
        if (c.kind == gw::UiKind::CellDraw) {
            EXPECT_EQ(c.callback(nullptr, nullptr), 1);
        }
    }
}

// The outputs are template views the module made: the client's object behind each is drawn and gives its
// tooltip through its link, whatever the order of its interfaces and whichever of them the view answers.
TEST(SplitMadeViews, TheOutputsAreDrawnAndDescribedThroughTheirLinkInEveryLayout)
{
    struct Output {
        int control, cell, typeId;
    };
    // The types the default row yields: the refine output, then its two materials.
    const Output outputs[] = {{kRefineOutput, 0, 31000}, {kMaterialOutput, 0, 30001}, {kMaterialOutput, 1, 30002}};
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::SplitSession t{CreateEquipSplit};
        // Both settings must come before the placements, because the host makes the objects behind
        // the outputs at that point.
        t.host.items.madeItemLayout = c.layout;
        t.host.items.madeItemAnswersLink = c.answersLink;
        t.GiveEquipment(4, {.refineLevel = 3});
        t.GiveEquipment(6);
        t.OpenTab(0);
        ASSERT_EQ(t.Move(1, 4, kRefineEquip), 1) << c.what;
        ASSERT_EQ(t.Move(1, 6, kMaterialEquip), 1) << c.what;
        for (const Output& o : outputs) {
            auto draw = th::CallbackRecord({{0x10, o.control}, {0x14, o.cell}});
            auto tip = th::CallbackRecord({{0x0, o.control}, {0x4, o.cell}});
            EXPECT_EQ(t.host.ui.Invoke(gw::UiKind::CellDraw, o.control, draw.data()), 1) << c.what;
            EXPECT_EQ(t.host.ui.Invoke(gw::UiKind::CellTooltip, o.control, tip.data()), 1) << c.what;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(tip.data()) + 0x1c),
                      "tip " + std::to_string(o.typeId) + " grade 0")
                << c.what;
        }
        // Summed over the made objects, one draw and one tooltip for each of the three outputs. A
        // higher sum would mean that an output was drawn or asked twice.
        int draws = 0, tooltips = 0;
        for (const auto& made : t.host.items.madeItems) {
            draws += made->draws;
            tooltips += made->tooltipCalls;
        }
        EXPECT_EQ(draws, 3) << c.what;
        EXPECT_EQ(tooltips, 3) << c.what;
    }
}

// An output whose object has no link is not drawn and has no text, and nothing is asked of the object; the
// cell is answered as ever.
TEST(SplitMadeViews, AnOutputWithoutALinkDrawsNothingAndHasNoText)
{
    th::SplitSession t{CreateEquipSplit};
    // The object offers its item interface but no link, so neither drawing nor the text has
    // anything to go through.
    t.host.items.madeItemLayout = th::MadeItemLayout::ItemOnly;
    t.GiveEquipment(4, {.refineLevel = 3});
    t.OpenAndPlace(0, 4);
    ASSERT_EQ(t.host.items.madeItems.size(), 1u);
    auto draw = th::CallbackRecord({{0x10, kRefineOutput}, {0x14, 0}});
    auto tip = th::CallbackRecord({{0x0, kRefineOutput}, {0x4, 0}});
    EXPECT_EQ(t.host.ui.Invoke(gw::UiKind::CellDraw, kRefineOutput, draw.data()), 1);
    EXPECT_EQ(t.host.ui.Invoke(gw::UiKind::CellTooltip, kRefineOutput, tip.data()), 1);
    EXPECT_EQ(tip[0x1c], 0);
    // Zero calls shows that the item interface is not used in place of the link.
    EXPECT_EQ(t.host.items.madeItems[0]->itemCalls, 0);
}

// ---- closing ----

TEST_F(Split, NoViewOutlivesCloseUnloadOrTheModule)
{
    PlaceBoth();
    EXPECT_EQ(host.items.LiveViews(), 5); // two copies, one refine output, two material outputs
    // Closing through tab 0 empties tab 1 as well: all five views go, not just the two of the tab
    // named.
    s.CloseTab(0);
    EXPECT_EQ(s.split->IsOpen(), 0);
    EXPECT_EQ(host.items.LiveViews(), 0);
    EXPECT_EQ(s.Confirm(0).back(), 0.0);

    PlaceBoth();
    host.UnloadUi();
    EXPECT_EQ(host.items.LiveViews(), 0);
    EXPECT_EQ(host.ui.unregistered, std::vector<int>{13});

    host.LoadUi();
    PlaceBoth();
    // No unload comes between, so the load itself has to release the views it finds in the cells.
    host.LoadUi(); // a second load starts the cells empty
    EXPECT_EQ(host.items.LiveViews(), 0);

    PlaceBoth();
    // Takes the module out of the manager's list before it deletes itself, so that the list holds
    // no pointer to a deleted object.
    host.manager.modules.erase("EquipSplit");
    s.split->DeleteSelf();
    EXPECT_EQ(host.items.LiveViews(), 0);
    // A live count of 0 would not reveal a view released twice; this checks each one after
    // closing, unloading, reloading and deletion.
    for (const auto& view : host.items.views)
        EXPECT_LE(view->released, 1);
}

TEST_F(Split, MissingComponentsAreNeverCalled)
{
    // Takes one component away at a time and runs the whole course: show, open, place, remove,
    // confirm, a refusal, a success, close. The answers are not compared, since they depend on the
    // component; what counts is that the course runs through and leaves no view behind.
    for (const char* name : {H::kGameUiPlain, H::kItemLogicPlain, H::kRemindPlain, H::kResourceMgrPlain}) {
        th::SplitSession session(CreateEquipSplit, false);
        session.host.Remove(name);
        session.host.LoadUi();
        session.GiveEquipment(4);
        session.split->IsOpen();
        session.host.Raise(3100, 9, 0, 61);
        session.OpenTab(0);
        session.Use(1, 4);
        session.Move(1, 4, kRefineEquip);
        session.Move(kRefineEquip, 0, 1);
        session.Button(66201);
        session.host.Reply(3, 10);
        session.host.Reply(0, 10);
        session.CloseTab(0);
        EXPECT_EQ(session.host.items.LiveViews(), 0) << name;
    }
}

} // namespace
