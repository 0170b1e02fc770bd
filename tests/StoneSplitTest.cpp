// Gem removal as a player meets it: use the removal tool from the bag, point, use it on an equipment, let the
// dialog's script select a gem, ask its cost and confirm, and let the server answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "RefineHost.h"
#include "StoneSplitHost.h"

namespace {

namespace N = th::names::StoneSplit;
// Cells and containers are spelled out because they come back as bytes of the request: tool cell
// 12 lands in byte 7 and equipment cell 4 in byte 3. Changing a value here changes the bytes that
// the sending tests expect.
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kEquipped = gw::ContainerId::Equipped;
constexpr int kToolCell = 12;
constexpr int kEquipCell = 4;
constexpr int kRuby = 50010301;
constexpr int kJade = 50010402;
constexpr int kOnyx = 50010503;
constexpr int kPearl = 50010604;

// Stands in for a network service that is registered but has no send buffer to give. It differs
// from a missing service: the lookup succeeds, and the module has to notice the null when it is
// about to write the request.
class NoBufferSender : public th::PacketSender {
public:
    unsigned char* GW_THISCALL GetSendBuffer() override { return nullptr; }
};

// Each test gets a fresh session, since GoogleTest builds a new fixture object per test. Tests
// with a case table still build a local session per row, so that a pick, a selection or a log line
// from one row cannot leak into the next.
class Removal : public ::testing::Test {
protected:
    // The levels all differ, so a cost looked up by level tells which gem was read. Jade alone has
    // useClass 1, and it is the gem for which the disappearing flag is expected to answer 1.
    Removal()
    {
        s.DefineGem({.typeId = kRuby, .level = 3});
        s.DefineGem({.typeId = kJade, .level = 5, .useClass = 1});
        s.DefineGem({.typeId = kOnyx, .level = 7});
        s.DefineGem({.typeId = kPearl, .level = 2});
    }

    // A tool in the bag and an equipment with gems in holes 0 and 1, the dialog opened for it.
    void OpenForTwoGems(int container = kBag, int cell = kEquipCell)
    {
        s.GiveTool(kBag, kToolCell);
        s.GiveGemmedEquipment(container, cell, {{0, kRuby}, {1, kJade}});
        // Choosing answers 0 both when the dialog opens and when the target is refused, so this
        // check alone proves little and the one on IsOpen is needed. A failed ASSERT here returns
        // from the helper and not from the calling test, which would run on with the dialog
        // closed.
        ASSERT_EQ(s.ArmAndChoose(kToolCell, container, cell), 0);
        ASSERT_EQ(s.removal->IsOpen(), 1);
    }
    // Asks through the cursor callback, as the host does: the module answers 1 while its pick is
    // on and 0 otherwise. The query goes through the host and leaves a trace in its records, so
    // compare counters before calling it.
    bool Armed() { return s.CursorQuery() == 1; }

