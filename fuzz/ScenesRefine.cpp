// The refine dialog's sessions, the embroidery's, the stone split's and the equipment split's.
#include "FuzzWorld.h"

#include <algorithm>
#include <cstring>

#include "EquipSplitRow.h"
#include "RefineHost.h"
#include "RequestSupport.h"
#include "SkillRecords.h"
#include "SessionActions.h"
#include "Ui.h"
#include "WorldBag.h"

namespace fz {

namespace {

// A script function called with number arguments, then what it posted delivered.
void Lua(th::Host& host, const char* name, const std::vector<double>& args = {})
{
    th::CallLua(host, name, args);
    host.hub.DeliverPosted();
}

constexpr int kBag = gw::ContainerId::Bag;
constexpr int kGrid = 7; // the dialogs' grid control

// The cell callbacks the host makes on a dialog's grid while the pointer moves over it: the query, the
// tooltip and the draw of one cell, then the hover and its end.
void LookAtCells(th::Host& host, Input& in, int control, int cells)
{
    for (int k = in.Pick(4); k > 0; --k) {
        const int cell = in.Pick(6) != 0 ? in.Pick(cells) : in.Int({-1, cells, 120});
        switch (in.Pick(5)) {
        case 0: {
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
            host.ui.Invoke(gw::UiKind::CellQuery, control, record.data());
            break;
        }
        case 1: {
            auto record = th::CallbackRecord({{gw::UiRec::ControlId, control}, {gw::UiRec::Cell, cell}});
            host.ui.Invoke(gw::UiKind::CellTooltip, control, record.data());
            break;
        }
        case 2: {
            // The pointer rests on a bag cell (an equipment mostly), then the host draws the dialog's cells.
            const int bagCell = in.Pick(kBagCellsUsed);
            auto hover = th::CallbackRecord({{gw::UiRec::ControlId, 1}, {gw::UiRec::Cell, bagCell}});
            host.ui.Invoke(gw::UiKind::CellHover, 1, hover.data());
            [[fallthrough]];
        }
        case 3: {
            const int x = in.Int({0, 30, 100});
            const int y = in.Int({0, 40, 200});
            const int width = in.Int({36, 40, 0});
            const int height = in.Int({36, 40, 0});
            auto record = th::CellDrawRecord(control, cell, x, y, width, height);
            host.ui.Invoke(gw::UiKind::CellDraw, control, record.data());
            break;
        }
        default: host.ui.Invoke(gw::UiKind::CellHoverEnd, 0, nullptr); break;
        }
    }
}

// ---- refining ----

namespace R = th::names::EquipRefine;
constexpr int kRefineCells[] = {0, 10, 20, kBagItems + 10}; // the bag's refinable equipment
constexpr int kPlainStones = kBagItems, kBoundStones = kBagItems + 1, kMoreStones = kBagItems + 9;

// The family-refine skills of equipment position 3 (effect ids 5100 and 5112): the refine skill at a level,
// the second skill's level, value and record, as a player who learnt them has them.
void LearnRefineSkills(th::Host& host, Input& in)
{
    th::PlayerSkill& skill = host.capability.skills[38921];
    skill.level = 1 + in.Pick(3);
    skill.extra = 7;
    skill.record.assign(gw::Skill::RecordSize, 0);
    gw::WriteField<int32_t>(skill.record.data(), gw::Skill::PointsPerUse, in.Int({5, 0, 1000}));
    th::WriteSkillEffect(skill.record, 0, 5100, 1, in.Int({30, 0, -30}));
    th::WriteSkillEffect(skill.record, 1, 5100, 2, in.Int({-40, -100, 500}));
    host.skillLevels.levels[38941] = in.Pick(4);
    host.skillLevels.values[38941] = 11;
    std::vector<unsigned char>& second = host.skillRecords.records[38941000 + host.skillLevels.levels[38941]];
    second.assign(gw::Skill::RecordSize, 0);
    gw::WriteField<int32_t>(second.data(), gw::Skill::PointsPerUse, 4);
    th::WriteSkillEffect(second, 0, 5112, 2, in.Int({-100, -50, 0}));
    th::WriteSkillEffect(second, 1, 5112, 1, in.Int({25, 0, -5}));
    host.skillPoints.points = in.Int({99, 0, 5, 1000});
}

// The refine stones the bag holds: all of them, a few, or none (the dialog shows the missing stone).
void ShapeRefineStones(th::Host& host, Input& in)
{
    th::ItemContainer& bag = *host.items.Container(kBag);
    switch (in.Pick(5)) {
    case 0:
        bag.ClearCell(kPlainStones);
        bag.ClearCell(kBoundStones);
        bag.ClearCell(kMoreStones);
        break;
    case 1:
        bag.ClearCell(kBoundStones);
        bag.ClearCell(kMoreStones);
        if (IItemView* view = bag.GetView(kPlainStones))
            static_cast<th::ItemView*>(view)->properties[gw::ItemProperty::Count] = 1;
        break;
    case 2: bag.ClearCell(kPlainStones); break;
    default: break;
    }
}

} // namespace

void World::SceneRefine(Input& in)
{
    if (!Loaded(1) || !m_refine)
        return;
    // The dialog's two animation controls, with their places on the screen.
    th::UiControl& animation = host.ui.Control("EquipRefineDlg.Animation", 57);
    animation.rect[0] = 100, animation.rect[1] = 200, animation.rect[2] = 10, animation.rect[3] = 41;
    th::UiControl& glow = host.ui.Control("EquipRefineDlg.Glow", 58);
    glow.rect[0] = 300, glow.rect[1] = 400, glow.rect[2] = 41, glow.rect[3] = 40;
    std::vector<th::Image*> images;
    for (const char* path : {R::kImage0, R::kImage1, R::kImage2, R::kImage3, R::kImage4, R::kImage5, R::kImage6,
                             R::kImage7, R::kImage8, R::kImage9, R::kImage10})
        images.push_back(th::Images().Find(path));
    auto idle = [&] {
        lua_settop(host.ui.L, 0);
        host.ui.CallLua(R::kLuaIsIdle);
        return lua_gettop(host.ui.L) > 0 && lua_tonumber(host.ui.L, -1) == 1.0;
    };
    auto draw = [&](int most) {
        for (int k = 0; k < most && !idle(); ++k) {
            th::DrawAnimationFrame(host, images, &glow, &animation);
            host.hub.DeliverPosted();
        }
    };

    // The dialog opens: a plain refine mostly, a family refine with the player's skills now and then.
    const bool family = in.Pick(3) == 0;
    if (family && in.Pick(4) != 0)
        LearnRefineSkills(host, in);
    if (in.Pick(4) == 0)
        host.actors.player.states.blocked[3] = in.Pick(3) == 0;
    m_refine->Open(static_cast<uint8_t>(family ? 1 : 0));
    ShapeRefineStones(host, in);

    // The equipment: a refinable one mostly, at a level the milestones know, bound or asking about bound stones.
    const int cell = in.Pick(6) != 0 ? kRefineCells[in.Pick(4)] : BagCell(in);
    if (th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, cell))) {
        if (in.Pick(3) != 0) {
            const int level = in.Pick(4) != 0 ? in.Int({7, 8, 9, 10, 11, 12, 13, 3}) : in.Int({0, 15, 16, 17});
            gw::WriteField<int8_t>(view->data, 0xEF, static_cast<int8_t>(level));
            if (th::Item* item = host.items.HeldItemAt(kBag, cell)) {
                item->refineLevel = level;
                item->equipPos = in.Pick(3) != 0 ? 3 : in.Int({0, 6, 18, -1});
            }
        }
        if (in.Pick(4) == 0)
            gw::WriteField<uint8_t>(view->data, 0x5A, static_cast<uint8_t>(in.Pick(2))); // the bind question
        if (in.Pick(3) == 0) {
            // The equipment's refine counters, as many as its count byte says (or more than it holds).
            view->data[0xCB] = static_cast<unsigned char>(in.Pick(5) != 0 ? in.Pick(4) : in.Int({4, 255}));
            for (int k = 0; k < 3; ++k)
                gw::WriteField<int32_t>(view->data, 0xCC + 4 * k, in.Int({1, 2, 3, 0}));
        }
        unsigned char* t = host.items.Template(view->GetTypeId());
        if (in.Pick(5) == 0)
            gw::WriteField<uint8_t>(t, gw::Tmpl::Repairable, 0);
        if (in.Pick(8) == 0)
            gw::WriteField<int16_t>(t, 0x31A, static_cast<int16_t>(in.Int({65, 66, 99})));
        if (in.Pick(8) == 0)
            host.items.checkAnswers[view] = 1;
        if (in.Pick(10) == 0)
            host.items.expired.push_back(view);
        if (in.Pick(3) == 0)
            gw::WriteField<int32_t>(t, 0x356, in.Int({1000, 999, 333, 16777217}));
    }
    // Placed by a right-click or a drag, from the bag mostly; now and then onto a stone cell or from the worn items.
    const int from = in.Pick(8) != 0 ? 1 : in.Int({3, 5});
    if (in.Bool())
        th::UseCell(host, from, cell);
    else
        th::DropCell(host, from, cell, kGrid, in.Pick(6) != 0 ? 0 : in.Pick(4));
    host.hub.DeliverPosted();
    // The questions: the unrepairable box (23), the bound stones' choice (9), answered or cancelled.
    if (!host.ui.messageBoxes.empty() && host.ui.messageBoxes.back().boxId == 23 && in.Pick(4) != 0) {
        if (in.Pick(5) == 0)
            host.items.Container(kBag)->ClearCell(cell);
        th::AnswerBox(host, in.Pick(6) != 0 ? 23 : 24);
    }
    if (!host.info.choiceBoxes.empty() && in.Pick(4) != 0) {
        if (in.Pick(6) != 0)
            host.Raise(3100, 7, 9, in.Pick(2));
        else
            host.Raise(3100, in.Bool() ? 8 : 5, 9, 1);
    }
    host.hub.DeliverPosted();

    // The dialog's values and cells as the script and the host ask them.
    for (int k = in.Pick(4); k > 0; --k) {
        static constexpr const char* kAsked[] = {R::kLuaGetMoney,         R::kLuaGetNextLevelInfo, R::kLuaGetEquipLevelByte,
                                                 R::kLuaGetLevelInfo,     R::kLuaGetSkillDiscountInfo, R::kLuaGetIsFamilyRefine,
                                                 R::kLuaUpdateUIStatus,   R::kLuaUnlockStones,     R::kLuaAutoCanDo};
        const char* name = kAsked[in.Pick(static_cast<int>(std::size(kAsked)))];
        Lua(host, name, name == R::kLuaGetLevelInfo && in.Bool() ? std::vector<double>{double(in.Pick(18))} : std::vector<double>{});
    }
    if (in.Pick(4) == 0)
        host.Raise(2700, 8); // the server moved items: the stones are listed again
    LookAtCells(host, in, kGrid, 4);

    // Automatic refining: budgets, the stone substitute, the target level, the switch.
    const bool automatic = in.Pick(3) == 0;
    if (automatic) {
        if (in.Bool())
            host.items.money = static_cast<uint32_t>(in.Int({10000, 999, 500, 0}));
        if (in.Pick(4) == 0)
            host.items.gold = static_cast<uint32_t>(in.Int({40, 39, 100, 0}));
        Lua(host, R::kLuaGetMoney);
        Lua(host, R::kLuaAutoSetParam, {1, double(in.Int({10, 0, -1, 2, 100}))});
        Lua(host, R::kLuaAutoSetParam, {2, double(in.Int({5000, 999, 2000000000, 0}))});
        Lua(host, R::kLuaAutoSetParam, {3, double(in.Int({-1, 0, 5, 100}))});
        if (in.Bool())
            Lua(host, R::kLuaAutoSetParam, {5, double(in.Pick(2))});
        Lua(host, R::kLuaAutoSetParam, {double(in.Pick(8) != 0 ? 6 : 4), double(in.Int({6, 9, 16, 3, 5}))});
        Lua(host, R::kLuaAutoSetSwitch, {1});
    }

    // One to three cycles: start (or the automatic cycle), the clearance, the draws to the request, the answer,
    // the draws to the end.
    for (int round = 1 + in.Pick(3); round > 0; --round) {
        if (automatic && in.Pick(4) != 0)
            Lua(host, R::kLuaAutoOpenOneCycle);
        else
            Lua(host, R::kLuaStart);
        if (in.Pick(5) == 0)
            Lua(host, R::kLuaStart); // a second quick start
        host.hub.DeliverPosted();
        if (in.Pick(4) == 0)
            host.Raise(5400, 4, 24); // a late or unasked clearance
        if (automatic && in.Pick(5) == 0)
            Lua(host, R::kLuaAutoSetSwitch, {double(in.Pick(2))});
        switch (in.Pick(10)) {
        case 0: host.items.Container(gw::ContainerId::DialogGrid)->ClearCell(in.Pick(2)); break;
        case 1: ShapeRefineStones(host, in); break;
        case 2: Lua(host, R::kLuaClearEquip, {1, 0}); break;
        case 3: Lua(host, R::kLuaResetStage); break;
        default: break;
        }
        const int before = host.RequestCount();
        for (int k = 0; k < 40 && host.RequestCount() == before && !idle(); ++k) {
            th::DrawAnimationFrame(host, images, &glow, &animation);
            host.hub.DeliverPosted();
        }
        if (host.RequestCount() == before)
            continue;
        // The server refines: one level up on success (the milestone notice at 9, 11, 13), the result otherwise.
        const th::Event* request = host.LastRequest();
        const int equipCell = request && request->request.size() > 5 ? request->request[5] : cell;
        const bool success = in.Pick(3) != 0;
        if (success && in.Pick(4) != 0) {
            if (th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, equipCell))) {
                const int level = static_cast<int8_t>(view->data[0xEF]) + 1;
                gw::WriteField<int8_t>(view->data, 0xEF, static_cast<int8_t>(level));
                if (th::Item* item = host.items.HeldItemAt(kBag, equipCell))
                    item->refineLevel = level;
            }
        }
        const int replyCell = in.Pick(8) != 0 ? equipCell : in.Int({120, 30, -123, 48});
        host.Reply(static_cast<int16_t>(success ? 0 : in.Int({-1, 20158, 3})), 1, {static_cast<uint8_t>(replyCell)});
        if (in.Pick(3) != 0)
            host.Reply(0, 13);
        host.hub.DeliverPosted();
        if (automatic && in.Pick(6) == 0)
            Lua(host, R::kLuaAutoSetSwitch, {0});
        draw(in.Pick(8) != 0 ? 80 : in.Pick(10));
        if (automatic && in.Pick(3) == 0)
            Lua(host, R::kLuaAutoCanDo);
    }
    if (automatic && in.Bool()) {
        Lua(host, R::kLuaAutoSetSwitch, {0});
        if (in.Bool())
            Lua(host, R::kLuaAutoClearParam);
        Lua(host, R::kLuaAutoCanDo);
    }
    LookAtCells(host, in, kGrid, 4);
    if (in.Pick(4) == 0)
        Lua(host, R::kLuaSetOpen, {0});
}

