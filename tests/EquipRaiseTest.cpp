// The wash and raise pages as a player, the page's script and the server meet them: open a page, drag the
// main equipment and its materials onto the grid, press the button, confirm, and answer as the server.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "AssertionLog.h"
#include "RaiseExchangeHost.h"

namespace {

namespace N = th::names::EquipRaise;
using th::kRaiseGrid;
using th::kWashGrid;

// Event 486 carries one number that names both page and state: 0 or 1 is the wash page's button
// off or on, 2 or 3 the raise page's.
constexpr int kEnableButton = 486;
// Event 487 carries a kind and a value: "0, 7" reports 7 pieces of the raise item, "1, 85" a rate
// of 85.
constexpr int kUpdate = 487;
// What Shows and ShownCells give for an empty grid cell; a filled one gives the bag cell its
// equipment came from.
constexpr int kNone = -1;

// googletest builds a new fixture for each TEST_F, so a test starts with its own session and no
// page open. Tests that loop over cases build a further RaiseSession per case, so that cells,
// messages and requests of one case cannot reach the next.
class Raise : public ::testing::Test {
protected:
    th::RaiseSession s{CreateEquipRaise};
    // A reference into s, so it must stay declared after s: members are initialised in the order
    // of their declaration.
    th::Host& host = s.host;

    // The wash page open, money and the item 20754000 for both operations, the main equipment from bag
    // cell 0 in grid cell 0.
    void WashPageWithMain(const th::RaiseEquip& main = {})
    {
        // The page is opened before the drag because a closed page ignores moves and would leave
        // cell 0 empty.
        s.OpenWash();
        host.items.money = 100000;
        s.GiveRaiseItems(100, 10);
        s.GiveEquipment(0, main);
        // A failing ASSERT returns from this helper only. The test body that called it goes on, so
        // its later failures may merely follow from this one.
        ASSERT_EQ(s.Drag(0, kWashGrid, 0), 1);
        ASSERT_EQ(s.Shows(0), 0);
    }
    // Materials of the main equipment's kind from bag cells 10, 11, ... into the given grid cells.
    void AddMaterials(std::initializer_list<int> cells, const th::RaiseEquip& material = {}, int grid = kWashGrid)
    {
        // Grid cell n is filled from bag cell 10 + n: {1, 3} uses bag cells 11 and 13. This keeps
        // materials apart from the main equipment in bag cell 0 and lets the expected cell lists
        // tell them from each other.
        for (int cell : cells) {
            s.GiveEquipment(10 + cell, material);
            // The result is not checked here, and a refused drop answers 1 as well. Tests that
            // depend on the placement compare the shown cells or the request.
            s.Drag(10 + cell, grid, cell);
        }
    }
};

// ---- what the host sees ----

TEST_F(Raise, LoadFindsFiveComponentsAndRegistersNineCallbacksAndThreeLuaFunctions)
{
    namespace H = th::names::Host;
    EXPECT_EQ(host.hub.lookups, (std::vector<std::string>{H::kGameUiPlain, H::kItemLogicPlain, H::kRemindPlain,
                                                          H::kItemSystemPlain, H::kResourceMgrPlain}));
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Both grids register the same four kinds. The ninth entry is kind 15 on control 1, the bag,
    // through which an open page consumes the use of a bag item.
    const std::vector<std::pair<int, int>> expected = {{31, kWashGrid},  {17, kWashGrid},  {10, kWashGrid},
                                                       {15, kWashGrid},  {31, kRaiseGrid}, {17, kRaiseGrid},
                                                       {10, kRaiseGrid}, {15, kRaiseGrid}, {15, 1}};
    EXPECT_EQ(callbacks, expected);
    EXPECT_EQ(host.ui.LuaNames(9), (std::vector<std::string>{"lua_OpenEquipWashUI", "lua_OpenEquipRaiseUI",
                                                             "lua_GetEquipRaiseInfo"}));
    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    // The order is compared too. Later tests raise four of these pairs: 3100/9 opens by service,
    // 3300/20 drops an item, 2700/22 brings a reply and 2700/8 tells that items were moved.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{
                        {2, 1}, {2, 4}, {3100, 9}, {3300, 20}, {2700, 22}, {2700, 8}, {2600, 1301}, {3900, 2}}));
    EXPECT_EQ(s.raise->IsOpen(), 0);
}

