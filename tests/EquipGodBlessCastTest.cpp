// The god-bless cast dialog as a player and the server meet it: open the service, drag an equipment in,
// choose the talisman, press cast, answer as the server, let the host draw the cell, accept the roll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CastMergeHost.h"

namespace {

namespace N = th::names::EquipGodBlessCast;
using Strings = std::vector<std::string>;

// Both ids get the same display name in SetUp, so no dialog text tells bound from unbound; tests
// that care look at which bag cell is sent.
constexpr int kBoundTalisman197 = 20497011;
constexpr int kUnboundTalisman197 = 20497010;

// A cast reply's roll with one attribute.
std::vector<uint8_t> Roll(int count, int8_t id, int8_t type, uint16_t value)
{
    // The layout is a count, then four bytes per attribute: id, type and the value with its low
    // byte first. Roll(1, 9, 2, 80) gives 1, 9, 2, 80, 0 and four zero bytes for the unused second
    // attribute.
    return {static_cast<uint8_t>(count), static_cast<uint8_t>(id), static_cast<uint8_t>(type),
            static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8), 0, 0, 0, 0};
}

// Each session is a client with one cast module (one per library); tables of cases make a session per case.
class Cast : public ::testing::Test {
protected:
    // The reference below binds to a member of this session, so the session must stay declared
    // first: members are initialised in declaration order.
    th::CastSession s{CreateEquipGodBlessCast, gw::SetTickSource};
    th::Host& host = s.host;
    // Position in the host's script events from which NewEvents reads. Reading moves it forward,
    // so two calls in a row never return the same event, and a call whose result is dropped just
    // skips what has happened so far. effectMark does the same for the effect calls.
    size_t mark = 0;
    size_t effectMark = 0;

    void SetUp() override
    {
        host.items.attrNames[3] = "攻击";
        host.items.attrNames[9] = "暴击";
        host.items.itemNames[kBoundTalisman197] = "天赐铸造符";
        host.items.itemNames[kUnboundTalisman197] = "天赐铸造符";
        host.items.itemNames[20301011] = "神铸符";
        host.items.itemNames[20301010] = "神铸符";
        host.items.itemNames[20304011] = "圣铸符";
        host.items.itemNames[20304010] = "圣铸符";
        // Each pair is an attribute id and its base. The text shows 60% to 160% of the base with
        // fractions cut off: base 7 gives 4.2 and 11.2, printed as 4-11, and base 100 gives
        // 60-160.
        s.AddRangeRow(301, {{3, 7}, {9, 100}});
        s.AddRangeRow(302, {{9, 50}});
        // Opening records no script event, so in a test that leaves mark at 0 the first NewEvents
        // starts with the events of placing.
        s.Open();
    }
    // A bound equipment of kind 197 with range keys 301, 302 in bag cell 4, with one attack attribute.
    th::ItemView* GiveCastable(int cell = 4, bool bound = true)
    {
        th::CastEquipment e;
        e.rangeKeys[0] = 301, e.rangeKeys[1] = 302;
        e.bound = bound;
        e.count = 3;
        // Id 3, type 1, value 12. Type 2 is what prints a percent sign; types 0 and 1 print the
        // plain number.
        e.attrs = {{3, 1, 12}};
        return s.GiveEquipment(cell, e);
    }
    // Placed, with a bound talisman in cell 10 and enough money.
    void ReadyToCast()
    {
        GiveCastable();
        s.GiveTalisman(10, kBoundTalisman197, 197, true);
        host.items.money = 1000;
        // A failed ASSERT leaves this helper but not the test that called it, so the test body
        // would still run on after it.
        ASSERT_EQ(s.Place(4), 1);
        // The copy exists only once Place has succeeded, so this has to follow it; back() is the
        // copy just made.
        s.MadeViews(0).back()->properties[gw::ItemProperty::Count] = 3; // the count the host shows on the copy
        // Skips the events of placing, so that tests compare just what the cast and its replies
        // cause.
        mark = host.ui.scriptEvents.size();
    }
    Strings NewEvents() { return s.EventsSince(mark); }
    Strings NewEffectCalls() { return s.effects.Since(effectMark); }
};

// The backslash and n are two literal characters for the script, not a line break. The name is
// padded to a fixed column, and the value to four characters plus a separating space.
const char kAttackLine[] = "/C05攻击        ＋12   (4-11)\\n";

// ---- what the host sees ----

TEST_F(Cast, LoadRegistersTheCellCallbacksThenTheLuaFunctions)
{
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Kind 15 is registered twice, for the dialog's own cell 1652 and for container 1, the bag.
    // That matches the dialog reacting to Use on both. The order of the pairs is checked too.
    const std::vector<std::pair<int, int>> expected = {{31, 1652}, {17, 1652}, {10, 1652}, {15, 1652}, {15, 1}};
    EXPECT_EQ(callbacks, expected);
    EXPECT_EQ(host.ui.LuaNames(9), (Strings{"lua_EquipGodBlessCast_OpenUI", "lua_EquipGodBlessCast_CloseUI"}));
    EXPECT_TRUE(host.logger.lines.empty());
}

