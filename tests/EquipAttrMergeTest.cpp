// The attribute transfer dialog as a player and the server meet it: open the service, put the new and the
// old equipment in, read the preview and the scrolls needed, press transfer, answer the boxes, answer as the
// server, let the host draw the three cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "CastMergeHost.h"

namespace {

using Strings = std::vector<std::string>;

// The default pair of these tests: 6001 is the key of the row and 6002 its new type, so kOld
// belongs in cell 1 and kNew in cell 0.
constexpr int kOld = 6001;
constexpr int kNew = 6002;
// These cell numbers turn up as bytes of the requests, 3 in the old equipment's key and 5 in the
// new one's. They differ so that swapped keys fail the byte comparisons.
constexpr int kOldBag = 3;
constexpr int kNewBag = 5;

// Each session is a client with one transfer module (one per library); tables of cases make a session per case.
class Merge : public ::testing::Test {
protected:
    // Must stay declared before host, which refers into it: members are built in the order of
    // declaration.
    th::MergeSession s{CreateEquipAttrMerge, gw::SetTickSource};
    th::Host& host = s.host;
    // Positions in the recorded script events and effect calls. Reading the news moves them
    // forward, so a second read with nothing done in between is empty.
    size_t mark = 0;
    size_t effectMark = 0;

    void SetUp() override
    {
        // The module quotes this name in the scroll line, the options of the choice box and the
        // shortage text, so those expectations depend on it.
        host.items.itemNames[th::kScrollType] = "装备品质卷轴";
        s.Open();
    }
    // The new equipment in bag cell 5 and the old one in cell 3, placed by right-click (new first).
    void PlaceBoth(int qNew, int qOld)
    {
        // The row for the pair must exist before this runs, since a type in no row is refused and
        // makes no copy. The copies are made in the order of use: MadeViews(0)[0] is the new
        // equipment's, MadeViews(0)[1] the old one's.
        s.GiveEquipment(kNewBag, {.typeId = kNew, .quality = qNew});
        s.GiveEquipment(kOldBag, {.typeId = kOld, .quality = qOld});
        // A failed ASSERT here leaves this helper but not the test that called it, so later
        // expectations may then fail as a consequence.
        ASSERT_EQ(s.Use(1, kNewBag), 1);
        ASSERT_EQ(s.Use(1, kOldBag), 1);
        // Taken last, so the events caused by the placing itself do not show up in NewEvents.
        mark = host.ui.scriptEvents.size();
    }
    // The cell whose draw draws this copy (-1: none).
    int CellOf(th::ItemView* copy)
    {
        // The cell is found by its effect: each cell is drawn in turn until the copy's own draw
        // counter goes up. Calling this therefore raises draw counts, and also records effect
        // draws while an effect is playing.
        auto* link = static_cast<th::ItemLink*>(DisplayLink(copy));
        for (int cell = 0; cell < 3; ++cell) {
            const int before = link->draws;
            s.Draw(th::kMergeControl, cell);
            if (link->draws > before)
                return cell;
        }
        return -1;
    }
    // Kind 0 holds the display copies in the order they were made. Null means that none was ever
    // made; a released copy still counts here.
    th::ItemView* LastCopy() { return s.MadeViews(0).empty() ? nullptr : s.MadeViews(0).back(); }
    Strings NewEvents() { return s.EventsSince(mark); }
    Strings NewEffectCalls() { return s.effects.Since(effectMark); }
    // The copies in cells 0 and 1 show the counts the host gives them.
    void SetCopyCounts(int newCount, int oldCount)
    {
        // Copies already released are passed over, and the rest are told apart by the bag cell in
        // their link, not by the order in which they were made.
        for (th::ItemView* copy : s.MadeViews(0)) {
            auto* link = static_cast<th::ItemLink*>(DisplayLink(copy));
            if (copy->released == 0)
                copy->properties[gw::ItemProperty::Count] = link->sourcePos == kNewBag ? newCount : oldCount;
        }
    }
    static std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head)
    {
        // The size is 10 head bytes and room for 32 scroll keys of 4 bytes: 10 + 32 * 4 = 138. The
        // head is the operation, the old equipment's key in bytes 1 to 4, the new one's in 5 to 8
        // and the scroll count in byte 9.
        std::vector<uint8_t> out(138, 0);
        std::copy(head.begin(), head.end(), out.begin());
        return out;
    }
};

// ---- what the host sees ----

TEST_F(Merge, LoadRegistersTheCellCallbacksThenTheLuaFunctions)
{
    // Comparing the whole list checks the order and also that nothing beyond these five is
    // registered.
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Kind 15 comes twice, once for the dialog's own control 1650 and once for control 1.
    const std::vector<std::pair<int, int>> expected = {{31, 1650}, {17, 1650}, {10, 1650}, {15, 1650}, {15, 1}};
    EXPECT_EQ(callbacks, expected);
    EXPECT_EQ(host.ui.LuaNames(10), (Strings{"lua_EquipAttrMerge_OpenUI", "lua_EquipAttrMerge_CloseUI"}));
}

