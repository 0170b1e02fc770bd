// The refine dialog as a player and the server meet it: load the interface, open the dialog, put an
// equipment in, answer the questions, start, pass the safe lock, let the host draw, answer as the server.
#include <gtest/gtest.h>

#include <functional>

#include "RefineHost.h"
#include "SkillRecords.h"

namespace {

namespace N = th::names::EquipRefine;
using th::kBoundStone;
using th::kPlainStone;

constexpr int kBag = gw::ContainerId::Bag;
constexpr int kGrid = gw::ContainerId::DialogGrid;

// The session's constructor has already loaded the interface and opened the dialog, so tests start
// from an open, empty dialog. A test about loading unloads first, changes the host and loads
// again. Tests with several cases build a session for each one, because a placed equipment and the
// stage of a cycle stay in the dialog.
class Refine : public ::testing::Test {
protected:
    th::RefineSession s{CreateEquipRefine};
    th::Host& host = s.host;

    // An equipment in bag cell 4 with two plain stones in cell 10, placed in the dialog.
    void PlaceReady(const th::EquipSetup& setup = {})
    {
        s.GiveEquipment(4, setup);
        s.GiveStones(10, kPlainStone, 2);
        // A failed ASSERT leaves only this helper. The calling test runs on with its failure
        // already recorded.
        ASSERT_EQ(s.Use(1, 4), 1);
        // Dialog cell 0 holds the equipment and the cells from 1 on hold the stones. SourceOf
        // gives the container and cell an entry came from, or -1 when there is none.
        ASSERT_EQ(s.SourceOf(0), std::make_pair(kBag, 4));
    }
    double LuaNumber(const std::string& name)
    {
        EXPECT_EQ(s.Lua(name), 1);
        // The function leaves its result on top of the Lua stack, which index -1 reads.
        return lua_tonumber(host.ui.L, -1);
    }
    // The parameter numbers are 1 for the stone budget, 2 for money, 3 for skill points and 6 for
    // the target level. Number 5, which allows a substitute for missing stones, is set separately
    // by the tests that need it.
    void AutoParams(int stones, int money, int points, int target)
    {
        s.Lua(N::kLuaAutoSetParam, {1, double(stones)});
        s.Lua(N::kLuaAutoSetParam, {2, double(money)});
        s.Lua(N::kLuaAutoSetParam, {3, double(points)});
        s.Lua(N::kLuaAutoSetParam, {6, double(target)});
    }
    // A placed equipment, money for it, budgets of 10 stones and 5000 money up to level 6, and the first
    // automatic cycle cleared by the safe lock.
    void StartAutomaticCycle()
    {
        PlaceReady();
        host.items.money = 10000;
        s.Lua(N::kLuaGetMoney);
        AutoParams(10, 5000, -1, 6);
        // The budgets are set before the switch, and the switch before the cycle is opened.
        // Opening tests the budgets and asks the safe lock, and the cycle does not begin until
        // PassClearance answers for the lock.
        s.Lua(N::kLuaAutoSetSwitch, {1});
        s.Lua(N::kLuaAutoOpenOneCycle);
        s.PassClearance();
    }
    std::vector<uint8_t> LastRequestBytes()
    {
        const th::Event* e = host.LastRequest();
        // Without a request the result is empty, so a comparison with expected bytes fails instead
        // of reading through a null pointer. A test that indexes into it has to make sure first
        // that a request went out.
        return e ? e->request : std::vector<uint8_t>{};
    }
};

// ---- loading ----

TEST_F(Refine, LoadRegistersLuaFunctionsThenCallbacksInOrder)
{
    const std::vector<std::string> expected = {
        N::kLuaStart,        N::kLuaSetOpen,          N::kLuaClearEquip,       N::kLuaGetMoney,
        N::kLuaIsIdle,       N::kLuaGetNextLevelInfo, N::kLuaGetEquipLevelByte, N::kLuaGetLevelInfo,
        N::kLuaUnlockStones, N::kLuaResetStage,       N::kLuaGetSkillDiscountInfo, N::kLuaGetIsFamilyRefine,
        N::kLuaUpdateUIStatus, N::kLuaAutoSetParam,   N::kLuaAutoClearParam,   N::kLuaAutoSetSwitch,
        N::kLuaAutoOpenOneCycle, N::kLuaAutoCanDo};
    // Compared as a list, so the order of the eighteen functions counts as well as their names.
    EXPECT_EQ(host.ui.LuaNames(7), expected);

    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Pairs of callback kind and control id. Kind 22 is registered twice, for controls 57 and 58,
    // the two on which a running cycle draws its images.
    const std::vector<std::pair<int, int>> expectedCallbacks = {{10, 7}, {31, 0}, {17, 7}, {16, 0}, {18, 0},
                                                                {19, 0}, {15, 0}, {22, 57}, {22, 58}, {33, 0}};
    EXPECT_EQ(callbacks, expectedCallbacks);

    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        rows.push_back({sub.type, sub.sub});
    // Among these rows 2700/22 brings the server's replies, 2700/8 tells that items moved, 3100/5,
    // 7 and 8 belong to the stone question of box 9, and 5400/2 and 4 carry the safe lock's
    // answers.
    const std::vector<std::pair<int, int>> expectedRows = {{2, 1},     {2, 4},    {2700, 22}, {2700, 8},
                                                           {3300, 12}, {3100, 5}, {3100, 7},  {3100, 8},
                                                           {5400, 2},  {5400, 4}, {3100, 21}};
    EXPECT_EQ(rows, expectedRows);

    namespace H = th::names::Host;
    const std::vector<std::string> lookups = {H::kGameUi,       H::kItemLogic,    H::kPacketSender, H::kInfo,
                                              H::kRenderer,     H::kClock,        H::kInfo,         H::kActorMgr,
                                              H::kRemind,       H::kResourceMgr,  H::kSkillRecords, H::kCapabilityProvider,
                                              H::kLuaHelper,    H::kSkillLevels,  H::kSkillPoints,  H::kSafeLockPlain};
    EXPECT_EQ(host.hub.lookups, lookups);
    std::vector<std::string> images;
    for (const auto& image : th::Images().made)
        images.push_back(image->path);
    // The image with index -1 is the hover highlight. It is loaded before the numbered images 0 to
    // 10.
    std::vector<std::string> expectedImages = {s.ImagePath(-1)};
    for (int i = 0; i < 11; ++i)
        expectedImages.push_back(s.ImagePath(i));
    EXPECT_EQ(images, expectedImages);
    // The list above is built with the session's own helper. This literal path checks the helper
    // itself.
    EXPECT_EQ(s.ImagePath(8), "Res\\UIRes\\ExEquipDlg\\effectblesscircle.gsa");
}

TEST_F(Refine, MissingComponentsAreLoggedWithTheirLines)
{
    namespace H = th::names::Host;
    struct Case {
        std::vector<std::string> removed;
        std::vector<int> lines;
        // Without the game's interface object there is nothing to register functions with. In the
        // other cases a missing component is logged and the functions are registered all the same.
        bool registers;
    };
    const std::vector<Case> cases = {
        {{H::kGameUi}, {600}, false},
        {{H::kInfo, H::kResourceMgr}, {600}, true}, // the first ten share one line
        {{H::kSkillRecords}, {603}, true},
        {{H::kCapabilityProvider, H::kLuaHelper}, {606, 609}, true},
        {{H::kSkillLevels, H::kSkillPoints, H::kSafeLockPlain}, {612, 615, 618}, true},
    };
    for (const Case& c : cases) {
        th::RefineSession session(CreateEquipRefine);
        // Undoes the load made by the constructor. Emptying the log as well leaves only what the
        // second load writes.
        session.host.UnloadUi();
        session.host.logger.lines.clear();
        for (const std::string& name : c.removed)
            session.host.Remove(name);
        session.host.LoadUi();
        std::vector<std::string> expected;
        for (int line : c.lines)
            expected.push_back("VesperinLog|Assert File:GameLogic\\Gearwright\\EquipRefine Line:" + std::to_string(line));
        EXPECT_EQ(session.host.logger.lines, expected) << c.removed[0];
        EXPECT_EQ(session.host.ui.HasLua(N::kLuaStart), c.registers) << c.removed[0];
    }
}

TEST_F(Refine, MissingImagesAreLoggedAndUnloadReleasesTheRest)
{
    th::RefineSession session(CreateEquipRefine);
    session.host.UnloadUi();
    session.host.logger.lines.clear();
    // Marked before loading, because a missing image is noticed when it is requested. Each of the
    // two gives its own line, both with number 663.
    th::Images().shapes[session.ImagePath(2)].missing = true;
    th::Images().shapes[session.ImagePath(9)].missing = true;
    session.host.LoadUi();
    const std::string line = "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipRefine Line:663";
    EXPECT_EQ(session.host.logger.lines, (std::vector<std::string>{line, line}));

    // Found before unloading, so that the release counts can be read afterwards. A count of 1
    // excludes an image that is kept as well as one released twice.
    th::Image* hover = th::Images().Find(session.ImagePath(-1));
    th::Image* first = th::Images().Find(session.ImagePath(0));
    session.host.UnloadUi();
    EXPECT_EQ(hover->released, 1);
    EXPECT_EQ(first->released, 1);
    EXPECT_FALSE(session.host.ui.HasLua(N::kLuaStart));
}

// ---- opening ----

TEST_F(Refine, OpenEntersTheRefineStateOrShowsTheTip)
{
    // The session opened the dialog, so the player has entered state 3 and event 62 was raised
    // once before this test does anything.
    EXPECT_EQ(host.actors.player.states.entered, std::vector<int>{3});
    EXPECT_EQ(s.Events(62), std::vector<std::string>{"1"});
    EXPECT_EQ(s.refine->IsOpen(), 1);

    // With state 3 blocked, Open has to show the tip instead, and event 62 must not be raised a
    // second time.
    host.actors.player.states.blocked[3] = true;
    s.refine->Open(1);
    EXPECT_EQ(host.info.texts, std::vector<std::string>{N::kOpenRefusedTip});
    EXPECT_EQ(s.Events(62).size(), 1u);
    // The refused call asked for the family refine with 1. That wish must not stick to the dialog,
    // which is still open from before.
    EXPECT_EQ(LuaNumber(N::kLuaGetIsFamilyRefine), 0.0);

    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(s.refine->IsOpen(), 0);
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{3});
}

