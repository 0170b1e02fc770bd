// The HP/MP reserve container as a player and the server meet it: load the interface, equip a container,
// see the server restore the character and the pet from it, let the frames run out the animations and the
// automatic refill, refill at a non-player character, and read the panel, its tooltip and the scripts' table.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "ReserveHost.h"
#include "ScriptEvents.h"

namespace {

namespace N = th::names::HpMpContainer;
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kSlot = gw::ContainerId::ReserveSlot;
constexpr int kCell = 5;
constexpr int kPeriod = 2700; // 3 s in table 108, less 300 ms
// Compared as a whole line, so the path and the number 191 in the logged text are fixed by these
// tests.
const std::string kLog191 = "VesperinLog|Assert File:GameLogic\\Gearwright\\HpMpContainer Line:191";

class HpMpContainer : public ::testing::Test {
protected:
    // Must stay the first member, since host and c are taken from it. The fixture loads two
    // modules; most sessions built inside the tests pass nullptr for the second.
    th::ReserveSession s{CreateHpMpContainer, CreateReputationSystem};
    th::Host& host = s.host;
    IHpMpContainer* c = s.container;

    th::ItemContainer& Slot() { return *host.items.Container(kSlot); }
    th::ItemView* BagView(int cell) { return static_cast<th::ItemView*>(host.items.GetViewAt(kBag, cell)); }
    // A container in bag cell 5 that the server reports equipped (quiet: no animation yet).
    th::ItemView* Equip(const th::Reserves& reserves = {}, int cell = kCell)
    {
        th::ItemView* view = s.GiveContainer(cell, reserves);
        // Operation 2 of reply 121 equips. The cell travels as one byte, so it must lie between 0
        // and 255.
        EXPECT_EQ(s.Reply121(0, 2, static_cast<uint8_t>(cell)), 1);
        EXPECT_TRUE(c->HasContainer());
        return view;
    }
    // Changes only block 0; the other three keep the defaults of th::Reserves.
    th::Reserves HpAt(int current, int total = 1000)
    {
        th::Reserves r;
        r.current[0] = current;
        r.total[0] = total;
        return r;
    }
    // The display copy in the reserve slot.
    th::ItemView* Shown() { return static_cast<th::ItemView*>(Slot().GetView(0)); }
    // Copies the bytes of the packets with this message number, in sending order. Calls that go
    // through the safe lock are recorded elsewhere and do not appear here.
    std::vector<std::vector<unsigned char>> PacketsOf(int message)
    {
        std::vector<std::vector<unsigned char>> out;
        for (const auto& p : host.packets.packets)
            if (p.message == message)
                out.push_back(p.bytes);
        return out;
    }
    // The caller must make sure that at least n bytes exist; the tests use it to compare the
    // meaningful start of a packet and leave the rest open.
    std::vector<unsigned char> Head(const std::vector<unsigned char>& bytes, size_t n)
    {
        return {bytes.begin(), bytes.begin() + static_cast<long>(n)};
    }
    // Needs an equipped container: without one the switch message is answered with 0 and the
    // assertion fails.
    void SwitchOn() { ASSERT_EQ(s.Switch(1, 0, 1), 1); }
    // Reads the switch back through the table built for the scripts. Without a container there is
    // no table and the answer is false. The first match decides, so the recorded calls must belong
    // to this one Lua call.
    bool AutoOn()
    {
        s.Lua();
        for (const auto& call : s.luaHelper.calls)
            if (call.rfind("nAutoRecover=", 0) == 0)
                return call == "nAutoRecover=1";
        return false;
    }
};

// ---- loading and unloading ----

TEST_F(HpMpContainer, LoadingLooksUpFifteenComponentsAndRegistersThePanel)
{
    using namespace th::names::Host;
    // The item system comes from the item service, between "InfoSystem" and "ActorSystem.EntityMgr".
    const std::vector<std::string> expected = {kGameUi,         kItemLogic,    kActorMgr,     kRenderer,
                                               kEffectMgrPlain, kLuaHelper,    N::kFurtherService, kRemind,
                                               kPacketSender,   kNpcSystemPlain, kInfoPlain,  kEntityMgrPlain,
                                               kResourceMgr,    kSafeLockPlain};
    // The hub's list holds both modules' lookups: the container's come first.
    ASSERT_GE(host.hub.lookups.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(host.hub.lookups.begin(), host.hub.lookups.begin() + 14), expected);
    EXPECT_TRUE(host.logger.lines.empty());

    ASSERT_EQ(host.ui.callbacks.size(), 4u);
    // Pairs of callback kind and control, compared by position, so the order of registration
    // counts. Kind 10 is registered twice, for control 109 and for control 1810.
    const std::pair<int, int> order[] = {{17, 1810}, {10, 109}, {10, 1810}, {31, 1810}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host.ui.callbacks[i].kind, order[i].first);
        EXPECT_EQ(host.ui.callbacks[i].controlId, order[i].second);
    }
    EXPECT_EQ(host.ui.LuaNames(17), std::vector<std::string>{"lua_UpdateHpMpContainerInfo"});

    // Loading makes exactly one effect, the panel's. Later tests rely on this when they take
    // effects[0] for the panel and effects[1] for the first restore.
    ASSERT_EQ(s.effects.made.size(), 1u);
    const auto& panel = s.effects.made[0];
    EXPECT_EQ(panel.file, "GZ60_31157.eff");
    EXPECT_EQ(std::vector<int>({panel.a, panel.loops, panel.c, panel.d}), std::vector<int>({0, 1, 0, 100}));
    EXPECT_EQ(panel.b, 0.0f);
    EXPECT_EQ(s.effects.played, std::vector<int>{1});
    EXPECT_NE(th::Images().Find("res/uires/hpmpcontainer/HpBk.gsa"), nullptr);
    EXPECT_NE(th::Images().Find("res/uires/hpmpcontainer/MpBk.gsa"), nullptr);
}