// SetUp has already opened the dialog, so the first events are there before the test does
// anything. Two service calls follow, yet one 478 event is expected in total, and both calls
// answer 0.
TEST_F(Merge, TheServiceAndTheOpenFunctionTellTheScripts)
{
    EXPECT_EQ(s.Events(484), Strings{"0"}); // opening refreshes
    EXPECT_EQ(s.Events(488), Strings{"''"});
    EXPECT_EQ(s.OpenService(121), 0);
    EXPECT_EQ(s.OpenService(90), 0);
    EXPECT_EQ(s.Events(478), Strings{"1"});
    // IsOpen is asked on the module itself, so the state is checked apart from what the scripts
    // were told.
    EXPECT_EQ(s.merge->IsOpen(), 1);
    s.Close();
    EXPECT_EQ(s.merge->IsOpen(), 0);
}

// ---- the cell of an equipment ----

struct CellCase {
    const char* what;
    std::vector<std::pair<int, int>> rows; // (key = old type, new type), in table order
    // The type placed alone in an otherwise empty dialog, and the cell its copy must then be drawn
    // in.
    int type;
    int cell;
};

// Rows are tried in table order, and within a row the key before the new type. With the rows
// 7003/7001 and 7001/7004, type 7001 matches as new type in the first row and goes to cell 0,
// although the second row has it as key.
TEST(MergeCases, TheFirstRowNamingTheTypeChoosesTheCellKeyFirst)
{
    const CellCase cases[] = {
        {"a row's key goes to the old cell", {{7001, 7002}}, 7001, 1},
        {"a row's new type goes to the new cell", {{7001, 7002}}, 7002, 0},
        {"named as new by the first row", {{7003, 7001}, {7001, 7004}}, 7001, 0},
        {"named as key by the first row", {{7001, 7004}, {7003, 7001}}, 7001, 1},
        {"one row naming it twice: key first", {{7001, 7001}}, 7001, 1},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A session per case keeps the rows of one case out of the next, where an earlier row
        // would decide the cell.
        th::MergeSession t{CreateEquipAttrMerge, gw::SetTickSource};
        t.Open();
        for (const auto& [key, newType] : c.rows)
            t.AddPair(key, newType);
        t.GiveEquipment(8, {.typeId = c.type});
        EXPECT_EQ(t.Use(1, 8), 1);
        ASSERT_EQ(t.MadeViews(0).size(), 1u);
        auto* link = static_cast<th::ItemLink*>(DisplayLink(t.MadeViews(0)[0]));
        const int before = link->draws;
        // Just the expected cell is drawn, so the counter rises by one if the copy sits there and
        // stays put if it went elsewhere.
        t.Draw(th::kMergeControl, c.cell);
        EXPECT_EQ(link->draws, before + 1);
        // The copy remembers the container and cell it was made from; the requests need that place
        // to name the item.
        EXPECT_EQ(std::make_pair(link->sourceContainer, link->sourcePos), std::make_pair(1, 8));
    }
}

// The type is a key, so cell 1 is its place. Drops on cell 0 and on the preview's cell 2 are still
// answered with 1, meaning handled, but leave no copy, message or text. The last drop shows that
// the same item is accepted in its own cell.
TEST_F(Merge, ADropOnTheOtherCellIsIgnoredWithoutAWord)
{
    s.AddPair(kOld, kNew);
    s.GiveEquipment(kOldBag, {.typeId = kOld});
    EXPECT_EQ(s.Place(kOldBag, 0), 1);
    EXPECT_EQ(s.Place(kOldBag, 2), 1);
    EXPECT_TRUE(s.MadeViews(0).empty());
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_TRUE(s.OwnTexts().empty());
    EXPECT_EQ(s.Place(kOldBag, 1), 1);
    EXPECT_EQ(CellOf(LastCopy()), 1);
}

// One refused or accepted second equipment. A message of 0 stands for no numbered message and a
// null text for no text; a case with neither expects the equipment to be placed.
struct MergeRefusal {
    const char* what;
    th::MergeEquipment second; // placed after a new equipment of kNew, quality 1, in bag cell 5
    int message;
    const char* text;
};

