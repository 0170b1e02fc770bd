// The script-event table and the colour-code table the library builds at load: the id vocabulary the
// host's scripts answer to, in the client's own order, and the markup colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Catalogue.h"
#include "ScriptEvents.h"

namespace {

// Checks the two tables as data, so that a row moved, lost, renamed or added makes a test fail.
// Ids() flattens the event table to its ids in row order, and the tests on count and order work on
// that list, while the checks on names walk the rows themselves. One test counts how often each id
// occurs, one compares the places where the order falls and the runs around them, and one ties
// ids, constants and names together. The colour table is read through its raw pointers.
std::vector<int> Ids()
{
    std::vector<int> ids;
    for (const gw::ScriptEventRow& row : gw::ScriptEventTable())
        ids.push_back(row.id);
    return ids;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> out;
    for (int id = first; id <= last; ++id)
        out.push_back(id);
    return out;
}

TEST(ScriptEventTable, SixHundredOneRowsOverSixHundredIds)
{
    const std::vector<int> ids = Ids();
    // ASSERT, not EXPECT, because front() and back() below need a list that isn't empty. 47 to 647
    // is 601 ids; one is absent and one is doubled, so 601 rows hold 600 different ids.
    ASSERT_EQ(ids.size(), 601u);
    EXPECT_EQ(ids.front(), 47);
    EXPECT_EQ(ids.back(), 647);

    // Every id from 47 to 647 once, except 524 (none) and 514 (twice).
    std::map<int, int> seen;
    for (int id : ids)
        ++seen[id];
    EXPECT_EQ(seen.size(), 600u);
    for (int id = 47; id <= 647; ++id) {
        const int expected = id == 524 ? 0 : id == 514 ? 2 : 1;
        // count() is asked first because seen[id] on an absent id, such as 524, would insert it.
        EXPECT_EQ(seen.count(id) ? seen[id] : 0, expected) << "id " << id;
    }

    std::set<std::string> names514;
    for (const gw::ScriptEventRow& row : gw::ScriptEventTable())
        if (row.id == 514)
            names514.insert(row.name);
    // The set folds the two rows of 514 into one entry, so this holds only if both carry the same
    // name.
    EXPECT_EQ(names514, std::set<std::string>{"OnMarriageUpdateJoinMarryPlaceData"});

    for (const gw::ScriptEventRow& row : gw::ScriptEventTable())
        EXPECT_FALSE(row.name.empty()) << row.id;
}

TEST(ScriptEventTable, RowsOutOfPlaceStandWhereTheClientHasThem)
{
    const std::vector<int> ids = Ids();

    // Every place where the order goes down; everywhere else it rises by one or more.
    std::vector<std::pair<int, int>> descents;
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] < ids[i - 1])
            descents.push_back({ids[i - 1], ids[i]});
    const std::vector<std::pair<int, int>> expectedDescents = {
        {230, 225}, {439, 434}, {452, 451}, {451, 450}, {487, 480}, {483, 481},
        {506, 494}, {500, 498}, {517, 514}, {532, 149}, {641, 640},
    };
    // Only falls are listed here. Moving 149-163 behind 532 also leaves a jump from 148 to 164,
    // but that is a rise, so only the runs below pin it down.
    EXPECT_EQ(descents, expectedDescents);

    // The runs around each of those places, as they stand in the table.
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Each run has to appear without a gap. {523, 525} proves that 524 is skipped, and the join
    // lays 530-532, 149-163 and 533-534 end to end as one run of 20 ids.
    const std::vector<std::vector<int>> runs = {
        {224, 226, 227, 228, 229, 230, 225, 231},
        {433, 435, 436, 437, 438, 439, 434, 440},
        {449, 452, 451, 450, 453},
        {476, 477, 478, 479, 484, 485, 486, 487, 480, 483, 481, 482, 488, 489},
        {493, 505, 506, 494, 495, 496, 497, 499, 500, 498, 501, 502, 503, 504, 507},
        {513, 514, 515, 516, 517, 514, 518},
        {523, 525},
        join({{530, 531, 532}, Range(149, 163), {533, 534}}),
        {147, 148, 164},
        {639, 641, 640, 642},
    };
    for (const std::vector<int>& run : runs) {
        // std::search looks for the whole run as neighbouring elements and answers end() when it
        // isn't there, so ids in the right order but with another between them still fail.
        auto at = std::search(ids.begin(), ids.end(), run.begin(), run.end());
        EXPECT_NE(at, ids.end()) << "run starting " << run.front() << " not found in that order";
    }
}

