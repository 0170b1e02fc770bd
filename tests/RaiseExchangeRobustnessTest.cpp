// Bad input never breaks the wash and raise pages or the upgrade page: a seeded random session feeds them
// drags and callback records with any indexes, Lua arguments of any count and value, server replies, table
// rows and item records of any content, and checks after every move that the modules keep their promises:
// requests only on their own services and within their layouts, tooltips inside their area, Lua stacks as
// answered, every view the module made released at most once and none shown after its release.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "AssertionLog.h"
#include "RaiseExchangeHost.h"

namespace {

using Rng = std::mt19937;

// The mt19937 sequence is fixed by the standard and the modulo works on it directly, without a
// library distribution. The cast keeps the arithmetic unsigned, so the result lies in 0 to n - 1;
// n must be above zero, since a modulo by zero is undefined.
int Pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Four of twelve draws give an edge or arbitrary value, the other eight one of the plausible ones.
// Repeating an entry raises its weight: in {0, 0, 0, 1, 2, 3, 4, 5, 6} zero takes three of nine
// picks. The list must not be empty, because its size becomes the modulus in Pick.
int32_t AnyInt(Rng& rng, std::initializer_list<int32_t> plausible)
{
    switch (Pick(rng, 12)) {
    // The offset moves inward from the limit, so neither this case nor the next one can overflow.
    case 0: return INT32_MIN + Pick(rng, 2);
    case 1: return INT32_MAX - Pick(rng, 2);
    case 2: return -Pick(rng, 200);
    case 3: return static_cast<int32_t>(rng());
    default: return *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size())));
    }
}

// Half the draws are small whole numbers from -2 to 5. The others are NaN, an infinity or 1e300,
// none of which fits any integer type, so a function that converts its argument has to check the
// range first.
double AnyNumber(Rng& rng)
{
    switch (Pick(rng, 6)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return Pick(rng, 2) ? HUGE_VAL : -HUGE_VAL;
    case 2: return 1e300;
    default: return Pick(rng, 8) - 2;
    }
}

// The style is drawn once per call and holds for the whole buffer: all zeros, arbitrary bytes, or
// bytes from 0 to 2. The last style yields small counts and flags that arbitrary bytes would
// seldom hit.
void RandomBytes(Rng& rng, unsigned char* bytes, size_t n)
{
    const int style = Pick(rng, 3);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = style == 0 ? 0 : style == 1 ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(rng() % 3);
}

// Pushes none to three arguments, about one in five of them the string "x", which Lua cannot
// convert to a number. The result goes back to the caller, which requires it not to be negative.
int CallLua(th::Host& host, const std::string& name, Rng& rng)
{
    const int args = Pick(rng, 4);
    return host.ui.CallLua(name, [&](lua_State* L) {
        for (int i = 0; i < args; ++i) {
            if (Pick(rng, 5) == 0)
                lua_pushstring(L, "x");
            else
                lua_pushnumber(L, AnyNumber(rng));
        }
    });
}

// Every view of the test host: released at most once.
void ExpectReleasedAtMostOnce(const th::Host& host, int step)
{
    // An ASSERT returns from the function it stands in, here only this helper, so the calling
    // session goes on after a failure. The step number in the message tells the moves apart.
    for (const auto& view : host.items.views)
        ASSERT_LE(view->released, 1) << "step " << step;
}