namespace {

namespace E = th::names::EquipEmbroider;
constexpr int kFashion = kBagItems + 11; // the two fashion items (the second bound and timed)
constexpr int kShuttles = kBagItems + 13, kRubbing = kBagItems + 15,
              kClearing = kBagItems + 16, kCutting = kBagItems + 17;
constexpr int kEmbroideryOps[] = {17, 18, 19, 20, 21, 22, 23, 24}; // split, open, embroider, clear, cut, rub, roll, keep

// A fashion item as the server left it: its holes (open, embroidered with an attribute of the pattern table
// or another), and its time left when it is timed.
void ShapeFashion(th::Host& host, Input& in, int cell)
{
    th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, cell));
    if (!view)
        return;
    unsigned char* equip = view->data + gw::kEquipDataOffset;
    equip[0xcc] = static_cast<unsigned char>(in.Pick(5) != 0 ? in.Pick(4) : in.Int({4, -1, 127}));
    for (int k = 0; k < 3; ++k) {
        unsigned char* hole = equip + 0xcd + 6 * k;
        hole[0] = static_cast<unsigned char>(in.Pick(6) != 0 ? k : in.Int({3, -1}));
        hole[1] = static_cast<unsigned char>(in.Pick(3));
        hole[2] = static_cast<unsigned char>(in.Int({21, 26, 18, 63, 3, 0}));
        gw::WriteField<uint16_t>(hole, 4, static_cast<uint16_t>(in.Int({40, 300, 0})));
    }
    if (in.Pick(3) == 0) {
        host.items.Template(view->GetTypeId())[0x307] = static_cast<unsigned char>(in.Pick(2));
        gw::WriteField<int32_t>(equip, 0xa7, in.Int({0, -9, 50, 60, 61, 3600, 3601, 86400, 90000}));
    }
    if (in.Pick(8) == 0)
        host.items.Template(view->GetTypeId())[0x24] = 1; // not a fashion item after all
}

} // namespace