TEST_F(Cast, TheServiceOpensTheDialogScriptAndTheLuaFunctionsSetTheFlag)
{
    EXPECT_EQ(s.OpenService(90), 0);
    EXPECT_EQ(s.OpenService(121), 0);
    // Two service calls leave one event, so just one of the two services opens the dialog script.
    // Both calls return 0, so the return value does not tell them apart.
    EXPECT_EQ(s.Events(477), Strings{"1"});
    EXPECT_EQ(s.cast->IsOpen(), 1);
    s.Close();
    EXPECT_EQ(s.cast->IsOpen(), 0);
}

// ---- placing ----

TEST_F(Cast, PlacingABoundEquipmentShowsItsAttributesAndTheBoundTalisman)
{
    GiveCastable();
    EXPECT_EQ(s.Place(4), 1);
    // Event 480 carries the current attributes and a colour, 481 the roll's text, 482 is 1 while
    // no roll is shown and 2 once one is, 483 is the talisman line, and 479 is 1 for a filled cell
    // and 0 for a cleared one.
    EXPECT_EQ(NewEvents(), (Strings{std::string("480:'") + kAttackLine + "', '/C011000'", "481:''", "482:1",
                                    "483:'优先使用材料：天赐铸造符×1'", "479:1"}));
    // A bound equipment needs no question: the bound-first choice is taken at once, with the same
    // line that answer 1 gives for an unbound one.
    EXPECT_TRUE(host.info.choiceBoxes.empty());
    ASSERT_EQ(s.MadeViews(0).size(), 1u);
    // The copy remembers where the original lies, here container 1, cell 4. The same two numbers
    // appear in the cast and accept requests.
    auto* link = static_cast<th::ItemLink*>(DisplayLink(s.MadeViews(0)[0]));
    EXPECT_EQ(std::make_pair(link->sourceContainer, link->sourcePos), std::make_pair(1, 4));
}

TEST_F(Cast, AnUnboundEquipmentAsksWhichTalismansToUse)
{
    GiveCastable(4, false);
    s.Place(4);
    ASSERT_EQ(host.info.choiceBoxes.size(), 1u);
    const auto& box = host.info.choiceBoxes[0];
    EXPECT_EQ(box.text, "\\n\\n使用已绑定的天赐铸造符进行天赐铸造，铸造后的装备将变成绑定。");
    EXPECT_EQ(box.option1, "优先使用/C20已绑定/C00的天赐铸造符");
    EXPECT_EQ(box.option2, "使用/C20未绑定/C00的天赐铸造符");
    EXPECT_EQ(box.boxId, -2);
    // The talisman line is held back until the box is answered, although the equipment already
    // counts as placed and 479 has been sent.
    EXPECT_TRUE(s.Events(483).empty());
    EXPECT_EQ(s.Events(479), Strings{"1"});
}

TEST_F(Cast, ADragOntoAnyIndexOfTheDialogPlacesIntoTheCell)
{
    GiveCastable();
    // The second argument is the index dropped on. Index 7 still fills the single cell that
    // DrawCell draws.
    EXPECT_EQ(s.Place(4, 7), 1);
    EXPECT_EQ(s.MadeViews(0).size(), 1u);
    EXPECT_EQ(s.DrawCell(), 1);
}

TEST_F(Cast, RightClickingInTheBagPlaces)
{
    GiveCastable();
    EXPECT_EQ(s.Use(1, 4), 1);
    EXPECT_EQ(s.DrawCell(), 1);
}

struct Refusal {
    const char* what;
    th::CastEquipment equipment;
    int message; // 0: accepted
};

TEST_F(Cast, PlacingRefusesWhatCannotBeCast)
{
    th::CastEquipment notEquipment;
    notEquipment.kind = gw::ItemKind::Ordinary;
    th::CastEquipment refused;
    refused.refused = true;
    th::CastEquipment kindZero;
    kindZero.castKind = 0;
    th::CastEquipment noTemplate;
    noTemplate.withTemplate = false;
    // The accepted case comes last, so every refusal is tried while the cell is still empty.
    const Refusal cases[] = {
        {"not an equipment", notEquipment, 54136},
        {"the item may not be used", refused, 20158},
        {"cast kind 0", kindZero, 55104},
        {"no template: accepted", noTemplate, 0},
    };
    int cell = 0;
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up over the session, so they are cleared for each case; copies pile up as
        // well and are compared with the count taken before placing.
        host.remind.messages.clear();
        const size_t copies = s.MadeViews(0).size();
        s.GiveEquipment(cell, c.equipment);
        EXPECT_EQ(s.Place(cell), 1); // answered whatever the check said
        if (c.message) {
            EXPECT_EQ(s.Messages(), std::vector<int>{c.message});
            EXPECT_EQ(s.MadeViews(0).size(), copies);
        } else {
            EXPECT_TRUE(s.Messages().empty());
            EXPECT_EQ(s.MadeViews(0).size(), copies + 1);
        }
        ++cell;
    }
}