    // The session must be declared before the reference to its host, because members are
    // initialised in declaration order. Both are ready when the constructor's body defines the
    // gems.
    th::RemovalSession s{CreateStoneSplit};
    th::Host& host = s.host;
};

// ---- loading ----

TEST_F(Removal, LoadRegistersSixCallbacksSixLuaFunctionsAndMakesTheFrameImage)
{
    // Comparing the whole list fixes the order and the number of registrations as well as their
    // contents. The first two belong to control 7, the dialog's grid, and the other four are
    // registered with control 0.
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    const std::vector<std::pair<int, int>> expected = {{10, 7}, {17, 7}, {31, 0}, {1, 0}, {14, 0}, {18, 0}};
    EXPECT_EQ(callbacks, expected);
    EXPECT_EQ(host.ui.LuaNames(12), (std::vector<std::string>{N::kLuaSetOpen, N::kLuaSelect, N::kLuaConfirm,
                                                                N::kLuaEndUse, "IsDisappearStone", "lua_SplitGetCost"}));
    EXPECT_TRUE(host.logger.lines.empty());
    ASSERT_NE(s.Frame(), nullptr);
    EXPECT_EQ(s.Frame()->released, 0);
    EXPECT_EQ(s.removal->IsOpen(), 0);
}

TEST_F(Removal, AMissingComponentIsLoggedOnceWithLine155)
{
    using namespace th::names::Host;
    // Each row names the components to take away and the log lines expected from one load. The
    // last row removes two required components and still expects a single line, so the check is
    // made once for all of them together. The info, safe lock and resource manager rows expect
    // silence.
    struct Case {
        std::vector<const char*> missing;
        size_t lines;
    };
    const Case cases[] = {{{kItemLogic}, 1}, {{kGameUi}, 1},   {{kPacketSender}, 1},      {{kActorMgr}, 1},
                          {{kRemind}, 1},    {{kRenderer}, 1}, {{kInfo}, 0},              {{kSafeLock}, 0},
                          {{kResourceMgr}, 0}, {{kRemind, kRenderer}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing[0]);
        th::RemovalSession other(CreateStoneSplit);
        for (const char* name : c.missing)
            other.host.Remove(name);
        // Creating the session has already loaded the module once with everything present. The log
        // is emptied and LoadUi run again, so the lines counted come from the load that finds the
        // component gone.
        other.host.logger.lines.clear();
        other.host.LoadUi();
        ASSERT_EQ(other.host.logger.lines.size(), c.lines);
        // The first line is read only when one is expected, since indexing an empty vector is
        // undefined.
        if (c.lines) {
            EXPECT_EQ(other.host.logger.lines[0], "VesperinLog|Assert File:GameLogic\\Gearwright\\StoneSplit Line:155");
        }
    }
}

// ---- arming ----

TEST_F(Removal, OnlyAnUnlockedRemovalToolInTheBagArmsThePick)
{
    // The first row is accepted, and the refused rows each spoil one condition. Locked units are
    // subtracted from the stack: 3 units with 2 locked leave one to use and arm the pick, while 3
    // with 3 locked leave none.
    struct Case {
        const char* what;
        int container, kind, count, locked, useCode;
        int answer;
    };
    const Case cases[] = {
        {"a removal tool", kBag, gw::ItemKind::Ordinary, 1, 0, 111, 1},
        {"a stack with one unit free", kBag, gw::ItemKind::Ordinary, 3, 2, 111, 1},
        {"every unit locked", kBag, gw::ItemKind::Ordinary, 3, 3, 111, 0},
        {"use code 110", kBag, gw::ItemKind::Ordinary, 1, 0, 110, 0},
        {"an equipment with use code 111", kBag, gw::ItemKind::Equipment, 1, 0, 111, 0},
        {"a gem with use code 111", kBag, gw::ItemKind::Gem, 1, 0, 111, 0},
        {"a tool in the pet bag", gw::ContainerId::PetBag, gw::ItemKind::Ordinary, 1, 0, 111, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemovalSession t(CreateStoneSplit);
        th::ItemView* tool = t.GiveTool(c.container, kToolCell, c.count, c.locked);
        // The kind belongs to this one view, but the use code is read from the template of its
        // type. The tool therefore has to exist first, so that its typeId leads to the right
        // template.
        tool->kind = c.kind;
        gw::WriteField<int16_t>(t.items.Template(tool->typeId), gw::Tmpl::UseCode, static_cast<int16_t>(c.useCode));
        EXPECT_EQ(t.Use(c.container, kToolCell), c.answer);
        // The size is asserted before the first cursor is read, and it also proves that a refused
        // item sets no cursor at all.
        ASSERT_EQ(t.Cursors().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(t.Cursors()[0], th::names::Host::kPickCursor);
        }
        EXPECT_EQ(t.CursorQuery(), c.answer);
    }
}

// The pick works as a toggle. The use that ends it answers 0 and does not arm again, even when the
// item is the removal tool itself, so a third use is needed to switch it back on.
TEST_F(Removal, UsingAnyItemWhileArmedEndsThePick)
{
    s.GiveTool(kBag, kToolCell);
    ASSERT_EQ(s.Arm(kToolCell), 1);
    EXPECT_EQ(s.Arm(kToolCell), 0);
    EXPECT_FALSE(Armed());
    ASSERT_EQ(s.Arm(kToolCell), 1);
    s.items.Give(kBag, 40, {.typeId = 900, .kind = gw::ItemKind::Ordinary});
    EXPECT_EQ(s.Use(kBag, 40), 0) << "another item ends the pick too";
    EXPECT_FALSE(Armed());
    EXPECT_EQ(s.Use(kBag, 41), 0) << "an empty cell";
    EXPECT_EQ(host.Raise(3300, 17, 0, 0), 0) << "no view, no place";
}

// ---- pointing ----

TEST_F(Removal, PointerRulesWhileArmed)
{
    s.GiveTool(kBag, kToolCell);
    // This position is recorded although the pick is off, and the moves below are judged against
    // it. Without it the first armed move would have no known starting point.
    EXPECT_EQ(s.MovePointer(100, 200), 0); // the first position, taken while off
    EXPECT_EQ(s.CursorQuery(), 0);
    EXPECT_EQ(s.Hover(1, kToolCell), 0);
    ASSERT_EQ(s.Arm(kToolCell), 1);
    host.ui.cursors.clear();
    struct Case {
        int x, y, answer;
    };
    // From the starting point (100, 200) the rows lie 5, 6, 6 and 5 pixels away. The first is 3
    // across and 4 down, sqrt(9 + 16) = 5, and answers 0, while 6 pixels along either axis answers
    // 1. The limit thus lies between 5 and 6, and each of the two accepted moves sets the cursor
    // once.
    const Case cases[] = {{103, 204, 0}, {106, 200, 1}, {100, 194, 1}, {100, 195, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(s.MovePointer(c.x, c.y), c.answer) << c.x << "," << c.y;
    EXPECT_EQ(host.ui.cursors.size(), 2u);

    std::vector<unsigned char> record = th::CallbackRecord({});
    EXPECT_EQ(s.CursorQuery(&record), 1);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(host.ui.cursorAnswers.back(), th::names::Host::kPickCursor);
    // Pointer updates are compared as a difference, because the calls above may already have
    // raised the counter. The three calls that follow must add exactly two between them.
    const int updates = host.ui.pointerUpdates;
    EXPECT_EQ(s.Hover(kBag, kToolCell), 1);
    EXPECT_EQ(s.Hover(kBag, 99), 0) << "no view there";
    EXPECT_EQ(s.PointerAt(kBag, kToolCell), 0) << "kind 14 lets the others see the call";
    EXPECT_EQ(host.ui.pointerUpdates, updates + 2);
}

// ---- the shared cancel handler ----

TEST_F(Removal, CancellingClearsThePickOfRemovalAndLockAndKeepsTheRest)
{
    // Cancelling is narrower than closing: it drops the pick but leaves the dialog open and its
    // gems in the grid. The second cancel shows that the handler can run with no pick on.
    OpenForTwoGems();
    ASSERT_EQ(s.Arm(kToolCell), 1);
    EXPECT_EQ(s.Cancel(), 0);
    EXPECT_FALSE(Armed());
    EXPECT_EQ(s.removal->IsOpen(), 1) << "the dialog stays";
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{kRuby, kJade, 0}));
    EXPECT_EQ(s.Cancel(), 0) << "off: nothing changes";

    // The lock module shares the handler: whichever pick is on, the cancel ends it and both answer 0.
    IEquipLock* lock = host.Create(CreateEquipLock, "EquipLock", 11);
    ASSERT_NE(lock, nullptr);
    // This load is needed for the lock to subscribe, and it loads the removal module a second time
    // as well. The dialog is still open at the end of the test, so a reload does not close it.
    host.LoadUi();
    s.items.Give(kBag, 50, {.typeId = 21250000, .kind = gw::ItemKind::Ordinary});
    s.Arm(kToolCell); // the host answers the lock's 0, the last subscriber's
    ASSERT_EQ(s.CursorQuery(), 1);
    EXPECT_EQ(s.Cancel(), 0);
    EXPECT_EQ(s.CursorQuery(), 0);
    ASSERT_EQ(s.UseWith(kBag, 50, 58, 125), 1);
    EXPECT_EQ(s.CursorQuery(), 1);
    EXPECT_EQ(s.Cancel(), 0);
    EXPECT_EQ(s.CursorQuery(), 0);
    EXPECT_EQ(s.removal->IsOpen(), 1);
}

// ---- choosing the equipment ----

TEST_F(Removal, OpeningShowsEachGemInTheCellOfItsHole)
{
    // The opened text is what event 183 carries: 1, then the entries read, then how many of those
    // hold a gem. The claimed count is limited to the range 0 to 3, so 5 reads three entries and
    // -3 reads none. With holes 3, -1 and 1 all filled the event says "1, 3, 3", although the one
    // gem with a valid cell, in hole 1, is all that appears.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> entries;
        int claimed; // byte 0x51 (kEntryCount: the number of entries)
        std::string opened;
        std::array<int, 3> cells;
    };
    constexpr int kAll = th::RemovalSession::kEntryCount;
    const Case cases[] = {
        {"hole 0 with a gem, hole 2 empty", {{0, kRuby}, {2, 0}}, kAll, "1, 2, 1", {kRuby, 0, 0}},
        {"three gems", {{0, kRuby}, {1, kJade}, {2, kOnyx}}, kAll, "1, 3, 3", {kRuby, kJade, kOnyx}},
        {"holes 3 and -1 counted, never shown", {{3, kRuby}, {-1, kJade}, {1, kOnyx}}, kAll, "1, 3, 3", {0, kOnyx, 0}},
        {"n = 5 reads three entries", {{2, kRuby}, {0, kJade}, {1, 0}}, 5, "1, 3, 2", {kJade, 0, kRuby}},
        {"n = 1 reads one entry", {{1, kRuby}, {2, kJade}}, 1, "1, 1, 1", {0, kRuby, 0}},
        {"n = 0", {}, kAll, "1, 0, 0", {0, 0, 0}},
        {"n = -3", {{0, kRuby}}, -3, "1, 0, 0", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemovalSession t(CreateStoneSplit);
        t.GiveTool(kBag, kToolCell);
        th::ItemView* equipment = t.GiveGemmedEquipment(kBag, kEquipCell, c.entries, c.claimed);
        // Beyond the three entries the record holds other fields: a fourth "entry" there is never read.
        const int beyond = gw::Equip::Gems + 3 * gw::Equip::GemEntrySize;
        // The bytes form a believable entry, hole 1 with a pearl. If the row claiming 5 entries
        // read past the third, the pearl would show in cell 1 and the counts in the event would
        // rise, so the mistake could not pass unseen.
        gw::WriteField<int8_t>(equipment->data + gw::kEquipDataOffset, beyond, 1);
        gw::WriteField<int32_t>(equipment->data + gw::kEquipDataOffset, beyond + 1, kPearl);
        EXPECT_EQ(t.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
        EXPECT_EQ(t.Events(183), std::vector<std::string>{c.opened});
        EXPECT_EQ(t.GridTypes(), c.cells);
        EXPECT_EQ(t.Grid().GetView(3), nullptr) << "the shared grid's cell 3 stays empty";
        // Counts the views the module had made, as opposed to the tool and equipment the test put
        // in the bag. For holes 3, -1 and 1 that is one view for three gems, so the hole must be
        // checked before a view is created.
        const auto made = std::count_if(t.items.views.begin(), t.items.views.end(),
                                        [](const auto& view) { return view->made; });
        EXPECT_EQ(made, std::count_if(c.cells.begin(), c.cells.end(), [](int type) { return type != 0; }))
            << "a view is made only for a gem shown";
        EXPECT_EQ(t.removal->IsOpen(), 1);
        EXPECT_EQ(t.CursorQuery(), 0) << "the pick ends with the opening";
        // Opening also reports through event 184 that nothing is selected yet, with "0". When no
        // entry was read that event is left out, and the opening event stands alone.
        EXPECT_EQ(t.Events(184), c.opened == "1, 0, 0" ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"0"});
        t.SetOpen(0);
        EXPECT_EQ(t.items.LiveViews(), 0) << "closing lets every gem view go";
    }
}

TEST_F(Removal, AnEquippedTargetIsTakenAndOtherContainersEndAfterThePointerUpdate)
{
    s.GiveTool(kBag, kToolCell);
    s.GiveGemmedEquipment(gw::ContainerId::PetBag, 2, {{0, kRuby}});
    ASSERT_EQ(s.Arm(kToolCell), 1);
    const int updates = host.ui.pointerUpdates;
    // The container is checked after the pointer update, so this refusal still costs one update,
    // unlike the earlier refusals that cost none. It shows no tip either.
    EXPECT_EQ(s.Choose(kToolCell, gw::ContainerId::PetBag, 2), 0);
    EXPECT_EQ(host.ui.pointerUpdates, updates + 1);
    EXPECT_TRUE(s.Events(183).empty());
    EXPECT_TRUE(Armed()) << "the pick stays on";

    s.GiveGemmedEquipment(kEquipped, 5, {{1, kJade}});
    // There is no second arming here: the pick that survived the pet bag target is the one that
    // opens the dialog for the equipped item.
    EXPECT_EQ(s.Choose(kToolCell, kEquipped, 5), 0);
    EXPECT_EQ(s.Events(183), std::vector<std::string>{"1, 1, 1"});
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{0, kJade, 0}));
}