TEST_F(HpMpContainer, AnyMissingComponentIsOneLogLine)
{
    using namespace th::names::Host;
    for (const char* name : {kGameUi, kSafeLockPlain, N::kFurtherService}) {
        // The session starts without modules, so that the component is already gone when the
        // module is created and loaded.
        th::ReserveSession t{nullptr, nullptr};
        t.host.Remove(name);
        t.container = t.host.Create(&CreateHpMpContainer, "HpMpContainer", 17);
        t.host.LoadUi();
        EXPECT_EQ(t.host.logger.lines, std::vector<std::string>{kLog191}) << name;
    }
    // With no component at all there is still one line, not one for each failed lookup.
    th::ReserveSession none{nullptr, nullptr};
    none.host.hub.objects.clear();
    none.container = none.host.Create(&CreateHpMpContainer, "HpMpContainer", 17);
    none.host.LoadUi();
    EXPECT_EQ(none.host.logger.lines, std::vector<std::string>{kLog191});
}

TEST_F(HpMpContainer, UnloadingReleasesTheEffectTheImagesAndTheCallbacks)
{
    // Fetched before unloading, because the release counts are read from these same objects
    // afterwards.
    th::Image* hp = th::Images().Find("res/uires/hpmpcontainer/HpBk.gsa");
    th::Image* mp = th::Images().Find("res/uires/hpmpcontainer/MpBk.gsa");
    host.UnloadUi();
    EXPECT_EQ(s.effects.effects[0]->released, 1);
    EXPECT_EQ(hp->released, 1);
    EXPECT_EQ(mp->released, 1);
    EXPECT_TRUE(host.ui.callbacks.empty());
    EXPECT_TRUE(host.ui.lua.empty());
    // A second unload must find nothing left to release; the count of 1 below would otherwise
    // become 2.
    host.UnloadUi();
    EXPECT_EQ(s.effects.effects[0]->released, 1); // once
}

// ---- equipping ----

TEST_F(HpMpContainer, EquipShowsACopyMarksTheBagItemAndStartsTheAnimations)
{
    th::ItemView* bag = s.GiveContainer(kCell);
    EXPECT_TRUE(c->SetContainer(kCell, false));
    ASSERT_NE(Shown(), nullptr);
    // The slot does not hold the bag item itself but a copy, whose link names the bag and the cell
    // it was made from.
    EXPECT_EQ(Shown()->kind, gw::ItemKind::DisplayCopy);
    auto* link = static_cast<th::ItemLink*>(Shown()->object);
    EXPECT_EQ(std::make_pair(link->sourceContainer, link->sourcePos), std::make_pair(kBag, kCell));
    // The mark on the bag item is a count: 1 while equipped, back to 0 when the container is taken
    // off.
    EXPECT_EQ(bag->GetProperty(gw::ItemProperty::LockedCount), 1);
    EXPECT_EQ(c->GetContainerIndex(), kCell);
    EXPECT_EQ(host.packets.refreshes, 1);
    EXPECT_EQ(s.ScriptEvents().back(), "");
    // Not quiet: the restore animations start at the full period.
    s.Draw(3);
    ASSERT_EQ(s.effects.drawn.size(), 1u);
    EXPECT_EQ(s.effects.drawn[0].x, 229);
    EXPECT_EQ(s.effects.drawn[0].y, 371);
}

// The answer and the outcome are checked apart, because they can differ: an item that is no
// reserve container is answered with true, yet nothing gets equipped and the slot stays empty.
TEST_F(HpMpContainer, SetContainerRefusals)
{
    struct Case {
        const char* what;
        std::function<void(th::ReserveSession&, th::ItemView*)> arrange;
        bool answer;
    };
    const Case cases[] = {
        {"locked bag item", [](th::ReserveSession&, th::ItemView* v) { v->properties[gw::ItemProperty::LockedCount] = 2; }, false},
        {"property 3", [](th::ReserveSession&, th::ItemView* v) { v->properties[gw::ItemProperty::ReserveEquipBlock] = 1; }, false},
        {"no reserve container", [](th::ReserveSession& t, th::ItemView*) {
             // Changes the use code in the item's template, so the item stays in its cell but no
             // longer counts as a reserve container.
             gw::WriteField<int16_t>(t.host.items.Template(th::kReserveType), gw::Tmpl::UseCode, 261);
         }, true},
    };
    // Each case gets its own session, so that a property or template changed by one case cannot
    // influence the next.
    for (const Case& k : cases) {
        th::ReserveSession t{CreateHpMpContainer, nullptr};
        th::ItemView* v = t.GiveContainer(kCell);
        k.arrange(t, v);
        EXPECT_EQ(t.container->SetContainer(kCell, false), k.answer) << k.what;
        EXPECT_FALSE(t.container->HasContainer()) << k.what;
        EXPECT_EQ(t.host.items.Container(kSlot)->GetView(0), nullptr) << k.what;
    }
    EXPECT_FALSE(c->SetContainer(9, false)); // an empty bag cell
    EXPECT_FALSE(c->SetContainer(-7, false));
}

// Refused for its missing table row after the copy went in: the copy comes out again and is released, and the
// bag item is unmarked.
TEST_F(HpMpContainer, RefusedForAMissingRowLeavesNoShownContainerAndNoMark)
{
    th::ItemView* bag = s.GiveContainer(kCell);
    // Removed after the item was given, so the bag item itself is in order and only the table
    // lookup fails.
    s.RemoveReserveRow(th::kReserveType);
    EXPECT_FALSE(c->SetContainer(kCell, false));
    EXPECT_EQ(Slot().GetView(0), nullptr);
    EXPECT_EQ(bag->GetProperty(gw::ItemProperty::LockedCount), 0);
    EXPECT_FALSE(c->HasContainer());
    ASSERT_FALSE(host.items.views.empty());
    // The display copy is the newest view, hence the last in the list.
    EXPECT_EQ(host.items.views.back()->released, 1);
}