// ---- placing and its checks ----

TEST_F(Refine, ChecksRunInOrderWithTheirMessages)
{
    struct Case {
        const char* what;
        // Runs after the equipment was created and before it is placed, and gets the view because
        // the host keeps its answers by view.
        std::function<void(th::RefineSession&, th::ItemView*)> arrange;
        th::EquipSetup setup;
        std::vector<int> messages;
        bool placed;
    };
    // Fails two checks at once. The single message 20143 shows that the first failure ends the
    // checking.
    th::EquipSetup notRefinableAndTooHigh;
    notRefinableAndTooHigh.refinable = false;
    notRefinableAndTooHigh.requiredLevel = 99;
    th::EquipSetup needs65;
    // The player's level must be at least the required level less 5. A required 65 is still
    // accepted and 66 is refused, which puts the session's player at level 60.
    needs65.requiredLevel = 65;
    th::EquipSetup needs66;
    needs66.requiredLevel = 66;
    th::EquipSetup top;
    top.level = 16;
    auto none = [](th::RefineSession&, th::ItemView*) {};
    const std::vector<Case> cases = {
        {"refinable comes first", none, notRefinableAndTooHigh, {20143}, false},
        {"level exactly required - 5", none, needs65, {}, true},
        {"one level lower", none, needs66, {20161}, false},
        {"level 16 reached", none, top, {20019}, false},
        {"refused item", [](th::RefineSession& r, th::ItemView* v) { r.host.items.checkAnswers[v] = 1; }, {}, {20158}, false},
        {"expired", [](th::RefineSession& r, th::ItemView* v) { r.host.items.expired.push_back(v); }, {}, {}, false},
        {"refused and expired", [](th::RefineSession& r, th::ItemView* v) {
             r.host.items.checkAnswers[v] = 1;
             r.host.items.expired.push_back(v);
         }, {}, {20158}, false},
    };
    // An equipment can be dropped into the dialog or used from the bag. Both ways must run the
    // same checks with the same messages.
    for (bool byDrop : {true, false}) {
        for (const Case& c : cases) {
            th::RefineSession r(CreateEquipRefine);
            th::ItemView* view = r.GiveEquipment(4, c.setup);
            c.arrange(r, view);
            EXPECT_EQ(byDrop ? r.Drop(1, 4) : r.Use(1, 4), 1) << c.what;
            EXPECT_EQ(r.host.remind.messages, c.messages) << c.what;
            // An empty dialog cell gives -1 as its source, so a comparison with bag cell 4 tells
            // placed from refused.
            EXPECT_EQ(r.SourceOf(0).second == 4, c.placed) << c.what;
        }
    }
    // The expiry notice goes to the formatted list, which the loop does not look at; there the
    // expired case just shows no plain message. The case that is both refused and expired shows
    // 20158, so the refusal is tested first.
    th::RefineSession r(CreateEquipRefine);
    th::ItemView* view = r.GiveEquipment(4);
    r.host.items.expired.push_back(view);
    r.Use(1, 4);
    ASSERT_EQ(r.host.remind.formatted.size(), 1u);
    EXPECT_EQ(r.host.remind.formatted[0].number, 53000);
    EXPECT_EQ(r.host.remind.formatted[0].text, "装备已过期，不可精炼");
}

TEST_F(Refine, WrongItemsAndWrongPlacesAreRefused)
{
    s.GiveStones(5, kPlainStone, 1);
    EXPECT_EQ(s.Drop(1, 5), 1);
    EXPECT_EQ(s.Use(1, 5), 1);
    PlaceReady();
    EXPECT_EQ(s.Drop(1, 5), 1);
    // The stone is refused with 20014 both dropped and used while the dialog is empty. Once the
    // equipment lies in it, the same drop gives 20142.
    EXPECT_EQ(host.remind.messages, (std::vector<int>{20014, 20014, 20142}));

    host.remind.messages.clear();
    // Container 3 holds the worn equipment. The three attempts below are all answered with 0, and
    // between them they leave the single message 20149.
    host.items.Give(3, 2, {.typeId = 7002, .kind = gw::ItemKind::Equipment});
    EXPECT_EQ(s.Drop(3, 2), 0);             // from the worn equipment
    EXPECT_EQ(s.Drop(1, 4, 7, 1), 0);       // onto a stone cell
    EXPECT_EQ(s.Use(5, 4), 0);              // not from the bag
    EXPECT_EQ(host.remind.messages, std::vector<int>{20149});

    // A closed dialog takes neither a use nor a drop, though cell 4 holds an equipment that was
    // accepted before.
    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(s.Use(1, 4), 0);
    EXPECT_EQ(s.Drop(1, 4), 0);
}

TEST_F(Refine, AnUnrepairableEquipmentAsksBox23AndTheAnswerChecksAgain)
{
    struct Case {
        const char* what;
        // The fields from here to gone describe what changes while the box is open, between the
        // question and its answer.
        int checkAnswer;
        bool expired;
        bool gone;
        bool placed;
        std::vector<int> messages;
    };
    const std::vector<Case> cases = {
        {"placed on any answer", 0, false, false, true, {}},
        {"refused meanwhile", 1, false, false, false, {20158}},
        {"expired meanwhile", 0, true, false, false, {}},
        {"moved away meanwhile", 0, false, true, false, {}},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        th::EquipSetup setup;
        setup.repairable = false;
        th::ItemView* view = r.GiveEquipment(4, setup);
        EXPECT_EQ(r.Use(1, 4), 1);
        ASSERT_EQ(r.host.ui.messageBoxes.size(), 1u);
        const auto& box = r.host.ui.messageBoxes[0];
        EXPECT_EQ(box.text, "此装备为不可修理装备，要进行精炼请确认。");
        EXPECT_EQ(box.caption, "Message");
        EXPECT_EQ(box.style, 4);
        EXPECT_EQ(box.boxId, 23);
        EXPECT_EQ(box.boxName, "Check Message");
        // The use counts as taken, but the equipment is not in the dialog while the question is
        // open.
        EXPECT_EQ(r.SourceOf(0).first, -1);

        // Changed after the first checks passed, so the answer cannot rely on them and has to look
        // at the item again.
        r.host.items.checkAnswers[view] = c.checkAnswer;
        if (c.expired)
            r.host.items.expired.push_back(view);
        if (c.gone)
            r.Bag().ClearCell(4);
        // The answer to another box must neither place the equipment nor use up the waiting
        // placement.
        EXPECT_EQ(r.Answer(24), 0);
        EXPECT_EQ(r.SourceOf(0).first, -1) << c.what;
        EXPECT_EQ(r.Answer(23), 0);
        EXPECT_EQ(r.SourceOf(0).second == 4, c.placed) << c.what;
        // The expired case expects no plain message here, because its notice is formatted and
        // counted on the next line.
        EXPECT_EQ(r.host.remind.messages, c.messages) << c.what;
        EXPECT_EQ(r.host.remind.formatted.size(), c.expired ? 1u : 0u) << c.what;
        r.Answer(23); // the placement was used up
    }
}

