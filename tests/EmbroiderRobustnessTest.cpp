// Bad input from outside never breaks the embroidery dialog: a seeded random session feeds it service
// numbers, callback records, item uses, Lua arguments, server replies, box answers, the host's shuttle
// lists and item records of any value, and checks after every move that the module keeps its promises:
// Lua stacks as answered, the send buffer written only in its first ten bytes, open-hole keys counted as
// written, frames drawn only inside the image, a view the grid shows never released and none released twice.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "EmbroiderHost.h"
#include "EquipEmbroider.h"
#include "Platform.h"

namespace {

namespace N = th::names::EquipEmbroider;
using Rng = std::mt19937;

// Yields 0 to n-1, so n must be above zero. The unsigned modulo keeps the result from going
// negative, and it relies on nothing but the engine, whose sequence the standard fixes for a given
// seed.
int Pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// One draw of eight picks the family: the two limits, -199 to 0, 0 to 199, three shares for the
// caller's plausible values (0 to 7 when there are none), and one share for any 32-bit pattern.
int32_t AnyInt(Rng& rng, std::initializer_list<int32_t> plausible = {})
{
    switch (Pick(rng, 8)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return -Pick(rng, 200);
    case 3: return Pick(rng, 200);
    case 4:
    case 5:
    case 6:
        if (plausible.size())
            return *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size())));
        return Pick(rng, 8);
    default: return static_cast<int32_t>(rng());
    }
}

// Mostly one of the plausible values (so that sessions get far), sometimes anything.
int32_t Mostly(Rng& rng, std::initializer_list<int32_t> plausible)
{
    // Four times in five a listed value, otherwise AnyInt, which itself takes a listed one three
    // times in eight: 0.8 + 0.2 * 0.375 = 0.875 or more in all. The list must not be empty, or
    // Pick would divide by zero. Repeating a value in it raises its weight.
    return Pick(rng, 5) ? *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size()))) : AnyInt(rng, plausible);
}

// Two thirds of the numbers are -1, 0, 1 or 2. The rest are what a Lua number can hold and an int
// cannot: NaN, infinities, 1e300 of either sign, and halves from -1.5 to 6.5.
double AnyNumber(Rng& rng)
{
    if (Pick(rng, 3))
        return Pick(rng, 4) - 1;
    switch (Pick(rng, 6)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return Pick(rng, 2) ? HUGE_VAL : -HUGE_VAL;
    case 2: return (Pick(rng, 2) ? 1 : -1) * 1e300;
    case 3: return Pick(rng, 9) - 2 + 0.5;
    default: return AnyInt(rng, {-1, 0, 1, 2, 3, 5});
    }
}

// The random session picks from these by the literal 21, which must match the number of names: a
// name added without raising it is never picked, one removed without lowering it lets the index
// run past the end.
const std::string kLua[] = {
    N::kLuaSetPlayerState, N::kLuaClearCell,   N::kLuaReleaseEquip, N::kLuaGetHoleInfo, N::kLuaSetMode,
    N::kLuaSplit,          N::kLuaGetOpenCost, N::kLuaOpenHole,     N::kLuaEmbroider,   N::kLuaReleaseMaterial,
    N::kLuaClear,          N::kLuaCut,         N::kLuaRubbing,      N::kLuaHasEquip,    N::kLuaRoll,
    N::kLuaForgetRoll,     N::kLuaGetRoll,     N::kLuaKeepRoll,     N::kLuaSetFrames,   N::kLuaIsMaterialBound,
    N::kLuaIsEquipBound};

// The parameter is the seed of the whole session.
class EmbroiderRobustness : public ::testing::TestWithParam<unsigned> {};

