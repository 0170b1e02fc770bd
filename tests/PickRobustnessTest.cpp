// Random sessions of gem inlay and the equipment lock in one client: uses of any item on any item, pointer
// moves anywhere, script calls with any numbers, replies of any result, callbacks with any record (or none),
// and a bag and grid that change under the modules. Nothing may crash, and every view a module made for the
// grid is released at most once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "InlayLockHost.h"
#include "RefineHost.h"

namespace {

// The parameter is the seed, so a failing session can be replayed in the same build. Adding or
// removing a draw shifts the later ones, and function arguments that each call pick are evaluated
// in an order the compiler chooses, so another compiler may play a different session.
class PickRobustness : public ::testing::TestWithParam<unsigned> {};

TEST_P(PickRobustness, AnyInputLeavesBothModulesWorking)
{
    std::mt19937 rng(GetParam());
    // Gives 0 to n - 1. n must be at least 1, because a remainder by zero is undefined.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // 4294967301 is 2^32 + 5, which a cut to 32 bits would turn into a plausible 5; 2147483648 and
    // -2147483649 lie one step outside int. Converting these, NaN or the infinities straight to
    // int is undefined in C++.
    const double numbers[] = {0,    1,   -1,   0.5, 2.7, -2.7, 70000.9, 4294967301.0, 1e300, -1e300,
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 2147483648.0, -2147483649.0};

    th::InlaySession s(CreateEquipBeset);
    IEquipLock* lock = s.host.Create(CreateEquipLock, "EquipLock", 11);
    ASSERT_NE(lock, nullptr);
    s.host.LoadUi();
    s.SetGemLevelRow(3, 1, 2, 3, 4);

    // Fills only the empty ones among cells 0 to 11, so items already there stay. One draw in five
    // leaves the cell empty until a later refill.
    auto refill = [&] {
        for (int cell = 0; cell < 12; ++cell) {
            if (s.items.GetViewAt(1, cell))
                continue;
            switch (pick(5)) {
            // Levels run from -1 to 10. Slot 4 comes up at least half the time here and for
            // equipment below, so that gems and equipment often share a slot.
            case 0: s.GiveGem(cell, {.typeId = 50010000 + pick(400), .level = pick(12) - 1, .fitSlots = {pick(2) ? 4 : pick(20)},
                                     .bound = pick(2) == 0, .count = 1 + pick(3), .locked = pick(3)});
                break;
            case 1: {
                th::InlayEquipSetup e{.typeId = 7000 + pick(5), .slot = pick(2) ? 4 : pick(22) - 1, .holes = pick(6) - 1,
                                      .repairable = pick(3) != 0, .inlayFlag = static_cast<uint8_t>(pick(2)),
                                      .canInlay = pick(4) != 0, .bound = pick(2) == 0, .lockable = pick(3) != 0};
                for (int g = pick(4); g > 0; --g)
                    e.gems.push_back({pick(5) - 1, pick(3) == 0 ? 0 : 50010000 + pick(400)});
                th::ItemView* v = s.GiveEquipment(1, cell, e);
                // Overwrites the stored count with any value from -128 to 127, so it need not
                // agree with the zero to three gems given above.
                gw::WriteField<int8_t>(v->data + gw::kEquipDataOffset, gw::Equip::GemCount, static_cast<int8_t>(pick(256) - 128));
                break;
            }
            case 2: s.GiveCharm(cell, pick(2) == 0); break;
            case 3: {
                const int type = 21250000;
                unsigned char* t = s.items.Template(type);
                gw::WriteField<uint8_t>(t, gw::Tmpl::UseClass, 58);
                gw::WriteField<int16_t>(t, gw::Tmpl::UseCode, 125);
                s.items.Give(1, cell, {.typeId = type, .kind = gw::ItemKind::Ordinary});
                break;
            }
            default: break;
            }
        }
    };
    refill();

    for (int step = 0; step < 3000; ++step) {
        // The cells run from -1 to 12, one step past each end of the twelve that refill serves.
        const int a = pick(14) - 1, b = pick(14) - 1, c = pick(5), d = pick(14) - 1;
        // Draws 16 and 17 both reach the default branch, so about 333 of the 3000 steps try a main
        // road.
        switch (pick(18)) {
        case 0: s.Use(pick(2) ? 1 : c, a); break;
        case 1: s.UseWith(1, a, pick(3) ? 58 : pick(256), pick(3) ? 125 : pick(300)); break;
        case 2: s.UseOn(1, a, pick(3) ? 1 : c, d); break;
        case 3: s.MovePointer(pick(65536), pick(65536)); break;
        case 4: s.host.Raise(3300, 17 + pick(3), pick(2) ? reinterpret_cast<GwParam>(s.ViewAt(1, a)) : 0, 0,
                             pick(2) ? reinterpret_cast<GwParam>(s.ViewAt(1, b)) : 0, 0);
            break;
        case 5: {
            const std::string names[] = {th::names::EquipBeset::kLuaSetOpen,   th::names::EquipBeset::kLuaClearCell,
                                         th::names::EquipBeset::kLuaSend,      th::names::EquipBeset::kLuaGetCost,
                                         th::names::EquipBeset::kLuaCancelPick, th::names::EquipBeset::kLuaGetCardLevel,
                                         th::names::EquipLock::kLuaSend,       th::names::EquipLock::kLuaReset};
            // The 8 must equal the number of names: a smaller number leaves some uncalled, a
            // larger one reads past the array.
            const std::string& name = names[pick(8)];
            const int args = pick(3);
            s.host.ui.CallLua(name, [&](lua_State* L) {
                for (int i = 0; i < args; ++i) {
                    if (pick(4) == 0)
                        lua_pushstring(L, "x");
                    else if (pick(4) == 0)
                        lua_pushboolean(L, pick(2));
                    else
                        lua_pushnumber(L, numbers[pick(static_cast<int>(std::size(numbers)))]);
                }
            });
            break;
        }
        case 6: s.host.Reply(static_cast<int16_t>(pick(3) ? 0 : pick(65536) - 32768), static_cast<uint8_t>(pick(2) ? 4 : pick(30)));
            break;
        case 7: s.host.Raise(2700, 22, 0, 0); break;
        case 8: {
            const int kinds[] = {1, 10, 14, 17, 18, 31, 33};
            const int kind = kinds[pick(7)];
            // At least half the records carry 7 at offset 0, the same id that is passed to Invoke;
            // the others take any cell number there. One call in ten gets no record.
            auto record = th::CallbackRecord({{0x0, pick(2) ? 7 : a}, {0x4, b}, {0x8, pick(2) ? 24 : a}, {0x10, 7}, {0x14, b}});
            s.host.ui.Invoke(kind, 7, pick(10) ? record.data() : nullptr);
            break;
        }
        case 9: s.AnswerBox(24, a, b); break;
        case 10: s.Cancel(); break;
        case 11: s.host.Raise(3300, 12); break;
        case 12: // the bag changes under the modules
            if (a >= 0)
                s.items.Container(1)->views[static_cast<size_t>(a)] = nullptr;
            refill();
            break;
        case 13: // another dialog empties the shared grid
            // The grid is emptied directly, without a call to either module, so what a module
            // remembers of its cells may be stale in the steps that follow.
            if (pick(2))
                s.Grid().ClearAll();
            else if (b >= 0)
                s.Grid().ClearCell(b);
            break;
        case 14: s.inlay->Open(); break;
        case 15: s.host.LoadUi(); break;
        default: { // the main roads: a gem onto an equipment and a send, a lock item onto an equipment
            // Searches the twelve cells from a random start and wraps round, so that with several
            // matches it is not always the lowest cell that wins. A start of 10 tries 10, 11, 0
            // and so on up to 9; -1 means no match.
            auto find = [&](auto test) {
                for (int i = 0, start = pick(12); i < 12; ++i)
                    if (IItemView* v = s.items.GetViewAt(1, (start + i) % 12); v && test(v))
                        return (start + i) % 12;
                return -1;
            };
            const int gem = find([](IItemView* v) { return v->GetKind() == gw::ItemKind::Gem; });
            const int lockItem = find([](IItemView* v) { return gw::useCode(v->GetTemplate()) == 125; });
            const int equipment = find([](IItemView* v) { return v->GetKind() == gw::ItemKind::Equipment; });
            // Leaves the switch, not the step loop: both roads need an equipment as their target.
            if (equipment < 0)
                break;
            // When the draw picks the gem road but the bag has no gem, the step falls through to
            // the lock road if a lock item is there.
            if (pick(2) && gem >= 0) {
                if (s.inlay->IsOpen())
                    s.Lua(th::names::EquipBeset::kLuaSetOpen, {0});
                s.Use(1, gem);
                s.UseOn(1, gem, 1, equipment);
                s.AnswerBox(24);
                s.LuaBool(th::names::EquipBeset::kLuaSend, pick(2) == 0, {double(pick(3))});
            } else if (lockItem >= 0) {
                // 58 and 125 are the same use class and use code that refill writes into the lock
                // item's template.
                s.UseWith(1, lockItem, 58, 125);
                s.UseOn(1, lockItem, 1, equipment);
            }
            break;
        }
        }
    }
    // Zero releases are allowed too: the session is still alive here and may hold views, and many
    // items never reach the grid.
    for (const auto& view : s.items.views)
        ASSERT_LE(view->released, 1);
    // The sessions reached the modules' main roads, not only their refusals.
    EXPECT_GT(s.host.RequestCount(), 0);
    // Each seed must pass these checks on its own, so a change to the draws or their weights has
    // to keep both roads frequent enough.
    EXPECT_FALSE(s.host.safeLock.calls.empty());
    EXPECT_FALSE(s.Events(64).empty());
    EXPECT_FALSE(s.Events(389).empty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, PickRobustness, ::testing::Values(1u, 2u, 3u, 4u, 5u));

} // namespace
