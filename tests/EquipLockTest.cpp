// The equipment lock as a player meets it: use the lock item, move the pointer, use it on an equipment,
// and let the dialog's script send the lock record through the safe lock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "InlayLockHost.h"
#include "RefineHost.h"

namespace {

namespace N = th::names::EquipLock;
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kLockCell = 12;
constexpr int kEquipCell = 4;

// Stands for a network service that is registered but has no send buffer to give. Looking the
// service up succeeds here, so the module must also test the buffer before it writes a record.
class NoBufferSender : public th::PacketSender {
public:
    unsigned char* GW_THISCALL GetSendBuffer() override { return nullptr; }
};

// The framework builds a new fixture for each test, so a mode, an open dialog or a stored item
// left by one test cannot reach the next.
class Lock : public ::testing::Test {
protected:
    // The session must stay declared before host: members are initialised in the order of
    // declaration, and host is a reference into s.
    th::LockSession s{CreateEquipLock};
    th::Host& host = s.host;

    // A lock item in the bag, armed, and a lockable equipment chosen.
    void ChooseReady()
    {
        // A failing ASSERT leaves this helper but not the test that called it, so the test goes on
        // with a half-prepared session and later checks may fail as a consequence.
        s.GiveLockItem(kBag, kLockCell);
        s.GiveEquipment(kBag, kEquipCell);
        ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
        ASSERT_EQ(s.ChooseTarget(kBag, kLockCell, kBag, kEquipCell), 1);
        ASSERT_EQ(s.lock->IsOpen(), 1);
    }
    // Reads the mode through the cursor query, which the module answers with 1 while the mode is
    // on. Another loaded module that answers the same query would count too, as the gem inlay does
    // in the cancel test.
    bool Armed() { return s.CursorQuery() == 1; }
};

// ---- loading ----

TEST_F(Lock, LoadRegistersFiveCallbacksAndTwoLuaFunctions)
{
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Pairs of kind and control id. The vectors are compared whole, so the order of registration
    // counts as well as the content; the first callback alone is bound to a control other than 0.
    const std::vector<std::pair<int, int>> expected = {{10, 7}, {31, 0}, {1, 0}, {14, 0}, {18, 0}};
    EXPECT_EQ(callbacks, expected);
    EXPECT_EQ(host.ui.callbacks[0].callback, &gw::IgnoreUiEvent);
    EXPECT_EQ(host.ui.callbacks[1].callback, &gw::IgnoreUiEvent);
    EXPECT_EQ(host.ui.LuaNames(11), (std::vector<std::string>{N::kLuaSend, N::kLuaReset}));
    EXPECT_TRUE(host.logger.lines.empty());
}

TEST_F(Lock, AMissingComponentIsLoggedOnceWithLine151)
{
    using namespace th::names::Host;
    struct Case {
        std::vector<const char*> missing;
        size_t lines;
    };
    // The number is how many log lines one load may write. A missing kInfo is tolerated silently,
    // and two missing components together still give one line, not two.
    const Case cases[] = {{{kGameUi}, 1},      {{kPacketSender}, 1}, {{kItemLogic}, 1}, {{kActorMgr}, 1},
                          {{kRemind}, 1},      {{kResourceMgr}, 1},  {{kSafeLock}, 1},  {{kInfo}, 0},
                          {{kSafeLock, kRemind}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing[0]);
        th::LockSession other(CreateEquipLock);
        for (const char* name : c.missing)
            other.host.Remove(name);
        // Counting starts after the components are removed, so that the lines come from the load
        // alone.
        other.host.logger.lines.clear();
        other.host.LoadUi();
        // This must be an ASSERT, because lines[0] below is read on the strength of it.
        ASSERT_EQ(other.host.logger.lines.size(), c.lines);
        if (c.lines) {
            EXPECT_EQ(other.host.logger.lines[0], "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipLock Line:151");
        }
    }
}

// ---- arming ----

TEST_F(Lock, OnlyAnUnlockedLockItemArmsTheLockMode)
{
    struct Case {
        const char* what;
        int kind, count, locked;
        GwParam useClass, useCode;
        int answer;
    };
    // A stack arms the mode as long as its count exceeds its locked units: 3 with 2 locked leaves
    // one to use, 3 with 3 locked leaves none. The last three rows change the use code, the use
    // class or the item kind of a row that works.
    const Case cases[] = {
        {"a lock item", gw::ItemKind::Ordinary, 1, 0, 58, 125, 1},
        {"a stack with one unit free", gw::ItemKind::Ordinary, 3, 2, 58, 125, 1},
        {"every unit locked", gw::ItemKind::Ordinary, 3, 3, 58, 125, 0},
        {"use code 124", gw::ItemKind::Ordinary, 1, 0, 58, 124, 0},
        {"use class 57", gw::ItemKind::Ordinary, 1, 0, 57, 125, 0},
        {"an equipment", gw::ItemKind::Equipment, 1, 0, 58, 125, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::LockSession t(CreateEquipLock);
        th::ItemView* item = t.GiveLockItem(kBag, kLockCell, c.count, c.locked);
        // The kind is overwritten afterwards, so that the equipment row differs from the first row
        // in nothing else.
        item->kind = c.kind;
        EXPECT_EQ(t.UseWith(kBag, kLockCell, c.useClass, c.useCode), c.answer);
        // Arming sets the cursor exactly once, and a refused use must not touch it.
        EXPECT_EQ(t.Cursors().size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(t.Cursors()[0], th::names::Host::kPickCursor);
        }
        EXPECT_EQ(t.CursorQuery(), c.answer);
    }
}

TEST_F(Lock, UsingAnyItemWhileArmedEndsTheModeAndTheShownDialogBlocksArming)
{
    s.GiveLockItem(kBag, kLockCell);
    ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
    // The same call that armed the mode now ends it and answers 0. The two calls below therefore
    // start from the mode being off and would arm it if they were accepted.
    EXPECT_EQ(s.Arm(kBag, kLockCell), 0);
    EXPECT_FALSE(Armed());
    EXPECT_EQ(s.UseWith(kBag, 40, 58, 125), 0) << "an empty cell";
    EXPECT_EQ(host.Raise(3300, 17, 0, 0, 58, 125), 0) << "no view, no place";

    s.GiveEquipment(kBag, kEquipCell);
    ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
    ASSERT_EQ(s.ChooseTarget(kBag, kLockCell, kBag, kEquipCell), 1);
    // Choosing the equipment has already ended the mode, so this use cannot be the one that
    // switches it off; the open dialog is what refuses it.
    EXPECT_EQ(s.Arm(kBag, kLockCell), 0) << "the dialog is shown";
    EXPECT_FALSE(Armed());
}

// ---- pointing ----

TEST_F(Lock, PointerRulesWhileArmed)
{
    s.GiveLockItem(kBag, kLockCell);
    // This position, 100,200, is what the moves below are measured from.
    EXPECT_EQ(s.MovePointer(100, 200), 0); // the first position, taken while off
    ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
    host.ui.cursors.clear();
    struct Case {
        int x, y, answer;
    };
    // Offsets of 3,4 and 4,4 and of 5 on one axis are answered 0, while 6 on one axis is answered
    // 1. The move to 100,195 gets 0 although it lies 6 away from the answered 106,200, so an
    // answered move does not become the new starting point. The last pair does not fit signed
    // 16-bit numbers and must still count as far away.
    const Case cases[] = {{103, 204, 0}, {104, 204, 0}, {106, 200, 1}, {100, 195, 0}, {100, 194, 1}, {40000, 60000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const size_t before = host.ui.cursors.size();
        EXPECT_EQ(s.MovePointer(c.x, c.y), c.answer);
        EXPECT_EQ(host.ui.cursors.size(), before + (c.answer ? 1 : 0));
    }
    // The record starts without any fields set, so the 1 in its first byte can come only from the
    // module's answer.
    std::vector<unsigned char> record = th::CallbackRecord({});
    EXPECT_EQ(s.CursorQuery(&record), 1);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(host.ui.cursorAnswers, std::vector<std::string>{th::names::Host::kPickCursor});
    // Cleared so that the count at the end covers just the three calls that follow.
    host.ui.pointerUpdates = 0;
    EXPECT_EQ(s.Hover(kBag, kLockCell), 1);
    EXPECT_EQ(s.PointerAt(kBag, kLockCell), 0);
    EXPECT_EQ(s.Hover(kBag, 50), 0);
    EXPECT_EQ(host.ui.pointerUpdates, 2);
}

// ---- choosing the equipment ----

TEST_F(Lock, TheTargetDecidesWhetherTheDialogShows)
{
    struct Case {
        const char* what;
        int container;
        int kind;
        bool lockable;
        int answer;
        std::vector<int> messages;
        bool shown;
    };
    // The answer is 1 in all rows, so it tells that the use was taken, not that the dialog opened.
    // Two refusals show a message, 51600 or 51601; the unlockable equipment and the pet bag are
    // refused silently.
    const Case cases[] = {
        {"a lockable equipment in the bag", kBag, gw::ItemKind::Equipment, true, 1, {}, true},
        {"no equipment", kBag, gw::ItemKind::Ordinary, true, 1, {51600}, false},
        {"an equipment that cannot be locked", kBag, gw::ItemKind::Equipment, false, 1, {}, false},
        {"an equipped item", gw::ContainerId::Equipped, gw::ItemKind::Equipment, true, 1, {51601}, false},
        {"the pet bag", 8, gw::ItemKind::Equipment, true, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::LockSession t(CreateEquipLock);
        t.GiveLockItem(kBag, kLockCell);
        th::ItemView* target = t.GiveEquipment(c.container, kEquipCell, {.lockable = c.lockable});
        target->kind = c.kind;
        ASSERT_EQ(t.Arm(kBag, kLockCell), 1);
        EXPECT_EQ(t.ChooseTarget(kBag, kLockCell, c.container, kEquipCell), c.answer);
        EXPECT_EQ(t.Messages(), c.messages);
        // Arming and choosing together update the pointer once, whether the target is accepted or
        // refused.
        EXPECT_EQ(t.host.ui.pointerUpdates, 1);
        EXPECT_EQ(t.lock->IsOpen(), c.shown ? 1 : 0);
        EXPECT_EQ(t.Events(389), c.shown ? std::vector<std::string>{"1"} : std::vector<std::string>{});
        EXPECT_EQ(t.CursorQuery(), c.shown ? 0 : 1) << "a refusal keeps the mode";
    }
}

TEST_F(Lock, UsesOnItemsThatAreNotTheLocks)
{
    s.GiveLockItem(kBag, kLockCell);
    s.GiveEquipment(kBag, kEquipCell);
    s.items.Give(kBag, 21, {.typeId = 5, .kind = gw::ItemKind::Gem});
    // This must come before arming, since the same call with the mode on would open the dialog.
    EXPECT_EQ(s.ChooseTarget(kBag, kLockCell, kBag, kEquipCell), 0) << "not armed";
    ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
    EXPECT_EQ(s.ChooseTarget(kBag, 21, kBag, kEquipCell), 0) << "the used item is no lock item";
    EXPECT_EQ(s.UseViewOn(s.ViewAt(kBag, kLockCell), nullptr, kBag, kEquipCell), 0) << "no target";
    // The event is raised directly with a valid view but 0 as its last parameter, the target's
    // place.
    EXPECT_EQ(host.Raise(3300, 18, reinterpret_cast<GwParam>(s.ViewAt(kBag, kLockCell)), 0,
                         reinterpret_cast<GwParam>(s.ViewAt(kBag, kEquipCell)), 0),
              0)
        << "no place";
    EXPECT_EQ(s.lock->IsOpen(), 0);
    EXPECT_TRUE(Armed());
}

TEST_F(Lock, WithoutTheUserInterfaceTheDialogCannotShow)
{
    s.GiveLockItem(kBag, kLockCell);
    s.GiveEquipment(kBag, kEquipCell);
    ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
    host.Remove(th::names::Host::kGameUi);
    // Loading again makes the module look its components up anew, now without the user interface.
    // The armed mode outlasts this: the choice below is still answered 1, where an unarmed one
    // gets 0.
    host.LoadUi();
    EXPECT_EQ(s.ChooseTarget(kBag, kLockCell, kBag, kEquipCell), 1);
    EXPECT_EQ(s.lock->IsOpen(), 0);
    EXPECT_TRUE(s.Events(389).empty());
    EXPECT_EQ(s.MovePointer(1, 1), 0) << "the mode ended anyway";
}

// ---- sending ----

TEST_F(Lock, TheLockRecordGoesThroughTheSafeLock)
{
    ChooseReady();
    // The fraction is dropped, and 70000 - 65536 = 4464 = 0x1170 remains, which appears in the
    // record as 0x70, 0x11, low byte first.
    EXPECT_EQ(s.Send(70000.9), 0);
    ASSERT_EQ(host.safeLock.calls.size(), 1u);
    const auto& call = host.safeLock.calls[0];
    EXPECT_EQ(call.checkId, 13);
    EXPECT_EQ(call.message, 8);
    // The record is built in the network service's own buffer, and the safe lock is handed that
    // address.
    EXPECT_EQ(call.buffer, host.packets.buffer);
    EXPECT_EQ(call.a, 1);
    EXPECT_EQ(call.extra, -1);
    EXPECT_EQ(call.last, -1);
    // Bytes 1 and 2 hold the lock item's container code and cell, bytes 6 and 7 the script's
    // number, and bytes 9 and 11 the equipment's container code and cell.
    const std::vector<uint8_t> expected = {2, 1, kLockCell, 0xFF, 0, 0, 0x70, 0x11, 5, 1, 0xFF, kEquipCell, 1};
    EXPECT_EQ(s.LastRecord(), expected);
    // The send resets the module: no dialog, no mode, and a second send names no items.
    EXPECT_EQ(s.lock->IsOpen(), 0);
    // After the reset both places are -1, which a single byte carries as 0xFF, so the four place
    // bytes change while the rest keeps its layout.
    s.Send(1);
    const std::vector<uint8_t> reset = {2, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0, 5, 0xFF, 0xFF, 0xFF, 1};
    EXPECT_EQ(s.LastRecord(), reset);
}

TEST_F(Lock, BytesSixAndSevenAreTheLowBitsOfTheNumbersIntegerPart)
{
    struct Case {
        double number;
        uint16_t sent;
    };
    // The number is cut towards zero first and reduced to 16 bits afterwards. So -2.7 becomes -2
    // and is sent as 0xFFFE, and -4294967301 leaves -5, sent as 0xFFFB. NaN and both infinities
    // are sent as 0.
    const Case cases[] = {
        {70000.9, 4464},
        {-2.7, 0xFFFE},
        {4294967296.0 + 5, 5},
        {std::nan(""), 0},
        {65535.99, 0xFFFF},
        {65536.0, 0},
        {-65536.5, 0},
        {-1.0, 0xFFFF},
        {0.4, 0},
        {1e300, 0}, // a multiple of 65536
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {9007199254740993.0, 0}, // 2^53 + 1 is stored as 2^53
        {-4294967301.0, 0xFFFB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        th::LockSession t(CreateEquipLock);
        t.Send(c.number);
        const auto record = t.LastRecord();
        ASSERT_EQ(record.size(), 13u);
        EXPECT_EQ(record[6] | (record[7] << 8), c.sent);
    }
}

TEST_F(Lock, ContainerCodesOfTheTwoItems)
{
    struct Case {
        int lockContainer;
        uint8_t code;
    };
    // Containers 1 and 20 are sent under their own number, while 9, 8 and 3 become 36, 33 and 30.
    // Container 8 is accepted for the lock item, although an equipment there is refused as a
    // target.
    const Case cases[] = {{1, 1}, {9, 36}, {8, 33}, {3, 30}, {20, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lockContainer);
        th::LockSession t(CreateEquipLock);
        t.GiveLockItem(c.lockContainer, 2);
        t.GiveEquipment(kBag, kEquipCell);
        ASSERT_EQ(t.Arm(c.lockContainer, 2), 1);
        ASSERT_EQ(t.ChooseTarget(c.lockContainer, 2, kBag, kEquipCell), 1);
        t.Send(7);
        const auto record = t.LastRecord();
        ASSERT_EQ(record.size(), 13u);
        EXPECT_EQ(record[1], c.code);
        EXPECT_EQ(record[2], 2);
        EXPECT_EQ(record[9], 1);
        EXPECT_EQ(record[11], kEquipCell);
    }
}

TEST_F(Lock, WithoutTheSafeLockOrTheNetworkNothingIsSentButTheModuleResets)
{
    using namespace th::names::Host;
    struct Case {
        const char* what;
        std::function<void(th::LockSession&)> arrange;
    };
    const Case cases[] = {
        {"no safe lock", [](auto& t) { t.host.Remove(kSafeLock); }},
        {"no network service", [](auto& t) { t.host.Remove(kPacketSender); }},
        {"a network service without a send buffer", [](auto& t) {
             // Static because the hub is given its address: a local sender would be gone when the
             // lambda returns, before the send takes place.
             static NoBufferSender sender;
             t.host.hub.Register(kPacketSender, &sender);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::LockSession t(CreateEquipLock);
        t.GiveLockItem(kBag, kLockCell);
        t.GiveEquipment(kBag, kEquipCell);
        ASSERT_EQ(t.Arm(kBag, kLockCell), 1);
        ASSERT_EQ(t.ChooseTarget(kBag, kLockCell, kBag, kEquipCell), 1);
        // The service is taken away after the dialog has opened, and the load that follows makes
        // the module notice. With the dialog open beforehand, the closed dialog at the end shows
        // that the reset ran without a send.
        c.arrange(t);
        t.host.LoadUi();
        t.Send(3);
        EXPECT_TRUE(t.host.safeLock.calls.empty());
        EXPECT_EQ(t.lock->IsOpen(), 0);
    }
}

TEST_F(Lock, TheScriptResetsOrSendsWithoutANumber)
{
    ChooseReady();
    // Called without an argument, the function neither sends nor resets, so the player's choice
    // survives a script call that lacks its number.
    EXPECT_EQ(s.Lua(N::kLuaSend), 0);
    EXPECT_TRUE(host.safeLock.calls.empty()) << "no number: nothing";
    EXPECT_EQ(s.lock->IsOpen(), 1);
    EXPECT_EQ(s.Lua(N::kLuaReset), 0);
    EXPECT_EQ(s.lock->IsOpen(), 0);
    EXPECT_TRUE(host.safeLock.calls.empty());
    s.Send(2);
    EXPECT_EQ(s.LastRecord()[2], 0xFF) << "the reset forgot the lock item";
    // Nop does nothing.
    s.lock->Nop();
    EXPECT_EQ(s.lock->IsOpen(), 0);
}

// ---- the shared cancel handler ----

TEST_F(Lock, CancellingClearsOnlyTheModeAndEveryModuleSeesTheEvent)
{
    s.GiveLockItem(kBag, kLockCell);
    s.GiveEquipment(kBag, kEquipCell);
    // The answer is 0 with the mode on or off, so it cannot show what happened; the cursor query
    // has to be asked.
    EXPECT_EQ(s.Cancel(), 0) << "off: nothing changes";
    ASSERT_EQ(s.Arm(kBag, kLockCell), 1);
    const size_t cursors = host.ui.cursors.size();
    EXPECT_EQ(s.Cancel(), 0);
    EXPECT_FALSE(Armed());
    EXPECT_EQ(host.ui.cursors.size(), cursors) << "the cursor is left to the host";
    // The stored lock item stays: a send now still names it.
    s.Send(0);
    EXPECT_EQ(s.LastRecord()[2], kLockCell);

    // Gem inlay shares the handler: the cancel answered 0 by both, each clears its own pick.
    IEquipBeset* inlay = host.Create(CreateEquipBeset, "EquipBeset", 9);
    ASSERT_NE(inlay, nullptr);
    // The second load lets the new module register its callbacks. The lock's mode is off by now,
    // so the 1 from the cursor query below comes from the picked gem.
    host.LoadUi();
    s.items.Give(kBag, 30, {.typeId = 50010203, .kind = gw::ItemKind::Gem});
    ASSERT_EQ(s.Use(kBag, 30), 1);
    EXPECT_EQ(s.CursorQuery(), 1);
    EXPECT_EQ(s.Cancel(), 0);
    EXPECT_EQ(s.CursorQuery(), 0);
}

} // namespace
