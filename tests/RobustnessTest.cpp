// Bad input from outside never breaks the library: a seeded random session feeds the refine dialog and the
// fighting-capability trees with callback records, Lua arguments, server replies, choice and safe-lock
// answers, table rows and item records of any value, and checks after every move that the module still
// keeps its promises (requests on their one path, tooltips and tree paths inside their areas, Lua stacks
// as answered). Host objects handed over by pointer stay valid: only their contents are random.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CapabilityWorld.h"
#include "CastRange.h"
#include "RefineHost.h"
#include "SkillRecords.h"

namespace {

using Rng = std::mt19937;
using gw::WriteField;

// The record must reach past the tooltip area: its last byte sits at 0x101b, which is 4123, and
// 0x1200 gives 4608 bytes.
constexpr int kRecordSize = 0x1200;
constexpr int kTooltipLastByte = gw::UiRec::TooltipText + gw::UiRec::TooltipArea - 1;
// The build stops here if the layout constants shift, since every tooltip check below rests on
// this one byte.
static_assert(kTooltipLastByte == 0x101b);

// Gives 0 to n - 1. The count must be above zero: zero would divide by zero. Each call advances
// the generator, so adding or removing a call shifts all later draws of the same seed.
int Pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

// An integer as outside input brings it: limits, their neighbours, small values of either sign, anything.
int32_t AnyInt(Rng& rng, std::initializer_list<int32_t> plausible = {})
{
    // Cases 6 and 7 share one branch, so a plausible value comes up in two of nine draws. The
    // limit cases only move inward (INT32_MIN + 2, INT32_MAX - 2), so they cannot overflow.
    switch (Pick(rng, 9)) {
    case 0: return INT32_MIN;
    case 1: return INT32_MAX;
    case 2: return INT32_MIN + Pick(rng, 3);
    case 3: return INT32_MAX - Pick(rng, 3);
    case 4: return -Pick(rng, 300);
    case 5: return Pick(rng, 300);
    case 6:
    case 7:
        // Without a list of plausible values the draw falls back to 0 to 19, which also keeps Pick
        // from being called with a count of zero.
        if (plausible.size())
            return *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size())));
        return Pick(rng, 20);
    default: return static_cast<int32_t>(rng());
    }
}

void RandomBytes(Rng& rng, unsigned char* bytes, size_t n)
{
    // One style is chosen for the whole buffer: 0 leaves it all zero, 1 makes every byte random,
    // and 2 keeps about three of four bytes zero, so that sparse records are tried as well as
    // noisy ones.
    const int style = Pick(rng, 3);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = style == 0 ? 0 : style == 1 ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(rng() % 4 ? 0 : rng());
    // A few fields of any width hold values at their limits.
    for (int k = Pick(rng, 12); k > 0 && n >= 4; --k) {
        // The start is at most n - 4, so even a four-byte write ends on the last byte. With n = 4
        // the only start is 0; smaller buffers skip the loop.
        const size_t at = static_cast<size_t>(rng() % (n - 3));
        const int32_t v = AnyInt(rng);
        // Writes four, one or two bytes of the value at an offset that need not be aligned, hence
        // memcpy. On a little-endian machine INT32_MAX cut to two bytes is 0xFFFF.
        std::memcpy(bytes + at, &v, Pick(rng, 2) ? 4 : 1 + Pick(rng, 2));
    }
}

// A callback record as the host may hand it over: random bytes, the leading fields ids or coordinates of
// any value (the module's own control ids and cells among them), the tooltip area's last byte NUL.
struct Record {
    // The alignment suits fields up to eight bytes wide when code reads them in place through a
    // cast pointer.
    alignas(8) unsigned char bytes[kRecordSize];
    void Fill(Rng& rng, std::initializer_list<int32_t> plausible)
    {
        RandomBytes(rng, bytes, sizeof(bytes));
        // Covers the eleven integers from offset 0 to 0x28. About one in three keeps its random
        // bytes, and the others get a limit, a small number or one of the plausible values.
        for (int offset = 0; offset <= 0x28; offset += 4)
            if (Pick(rng, 3))
                WriteField<int32_t>(bytes, offset, AnyInt(rng, plausible));
        // Comes last because both steps above may write anywhere in the record. Callers check
        // after the callback that this byte is still zero, which shows a text written to the very
        // end of its area without a terminator.
        bytes[kTooltipLastByte] = 0;
    }
    int32_t Int(int offset) const { return gw::ReadField<int32_t>(bytes, offset); }
};

