// The trade dialog's upgrade page as a player, its script and the server meet it: the script marks the
// upgraded form the player chose, the player puts an equipment from the bag into the grid, the server answers
// the preview, the script sends the exchange and clears the page.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <tuple>

#include "AssertionLog.h"
#include "RaiseExchangeHost.h"

namespace {

namespace N = th::names::EquipExchange;
using th::kExchangeGrid;

constexpr int kSource = 5000;   // the player's equipment
constexpr int kTarget = 6000;   // its upgraded form
constexpr int kOre = 7001;      // a material both lists name
constexpr int kQuality1 = 7101; // the quality materials of the source's row
constexpr int kQuality2 = 7102;

// (cell, type, count) of what the module put into the grid's material cells.
using Cell = std::tuple<int, int, int>;

// Each test starts with a fresh session, so tables, grid contents, messages and requests do not
// carry over. Tests that need other table contents, or that loop over cases, build their own
// session instead of using s.
class Exchange : public ::testing::Test {
protected:
    // Must be declared before host, which is a reference into it and is bound in declaration
    // order.
    th::ExchangeSession s{CreateEquipExchange};
    th::Host& host = s.host;

    Exchange()
    {
        // The 2 is the row's default quality, taken when the equipment's own quality is 0. The
        // pairs are type and count: quality 1 costs 4 of kQuality1, quality 2 costs 5 of
        // kQuality2.
        s.AddExchangeRow(kSource, {6003, kTarget}, 2, {kQuality1, 4}, {kQuality2, 5});
        s.AddTargetRow(kTarget);
        host.items.itemNames[kOre] = "精铁";
        // Container 1 is the bag. Its converted code 0x21 is what the requests must carry, so a
        // request holding a plain 1 there would fail the comparison.
        host.items.convertedLocations[1] = 0x21;
    }
    // The player chose the upgraded form (list cell 2); the host shows it in grid cell 1.
    void ChooseTarget()
    {
        // The list choice and the form shown in grid cell 1 are separate state. Placement is
        // judged by cell 1: tests that call only ShowTarget still get their source accepted.
        s.Offer(2, kTarget);
        s.Choose(2);
        s.ShowTarget(kTarget);
    }
    // ... and put the equipment from bag cell 3 into the grid.
    void PlaceSource(uint8_t quality = 1)
    {
        // The target has to be in cell 1 first, because a source placed without one is taken and
        // the grid cleared again at once. A failing ASSERT leaves only this helper, not the test
        // that called it.
        ChooseTarget();
        s.GiveEquipment(3, kSource, quality);
        ASSERT_EQ(s.Use(1, 3), 0);
        ASSERT_NE(s.Grid().GetView(2), nullptr);
    }
    // Walks the cells from 8 up, where materials begin. The count is looked up in the grid's
    // record of puts, and the last entry for a cell wins; that matters when a second preview fills
    // cell 8 again.
    std::vector<Cell> MaterialCells()
    {
        std::vector<Cell> cells;
        for (int cell = 8; cell < 64; ++cell)
            if (IItemView* view = s.Grid().GetView(cell)) {
                int count = 0;
                for (const auto& [putCell, putCount] : s.Grid().puts)
                    if (putCell == cell)
                        count = putCount;
                cells.push_back({cell, view->GetTypeId(), count});
            }
        return cells;
    }
    // The cast is unchecked and relies on the grid holding the test host's own views. An empty
    // cell gives null.
    th::ItemView* GridView(int cell) { return static_cast<th::ItemView*>(s.Grid().GetView(cell)); }
    // Builds the whole 138-byte message to expect; bytes not set here must be zero in the module's
    // request too. The target is copied bytewise because it starts at the odd offset 1.
    // Request(12, 6000, 0x21, 3) on a little-endian machine begins 0C, 70 17 00 00, 01, 21, 03,
    // 01.
    std::vector<uint8_t> Request(uint8_t op, int32_t target, uint8_t code, uint8_t index)
    {
        std::vector<uint8_t> bytes(138, 0);
        bytes[0] = op;
        std::memcpy(&bytes[1], &target, 4);
        bytes[5] = 1, bytes[6] = code, bytes[7] = index, bytes[8] = 1;
        return bytes;
    }
};

// ---- what the host sees ----

TEST_F(Exchange, LoadFindsFiveComponentsByScrambledNamesAndRegistersThreeCallbacksAndFourLuaFunctions)
{
    namespace H = th::names::Host;
    // Order counts as well as content: the next test relies on it to know which component a load
    // stops at.
    EXPECT_EQ(host.hub.lookups,
              (std::vector<std::string>{H::kGameUi, H::kResourceMgr, H::kRemind, H::kItemLogic, N::kTradePage}));
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, int>>{{17, 94}, {15, 0}, {16, 0}}));
    auto draw = th::Record({{0x10, 94}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellDraw, 94, draw.data()), 0);
    EXPECT_EQ(host.ui.LuaNames(12), (std::vector<std::string>{"MarkItemChosen", "DoEquipUpdate", "OnEndUpgrade",
                                                              "lua_GetEquipUpgradeCardNum"}));
    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{2, 1}, {2, 4}, {2700, 22}}));
}

