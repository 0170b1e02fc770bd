// The attribute-repair dialog as a player and the server meet it: the service opens, the script opens the
// dialog, the player drops or uses an equipment from the bag, the script asks for the repair, the server answers.
#include <gtest/gtest.h>

#include "RepairSplitHost.h"

namespace {

namespace N = th::names::EquipAttrRepair;
namespace H = th::names::Host;
// Drives the repair module through a test host and checks what it leaves behind: script events,
// messages, bag marks, live copies and packets. The usual path is Open, GiveEquipment, Use or
// Drop, RepairAt with a clock reading, then Reply. The order matters, because placing is ignored
// while the dialog is closed and a repair needs a placed equipment. Simple tests share the
// fixture's session, while the table tests build one session per case so that marks, messages and
// the throttle time do not carry over.
constexpr int kBag = gw::ContainerId::Bag;

class Repair : public ::testing::Test {
protected:
    th::RepairSession s{CreateEquipAttrRepair};
    // A reference into s, so s has to stay declared before it: members are initialised in the
    // order of their declaration.
    th::Host& host = s.host;

    // Opened, with the equipment of bag cell 4 (count 3) placed in cell 0.
    th::ItemView* OpenAndPlace(int bagCell = 4, int count = 3)
    {
        // Opening comes first because a use while closed answers 0 and places nothing, as the
        // "closed, used" row below shows.
        s.Open();
        // This is the view of the item held in the bag. The copy that the dialog shows is a
        // different view, read with s.Copy().
        th::ItemView* equipment = s.GiveEquipment(bagCell, count);
        // EXPECT and not ASSERT, since a gtest ASSERT returns without a value and would not
        // compile in a function that returns a pointer.
        EXPECT_EQ(s.Use(1, bagCell), 1);
        return equipment;
    }
};

// ---- loading ----

TEST_F(Repair, LoadFindsSixComponentsAndRegistersCallbacksThenLuaFunctions)
{
    // The comparison covers order and length too, so a new, dropped or reordered lookup fails
    // here.
    EXPECT_EQ(host.hub.lookups, (std::vector<std::string>{H::kGameUi, H::kPacketSender, H::kItemLogic, H::kRemind,
                                                          H::kClock, H::kActorMgr}));
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, int>>{{16, 0}, {15, 0}, {13, 0}}));
    EXPECT_EQ(host.ui.LuaNames(9), (std::vector<std::string>{N::kLuaSetOpen, N::kLuaClear, N::kLuaRepair}));
    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    // Two of these pairs are raised by hand further down: 3100/9 in the test of the open event and
    // 2700/22 for a reply without a payload.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{2, 1}, {2, 4}, {3100, 9}, {2700, 22}}));
    EXPECT_EQ(s.repair->IsOpen(), 0);
    EXPECT_TRUE(host.logger.lines.empty());

    // Unloading must give back the same id, 9, that the Lua functions were listed under above, and
    // exactly once.
    host.UnloadUi();
    EXPECT_EQ(host.ui.unregistered, std::vector<int>{9});
}

TEST_F(Repair, AMissingComponentIsLoggedOnceOnLine107)
{
    // The sets hold one, two or three components, yet each must give a single log line: the load
    // check reports once, however many are absent.
    const std::vector<std::vector<std::string>> cases = {
        {H::kGameUi}, {H::kPacketSender}, {H::kClock, H::kActorMgr}, {H::kItemLogic, H::kRemind, H::kPacketSender}};
    for (const auto& removed : cases) {
        // With false the session leaves loading to the test, so the components are already gone
        // when LoadUi looks them up.
        th::RepairSession session(CreateEquipAttrRepair, false);
        for (const std::string& name : removed)
            session.host.Remove(name);
        session.host.LoadUi();
        EXPECT_EQ(session.host.logger.lines,
                  std::vector<std::string>{"VesperinLog|Assert File:GameLogic\\Gearwright\\EquipAttrRepair Line:107"})
            << removed[0];
        // The module does not stop at the failed check. Without the game UI there is nothing to
        // register with, but in the other three cases the Lua functions must still appear.
        EXPECT_EQ(session.host.ui.HasLua(N::kLuaRepair), removed[0] != H::kGameUi) << removed[0];
    }
}