// Each seed gets a fresh session and 400 moves, with checks after each move and again over
// everything recorded at the end of the seed. The request count runs across all seeds, so the last
// check shows that the request assertions had something to work on.
TEST(RaiseRobustness, RandomSessionsKeepEveryPromise)
{
    int requests = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Rng rng(seed);
        th::RaiseSession s(CreateEquipRaise);
        th::Host& host = s.host;
        th::Assertions quiet; // reports go to the capture, not to the test output
        host.items.money = AnyInt(rng, {100000, 5000});
        host.items.extraMoney = AnyInt(rng, {0, 5000});
        s.GiveRaiseItems(100, 1 + Pick(rng, 5));
        s.OpenWash();
        // The wash grid is listed twice and so takes two of five picks, against one for each other
        // entry.
        const int grids[] = {th::kWashGrid, th::kWashGrid, th::kRaiseGrid, 1, 7};
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            const int grid = grids[Pick(rng, 5)];
            const int cell = AnyInt(rng, {0, 0, 0, 1, 2, 3, 4, 5, 6});
            // The number of labels sets the weight of a move. Five of twenty draws share the move
            // from control 1 into a grid, and the unlisted 13, 14 and 15 fall to the default. A
            // new case takes its share from the default unless the range grows too.
            switch (Pick(rng, 20)) {
            case 0:
            case 1: {
                th::RaiseEquip equip;
                equip.typeId = 8100 + Pick(rng, 2);
                // Half the items get a quality of 0 to 2; the others keep the low eight bits of a
                // raw draw, so any byte can occur.
                equip.quality = static_cast<uint8_t>(Pick(rng, 2) ? Pick(rng, 3) : rng());
                equip.gems = static_cast<int8_t>(rng());
                equip.embroidery = AnyInt(rng, {0, 7});
                th::ItemView* view = s.GiveEquipment(Pick(rng, 8), equip);
                // Overwriting happens after GiveEquipment, so the fields set above no longer hold
                // for one item in four.
                if (Pick(rng, 4) == 0)
                    RandomBytes(rng, view->data, sizeof(view->data));
                // The fill is 0x22e - 4 = 554 bytes with no zero among them, so a reader that
                // waits for a terminator would leave the field.
                if (Pick(rng, 6) == 0) // a template whose type text fills its whole field
                    std::memset(host.items.Template(equip.typeId) + gw::Tmpl::TypeText, 'A', 0x22e - 4);
                if (Pick(rng, 6) == 0)
                    host.items.checkAnswers[view] = Pick(rng, 3);
                break;
            }
            // The source cell comes from 0 to 7, the cells that case 0 fills, or is 120 or one of
            // AnyInt's edge values. The target is the grid and cell drawn for this step.
            case 2:
            case 3:
            case 16:
            case 17:
            case 18: host.Raise(3300, 20, 1, AnyInt(rng, {0, 1, 2, 3, 4, 5, 6, 7, 120}), grid, cell); break;
            // The same event with its ends swapped: out of the grid, to cell 0 of control 1.
            case 4: host.Raise(3300, 20, grid, cell, 1, 0); break;
            case 5: s.Use(grid, cell); break;
            case 6: s.Draw(grid, cell); break;
            case 7: {
                std::string text;
                // Lengths reach 5999, beyond offset 0x101b (4123) of the record, so text copied
                // without a limit could run over the byte checked below.
                for (const auto& link : host.items.links)
                    link->tooltip.assign(static_cast<size_t>(Pick(rng, 6000)), 'y');
                auto record = th::Record({{0x0, grid}, {0x4, cell}});
                host.ui.Invoke(gw::UiKind::CellTooltip, grid, record.data());
                ASSERT_EQ(record[0x101b], 0);
                break;
            }
            case 8:
            case 19: {
                // One draw picks both the button and its confirmation, so the pair belongs to the
                // same page. When the confirmation is left out, case 9 may still deliver one
                // later, or deliver one that no button asked for.
                const bool wash = Pick(rng, 2);
                host.Raise(2600, 1301, wash ? th::kWashButton : th::kRaiseButton);
                if (Pick(rng, 2))
                    host.Raise(3900, 2, wash ? th::kWashConfirm : th::kRaiseConfirm, 1);
                break;
            }
            case 9: host.Raise(3900, 2, Pick(rng, 2) ? th::kWashConfirm : th::kRaiseConfirm, Pick(rng, 3)); break;
            case 10: {
                std::vector<uint8_t> data(300);
                RandomBytes(rng, data.data(), data.size());
                const uint8_t ops[] = {gw::Op::Wash, gw::Op::Raise, gw::Op::Exchange};
                // Two of three replies carry code 0, and the payload is random either way. The
                // Exchange opcode is among the three so that a reply for another service turns up
                // as well.
                host.Reply(static_cast<int16_t>(Pick(rng, 3) ? 0 : rng()), ops[Pick(rng, 3)], data);
                break;
            }
            case 11: {
                const char* names[] = {"lua_OpenEquipWashUI", "lua_OpenEquipRaiseUI", "lua_GetEquipRaiseInfo"};
                ASSERT_GE(CallLua(host, names[Pick(rng, 3)], rng), 0);
                break;
            }
            case 12: {
                // The reference is to the live table, so changes reach the next lookup. The first
                // two bytes of the row stay as they were, and the emptiness test keeps rows[0]
                // valid after a clear.
                auto& rows = host.resources.Table(92).rows;
                if (!rows.empty() && Pick(rng, 4) == 0)
                    RandomBytes(rng, rows[0].data() + 2, rows[0].size() - 2);
                if (Pick(rng, 10) == 0)
                    rows.clear();
                break;
            }
            default:
                // The id in this event and the page opened next are drawn separately, so they need
                // not belong together.
                host.Raise(3100, 9, 0, Pick(rng, 2) ? 151 : 152);
                Pick(rng, 2) ? s.OpenWash() : s.OpenRaise();
                host.Raise(2700, 8);
                break;
            }
            ExpectReleasedAtMostOnce(host, step);
            // The views a page's container shows were never released.
            for (int g : {th::kWashGrid, th::kRaiseGrid}) {
                // An empty cell is fine; a view that is still shown must have a release count of
                // zero.
                auto* shown = static_cast<th::ItemView*>(host.items.Container(g)->GetView(0));
                ASSERT_TRUE(!shown || shown->released == 0);
            }
        }
        // The first request byte must agree with the event's first parameter, 28 for 151 and 29
        // for 152, and byte 5 may not exceed 5. Events without a request are skipped.
        for (const th::Event& e : host.hub.events) {
            if (e.request.empty())
                continue;
            ASSERT_TRUE(e.p[0] == 151 || e.p[0] == 152);
            ASSERT_EQ(e.request[0], e.p[0] == 151 ? 28 : 29);
            ASSERT_LE(e.request[5], 5);
            ++requests;
        }
        for (const auto& event : host.ui.scriptEvents) {
            // rfind with position 0 tests for a prefix. For "1, 45" the substring from index 3 is
            // "45", and that number must lie in 0 to 100.
            if (event.id != 487 || event.args.rfind("1, ", 0) != 0)
                continue;
            const int rate = std::stoi(event.args.substr(3));
            ASSERT_GE(rate, 0);
            ASSERT_LE(rate, 100);
        }
    }
    EXPECT_GT(requests, 0) << "the sessions reach the requests";
}