// Loads a second time with components taken away. The log must gain exactly one line per load,
// even in the first case where two components are missing, and only the missing game UI keeps the
// Lua functions from being registered.
TEST_F(Raise, AMissingComponentIsLoggedOnceAndLoadingGoesOn)
{
    namespace H = th::names::Host;
    struct Case {
        std::vector<std::string> removed;
        bool registers;
    };
    const std::vector<Case> cases = {
        {{H::kRemindPlain, H::kResourceMgrPlain}, true},
        {{H::kItemSystemPlain}, true},
        {{H::kGameUiPlain}, false},
    };
    for (const Case& c : cases) {
        th::RaiseSession session(CreateEquipRaise);
        // The session comes up already loaded. It is unloaded and its log cleared first, so that
        // the lines compared below come from the second load alone.
        session.host.UnloadUi();
        session.host.logger.lines.clear();
        for (const std::string& name : c.removed)
            session.host.Remove(name);
        session.host.LoadUi();
        EXPECT_EQ(session.host.logger.lines,
                  std::vector<std::string>{"VesperinLog|Assert File:GameLogic\\Gearwright\\EquipRaise Line:77"})
            << c.removed[0];
        EXPECT_EQ(session.host.ui.HasLua(N::kLuaOpenWash), c.registers) << c.removed[0];
    }

    // A later load without the data-table service has no table 92 either.
    th::RaiseSession session(CreateEquipRaise);
    session.host.UnloadUi();
    session.host.Remove(H::kResourceMgrPlain);
    session.host.LoadUi();
    ASSERT_EQ(session.Lua(N::kLuaGetInfo, {0}), 1);
    // The function still returns one value, and that value is nil, so a script has to test the
    // result before it indexes it.
    EXPECT_TRUE(lua_isnil(session.host.ui.L, -1));
}

// Unloading gives up the registrations made under number 9 but not the page's state: after the
// next load cell 0 still shows bag cell 0 and the page still counts as open, without a new open
// call.
TEST_F(Raise, UnloadEndsTheCallbacksAndKeepsTheCells)
{
    WashPageWithMain();
    host.UnloadUi();
    EXPECT_EQ(host.ui.unregistered, std::vector<int>{9});
    host.LoadUi();
    EXPECT_EQ(s.Shows(0), 0);
    EXPECT_EQ(s.raise->IsOpen(), 1);
}

