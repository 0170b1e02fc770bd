// The embroidery dialog as a player and the server meet it: a non-player character opens a page, the player
// puts a fashion item in, the script asks for holes, rolls and materials, a material used from the bag opens
// the clearing, cutting and rubbing pages, the host draws the two material cells, the server answers.
#include <gtest/gtest.h>

#include <climits>

#include "EmbroiderHost.h"
#include "EquipEmbroider.h"
#include "Platform.h"

namespace {

namespace N = th::names::EquipEmbroider;
using th::FashionSetup;
using th::kClearing;
using th::kCutting;
using th::kEmbroidering;
using th::kRubbing;
using Bytes = std::vector<uint8_t>;

// The bag cell of the fashion item, which is why the byte after 0xFF in the item's request key is
// 4. The dialog's own cell 4 is something else: there the embroidering material is shown.
constexpr int kEquipCell = 4;
// A session given these hooks starts without the draw state that the library remembers. One test
// leaves them out on purpose to see that state carry over from an earlier session.
const th::EmbroiderLibraryHooks kHooks{&gw::SetTickSource, &EmbroideryForgetLibraryDrawState};

// Makes an item with limited time. Zero or less counts as expired, so Timed(0) and Timed(-5) are
// refused where expiry matters.
FashionSetup Timed(int32_t seconds)
{
    FashionSetup f;
    f.timed = true;
    f.seconds = seconds;
    return f;
}

// INT_MIN works as the marker because tests pass real counts such as 100 and -3, and it could not
// be stored in the signed count byte anyway.
constexpr int kCountOfHoles = INT_MIN; // the count byte says as many as were given

// Each entry is hole index, state, attribute and value, so {2, 2, 21, 300} is hole 2, embroidered,
// with attribute 21 and value 300. Entries are stored in the order given, not by their index,
// which lets a test put hole 2 before hole 0. The separate count lets the count byte disagree with
// the entries.
FashionSetup WithHoles(std::initializer_list<th::FashionHole> holes, int count = kCountOfHoles)
{
    FashionSetup f;
    int k = 0;
    for (const th::FashionHole& h : holes)
        f.holes[k++] = h;
    f.holeCount = static_cast<int8_t>(count == kCountOfHoles ? static_cast<int>(holes.size()) : count);
    return f;
}

class Embroider : public ::testing::Test {
protected:
    th::EmbroiderSession s{CreateEquipEmbroider, kHooks};
    th::Host& host = s.host;

    // Opens the page of a service and puts a fashion item from bag cell 4 in.
    th::ItemView* Place(int service, const FashionSetup& setup = {})
    {
        // The item goes into the bag before the page opens and is then used from there. An answer
        // of 1 only says the use was handled; refused items get it too on pages 0 to 2, so a test
        // that cares has to look at cell 0.
        th::ItemView* item = s.GiveFashion(kEquipCell, setup);
        s.Service(service);
        EXPECT_EQ(s.Use(kEquipCell), 1);
        return item;
    }
    // Page 2 with three embroidering stacks and one clearing stack.
    void EmbroiderPage(const FashionSetup& setup = {})
    {
        // Two embroidering stacks, 3 unbound and 2 bound, make the 5 shown over cell 4; the 4
        // clearing ones are shown over cell 5. They are given before Place because the previews
        // are counted when the item is put in.
        s.GiveMaterial(20, kEmbroidering, 3);
        s.GiveMaterial(21, kEmbroidering, 2, true);
        s.GiveMaterial(30, kClearing, 4);
        Place(107, setup);
    }
    // A material armed and applied to the fashion item in cell 4; answers ItemUsedOnItem's answer.
    int ApplyArmed(th::ItemView* material, int useCode, th::ItemView* target)
    {
        EXPECT_EQ(s.Arm(material, useCode), 1);
        return s.Apply(material, target);
    }
    std::vector<int> Messages() const { return host.remind.messages; }
    Bytes Request(int* service = nullptr) const { return s.LastRequestBytes(service); }
    // The length is capped at the request's size, so a short or empty request fails the comparison
    // instead of being read past its end.
    static Bytes Head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + std::min(n, bytes.size())); }
};

// ---- loading ----

TEST_F(Embroider, LoadFindsNineObjectsRegistersCallbacksThenLuaFunctionsAndMakesTheFrameImage)
{
    namespace H = th::names::Host;
    const std::vector<std::string> lookups = {H::kGameUi,   H::kPacketSender, H::kItemLogic, H::kRemind,  H::kClock,
                                              H::kActorMgr, H::kInfo,         H::kSafeLock,  H::kRenderer};
    EXPECT_EQ(host.hub.lookups, lookups);

    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    const std::vector<std::pair<int, int>> expectedRows = {{2, 1},     {2, 4},     {3100, 9},  {2700, 22},
                                                           {3300, 12}, {3300, 17}, {3300, 18}, {3300, 19}};
    EXPECT_EQ(rows, expectedRows);

    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    const std::vector<std::pair<int, int>> expectedCallbacks = {{16, 0}, {15, 0}, {13, 0}, {10, 7},
                                                                {17, 7}, {1, 0},  {33, 0}};
    EXPECT_EQ(callbacks, expectedCallbacks);
    EXPECT_EQ(host.ui.callbacks[2].callback, &gw::IgnoreUiEvent);

    // The order of registration is part of the comparison, so a new script function has to be
    // added at its place in this list too.
    const std::vector<std::string> lua = {
        N::kLuaSetPlayerState, N::kLuaClearCell,   N::kLuaReleaseEquip,     N::kLuaGetHoleInfo, N::kLuaSetMode,
        N::kLuaSplit,          N::kLuaGetOpenCost, N::kLuaOpenHole,         N::kLuaEmbroider,   N::kLuaReleaseMaterial,
        N::kLuaClear,          N::kLuaCut,         N::kLuaRubbing,          N::kLuaHasEquip,    N::kLuaRoll,
        N::kLuaForgetRoll,     N::kLuaGetRoll,     N::kLuaKeepRoll,         N::kLuaSetFrames,   N::kLuaIsMaterialBound,
        N::kLuaIsEquipBound};
    EXPECT_EQ(host.ui.LuaNames(11), lua);
    ASSERT_NE(s.image, nullptr);
    EXPECT_TRUE(host.logger.lines.empty());
    EXPECT_EQ(s.module->IsOpen(), 0);

    host.UnloadUi();
    EXPECT_EQ(s.image->released, 1);
    EXPECT_TRUE(host.ui.LuaNames(11).empty());
}

TEST_F(Embroider, EachMissingObjectButTheSafeLockIsLoggedOnce)
{
    namespace H = th::names::Host;
    const std::string line = "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipEmbroider Line:128";
    // registers says whether script functions and callbacks appear, image whether the frame image
    // is made. The two are independent: without the user interface the image is still made,
    // without the renderer the registrations still happen.
    struct Case {
        const char* removed;
        bool logged;
        bool registers;
        bool image;
    };
    const Case cases[] = {
        {H::kGameUi, true, false, true},      {H::kPacketSender, true, true, true}, {H::kItemLogic, true, true, true},
        {H::kRemind, true, true, true},       {H::kClock, true, true, true},        {H::kActorMgr, true, true, true},
        {H::kInfo, true, true, true},         {H::kSafeLock, false, true, true},    {H::kRenderer, true, true, false},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        // The session has loaded once with everything present. It is unloaded, the log and the
        // image list are emptied and the object is removed, so that what is checked comes from the
        // second load only.
        session.host.UnloadUi();
        session.host.logger.lines.clear();
        th::Images().made.clear();
        session.host.Remove(c.removed);
        session.host.LoadUi();
        EXPECT_EQ(session.host.logger.lines, c.logged ? std::vector<std::string>{line} : std::vector<std::string>{})
            << c.removed;
        EXPECT_EQ(session.host.ui.HasLua(N::kLuaSplit), c.registers) << c.removed;
        EXPECT_EQ(session.host.ui.HasCallback(gw::UiKind::CellDraw), c.registers) << c.removed;
        EXPECT_EQ(th::Images().Find(th::EmbroiderSession::FrameImagePath()) != nullptr, c.image) << c.removed;
    }
}

TEST_F(Embroider, AMissingFrameImageIsLoggedAndOnlyStopsTheCellAnimation)
{
    th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
    session.host.UnloadUi();
    session.host.logger.lines.clear();
    th::Images().shapes[th::EmbroiderSession::FrameImagePath()].missing = true;
    session.host.LoadUi();
    EXPECT_EQ(session.host.logger.lines,
              std::vector<std::string>{"VesperinLog|Assert File:GameLogic\\Gearwright\\EquipEmbroider Line:302"});
    session.GiveMaterial(20, kEmbroidering, 3);
    session.GiveFashion(kEquipCell);
    session.Service(107);
    EXPECT_EQ(session.Use(kEquipCell), 1);
    EXPECT_EQ(session.CellType(4), 20720010);
    EXPECT_EQ(session.Draw(4), 0);
}

// ---- pages 0 to 2 ----

