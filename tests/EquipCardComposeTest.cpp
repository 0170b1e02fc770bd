// The gem compose dialog as a player and the server meet it: load the interface, open the dialog, drag or use
// four gems in, read what the script is told, start, let the host draw, answer as the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "GemHost.h"
#include "SkillRecords.h"

namespace {

namespace N = th::names::EquipCardCompose;
using th::ComposeGem;

constexpr int kGrid = gw::ContainerId::DialogGrid;
// The cue tests compare these with the codes from th::CueCodes as whole lists, so an extra,
// missing or reordered cue fails them. A good run records start then success, a refused one start
// then failure.
constexpr uint32_t kCueStart = 0xE7AD700Bu, kCueSuccess = 0x7A9981F0u, kCueFailure = 0x88187C4Cu;

// Fixture for tests that need a loaded, open dialog outside the skill mode. Opening has already
// raised event 68 with "1" before a test body runs, so event lists read in these tests begin with
// that entry.
class Compose : public ::testing::Test {
protected:
    // The session's second argument defaults to opening the dialog; tests that pass false call
    // Open themselves. A third argument of true opens it in the skill mode.
    th::ComposeSession s{CreateEquipCardCompose};
    th::Host& host = s.host;

    // What the result cell shows: "preview", "attr", "incomplete" or "".
    std::string ResultCell()
    {
        th::Image* attr = s.ImageOf(-1);
        th::Image* incomplete = s.ImageOf(-2);
        // The images and links keep their draws for the whole session, so the cell's content is
        // told from growth across one DrawCell(4), not from absolute counts. The counts must be
        // taken before that call.
        const size_t a = attr->draws.size(), i = incomplete->draws.size();
        int linkDraws = 0;
        for (auto& link : host.items.links)
            linkDraws += link->draws;
        s.DrawCell(4);
        int after = 0;
        for (auto& link : host.items.links)
            after += link->draws;
        if (attr->draws.size() > a)
            return "attr";
        if (incomplete->draws.size() > i)
            return "incomplete";
        // Links are compared in total, over whichever items the host holds. That works because one
        // cell is drawn between the two sums, so growth can come from that cell alone.
        return after > linkDraws ? "preview" : "";
    }
    // The last view made of that type, or null.
    th::ItemView* LastViewOf(int typeId)
    {
        // Searched from the back because a remade view is appended while the released one stays in
        // the list. After a remake two views share the type, and the newer one is wanted.
        for (auto it = host.items.views.rbegin(); it != host.items.views.rend(); ++it)
            if ((*it)->typeId == typeId)
                return it->get();
        return nullptr;
    }
    // Reads the level back through the information request: byte 1 carries the level the module
    // works out from the grid, 3 for four level 3 gems and 0xFF for an empty grid.
    int ComposeLevelRequestByte()
    {
        s.Lua(N::kLuaRequestInfo);
        return s.LastRequest().at(1);
    }
};

// Folds equal neighbours into a text and its count, so a frame held for four draws reads as
// {"1:0@94,210", 4}. Order is kept, and a text that returns after another one starts a new run
// instead of adding to the old. No draws give an empty list.
std::vector<std::pair<std::string, int>> Runs(const std::vector<std::string>& draws)
{
    std::vector<std::pair<std::string, int>> runs;
    for (const std::string& d : draws) {
        if (!runs.empty() && runs.back().first == d)
            ++runs.back().second;
        else
            runs.push_back({d, 1});
    }
    return runs;
}

// The client's object behind the last view made of that type, or null.
th::MadeItem* LastMadeOf(th::Host& host, int typeId)
{
    for (auto it = host.items.madeItems.rbegin(); it != host.items.madeItems.rend(); ++it)
        if ((*it)->view->typeId == typeId)
            return it->get();
    return nullptr;
}

// ---- what the host sees ----

TEST(ComposeLoad, RegistersLuaFunctionsThenCallbacksInOrder)
{
    // Loaded but left closed, so what is recorded comes from loading alone.
    th::ComposeSession s(CreateEquipCardCompose, false);
    EXPECT_EQ(s.host.ui.LuaNames(9),
              (std::vector<std::string>{N::kLuaSetOpen, N::kLuaStart, N::kLuaRemoveGem, N::kLuaGetCost, N::kLuaIsIdle,
                                        N::kLuaRequestInfo, N::kLuaResetStage, N::kLuaGetSkillInfo}));
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : s.host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Each pair is the callback kind and the control it is bound to, with 0 where no control is
    // named. The vector comparison fixes the order as well as the set, so moving a registration in
    // the module fails here.
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, int>>{{16, 0}, {17, 7}, {10, 7}, {31, 0}, {15, 0}, {22, 57}, {22, 58}}));
    EXPECT_TRUE(s.host.logger.lines.empty());
}

TEST(ComposeLoad, MissingComponentsAreLoggedWithTheirLines)
{
    th::Host host;
    // The components are removed before LoadUi because the module looks for them while loading.
    // The session helper cannot be used here, since it would load with the complete host.
    host.Remove(th::names::Host::kRenderer);
    host.Remove(th::names::Host::kSkillPoints);
    host.Create(CreateEquipCardCompose, "EquipCardCompose", 9);
    host.LoadUi();
    std::vector<std::string> expected = {"VesperinLog|Assert File:GameLogic\\Gearwright\\EquipCardCompose Line:439",
                                         "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipCardCompose Line:451"};
    // The last assert is expected eight times with the same line number, after the two single
    // ones. The texts include source line numbers as literals, so they do not follow edits to the
    // module.
    for (int i = 0; i < 8; ++i)
        expected.push_back("VesperinLog|Assert File:GameLogic\\Gearwright\\EquipCardCompose Line:479");
    EXPECT_EQ(host.logger.lines, expected);
    // The failed lookups do not stop the load: the script functions are still registered
    // afterwards.
    EXPECT_TRUE(host.ui.HasLua(N::kLuaStart));
}

// ---- opening ----

struct OpenCase {
    const char* name;
    bool player, removalOpen, raiseOpen, stateBlocked;
    bool opens, tip, skillKept;
};

class ComposeOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ComposeOpen, ChecksThePlayerTheOtherDialogsAndState5)
{
    const OpenCase& c = GetParam();
    th::ComposeSession s(CreateEquipCardCompose, false);
    th::BusyModules busy(s.host);
    busy.removal.open = c.removalOpen;
    busy.raise.open = c.raiseOpen;
    s.host.actors.hasPlayer = c.player;
    if (c.stateBlocked)
        s.host.actors.player.states.blocked[5] = true;
    s.compose->Open(true);
    EXPECT_EQ(s.compose->IsOpen(), c.opens ? 1 : 0);
    EXPECT_EQ(s.host.info.texts.size(), c.tip ? 1u : 0u);
    if (c.tip) {
        EXPECT_EQ(s.host.info.texts[0], "当前状态无法执行宝石合成操作");
    }
    // A refused opening must leave no trace: neither event 68 for the script nor an entry into
    // state 5 on the player. An accepted one gives exactly one of each.
    EXPECT_EQ(s.Events(68), c.opens ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    EXPECT_EQ(s.host.actors.player.states.entered, c.opens ? std::vector<int>{5} : std::vector<int>{});
    // The skill information answers a table only in the skill mode.
    ASSERT_EQ(s.Lua(N::kLuaGetSkillInfo), 1);
    EXPECT_EQ(lua_istable(s.host.ui.L, -1), c.skillKept);
    // The removal dialog is asked first, and its being open settles the matter, so the raise
    // dialog must not be asked at all. Swapping the two checks would fail here.
    if (c.removalOpen) {
        EXPECT_EQ(busy.raise.asked, 0);
    }
}

// The rows follow the order of the checks. Without a player the refusal is silent, while the other
// refusals show the text. StateRefused is the odd one: the dialog stays closed yet skillKept is
// true, because the mode is stored after the busy checks and before state 5 is tried. Moving that
// assignment changes what the script reads after a refusal.
INSTANTIATE_TEST_SUITE_P(
    Paths, ComposeOpen,
    ::testing::Values(OpenCase{"NoPlayer", false, false, false, false, false, false, false},
                      OpenCase{"RemovalOpen", true, true, false, false, false, true, false},
                      OpenCase{"RaiseOpen", true, false, true, false, false, true, false},
                      OpenCase{"StateRefused", true, false, false, true, false, true, true},
                      OpenCase{"Opens", true, false, false, false, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The module under a name is taken as the hub hands it; a name the hub does not answer is a closed dialog, and
// the second dialog is still asked.
TEST(ComposeOpenCheck, ANameTheHubDoesNotAnswerIsNotBusy)
{
    th::ComposeSession s(CreateEquipCardCompose, false);
    // Nothing is registered as "StoneSplit" here, so the first lookup finds no module, and the
    // recorded lookups must show that the second name was still tried.
    s.host.Create(CreateEquipRaise, "EquipRaise", 21);
    s.compose->Open(false);
    EXPECT_EQ(s.compose->IsOpen(), 1);
    const auto& asked = s.host.hub.lookups;
    EXPECT_NE(std::find(asked.begin(), asked.end(), "EquipRaise"), asked.end());
}

// The library's own gem removal and raise dialogs, registered under the names the busy check asks for.
TEST(ComposeOpenCheck, TheLibrarysOwnClosedDialogsAreAskedAndLetItOpen)
{
    // Unlike the parameterised cases, this runs the real modules behind the names, so it also
    // covers the call the busy check makes on them. Both are closed and must not hold the dialog
    // back.
    th::ComposeSession s(CreateEquipCardCompose, false);
    s.host.Create(CreateStoneSplit, "StoneSplit", 20);
    s.host.Create(CreateEquipRaise, "EquipRaise", 21);
    s.compose->Open(false);
    EXPECT_EQ(s.compose->IsOpen(), 1);
    const auto& asked = s.host.hub.lookups;
    EXPECT_NE(std::find(asked.begin(), asked.end(), "StoneSplit"), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "EquipRaise"), asked.end());
}

TEST_F(Compose, SafeLockClosedWithCheck6State2ClosesAndTellsTheScript)
{
    // The same event with a last value of 1 is left alone and answered 0; with 2 the dialog closes
    // and the event is answered 1. The pair shows that the last value decides, not the event
    // number or the check number.
    EXPECT_EQ(host.Raise(5400, 2, 6, 1), 0);
    EXPECT_EQ(s.compose->IsOpen(), 1);
    EXPECT_EQ(host.Raise(5400, 2, 6, 2), 1);
    EXPECT_EQ(s.compose->IsOpen(), 0);
    EXPECT_EQ(s.Events(68), (std::vector<std::string>{"1", "0"}));
}

TEST(ComposeSafeLock, WithoutTheUserInterfaceNoEventIsRaised)
{
    th::Host host;
    host.Remove(th::names::Host::kGameUi);
    IEquipCardCompose* compose = host.Create(CreateEquipCardCompose, "EquipCardCompose", 9);
    host.LoadUi();
    compose->Open(false);
    EXPECT_EQ(compose->IsOpen(), 0);
    // With no user interface the dialog never opened, but the event is still consumed with 1. No
    // script event may be raised, since there is nothing to raise it through.
    EXPECT_EQ(host.Raise(5400, 2, 6, 2), 1);
    EXPECT_TRUE(host.ui.scriptEvents.empty());
}

TEST_F(Compose, SetOpenZeroEmptiesTheGridAndLeavesState5)
{
    s.PlaceFour();
    // Closing through the script empties the grid, unlike closing through event 5400, which leaves
    // the gems where they are. Both ways end with IsOpen at 0, so tests that need gems in a closed
    // dialog use the event.
    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(s.compose->IsOpen(), 0);
    EXPECT_EQ(s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{5});
    // Two opens the dialog just as one does: the argument is taken as zero or not zero.
    s.Lua(N::kLuaSetOpen, {2});
    EXPECT_EQ(s.compose->IsOpen(), 1);
}

// ---- placing gems ----

struct PlaceCase {
    const char* name;
    bool byUse;
    ComposeGem arranged;
    int toCell;          // drag target
    bool fillFour;       // cells 0..3 already hold gems
    bool noRemind;
    int answer;
    int message;         // 0: none
    bool placed;
};

class ComposePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ComposePlace, DragAndUseRefuseAndPlaceAsTheirChecksSay)
{
    const PlaceCase& c = GetParam();
    th::ComposeSession s{CreateEquipCardCompose};
    // The interface is unloaded and loaded again around the removal so that the module loads
    // without the message component. The reload leaves the dialog to be opened anew.
    if (c.noRemind) {
        s.host.UnloadUi();
        s.host.Remove(th::names::Host::kRemind);
        s.host.LoadUi();
        s.compose->Open(false);
    }
    if (c.fillFour)
        s.PlaceFour();
    s.GiveGem(20, c.arranged);
    // A used gem goes to the first free gem cell, which is cell 0 when the grid is empty. With
    // four gems already in there is no target, and -1 skips the check of the source.
    const int cell = c.byUse ? (c.fillFour ? -1 : 0) : c.toCell;
    const int answer = c.byUse ? s.Use(1, 20) : s.Drop(1, 20, 7, c.toCell);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(s.host.remind.messages, c.message ? std::vector<int>{c.message} : std::vector<int>{});
    if (cell >= 0) {
        // The source pair is container 1 and bag cell 20. Comparing the equality with placed
        // covers both outcomes: a placed gem must name this bag cell, and a refused one must not.
        EXPECT_EQ(s.SourceOf(cell) == std::make_pair(1, 20), c.placed);
    }
}

// Use and drag do not share all their checks. A use class other than the default is refused with
// 20118 on use but accepted by drag, and a stack whose two pieces are both locked is ignored by
// use yet can be dragged. Of the other targets, the result cell 4 and cell 40 answer 0, while the
// charm cell 5 answers 1 and still takes nothing.
INSTANTIATE_TEST_SUITE_P(
    Checks, ComposePlace,
    ::testing::Values(
        PlaceCase{"UseGem", true, {}, 0, false, false, 1, 0, true},
        PlaceCase{"DragGem", false, {}, 2, false, false, 1, 0, true},
        PlaceCase{"UseCategory51", true, {.category = 51}, 0, false, false, 1, 20036, false},
        PlaceCase{"DragLevel9", false, {.level = 9}, 1, false, false, 1, 20157, false},
        PlaceCase{"DragLevel9NoMessages", false, {.level = 9}, 1, false, true, 1, 0, true},
        PlaceCase{"UseUseClass", true, {.useClass = 3}, 0, false, false, 1, 20118, false},
        PlaceCase{"DragUseClass", false, {.useClass = 3}, 3, false, false, 1, 0, true},
        PlaceCase{"UseLockedStack", true, {.count = 2, .locked = 2}, 0, false, false, 0, 0, false},
        PlaceCase{"DragLockedStack", false, {.count = 2, .locked = 2}, 0, false, false, 1, 0, true},
        PlaceCase{"UseFull", true, {}, 0, true, false, 0, 0, false},
        PlaceCase{"DragOntoResultCell", false, {}, 4, false, false, 0, 0, false},
        PlaceCase{"DragOntoCharmCell", false, {}, 5, false, false, 1, 0, false},
        PlaceCase{"DragBeyondTheDialog", false, {}, 40, false, false, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComposePlaceKind, AnItemThatIsNoGemIsRefusedWith20116)
{
    th::ComposeSession s{CreateEquipCardCompose};
    // Given as plain equipment instead of through the gem helper, so the kind check is what
    // refuses it. The answer is 1 because the use was handled, if only by a message.
    s.host.items.Give(1, 20, {.typeId = 777, .kind = gw::ItemKind::Equipment});
    EXPECT_EQ(s.Use(1, 20), 1);
    EXPECT_EQ(s.host.remind.messages, std::vector<int>{20116});
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
}

// The grid shows a copy, and the module has to release it when the cell gets another. The old copy
// is checked again after the later removal, because releasing it twice would be as wrong as not at
// all.
TEST_F(Compose, DropOnAnOccupiedCellReplacesItsCopyAndReleasesTheOldOnce)
{
    s.GiveGem(20);
    s.GiveGem(21);
    ASSERT_EQ(s.Drop(1, 20, 7, 1), 1);
    auto* first = static_cast<th::ItemView*>(s.Grid().GetView(1));
    ASSERT_EQ(s.Drop(1, 21, 7, 1), 1);
    EXPECT_EQ(s.SourceOf(1), std::make_pair(1, 21));
    EXPECT_EQ(first->released, 1);
    s.Lua(N::kLuaRemoveGem, {1});
    EXPECT_EQ(s.Grid().GetView(1), nullptr);
    EXPECT_EQ(first->released, 1);
}

TEST_F(Compose, RemoveGemOutsideTheDialogCellsDoesNothing)
{
    s.PlaceFour();
    // The count is taken after the gems are in, since placing them raises events too. The bad
    // indexes -3 and 99 must return before reaching the grid or the script.
    const size_t events = host.ui.scriptEvents.size();
    s.Lua(N::kLuaRemoveGem, {-3});
    s.Lua(N::kLuaRemoveGem, {99});
    EXPECT_EQ(host.ui.scriptEvents.size(), events);
    s.Lua(N::kLuaRemoveGem, {2});
    EXPECT_EQ(s.Grid().GetView(2), nullptr);
    // Three gems are left, so the evaluation no longer holds and the script is told four zeros.
    EXPECT_EQ(s.Events(69).back(), "0, 0, 0, 0");
}

// ---- evaluation ----

struct EvalCase {
    const char* name;
    std::vector<ComposeGem> gems; // cells 0..3
    bool previewRow;           // table 10 holds the preview type
    std::string shown;         // what the result cell shows
    int previewType;           // 0: no preview
    int previewSource;         // bag cell whose record the preview carries
};

// Builds a gem whose type number follows its level: level 3 gives 20000301 and level 4 gives
// 20000401. Gems of different levels therefore differ in type as well.
ComposeGem Gem(std::vector<th::GemAttrSetup> attrs, int level = 3, bool bound = false)
{
    ComposeGem g;
    g.attrs = std::move(attrs);
    g.level = level;
    g.bound = bound;
    g.typeId = 20000000 + 100 * level + 1;
    return g;
}
// Each attribute is a kind, a signed high part and a value. The -1 is there so that a comparison
// which drops the sign or the high part would be noticed.
const std::vector<th::GemAttrSetup> kAttrs = {{5, 0, 120}, {9, -1, 7}};

class ComposeEvaluate : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ComposeEvaluate, ComparesTheFourAttributeSets)
{
    const EvalCase& c = GetParam();
    th::ComposeSession s{CreateEquipCardCompose};
    // The rows must be in table 10 before the gems go in, because the preview is made when the
    // fourth gem is placed, not when the cell is drawn. The unbound and the bound result are both
    // allowed, so the type found shows which one was chosen.
    if (c.previewRow) {
        s.AllowPreview(30010);
        s.AllowPreview(30011);
    }
    for (int i = 0; i < 4; ++i) {
        s.GiveGem(10 + i, c.gems[static_cast<size_t>(i)]);
        s.Use(1, 10 + i);
    }
    th::Image* attr = s.ImageOf(-1);
    th::Image* incomplete = s.ImageOf(-2);
    const size_t a = attr->draws.size(), n = incomplete->draws.size();
    th::ItemView* preview = nullptr;
    // There is no break, so the last view of the type wins, which is the current one if it was
    // remade on the way.
    for (auto& v : s.host.items.views)
        if (c.previewType && v->typeId == c.previewType)
            preview = v.get();
    int linkDraws = preview && preview->object ? static_cast<th::ItemLink*>(preview->object)->draws : 0;
    // The result cell answers 1 whatever it shows, including nothing at all, while cells holding a
    // view answer 0.
    EXPECT_EQ(s.DrawCell(4), 1);
    std::string shown = attr->draws.size() > a ? "attr" : incomplete->draws.size() > n ? "incomplete" : "";
    // The preview is judged by its own link, so a draw of some other item cannot pass for it.
    if (preview && preview->object && static_cast<th::ItemLink*>(preview->object)->draws > linkDraws)
        shown = "preview";
    EXPECT_EQ(shown, c.shown);
    if (c.previewType) {
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(gw::itemPosition(preview->data), c.previewSource);
    }
}

// Attributes are matched by kind, not by position, and a repeated kind counts once with its first
// value: {5: 120} then {5: 999} reads as 120. The number of attributes must still agree, so two
// against three is a difference. AKindGemZeroLacks has equal counts of two but a kind 6 that gem 0
// does not have. With bound gems in cells 1 and 2, the result is the bound type 30011 and its
// record comes from the later one, bag cell 12.
INSTANTIATE_TEST_SUITE_P(
    Sets, ComposeEvaluate,
    ::testing::Values(
        EvalCase{"Identical", {Gem(kAttrs), Gem(kAttrs), Gem(kAttrs), Gem(kAttrs)}, true, "preview", 30010, 10},
        EvalCase{"IdenticalInAnotherOrder",
                 {Gem(kAttrs), Gem({{9, -1, 7}, {5, 0, 120}}), Gem(kAttrs), Gem(kAttrs)}, true, "preview", 30010, 10},
        EvalCase{"RepeatedKindKeepsItsFirstValue",
                 {Gem({{5, 0, 120}, {5, 0, 999}}), Gem({{5, 0, 120}, {5, 0, 1}}), Gem({{5, 0, 120}, {5, 0, 120}}),
                  Gem({{5, 0, 120}, {5, 3, 3}})},
                 true, "preview", 30010, 10},
        EvalCase{"CountsDiffer", {Gem(kAttrs), Gem({{5, 0, 120}, {9, -1, 7}, {2, 0, 1}}), Gem(kAttrs), Gem(kAttrs)},
                 true, "attr", 0, 0},
        EvalCase{"AKindGemZeroLacks",
                 {Gem({{5, 0, 120}, {5, 0, 120}}), Gem({{5, 0, 120}, {6, 0, 120}}), Gem({{5, 0, 120}, {5, 0, 120}}),
                  Gem({{5, 0, 120}, {5, 0, 120}})},
                 true, "attr", 0, 0},
        EvalCase{"SignedHighPartDiffers", {Gem(kAttrs), Gem({{5, 0, 120}, {9, 1, 7}}), Gem(kAttrs), Gem(kAttrs)},
                 true, "attr", 0, 0},
        EvalCase{"MixedLevels", {Gem(kAttrs), Gem(kAttrs), Gem(kAttrs), Gem(kAttrs, 4)}, true, "incomplete", 0, 0},
        EvalCase{"BoundCellsOneAndTwo",
                 {Gem(kAttrs), Gem(kAttrs, 3, true), Gem(kAttrs, 3, true), Gem(kAttrs)}, true, "preview", 30011, 12},
        EvalCase{"NoRowInTable10", {Gem(kAttrs), Gem(kAttrs), Gem(kAttrs), Gem(kAttrs)}, false, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Compose, ThreeGemsShowTheIncompleteMark)
{
    for (int i = 0; i < 3; ++i) {
        s.GiveGem(10 + i);
        s.Use(1, 10 + i);
    }
    EXPECT_EQ(ResultCell(), "incomplete");
    // Placing a gem tells the script at once, even when the set is not complete.
    EXPECT_EQ(s.Events(69).back(), "0, 0, 0, 0");
}

TEST_F(Compose, MixedLevelsTellTheScriptFourZeros)
{
    s.PlaceFour();
    // PlaceFour fills the grid with level 3 gems. Cell 3 is freed first, because a use with four
    // gems in place is ignored; the level 4 gem then takes that cell.
    s.Lua(N::kLuaRemoveGem, {3});
    s.GiveGem(20, {.level = 4});
    s.Use(1, 20);
    EXPECT_EQ(ResultCell(), "incomplete");
    EXPECT_EQ(s.Events(69).back(), "0, 0, 0, 0");
    // No charm is offered for a set that cannot be composed, so cell 5 stays empty.
    EXPECT_EQ(s.Grid().GetView(5), nullptr);
}

// Counts claimed beyond what the record holds are read within it.
TEST_F(Compose, AttributeCountsAreClampedToTheRecord)
{
    ComposeGem g;
    // The claimed count of 127 is the same in the four gems, so they still compare as equal as
    // long as the reading stops at the end of the record.
    g.attrCount = 127;
    s.AllowPreview(30010);
    s.PlaceFour(g);
    EXPECT_EQ(ResultCell(), "preview");
}

TEST_F(Compose, MarksAreCentredWithTruncatingDivision)
{
    // The mark is 13 wide and 8 high in a cell of 10 by 11. Across, 10 - 13 = -3, and half of that
    // truncates to -1, giving 49; a shift or a floor would give 48. Down, 11 - 8 = 3 halves to 1,
    // giving 61.
    s.SetImage(-2, 13, 8, 1);
    s.GiveGem(10);
    s.Use(1, 10);
    s.DrawCell(4, 50, 60, 10, 11);
    const th::Image::Draw& d = s.ImageOf(-2)->draws.back();
    EXPECT_EQ(d.x, 50 + (-3) / 2); // -1, not -2
    EXPECT_EQ(d.x, 49);
    EXPECT_EQ(d.y, 61);
    EXPECT_EQ(d.frame, 0);
}

TEST_F(Compose, CellsWithViewsDrawTheirItemAndAnswer0)
{
    s.PlaceFour();
    auto* link = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(2)));
    EXPECT_EQ(s.DrawCell(2), 0);
    EXPECT_EQ(link->draws, 1);
    // Cell 13 is outside the six cells of this dialog and holds no view. It gets the same 0, so
    // the answer does not tell a drawn item from an unknown cell.
    EXPECT_EQ(s.DrawCell(3 + 10), 0);
}

// With one gem in, the open dialog would show the incomplete mark here. Closed, it must neither
// draw nor claim the cell.
TEST_F(Compose, ClosedDialogDrawsNothing)
{
    s.GiveGem(10);
    s.Use(1, 10);
    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(s.DrawCell(4), 0);
    EXPECT_TRUE(s.ImageOf(-2)->draws.empty());
}

// ---- the charm and event 69 ----

struct CharmCase {
    const char* name;
    int bagCharm; // -1 none, 0 unbound, 1 bound only
    std::string event;
    int cell5Type;
    bool cell5Copy;
};

class ComposeCharm : public ::testing::TestWithParam<CharmCase> {};

TEST_P(ComposeCharm, Event69AndCell5FollowTheBag)
{
    const CharmCase& c = GetParam();
    th::ComposeSession s{CreateEquipCardCompose};
    // The charm type and the item in the bag get different names, so the name in the event shows
    // which of the two was used.
    s.host.items.itemNames[21331030] = "CharmTypeName";
    s.host.items.itemNames[5555] = "BagCharm";
    if (c.bagCharm >= 0)
        th::GiveCharm(s.host, 30, 5555, gw::UseCode::ComposeCharm, c.bagCharm == 1, 3);
    // Four bound gems make the third value 4, which keeps it apart from the charm count of 3.
    ComposeGem bound;
    bound.bound = true;
    s.PlaceFour(bound);
    EXPECT_EQ(s.Events(69).back(), c.event);
    IItemView* cell5 = s.Grid().GetView(5);
    ASSERT_NE(cell5, nullptr);
    EXPECT_EQ(cell5->GetTypeId(), c.cell5Type);
    EXPECT_EQ(cell5->GetKind() == gw::ItemKind::DisplayCopy, c.cell5Copy);
    // Only a copy stands for a bag cell. The template view shown when the bag has no charm has no
    // source to check.
    if (c.cell5Copy) {
        EXPECT_EQ(s.SourceOf(5), std::make_pair(1, 30));
    }
    // The search asks for the unbound charm first, then the bound one, at the gems' level.
    ASSERT_GE(s.host.items.findCalls.size(), 1u);
    EXPECT_EQ(s.host.items.findCalls[0], (std::vector<int>{1, gw::UseCode::ComposeCharm, 0, 3}));
}

// A bound charm serves as well as an unbound one and gives the same event. With none in the bag
// the first two values are 0, but cell 5 still shows the charm that would be needed, by its type
// 21331030, and the event carries that type's name.
INSTANTIATE_TEST_SUITE_P(
    Variants, ComposeCharm,
    ::testing::Values(CharmCase{"Unbound", 0, "1, 3, 4, 'BagCharm'", 5555, true},
                      CharmCase{"BoundOnly", 1, "1, 3, 4, 'BagCharm'", 5555, true},
                      CharmCase{"None", -1, "0, 0, 4, 'CharmTypeName'", 21331030, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Compose, InventoryChangedRemakesCell5ReleasingTheOldViewOnceAndZeroesTheBoundCount)
{
    th::GiveCharm(host, 30, 5555, gw::UseCode::ComposeCharm);
    ComposeGem bound;
    bound.bound = true;
    s.PlaceFour(bound);
    auto* before = static_cast<th::ItemView*>(s.Grid().GetView(5));
    EXPECT_EQ(host.Raise(3300, 12), 0);
    auto* after = static_cast<th::ItemView*>(s.Grid().GetView(5));
    // Both views can be compared and read after the release, because the host counts releases and
    // keeps the objects.
    EXPECT_NE(before, after);
    EXPECT_EQ(before->released, 1);
    EXPECT_EQ(after->released, 0);
    // After an inventory change the script gets the charm count afresh, but 0 for the bound gems
    // and an empty name, although the four gems are still bound. A script that needs those two
    // values has to keep them from the earlier event.
    EXPECT_EQ(s.Events(69).back(), "1, 1, 0, ''");
    // A second change releases the view made by the first one and must not touch the oldest again,
    // which would show as a count of 2.
    host.Raise(3300, 12);
    EXPECT_EQ(before->released, 1);
    EXPECT_EQ(after->released, 1);
}

TEST_F(Compose, InventoryChangedWhileClosedChangesNothing)
{
    s.PlaceFour();
    s.Lua(N::kLuaSetOpen, {0});
    const size_t events = host.ui.scriptEvents.size();
    // The event is answered 0 whether the dialog is open or closed, so other listeners still get
    // it.
    EXPECT_EQ(host.Raise(3300, 12), 0);
    EXPECT_EQ(host.ui.scriptEvents.size(), events);
}

// The name field of event 69 is 50 bytes: 49 of the name and the terminator.
TEST_F(Compose, TheCharmNameKeeps49Bytes)
{
    host.items.itemNames[21331030] = std::string(60, 'N');
    // The gems are unbound and the bag has no charm, so the type's name of 60 letters is what has
    // to fit.
    s.PlaceFour();
    EXPECT_EQ(s.Events(69).back(), "0, 0, 0, '" + std::string(49, 'N') + "'");
}

// A double-byte character that the bound would cut in half is left out whole.
TEST_F(Compose, TheCharmNameIsNeverCutInsideACharacter)
{
    std::string name = "AA";
    for (int i = 0; i < 30; ++i)
        name += "宝";
    // The name is 2 + 30 * 2 = 62 bytes. The limit of 49 falls inside the 24th character, which
    // would take bytes 49 and 50, so 23 are kept and the text ends at 48 bytes. The sum needs a
    // build in which the literal takes two bytes per character; the leading "AA" alone would not
    // shift the boundary to an odd place.
    host.items.itemNames[21331030] = name;
    s.PlaceFour();
    EXPECT_EQ(s.Events(69).back(), "0, 0, 0, '" + name.substr(0, 2 + 23 * 2) + "'");
}

TEST_F(Compose, GetCostReadsTheComposeCostOfTheGemsLevel)
{
    // The row has two different costs, 1500 and 900, so reading the wrong column would be seen.
    // With an empty grid there is no level to look up and the answer is 0.
    s.SetGemLevelRow(3, 1500, 900);
    s.Lua(N::kLuaGetCost);
    EXPECT_EQ(lua_tonumber(host.ui.L, -1), 0.0);
    s.PlaceFour();
    s.Lua(N::kLuaGetCost);
    EXPECT_EQ(lua_tonumber(host.ui.L, -1), 1500.0);
    EXPECT_EQ(ComposeLevelRequestByte(), 3);
}

// ---- tooltips ----

TEST_F(Compose, ItemTooltipsStayWithin1280BytesWithTheTerminator)
{
    s.PlaceFour();
    auto* link = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(1)));
    // The text is longer than the buffer, so it is cut to 1279 bytes to leave room for the
    // terminator.
    link->tooltip = std::string(3000, 'T');
    int answer = 0;
    EXPECT_EQ(s.Tooltip(1, &answer), std::string(1279, 'T'));
    EXPECT_EQ(answer, 1);
    link->tooltip.clear(); // the host answers null
    EXPECT_EQ(s.Tooltip(1, &answer), "");
    // An item without text is still answered 1 with an empty string, so the caller does not go on
    // to show something else.
    EXPECT_EQ(answer, 1);
}

TEST_F(Compose, ResultCellTooltipFollowsTheEvaluation)
{
    int answer = 0;
    // An empty grid has nothing to say about the result: the text is empty, but the cell is still
    // answered. The first gem changes that to the request for four gems of one level.
    EXPECT_EQ(s.Tooltip(4, &answer), "");
    EXPECT_EQ(answer, 1);
    s.GiveGem(10);
    s.Use(1, 10);
    EXPECT_EQ(s.Tooltip(4), "请放入四颗同等级的宝石");
    for (int i = 1; i < 4; ++i) {
        ComposeGem other;
        // These differ from the first gem's attributes while the level stays 3. The text names
        // level 4 because it speaks of the gem that would have come out, one level up.
        other.attrs = {{5, 0, 121}, {9, 1, 7}};
        s.GiveGem(10 + i, other);
        s.Use(1, 10 + i);
    }
    EXPECT_EQ(s.Tooltip(4), "四颗宝石的属性不同，无法合成4级宝石");
}

TEST_F(Compose, PreviewTooltipIsCopiedOverTheComposableText)
{
    s.AllowPreview(30010);
    s.PlaceFour();
    // The preview has no text of its own yet, so the general text stays. Once its link has one,
    // that replaces the general text and is cut to 1279 bytes in the same way as for the other
    // cells.
    EXPECT_EQ(s.Tooltip(4), "放入的四颗宝石可以合成，合成后将获得下一级宝石");
    th::ItemView* preview = LastViewOf(30010);
    ASSERT_NE(preview, nullptr);
    static_cast<th::ItemLink*>(preview->object)->tooltip = std::string(2000, 'P');
    EXPECT_EQ(s.Tooltip(4), std::string(1279, 'P'));
}

TEST_F(Compose, ThePreviewIsReleasedWhenRemadeAndAtUnload)
{
    s.AllowPreview(30010);
    s.PlaceFour();
    th::ItemView* first = LastViewOf(30010);
    // An inventory change evaluates the set again and makes a new preview even though the gems are
    // the same. The old one must be released at that moment, and the last one at unload, or a view
    // would be left behind.
    host.Raise(3300, 12);
    th::ItemView* second = LastViewOf(30010);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->released, 1);
    host.UnloadUi();
    EXPECT_EQ(second->released, 1);
    EXPECT_EQ(first->released, 1);
}

// The charm of cell 5 and the preview are template views the module made: the client's object behind each is
// drawn and describes itself through its link, whatever the order of its interfaces and whichever of them
// the view answers.
TEST(ComposeMadeViews, TheCharmAndThePreviewAreDrawnAndDescribedThroughTheirLinkInEveryLayout)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::ComposeSession t{CreateEquipCardCompose};
        // The layout has to be set before the gems are placed, since placing the fourth makes both
        // the charm and the preview. A new session for each case keeps the counters at zero.
        t.host.items.madeItemLayout = c.layout;
        t.host.items.madeItemAnswersLink = c.answersLink;
        t.AllowPreview(30010);
        t.PlaceFour(); // no charm in the bag: cell 5 shows the charm type of level 3
        th::MadeItem* charm = t.host.items.MadeItemOf(t.Grid().GetView(5));
        ASSERT_NE(charm, nullptr) << c.what;
        EXPECT_EQ(t.DrawCell(5), 0) << c.what;
        EXPECT_EQ(charm->draws, 1) << c.what;
        int answer = 0;
        EXPECT_EQ(t.Tooltip(5, &answer), "tip 21331030 grade 0") << c.what;
        EXPECT_EQ(answer, 1) << c.what;

        th::MadeItem* preview = LastMadeOf(t.host, 30010);
        ASSERT_NE(preview, nullptr) << c.what;
        // A text unlike the general one, so the tooltip can only have come from the preview's
        // object. It must be asked once per tooltip, as the call count below checks.
        preview->fixedTooltip = "the composed gem";
        EXPECT_EQ(t.DrawCell(4), 1) << c.what;
        EXPECT_EQ(preview->draws, 1) << c.what;
        EXPECT_EQ(t.Tooltip(4), "the composed gem") << c.what;
        EXPECT_EQ(preview->tooltipCalls, 1) << c.what;
    }
}