// Operation 3 undoes what equipping did: slot emptied, copy released once, mark removed, index
// back to -1.
TEST_F(HpMpContainer, TakingOffReleasesTheCopyAndUnmarksTheBagItem)
{
    th::ItemView* bag = Equip();
    // Kept before the reply, because the slot no longer leads to the copy afterwards.
    th::ItemView* copy = Shown();
    EXPECT_EQ(s.Reply121(0, 3), 1);
    EXPECT_EQ(host.remind.messages.size(), 0u); // the session's message service is its own
    EXPECT_EQ(s.remind.messages, std::vector<int>{55394});
    EXPECT_FALSE(c->HasContainer());
    EXPECT_EQ(c->GetContainerIndex(), -1);
    EXPECT_EQ(Slot().GetView(0), nullptr);
    EXPECT_EQ(copy->released, 1);
    EXPECT_EQ(bag->GetProperty(gw::ItemProperty::LockedCount), 0);
}

// Equipping from another cell while the slot still shows a container takes that one off first.
TEST_F(HpMpContainer, EquippingAnotherCellTakesTheShownOneOffFirst)
{
    th::ItemView* first = Equip();
    th::ItemView* firstCopy = Shown();
    th::ItemView* second = s.GiveContainer(8);
    // No operation 3 comes first, so SetContainer itself must clear the old cell. Afterwards
    // exactly one of the two bag items is marked.
    EXPECT_TRUE(c->SetContainer(8, true));
    EXPECT_EQ(firstCopy->released, 1);
    EXPECT_EQ(first->GetProperty(gw::ItemProperty::LockedCount), 0);
    EXPECT_EQ(second->GetProperty(gw::ItemProperty::LockedCount), 1);
    EXPECT_EQ(c->GetContainerIndex(), 8);
    EXPECT_NE(Shown(), firstCopy);
}

// ---- requests ----

TEST_F(HpMpContainer, RequestsByteForByte)
{
    s.GiveContainer(kCell);
    // Asking changes nothing locally; the container counts as equipped only once reply 121 has
    // arrived, which Equip plays below.
    c->RequestEquip(kCell);
    auto equip = PacketsOf(121);
    ASSERT_EQ(equip.size(), 1u);
    // Message 31 below carries 0x12345678 in bytes 1 to 4, low byte first. Here byte 1 holds the
    // cell instead, so only 0x56, 0x34 and 0x12 are seen, followed by 121.
    EXPECT_EQ(Head(equip[0], 6), std::vector<unsigned char>({2, kCell, 0x56, 0x34, 0x12, 121}));
    EXPECT_EQ(host.packets.packets[0].constant, 10000);

    Equip();
    c->RequestEquip(3); // already equipped: nothing
    EXPECT_EQ(PacketsOf(121).size(), 1u);
    // Cell -1 asks to take the container off. This goes out as message 31, not 121, with operation
    // 3 as its seventh byte.
    c->RequestEquip(-1);
    auto off = PacketsOf(31);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(Head(off[0], 7), std::vector<unsigned char>({100, 0x78, 0x56, 0x34, 0x12, 121, 3}));

    // The refill is handed to the safe lock instead of the packet sender. Its bytes differ from
    // the take-off only in the operation, 4 instead of 3; reply 121 uses the same numbers.
    c->RequestNpcRefill();
    ASSERT_EQ(host.safeLock.calls.size(), 1u);
    const auto& call = host.safeLock.calls[0];
    EXPECT_EQ(std::vector<int>({call.checkId, call.message, call.a, call.extra, call.last}),
              std::vector<int>({6, 31, 1, -1, -1}));
    EXPECT_EQ(Head(call.bytes, 7), std::vector<unsigned char>({100, 0x78, 0x56, 0x34, 0x12, 121, 4}));
}

TEST_F(HpMpContainer, RequestsWithoutAContainerOrForACellNoByteNames)
{
    c->RequestEquip(-1);
    c->RequestNpcRefill();
    // Without a container, taking off and refilling each end in a message of their own, and
    // nothing is sent.
    EXPECT_EQ(s.remind.messages, std::vector<int>({55397, 55398}));
    c->RequestEquip(256); // the low byte would name cell 0
    // Among negative cells only -1 has a meaning.
    c->RequestEquip(-2);
    EXPECT_TRUE(host.packets.packets.empty());
    // 255 is the largest cell one byte can name. It is sent although nothing was put there, so the
    // request does not depend on the cell's content.
    c->RequestEquip(255);
    ASSERT_EQ(PacketsOf(121).size(), 1u);
    EXPECT_EQ(PacketsOf(121)[0][1], 255);
}

// ---- refill cost ----

TEST_F(HpMpContainer, RefillCost)
{
    struct Case {
        int current[4];
        int total[4];
        int npc, gold;
    };
    // In block 0 a cost of 1 fits 100 missing points, a remainder counting up: 500 gives 5 and 150
    // gives 2. In all rows the gold equals the first cost divided by 300 and rounded up: 5 gives
    // 1, 1500 gives 5 and 42949672 gives 143166. In the last row the missing amount is 4294967295,
    // more than an int holds.
    const Case cases[] = {
        {{500, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}, 5, 1},
        {{850, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}, 2, 1},
        {{1000, 1000, 1000, 1000}, {1000, 1000, 1000, 1000}, 0, 0},
        {{1000, 1000, 800, 1000}, {1000, 1000, 1000, 1000}, 1, 1},
        {{0, 0, 0, 0}, {60000, 30000, 60000, 60000}, 1500, 5},
        // The widest difference a record can hold, without overflow.
        {{INT_MIN, 0, 0, 0}, {INT_MAX, 0, 0, 0}, 42949672, 143166},
    };
    for (const Case& k : cases) {
        th::ReserveSession t{CreateHpMpContainer, nullptr};
        th::Reserves r;
        for (int b = 0; b < 4; ++b)
            r.current[b] = k.current[b], r.total[b] = k.total[b];
        t.GiveContainer(kCell, r);
        ASSERT_TRUE(t.container->SetContainer(kCell, true));
        EXPECT_EQ(t.container->RefillCost(0), k.npc);
        EXPECT_EQ(t.container->RefillCost(1), k.gold);
        // Kind 0 is the price at the non-player character and kind 1 the gold price; another kind
        // costs nothing.
        EXPECT_EQ(t.container->RefillCost(2), 0);
    }
    EXPECT_EQ(c->RefillCost(1), 0); // no container
}