TEST_F(Embroider, ServicesOpenTheirPagesAtAnyTime)
{
    // Each service opens the page numbered service - 105: 107 gives page 2 and the event text 2,1.
    // No page has to be closed in between.
    const std::pair<int, const char*> cases[] = {{105, "0,1"}, {106, "1,1"}, {107, "2,1"}};
    for (const auto& [service, args] : cases) {
        EXPECT_EQ(s.Service(service), 1);
        EXPECT_EQ(s.NewEvents(), std::vector<std::string>{"534(" + std::string(args) + ")"});
        EXPECT_EQ(s.module->IsOpen(), 1);
    }
    EXPECT_EQ(s.Service(108), 0);
    EXPECT_TRUE(s.NewEvents().empty());
    // Still page 2: a non-fashion item gets page 2's refusal.
    s.GiveMaterial(9, kEmbroidering, 1);
    EXPECT_EQ(s.Use(9), 1);
    EXPECT_EQ(Messages(), std::vector<int>{55180});
}

TEST_F(Embroider, PlacingAnswersOneOnPagesZeroToTwoWhateverTheChecksDecide)
{
    s.GiveMaterial(9, kEmbroidering, 1);
    EXPECT_EQ(s.Use(9), 0); // closed
    s.Service(105);
    EXPECT_EQ(s.Use(9), 1);
    EXPECT_EQ(s.Drop(9), 1);
    EXPECT_EQ(Messages(), (std::vector<int>{55175, 55175}));
    EXPECT_EQ(s.CellType(0), 0);
    EXPECT_EQ(s.Drop(9, 1, 7, 1), 0);  // not cell 0
    EXPECT_EQ(s.Drop(9, 3, 7, 0), 0);  // not from the bag
    EXPECT_EQ(s.Use(9, 3), 0);         // not the bag
    EXPECT_EQ(s.Use(50), 1);           // an empty bag cell: nothing happens, still handled
    EXPECT_EQ(Messages().size(), 2u);
    s.Lua(N::kLuaSetMode, {3});
    EXPECT_EQ(s.Use(9), 0);
}

TEST_F(Embroider, SplitPageRefusesInOrderThenPlacesTheItemAndItsPreview)
{
    // checkAnswer is what the host's item check returns for the item; 2 is refused with 55186. Two
    // rows combine an answer of 1 with an earlier reason for refusal and must give the earlier
    // message, which fixes the order: fashion, then expiry, then the item check.
    struct Case {
        const char* what;
        FashionSetup setup;
        int checkAnswer;
        std::vector<int> messages;
    };
    FashionSetup notFashion;
    notFashion.fashion = false;
    FashionSetup expiredNotFashion = Timed(0);
    expiredNotFashion.fashion = false;
    const Case cases[] = {
        {"not fashion", notFashion, 0, {55175}},
        {"not fashion comes first", expiredNotFashion, 1, {55175}},
        {"expired", Timed(0), 0, {55176}},
        {"expired comes before the item check", Timed(-5), 1, {55176}},
        {"refused by the item check", FashionSetup{}, 2, {55186}},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        th::ItemView* item = session.GiveFashion(kEquipCell, c.setup);
        session.host.items.checkAnswers[item] = c.checkAnswer;
        session.Service(105);
        EXPECT_EQ(session.Use(kEquipCell), 1) << c.what;
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(session.CellType(0), 0) << c.what;
        EXPECT_TRUE(session.Bag().marks.empty()) << c.what;
        EXPECT_TRUE(session.Events(536).empty()) << c.what;
    }

    struct Placed {
        FashionSetup setup;
        int preview;
        std::string event;
    };
    FashionSetup bound;
    bound.bound = true;
    // The preview's type ends in 0 for an unbound and in 1 for a bound item. An item without a
    // time limit gives 7,3 and no text; 90000 seconds is a little over one day, is rounded up and
    // gives 7,2 with two days.
    const Placed placed[] = {
        {FashionSetup{}, 20719010, "7,3,''"},
        {bound, 20719011, "7,3,''"},
        {Timed(90000), 20719010, "7,2,'2天'"},
    };
    for (const Placed& p : placed) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        session.GiveFashion(kEquipCell, p.setup);
        session.Service(105);
        EXPECT_EQ(session.Use(kEquipCell), 1);
        EXPECT_EQ(session.CellSource(0), kEquipCell);
        EXPECT_EQ(session.CellType(6), p.preview);
        EXPECT_EQ(session.CellCount(6), 1);
        EXPECT_EQ(session.Bag().marks, (std::map<int, int>{{kEquipCell, 1}}));
        EXPECT_EQ(session.Events(536), std::vector<std::string>{p.event});
    }
}

TEST_F(Embroider, TimeTextBounds)
{
    // The time is rounded up in its unit: 86401 seconds are 2 days, 3601 are 2 hours, 61 are 2
    // minutes. 60 stays in seconds, and 86399 gives 24 hours since days begin at 86400. INT32_MAX
    // is about 24855.1 days, so 24856; adding 86399 in 32 bits to round it up would overflow.
    const std::pair<int32_t, const char*> cases[] = {
        {86400, "1天"},  {86401, "2天"},  {3600, "1小时"}, {3601, "2小时"},      {61, "2分钟"},
        {60, "60秒"},    {1, "1秒"},      {86399, "24小时"}, {INT32_MAX, "24856天"},
    };
    for (const auto& [seconds, text] : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        session.GiveFashion(kEquipCell, Timed(seconds));
        session.Service(105);
        session.Use(kEquipCell);
        EXPECT_EQ(session.Events(536), std::vector<std::string>{"7,2,'" + std::string(text) + "'"}) << seconds;
    }
}

TEST_F(Embroider, HolePagesRefuseThenPlaceWithPatternsAndMaterialCounts)
{
    struct Case {
        int service;
        FashionSetup setup;
        std::vector<int> messages;
    };
    FashionSetup notFashion;
    notFashion.fashion = false;
    FashionSetup wrongKind;
    wrongKind.kind = gw::ItemKind::Ordinary;
    const Case cases[] = {
        {106, notFashion, {55177}}, {106, wrongKind, {55177}}, {106, Timed(0), {55178}},
        {107, notFashion, {55180}}, {107, Timed(-1), {55181}},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        session.GiveFashion(kEquipCell, c.setup);
        session.Service(c.service);
        EXPECT_EQ(session.Use(kEquipCell), 1);
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.service;
        EXPECT_EQ(session.CellType(0), 0);
    }

    // Hole 0 embroidered with 21, hole 1 open, hole 2 embroidered with an attribute without a pattern.
    th::EmbroiderSession page1(CreateEquipEmbroider, kHooks);
    page1.GiveFashion(kEquipCell, WithHoles({{0, 2, 21, 300}, {1, 1, 0, 0}, {2, 2, 99, 5}}));
    page1.Service(106);
    EXPECT_EQ(page1.Use(kEquipCell), 1);
    EXPECT_EQ(page1.CellSource(0), kEquipCell);
    // Hole n is shown in cell n + 1. Only an embroidered hole whose attribute has a pattern gets a
    // view: attribute 21 gives one in cell 1, while the open hole 1 and attribute 99 in hole 2
    // leave cells 2 and 3 empty.
    EXPECT_EQ(page1.CellType(1), 20721010);
    EXPECT_EQ(page1.CellType(2), 0);
    EXPECT_EQ(page1.CellType(3), 0);
    EXPECT_EQ(page1.Events(537), std::vector<std::string>{"1"});
    EXPECT_EQ(page1.CellType(4), 0); // page 1 shows no materials

    th::EmbroiderSession page2(CreateEquipEmbroider, kHooks);
    // Counted are 3 + 2 + 5 = 10: an unbound stack, a bound one and an ordinary item with the same
    // use code. A count of -4 adds nothing rather than lowering the sum to 6, and the equipment
    // item is skipped for its kind.
    page2.GiveMaterial(20, kEmbroidering, 3);
    page2.GiveMaterial(21, kEmbroidering, 2, true);
    page2.GiveMaterial(22, kEmbroidering, 5, false, gw::ItemKind::Ordinary);
    page2.GiveMaterial(23, kEmbroidering, -4); // a count below zero adds nothing
    page2.GiveMaterial(24, kEmbroidering, 5, false, gw::ItemKind::Equipment); // not a material kind
    page2.GiveFashion(kEquipCell, WithHoles({{1, 2, 63, 7}}));
    page2.Service(107);
    page2.Use(kEquipCell);
    EXPECT_EQ(page2.CellType(2), 20721018);
    EXPECT_EQ(page2.CellType(4), 20720010);
    EXPECT_EQ(page2.CellCount(4), 10);
    EXPECT_EQ(page2.CellType(5), 20722010);
    EXPECT_EQ(page2.CellCount(5), 1); // none in the bag: the preview still shows one
    EXPECT_EQ(page2.Events(538), std::vector<std::string>{"1"});
    EXPECT_TRUE(page2.Events(537).empty());
}

TEST_F(Embroider, PlacingAnotherItemReleasesTheFirst)
{
    Place(106);
    s.GiveFashion(5);
    s.Use(5);
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{5, 1}}));
    EXPECT_EQ(s.CellSource(0), 5);
    EXPECT_EQ(s.Lua(N::kLuaReleaseEquip), 0);
    EXPECT_TRUE(s.Bag().marks.empty());
    EXPECT_EQ(s.Lua(N::kLuaHasEquip), 1);
    EXPECT_EQ(s.Result(), "0");
}

