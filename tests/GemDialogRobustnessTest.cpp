// Bad input from outside never breaks the gem dialogs: a seeded random session feeds gem compose and gem
// decompose, sharing one dialog grid, with callback records, Lua arguments, server replies, safe-lock and
// service events and gem records of any value, and checks after every move that the modules keep their
// promises: requests only on their own paths, tooltips inside their bound, Lua stacks as answered, and no view
// the grid still shows ever released (nor any view released twice).
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "GemHost.h"

namespace {

using Rng = std::mt19937;
namespace C = th::names::EquipCardCompose;
namespace D = th::names::EquipCardDecompose;

// Answers 0 to n - 1 and needs n above 0, since it divides by n.
int Pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// Four of the eight picks take a plausible value, which keeps the session reaching deeper code;
// the rest are the two extremes, -299 to 0, or any 32 bits. The list must not be empty, because
// its size goes to Pick as the divisor.
int32_t AnyInt(Rng& rng, std::initializer_list<int32_t> plausible)
{
    switch (Pick(rng, 8)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return -Pick(rng, 300);
    case 3: return static_cast<int32_t>(rng());
    default: return *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size())));
    }
}

class GemDialogRobustness : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        // Seeded first, because Open and AnyGem below already draw from the generator.
        rng.seed(GetParam());
        host.UnloadUi();
        decompose = host.Create(CreateEquipCardDecompose, "EquipCardDecompose", 11);
        host.LoadUi();
        compose->Open(Pick(rng, 2) == 1);
        host.Raise(3100, 9, 0, 102);
        for (int cell = 0; cell < 24; ++cell)
            AnyGem(cell);
        // The charms sit in cells 30 and 31, beyond the 24 cells AnyGem refills, so the random
        // moves do not overwrite them.
        th::GiveCharm(host, 30, 5555, gw::UseCode::ComposeCharm);
        th::GiveCharm(host, 31, 6666, gw::UseCode::DecomposeCharm, true);
        host.items.itemNames[21331030] = std::string(300, 'x');
    }

    // Also called in mid-session by AnyEvent, on a cell that is already filled, so a gem can
    // change while a dialog is using it.
    void AnyGem(int cell)
    {
        th::ComposeGem g;
        // The remainder keeps small levels as they are and bounds the rest to -39999 to 39999:
        // INT32_MAX becomes 3647 and INT32_MIN becomes -3648.
        g.level = AnyInt(rng, {3, 4, 5, 8, 9}) % 40000;
        g.bound = Pick(rng, 2);
        g.count = Pick(rng, 5);
        g.locked = Pick(rng, 3);
        g.category = Pick(rng, 8) ? 0 : 51;
        g.useClass = Pick(rng, 6) ? 0 : 1;
        g.resultBase = AnyInt(rng, {3001, 4001});
        g.decomposable = Pick(rng, 4);
        g.typeId = Pick(rng, 3) ? 20000301 : AnyInt(rng, {20000401, 11, 10, 0});
        // Drawn apart from the list below, which holds 0 to 3 entries, so the stated count may be
        // negative or far larger than what is there.
        g.attrCount = AnyInt(rng, {0, 1, 2, 127, -1});
        g.attrs.clear();
        for (int i = Pick(rng, 4); i > 0; --i)
            g.attrs.push_back({Pick(rng, 4), Pick(rng, 3) - 1, Pick(rng, 3)});
        th::GiveGem(host, cell, g);
        if (Pick(rng, 3) == 0)
            th::AllowPreviewOf(host, g.resultBase);
    }

    void AnyCallback()
    {
        auto record = th::CallbackRecord({{0x0, AnyInt(rng, {1, 7, 3})},
                                          {0x4, AnyInt(rng, {0, 1, 2, 3, 4, 5, 12, 119})},
                                          {0x8, AnyInt(rng, {40, 0})},
                                          {0xc, AnyInt(rng, {40, 0})},
                                          {0x10, AnyInt(rng, {7, 1})},
                                          {0x14, AnyInt(rng, {0, 1, 2, 3, 4, 5})}});
        const int kinds[] = {gw::UiKind::CellDrop, gw::UiKind::CellUse, gw::UiKind::CellDraw, gw::UiKind::CellQuery,
                             gw::UiKind::CellTooltip, gw::UiKind::ControlDraw};
        // The control handed to Invoke has to agree with the record: draws and drops carry it at
        // 0x10, the other cell kinds at 0. A control draw takes 57 or 58 instead and writes it
        // back into the record.
        const int kind = kinds[Pick(rng, 6)];
        int control = gw::ReadField<int32_t>(record.data(), 0);
        if (kind == gw::UiKind::CellDraw || kind == gw::UiKind::CellDrop)
            control = gw::ReadField<int32_t>(record.data(), 0x10);
        if (kind == gw::UiKind::ControlDraw) {
            control = Pick(rng, 2) ? 57 : 58;
            gw::WriteField<int32_t>(record.data(), 0, control);
        }
        // One call in ten passes no record and one in eight passes no control.
        host.ui.Invoke(kind, control, Pick(rng, 10) ? record.data() : nullptr,
                       Pick(rng, 8) ? &host.ui.Control("Gem.Animation", control) : nullptr);
        // Byte 1279 is the last of the 1280, so it may hold only the terminator; the second check
        // guards the end of the whole text area.
        ASSERT_EQ(record[gw::UiRec::TooltipText + 1279], 0) << "item tooltips stay within 1280 bytes";
        ASSERT_EQ(record[gw::UiRec::TooltipText + gw::UiRec::TooltipArea - 1], 0);
    }

    void AnyLua()
    {
        static const std::vector<std::string> names = {
            C::kLuaSetOpen, C::kLuaStart, C::kLuaRemoveGem, C::kLuaGetCost, C::kLuaIsIdle, C::kLuaRequestInfo,
            C::kLuaResetStage, C::kLuaGetSkillInfo, D::kLuaClearEquip, D::kLuaToggleStatus, D::kLuaGetCost,
            D::kLuaDecompose, D::kLuaCountCharms};
        const std::string& name = names[static_cast<size_t>(Pick(rng, static_cast<int>(names.size())))];
        const int args = Pick(rng, 3);
        const int answered = host.ui.CallLua(name, [&](lua_State* L) {
            for (int i = 0; i < args; ++i) {
                switch (Pick(rng, 4)) {
                case 0: lua_pushnumber(L, AnyInt(rng, {0, 1, 4, 5})); break;
                // 1e300 fits no integer type, and -0.5 becomes 0 when truncated.
                case 1: lua_pushnumber(L, Pick(rng, 2) ? 1e300 : -0.5); break;
                case 2: lua_pushstring(L, "x"); break;
                default: lua_pushnil(L);
                }
            }
        });
        ASSERT_NE(answered, -2) << name << " left another count on the stack than it answered";
    }

    void AnyEvent()
    {
        switch (Pick(rng, 6)) {
        case 0: {
            // 5, 7 and 16 are the operations CheckInvariants accepts in requests; 1 is none of
            // them. The result 0 is listed twice to make it likelier than 31.
            const uint8_t ops[] = {5, 7, 16, 1};
            host.Reply(static_cast<int16_t>(AnyInt(rng, {0, 0, 31})), ops[Pick(rng, 4)]);
            break;
        }
        case 1: host.Raise(3300, 12); break;
        case 2: host.Raise(5400, 2, AnyInt(rng, {6}), AnyInt(rng, {2, 1})); break;
        case 3: host.Raise(3100, 9, 0, AnyInt(rng, {102})); break;
        case 4: compose->Open(Pick(rng, 2)); break;
        default: AnyGem(Pick(rng, 24)); break;
        }
    }

    // A failed ASSERT leaves only this function; the session loop stops because it asks
    // HasFatalFailure.
    void CheckInvariants()
    {
        for (const th::Event& e : host.hub.events) {
            if (e.request.empty())
                continue;
            const int op = e.request[0];
            // Each operation is tied to the one path it may travel on: 5 on 14, 7 on 5, 16 on 102.
            ASSERT_TRUE((e.p[0] == 14 && op == 5) || (e.p[0] == 5 && op == 7) || (e.p[0] == 102 && op == 16))
                << e.p[0] << "/" << op;
            if (op == 5) {
                const int16_t n = gw::ReadField<int16_t>(e.request.data(), 2);
                ASSERT_TRUE(n >= 0 && n <= 5) << n;
            }
        }
        // Dropped once checked, so the next call sees only newer events.
        host.hub.events.clear();
        for (IItemView* v : host.items.Container(7)->views)
            if (v) {
                ASSERT_EQ(static_cast<th::ItemView*>(v)->released, 0) << "the grid shows a released view";
            }
        // One release is fine for a view the grid has let go; a second is not.
        for (auto& v : host.items.views)
            ASSERT_LE(v->released, 1) << "a view released twice";
    }

    Rng rng;
    // Must stay declared ahead of host and compose, which are initialised from it in declaration
    // order.
    th::ComposeSession s{CreateEquipCardCompose, false};
    th::Host& host = s.host;
    IEquipCardCompose* compose = s.compose;
    IEquipCardDecompose* decompose = nullptr;
};