// Refusals come through two channels, a numbered message or a text of the module's own, and both
// are compared so that a refusal cannot speak twice. The right-click answers 1 in every case,
// refused or not.
TEST(MergeCases, PlacingRefusesWhatCannotBeTransferred)
{
    const MergeRefusal cases[] = {
        {"not an equipment", {.typeId = kOld, .quality = 2, .kind = gw::ItemKind::Ordinary}, 54136, nullptr},
        {"the item may not be used", {.typeId = kOld, .quality = 2, .refused = true}, 20158, nullptr},
        {"a type in no row", {.typeId = 9999, .quality = 2}, 0, "请放入正确的装备进行装备属性转移"},
        {"two types that are no pair", {.typeId = 6003, .quality = 2}, 0, "请放入对应的装备进行属性转移"},
        {"an old quality below the new", {.typeId = kOld, .quality = 0}, 0, "新装备的品质要低于旧装备品质才可进行转移"},
        {"equal qualities pass", {.typeId = kOld, .quality = 1}, 0, nullptr},
    };
    for (const MergeRefusal& c : cases) {
        SCOPED_TRACE(c.what);
        th::MergeSession t{CreateEquipAttrMerge, gw::SetTickSource};
        t.Open();
        t.AddPair(kOld, kNew);
        // Makes 6003 a known key, so that case gets past the check for types in no row and fails
        // on the pair instead: 6003 belongs with 6004, while cell 0 holds 6002.
        t.AddPair(6003, 6004);
        t.GiveEquipment(kNewBag, {.typeId = kNew, .quality = 1});
        t.Use(1, kNewBag);
        t.GiveEquipment(kOldBag, c.second);
        EXPECT_EQ(t.Use(1, kOldBag), 1);
        EXPECT_EQ(t.Messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        EXPECT_EQ(t.OwnTexts(), c.text ? Strings{c.text} : Strings{});
        const bool placed = !c.message && !c.text;
        EXPECT_EQ(t.host.RequestCount(), placed ? 1 : 0); // the preview asks only for a pair
        // Event 484 carries "1" once both equipment cells are filled and "0" while one is empty,
        // so a refusal must leave "0" as the last value.
        EXPECT_EQ(t.Events(484).back(), placed ? "1" : "0");
        // A refused second equipment leaves the new one where it was.
        auto* first = static_cast<th::ItemLink*>(DisplayLink(t.MadeViews(0)[0]));
        const int before = first->draws;
        t.Draw(th::kMergeControl, 0);
        EXPECT_EQ(first->draws, before + 1);
    }
}

// The new equipment is placed first, yet the request names the old one first: the order of the
// keys follows the cells' roles and not the order of placing. The second placing is what sends it.
TEST_F(Merge, BothCellsFilledAskTheServerForAPreview)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(0, 1);
    // Operation 26 asks for the preview and goes to service 5; the transfer uses operation 25 and
    // service 121. The scroll count in byte 9 stays 0 here.
    EXPECT_EQ(s.LastRequestBytes(), Bytes({26, 1, 0xFF, kOldBag, 1, 1, 0xFF, kNewBag, 1, 0}));
    EXPECT_EQ(s.LastService(), 5);
    EXPECT_EQ(s.Events(484).back(), "1");
}

// ---- scrolls ----

struct NeedCase {
    const char* what;
    int qNew, qOld;
    // rowDefault replaces an old quality of 0. scrolls0 is the price of the step from quality 0 to
    // 1, scrolls1 that of the step from 1 to 2.
    int rowDefault, scrolls0, scrolls1;
    int exchangeNew, exchangeOld; // table-40 default qualities (-1: no row)
    const char* line;
    int need; // the scroll keys the transfer carries
};

// The price is the sum of the steps between the new and the old quality. With 3 and 5 scrolls,
// going from 0 to 2 costs 3 + 5 = 8, from 1 to 2 costs 5, and from 0 to 4 still 8, as steps above
// quality 2 have no price.
TEST(MergeCases, TheScrollsNeededFollowTheQualitySteps)
{
    const NeedCase cases[] = {
        {"from 0 up to 2", 0, 2, 0, 3, 5, -1, -1, "'装备品质卷轴/C00×8'", 8},
        {"equal qualities need none", 1, 1, 0, 3, 5, -1, -1, "''", 0},
        {"from 1 up to 2", 1, 2, 0, 3, 5, -1, -1, "'装备品质卷轴/C00×5'", 5},
        {"from 0 up to 1", 0, 1, 0, 3, 5, -1, -1, "'装备品质卷轴/C00×3'", 3},
        {"a single scroll", 0, 1, 0, 1, 5, -1, -1, "'装备品质卷轴/C00×1'", 1},
        {"steps above 1 cost nothing more", 0, 4, 0, 3, 5, -1, -1, "'装备品质卷轴/C00×8'", 8},
        {"an old quality 0 takes the row's", 0, 0, 2, 3, 5, -1, -1, "'装备品质卷轴/C00×8'", 8},
        {"table 40 gives the qualities read as 0", 0, 0, 0, 3, 5, 1, 2, "'装备品质卷轴/C00×5'", 5},
    };
    constexpr int kScrollCell = 30;
    for (const NeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        th::MergeSession t{CreateEquipAttrMerge, gw::SetTickSource};
        t.host.items.itemNames[th::kScrollType] = "装备品质卷轴";
        t.Open();
        t.AddPair(kOld, kNew, c.rowDefault, c.scrolls0, c.scrolls1);
        // Without a row in table 40 a quality read as 0 stays 0, unless the pair's own default
        // replaces it for the old equipment.
        if (c.exchangeNew >= 0)
            t.AddExchangeRow(kNew, c.exchangeNew);
        if (c.exchangeOld >= 0)
            t.AddExchangeRow(kOld, c.exchangeOld);
        t.GiveEquipment(kNewBag, {.typeId = kNew, .quality = c.qNew});
        t.GiveEquipment(kOldBag, {.typeId = kOld, .quality = c.qOld});
        t.Use(1, kNewBag);
        t.Use(1, kOldBag);
        EXPECT_EQ(t.Events(488).back(), c.line);
        // Drops whatever the placing left behind, so the checks below see just the answer to the
        // button.
        t.host.remind.messages.clear();
        t.host.info.choiceBoxes.clear();
        EXPECT_EQ(t.Press(66301), 1);
        // The scrolls arrive after the button was pressed, and the choice box must still have
        // come: pressing does not look into the bag. Ten cover the highest need of the table, 8.
        t.GiveScrolls(kScrollCell, 10, true);
        // An empty scroll line means nothing to pay, and the module then asks with message 55304.
        // Otherwise the choice box opens and two steps follow, the confirmation and the selection.
        if (std::string(c.line) == "''") {
            EXPECT_EQ(t.Messages(), std::vector<int>{55304});
            EXPECT_TRUE(t.host.info.choiceBoxes.empty());
            EXPECT_EQ(t.AnswerMessage(55304, 1), 1);
        } else {
            EXPECT_TRUE(t.Messages().empty());
            EXPECT_EQ(t.host.info.choiceBoxes.size(), 1u);
            EXPECT_EQ(t.Confirm(-1, 1), 1);
            EXPECT_EQ(t.Select(-1, 1), 1);
        }
        // The transfer carries one key per scroll needed, each naming a unit of the bag's stack.
        std::vector<uint8_t> expected(138, 0);
        // The head is the same for each case except for its last byte, the number of scroll keys
        // that follow.
        const uint8_t head[] = {25, 1, 0xFF, kOldBag, 1, 1, 0xFF, kNewBag, 1, static_cast<uint8_t>(c.need)};
        std::copy(std::begin(head), std::end(head), expected.begin());
        // Keys start at byte 10 and take 4 bytes each, so a need of 5 fills bytes 10 to 29. They
        // all name cell 30, one unit apiece, and the rest of the room must stay zero.
        for (int key = 0; key < c.need; ++key) {
            const uint8_t scroll[] = {1, 0xFF, kScrollCell, 1};
            std::copy(std::begin(scroll), std::end(scroll), expected.begin() + 10 + 4 * key);
        }
        EXPECT_EQ(t.LastService(), 121);
        EXPECT_EQ(t.LastRequestBytes(), expected);
    }
}