// ---- reply 121 ----

TEST_F(HpMpContainer, ReplyRefillsShowWhatThePaidForThenFill)
{
    // 500 points are missing, which costs 1 gold or 5 at the non-player character, as in the first
    // row of RefillCost.
    th::ItemView* bag = Equip(HpAt(500));
    EXPECT_EQ(s.Reply121(0, 1), 1);
    // The text names the price of the refill just made, so the cost has to be computed before the
    // record is filled; afterwards it would be 0.
    EXPECT_EQ(host.info.texts, std::vector<std::string>{"续命珠已自动补满，花费1金币"});
    ASSERT_EQ(s.remind.formatted.size(), 1u);
    EXPECT_EQ(s.remind.formatted[0].number, 55395);
    EXPECT_EQ(s.remind.formatted[0].text, "1");
    // The reply carries no new amounts here: the module itself raises each current value to its
    // total.
    EXPECT_EQ(s.Block(kCell, 0).current, 1000);
    EXPECT_EQ(s.ScriptEvents().back(), "");

    // Puts the first block back to 500, so that the second refill has something to pay for.
    gw::WriteField<int32_t>(bag->data, gw::Reserve::BlocksAt, 500);
    EXPECT_EQ(s.Reply121(0, 4), 1);
    EXPECT_EQ(host.info.texts.back(), "续命珠已补满，花费5游戏币");
    EXPECT_EQ(s.remind.formatted.back().number, 55396);
    EXPECT_EQ(s.remind.formatted.back().text, "5");

    // Already full: no texts, still filled and announced.
    const size_t events = s.ScriptEvents().size();
    EXPECT_EQ(s.Reply121(0, 1), 1);
    EXPECT_EQ(host.info.texts.size(), 2u);
    EXPECT_EQ(s.ScriptEvents().size(), events + 1);
}

// Covers the answers around the normal path: without a payload or a container to refill the reply
// is answered with 0, while failures and unknown operations are answered with 1 and leave the
// state as it was.
TEST_F(HpMpContainer, ReplyByOperation)
{
    EXPECT_EQ(host.Raise(2700, 121, 0, 0), 0);     // no payload
    EXPECT_EQ(s.Reply121(0, 1), 0);                // a refill without a container: nothing to fill
    EXPECT_EQ(s.Reply121(-20001, 2, kCell), 1);    // a failure is shown as its message
    EXPECT_EQ(s.remind.messages, std::vector<int>{-20001});
    EXPECT_FALSE(c->HasContainer());
    // The item has to be in the cell before the reply arrives, because the module equips what it
    // finds there.
    s.GiveContainer(kCell);
    EXPECT_EQ(s.Reply121(0, 2, kCell), 1);
    EXPECT_TRUE(c->HasContainer());
    EXPECT_EQ(host.packets.refreshes, 2); // the equip's and the reply's
    EXPECT_EQ(s.Reply121(0, 9), 1);
    EXPECT_TRUE(c->HasContainer());
}

// ---- the automatic-refill switch (message 15, kind 55) ----

TEST_F(HpMpContainer, SwitchFollowsTheServer)
{
    EXPECT_EQ(s.Switch(1, 0, 1), 0); // no container
    Equip();
    struct Case {
        uint8_t flag, zero;
        int8_t on;
        int answer;
        bool after;
    };
    // The rows build on each other, since the switch keeps its state. Flags 1 and 2 are accepted
    // and 3 is not; a nonzero second byte is refused. Values 2 and -1 are answered with 1 but
    // change nothing, so row two stays on and the last row stays off.
    const Case cases[] = {{1, 0, 1, 1, true}, {2, 0, 2, 1, true}, {3, 0, 0, 0, true}, {1, 1, 0, 0, true},
                          {2, 0, 0, 1, false}, {1, 0, -1, 1, false}};
    for (const Case& k : cases) {
        const size_t events = s.ScriptEvents().size();
        EXPECT_EQ(s.Switch(k.flag, k.zero, k.on), k.answer);
        EXPECT_EQ(AutoOn(), k.after);
        // An event is due only when the message was accepted and the value was 0 or 1.
        EXPECT_EQ(s.ScriptEvents().size(), events + ((k.on == 0 || k.on == 1) && k.answer ? 1 : 0));
    }
}

// ---- restores ----