TEST_F(Cast, NothingIsPlacedWhileTheDialogIsClosed)
{
    GiveCastable();
    s.Close();
    // A closed dialog returns 0, unlike a refused item in an open one, which returns 1 together
    // with a message.
    EXPECT_EQ(s.Place(4), 0);
    EXPECT_EQ(s.Use(1, 4), 0);
    EXPECT_TRUE(s.MadeViews(0).empty());
}

TEST_F(Cast, ClearingTheCellEmptiesTheTexts)
{
    ReadyToCast();
    // Dragging the equipment out returns 1, while the right click further down returns 0. Both
    // clear the cell with the same three events in the same order, and 481 and 482 are not sent.
    EXPECT_EQ(s.Moved(1652, 0, 1, 20), 1);
    EXPECT_EQ(NewEvents(), (Strings{"479:0", "483:''", "480:'', ''"}));
    EXPECT_EQ(s.MadeViews(0)[0]->released, 1);
    EXPECT_EQ(s.DrawCell(), 0);

    s.Place(4);
    // Placing again has sent its own events, so the mark is moved past them before the right click
    // is checked.
    mark = host.ui.scriptEvents.size();
    EXPECT_EQ(s.Use(1652, 0), 0);
    EXPECT_EQ(NewEvents(), (Strings{"479:0", "483:''", "480:'', ''"}));
}

// ---- the talisman choice ----

struct LineCase {
    int castKind;
    int answer; // 1 first option, 0 second, -1 cancelled
    const char* line;
    const char* colour;
};

TEST_F(Cast, TheTalismanLineFollowsTheKindAndTheChoice)
{
    // Kinds 197, 246 and 283 each have their own talisman. Kind 150 has none, so even answer 1
    // gives the line for nothing chosen, the same as a cancelled box. The colour follows the kind,
    // not the answer.
    const LineCase cases[] = {
        {197, 1, "优先使用材料：天赐铸造符×1", "/C011000"},
        {197, 0, "当前使用材料：天赐铸造符×1", "/C011000"},
        {246, 1, "优先使用材料：神铸符×1", "/C012000"},
        {283, 0, "当前使用材料：圣铸符×1", "/C012000"},
        {197, -1, "当前使用材料：未选择铸造材料", "/C011000"},
        {150, 1, "当前使用材料：未选择铸造材料", "/C011000"},
    };
    int cell = 0;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        th::CastEquipment e;
        e.castKind = c.castKind;
        e.bound = false;
        s.GiveEquipment(cell, e);
        // Each equipment goes over the one before without clearing the cell, and as each is
        // unbound the question is asked anew, so no answer carries over from the previous case.
        s.Place(cell++);
        EXPECT_EQ(s.Events(480).back(), std::string("'', '") + c.colour + "'");
        mark = host.ui.scriptEvents.size();
        EXPECT_EQ(c.answer < 0 ? s.Cancel(-2) : s.Select(-2, c.answer), 1);
        EXPECT_EQ(NewEvents(), Strings{std::string("483:'") + c.line + "'"});
    }
}

TEST_F(Cast, OnlyBoxMinusTwoIsAnswered)
{
    // Answers to any other box id return 0 and record nothing, so boxes belonging to other dialogs
    // are left alone.
    EXPECT_EQ(s.Confirm(-1, 1), 0);
    EXPECT_EQ(s.Select(9, 1), 0);
    EXPECT_EQ(s.Cancel(-1), 0);
    EXPECT_TRUE(s.Accepted().empty());
    EXPECT_EQ(s.Confirm(-2, 0), 1);
    EXPECT_EQ(s.Accepted(), std::vector<int>{1});
}

// ---- cast ----

TEST_F(Cast, CastingSendsTheTalismanAndTheEquipment)
{
    ReadyToCast();
    EXPECT_EQ(s.Press(66300), 1);
    // The request is always 138 bytes, and comparing the whole vector proves that everything
    // behind the head stays zero.
    std::vector<uint8_t> expected(138, 0);
    // Byte 0 is the operation, 15 for a cast. Bytes 1 to 4 describe the talisman, with its bag
    // cell 10 in byte 3, and bytes 5 to 8 the equipment, with its bag cell 4 in byte 7.
    const uint8_t head[] = {15, 1, 0xFF, 10, 3, 1, 0xFF, 4, 3};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(s.LastRequestBytes(), expected);
    EXPECT_EQ(s.LastService(), 90);
    EXPECT_TRUE(s.Messages().empty());
}

TEST_F(Cast, CastingBeforeChoosingAsksAgainAndSendsNothing)
{
    GiveCastable(4, false);
    s.GiveTalisman(10, kBoundTalisman197, 197, true);
    host.items.money = 5000;
    s.Place(4);
    EXPECT_EQ(s.Press(66300), 1);
    // One box comes from placing and one from pressing cast. Talisman and money are both there, so
    // the missing choice is the sole reason nothing is sent.
    EXPECT_EQ(host.info.choiceBoxes.size(), 2u);
    EXPECT_EQ(host.RequestCount(), 0);
}