TEST_F(Raise, ServiceOpenAnnouncesThePageAndTheMaterialCount)
{
    s.GiveRaiseItems(7, 4);
    s.GiveRaiseItems(8, 3);
    // The last argument chooses the page: 151 announces the wash page as "1" on event 485, 152 the
    // raise page as "3". Another number, such as 90 below, announces nothing, and the answer is 0
    // in each case.
    EXPECT_EQ(host.Raise(3100, 9, 0, 151), 0);
    EXPECT_EQ(s.Events(485), std::vector<std::string>{"1"});
    // The count is summed over stacks: 4 and 3 pieces give 7.
    EXPECT_EQ(s.LastEvent(kUpdate), "0, 7");
    EXPECT_EQ(host.Raise(3100, 9, 0, 152), 0);
    EXPECT_EQ(s.Events(485), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(host.Raise(3100, 9, 0, 90), 0);
    EXPECT_EQ(s.Events(485).size(), 2u);

    // The server moved items: the count is shown again only while a page is open.
    host.Raise(2700, 8);
    // Still the two updates from the two announcements. Announcing a page does not open it; that
    // takes the Lua call behind OpenWash.
    EXPECT_EQ(s.Events(kUpdate).size(), 2u);
    s.OpenWash();
    host.Raise(2700, 8);
    EXPECT_EQ(s.Events(kUpdate).back(), "0, 7");
}

// ---- the rate and the button state ----

TEST_F(Raise, TheRateIsTheQualitysBaseRateAndAShareForEachMaterialWithinZeroToHundred)
{
    struct Case {
        const char* what;
        uint8_t quality;
        int32_t rates[3];
        int32_t addRate;
        std::vector<int> materials;
        std::string expected;
    };
    // Worked through: 40 + 3 * 15 = 85; 40 + 5 * 30 = 190, cut to 100; -90 + 2 * 10 = -70, raised
    // to 0; 0 + 2 * 7 = 14. The INT_MAX and INT_MIN rows need a sum wider than 32 bits, because a
    // wrapped sum could change its sign and end at the wrong limit.
    const std::vector<Case> cases = {
        {"quality 1, three materials", 1, {30, 40, 50}, 15, {1, 2, 3}, "1, 85"},
        {"five materials cap at 100", 1, {30, 40, 50}, 30, {1, 2, 3, 4, 5}, "1, 100"},
        {"a negative sum gives 0", 0, {-90, 40, 50}, 10, {1, 2}, "1, 0"},
        {"quality 3 has no base rate", 3, {30, 40, 50}, 7, {1, 2}, "1, 14"},
        {"quality 2 alone", 2, {30, 40, 50}, 7, {}, "1, 50"},
        {"sums do not wrap", 0, {INT_MAX, 0, 0}, INT_MAX, {1, 2, 3, 4, 5}, "1, 100"},
        {"negative limits stay at 0", 0, {INT_MIN, 0, 0}, INT_MIN, {1}, "1, 0"},
    };
    for (const Case& c : cases) {
        th::RaiseSession r(CreateEquipRaise);
        th::WashRaiseRowSetup row;
        std::copy(std::begin(c.rates), std::end(c.rates), row.rates);
        row.addRate = c.addRate;
        r.SetRow(row);
        r.OpenWash();
        th::RaiseEquip equip;
        equip.quality = c.quality;
        r.GiveEquipment(0, equip);
        // The main equipment goes in before the materials, since a material dropped while cell 0
        // is empty is refused.
        r.Drag(0, kWashGrid, 0);
        for (int cell : c.materials) {
            r.GiveEquipment(10 + cell, equip);
            r.Drag(10 + cell, kWashGrid, cell);
        }
        EXPECT_EQ(r.LastEvent(kUpdate), c.expected) << c.what;
    }
}

TEST_F(Raise, AnEmptyMainCellShowsRateZeroAndTheButtonOffOnBothPages)
{
    s.OpenWash();
    EXPECT_EQ(s.LastEvent(kEnableButton), "0");
    EXPECT_EQ(s.LastEvent(kUpdate), "1, 0");
    // The wash page is closed before the raise page opens. With both open, the wash page's state
    // would be sent and the 2 expected below would not appear.
    s.OpenWash(0);
    s.OpenRaise();
    EXPECT_EQ(s.LastEvent(kEnableButton), "2");
    EXPECT_EQ(s.LastEvent(kUpdate), "1, 0");

    s.GiveEquipment(0);
    s.Drag(0, kRaiseGrid, 0);
    // A main equipment alone does not enable the raise button; it also needs a material. The wash
    // button needs only the main equipment.
    EXPECT_EQ(s.LastEvent(kEnableButton), "2");
    s.GiveEquipment(1);
    s.Drag(1, kRaiseGrid, 1);
    EXPECT_EQ(s.LastEvent(kEnableButton), "3");

    // With both pages open the wash page's state is shown.
    s.OpenWash();
    // The two pages share their cells, so the equipment placed through the raise grid already
    // enables the wash button.
    EXPECT_EQ(s.LastEvent(kEnableButton), "1");
}

TEST_F(Raise, WithoutRow48TheRateIsNotShownAndAnAssertionIsReported)
{
    s.RemoveRow();
    // Created before the page is opened, because the assertion is reported during the opening.
    th::Assertions assertions;
    s.OpenWash();
    EXPECT_EQ(s.Events(kUpdate).size(), 0u);
    EXPECT_EQ(assertions.Lines(), std::vector<int>{831});
}

// ---- placing ----

TEST_F(Raise, PlacementChecksRunInOrderWithTheirMessages)
{
    struct Case {
        const char* what;
        int cell;
        // Runs after the dragged equipment exists and before the drop, so a case can change its
        // view or set the host's answer for exactly that view.
        std::function<void(th::RaiseSession&, th::ItemView* dragged)> arrange;
        th::RaiseEquip dragged;
        bool raisePage;
        std::vector<int> messages;
        bool placed;
    };
    auto none = [](th::RaiseSession&, th::ItemView*) {};
    auto refuse = [](int answer) {
        // Answer 1 refuses the item in cell 0 too, with message 20158. Answer 2 refuses it only as
        // a material, with 20484, and lets it through as main equipment.
        return [answer](th::RaiseSession& r, th::ItemView* v) { r.host.items.checkAnswers[v] = answer; };
    };
    auto ordinary = [](th::RaiseSession&, th::ItemView* v) { v->kind = gw::ItemKind::Ordinary; };
    th::RaiseEquip otherText, otherVariant, otherQuality;
    otherText.typeId = 8200, otherText.text = "Swords";
    otherVariant.typeId = 8300, otherVariant.variant = 2;
    // Differs in quality only. A wash accepts it as a material and a raise does not, so the same
    // equipment is tried on both pages.
    otherQuality.quality = 2;
    const std::vector<Case> cases = {
        {"a main equipment", 0, none, {}, false, {}, true},
        {"not an equipment", 0, ordinary, {}, false, {54136}, false},
        {"not an equipment comes before the item check", 1, [&](th::RaiseSession& r, th::ItemView* v) {
             v->kind = gw::ItemKind::Ordinary;
             r.host.items.checkAnswers[v] = 1;
         }, {}, false, {54136}, false},
        {"refused item", 0, refuse(1), {}, false, {20158}, false},
        {"refused as material, as main", 0, refuse(2), {}, false, {}, true},
        {"refused as material", 1, refuse(2), {}, false, {20484}, false},
        {"a material", 1, none, {}, false, {}, true},
        {"another type text", 1, none, otherText, false, {}, false},
        {"another variant byte", 1, none, otherVariant, false, {}, false},
        {"another quality washes", 1, none, otherQuality, false, {}, true},
        {"another quality does not raise", 1, none, otherQuality, true, {}, false},
        {"the same quality raises", 1, none, {}, true, {}, true},
    };
    for (const Case& c : cases) {
        th::RaiseSession r(CreateEquipRaise);
        const int grid = c.raisePage ? kRaiseGrid : kWashGrid;
        if (c.raisePage)
            r.OpenRaise();
        else
            r.OpenWash();
        // A material is compared with the main equipment, so a case for another cell first needs
        // one in cell 0. It comes from bag cell 0 and the dragged one from bag cell 5, which keeps
        // them apart in the check of the shown cell.
        if (c.cell != 0) {
            r.GiveEquipment(0);
            r.Drag(0, grid, 0);
        }
        th::ItemView* dragged = r.GiveEquipment(5, c.dragged);
        c.arrange(r, dragged);
        // An open page answers 1 whether or not it places the item, so only the messages and the
        // shown cell tell a refusal from a success.
        EXPECT_EQ(r.Drag(5, grid, c.cell), 1) << c.what;
        EXPECT_EQ(r.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(r.Shows(c.cell, grid), c.placed ? 5 : kNone) << c.what;
    }
}

TEST_F(Raise, SilentRefusalsShowNothing)
{
    s.OpenWash();
    s.GiveEquipment(4);
    EXPECT_EQ(s.Drag(4, kWashGrid, 1), 1); // no main equipment yet
    EXPECT_EQ(s.Drag(9, kWashGrid, 0), 1); // an empty bag cell
    EXPECT_EQ(s.ShownCells(), std::vector<int>(6, kNone));
    EXPECT_TRUE(host.remind.messages.empty());
}

TEST_F(Raise, TargetCellsOutsideZeroToFiveAreIgnored)
{
    WashPageWithMain();
    AddMaterials({1});
    s.GiveEquipment(30);
    // A placement makes a copy with its own view. Counting the views before and after shows that
    // the range check comes before the copy.
    const size_t views = host.items.views.size();
    // 6 is the first number past the last cell, -1 the first below cell 0, and the two limits
    // catch a range check that overflows.
    for (int cell : {6, 7, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(s.Drag(30, kWashGrid, cell), 1) << cell;
        EXPECT_EQ(s.DragOut(kWashGrid, cell), 0) << cell;
        EXPECT_EQ(s.Use(kWashGrid, cell), 0) << cell;
        EXPECT_EQ(s.Draw(kWashGrid, cell), 1) << cell;
    }
    EXPECT_EQ(host.items.views.size(), views) << "no copy made for a cell that does not exist";
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, 11, kNone, kNone, kNone, kNone}));
}