TEST_F(Embroider, HoleArraysAreReadByTheirOwnIndexAndNeverPastThreeSlots)
{
    const std::vector<std::string> keys = {N::kKeyHoleStat, N::kKeyAttr, N::kKeyValue};
    struct Case {
        const char* what;
        FashionSetup setup;
        std::vector<std::string> slots;
    };
    // Entries are placed by their own index: the one for hole 2 stands first and still ends up in
    // slot 2. An index outside 0 to 2 ends the reading, so the entry after it, though valid, is
    // not reached and its slot stays at zeros. The count is limited to three, and a negative count
    // reads nothing. The value 65535 shows that values are read without a sign.
    const Case cases[] = {
        {"out of order", WithHoles({{2, 2, 21, 300}, {0, 1, 0, 0}}),
         {"{nHoleStat=1,nAttr=0,nValue=0}", "{nHoleStat=0,nAttr=0,nValue=0}", "{nHoleStat=2,nAttr=21,nValue=300}"}},
        {"index 3 ends the scan", WithHoles({{0, 2, 5, 1}, {3, 2, 6, 2}, {1, 2, 6, 3}}),
         {"{nHoleStat=2,nAttr=5,nValue=1}", "{nHoleStat=0,nAttr=0,nValue=0}", "{nHoleStat=0,nAttr=0,nValue=0}"}},
        {"a negative index ends the scan", WithHoles({{0, 2, 5, 1}, {-1, 2, 6, 2}, {1, 2, 6, 3}}),
         {"{nHoleStat=2,nAttr=5,nValue=1}", "{nHoleStat=0,nAttr=0,nValue=0}", "{nHoleStat=0,nAttr=0,nValue=0}"}},
        {"a count above three reads three", WithHoles({{0, 2, 5, 1}, {1, 2, 6, 2}, {2, 2, 14, 65535}}, 100),
         {"{nHoleStat=2,nAttr=5,nValue=1}", "{nHoleStat=2,nAttr=6,nValue=2}", "{nHoleStat=2,nAttr=14,nValue=65535}"}},
        {"a negative count reads none", WithHoles({{0, 2, 5, 1}}, -3),
         {"{nHoleStat=0,nAttr=0,nValue=0}", "{nHoleStat=0,nAttr=0,nValue=0}", "{nHoleStat=0,nAttr=0,nValue=0}"}},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        session.GiveFashion(kEquipCell, c.setup);
        session.Service(106);
        session.Use(kEquipCell);
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(session.Lua(N::kLuaGetHoleInfo, {double(n)}), 1);
            EXPECT_EQ(session.Result(keys), c.slots[n]) << c.what << " slot " << n;
        }
    }
}

TEST_F(Embroider, HoleInfoPushesNilForEveryMissingPiece)
{
    EXPECT_EQ(s.Lua(N::kLuaGetHoleInfo, {0}), 1);
    EXPECT_EQ(s.Result(), "nil"); // nothing placed
    Place(106, WithHoles({{0, 2, 21, 300}}));
    const std::vector<std::vector<double>> bad = {{3}, {-1}, {}, {0, 1}};
    for (const auto& args : bad) {
        EXPECT_EQ(s.Lua(N::kLuaGetHoleInfo, args), 1);
        EXPECT_EQ(s.Result(), "nil") << args.size();
    }
    EXPECT_EQ(s.Lua(N::kLuaGetHoleInfo, {0.9}), 1);
    EXPECT_EQ(s.Result({N::kKeyAttr}), "{nAttr=21}");
    // The bag item turned into another kind: no hole array.
    static_cast<th::ItemView*>(s.Bag().views[kEquipCell])->kind = gw::ItemKind::Ordinary;
    // The hole data is looked up in the bag item at the time of the call, not in what was read
    // when it was placed, so a changed kind shows at once.
    EXPECT_EQ(s.Lua(N::kLuaGetHoleInfo, {0}), 1);
    EXPECT_EQ(s.Result(), "nil");
}

// ---- Lua functions ----

TEST_F(Embroider, LuaFunctionsWithAWrongArgumentCountDoNothingAndThoseWithAResultPushNil)
{
    struct Case {
        std::string name;
        std::vector<double> args;
        std::string result; // "" for no result
    };
    // The costs are 1, 2 and 6 for holes 0 to 2, and GetOpenCost wants exactly one argument.
    // HasEquip and the two bound queries push 0 with nothing placed, and HasEquip does not mind
    // the extra argument.
    const Case cases[] = {
        {N::kLuaGetOpenCost, {0}, "1"},   {N::kLuaGetOpenCost, {1}, "2"},    {N::kLuaGetOpenCost, {2}, "6"},
        {N::kLuaGetOpenCost, {3}, "nil"}, {N::kLuaGetOpenCost, {}, "nil"},   {N::kLuaGetOpenCost, {1, 2}, "nil"},
        {N::kLuaHasEquip, {5}, "0"},      {N::kLuaIsEquipBound, {}, "0"},    {N::kLuaIsMaterialBound, {}, "0"},
        {N::kLuaGetRoll, {}, "nil"},      {N::kLuaGetHoleInfo, {}, "nil"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Lua(c.name, c.args), c.result.empty() ? 0 : 1) << c.name;
        if (!c.result.empty()) {
            EXPECT_EQ(s.Result(), c.result) << c.name << " " << c.args.size();
        }
    }

    s.Service(107);
    // None of these four calls may change the page: no argument, two arguments, and 6 and -2,
    // which are not accepted as pages. Only -1 alone closes the dialog.
    s.Lua(N::kLuaSetMode, {});
    s.Lua(N::kLuaSetMode, {-1, 0});
    s.Lua(N::kLuaSetMode, {6});
    s.Lua(N::kLuaSetMode, {-2});
    EXPECT_EQ(s.module->IsOpen(), 1);
    s.Lua(N::kLuaSetMode, {-1});
    EXPECT_EQ(s.module->IsOpen(), 0);

    th::ActorStates& states = host.actors.player.states;
    s.Lua(N::kLuaSetPlayerState, {});
    s.Lua(N::kLuaSetPlayerState, {1, 1});
    EXPECT_TRUE(states.entered.empty() && states.left.empty());
    // 1 enters state 49. 0 and 7 both leave it, so leaving is not tied to the value 0. With the
    // state blocked, the last call enters nothing and the list keeps its single 49.
    s.Lua(N::kLuaSetPlayerState, {1});
    s.Lua(N::kLuaSetPlayerState, {0});
    s.Lua(N::kLuaSetPlayerState, {7});
    states.blocked[49] = true;
    s.Lua(N::kLuaSetPlayerState, {1});
    EXPECT_EQ(states.entered, std::vector<int>{49});
    EXPECT_EQ(states.left, (std::vector<int>{49, 49}));
}

TEST_F(Embroider, ClearingACellTouchesOnlyTheDialogsSevenCells)
{
    Place(106, WithHoles({{0, 2, 21, 300}}));
    th::ItemView* outsider = static_cast<th::ItemView*>(host.items.CreateTemplateView(99));
    // The outsider is put on both sides of the dialog's cells 0 to 6. The number 1e10 does not fit
    // an int, so it has to be refused before it can turn into a cell index.
    s.Grid().PutItem(7, outsider, 1);
    s.Grid().PutItem(-1, outsider, 1);
    for (double n : {7.0, -1.0, 1e10})
        s.Lua(N::kLuaClearCell, {n});
    EXPECT_EQ(s.Grid().GetView(7), outsider);
    EXPECT_EQ(outsider->released, 0);
    IItemView* pattern = s.Grid().GetView(1);
    s.Lua(N::kLuaClearCell, {1, 2}); // two arguments: nothing
    EXPECT_EQ(s.Grid().GetView(1), pattern);
    s.Lua(N::kLuaClearCell, {1});
    EXPECT_EQ(s.Grid().GetView(1), nullptr);
    EXPECT_EQ(static_cast<th::ItemView*>(pattern)->released, 1);
}

// ---- materials from the bag ----

TEST_F(Embroider, ArmingTakesTheMaterialsCursorWhateverThePage)
{
    th::ItemView* clearing = s.GiveMaterial(30, kClearing, 1);
    struct Case {
        int useCode, container, useClass, answer;
        const char* cursor;
    };
    // Arming needs container 1, class 58 and the clearing, cutting or rubbing code; each refused
    // row spoils one of these. The same item is passed in all rows, so the cursor follows the use
    // code and not the item.
    const Case cases[] = {
        {kClearing, 1, 58, 1, N::kCursorClear}, {kCutting, 1, 58, 1, N::kCursorCut},
        {kRubbing, 1, 58, 1, N::kCursorRubbing}, {kEmbroidering, 1, 58, 0, nullptr},
        {kClearing, 2, 58, 0, nullptr},          {kClearing, 1, 57, 0, nullptr},
    };
    for (const Case& c : cases) {
        host.ui.cursors.clear();
        s.CancelUse();
        EXPECT_EQ(s.Arm(clearing, c.useCode, c.container, c.useClass), c.answer) << c.useCode;
        auto record = th::CallbackRecord({});
        if (c.cursor) {
            EXPECT_EQ(host.ui.cursors, std::vector<std::string>{c.cursor});
            EXPECT_EQ(s.CursorQuery(record), 1);
            EXPECT_EQ(record[0], 1);
            EXPECT_EQ(host.ui.cursorAnswers.back(), c.cursor);
        } else {
            EXPECT_TRUE(host.ui.cursors.empty());
            EXPECT_EQ(s.CursorQuery(record), 0);
            EXPECT_EQ(record[0], 0);
        }
    }
    EXPECT_EQ(s.Arm(nullptr, kClearing), 0);
    s.Service(107);
    EXPECT_EQ(s.Arm(clearing, kCutting), 1);
    EXPECT_EQ(s.CancelUse(), 0);
    auto record = th::CallbackRecord({});
    EXPECT_EQ(s.CursorQuery(record), 0);
}