struct Talisman {
    int cell;
    bool bound;
    int useCode = 197;
    int kind = gw::ItemKind::Ordinary;
};
struct SearchCase {
    const char* what;
    int choice; // answer to box -2: 1 bound first, 0 unbound only
    std::vector<Talisman> bag;
    int sentCell; // -1: message 20176
};

TEST(CastCases, TheTalismanSearchTakesBoundFirstOnlyWhenPreferred)
{
    // The search goes by cell number, not by the order in which items were given: 25 is given
    // before 22, yet 22 is sent. Answer 1 falls back to an unbound talisman, but answer 0 never
    // falls back to a bound one. The use code must equal the equipment's cast kind, and an
    // equipment with that code does not count.
    const SearchCase cases[] = {
        {"bound preferred, both kinds", 1, {{20, false}, {30, true}}, 30},
        {"bound preferred, only unbound", 1, {{20, false}}, 20},
        {"unbound only, both kinds", 0, {{20, true}, {30, false}}, 30},
        {"unbound only, only bound", 0, {{20, true}}, -1},
        {"two of one binding: the first cell", 1, {{25, true}, {22, true}}, 22},
        {"another kind's talisman", 1, {{20, true, 246}}, -1},
        {"an equipment with the use code", 1, {{20, true, 197, gw::ItemKind::Equipment}}, -1},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        th::CastSession t{CreateEquipGodBlessCast, gw::SetTickSource};
        t.Open();
        th::CastEquipment e;
        // An unbound equipment leaves the choice to the answer given below; a bound one would
        // choose bound first by itself.
        e.bound = false;
        t.GiveEquipment(4, e);
        for (const Talisman& tal : c.bag)
            t.GiveTalisman(tal.cell, tal.bound ? kBoundTalisman197 : kUnboundTalisman197, tal.useCode, tal.bound,
                           tal.kind);
        t.host.items.money = 1000;
        t.Place(4);
        t.Select(-2, c.choice);
        EXPECT_EQ(t.Press(66300), 1);
        if (c.sentCell < 0) {
            EXPECT_EQ(t.Messages(), std::vector<int>{20176});
            EXPECT_EQ(t.host.RequestCount(), 0);
        } else {
            ASSERT_EQ(t.host.RequestCount(), 1);
            // Byte 3 of the request is the talisman's bag cell.
            EXPECT_EQ(t.LastRequestBytes()[3], c.sentCell);
        }
    }
}

struct MoneyCase {
    int money, extra;
    bool talisman;
    int message; // 0: sent
};

TEST(CastCases, MoneyIsCheckedAfterTheTalisman)
{
    // The price is 1000, paid from both kinds of money together: 999 is refused and 600 + 400
    // passes. With 500 and no talisman the message is 20176, which shows the talisman is checked
    // first. The last case adds up to 4294967294, which a signed 32-bit sum could not hold.
    const MoneyCase cases[] = {
        {1000, 0, true, 0}, {999, 0, true, 20175}, {600, 400, true, 0}, {500, 0, false, 20176},
        {2147483647, 2147483647, true, 0},
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.money);
        th::CastSession t{CreateEquipGodBlessCast, gw::SetTickSource};
        t.Open();
        // The default equipment is bound and of kind 197, so no box has to be answered before
        // pressing.
        t.GiveEquipment(4, {});
        if (c.talisman)
            t.GiveTalisman(10, kBoundTalisman197, 197, true);
        t.host.items.money = c.money;
        t.host.items.extraMoney = c.extra;
        t.Place(4);
        t.Press(66300);
        EXPECT_EQ(t.Messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(t.host.RequestCount(), c.message ? 0 : 1);
    }
}

TEST_F(Cast, AcceptSendsTheEquipmentKey)
{
    EXPECT_EQ(s.Press(66302), 1); // no cell: nothing
    EXPECT_EQ(host.RequestCount(), 0);
    ReadyToCast();
    EXPECT_EQ(s.Press(66302), 1);
    std::vector<uint8_t> expected(138, 0);
    // Operation 27, then the same four bytes that describe the equipment in a cast request, then
    // 2.
    const uint8_t head[] = {27, 1, 0xFF, 4, 3, 2};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(s.LastRequestBytes(), expected);
    EXPECT_EQ(s.LastService(), 90);
    // A button the dialog does not handle returns 0, whereas the accept button returned 1 even
    // with an empty cell.
    EXPECT_EQ(s.Press(66299), 0);
}

// ---- the result and the roll ----