// Builds a session from the seed, makes 1000 random moves and checks the promises after each one.
// Return values are mostly ignored, since what counts is the state left behind.
TEST_P(EmbroiderRobustness, AnyInputLeavesTheDialogWorking)
{
    Rng rng(GetParam());
    const int frames = 1 + Pick(rng, 6);
    th::EmbroiderSession s(CreateEquipEmbroider, {&gw::SetTickSource, &EmbroideryForgetLibraryDrawState}, frames);
    th::Host& host = s.host;
    // The pattern makes a stray write visible: checkPromises expects it unchanged from byte 10 on.
    std::fill(std::begin(host.packets.buffer), std::end(host.packets.buffer), 0xAA);

    std::vector<th::ItemView*> items;
    for (int cell = 0; cell < 6; ++cell) {
        th::FashionSetup f;
        f.timed = Pick(rng, 2);
        f.seconds = Mostly(rng, {60, 86400, 0});
        f.bound = Pick(rng, 2);
        // The narrowing is part of the input: INT32_MIN becomes 0, INT32_MAX becomes -1 and -199
        // becomes 57.
        f.holeCount = static_cast<int8_t>(AnyInt(rng, {0, 1, 2, 3, 4}));
        for (auto& hole : f.holes)
            hole = {static_cast<int8_t>(AnyInt(rng, {0, 1, 2, 3, -1})), static_cast<int8_t>(AnyInt(rng, {1, 2})),
                    static_cast<int8_t>(AnyInt(rng, {21, 18, 63, 99})), static_cast<uint16_t>(rng())};
        items.push_back(s.GiveFashion(cell, f));
    }
    for (int cell = 10; cell < 40; ++cell) {
        // Codes 210 to 214; the rubbing is built differently from the other materials, with a
        // signed byte and any 32-bit value.
        const int code = 210 + Pick(rng, 5);
        th::ItemView* m = code == th::kRubbing ? s.GiveRubbing(cell, static_cast<int8_t>(AnyInt(rng, {21, 5, 99})), AnyInt(rng))
                                               : s.GiveMaterial(cell, code, AnyInt(rng, {1, 5, 0}), Pick(rng, 2));
        items.push_back(m);
    }

    // One time in ten there is no item at all.
    auto anyItem = [&]() -> IItemView* { return Pick(rng, 10) ? items[size_t(Pick(rng, int(items.size())))] : nullptr; };
    // An ASSERT in here leaves just the lambda, so the move loop has to ask HasFatalFailure
    // afterwards.
    auto checkPromises = [&](int move, int kind) {
        for (size_t i = 10; i < sizeof(host.packets.buffer); ++i)
            ASSERT_EQ(host.packets.buffer[i], 0xAA) << "move " << move << " kind " << kind;
        for (const auto& d : s.image->draws)
            ASSERT_TRUE(d.frame >= 0 && d.frame < frames) << "move " << move;
        for (const th::Event& e : host.hub.events) {
            if (e.request.empty())
                continue;
            ASSERT_TRUE(e.request[0] >= 17 && e.request[0] <= 24);
            // Operation 18 carries a key count in bytes 6 and 7, low byte first, then four bytes
            // for each key from byte 8. With 2 keys, bytes 8 to 15 are used and all from 16 on
            // must be zero.
            if (e.request[0] == 18) {
                const int keys = e.request[6] | (e.request[7] << 8);
                ASSERT_LE(keys, 10);
                for (size_t i = 8 + 4 * size_t(keys); i < e.request.size(); ++i)
                    ASSERT_EQ(e.request[i], 0) << "move " << move;
            }
        }
        // A view still in a grid cell must not have been released; views out of the grid may have
        // been, but once at most.
        for (int cell = 0; cell < 7; ++cell) {
            auto* view = static_cast<th::ItemView*>(s.Grid().GetView(cell));
            ASSERT_TRUE(!view || view->released == 0) << "move " << move << " cell " << cell;
        }
        for (const auto& view : host.items.views)
            ASSERT_LE(view->released, 1) << "move " << move;
    };

    for (int move = 0; move < 1000; ++move) {
        // Three times in four one of kinds 0 to 16, otherwise 5. Kind 16 is the one that reaches
        // the default branch, so a new case needs the 17 raised as well.
        const int kind = Pick(rng, 4) ? Pick(rng, 17) : 5; // the script's calls most often
        switch (kind) {
        case 0: s.Service(Mostly(rng, {105, 106, 107})); break;
        case 1: s.Use(Mostly(rng, {0, 1, 2, 3, 4, 5, 12}), Mostly(rng, {1})); break;
        // C++ leaves the order in which arguments are evaluated open, so a seed may give another
        // session under another compiler.
        case 2: s.Drop(Mostly(rng, {0, 1, 5}), Mostly(rng, {1}), Mostly(rng, {7}), Mostly(rng, {0})); break;
        case 3: s.Arm(anyItem(), Mostly(rng, {212, 213, 214, 211}), Mostly(rng, {1}), Mostly(rng, {58})); break;
        case 4: s.Apply(anyItem(), anyItem(), Mostly(rng, {1})); break;
        case 5: {
            std::vector<double> args;
            // Three calls in four have a single argument, the others none to three.
            for (int n = Pick(rng, 4) ? 1 : Pick(rng, 4); n > 0; --n)
                args.push_back(AnyNumber(rng));
            const std::string& name = kLua[size_t(Pick(rng, 21))];
            ASSERT_NE(s.Lua(name, args), -2) << name; // the count answered is what is on the stack
            break;
        }
        case 6: s.Draw(Mostly(rng, {4, 5, 3}), Mostly(rng, {100}), Mostly(rng, {200}), Mostly(rng, {36}), Mostly(rng, {36}), Mostly(rng, {7})); break;
        case 7: {
            std::vector<uint8_t> data(8);
            for (auto& b : data)
                b = static_cast<uint8_t>(rng());
            // Operations 16 to 25 reach one beyond each end of the 17 to 24 that the requests use.
            // Three of the four listed results are 0.
            s.Reply(static_cast<int16_t>(Mostly(rng, {0, 0, 0, 1})), static_cast<uint8_t>(16 + Pick(rng, 10)), data);
            break;
        }
        case 8: s.InventoryChanged(); break;
        case 9: {
            th::ItemView* item = items[size_t(Pick(rng, int(items.size())))];
            // The offset is at most kItemDataSize - 5, so even a four-byte write stays inside the
            // record.
            const int at = Pick(rng, gw::kItemDataSize - 4);
            const int32_t v = AnyInt(rng);
            if (Pick(rng, 3) == 0)
                std::memcpy(item->data + at, &v, size_t(1 + Pick(rng, 4)));
            // Flipping this makes an item lose its record, or get it back, between two moves, even
            // when the dialog has already seen it.
            if (Pick(rng, 20) == 0)
                item->hasData = !item->hasData;
            break;
        }
        case 10: s.Answer(Mostly(rng, {1}), Mostly(rng, {1}), Mostly(rng, {33})); break;
        case 11: {
            // Drawn once and captured by value: the host gives the same answers to every search
            // until another move of this kind replaces the function.
            const int answer = Mostly(rng, {0, -1});
            const int32_t cellsFilled = Mostly(rng, {1, 3, 12, 200});
            const int32_t countsFilled = Mostly(rng, {1, 3, 12});
            const int32_t capacity = Mostly(rng, {120});
            host.items.pickStacks = [=](MaterialStackList* c, MaterialStackList* n, int, int) {
                for (int i = 0; i < MaterialStackList::kCapacity; ++i)
                    c->entries[i] = n->entries[i] = i * 7;
                // The counts reported need not match the entries written, nor each other: 200 or a
                // negative number is as likely to come as a sensible one.
                c->filled = cellsFilled;
                n->filled = countsFilled;
                c->capacity = capacity; // a host that writes where it should not
                return answer;
            };
            break;
        }
        // A negative step wraps in uint32_t and so turns the clock back: -1 adds 4294967295. The
        // clock is a static member, shared by all sessions.
        case 12: th::EmbroiderSession::now += static_cast<uint32_t>(Mostly(rng, {0, 19, 20, 21})); break;
        case 13: {
            auto record = th::CallbackRecord({});
            // Both queries get the same record, so the second one sees whatever the first has
            // written.
            s.CellQuery(record, Mostly(rng, {7}));
            s.CursorQuery(record);
            break;
        }
        case 14: s.CancelUse(); break;
        case 15: host.Raise(2700, 22, 0, 0); break;
        // Gives the frame function both of its arguments, which the random calls of kind 5 seldom
        // do.
        default: s.Lua(N::kLuaSetFrames, {double(Mostly(rng, {0, -1, 3})), double(Mostly(rng, {0, -1, 2}))}); break;
        }
        checkPromises(move, kind);
        // Stops at the first broken promise, so that the move and kind reported are the ones that
        // broke it.
        if (HasFatalFailure())
            return;
    }
}

// Each seed is a test of its own, numbered from 0 in its name, so 4242 can be run alone as the one
// ending in /3.
INSTANTIATE_TEST_SUITE_P(Seeds, EmbroiderRobustness, ::testing::Values(5u, 17u, 321u, 4242u, 90001u));

} // namespace