// A template view whose object has no link is not drawn and has no text, and nothing is asked of the object;
// the cells are answered as ever.
TEST(ComposeMadeViews, TemplateViewsWithoutALinkDrawNothingAndHaveNoText)
{
    th::ComposeSession t{CreateEquipCardCompose};
    // In this layout the object behind the view has no link. Asking it as if it had one would be a
    // call through the wrong interface, which itemCalls would show.
    t.host.items.madeItemLayout = th::MadeItemLayout::ItemOnly;
    t.AllowPreview(30010);
    t.PlaceFour();
    th::MadeItem* charm = t.host.items.MadeItemOf(t.Grid().GetView(5));
    th::MadeItem* preview = LastMadeOf(t.host, 30010);
    ASSERT_NE(charm, nullptr);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(t.DrawCell(5), 0);
    int answer = 0;
    EXPECT_EQ(t.Tooltip(5, &answer), "");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(t.DrawCell(4), 1);
    // With no text from the preview, the general text for a composable set remains instead of an
    // empty one.
    EXPECT_EQ(t.Tooltip(4), "放入的四颗宝石可以合成，合成后将获得下一级宝石");
    for (const th::MadeItem* item : {charm, preview})
        EXPECT_EQ(item->itemCalls, 0) << item->view->typeId;
}