TEST_F(Embroider, EachMaterialAgainstTheTargetsKindExpiryAndAnOpenPage)
{
    struct Case {
        const char* what;
        int useCode;
        FashionSetup target;
        bool pageOpen;
        int answer;
        std::vector<int> messages;
        std::vector<std::string> events;
    };
    FashionSetup notFashion;
    notFashion.fashion = false;
    // Clearing and rubbing refuse an expired item, cutting accepts it. An open page makes clearing
    // fail without a message. Rubbing is refused with 55174 when its attribute, 21 here, is in an
    // embroidered hole, state 2; the same attribute in a hole of state 1 does not count. Event 541
    // carries the material's attribute and value.
    const Case cases[] = {
        {"clearing", kClearing, FashionSetup{}, false, 1, {}, {"534(3,1)", "539()"}},
        {"clearing, not fashion", kClearing, notFashion, false, 0, {55170}, {}},
        {"clearing, expired", kClearing, Timed(0), false, 0, {55169}, {}},
        {"clearing, a page open", kClearing, FashionSetup{}, true, 0, {}, {}},
        {"cutting", kCutting, Timed(50), false, 1, {}, {"534(4,1)", "540()"}},
        {"cutting, expired", kCutting, Timed(0), false, 1, {}, {"534(4,1)", "540()"}},
        {"cutting, not fashion", kCutting, notFashion, false, 0, {55171}, {}},
        {"rubbing", kRubbing, FashionSetup{}, false, 1, {}, {"534(5,1)", "541(21,300)"}},
        {"rubbing, not fashion", kRubbing, notFashion, false, 0, {55172}, {}},
        {"rubbing, expired", kRubbing, Timed(-9), false, 0, {55173}, {}},
        {"rubbing, attribute embroidered", kRubbing, WithHoles({{0, 1, 21, 0}, {1, 2, 21, 9}}), false, 0, {55174}, {}},
        {"rubbing, attribute in an open hole only", kRubbing, WithHoles({{0, 1, 21, 0}}), false, 1, {},
         {"534(5,1)", "541(21,300)"}},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        th::ItemView* target = session.GiveFashion(kEquipCell, c.target);
        th::ItemView* material = c.useCode == kRubbing ? session.GiveRubbing(30, 21, 300) : session.GiveMaterial(30, c.useCode, 1);
        if (c.pageOpen)
            session.Service(106);
        session.NewEvents();
        ASSERT_EQ(session.Arm(material, c.useCode), 1);
        EXPECT_EQ(session.Apply(material, target), c.answer) << c.what;
        EXPECT_EQ(session.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(session.NewEvents(), c.events) << c.what;
        auto record = th::CallbackRecord({});
        // A refusal keeps the material armed; an opened page ends the item use.
        EXPECT_EQ(session.CursorQuery(record), c.answer == 1 ? 0 : 1) << c.what;
        EXPECT_EQ(session.host.items.itemUsesEnded, c.answer == 1 ? 1 : 0) << c.what;
        if (c.answer == 1) {
            EXPECT_EQ(session.CellSource(0), kEquipCell);
            // Both the item and the material are marked in the bag once the page has opened. Only
            // rubbing shows its material in cell 4, hence -1 for the others.
            EXPECT_EQ(session.Bag().marks, (std::map<int, int>{{kEquipCell, 1}, {30, 1}})) << c.what;
            EXPECT_EQ(session.CellSource(4), c.useCode == kRubbing ? 30 : -1) << c.what;
        }
    }
}

TEST_F(Embroider, ARubbingMaterialOutsideThePatternTableOpensPageFiveWithoutValues)
{
    // The item already has attribute 99 embroidered, yet the rub is not refused with 55174: an
    // attribute without a pattern is passed on as -1,-1 and the page opens.
    th::ItemView* target = s.GiveFashion(kEquipCell, WithHoles({{0, 2, 99, 1}}));
    th::ItemView* material = s.GiveRubbing(30, 99, 1234);
    EXPECT_EQ(ApplyArmed(material, kRubbing, target), 1);
    EXPECT_EQ(s.Events(541), std::vector<std::string>{"-1,-1"});
}

TEST_F(Embroider, TheWrongMaterialOrAMissingRecordLeavesTheArmedOneAlone)
{
    th::ItemView* target = s.GiveFashion(kEquipCell);
    th::ItemView* cutting = s.GiveMaterial(30, kCutting, 1);
    th::ItemView* clearing = s.GiveMaterial(31, kClearing, 1);
    ASSERT_EQ(s.Arm(clearing, kClearing), 1);
    // Clearing is armed, so the cutting material is not accepted, and the armed one stays armed
    // through all the failed tries that follow.
    EXPECT_EQ(s.Apply(cutting, target), 0);
    EXPECT_EQ(s.Apply(clearing, target, 3), 0); // target not in the bag
    EXPECT_EQ(s.Apply(nullptr, target), 0);
    target->hasData = false;
    EXPECT_EQ(s.Apply(clearing, target), 0);
    target->hasData = true;
    // A position byte above 127 is no bag index.
    gw::WriteField<uint8_t>(target->data, gw::Item::Position, 200);
    EXPECT_EQ(s.Apply(clearing, target), 0);
    gw::WriteField<uint8_t>(target->data, gw::Item::Position, 120); // past the bag's last cell
    EXPECT_EQ(s.Apply(clearing, target), 0);
    // Now the material's position is moved off its cell while the target's is put right again, so
    // the refusal comes from the material.
    gw::WriteField<uint8_t>(clearing->data, gw::Item::Position, 127);
    gw::WriteField<uint8_t>(target->data, gw::Item::Position, kEquipCell);
    EXPECT_EQ(s.Apply(clearing, target), 0);
    gw::WriteField<uint8_t>(clearing->data, gw::Item::Position, 31);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(s.Apply(clearing, target), 1);
}

TEST_F(Embroider, OpeningAMaterialPageReleasesTheMaterialPlacedBefore)
{
    th::ItemView* target = s.GiveFashion(kEquipCell);
    th::ItemView* first = s.GiveMaterial(30, kClearing, 1);
    th::ItemView* second = s.GiveMaterial(31, kClearing, 1);
    ASSERT_EQ(ApplyArmed(first, kClearing, target), 1);
    // The page has to be closed first, since a clearing material is not applied while a page is
    // open. After the second apply cell 31 has replaced cell 30 in the marks, and the item's own
    // mark stands at one.
    s.Lua(N::kLuaSetMode, {-1});
    ASSERT_EQ(ApplyArmed(second, kClearing, target), 1);
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{kEquipCell, 1}, {31, 1}}));
    s.Lua(N::kLuaReleaseMaterial);
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{kEquipCell, 1}}));
}

// ---- queries and the cell animation ----

TEST_F(Embroider, CellQueriesOfTheOpenDialogForbidDragging)
{
    auto record = th::CallbackRecord({});
    EXPECT_EQ(s.CellQuery(record), 0);
    s.Service(105);
    EXPECT_EQ(s.CellQuery(record, 8), 0);
    EXPECT_EQ(s.CellQuery(record), 1);
    EXPECT_EQ(record[0x19], 1);
    EXPECT_EQ(record[0x1a], 0);
    EXPECT_EQ(record[0x1c], 1);
}

TEST_F(Embroider, DrawTraceTickByTick)
{
    EmbroiderPage();
    // Cell 4 starts at frame 0; cell 5 is stopped by -1.
    s.Lua(N::kLuaSetFrames, {0, -1});
    // The frame's place is the cell's x and y less half its size, 18 here.
    const int x = 100 - 18, y = 200 - 18;
    const std::string at = '@' + std::to_string(x) + ',' + std::to_string(y);
    struct Step {
        uint32_t now;
        int cell;
        std::string drawn;
    };
    // An advance needs 20 ms since the last one and comes after the draw, so the next frame shows
    // on the next pass: at 1020 frame 0 is still drawn, then frame 1 in the same millisecond. The
    // elapsed time is shared by both cells, so drawing cell 5 does not advance cell 4 again. With
    // five frames, 0 to 4, the counter reaches 5 at 1105 and nothing more is drawn.
    const Step steps[] = {
        {1000, 4, "0" + at}, // the first pass starts the tick
        {1019, 4, "0" + at}, // 19 ms: nothing advances
        {1020, 4, "0" + at}, // 20 ms: both running counters advance after this draw
        {1020, 5, ""},       // cell 5 is stopped; the tick does not advance twice
        {1020, 4, "1" + at},
        {1045, 4, "1" + at},
        {1065, 4, "2" + at},
        {1085, 4, "3" + at},
        {1105, 4, "4" + at}, // the last frame, then the counter passes it
        {1105, 4, ""},
        {2000, 4, ""},
    };
    for (const Step& step : steps) {
        th::EmbroiderSession::now = step.now;
        // The draw is answered with 1 even when no frame is drawn, because the material's count is
        // drawn by the same call.
        EXPECT_EQ(s.Draw(step.cell), 1);
        EXPECT_EQ(s.Drawn(), step.drawn) << step.now << " cell " << step.cell;
    }
    for (const auto& d : s.image->draws) {
        EXPECT_EQ(d.flags, 16);
        EXPECT_EQ(d.argb, 0xFFFFFFFFu);
    }
    // Counts: cell 4 white with its five, cell 5 white with its four.
    EXPECT_EQ(host.items.counts.front(), (std::pair<int, unsigned int>{5, 0xFFFFFFFFu}));
    EXPECT_EQ(host.items.counts[3], (std::pair<int, unsigned int>{4, 0xFFFFFFFFu}));
}