TEST_F(Refine, Box9AsksAboutBoundStonesAndItsThreeAnswers)
{
    th::EquipSetup setup;
    setup.bound = false;
    // The question needs both: an equipment that is not bound yet and one whose record asks about
    // binding. The next test shows that either alone does not ask.
    setup.bindQuestion = 1;
    s.GiveEquipment(4, setup);
    s.GiveStones(10, kPlainStone, 1);
    s.GiveStones(11, kBoundStone, 1);
    ASSERT_EQ(s.Use(1, 4), 1);

    ASSERT_EQ(host.info.choiceBoxes.size(), 1u);
    const auto& box = host.info.choiceBoxes[0];
    const std::string tabs(10, '\t');
    // The doubled backslashes put the two characters backslash and n into the text, not a line
    // break. Ten tabs separate its parts.
    EXPECT_EQ(box.text, "\\n\\n    使用已绑定的精炼石进行装备精炼，" + tabs + "精炼无论成功与否，装备都将会与您绑定，" + tabs +
                            "绑定后的装备无法交易，您确定要进行该操作吗？");
    EXPECT_EQ(box.option1, "使用绑定精炼石");
    EXPECT_EQ(box.option2, "只使用未绑定精炼石");
    EXPECT_EQ(box.boxId, 9);
    EXPECT_EQ(s.Grid().GetView(1), nullptr); // nothing listed before the answer

    host.Raise(3100, 7, 8, 1); // another box
    EXPECT_EQ(s.Grid().GetView(1), nullptr);
    // Event 3100/7 carries the box and the answer. With 0 the bound stone in cell 11 is left out,
    // so the one plain stone is all that is listed.
    host.Raise(3100, 7, 9, 0); // plain stones only
    EXPECT_EQ(s.SourceOf(1), std::make_pair(kBag, 10));
    EXPECT_EQ(s.Grid().GetView(2), nullptr);
    host.Raise(3100, 7, 9, 1); // bound stones allowed, bound first
    // The stones are listed anew for the second answer. The bound stone comes first although its
    // bag cell has the higher number.
    EXPECT_EQ(s.SourceOf(1), std::make_pair(kBag, 11));
    EXPECT_EQ(s.SourceOf(2), std::make_pair(kBag, 10));

    // The answer to 3100/5 is posted to the hub's queue as 3100/6 with the same value, not raised
    // at once, so the test looks into the queue.
    EXPECT_EQ(host.Raise(3100, 5, 9, 1), 0);
    ASSERT_EQ(host.hub.queue.size(), 1u);
    EXPECT_EQ(host.hub.queue.back().type, 3100);
    EXPECT_EQ(host.hub.queue.back().sub, 6);
    EXPECT_EQ(host.hub.queue.back().p[0], 1);

    // Event 3100/8 gives up the question: the equipment leaves the dialog, and the last update has
    // empty labels and zeros.
    host.Raise(3100, 8, 9);
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(s.Events(63).back(), "0, '', '', '', 0");

    // Placing the same equipment again asks again.
    s.Use(1, 4);
    EXPECT_EQ(host.info.choiceBoxes.size(), 2u);
}

TEST_F(Refine, BoundOrUnaskedEquipmentUsesBoundStonesWithoutAsking)
{
    // One equipment is bound already, the other does not ask. Using bound stones needs no consent
    // for either.
    for (auto [bound, question] : {std::pair{true, uint8_t(1)}, std::pair{false, uint8_t(0)}}) {
        th::RefineSession r(CreateEquipRefine);
        th::EquipSetup setup;
        setup.bound = bound;
        setup.bindQuestion = question;
        r.GiveEquipment(4, setup);
        r.GiveStones(10, kBoundStone, 2);
        r.Use(1, 4);
        EXPECT_TRUE(r.host.info.choiceBoxes.empty());
        EXPECT_EQ(r.SourceOf(1), std::make_pair(kBag, 10));
        // Both units come from the same bag cell, which therefore is the source of two dialog
        // cells.
        EXPECT_EQ(r.SourceOf(2), std::make_pair(kBag, 10));
    }
}

// ---- stones ----

TEST_F(Refine, StonesAreListedMarkedAndCounted)
{
    struct Stone {
        int cell, type, count;
    };
    struct Case {
        const char* what;
        // Written to level row 4, the row of the level to be reached: the default equipment has
        // level 3.
        int needed;
        std::vector<Stone> bag;
        std::vector<std::pair<int, int>> listed; // dialog cells 1.. -> bag cells
        // Bag cell and mark. The mark is the size of the whole stack and not the units used: with
        // 3 needed from a stack of 5, cell 7 is marked with 5.
        std::map<int, int> marks;
        bool shortage;
        std::string update;                      // first argument of event 63
        // Every stone cell draws the total found, not its own share. With one bound and two plain
        // stones all three cells show 3. When the total falls short of what is needed, the number
        // is red.
        std::vector<std::pair<int, unsigned>> counts; // what the stone cells draw
    };
    const unsigned white = 0xFFFFFFFF, red = 0xFFFF0000;
    const std::vector<Case> cases = {
        {"bound first, plain in a lower cell is marked too", 3, {{20, kBoundStone, 1}, {7, kPlainStone, 2}},
         {{1, 20}, {2, 7}, {3, 7}}, {{20, 1}, {7, 2}}, false, "1", {{3, white}, {3, white}, {3, white}}},
        {"units of one cell", 3, {{7, kPlainStone, 5}}, {{1, 7}, {2, 7}, {3, 7}}, {{7, 5}}, false, "1",
         {{5, white}, {5, white}, {5, white}}},
        {"too few", 3, {{7, kPlainStone, 1}}, {{1, 7}}, {{7, 1}}, true, "0", {{1, red}}},
        {"none", 2, {}, {}, {}, false, "0", {{0, red}}},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        r.SetLevelRow(4, c.needed);
        r.GiveEquipment(4);
        for (const Stone& st : c.bag)
            r.GiveStones(st.cell, st.type, st.count);
        r.Use(1, 4);
        for (const auto& [dialogCell, bagCell] : c.listed)
            EXPECT_EQ(r.SourceOf(dialogCell), std::make_pair(kBag, bagCell)) << c.what;
        // The cell behind the last listed stone must have no source. When no stone was found this
        // is cell 1 itself, which still shows a view of the plain stone to tell what is missing.
        EXPECT_EQ(r.SourceOf(int(c.listed.size()) + 1).first, -1) << c.what;
        EXPECT_EQ(r.Bag().marks, c.marks) << c.what;
        if (!c.listed.empty())
            EXPECT_EQ(r.Grid().GetView(1)->GetProperty(gw::ItemProperty::ShortageMark), c.shortage ? 1 : 0) << c.what;
        else
            EXPECT_EQ(r.Grid().GetView(1)->GetTypeId(), kPlainStone) << c.what;
        EXPECT_EQ(r.Events(231).back(), std::to_string(c.needed)) << c.what;
        EXPECT_EQ(r.Events(63).back().substr(0, 1), c.update) << c.what;

        // Placing may have drawn something already, so the list is emptied before the three cells
        // are drawn on purpose.
        r.host.items.counts.clear();
        for (int cell = 1; cell <= 3; ++cell) {
            // The draw callback finds the container at 0x10 and the cell at 0x14. Cells without a
            // stone draw no number, which is why the shorter cases expect fewer than three counts.
            auto record = th::CallbackRecord({{0x10, 7}, {0x14, cell}});
            r.host.ui.Invoke(gw::UiKind::CellDraw, 7, record.data());
        }
        EXPECT_EQ(r.host.items.counts, c.counts) << c.what;
    }
}

// The missing-stone view is the module's own: the client's object behind it is drawn through its link,
// whatever the order of its interfaces (the count still reads 0 in red), and gives its tooltip.
TEST_F(Refine, TheMissingStoneIsDrawnAndDescribedThroughItsLinkInEveryLayout)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::RefineSession r(CreateEquipRefine);
        r.host.items.madeItemLayout = c.layout;
        r.host.items.madeItemAnswersLink = c.answersLink;
        // Two stones are needed and none is given, so dialog cell 1 gets the view for the missing
        // stone.
        r.SetLevelRow(4, 2);
        r.GiveEquipment(4);
        r.Use(1, 4);
        th::MadeItem* stone = r.host.items.MadeItemOf(r.Grid().GetView(1));
        ASSERT_NE(stone, nullptr) << c.what;
        r.host.items.counts.clear();
        auto draw = th::CallbackRecord({{0x10, 7}, {0x14, 1}});
        EXPECT_EQ(r.host.ui.Invoke(gw::UiKind::CellDraw, 7, draw.data()), 1) << c.what;
        // The made object must be drawn exactly once, in whatever order its interfaces lie.
        EXPECT_EQ(stone->draws, 1) << c.what;
        EXPECT_EQ(r.host.items.counts, (std::vector<std::pair<int, unsigned>>{{0, 0xFFFF0000u}})) << c.what;
        stone->fixedTooltip = "a missing stone";
        // The tooltip callback takes the container at 0x0 and the cell at 0x4, not at 0x10 and
        // 0x14 as drawing does, and writes its text from 0x1c on.
        auto tip = th::CallbackRecord({{0x0, 7}, {0x4, 1}});
        EXPECT_EQ(r.host.ui.Invoke(gw::UiKind::CellTooltip, 7, tip.data()), 1) << c.what;
        EXPECT_STREQ(reinterpret_cast<const char*>(tip.data() + 0x1c), "a missing stone") << c.what;
    }
}

TEST_F(Refine, ListingAgainUnmarksTheCellsOfTheLastListing)
{
    s.GiveEquipment(4);
    s.GiveStones(7, kPlainStone, 2);
    s.Use(1, 4);
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{7, 2}}));
    // The bag changes behind the dialog's back. The stones are not listed again until the event
    // that follows.
    s.Bag().ClearCell(7);
    s.GiveStones(9, kPlainStone, 2);
    host.Raise(2700, 8); // the server moved items
    // Cell 7 must lose its mark although its stones are gone, and only the new stack in cell 9 may
    // carry one.
    EXPECT_EQ(s.Bag().marks, (std::map<int, int>{{9, 2}}));
    s.Lua(N::kLuaUnlockStones);
    EXPECT_TRUE(s.Bag().marks.empty());
}