// ---- the compose cycle ----

class ComposeCycle : public Compose {
protected:
    // The arguments are image number, width, height and number of frames. A frame is held for four
    // draws and the last one is drawn once, so 5 frames take 4 * 4 + 1 = 17 draws and 3 frames
    // take 9. Changing a frame count changes the expected lists and the draw numbers used in these
    // tests.
    void SetUp() override
    {
        s.SetImage(0, 20, 21, 3);
        s.SetImage(1, 20, 21, 5);
        s.SetImage(2, 20, 21, 2);
        s.SetImage(3, 20, 21, 2);
        s.SetImage(4, 20, 21, 6);
        s.SetImage(5, 20, 21, 3);
        s.SetImage(6, 20, 21, 3);
        s.SetImage(7, 20, 21, 3);
        s.PlaceFour();
    }
    // Draws until the request is out (or the limit); answers the draws.
    std::vector<std::string> DrawToRequest(int most = 100)
    {
        // The draw that sends the request is part of the list. The limit ends the loop when no
        // request comes, so a failing test stops instead of hanging.
        std::vector<std::string> draws;
        while (host.RequestCount() == 0 && static_cast<int>(draws.size()) < most)
            draws.push_back(s.DrawFrame());
        return draws;
    }
};

TEST_F(ComposeCycle, AWholeComposeDrawByDraw)
{
    s.Start();
    EXPECT_EQ(th::CueCodes(host), std::vector<uint32_t>{kCueStart});
    // Control 57 is {100, 200, 10, 41}: the 20 x 21 images are centred at (95, 210); control 58 is
    // {300, 400, 41, 40}: (310, 409).
    using R = std::vector<std::pair<std::string, int>>;
    // Stage 1 is image 1 in 17 draws, one pixel left of centre. Stage 2 is image 4 with 6 frames
    // in 5 * 4 + 1 = 21 draws, and image 0 joins at its frame 3 so that both end together. Stage 3
    // is the single draw at x 93, which sends the request.
    EXPECT_EQ(Runs(DrawToRequest()),
              (R{{"1:0@94,210", 4}, {"1:1@94,210", 4}, {"1:2@94,210", 4}, {"1:3@94,210", 4}, {"1:4@94,210", 1},
                 {"4:0@95,210", 4}, {"4:1@95,210", 4}, {"4:2@95,210", 4},
                 {"0:0@310,409 4:3@95,210", 4}, {"0:1@310,409 4:4@95,210", 4}, {"0:2@310,409 4:5@95,210", 1},
                 {"4:5@93,210", 1}}));
    EXPECT_EQ(host.RequestCount(), 1);
    EXPECT_EQ(host.LastRequest()->p[0], 14);
    // Stage 4 waits for the server: the last frame stands still, and no further draw may send the
    // request again.
    std::vector<std::string> holding;
    for (int i = 0; i < 5; ++i)
        holding.push_back(s.DrawFrame());
    EXPECT_EQ(Runs(holding), (R{{"4:5@95,210", 5}}));
    EXPECT_EQ(host.RequestCount(), 1);

    // The second value matches the first byte of the request being answered, 5 for a compose. A
    // result of 0 is success.
    EXPECT_EQ(host.Reply(0, 5), 1);
    EXPECT_EQ(host.remind.messages, std::vector<int>{20109});
    EXPECT_EQ(th::CueCodes(host), (std::vector<uint32_t>{kCueStart, kCueSuccess}));
    std::vector<std::string> rest;
    bool hidden = true, shownInResult = true;
    while (!s.Idle() && rest.size() < 100) {
        rest.push_back(s.DrawFrame());
        // Stage 5 takes 9 draws for the 3 frames of image 5, so draw 12 is well inside stage 6,
        // which runs from draw 10 to 18.
        if (rest.size() == 12) { // stage 6: the gems are hidden, cell 0's item shows in the result cell
            auto* link0 = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(0)));
            auto* link1 = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(1)));
            const int before0 = link0->draws, before1 = link1->draws;
            s.DrawCell(1);
            hidden = link1->draws == before1;
            s.DrawCell(4);
            shownInResult = link0->draws == before0 + 1;
        }
    }
    EXPECT_EQ(Runs(rest), (R{{"4:5@95,210 5:0@93,210", 4}, {"4:5@95,210 5:1@93,210", 4}, {"4:5@95,210 5:2@93,210", 1},
                             {"2:0@95,212 7:0@95,212", 4}, {"2:1@95,212 7:1@95,212", 4}, {"7:2@95,212", 1}}));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownInResult);
    // The grid is emptied by the end of stage 6, not by the reply, so the gems must still be there
    // while the last images play.
    EXPECT_EQ(s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    EXPECT_EQ(s.Events(69).back(), "0, 0, 0, 0");
}