TEST_P(GemDialogRobustness, AnyInputLeavesBothDialogsWorking)
{
    for (int step = 0; step < 500 && !HasFatalFailure(); ++step) {
        switch (Pick(rng, 4)) {
        case 0: AnyCallback(); break;
        case 1: AnyLua(); break;
        case 2: AnyEvent(); break;
        default: s.DrawFrame(); break;
        }
        // Delivered before the check, so whatever the posted events set off is judged in the same
        // step.
        host.hub.DeliverPosted();
        CheckInvariants();
        host.ui.scriptEvents.clear();
    }
    CheckInvariants();

    // Compose still does its job for a sound session afterwards.
    host.actors.hasPlayer = true;
    s.Lua(C::kLuaSetOpen, {1});
    s.Lua(C::kLuaResetStage);
    for (int i = 0; i < 8; ++i)
        s.SetImage(i, 20, 21, 2);
    for (int i = 0; i < 4; ++i) {
        // Cells 40 to 43 lie clear of the random gems and the charms, so these four gems are
        // exactly as given here.
        th::GiveGem(host, 40 + i, {.level = 3, .typeId = 20000399});
        ASSERT_EQ(s.Use(1, 40 + i), 1);
    }
    s.Start();
    // The request is awaited over drawn frames; the limit of 50 makes a dialog that sends nothing
    // fail the next assertion rather than loop forever.
    for (int i = 0; i < 50 && host.RequestCount() == 0; ++i)
        s.DrawFrame();
    ASSERT_EQ(host.RequestCount(), 1);
    EXPECT_EQ(host.LastRequest()->request[0], gw::Op::Compose);
    host.UnloadUi();
    // Checked once more after unloading, when a view released both earlier and at unload would
    // show a count of 2.
    CheckInvariants();
}

INSTANTIATE_TEST_SUITE_P(Seeds, GemDialogRobustness, ::testing::Values(2u, 17u, 404u, 31337u, 271828u));

} // namespace