// A bag cell may stand in one grid cell at a time; otherwise one piece of equipment would be sent
// twice in the same request. This holds between main and material cells in both directions as well
// as between two material cells.
TEST_F(Raise, ABagCellHeldByAnotherCellIsRefusedSilently)
{
    WashPageWithMain();
    AddMaterials({1});
    s.Drag(0, kWashGrid, 2);  // the main equipment as its own material
    s.Drag(11, kWashGrid, 3); // the material a second time
    s.Drag(11, kWashGrid, 0); // the material as main equipment
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, 11, kNone, kNone, kNone, kNone}));
    EXPECT_TRUE(host.remind.messages.empty());

    // The same bag cell dropped again on its own cell replaces its copy.
    s.Drag(11, kWashGrid, 1);
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, 11, kNone, kNone, kNone, kNone}));
    s.Press(th::kWashButton);
    const std::vector<uint8_t> bytes = s.LastRequestBytes();
    // Byte 5 is the number of materials. It stays 1 because the second drop replaced the copy in
    // cell 1 and did not add another.
    EXPECT_EQ(bytes[5], 1);
}

TEST_F(Raise, ANewMainEquipmentEmptiesTheMaterialsCheckedAgainstTheOldOne)
{
    WashPageWithMain();
    AddMaterials({1, 2});
    // The copies are picked out by their source bag cells before the new main equipment arrives,
    // since the list of links also holds the main equipment's copy.
    std::vector<th::ItemView*> copies;
    for (const auto& link : host.items.links)
        if (link->sourcePos == 11 || link->sourcePos == 12)
            copies.push_back(link->view);
    ASSERT_EQ(copies.size(), 2u);
    th::RaiseEquip other;
    other.typeId = 8200, other.text = "Bow";
    s.GiveEquipment(3, other);
    s.Drag(3, kWashGrid, 0);
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{3, kNone, kNone, kNone, kNone, kNone}));
    // Exactly 1: 0 would mean a leaked copy, 2 a copy released twice.
    for (th::ItemView* copy : copies)
        EXPECT_EQ(copy->released, 1);
    EXPECT_EQ(s.LastEvent(kUpdate), "1, 40");
}

TEST_F(Raise, EmptyingCellZeroEmptiesEveryCellAndReleasesEachCopyOnce)
{
    WashPageWithMain();
    AddMaterials({1, 4});
    // Dragging out a material empties just its own cell. Only emptying cell 0 clears the others,
    // because they were accepted by comparison with the equipment there.
    EXPECT_EQ(s.DragOut(kWashGrid, 4), 0);
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, 11, kNone, kNone, kNone, kNone}));
    EXPECT_EQ(s.Use(kWashGrid, 0), 0);
    EXPECT_EQ(s.ShownCells(), std::vector<int>(6, kNone));
    EXPECT_EQ(s.LastEvent(kEnableButton), "0");
    int copies = 0;
    for (const auto& link : host.items.links) {
        EXPECT_EQ(link->view->released, 1) << link->sourcePos;
        ++copies;
    }
    // The main equipment and two materials make three copies. Without this count the loop above
    // would also pass on an empty list.
    EXPECT_EQ(copies, 3);
}