TEST_F(Repair, TheServiceRaisesTheOpenEvent)
{
    // The last argument decides: 83 is taken and raises event 471, while 61 below is answered 0
    // and leaves the event count at 1.
    EXPECT_EQ(host.Raise(3100, 9, 0, 83), 1);
    // ASSERT ends the test on a wrong count, because indexing an empty vector on the next line
    // would be undefined behaviour.
    ASSERT_EQ(host.ui.scriptEvents.size(), 1u);
    EXPECT_EQ(host.ui.scriptEvents[0].id, 471);
    EXPECT_EQ(host.ui.scriptEvents[0].args, "1");
    EXPECT_EQ(host.Raise(3100, 9, 0, 61), 0);
    EXPECT_EQ(host.ui.scriptEvents.size(), 1u);
}

// ---- opening ----

TEST_F(Repair, OpeningEntersActorStateTwoWhenAllowedAndClosingLeavesIt)
{
    auto& states = host.actors.player.states;
    s.Open();
    EXPECT_EQ(s.repair->IsOpen(), 1);
    EXPECT_EQ(states.entered, std::vector<int>{2});
    s.Close();
    EXPECT_EQ(s.repair->IsOpen(), 0);
    EXPECT_EQ(states.left, std::vector<int>{2});

    states.blocked[2] = true;
    s.Open();
    EXPECT_EQ(s.repair->IsOpen(), 1); // the dialog opens; the state is not forced
    // Still the single 2 from the first opening, which proves that the blocked second opening
    // entered nothing.
    EXPECT_EQ(states.entered, std::vector<int>{2});

    // Exactly one argument.
    s.Lua(N::kLuaSetOpen);
    s.Lua(N::kLuaSetOpen, {0, 0});
    EXPECT_EQ(s.repair->IsOpen(), 1);

    // Without a local player there is no state to leave, but the dialog must close all the same.
    host.actors.hasPlayer = false;
    s.Close();
    EXPECT_EQ(s.repair->IsOpen(), 0);
}

// ---- placing ----

TEST_F(Repair, PlacingByDropOrUseShowsACopyAndMarksTheBagCell)
{
    // answer says whether the module took the event and placed whether a copy resulted. They can
    // differ: an ordinary item is answered 1, yet it leads to message 54159 and no copy. For a
    // use, to and toCell are not read and stay 0.
    struct Case {
        const char* what;
        bool open;
        int kind;       // of the bag item
        int from, to, toCell;
        bool use;       // a use on control `from` instead of a drop
        int answer;
        bool placed;
        std::vector<int> messages;
    };
    const std::vector<Case> cases = {
        {"drop from the bag", true, gw::ItemKind::Equipment, 1, 7, 0, false, 1, true, {}},
        {"use from the bag", true, gw::ItemKind::Equipment, 1, 0, 0, true, 1, true, {}},
        {"drop onto cell 1", true, gw::ItemKind::Equipment, 1, 7, 1, false, 0, false, {}},
        {"drop from the equipped items", true, gw::ItemKind::Equipment, 3, 7, 0, false, 0, false, {54160}},
        {"drop onto another grid", true, gw::ItemKind::Equipment, 1, 8, 0, false, 0, false, {}},
        {"not an equipment", true, gw::ItemKind::Ordinary, 1, 7, 0, false, 1, false, {54159}},
        {"not an equipment, used", true, gw::ItemKind::Ordinary, 1, 0, 0, true, 1, false, {54159}},
        {"closed", false, gw::ItemKind::Equipment, 1, 7, 0, false, 0, false, {}},
        {"closed, used", false, gw::ItemKind::Equipment, 1, 0, 0, true, 0, false, {}},
        {"use on container 2", true, gw::ItemKind::Equipment, 2, 0, 0, true, 1, false, {}},
        {"use on the grid", true, gw::ItemKind::Equipment, 7, 0, 0, true, 0, false, {}},
    };
    for (const Case& c : cases) {
        th::RepairSession session(CreateEquipAttrRepair);
        if (c.open)
            session.Open();
        session.host.items.Give(c.from, 4, {.typeId = 8004, .kind = c.kind, .count = 2});
        const int answer = c.use ? session.Use(c.from, 4) : session.Drop(c.from, 4, c.to, c.toCell);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(session.SourceOfCell0(), c.placed ? 4 : -1) << c.what;
        // A placed item marks its bag cell 4 with its whole count, 2. Every other row must leave
        // the bag without marks.
        const std::map<int, int> marks = c.placed ? std::map<int, int>{{4, 2}} : std::map<int, int>{};
        EXPECT_EQ(session.Bag().marks, marks) << c.what;
        // The bag item itself is not counted, as the rows that place nothing expect 0.
        EXPECT_EQ(session.host.items.LiveViews(), c.placed ? 1 : 0) << c.what;
    }
}

