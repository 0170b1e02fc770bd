// The equipment menu on the test host: the player opens an item's context menu and picks an entry, the scripts
// open the feature modules, check an action's money and read the worn level; the split tool's pick mode picks
// an equipment and confirms it to the host.
#include <gtest/gtest.h>

#include <climits>

#include "EquipOtherHost.h"
#include "RefineHost.h"

namespace {

using th::MenuEntry;
using th::MenuSession;
namespace menuNames = th::names::EquipOther;
namespace M = gw::ContextMenu;

// Each test that uses this fixture gets its own session, and the interface is loaded before the
// test body runs, so callbacks, script functions and event rows are already in place. A test that
// removes a component or sets up a row must do so before loading, so it builds a MenuSession of
// its own instead.
struct EquipMenu : ::testing::Test {
    EquipMenu() { s.host.LoadUi(); }
    // Declared before host and menu because both are initialised from it. Members are initialised
    // in declaration order, so moving this line down would bind them to a session that does not
    // exist yet.
    MenuSession s{CreateEquipOther};
    th::Host& host = s.host;
    IEquipOther* menu = s.menu_;
};

// ---------------------------------------------------------------------------------------------------------
// What the host sees
// ---------------------------------------------------------------------------------------------------------

TEST_F(EquipMenu, LoadingRegistersSixCallbacksOnEveryControlAndSixScriptFunctionsInOrder)
{
    // The host's list is narrowed to module id 18 but keeps its order, so the comparison below
    // also fixes the order of registration.
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        if (c.moduleId == 18)
            callbacks.push_back({c.kind, c.controlId});
    // Pairs of callback kind and control id. The control id is 0 in all six rows, where the refine
    // dialog also registers for single controls.
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, int>>{{33, 0}, {13, 0}, {1, 0}, {35, 0}, {15, 0}, {36, 0}}));
    EXPECT_EQ(host.ui.LuaNames(18),
              (std::vector<std::string>{menuNames::kLuaSetPickMode, menuNames::kLuaConfirmPick,
                                        menuNames::kLuaCheckCost, menuNames::kLuaOpenFeature,
                                        menuNames::kLuaGetWornLevel, menuNames::kLuaSuppressCursor}));
    std::vector<std::pair<int, int>> rows;
    for (const auto& sub : host.events.subscriptions)
        if (sub.moduleId == 18)
            rows.push_back({sub.type, sub.sub});
    // Pairs of event type and sub-type. Two of them are raised by later tests: 2600/1153 brings
    // the split tool's notice and 3300/19 takes the armed tool away.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{2, 1}, {2, 4}, {501, 505}, {3100, 2}, {2600, 1153},
                                                      {3300, 17}, {3300, 18}, {3300, 19}, {3900, 2}}));
    // With every component present loading logs nothing, which is the baseline for the missing
    // components tested next.
    EXPECT_TRUE(host.logger.lines.empty());
}

// A component to remove and the log line it must cause. Zero equals none of the four numbers
// probed below, so for those components all four lines must be absent.
struct MissingLookup {
    std::string name;
    int line; // 0: not logged
};