TEST_F(Raise, ClosingEitherPageEmptiesEveryCellAndAClosedPageIgnoresMoves)
{
    s.OpenWash();
    s.OpenRaise();
    s.GiveEquipment(0);
    s.GiveEquipment(1);
    s.Drag(0, kWashGrid, 0);
    s.Drag(1, kRaiseGrid, 1);
    // One material came through the wash grid's page mate, yet both items stand in one list: the
    // pages show the same six cells.
    EXPECT_EQ(s.ShownCells(kRaiseGrid), (std::vector<int>{0, 1, kNone, kNone, kNone, kNone}));
    s.OpenRaise(0);
    EXPECT_EQ(s.ShownCells(), std::vector<int>(6, kNone));
    // Closing the raise page also ends the wash page that was open beside it, so no page is left
    // open.
    EXPECT_EQ(s.raise->IsOpen(), 0);

    // With no page open the answer is 0, which leaves the move to others; an open page answers 1.
    EXPECT_EQ(s.Drag(0, kWashGrid, 0), 0);
    EXPECT_EQ(s.Use(1, 0), 0);
    EXPECT_EQ(s.ShownCells(), std::vector<int>(6, kNone));
    s.OpenWash();
    EXPECT_EQ(s.Use(1, 0), 1) << "a bag item used while a page is open is consumed";
    // This drop names container 3 as its source where the bag is container 1, so it is not taken
    // even though a page is open.
    EXPECT_EQ(host.Raise(3300, 20, 3, 0, kWashGrid, 0), 0) << "only the bag places";
}

// ---- buttons, checks and requests ----

TEST_F(Raise, AWashSendsTheMaterialsInCellOrderAndKeepsTheBufferBehindThem)
{
    WashPageWithMain();
    AddMaterials({1, 3, 5});
    EXPECT_EQ(s.Press(th::kWashButton), 1);
    ASSERT_EQ(s.LastService(), 151);
    // The request has 138 bytes: the operation (28 wash, 29 raise), a four-byte key for the main
    // equipment, the number of materials, then one key per material. In a key the first byte is
    // the bag's container 1, the third the bag cell and the fourth the count, so cells 1, 3 and 5
    // appear as 11, 13 and 15. The bytes after them are 0.
    std::vector<uint8_t> expected(138, 0);
    const std::vector<uint8_t> head = {28, 1, 0xFF, 0, 1, 3, 1, 0xFF, 11, 1, 1, 0xFF, 13, 1, 1, 0xFF, 15, 1};
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(s.LastRequestBytes(), expected);

    // A wash with fewer materials writes fewer keys: the bytes behind them are the last request's.
    s.DragOut(kWashGrid, 3);
    s.DragOut(kWashGrid, 5);
    s.Press(th::kWashButton);
    // Only the count changes from 3 to 1. Bytes 10 to 17 still hold the keys of bag cells 13 and
    // 15, so the count alone says how many keys belong to this request.
    expected[5] = 1;
    EXPECT_EQ(s.LastRequestBytes(), expected);

    // A raise zeroes the buffer first.
    s.OpenRaise();
    s.Press(th::kRaiseButton);
    ASSERT_EQ(s.LastService(), 152);
    // Starts again from zeros: the keys left behind by the washes must be gone. The cells are
    // shared, so the raise sends the main equipment and the one material placed on the wash page.
    std::vector<uint8_t> raise(138, 0);
    const std::vector<uint8_t> raiseHead = {29, 1, 0xFF, 0, 1, 1, 1, 0xFF, 11, 1};
    std::copy(raiseHead.begin(), raiseHead.end(), raise.begin());
    EXPECT_EQ(s.LastRequestBytes(), raise);
}

TEST_F(Raise, TheKeyCarriesTheCopysCount)
{
    th::RaiseEquip stack;
    stack.count = 3;
    WashPageWithMain(stack);
    s.Press(th::kWashButton);
    const std::vector<uint8_t> bytes = s.LastRequestBytes();
    // Byte 4, the last of the main equipment's key, holds the 3 of the stack. The 0 in byte 5
    // shows that a wash is sent without any material.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7), (std::vector<uint8_t>{28, 1, 0xFF, 0, 3, 0, 0}));
}