TEST_F(Refine, LabelsAndTheLevelByteRule)
{
    th::EquipSetup setup;
    // Level 0 here makes the dialog look at the older place of the level, which is written a few
    // lines below.
    setup.level = 0;
    setup.counterCount = 2;
    setup.counters[0] = 3;
    setup.counters[1] = 7;
    setup.counters[2] = 9; // beyond the record's count
    th::ItemView* view = s.GiveEquipment(4, setup);
    gw::WriteField<int8_t>(view->data, 0x19, 5); // an older record keeps the level only here
    s.GiveStones(10, kPlainStone, 2);
    s.Use(1, 4);
    // Placing copies the level from 0x19 to 0xEF, so everything that reads the level afterwards
    // finds 5 in one place.
    EXPECT_EQ(gw::ReadField<int8_t>(view->data, 0xEF), 5);
    // The limits of the three counters are 8, 12 and 16. The record counts two counters, so the
    // third is shown as 0 although a 9 is stored there.
    EXPECT_EQ(s.Events(63).back(), "1, '3/8', '7/12', '0/16', 5");
    EXPECT_EQ(LuaNumber(N::kLuaGetNextLevelInfo), 600.0); // InfoB of level 6
    EXPECT_EQ(LuaNumber(N::kLuaGetEquipLevelByte), 5.0);
    // Without an argument the function returns no value. The argument 7.9 is cut to level 7, whose
    // info is 70.
    EXPECT_EQ(s.Lua(N::kLuaGetLevelInfo), 0);
    EXPECT_EQ(s.Lua(N::kLuaGetLevelInfo, {7.9}), 1);
    EXPECT_EQ(lua_tonumber(host.ui.L, -1), 70.0);
}

TEST_F(Refine, ALevelSixteenFoundLaterEmptiesTheGrid)
{
    th::ItemView* view = s.GiveEquipment(4);
    s.GiveStones(10, kPlainStone, 2);
    s.Use(1, 4);
    // Raised after placing, when the checks have already passed. The refresh by event 2700/8 has
    // to read the level again and treat 16 as it does at placing, with message 20019.
    gw::WriteField<int8_t>(view->data, 0xEF, 16);
    host.Raise(2700, 8);
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(host.remind.messages, std::vector<int>{20019});
}

TEST_F(Refine, CellQueryTooltipAndHoverHighlight)
{
    auto query = th::CallbackRecord({{0x0, 7}, {0x4, 0}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellQuery, 7, query.data()), 1);
    // One sum for three flag bytes of the answer: each of them set to 1 gives 3.
    EXPECT_EQ(query[0x19] + query[0x1a] + query[0x1c], 3);

    // Nothing is placed yet, so cell 0 gives the hint for an empty cell. The same question about
    // container 1 is declined.
    auto tip = th::CallbackRecord({{0x0, 7}, {0x4, 0}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, 7, tip.data()), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(tip.data() + 0x1c), N::kEmptyCellTip);
    auto other = th::CallbackRecord({{0x0, 1}, {0x4, 0}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, 1, other.data()), 0);

    PlaceReady();
    // The text is set on the link behind the displayed stone, so the tooltip must come from there
    // and not from the empty-cell hint.
    static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(1)))->tooltip = "a stone";
    auto stoneTip = th::CallbackRecord({{0x0, 7}, {0x4, 1}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellTooltip, 7, stoneTip.data()), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(stoneTip.data() + 0x1c), "a stone");

    // The pointer rests on the equipment in the bag: dialog cell 0 glows with the clock's frame.
    s.SetImage(-1, 8, 8, 6);
    // The pointer is over bag cell 4, the source of the equipment in the dialog, yet it is dialog
    // cell 0 that must be highlighted.
    auto hover = th::CallbackRecord({{0x0, 1}, {0x4, 4}});
    host.ui.Invoke(gw::UiKind::CellHover, 1, hover.data());
    host.clock.now = 420; // 420 / 50 = 8, frame 8 % 6 = 2
    // The cell is drawn at 30, 40 and the highlight, 8 pixels wide and high, starts 4 pixels
    // further left and up, at 26, 36.
    auto draw = th::CallbackRecord({{0x0, 30}, {0x4, 40}, {0x10, 7}, {0x14, 0}});
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellDraw, 7, draw.data()), 1);
    th::Image* glowImage = th::Images().Find(s.ImagePath(-1));
    ASSERT_EQ(glowImage->draws.size(), 1u);
    EXPECT_EQ(glowImage->draws[0].x, 26);
    EXPECT_EQ(glowImage->draws[0].y, 36);
    EXPECT_EQ(glowImage->draws[0].frame, 2);
    // An image without frames draws nothing rather than dividing by zero.
    glowImage->frames = 0;
    host.ui.Invoke(gw::UiKind::CellDraw, 7, draw.data());
    EXPECT_EQ(glowImage->draws.size(), 1u);
    host.ui.Invoke(gw::UiKind::CellHoverEnd, 0, nullptr);
    // The frames are given back so that the end of hovering is the one thing left that can keep
    // the highlight from being drawn.
    glowImage->frames = 6;
    host.ui.Invoke(gw::UiKind::CellDraw, 7, draw.data());
    EXPECT_EQ(glowImage->draws.size(), 1u);
}

// ---- money ----

// Position 3 gives effect ids 5100 (refine skill 38921) and 5112 (second skill 38941, the discount).
void GiveSkills(th::Host& host, int perMille, int flat, int refineLevel = 2)
{
    // The refine skill comes from the player's capability with its record attached. The second
    // skill has its level and value in the skill levels and its record in the skill records.
    th::PlayerSkill& skill = host.capability.skills[38921];
    skill.level = refineLevel;
    skill.extra = 7;
    skill.record.assign(gw::Skill::RecordSize, 0);
    gw::WriteField<int32_t>(skill.record.data(), gw::Skill::PointsPerUse, 5);
    // The arguments behind the record are the slot, the effect id, the kind and the value. Kind 1
    // is a flat amount and kind 2 a share per mille, so this skill carries 30 and -40.
    th::WriteSkillEffect(skill.record, 0, 5100, 1, 30);
    th::WriteSkillEffect(skill.record, 1, 5100, 2, -40);
    th::WriteSkillEffect(skill.record, 2, 5112, 2, -999); // another skill's effect id
    host.skillLevels.levels[38941] = 3;
    host.skillLevels.values[38941] = 11;
    // The record's key is the skill id times 1000 plus the level: 38941 at level 3 gives 38941003.
    // A different level above would need a different key here.
    std::vector<unsigned char>& second = host.skillRecords.records[38941003];
    second.assign(gw::Skill::RecordSize, 0);
    gw::WriteField<int32_t>(second.data(), gw::Skill::PointsPerUse, 4);
    // The decisive effects lie in slots 0 and 3 with other entries behind them, so a reader has to
    // go through the slots and match id and kind.
    th::WriteSkillEffect(second, 0, 5112, 2, perMille);
    th::WriteSkillEffect(second, 3, 5112, 1, flat);
    th::WriteSkillEffect(second, 4, 5112, 3, 5000); // an unknown kind is ignored
    th::WriteSkillEffect(second, 5, 5100, 1, 777);  // the refine skill's id
}