// A Lua argument list: none, too few, too many, numbers at the int32 limits and beyond, NaN, -0.0,
// strings, booleans and nil.
void PushAnyArguments(Rng& rng, lua_State* L, std::initializer_list<double> plausible)
{
    // Gives 0 to 6 arguments, so a function sees lists both shorter and longer than it expects.
    const int count = Pick(rng, 7);
    const bool sensible = Pick(rng, 2); // a plausible argument list, a value out of place here and there
    for (int i = 0; i < count; ++i) {
        // In a sensible list three of four arguments go straight to the default branch. The rest,
        // and all those of other lists, draw from twelve cases, of which 11 is again the default.
        switch (sensible && Pick(rng, 4) ? 11 : Pick(rng, 12)) {
        case 0: lua_pushinteger(L, static_cast<lua_Integer>(AnyInt(rng))); break;
        case 1: lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN()); break;
        case 2: lua_pushnumber(L, -0.0); break;
        // The exponent runs from 31 to 1020, so the value is always outside int32 or at its edge,
        // yet still a finite double.
        case 3: lua_pushnumber(L, (Pick(rng, 2) ? 1 : -1) * std::ldexp(1.0, 31 + Pick(rng, 990))); break;
        // Gives 2147483646.5, 2147483647.5 or 2147483648.5: fractions on both sides of INT32_MAX,
        // where rounding and truncating before a range check give different results.
        case 4: lua_pushnumber(L, 2147483647.5 + Pick(rng, 3) - 1); break;
        // The same at the lower end: -2147483647.5, -2147483648.5 or -2147483649.5.
        case 5: lua_pushnumber(L, -2147483648.5 - Pick(rng, 3) + 1); break;
        case 6: lua_pushnumber(L, std::numeric_limits<double>::infinity() * (Pick(rng, 2) ? 1 : -1)); break;
        // Lua converts "12" to a number on request, while a run of x is no number. The temporary
        // string lives until the end of the statement, and lua_pushstring keeps its own copy.
        case 7: lua_pushstring(L, Pick(rng, 2) ? "12" : std::string(static_cast<size_t>(Pick(rng, 600)), 'x').c_str()); break;
        case 8: lua_pushboolean(L, Pick(rng, 2)); break;
        case 9: lua_pushnil(L); break;
        // Negative halves from -0.5 to -49.5: truncating -0.5 gives 0, while rounding down gives
        // -1.
        case 10: lua_pushnumber(L, -Pick(rng, 50) - 0.5); break;
        default:
            lua_pushnumber(L, plausible.size() ? *(plausible.begin() + Pick(rng, static_cast<int>(plausible.size())))
                                               : Pick(rng, 10));
        }
    }
}

// A control as the host hands it over: real, its rectangle sometimes at the limits.
void ShakeControl(Rng& rng, th::UiControl& control)
{
    // Three of four calls leave the rectangle alone, so most draws still happen at the place it
    // had before.
    if (Pick(rng, 4))
        return;
    for (int& v : control.rect)
        v = AnyInt(rng, {0, 10, 40, 100});
}

// The host's images answer any size and frame count.
void ShakeImage(Rng& rng, th::Image* image)
{
    // The lookup by path may give no image, and then there is nothing to change.
    if (!image)
        return;
    image->width = AnyInt(rng, {0, 8, 21, 64});
    image->height = AnyInt(rng, {0, 8, 20, 64});
    image->frames = AnyInt(rng, {0, 1, 2, 6});
}

// ======================================================================================================
// The refine dialog
// ======================================================================================================