TEST_F(Raise, TheWashChecksMoneyThenItems)
{
    struct Case {
        const char* what;
        int money, extra, items;
        std::vector<int> messages;
        bool sent;
    };
    // Row: wash 1000 money and 3 items.
    const std::vector<Case> cases = {
        {"exactly enough", 600, 400, 3, {}, true},
        {"one money short", 600, 399, 3, {20188}, false},
        {"one item short", 1000, 0, 2, {20187}, false},
        {"money first", 0, 0, 0, {20188}, false},
        {"purses at the limit do not wrap", INT_MAX, INT_MAX, 3, {}, true},
    };
    for (const Case& c : cases) {
        th::RaiseSession r(CreateEquipRaise);
        th::WashRaiseRowSetup row;
        row.washMoney = 1000, row.washItems = 3;
        r.SetRow(row);
        r.OpenWash();
        r.GiveEquipment(0);
        r.Drag(0, kWashGrid, 0);
        r.host.items.money = c.money, r.host.items.extraMoney = c.extra;
        // With 0 items no stack is put into the bag at all.
        if (c.items)
            r.GiveRaiseItems(100, c.items);
        r.Press(th::kWashButton);
        EXPECT_EQ(r.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(r.host.RequestCount(), c.sent ? 1 : 0) << c.what;
    }
}

TEST_F(Raise, TheRaiseChecksTheMaterialThenMoneyThenItems)
{
    struct Case {
        const char* what;
        bool material;
        int money, items;
        std::vector<int> messages;
        bool sent;
    };
    // Row: raise 2000 money and 2 items.
    const std::vector<Case> cases = {
        {"no material comes first", false, 0, 0, {20190}, false},
        {"one money short", true, 1999, 2, {20192}, false},
        {"one item short", true, 2000, 1, {20191}, false},
        {"enough", true, 2000, 2, {}, true},
    };
    for (const Case& c : cases) {
        th::RaiseSession r(CreateEquipRaise);
        // No row is set here, so the prices are those a new session starts with.
        r.OpenRaise();
        r.GiveEquipment(0);
        r.Drag(0, kRaiseGrid, 0);
        if (c.material) {
            r.GiveEquipment(1);
            r.Drag(1, kRaiseGrid, 1);
        }
        r.host.items.money = c.money;
        if (c.items)
            r.GiveRaiseItems(100, c.items);
        r.Press(th::kRaiseButton);
        EXPECT_EQ(r.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(r.host.RequestCount(), c.sent ? 1 : 0) << c.what;
    }
}

TEST_F(Raise, NothingIsSentWithoutAMainEquipmentOrWithoutRow48)
{
    s.OpenWash();
    host.items.money = 100000;
    s.GiveRaiseItems(100, 10);
    // The press is answered with 1 although nothing happens: the button belongs to this module,
    // and an empty cell 0 ends the press without a message.
    EXPECT_EQ(s.Press(th::kWashButton), 1);
    EXPECT_EQ(s.Press(th::kRaiseButton), 1);
    EXPECT_EQ(host.RequestCount(), 0);
    EXPECT_TRUE(host.remind.messages.empty());

    s.GiveEquipment(0);
    s.Drag(0, kWashGrid, 0);
    // Removed only after the equipment is placed, so the presses get past the check of cell 0 and
    // reach the row.
    s.RemoveRow();
    th::Assertions assertions;
    s.Press(th::kWashButton);
    s.Press(th::kRaiseButton);
    EXPECT_EQ(assertions.Lines(), (std::vector<int>{729, 759}));
    EXPECT_EQ(host.RequestCount(), 0);
    EXPECT_EQ(s.Press(66305), 0) << "another button";
}

// A gem count or embroidery above 0 in a material holds the request back until the player
// confirms. The two pages use different boxes, and the box's number decides whether a wash or a
// raise is sent.
TEST_F(Raise, AMaterialWithGemsOrEmbroideryAsksForConfirmationFirst)
{
    struct Case {
        const char* what;
        int8_t gems;
        int32_t embroidery;
        bool raisePage;
        int confirmation;
    };
    const std::vector<Case> cases = {
        {"a gem, wash", 1, 0, false, th::kWashConfirm},
        {"embroidery, wash", 0, 7, false, th::kWashConfirm},
        {"a gem, raise", 2, 0, true, th::kRaiseConfirm},
        {"a negative gem count asks nothing", -1, -5, false, 0},
    };
    for (const Case& c : cases) {
        th::RaiseSession r(CreateEquipRaise);
        const int grid = c.raisePage ? kRaiseGrid : kWashGrid;
        const int button = c.raisePage ? th::kRaiseButton : th::kWashButton;
        c.raisePage ? r.OpenRaise() : r.OpenWash();
        r.host.items.money = 100000;
        r.GiveRaiseItems(100, 10);
        r.GiveEquipment(0);
        r.Drag(0, grid, 0);
        th::RaiseEquip material;
        material.gems = c.gems, material.embroidery = c.embroidery;
        r.GiveEquipment(1, material);
        r.Drag(1, grid, 1);
        EXPECT_EQ(r.Press(button), 1) << c.what;
        if (c.confirmation == 0) {
            EXPECT_EQ(r.host.RequestCount(), 1) << c.what;
            continue;
        }
        EXPECT_EQ(r.host.remind.messages, std::vector<int>{c.confirmation}) << c.what;
        EXPECT_EQ(r.host.RequestCount(), 0) << c.what;
        // Answer 0 declines: the box is recognised but nothing is sent. Answer 1 then sends
        // without another press of the button.
        EXPECT_EQ(r.Confirm(c.confirmation, 0), 1) << c.what;
        EXPECT_EQ(r.host.RequestCount(), 0) << c.what;
        EXPECT_EQ(r.Confirm(c.confirmation, 1), 1) << c.what;
        EXPECT_EQ(r.host.RequestCount(), 1) << c.what;
        EXPECT_EQ(r.LastService(), c.raisePage ? 152 : 151) << c.what;
    }
    EXPECT_EQ(s.Confirm(55447, 1), 0) << "another box";
}

TEST_F(Raise, AConfirmedWashStillRunsItsChecks)
{
    WashPageWithMain();
    th::RaiseEquip gem;
    gem.gems = 1;
    AddMaterials({1}, gem);
    s.Press(th::kWashButton);
    // The money goes away while the box is open. The price is therefore checked when the request
    // is about to leave, and the confirmation is followed by message 20188 instead of a request.
    host.items.money = 0;
    s.Confirm(th::kWashConfirm, 1);
    EXPECT_EQ(host.remind.messages, (std::vector<int>{th::kWashConfirm, 20188}));
    EXPECT_EQ(host.RequestCount(), 0);
}

// ---- replies ----

TEST_F(Raise, ASuccessfulWashRefreshesCellZeroAndEmptiesTheMaterials)
{
    WashPageWithMain();
    AddMaterials({1, 2});
    s.Press(th::kWashButton);
    // The first argument is the result, where 0 means the operation was carried out; the payload
    // byte then tells whether the wash succeeded.
    EXPECT_EQ(host.Reply(0, gw::Op::Wash, {1}), 1);
    EXPECT_EQ(host.remind.formatted.size(), 1u);
    EXPECT_EQ(host.remind.formatted[0].number, 53000);
    EXPECT_EQ(host.remind.formatted[0].text, "/C34洗练成功！");
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, kNone, kNone, kNone, kNone, kNone}));
    EXPECT_EQ(s.LastEvent(kEnableButton), "1");
    EXPECT_EQ(s.LastEvent(kUpdate), "1, 40");

    // The wash page's container shows a fresh copy of the equipment in bag cell 0.
    th::ItemContainer& grid = *host.items.Container(kWashGrid);
    // The copy in the container is separate from the cell list checked above; its link must lead
    // back to container 1, cell 0.
    ASSERT_NE(grid.GetView(0), nullptr);
    auto* link = static_cast<th::ItemLink*>(DisplayLink(grid.GetView(0)));
    EXPECT_EQ(std::make_pair(link->sourceContainer, link->sourcePos), std::make_pair(1, 0));
    EXPECT_EQ(host.items.Container(kRaiseGrid)->GetView(0), nullptr);
}