// The same click is tried before and after Open, so the change from 0 to 1 comes from the open
// dialog alone. Clicks on container 1 still get through.
TEST_F(Repair, ClicksOnContainerTwoAreSwallowedWhileOpen)
{
    EXPECT_EQ(s.Click(2, 0), 0);
    s.Open();
    EXPECT_EQ(s.Click(2, 0), 1);
    EXPECT_EQ(s.Click(1, 0), 0);
}

// Cell 0 shows one copy, so a second placement has to undo the first: mark {4: 3} gives way to {6:
// 5} and the old copy is released once. A forgotten release would leave LiveViews at 2.
TEST_F(Repair, ASecondPlacementMovesTheMarkAndReleasesTheFirstCopy)
{
    OpenAndPlace(4, 3);
    th::ItemView* first = s.Copy();
    ASSERT_NE(first, nullptr);
    s.GiveEquipment(6, 5);
    EXPECT_EQ(s.Drop(1, 6), 1);
    EXPECT_EQ(s.SourceOfCell0(), 6);
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{6, 5}}));
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(host.items.LiveViews(), 1);
    // The same equipment placed again keeps one copy and its mark.
    EXPECT_EQ(s.Use(1, 6), 1);
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{6, 5}}));
    EXPECT_EQ(host.items.LiveViews(), 1);
}

TEST_F(Repair, ClearTakesTheEquipmentOutAndReleasesItsCopy)
{
    OpenAndPlace();
    th::ItemView* copy = s.Copy();
    s.Lua(N::kLuaClear); // exactly one argument
    EXPECT_EQ(s.SourceOfCell0(), 4);
    s.Clear();
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_TRUE(s.Bag().marks.empty());
    EXPECT_EQ(copy->released, 1);
    EXPECT_EQ(host.items.LiveViews(), 0);
    s.Clear(); // nothing placed any more
    // Still 1: clearing an empty cell must not release the earlier copy a second time.
    EXPECT_EQ(copy->released, 1);

    OpenAndPlace();
    s.Close();
    s.Clear(); // closed: the equipment stays
    EXPECT_EQ(s.SourceOfCell0(), 4);
}

TEST_F(Repair, ACopyStillShownWhenTheModuleGoesAwayLeavesTheCellFirst)
{
    OpenAndPlace();
    th::ItemView* copy = s.Copy();
    // The manager's entry goes first, so that the manager does not keep a module that has deleted
    // itself. After DeleteSelf s.repair must not be used; the checks read the grid, the copy and
    // the item host instead.
    host.manager.modules.erase("EquipAttrRepair");
    s.repair->DeleteSelf();
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(copy->released, 1);
    EXPECT_EQ(host.items.LiveViews(), 0);
}

// ---- the repair request ----