TEST_F(Cast, TheRollAppearsAtTheFirstDrawAfterMoreThanASecond)
{
    ReadyToCast();
    s.Press(66300);
    // The test clock stands still until SetNow moves it, so this is also the moment at which the
    // reply arrives.
    const uint32_t start = th::Now();
    EXPECT_EQ(s.CastReply(0, Roll(1, 9, 2, 80)), 1);
    EXPECT_EQ(NewEffectCalls(), (Strings{"create #1 GZ60_31103.eff 0 -1 0 0 80", "prepare #1", "play #1 = 11"}));
    EXPECT_TRUE(NewEvents().empty());

    // Exactly 1000 ms is not enough. The effect is already drawn at this point, but the roll's
    // text waits for 1001.
    th::SetNow(start + 1000);
    EXPECT_EQ(s.DrawCell(), 1);
    EXPECT_EQ(NewEffectCalls(), Strings{"draw 11 at 30,35"});
    EXPECT_TRUE(NewEvents().empty());

    th::SetNow(start + 1001);
    EXPECT_EQ(s.DrawCell(), 1);
    // The roll is of type 2, hence the percent sign, and its range comes from base 100 in row 301.
    // The current attributes are sent again along with it.
    EXPECT_EQ(NewEvents(), (Strings{"479:1", "481:'/C05暴击        ＋80%  (60-160)\\n'", "482:2",
                                    std::string("480:'") + kAttackLine + "', '/C011000'"}));
    NewEffectCalls();
    th::SetNow(start + 5000);
    s.DrawCell();
    // The roll is sent once; later draws repeat the effect alone.
    EXPECT_TRUE(NewEvents().empty());
    EXPECT_EQ(NewEffectCalls(), Strings{"draw 11 at 30,35"}); // the effect stays until the next result
}

TEST_F(Cast, TheDelayIsMeasuredOnTheWrappingTickCounter)
{
    ReadyToCast();
    s.Press(66300);
    // 0x100 = 256 ms remain before the counter wraps, and 0x2E8 = 744 ms follow, which makes 1000.
    // An unsigned difference gives that; comparing the two tick values directly would not.
    th::SetNow(0xFFFFFF00u);
    s.CastReply(0, Roll(1, 9, 2, 80));
    th::SetNow(0x000002E8u); // 1000 ms later
    s.DrawCell();
    // The single 482 event is the 1 sent by placing, so the roll has not been shown yet.
    EXPECT_TRUE(s.Events(482).size() == 1);
    th::SetNow(0x000002E9u);
    s.DrawCell();
    EXPECT_EQ(s.Events(482).back(), "2");
}

TEST_F(Cast, AnAcceptedRollShowsTheCurrentAttributesAgain)
{
    ReadyToCast();
    EXPECT_EQ(host.Reply(0, 27), 1);
    // Event 482 goes back to 1 and the roll's text is emptied. The talisman line and the cell flag
    // are not sent again, as neither has changed.
    EXPECT_EQ(NewEvents(), (Strings{std::string("480:'") + kAttackLine + "', '/C011000'", "481:''", "482:1"}));
}

TEST_F(Cast, AFailedResultIsShownAndChangesNothing)
{
    ReadyToCast();
    EXPECT_EQ(s.CastReply(-7, Roll(1, 9, 2, 80)), 1);
    EXPECT_EQ(host.Reply(20170, 27), 1);
    // The result code itself is the message number, for the cast and for the accept alike.
    EXPECT_EQ(s.Messages(), (std::vector<int>{-7, 20170}));
    EXPECT_TRUE(NewEffectCalls().empty());
    // Well past the delay, so an empty event list proves that the failed reply left no roll
    // waiting.
    th::SetNow(th::Now() + 2000);
    s.DrawCell();
    EXPECT_TRUE(NewEvents().empty());
    EXPECT_EQ(host.Reply(0, 16), 0); // another module's operation
}

// ---- the attribute text ----

struct TextCase {
    const char* what;
    std::vector<gw::CastAttr> attrs;
    int keys[2];
    const char* text;
};

TEST_F(Cast, TheAttributeLinesByteForByte)
{
    host.items.attrNames[4] = "防御力";
    // The name is looked up by the signed id -56 but the range by the byte 200 (256 - 56), which
    // is why row 403 is written with 200.
    host.items.attrNames[-56] = "命中";
    s.AddRangeRow(401, {{4, 0}, {9, 0}});
    s.AddRangeRow(402, {{4, 30}, {9, 0}});
    s.AddRangeRow(403, {{200, 10}});
    // For each attribute the rows of both keys are searched in turn. Every row that has the
    // attribute adds a line, and a base other than 0 ends the search. With keys 401 and 402,
    // attribute 4 prints 0-0 and then 18-48 from base 30; with 301 and 302, attribute 9 stops at
    // base 100 and never reaches 50.
    const TextCase cases[] = {
        {"base 7 prints 4-11", {{3, 1, 12}}, {301, 302}, "/C05攻击        ＋12   (4-11)\\n"},
        {"a percentage", {{9, 2, 5}}, {301, 302}, "/C05暴击        ＋5%   (60-160)\\n"},
        {"two attributes in order", {{9, 2, 5}, {3, 0, 1}}, {301, 302},
         "/C05暴击        ＋5%   (60-160)\\n/C05攻击        ＋1    (4-11)\\n"},
        {"base 0 goes on to the second key", {{4, 0, 20}}, {401, 402},
         "/C05防御力      ＋20   (0-0)\\n/C05防御力      ＋20   (18-48)\\n"},
        {"base 0 in both rows", {{9, 0, 3}}, {401, 402}, "/C05暴击        ＋3    (0-0)\\n/C05暴击        ＋3    (0-0)\\n"},
        {"a base ends the search", {{9, 0, 3}}, {301, 302}, "/C05暴击        ＋3    (60-160)\\n"},
        {"only the second key's row", {{9, 0, 3}}, {999, 302}, "/C05暴击        ＋3    (30-80)\\n"},
        {"an id above 127 is compared as a byte", {{-56, 0, 65535}}, {403, 0}, "/C05命中        ＋65535 (6-16)\\n"},
        {"no range anywhere", {{77, 0, 3}}, {301, 302}, ""},
        {"no attributes", {}, {301, 302}, ""},
    };
    int cell = 0;
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        th::CastEquipment e;
        e.attrs = c.attrs;
        e.rangeKeys[0] = c.keys[0], e.rangeKeys[1] = c.keys[1];
        s.GiveEquipment(cell, e);
        s.Place(cell++);
        // The event is sent even when the text is empty, so the dialog loses the lines of the
        // equipment shown before.
        EXPECT_EQ(s.Events(480).back(), std::string("'") + c.text + "', '/C011000'");
    }
}