void World::SceneEmbroider(Input& in)
{
    if (!Loaded(11))
        return;
    auto hole = [&] { return double(in.Pick(6) != 0 ? in.Pick(3) : in.Int({3, -1, 9})); };
    const int target = in.Pick(6) != 0 ? kFashion + in.Pick(2) : BagCell(in);
    if (in.Pick(3) != 0)
        ShapeFashion(host, in, target);
    // The host's choice of shuttle stacks: unbound ones first, then bound ones; either may be missing.
    if (in.Pick(3) == 0) {
        const bool unbound = in.Bool(), bound = in.Pick(3) != 0;
        const int count = in.Pick(4) != 0 ? 1 + in.Pick(3) : in.Int({0, 11, -1});
        host.items.pickStacks = [unbound, bound, count](MaterialStackList* cells, MaterialStackList* counts, int needed, int mode) {
            if ((mode == 1 && !unbound) || (mode != 1 && !bound) || cells->capacity < 1 || counts->capacity < 1)
                return -1;
            const int filled = std::min({count, cells->capacity, counts->capacity});
            for (int k = 0; k < filled; ++k) {
                cells->entries[k] = kShuttles;
                counts->entries[k] = needed;
            }
            cells->filled = counts->filled = count;
            return 0;
        };
    }
    // The materials the bag still holds (every stack of one used up now and then), and the rubbing's
    // attribute: one of the pattern table, or the one the item's first hole shows.
    if (in.Pick(4) == 0) {
        const int used = in.Bool() ? 211 : 213;
        for (int cell = 0; cell < kBagCellsUsed; ++cell)
            if (IItemView* view = host.items.GetViewAt(kBag, cell); view && gw::useCode(view->GetTemplate()) == used)
                host.items.Container(kBag)->ClearCell(cell);
    }
    if (th::ItemView* rubbing = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, kRubbing)); rubbing && in.Bool()) {
        IItemView* item = host.items.GetViewAt(kBag, target);
        const int shown = item && item->GetItemData() ? item->GetItemData()[gw::kEquipDataOffset + 0xcd + 2] : 21;
        gw::WriteField<int8_t>(rubbing->data, 0x10, static_cast<int8_t>(in.Int({21, 26, 18, 4, shown})));
        gw::WriteField<int32_t>(rubbing->data, 0x11, in.Int({300, 30, 0}));
    }
    if (in.Pick(10) == 0)
        if (IItemView* item = host.items.GetViewAt(kBag, target))
            host.items.checkAnswers[item] = in.Int({1, 2});

    int op = kEmbroideryOps[in.Pick(8)];
    if (in.Pick(3) != 0) {
        // A non-player character's service opens a page; the item is put in by a right-click or a drag.
        static constexpr int kServices[] = {105, 106, 107};
        const int page = in.Pick(3);
        host.Raise(3100, 9, 0, in.Pick(8) != 0 ? kServices[page] : in.Int({108, 104}));
        if (in.Bool())
            th::UseCell(host, in.Pick(8) != 0 ? 1 : 3, target);
        else
            th::DropCell(host, in.Pick(8) != 0 ? 1 : 3, target, kGrid, in.Pick(6) != 0 ? 0 : 1);
        host.hub.DeliverPosted();
        switch (page) {
        case 0:
            Lua(host, E::kLuaSplit);
            op = 17;
            break;
        case 1:
            Lua(host, E::kLuaGetOpenCost, {hole()});
            Lua(host, E::kLuaOpenHole, {hole()});
            // The box about bound shuttles: accepted, refused, or another box.
            if (in.Pick(3) != 0) {
                auto record = th::CallbackRecord({{0x0, in.Pick(4) != 0 ? 1 : 0}, {0x4, 1}, {0x8, in.Pick(6) != 0 ? 33 : 34}});
                host.ui.Invoke(gw::UiKind::DialogAnswer, 0, record.data());
            }
            op = 18;
            break;
        default:
            switch (in.Pick(3)) {
            case 0: Lua(host, E::kLuaEmbroider, {hole()}); op = 19; break;
            case 1: Lua(host, E::kLuaRoll, {hole()}); op = 23; break;
            default: Lua(host, E::kLuaKeepRoll, {double(in.Pick(3))}); op = 24; break;
            }
            break;
        }
    } else {
        // A material used from the bag on the item, the dialog closed: clearing, cutting or rubbing.
        if (in.Bool())
            Lua(host, E::kLuaSetMode, {-1});
        static constexpr int kMaterials[][2] = {{kClearing, 213}, {kCutting, 214}, {kRubbing, 212}};
        const int which = in.Pick(3);
        const int materialCell = in.Pick(6) != 0 ? kMaterials[which][0] : BagCell(in);
        IItemView* material = host.items.GetViewAt(kBag, materialCell);
        const int32_t armed[2] = {in.Pick(8) != 0 ? kBag : 3, materialCell};
        host.Raise(3300, 17, reinterpret_cast<GwParam>(material), reinterpret_cast<GwParam>(armed),
                   in.Pick(8) != 0 ? gw::kUseClassColon : 58, in.Pick(8) != 0 ? kMaterials[which][1] : in.Int({210, 211}));
        if (in.Pick(6) == 0)
            host.Raise(3300, 19); // the use cancelled
        IItemView* item = host.items.GetViewAt(kBag, target);
        const int32_t place[2] = {in.Pick(8) != 0 ? kBag : 3, target};
        host.Raise(3300, 18, reinterpret_cast<GwParam>(material), 0, reinterpret_cast<GwParam>(item),
                   reinterpret_cast<GwParam>(place));
        host.hub.DeliverPosted();
        auto cursor = th::CallbackRecord({});
        host.ui.Invoke(gw::UiKind::CursorQuery, 0, cursor.data());
        switch (which) {
        case 0: Lua(host, E::kLuaClear, {hole()}); op = 20; break;
        case 1: Lua(host, E::kLuaCut, {hole()}); op = 21; break;
        default: Lua(host, E::kLuaRubbing, {hole()}); op = 22; break;
        }
        host.hub.DeliverPosted();
    }

    // The script asks what the page shows.
    for (int k = in.Pick(4); k > 0; --k) {
        switch (in.Pick(10)) {
        case 0: Lua(host, E::kLuaGetHoleInfo, {hole()}); break;
        case 1: Lua(host, E::kLuaHasEquip); break;
        case 2: Lua(host, E::kLuaGetRoll); break;
        case 3: Lua(host, E::kLuaIsMaterialBound); break;
        case 4: Lua(host, E::kLuaIsEquipBound); break;
        case 5: Lua(host, E::kLuaClearCell, {double(in.Pick(8))}); break;
        case 6: Lua(host, E::kLuaSetPlayerState, {double(in.Pick(2))}); break;
        case 7: Lua(host, in.Bool() ? E::kLuaReleaseMaterial : E::kLuaReleaseEquip); break;
        case 8: Lua(host, E::kLuaSetFrames, {double(in.Int({0, -1, 3})), double(in.Int({0, -1, 3}))}); break;
        default: Lua(host, E::kLuaSetMode, {double(in.Int({-1, 0, 1, 2, 3, 5, 6}))}); break;
        }
    }
    if (in.Pick(4) == 0)
        host.Raise(3300, 12); // the bag changed

    // The server's answer: success mostly (the roll names an attribute and its value), or a failure.
    if (in.Pick(5) != 0) {
        if (in.Pick(6) == 0)
            op = kEmbroideryOps[in.Pick(8)];
        const int16_t result = static_cast<int16_t>(in.Pick(4) != 0 ? 0 : in.Int({5, -3, 1}));
        const std::vector<uint8_t> data = {static_cast<uint8_t>(in.Int({21, 26, 0xFB})), 0,
                                           static_cast<uint8_t>(in.Int({0x2C, 0xFF})), static_cast<uint8_t>(in.Pick(3))};
        host.Reply(result, static_cast<uint8_t>(op), data);
        host.hub.DeliverPosted();
        if (op == 23 && in.Bool())
            Lua(host, E::kLuaKeepRoll, {double(in.Pick(2))});
    }
    // The host draws the two material cells while the clock runs on: the frame animation to its end.
    for (int k = in.Pick(4) != 0 ? 8 : in.Pick(3); k > 0; --k) {
        for (int cell : {4, 5}) {
            auto record = th::CellDrawRecord(kGrid, cell, 100, 200, 36, in.Pick(8) != 0 ? 36 : -5);
            host.ui.Invoke(gw::UiKind::CellDraw, kGrid, record.data());
        }
        host.clock.now += static_cast<uint32_t>(in.Pick(4) != 0 ? 20 : in.Pick(100));
    }
    LookAtCells(host, in, kGrid, 7);
}