TEST_F(Exchange, TheFirstMissingComponentIsReportedAndNothingIsRegistered)
{
    namespace H = th::names::Host;
    // The number beside each name is the line the failed check reports, so moving those checks
    // within the module means changing the numbers here.
    const std::vector<std::pair<std::string, int>> cases = {
        {H::kGameUi, 79}, {H::kResourceMgr, 81}, {H::kRemind, 83}, {H::kItemLogic, 85}, {N::kTradePage, 87}};
    for (const auto& [name, line] : cases) {
        th::ExchangeSession session(CreateEquipExchange);
        // The session has already loaded once. It is unloaded, robbed of one component and loaded
        // again, with the lookups emptied in between so that the last one seen belongs to the
        // second load.
        session.host.UnloadUi();
        session.host.Remove(name);
        session.host.hub.lookups.clear();
        th::Assertions assertions;
        session.host.LoadUi();
        EXPECT_EQ(assertions.Lines(), std::vector<int>{line}) << name;
        EXPECT_EQ(session.host.hub.lookups.back(), name) << "loading stops at the missing one";
        EXPECT_TRUE(session.host.ui.callbacks.empty()) << name;
        EXPECT_TRUE(session.host.ui.lua.empty()) << name;
    }

    // A later load that stops early keeps nothing of the one before.
    s.AddExchangeRow(kSource + 1, {kTarget});
    // Shows that the first load did find the table, so the null after the failed reload can only
    // come from state being dropped.
    ASSERT_NE(s.exchange->FindExchangeRow(kSource), nullptr);
    host.UnloadUi();
    host.Remove(N::kTradePage);
    host.LoadUi();
    EXPECT_EQ(s.exchange->FindExchangeRow(kSource), nullptr);
}

// ---- table 40 for other features ----

TEST_F(Exchange, RowLookupsStopAtAMissingRowByKeyAndSkipItByTarget)
{
    th::ExchangeSession session(CreateEquipExchange);
    session.host.resources.Table(40).rows.clear();
    const unsigned char* first = session.AddExchangeRow(100, {200});
    session.host.resources.Table(40).rows.emplace_back(); // a row the host cannot answer
    session.AddExchangeRow(300, {400, 401});
    const unsigned char* last = session.host.resources.Table(40).rows.back().data();
    IEquipExchange* exchange = session.exchange;
    // Compares addresses, not contents: the lookup must hand out the row inside the host's table
    // rather than a copy.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(exchange->FindExchangeRow(100)), first);
    EXPECT_EQ(exchange->FindExchangeRow(300), nullptr);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(exchange->FindExchangeRowByTarget(401)), last);
    EXPECT_EQ(exchange->FindExchangeRowByTarget(999), nullptr);

    th::ExchangeSession noTable(CreateEquipExchange);
    noTable.host.resources.tables.erase(40);
    // Loads again after the table is gone, so that the module meets its absence during a load and
    // still answers lookups with null.
    noTable.host.UnloadUi();
    noTable.host.LoadUi();
    EXPECT_EQ(noTable.exchange->FindExchangeRow(kSource), nullptr);
}