TEST_F(Removal, RefusedTargetsShowTheirTipAndKeepThePick)
{
    // Every row starts from a valid equipment with a ruby and spoils one thing, so the tip can be
    // traced to that cause. An equipment whose record is absent is treated like an item that is no
    // equipment, and both get the same tip.
    struct Case {
        const char* what;
        int kind;
        bool hasData;
        uint8_t busy;
        const char* tip; // null: no tip
    };
    const Case cases[] = {
        {"an ordinary item", gw::ItemKind::Ordinary, true, 0, N::kNotEquipmentTip},
        {"an equipment without its record", gw::ItemKind::Equipment, false, 0, N::kNotEquipmentTip},
        {"feature module 3 is open", gw::ItemKind::Equipment, true, 1, N::kBusyTip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemovalSession t(CreateStoneSplit);
        t.GiveTool(kBag, kToolCell);
        th::ItemView* target = t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        target->kind = c.kind;
        target->hasData = c.hasData;
        t.busy.open = c.busy;
        ASSERT_EQ(t.Arm(kToolCell), 1);
        EXPECT_EQ(t.Choose(kToolCell, kBag, kEquipCell), 0);
        EXPECT_EQ(t.Tips(), std::vector<std::string>{c.tip});
        EXPECT_TRUE(t.Events(183).empty());
        EXPECT_EQ(t.GridTypes(), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(t.CursorQuery(), 1);
    }
    // The busy module is asked once per equipment target; a closed one lets the dialog open.
    s.GiveTool(kBag, kToolCell);
    s.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
    EXPECT_EQ(s.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
    EXPECT_EQ(s.busy.asked, 1);
    EXPECT_EQ(s.removal->IsOpen(), 1);
}

// Each of these uses is dropped before the pointer update, which is why the counter must still be
// 0 at the end. The pick also survives all of them, so the player can go on and point at a proper
// target.
TEST_F(Removal, TheUseIsIgnoredWithoutThePickTheToolOrTheTargetsPlace)
{
    s.GiveTool(kBag, kToolCell);
    s.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
    EXPECT_EQ(s.Choose(kToolCell, kBag, kEquipCell), 0) << "not armed";
    ASSERT_EQ(s.Arm(kToolCell), 1);
    s.items.Give(kBag, 40, {.typeId = 900, .kind = gw::ItemKind::Ordinary});
    // The module compares the used item with the one that armed the pick. Being armed is not
    // enough: an ordinary item from cell 40 used on a valid equipment does nothing.
    EXPECT_EQ(s.Choose(40, kBag, kEquipCell), 0) << "another item than the tool";
    IItemView* tool = s.items.GetViewAt(kBag, kToolCell);
    IItemView* target = s.items.GetViewAt(kBag, kEquipCell);
    EXPECT_EQ(s.UseViewOn(nullptr, target, kBag, kEquipCell), 0);
    EXPECT_EQ(s.UseViewOn(tool, nullptr, kBag, kEquipCell), 0);
    EXPECT_EQ(host.Raise(3300, 18, reinterpret_cast<GwParam>(tool), 0, reinterpret_cast<GwParam>(target), 0), 0)
        << "no place";
    EXPECT_EQ(host.ui.pointerUpdates, 0);
    EXPECT_TRUE(s.Events(183).empty());
    EXPECT_TRUE(Armed());
}

// Opening for an equipment without gems empties the grid but does not replace the stored target or
// selection. That is why the request made afterwards has 4 in byte 3, the first equipment's cell,
// and not 9, and still has 1 in byte 9 for the cell selected before.
TEST_F(Removal, AnEquipmentWithoutGemsOpensAnEmptyDialogAndKeepsTheOldPositions)
{
    OpenForTwoGems();
    ASSERT_EQ(s.Select(1), 0);
    s.GiveGemmedEquipment(kBag, 9, {});
    ASSERT_EQ(s.ArmAndChoose(kToolCell, kBag, 9), 0);
    EXPECT_EQ(s.Events(183).back(), "1, 0, 0");
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{0, 0, 0})) << "the earlier equipment's gems are gone";
    // The earlier equipment and selection stay: a confirmation names them (the server decides).
    s.Confirm();
    const std::vector<uint8_t> bytes = s.LastRequest();
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(bytes[3], kEquipCell);
    EXPECT_EQ(bytes[9], 1);
}

// ---- selecting, the cost and the disappearing gem ----

TEST_F(Removal, SelectTakesOnlyACellThatShowsAGem)
{
    OpenForTwoGems();
    host.ui.scriptEvents.clear();
    // Cells 3 and -1 lie outside the dialog and cell 2 is empty, so these three raise no event.
    // Script numbers are doubles: 0.9 and NaN are accepted and must each end at a cell that shows
    // a gem.
    struct Case {
        double cell;
        std::vector<std::string> events;
    };
    const Case cases[] = {{3, {}}, {-1, {}}, {2, {}}, {1, {"1"}}, {0.9, {"1"}}, {NAN, {"1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // Cleared for each row because event 184 is also raised by the opening, and a leftover
        // would hide a selection that raised nothing.
        host.ui.scriptEvents.clear();
        s.Select(c.cell);
        EXPECT_EQ(s.Events(184), c.events);
    }
    EXPECT_EQ(host.ui.CallLua(N::kLuaSelect), 0) << "no argument: nothing";
}

TEST_F(Removal, TheCostAndTheDisappearingFlagOfTheSelectedGem)
{
    // Costs are stored by gem level and not by type. The ruby is level 3 and so costs 900, the
    // jade is level 5 and costs 2500.
    s.SetRemovalCost(3, 900);
    s.SetRemovalCost(5, 2500);
    EXPECT_EQ(s.Cost(), 0) << "no dialog";
    EXPECT_EQ(s.Disappears(), 0);
    OpenForTwoGems();
    EXPECT_EQ(s.Cost(), 0) << "nothing selected";
    EXPECT_EQ(s.Disappears(), 0);
    s.Select(0);
    EXPECT_EQ(s.Cost(), 900);
    EXPECT_EQ(s.Disappears(), 0);
    s.Select(1);
    EXPECT_EQ(s.Cost(), 2500);
    EXPECT_EQ(s.Disappears(), 1);
    // A view of another kind in the cell has no gem level; a level without a row costs 0.
    auto* jade = static_cast<th::ItemView*>(s.Grid().GetView(1));
    // The view is changed behind the module's back while the jade stays selected, and the next
    // call already answers differently. The cost is therefore worked out anew at each call from
    // the kind and the template, and nothing is remembered from the selection.
    jade->kind = gw::ItemKind::Ordinary;
    EXPECT_EQ(s.Cost(), 0);
    // The kind is put back first, so that the missing row for level 6 is the sole reason for the
    // second 0.
    jade->kind = gw::ItemKind::Gem;
    s.items.Template(kJade)[gw::Tmpl::GemLevel] = 6;
    EXPECT_EQ(s.Cost(), 0);
}

// ---- sending ----

TEST_F(Removal, TheRequestNamesTheEquipmentTheToolAndTheCell)
{
    // The expected bytes read: operation 6, the equipment's container code, 0xFF, its cell, 1, the
    // tool's container code, 0xFF, its cell, 1, the selected gem cell, 0. For the second row this
    // gives 119 in byte 3, 12 in byte 7 and 0 in byte 9.
    struct Case {
        const char* what;
        int container, cell, select;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"bag, cell 1", kBag, kEquipCell, 1, {6, 1, 0xFF, kEquipCell, 1, 1, 0xFF, kToolCell, 1, 1, 0}},
        {"bag, cell 0", kBag, 119, 0, {6, 1, 0xFF, 119, 1, 1, 0xFF, kToolCell, 1, 0, 0}},
        {"equipped, code 0x23", kEquipped, 18, 1, {6, 0x23, 0xFF, 18, 1, 1, 0xFF, kToolCell, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemovalSession t(CreateStoneSplit);
        // A distinctive code shows that byte 1 comes from the item service's table of container
        // codes and is not the container's own id.
        t.items.containerCodes[kEquipped] = 0x23;
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(c.container, c.cell, {{0, kRuby}, {1, kJade}});
        ASSERT_EQ(t.ArmAndChoose(kToolCell, c.container, c.cell), 0);
        t.Select(c.select);
        EXPECT_EQ(t.Confirm(), 0);
        EXPECT_EQ(t.LastRequest(), c.bytes);
        // One confirmation must hand over exactly one request, and the size is asserted before the
        // call is read. The request goes through the safe lock and not straight to the network
        // service.
        ASSERT_EQ(t.host.safeLock.calls.size(), 1u);
        const auto& call = t.host.safeLock.calls[0];
        EXPECT_EQ(std::vector<int>({call.checkId, call.message, call.a, call.extra, call.last}),
                  std::vector<int>({7, 22, 1, 13, -1}));
        EXPECT_EQ(call.buffer, t.host.packets.buffer) << "the network service's own send buffer";
        EXPECT_TRUE(t.host.logger.lines.empty());
        EXPECT_TRUE(t.Tips().empty());
    }
}

TEST_F(Removal, AConfirmWithoutASelectedGemLogsLine316AndSearchesTheBagForATool)
{
    // The first row gives the tool in cell 30 before the one in cell 7, yet 7 is expected, so the
    // search follows cell order and not the order of arrival. The second row puts an equipment
    // with the same use code in an earlier cell, which the search must pass over on account of its
    // kind.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> tools; // {cell, kind}
        std::vector<uint8_t> bytes;             // empty: nothing sent, the no-tool tip
    };
    const Case cases[] = {
        {"the first tool by cell", {{30, 1}, {7, 1}}, {6, 1, 0xFF, kEquipCell, 1, 1, 0xFF, 7, 1, 0xFF, 0}},
        {"an equipment with use code 111 is no tool", {{3, 2}, {60, 1}}, {6, 1, 0xFF, kEquipCell, 1, 1, 0xFF, 60, 1, 0xFF, 0}},
        {"no tool", {{3, 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemovalSession t(CreateStoneSplit);
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        ASSERT_EQ(t.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
        // The cell is emptied after arming, so the tool named in the request has to come from the
        // search of the bag. The armed cell 12 must not appear in the expected bytes.
        t.items.Container(kBag)->ClearCell(kToolCell); // the armed tool is gone meanwhile
        for (const auto& [cell, kind] : c.tools)
            t.GiveTool(kBag, cell)->kind = kind;
        t.host.logger.lines.clear();
        t.Confirm();
        // The line is logged in every row, also in the two where a request still goes out. Logging
        // the missing selection does not stop the sending; byte 9 then holds 0xFF in place of a
        // cell.
        EXPECT_EQ(t.host.logger.lines,
                  std::vector<std::string>{"VesperinLog|Assert File:GameLogic\\Gearwright\\StoneSplit Line:316"});
        EXPECT_EQ(t.LastRequest(), c.bytes);
        EXPECT_EQ(t.Tips(), c.bytes.empty() ? std::vector<std::string>{N::kNoToolTip} : std::vector<std::string>{});
    }
}

TEST_F(Removal, WithoutTheSafeLockTheSenderOrItsBufferNothingIsSent)
{
    using namespace th::names::Host;
    NoBufferSender noBuffer;
    struct Case {
        const char* what;
        const char* missing;
        bool noBuffer;
    };
    const Case cases[] = {{"no safe lock", kSafeLock, false}, {"no sender", kPacketSender, false},
                          {"no send buffer", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::RemovalSession t(CreateStoneSplit);
        // The change to the registry has to come before LoadUi, which is when the module picks up
        // its components. The buffer case registers its own sender under the same name, so the
        // lookup finds that one.
        if (c.missing)
            t.host.Remove(c.missing);
        if (c.noBuffer)
            t.host.hub.Register(kPacketSender, &noBuffer);
        t.host.LoadUi();
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        ASSERT_EQ(t.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
        t.Select(0);
        t.Confirm();
        EXPECT_TRUE(t.host.safeLock.calls.empty());
    }
}

TEST_F(Removal, EndUseEndsTheHostsItemUse)
{
    s.EndUse();
    EXPECT_EQ(s.items.itemUsesEnded, 1);
}

// ---- the reply and closing ----

TEST_F(Removal, EveryReplyOfOperation6ShowsItsMessageAndResets)
{
    // A result of 0 shows message 20146, and any other result in the table is itself the message
    // number. The result is a signed 16-bit value and keeps its sign when widened: -32768 must
    // arrive as -32768 and not as 32768.
    struct Case {
        int16_t result;
        int message;
    };
    const Case cases[] = {{0, 20146}, {3, 3}, {-5, -5}, {-32768, -32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        th::RemovalSession t(CreateStoneSplit);
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        ASSERT_EQ(t.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
        t.Select(0);
        // The opening and the selection have raised events of their own. Emptying the list lets
        // the check below prove that the reply closes the dialog without telling the script.
        t.host.ui.scriptEvents.clear();
        EXPECT_EQ(t.Reply(c.result), 1);
        EXPECT_EQ(t.Messages(), std::vector<int>{c.message});
        EXPECT_EQ(t.removal->IsOpen(), 0);
        EXPECT_EQ(t.GridTypes(), (std::array<int, 3>{0, 0, 0}));
        EXPECT_TRUE(t.host.ui.scriptEvents.empty()) << "no script event";
        EXPECT_TRUE(t.host.actors.player.states.left.empty()) << "no player state left";
        // The tool and the equipment are forgotten: a confirmation now searches the bag and names no equipment.
        t.Confirm();
        const std::vector<uint8_t> bytes = t.LastRequest();
        ASSERT_EQ(bytes.size(), 11u);
        // Bytes 1 to 3 are the equipment's code, filler and cell, and all are 0xFF once the target
        // is forgotten. The tool is still found, because the search of the bag does not depend on
        // what was armed before.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(bytes[7], kToolCell);
        EXPECT_EQ(bytes[9], 0xFF);
    }
    EXPECT_EQ(s.Reply(0, 4), 0) << "another module's operation";
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0) << "no payload";
    EXPECT_TRUE(s.Messages().empty());
}

TEST_F(Removal, AReplyWhileTheDialogIsClosedResetsButLeavesTheSharedGridAlone)
{
    OpenForTwoGems();
    s.SetOpen(0);
    ASSERT_EQ(s.removal->IsOpen(), 0);
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{0, 0, 0}));
    // State 5 is left because the script closed the dialog. The list must hold that one entry; a
    // reply closes the dialog without leaving a state.
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{5});
    // Another dialog fills the grid; the late reply must not empty it.
    IItemView* other = s.items.CreateItemView(gw::ItemKind::DisplayCopy, 7100);
    // The grid is shared between dialogs, so the module may empty it only while its own dialog is
    // open. The reply must still show its message and drop the pick, since those belong to the
    // module itself.
    s.Grid().PutItem(0, other, 1);
    ASSERT_EQ(s.Arm(kToolCell), 1);
    EXPECT_EQ(s.Reply(0), 1);
    EXPECT_EQ(s.Messages(), std::vector<int>{20146});
    EXPECT_EQ(s.Grid().GetView(0), other);
    EXPECT_FALSE(Armed()) << "the module is reset";
    // The test created this view, so the test gives it up. The module did not put it in the grid
    // and must not release it.
    other->Release();
}

TEST_F(Removal, ClosingFromTheScriptResetsAndLeavesState5)
{
    OpenForTwoGems();
    s.Select(1);
    EXPECT_EQ(host.ui.CallLua(N::kLuaSetOpen), 0) << "no argument: nothing";
    EXPECT_EQ(s.removal->IsOpen(), 1);
    s.SetOpen(0);
    EXPECT_EQ(s.removal->IsOpen(), 0);
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{5});
    // A value of 2 opens the dialog just as 1 does. It comes up without the earlier selection, so
    // the cost is 0 although a gem was selected before the closing.
    s.SetOpen(2);
    EXPECT_EQ(s.removal->IsOpen(), 1);
    EXPECT_EQ(s.Cost(), 0) << "the selection went with the reset";
}

// ---- the dialog's cells ----

TEST_F(Removal, GridCallbacksAnswerOnlyForTheOpenDialogOnControl7)
{
    std::array<uint8_t, 3> answer{};
    EXPECT_EQ(s.CellQuery(0, &answer), 0);
    EXPECT_EQ(s.DrawCell(0), 0);
    EXPECT_EQ(s.Tooltip(0).first, 0);
    OpenForTwoGems();
    // The array began as zeros and comes back as 0xEE, so the helper fills it with that pattern
    // before the call. Finding the pattern untouched proves that a query for control 8 is refused
    // without writing an answer.
    EXPECT_EQ(s.CellQuery(0, &answer, 8), 0);
    EXPECT_EQ(answer, (std::array<uint8_t, 3>{0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(s.CellQuery(2, &answer), 1);
    EXPECT_EQ(answer, (std::array<uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(s.DrawCell(0, 0, 0, 40, 40, 8), 0);
    EXPECT_EQ(s.Tooltip(0, 8).first, 0);
}

TEST_F(Removal, CellsDrawTheirGemAndTheFrameCentredOverTheSelectedCell)
{
    // The size must be known when the image is created, hence the unload and reload after setting
    // it. The table of shapes is global and outlives the test, so the entry is erased again, and
    // the frame is fetched after the reload because the earlier image has been released.
    th::Images().shapes[N::kFrameImage] = {.width = 20, .height = 10};
    host.UnloadUi();
    host.LoadUi();
    th::Images().shapes.erase(N::kFrameImage);
    OpenForTwoGems();
    th::Image* frame = s.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(s.DrawCell(0, 100, 200, 40, 40), 1);
    EXPECT_EQ(static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(0)))->draws, 1);
    EXPECT_TRUE(frame->draws.empty()) << "nothing selected";
    s.Select(0);
    // For a 5x3 cell at (100, 200) and the 20x10 image, x is 100 + (5 - 20) / 2 - 1 = 100 - 7 - 1
    // = 92 and y is 200 + (3 - 10) / 2 = 200 - 3 = 197. Rounding down instead of toward zero would
    // give 91 and 196. The extra pixel is taken from x alone.
    struct Case {
        int x, y, w, h;
        int frameX, frameY;
    };
    // (cell - image) / 2 is truncated toward zero, then one pixel to the left.
    const Case cases[] = {{100, 200, 40, 40, 109, 215},
                          {100, 200, 41, 41, 109, 215},
                          {100, 200, 5, 3, 92, 197},
                          {0, 0, 0, 0, -11, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        frame->draws.clear();
        EXPECT_EQ(s.DrawCell(0, c.x, c.y, c.w, c.h), 1);
        ASSERT_EQ(frame->draws.size(), 1u);
        EXPECT_EQ(frame->draws[0].x, c.frameX);
        EXPECT_EQ(frame->draws[0].y, c.frameY);
        EXPECT_EQ(frame->draws[0].frame, 0);
    }
    frame->draws.clear();
    EXPECT_EQ(s.DrawCell(1, 100, 200, 40, 40), 1);
    EXPECT_EQ(s.DrawCell(2, 100, 200, 40, 40), 1) << "an empty cell answers too";
    EXPECT_TRUE(frame->draws.empty()) << "only over the selected cell";
    // Extreme host values wrap instead of overflowing.
    EXPECT_EQ(s.DrawCell(0, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN), 1);
    // Where the frame lands is left open for these values. What counts is that the arithmetic gets
    // through them and the frame is still drawn once.
    EXPECT_EQ(frame->draws.size(), 1u);
}

TEST_F(Removal, TooltipsCopyTheGemsTextBounded)
{
    OpenForTwoGems();
    EXPECT_EQ(s.Tooltip(0), (std::pair<int, std::string>{1, "gem " + std::to_string(kRuby)}));
    EXPECT_EQ(s.Tooltip(2), (std::pair<int, std::string>{1, ""})) << "an empty cell";
    auto* link = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(1)));
    // The text is longer than what may be copied: 4095 characters arrive, which with the
    // terminating null make 4096 bytes. Dropping the limit would write past the end of the
    // caller's buffer.
    link->tooltip = std::string(5000, 'x');
    EXPECT_EQ(s.Tooltip(1).second.size(), 4095u);
    link->tooltip.clear();
    EXPECT_EQ(s.Tooltip(1), (std::pair<int, std::string>{1, ""})) << "no text";
}

// The gem views are the module's own: the client's object behind each is drawn and gives its tooltip
// through its link, whatever the order of its interfaces.
TEST_F(Removal, TheGemViewsAreDrawnAndDescribedThroughTheirLinkInEveryLayout)
{
    // The same drawing and tooltip are repeated for each memory layout of the item behind a view.
    // A cast that assumes a fixed order of interfaces could pass in one layout and reach the wrong
    // object in another.
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::RemovalSession t{CreateStoneSplit};
        // With the hook cleared, the views made for the dialog are the MadeItem objects that
        // MadeItemOf can find, in the layout set on the next line. Their tooltips begin with
        // "tip", so the text is known to come from them.
        t.items.onCreateView = nullptr;
        t.items.madeItemLayout = c.layout;
        t.items.madeItemAnswersLink = c.answersLink;
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        ASSERT_EQ(t.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
        th::MadeItem* gem = t.items.MadeItemOf(t.Grid().GetView(0));
        ASSERT_NE(gem, nullptr) << c.what;
        EXPECT_EQ(t.DrawCell(0, 100, 200, 40, 40), 1) << c.what;
        EXPECT_EQ(gem->draws, 1) << c.what;
        EXPECT_EQ(t.Tooltip(0), (std::pair<int, std::string>{1, "tip " + std::to_string(kRuby) + " grade 0"})) << c.what;
    }
}

// ---- faults mended ----

TEST_F(Removal, EachOpeningEmptiesTheGridBeforeShowingTheNewGems)
{
    // The second equipment has a gem in hole 1 alone. Were the grid not emptied first, the ruby
    // and the onyx would stay in cells 0 and 2 beside the new pearl and could be selected for an
    // equipment that does not hold them.
    s.GiveTool(kBag, kToolCell);
    s.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}, {1, kJade}, {2, kOnyx}});
    s.GiveGemmedEquipment(kBag, 9, {{1, kPearl}});
    ASSERT_EQ(s.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
    ASSERT_EQ(s.GridTypes(), (std::array<int, 3>{kRuby, kJade, kOnyx}));
    ASSERT_EQ(s.ArmAndChoose(kToolCell, kBag, 9), 0);
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{0, kPearl, 0}));
    host.ui.scriptEvents.clear();
    s.Select(2);
    EXPECT_TRUE(s.Events(184).empty()) << "the earlier equipment's gem in cell 2 is not selectable";
}

TEST_F(Removal, GemViewsAreReleasedOnceTheGridNoLongerShowsThem)
{
    s.GiveTool(kBag, kToolCell);
    s.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}, {1, kJade}, {2, kOnyx}});
    // Two entries name hole 1, so a view for the pearl is made and then displaced by the ruby. The
    // three views of the first equipment and the displaced pearl must all be released, which
    // leaves one alive.
    s.GiveGemmedEquipment(kBag, 9, {{1, kPearl}, {1, kRuby}});
    ASSERT_EQ(s.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
    EXPECT_EQ(s.items.LiveViews(), 3);
    ASSERT_EQ(s.ArmAndChoose(kToolCell, kBag, 9), 0);
    EXPECT_EQ(s.items.LiveViews(), 1) << "a second entry for hole 1 replaces the first";
    EXPECT_EQ(s.GridTypes(), (std::array<int, 3>{0, kRuby, 0}));
    s.SetOpen(0);
    EXPECT_EQ(s.items.LiveViews(), 0);

    ASSERT_EQ(s.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
    EXPECT_EQ(s.Reply(0), 1);
    EXPECT_EQ(s.items.LiveViews(), 0);
    // A second release would give up a reference the module no longer holds, so the count is
    // checked for every view over two openings and both ways of closing.
    for (const auto& view : s.items.views)
        EXPECT_LE(view->released, 1) << "released once";
}

TEST_F(Removal, ViewsTheGridStopsShowingGoAtTheNextReset)
{
    // Without the user interface the dialog cannot open, so the gems stay in the grid with the dialog closed.
    th::RemovalSession headless(CreateStoneSplit);
    headless.host.Remove(th::names::Host::kGameUi);
    headless.host.LoadUi();
    headless.DefineGem({.typeId = kRuby, .level = 3});
    headless.GiveTool(kBag, kToolCell);
    headless.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}, {2, kJade}});
    // The host's pick: armed by hand through the item-use events (no cursor without the user interface).
    ASSERT_EQ(headless.Arm(kToolCell), 1);
    EXPECT_EQ(headless.Choose(kToolCell, kBag, kEquipCell), 0);
    EXPECT_EQ(headless.removal->IsOpen(), 0);
    EXPECT_EQ(headless.items.LiveViews(), 2);
    // A reply keeps the views the grid still shows, then another dialog refills cell 0.
    EXPECT_EQ(headless.Reply(0), 1);
    EXPECT_EQ(headless.items.LiveViews(), 2);
    // Plays the part of another dialog that takes over cell 0. The module is not told about it; it
    // finds out at the following reply by comparing its views with what the grid shows.
    headless.Grid().ClearCell(0);
    EXPECT_EQ(headless.Reply(0), 1);
    EXPECT_EQ(headless.items.LiveViews(), 1) << "cell 0's gem is no longer shown";
}