TEST_F(Embroider, NegativeCountersAreStoppedAndOddSizesCentreByTruncation)
{
    EmbroiderPage();
    // Counters below zero mean stopped and are not advanced, so -5 does not creep up to 0 and
    // start playing by itself.
    s.Lua(N::kLuaSetFrames, {-5, INT_MIN});
    th::EmbroiderSession::now = 1000;
    s.Draw(4);
    th::EmbroiderSession::now = 1100;
    s.Draw(4);
    s.Draw(5);
    EXPECT_EQ(s.Drawn(), "");
    s.Lua(N::kLuaSetFrames, {4, 5}); // cell 5 at the frame count: stopped
    // Half of each size is subtracted with truncation toward zero: 37 / 2 = 18 gives x = 10 - 18 =
    // -8, and -5 / 2 = -2 gives y = 10 + 2 = 12. Rounding down would give 13.
    s.Draw(5, 10, 10, 37, -5);
    s.Draw(4, 10, 10, 37, -5);
    EXPECT_EQ(s.Drawn(), "4@-8,12");
    s.Draw(4, INT_MIN, INT_MAX, INT_MAX, INT_MIN); // no wrap-around at the limits of int
    s.Lua(N::kLuaSetFrames, {1, 0});
    // INT_MIN less half of INT_MAX lies below the range of int, and INT_MAX less half of INT_MIN
    // lies above it. Both results are expected to stop at the limit, INT_MIN for x and INT_MAX for
    // y.
    s.Draw(4, INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    const std::string corner = '@' + std::to_string(INT_MIN) + ',' + std::to_string(INT_MAX);
    EXPECT_EQ(s.Drawn(), "4" + corner + " 1" + corner);
}

TEST_F(Embroider, TheFrameCountIsReadOnceForTheLibrary)
{
    EmbroiderPage();
    // Frame 3 exists in the five-frame image but not in one of two frames, so a second reading of
    // the count would stop the second draw.
    s.Lua(N::kLuaSetFrames, {3, 3});
    s.Draw(4);
    s.image->frames = 2; // a later answer changes nothing
    s.Draw(4);
    EXPECT_EQ(s.Drawn(), "3@82,182 3@82,182");

    // A second module in the same library reads no frame count of its own image.
    th::EmbroiderSession other(CreateEquipEmbroider); // no hooks: the library-wide state is kept
    other.GiveMaterial(20, kEmbroidering, 1);
    other.GiveFashion(kEquipCell);
    other.Service(107);
    other.Use(kEquipCell);
    other.image->frames = 1;
    // The new image claims a single frame, yet frame 4 is drawn: the count of five read by the
    // first module still holds.
    other.Lua(N::kLuaSetFrames, {4, -1});
    other.Draw(4);
    EXPECT_EQ(other.Drawn(), "4@82,182");
}

TEST_F(Embroider, DrawingNeedsPageTwoAPlacedItemAndCellsFourOrFive)
{
    s.GiveMaterial(20, kEmbroidering, 1);
    Place(106);
    s.Lua(N::kLuaSetFrames, {0, 0});
    EXPECT_EQ(s.Draw(4), 0); // page 1 has no material cells
    s.Service(107);
    // The item is used again after the page change, since the material previews are made when an
    // item is placed on page 2.
    s.Use(kEquipCell);
    EXPECT_EQ(s.Draw(4), 1);
    EXPECT_EQ(s.Draw(3), 0);
    EXPECT_EQ(s.Draw(4, 0, 0, 0, 0, 8), 0);
    s.Lua(N::kLuaReleaseEquip);
    EXPECT_EQ(s.Draw(4), 0);
}

TEST_F(Embroider, AMaterialCountOfZeroIsDrawnRedWithOnePreview)
{
    Place(107);
    EXPECT_EQ(s.CellCount(4), 1);
    EXPECT_EQ(s.CellCount(5), 1);
    // No material is in the bag. The cell keeps a preview with count 1, and the real count 0 is
    // drawn over it in red, 0xFFFF0000, instead of white.
    s.Draw(5);
    EXPECT_EQ(host.items.counts.back(), (std::pair<int, unsigned int>{0, 0xFFFF0000u}));
}

// The two material previews are template views the module made: the client's object behind each is drawn
// through its link, whatever the order of its interfaces and whichever of them the view answers, with the
// bag's count over it.
TEST(EmbroiderMadeViews, TheMaterialPreviewsAreDrawnThroughTheirLinkInEveryLayout)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::EmbroiderSession t{CreateEquipEmbroider, kHooks};
        t.host.items.madeItemLayout = c.layout;
        t.host.items.madeItemAnswersLink = c.answersLink;
        t.GiveMaterial(20, kEmbroidering, 3);
        t.GiveMaterial(30, kClearing, 4);
        t.GiveFashion(kEquipCell);
        t.Service(107);
        ASSERT_EQ(t.Use(kEquipCell), 1) << c.what;
        for (const int cell : {4, 5}) {
            th::MadeItem* preview = t.host.items.MadeItemOf(t.Grid().GetView(cell));
            ASSERT_NE(preview, nullptr) << c.what;
            EXPECT_EQ(t.Draw(cell), 1) << c.what;
            EXPECT_EQ(preview->draws, 1) << c.what << ", cell " << cell;
        }
        EXPECT_EQ(t.host.items.counts, (std::vector<std::pair<int, unsigned int>>{{3, 0xFFFFFFFFu}, {4, 0xFFFFFFFFu}}))
            << c.what;
    }
}

// A preview whose object has no link is not drawn and nothing is asked of the object; its count still is.
TEST(EmbroiderMadeViews, APreviewWithoutALinkDrawsOnlyItsCount)
{
    th::EmbroiderSession t{CreateEquipEmbroider, kHooks};
    // With this layout the object offers no link, so the draw has to leave the object alone and go
    // on to the count.
    t.host.items.madeItemLayout = th::MadeItemLayout::ItemOnly;
    t.GiveMaterial(20, kEmbroidering, 3);
    t.GiveFashion(kEquipCell);
    t.Service(107);
    ASSERT_EQ(t.Use(kEquipCell), 1);
    th::MadeItem* preview = t.host.items.MadeItemOf(t.Grid().GetView(4));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(t.Draw(4), 1);
    EXPECT_EQ(preview->itemCalls, 0);
    EXPECT_EQ(t.host.items.counts, (std::vector<std::pair<int, unsigned int>>{{3, 0xFFFFFFFFu}}));
}

TEST_F(Embroider, InventoryChangesRefreshPageTwoAndReleaseTheViewsItReplaces)
{
    EmbroiderPage();
    std::vector<IItemView*> shown;
    for (int round = 0; round < 3; ++round) {
        shown.push_back(s.Grid().GetView(4));
        // Each round adds a stack of one, so the count rises from 5 to 6, 7 and 8, and each
        // refresh replaces the preview in cell 4.
        s.GiveMaterial(40 + round, kEmbroidering, 1);
        EXPECT_EQ(s.InventoryChanged(), 0);
        EXPECT_EQ(s.CellCount(4), 6 + round);
    }
    for (IItemView* view : shown)
        EXPECT_EQ(static_cast<th::ItemView*>(view)->released, 1);
    EXPECT_EQ(static_cast<th::ItemView*>(s.Grid().GetView(4))->released, 0);
    // Every view the module made and no longer shows was let go exactly once.
    for (const auto& view : host.items.views) {
        // Views still in the bag or the grid must not be released; the ones in neither have been
        // replaced. A second release would show as 2.
        const bool inBag = std::find(s.Bag().views.begin(), s.Bag().views.end(), view.get()) != s.Bag().views.end();
        const bool inGrid = std::find(s.Grid().views.begin(), s.Grid().views.end(), view.get()) != s.Grid().views.end();
        EXPECT_EQ(view->released, inBag || inGrid ? 0 : 1);
    }
    s.Service(106);
    s.GiveMaterial(50, kEmbroidering, 1);
    s.InventoryChanged();
    EXPECT_EQ(s.CellCount(4), 8); // not page 2: nothing refreshed
}

// ---- requests ----

TEST_F(Embroider, SplitSendsTheItemsKeyOnPageZeroOnly)
{
    s.Service(105);
    s.Lua(N::kLuaSplit);
    EXPECT_EQ(Messages(), std::vector<int>{55185});
    EXPECT_EQ(host.RequestCount(), 0);
    s.GiveFashion(kEquipCell);
    s.Use(kEquipCell);
    s.Lua(N::kLuaSplit);
    int service = 0;
    Bytes expected(138, 0);
    // Operation 17, then the item's key: container 1, 0xFF, cell 4, count 1. The remaining bytes
    // stay zero and are compared too, up to the full length of 138.
    expected[0] = 17, expected[1] = 1, expected[2] = 0xFF, expected[3] = kEquipCell, expected[4] = 1;
    EXPECT_EQ(Request(&service), expected);
    EXPECT_EQ(service, 105);
    s.Lua(N::kLuaSetMode, {1});
    s.Lua(N::kLuaSplit);
    EXPECT_EQ(host.RequestCount(), 1);
}