TEST_F(ComposeCycle, AFailureShowsItsMessageAndTheFailureImageThenEmptiesTheGrid)
{
    s.Start();
    DrawToRequest();
    // The copies are taken before the reply, because the cells are empty by the time the animation
    // has ended and the views could no longer be reached through the grid.
    std::vector<th::ItemView*> copies;
    for (int c = 0; c < 4; ++c)
        copies.push_back(static_cast<th::ItemView*>(s.Grid().GetView(c)));
    // The failing result is itself the message shown, here -7. After image 6 has played, stage 6
    // still lasts its 9 draws but shows nothing, so the run ends as late as a successful one.
    EXPECT_EQ(host.Reply(-7, 5), 1);
    EXPECT_EQ(host.remind.messages, std::vector<int>{-7});
    EXPECT_EQ(th::CueCodes(host), (std::vector<uint32_t>{kCueStart, kCueFailure}));
    using R = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(Runs(s.DrawUntilIdle()),
              (R{{"4:5@95,210 6:0@93,210", 4}, {"4:5@95,210 6:1@93,210", 4}, {"4:5@95,210 6:2@93,210", 1}, {"", 9}}));
    EXPECT_EQ(s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    for (th::ItemView* copy : copies)
        EXPECT_EQ(copy->released, 1);
}

TEST_F(ComposeCycle, AReplyWhileClosedIsConsumedAndChangesNothing)
{
    s.Start();
    DrawToRequest();
    s.Lua(N::kLuaSetOpen, {0});
    // The reply belongs to this module even when the dialog is closed, so it is consumed, but it
    // brings no message, no cue and no change of stage. The module is therefore still not idle.
    EXPECT_EQ(host.Reply(0, 5), 1);
    EXPECT_TRUE(host.remind.messages.empty());
    EXPECT_EQ(th::CueCodes(host), std::vector<uint32_t>{kCueStart});
    EXPECT_FALSE(s.Idle());
    // The closed dialog draws nothing and the stage stays.
    EXPECT_EQ(s.DrawFrame(), "");
    EXPECT_FALSE(s.Idle());
}

TEST_F(ComposeCycle, GemsThatNoLongerShareALevelSendNothingAndHoldInStage4)
{
    s.Start();
    std::vector<std::string> draws;
    // Stage 1 takes 17 draws and stage 2 takes 21, which makes 38. The next draw is the one that
    // would send the request.
    while (draws.size() < 38)
        draws.push_back(s.DrawFrame());
    // The last draw of stage 2 is done; before stage 3 a gem of another level replaces cell 3.
    s.GiveGem(20, {.level = 5});
    s.Drop(1, 20, 7, 3);
    // The level is checked again in stage 3, not just at the start. The draw looks as usual, but
    // nothing is sent, and with no reply to come the script's reset is the way out of stage 4.
    EXPECT_EQ(s.DrawFrame(), "4:5@93,210");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.DrawFrame(), "4:5@95,210");
    EXPECT_EQ(host.RequestCount(), 0);
    s.Lua(N::kLuaResetStage);
    EXPECT_TRUE(s.Idle());
}