// ---- the transfer ----

TEST_F(Merge, WithoutScrollsTheConfirmationSendsTheTransfer)
{
    // The pair's row must be there before PlaceBoth.
    s.AddPair(kOld, kNew);
    // Equal qualities need no scrolls, which leads to message 55304 instead of the choice box.
    PlaceBoth(1, 1);
    SetCopyCounts(1, 1);
    EXPECT_EQ(s.Press(66301), 1);
    EXPECT_EQ(s.Messages(), std::vector<int>{55304});
    const int before = host.RequestCount();
    // A refusal is handled, hence the 1, but sends nothing. A message with another number is not
    // the module's and answers 0.
    EXPECT_EQ(s.AnswerMessage(55304, 0), 1);
    EXPECT_EQ(host.RequestCount(), before);
    EXPECT_EQ(s.AnswerMessage(55305, 1), 0);
    EXPECT_EQ(s.AnswerMessage(55304, 1), 1);
    EXPECT_EQ(s.LastRequestBytes(), Bytes({25, 1, 0xFF, kOldBag, 1, 1, 0xFF, kNewBag, 1, 0}));
    EXPECT_EQ(s.LastService(), 121);
    // With nothing to pay, the bag is not searched for scrolls at any step.
    EXPECT_TRUE(s.picks.empty());
}

// The path with scrolls has three steps. Pressing opens the choice box, the confirmation searches
// the bag for scrolls, and the selection sends the transfer. The step from quality 0 to 1 costs 2
// here.
TEST_F(Merge, WithScrollsTheChoiceChecksThemAndTheSelectionSends)
{
    s.AddPair(kOld, kNew, 0, 2, 0);
    // One unbound scroll in cell 20 and five bound ones in cell 30. Preferring bound scrolls finds
    // both units in cell 30; using unbound ones finds 1 of the 2 needed.
    s.GiveScrolls(20, 1, false);
    s.GiveScrolls(30, 5, true);
    PlaceBoth(0, 1);
    // The placing has already sent a preview request, so later counts are measured from here.
    const int previews = host.RequestCount();
    EXPECT_EQ(s.Press(66301), 1);
    ASSERT_EQ(host.info.choiceBoxes.size(), 1u);
    const auto& box = host.info.choiceBoxes[0];
    EXPECT_EQ(box.text, "\\n\\n转移后，旧装备的属性将覆盖到新装备。\\n当新旧装备或转移材料是绑定的，转移后的装备将变成绑定。");
    EXPECT_EQ(box.option1, "优先使用/C20已绑定/C00的装备品质卷轴");
    EXPECT_EQ(box.option2, "使用/C20未绑定/C00的装备品质卷轴");
    EXPECT_EQ(box.boxId, -1);

    EXPECT_EQ(s.Confirm(-1, 1), 1);
    EXPECT_EQ(s.Accepted(), std::vector<int>{1});
    ASSERT_EQ(s.picks.size(), 1u);
    // The search is told the room of the request, 32 keys, along with the 2 scrolls needed, and
    // the first option asks for bound scrolls first.
    EXPECT_EQ(std::vector<int>({s.picks[0].countIn, s.picks[0].needed, s.picks[0].kind, s.picks[0].preferBound}),
              std::vector<int>({32, 2, 244, 1}));
    EXPECT_EQ(host.RequestCount(), previews); // nothing leaves on the confirmation

    EXPECT_EQ(s.Select(-1, 1), 1);
    // Two scrolls from one stack make two equal keys for cell 30, not one key with a count of 2.
    EXPECT_EQ(s.LastRequestBytes(), Bytes({25, 1, 0xFF, kOldBag, 1, 1, 0xFF, kNewBag, 1, 2, 1, 0xFF, 30, 1, 1, 0xFF, 30, 1}));
    EXPECT_EQ(s.LastService(), 121);

    // The second option uses unbound scrolls only: one is not enough.
    EXPECT_EQ(s.Confirm(-1, 0), 1);
    EXPECT_EQ(s.Accepted(), (std::vector<int>{1, 0}));
    EXPECT_EQ(s.picks.back().preferBound, 0);
    // The shortage shows when the player selects: the call is answered with 1, the text appears
    // and no request leaves. The count stays at the one transfer sent before.
    EXPECT_EQ(s.Select(-1, 0), 1);
    EXPECT_EQ(s.OwnTexts(), Strings{"装备品质卷轴材料不足，无法转移"});
    EXPECT_EQ(host.RequestCount(), previews + 1);
    EXPECT_EQ(s.Confirm(-2, 1), 0); // another module's box
}