TEST_F(Exchange, MarkItemChosenTakesTheListCellsTypeOrNone)
{
    s.Offer(2, kTarget);
    EXPECT_EQ(s.exchange->GetChosenTarget(), 0);
    EXPECT_EQ(s.Choose(2), 0);
    EXPECT_EQ(s.exchange->GetChosenTarget(), kTarget);
    // List cell 5 was never offered anything, so choosing it drops the earlier choice instead of
    // keeping it.
    s.Choose(5);
    EXPECT_EQ(s.exchange->GetChosenTarget(), 0);
    s.Lua(N::kLuaMarkItemChosen, {2.9});
    EXPECT_EQ(s.exchange->GetChosenTarget(), kTarget) << "truncated toward zero";

    th::Assertions assertions;
    // Two arguments break the check on the Lua stack. Cell 2 still offers kTarget, so the expected
    // 0 also shows that the second argument is not the one used.
    s.Lua(N::kLuaMarkItemChosen, {-1, 2});
    EXPECT_EQ(s.exchange->GetChosenTarget(), 0);
    EXPECT_EQ(assertions.Lines(), std::vector<int>{527});
    EXPECT_EQ(assertions.Expressions(), std::vector<std::string>{"lua_gettop(ls) == 1"});
}

// ---- placing ----

TEST_F(Exchange, PlacingTheSourceShowsItsCopyAndAsksForAPreview)
{
    PlaceSource();
    auto* link = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(2)));
    ASSERT_NE(link, nullptr);
    // The copy in the grid links back to where the equipment lies, container 1, cell 3. The
    // request names the same place, with the container converted to 0x21.
    EXPECT_EQ(std::make_pair(link->sourceContainer, link->sourcePos), std::make_pair(1, 3));
    ASSERT_EQ(host.RequestCount(), 1);
    EXPECT_EQ(host.LastRequest()->p[0], 5);
    EXPECT_EQ(s.LastRequestBytes(), Request(12, kTarget, 0x21, 3));
    // One conversion and one question about page 4 are expected for a placement, so a repeated
    // query would fail here too.
    EXPECT_EQ(host.items.convertAsked, std::vector<int>{1});
    EXPECT_EQ(s.trade.asked, std::vector<int>{4});
}

TEST_F(Exchange, ADropFromTheBagOntoAnyGridCellPlacesTheSource)
{
    ChooseTarget();
    s.GiveEquipment(7, kSource);
    // Grid cell 10 is neither the target's nor the source's cell, yet the drop counts as a
    // placement. The request names the bag cell it came from, 7, not the cell it landed on.
    EXPECT_EQ(s.Drop(1, 7, kExchangeGrid, 10), 0);
    EXPECT_EQ(s.LastRequestBytes(), Request(12, kTarget, 0x21, 7));
    EXPECT_EQ(s.Drop(1, 7, 3, 0), 0) << "a drop elsewhere";
    EXPECT_EQ(host.RequestCount(), 1);
}