namespace {
namespace S = th::names::StoneSplit;
constexpr int kRemovalTools[] = {5, 19}; // the bag's gem removal tools
constexpr int kGemmed[] = {0, 10, 20};   // equipment with two gems inlaid
} // namespace

void World::SceneStoneSplit(Input& in)
{
    if (!Loaded(6))
        return;
    // The tool used from the bag arms the pick; the pointer moves over the bag.
    const int tool = in.Pick(6) != 0 ? kRemovalTools[in.Pick(2)] : BagCell(in);
    auto use = [&](int container, int cell) {
        IItemView* view = host.items.GetViewAt(container, cell);
        const unsigned char* t = view ? view->GetTemplate() : nullptr;
        const int32_t place[2] = {container, cell};
        host.Raise(3300, 17, reinterpret_cast<GwParam>(view), reinterpret_cast<GwParam>(place), gw::useClass(t), gw::useCode(t));
    };
    if (in.Pick(6) == 0)
        if (th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, tool)))
            view->properties[gw::ItemProperty::LockedCount] = 1;
    use(kBag, tool);
    if (in.Pick(6) == 0)
        use(kBag, BagCell(in)); // another item used meanwhile ends the pick
    for (int k = in.Pick(3); k > 0; --k) {
        const uint32_t x = static_cast<uint32_t>(in.Pick(800)), y = static_cast<uint32_t>(in.Pick(600));
        host.Raise(501, 505, 0, static_cast<GwParam>((y << 16) | x));
        auto cursor = th::CallbackRecord({});
        host.ui.Invoke(gw::UiKind::CursorQuery, 0, cursor.data());
    }
    if (in.Pick(8) == 0)
        host.Raise(3300, 19);
    // Used on an equipment with gems (in the bag mostly, or worn), another item, or one with no gems.
    int container = kBag, target = kGemmed[in.Pick(3)];
    switch (in.Pick(8)) {
    case 0: target = BagCell(in); break;
    case 1:
        container = gw::ContainerId::Equipped;
        target = in.Pick(8);
        break;
    case 2:
        container = in.Int({3, 5, 7});
        break;
    default: break;
    }
    if (in.Pick(4) == 0)
        if (th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(container, target))) {
            // The entries as the server wrote them: holes 0 to 2 (or past them), a gem type or none.
            unsigned char* equip = view->data + gw::kEquipDataOffset;
            const int entries = in.Pick(5);
            gw::WriteField<int8_t>(equip, gw::Equip::GemCount, static_cast<int8_t>(in.Pick(6) != 0 ? entries : in.Int({5, -1})));
            for (int k = 0; k < entries && k < 3; ++k) {
                const int at = gw::Equip::Gems + gw::Equip::GemEntrySize * k;
                gw::WriteField<int8_t>(equip, at, static_cast<int8_t>(in.Pick(6) != 0 ? k : in.Int({3, -1})));
                gw::WriteField<int32_t>(equip, at + 1, in.Pick(6) != 0 ? (in.Bool() ? kComposeGem : kBreakGem) : 0);
            }
        }
    if (in.Pick(5) == 0)
        gw::WriteField<uint8_t>(host.items.Template(kBreakGem), gw::Tmpl::UseClass, static_cast<uint8_t>(in.Pick(2)));
    {
        IItemView* used = host.items.GetViewAt(kBag, tool);
        IItemView* item = host.items.GetViewAt(container, target);
        const int32_t place[2] = {container, target};
        host.Raise(3300, 18, reinterpret_cast<GwParam>(used), 0, reinterpret_cast<GwParam>(item), reinterpret_cast<GwParam>(place));
        host.hub.DeliverPosted();
    }
    // The script selects a gem, asks its cost and whether it disappears, and confirms.
    LookAtCells(host, in, kGrid, 3);
    for (int k = 1 + in.Pick(2); k > 0; --k)
        Lua(host, S::kLuaSelect, {double(in.Pick(6) != 0 ? in.Pick(3) : in.Int({3, -1}))});
    Lua(host, S::kLuaGetCost);
    Lua(host, S::kLuaIsDisappearStone);
    LookAtCells(host, in, kGrid, 3);
    if (in.Pick(5) == 0)
        for (int cell : kRemovalTools)
            host.items.Container(kBag)->ClearCell(cell);
    if (in.Pick(5) != 0)
        Lua(host, S::kLuaConfirm);
    host.hub.DeliverPosted();
    // The server's answer, or the dialog closed first.
    if (in.Pick(5) == 0)
        Lua(host, in.Bool() ? S::kLuaEndUse : S::kLuaSetOpen, {0});
    if (in.Pick(4) != 0) {
        host.Reply(static_cast<int16_t>(in.Pick(3) != 0 ? 0 : in.Int({20158, -1, 3})), 6);
        host.hub.DeliverPosted();
    }
    LookAtCells(host, in, kGrid, 3);
    if (in.Pick(4) == 0)
        Lua(host, S::kLuaSetOpen, {double(in.Pick(2))});
}