// With cell 1 empty, both ways of agreeing are still answered with 1 but send nothing. Zero
// requests also means that a single equipment asked for no preview.
TEST_F(Merge, TheTransferNeedsBothCells)
{
    s.AddPair(kOld, kNew);
    s.GiveEquipment(kNewBag, {.typeId = kNew});
    s.Use(1, kNewBag);
    EXPECT_EQ(s.AnswerMessage(55304, 1), 1);
    EXPECT_EQ(s.Select(-1, 1), 1);
    EXPECT_EQ(host.RequestCount(), 0);
}

// ---- replies ----

TEST_F(Merge, ThePreviewArrivesInCellTwo)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    std::vector<uint8_t> record(257, 0);
    // Marks on the first and last of the 257 bytes make a copy that is shifted or cut short
    // visible.
    record[0] = 0x11, record[256] = 0x99;
    EXPECT_EQ(s.PreviewReply(0, record), 0); // left to other listeners
    ASSERT_EQ(s.MadeViews(2).size(), 1u);
    th::ItemView* preview = s.MadeViews(2)[0];
    // The type comes from the equipment in cell 0: this record holds 6002 nowhere.
    EXPECT_EQ(preview->typeId, kNew);
    EXPECT_EQ(std::vector<uint8_t>(preview->data, preview->data + 257), record);

    // A new preview replaces the old one, which is released once.
    EXPECT_EQ(s.PreviewReply(0, record), 0);
    ASSERT_EQ(s.MadeViews(2).size(), 2u);
    EXPECT_EQ(s.MadeViews(2)[0]->released, 1);
    EXPECT_EQ(s.MadeViews(2)[1]->released, 0);
}

// A failed preview brings no record: nothing is built from it.
TEST_F(Merge, AFailedPreviewBuildsNothing)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    // The bytes are filled with 0x7f so that any use of them would leave a trace. The failure code
    // is shown to nobody and the event is left to other listeners.
    EXPECT_EQ(s.PreviewReply(5, std::vector<uint8_t>(257, 0x7f)), 0);
    EXPECT_TRUE(s.MadeViews(2).empty());
    EXPECT_TRUE(s.Messages().empty());
}

// Success releases both equipment copies and tells the scripts that the cells are empty, but
// leaves the preview in cell 2, where the player sees the result.
TEST_F(Merge, ASuccessfulTransferEmptiesTheEquipmentCellsAndPlaysTheEffect)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    s.PreviewReply(0, std::vector<uint8_t>(257, 0));
    EXPECT_EQ(s.TransferReply(0), 1);
    // The effect goes through create, prepare and play. Play returns the handle, 11 here, which
    // later draws and stops must use.
    EXPECT_EQ(NewEffectCalls(), (Strings{"create #1 GZ60_31103.eff 0 -1 0 0 80", "prepare #1", "play #1 = 11"}));
    for (th::ItemView* copy : s.MadeViews(0))
        EXPECT_EQ(copy->released, 1);
    EXPECT_EQ(s.MadeViews(2)[0]->released, 0); // the preview stays
    EXPECT_EQ(NewEvents(), (Strings{"484:0", "488:''"}));

    // The effect is drawn over each of the three cells, filled or not.
    EXPECT_EQ(s.Draw(1650, 0, 0, 0, 40, 40), 1);
    // The effect is drawn at the centre of the cell: 50 + 40 / 2 = 70. For the 41 wide cell 2 the
    // half is rounded down, 100 + 20 = 120. Cells 3 and -1 are answered with 1 but draw nothing,
    // and another control answers 0.
    EXPECT_EQ(s.Draw(1650, 1, 50, 0, 40, 40), 1);
    EXPECT_EQ(s.Draw(1650, 2, 100, 0, 41, 41), 1);
    EXPECT_EQ(s.Draw(1650, 3, 150, 0, 40, 40), 1);
    EXPECT_EQ(s.Draw(1650, -1, 150, 0, 40, 40), 1);
    EXPECT_EQ(s.Draw(1652, 0, 150, 0, 40, 40), 0);
    EXPECT_EQ(NewEffectCalls(), (Strings{"draw 11 at 20,20", "draw 11 at 70,20", "draw 11 at 120,20"}));
}