TEST_F(Exchange, PlacingIsRefusedWithItsMessage)
{
    struct Case {
        const char* what;
        int sourceType;
        int kind;
        int shownTarget; // 0: none in cell 1
        int page;
        int bagCell;
        std::vector<int> messages;
    };
    // Each case spoils one condition and leaves the rest valid. The item is given in bag cell 3,
    // so using cell 9 meets an empty one. Message 54136 stands for no equipment in the bag cell,
    // 54137 for equipment that cannot become the form in grid cell 1; on another trade page the
    // use passes without a message.
    const std::vector<Case> cases = {
        {"not an equipment", kSource, gw::ItemKind::Ordinary, kTarget, 4, 3, {54136}},
        {"an empty bag cell", kSource, gw::ItemKind::Equipment, kTarget, 4, 9, {54136}},
        {"no table-40 row", 5001, gw::ItemKind::Equipment, kTarget, 4, 3, {54137}},
        {"not into the chosen form", kSource, gw::ItemKind::Equipment, 6002, 4, 3, {54137}},
        {"another trade page", kSource, gw::ItemKind::Equipment, kTarget, 3, 3, {}},
    };
    for (const Case& c : cases) {
        th::ExchangeSession r(CreateEquipExchange);
        r.AddExchangeRow(kSource, {6003, kTarget});
        r.AddTargetRow(kTarget);
        r.trade.activePage = c.page;
        r.ShowTarget(c.shownTarget);
        if (c.shownTarget == 0)
            r.Grid().ClearCell(1);
        th::ItemView* view = r.host.items.Give(1, 3, {.typeId = c.sourceType, .kind = c.kind});
        (void)view;
        // A refusal still returns 0, so the outcome has to be read from the messages, the grid and
        // the request count.
        EXPECT_EQ(r.Use(1, c.bagCell), 0) << c.what;
        EXPECT_EQ(r.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(r.Grid().GetView(2), nullptr) << c.what;
        EXPECT_EQ(r.host.RequestCount(), 0) << c.what;
    }
}

TEST_F(Exchange, WithoutAChosenFormOrItsTable9RowTheSourceIsTakenAndTheGridCleared)
{
    s.GiveEquipment(3, kSource);
    EXPECT_EQ(s.Use(1, 3), 0);
    EXPECT_TRUE(host.remind.messages.empty()) << "no target: the target test is skipped";
    EXPECT_EQ(s.Grid().GetView(2), nullptr) << "the refresh cleared the grid";
    EXPECT_EQ(s.CutOffs(), std::vector<std::string>{"'', ''"});
    EXPECT_EQ(host.RequestCount(), 0);
    // A recorded link proves that a copy was made before the refresh removed it, and its view must
    // have been released exactly once.
    ASSERT_FALSE(host.items.links.empty());
    EXPECT_EQ(host.items.links.back()->view->released, 1);

    th::ExchangeSession r(CreateEquipExchange);
    r.AddExchangeRow(kSource, {kTarget});
    r.ShowTarget(kTarget); // no table-9 row for it
    r.GiveEquipment(3, kSource);
    r.Use(1, 3);
    EXPECT_EQ(r.Grid().GetView(2), nullptr);
    EXPECT_EQ(r.host.RequestCount(), 0);
}

TEST_F(Exchange, ANewSourceReplacesTheCopyAndReleasesTheOldOne)
{
    PlaceSource();
    // Keeps the old view to read its release count after the replacement, which relies on the test
    // host keeping released views alive.
    th::ItemView* first = GridView(2);
    s.GiveEquipment(4, kSource);
    s.Use(1, 4);
    EXPECT_NE(GridView(2), first);
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(s.LastRequestBytes(), Request(12, kTarget, 0x21, 4));
}

// ---- clearing and the exchange request ----

TEST_F(Exchange, DoEquipUpdateBeforeAnyPlacementNamesNoBagCell)
{
    s.Lua(N::kLuaDoEquipUpdate);
    // With no source remembered, the host is asked to convert container -1, and both location
    // bytes go out as 0xFF. The request is sent all the same, with target 0.
    EXPECT_EQ(host.items.convertAsked, std::vector<int>{-1});
    EXPECT_EQ(s.LastRequestBytes(), Request(11, 0, 0xFF, 0xFF));
    EXPECT_EQ(host.LastRequest()->p[0], 5);
}

TEST_F(Exchange, DoEquipUpdateSendsTheExchangeAsItStandsAndAfterAClearingNamesNoCell)
{
    PlaceSource();
    s.Lua(N::kLuaDoEquipUpdate);
    // Same content as the preview request except for the operation, 11 instead of 12.
    EXPECT_EQ(s.LastRequestBytes(), Request(11, kTarget, 0x21, 3));
    s.Lua(N::kLuaOnEndUpgrade);
    s.Lua(N::kLuaDoEquipUpdate);
    // Clearing forgets where the source lay but not the target, so the request still names kTarget
    // while both location bytes fall back to 0xFF.
    EXPECT_EQ(s.LastRequestBytes(), Request(11, kTarget, 0xFF, 0xFF));
}

TEST_F(Exchange, TheSourceIsClearedByUseOrDragOnlyWhileTheUpgradePageShows)
{
    struct Case {
        const char* what;
        bool drag;
        int page;
        bool cleared;
    };
    const std::vector<Case> cases = {
        {"use", false, 4, true}, {"drag out", true, 4, true}, {"use on another page", false, 2, false}};
    for (const Case& c : cases) {
        th::ExchangeSession r(CreateEquipExchange);
        r.AddExchangeRow(kSource, {kTarget});
        r.AddTargetRow(kTarget);
        r.ShowTarget(kTarget);
        r.GiveEquipment(3, kSource);
        r.Use(1, 3);
        ASSERT_NE(r.Grid().GetView(2), nullptr) << c.what;
        // The page is switched only after the placement, since placing itself is ignored unless
        // page 4 is active.
        r.trade.activePage = c.page;
        EXPECT_EQ(c.drag ? r.Drop(kExchangeGrid, 2, 1, 20) : r.Use(kExchangeGrid, 2), 0) << c.what;
        EXPECT_EQ(r.Grid().GetView(2) == nullptr, c.cleared) << c.what;
        EXPECT_EQ(r.CutOffs().size(), c.cleared ? 1u : 0u) << c.what;
    }
    th::Assertions assertions;
    // A null record is quietly ignored by the use callback but reported by the drop callback,
    // hence a single assertion for the two calls.
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellUse, 1, nullptr), 0);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellDrop, 1, nullptr), 0);
    EXPECT_EQ(assertions.Lines(), std::vector<int>{311});
    EXPECT_EQ(assertions.Expressions(), std::vector<std::string>{"pMoveItem"});
}