// The frame image is owned by the module from one load to the next load or unload. A load releases
// the old image before it is replaced, and an unload has to forget it as well, or the second
// UnloadUi would release it twice.
TEST_F(Removal, ALoadUiWithoutUnloadUiFirstReleasesTheOldFrameImage)
{
    th::Image* first = s.Frame();
    ASSERT_NE(first, nullptr);
    host.LoadUi();
    th::Image* second = s.Frame();
    ASSERT_NE(second, first);
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(second->released, 0);
    host.UnloadUi();
    EXPECT_EQ(second->released, 1);
    host.UnloadUi();
    host.LoadUi();
    EXPECT_EQ(second->released, 1) << "released once";
    EXPECT_EQ(s.Frame()->released, 0);
}

TEST_F(Removal, MissingHostObjectsAndPointersAreSkipped)
{
    using namespace th::names::Host;
    // p1 of the item use, p3 of the use on an item.
    s.GiveTool(kBag, kToolCell);
    s.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
    // Here the view is given and the place is 0. The module needs both, so a valid tool without a
    // place arms nothing.
    EXPECT_EQ(host.Raise(3300, 17, reinterpret_cast<GwParam>(s.items.GetViewAt(kBag, kToolCell)), 0), 0);
    EXPECT_FALSE(Armed());

    // Without the item service nothing is armed, shown or sent.
    {
        th::RemovalSession t(CreateStoneSplit);
        t.host.Remove(kItemLogic);
        t.host.LoadUi();
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        EXPECT_EQ(t.Arm(kToolCell), 0);
        EXPECT_EQ(t.Hover(kBag, kToolCell), 0);
        t.Select(0);
        t.Confirm();
        EXPECT_EQ(t.Cost(), 0);
        EXPECT_EQ(t.Disappears(), 0);
        t.EndUse();
        EXPECT_EQ(t.items.itemUsesEnded, 0);
        // The reply is handled even without the item service: it needs no item to show its message
        // and reset. The single tip checked below comes from the confirmation, whose search for a
        // tool finds none.
        EXPECT_EQ(t.Reply(0), 1);
        EXPECT_TRUE(t.host.safeLock.calls.empty());
        EXPECT_EQ(t.Tips(), std::vector<std::string>{N::kNoToolTip});
    }
    // Without the renderer there is no frame image (the one made before is let go); cells still draw.
    {
        th::RemovalSession t(CreateStoneSplit);
        th::Image* before = t.Frame();
        // The number of images is noted before the reload, so an unchanged count proves that no
        // new one was asked for. The old image is released by that reload and not again by the
        // unload at the end.
        const size_t made = th::Images().made.size();
        t.host.Remove(kRenderer);
        t.host.LoadUi();
        EXPECT_EQ(th::Images().made.size(), made);
        EXPECT_EQ(before->released, 1);
        t.DefineGem({.typeId = kRuby, .level = 3});
        t.GiveTool(kBag, kToolCell);
        t.GiveGemmedEquipment(kBag, kEquipCell, {{0, kRuby}});
        ASSERT_EQ(t.ArmAndChoose(kToolCell, kBag, kEquipCell), 0);
        t.Select(0);
        EXPECT_EQ(t.DrawCell(0), 1);
        EXPECT_TRUE(before->draws.empty());
        t.host.UnloadUi();
        EXPECT_EQ(before->released, 1);
    }
    // Without the actor manager closing only skips the state.
    {
        th::RemovalSession t(CreateStoneSplit);
        t.host.Remove(kActorMgr);
        t.host.LoadUi();
        t.SetOpen(0);
        EXPECT_TRUE(t.host.actors.player.states.left.empty());
    }
}