// A reply other than 0 is shown as a message under its own number, negative ones included. The
// copies remain, so the player can try again without placing the equipment once more.
TEST_F(Merge, AFailedTransferIsShownAndTheCellsStay)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    EXPECT_EQ(s.TransferReply(-3), 1);
    EXPECT_EQ(s.Messages(), std::vector<int>{-3});
    EXPECT_TRUE(NewEffectCalls().empty());
    for (th::ItemView* copy : s.MadeViews(0))
        EXPECT_EQ(copy->released, 0);
    EXPECT_EQ(host.Reply(0, 15), 0); // the cast's operation
}

// ---- taking equipment out ----

TEST_F(Merge, DraggingOutEmptiesTheCellAndTellsTheScripts)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    // The move is answered with 0, so other listeners see it as well, though the cell has been
    // emptied by then.
    EXPECT_EQ(s.Moved(1650, 1, 1, 40), 0);
    EXPECT_EQ(NewEvents(), (Strings{"484:0", "488:''", "478:'', '', '', ''"}));
    EXPECT_EQ(CellOf(s.MadeViews(0)[1]), -1);
    EXPECT_EQ(s.MadeViews(0)[1]->released, 1);
    // There is no cell 7: nothing is emptied and the scripts hear nothing.
    EXPECT_EQ(s.Moved(1650, 7, 1, 40), 0);
    EXPECT_TRUE(NewEvents().empty());
}

// A right-click on the preview changes nothing. On cell 0 it releases that copy and the preview,
// which no longer fits a half-filled dialog, and leaves the old equipment in cell 1.
TEST_F(Merge, RightClickingAnEquipmentCellEmptiesItAndThePreview)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    s.PreviewReply(0, std::vector<uint8_t>(257, 0));
    EXPECT_EQ(s.Use(1650, 2), 0);
    EXPECT_EQ(s.MadeViews(2)[0]->released, 0);
    EXPECT_EQ(s.Use(1650, 0), 0);
    EXPECT_EQ(s.MadeViews(2)[0]->released, 1);
    EXPECT_EQ(s.MadeViews(0)[0]->released, 1);
    EXPECT_EQ(s.MadeViews(0)[1]->released, 0);
    EXPECT_EQ(s.Events(484).back(), "0");
}

// ---- the cells' other callbacks ----

TEST_F(Merge, OnlyTheEquipmentCellsMayBeDragged)
{
    std::vector<unsigned char> answered;
    EXPECT_EQ(s.Query(1650, 0, &answered), 1);
    // The middle byte is the permission to drag: 1 for cells 0 and 1, 0 for the preview.
    EXPECT_EQ(answered, (std::vector<unsigned char>{1, 1, 1}));
    EXPECT_EQ(s.Query(1650, 1, &answered), 1);
    EXPECT_EQ(answered, (std::vector<unsigned char>{1, 1, 1}));
    EXPECT_EQ(s.Query(1650, 2, &answered), 1);
    EXPECT_EQ(answered, (std::vector<unsigned char>{1, 0, 1}));
    // Both callbacks must put up with a call that brings no payload and still answer 1.
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellQuery, 1650, nullptr), 1);
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::CellDraw, 1650, nullptr), 1);
}

// Three outcomes are told apart: a filled cell gives text and 1, an empty cell of the dialog gives
// no text but still 1, and a cell the dialog does not have gives 0. Once closed, cell 1 answers 0
// too.
TEST_F(Merge, TooltipsComeFromTheCellsCopies)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    // Set on the copy's link and not on the bag's item, so the text can come from the copy alone.
    static_cast<th::ItemLink*>(DisplayLink(s.MadeViews(0)[1]))->tooltip = "旧装备";
    int answer = 0;
    EXPECT_EQ(s.Tooltip(1650, 1, &answer), "旧装备");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(s.Tooltip(1650, 2, &answer), "");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(s.Tooltip(1650, 5, &answer), "");
    EXPECT_EQ(answer, 0);
    s.Close();
    EXPECT_EQ(s.Tooltip(1650, 1, &answer), "");
    EXPECT_EQ(answer, 0);
}