TEST_F(Exchange, ClearingTheGridEmptiesEveryCellTheModuleFilledCell12Included)
{
    // Four materials fill cells 8 to 11, which pushes the quality material into cell 12, the
    // furthest cell these tests see filled.
    s.SetMaterials(kTarget, {{7001, 1}, {7002, 1}, {7003, 1}, {7004, 1}});
    PlaceSource();
    s.Preview({});
    EXPECT_EQ(MaterialCells(), (std::vector<Cell>{{8, 7001, 1}, {9, 7002, 1}, {10, 7003, 1}, {11, 7004, 1},
                                                  {12, kQuality1, 4}}));
    // The views must be collected before the clearing, as the grid no longer returns them
    // afterwards. A count of exactly 1 then rules out both a leaked view and a double release.
    std::vector<th::ItemView*> made;
    for (int cell : {2, 3, 8, 9, 10, 11, 12})
        made.push_back(GridView(cell));
    s.Lua(N::kLuaOnEndUpgrade);
    for (int cell = 2; cell < 64; ++cell)
        EXPECT_EQ(s.Grid().GetView(cell), nullptr) << cell;
    EXPECT_NE(s.Grid().GetView(1), nullptr) << "the host's target stays";
    for (th::ItemView* view : made)
        EXPECT_EQ(view->released, 1);
    EXPECT_EQ(s.CutOffs().back(), "'', ''");
}

// ---- the preview ----

TEST_F(Exchange, ThePreviewShowsTheResultTheMissingMaterialsAndTheQualityMaterial)
{
    // The upgraded form needs one kSource and three ore. The source itself covers the first, and
    // its own list gives back one ore, leaving 3 - 1 = 2 ore in cell 8 and the quality material in
    // cell 9. The line of text shows the 1 given back, not the 2 missing.
    s.SetMaterials(kTarget, {{kSource, 1}, {kOre, 3}});
    s.SetMaterials(kSource, {{kOre, 1}});
    PlaceSource();
    std::vector<uint8_t> record(gw::kItemDataSize, 0);
    gw::WriteField<int32_t>(record.data(), gw::Item::TypeId, kTarget);
    // Sets a byte besides the type, so that the comparison below shows the record carried over
    // whole and not just its type.
    record[0x40] = 0x5C;
    EXPECT_EQ(s.Preview(record), 0);

    th::ItemView* preview = GridView(3);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->kind, gw::ItemKind::Equipment);
    EXPECT_EQ(preview->typeId, kTarget);
    EXPECT_EQ(std::vector<uint8_t>(preview->data, preview->data + gw::kItemDataSize), record);
    EXPECT_EQ(MaterialCells(), (std::vector<Cell>{{8, kOre, 2}, {9, kQuality1, 4}}));
    EXPECT_EQ(s.CutOffs(), std::vector<std::string>{"'精铁/C00×1', ''"});
}

