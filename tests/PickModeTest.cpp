// The pick mode every tool module shares: the cursor rule on pointer moves, the pointer callbacks and the
// cancel handler, on the test host's user interface and items.
#include <gtest/gtest.h>

#include <cstdint>

#include "PickMode.h"
#include "RefineHost.h"

namespace {

// Packs the position into one parameter, y in the high 16 bits and x in the low 16, so (103, 204)
// becomes 0x00CC0067. The shift is done unsigned because a y up to 65535 would overflow a signed
// int, and x is masked so that it cannot spill into y.
EventRecord PointerAt(int x, int y)
{
    EventRecord record{};
    record.Type = 501;
    record.SubType = 505;
    record.Params[1] = static_cast<GwParam>((static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xFFFFu));
    return record;
}

TEST(PickMode, TheCursorComesBackOnlyBeyondFiveFromTheFirstPosition)
{
    struct Case {
        const char* what;
        int firstX, firstY, x, y;
        int answer;
    };
    const Case cases[] = {
        {"distance 5 exactly", 100, 200, 103, 204, 0},
        {"5.66 truncates to 5", 100, 200, 104, 204, 0},
        {"distance 6", 100, 200, 106, 200, 1},
        {"back on the first position", 100, 200, 100, 200, 0},
        {"to the left and up", 100, 200, 94, 200, 1},
        // 32-bit squares overflow from 46341 apart: these are far moves, not short or negative ones.
        {"46341 to the right", 0, 0, 46341, 0, 1},
        {"across the whole screen", 0, 0, 65535, 65535, 1},
        {"from the far corner back to the origin", 65535, 65535, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::Host host;
        // Each case needs a fresh anchor: the first call below fills it and so answers 0, and the
        // second call is measured from it. For (104, 204) the offsets 4 and 4 give the root of 32,
        // about 5.66, which is cut to 5 and does not pass the limit.
        gw::PickAnchor first;
        EventRecord start = PointerAt(c.firstX, c.firstY);
        EXPECT_EQ(gw::KeepPickCursor(&start, true, first, &host.ui), 0);
        EventRecord move = PointerAt(c.x, c.y);
        EXPECT_EQ(gw::KeepPickCursor(&move, true, first, &host.ui), c.answer);
        EXPECT_EQ(host.ui.cursors.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(host.ui.cursors[0], th::names::Host::kPickCursor);
        }
        // The pick stays on: the same move answers the same again.
        EXPECT_EQ(gw::KeepPickCursor(&move, true, first, &host.ui), c.answer);
    }
}

TEST(PickMode, TheFirstPositionIsTakenOnceEvenWhileNotPicking)
{
    th::Host host;
    gw::PickAnchor first;
    EventRecord a = PointerAt(10, 10), b = PointerAt(500, 500), near = PointerAt(12, 12);
    EXPECT_EQ(gw::KeepPickCursor(&a, false, first, &host.ui), 0);
    EXPECT_EQ(gw::KeepPickCursor(&b, false, first, &host.ui), 0);
    EXPECT_TRUE(first.taken);
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.y, 10);
    // The near position is 2 away from the kept one on each axis, while b is 490 away on each. Had
    // b replaced the first position, both answers would be reversed.
    EXPECT_EQ(gw::KeepPickCursor(&near, true, first, &host.ui), 0);
    EXPECT_EQ(gw::KeepPickCursor(&b, true, first, &host.ui), 1);
    EXPECT_TRUE(host.ui.cursors.size() == 1);
    // Without an event nothing is taken; without a user interface a far move is still consumed.
    gw::PickAnchor untouched;
    EXPECT_EQ(gw::KeepPickCursor(nullptr, true, untouched, &host.ui), 0);
    EXPECT_FALSE(untouched.taken);
    EXPECT_EQ(gw::KeepPickCursor(&b, true, first, nullptr), 1);
}

TEST(PickMode, PointerCallbacksAnswerOnlyWhilePicking)
{
    th::Host host;
    // The item lies in cell 5 of container 1; the second record names cell 6, where nothing was
    // given.
    host.items.Give(1, 5, {.typeId = 100, .kind = 1});
    auto record = th::CallbackRecord({{0x0, 1}, {0x4, 5}});
    auto empty = th::CallbackRecord({{0x0, 1}, {0x4, 6}});

    EXPECT_EQ(gw::AnswerPickCursorQuery(record.data(), false, &host.ui), 0);
    EXPECT_EQ(record[0], 1); // untouched (the control id's low byte)
    // Cleared so that the 1 expected below can only come from the query, which writes its answer
    // into the record's first byte.
    record[0] = 0;
    EXPECT_EQ(gw::AnswerPickCursorQuery(record.data(), true, &host.ui), 1);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(host.ui.cursorAnswers, std::vector<std::string>{th::names::Host::kPickCursor});
    EXPECT_EQ(gw::AnswerPickCursorQuery(nullptr, true, &host.ui), 0);
    // The query's answer shares its byte with the id, so the id is put back before the record is
    // used for the hover calls.
    record[0] = 1;

    struct Case {
        bool picking;
        bool overItem;
        int hover, pointerAt, updates;
    };
    // The last number is the total of both calls. While picking over an item, the hover call
    // answers 1 but the pointer call still answers 0, and together they update the pointer twice.
    const Case cases[] = {{false, true, 0, 0, 0}, {true, false, 0, 0, 0}, {true, true, 1, 0, 2}};
    for (const Case& c : cases) {
        host.ui.pointerUpdates = 0;
        void* r = c.overItem ? record.data() : empty.data();
        EXPECT_EQ(gw::PickCellHover(r, c.picking, &host.ui, &host.items), c.hover);
        EXPECT_EQ(gw::PickPointerAt(r, c.picking, &host.ui, &host.items), c.pointerAt);
        EXPECT_EQ(host.ui.pointerUpdates, c.updates);
    }
    EXPECT_EQ(gw::PickCellHover(record.data(), true, &host.ui, nullptr), 0);
    EXPECT_EQ(gw::PickCellHover(nullptr, true, &host.ui, &host.items), 0);
}

TEST(PickMode, TheSharedCancelHandlerClearsTheFlagAndLetsOthersSeeTheEvent)
{
    uint8_t flag = 1;
    EXPECT_EQ(gw::OnItemUseCancelled(flag), 0);
    EXPECT_EQ(flag, 0);
    // A second cancel finds the flag already clear and must give the same answer, so a repeated
    // event changes nothing.
    EXPECT_EQ(gw::OnItemUseCancelled(flag), 0);
    EXPECT_EQ(flag, 0);
}

} // namespace
