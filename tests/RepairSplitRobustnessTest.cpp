// Bad input from outside never breaks the attribute repair or the equipment split: seeded random sessions
// feed them callback records, event parameters, Lua arguments, server replies, table-64 rows and item
// kinds of any value, and check after every move that each module still keeps its promises: no view is
// released twice, no more views are held than cells exist, requests keep their size and tooltips their area.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "RepairSplitHost.h"

namespace {

using Rng = std::mt19937;

int Pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Six of ten draws are plausible, the rest edge, slightly negative or arbitrary values. Callers
// often cast the result to a narrower type, and that changes what the edges mean.
int32_t AnyInt(Rng& rng, std::initializer_list<int32_t> plausible)
{
    switch (Pick(rng, 10)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return -Pick(rng, 5);
    case 3: return static_cast<int32_t>(rng());
    default: return *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size())));
    }
}

// Returns a bool instead of asserting, so the caller can add the move number to its own message. A
// view that was not released yet passes.
bool NoViewReleasedTwice(const th::Host& host)
{
    for (const auto& view : host.items.views)
        if (view->released > 1)
            return false;
    return true;
}

// The parameter is the seed, which makes each seed a test of its own that can fail or be run
// alone.
class RepairRobustness : public ::testing::TestWithParam<unsigned> {};

TEST_P(RepairRobustness, AnyInputLeavesTheDialogWorking)
{
    Rng rng(GetParam());
    th::RepairSession s(CreateEquipAttrRepair);
    namespace N = th::names::EquipAttrRepair;
    // Cells 0 to 3 surely hold equipment, while 4 to 7 hold equipment or another item with equal
    // chance.
    for (int cell = 0; cell < 8; ++cell) {
        if (cell < 4 || Pick(rng, 2))
            s.GiveEquipment(cell, Pick(rng, 5));
        else
            s.GiveOther(cell);
    }
    const std::initializer_list<int32_t> controls = {1, 1, 2, 3, 7};
    int mostHeld = 0;
    // An initializer_list only refers to its array, and the named variable keeps that array alive
    // through the loop. Cell 120 lies beyond the eight cells filled above.
    const std::initializer_list<int32_t> cells = {0, 1, 4, 7, 120};
    for (int move = 0; move < 1500; ++move) {
        switch (Pick(rng, 8)) {
        case 0: s.Drop(AnyInt(rng, controls), AnyInt(rng, cells), AnyInt(rng, controls), AnyInt(rng, cells)); break;
        case 1: s.Use(AnyInt(rng, controls), AnyInt(rng, cells)); break;
        case 2: s.Click(AnyInt(rng, controls), AnyInt(rng, cells)); break;
        // The explicit double is needed because braces reject the conversion of a non-constant int
        // to a floating type as narrowing.
        case 3: s.Lua(N::kLuaSetOpen, {double(AnyInt(rng, {0, 1}))}); break;
        case 4: s.Lua(N::kLuaClear, {double(AnyInt(rng, {0}))}); break;
        // Negative draws wrap: -1 arrives as 4294967295 and INT32_MIN as 2147483648.
        case 5: s.RepairAt(static_cast<uint32_t>(AnyInt(rng, {0, 3000, 6000, 9000}))); break;
        // The casts keep the low bits only, so INT32_MIN becomes code 0 and INT32_MAX code -1; as
        // an opcode they become 0 and 255.
        case 6: s.host.Reply(static_cast<int16_t>(AnyInt(rng, {0, 1, -1})), static_cast<uint8_t>(AnyInt(rng, {14, 10}))); break;
        default: s.host.Raise(3100, 9, AnyInt(rng, {0}), AnyInt(rng, {83, 60})); break;
        }
        ASSERT_TRUE(NoViewReleasedTwice(s.host)) << move;
        ASSERT_LE(s.host.items.LiveViews(), 1) << move;
        mostHeld = std::max(mostHeld, s.host.items.LiveViews());
        // Walks all packets sent so far, not just those of this move, and each must start with 14.
        for (const auto& packet : s.host.packets.packets)
            ASSERT_EQ(packet.bytes[0], 14) << move;
    }
    EXPECT_EQ(mostHeld, 1); // the session did place equipment
    s.Clear();
    // A last reply arrives after the dialog was cleared. No assertion follows, so this step passes
    // by returning.
    s.host.Reply(0, 14);
}

class SplitRobustness : public ::testing::TestWithParam<unsigned> {};

