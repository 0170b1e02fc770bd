// Reputation as the server and the rest of the client meet it: the server reports values in message 15,
// the module posts every change, tells the player how much it moved and announces a new level; other host
// features read the values, the level texts and the definitions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "ReserveHost.h"

namespace {

namespace N = th::names::Reputation;
// The line number is appended directly, so a complete log entry ends in "Line:113", for example.
const char kPath[] = "VesperinLog|Assert File:GameLogic\\Gearwright\\ReputationSystem Line:";

class Reputation : public ::testing::Test {
protected:
    // The session must stay the first member: host and r are initialised from it, in order of
    // declaration.
    th::ReserveSession s{nullptr, CreateReputationSystem};
    th::Host& host = s.host;
    IReputationSystem* r = s.reputation;

    // Events the module posted through its own IModule::PostEvent: "type/sub:p0,p1,p2".
    std::vector<std::string> Posted() const
    {
        std::vector<std::string> out;
        // The event list also holds what the tests raise themselves; the posted flag and sender
        // 18, the id this module is created with, pick out its own events.
        for (const auto& e : host.hub.events)
            if (e.posted && e.sender == 18)
                out.push_back(Text(e.type, e.sub, e.p));
        return out;
    }
    // Events posted through the message service's own IModule part.
    std::vector<std::string> PostedByRemind() const
    {
        std::vector<std::string> out;
        for (const auto& e : s.remind.posted)
            out.push_back(Text(e.type, e.sub, e.p));
        return out;
    }
    // Only the first three parameters are printed, as in "4600/3:3,5,0".
    static std::string Text(int type, int sub, const GwParam* p)
    {
        return std::to_string(type) + "/" + std::to_string(sub) + ":" + std::to_string(p[0]) + "," +
               std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    std::vector<std::string> Formatted() const
    {
        // Each entry is the message number, a space and the text, as in "22400 5,Guild".
        std::vector<std::string> out;
        for (const auto& f : s.remind.formatted)
            out.push_back(std::to_string(f.number) + " " + f.text);
        return out;
    }
    // SetReputations takes all the values at once, so the current ones are copied first and one is
    // changed. The id is not checked here and must lie in 0 to 99.
    void Set(int id, int value)
    {
        ReputationValues v{};
        std::memcpy(v.values, r->GetReputations(), sizeof(v.values));
        v.values[id] = value;
        r->SetReputations(v);
    }
};

// ---- loading ----

TEST_F(Reputation, LoadingLooksUpEightComponentsAndTheTable)
{
    using namespace th::names::Host;
    const std::vector<std::string> expected = {kActorMgr, kEntityMgr, kEffectMgr,     kGameUi,
                                               th::names::Host::kOutfitChannel, kRenderer, kRemind, kNamedTableMgr,
                                               N::kDefinitionTable};
    // Drops the lookups recorded while the fixture was built, so that only those caused by the
    // next event are compared.
    host.hub.lookups.clear();
    host.Raise(2, 1);
    // The last expected name is the definition table, which does not come from the hub, so the
    // comparison stops before it. The other eight must appear in exactly this order.
    EXPECT_EQ(host.hub.lookups, std::vector<std::string>(expected.begin(), expected.end() - 1));
    EXPECT_TRUE(host.logger.lines.empty());
    // The module registers no Lua functions, and the loop below shows that it registers no UI
    // callbacks either.
    EXPECT_EQ(host.ui.LuaNames(18), std::vector<std::string>{});
    for (const auto& c : host.ui.callbacks)
        EXPECT_NE(c.moduleId, 18);
}

TEST_F(Reputation, EachMissingComponentIsLoggedWithItsLine)
{
    using namespace th::names::Host;
    // One component is missing per case and exactly one log line is expected, so the remaining
    // lookups must still succeed. A missing table manager logs 133 alone, without the 158 that
    // reports a missing table.
    const std::pair<const char*, int> cases[] = {{kActorMgr, 113},     {kEntityMgr, 116}, {kEffectMgr, 119},
                                                 {kGameUi, 122},       {th::names::Host::kOutfitChannel, 124},
                                                 {kRenderer, 127},     {kRemind, 130},    {kNamedTableMgr, 133}};
    for (const auto& [name, line] : cases) {
        // The session starts without the module, because the component has to be gone before the
        // module is created and loaded.
        th::ReserveSession t{nullptr, nullptr};
        t.host.Remove(name);
        t.reputation = t.host.Create(&CreateReputationSystem, "ReputationSystem", 18);
        t.host.LoadUi();
        EXPECT_EQ(t.host.logger.lines, std::vector<std::string>{kPath + std::to_string(line)}) << name;
    }
    th::ReserveSession t{nullptr, nullptr};
    // The manager stays and only its tables go, which leads to the other log line, 158.
    t.host.namedTables.tables.clear();
    t.reputation = t.host.Create(&CreateReputationSystem, "ReputationSystem", 18);
    t.host.LoadUi();
    EXPECT_EQ(t.host.logger.lines, std::vector<std::string>{kPath + std::string("158")});
}

TEST_F(Reputation, LoadingZeroesTheValuesUnloadingKeepsThem)
{
    // No row exists for id 7: a value is stored without a definition.
    s.ReputationRecord(7, 55);
    host.UnloadUi();
    EXPECT_EQ(r->GetReputation(7), 55);
    host.LoadUi();
    EXPECT_EQ(r->GetReputation(7), 0);
}

// ---- the server's records ----

TEST_F(Reputation, RecordsThatAreRefused)
{
    struct Case {
        int16_t id;
        uint16_t tail;
    };
    // Id 100 is the first one past the range 0 to 99. Id 5 is valid and is refused for its tail of
    // 1 alone. A refused record posts nothing and leaves the value as it was.
    for (const Case& k : {Case{100, 0}, Case{-1, 0}, Case{INT16_MIN, 0}, Case{5, 1}}) {
        EXPECT_EQ(s.ReputationRecord(k.id, 10, k.tail), 0);
    }
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(r->GetReputation(5), 0);
}

TEST_F(Reputation, ARecordPostsTheChangeAndTellsThePlayer)
{
    s.AddReputationRow(3, "Guild");
    s.ReputationRecord(3, 5);
    s.ReputationRecord(3, 5); // equal: posted, no message
    s.ReputationRecord(3, 2); // a fall below no level: the negative difference only
    // The parameters are the id, the new value and the old one, so "3,2,5" is a fall from 5 to 2.
    EXPECT_EQ(Posted(), std::vector<std::string>({"4600/3:3,5,0", "4600/3:3,5,5", "4600/3:3,2,5"}));
    // Two messages for three records, since the equal value gives none. The number is new minus
    // old: 2 - 5 = -3.
    EXPECT_EQ(Formatted(), std::vector<std::string>({"22400 5,Guild", "22400 -3,Guild"}));
    EXPECT_TRUE(PostedByRemind().empty());
    EXPECT_EQ(r->GetReputation(3), 2);
}

TEST_F(Reputation, LevelsReached)
{
    struct Case {
        int old, value;
        const char* announced; // the level name, or null
    };
    // Levels at 0, 10, 30, 60, 100; max 150.
    const Case cases[] = {
        {9, 10, "Friendly"},  {99, 100, "Exalted"}, {5, 65, "Revered"}, {0, 200, "Exalted"},
        {35, 5, nullptr},     {10, 29, nullptr},    {-50, 0, nullptr},  {29, 30, "Honored"},
    };
    // A level is announced when a rise passes its minimum, and only the highest one reached
    // counts: 5 to 65 passes 10, 30 and 60 but names just Revered. Falling to 5, moving from 10 to
    // 29 within a level and rising from -50 to the lowest level at 0 stay silent.
    for (const Case& k : cases) {
        // A fresh session per case, so the recorded messages and effects belong to this case
        // alone.
        th::ReserveSession t{nullptr, CreateReputationSystem};
        t.AddReputationRow(4, "Guild");
        ReputationValues v{};
        v.values[4] = k.old;
        // The old value goes in through SetReputations, which announces nothing; otherwise a start
        // at 99 would add a level message of its own.
        t.reputation->SetReputations(v);
        t.ReputationRecord(4, k.value);
        std::vector<std::string> levels;
        // Message 22401 names a level, while 22400 reports the difference and is left out here.
        for (const auto& f : t.remind.formatted)
            if (f.number == 22401)
                levels.push_back(f.text);
        if (!k.announced) {
            EXPECT_TRUE(levels.empty()) << k.old << "->" << k.value;
            EXPECT_TRUE(t.remind.posted.empty());
            EXPECT_TRUE(t.effects.made.empty());
            continue;
        }
        EXPECT_EQ(levels, std::vector<std::string>{std::string("Guild,") + k.announced}) << k.old << "->" << k.value;
        // Exactly one event goes out through the message service: 4600/2 with the id, the new
        // value and 0.
        ASSERT_EQ(t.remind.posted.size(), 1u);
        EXPECT_EQ(Text(t.remind.posted[0].type, t.remind.posted[0].sub, t.remind.posted[0].p),
                  "4600/2:4," + std::to_string(k.value) + ",0");
        ASSERT_EQ(t.effects.made.size(), 1u);
        EXPECT_EQ(t.effects.made[0].file, "GZ60_31201.eff");
        EXPECT_EQ(std::vector<int>({t.effects.made[0].a, t.effects.made[0].loops, t.effects.made[0].c,
                                    t.effects.made[0].d}),
                  std::vector<int>({0, -1, 0, 100}));
        EXPECT_EQ(t.actors.playerModel.attachAsked, (std::vector<std::vector<int>>{{3, 0, 1, 0}}));
        EXPECT_EQ(t.entities.points, std::vector<int>{9000});
    }
}

// The level effect is attached at the model's second interface, found by its place whatever the client
// calls it; a model with one base or without type information gets none, and the effect is released.
TEST_F(Reputation, LevelEffectAttachesAtTheModelsSecondInterface)
{
    s.AddReputationRow(2, "Guild");
    th::ClientModels models;
    for (const auto& k : models.all) {
        s.actors.localPlayer.model = k.model;
        s.entities.points.clear();
        Set(2, 0);
        s.ReputationRecord(2, 10);
        ASSERT_FALSE(s.effects.effects.empty()) << k.what;
        if (k.second) {
            EXPECT_EQ(*k.asked, (std::vector<std::vector<int>>{{3, 0, 1, 0}})) << k.what;
            EXPECT_EQ(s.entities.points, std::vector<int>{k.answerBase}) << k.what;
            EXPECT_EQ(s.effects.effects.back()->released, 0) << k.what;
        } else {
            EXPECT_TRUE(s.entities.points.empty()) << k.what;
            EXPECT_EQ(s.effects.effects.back()->released, 1) << k.what;
        }
    }
    EXPECT_EQ(th::BareModelSocketCalls(), 0);
}

// The difference wraps as a 32-bit value rather than overflowing.
TEST_F(Reputation, DifferenceWrapsAsThirtyTwoBits)
{
    s.AddReputationRow(1, "Guild");
    // INT_MAX - INT_MIN is 2^32 - 1, which is -1 in 32 bits. The level message comes after the
    // difference, so the first entry is the one to look at.
    Set(1, INT_MIN);
    s.ReputationRecord(1, INT_MAX);
    EXPECT_EQ(Formatted().front(), "22400 -1,Guild");
}

TEST_F(Reputation, WithoutTheTableOnlyTheChangeIsPosted)
{
    // The table is looked up while loading, so the module has to be loaded again before its
    // absence shows.
    host.namedTables.tables.clear();
    host.LoadUi();
    s.ReputationRecord(9, 500);
    EXPECT_EQ(Posted(), std::vector<std::string>{"4600/3:9,500,0"});
    EXPECT_TRUE(s.remind.formatted.empty());
    // Without the table the row queries answer -1 and null, the same as for an id that has no row.
    EXPECT_EQ(r->GetReputationRowValue(9), -1);
    EXPECT_EQ(r->FindReputationRow(9), nullptr);
}

// An effect that cannot be attached is released at once; the message and the level event still come.
TEST_F(Reputation, LevelWithoutActorModelOrServices)
{
    s.AddReputationRow(2, "Guild");
    // The three stages below each take away one thing that attaching needs: the player, the
    // player's model and the entity service. Each stage reaches a new level, so each makes a new
    // effect, and back() is the latest.
    s.actors.hasPlayer = false;
    s.ReputationRecord(2, 10);
    ASSERT_EQ(s.effects.effects.size(), 1u);
    EXPECT_EQ(s.effects.effects[0]->released, 1);
    EXPECT_EQ(s.remind.posted.size(), 1u);

    s.actors.hasPlayer = true;
    s.actors.localPlayer.model = nullptr;
    s.ReputationRecord(2, 30);
    EXPECT_EQ(s.effects.effects.back()->released, 1);

    s.actors.localPlayer.model = &s.actors.playerModel;
    host.Remove(th::names::Host::kEntityMgr);
    // Loading makes the module notice the missing service and also sets the values back to zero,
    // so 60 counts as a rise from 0.
    host.LoadUi();
    s.ReputationRecord(2, 60);
    EXPECT_EQ(s.effects.effects.back()->released, 1);
    EXPECT_TRUE(s.entities.attached.empty());
    // One level event for each of the values 10, 30 and 60, whether or not the effect could be
    // attached.
    EXPECT_EQ(s.remind.posted.size(), 3u);

    // Without the message service: no messages and no level event, the effect still plays.
    host.Remove(th::names::Host::kRemind);
    host.LoadUi();
    // The counts are taken after the reload, so the checks below see only what the next two
    // records add.
    const size_t formatted = s.remind.formatted.size();
    const size_t made = s.effects.made.size();
    // The reload reset the value, so 10 reaches Friendly again and 100 then reaches Exalted, which
    // makes two more effects.
    s.ReputationRecord(2, 10);
    s.ReputationRecord(2, 100);
    EXPECT_EQ(s.remind.formatted.size(), formatted);
    EXPECT_EQ(s.remind.posted.size(), 3u);
    EXPECT_EQ(s.effects.made.size(), made + 2);
}

// ---- level texts ----

TEST_F(Reputation, LevelTexts)
{
    s.AddReputationRow(6, "Guild");
    // The number in brackets is the value minus the minimum of its level, left out when it is
    // zero: 35 - 30 gives "Honored(5)". Values are capped at the maximum of 150, so INT_MAX also
    // gives 150 - 100 = 50. Below zero the first level still applies, hence "Neutral(-3)".
    const std::pair<int, const char*> cases[] = {{5, "Neutral(5)"},  {0, "Neutral"},        {10, "Friendly"},
                                                 {35, "Honored(5)"}, {99, "Revered(39)"},   {100, "Exalted"},
                                                 {149, "Exalted(49)"}, {-3, "Neutral(-3)"}, {150, "Exalted(50)"},
                                                 {INT_MAX, "Exalted(50)"}};
    // The order matters: the last pair leaves "Exalted(50)" behind, which is the text the loop
    // after this one expects.
    for (const auto& [value, text] : cases)
        EXPECT_STREQ(r->GetReputationLevelText(6, value), text) << value;
    // Outside 1..99 or without a row: the text of the previous call.
    for (int id : {0, 100, -1, INT_MIN, 7})
        EXPECT_STREQ(r->GetReputationLevelText(id, 10), "Exalted(50)") << id;
    th::ReputationLevels flat;
    // The top level now starts at the maximum: 200 is capped to 150, and 150 - 150 = 0 leaves no
    // brackets.
    flat.mins[4] = 150;
    s.AddReputationRow(8, "Flat", flat);
    EXPECT_STREQ(r->GetReputationLevelText(8, 200), "Exalted");
}

// A level name of 32 bytes has no terminator: it is read within its field.
TEST_F(Reputation, FullLevelNamesStayWithinTheirBytes)
{
    th::ReputationLevels levels;
    const char full[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"; // 36 bytes: 32 are stored
    levels.names[1] = full;
    // The raw row is kept so that the bytes right behind the name can be filled with non-zero
    // values. A read past the 32 bytes would then show extra letters instead of stopping by
    // chance.
    unsigned char* row = s.AddReputationRow(11, "Guild", levels);
    // The bytes after the name are the next level's min.
    gw::WriteField<int32_t>(row, gw::RepRow::Levels + 2 * gw::RepRow::LevelSize, 0x41414141);
    EXPECT_STREQ(r->GetReputationLevelText(11, 10), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    s.ReputationRecord(11, 10);
    // Entry 0 is the message about the difference and entry 1 the one about the level, whose name
    // must stop at 32 bytes there too.
    EXPECT_EQ(Formatted().at(1), "22401 Guild,ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
}

// ---- what other features ask ----

TEST_F(Reputation, RowQueriesWalkTheTable)
{
    s.AddReputationRow(12, "A", {}, 777);
    s.AddReputationRow(40, "B", {}, -9);
    // The value -9 shows that negative row values come through unchanged, while -1 is the answer
    // for an id without a row.
    EXPECT_EQ(r->GetReputationRowValue(40), -9);
    EXPECT_EQ(r->GetReputationRowValue(41), -1);
    const ReputationRow* row = r->FindReputationRow(12);
    ASSERT_NE(row, nullptr);
    // The row found must hold the same number that was given when it was added, read here from its
    // raw bytes.
    EXPECT_EQ(gw::reputationRowValue(row->bytes), 777);
    EXPECT_EQ(r->FindReputationRow(13), nullptr);
}

TEST_F(Reputation, ListReputationIdsFillsTheHostsVectorWithinItsStorage)
{
    // The -7 marks slots that were not written, so an entry changed by mistake is visible.
    int32_t storage[4] = {-7, -7, -7, -7};
    // The three pointers are the start, the end of the used part and the end of the storage.
    HostIntVector v{storage, storage, storage + 4};
    EXPECT_EQ(r->ListReputationIds(&v), -1); // an empty table
    EXPECT_EQ(v.last, storage);
    for (int id : {3, 1, 4, 15, 9})
        s.AddReputationRow(id, "X");
    // One slot is already used, so three of the five ids fit. They are appended in table order,
    // not sorted, and the -7 in front is kept.
    HostIntVector part{storage, storage + 1, storage + 4};
    // The result is the number appended minus one: three give 2, and none gives the -1 seen above.
    EXPECT_EQ(r->ListReputationIds(&part), 2); // three appended: the storage is full
    EXPECT_EQ(part.last, storage + 4);
    EXPECT_EQ(std::vector<int32_t>(storage, storage + 4), std::vector<int32_t>({-7, 3, 1, 4}));
    // Here the used part ends before it starts. Such a vector is refused with -1, just like a null
    // pointer.
    HostIntVector bad{storage + 2, storage + 1, storage + 4};
    EXPECT_EQ(r->ListReputationIds(&bad), -1);
    EXPECT_EQ(r->ListReputationIds(nullptr), -1);
}

// The host hands the hundred values over by value, through the interface's slot.
TEST_F(Reputation, SetReputationsThroughTheInterface)
{
    ReputationValues v{};
    // The values run from -50 at index 0 to 99 * 3 - 50 = 247 at index 99, so both ends of the
    // array are checked.
    for (int i = 0; i < 100; ++i)
        v.values[i] = i * 3 - 50;
    IReputationSystem* through = r;
    through->SetReputations(v);
    EXPECT_EQ(through->GetReputations()[99], 247);
    EXPECT_EQ(through->GetReputation(0), -50);
    // Ids outside 0 to 99 read as 0, which cannot be told from a stored zero.
    EXPECT_EQ(through->GetReputation(100), 0);
    EXPECT_EQ(through->GetReputation(-1), 0);
}

} // namespace