TEST_F(HpMpContainer, RestoresByKind)
{
    struct Case {
        int kind;
        int numberKind;
        bool pet;
        const char* text;
        const char* effect;
        int row;
        const char* extraEvent;
    };
    const Case cases[] = {
        {101, 13, false, "续命珠为你恢复了120点生命值", "GZ40_30000.eff", 3, "0"},
        {102, 14, false, "续命珠为你恢复了120点法力值", "GZ40_30004.eff", 4, "1"},
        {103, 13, true, "续命珠为宠物恢复了120点生命值", "GZ40_30000.eff", -1, nullptr},
        {104, 14, true, "续命珠为宠物恢复了120点法力值", "GZ40_30000.eff", -1, nullptr},
    };
    for (const Case& k : cases) {
        th::ReserveSession t{CreateHpMpContainer, nullptr};
        t.GiveContainer(kCell);
        ASSERT_TRUE(t.container->SetContainer(kCell, true));
        const size_t events = t.ScriptEvents().size();
        EXPECT_EQ(t.Restore(k.kind, -120), 0);
        ASSERT_EQ(t.remind.numbers.size(), 1u) << k.kind;
        const auto& n = t.remind.numbers[0];
        EXPECT_EQ(n.kind, k.numberKind);
        EXPECT_EQ(n.amount, 120);
        th::Actor& actor = k.pet ? t.actors.localPet : t.actors.localPlayer;
        EXPECT_EQ(n.actor, static_cast<IActor*>(&actor));
        EXPECT_EQ(std::make_pair(n.x, n.y), k.pet ? std::make_pair(440, 295) : std::make_pair(400, 260));
        EXPECT_EQ(t.host.info.texts, std::vector<std::string>{k.text});
        ASSERT_EQ(t.effects.made.size(), 2u); // the panel's, then the restore's
        EXPECT_EQ(t.effects.made[1].file, k.effect);
        EXPECT_EQ(std::vector<int>({t.effects.made[1].a, t.effects.made[1].loops, t.effects.made[1].c,
                                    t.effects.made[1].d}),
                  std::vector<int>({0, -1, 0, 100}));
        th::ReserveModel& model = k.pet ? t.actors.petModel : t.actors.playerModel;
        ASSERT_EQ(model.attachAsked.size(), 1u);
        EXPECT_EQ(model.attachAsked[0], std::vector<int>({3, 3, 1, 0}));
        EXPECT_EQ(t.entities.points, std::vector<int>{9003});
        EXPECT_EQ(t.effects.effects[1]->released, 0); // the entity service took it over
        std::vector<std::string> expected;
        if (k.extraEvent)
            expected.push_back(k.extraEvent);
        expected.push_back("");
        const auto all = t.ScriptEvents();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(events), all.end()), expected);
        if (k.row >= 0) {
            t.Draw(k.row);
            EXPECT_EQ(t.effects.drawn.size(), 1u) << "timer started";
        }
    }
}

// A restore may show nothing and still be announced: the four calls below give four script events
// but no number, text effect or new animation effect.
TEST_F(HpMpContainer, RestoresThatShowNothing)
{
    Equip();
    const size_t events = s.ScriptEvents().size();
    EXPECT_EQ(s.Restore(101, -501), 0); // above the largest single restore
    // INT_MIN has no positive counterpart in int, so the module must not simply negate the amount
    // before comparing it.
    EXPECT_EQ(s.Restore(101, INT_MIN), 0);
    // A kind outside 101..104 names no block of the record.
    EXPECT_EQ(s.Restore(105, -1), 0);
    EXPECT_EQ(s.Restore(INT_MAX, -1), 0);
    EXPECT_TRUE(s.remind.numbers.empty());
    EXPECT_EQ(s.effects.made.size(), 1u);
    EXPECT_EQ(s.ScriptEvents().size(), events + 4);

    // Other cells, other containers, gains: not this module's.
    s.GiveContainer(6);
    // Cell 6 holds a container too, but not the equipped one, so the event is passed over with 0;
    // the empty cell 7 below is answered with 1.
    EXPECT_EQ(s.Restore(101, -5, kBag, 6), 0);
    EXPECT_EQ(s.Restore(101, 5), 0);
    EXPECT_EQ(s.ScriptEvents().size(), events + 4);
    EXPECT_EQ(s.Restore(101, -5, kBag, 7), 1); // no item there
    EXPECT_EQ(host.Raise(3300, 27, 0, 0, 101, -5), 0);
}

// An effect that cannot be attached is released at once; a missing model is never asked anything.
TEST_F(HpMpContainer, EffectsWithoutActorModelOrServices)
{
    Equip();
    // Without a pet the number is still shown, at 0, 0, and the effect is still made. With nothing
    // to attach it to, the module owns it and must release it.
    s.actors.hasPet = false;
    EXPECT_EQ(s.Restore(103, -10), 0);
    ASSERT_EQ(s.remind.numbers.size(), 1u);
    EXPECT_EQ(std::make_pair(s.remind.numbers[0].x, s.remind.numbers[0].y), std::make_pair(0, 0));
    EXPECT_EQ(s.effects.effects.back()->released, 1);

    // A model that exists but takes no attachment; the effect must be released here as well.
    th::PlainModel plain;
    s.actors.localPlayer.model = &plain;
    s.Restore(101, -10);
    EXPECT_EQ(s.effects.effects.back()->released, 1);

    s.actors.localPlayer.model = nullptr;
    s.Restore(101, -10);
    EXPECT_EQ(s.effects.effects.back()->released, 1);
    EXPECT_EQ(std::make_pair(s.remind.numbers.back().x, s.remind.numbers.back().y), std::make_pair(0, 0));
    EXPECT_TRUE(s.entities.attached.empty());

    // The working model comes back, so that only the entity service is missing in the next step.
    s.actors.localPlayer.model = &s.actors.playerModel;
    host.Remove(th::names::Host::kEntityMgrPlain);
    // Components are looked up while loading, so a removal takes effect only after loading again.
    host.LoadUi();
    s.Restore(101, -10);
    EXPECT_EQ(s.effects.effects.back()->released, 1);
    EXPECT_TRUE(s.entities.attached.empty());

    host.Remove(th::names::Host::kEffectMgrPlain);
    host.LoadUi();
    // Counted after the reload, so that only effects made by the restore would show.
    const size_t made = s.effects.made.size();
    s.Restore(101, -10);
    EXPECT_EQ(s.effects.made.size(), made);
}