TEST_F(Repair, RepairsAreThrottledToOneEvery3000MsOfTheHostClock)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> clock; // one repair call at each reading
        size_t sent;
        std::vector<int> messages;
    };
    // The last accepted time starts at 0, so a first call at 2999 is refused. Differences are
    // unsigned 32-bit: 0x400 - 0xFFFFF000 is 0x1400, or 5120, and is sent, while 0x100 -
    // 0xFFFFFF00 is 0x200, or 512, and is refused. In the row with the refused call, 8000 is
    // measured from 5000; measured from 7000 it would be too soon.
    const std::vector<Case> cases = {
        {"2999 apart", {5000, 7999}, 1, {54162}},
        {"3000 apart", {5000, 8000}, 2, {}},
        {"the first below 3000 after load", {2999}, 0, {54162}},
        {"the first at 3000 after load", {3000}, 1, {}},
        {"a refused call does not move the time", {5000, 7000, 8000}, 2, {54162}},
        {"across the 32-bit wrap, far enough", {0xFFFFF000u, 0x00000400u}, 2, {}},
        {"across the 32-bit wrap, too soon", {0xFFFFFF00u, 0x00000100u}, 1, {54162}},
    };
    for (const Case& c : cases) {
        th::RepairSession session(CreateEquipAttrRepair);
        session.Open();
        session.GiveEquipment(4);
        session.Use(1, 4);
        for (uint32_t now : c.clock)
            session.RepairAt(now);
        EXPECT_EQ(session.Sent(), c.sent) << c.what;
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.what;
    }
}

TEST_F(Repair, AnEmptyCellShowsItsMessageAndLeavesTheThrottleAlone)
{
    s.Open();
    s.RepairAt(5000);
    EXPECT_EQ(host.remind.messages, std::vector<int>{54163});
    s.GiveEquipment(4);
    s.Use(1, 4);
    // One millisecond after the empty try. It is sent, so the empty-cell check must come before
    // the time is taken.
    s.RepairAt(5001);
    EXPECT_EQ(s.Sent(), 1u);
}

TEST_F(Repair, ACellViewWithoutALinkSendsNothingButStartsTheThrottle)
{
    th::ItemView* held = s.GiveEquipment(4);
    // Set by hand, so the cell is filled but its view has no link back to a bag cell and the
    // request has no place to name.
    s.Grid().views[0] = held; // another dialog's view of a held item
    s.RepairAt(5000);
    EXPECT_EQ(s.Sent(), 0u);
    EXPECT_TRUE(host.remind.messages.empty());

    s.Grid().views[0] = nullptr;
    OpenAndPlace(6);
    // 7999 - 5000 is 2999, so this is refused although nothing was sent at 5000. At 8000 the
    // difference is exactly 3000 and the request goes out.
    s.RepairAt(7999);
    EXPECT_EQ(s.Sent(), 0u);
    EXPECT_EQ(host.remind.messages, std::vector<int>{54162});
    s.RepairAt(8000);
    EXPECT_EQ(s.Sent(), 1u);
}

TEST_F(Repair, TheRequestIsFiveBytesInTheSendBuffer)
{
    // The filler makes untouched bytes visible: the request may change the first five, and the
    // loop at the end expects 0xAA in the rest.
    std::fill(std::begin(host.packets.buffer), std::end(host.packets.buffer), 0xAA);
    OpenAndPlace(17);
    s.Copy()->properties[gw::ItemProperty::Count] = 3; // the grid shows the count
    s.RepairAt(10000);
    ASSERT_EQ(s.Sent(), 1u);
    const auto& packet = host.packets.packets[0];
    EXPECT_EQ(packet.message, 22);
    EXPECT_EQ(packet.constant, 10000);
    EXPECT_EQ(packet.b, 0);
    EXPECT_EQ(packet.c, 0);
    // 0x0E is 14, the operation that the reply must carry as well. 17 is the bag cell and 3 the
    // count.
    EXPECT_EQ(std::vector<unsigned char>(packet.bytes.begin(), packet.bytes.begin() + 5),
              (std::vector<unsigned char>{0x0E, 0x01, 0xFF, 17, 3}));
    for (size_t i = 5; i < packet.bytes.size(); ++i)
        ASSERT_EQ(packet.bytes[i], 0xAA) << i;
}