TEST_F(Refine, MoneyCostWithTheSkillDiscount)
{
    struct Case {
        const char* what;
        int moneyBase, percent, perMille, flat, kind;
        double shown;   // lua_Refine_GetMoney: the base
        int cost;       // what automatic refining budgets
    };
    // A base of 999 less ten per cent is 899.1 and costs 899, and 333 at 50 per cent is 166.5 and
    // rises to 167. 16777217 is the first whole number a 32-bit float cannot hold, so the last
    // digit differs from exact arithmetic, 16777220 instead of 16777219. Kind 0 ignores the skills
    // altogether.
    const std::vector<Case> cases = {
        {"ten per cent off", 1000, 100, -100, 0, 1, 1000, 900},
        {"floor of 899.1", 999, 100, -100, 0, 1, 999, 899},
        {"base rounds up", 333, 50, 0, 0, 1, 167, 167},
        {"flat amount", 1000, 100, 0, 25, 1, 1000, 1025},
        {"single precision", 16777217, 100, 0, 2, 1, 16777217, 16777220},
        {"no family refine", 1000, 100, -100, 0, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        r.refine->Open(static_cast<uint8_t>(c.kind));
        GiveSkills(r.host, c.perMille, c.flat);
        r.SetLevelRow(4, 2, c.percent);
        th::EquipSetup setup;
        setup.moneyBase = c.moneyBase;
        r.GiveEquipment(4, setup);
        r.GiveStones(10, kPlainStone, 2);
        r.Use(1, 4);
        ASSERT_EQ(r.Lua(N::kLuaGetMoney), 1);
        EXPECT_EQ(lua_tonumber(r.host.ui.L, -1), c.shown) << c.what;
        r.Lua(N::kLuaAutoSetParam, {1, 100});
        // Stone and money budgets are far above one refine and the target is the top level, so the
        // money carried decides alone.
        r.Lua(N::kLuaAutoSetParam, {2, 2e9});
        r.Lua(N::kLuaAutoSetParam, {3, -1});
        r.Lua(N::kLuaAutoSetParam, {6, 16});
        // The discounted cost is not returned to the script, so it is enclosed: with exactly that
        // much money the cycle is possible, with one less it is not.
        r.host.items.money = c.cost;
        r.Lua(N::kLuaAutoCanDo);
        EXPECT_EQ(lua_tonumber(r.host.ui.L, -1), 1.0) << c.what;
        r.host.items.money = c.cost - 1;
        r.Lua(N::kLuaAutoCanDo);
        EXPECT_EQ(lua_tonumber(r.host.ui.L, -1), 0.0) << c.what;
    }
}

TEST_F(Refine, MoneyWithoutASourceOrWithoutARow)
{
    PlaceReady();
    // Without a row there is no price and the answer is 0. Once the equipment has left its bag
    // cell the answer becomes -1, so a script can tell the two apart.
    s.RemoveLevelRow(4);
    EXPECT_EQ(LuaNumber(N::kLuaGetMoney), 0.0);
    s.Bag().ClearCell(4);
    EXPECT_EQ(LuaNumber(N::kLuaGetMoney), -1.0);
}

TEST_F(Refine, SkillDiscountInfoTable)
{
    PlaceReady();
    // The dialog was opened without the family refine, so the script gets nil and not a table,
    // although an equipment is placed.
    ASSERT_EQ(s.Lua(N::kLuaGetSkillDiscountInfo), 1);
    EXPECT_TRUE(lua_isnil(host.ui.L, -1));

    struct Case {
        const char* what;
        int position, refineLevel;
        // -12345 is a marker outside the values used, so a key that is absent is not mistaken for
        // one that holds 0.
        std::vector<double> values; // the eleven keys in order; -12345 for a key left unset
    };
    // At level 1 the refine skill's four values are 0 while the second skill keeps its own.
    // Position 6 has no skills: most of its skill keys are not set at all, and the remaining ones
    // hold 0.
    const std::vector<Case> cases = {
        {"both skills", 3, 2, {99, 1, 5, 30, -40, 7, 4, 25, -100, 11, 3}},
        {"refine skill of level 1", 3, 1, {99, 1, 0, 0, 0, 0, 4, 25, -100, 11, 3}},
        {"position without skills", 6, 2, {99, 0, -12345, -12345, -12345, 0, -12345, -12345, -12345, 0, 0}},
    };
    const char* keys[11] = {N::kKeySkillPoints,  N::kKeyTier,          N::kKeyRefinePoints, N::kKeyRefineFlat,
                            N::kKeyRefinePerMille, N::kKeyRefineExtra, N::kKeySecondPoints, N::kKeySecondFlat,
                            N::kKeySecondPerMille, N::kKeySecondValue, N::kKeySecondLevel};
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        r.refine->Open(1);
        r.host.skillPoints.points = 99;
        GiveSkills(r.host, -100, 25, c.refineLevel);
        th::EquipSetup setup;
        setup.position = c.position;
        r.GiveEquipment(4, setup);
        r.Use(1, 4);
        ASSERT_EQ(r.Lua(N::kLuaGetSkillDiscountInfo), 1);
        ASSERT_TRUE(lua_istable(r.host.ui.L, -1));
        for (int i = 0; i < 11; ++i) {
            // Pushes the field above the table. It is popped again before the next round, since
            // the table has to be on top for index -1.
            lua_getfield(r.host.ui.L, -1, keys[i]);
            const double v = lua_isnil(r.host.ui.L, -1) ? -12345.0 : lua_tonumber(r.host.ui.L, -1);
            lua_pop(r.host.ui.L, 1);
            EXPECT_EQ(v, c.values[size_t(i)]) << c.what << " " << keys[i];
        }
    }
}

// A refine without the family skills uses no skill points: an earlier family refine's points must not
// count against the automatic-refining budget.
TEST_F(Refine, SkillPointsAreResetForARefineWithoutTheFamilySkills)
{
    s.refine->Open(1);
    GiveSkills(host, 0, 0);
    host.skillPoints.points = 100;
    PlaceReady();
    s.Lua(N::kLuaGetSkillDiscountInfo); // 5 points per refine
    // A point budget of 0 cannot pay for a refine of 5 points, although stones, money and target
    // would allow it.
    AutoParams(100, 100000, 0, 16);
    host.items.money = 100000;
    EXPECT_EQ(LuaNumber(N::kLuaAutoCanDo), 0.0);

    // Opened again without the family refine and placed anew. The budgets are the same as before,
    // so the answer can only change because a refine now uses no points.
    s.refine->Open(0);
    s.Use(1, 4);
    s.Lua(N::kLuaGetMoney);
    EXPECT_EQ(LuaNumber(N::kLuaAutoCanDo), 1.0);
}

// ---- the cycle ----

TEST_F(Refine, AWholeCycleDrawByDraw)
{
    // Control 57 is 10 x 41 at (100, 200), every image 21 x 20: centred at (95, 210), the divisions
    // truncating toward zero. Control 58 is 41 x 40 at (300, 400): centred at (310, 410).
    s.SetImage(4, 21, 20, 4);
    th::EquipSetup setup;
    setup.level = 8;
    setup.counterCount = 3;
    setup.counters[0] = 1, setup.counters[1] = 2, setup.counters[2] = 3;
    th::ItemView* equipment = s.GiveEquipment(4, setup);
    s.GiveStones(10, kPlainStone, 2);
    s.Use(1, 4);
    s.Start();
    // Start by itself does not begin the cycle. It asks the safe lock with check id 24, and the
    // drawing stays empty until the lock has passed.
    ASSERT_EQ(host.safeLock.calls.size(), 1u);
    EXPECT_EQ(host.safeLock.calls[0].checkId, 24);
    EXPECT_FALSE(host.safeLock.calls[0].withBuffer);
    EXPECT_EQ(s.DrawFrame(), ""); // idle: nothing drawn
    s.PassClearance();
    ASSERT_EQ(s.stateControl->set.size(), 1u);
    // Command 205 turns the state control on with 1 when the cycle begins. The server's result
    // turns it back to 0.
    EXPECT_EQ(s.stateControl->set[0].cmd, 205);
    EXPECT_EQ(s.stateControl->set[0].value, 1.0);

    // A draw is written as image, frame and position, so 1:0@94,167 is image 1 with frame 0 at 94,
    // 167. Images of the same draw are separated by a blank, and an empty string means that
    // nothing was drawn.
    auto repeat = [](int n, const std::string& draw) { return std::vector<std::string>(size_t(n), draw); };
    auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Stage 1: image 1, two frames, each frame four draws, the last one draw.
    std::vector<std::string> expected = then(repeat(4, "1:0@94,167"), {"1:1@94,167"});
    // Stage 2: image 4, four frames; control 58 shows image 0 from the stage's fourth frame.
    expected = then(expected, repeat(4, "4:0@95,167"));
    expected = then(expected, repeat(4, "4:1@95,167"));
    expected = then(expected, repeat(4, "4:2@95,167"));
    expected = then(expected, {"0:0@310,410 4:3@95,167"});
    // Stage 3 sends, then stage 4 holds image 4's last frame.
    expected = then(expected, {"4:3@93,167", "4:3@95,167", "4:3@95,167"});
    std::vector<std::string> drawn;
    int requestAt = -1;
    for (size_t i = 0; i < expected.size(); ++i) {
        drawn.push_back(s.DrawFrame());
        // Notes the first draw after which the request is found, counted from 1.
        if (requestAt < 0 && host.RequestCount() == 1)
            requestAt = int(i) + 1;
    }
    EXPECT_EQ(drawn, expected);
    // Stage 1 takes 4 + 1 draws and stage 2 takes 4 + 4 + 4 + 1, together 18, so the request
    // leaves with the nineteenth.
    EXPECT_EQ(requestAt, 19); // the one draw of stage 3
    EXPECT_EQ(s.Cues(), (std::vector<std::pair<int, uint32_t>>{{7, gw::Cue::Start}}));

    // The server refines to 9 and sends its milestone notice.
    gw::WriteField<int8_t>(equipment->data, 0xEF, 9);
    // The host keeps the level in the record and in the item object, and both are raised before
    // the reply, since the dialog reads the equipment again when the result arrives.
    host.items.HeldItemAt(kBag, 4)->refineLevel = 9;
    // The reply with kind 1 carries the result 0 and bag cell 4 and is taken with 1. The notice of
    // kind 13 is used as well, but answers 0.
    EXPECT_EQ(host.Reply(0, 1, {4}), 1);
    EXPECT_EQ(host.Reply(0, 13), 0);
    EXPECT_EQ(host.remind.messages, std::vector<int>{20022});
    EXPECT_EQ(s.Cues().back().second, gw::Cue::Success);
    EXPECT_EQ(s.stateControl->set.back().value, 0.0);
    // The equipment stays in the dialog after a success, so the next refine can start without
    // placing it again.
    EXPECT_EQ(s.SourceOf(0), std::make_pair(kBag, 4));
    const size_t updatesBefore = s.Events(63).size();

    // Stage 5: image 4's last frame until image 3's eighth frame, under the success image.
    expected = then(repeat(4, "4:3@95,167 5:0@93,167"), {"4:3@95,167 5:1@93,167"});
    // Stage 6: images 7 and 2 above the equipment.
    expected = then(expected, repeat(4, "2:0@95,130 7:0@95,130"));
    expected = then(expected, {"2:1@95,130 7:1@95,130"});
    // Stage 7: the milestone images, image 8 at the first milestone position (-121, 117 from the corner).
    expected = then(expected, repeat(4, "8:0@-21,317 9:0@93,167"));
    // The cycle ends with a draw that shows nothing, and from then on the dialog is idle.
    expected = then(expected, {"8:1@-21,317 9:1@93,167", ""});
    drawn.clear();
    for (size_t i = 0; i < expected.size(); ++i)
        drawn.push_back(s.DrawFrame());
    EXPECT_EQ(drawn, expected);
    EXPECT_TRUE(s.Idle());
    const std::vector<std::string> updates = s.Events(63);
    ASSERT_EQ(updates.size(), updatesBefore + 2); // the refreshed stones, then the end of the milestone
    // The last update shows level 9 and the three counters 1, 2 and 3 against their limits of 8,
    // 12 and 16.
    EXPECT_EQ(updates.back(), "1, '1/8', '2/12', '3/16', 9");
    EXPECT_TRUE(s.Events(292).empty()); // automatic refining is off
}