TEST_F(Cast, WithoutTheRangeTableTheTextIsEmpty)
{
    // Table 77 holds the range rows. Without it no attribute has a range, and an attribute without
    // a range adds no line.
    host.resources.tables.erase(77);
    GiveCastable();
    s.Place(4);
    EXPECT_EQ(s.Events(480).back(), "'', '/C011000'");
}

// A record or a reply may claim more attributes than the two it holds.
TEST_F(Cast, AtMostTwoAttributesAreRead)
{
    th::CastEquipment e;
    e.rangeKeys[0] = 301;
    e.attrs = {{3, 0, 1}, {9, 0, 2}};
    // The record claims 100 attributes but holds two entries of four bytes each, so a third would
    // start at offset 8.
    e.claimedCount = 100;
    th::ItemView* view = s.GiveEquipment(4, e);
    // What lies behind the two entries is another field of the record; it must not be read as an attribute.
    view->data[gw::kEquipDataOffset + gw::Equip::CastAttrs + 8] = 3;
    // Read as a third entry, these bytes would print attribute 3 with the value 99.
    view->data[gw::kEquipDataOffset + gw::Equip::CastAttrs + 10] = 99;
    s.Place(4);
    EXPECT_EQ(s.Events(480).back(), "'/C05攻击        ＋1    (4-11)\\n/C05暴击        ＋2    (60-160)\\n', '/C011000'");

    s.GiveTalisman(10, kBoundTalisman197, 197, true);
    host.items.money = 1000;
    s.Press(66300);
    const uint32_t start = th::Now();
    // Three entries with the values 5, 6 and 7 follow the count, which is the largest a signed
    // byte can hold. A 7 in the text would mean the reply was read too far.
    std::vector<uint8_t> roll = {127, 3, 0, 5, 0, 3, 0, 6, 0, 3, 0, 7, 0};
    s.CastReply(0, roll);
    th::SetNow(start + 1001);
    s.DrawCell();
    EXPECT_EQ(s.Events(481).back(), "'/C05攻击        ＋5    (4-11)\\n/C05攻击        ＋6    (4-11)\\n'");

    // A count below zero is no attribute at all.
    s.Press(66300);
    // As a signed byte 0xFF is -1. The roll still counts as shown, with 482 at 2, but its text is
    // empty.
    roll[0] = 0xFF;
    s.CastReply(0, roll);
    th::SetNow(th::Now() + 1001);
    s.DrawCell();
    EXPECT_EQ(s.Events(481).back(), "''");
    EXPECT_EQ(s.Events(482).back(), "2");
}

// Long attribute names fill the 1280-byte text: lines are added after the text held and cut at its end.
TEST_F(Cast, LinesStayWithinTheTextBuffer)
{
    const std::string longName(500, 'A');
    host.items.attrNames[4] = longName;
    host.items.attrNames[9] = std::string(500, 'B');
    // Base 0 in both rows makes each attribute print twice, so four lines of more than 500
    // characters compete for the buffer.
    s.AddRangeRow(401, {{4, 0}, {9, 0}});
    s.AddRangeRow(402, {{4, 0}, {9, 0}});
    th::CastEquipment e;
    e.rangeKeys[0] = 401, e.rangeKeys[1] = 402;
    e.attrs = {{4, 0, 1}, {9, 0, 2}};
    s.GiveEquipment(4, e);
    s.Place(4);
    const std::string shown = s.Events(480).back();
    // A name longer than its column is not cut or padded, so the plus sign follows it directly.
    const std::string line1 = "/C05" + longName + "＋1    (0-0)\\n";
    // Takes off the opening quote and the closing quote with the colour argument, leaving just the
    // text.
    const std::string text = shown.substr(1, shown.size() - std::string("', '/C011000'").size() - 1);
    // One less than the buffer's 1280 bytes, which leaves room for the terminating zero. Two whole
    // lines fit and the third, the first one with B, is cut.
    EXPECT_EQ(text.size(), 1279u);
    EXPECT_EQ(text.substr(0, line1.size()), line1);
    EXPECT_EQ(text.substr(line1.size(), line1.size()), line1);
    EXPECT_EQ(text.substr(2 * line1.size(), 5), "/C05B");
}