TEST_F(Repair, WithoutTheNetworkTheRequestStaysButTheThrottleRuns)
{
    th::RepairSession session(CreateEquipAttrRepair, false);
    session.host.Remove(H::kPacketSender);
    session.host.LoadUi();
    session.Open();
    session.GiveEquipment(4);
    session.Use(1, 4);
    session.RepairAt(5000);
    // 1000 ms after the first call, hence refused: the first call took the time even though there
    // was no component to send with.
    session.RepairAt(6000);
    EXPECT_EQ(session.host.remind.messages, std::vector<int>{54162});
    EXPECT_TRUE(session.host.packets.packets.empty());
}

// ---- the reply ----

TEST_F(Repair, TheRepliesOfOperation14)
{
    struct Case {
        const char* what;
        // Signed, so that -3 has to reach the message as -3 and not as 65533.
        int16_t result;
        uint8_t operation;
        int answer;
        std::vector<int> messages;
        bool cleared;
    };
    // For operation 14, result 0 becomes the fixed message 54164 and empties the cell. Another
    // result is shown as its own number and keeps the copy and the mark. Other operations are
    // answered 0 and change nothing.
    const std::vector<Case> cases = {
        {"success", 0, 14, 1, {54164}, true},
        {"refused", 20158, 14, 1, {20158}, false},
        {"negative result", -3, 14, 1, {-3}, false},
        {"another operation", 0, 10, 0, {}, false},
        {"another operation refused", 5, 9, 0, {}, false},
    };
    for (const Case& c : cases) {
        th::RepairSession session(CreateEquipAttrRepair);
        session.Open();
        session.GiveEquipment(4, 2);
        session.Use(1, 4);
        th::ItemView* copy = session.Copy();
        EXPECT_EQ(session.host.Reply(c.result, c.operation), c.answer) << c.what;
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(session.Grid().GetView(0) == nullptr, c.cleared) << c.what;
        EXPECT_EQ(session.Bag().marks.empty(), c.cleared) << c.what;
        EXPECT_EQ(copy->released, c.cleared ? 1 : 0) << c.what;
    }
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0); // no payload
}

TEST_F(Repair, AfterASuccessTheNextEquipmentCanBePlacedAndRepaired)
{
    OpenAndPlace(4);
    s.RepairAt(5000);
    host.Reply(0, 14);
    EXPECT_EQ(host.items.LiveViews(), 0);
    s.GiveEquipment(5);
    s.Use(1, 5);
    // Exactly 3000 after the first request, so the test does not depend on a reply resetting the
    // throttle.
    s.RepairAt(8000);
    ASSERT_EQ(s.Sent(), 2u);
    EXPECT_EQ(host.packets.packets[1].bytes[3], 5);
}

// ---- missing components ----

TEST_F(Repair, MissingComponentsAreNeverCalled)
{
    // Each round takes away one component and walks the whole path from Open to Close. Getting to
    // the end without a crash is a large part of the check.
    for (const std::string& name : {std::string(H::kItemLogic), std::string(H::kRemind), std::string(H::kClock),
                                    std::string(H::kActorMgr)}) {
        th::RepairSession session(CreateEquipAttrRepair, false);
        session.host.Remove(name);
        session.host.LoadUi();
        session.Open();
        session.GiveEquipment(4);
        session.Use(1, 4);
        // Container 3 is the source that brings message 54160 in the table above, so this also
        // reaches for the message component in the round where it is absent.
        session.Drop(3, 1);
        session.RepairAt(9000);
        session.host.Reply(0, 14);
        session.Clear();
        session.Close();
        // Only the item service and the messages place; only the clock with both sends.
        EXPECT_EQ(session.Sent(), name == H::kActorMgr ? 1u : 0u) << name;
    }
}

} // namespace