class RefineRobustness : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        // The seed fixes the whole sequence, so a failing run can be repeated from its parameter.
        rng.seed(GetParam());
        // The bag cells filled here, 4 for the equipment and 10 to 12 for the stones, are the ones
        // that AnyWorld, AnyCallbacks and Proceed aim at. Moving an item means changing those
        // lists too.
        s.GiveEquipment(4, {.level = 5, .bound = false, .counterCount = 2});
        s.GiveStones(10, th::kPlainStone, 30);
        s.GiveStones(11, th::kBoundStone, 7);
        s.GiveStones(12, th::kPlainStone, 2);
        // A failed assertion in SetUp makes googletest skip the test body, so the random session
        // never starts from a dialog without equipment.
        ASSERT_EQ(s.Use(1, 4), 1);
        // Midway through a cycle.
        s.Start();
        s.PassClearance();
        s.DrawFrame();
        // Copies the pointers and not what they point to. AnyWorld may therefore rewrite item data
        // freely, while the comparison at the end still shows any view that moved to another cell.
        bagBefore = s.Bag().views;
    }

    void AnyCallbacks()
    {
        // Walks a copy, so a callback that registers or removes others while running cannot
        // invalidate the loop.
        const auto callbacks = host.ui.callbacks;
        for (const auto& c : callbacks) {
            Record r;
            r.Fill(rng, {0, 1, 4, 7, 10, 11, 57, 58, 119, 120, 9, 23, 24});
            IUiControl* control = nullptr;
            // A draw callback always gets one of the dialog's two real controls. Other kinds get
            // an unrelated control or null, half of the time each.
            if (c.kind == gw::UiKind::ControlDraw) {
                th::UiControl* real = Pick(rng, 2) ? s.animation : s.glow;
                ShakeControl(rng, *real);
                control = real;
            } else if (Pick(rng, 2)) {
                control = &host.ui.Control("EquipRefineDlg.Other", 99);
            }
            // One call in ten passes no record. The check after it then holds trivially, because
            // the local record was not handed over.
            c.callback(Pick(rng, 10) ? r.bytes : nullptr, control);
            EXPECT_EQ(r.bytes[kTooltipLastByte], 0) << "kind " << c.kind;
        }
        // The animation controls back at their places, so that cycles can go on.
        s.animation->rect[0] = 100, s.animation->rect[1] = 200, s.animation->rect[2] = 10, s.animation->rect[3] = 41;
        s.glow->rect[0] = 300, s.glow->rect[1] = 400, s.glow->rect[2] = 41, s.glow->rect[3] = 40;
    }

    void AnyLua()
    {
        const auto functions = host.ui.lua;
        for (const auto& f : functions) {
            const int answered = host.ui.CallLua(f.name, [&](lua_State* L) { PushAnyArguments(rng, L, {0, 1, 2, 3, 6, 16}); });
            EXPECT_GE(answered, 0) << f.name << ": the values left differ from the count answered";
        }
    }

    void AnyEvent()
    {
        // The buffer is a member and keeps its size after the first call, so its address stays
        // good until posted events are delivered at the end of the step.
        payload.resize(512);
        RandomBytes(rng, payload.data(), payload.size());
        // A payload pointer is valid or null, never anything else.
        const GwParam p1 = Pick(rng, 12) ? reinterpret_cast<GwParam>(payload.data()) : 0;
        switch (Pick(rng, 8)) {
        case 0:
        case 1: {
            const uint8_t ops[] = {gw::Op::Refine, gw::Op::RefineMilestone, gw::Op::Compose, 0, 255};
            // Byte 2 takes the operation code: three of four times one from the list, with 0 and
            // 255 among them, otherwise any byte.
            payload[2] = Pick(rng, 4) ? ops[Pick(rng, 5)] : static_cast<uint8_t>(rng());
            // Half of the replies start with -1, 0 or 1 as a 16-bit value, because random bytes
            // would rarely hit these small values.
            if (Pick(rng, 2))
                WriteField<int16_t>(payload.data(), 0, static_cast<int16_t>(Pick(rng, 3) - 1));
            // Byte 3 becomes a number below 125, becomes any byte, or keeps what RandomBytes left
            // there.
            if (Pick(rng, 2))
                payload[3] = static_cast<uint8_t>(Pick(rng, 2) ? Pick(rng, 125) : rng());
            host.Raise(2700, 22, AnyInt(rng), p1);
            break;
        }
        case 2: host.Raise(2700, 8, AnyInt(rng), p1, AnyInt(rng)); break;
        case 3: host.Raise(Pick(rng, 2) ? 3300 : 3100, Pick(rng, 2) ? 12 : 21, AnyInt(rng), p1); break;
        case 4:
        case 5: {
            const int subs[] = {5, 7, 8};
            host.Raise(3100, subs[Pick(rng, 3)], AnyInt(rng, {9, 23, 0, 1}), AnyInt(rng, {0, 1, 2}), AnyInt(rng));
            break;
        }
        default: host.Raise(5400, Pick(rng, 2) ? 2 : 4, AnyInt(rng, {24, gw::CheckId::Refine, 13}), AnyInt(rng));
        }
    }

    // Table rows, item records and skill records of any content.
    void AnyWorld()
    {
        auto& rows = host.resources.Table(25).rows;
        switch (Pick(rng, 7)) {
        case 0:
            // An empty table must be skipped, as Pick cannot choose among zero rows.
            if (!rows.empty()) {
                auto& row = rows[static_cast<size_t>(Pick(rng, static_cast<int>(rows.size())))];
                // The key is saved before the row is overwritten and put back two of three times.
                // Lookups then still find the row and go on to read its random fields, where a
                // random key would mostly hide it.
                const int32_t key = gw::ReadField<int32_t>(row.data(), 0);
                RandomBytes(rng, row.data(), row.size());
                if (Pick(rng, 3))
                    WriteField<int32_t>(row.data(), 0, key);
            }
            break;
        case 1: {
            // A row of any level, stones, money and percent.
            unsigned char* row = host.resources.Table(25).AddRow(0x1D);
            RandomBytes(rng, row, 0x1D);
            WriteField<int32_t>(row, 0, AnyInt(rng, {0, 1, 5, 6, 15, 16, 17}));
            // The cast keeps the low 16 bits, so INT32_MAX is stored as -1 and INT32_MIN as 0.
            WriteField<int16_t>(row, 0x08, static_cast<int16_t>(AnyInt(rng, {0, 1, 2, 30, -1})));
            WriteField<int32_t>(row, 0x0A, AnyInt(rng, {0, 100, 1000}));
            WriteField<int16_t>(row, 0x1B, static_cast<int16_t>(AnyInt(rng, {0, 100, -100})));
            break;
        }
        case 2: {
            // The index works out as 4 when the first factor is 0, and otherwise as 4 + 6, 4 + 7
            // or 4 + 8: the cells 10, 11 and 12 filled in SetUp.
            auto* v = static_cast<th::ItemView*>(s.Bag().views[static_cast<size_t>(4 + Pick(rng, 2) * (6 + Pick(rng, 3)))]);
            if (v) {
                // The random stretch starts anywhere in the item data and is at most size - at
                // bytes long, so it may be empty or reach the last byte, but never passes it.
                const int at = Pick(rng, gw::kItemDataSize);
                RandomBytes(rng, v->data + at, static_cast<size_t>(Pick(rng, gw::kItemDataSize - at + 1)));
            }
            if (th::Item* item = host.items.HeldItemAt(gw::ContainerId::Bag, 4)) {
                item->refineLevel = AnyInt(rng, {0, 5, 9, 11, 13, 16});
                // 3 is listed twice to double its share among the plausible positions.
                item->equipPos = AnyInt(rng, {0, 3, 3, 18, 19});
            }
            break;
        }
        case 3: {
            unsigned char* t = host.items.Template(7004);
            RandomBytes(rng, t + 0x300, 0x60);
            if (Pick(rng, 2))
                WriteField<uint8_t>(t, 0x303, 1);
            break;
        }
        // The same random bytes go to the host's skill records and, two of three times, to the
        // player's own skill. Otherwise the skill has an empty record, the case of a known skill
        // without data.
        case 4: {
            std::vector<unsigned char> bytes(gw::Skill::RecordSize);
            RandomBytes(rng, bytes.data(), bytes.size());
            host.skillRecords.records[AnyInt(rng, {38941001, 38941002, 38941003, 38921002})] = bytes;
            host.skillLevels.levels[38941] = AnyInt(rng, {0, 1, 3, 100});
            host.skillLevels.values[38941] = AnyInt(rng, {0, 11});
            th::PlayerSkill& skill = host.capability.skills[AnyInt(rng, {38921, 38941})];
            skill.level = AnyInt(rng, {0, 1, 2, 5});
            skill.extra = AnyInt(rng);
            skill.record = Pick(rng, 3) ? bytes : std::vector<unsigned char>{};
            host.skillPoints.points = AnyInt(rng, {0, 10, 1000});
            host.items.money = AnyInt(rng, {0, 1000, 100000});
            host.items.gold = AnyInt(rng);
            host.actors.player.properties[103] = AnyInt(rng, {1, 60, 100});
            break;
        }
        case 5:
            // The indices run from -1 to 10, the same images that the test sets back to 21 by 20
            // with two frames before its final check.
            ShakeImage(rng, th::Images().Find(s.ImagePath(Pick(rng, 12) - 1)));
            // The host's tooltips of any length.
            for (const auto& link : host.items.links)
                link->tooltip.assign(static_cast<size_t>(Pick(rng, 3) ? Pick(rng, 40) : Pick(rng, 6000)), 'T');
            break;
        // A negative draw turns into a huge unsigned step: -1 is added as 4294967295. Time thus
        // jumps as well as creeping forward.
        default: host.clock.now += static_cast<uint32_t>(AnyInt(rng, {16, 100, 1000}));
        }
    }

    // The player goes on: places again, starts, passes the lock, the host draws.
    void Proceed()
    {
        // Cases 3 and 5 fall to the default, so drawing frames takes two of six turns and a cycle
        // has a chance to get through its stages between disturbances.
        switch (Pick(rng, 6)) {
        case 0: s.Use(1, Pick(rng, 2) ? 4 : AnyInt(rng, {10, 11, 119, 120})); break;
        case 4:
            // The host opens the dialog again, for a plain or a family refine.
            s.refine->Open(static_cast<uint8_t>(Pick(rng, 3) ? Pick(rng, 2) : rng()));
            break;
        case 1: s.Start(); s.PassClearance(); break;
        case 2: s.Drop(1, AnyInt(rng, {4, 10, 12}), 7, AnyInt(rng, {0, 1, 2})); break;
        default:
            // At most 29 frames, each after the clock moves on by 50, so one turn covers up to
            // 1450.
            for (int i = Pick(rng, 30); i > 0; --i) {
                host.clock.now += 50;
                s.DrawFrame();
            }
        }
    }

    // A failed ASSERT leaves only this method. The step loop stops because it asks HasFatalFailure
    // before the next step.
    void CheckInvariants()
    {
        for (const th::Event& e : host.hub.events) {
            // The event list also holds other kinds of event, which carry no request to check.
            if (e.type != gw::Event::ServerRequestType)
                continue;
            ASSERT_EQ(e.sub, gw::Event::ServerRequestSub);
            ASSERT_EQ(e.p[0], gw::Service::Shared);
            ASSERT_EQ(e.request.size(), static_cast<size_t>(gw::kModuleRequestSize));
            ASSERT_EQ(e.request[0], gw::Op::Refine) << "only refine requests leave the dialog";
        }
        EXPECT_TRUE(host.packets.packets.empty()) << "requests go only through the server-request event";
        for (const auto& call : host.safeLock.calls)
            ASSERT_EQ(call.checkId, gw::CheckId::Refine);
        // Marks are keyed by cell, so a mark outside the container shows that an unchecked cell
        // number from a record or event got through.
        for (const auto& [cell, state] : s.Bag().marks)
            ASSERT_TRUE(s.Bag().InRange(cell)) << cell;
        for (const auto& [cell, state] : s.Grid().marks)
            ASSERT_TRUE(s.Grid().InRange(cell)) << cell;
    }

    Rng rng;
    th::RefineSession s{CreateEquipRefine};
    // Refers into the session, so it must stay declared after s: members are initialised in the
    // order of declaration.
    th::Host& host = s.host;
    std::vector<unsigned char> payload;
    std::vector<IItemView*> bagBefore;
};