// Follows the same plan as the raise sessions: a new session per seed, view checks after each
// move, requests and shortened texts checked at the end of the seed.
TEST(ExchangeRobustness, RandomSessionsKeepEveryPromise)
{
    int requests = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Rng rng(seed);
        th::ExchangeSession s(CreateEquipExchange);
        th::Host& host = s.host;
        th::Assertions quiet;
        // Only type 5000 gets an exchange row, and only 6000 and 6001 get target rows. The moves
        // also use 5001 and 6002, so lookups that find nothing are part of each session.
        s.AddExchangeRow(5000, {6000, 6001}, static_cast<int8_t>(rng()), {7101, static_cast<int32_t>(rng())},
                         {7102, AnyInt(rng, {1, 2})});
        s.AddTargetRow(6000);
        s.AddTargetRow(6001);
        // Type 7001 is one of the ids that case 6 writes into table 28. Its name may be up to 599
        // characters long, more than the limit checked at the end of the session.
        host.items.itemNames[7001] = std::string(static_cast<size_t>(Pick(rng, 600)), 'n');
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
            const int control = Pick(rng, 2) ? 1 : th::kExchangeGrid;
            const int cell = AnyInt(rng, {0, 1, 2, 3, 8, 12});
            switch (Pick(rng, 11)) {
            case 0: {
                th::ItemView* view = s.GiveEquipment(Pick(rng, 8), Pick(rng, 4) ? 5000 : 5001,
                                                     static_cast<uint8_t>(rng()), static_cast<int8_t>(rng()));
                // The item keeps the type and data of equipment while its kind says otherwise, so
                // the two disagree.
                if (Pick(rng, 4) == 0)
                    view->kind = gw::ItemKind::Ordinary;
                break;
            }
            case 1: s.ShowTarget(Pick(rng, 2) ? 6000 : 6002); break;
            case 2: s.Use(control, cell); break;
            case 3: s.Drop(control, cell, Pick(rng, 2) ? th::kExchangeGrid : 1, cell); break;
            case 4: {
                std::vector<uint8_t> data(gw::kItemDataSize);
                RandomBytes(rng, data.data(), data.size());
                s.Preview(data, static_cast<int16_t>(Pick(rng, 3) ? 0 : rng()));
                break;
            }
            case 5: {
                const char* names[] = {"MarkItemChosen", "DoEquipUpdate", "OnEndUpgrade", "lua_GetEquipUpgradeCardNum"};
                // The offer is made in the same move, right before the call, and its type may be
                // 6002, which has no target row.
                s.Offer(Pick(rng, 4), 6000 + Pick(rng, 3));
                ASSERT_GE(CallLua(host, names[Pick(rng, 4)], rng), 0);
                break;
            }
            // Rebuilds table 28 with rows of 52 bytes: a type at 0, then four entries of 12 bytes
            // at 4, 16, 28 and 40. Each entry has an id at its start and a number 8 bytes further
            // on, so the last number fills bytes 48 to 51.
            case 6: {
                host.resources.Table(28).rows.clear();
                for (int32_t type : {5000, 6000, 6001}) {
                    unsigned char* row = host.resources.Table(28).AddRow(52);
                    // The random fill must come before the fields, which would otherwise be lost.
                    // The four bytes between an entry's id and its number stay random.
                    RandomBytes(rng, row, 52);
                    gw::WriteField<int32_t>(row, 0, type);
                    for (int j = 0; j < 4; ++j) {
                        // Two of three ids are 7000 to 7002; the others are 0 or 5000, so a row
                        // can name the very type it belongs to.
                        gw::WriteField<int32_t>(row, 4 + 12 * j, Pick(rng, 3) ? 7000 + Pick(rng, 3) : Pick(rng, 2) * 5000);
                        gw::WriteField<int32_t>(row, 12 + 12 * j, AnyInt(rng, {0, 1, 3}));
                    }
                }
                break;
            }
            // The page stays set for later moves, so other input also arrives while page 2 is
            // active.
            case 7: s.trade.activePage = Pick(rng, 3) ? 4 : 2; break;
            case 8: {
                const uint8_t ops[] = {gw::Op::Exchange, gw::Op::ExchangePreview, gw::Op::Wash};
                host.Reply(static_cast<int16_t>(rng()), ops[Pick(rng, 3)]);
                break;
            }
            case 9: {
                auto& rows = host.resources.Table(gw::kExchangeTable).rows;
                // The first four bytes of the row are kept and only the rest is scrambled.
                if (!rows.empty())
                    RandomBytes(rng, rows[0].data() + 4, rows[0].size() - 4);
                break;
            }
            default: host.items.convertedLocations[1] = AnyInt(rng, {0x21, 1}); break;
            }
            ExpectReleasedAtMostOnce(host, step);
            for (int c = 0; c < 64; ++c) {
                auto* shown = static_cast<th::ItemView*>(s.Grid().GetView(c));
                ASSERT_TRUE(!shown || shown->released == 0) << "cell " << c;
            }
        }
        for (const th::Event& e : host.hub.events) {
            if (e.request.empty())
                continue;
            ASSERT_EQ(e.p[0], 5);
            ASSERT_TRUE(e.request[0] == 11 || e.request[0] == 12);
            ASSERT_EQ(e.request[5], 1);
            ASSERT_EQ(e.request[8], 1);
            // Bytes from 9 to the end must be zero, so stale or uninitialised data in a request is
            // noticed.
            for (size_t i = 9; i < e.request.size(); ++i)
                ASSERT_EQ(e.request[i], 0);
            ++requests;
        }
        // The limit is 526 bytes, less than the longest name of 599, so a name copied whole would
        // break it.
        for (const std::string& cutOff : s.CutOffs())
            ASSERT_LE(cutOff.size(), 2u * 259u + 8u);
    }
    EXPECT_GT(requests, 0) << "the sessions reach the requests";
}

} // namespace