// The attach point comes from the model's second interface, found by its place: whatever the client's class
// for it is called, wherever it sits in the object, also as a virtual base. A model with a single base has
// none, and the restore's effect is released at once.
TEST_F(HpMpContainer, RestoreEffectAttachesAtTheModelsSecondInterface)
{
    Equip();
    th::ClientModels models;
    for (const auto& k : models.all) {
        // The restore also reads the model's extent, a call a model without type information cannot take
        // from a sanitized library (Reputation covers that model).
        if (k.model == th::BareModel())
            continue;
        s.actors.localPlayer.model = k.model;
        s.entities.points.clear();
        EXPECT_EQ(s.Restore(101, -10), 0) << k.what;
        if (k.second) {
            EXPECT_EQ(*k.asked, (std::vector<std::vector<int>>{{3, 3, 1, 0}})) << k.what;
            EXPECT_EQ(s.entities.points, std::vector<int>{k.answerBase + 3}) << k.what;
            EXPECT_EQ(s.effects.effects.back()->released, 0) << k.what;
        } else {
            EXPECT_TRUE(s.entities.points.empty()) << k.what;
            EXPECT_EQ(s.effects.effects.back()->released, 1) << k.what;
        }
    }
}

// ---- the per-frame update and the automatic refill ----

// Layout C: the host reaches Update through the object's third interface pointer.
TEST_F(HpMpContainer, UpdateIsTheThirdInterface)
{
    // Steps over two interface pointers in the object and must land where the compiler's own
    // conversion does. Reordering the base classes, or adding one in front, breaks this.
    auto* third = reinterpret_cast<IUpdateAble*>(reinterpret_cast<unsigned char*>(c) + 2 * sizeof(void*));
    EXPECT_EQ(third, static_cast<IUpdateAble*>(c));
    s.GiveContainer(kCell);
    ASSERT_TRUE(c->SetContainer(kCell, false));
    // Running out the whole period through this pointer must stop the animation; that nothing is
    // drawn shows that the call reached Update.
    third->Update(kPeriod);
    s.Draw(3);
    EXPECT_TRUE(s.effects.drawn.empty());
}