// The preview in cell 2 is a view the module made: the client's object behind it is drawn and describes
// itself through its link, whatever the order of its interfaces and whichever of them the view answers.
TEST_F(Merge, ThePreviewIsDrawnAndDescribedHoweverTheClientLaysItOut)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::MergeSession t{CreateEquipAttrMerge, gw::SetTickSource};
        // The layout has to be chosen before the preview is made, as it shapes the object behind
        // the view.
        t.host.items.madeItemLayout = c.layout;
        t.host.items.madeItemAnswersLink = c.answersLink;
        t.Open();
        t.AddPair(kOld, kNew);
        t.GiveEquipment(kNewBag, {.typeId = kNew});
        t.GiveEquipment(kOldBag, {.typeId = kOld});
        t.Use(1, kNewBag);
        t.Use(1, kOldBag);
        std::vector<uint8_t> record(257, 0);
        gw::WriteField<int32_t>(record.data(), gw::Item::TypeId, kNew);
        // Type and grade go into the server's record. Reading them back in the tooltip proves that
        // the client's object works on the copied record.
        gw::WriteField<int8_t>(record.data(), gw::kEquipDataOffset + gw::Equip::Grade, 3);
        t.PreviewReply(0, record);
        ASSERT_EQ(t.MadeViews(2).size(), 1u) << c.what;
        th::MadeItem* preview = t.host.items.MadeItemOf(t.MadeViews(2)[0]);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(t.Draw(1650, 2), 1) << c.what;
        EXPECT_EQ(preview->draws, 1) << c.what;
        int answer = 0;
        EXPECT_EQ(t.Tooltip(1650, 2, &answer), "tip 6002 grade 3") << c.what;
        EXPECT_EQ(answer, 1) << c.what;
        // The text is fetched once for each tooltip; a second call to the client's object would
        // show here.
        EXPECT_EQ(preview->tooltipCalls, 1) << c.what;
    }
}

// A preview whose object has no link is not drawn and has no text; the cell is still answered.
TEST_F(Merge, APreviewWithoutALinkIsNotDrawnAndHasNoText)
{
    std::vector<std::unique_ptr<th::Item>> items;
    host.items.onCreateView = [&](th::ItemView& view) {
        // The display copies pass through the same hook. Leaving them alone means that just the
        // preview gets an object without a link.
        if (view.kind != gw::ItemKind::Equipment)
            return;
        items.push_back(std::make_unique<th::Item>());
        items.back()->view = &view;
        view.object = static_cast<IItem*>(items.back().get());
    };
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    s.PreviewReply(0, std::vector<uint8_t>(257, 0));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(s.Draw(1650, 2), 1);
    int answer = 0;
    EXPECT_EQ(s.Tooltip(1650, 2, &answer), "");
    EXPECT_EQ(answer, 1);
}

// ---- faults mended ----

// Every fill of the transfer request starts from zero: keys picked for an earlier confirmation never leave
// with a later request.
TEST_F(Merge, NoStaleScrollKeysLeaveWithALaterRequest)
{
    s.AddPair(kOld, kNew, 0, 2, 0);
    s.GiveScrolls(30, 5, true);
    PlaceBoth(0, 1);
    s.Press(66301);
    s.Confirm(-1, 1); // two keys picked into the request
    // The row changes before the transfer: no scrolls are needed any more.
    host.resources.Table(88).rows[0][0x9] = 0;
    // Pressing works out the need again from the changed table, finds nothing to pay and asks with
    // 55304. The two keys picked earlier must not remain behind the count of 0.
    s.Press(66301);
    s.AnswerMessage(55304, 1);
    EXPECT_EQ(s.LastRequestBytes(), Bytes({25, 1, 0xFF, kOldBag, 1, 1, 0xFF, kNewBag, 1, 0}));
}

// One answer of a search that misreports its count. It writes two keys in every case, whatever it
// claims.
struct PickCase {
    const char* what;
    int claimed;
    int sentCount;
    int keysSent;
};

// A material search that reports another count than the keys it wrote is held to the request's room and
// to what it reported.
TEST(MergeCases, TheReportedScrollCountIsHeldToTheRequest)
{
    // A claim of 40 is cut to the 32 keys the request holds, and keys 2 to 31 are zero because two
    // were written. A claim of 1 sends one key and drops the second, and -5 counts as 0.
    const PickCase cases[] = {
        {"more than the request holds", 40, 32, 2},
        {"fewer than were written", 1, 1, 1},
        {"below zero", -5, 0, 0},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.what);
        th::MergeSession t{CreateEquipAttrMerge, gw::SetTickSource};
        t.Open();
        t.AddPair(kOld, kNew, 0, 2, 0);
        t.GiveScrolls(30, 5, true);
        t.GiveEquipment(kNewBag, {.typeId = kNew, .quality = 0});
        t.GiveEquipment(kOldBag, {.typeId = kOld, .quality = 1});
        t.Use(1, kNewBag);
        t.Use(1, kOldBag);
        t.claimedPickCount = c.claimed;
        t.Press(66301);
        // No confirmation came before, so these keys stem from a search made for the selection
        // itself.
        t.Select(-1, 1);
        const std::vector<uint8_t> bytes = t.LastRequestBytes();
        ASSERT_EQ(bytes.size(), 138u);
        EXPECT_EQ(bytes[0], 25);
        EXPECT_EQ(bytes[9], c.sentCount);
        for (int k = 0; k < 32; ++k) {
            const bool key = k < c.keysSent;
            EXPECT_EQ(bytes[10 + 4 * k], key ? 1 : 0) << k;
            EXPECT_EQ(bytes[12 + 4 * k], key ? 30 : 0) << k;
        }
    }
}