TEST_F(Embroider, OpeningAHoleOfABoundItemAllowsBoundShuttles)
{
    FashionSetup bound;
    bound.bound = true;
    Place(106, bound);
    s.PickAnswers(0, {10, 11, 12}, {2, 2, 2});
    s.Lua(N::kLuaOpenHole, {2});
    ASSERT_EQ(host.items.picks.size(), 1u);
    // needed is the cost of the hole, 6 for hole 2. For a bound item the host is asked once, in
    // mode 2, which admits bound stacks; an unbound item is tried in mode 1 first.
    const auto& pick = host.items.picks[0];
    EXPECT_EQ(std::vector<int>({pick.useClass, pick.useCode, pick.needed, pick.mode, pick.flag}),
              std::vector<int>({58, 210, 6, 2, 1}));
    int service = 0;
    const Bytes bytes = Request(&service);
    EXPECT_EQ(service, 106);
    // After the operation and the item's key come the hole, 2, the number of keys, 3, and a zero
    // byte. Then follow four bytes for each stack, the last of them its count.
    EXPECT_EQ(Head(bytes, 22), (Bytes{18, 1, 0xFF, 4, 1, 2, 3, 0, 1, 0xFF, 10, 2, 1, 0xFF, 11, 2, 1, 0xFF, 12, 2, 0, 0}));

    s.PickAnswers(-1, {}, {});
    s.Lua(N::kLuaOpenHole, {0});
    EXPECT_EQ(Messages(), std::vector<int>{55179});
    EXPECT_EQ(host.RequestCount(), 1);
    // Holes outside 0 to 2 are refused before the host is asked for stacks, so the picks stay at
    // two.
    for (double bad : {3.0, -1.0})
        s.Lua(N::kLuaOpenHole, {bad});
    EXPECT_EQ(host.items.picks.size(), 2u);
}

TEST_F(Embroider, OpenHoleKeysAreCountedAsWrittenAtMostTen)
{
    Place(106);
    std::vector<int> cells, counts;
    // Twelve stacks are offered and ten keys fit. Key k starts at byte 8 + 4 * k, so the tenth,
    // for cell 69, starts at 8 + 36 = 44, and zeros follow it.
    for (int i = 0; i < 12; ++i)
        cells.push_back(60 + i), counts.push_back(1);
    s.PickAnswers(0, cells, counts);
    s.Lua(N::kLuaOpenHole, {2});
    const Bytes bytes = Request();
    EXPECT_EQ(bytes[6], 10);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(Head(Bytes(bytes.begin() + 44, bytes.end()), 8), (Bytes{1, 0xFF, 69, 1, 0, 0, 0, 0}));

    // A host that claims more than it wrote, or lists fewer counts than cells: only pairs it filled are keys.
    host.items.pickStacks = [](MaterialStackList* c, MaterialStackList* n, int, int) {
        c->entries[0] = 7, c->entries[1] = 8;
        n->entries[0] = 3;
        // The cell list claims 1000 entries and the count list one. The smaller number decides, so
        // one key goes out, cell 7 with count 3, and cell 8, which has no count, is dropped.
        c->filled = 1000;
        n->filled = 1;
        return 0;
    };
    s.Lua(N::kLuaOpenHole, {1});
    EXPECT_EQ(Head(Request(), 16), (Bytes{18, 1, 0xFF, 4, 1, 1, 1, 0, 1, 0xFF, 7, 3, 0, 0, 0, 0}));
}

TEST_F(Embroider, BoundShuttlesForAnUnboundItemWaitForBox33)
{
    Place(106);
    // This host has no unbound stacks for mode 1, but a bound stack of 2 in cell 15 for mode 2.
    host.items.pickStacks = [](MaterialStackList* c, MaterialStackList* n, int, int mode) {
        if (mode == 1)
            return -1;
        c->entries[0] = 15;
        n->entries[0] = 2;
        c->filled = n->filled = 1;
        return 0;
    };
    s.Lua(N::kLuaOpenHole, {1});
    // The request is held back until the player agrees, because the bound material would bind the
    // item.
    EXPECT_EQ(host.RequestCount(), 0);
    ASSERT_EQ(host.items.picks.size(), 2u);
    EXPECT_EQ(host.items.picks[0].mode, 1);
    EXPECT_EQ(host.items.picks[1].mode, 2);
    ASSERT_EQ(host.ui.messageBoxes.size(), 1u);
    const auto& box = host.ui.messageBoxes[0];
    EXPECT_EQ(box.text, "使用了已绑定的织女梭，使用后时装将会/C27与角色绑定/C00，是否确认使用？");
    // 31 characters of two bytes plus two marks of four bytes make 62 + 8 = 70. Stored as UTF-8
    // the text would take 101 bytes, so this also checks the encoding of the literals.
    EXPECT_EQ(box.text.size(), 70u);
    EXPECT_EQ(box.caption, "提示");
    EXPECT_EQ(std::vector<int>({box.style, box.a, box.boxId}), std::vector<int>({1, 33, 33}));
    EXPECT_EQ(box.boxName, "Check Message");

    EXPECT_EQ(s.Answer(1, 1, 34), 0);
    EXPECT_EQ(host.RequestCount(), 0);
    EXPECT_EQ(s.Answer(1, 1, 33), 1);
    int service = 0;
    EXPECT_EQ(Head(Request(&service), 14), (Bytes{18, 1, 0xFF, 4, 1, 1, 1, 0, 1, 0xFF, 15, 2, 0, 0}));
    EXPECT_EQ(service, 106);
    // Answered once: a second answer sends nothing again.
    EXPECT_EQ(s.Answer(1, 1, 33), 1);
    EXPECT_EQ(host.RequestCount(), 1);
}

TEST_F(Embroider, Box33SendsOnlyTheRequestThatWaitsForIt)
{
    Place(106);
    host.items.pickStacks = [](MaterialStackList* c, MaterialStackList* n, int, int mode) {
        if (mode == 1)
            return -1;
        c->entries[0] = 15;
        n->entries[0] = 2;
        c->filled = n->filled = 1;
        return 0;
    };
    struct Case {
        const char* what;
        // What happens between the box and its answer; each of these steps has to withdraw the
        // waiting request.
        std::function<void()> between;
    };
    const Case cases[] = {
        {"refused", [&] { s.Answer(0, 1, 33); }},
        {"item released", [&] { s.Lua(N::kLuaReleaseEquip); }},
        {"item replaced", [&] { s.GiveFashion(5); s.Use(5); }},
        {"a new request that the host cannot supply", [&] {
             // Both modes fail now, and the new attempt has to drop the older waiting request,
             // even though it asks for the same hole.
             host.items.pickStacks = [](MaterialStackList*, MaterialStackList*, int, int) { return -1; };
             s.Lua(N::kLuaOpenHole, {1});
         }},
    };
    for (const Case& c : cases) {
        // The steps below rebuild the whole situation, because the row before may have released or
        // replaced the item or changed what the host supplies.
        const int before = host.RequestCount();
        s.Service(106);
        s.GiveFashion(kEquipCell);
        s.Use(kEquipCell);
        host.items.pickStacks = [](MaterialStackList* cl, MaterialStackList* n, int, int mode) {
            if (mode == 1)
                return -1;
            cl->entries[0] = 15;
            n->entries[0] = 2;
            cl->filled = n->filled = 1;
            return 0;
        };
        s.Lua(N::kLuaOpenHole, {1});
        c.between();
        s.Answer(1, 1, 33);
        EXPECT_EQ(host.RequestCount(), before) << c.what;
    }
    // A host that answers yes but lists no stack: no box request without keys goes out.
    host.items.pickStacks = [](MaterialStackList*, MaterialStackList*, int, int mode) { return mode == 1 ? -1 : 0; };
    s.Use(kEquipCell);
    s.Lua(N::kLuaOpenHole, {0});
    EXPECT_EQ(s.Answer(1, 1, 33), 1);
    EXPECT_EQ(host.RequestCount(), 0);
}

TEST_F(Embroider, UnboundShuttlesAreTriedFirstForAnUnboundItem)
{
    Place(106);
    // A positive answer, 3 here, counts as success just like 0; -1 is the refusal used in the
    // other tests.
    s.PickAnswers(3, {9}, {1});
    s.Lua(N::kLuaOpenHole, {0});
    ASSERT_EQ(host.items.picks.size(), 1u);
    EXPECT_EQ(host.items.picks[0].mode, 1);
    EXPECT_EQ(host.items.picks[0].needed, 1);
    EXPECT_EQ(Head(Request(), 12), (Bytes{18, 1, 0xFF, 4, 1, 0, 1, 0, 1, 0xFF, 9, 1}));
    EXPECT_TRUE(host.ui.messageBoxes.empty());
}