TEST_F(Refine, AFailedRefineFromAMilestoneLevelShowsOneMoreImage)
{
    struct Case {
        int level;
        // For level 8 the extra image is at 100 - 121 - 4 = -25 and 200 + 124 = 324. Levels 10 and
        // 12 use -34 and 53 and give 62 and 149. Level 9 has no milestone above it and shows the
        // failure image alone.
        std::string firstDraw;
    };
    // Image 10 at (x + mx - 4, y + 124) with mx -121, -34, 53; the two counters move together.
    const std::vector<Case> cases = {
        {8, "4:1@95,167 6:0@93,167 10:0@-25,324"},
        {10, "4:1@95,167 6:0@93,167 10:0@62,324"},
        {12, "4:1@95,167 6:0@93,167 10:0@149,324"},
        {9, "4:1@95,167 6:0@93,167"},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        // Three frames for both images, so the counters can be seen to move together over more
        // than one step.
        r.SetImage(6, 21, 20, 3);
        r.SetImage(10, 21, 20, 3);
        th::EquipSetup setup;
        setup.level = c.level;
        r.GiveEquipment(4, setup);
        r.GiveStones(10, kPlainStone, 2);
        r.Use(1, 4);
        r.RunToRequest();
        EXPECT_EQ(r.host.Reply(-1, 1, {4}), 1);
        // A result other than 0 is passed on as the message number just as it came, here -1.
        EXPECT_EQ(r.host.remind.messages, std::vector<int>{-1});
        EXPECT_EQ(r.Cues().back().second, gw::Cue::Failure);
        std::vector<std::string> drawn;
        // A frame lasts four draws, so the fifth draw is the first to show frame 1.
        for (int i = 0; i < 5; ++i)
            drawn.push_back(r.DrawFrame());
        EXPECT_EQ(drawn[0], c.firstDraw) << c.level;
        std::string second = c.firstDraw;
        // Turns the frame of both images from 0 to 1 to get the expected fifth draw. Level 9 has
        // no image 10, hence the test that the text was found.
        for (std::string from : {"6:0", "10:0"})
            if (size_t at = second.find(from); at != std::string::npos)
                second.replace(at, from.size(), from.substr(0, from.size() - 1) + "1");
        EXPECT_EQ(drawn[4], second) << c.level;
        // Stage 5 has three frames and takes 4 + 4 + 1 = 9 draws, of which 5 are done. The
        // remaining 4 and the 5 draws of stage 6 make 9.
        EXPECT_EQ(r.DrawUntilIdle(), 9) << c.level; // the rest of stage 5, then stage 6; no milestone
    }
}

TEST_F(Refine, RequestPayloadByteForByte)
{
    s.refine->Open(1);
    s.SetLevelRow(4, 3);
    s.GiveEquipment(4);
    s.GiveStones(7, kPlainStone, 2);
    s.GiveStones(20, kBoundStone, 1);
    s.Use(1, 4);
    // Target level 9 and the permission for a substitute fill bytes 1 and 2. They go out because
    // automatic refining is switched on; without it both bytes stay 0.
    s.Lua(N::kLuaAutoSetParam, {6, 9});
    s.Lua(N::kLuaAutoSetParam, {5, 1});
    s.Lua(N::kLuaAutoSetSwitch, {1});
    s.RunToRequest();
    ASSERT_EQ(host.RequestCount(), 1);
    EXPECT_EQ(host.LastRequest()->p[0], 5);
    // The request has a fixed size, so every place that is not listed must be 0, including the
    // stone slots that are not used.
    std::vector<uint8_t> expected(138, 0);
    // An item takes four bytes: container, 0xFF, cell and number of units. Stones start at byte 9,
    // and six slots of four bytes reach up to byte 32, just before the family byte at 33.
    const std::vector<std::pair<int, uint8_t>> bytes = {
        {0, 1}, {1, 9}, {2, 1},                        // refine, target level, substitute
        {3, 1}, {4, 0xFF}, {5, 4}, {6, 1},             // the equipment
        {7, 2}, {8, 0},                                // two stone cells
        {9, 1}, {10, 0xFF}, {11, 20}, {12, 1},         // the bound stone first
        {13, 1}, {14, 0xFF}, {15, 7}, {16, 2},         // then two plain stones of one cell
        {33, 3},                                       // family refine
    };
    for (auto [at, value] : bytes)
        expected[size_t(at)] = value;
    EXPECT_EQ(LastRequestBytes(), expected);
}

TEST_F(Refine, RequestWithoutAutomaticRefiningOrFamily)
{
    s.GiveEquipment(4);
    s.GiveStones(9, kPlainStone, 3);
    s.SetLevelRow(4, 3);
    // Three units out of one bag cell make a single slot with the number 3, not three slots.
    s.Use(1, 4);
    s.RunToRequest();
    std::vector<uint8_t> expected(138, 0);
    for (auto [at, value] : std::vector<std::pair<int, uint8_t>>{
             {0, 1}, {3, 1}, {4, 0xFF}, {5, 4}, {6, 1}, {7, 1}, {9, 1}, {10, 0xFF}, {11, 9}, {12, 3}})
        expected[size_t(at)] = value;
    EXPECT_EQ(LastRequestBytes(), expected);
}

// A start that cannot send returns to idle instead of waiting for a reply that never comes.
TEST_F(Refine, AStartThatCannotSendReturnsToIdle)
{
    struct Case {
        const char* what;
        // Runs after the safe lock has passed and before the first draw, so the cycle is already
        // under way and the fault is met when the request should be sent.
        std::function<void(th::RefineSession&)> spoil;
        bool tip;
    };
    const std::vector<Case> cases = {
        {"stone cell emptied", [](th::RefineSession& r) { r.Grid().ClearCell(1); }, false},
        {"equipment cell emptied", [](th::RefineSession& r) { r.Grid().ClearCell(0); }, false},
        {"no row for the level", [](th::RefineSession& r) { r.RemoveLevelRow(4); }, false},
        {"stones gone", [](th::RefineSession& r) { r.Bag().ClearCell(10); }, true},
        {"stones in more cells than the request holds", [](th::RefineSession& r) {
             // Seven stones in seven cells are enough in number, but the request has six slots, so
             // this counts as a shortage and shows the tip.
             r.SetLevelRow(4, 7);
             r.Bag().ClearCell(10);
             for (int cell = 20; cell < 27; ++cell)
                 r.GiveStones(cell, kPlainStone, 1);
         }, true},
        {"dialog closed", [](th::RefineSession& r) { r.Lua(N::kLuaSetOpen, {0}); }, false},
        {"no service hub to send through", [](th::RefineSession& r) { r.host.kernel.hub = nullptr; }, false},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        r.GiveEquipment(4);
        r.GiveStones(10, kPlainStone, 2);
        r.Use(1, 4);
        r.Start();
        r.PassClearance();
        c.spoil(r);
        r.DrawUntilIdle();
        EXPECT_TRUE(r.Idle()) << c.what;
        EXPECT_EQ(r.host.RequestCount(), 0) << c.what;
        // The last text is read only if there is one. The tip belongs to the cases where the
        // stones fall short; the others go back to idle without it.
        const bool tipShown = !r.host.info.texts.empty() && r.host.info.texts.back() == N::kStonesShortTip;
        EXPECT_EQ(tipShown, c.tip) << c.what;
        // Needed after the case that took the hub away; for the others it changes nothing.
        r.host.kernel.hub = &r.host.hub;
        // And the next start works again.
        r.host.safeLock.calls.clear();
        r.Start();
        // A start that is not idle asks no clearance, so the new call shows that no trace of the
        // failed cycle is left.
        EXPECT_EQ(r.host.safeLock.calls.size(), 1u) << c.what;
    }
}