TEST_F(Raise, AFailedWashShowsItsTextAndStillEmptiesTheMaterials)
{
    WashPageWithMain();
    AddMaterials({1});
    // Only 1 has been seen to mean success; 0x80 is a failure like 0, so a test for "not zero"
    // would be wrong.
    for (uint8_t outcome : {uint8_t(0), uint8_t(0x80)}) {
        host.remind.formatted.clear();
        // Filled again in each round, because the reply of the round before emptied the materials.
        AddMaterials({1});
        EXPECT_EQ(host.Reply(0, gw::Op::Wash, {outcome}), 1);
        ASSERT_EQ(host.remind.formatted.size(), 1u);
        EXPECT_EQ(host.remind.formatted[0].text, "洗练失败！");
        EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, kNone, kNone, kNone, kNone, kNone}));
        EXPECT_EQ(host.items.Container(kWashGrid)->GetView(0), nullptr);
    }
}

TEST_F(Raise, ASuccessfulRaiseRefreshesItsPagesCellZeroAndEmptiesTheMaterial)
{
    s.OpenRaise();
    s.GiveEquipment(0);
    s.GiveEquipment(1);
    s.Drag(0, kRaiseGrid, 0);
    s.Drag(1, kRaiseGrid, 1);
    // A raise reply needs no outcome byte: result 0 alone counts as success.
    EXPECT_EQ(host.Reply(0, gw::Op::Raise), 1);
    ASSERT_EQ(host.remind.formatted.size(), 1u);
    EXPECT_EQ(host.remind.formatted[0].text, "/C34晋级成功！");
    EXPECT_EQ(s.ShownCells(kRaiseGrid), (std::vector<int>{0, kNone, kNone, kNone, kNone, kNone}));
    // The main equipment stays but its material is gone, so the raise button is off again.
    EXPECT_EQ(s.LastEvent(kEnableButton), "2");
    EXPECT_NE(host.items.Container(kRaiseGrid)->GetView(0), nullptr);
    EXPECT_EQ(host.items.Container(kWashGrid)->GetView(0), nullptr);
}

// The container's cell holds its copy until the next successful wash replaces it. Releasing it
// earlier would leave the cell pointing to a released view; not releasing it on the refill would
// leak it.
TEST_F(Raise, TheCopyPutIntoCellZeroIsKeptUntilTheCellIsRefilled)
{
    WashPageWithMain();
    host.Reply(0, gw::Op::Wash, {1});
    th::ItemContainer& grid = *host.items.Container(kWashGrid);
    auto* first = static_cast<th::ItemView*>(grid.GetView(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->released, 0);
    host.Reply(0, gw::Op::Wash, {1});
    auto* second = static_cast<th::ItemView*>(grid.GetView(0));
    EXPECT_NE(second, first);
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(second->released, 0);
    host.Reply(0, gw::Op::Wash, {0});
    EXPECT_EQ(second->released, 0) << "a failed wash leaves the cell as it is";
}

TEST_F(Raise, AFailedResultIsShownAndKeepsEveryCell)
{
    WashPageWithMain();
    AddMaterials({1});
    EXPECT_EQ(host.Reply(-20484, gw::Op::Wash), 1);
    EXPECT_EQ(host.Reply(20191, gw::Op::Raise), 1);
    // A result other than 0 is shown as a message with its number and sign unchanged. The cells
    // stay, so the player can press again without placing everything anew.
    EXPECT_EQ(host.remind.messages, (std::vector<int>{-20484, 20191}));
    EXPECT_EQ(s.ShownCells(), (std::vector<int>{0, 11, kNone, kNone, kNone, kNone}));
    EXPECT_EQ(host.Reply(5, gw::Op::Exchange), 0) << "another module's operation";
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0) << "no payload";
    EXPECT_EQ(host.remind.messages.size(), 2u);
}