namespace {
namespace P = th::names::EquipSplit;
constexpr int kRefineEquip = 1513, kRefineOutput = 1514, kMaterialEquip = 1515, kMaterialOutput = 1516;
constexpr int kSplitControls[] = {kRefineEquip, kRefineOutput, kMaterialEquip, kMaterialOutput};
constexpr int kNoSplitRow = 200;       // a split key no row has
constexpr int kEmptySplitRow = 250;    // the row without materials or refine output (see ShapeRows)
} // namespace

void World::SceneSplit(Input& in)
{
    if (!Loaded(12))
        return;
    auto move = [&](int fromControl, int fromCell, int toControl, int toCell) {
        host.Raise(3300, 20, fromControl, fromCell, toControl, toCell);
        host.hub.DeliverPosted();
    };
    // A service shows a dialog; the script opens a tab.
    static constexpr int kServices[] = {61, 60, 83};
    host.Raise(3100, 9, 0, in.Pick(8) != 0 ? kServices[in.Pick(3)] : in.Int({62, 0}));
    Lua(host, P::kLuaOpenUI, {double(in.Pick(6) != 0 ? in.Pick(2) : in.Int({2, -1}))});
    // One or two equipment placed, each with its split key, refine level and flags as the item has them.
    for (int round = 1 + in.Pick(2); round > 0; --round) {
        const int cell = !m_equipmentCells.empty() && in.Pick(4) != 0
                             ? m_equipmentCells[static_cast<size_t>(in.Pick(static_cast<int>(m_equipmentCells.size())))]
                             : BagCell(in);
        if (th::ItemView* view = static_cast<th::ItemView*>(host.items.GetViewAt(kBag, cell)); view && in.Pick(3) == 0) {
            unsigned char* t = host.items.Template(view->GetTypeId());
            switch (in.Pick(4)) {
            case 0: gw::WriteField<uint8_t>(t, gw::SplitTmpl::SplitKey, static_cast<uint8_t>(in.Bool() ? kNoSplitRow : kEmptySplitRow)); break;
            case 1: gw::WriteField<uint8_t>(t, gw::SplitTmpl::RefineSplittable, static_cast<uint8_t>(in.Pick(2))); break;
            case 2:
                if (th::Item* item = host.items.HeldItemAt(kBag, cell))
                    item->refineLevel = in.Int({0, 1, 3, 4, 16, 17});
                break;
            default: host.items.checkAnswers[view] = in.Int({1, 2}); break;
            }
        }
        const int tab = in.Pick(2);
        if (in.Bool())
            th::UseCell(host, 1, cell);
        else
            move(1, cell, tab == 0 ? kRefineEquip : kMaterialEquip, 0);
        if (in.Pick(4) == 0)
            Lua(host, P::kLuaOpenUI, {double(1 - tab)});
    }
    Lua(host, P::kLuaGetEquipCardNum, {double(in.Pick(2))});
    for (int control : kSplitControls)
        LookAtCells(host, in, control, 2);
    // Now and then a cell is taken out (dragged back or used) or something dropped onto an output.
    if (in.Pick(4) == 0) {
        const int control = kSplitControls[in.Pick(4)];
        const int cell = in.Pick(6) != 0 ? in.Pick(2) : in.Int({4, -1});
        if (in.Bool())
            move(control, cell, in.Pick(4) != 0 ? 1 : kSplitControls[in.Pick(4)], 0);
        else
            th::UseCell(host, control, cell);
    }
    if (in.Pick(6) == 0)
        move(1, BagCell(in), in.Bool() ? kRefineOutput : kMaterialOutput, 0);
    // The confirm button sends the tab's request; the server answers it.
    const int button = in.Pick(6) != 0 ? (in.Bool() ? 66201 : 66202) : in.Int({66200, 66298, 66199});
    host.Raise(2600, 1301, button);
    host.hub.DeliverPosted();
    if (in.Pick(4) != 0) {
        const uint8_t op = in.Pick(6) != 0 ? (button == 66202 ? 9 : 10) : static_cast<uint8_t>(in.Int({11, 14}));
        host.Reply(static_cast<int16_t>(in.Pick(3) != 0 ? 0 : in.Int({20158, -2})), op);
        host.hub.DeliverPosted();
    }
    for (int control : kSplitControls)
        LookAtCells(host, in, control, 2);
    if (in.Pick(3) == 0)
        Lua(host, P::kLuaCloseUI, {double(in.Pick(6) != 0 ? in.Pick(2) : in.Int({5, -1}))});
}

} // namespace fz