TEST_F(Refine, SafeLockClearance)
{
    PlaceReady();
    // A clearance nobody asked for starts nothing.
    EXPECT_EQ(host.Raise(5400, 4, 24), 1);
    // The clearance for id 24 is taken, but without a question before it no start cue may sound.
    // Id 6 belongs to someone else and is declined.
    EXPECT_TRUE(s.Cues().empty());
    EXPECT_EQ(host.Raise(5400, 4, 6), 0);

    // Two quick starts, two clearances: one refine.
    s.Start();
    s.Start();
    EXPECT_EQ(host.safeLock.calls.size(), 2u);
    s.PassClearance();
    // The first clearance has used up the question, so the second must not start the cycle over.
    s.PassClearance();
    EXPECT_EQ(s.Cues().size(), 1u);
    // Limited to 30 draws, because a cycle that waits for the server does not return to idle by
    // drawing.
    s.DrawUntilIdle(30);
    EXPECT_EQ(host.RequestCount(), 1);
    s.Start(); // not idle: no clearance asked
    EXPECT_EQ(host.safeLock.calls.size(), 2u);
    host.Reply(0, 1, {4});
    s.DrawUntilIdle();
    // Both questions were asked before the first refine. The late answer must not start another
    // one now that the dialog is idle and would accept a start.
    s.PassClearance(); // the second answer arriving late
    EXPECT_TRUE(s.Idle());

    // Refused: nothing starts, and a late pass after the refusal neither.
    s.Start();
    EXPECT_EQ(host.Raise(5400, 2, 24), 1);
    EXPECT_EQ(host.Raise(5400, 2, 6), 0);
    // The refusal withdrew the question, so a pass that comes afterwards finds nothing waiting.
    s.PassClearance();
    EXPECT_TRUE(s.Idle());
    EXPECT_EQ(s.Cues().size(), 2u); // start and success of the first refine
}

// A safe lock without a password answers while it is still being asked.
TEST_F(Refine, ASafeLockThatAnswersAtOnce)
{
    struct Case {
        const char* what;
        int sub;      // 5400/4 passed, 5400/2 closed
        bool started;
    };
    const std::vector<Case> cases = {{"passed at once", 4, true}, {"closed at once", 2, false}};
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        r.GiveEquipment(4);
        r.GiveStones(10, kPlainStone, 2);
        r.Use(1, 4);
        // Raises the answer from inside the call that asks. The dialog has to note that it is
        // waiting before it asks, or it would drop this answer as one nobody asked for.
        r.host.safeLock.onConfirm = [&](int checkId) { r.host.Raise(5400, c.sub, checkId); };
        r.Start();
        EXPECT_EQ(r.Idle(), !c.started) << c.what;
        EXPECT_EQ(r.Cues().size(), c.started ? 1u : 0u) << c.what;
        r.host.safeLock.onConfirm = nullptr;
        // With the lock passed the cycle draws up to its request and then waits, so the limit ends
        // the loop. With the lock closed the dialog is idle already.
        r.DrawUntilIdle(30);
        EXPECT_EQ(r.host.RequestCount(), c.started ? 1 : 0) << c.what;
        r.PassClearance(); // nothing asked any more
        EXPECT_EQ(r.Cues().size(), c.started ? 1u : 0u) << c.what;
    }
}

TEST_F(Refine, RepliesOfOtherModulesAndBadCells)
{
    PlaceReady();
    // A reply of another kind and an event without data are both declined with 0 and show no
    // message.
    EXPECT_EQ(host.Reply(0, 5), 0);
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0);
    EXPECT_TRUE(host.remind.messages.empty());

    host.logger.lines.clear();
    EXPECT_EQ(host.Reply(20158, 1, {120}), 1);
    EXPECT_EQ(host.Reply(20158, 1, {30}), 1); // no item there
    // The cell is a signed byte: 0x85 is 133, and 133 - 256 = -123. A negative cell is skipped
    // without a log line, while 120 and the empty cell 30 are logged as 707 and 702.
    EXPECT_EQ(host.Reply(20158, 1, {0x85}), 1); // -123: ignored
    const std::string prefix = "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipRefine Line:";
    EXPECT_EQ(host.logger.lines, (std::vector<std::string>{prefix + "707", prefix + "702"}));
    // The result's message is shown for all three replies, so a bad cell does not keep the player
    // from hearing of it.
    EXPECT_EQ(host.remind.messages, (std::vector<int>{20158, 20158, 20158}));
    EXPECT_EQ(s.SourceOf(0), std::make_pair(kBag, 4));
}

// The notice names the level reached: 9, 11 and 13 place image 8 at -121, -34 and 53 from the control's
// corner; a level that gives no index of that table shows no milestone.
TEST_F(Refine, MilestoneNoticePositionsAndLevelsOutsideTheTable)
{
    struct Case {
        int level;
        std::string milestoneDraw; // the first draw of stage 7, or "" when there is none
    };
    // With the control at 100, 200 the three positions give 100 - 121 = -21, 100 - 34 = 66 and 100
    // + 53 = 153, each at a height of 200 + 117 = 317.
    const std::vector<Case> cases = {
        {9, "8:0@-21,317 9:0@93,167"}, {11, "8:0@66,317 9:0@93,167"}, {13, "8:0@153,317 9:0@93,167"},
        {7, ""}, {15, ""},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        th::EquipSetup setup;
        // The equipment starts one level lower and is raised to the case's level just before the
        // reply, as the server would do it.
        setup.level = c.level - 1;
        th::ItemView* view = r.GiveEquipment(4, setup);
        r.GiveStones(10, kPlainStone, 2);
        r.Use(1, 4);
        r.RunToRequest();
        gw::WriteField<int8_t>(view->data, 0xEF, static_cast<int8_t>(c.level));
        r.host.Reply(0, 1, {4});
        r.host.Reply(0, 13);
        // Two-frame images take 4 + 1 draws, so stages 5 and 6 together need ten. The next draw is
        // either the first one of the milestone or the one that finds the cycle over.
        for (int i = 0; i < 10; ++i) // stages 5 and 6
            r.DrawFrame();
        EXPECT_EQ(r.DrawFrame(), c.milestoneDraw) << c.level;
        EXPECT_EQ(r.Idle(), c.milestoneDraw.empty()) << c.level;
    }
}

TEST_F(Refine, MissingResultImagesSkipTheirDraws)
{
    th::RefineSession r(CreateEquipRefine);
    // The constructor has loaded all images already. They are unloaded so that the second load can
    // miss numbers 5, 6 and 7.
    r.host.UnloadUi();
    for (int i : {5, 6, 7})
        th::Images().shapes[r.ImagePath(i)].missing = true;
    r.host.LoadUi();
    r.GiveEquipment(4);
    r.GiveStones(10, kPlainStone, 2);
    r.Use(1, 4);
    r.RunToRequest();
    r.host.Reply(-1, 1, {4});
    r.host.Reply(0, 13);
    // Without an image to time it a stage lasts a single draw, so the cycle still ends instead of
    // standing still.
    EXPECT_EQ(r.DrawUntilIdle(), 2); // stage 5 ends at once, then stage 6, no milestone
    EXPECT_TRUE(r.Idle());
}

// Images without frames draw nothing; their stages end at their first draw and the request still goes out.
TEST_F(Refine, ImagesWithoutFramesSkipTheirDraws)
{
    for (int i : {0, 1, 4})
        s.SetImage(i, 21, 20, 0);
    PlaceReady();
    std::vector<std::string> drawn;
    EXPECT_EQ(s.RunToRequest(), 3); // stage 1, stage 2, then the one draw of stage 3
    ASSERT_EQ(host.RequestCount(), 1);
    // These three draws come after the request, while the dialog waits for the server and would
    // normally hold the last frame of image 4.
    for (int i = 0; i < 3; ++i)
        drawn.push_back(s.DrawFrame());
    EXPECT_EQ(drawn, std::vector<std::string>(3, "")); // waiting, image 4 has no last frame
    // Drawing nothing is not the same as being idle: the dialog still waits for the reply.
    EXPECT_FALSE(s.Idle());
}

TEST_F(Refine, ClearEquipAndPlacingWaitWhileACycleRuns)
{
    PlaceReady();
    s.GiveEquipment(5);
    s.RunToRequest();
    // Clearing and placing another equipment are both tried while the request is out. The source
    // must stay cell 4, since the reply will be about that equipment.
    s.Lua(N::kLuaClearEquip, {1, 0});
    s.Use(1, 5);
    EXPECT_EQ(s.SourceOf(0), std::make_pair(kBag, 4));
    // Sets the cycle back to idle by force. The clearing that was ignored above now works.
    s.Lua(N::kLuaResetStage);
    EXPECT_TRUE(s.Idle());
    s.Lua(N::kLuaClearEquip, {1, 0});
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
}

// ---- automatic refining ----