// Each step makes one random move, delivers what it posted and checks the invariants, so a failure
// belongs to the latest step. At the end the random state is replaced by known values and one
// ordinary item must still be accepted.
TEST_P(RefineRobustness, AnyInputLeavesTheDialogWorking)
{
    for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
        switch (Pick(rng, 5)) {
        case 0: AnyCallbacks(); break;
        case 1: AnyLua(); break;
        case 2: AnyEvent(); break;
        case 3: AnyWorld(); break;
        default: Proceed();
        }
        // Posted events run before the check, so their effects count towards the step that caused
        // them.
        host.hub.DeliverPosted();
        CheckInvariants();
        // Keep the recorded history short: only what the invariants read is kept.
        if (host.hub.events.size() > 2000)
            host.hub.events.clear();
        // These lists are not read by CheckInvariants, so they can go after each step without
        // losing a check.
        host.ui.scriptEvents.clear();
        host.renderer.texts.clear();
        host.safeLock.calls.clear();
    }
    EXPECT_EQ(s.Bag().views, bagBefore) << "the player's items stay where they are";

    // The dialog still does its job for a sound session afterwards.
    for (int i = -1; i < 11; ++i)
        s.SetImage(i, 21, 20, 2);
    // AnyWorld may have spoilt the level rows. The equipment below has level 5, and this sets the
    // row of the level after it.
    s.SetLevelRow(6, 2);
    th::EquipSetup sound{.level = 5, .bound = false};
    // Cell 20 is used because the item in cell 4 may hold random data by now.
    s.GiveEquipment(20, sound);
    // A refine may still be waiting for its reply. It is answered first, then its drawing runs
    // out, and only then is the equipment cleared; otherwise the old cycle could still be holding
    // the dialog.
    host.Reply(1, gw::Op::Refine, {static_cast<uint8_t>(0xFF)});
    s.DrawUntilIdle(400);
    s.Lua(th::names::EquipRefine::kLuaClearEquip);
    // AnyWorld sets this property and the money to any value, zero and negative ones included, so
    // both get sound values before the dialog is opened and used.
    host.actors.player.properties[103] = 60;
    host.items.money = 1000000;
    s.Lua(th::names::EquipRefine::kLuaSetOpen, {1});
    EXPECT_EQ(s.Use(1, 20), 1);
}