TEST_F(Embroider, EmbroiderAndRollTakeBoundStacksFirst)
{
    EmbroiderPage();
    s.GiveMaterial(19, kEmbroidering, 0, true); // an empty bound stack is never the first
    s.Lua(N::kLuaEmbroider, {1});
    int service = 0;
    Bytes expected(138, 0);
    // The bound stack in cell 21 wins over the unbound one in cell 20, although 20 comes first in
    // the bag, and one piece is sent.
    const Bytes head = {19, 1, 0xFF, 4, 1, 1, 1, 0xFF, 21, 1};
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(Request(&service), expected);
    EXPECT_EQ(service, 107);

    s.Lua(N::kLuaRoll, {2.7});
    // 2.7 is cut to hole 2. The roll takes two keys, the embroidering one from cell 21 and the
    // clearing one from cell 30.
    EXPECT_EQ(Head(Request(&service), 16), (Bytes{23, 1, 0xFF, 4, 1, 2, 1, 0xFF, 21, 1, 1, 0xFF, 30, 1, 0, 0}));
    EXPECT_EQ(service, 107);

    s.Lua(N::kLuaKeepRoll, {1});
    // The hole is the one remembered from the roll, and the byte after it is the argument plus
    // one: 1 is sent as 2, 0 as 1.
    EXPECT_EQ(Head(Request(), 8), (Bytes{24, 1, 0xFF, 4, 1, 2, 2, 0}));
    s.Lua(N::kLuaKeepRoll, {0});
    EXPECT_EQ(Head(Request(), 8), (Bytes{24, 1, 0xFF, 4, 1, 2, 1, 0}));
    EXPECT_EQ(host.RequestCount(), 4);
}

TEST_F(Embroider, MissingMaterialsAreRefusedByMessage)
{
    Place(107);
    s.Lua(N::kLuaEmbroider, {0});
    // Both kinds are missing for this roll and it reports 55182, so embroidering material is
    // checked before clearing material, which has 55183.
    s.Lua(N::kLuaRoll, {0});
    s.GiveMaterial(20, kEmbroidering, 1);
    s.Lua(N::kLuaRoll, {0});
    s.GiveMaterial(21, kClearing, 0); // a stack of none is no material
    s.Lua(N::kLuaRoll, {0});
    EXPECT_EQ(Messages(), (std::vector<int>{55182, 55182, 55183, 55183}));
    EXPECT_EQ(host.RequestCount(), 0);
    s.Lua(N::kLuaKeepRoll, {1}); // no roll hole
    EXPECT_EQ(host.RequestCount(), 0);
}

TEST_F(Embroider, ClearAndCutGoThroughTheSafeLockWritingTenBytes)
{
    // The buffer is filled with 0xAA to show how much is written: the ten bytes of a request,
    // after which the filling is still there.
    std::fill(std::begin(host.packets.buffer), std::end(host.packets.buffer), 0xAA);
    th::ItemView* target = s.GiveFashion(kEquipCell);
    s.GiveMaterial(31, kClearing, 2);       // unbound
    s.GiveMaterial(32, kClearing, 1, true); // bound: used first
    s.GiveMaterial(33, kCutting, 1);
    th::ItemView* placedClearing = s.GiveMaterial(40, kClearing, 1);

    s.Lua(N::kLuaSetMode, {2});
    s.Lua(N::kLuaSetMode, {-1});
    // Without a placed item nothing happens.
    s.Lua(N::kLuaClear, {0});
    EXPECT_TRUE(host.safeLock.calls.empty());

    ASSERT_EQ(ApplyArmed(placedClearing, kClearing, target), 1);
    s.Lua(N::kLuaClear, {1});
    ASSERT_EQ(host.safeLock.calls.size(), 1u);
    const auto& call = host.safeLock.calls[0];
    // Clearing uses check 40 and cutting 39. The buffer handed over is the packet sender's own, so
    // the send needs that service as well as the safe lock.
    EXPECT_EQ(std::vector<int>({call.checkId, call.message, call.a, call.extra, call.last}),
              std::vector<int>({40, 22, 1, -1, -1}));
    EXPECT_EQ(call.buffer, host.packets.buffer);
    // The material placed by the apply, cell 40, is used even though a bound stack lies in cell
    // 32.
    EXPECT_EQ(Head(call.bytes, 12), (Bytes{20, 1, 0xFF, 4, 1, 1, 1, 0xFF, 40, 1, 0xAA, 0xAA}));

    s.Lua(N::kLuaReleaseMaterial);
    s.Lua(N::kLuaClear, {2});
    // With nothing placed the bag is searched, and the bound stack in cell 32 goes before the
    // unbound one in cell 31.
    EXPECT_EQ(Head(host.safeLock.calls.back().bytes, 12), (Bytes{20, 1, 0xFF, 4, 1, 2, 1, 0xFF, 32, 1, 0xAA, 0xAA}));
    s.Lua(N::kLuaCut, {0});
    EXPECT_EQ(host.safeLock.calls.back().checkId, 39);
    EXPECT_EQ(Head(host.safeLock.calls.back().bytes, 12), (Bytes{21, 1, 0xFF, 4, 1, 0, 1, 0xFF, 33, 1, 0xAA, 0xAA}));
    EXPECT_EQ(host.RequestCount(), 0);

    // Only unbound clearing stacks: the first of them.
    s.Bag().views[32] = nullptr;
    s.Lua(N::kLuaClear, {0});
    // Byte 8 is the cell in the material's key. Cells 31 and 40 both hold unbound stacks, and the
    // lower one is taken.
    EXPECT_EQ(host.safeLock.calls.back().bytes[8], 31);
    s.Bag().views[31] = nullptr;
    s.Bag().views[40] = nullptr;
    s.Bag().views[33] = nullptr;
    s.Lua(N::kLuaClear, {0});
    s.Lua(N::kLuaCut, {0});
    EXPECT_EQ(Messages(), (std::vector<int>{55183, 55184}));
}

TEST_F(Embroider, RubbingSendsThePlacedMaterialThroughThePacketSender)
{
    std::fill(std::begin(host.packets.buffer), std::end(host.packets.buffer), 0xAA);
    th::ItemView* target = s.GiveFashion(kEquipCell);
    th::ItemView* material = s.GiveRubbing(35, 21, 300);
    ASSERT_EQ(ApplyArmed(material, kRubbing, target), 1);
    s.Lua(N::kLuaRubbing, {2});
    ASSERT_EQ(host.packets.packets.size(), 1u);
    const auto& packet = host.packets.packets[0];
    EXPECT_EQ(std::vector<int>({packet.message, packet.constant, packet.b, packet.c}), std::vector<int>({22, 10000, 0, 0}));
    // Ten bytes again: operation 22, four for the item's key, one for the hole and four for the
    // material's key.
    EXPECT_EQ(Head(packet.bytes, 12), (Bytes{22, 1, 0xFF, 4, 1, 2, 1, 0xFF, 35, 1, 0xAA, 0xAA}));
    s.Lua(N::kLuaReleaseMaterial);
    // Unlike clearing and cutting, rubbing does not look for a material in the bag: once the
    // placed one is released nothing more is sent.
    s.Lua(N::kLuaRubbing, {2});
    EXPECT_EQ(host.packets.packets.size(), 1u);
}

TEST_F(Embroider, RequestsWithoutTheirServicesSendNothing)
{
    namespace H = th::names::Host;
    struct Case {
        const char* removed;
        std::string function;
    };
    // Some functions need more than the service they send through: rubbing is stopped by a missing
    // safe lock, and cutting by a missing packet sender, whose buffer it fills.
    const Case cases[] = {
        {H::kRemind, N::kLuaEmbroider}, {H::kItemLogic, N::kLuaRoll},   {H::kSafeLock, N::kLuaClear},
        {H::kSafeLock, N::kLuaRubbing}, {H::kPacketSender, N::kLuaCut}, {H::kRemind, N::kLuaOpenHole},
        {H::kPacketSender, N::kLuaRubbing},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        th::ItemView* target = session.GiveFashion(kEquipCell);
        session.GiveMaterial(20, kEmbroidering, 1);
        session.GiveMaterial(21, kClearing, 1);
        session.GiveMaterial(22, kCutting, 1);
        th::ItemView* rubbing = session.GiveRubbing(23, 21, 1);
        session.PickAnswers(0, {9}, {1});
        session.Arm(rubbing, kRubbing);
        session.Apply(rubbing, target);
        session.host.Remove(c.removed);
        // Loading again makes the module look its services up anew, now without the removed one.
        session.host.LoadUi();
        session.Lua(c.function, {0});
        EXPECT_EQ(session.host.RequestCount(), 0) << c.removed << " " << c.function;
        EXPECT_TRUE(session.host.safeLock.calls.empty()) << c.removed << " " << c.function;
        EXPECT_TRUE(session.host.packets.packets.empty()) << c.removed << " " << c.function;
        EXPECT_TRUE(session.host.remind.messages.empty()) << c.removed << " " << c.function;
    }
}

// ---- replies ----