TEST_F(ComposeCycle, StartDoesNothingWhileRunningOrWithMixedLevels)
{
    host.Raise(5400, 2, 6, 2); // closed, the four gems still in the grid
    s.Start();
    EXPECT_TRUE(th::CueCodes(host).empty()) << "a closed dialog starts nothing";
    s.Lua(N::kLuaSetOpen, {1});
    s.PlaceFour();
    s.Start();
    s.DrawFrame();
    // A start while the stages are running must neither begin again nor repeat the cue, so the
    // list still has one entry.
    s.Start();
    EXPECT_EQ(th::CueCodes(host), std::vector<uint32_t>{kCueStart});
    s.Lua(N::kLuaResetStage);
    s.GiveGem(20, {.level = 4});
    s.Drop(1, 20, 7, 3);
    s.Start();
    // The cue list alone would not show that the stage stayed at rest, so both are checked.
    EXPECT_TRUE(s.Idle());
    EXPECT_EQ(th::CueCodes(host), std::vector<uint32_t>{kCueStart});
}

TEST(ComposeImages, MissingImagesMoveTheStagesOnAtOnce)
{
    th::ComposeSession bare(CreateEquipCardCompose);
    bare.host.UnloadUi();
    // The images are marked missing between unload and load so that the module loads without them.
    // With no frames to wait for, each stage lasts one draw, and the request must still go out and
    // the reply still be handled.
    for (int i = 0; i < 8; ++i)
        th::Images().shapes[bare.ImagePath(i)].missing = true;
    bare.host.LoadUi();
    bare.compose->Open(false);
    bare.PlaceFour();
    bare.Start();
    EXPECT_EQ(bare.DrawFrame(), ""); // stage 1 -> 2
    EXPECT_EQ(bare.DrawFrame(), ""); // stage 2 -> 3
    EXPECT_EQ(bare.DrawFrame(), ""); // stage 3 sends -> 4
    EXPECT_EQ(bare.host.RequestCount(), 1);
    bare.host.Reply(0, 5);
    EXPECT_EQ(bare.DrawFrame(), ""); // stage 5 -> 6
    EXPECT_EQ(bare.DrawFrame(), ""); // stage 6 ends at once, the grid emptied
    EXPECT_TRUE(bare.Idle());
    EXPECT_EQ(bare.Grid().GetFreeCount(), bare.Grid().GetCellCount());
}