TEST_P(SplitRobustness, AnyInputLeavesTheDialogsWorking)
{
    Rng rng(GetParam());
    th::SplitSession s(CreateEquipSplit);
    namespace N = th::names::EquipSplit;
    // Only keys 0 to 4 get random rows here, while the equipment below draws keys 0 to 7, so some
    // items refer to a key without one.
    for (uint8_t key = 0; key < 5; ++key) { // key 5 keeps a plain row
        th::SplitYield yield;
        // The reference is needed to change the yield itself; the comma joins both assignments
        // into one loop body.
        for (auto& m : yield.materials)
            m[0] = AnyInt(rng, {0, 30001, 30002}), m[1] = AnyInt(rng, {0, 1, 3});
        yield.refineType = AnyInt(rng, {0, 31000});
        for (int& c : yield.refineCounts)
            c = AnyInt(rng, {0, 1, 3});
        s.SetRow(key, yield);
    }
    for (int cell = 0; cell < 4; ++cell)
        s.GiveEquipment(cell);
    for (int cell = 4; cell < 8; ++cell) {
        th::ItemView* v = s.GiveEquipment(cell, {.refineLevel = AnyInt(rng, {0, 1, 16, 17}),
                                                 .key = static_cast<uint8_t>(Pick(rng, 8)),
                                                 .refineSplittable = Pick(rng, 4) != 0,
                                                 .gems = AnyInt(rng, {0, 3}),
                                                 .kind = Pick(rng, 4) ? gw::ItemKind::Equipment : gw::ItemKind::Ordinary});
        // Zero is the answer in five of six cases on average, 3/4 plus a third of the remaining
        // quarter; 1 and 2 share the rest.
        s.host.items.checkAnswers[v] = Pick(rng, 4) ? 0 : Pick(rng, 3);
    }
    const std::initializer_list<int32_t> controls = {1, 1, 1513, 1514, 1515, 1516, 7};
    int mostHeld = 0;
    const std::initializer_list<int32_t> cells = {0, 0, 1, 3, 4, 7};
    std::vector<unsigned char> record;
    for (int move = 0; move < 1500; ++move) {
        switch (Pick(rng, 10)) {
        case 0: s.Move(AnyInt(rng, controls), AnyInt(rng, cells), AnyInt(rng, controls), AnyInt(rng, cells)); break;
        case 1: s.Use(AnyInt(rng, controls), AnyInt(rng, cells)); break;
        case 2: s.Button(AnyInt(rng, {66199, 66200, 66201, 66202, 66298})); break;
        case 3: s.Lua(N::kLuaOpenUI, {double(AnyInt(rng, {0, 1, 2}))}); break;
        case 4: s.Lua(N::kLuaCloseUI, {double(AnyInt(rng, {0, 1}))}); break;
        case 5: s.Lua(N::kLuaGetEquipCardNum, {double(AnyInt(rng, {0, 1}))}); break;
        case 6: s.host.Reply(static_cast<int16_t>(AnyInt(rng, {0, 2})), static_cast<uint8_t>(AnyInt(rng, {9, 10, 14}))); break;
        case 7: {
            // The same control stands at 0x0 and 0x10 and selects the callback, but the two cells
            // are drawn separately and may differ.
            const int control = AnyInt(rng, controls);
            record = th::CallbackRecord({{0x0, control}, {0x4, AnyInt(rng, cells)}, {0x10, control}, {0x14, AnyInt(rng, cells)}});
            // The temporary list lives until the end of this statement, so the value is copied out
            // of it here.
            const int kind = *(std::initializer_list<int>{gw::UiKind::CellDraw, gw::UiKind::CellQuery, gw::UiKind::CellTooltip}.begin() + Pick(rng, 3));
            s.host.ui.Invoke(kind, control, record.data());
            ASSERT_EQ(record[0x101b], 0) << move;
            break;
        }
        case 8: s.host.Raise(3100, 9, 0, AnyInt(rng, {60, 61})); break;
        // Loads the UI again in mid-session, possibly while views are held; the limits below apply
        // just the same.
        default: s.host.LoadUi(); break;
        }
        ASSERT_TRUE(NoViewReleasedTwice(s.host)) << move;
        ASSERT_LE(s.host.items.LiveViews(), 7) << move; // two copies, one refine output, four material outputs
        mostHeld = std::max(mostHeld, s.host.items.LiveViews());
        // Null until a first request was sent. Only the latest one is checked, after each move,
        // and it must be 138 bytes long and start with 9 or 10.
        if (const th::Event* request = s.host.LastRequest()) {
            ASSERT_EQ(request->request.size(), 138u);
            ASSERT_TRUE(request->request[0] == 9 || request->request[0] == 10) << move;
        }
    }
    // Each seed has to get this far on its own. Adding, removing or reordering draws shifts all
    // later ones, so this check can fail although no module changed.
    EXPECT_GT(mostHeld, 1); // the session did place equipment and show outputs
    s.CloseTab(0);
    // Closing the tab must give back whatever the session still held.
    EXPECT_EQ(s.host.items.LiveViews(), 0);
}

// By default the test names end in the position of the seed in this list, from 0 to 4, not in the
// seed itself.
INSTANTIATE_TEST_SUITE_P(Seeds, RepairRobustness, ::testing::Values(2u, 13u, 404u, 8081u, 31337u));
INSTANTIATE_TEST_SUITE_P(Seeds, SplitRobustness, ::testing::Values(5u, 17u, 2718u, 16384u, 99989u));

} // namespace