// A control or a cell drawn at the limits of int: every image is drawn at the limit, not wrapped around.
TEST(RefineLimits, ImagesOfControlsAtTheLimitsOfIntStayAtTheLimits)
{
    th::RefineSession s{CreateEquipRefine};
    s.GiveEquipment(4);
    s.GiveStones(10, th::kPlainStone, 2);
    ASSERT_EQ(s.Use(1, 4), 1);
    // The control is moved after the equipment is placed and before the cycle starts, so the first
    // animation frame is already drawn at the limit.
    s.animation->rect[0] = INT32_MIN, s.animation->rect[1] = INT32_MIN;
    s.Start();
    s.PassClearance();
    EXPECT_EQ(s.DrawFrame(), "1:0@-2147483648,-2147483648");

    // The bag cell under the pointer glows in dialog cell 0 drawn at the far corner.
    auto hover = th::CallbackRecord({{0x0, 1}, {0x4, 4}});
    // The hover has to come first: it names bag cell 4, where the equipment lies, and the draw
    // below shows the glow for it.
    s.host.ui.Invoke(gw::UiKind::CellHover, 1, hover.data());
    // The cell starts at INT32_MIN + 2 vertically, yet the glow is expected at INT32_MIN. Moving
    // it up by more than 2 would overflow an int and wrap to a large positive number unless the
    // result is held at the limit.
    auto draw = th::CallbackRecord({{0x0, INT32_MIN}, {0x4, INT32_MIN + 2}, {0x10, 7}, {0x14, 0}});
    s.host.ui.Invoke(gw::UiKind::CellDraw, 7, draw.data());
    th::Image* glow = th::Images().Find(s.ImagePath(-1));
    // Both assertions guard what follows: a missing image cannot be read, and back() on an empty
    // list is undefined.
    ASSERT_NE(glow, nullptr);
    ASSERT_FALSE(glow->draws.empty());
    EXPECT_EQ(glow->draws.back().x, INT32_MIN);
    EXPECT_EQ(glow->draws.back().y, INT32_MIN);
}

// An image answering a negative frame count is an image without frames: its stages end at their first
// draw and the request still goes out.
TEST(RefineLimits, NegativeFrameCountsAreNoFrames)
{
    // Tries the negative count nearest to zero and the most extreme one, since INT32_MIN has no
    // positive counterpart in an int.
    for (int frames : {-1, INT32_MIN}) {
        th::RefineSession s{CreateEquipRefine};
        for (int i : {0, 1, 4})
            s.SetImage(i, 21, 20, frames);
        s.GiveEquipment(4);
        s.GiveStones(10, th::kPlainStone, 2);
        ASSERT_EQ(s.Use(1, 4), 1);
        // Three images have the bad count and each stage ends at its first draw, hence 3.
        EXPECT_EQ(s.RunToRequest(), 3) << frames;
        EXPECT_EQ(s.host.RequestCount(), 1) << frames;
        // Once the request is out nothing more is drawn, so the frame is empty.
        EXPECT_EQ(s.DrawFrame(), "") << frames;
    }
}

// googletest runs the test once for each seed, each time with a new fixture and so a new session.
INSTANTIATE_TEST_SUITE_P(Seeds, RefineRobustness, ::testing::Values(1u, 7u, 42u, 1234u, 99991u));

// ======================================================================================================
// The fighting capability
// ======================================================================================================

namespace cap = th::names::FightingCapability;
constexpr int kOwnTree = 1031;
constexpr int kInspectedTree = 1054;
constexpr int kDrawOnly = 1230;