TEST(EquipMenuLoading, EachOfTheLastFourMissingComponentsIsLoggedWithItsOwnLine)
{
    using namespace th::names::Host;
    const MissingLookup cases[] = {
        {menuNames::kMenuFilter, 540}, {kResourceMgr, 543}, {menuNames::kItemTipService, 550}, {kSafeLock, 553},
        {kPacketSender, 0},            {kRemind, 0},
    };
    // A new session for each case, since a component has to be gone before LoadUi looks it up.
    for (const MissingLookup& c : cases) {
        MenuSession s{CreateEquipOther};
        s.host.Remove(c.name);
        s.host.LoadUi();
        // All four numbers are probed in every case, so a component logged under its neighbour's
        // number fails too. Without the resource manager, for example, 543 must be logged and 540,
        // 550 and 553 must not.
        for (int line : {540, 543, 550, 553})
            EXPECT_EQ(s.Logged(line), line == c.line) << c.name << " line " << line;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The context menu
// ---------------------------------------------------------------------------------------------------------

struct MenuCase {
    const char* what;
    // When clear, the entry that functionCode names is offered without the filter's permission,
    // which is why 50 is missing from the asked lists of the first two cases. When set,
    // functionCode gives no entry by itself and the filter is asked about all five codes.
    bool flag;
    // The codes belong to the labels as 5 to kLabel0, 50 to kLabel7, 51 to kLabel8, 14 to kLabel3
    // and 11 to kLabel4, and entries appear in that order whatever the order of the label numbers.
    int functionCode;
    std::set<int> allowed;
    // The first number counts up from 4000 as entries are appended, the second is the label
    // number. The first depends on what was offered before: kLabel4 is 4002 in the second case and
    // 4004 in the last. The label number stays 4.
    std::vector<MenuEntry> entries;
    std::vector<int> asked; // the codes the filter is asked about
};

TEST_F(EquipMenu, TheMenuOffersTheEntryItsCodeNamesAndTheEntriesTheFilterAllows)
{
    const std::string l0 = menuNames::kLabel0, l3 = menuNames::kLabel3, l4 = menuNames::kLabel4,
                      l7 = menuNames::kLabel7, l8 = menuNames::kLabel8;
    const MenuCase cases[] = {
        {"own code, nothing allowed", false, 50, {}, {{4000, 7, l7}}, {5, 51, 14, 11}},
        {"own code and two allowed", false, 50, {5, 11}, {{4000, 0, l0}, {4001, 7, l7}, {4002, 4, l4}}, {5, 51, 14, 11}},
        {"flag set: the code alone shows nothing", true, 5, {}, {}, {5, 50, 51, 14, 11}},
        {"flag set: code 5 when the filter allows it", true, 5, {5}, {{4000, 0, l0}}, {5, 50, 51, 14, 11}},
        {"everything allowed", true, 0, {5, 50, 51, 14, 11},
         {{4000, 0, l0}, {4001, 7, l7}, {4002, 8, l8}, {4003, 3, l3}, {4004, 4, l4}}, {5, 50, 51, 14, 11}},
    };
    for (const MenuCase& c : cases) {
        s.filter.allowed = c.allowed;
        // One filter serves all cases, so the questions of the previous case have to be dropped or
        // they would be compared again.
        s.filter.asked.clear();
        // A new buffer for each case; filling appends, so a reused one would still hold the
        // entries of the case before.
        auto buffer = MenuSession::NewMenu();
        s.Fill(buffer, MenuSession::kMenuItem, c.flag, c.functionCode);
        EXPECT_EQ(MenuSession::Entries(buffer), c.entries) << c.what;
        std::vector<int> asked;
        // A question carries the item type as well as the code, and the type must be that of the
        // item whose menu is being filled.
        for (const auto& [type, code] : s.filter.asked) {
            EXPECT_EQ(type, MenuSession::kMenuItem);
            asked.push_back(code);
        }
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

TEST_F(EquipMenu, AnAppendedEntryWritesItsFieldsAfterTheHostsOwnEntriesAndNothingElse)
{
    // The buffer already holds two entries of the host. The new one must go to index 2 and raise
    // the count to 3.
    auto buffer = MenuSession::NewMenu(2);
    s.Fill(buffer, MenuSession::kMenuItem, false, 14);
    ASSERT_EQ(gw::ReadField<int32_t>(buffer.data(), M::Count), 3);

    // The expected buffer is a menu of three entries in which just the bytes the module should
    // write are changed. Comparing it whole also finds a write outside the new entry.
    std::vector<unsigned char> expected = MenuSession::NewMenu(3);
    // The third entry begins two whole entry sizes behind the first.
    unsigned char* e = expected.data() + M::FirstEntry + 2 * M::EntrySize;
    gw::WriteField<int32_t>(e, 0x0, 0);
    // 4000 although two entries stand before it: the numbering counts the module's own entries,
    // not the position in the menu.
    gw::WriteField<int32_t>(e, 0x4, 4000);
    const std::string label = menuNames::kLabel3;
    // One byte more than the text, to take the terminating zero along. What lies behind it is
    // expected as NewMenu left it.
    std::memcpy(e + 0x8, label.c_str(), label.size() + 1);
    e[0x408] = 0;
    gw::WriteField<int32_t>(e, 0x5a28, 3);
    gw::WriteField<int32_t>(e, 0x5a2c, 7);
    gw::WriteField<int32_t>(e, 0x5a30, 0);
    gw::WriteField<int32_t>(e, 0x5a34, 0);
    gw::WriteField<int32_t>(e, 0x5a38, 3);
    // For equal buffers std::mismatch returns the end, so the distance equals the buffer's size;
    // otherwise the failure shows the offset of the first wrong byte. This form reads as many
    // bytes from expected as buffer has, so expected must not be shorter.
    const auto differs = std::mismatch(buffer.begin(), buffer.end(), expected.begin());
    EXPECT_EQ(differs.first - buffer.begin(), static_cast<long>(buffer.size())) << "first differing byte";
}

TEST_F(EquipMenu, AnItemWithoutARowAMissingBufferOrANegativeCountGetsNoEntriesAndNoQuestions)
{
    // Everything is allowed here, so a missing entry can only come from the bad input and not from
    // a refusal by the filter.
    s.filter.allowed = {5, 50, 51, 14, 11};
    auto buffer = MenuSession::NewMenu(1);
    // Type 9999 has no row. Function code 50 would give an entry for a known item even without the
    // filter, but it does not help here.
    s.Fill(buffer, 9999, false, 50);
    EXPECT_EQ(gw::ReadField<int32_t>(buffer.data(), M::Count), 1);
    EXPECT_TRUE(s.filter.asked.empty());

    // The call has to return without writing through the null buffer. The check at the end of the
    // test shows that the filter was not asked for it either.
    menu->FillContextMenu(nullptr, MenuSession::kMenuItem, false, 50);
    auto negative = MenuSession::NewMenu(0);
    gw::WriteField<int32_t>(negative.data(), M::Count, -3);
    // Copied after the count was set to -3, so equality means that the negative count itself is
    // left alone and not corrected to 0.
    const auto before = negative;
    s.Fill(negative, MenuSession::kMenuItem, false, 50);
    EXPECT_TRUE(negative == before);
    EXPECT_TRUE(s.filter.asked.empty());
}

TEST(EquipMenuLoading, WithoutTheNamedTableOrTheFilterTheMenuStillAnswersSafely)
{
    // Two sessions separate two losses. This one has neither table nor filter and offers nothing.
    // The second lacks the filter alone and still offers the entry that its function code names.
    MenuSession s{CreateEquipOther};
    s.host.Remove(th::names::Host::kNamedTableMgr);
    s.host.Remove(menuNames::kMenuFilter);
    s.host.LoadUi();
    auto buffer = MenuSession::NewMenu();
    s.Fill(buffer, MenuSession::kMenuItem, false, 50);
    EXPECT_TRUE(MenuSession::Entries(buffer).empty()); // no table: nothing
    MenuSession t{CreateEquipOther};
    t.host.Remove(menuNames::kMenuFilter);
    t.host.LoadUi();
    // The same buffer can be used again because the first fill added nothing to it, so the new
    // entry is number 4000.
    t.Fill(buffer, MenuSession::kMenuItem, false, 50);
    EXPECT_EQ(MenuSession::Entries(buffer), (std::vector<MenuEntry>{{4000, 7, menuNames::kLabel7}}));
}

TEST_F(EquipMenu, APickedEntryOpensTheFeatureBehindItsLabel)
{
    using namespace th::names::FeatureModules;
    // Turned into strings so that the argument list can be appended. The session records an opened
    // module as its name followed by its arguments in brackets.
    const std::string f1 = kFeature1, f2 = kFeature2, f3 = kFeature3, f4 = kFeature4, f5 = kFeature5,
                      f6 = kFeature6, f7 = kFeature7;
    // Read in step with labels below. Module 7 is behind labels 0 and 7 and module 3 behind labels
    // 3 and 8, and the argument 0 or 1 tells the two ways apart. Labels 9 and -1 open nothing.
    const std::vector<std::string> expected[] = {{f7 + "(0)"}, {f6 + "()"}, {f1 + "()"}, {f3 + "(0)"}, {f2 + "()"},
                                                 {f5 + "()"},  {f4 + "()"}, {f7 + "(1)"}, {f3 + "(1)"}, {},
                                                 {}};
    const int labels[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
    for (size_t i = 0; i < std::size(labels); ++i) {
        s.opened.clear();
        // The answer is 1 for labels 9 and -1 as well: the first argument decides whether the
        // command is taken, not whether a module opened.
        EXPECT_EQ(s.MenuCommand(7, labels[i]), 1) << labels[i];
        EXPECT_EQ(s.opened, expected[i]) << labels[i];
    }
    s.opened.clear();
    // Label 0 is valid, but the first argument is 3 instead of 7, so the command is declined with
    // 0 and nothing opens.
    EXPECT_EQ(s.MenuCommand(3, 0), 0);
    EXPECT_TRUE(s.opened.empty());
}

TEST_F(EquipMenu, AMissingFeatureModuleOrManagerOpensNothingAndTheCommandIsStillTaken)
{
    // Erased after loading, so a pick has to cope with a module that was there when the interface
    // was set up.
    host.manager.modules.erase(th::names::FeatureModules::kFeature7);
    EXPECT_EQ(s.MenuCommand(7, 0), 1);
    EXPECT_TRUE(s.opened.empty());
    // A second InitModule replaces the manager with null. Both ways to a feature module, the menu
    // command and the script function, must then do nothing.
    menu->InitModule(&host.kernel, nullptr);
    EXPECT_EQ(s.MenuCommand(7, 3), 1);
    EXPECT_EQ(s.Lua(menuNames::kLuaOpenFeature, {3}), 0);
    EXPECT_TRUE(s.opened.empty());
}

TEST_F(EquipMenu, TheScriptOpensFeatureModulesOneToSevenNamesThreeAndSevenWithZero)
{
    using namespace th::names::FeatureModules;
    // The script names a module by its own number and not by a menu label: 1 opens module 1 here,
    // while label 1 opens module 6. Script numbers are doubles, so 3.9 is cut to 3, and 1e12,
    // which no 32-bit int can hold, opens nothing, like 0, 8 and -1.
    const std::pair<double, std::vector<std::string>> cases[] = {
        {1, {std::string(kFeature1) + "()"}},  {2, {std::string(kFeature2) + "()"}},
        {3, {std::string(kFeature3) + "(0)"}}, {3.9, {std::string(kFeature3) + "(0)"}},
        {4, {std::string(kFeature4) + "()"}},  {5, {std::string(kFeature5) + "()"}},
        {6, {std::string(kFeature6) + "()"}},  {7, {std::string(kFeature7) + "(0)"}},
        {0, {}},                               {8, {}},
        {-1, {}},                              {1e12, {}},
    };
    for (const auto& [n, opened] : cases) {
        s.opened.clear();
        EXPECT_EQ(s.Lua(menuNames::kLuaOpenFeature, {n}), 0);
        EXPECT_EQ(s.opened, opened) << n;
    }
}

TEST_F(EquipMenu, CheckItemFlagWarnsOnceAboutAnItemThatIsNotBound)
{
    // Three items that differ in one property at a time: cell 4 is neither bound nor ready, cell 5
    // is bound, cell 6 is ready. Cell 7 stays empty.
    th::ItemView* loose = s.GiveEquipment(1, 4, 7100);
    th::ItemView* bound = s.GiveEquipment(1, 5, 7101);
    gw::WriteField<uint8_t>(bound->data, gw::Item::Bound, 1);
    th::ItemView* ready = s.GiveEquipment(1, 6, 7102);
    s.items.HeldItemAt(1, 6)->ready = true;
    s.items.HeldItemAt(1, 4)->ready = false;
    s.items.HeldItemAt(1, 5)->ready = false;
    (void)loose;
    (void)ready;
    // The one combination that warns, not bound and not ready, is also the one answered with true.
    EXPECT_TRUE(menu->CheckItemFlag(99, 1, 4));
    ASSERT_EQ(host.remind.formatted.size(), 1u);
    EXPECT_EQ(host.remind.formatted[0].style, 1);
    EXPECT_EQ(host.remind.formatted[0].number, 20150);
    // The notice has to be about the item asked for, so its text must contain the 7100 that cell 4
    // was given.
    EXPECT_NE(host.remind.formatted[0].text.find("7100"), std::string::npos);
    EXPECT_FALSE(menu->CheckItemFlag(0, 1, 5));
    EXPECT_FALSE(menu->CheckItemFlag(0, 1, 6));
    EXPECT_FALSE(menu->CheckItemFlag(0, 1, 7));
    // Still the one notice from cell 4: the bound, the ready and the missing item are answered
    // with false and without a message.
    EXPECT_EQ(host.remind.formatted.size(), 1u);
}

TEST_F(EquipMenu, CallbackKind35AnswersTheHostsQuestionsAndPassesOnItsNotice)
{
    // The record holds the kind of question at offset 0 and its value at offset 4.
    auto ask = [&](int a, int b) {
        auto record = th::CallbackRecord({{0, a}, {4, b}});
        return s.Callback(gw::UiKind::MenuQuery, &record);
    };
    // Question 0 is answered by its value, 1 for 5 and 0 for 0. Question 2 is not known and gets 0
    // whatever its value.
    EXPECT_EQ(ask(0, 5), 1);
    EXPECT_EQ(ask(0, 0), 0);
    EXPECT_EQ(ask(2, 5), 0);
    // Checked before kind 1 is sent, so the single event found afterwards can come from nothing
    // else.
    EXPECT_TRUE(s.SentEvents(2600, 1205).empty());
    // Kind 1 is a notice: its value 42 is passed on as event 2600/1205, and the callback itself
    // answers 0.
    EXPECT_EQ(ask(1, 42), 0);
    auto sent = s.SentEvents(2600, 1205);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].p[0], 42);
    EXPECT_EQ(s.Callback(gw::UiKind::MenuQuery, nullptr), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The money of an equipment action and the worn level
// ---------------------------------------------------------------------------------------------------------

struct CostCase {
    const char* what;
    int grade;
    std::vector<std::pair<int, int>> gems; // type, level
    int32_t costBase;
    // Unsigned so that the largest amount can be written as UINT32_MAX. The host keeps its money
    // in an int, where that amount is stored as -1.
    uint32_t money;
    bool refused;
    // Has a default so that the one case that needs it is the one that names it.
    bool missingGemTemplate = false;
};

TEST_F(EquipMenu, TheCostCheckRefusesMoneyBelowTheActionsCostAndEndsThePickMode)
{
    // A base of 10000000 costs 6750000 with these gems and grade, a factor of 0.675. For a base of
    // 100 that makes 67.5, charged as 68, so 67 is refused and 68 is enough. Where no price can be
    // worked out, or the base is negative, the check passes even with no money.
    const CostCase cases[] = {
        {"worked example, one short", 2, {{60003, 3}, {60004, 4}}, 100, 67, true},
        {"worked example, exact", 2, {{60003, 3}, {60004, 4}}, 100, 68, false},
        {"grade 5 is never priced", 5, {{60003, 3}}, 100, 0, false},
        {"a gem without template is never priced", 2, {{60009, 3}}, 100, 0, false, true},
        {"grade 0 without gems costs nothing", 0, {}, 100, 0, false},
        {"cost above 32 bits, one short", 2, {{60003, 3}, {60004, 4}}, 10000000, 6749999, true},
        {"cost above 32 bits, exact", 2, {{60003, 3}, {60004, 4}}, 10000000, 6750000, false},
        {"largest base and gems: above any money", 4, {{60005, 32767}, {60006, 32767}, {60007, 32767}}, INT32_MAX,
         UINT32_MAX, true},
        {"a negative template base costs nothing", 4, {{60003, 3}}, -100, 0, false},
    };
    // Template, money, current item and pick mode are all changed by a case, so each one gets its
    // own session.
    for (const CostCase& c : cases) {
        MenuSession t{CreateEquipOther};
        t.host.LoadUi();
        th::ItemView* equipment = t.GiveEquipment(1, 10, 7200, c.grade);
        t.Inlay(equipment, c.gems);
        // Reads the first gem, so a case that sets this flag must list at least one.
        if (c.missingGemTemplate)
            t.items.missingTemplates.insert(c.gems[0].first);
        gw::WriteField<int32_t>(t.items.Template(7200), gw::Tmpl::CostBase, c.costBase);
        th::Item* item = t.items.HeldItemAt(1, 10);
        // The money test runs for an item with a use cost. The next test leaves this out and gets
        // no message without having any money set.
        item->useCost = true;
        t.items.menuSystem.current = item;
        t.items.money = static_cast<int>(c.money);
        // Switched on so that the check below can see the script call end it, for a refused and
        // for an accepted cost alike.
        ASSERT_TRUE(t.menu_->SetPickMode(true));
        t.Lua(menuNames::kLuaCheckCost, {1});
        // The comparison gives a bool that must match refused: a refused case shows message 20013
        // and nothing else.
        EXPECT_EQ(t.Messages() == std::vector<int>{20013}, c.refused) << c.what;
        EXPECT_FALSE(t.menu_->IsPickMode()) << c.what;
    }
}

TEST_F(EquipMenu, TheCostCheckRefreshesTheBagWhenTheItemsEquipmentPositionIsWorn)
{
    th::ItemView* equipment = s.GiveEquipment(1, 10, 7200, 2);
    (void)equipment;
    th::Item* item = s.items.HeldItemAt(1, 10);
    // The item would be worn at position 4. Nothing lies there yet, so the first call must leave
    // the bag's refresh count at 0.
    item->equipPos = 4;
    s.items.menuSystem.current = item;
    s.Lua(menuNames::kLuaCheckCost, {1});
    EXPECT_EQ(s.items.Container(1)->refreshes, 0);
    // Container 3 holds the worn equipment. With its position 4 filled, the same script call now
    // refreshes the bag once.
    s.GiveEquipment(3, 4, 7300);
    s.Lua(menuNames::kLuaCheckCost, {1});
    EXPECT_EQ(s.items.Container(1)->refreshes, 1);
    EXPECT_TRUE(s.Messages().empty()); // no use cost: no money test
}

TEST_F(EquipMenu, MinusOneEndsThePickModeAndNoCurrentItemLeavesIt)
{
    ASSERT_TRUE(menu->SetPickMode(true));
    s.Lua(menuNames::kLuaCheckCost, {2});
    EXPECT_TRUE(menu->IsPickMode());
    // Neither call has a current item. The argument 2 left the mode on, while -1 ends it without
    // needing one.
    s.Lua(menuNames::kLuaCheckCost, {-1});
    EXPECT_FALSE(menu->IsPickMode());
    EXPECT_TRUE(s.Messages().empty());
}

TEST_F(EquipMenu, TheWornLevelIsTheLowestOfTheFirstSixPositionsWithAnEmptyBonusText)
{
    // The 0 at index 3 is not written to any item: the loop leaves that position empty, which must
    // give the same result.
    const int levels[] = {30, 12, 45, 0, 60, 18};
    for (int position = 0; position < 6; ++position) {
        if (position == 3)
            continue; // an empty position counts as 0
        th::ItemView* view = s.GiveEquipment(3, position, 7400 + position);
        // The level is one signed byte inside the equipment data, which itself begins at
        // kEquipDataOffset of the item's record.
        gw::WriteField<int8_t>(view->data, gw::kEquipDataOffset + gw::Equip::LevelByte,
                               static_cast<int8_t>(levels[position]));
    }
    ASSERT_EQ(s.Lua(menuNames::kLuaGetWornLevel), 2);
    EXPECT_EQ(s.LuaText(1), "");
    // The lowest level worn is 12, but the empty position 3 pulls the result down to 0.
    EXPECT_EQ(s.LuaNumber(2), 0);
    th::ItemView* filled = s.GiveEquipment(3, 3, 7403);
    gw::WriteField<int8_t>(filled->data, gw::kEquipDataOffset + gw::Equip::LevelByte, 25);
    s.GiveEquipment(3, 6, 7406); // position 6 is not read
    // With 25 at position 3 the six levels are 30, 12, 45, 25, 60 and 18, so the lowest is now 12.
    ASSERT_EQ(s.Lua(menuNames::kLuaGetWornLevel), 2);
    EXPECT_EQ(s.LuaNumber(2), 12);
}

// ---------------------------------------------------------------------------------------------------------
// Missing host objects
// ---------------------------------------------------------------------------------------------------------

TEST(EquipMenuLoading, WithoutTheItemServiceEveryItemFunctionAnswersQuietly)
{
    // The service is removed before loading, and every function that reads items has to find its
    // answer without it.
    MenuSession s{CreateEquipOther};
    s.host.Remove(th::names::Host::kItemLogic);
    s.host.LoadUi();
    EXPECT_FALSE(s.menu_->CheckItemFlag(0, 1, 0));
    EXPECT_TRUE(s.menu_->SetPickMode(true)); // no bag to test
    EXPECT_EQ(s.Click(1, 0), 1);              // the bag cannot be found: 20025
    EXPECT_EQ(s.Messages(), std::vector<int>{20025});
    s.Lua(menuNames::kLuaConfirmPick);
    // With the service present, a confirmation before any pick still hands over the tool and three
    // times -1. Without it nothing reaches the skill records, yet the mode ends.
    EXPECT_TRUE(s.host.skillRecords.picks.empty());
    EXPECT_FALSE(s.menu_->IsPickMode());
    EXPECT_EQ(s.Lua(menuNames::kLuaCheckCost, {1}), 0);
    // Both results are still pushed, so a script that expects two values does not break; the level
    // is 0.
    ASSERT_EQ(s.Lua(menuNames::kLuaGetWornLevel), 2);
    EXPECT_EQ(s.LuaNumber(2), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The split tool's pick mode
// ---------------------------------------------------------------------------------------------------------

TEST_F(EquipMenu, ThePickModeTurnsOnOnceWithItsCursorAndEventAndOffWithTheEndCursor)
{
    // The return value tells whether the mode changed, not whether it is on. Switching off also
    // answers true, and asking for the state it already has answers false.
    EXPECT_TRUE(menu->SetPickMode(true));
    EXPECT_TRUE(menu->IsPickMode());
    EXPECT_EQ(host.ui.cursors, std::vector<std::string>{th::names::Host::kPickCursor});
    EXPECT_EQ(host.ui.pointerUpdates, 1);
    EXPECT_EQ(s.Events(78), std::vector<std::string>{"1"});
    EXPECT_FALSE(menu->SetPickMode(true)); // already on: nothing raised again
    EXPECT_EQ(s.Events(78).size(), 1u);
    EXPECT_TRUE(menu->SetPickMode(false));
    EXPECT_EQ(host.ui.cursors.back(), menuNames::kPickEndCursor);
    EXPECT_FALSE(menu->SetPickMode(false));
    // One cursor for switching on and one for switching off. The two repeated calls set none.
    EXPECT_EQ(host.ui.cursors.size(), 2u);
}

TEST_F(EquipMenu, AFullBagKeepsThePickModeOff)
{
    // The bag is tested before anything is switched, so a full one gives message 20025 and neither
    // the mode nor event 78.
    s.FillBag();
    EXPECT_FALSE(menu->SetPickMode(true));
    EXPECT_FALSE(menu->IsPickMode());
    EXPECT_EQ(s.Messages(), std::vector<int>{20025});
    EXPECT_TRUE(s.Events(78).empty());
}

TEST_F(EquipMenu, TheScriptSwitchesThePickModeAndReadsTheAnswer)
{
    ASSERT_EQ(s.Lua(menuNames::kLuaSetPickMode, {1}), 1);
    EXPECT_EQ(s.LuaNumber(-1), 1);
    // 2 counts as on too. The mode is on already, so nothing changes and the answer is 0; if 2
    // meant off, it would have switched and answered 1.
    ASSERT_EQ(s.Lua(menuNames::kLuaSetPickMode, {2}), 1);
    EXPECT_EQ(s.LuaNumber(-1), 0);
    ASSERT_EQ(s.Lua(menuNames::kLuaSetPickMode, {0}), 1);
    EXPECT_EQ(s.LuaNumber(-1), 1);
    EXPECT_FALSE(menu->IsPickMode());
}

// The flag row tells whether the tool has a row at all. A row with an empty text and no row must
// both lead to the shared pick cursor.
struct CursorRowCase {
    const char* what;
    bool row;
    std::string text;
    std::string cursor;
};

TEST(EquipMenuLoading, TheToolsOwnCursorIsUsedWhenItsRowNamesOneElseTheSharedPickCursor)
{
    // In the last case 63 characters of the 80 are kept, which with a terminating zero make 64
    // bytes.
    const CursorRowCase cases[] = {
        {"row with a cursor", true, "SplitToolCursor", "SplitToolCursor"},
        {"row with an empty text", true, "", th::names::Host::kPickCursor},
        {"no row", false, "", th::names::Host::kPickCursor},
        {"a name of 80 bytes is cut", true, std::string(80, 'c'), std::string(63, 'c')},
    };
    for (const CursorRowCase& c : cases) {
        MenuSession s{CreateEquipOther};
        if (c.row)
            s.SetToolRow(c.text);
        // Loaded after the row is in place, so the test holds whether the name is read while
        // loading or when the mode starts.
        s.host.LoadUi();
        ASSERT_TRUE(s.menu_->SetPickMode(true));
        EXPECT_EQ(s.host.ui.cursors, std::vector<std::string>{c.cursor}) << c.what;
        auto record = th::CallbackRecord({});
        // Switching on and answering a query must name the same cursor. The host keeps them in
        // separate lists, cursors for the first and cursorAnswers for the second.
        EXPECT_EQ(s.CursorQuery(&record), 1);
        EXPECT_EQ(record[0], 1);
        EXPECT_EQ(s.host.ui.cursorAnswers, std::vector<std::string>{c.cursor}) << c.what;
    }
}

TEST_F(EquipMenu, PointerMovesOutsideTheGameWorldLeaveTheCursorAlone)
{
    ASSERT_TRUE(menu->SetPickMode(true));
    // Switching the mode on has set a cursor already. The list is emptied so that it shows the
    // effect of pointer moves alone.
    host.ui.cursors.clear();
    host.hub.stateName = "LoginState";
    EXPECT_EQ(s.MovePointer(), 0);
    EXPECT_TRUE(host.ui.cursors.empty());
    host.hub.stateName = th::names::Host::kWorldState;
    EXPECT_EQ(s.MovePointer(), 1);
    EXPECT_EQ(host.ui.cursors, std::vector<std::string>{th::names::Host::kPickCursor});
}

TEST_F(EquipMenu, AHubWithoutAStateNameIsAnotherStateAndAHublessKernelTheSame)
{
    // A hub like the host's own, except that it answers null for the state's name. The null must
    // be tested before it is compared with the world state.
    struct NoStateHub : th::ServiceHub {
        using th::ServiceHub::ServiceHub;
        const char* GW_THISCALL GetCurrentStateName() override { return nullptr; }
    } noState{host.events};
    ASSERT_TRUE(menu->SetPickMode(true));
    host.ui.cursors.clear();
    // Swapped after loading, so a pointer move has to ask the hub the kernel has at that moment.
    host.kernel.hub = &noState;
    EXPECT_EQ(s.MovePointer(), 0);
    host.kernel.hub = nullptr;
    EXPECT_EQ(s.MovePointer(), 0);
    // The kernel must not keep pointing at noState, a local that is destroyed before the fixture's
    // session.
    host.kernel.hub = &host.hub;
    EXPECT_TRUE(host.ui.cursors.empty());
}

TEST_F(EquipMenu, MovesPreferThePickCursorQueriesPreferTheArmedTool)
{
    // Using the tool arms it, so from the next line on both the armed tool and the pick mode have
    // a cursor to offer.
    s.GiveTool(1, 0, 5100, 48);
    ASSERT_EQ(s.Use(1, 0), 1);
    ASSERT_TRUE(menu->SetPickMode(true));
    host.ui.cursors.clear();
    EXPECT_EQ(s.MovePointer(), 1);
    EXPECT_EQ(host.ui.cursors, std::vector<std::string>{th::names::Host::kPickCursor});
    // The order differs by callback: the move before set the pick cursor, while the query now
    // answers with the armed tool's cursor.
    EXPECT_EQ(s.CursorQuery(), 1);
    EXPECT_EQ(host.ui.cursorAnswers, std::vector<std::string>{"ArmSkillRubbings"});

    // Suppressed: moves fall through to the tool's cursor.
    s.Lua(menuNames::kLuaSuppressCursor, {1});
    EXPECT_EQ(s.MovePointer(), 1);
    EXPECT_EQ(host.ui.cursors.back(), "ArmSkillRubbings");
    // Without the tool a query in pick mode is answered with no cursor named.
    host.Raise(3300, 19);
    host.ui.cursorAnswers.clear();
    auto record = th::CallbackRecord({});
    EXPECT_EQ(s.CursorQuery(&record), 1);
    EXPECT_EQ(record[0], 0);
    EXPECT_TRUE(host.ui.cursorAnswers.empty());
    // The pick cursor is still suppressed and no tool is armed, so the move finds no cursor to set
    // and answers 0.
    EXPECT_EQ(s.MovePointer(), 0);
    s.Lua(menuNames::kLuaSuppressCursor, {0});
    menu->SetPickMode(false);
    // With the pick mode off and no tool armed the query is not taken at all, unlike the one above
    // that was answered with 1 and no cursor.
    EXPECT_EQ(s.CursorQuery(), 0);
    EXPECT_EQ(s.Callback(gw::UiKind::CursorQuery, nullptr), 0);
}

TEST_F(EquipMenu, ACursorQueryWithoutARecordIsAnsweredWithoutWriting)
{
    ASSERT_TRUE(menu->SetPickMode(true));
    // The answer 1 depends on the mode, not on the record; a null record just means that no cursor
    // can be named.
    EXPECT_EQ(s.Callback(gw::UiKind::CursorQuery, nullptr), 1);
    s.GiveTool(1, 0, 5100, 47);
    ASSERT_EQ(s.Use(1, 0), 1);
    // The same holds when an armed tool would supply the cursor.
    EXPECT_EQ(s.Callback(gw::UiKind::CursorQuery, nullptr), 1);
    EXPECT_TRUE(host.ui.cursorAnswers.empty());
}

struct ClickCase {
    const char* what;
    int control, cell;
    // 1 means that the pick mode took the click, even if it refused the item or found the cell
    // empty. 0 leaves the click to others, which happens for a control or cell of -1.
    int answer;
    std::vector<int> messages;
    bool picked;
};

TEST_F(EquipMenu, ClicksInPickModeChooseASplittableEquipment)
{
    s.GiveEquipment(1, 2, 7500, 3);
    // The comma makes sure the equipment exists before its item is fetched; the view that
    // GiveEquipment returns is dropped.
    th::Item* noSplit = (s.GiveEquipment(1, 3, 7501), s.items.HeldItemAt(1, 3));
    noSplit->canSplit = false;
    s.GiveTool(1, 4, 5200, 0);
    const std::string name = "Jade Blade";
    std::memcpy(s.items.Template(7500) + gw::Tmpl::TypeText, name.c_str(), name.size() + 1);
    const ClickCase cases[] = {
        {"index -1", 1, -1, 0, {}, false},
        {"control -1", -1, 2, 0, {}, false},
        {"an empty cell", 1, 9, 1, {}, false},
        {"no equipment", 1, 4, 1, {20023}, false},
        {"an equipment that cannot be split", 1, 3, 1, {20024}, false},
        {"a splittable equipment", 1, 2, 1, {}, true},
    };
    // The mode stays on through all cases. Messages and script events are emptied before each
    // click, so every case is judged alone.
    ASSERT_TRUE(menu->SetPickMode(true));
    for (const ClickCase& c : cases) {
        host.remind.messages.clear();
        host.ui.scriptEvents.clear();
        EXPECT_EQ(s.Click(c.control, c.cell), c.answer) << c.what;
        EXPECT_EQ(s.Messages(), c.messages) << c.what;
        EXPECT_EQ(s.Events(70).size(), c.picked ? 1u : 0u) << c.what;
    }
    // The text is 1, a comma, the colour code of grade 3 and the name from the template. It is the
    // event of the last case, the one that picks something.
    EXPECT_EQ(s.Events(70), std::vector<std::string>{"1,/C03Jade Blade"});
    EXPECT_TRUE(menu->IsPickMode()); // a choice does not end the mode
    menu->SetPickMode(false);
    EXPECT_EQ(s.Click(1, 2), 0);
}

TEST_F(EquipMenu, AClickWithAFullBagIsRefusedAndAMissingRecordIgnored)
{
    ASSERT_TRUE(menu->SetPickMode(true));
    // Filled after switching on, because a full bag would have kept the mode off. The click has to
    // test the bag again.
    s.FillBag();
    EXPECT_EQ(s.Click(1, 2), 1);
    EXPECT_EQ(s.Messages(), std::vector<int>{20025});
    EXPECT_EQ(s.Callback(gw::UiKind::CellClick, nullptr), 0);
}

// Another dialog's grid holds views its module made (whatever the client's class lays out first, whichever
// interface GetItem answers) and display copies, whose object is a link and no item.
TEST_F(EquipMenu, AClickOnAViewAnotherModuleMadeAsksItsItemObject)
{
    constexpr int kOtherGrid = 67;
    ASSERT_TRUE(menu->SetPickMode(true));
    int cell = 0;
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        s.items.madeItemLayout = c.layout;
        s.items.madeItemAnswersLink = c.answersLink;
        // Each layout gets its own cell, so the views made for earlier cases stay in the grid
        // untouched.
        s.items.Container(kOtherGrid)->PutItem(cell, s.items.CreateItemView(gw::ItemKind::Equipment, 7500), 1);
        host.remind.messages.clear();
        EXPECT_EQ(s.Click(kOtherGrid, cell++), 1) << c.what;
        // 20024 is the refusal for an equipment that cannot be split, 20023 the one for something
        // that is no equipment. Getting 20024 shows that the object behind the view was
        // recognised.
        EXPECT_EQ(s.Messages(), std::vector<int>{20024}) << c.what << ": the made item cannot be split";
    }
    // Back to the host's default layout before the display copy is made, so the copy's behaviour
    // does not hang on the last case.
    s.items.madeItemLayout.reset();
    s.items.Container(kOtherGrid)->PutItem(cell, s.items.CreateItemView(gw::ItemKind::DisplayCopy, 7500), 1);
    host.remind.messages.clear();
    EXPECT_EQ(s.Click(kOtherGrid, cell), 1);
    EXPECT_TRUE(s.Messages().empty()) << "a display copy has no item object";
    EXPECT_TRUE(s.Events(70).empty());
}

TEST_F(EquipMenu, TheSplitTextTakesItsGradesColourGradesOutsideZeroToFourAsZero)
{
    // The colour number is not the grade: grade 1 shares /C00 with grade 0 and grade 4 gives /C05.
    // Grades 7 and -1 fall back to the colour of 0.
    const std::pair<int, std::string> cases[] = {{0, "/C00"}, {1, "/C00"}, {2, "/C02"}, {3, "/C03"},
                                                 {4, "/C05"}, {7, "/C00"}, {-1, "/C00"}};
    ASSERT_TRUE(menu->SetPickMode(true));
    int cell = 10;
    for (const auto& [grade, colour] : cases) {
        th::ItemView* view = s.GiveEquipment(1, cell, 7600 + cell);
        s.items.HeldItemAt(1, cell)->gradeValue = grade;
        // Four bytes are the three letters and their terminating zero.
        std::memcpy(s.items.Template(view->typeId) + gw::Tmpl::TypeText, "Bow", 4);
        host.ui.scriptEvents.clear();
        s.Click(1, cell++);
        EXPECT_EQ(s.Events(70), std::vector<std::string>{"1," + colour + "Bow"}) << grade;
    }
}

TEST_F(EquipMenu, ALongTemplateTextIsCutWithinTheFiveHundredTwelveByteText)
{
    th::ItemView* view = s.GiveEquipment(1, 2, 7700, 2);
    std::memset(s.items.Template(7700) + gw::Tmpl::TypeText, 'x', 0x700); // no terminator for 1792 bytes
    (void)view;
    ASSERT_TRUE(menu->SetPickMode(true));
    s.Click(1, 2);
    ASSERT_EQ(s.Events(70).size(), 1u);
    // The colour code takes 4 of the 511 characters that fit before the terminating zero, which
    // leaves 507 for the template's text.
    EXPECT_EQ(s.Events(70)[0], "1,/C02" + std::string(511 - 4, 'x'));
}

TEST_F(EquipMenu, AnEquipmentWithoutTemplateIsChosenButNotShown)
{
    th::ItemView* view = s.GiveEquipment(1, 2, 7800, 2);
    view->logic = nullptr; // the host has no template for it
    ASSERT_TRUE(menu->SetPickMode(true));
    EXPECT_EQ(s.Click(1, 2), 1);
    EXPECT_TRUE(s.Events(70).empty());
    s.Lua(menuNames::kLuaConfirmPick);
    // The four numbers are the tool, the container, the cell and a closing -1. The pick is stored
    // although no event 70 could be sent without a template.
    EXPECT_EQ(host.skillRecords.picks, (std::vector<int>{MenuSession::kSplitTool, 1, 2, -1}));
}

TEST_F(EquipMenu, ConfirmingHandsTheToolAndThePickToTheHostAndEndsTheMode)
{
    s.GiveEquipment(8, 5, 7500, 1);
    ASSERT_TRUE(menu->SetPickMode(true));
    s.Click(8, 5);
    EXPECT_EQ(s.Lua(menuNames::kLuaConfirmPick), 0);
    EXPECT_EQ(host.skillRecords.picks, (std::vector<int>{MenuSession::kSplitTool, 8, 5, -1}));
    auto sent = s.SentEvents(2600, 1501);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].p[0], MenuSession::kSplitTool);
    // The event that follows the pick names the tool and carries 0 as its second value, not the
    // container or the cell.
    EXPECT_EQ(sent[0].p[1], 0);
    EXPECT_FALSE(menu->IsPickMode());
    // The pick is kept: a second confirmation repeats it.
    s.Lua(menuNames::kLuaConfirmPick);
    // Each confirmation appends four numbers, so two make eight, and index 6 is the cell of the
    // second one. The mode was already off by then, so confirming does not depend on it.
    EXPECT_EQ(host.skillRecords.picks.size(), 8u);
    EXPECT_EQ(host.skillRecords.picks[6], 5);
}

TEST_F(EquipMenu, ConfirmingBeforeAnyPickHandsMinusOnesAndWithoutSkillRecordsNothing)
{
    ASSERT_TRUE(menu->SetPickMode(true));
    s.Lua(menuNames::kLuaConfirmPick);
    EXPECT_EQ(host.skillRecords.picks, (std::vector<int>{MenuSession::kSplitTool, -1, -1, -1}));

    // Without the skill records neither the pick nor event 2600/1501 may go out, but the pick mode
    // still has to end.
    MenuSession t{CreateEquipOther};
    t.host.Remove(th::names::Host::kSkillRecords);
    t.host.LoadUi();
    ASSERT_TRUE(t.menu_->SetPickMode(true));
    t.Lua(menuNames::kLuaConfirmPick);
    EXPECT_TRUE(t.host.skillRecords.picks.empty());
    EXPECT_TRUE(t.SentEvents(2600, 1501).empty());
    EXPECT_FALSE(t.menu_->IsPickMode());
}

TEST_F(EquipMenu, TheDialogAnswerEighteenOneAndCallbackKind36EndThePickMode)
{
    // The record holds the dialog's number at offset 0 and the answer at offset 4. The mode ends
    // for 18 with 1; neither 18 with 0 nor 17 with 1 touches it.
    auto answer = [&](int a, int b) {
        auto record = th::CallbackRecord({{0, a}, {4, b}});
        return s.Callback(gw::UiKind::DialogAnswer, &record);
    };
    ASSERT_TRUE(menu->SetPickMode(true));
    EXPECT_EQ(answer(18, 0), 0);
    EXPECT_EQ(answer(17, 1), 0);
    EXPECT_TRUE(menu->IsPickMode());
    // Ends the mode and yet answers 0, so the return value does not tell whether the answer was
    // used.
    EXPECT_EQ(answer(18, 1), 0);
    EXPECT_FALSE(menu->IsPickMode());
    EXPECT_EQ(answer(18, 1), 0); // already off: nothing changes
    EXPECT_EQ(host.ui.cursors.size(), 2u);
    EXPECT_EQ(s.Callback(gw::UiKind::DialogAnswer, nullptr), 0);

    auto flag = th::CallbackRecord({});
    // With the mode off the callback declines and leaves the record's number at 0.
    EXPECT_EQ(s.Callback(gw::UiKind::MenuFlag, &flag), 0);
    EXPECT_EQ(gw::ReadField<int32_t>(flag.data(), 0), 0);
    ASSERT_TRUE(menu->SetPickMode(true));
    // A null record is declined before the mode is looked at, so the mode stays on.
    EXPECT_EQ(s.Callback(gw::UiKind::MenuFlag, nullptr), 0);
    EXPECT_TRUE(menu->IsPickMode());
    // With the mode on and a record to write to, the callback ends the mode, writes 1 and answers
    // 1.
    EXPECT_EQ(s.Callback(gw::UiKind::MenuFlag, &flag), 1);
    EXPECT_EQ(gw::ReadField<int32_t>(flag.data(), 0), 1);
    EXPECT_FALSE(menu->IsPickMode());
}

TEST_F(EquipMenu, ThePickModeSurvivesUnloading)
{
    ASSERT_TRUE(menu->SetPickMode(true));
    // The mode belongs to the menu object, and unloading the interface does not reset it. Code
    // that loads the interface again cannot assume that the mode is off.
    host.UnloadUi();
    EXPECT_TRUE(menu->IsPickMode());
}

TEST_F(EquipMenu, TheSplitToolNoticeIsShownForTheLocalPlayerOnly)
{
    struct Notice {
        int actor, type;
        std::vector<int> messages;
    };
    host.actors.player.id = 77;
    const Notice cases[] = {{77, MenuSession::kSplitTool, {20110}}, {78, MenuSession::kSplitTool, {}}, {77, 1234, {}}};
    for (const Notice& c : cases) {
        host.remind.messages.clear();
        // Sixteen bytes are just enough: the actor's id lies at 0x4, and the tool's type at 0xc
        // ends at 0x10.
        std::vector<unsigned char> record(0x10, 0);
        gw::WriteField<int32_t>(record.data(), 0x4, c.actor);
        gw::WriteField<int32_t>(record.data(), 0xc, c.type);
        EXPECT_EQ(host.Raise(2600, 1153, reinterpret_cast<GwParam>(record.data())), 0);
        EXPECT_EQ(s.Messages(), c.messages);
    }
    // A zero parameter stands for a missing record and must be answered without reading it.
    EXPECT_EQ(host.Raise(2600, 1153, 0), 0);
    // Without a local player there is no id to compare with, so even the notice for 77, shown
    // above, stays silent.
    host.actors.hasPlayer = false;
    std::vector<unsigned char> record(0x10, 0);
    gw::WriteField<int32_t>(record.data(), 0x4, 77);
    gw::WriteField<int32_t>(record.data(), 0xc, MenuSession::kSplitTool);
    host.remind.messages.clear();
    host.Raise(2600, 1153, reinterpret_cast<GwParam>(record.data()));
    EXPECT_TRUE(s.Messages().empty());
}

} // namespace