// The handle belongs to the running effect, so it is stopped first and its effect released after
// that; the new effect is created last. Replies play the effect even with empty cells, which is
// why nothing is placed here.
TEST_F(Merge, ANewResultStopsTheOldHandleBeforeReleasingItsEffect)
{
    s.AddPair(kOld, kNew);
    s.TransferReply(0);
    NewEffectCalls();
    s.TransferReply(0);
    EXPECT_EQ(NewEffectCalls(), (Strings{"stop 11", "release #1", "create #2 GZ60_31103.eff 0 -1 0 0 80", "prepare #2",
                                         "play #2 = 12"}));
    // Now the effect can be created but not prepared or played. No handle comes back, so drawing a
    // cell records no call and unloading stops with -1.
    s.effects.withoutFunc = true;
    s.TransferReply(0);
    EXPECT_EQ(NewEffectCalls(), (Strings{"stop 12", "release #2", "create #3 GZ60_31103.eff 0 -1 0 0 80"}));
    s.Draw(1650, 0);
    EXPECT_TRUE(NewEffectCalls().empty());
    host.UnloadUi();
    EXPECT_EQ(NewEffectCalls(), Strings{"stop -1"});
}

// The cells' views are released once each: on refilling, emptying, closing, and never again after.
TEST_F(Merge, EachViewIsReleasedOnce)
{
    s.AddPair(kOld, kNew);
    PlaceBoth(1, 1);
    s.PreviewReply(0, std::vector<uint8_t>(257, 0));
    s.Use(1, kOldBag); // refills cell 1, empties the preview
    s.PreviewReply(0, std::vector<uint8_t>(257, 0));
    s.Close();
    s.Open();
    s.Use(1, kNewBag);
    s.PreviewReply(0, std::vector<uint8_t>(257, 0)); // no old equipment: a preview of the new one still comes
    // Taken out of the host's table first, so the host does not keep the module after it has
    // deleted itself. The views belong to the test host and can still be inspected.
    host.manager.modules.erase("EquipAttrMerge");
    s.merge->DeleteSelf();
    for (int kind : {0, 2})
        for (th::ItemView* view : s.MadeViews(kind))
            EXPECT_EQ(view->released, 1);
    // Two copies from the placing, one from the refill and one after reopening make 4; the three
    // preview replies make 3.
    EXPECT_EQ(s.MadeViews(0).size(), 4u);
    EXPECT_EQ(s.MadeViews(2).size(), 3u);
}

// A closed dialog answers 0, leaving the click and the drop to others, whereas an open one answers
// 1 even when it refuses.
TEST_F(Merge, NothingIsPlacedWhileTheDialogIsClosed)
{
    s.AddPair(kOld, kNew);
    s.GiveEquipment(kOldBag, {.typeId = kOld});
    s.Close();
    EXPECT_EQ(s.Use(1, kOldBag), 0);
    EXPECT_EQ(s.Place(kOldBag, 1), 0);
    EXPECT_TRUE(s.MadeViews(0).empty());
}

// ---- missing host objects ----

TEST(MergeWithoutHostObjects, EveryStepSkipsWhatIsMissing)
{
    // Nothing is expected by value: a case passes when the whole session runs through without a
    // crash while one object is absent.
    const char* const missing[] = {"GameUI", "RemindSystem", "ItemLogic", "ItemSystem", "ResourceMgr",
                                   "EffectMgr", "InfoSystem", "ActorSystem.ActorMgr"};
    for (const char* name : missing) {
        SCOPED_TRACE(name);
        th::MergeSession t{CreateEquipAttrMerge, gw::SetTickSource};
        // The table row and the scrolls are set up while the host is still complete, since the
        // next steps take one of its objects away.
        t.AddPair(kOld, kNew, 0, 1, 1);
        t.GiveScrolls(30, 5, true);
        t.host.Remove(name);
        // Loading the interface again after the removal makes the module start over with the
        // object already gone.
        t.host.UnloadUi();
        t.host.LoadUi();
        t.Open();
        t.GiveEquipment(kNewBag, {.typeId = kNew, .quality = 0});
        t.GiveEquipment(kOldBag, {.typeId = kOld, .quality = 2});
        t.OpenService(121);
        t.Use(1, kNewBag);
        t.Place(kOldBag, 1);
        t.PreviewReply(0, std::vector<uint8_t>(257, 0));
        t.Press(66301);
        t.Confirm(-1, 1);
        t.Select(-1, 1);
        t.AnswerMessage(55304, 1);
        // Both kinds of reply are sent, as success needs the effects and failure needs the message
        // system.
        t.TransferReply(0);
        t.TransferReply(4);
        t.Draw(1650, 0);
        t.Tooltip(1650, 0);
        t.Query(1650, 1);
        t.Use(1650, 1);
        t.Moved(1650, 0, 1, 9);
        t.Close();
        t.host.UnloadUi();
    }
}

} // namespace