// SetUp fills tables, items, pets and an inspected player with random content before the first
// tree is built. The helpers then change that content, raise events or call the module, and the
// test checks after each move that the module only reads within bounds. The lists of pointers kept
// here let the helpers reach the host's objects again.
class CapabilityRobustness : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        rng.seed(GetParam());
        module = host.Create(CreateFightingCapabilitySystem, "FightingCapabilitySystem", 12);
        ASSERT_NE(module, nullptr);
        // Five cells are enough for what is placed below: capability cells 0 to 4 and pet cells 0
        // to 2.
        host.items.Container(gw::ContainerId::CapabilityCells)->views.resize(5);
        host.items.Container(gw::ContainerId::PetBag)->views.resize(5);
        const char* named[] = {cap::kTable1, cap::kTable2, cap::kTable3, cap::kTable4,  cap::kTable5, cap::kTable6,
                               cap::kTable7, cap::kTable8, cap::kTable9, cap::kTable10, cap::kTable11};
        for (const char* name : named)
            tables.push_back(&host.namedTables.Table(name));
        for (int id : {gw::kCastRangeTable, 50, 102, 125, 126})
            tables.push_back(&host.resources.Table(id));
        // The rows are random before the module loads its interface, so the first build already
        // has to cope with them.
        for (th::DataTable* table : tables)
            AnyRows(*table);

        // Equipment worn, in the capability cells and in the bag; pets with their equipment.
        for (int pos : {0, 3, 4, 11, 18})
            views.push_back(host.items.Give(gw::ContainerId::Equipped, pos, {.typeId = 3000 + pos, .grade = 3}));
        // The kinds repeat as 7, 8, 9, 7, 8 over the five cells.
        for (int cell = 0; cell < 5; ++cell)
            views.push_back(host.items.Give(gw::ContainerId::CapabilityCells, cell, {.typeId = 3100 + cell, .kind = 7 + cell % 3}));
        for (int cell = 0; cell < 3; ++cell) {
            // The pet item and the pet made below share a uid, 77 plus the cell, which ties one to
            // the other.
            views.push_back(host.items.Give(gw::ContainerId::PetBag, cell, {.typeId = 5001, .kind = 3, .uid = 77u + cell}));
            auto pet = std::make_unique<th::Pet>();
            pet->uid = 77u + cell;
            pet->SetName("Pip");
            world.pets.pets[cell] = std::move(pet);
            // views.front() is the item worn at position 0, pushed first above, so all three pets
            // point to the same view. The order of the pushes matters here and for the inspected
            // player below.
            world.pets.equipment[{cell, 0}] = views.front();
        }
        // Lists the type ids given out above, and 900 besides. A type added there needs an entry
        // here to get a random template.
        for (int type : {900, 3000, 3003, 3004, 3011, 3018, 3100, 3101, 3102, 3103, 3104, 5001})
            RandomBytes(rng, host.items.Template(type), 0x800);
        for (th::ItemView* v : views)
            RandomBytes(rng, v->data, sizeof(v->data));

        inspected.SetBase(40, 1, 2, 3, 4);
        inspected.SetSkills(0, {5, 7});
        // Two values at the limit add up to 4294967294, which no int32 can hold, so any sum over
        // them has to deal with overflow.
        inspected.SetSkills(3, {INT32_MAX, INT32_MAX});
        inspected.SetEquipView(4, views[0]);
        inspected.SetEquipView(11, views[1]);
        // The host keeps a bare pointer into the record, so later changes must be made in place
        // and never resize it.
        host.info.inspected = inspected.bytes();
        inspectedBefore = inspected.record;
        for (int category = 0; category < 20; ++category)
            AnyCategoryRows(category);

        host.LoadUi();
        module->RefreshAll();
        host.ui.CallLua(cap::kLuaBuildTree, [](lua_State* L) { lua_pushnumber(L, 5); });
    }

    // Rows of any content; the rows are as long as the longest the module reads, their keys often ones
    // the module looks for.
    void AnyRows(th::DataTable& table)
    {
        table.rows.clear();
        // Gives 0 to 8 rows, so an empty table is among the cases.
        for (int n = Pick(rng, 9); n > 0; --n) {
            unsigned char* row = table.AddRow(0x300);
            RandomBytes(rng, row, 0x300);
            if (Pick(rng, 2))
                WriteField<int32_t>(row, 0, AnyInt(rng, {0, 1, 2, 3, 101, 102, 103, 105, 108, 555, 5001, 7001}));
        }
    }

    void AnyCategoryRows(int category)
    {
        auto& bytes = host.capability.categoryRows[category];
        // Rows are 40 bytes each and there are 0 to 5 of them, up to 200 bytes.
        bytes.resize(static_cast<size_t>(40 * Pick(rng, 6)));
        RandomBytes(rng, bytes.data(), bytes.size());
        // In one of three cases the host answers a count unrelated to the rows it holds, such as
        // 129 with an empty buffer or a negative one. Otherwise the special answer is removed.
        if (Pick(rng, 3) == 0)
            host.capability.answeredCounts[category] = AnyInt(rng, {0, 1, 5, 128, 129});
        else
            host.capability.answeredCounts.erase(category);
    }

    // The inspected record of any content, its pointers (the host's own objects) kept valid.
    void AnyInspected()
    {
        // Saves 19 four-byte pointers, 76 bytes, as random values there would be followed as
        // addresses.
        std::vector<unsigned char> keep(inspected.record.begin() + gw::Inspected::EquipViews,
                                        inspected.record.begin() + gw::Inspected::EquipViews + 19 * 4);
        std::vector<unsigned char> header(inspected.record.begin() + gw::Inspected::SkillMap,
                                          inspected.record.begin() + gw::Inspected::SkillMap + 12);
        RandomBytes(rng, inspected.bytes(), inspected.record.size());
        inspectedBefore = inspected.record;
        std::memcpy(inspected.bytes() + gw::Inspected::EquipViews, keep.data(), keep.size());
        // The saved parts go back before SetSkills and before the module next reads the record.
        std::memcpy(inspected.bytes() + gw::Inspected::SkillMap, header.data(), header.size());
        std::vector<int32_t> values(static_cast<size_t>(Pick(rng, 5)));
        for (int32_t& v : values)
            v = AnyInt(rng);
        inspected.SetSkills(Pick(rng, 20), values);
        // Taken after the last change made here. With an older copy the test would blame the
        // module for these edits.
        inspectedBefore = inspected.record;
    }

    void AnyCallbacks()
    {
        const auto callbacks = host.ui.callbacks;
        for (const auto& c : callbacks) {
            Record r;
            r.Fill(rng, {kOwnTree, kInspectedTree, kDrawOnly, 0, 1, 10, 100, 300, 310, 321, 400, 450, 451, 460});
            IUiControl* control = nullptr;
            // The two tree callbacks always get a control, while other kinds get one half of the
            // time.
            if (c.kind == gw::UiKind::TreeRowPath || c.kind == gw::UiKind::TreeRowLayout || Pick(rng, 2)) {
                // Three of four ids are one of the two known trees. The others are arbitrary, so
                // trees the module does not know are asked about too.
                const int id = Pick(rng, 4) ? (Pick(rng, 2) ? kOwnTree : kInspectedTree) : AnyInt(rng);
                th::UiControl& tree = host.ui.Control("tree." + std::to_string(id), id);
                ShakeControl(rng, tree);
                control = &tree;
            }
            if (Pick(rng, 10) == 0) {
                EXPECT_EQ(c.callback(nullptr, control), 0) << "kind " << c.kind << ": no record, no answer";
                continue;
            }
            const int answer = c.callback(r.bytes, control);
            EXPECT_EQ(r.bytes[kTooltipLastByte], 0) << "kind " << c.kind;
            if (c.kind == gw::UiKind::TreeRowPath && answer) {
                const int32_t count = r.Int(gw::UiRec::PathCount);
                // The count includes the closing -1, so an empty path has count 1. With count 3
                // the ids sit at places 0 and 1 and the -1 at place 2. The bounds are asserted
                // first because the count then picks the address to read.
                ASSERT_GE(count, 1);
                ASSERT_LE(count, gw::UiRec::PathMaxIds + 1);
                EXPECT_EQ(r.Int(gw::UiRec::PathIds + 4 * (count - 1)), -1);
            }
            if (c.kind == gw::UiKind::TreeRowLayout && answer) {
                EXPECT_GE(r.Int(gw::UiRec::LayoutChildCount), 0);
                EXPECT_LE(r.Int(gw::UiRec::LayoutChildCount), gw::UiRec::LayoutMaxChildren);
            }
        }
    }

    void AnyLua()
    {
        const auto functions = host.ui.lua;
        for (const auto& f : functions) {
            const int answered = host.ui.CallLua(f.name, [&](lua_State* L) { PushAnyArguments(rng, L, {1, 2, 3}); });
            EXPECT_GE(answered, 0) << f.name << ": the values left differ from the count answered";
        }
    }

    void AnyEvent()
    {
        static const int triggers[][2] = {{2600, 1132}, {4100, 7},  {3300, 13}, {3300, 3300}, {3300, 14},
                                          {5200, 2},    {5200, 3},  {5200, 5},  {5200, 6},    {5200, 28},
                                          {5200, 8},    {5200, 9},  {5200, 10}, {5200, 13},   {5200, 14},
                                          {5200, 15},   {5200, 18}, {5200, 24}, {5200, 19},   {5600, 2},
                                          {5100, 4},    {5100, 5}};
        // A trigger is picked as a whole pair, and std::size follows the list when entries are
        // added.
        const auto& t = triggers[Pick(rng, static_cast<int>(std::size(triggers)))];
        // All arguments are random integers, so the list must not gain an event whose argument is
        // read as a pointer.
        host.Raise(t[0], t[1], AnyInt(rng), AnyInt(rng), AnyInt(rng));
    }

    void AnyWorld()
    {
        static const char* const images[] = {cap::kImage0, cap::kImage1, cap::kImage2,  cap::kImage3,  cap::kImage4,
                                             cap::kImage5, cap::kImage6, cap::kImage7,  cap::kImage8,  cap::kImage9,
                                             cap::kImage10, cap::kImage11, cap::kImage12, cap::kImage13};
        switch (Pick(rng, 7)) {
        case 6: {
            ShakeImage(rng, th::Images().Find(images[Pick(rng, 14)]));
            // A pet's name of any bytes and length (its text ends within the record).
            th::Pet& pet = *world.pets.pets[static_cast<size_t>(Pick(rng, 3))];
            RandomBytes(rng, pet.nameRecord, sizeof(pet.nameRecord));
            // The terminator lands between byte 16 and the last byte. Zeros among the random bytes
            // may still end the name earlier.
            pet.nameRecord[16 + Pick(rng, static_cast<int>(sizeof(pet.nameRecord)) - 16)] = 0;
            pet.nameRecord[sizeof(pet.nameRecord) - 1] = 0;
            pet.hasName = Pick(rng, 4) != 0;
            // Half of the time the uid is 77, 78 or 79, which may repeat another pet's uid or
            // differ from that of its own item. Otherwise it probably matches none.
            pet.uid = Pick(rng, 2) ? 77u + static_cast<unsigned>(Pick(rng, 3)) : rng();
            break;
        }
        case 0: AnyRows(*tables[static_cast<size_t>(Pick(rng, static_cast<int>(tables.size())))]); break;
        case 1: {
            th::ItemView* v = views[static_cast<size_t>(Pick(rng, static_cast<int>(views.size())))];
            RandomBytes(rng, v->data, sizeof(v->data));
            // Two of three times the kind stays, so the new data is still read in the way that
            // belongs to the item.
            v->kind = Pick(rng, 3) ? v->kind : AnyInt(rng, {1, 3, 7, 8, 13, 17, 20});
            break;
        }
        case 2: RandomBytes(rng, host.items.Template(3000 + 100 * Pick(rng, 2) + Pick(rng, 5)), 0x800); break;
        case 3: AnyCategoryRows(Pick(rng, 20)); break;
        case 4: AnyInspected(); break;
        default:
            host.actors.player.properties[103] = AnyInt(rng, {1, 60});
            world.sourceA.value = AnyInt(rng);
            world.sourceB.value = AnyInt(rng);
            world.sourceC.value = AnyInt(rng);
            host.pworld.capabilityPart = AnyInt(rng);
            // Divisors may be zero or negative, so a division by one needs its own check.
            host.items.attrDivisors[Pick(rng, 20)] = AnyInt(rng, {0, 1, 10});
            for (const auto& item : host.items.items) {
                if (Pick(rng, 3))
                    continue;
                item->rowIndex = AnyInt(rng, {0, 1, 2});
                item->gradeValue = AnyInt(rng, {0, 1, 3, 5});
                item->equipPos = AnyInt(rng, {0, 4, 18, 19});
                item->countFactor = AnyInt(rng, {0, 1});
            }
        }
    }

    // Recomputing and redrawing.
    void Proceed()
    {
        switch (Pick(rng, 3)) {
        case 0: module->RefreshAll(); break;
        case 1: module->Recalculate(); break;
        default: host.ui.CallLua(cap::kLuaBuildTree, [&](lua_State* L) { lua_pushnumber(L, Pick(rng, 2) ? 1 : 3); });
        }
    }

    Rng rng;
    th::Host host;
    // Built from host, which must stay declared before it so that it exists first and is destroyed
    // last.
    th::CapabilityWorld world{host};
    IFightingCapabilitySystem* module = nullptr;
    th::InspectedPlayer inspected;
    std::vector<unsigned char> inspectedBefore;
    std::vector<th::DataTable*> tables;
    std::vector<th::ItemView*> views;
};