// ---- requests ----

TEST(ComposeRequest, OneStackAndACharmWithTheSkillMode)
{
    th::ComposeSession s(CreateEquipCardCompose, true, true);
    // With one frame each, images 1 and 4 finish in a single draw, so the request is out within
    // the three draws allowed below.
    s.SetImage(1, 20, 21, 1);
    s.SetImage(4, 20, 21, 1);
    th::GiveGem(s.host, 12, {.count = 4});
    th::GiveCharm(s.host, 30, 5555, gw::UseCode::ComposeCharm);
    // The same bag cell is used four times. Its stack of 4 must appear in the request as one entry
    // with a count of 4, not as four entries.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(s.Use(1, 12), 1);
    s.Start();
    for (int i = 0; i < 3 && s.host.RequestCount() == 0; ++i)
        s.DrawFrame();
    std::vector<uint8_t> expected(138, 0);
    // Byte 0 is the request kind and byte 2 the number of entries. From byte 4 on, each entry
    // takes four bytes: container, 0xFF, bag cell and count. Here they are cell 12 with 4 gems and
    // the charm in cell 30 with 1.
    const uint8_t head[] = {5, 1, 2, 0, 1, 0xFF, 12, 4, 1, 0xFF, 30, 1};
    std::memcpy(expected.data(), head, sizeof(head));
    // Byte 28 is 2 for a dialog opened in the skill mode; without that mode the whole tail stays
    // zero.
    expected[28] = 2;
    EXPECT_EQ(s.LastRequest(), expected);
}

TEST(ComposeRequest, FourCellsNoCharmNoSkillMode)
{
    th::ComposeSession s{CreateEquipCardCompose};
    s.SetImage(1, 20, 21, 1);
    s.SetImage(4, 20, 21, 1);
    s.PlaceFour();
    s.Start();
    for (int i = 0; i < 3 && s.host.RequestCount() == 0; ++i)
        s.DrawFrame();
    std::vector<uint8_t> expected(138, 0);
    // Four separate bag cells give four entries of one gem each. With no charm in the bag there is
    // no fifth entry, although cell 5 shows the charm type.
    const uint8_t head[] = {5, 1, 4, 0, 1, 0xFF, 10, 1, 1, 0xFF, 11, 1, 1, 0xFF, 12, 1, 1, 0xFF, 13, 1};
    std::memcpy(expected.data(), head, sizeof(head));
    EXPECT_EQ(s.LastRequest(), expected);
}