// ---- random sessions ----

// Any use of any item on any item, pointer moves, script calls with any numbers, replies of any result,
// cell callbacks with any cell, another dialog emptying or refilling the shared grid, and LoadUi without
// UnloadUi: nothing crashes, no view is released twice, the module holds at most the three it shows, and
// every request is the 11 bytes of operation 6.
class RemovalRobustness : public ::testing::TestWithParam<unsigned> {};

TEST_P(RemovalRobustness, AnyInputKeepsTheViewsAndRequestsSound)
{
    // The generator is seeded from the test parameter alone, so a failing seed replays the same
    // session in the same build, and the step printed with the failure tells where to stop.
    std::mt19937 rng(GetParam());
    // Gives a number from 0 to n - 1. The argument must be above zero, since it is the divisor.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Twelve values, matching the pick(12) used to index them. Several have no int equivalent:
    // 2147483648.0 is one more than INT32_MAX, and converting it, an infinity or NaN with a plain
    // cast is undefined, so the module has to check the number first.
    const double numbers[] = {0, 1, 2, 3, -1, 0.5, 2.7, 1e300, -1e300, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 2147483648.0};
    th::RemovalSession s(CreateStoneSplit);
    // Levels run from -1 to 10, but only level 3 has a cost row, so most lookups meet a level
    // without one.
    for (int type : {kRuby, kJade, kOnyx, kPearl})
        s.DefineGem({.typeId = type, .level = pick(12) - 1, .useClass = static_cast<uint8_t>(pick(2))});
    s.SetRemovalCost(3, 900);
    const int gems[] = {0, kRuby, kJade, kOnyx, kPearl};
    // Fills bag cells 0 to 9 and skips those in use. An equipment may go to the equipped container
    // under the same cell number, in which case the bag cell stays empty and is tried again at the
    // next refill.
    auto refill = [&] {
        for (int cell = 0; cell < 10; ++cell) {
            if (s.items.GetViewAt(kBag, cell))
                continue;
            if (pick(2)) {
                // The count is 1 to 3 and the locked units 0 to 2, so fully locked stacks occur,
                // and even one unit with two locked.
                s.GiveTool(kBag, cell, 1 + pick(3), pick(3));
            } else {
                std::vector<std::pair<int, int>> entries;
                // Up to three entries with holes from -2 to 3 and types that may be 0, so invalid
                // holes, empty holes and repeated holes all turn up. The claimed number of entries
                // is usually any signed byte, from -128 to 127, and has no relation to the real
                // one.
                for (int g = pick(4); g > 0; --g)
                    entries.push_back({pick(6) - 2, gems[pick(5)]});
                s.GiveGemmedEquipment(pick(4) ? kBag : kEquipped, cell, entries, pick(3) ? pick(256) - 128
                                                                                        : th::RemovalSession::kEntryCount);
            }
        }
    };
    refill();
    for (int step = 0; step < 2000; ++step) {
        // Both cells run from -1 to 9, which covers every cell the refill uses and one that does
        // not exist.
        const int a = pick(11) - 1, b = pick(11) - 1;
        switch (pick(14)) {
        case 0: // the usual road: arm, then use on a target
            s.Arm(a);
            s.Choose(a, pick(4) ? kBag : kEquipped, b);
            break;
        case 1: s.Choose(a, pick(4) ? kBag : kEquipped, b); break;
        case 2: s.host.Raise(3300, 17 + pick(3), pick(2) ? reinterpret_cast<GwParam>(s.ViewAt(kBag, a)) : 0, 0,
                             pick(2) ? reinterpret_cast<GwParam>(s.ViewAt(kBag, b)) : 0, 0);
            break;
        case 3: s.MovePointer(pick(65536), pick(65536)); break;
        case 4: s.Select(numbers[pick(12)]); break;
        case 5: s.SetOpen(numbers[pick(12)]); break;
        case 6: s.Confirm(); break;
        case 7: s.Cost(); s.Disappears(); break;
        // Results are -1, 0 or 1. About two replies in three are for operation 6, and the others
        // name an operation from 0 to 29, which the module should mostly ignore.
        case 8: s.Reply(static_cast<int16_t>(pick(3) - 1), static_cast<uint8_t>(pick(3) ? 6 : pick(30))); break;
        case 9: s.DrawCell(pick(5) - 1, pick(200) - 100, pick(200) - 100, pick(80) - 20, pick(80) - 20, pick(3) ? 7 : 8);
            s.CellQuery(pick(5) - 1);
            s.Tooltip(pick(5) - 1);
            break;
        case 10: s.Grid().ClearCell(pick(3)); break; // another dialog takes the shared grid
        case 11: s.host.Raise(2, pick(2) ? 1 : 4); break;
        case 12: s.Cancel(); break;
        // Takes an item away while the module may still have it as tool or target, then refills,
        // so later steps keep finding something to use.
        default: s.items.Container(kBag)->ClearCell(a); refill(); break;
        }
        // Counted after every step, so a leak is reported at the step that caused it. A view
        // counts as held when it was made for the module and not yet released, and three is the
        // number of cells the dialog shows.
        int held = 0;
        for (const auto& view : s.items.views) {
            ASSERT_LE(view->released, 1) << "step " << step;
            held += view->made && view->released == 0 ? 1 : 0;
        }
        ASSERT_LE(held, 3) << "step " << step;
        // Bytes 0, 2, 6 and 10 are the same in every valid request whatever the equipment, tool or
        // selection, so they can be checked without knowing which of these the random steps left
        // behind.
        if (!s.host.safeLock.calls.empty()) {
            const auto& call = s.host.safeLock.calls.back();
            ASSERT_EQ(call.bytes[0], 6);
            ASSERT_EQ(call.bytes[2], 0xFF);
            ASSERT_EQ(call.bytes[6], 0xFF);
            ASSERT_EQ(call.bytes[10], 0);
        }
    }
    // The list of images is global and also holds those of other sessions and paths, hence the
    // filter by name. It is checked once at the end because the repeated loads and unloads have by
    // then all had their chance to release an image twice.
    for (const auto& image : th::Images().made) {
        if (image->path == N::kFrameImage) {
            ASSERT_LE(image->released, 1);
        }
    }
    // The session reached the dialog and the server often enough to mean something.
    EXPECT_GT(s.Events(183).size(), 10u);
    EXPECT_GT(s.host.safeLock.calls.size(), 10u);
    EXPECT_GT(std::count_if(s.items.views.begin(), s.items.views.end(), [](const auto& v) { return v->released == 1; }),
              3);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RemovalRobustness, ::testing::Values(1u, 7u, 42u, 2026u));

} // namespace