// The host reads Update's answer through the IUpdateAble pointer its own compiler takes from the module
// interface: 0 whatever the frame did.
TEST_F(HpMpContainer, UpdateAnswersZeroThroughTheHostsFramePointer)
{
    struct Case {
        const char* what;
        bool equipped, autoRefill;
        int hpCurrent;                // of 1000
        std::vector<uint32_t> frames; // elapsed ms of each frame
        size_t goldRefills;           // gold refills (message 121, byte 0 = 1) sent over the frames
    };
    const Case cases[] = {
        {"no container", false, false, 1000, {16, 0, UINT32_MAX}, 0},
        {"equipped, automatic refill off", true, false, 0, {16, 5000, UINT32_MAX}, 0},
        {"automatic refill on, countdown running", true, true, 0, {16, 100, 1000}, 0},
        {"the countdown runs out, a reserve is low: the refill goes out", true, true, 0, {3000, 1000}, 1},
        {"the countdown runs out, nothing is low", true, true, 1000, {3000, 1000}, 0},
        // A frame longer than the whole countdown reaches the check with 4000 left, which waits.
        {"the largest elapsed time at once", true, true, 0, {UINT32_MAX, UINT32_MAX}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        th::ReserveSession t{CreateHpMpContainer, nullptr};
        IUpdateAble* frame = t.container;
        if (k.equipped) {
            th::Reserves r;
            r.current[0] = k.hpCurrent;
            t.GiveContainer(kCell, r);
            ASSERT_EQ(t.Reply121(0, 2, kCell), 1);
        }
        if (k.autoRefill) {
            ASSERT_EQ(t.Switch(1, 0, 1), 1);
        }
        t.host.items.gold = 1000;
        for (uint32_t elapsed : k.frames)
            EXPECT_EQ(frame->Update(elapsed), 0) << elapsed;
        size_t refills = 0;
        for (const auto& p : t.host.packets.packets)
            refills += p.message == 121 && p.bytes[0] == 1;
        EXPECT_EQ(refills, k.goldRefills);
    }
}

TEST_F(HpMpContainer, UpdateRunsTheTimersOutWithoutWrapping)
{
    s.GiveContainer(kCell);
    ASSERT_TRUE(c->SetContainer(kCell, false));
    c->Update(1350);
    s.Draw(3);
    s.Draw(4);
    ASSERT_EQ(s.effects.drawn.size(), 2u);
    EXPECT_EQ(std::make_pair(s.effects.drawn[0].x, s.effects.drawn[0].y), std::make_pair(222, 331));
    EXPECT_EQ(std::make_pair(s.effects.drawn[1].x, s.effects.drawn[1].y), std::make_pair(242, 332));
    c->Update(5000);       // more than is left: 0
    c->Update(UINT32_MAX); // the host's largest elapsed time
    s.Draw(3);
    s.Draw(4);
    EXPECT_EQ(s.effects.drawn.size(), 2u);
}

// Follows one countdown of 4000 twice: 1500 and 2500 use it up and run the check, then 3999 and 1
// do so again.
TEST_F(HpMpContainer, AutomaticRefillCheck)
{
    struct Case {
        int current;
        int gold;
        bool sent;
    };
    // Low below total x 0.01f: 9 of 1000 is low, 10 is not; a cost above the gold sends nothing.
    const Case cases[] = {{9, 100, true}, {10, 100, false}, {9, 0, false}};
    for (const Case& k : cases) {
        th::ReserveSession t{CreateHpMpContainer, nullptr};
        th::Reserves r;
        // Only the second block is lowered, so a single low reserve is enough to ask for a refill.
        r.current[1] = k.current;
        t.GiveContainer(kCell, r);
        ASSERT_EQ(t.Reply121(0, 2, kCell), 1);
        ASSERT_EQ(t.Switch(1, 0, 1), 1);
        // Set before the countdown ends, because the cost is compared with the gold at the time of
        // the check.
        t.host.items.gold = k.gold;
        t.container->Update(1500); // 2500 left
        EXPECT_TRUE(t.host.packets.packets.empty());
        t.container->Update(2500); // the check
        size_t sent = 0;
        // Message 121 with first byte 1 is the automatic refill request; the equip request shares
        // the number but starts with 2.
        for (const auto& p : t.host.packets.packets)
            if (p.message == 121 && p.bytes[0] == 1)
                ++sent;
        EXPECT_EQ(sent, k.sent ? 1u : 0u) << k.current << " " << k.gold;
        // The countdown starts again at 4000 either way.
        const size_t packets = t.host.packets.packets.size();
        // 3999 leaves 1, so nothing may go out yet.
        t.container->Update(3999);
        EXPECT_EQ(t.host.packets.packets.size(), packets);
        t.container->Update(1);
        EXPECT_EQ(t.host.packets.packets.size(), packets + (k.sent ? 1 : 0));
    }
}

// Besides Update, a restore can run the check early, but only when the countdown has dropped far
// enough. This keeps a series of restores from sending a request each.
TEST_F(HpMpContainer, RestoreRunsTheCheckOnlyBelowTheGate)
{
    th::Reserves r;
    r.current[0] = 0;
    Equip(r);
    SwitchOn();
    host.items.gold = 1000;
    s.Restore(101, -5);
    EXPECT_TRUE(host.packets.packets.empty()); // 4000 left: waits
    // Leaves 2999 of 4000, which is below the gate, so the next restore sends the request and
    // starts the countdown again.
    c->Update(1001);
    s.Restore(101, -5);
    EXPECT_EQ(PacketsOf(121).size(), 1u);
    s.Restore(101, -5);
    EXPECT_EQ(PacketsOf(121).size(), 1u); // 4000 again
}

// Life is 0 and there is gold enough, so in the second half only the switch, never turned on,
// holds the request back.
TEST_F(HpMpContainer, NothingRunsWithoutAContainerOrWithTheSwitchOff)
{
    c->Update(100000);
    th::Reserves r;
    r.current[0] = 0;
    Equip(r);
    host.items.gold = 1000;
    c->Update(100000);
    // Twice, since each call is long enough to use up a whole countdown.
    c->Update(100000);
    EXPECT_TRUE(host.packets.packets.empty());
}

// ---- the panel ----

TEST_F(HpMpContainer, BarsAreClippedToTheReserveLeft)
{
    struct Case {
        int current, total;
        int height;
    };
    // The height is 63 times current over total, cut to a whole number and kept within 0 to 63:
    // 500 of 1000 gives 31.5, hence 31. A total of 0 must not be divided by, and INT_MAX times 63
    // would not fit in an int.
    const Case cases[] = {{500, 1000, 31}, {1000, 1000, 63}, {2000, 1000, 63}, {0, 1000, 0},
                          {-5, 1000, 0},   {7, 0, 0},        {INT_MAX, 1, 63}};
    for (const Case& k : cases) {
        th::ReserveSession t{CreateHpMpContainer, nullptr};
        th::Reserves r;
        r.current[0] = r.current[1] = k.current;
        r.total[0] = r.total[1] = k.total;
        t.GiveContainer(kCell, r);
        ASSERT_TRUE(t.container->SetContainer(kCell, true));
        EXPECT_EQ(t.Draw(0), 0);
        EXPECT_EQ(t.Draw(1), 0);
        ASSERT_EQ(t.renderer.clips.size(), 2u);
        const auto& hp = t.renderer.clips[0];
        const auto& mp = t.renderer.clips[1];
        // The lower edge stays at 370 and the bar drains from the top: height 31 starts at 339,
        // height 63 at 307.
        EXPECT_EQ(std::vector<int>({hp.x, hp.y, hp.w, hp.h}), std::vector<int>({200, 370 - k.height, 64, k.height}));
        EXPECT_EQ(std::vector<int>({mp.x, mp.y, mp.w, mp.h}), std::vector<int>({147, 370 - k.height, 64, k.height}));
        // Each clip has to be ended again, or it would go on cutting whatever is drawn next.
        EXPECT_EQ(t.renderer.clipsEnded, 2);
        th::Image* hpImage = th::Images().Find("res/uires/hpmpcontainer/HpBk.gsa");
        th::Image* mpImage = th::Images().Find("res/uires/hpmpcontainer/MpBk.gsa");
        // The image is drawn whole and in the same place whatever the reserve; only the clip
        // decides how much is seen.
        ASSERT_EQ(hpImage->draws.size(), 1u);
        EXPECT_EQ(std::make_pair(hpImage->draws[0].x, hpImage->draws[0].y), std::make_pair(200, 300));
        ASSERT_EQ(mpImage->draws.size(), 1u);
        EXPECT_EQ(std::make_pair(mpImage->draws[0].x, mpImage->draws[0].y), std::make_pair(147, 300));
    }
}

TEST_F(HpMpContainer, PanelDrawsNothingWithoutAContainerOrImages)
{
    EXPECT_EQ(s.Draw(0), 0);
    EXPECT_TRUE(s.renderer.clips.empty());
    th::ReserveSession t{nullptr, nullptr};
    // Set while the session has no module yet, so that the image is already missing when the
    // interface loads. One missing image keeps back the other bar and the animations too.
    th::Images().shapes["res/uires/hpmpcontainer/MpBk.gsa"].missing = true;
    t.container = t.host.Create(&CreateHpMpContainer, "HpMpContainer", 17);
    t.host.LoadUi();
    t.GiveContainer(kCell);
    ASSERT_TRUE(t.container->SetContainer(kCell, false));
    t.Draw(0);
    t.Draw(3);
    EXPECT_TRUE(t.renderer.clips.empty());
    EXPECT_TRUE(t.effects.drawn.empty());
    // Coordinates at the edge of int stay there.
    th::ReserveSession u{CreateHpMpContainer, nullptr};
    u.GiveContainer(kCell);
    ASSERT_TRUE(u.container->SetContainer(kCell, false));
    // The offset added to the cell's position must stop at the limit, since signed overflow is
    // undefined.
    u.Draw(3, INT_MAX, INT_MAX, INT_MAX);
    u.Draw(1, INT_MIN, INT_MIN);
    ASSERT_EQ(u.effects.drawn.size(), 1u);
    EXPECT_EQ(u.effects.drawn[0].x, INT_MAX);
    EXPECT_EQ(u.renderer.clips[0].x, INT_MIN);
}

// Rows 0 to 4 are answered on both controls; -1 and 5 lie just outside and are refused.
TEST_F(HpMpContainer, CellQueriesOnTheSlotAndThePanel)
{
    for (int control : {109, 1810}) {
        for (int row = -1; row <= 5; ++row) {
            int answer = -1;
            const auto bytes = s.Query(control, row, &answer);
            if (row >= 0 && row < 5) {
                EXPECT_EQ(answer, 1);
                EXPECT_EQ(bytes[0], 0);
                EXPECT_EQ(bytes[1], 1);
                EXPECT_EQ(bytes[2], 0);
                EXPECT_EQ(bytes[4], 0);
            } else {
                EXPECT_EQ(answer, 0);
                // The 0xAA still standing there shows that a refused query leaves the record
                // untouched.
                EXPECT_EQ(bytes[1], 0xAA);
            }
        }
    }
}

TEST_F(HpMpContainer, TooltipBytes)
{
    int answer = 0;
    // Without a container the tooltip is still answered, with a general hint instead of amounts.
    const std::string empty = s.Tooltip(0, &answer);
    EXPECT_EQ(answer, 1);
    // Written as byte escapes, so the comparison does not depend on the encoding of the source.
    EXPECT_EQ(empty, "/F01/T01/C01\xCC\xEC\xCF\xC9\xD0\xF8\xC3\xFC/C00/F00/T00\n\n"
                     "\xD7\xB0\xB1\xB8\xD0\xF8\xC3\xFC\xD6\xE9\xBA\xF3\xBF\xC9\xD2\xD4\xD7\xD4\xB6\xAF\xCE\xAA\xBD\xC7"
                     "\xC9\xAB\xBA\xCD\xB3\xE8\xCE\xEF\xB2\xB9\xB3\xE4\xC9\xFA\xC3\xFC\xD6\xB5\xBA\xCD\xB7\xA8\xC1\xA6"
                     "\xD6\xB5");
    th::Reserves r;
    // The first line then reads 500 of the default total 1000, the second the default 1000 of
    // 2000.
    r.current[0] = 500;
    r.total[1] = 2000;
    th::ItemView* bag = Equip(r);
    // The literals are split before the digits on purpose: a hex escape takes in all hex digits
    // after it, so "\xBA" directly followed by 500 would be read as one escape.
    EXPECT_EQ(s.Tooltip(4), "\xC9\xFA\xC3\xFC\xB4\xA2\xC1\xBF\xA3\xBA" "500/1000\n"
                            "\xB7\xA8\xC1\xA6\xB4\xA2\xC1\xBF\xA3\xBA" "1000/2000\n"
                            "      \xB5\xE3\xBB\xF7\xB4\xF2\xBF\xAA\xC3\xE6\xB0\xE5");
    EXPECT_EQ(s.Tooltip(5, &answer), "");
    EXPECT_EQ(answer, 0);
    // The amounts come from the bag item's record, so without it there is nothing to show even
    // though a container is equipped.
    bag->hasData = false;
    EXPECT_EQ(s.Tooltip(0, &answer), "");
    EXPECT_EQ(answer, 0);
}

// ---- the scripts' function ----

TEST_F(HpMpContainer, LuaTableHoldsTheFourteenValuesInOrder)
{
    EXPECT_EQ(s.Lua(), 0); // no container
    th::Reserves r;
    // All twelve values differ, so two swapped fields cannot go unnoticed. Each block lacks 900
    // points, which gives the gold price of 1 in the expected list.
    for (int b = 0; b < 4; ++b)
        r.current[b] = 100 + b, r.total[b] = 1000 + b, r.largest[b] = static_cast<uint16_t>(50 + b);
    Equip(r);
    ASSERT_EQ(s.Lua(), 1);
    EXPECT_EQ(s.luaHelper.calls,
              std::vector<std::string>({"nActHpTotal=1000", "nActHpCur=100", "nActHpRecov=50", "nActMpTotal=1001",
                                        "nActMpCur=101", "nActMpRecov=51", "nPetHpTotal=1002", "nPetHpCur=102",
                                        "nPetHpRecov=52", "nPetMpTotal=1003", "nPetMpCur=103", "nPetMpRecov=53",
                                        "nGlodNeed=1", "nAutoRecover=0"}));
    // The table itself is read as well, from the top of the stack, so the test does not rest on
    // the helper's record alone.
    lua_State* L = host.ui.L;
    lua_getfield(L, -1, "nPetMpRecov");
    EXPECT_EQ(lua_tointeger(L, -1), 53);
}

// The switch asked by the scripts goes to the server; the state follows only its message 15.
TEST_F(HpMpContainer, LuaSwitchAsksTheServer)
{
    Equip();
    // With one argument the function asks for the switch and returns nothing; without arguments it
    // returns the table, which is how AutoOn reads the state.
    EXPECT_EQ(s.Lua({1}), 0);
    EXPECT_EQ(host.packets.switches, (std::vector<std::pair<int, int>>{{1, 6}}));
    EXPECT_FALSE(AutoOn());
    s.Lua({0}); // already off
    EXPECT_EQ(host.packets.switches.size(), 1u);
    // Only the server's message really turns the switch on, so the request to turn it off below is
    // no longer redundant.
    SwitchOn();
    s.Lua({0});
    EXPECT_EQ(host.packets.switches.back(), std::make_pair(0, 1));
    // A call with two arguments sends nothing, so the count stays at the two requests made before.
    s.Lua({1, 2});
    EXPECT_EQ(host.packets.switches.size(), 2u);
}

} // namespace