TEST_F(Exchange, MaterialAndQualityCases)
{
    struct Case {
        const char* what;
        std::vector<th::MaterialSetup> target, source; // empty: no table-28 row
        uint8_t quality;
        std::vector<Cell> cells;
        std::string cutOff;
    };
    // What is missing is the target's count less the source's count of the same type: 2 - 5 leaves
    // nothing to put in a cell, while the text shows the 5. The source's own type is covered by
    // one piece only, so 3 - 1 = 2 and the listed 9 plays no part. INT_MAX less INT_MIN does not
    // fit an int and must come out as INT_MAX. In the last case the lines follow the target's
    // order, ore first, and the second has no name because only kOre was given one.
    const std::vector<Case> cases = {
        {"a material fully covered gets a line but no cell", {{kOre, 2}}, {{kOre, 5}}, 1, {{8, kQuality1, 4}},
         "'精铁/C00×5', ''"},
        {"quality 0 takes the row's default quality 2", {{kOre, 2}}, {}, 0, {{8, kOre, 2}, {9, kQuality2, 5}}, "'', ''"},
        {"quality 2", {}, {}, 2, {{8, kQuality2, 5}}, "'', ''"},
        {"quality 3 asks for none", {{kOre, 1}}, {}, 3, {{8, kOre, 1}}, "'', ''"},
        {"the source counts once", {{kSource, 3}}, {{kSource, 9}}, 3, {{8, kSource, 2}}, "'', ''"},
        {"empty entries are skipped", {{0, 4}, {kOre, 1}}, {{0, 1}}, 3, {{8, kOre, 1}}, "'', ''"},
        {"counts at the limits do not wrap", {{kOre, INT_MAX}}, {{kOre, INT_MIN}}, 3, {{8, kOre, INT_MAX}},
         "'精铁/C00×-2147483648', ''"},
        {"two lines are shown", {{kOre, 1}, {7002, 1}, {7003, 1}}, {{7003, 1}, {kOre, 1}, {7002, 1}}, 3, {},
         "'精铁/C00×1', '/C00×1'"},
    };
    for (const Case& c : cases) {
        th::ExchangeSession r(CreateEquipExchange);
        r.AddExchangeRow(kSource, {kTarget}, 2, {kQuality1, 4}, {kQuality2, 5});
        r.AddTargetRow(kTarget);
        r.host.items.itemNames[kOre] = "精铁";
        if (!c.target.empty()) {
            // Adds an empty row for the target, then writes its entries by offset. Entries are 12
            // bytes apart with the type at 4 and the count at 12, so entry 1 has them at 16 and
            // 24. rows.back() is the right row only directly after the call that added it.
            r.SetMaterials(kTarget, {});
            auto& row = r.host.resources.Table(28).rows.back();
            for (size_t j = 0; j < c.target.size(); ++j) {
                gw::WriteField<int32_t>(row.data(), int(4 + 12 * j), c.target[j].typeId);
                gw::WriteField<int32_t>(row.data(), int(12 + 12 * j), c.target[j].count);
            }
        }
        if (!c.source.empty()) {
            r.SetMaterials(kSource, {});
            auto& row = r.host.resources.Table(28).rows.back();
            for (size_t j = 0; j < c.source.size(); ++j) {
                gw::WriteField<int32_t>(row.data(), int(4 + 12 * j), c.source[j].typeId);
                gw::WriteField<int32_t>(row.data(), int(12 + 12 * j), c.source[j].count);
            }
        }
        r.ShowTarget(kTarget);
        r.GiveEquipment(3, kSource, c.quality);
        r.Use(1, 3);
        r.Preview({});
        std::vector<Cell> cells;
        // Same walk as MaterialCells, repeated because that helper reads the fixture's session and
        // not the local one of this case.
        for (int cell = 8; cell < 64; ++cell)
            if (IItemView* view = r.Grid().GetView(cell)) {
                int count = 0;
                for (const auto& [putCell, putCount] : r.Grid().puts)
                    if (putCell == cell)
                        count = putCount;
                cells.push_back({cell, view->GetTypeId(), count});
            }
        EXPECT_EQ(cells, c.cells) << c.what;
        // Guards the back() below, which must not be called on an empty list. A failure here ends
        // the whole test, so later cases are not run.
        ASSERT_FALSE(r.CutOffs().empty()) << c.what;
        EXPECT_EQ(r.CutOffs().back(), c.cutOff) << c.what;
    }
}