TEST_F(Raise, CellZeroIsRefreshedOnlyFromABagCellTheBagHolds)
{
    WashPageWithMain();
    // The reply arrives after the bag cell was emptied. There is nothing to copy, so the
    // container's cell stays empty, but the success text is still shown.
    host.items.Container(1)->ClearCell(0); // the server moved the equipment away
    host.Reply(0, gw::Op::Wash, {1});
    EXPECT_EQ(host.items.Container(kWashGrid)->GetView(0), nullptr);
    EXPECT_EQ(host.remind.formatted.back().text, "/C34洗练成功！");
}

// ---- Lua and the cell callbacks ----

TEST_F(Raise, GetEquipRaiseInfoAnswersTheRowAsATable)
{
    th::WashRaiseRowSetup row;
    row.washMoney = 11, row.raiseMoney = 22, row.washItems = 3, row.raiseItems = 4;
    // Eight different values, one of them negative, so that two swapped fields or a lost sign show
    // up.
    row.rates[0] = 5, row.rates[1] = 6, row.rates[2] = 7, row.addRate = -8;
    s.SetRow(row);
    ASSERT_EQ(s.Lua(N::kLuaGetInfo, {0}), 1);
    lua_State* L = host.ui.L;
    const std::vector<std::pair<const char*, int>> expected = {
        {"WashMoney", 11},  {"RaiseMoney", 22}, {"WashItemNum", 3}, {"RaiseItemNum", 4},
        {"WashLV1Rate", 5}, {"WashLV2Rate", 6}, {"WashLV3Rate", 7}, {"WashAddRate", -8}};
    for (const auto& [key, value] : expected) {
        lua_getfield(L, -1, key);
        EXPECT_EQ(lua_tointeger(L, -1), value) << key;
        // Takes the value off again so that the table is back at index -1 for the next key.
        lua_pop(L, 1);
    }
    s.RemoveRow();
    ASSERT_EQ(s.Lua(N::kLuaGetInfo, {0}), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(Raise, LuaFunctionsReportAWrongArgumentCountAndGoOn)
{
    th::Assertions assertions;
    // The wrong count is only reported. The first argument is still used, so the page opens.
    EXPECT_EQ(s.Lua(N::kLuaOpenWash, {1, 2}), 0);
    EXPECT_EQ(s.raise->IsOpen(), 1);
    EXPECT_EQ(s.Lua(N::kLuaOpenRaise), 0);
    // The missing argument closes the raise page, and that closes the wash page opened above too.
    EXPECT_EQ(s.raise->IsOpen(), 0) << "no argument reads as 0";
    EXPECT_EQ(s.Lua(N::kLuaGetInfo), 1);
    EXPECT_EQ(assertions.Lines(), (std::vector<int>{876, 889, 902}));
    EXPECT_EQ(assertions.Expressions(), std::vector<std::string>(3, "lua_gettop(ls) == 1"));
}

TEST_F(Raise, CellCallbacksAnswerForTheirOwnCells)
{
    WashPageWithMain();
    th::Assertions assertions;
    // Query: every cell of both grids may be dragged out.
    std::vector<unsigned char> record;
    // The answer is written into the caller's record and read here by byte offset. The raise grid
    // is asked while only the wash page is open.
    EXPECT_EQ(s.Query(kRaiseGrid, 3, &record), 1);
    EXPECT_EQ(std::vector<int>({record[0x18], record[0x19], record[0x1a], record[0x1b], record[0x1c]}),
              (std::vector<int>{0, 1, 1, 0, 1}));
    // Tooltip: the copy's text, also for a page's cell without one.
    for (const auto& link : host.items.links)
        link->tooltip = "Sword +3";
    std::string text;
    EXPECT_EQ(s.Tooltip(kWashGrid, 0, &text), 1);
    EXPECT_EQ(text, "Sword +3");
    EXPECT_EQ(s.Tooltip(kRaiseGrid, 4, &text), 1);
    EXPECT_EQ(text, "");
    // Null records.
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellDraw, kWashGrid, nullptr), 1);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellQuery, kWashGrid, nullptr), 1);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, kWashGrid, nullptr), 1);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellUse, kWashGrid, nullptr), 0);
    // The lines follow the order of the calls, which is why 389, from the use callback called
    // last, stands behind 419.
    EXPECT_EQ(assertions.Lines(), (std::vector<int>{345, 371, 419, 389}));

    s.OpenWash(0);
    EXPECT_EQ(s.Tooltip(kWashGrid, 0), 0) << "closed";
}

TEST_F(Raise, ALongTooltipIsCutInsideTheArea)
{
    WashPageWithMain();
    for (const auto& link : host.items.links)
        link->tooltip = std::string(5000, 'x');
    std::string text;
    EXPECT_EQ(s.Tooltip(kWashGrid, 0, &text), 1);
    // The text is cut from 5000 to 4095 characters, and the callback still answers 1 instead of
    // refusing.
    EXPECT_EQ(text.size(), 4095u);
}

} // namespace