TEST(ComposeRequest, ACopyWithoutItsLinkIsLoggedAndLeftOut)
{
    th::ComposeSession s{CreateEquipCardCompose};
    s.SetImage(1, 20, 21, 1);
    s.SetImage(4, 20, 21, 1);
    s.PlaceFour();
    // Cell 2 shows a view of the same gem type that has no link behind it.
    IItemView* bare = s.host.items.CreateItemView(gw::ItemKind::Ordinary, s.Grid().GetView(2)->GetTypeId());
    // Written straight into the grid's list, because the ways through the dialog would make a
    // proper copy. The type stays that of the other gems, so the set still counts as one level and
    // the request goes out.
    s.Grid().views[2] = bare;
    s.Start();
    for (int i = 0; i < 3 && s.host.RequestCount() == 0; ++i)
        s.DrawFrame();
    const std::vector<uint8_t> r = s.LastRequest();
    ASSERT_EQ(r.size(), 138u);
    // The entries close up: bag cell 13 follows 11 directly, the count says 3, and the place of
    // the fourth entry is zero. The fault is logged once.
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 20),
              (std::vector<uint8_t>{5, 1, 3, 0, 1, 0xFF, 10, 1, 1, 0xFF, 11, 1, 1, 0xFF, 13, 1, 0, 0, 0, 0}));
    EXPECT_EQ(s.host.logger.lines, std::vector<std::string>{"VesperinLog|引用物品失败！"});
}

// A template view in a gem cell (the decompose dialog shares the grid) names no bag cell: it goes the way of
// a copy without its link, whatever the client's object behind it.
TEST(ComposeRequest, ATemplateViewInAGemCellIsLoggedAndLeftOut)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::ComposeSession s{CreateEquipCardCompose};
        s.SetImage(1, 20, 21, 1);
        s.SetImage(4, 20, 21, 1);
        s.PlaceFour();
        // Set after the four gems are in, so that the view created below is the first to use the
        // layout of this case.
        s.host.items.madeItemLayout = c.layout;
        s.host.items.madeItemAnswersLink = c.answersLink;
        s.Grid().views[2] = s.host.items.CreateTemplateView(s.Grid().GetView(2)->GetTypeId());
        s.Start();
        for (int i = 0; i < 3 && s.host.RequestCount() == 0; ++i)
            s.DrawFrame();
        const std::vector<uint8_t> r = s.LastRequest();
        ASSERT_EQ(r.size(), 138u) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.begin() + 20),
                  (std::vector<uint8_t>{5, 1, 3, 0, 1, 0xFF, 10, 1, 1, 0xFF, 11, 1, 1, 0xFF, 13, 1, 0, 0, 0, 0}))
            << c.what;
        EXPECT_EQ(s.host.logger.lines, std::vector<std::string>{"VesperinLog|引用物品失败！"}) << c.what;
    }
}

TEST_F(Compose, InformationRequestAndItsReplies)
{
    s.Lua(N::kLuaRequestInfo);
    std::vector<uint8_t> expected(138, 0);
    expected[0] = 7;
    // With no gems there is no level, and 0xFF stands in its place.
    expected[1] = 0xFF;
    EXPECT_EQ(s.LastRequest(), expected);
    EXPECT_EQ(host.LastRequest()->p[0], 5);

    s.Lua(N::kLuaSetOpen, {0});
    // Unlike a compose reply, this one is acted on while the dialog is closed: event 265 is raised
    // without arguments. A result other than 0 is shown as a message instead. Kind 9 is not this
    // module's, so it is answered 0 and left to others.
    EXPECT_EQ(host.Reply(0, 7), 1);
    EXPECT_EQ(s.Events(265), std::vector<std::string>{""});
    EXPECT_EQ(host.Reply(31, 7), 1);
    EXPECT_EQ(host.remind.messages, std::vector<int>{31});
    EXPECT_EQ(host.Reply(0, 9), 0);
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0);
}

// ---- skill information ----

TEST(ComposeSkill, TheTableWithAndWithoutTheSkillRecord)
{
    th::ComposeSession s(CreateEquipCardCompose, true, true);
    s.host.skillPoints.points = 77;
    s.host.skillLevels.values[38947] = 120;
    s.host.skillLevels.levels[38947] = 4;
    // Reads one field of the table on top of the Lua stack and pops it again, so the table stays
    // on top for the next read. -999 marks a field that is absent, which a plain 0 could not be
    // told from.
    auto read = [&](const char* key) {
        lua_getfield(s.host.ui.L, -1, key);
        const bool has = !lua_isnil(s.host.ui.L, -1);
        const int v = static_cast<int>(lua_tointeger(s.host.ui.L, -1));
        lua_pop(s.host.ui.L, 1);
        return has ? v : -999;
    };
    ASSERT_EQ(s.Lua(N::kLuaGetSkillInfo), 1);
    EXPECT_EQ(read(N::kKeySkillPoints), 77);
    // Without a skill record the three compose fields are left out of the table, not set to 0,
    // while the points, value and level are still given.
    EXPECT_EQ(read(N::kKeyComposePoints), -999);
    EXPECT_EQ(read(N::kKeyComposeFlat), -999);
    EXPECT_EQ(read(N::kKeyComposePerMille), -999);
    EXPECT_EQ(read(N::kKeySkillValue), 120);
    EXPECT_EQ(read(N::kKeySkillLevel), 4);

    std::vector<unsigned char> record(gw::Skill::RecordSize, 0);
    gw::WriteField<int32_t>(record.data(), gw::Skill::PointsPerUse, 15);
    // Writes effect number k into the record. The offsets come from the shared layout constants,
    // so the test and the module read the same places.
    auto effect = [&](int k, int id, int kind, int value) {
        const int at = gw::Skill::Effects + gw::Skill::EffectSize * k;
        gw::WriteField<int16_t>(record.data(), at + gw::Skill::EffectId, static_cast<int16_t>(id));
        gw::WriteField<int8_t>(record.data(), at + gw::Skill::EffectKind, static_cast<int8_t>(kind));
        gw::WriteField<int32_t>(record.data(), at + gw::Skill::EffectValue, value);
    };
    // Only effects with id 5125 count. Those of kind 1 add up to the flat bonus, 10 + 5 = 15, and
    // kind 2 gives the 300 per mille. Id 5124 and kind 3 carry 1000 so that counting either by
    // mistake would be plain to see.
    effect(0, 5125, 1, 10);
    effect(1, 5125, 2, 300);
    effect(2, 5125, 1, 5);
    effect(3, 5124, 1, 1000);
    effect(4, 5125, 3, 1000);
    // The key is the skill number times 1000 plus the level: 38947 at level 4 gives 38947004.
    s.host.skillRecords.records[38947004] = record;
    // The function has to be called again, because the earlier table does not follow the records.
    // The new table is then on top of the stack, where read looks.
    ASSERT_EQ(s.Lua(N::kLuaGetSkillInfo), 1);
    EXPECT_EQ(read(N::kKeyComposePoints), 15);
    EXPECT_EQ(read(N::kKeyComposeFlat), 15);
    EXPECT_EQ(read(N::kKeyComposePerMille), 300);
}

// The call still pushes one value, so the script gets a nil it can test instead of no result.
TEST_F(Compose, NoSkillModeAnswersNil)
{
    ASSERT_EQ(s.Lua(N::kLuaGetSkillInfo), 1);
    EXPECT_TRUE(lua_isnil(host.ui.L, -1));
}

} // namespace