TEST_F(Exchange, ANewPreviewFirstClearsWhatTheLastOneShowed)
{
    s.SetMaterials(kTarget, {{7001, 1}, {7002, 1}, {7003, 1}, {7004, 1}});
    PlaceSource();
    s.Preview({});
    std::vector<th::ItemView*> first;
    for (int cell : {3, 8, 9, 10, 11, 12})
        first.push_back(GridView(cell));
    // Swapping the row between two previews shows that the material list is read anew for each
    // one. The second preview needs only cells 8 and 9, so anything left in 10 to 12 would show up
    // in MaterialCells.
    host.resources.Table(28).rows.clear();
    s.SetMaterials(kTarget, {{7005, 2}});
    s.Preview({});
    EXPECT_EQ(MaterialCells(), (std::vector<Cell>{{8, 7005, 2}, {9, kQuality1, 4}}));
    for (th::ItemView* view : first)
        EXPECT_EQ(view->released, 1);
    EXPECT_EQ(GridView(2)->released, 0) << "the source stays";
}

TEST_F(Exchange, APreviewWithoutSourceOrTargetIsReported)
{
    th::Assertions assertions;
    // Nothing was placed, so the successful reply has no source to work from: it is asserted,
    // answered with 0, and cell 3 stays empty.
    EXPECT_EQ(s.Preview({}), 0);
    EXPECT_EQ(assertions.Lines(), std::vector<int>{190});
    EXPECT_EQ(s.Grid().GetView(3), nullptr);
}

// ---- replies ----

TEST_F(Exchange, OnlyTheExchangesOperationsAreAnswered)
{
    PlaceSource();
    // A result of 1 means the reply was dealt with here, 0 that it is left to others. A failed
    // operation shows its error code itself as the message number, as the 20300 and -7 below
    // confirm.
    EXPECT_EQ(s.Preview({}, 20300), 1);
    EXPECT_EQ(s.Grid().GetView(3), nullptr) << "a failed preview shows nothing";
    EXPECT_EQ(host.Reply(-7, gw::Op::Exchange), 1);
    EXPECT_EQ(host.remind.messages, (std::vector<int>{20300, -7}));
    EXPECT_EQ(host.Reply(0, gw::Op::Exchange), 0) << "a successful exchange is left to others";
    // The code 5 is a failure as well, but for a different operation, so it must give neither a 1
    // nor a message. The final count of 2 checks that for the last three calls together.
    EXPECT_EQ(host.Reply(5, gw::Op::Wash), 0) << "another module's operation";
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0);
    EXPECT_EQ(host.remind.messages.size(), 2u);
}

// ---- Lua ----

TEST_F(Exchange, TheUpgradeCardNumberIsTheSourcesGemCount)
{
    // The call returns one Lua value, read from the top of the stack. Without a source in the grid
    // that value is -1, which keeps it apart from an equipment with no gems.
    ASSERT_EQ(s.Lua(N::kLuaGetUpgradeCardNum), 1);
    EXPECT_EQ(lua_tointeger(host.ui.L, -1), -1);
    ChooseTarget();
    // The last two arguments are quality 1 and gem count 2; the 2 is what the script must get back
    // once the equipment is placed.
    th::ItemView* equipment = s.GiveEquipment(3, kSource, 1, 2);
    (void)equipment;
    s.Use(1, 3);
    ASSERT_EQ(s.Lua(N::kLuaGetUpgradeCardNum), 1);
    EXPECT_EQ(lua_tointeger(host.ui.L, -1), 2);
}

} // namespace