TEST(ScriptEventTable, TheRaisedIdsCarryTheirNames)
{
    struct Raised {
        int id;
        int constant;
        const char* name;
    };
// One token gives both the constant and, through #, its spelling as a string, so the name in the
// table is compared with the identifier the code uses.
#define RAISED(id, name) {id, gw::ScriptEvent::name, #name}
    const std::vector<Raised> raised = {
        RAISED(62, OnOpenEquipRefineDlg),       RAISED(63, OnUpdateEquipRefine),
        RAISED(64, OnOpenEquipBesetDlg),        RAISED(65, OnUpdateEquipBeset),
        RAISED(68, OnOpenEquipComposeDlg),      RAISED(69, OnUpdateEquipCompose),
        RAISED(70, OnOpenEquipSplitDlg),        RAISED(78, OnOpenWareDlg),
        RAISED(112, tradeNPC_EquipExchangeCutOff), RAISED(170, OnUpdateCapabilityValue),
        RAISED(183, OnOpenStoneSplitDlg),       RAISED(184, OnUpdateStoneSplit),
        RAISED(231, OnSetRefineStoneNumber),    RAISED(265, OnDoCardCompose),
        RAISED(292, OnAutoRefineStartNext),     RAISED(293, OnAutoRefineStop),
        RAISED(294, OnAutoRefineUpdateUI),      RAISED(389, OnShowEquipLockDlg),
        RAISED(445, OnEquipSplitUpdateUI),      RAISED(471, OnOpenEquipRepairDlg),
        RAISED(477, OnOpenGodBlessCastDlg),     RAISED(478, OnOpenEquipMergeDlg),
        RAISED(479, EnableGodBlessButton),      RAISED(480, OnShowCurrentGodBless),
        RAISED(481, OnShowLatestGodBless),      RAISED(482, OnShowGodBlessBtn),
        RAISED(483, OnShowChooseCharm),         RAISED(484, EnableEquipMergeButton),
        RAISED(485, OnOpenEquipRaiseDlg),       RAISED(486, EnableEquipRaiseButton),
        RAISED(487, OnUpdateEquipRaiseDlg),     RAISED(488, OnUpdateNeedCharm),
        RAISED(531, OnOpenStoneDecompose),      RAISED(532, OnCheckDecompose),
        RAISED(534, OnOpenEquipEmBroid),        RAISED(536, OnUpdateEquipEmBroidSplit),
        RAISED(537, OnUpdateEquipEmBroidOpen),  RAISED(538, OnUpdateEquipEmBroid),
        RAISED(539, OnUpdateEquipEmBroidClear), RAISED(540, OnUpdateEquipEmBroidCut),
        RAISED(541, OnUpdateEquipEmBroidRubbing), RAISED(604, UpdateHpMpContainerInfo),
    };
#undef RAISED
    ASSERT_EQ(raised.size(), 42u);
    std::set<int> distinct;
    for (const Raised& r : raised) {
        SCOPED_TRACE(r.name);
        distinct.insert(r.id);
        EXPECT_EQ(r.constant, r.id);
        std::vector<std::string> names;
        for (const gw::ScriptEventRow& row : gw::ScriptEventTable())
            if (row.id == r.id)
                names.push_back(row.name);
        // Comparing the whole list demands exactly one row for the id: a second row, even with the
        // same name, would fail, as would none.
        EXPECT_EQ(names, std::vector<std::string>{r.name});
    }
    EXPECT_EQ(distinct.size(), 42u);
}

TEST(ColourCodeTable, NineEntriesEntryFourPlainEntryEightNull)
{
    const char* const* colours = gw::ColourCodeTable();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(gw::kColourCodeCount, 9);
    EXPECT_STREQ(colours[4], "/C42");
    EXPECT_EQ(colours[8], nullptr);
    for (int i : {0, 1, 2, 3, 5, 6, 7}) {
        SCOPED_TRACE(i);
        // Stops here on a null entry, since strncmp and strlen below would read through it.
        ASSERT_NE(colours[i], nullptr);
        EXPECT_EQ(std::strncmp(colours[i], "/C", 2), 0) << colours[i];
        EXPECT_GT(std::strlen(colours[i]), 2u);
    }
    // The scrambled entries were decoded at load through the same cache every later caller reaches.
    EXPECT_EQ(colours[5], gw::Clear(gw::txt::Colours::kColour5));
    EXPECT_EQ(colours[0], gw::Clear(gw::txt::Colours::kColour0));
}

} // namespace