// ---- faults mended ----

// A result whose effect could not be made (or lacks its function part) still shows its roll.
TEST(CastCases, TheRollIsShownWhenNoEffectCouldBeMade)
{
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "no effect" : "no effect function");
        th::CastSession t{CreateEquipGodBlessCast, gw::SetTickSource};
        t.Open();
        t.AddRangeRow(301, {{9, 100}});
        t.host.items.attrNames[9] = "暴击";
        th::CastEquipment e;
        e.rangeKeys[0] = 301;
        t.GiveEquipment(4, e);
        t.GiveTalisman(10, kBoundTalisman197, 197, true);
        t.host.items.money = 1000;
        t.Place(4);
        t.Press(66300);
        // Set before the reply, because the effect is made when the reply arrives and not when
        // cast is pressed.
        t.effects.failCreate = fail;
        t.effects.withoutFunc = !fail;
        const uint32_t start = th::Now();
        t.CastReply(0, Roll(1, 9, 2, 80));
        th::SetNow(start + 1001);
        EXPECT_EQ(t.DrawCell(), 1);
        EXPECT_EQ(t.Events(482).back(), "2");
        EXPECT_EQ(t.Events(481).back(), "'/C05暴击        ＋80%  (60-160)\\n'");
        // The roll's delay runs without an effect, and with no handle to draw nothing is passed to
        // the effect system.
        EXPECT_TRUE(t.effects.drawnHandles.empty());
    }
}

// A roll is never shown for, or offered to accept on, another equipment than the one it was cast for.
TEST_F(Cast, ARollBelongsToTheEquipmentItWasCastFor)
{
    ReadyToCast();
    GiveCastable(6);
    s.Press(66300);
    const uint32_t start = th::Now();
    s.CastReply(0, Roll(1, 9, 2, 80));
    // The other equipment is placed while the roll is still waiting, so the draw after the delay
    // must leave 481 and 482 as this placing set them.
    s.Place(6);
    th::SetNow(start + 1001);
    s.DrawCell();
    EXPECT_EQ(s.Events(481).back(), "''");
    EXPECT_EQ(s.Events(482).back(), "1");

    // The reply arrives after another equipment was placed: it is not shown either.
    s.Place(4);
    s.Press(66300);
    // Here the switch comes before the reply, so the roll has to be tied to the equipment that was
    // in the cell when cast was pressed.
    s.Place(6);
    s.CastReply(0, Roll(1, 9, 2, 80));
    th::SetNow(th::Now() + 1001);
    s.DrawCell();
    EXPECT_EQ(s.Events(482).back(), "1");

    // Taking the equipment out and putting it back keeps its roll.
    s.Place(4);
    s.Press(66300);
    s.CastReply(0, Roll(1, 9, 2, 80));
    // Empties the cell while the roll is waiting. The roll survives that and is shown once the
    // same equipment is back.
    s.Use(1652, 0);
    s.Place(4);
    th::SetNow(th::Now() + 1001);
    s.DrawCell();
    EXPECT_EQ(s.Events(482).back(), "2");
}

TEST_F(Cast, ANewResultStopsTheOldHandleBeforeReleasingItsEffect)
{
    ReadyToCast();
    s.Press(66300);
    s.CastReply(0, Roll(1, 9, 2, 80));
    NewEffectCalls();
    s.CastReply(0, Roll(1, 9, 2, 81));
    // The handle is stopped while its effect still exists; only then is the effect released and
    // the next one made. The handles returned by play are 11 and then 12.
    EXPECT_EQ(NewEffectCalls(), (Strings{"stop 11", "release #1", "create #2 GZ60_31103.eff 0 -1 0 0 80", "prepare #2",
                                         "play #2 = 12"}));
    s.DrawCell();
    EXPECT_EQ(NewEffectCalls(), Strings{"draw 12 at 30,35"});

    // A result whose effect cannot be made leaves no handle behind to draw.
    s.effects.failCreate = true;
    s.CastReply(0, Roll(1, 9, 2, 82));
    // The old effect is stopped and released before the new one is tried, so a failure leaves
    // nothing from the earlier result on screen.
    EXPECT_EQ(NewEffectCalls(), (Strings{"stop 12", "release #2", "create #0 GZ60_31103.eff 0 -1 0 0 80"}));
    s.DrawCell();
    EXPECT_TRUE(NewEffectCalls().empty());
}

TEST_F(Cast, UnloadingStopsTheEffect)
{
    host.UnloadUi();
    // -1 is the handle's value while nothing is playing; unloading passes it on without checking.
    EXPECT_EQ(NewEffectCalls(), Strings{"stop -1"});
    host.LoadUi();
    s.Open();
    ReadyToCast();
    s.CastReply(0, Roll(1, 9, 2, 80));
    NewEffectCalls();
    host.UnloadUi();
    EXPECT_EQ(NewEffectCalls(), Strings{"stop 11"});
    // One entry for each of the two unloads. 9 is the same owner number under which the Lua
    // functions were registered.
    EXPECT_EQ(host.ui.unregistered, (std::vector<int>{9, 9}));
}