TEST_F(Embroider, RepliesShowTheirMessageRefreshAndRaiseTheirEvents)
{
    struct Case {
        uint8_t op;
        std::vector<int> messages;
        std::vector<std::string> events;
    };
    // Operation 23, the roll, shows no message of its own; its outcome reaches the script through
    // event 538, the same event as for 19 and 24.
    const Case cases[] = {
        {17, {55162}, {"536(-1,-1,'')"}},
        {18, {55163}, {"537(1)"}},
        {19, {55164}, {"538(1)"}},
        {20, {55165}, {"539()"}},
        {21, {55166}, {"540()"}},
        {22, {55167}, {"534(5,0)"}},
        {23, {}, {"538(1)"}},
        {24, {55168}, {"538(1)"}},
    };
    for (const Case& c : cases) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        th::ItemView* target = session.GiveFashion(kEquipCell, WithHoles({{0, 1, 0, 0}}));
        th::ItemView* material = session.GiveMaterial(30, kClearing, 1);
        session.Arm(material, kClearing);
        session.Apply(material, target);
        session.NewEvents();
        // The server embroidered hole 0 meanwhile: cell 1 shows the pattern after the refresh.
        gw::WriteField<int8_t>(target->data, gw::kEquipDataOffset + 0xcd + 1, 2);
        // A hole's record starts at 0xcd with its index; the state follows at + 1 and the
        // attribute at + 2. Hole 0 now has state 2 and attribute 26, whose pattern is 20721012.
        gw::WriteField<int8_t>(target->data, gw::kEquipDataOffset + 0xcd + 2, 26);
        EXPECT_EQ(session.Reply(0, c.op, {0, 0, 0, 0}), 0) << int(c.op);
        EXPECT_EQ(session.host.remind.messages, c.messages) << int(c.op);
        EXPECT_EQ(session.NewEvents(), c.events) << int(c.op);
        // 17 and 22 leave the patterns alone; the other six operations read the item again and
        // show the new pattern in cell 1.
        const bool refreshes = c.op != 17 && c.op != 22;
        EXPECT_EQ(session.CellType(1), refreshes ? 20721012 : 0) << int(c.op);
        EXPECT_EQ(session.Lua(N::kLuaHasEquip), 1);
        EXPECT_EQ(session.Result(), c.op == 17 ? "0" : "1") << int(c.op);
        EXPECT_EQ(session.Bag().marks.count(30), (c.op == 20 || c.op == 21) ? 0u : 1u) << int(c.op);
        if (c.op == 17) {
            EXPECT_EQ(session.CellType(0), 0);
            EXPECT_EQ(session.Bag().marks, (std::map<int, int>{{30, 1}})); // the material stays placed
        }
    }
}

TEST_F(Embroider, FailedRepliesShowTheirResultWidenedExceptAFailedRub)
{
    Place(107);
    // Eight results but seven messages: operation 22 with result 9 is skipped. The 16-bit results
    // keep their sign when widened, so -3 stays -3 and INT16_MIN stays -32768.
    const std::pair<uint8_t, int16_t> cases[] = {{17, 5}, {18, -3}, {19, INT16_MIN}, {20, 1}, {21, 2}, {22, 9}, {23, 7}, {24, -1}};
    for (const auto& [op, result] : cases)
        EXPECT_EQ(s.Reply(result, op), 0);
    EXPECT_EQ(Messages(), (std::vector<int>{5, -3, INT16_MIN, 1, 2, 7, -1}));
    EXPECT_EQ(s.Events(538).size(), 1u); // only the placing
    s.NewEvents();
    EXPECT_EQ(s.Reply(0, 16), 0); // another module's operation
    EXPECT_EQ(s.Reply(0, 25), 0);
    EXPECT_EQ(Messages().size(), 7u);
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0); // no payload
    EXPECT_TRUE(s.NewEvents().empty());
}

TEST_F(Embroider, RepliesNeedTheMessageUserInterfaceAndInfoServices)
{
    namespace H = th::names::Host;
    for (const char* removed : {H::kRemind, H::kGameUi, H::kInfo}) {
        th::EmbroiderSession session(CreateEquipEmbroider, kHooks);
        session.GiveFashion(kEquipCell);
        session.Service(106);
        session.Use(kEquipCell);
        session.NewEvents();
        // The absence of one of these services is enough to silence both a successful and a failed
        // reply.
        session.host.Remove(removed);
        session.host.LoadUi();
        EXPECT_EQ(session.Reply(0, 18), 0);
        EXPECT_EQ(session.Reply(4, 18), 0);
        EXPECT_TRUE(session.host.remind.messages.empty()) << removed;
        EXPECT_TRUE(session.NewEvents().empty()) << removed;
    }
}

TEST_F(Embroider, ARollThenKeepAndAFailedRollNeverPairsWithEarlierValues)
{
    EmbroiderPage();
    const std::vector<std::string> keys = {N::kKeyHoleIndex, N::kKeyAttr, N::kKeyValue};
    s.Lua(N::kLuaRoll, {1});
    s.Lua(N::kLuaGetRoll);
    EXPECT_EQ(s.Result(), "nil");
    // Both counters are stopped so that the frames drawn later can only come from the reply.
    s.Lua(N::kLuaSetFrames, {-1, -1});
    // The value's low byte comes first: 0x2C + 256 * 0x01 = 44 + 256 = 300. The byte between
    // attribute and value, 0xEE here, must not leak into either.
    EXPECT_EQ(s.Reply(0, 23, {21, 0xEE, 0x2C, 0x01}), 0); // attribute 21, byte 4 unread, value 300
    s.Lua(N::kLuaGetRoll);
    EXPECT_EQ(s.Result(keys), "{nHoleIndex=1,nAttr=21,nValue=300}");
    th::EmbroiderSession::now = 1000;
    s.Draw(4);
    s.Draw(5);
    EXPECT_EQ(s.Drawn(), "0@82,182 0@82,182"); // a roll starts both cells

    // A second roll that fails: the earlier candidate is gone.
    s.Lua(N::kLuaRoll, {2});
    EXPECT_EQ(s.Reply(6, 23), 0);
    EXPECT_EQ(Messages(), std::vector<int>{6});
    s.Lua(N::kLuaGetRoll);
    EXPECT_EQ(s.Result(), "nil");
    // The hole of the second roll is remembered even though it brought no values, so keeping still
    // sends hole 2.
    s.Lua(N::kLuaKeepRoll, {1});
    EXPECT_EQ(Head(Request(), 7), (Bytes{24, 1, 0xFF, 4, 1, 2, 2}));
    EXPECT_EQ(s.Reply(0, 24), 0);
    s.Lua(N::kLuaKeepRoll, {1});
    // Two rolls and one keep. The successful reply to the keep ended the matter, so a further keep
    // has no hole to send.
    EXPECT_EQ(host.RequestCount(), 3); // the candidate was forgotten

    // A negative attribute byte is widened with its sign.
    s.Lua(N::kLuaRoll, {0});
    // 0xFB is 251, as a signed byte 251 - 256 = -5. The value is read without a sign, so 0xFFFF is
    // 65535.
    s.Reply(0, 23, {0xFB, 0, 0xFF, 0xFF});
    s.Lua(N::kLuaGetRoll);
    EXPECT_EQ(s.Result(keys), "{nHoleIndex=0,nAttr=-5,nValue=65535}");
    s.Lua(N::kLuaForgetRoll);
    s.Lua(N::kLuaGetRoll);
    EXPECT_EQ(s.Result(), "nil");
}

TEST_F(Embroider, AnEmbroiderReplyStartsOnlyCellFour)
{
    EmbroiderPage();
    // The reply to an embroidering starts the frames of the embroidering material only; the reply
    // to a roll, which takes both materials, starts both.
    EXPECT_EQ(s.Reply(0, 19), 0);
    th::EmbroiderSession::now = 1000;
    s.Draw(4);
    s.Draw(5);
    EXPECT_EQ(s.Drawn(), "0@82,182");
}

TEST_F(Embroider, RepliesAfterTheDialogClosedStillUpdateTheCells)
{
    Place(106, WithHoles({{0, 1, 0, 0}}));
    // Closing with -1 keeps the item placed, so a late reply still finds the bag item to read
    // from.
    s.Lua(N::kLuaSetMode, {-1});
    th::ItemView* item = static_cast<th::ItemView*>(s.Bag().views[kEquipCell]);
    gw::WriteField<int8_t>(item->data, gw::kEquipDataOffset + 0xcd + 1, 2);
    gw::WriteField<int8_t>(item->data, gw::kEquipDataOffset + 0xcd + 2, 5);
    s.Reply(0, 18);
    EXPECT_EQ(Messages(), std::vector<int>{55163});
    EXPECT_EQ(s.CellType(1), 20721014);
    // The copy in cell 0 shows the changed record again.
    auto* copy = static_cast<th::ItemView*>(s.Grid().GetView(0));
    // The copy has data of its own, so the refresh has to renew it from the bag item; without that
    // it would still show attribute 0.
    EXPECT_EQ(copy->data[gw::kEquipDataOffset + 0xcd + 2], 5);
}

TEST_F(Embroider, BoundFlagsOfThePlacedItemAndMaterial)
{
    FashionSetup bound;
    bound.bound = true;
    th::ItemView* target = s.GiveFashion(kEquipCell, bound);
    // Both queries push 0 when nothing is placed, so the item and the material are made bound here
    // to get the other answer.
    th::ItemView* material = s.GiveMaterial(30, kCutting, 1, true);
    ASSERT_EQ(ApplyArmed(material, kCutting, target), 1);
    s.Lua(N::kLuaIsEquipBound);
    EXPECT_EQ(s.Result(), "1");
    s.Lua(N::kLuaIsMaterialBound);
    EXPECT_EQ(s.Result(), "1");
}

} // namespace