TEST_P(CapabilityRobustness, AnyInputLeavesTheTreesWorking)
{
    for (int step = 0; step < 400 && !HasFatalFailure(); ++step) {
        switch (Pick(rng, 5)) {
        case 0: AnyCallbacks(); break;
        case 1: AnyLua(); break;
        case 2: AnyEvent(); break;
        case 3: AnyWorld(); break;
        default: Proceed();
        }
        host.hub.DeliverPosted();
        EXPECT_EQ(host.RequestCount(), 0) << "the capability sends nothing";
        for (th::DataTable* table : tables) {
            // Each table records the row indices it was asked for, so a request outside the table
            // shows up even if the answer to it went unused.
            for (int index : table->rowAtAsked)
                ASSERT_TRUE(index >= 0 && index < table->GetRowCount()) << "row " << index << " of " << table->GetRowCount();
            // Cleared in each step because AnyRows may shrink the table: index 7 is fine among 8
            // rows but would fail against a later table of 3.
            table->rowAtAsked.clear();
        }
        // Compares the whole record byte by byte with the copy taken after the latest change by
        // the test itself.
        ASSERT_EQ(inspected.record, inspectedBefore) << "the host's record is read, never changed";
        host.ui.scriptEvents.clear();
        host.renderer.texts.clear();
        host.hub.events.clear();
        host.actors.player.propertySets.clear();
    }
    // The own tree still answers its rows.
    Record r;
    std::memset(r.bytes, 0, sizeof(r.bytes));
    WriteField<int32_t>(r.bytes, gw::UiRec::ControlId, 1); // the row id
    // After all the random rows and events, row 1 of the own tree must still give a path, shown by
    // the answer 1.
    EXPECT_EQ(host.ui.Invoke(gw::UiKind::TreeRowPath, kOwnTree, r.bytes, &host.ui.Control("tree.1031", kOwnTree)), 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CapabilityRobustness, ::testing::Values(3u, 11u, 2024u, 65537u, 777777u));

} // namespace