// The cell's display copies are released once each: on refilling, on closing, and never again after.
TEST_F(Cast, EachDisplayCopyIsReleasedOnce)
{
    GiveCastable(4);
    GiveCastable(6);
    s.Place(4);
    // Filling the cell again releases the first copy, Close the second, and DeleteSelf the third.
    s.Place(6);
    s.Close();
    s.Open();
    s.Place(4);
    // The manager's entry is removed first so that no pointer to the deleted module stays behind.
    // After DeleteSelf the session's cast must not be used again.
    host.manager.modules.erase("EquipGodBlessCast");
    s.cast->DeleteSelf();
    for (th::ItemView* copy : s.MadeViews(0))
        EXPECT_EQ(copy->released, 1);
    // Makes sure the loop above really looked at three copies and did not pass on an empty list.
    EXPECT_EQ(s.MadeViews(0).size(), 3u);
}

// ---- the cell's other callbacks ----

TEST_F(Cast, TheCellAnswersQueriesTooltipsAndDraws)
{
    std::vector<unsigned char> answered;
    EXPECT_EQ(s.Query(1652, 0, &answered), 1);
    EXPECT_EQ(answered, (std::vector<unsigned char>{1, 1, 1}));
    // A query or a draw without data is still answered with 1.
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellQuery, 1652, nullptr), 1);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellDraw, 1652, nullptr), 1);
    EXPECT_EQ(s.DrawCell(), 0);

    ReadyToCast();
    // The text is set on the copy's own link, so getting it back shows that the tooltip comes from
    // the item in the cell.
    static_cast<th::ItemLink*>(DisplayLink(s.MadeViews(0)[0]))->tooltip = "铸造装备";
    int answer = 0;
    EXPECT_EQ(s.Tooltip(1652, 0, &answer), "铸造装备");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(s.DrawCell(), 1);
    EXPECT_EQ(static_cast<th::ItemLink*>(DisplayLink(s.MadeViews(0)[0]))->draws, 1);
    s.Close();
    EXPECT_EQ(s.Tooltip(1652, 0, &answer), "");
    // Closing drops the copy and its link, so the tooltip is empty and the answer goes back to 0.
    EXPECT_EQ(answer, 0);
}

TEST_F(Cast, ClosingForgetsTheChoiceAndTheCellButNotThePendingRoll)
{
    ReadyToCast();
    s.Press(66300);
    const uint32_t start = th::Now();
    s.CastReply(0, Roll(1, 9, 2, 80));
    s.Close();
    EXPECT_EQ(s.MadeViews(0)[0]->released, 1);
    s.Open();
    // The same equipment from the same bag cell, so the roll that was waiting when the dialog
    // closed still belongs to it.
    s.Place(4);
    th::SetNow(start + 1001);
    s.DrawCell();
    EXPECT_EQ(s.Events(482).back(), "2");
    s.Close();
    s.Open();
    host.info.choiceBoxes.clear();
    // The cell is empty here, yet the box appears: the choice is checked before the equipment.
    s.Press(66300);
    EXPECT_EQ(host.info.choiceBoxes.size(), 1u); // the choice is forgotten
}

// ---- missing host objects ----

TEST(CastWithoutHostObjects, EveryStepSkipsWhatIsMissing)
{
    const char* const missing[] = {"GameUI", "RemindSystem", "ItemLogic", "ItemSystem", "ResourceMgr",
                                   "EffectMgr", "InfoSystem", "ActorSystem.ActorMgr"};
    // There are no expectations in this loop; a case passes if the whole sequence runs through
    // without a crash while one object is missing.
    for (const char* name : missing) {
        SCOPED_TRACE(name);
        th::CastSession t{CreateEquipGodBlessCast, gw::SetTickSource};
        t.host.Remove(name);
        // Unloading and loading again takes the module through its start with the object already
        // gone, and not just through the later steps.
        t.host.UnloadUi();
        t.host.LoadUi();
        t.host.ui.CallLua("lua_EquipGodBlessCast_OpenUI");
        t.cast->IsOpen();
        th::CastEquipment bound;
        t.GiveEquipment(4, bound);
        th::CastEquipment unbound;
        // The unbound equipment leads through the choice box and its answers, the bound one goes
        // straight to the cast.
        unbound.bound = false;
        t.GiveEquipment(5, unbound);
        t.GiveTalisman(10, kBoundTalisman197, 197, true);
        t.host.items.money = 5000;
        t.OpenService(90);
        t.Place(5);
        t.Select(-2, 1);
        t.Cancel(-2);
        t.Place(4);
        t.Use(1, 4);
        t.Press(66300);
        // One attribute in five bytes, shorter than the nine that Roll builds.
        t.CastReply(0, {1, 3, 0, 5, 0});
        // Past the one-second delay, so the draw also goes through showing the roll.
        th::SetNow(th::Now() + 2000);
        t.DrawCell();
        t.Tooltip(1652, 0);
        t.Press(66302);
        t.host.Reply(0, 27);
        t.Use(1652, 0);
        t.Moved(1652, 0, 1, 3);
        t.host.UnloadUi();
    }
}

} // namespace