TEST_F(Refine, AutomaticRefiningTest)
{
    struct Case {
        const char* what;
        std::function<void(th::RefineSession&)> arrange;
        bool canDo;
        // The text of event 294: what is left of the stone, money and point budgets. Negative
        // budgets are shown as 0.
        std::string budgets;
    };
    auto params = [](int stones, int money, int points, int target) {
        // The values are copied into the returned function, because it runs later, when these
        // parameters no longer exist.
        return [=](th::RefineSession& r) {
            r.Lua(N::kLuaAutoSetParam, {1, double(stones)});
            r.Lua(N::kLuaAutoSetParam, {2, double(money)});
            r.Lua(N::kLuaAutoSetParam, {3, double(points)});
            r.Lua(N::kLuaAutoSetParam, {4, 77.0}); // no such parameter
            r.Lua(N::kLuaAutoSetParam, {6, double(target)});
        };
    };
    auto with = [](std::function<void(th::RefineSession&)> a, std::function<void(th::RefineSession&)> b) {
        return [=](th::RefineSession& r) {
            a(r);
            b(r);
        };
    };
    // One refine costs 1000 money and two stones. 999 is short, while 500 and 500 extra together
    // are enough. The substitute for both stones costs 40 gold, so 39 is refused.
    const std::vector<Case> cases = {
        {"everything allows it", params(10, 5000, -1, 5), true, "10, 5000, 0"},
        {"target reached", params(10, 5000, -1, 3), false, "10, 5000, 0"},
        {"no stone budget", params(0, 5000, -1, 5), false, "0, 5000, 0"},
        {"negative stone budget", params(-1, 5000, -1, 5), false, "0, 5000, 0"},
        {"money budget too small", params(10, 999, -1, 5), false, "10, 999, 0"},
        {"not enough money", with(params(10, 5000, -1, 5), [](th::RefineSession& r) { r.host.items.money = 999; }),
         false, "10, 5000, 0"},
        {"money and extra money", with(params(10, 5000, -1, 5), [](th::RefineSession& r) {
             r.host.items.money = 500;
             r.host.items.extraMoney = 500;
         }), true, "10, 5000, 0"},
        {"skill budget 0 for no points", params(10, 5000, 0, 5), true, "10, 5000, 0"},
        {"stones gone", with(params(10, 5000, -1, 5), [](th::RefineSession& r) { r.Bag().ClearCell(10); }), false,
         "10, 5000, 0"},
        {"substitute for gold", with(params(10, 5000, -1, 5), [](th::RefineSession& r) {
             r.Bag().ClearCell(10);
             r.Lua(N::kLuaAutoSetParam, {5, 1});
             r.host.items.gold = 40;
         }), true, "10, 5000, 0"},
        {"substitute short of gold", with(params(10, 5000, -1, 5), [](th::RefineSession& r) {
             r.Bag().ClearCell(10);
             r.Lua(N::kLuaAutoSetParam, {5, 1});
             r.host.items.gold = 39;
         }), false, "10, 5000, 0"},
    };
    for (const Case& c : cases) {
        th::RefineSession r(CreateEquipRefine);
        r.GiveEquipment(4);
        r.GiveStones(10, kPlainStone, 2);
        r.Use(1, 4);
        // Set before arrange runs, so that a case can still lower it.
        r.host.items.money = 1000;
        r.Lua(N::kLuaGetMoney);
        c.arrange(r);
        r.host.ui.scriptEvents.clear();
        ASSERT_EQ(r.Lua(N::kLuaAutoCanDo), 1);
        EXPECT_EQ(lua_tonumber(r.host.ui.L, -1), c.canDo ? 1.0 : 0.0) << c.what;
        EXPECT_EQ(r.Events(294), std::vector<std::string>{c.budgets}) << c.what;
        // Event 293 is raised only when the test fails, and event 294 in both cases.
        EXPECT_EQ(r.Events(293).size(), c.canDo ? 0u : 1u) << c.what;
        // Opening a cycle makes the same test again: it asks the safe lock when refining is
        // possible and otherwise shows message 54157.
        r.Lua(N::kLuaAutoOpenOneCycle);
        EXPECT_EQ(r.host.safeLock.calls.size(), c.canDo ? 1u : 0u) << c.what;
        EXPECT_EQ(r.host.remind.messages, c.canDo ? std::vector<int>{} : std::vector<int>{54157}) << c.what;
    }
}

TEST_F(Refine, AutomaticRefiningRunsCyclesAndCountsWhatTheyUse)
{
    StartAutomaticCycle();
    // Draws up to the request and then waits; 30 is the limit that ends the loop, since the reply
    // is sent by the line after it.
    s.DrawUntilIdle(30);
    host.Reply(0, 1, {4});
    s.DrawUntilIdle();
    // Event 292 tells the script that an automatic cycle has ended, so that it may open the next
    // one. It is not raised once the switch is off.
    EXPECT_EQ(s.Events(292), std::vector<std::string>{""});
    host.ui.scriptEvents.clear();
    EXPECT_EQ(LuaNumber(N::kLuaAutoCanDo), 1.0);
    // Two stones and 1000 money were used, so 10 and 5000 have become 8 and 4000.
    EXPECT_EQ(s.Events(294), std::vector<std::string>{"8, 4000, 0"});

    s.Lua(N::kLuaAutoSetSwitch, {0}); // idle: off at once, the used amounts reported and cleared
    EXPECT_EQ(s.Events(294).back(), "8, 4000, 0");
    s.Lua(N::kLuaAutoCanDo);
    // The used amounts were cleared with the switch, but the budgets were not, so the full 10 and
    // 5000 are back. Clearing the parameters brings them to 0.
    EXPECT_EQ(s.Events(294).back(), "10, 5000, 0");
    s.Lua(N::kLuaAutoClearParam);
    s.Lua(N::kLuaAutoCanDo);
    EXPECT_EQ(s.Events(294).back(), "0, 0, 0");
}

TEST_F(Refine, ASwitchOffDuringACycleWaitsForTheResult)
{
    StartAutomaticCycle();
    host.ui.scriptEvents.clear();
    s.Lua(N::kLuaAutoSetSwitch, {0});
    // A cycle is running, so the switch-off is kept for later and no amounts are reported yet.
    EXPECT_TRUE(s.Events(294).empty());
    s.DrawUntilIdle(30);
    // Byte 1 is the target level, 6, which is sent only while automatic refining is on.
    EXPECT_EQ(host.LastRequest()->request[1], 6); // still an automatic refine
    s.Lua(N::kLuaAutoSetSwitch, {0});           // asked twice: reports now and again in stage 5
    EXPECT_EQ(s.Events(294).size(), 1u);
    host.Reply(0, 1, {4});
    s.DrawFrame();
    // The first draw after the reply belongs to stage 5, where the pending switch-off takes effect
    // and reports once more.
    EXPECT_EQ(s.Events(294).size(), 2u);
    s.DrawUntilIdle();
    EXPECT_TRUE(s.Events(292).empty());
}

// A switch-off asked during a cycle that ends without a result is honoured when it returns to idle.
TEST_F(Refine, ASwitchOffIsHonouredWhenACycleEndsWithoutAResult)
{
    StartAutomaticCycle();
    // Asked while the cycle runs, so it has to wait. With the stone cell emptied below there will
    // be no request and no result to carry it out.
    s.Lua(N::kLuaAutoSetSwitch, {0});
    s.Grid().ClearCell(1);
    host.ui.scriptEvents.clear();
    s.DrawUntilIdle();
    EXPECT_EQ(host.RequestCount(), 0);
    // The return to idle carries out the waiting switch-off: one report, and no event 292 that
    // would invite another cycle.
    EXPECT_EQ(s.Events(294).size(), 1u);
    EXPECT_TRUE(s.Events(292).empty());

    // Switched back on during a cycle, the pending switch-off is forgotten.
    s.Use(1, 4);
    s.Lua(N::kLuaAutoSetSwitch, {1});
    s.Lua(N::kLuaAutoOpenOneCycle);
    s.PassClearance();
    s.Lua(N::kLuaAutoSetSwitch, {0});
    // Back on before the cycle ends. The event 292 expected at the end shows that the earlier
    // switch-off was dropped and automatic refining goes on.
    s.Lua(N::kLuaAutoSetSwitch, {1});
    s.DrawUntilIdle(30);
    host.Reply(0, 1, {4});
    s.DrawUntilIdle();
    EXPECT_EQ(s.Events(292), std::vector<std::string>{""});
}

TEST_F(Refine, AutomaticRefiningMakesUpForMissingStonesWhenAllowed)
{
    s.SetLevelRow(4, 3);
    s.GiveEquipment(4);
    // One stone of the three needed. The other two have to be made up from the 100 gold, which
    // covers the 40 that two stones cost in the test above.
    s.GiveStones(10, kPlainStone, 1);
    s.Use(1, 4);
    host.items.money = 10000;
    host.items.gold = 100;
    s.Lua(N::kLuaGetMoney);
    AutoParams(10, 5000, -1, 6);
    s.Lua(N::kLuaAutoSetParam, {5, 1});
    s.Lua(N::kLuaAutoSetSwitch, {1});
    s.Lua(N::kLuaAutoOpenOneCycle);
    s.PassClearance();
    s.DrawUntilIdle(30);
    ASSERT_EQ(host.RequestCount(), 1);
    const std::vector<uint8_t> bytes = LastRequestBytes();
    // The permission for the substitute travels in byte 2. The two missing stones take no slot of
    // their own, so the list holds the one real stone in bag cell 10 with one unit.
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[7], 1); // the one stone found
    EXPECT_EQ(bytes[11], 10);
    EXPECT_EQ(bytes[12], 1);
}

} // namespace
