// Gem inlay as a player and the server meet it: load the interface, use a gem from the bag, move the
// pointer, use the gem on an equipment, answer box 24, let the script send, answer as the server.
#include <gtest/gtest.h>

#include <cmath>

#include "InlayLockHost.h"
#include "OwnedView.h"

namespace {

namespace N = th::names::EquipBeset;
constexpr int kBag = gw::ContainerId::Bag;
constexpr int kGrid = gw::ContainerId::DialogGrid;
// Both numbers appear in the request as the cell bytes of the two keys, 10 for the gem and 4 for
// the equipment.
constexpr int kGemCell = 10;
constexpr int kEquipCell = 4;
// The family is the type without its last two digits, 50010203 / 100 = 500102, so kGem + 7 is
// still the same family. 60020000 gives 600200.
constexpr int kGem = 50010203;   // family 500102
constexpr int kOtherGem = 60020000; // another family

// Unlike a dialog opened by a service, this one opens by placing: a test starts closed, and
// PlaceReady brings it to the open state with both cells filled. Each test gets a fresh session.
class Inlay : public ::testing::Test {
protected:
    // Declared before host, which is a reference into this session and needs it built first.
    th::InlaySession s{CreateEquipBeset};
    th::Host& host = s.host;

    // A gem in cell 10 and an equipment in cell 4 that takes it, placed in the dialog.
    void PlaceReady(const th::InlayEquipSetup& equip = {}, const th::GemSetup& gem = {})
    {
        s.GiveGem(kGemCell, gem);
        s.GiveEquipment(kBag, kEquipCell, equip);
        // Arms the pick with the gem and then uses it on the equipment. The two checks after it
        // fix the meaning of the cells for the other tests: 0 shows the equipment, 1 the gem.
        ASSERT_EQ(s.PickAndUseOn(kGemCell, kEquipCell), 1);
        ASSERT_EQ(s.SourceOf(0), std::make_pair(kBag, kEquipCell));
        ASSERT_EQ(s.SourceOf(1), std::make_pair(kBag, kGemCell));
    }
    // Builds a full request of 138 bytes from pairs of offset and value. Bytes not named are
    // expected to be zero, so stray data fails the comparison.
    std::vector<uint8_t> Request(std::initializer_list<std::pair<int, uint8_t>> bytes)
    {
        std::vector<uint8_t> r(138, 0);
        for (const auto& [at, value] : bytes)
            r[static_cast<size_t>(at)] = value;
        return r;
    }
    // The number of times the host's view was let go. Copies held by the module should end at
    // exactly 1; a 2 would mean a double release.
    int ViewReleases(IItemView* view) { return static_cast<th::ItemView*>(view)->released; }
};

// ---- loading ----

TEST_F(Inlay, LoadRegistersCallbacksThenLuaFunctionsInOrder)
{
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    // Kinds 10 and 17 are bound to control 7, the dialog's grid. The other five are registered
    // under control 0, and those events also reach the module while its dialog is closed.
    const std::vector<std::pair<int, int>> expected = {{10, 7}, {17, 7}, {31, 0}, {1, 0}, {14, 0}, {18, 0}, {33, 0}};
    EXPECT_EQ(callbacks, expected);
    const std::vector<std::string> lua = {N::kLuaSetOpen,  N::kLuaClearCell,   N::kLuaSend,
                                          N::kLuaGetCost, N::kLuaCancelPick, N::kLuaGetCardLevel};
    EXPECT_EQ(host.ui.LuaNames(9), lua);
    // With the host complete, loading logs nothing.
    EXPECT_TRUE(host.logger.lines.empty());
}

// The log line is the same whichever component is absent, so it tells that something is missing
// but not what. The information system is the exception and is missed silently.
TEST_F(Inlay, AMissingComponentIsLoggedOnceWithLine146)
{
    using namespace th::names::Host;
    struct Case {
        const char* name;
        size_t lines;
    };
    const Case cases[] = {{kItemLogic, 1}, {kGameUi, 1}, {kPacketSender, 1}, {kActorMgr, 1},
                          {kRemind, 1},    {kResourceMgr, 1}, {kInfo, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        th::InlaySession other(CreateEquipBeset);
        other.host.Remove(c.name);
        // The session may have loaded the interface before the removal, so the log is emptied to
        // count just the load that follows.
        other.host.logger.lines.clear();
        other.host.LoadUi();
        ASSERT_EQ(other.host.logger.lines.size(), c.lines);
        if (c.lines) {
            EXPECT_EQ(other.host.logger.lines[0], "VesperinLog|Assert File:GameLogic\\Gearwright\\EquipBeset Line:146");
        }
    }
}

// ---- opening ----

TEST_F(Inlay, OpenRefusesWhileTheOtherDialogIsOpenOrTheStateIsBarred)
{
    // The refusals are tested in their order: the other dialog first, then the player's state 5.
    // In both cases a tip is shown and the state is not entered.
    s.busy.open = 1;
    s.inlay->Open();
    EXPECT_EQ(host.info.texts, std::vector<std::string>{N::kOpenBusyTip});
    EXPECT_TRUE(host.actors.player.states.entered.empty());

    s.busy.open = 0;
    // Bars state 5, the one that Open enters and closing leaves.
    host.actors.player.states.blocked[5] = true;
    s.inlay->Open();
    EXPECT_EQ(host.info.texts.back(), N::kStateRefusedTip);
    EXPECT_TRUE(host.actors.player.states.entered.empty());

    host.actors.player.states.blocked.clear();
    s.inlay->Open();
    EXPECT_EQ(host.actors.player.states.entered, std::vector<int>{5});
    // Open neither opens the dialog nor tells the script.
    EXPECT_EQ(s.inlay->IsOpen(), 0);
    EXPECT_TRUE(host.ui.scriptEvents.empty());

    // Without a local player the state is skipped; without the other module nothing is busy.
    host.hub.objects.erase(N::kBusyModule);
    host.actors.hasPlayer = false;
    s.inlay->Open();
    // Still one entry, since there was no player to put into the state, and still two tips, so
    // neither absence counts as a refusal.
    EXPECT_EQ(host.actors.player.states.entered.size(), 1u);
    EXPECT_EQ(host.info.texts.size(), 2u);
}

// Open starts from nothing: both copies are released once and the remembered gem is dropped. The
// send that follows therefore stops at the tip about the missing gem.
TEST_F(Inlay, OpenEmptiesTheGridAndForgetsThePickedGem)
{
    PlaceReady();
    IItemView* copy0 = s.Grid().GetView(0);
    IItemView* copy1 = s.Grid().GetView(1);
    s.inlay->Open();
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(ViewReleases(copy0), 1);
    EXPECT_EQ(ViewReleases(copy1), 1);
    s.Lua(N::kLuaSend, {0, 0});
    EXPECT_EQ(host.info.texts, std::vector<std::string>{N::kNoGemTip});
}

// ---- arming the pick ----

TEST_F(Inlay, UsingAGemFromTheBagArmsThePick)
{
    s.GiveGem(kGemCell);
    // Three units, all of them locked, leave nothing that could be inlaid, so this stack must not
    // arm the pick.
    s.GiveGem(11, {.count = 3, .locked = 3});
    s.GiveEquipment(kBag, kEquipCell);
    s.GiveGem(5, {.typeId = kGem}); // a second gem to show that the pick ends on any use
    // Same type as the gem in the bag, so the container is the one reason to refuse it.
    s.items.Give(8, 2, {.typeId = kGem, .kind = gw::ItemKind::Gem});

    EXPECT_EQ(s.Use(kBag, 11), 0) << "a stack whose every unit is locked";
    EXPECT_EQ(s.Use(8, 2), 0) << "a gem outside the bag";
    EXPECT_EQ(s.Use(kBag, kEquipCell), 0) << "no gem";
    EXPECT_EQ(s.Use(kBag, 30), 0) << "an empty cell";
    EXPECT_TRUE(s.Cursors().empty());

    // Arming answers 1 and sets the pick cursor once. The four refusals before it answered 0 and
    // left the cursor alone.
    EXPECT_EQ(s.Use(kBag, kGemCell), 1);
    EXPECT_EQ(s.Cursors(), std::vector<std::string>{th::names::Host::kPickCursor});
    EXPECT_EQ(s.CursorQuery(), 1);
    // Using any item while picking ends the pick and is left to the host.
    EXPECT_EQ(s.Use(kBag, 5), 0);
    // The use of the second gem ended the pick instead of arming a new one.
    EXPECT_EQ(s.CursorQuery(), 0);
    // Without a view or a place the event is not the module's.
    EXPECT_EQ(host.Raise(3300, 17, 0, 0), 0);
}

// While the dialog shows a gem, another gem from the bag is left to the host, so the placed pair
// cannot be exchanged by a stray click.
TEST_F(Inlay, ThePickIsNotArmedWhileTheDialogIsOpen)
{
    PlaceReady();
    s.GiveGem(12, {.typeId = kOtherGem});
    EXPECT_EQ(s.Use(kBag, 12), 0);
    EXPECT_EQ(s.CursorQuery(), 0);
}

TEST_F(Inlay, PointerMovesWhilePickingKeepThePickCursor)
{
    s.GiveGem(kGemCell);
    // The first position is taken while the pick is still off.
    EXPECT_EQ(s.MovePointer(100, 200), 0);
    // The pick starts after the position (100, 200) was recorded, and the moves below are measured
    // from that point.
    ASSERT_EQ(s.Use(kBag, kGemCell), 1);
    host.ui.cursors.clear();
    // Offsets of (3, 4) and (4, 4) are too small to count, and (6, 0) is enough. Had the distance
    // been taken from the previous position, the last move would be just (2, -4), so the reference
    // point must stay put during small moves.
    EXPECT_EQ(s.MovePointer(103, 204), 0);
    EXPECT_EQ(s.MovePointer(104, 204), 0);
    EXPECT_TRUE(host.ui.cursors.empty());
    EXPECT_EQ(s.MovePointer(106, 200), 1);
    // Offsets of about 65,400 square to more than four billion, past the range of a 32-bit int.
    // The answer must still be that the pointer moved far.
    EXPECT_EQ(s.MovePointer(65535, 65535), 1) << "a far move is far";
    EXPECT_EQ(host.ui.cursors.size(), 2u);
    // Hover over an item and kind 14 update the pointer; only the hover answers 1.
    host.ui.pointerUpdates = 0;
    EXPECT_EQ(s.Hover(kBag, kGemCell), 1);
    // This call updates the pointer as the hover does but answers 0. The empty cell 40 brings no
    // update, hence 2 in all.
    EXPECT_EQ(s.PointerAt(kBag, kGemCell), 0);
    EXPECT_EQ(s.Hover(kBag, 40), 0);
    EXPECT_EQ(host.ui.pointerUpdates, 2);
    // Cancelling ends the pick and lets the other modules see the event.
    EXPECT_EQ(s.Cancel(), 0);
    // After cancelling, the same kinds of event are ignored, and a second cancel does no harm.
    EXPECT_EQ(s.MovePointer(300, 300), 0);
    EXPECT_EQ(s.Hover(kBag, kGemCell), 0);
    EXPECT_EQ(s.Cancel(), 0);
}

// The script has its own way to end the pick, without a cancel event from the player.
TEST_F(Inlay, TheScriptCancelsThePick)
{
    s.GiveGem(kGemCell);
    ASSERT_EQ(s.Use(kBag, kGemCell), 1);
    s.Lua(N::kLuaCancelPick);
    EXPECT_EQ(s.CursorQuery(), 0);
}

// ---- using the gem on an item: the checks in order ----

TEST_F(Inlay, TheChecksRunInOrderAndEachLeavesThePickArmed)
{
    struct Case {
        const char* what;
        // Changes the session, the equipment or the gem after both were given and before the pick
        // is armed. Arming succeeds in every case, so none of these checks is made at that point.
        std::function<void(th::InlaySession&, th::ItemView* equipment, th::ItemView* gem)> arrange;
        std::vector<int> messages;
        std::vector<std::string> tips;
        bool expiredText;
    };
    // The number 1 in checkAnswers refuses an item, while 2 lets it pass here. The case that is
    // both refused and expired shows the order: message 20158 appears and the text about expiry
    // does not.
    const Case cases[] = {
        {"the equipment is refused", [](auto& s, auto* e, auto*) { s.items.checkAnswers[e] = 1; }, {20158}, {}, false},
        {"the gem is refused", [](auto& s, auto*, auto* g) { s.items.checkAnswers[g] = 1; }, {20158}, {}, false},
        {"refused and expired: only the first", [](auto& s, auto* e, auto*) {
             s.items.checkAnswers[e] = 1;
             s.items.expired.push_back(e);
         }, {20158}, {}, false},
        {"a refusal as material is no refusal here", [](auto& s, auto* e, auto*) { s.items.checkAnswers[e] = 2; }, {}, {}, false},
        {"the equipment expired", [](auto& s, auto* e, auto*) { s.items.expired.push_back(e); }, {}, {}, true},
        {"the gem expired", [](auto& s, auto*, auto* g) { s.items.expired.push_back(g); }, {}, {}, true},
        {"no equipment", [](auto&, auto* e, auto*) { e->kind = gw::ItemKind::Ordinary; }, {20031}, {}, false},
        {"the equipment takes no gem", [](auto& s, auto*, auto*) { s.ItemAt(kBag, kEquipCell)->canInlay = false; },
         {20129}, {}, false},
        {"the equipment takes no gem, flagged", [](auto& s, auto*, auto*) {
             s.ItemAt(kBag, kEquipCell)->canInlay = false;
             // 7100 is the type an equipment gets when the setup names none. Its flag changes just
             // the number of the refusal, from 20129 to 20147.
             gw::WriteField<uint8_t>(s.items.Template(7100), th::InlayField::InlayFlag, 1);
         }, {20147}, {}, false},
        {"a gem of the same family inlaid", [](auto&, auto* e, auto*) {
             gw::WriteField<int8_t>(e->data + 0x10, gw::Equip::GemCount, 1);
             // An entry is one byte for the hole followed by the four-byte gem type, which is why
             // the type is written at + 1. 50010210 / 100 is 500102, the family of the gem in
             // hand.
             gw::WriteField<int32_t>(e->data + 0x10, gw::Equip::Gems + 1, kGem + 7);
         }, {}, {N::kFamilyTip}, false},
        {"the gem fits other slot types", [](auto& s, auto*, auto*) {
             // Slot type 5 is not among those the default gem fits, so the equipment is turned
             // down after the family check has passed.
             gw::WriteField<int8_t>(s.items.Template(7100), th::InlayField::EquipSlotType, 5);
         }, {20128}, {}, false},
        {"a slot type outside 0..18", [](auto& s, auto*, auto*) {
             // The last of the gem's 19 slot entries, index 18, is set to 19 as well. A plain
             // search for an equal number would then accept the pair, but a slot type above 18
             // must be refused all the same.
             gw::WriteField<int8_t>(s.items.Template(7100), th::InlayField::EquipSlotType, 19);
             gw::WriteField<int8_t>(s.items.Template(kGem), th::InlayField::GemFitSlots + 18, 19);
         }, {20128}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::InlaySession t(CreateEquipBeset);
        th::ItemView* gem = t.GiveGem(kGemCell);
        th::ItemView* equipment = t.GiveEquipment(kBag, kEquipCell);
        c.arrange(t, equipment, gem);
        ASSERT_EQ(t.Use(kBag, kGemCell), 1);
        // The use is answered with 1 whether the pair was placed or refused, so the host does not
        // act on it as well.
        EXPECT_EQ(t.UseOn(kBag, kGemCell, kBag, kEquipCell), 1);
        EXPECT_EQ(t.Messages(), c.messages);
        EXPECT_EQ(t.host.info.texts, c.tips);
        ASSERT_EQ(t.host.remind.formatted.size(), c.expiredText ? 1u : 0u);
        if (c.expiredText) {
            EXPECT_EQ(t.host.remind.formatted[0].number, 53000);
            EXPECT_EQ(t.host.remind.formatted[0].text, "物品已经过期，不能进行宝石镶嵌");
        }
        // A case that expects no message, tip or text expects the pair in the grid and the pick
        // over. After a refusal the grid stays empty and the player can point at another item.
        const bool placed = c.messages.empty() && c.tips.empty() && !c.expiredText;
        EXPECT_EQ(t.Grid().GetView(0) != nullptr, placed);
        EXPECT_EQ(t.CursorQuery(), placed ? 0 : 1) << "the pick stays armed after a refusal";
        // The pointer is updated once per use, in refusals and successes alike.
        EXPECT_EQ(t.host.ui.pointerUpdates, 1);
    }
}

// The equipment already holds a gem of family 600200 and the new one is of 500102, so a filled
// hole alone is no reason to refuse.
TEST_F(Inlay, AGemOfAnotherFamilyPassesOnAnEquipmentWithGems)
{
    PlaceReady({.gems = {{0, kOtherGem}}}, {.typeId = kGem});
    EXPECT_TRUE(host.info.texts.empty());
}

// Worn equipment is refused with message 20148 and other containers without a word, which is why
// the count stays at 1 after the second use. Both answer 1 and keep the pick armed.
TEST_F(Inlay, EquippedItemsAndOtherContainersAreRefused)
{
    s.GiveGem(kGemCell);
    s.GiveEquipment(gw::ContainerId::Equipped, 2);
    s.GiveEquipment(8, 2);
    ASSERT_EQ(s.Use(kBag, kGemCell), 1);
    EXPECT_EQ(s.UseOn(kBag, kGemCell, gw::ContainerId::Equipped, 2), 1);
    EXPECT_EQ(s.Messages(), std::vector<int>{20148});
    EXPECT_EQ(s.UseOn(kBag, kGemCell, 8, 2), 1);
    EXPECT_EQ(s.Messages().size(), 1u);
    EXPECT_EQ(s.CursorQuery(), 1);
    // Not the module's: no pick, no place, no target, a used item that is no gem.
    EXPECT_EQ(s.UseViewOn(s.ViewAt(kBag, kGemCell), nullptr, kBag, kEquipCell), 0);
    EXPECT_EQ(host.Raise(3300, 18, reinterpret_cast<GwParam>(s.ViewAt(kBag, kGemCell)), 0,
                         reinterpret_cast<GwParam>(s.ViewAt(gw::ContainerId::Equipped, 2)), 0),
              0);
    // The used item is an equipment here and the gem merely the target. The roles count, so the
    // event is left to others.
    EXPECT_EQ(s.UseOn(gw::ContainerId::Equipped, 2, kBag, kGemCell), 0);
    s.Cancel();
    EXPECT_EQ(s.UseOn(kBag, kGemCell, gw::ContainerId::Equipped, 2), 0);
}

TEST_F(Inlay, WithoutTheItemServiceTheUseIsConsumedAndNothingElse)
{
    th::InlaySession t(CreateEquipBeset);
    t.GiveGem(kGemCell);
    t.GiveEquipment(kBag, kEquipCell);
    ASSERT_EQ(t.Use(kBag, kGemCell), 1);
    // Removed after the pick was armed, and followed by a new load so that the module takes note.
    // The armed pick survives that load, as the next use is still answered with 1.
    t.host.Remove(th::names::Host::kItemLogic);
    t.host.LoadUi();
    EXPECT_EQ(t.UseOn(kBag, kGemCell, kBag, kEquipCell), 1);
    EXPECT_TRUE(t.Messages().empty());
    EXPECT_EQ(t.Grid().GetView(0), nullptr);
}

// ---- placing ----

TEST_F(Inlay, PlacingShowsBothCopiesAndOpensTheDialog)
{
    // The single call leaves everything the later tests rely on: dialog open, both copies shown,
    // scripts told and pick ended.
    PlaceReady();
    EXPECT_EQ(s.inlay->IsOpen(), 1);
    EXPECT_EQ(s.Events(64), std::vector<std::string>{"1"});
    // The three values are whether a picked gem is in place, whether a charm is in the bag and
    // whether to warn about binding.
    EXPECT_EQ(s.Events(65), std::vector<std::string>{"1, 0, 0"});
    EXPECT_EQ(s.CursorQuery(), 0) << "placing ends the pick";
    // The grid holds a copy made for display, not the bag's own view, so releasing it does not
    // touch the item.
    EXPECT_EQ(s.Grid().GetView(0)->GetKind(), gw::ItemKind::DisplayCopy);
    EXPECT_EQ(s.Grid().GetView(1)->GetTypeId(), kGem);
}

// The warning is meant for an unbound equipment that takes a bound gem. If both are bound, the
// equipment has nothing to lose and the third value stays 0.
TEST_F(Inlay, TheScriptSeesCharmAndBindWarning)
{
    struct Case {
        const char* what;
        bool equipmentBound, gemBound, charm;
        const char* event65;
    };
    const Case cases[] = {
        {"plain both, no charm", false, false, false, "1, 0, 0"},
        {"a bound gem on an unbound equipment", false, true, false, "1, 0, 1"},
        {"both bound", true, true, false, "1, 0, 0"},
        {"a charm in the bag", false, false, true, "1, 1, 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell, {.bound = c.gemBound});
        t.GiveEquipment(kBag, kEquipCell, {.bound = c.equipmentBound});
        // Given before the placing, because the event checked below is sent at that moment.
        if (c.charm)
            t.GiveCharm(20);
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        EXPECT_EQ(t.Events(65), std::vector<std::string>{c.event65});
    }
}

// The box only puts a pause between the use and the placing. Until it is answered the grid is
// empty, and afterwards the pair is placed for any of the answers 0, 1 and 7.
TEST_F(Inlay, ANonRepairableEquipmentAsksBox24AndAnyAnswerPlaces)
{
    for (int answer : {0, 1, 7}) {
        SCOPED_TRACE(answer);
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell);
        t.GiveEquipment(kBag, kEquipCell, {.repairable = false});
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        ASSERT_EQ(t.host.ui.messageBoxes.size(), 1u);
        const auto& box = t.host.ui.messageBoxes[0];
        EXPECT_EQ(box.text, "此装备为不可修理装备，要进行精炼请确认。");
        EXPECT_EQ(box.caption, "Message");
        EXPECT_EQ(box.style, 4);
        EXPECT_EQ(box.a, 0);
        EXPECT_EQ(box.boxId, 24);
        EXPECT_EQ(box.boxName, "Check Message");
        EXPECT_EQ(t.Grid().GetView(0), nullptr);
        // The answer to box 23 must neither place the pair nor use up the waiting target, as the
        // answer to box 24 still has to work.
        EXPECT_EQ(t.AnswerBox(23, answer), 0) << "another box";
        EXPECT_EQ(t.Grid().GetView(0), nullptr);
        EXPECT_EQ(t.AnswerBox(24, answer, answer), 0);
        EXPECT_EQ(t.SourceOf(0), std::make_pair(kBag, kEquipCell));
        EXPECT_EQ(t.SourceOf(1), std::make_pair(kBag, kGemCell));
    }
}

// The bag may change while box 24 is open: nothing is placed unless the two places still hold an equipment
// and a gem, and the waiting target is forgotten either way.
TEST_F(Inlay, Box24PlacesNothingWhenTheItemsAreGone)
{
    struct Case {
        const char* what;
        // What happens to the session between the question and its answer.
        std::function<void(th::InlaySession&)> change;
    };
    // Both places are looked at again when the answer comes, and by kind too: a gem in the
    // equipment's cell or an equipment in the gem's cell is as bad as an empty one. The last two
    // cases lose the remembered gem and the grid.
    const Case cases[] = {
        {"the equipment moved away", [](auto& t) { t.items.Container(kBag)->views[kEquipCell] = nullptr; }},
        {"the gem moved away", [](auto& t) { t.items.Container(kBag)->views[kGemCell] = nullptr; }},
        {"a gem now where the equipment was", [](auto& t) {
             t.items.Container(kBag)->views[kEquipCell] = t.items.Container(kBag)->views[kGemCell];
         }},
        {"an equipment where the gem was", [](auto& t) {
             t.items.Container(kBag)->views[kGemCell] = t.items.Container(kBag)->views[kEquipCell];
         }},
        {"the script forgot the gem", [](auto& t) { t.Lua(N::kLuaSetOpen, {0}); }},
        {"no grid", [](auto& t) { t.host.Remove(th::names::Host::kItemLogic); t.host.LoadUi(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell);
        t.GiveEquipment(kBag, kEquipCell, {.repairable = false});
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        c.change(t);
        // Counted before the answer, so a copy that was made and let go again would show as well.
        const size_t made = t.items.views.size();
        t.AnswerBox(24);
        EXPECT_EQ(t.Grid().GetView(0), nullptr);
        EXPECT_EQ(t.Grid().GetView(1), nullptr);
        EXPECT_EQ(t.items.views.size(), made) << "no copy made";
        EXPECT_TRUE(t.Events(64).empty());
        // The waiting target is forgotten: once the items are back, a late answer places nothing.
        t.items.Container(kBag)->views[kEquipCell] = nullptr;
        t.GiveEquipment(kBag, kEquipCell, {.typeId = 7101});
        t.AnswerBox(24);
        EXPECT_EQ(t.Grid().GetView(0), nullptr);
    }
}

// The host can make one copy and no second. The pair is placed as a whole or not at all, so the
// copy already made is released, the dialog stays closed and the pick remains armed for another
// attempt.
TEST_F(Inlay, APlacementWithoutBothCopiesPlacesNothingAndLetsTheMadeCopyGo)
{
    s.GiveGem(kGemCell);
    s.GiveEquipment(kBag, kEquipCell);
    s.items.createsLeft = 1;
    ASSERT_EQ(s.Use(kBag, kGemCell), 1);
    EXPECT_EQ(s.UseOn(kBag, kGemCell, kBag, kEquipCell), 1);
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(s.inlay->IsOpen(), 0);
    ASSERT_FALSE(s.items.views.empty());
    // The most recent view of the host is that one copy, since the gem and the equipment were made
    // before it.
    EXPECT_EQ(s.items.views.back()->released, 1) << "the one copy made";
    EXPECT_EQ(s.CursorQuery(), 1) << "still picking";
}

// Closing releases the copies and placing makes new ones. The second close in a row finds an empty
// grid and must not release anything again, so the counts stay at 1.
TEST_F(Inlay, PlacingAgainReleasesTheEarlierCopiesOnce)
{
    PlaceReady();
    IItemView* first0 = s.Grid().GetView(0);
    IItemView* first1 = s.Grid().GetView(1);
    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(ViewReleases(first0), 1);
    EXPECT_EQ(ViewReleases(first1), 1);
    ASSERT_EQ(s.PickAndUseOn(kGemCell, kEquipCell), 1);
    IItemView* second0 = s.Grid().GetView(0);
    ASSERT_NE(second0, first0);
    s.Lua(N::kLuaSetOpen, {0});
    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(ViewReleases(first0), 1);
    EXPECT_EQ(ViewReleases(second0), 1);
}

// ---- the request ----

TEST_F(Inlay, TheRequestNamesBothItemsTheFreeHoleAndTheCharm)
{
    struct Case {
        const char* what;
        // Whether a charm is in the bag, whether it is bound, and whether the script asks to use
        // it.
        bool charm, charmBound, useCharm;
        // The script's second argument. It reaches byte 14 when no charm is in the bag.
        double number;
        std::vector<std::pair<int, uint8_t>> bytes; // beyond the operation and the two keys
    };
    // A charm that is asked for and found puts its key into bytes 9 to 12, with cell 20 in byte
    // 11. Byte 14 becomes 1 when the script passes 1 and the bag has no charm; a charm that is
    // there but not asked for keeps it at 0.
    const Case cases[] = {
        {"charm asked and found", true, false, true, 0, {{9, 1}, {10, 0xFF}, {11, 20}, {12, 1}, {14, 0}}},
        {"a bound charm is found second", true, true, true, 0, {{9, 1}, {10, 0xFF}, {11, 20}, {12, 1}, {14, 0}}},
        {"no charm, the extra flag", false, false, false, 1, {{14, 1}}},
        {"no charm asked, none there, no flag", false, false, false, 0, {}},
        {"a charm there but not asked: no extra flag", true, false, false, 1, {}},
        {"charm asked, none there", false, false, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell);
        t.GiveEquipment(kBag, kEquipCell);
        if (c.charm)
            t.GiveCharm(20, c.charmBound);
        // The first byte of each key is the container's code. Fixing it at 1 makes bytes 1, 5 and
        // 9 predictable.
        t.items.containerCodes[kBag] = 1;
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        EXPECT_EQ(t.LuaBool(N::kLuaSend, c.useCharm, {c.number}), 0);
        ASSERT_EQ(t.host.RequestCount(), 1);
        EXPECT_EQ(t.host.LastRequest()->p[0], 11);
        // Operation 4, then the equipment's key in bytes 1 to 4 and the gem's in 5 to 8. Byte 13
        // is the hole to fill, 0 because the default equipment has its first hole free.
        std::initializer_list<std::pair<int, uint8_t>> head = {{0, 4},  {1, 1}, {2, 0xFF}, {3, kEquipCell},
                                                               {4, 1},  {5, 1}, {6, 0xFF}, {7, kGemCell},
                                                               {8, 1},  {13, 0}};
        std::vector<uint8_t> expected = Request(head);
        for (const auto& [at, value] : c.bytes)
            expected[static_cast<size_t>(at)] = value;
        EXPECT_EQ(t.LastRequestBytes(), expected);
    }
}

// The holes are tried from 0 upwards, and the first one that no gem entry names is sent; 0xFF
// means none is free. With two holes and a gem in hole 0 that is 1. With a gem in hole 1 only, it
// is 0.
TEST_F(Inlay, ByteThirteenIsTheFirstFreeHole)
{
    struct Case {
        const char* what;
        int holes;
        // Pairs of hole and gem type. A type of 0 is an entry without a gem, so the hole it names
        // still counts as free.
        std::vector<std::pair<int, int>> gems;
        uint8_t hole;
    };
    // The count of 100 is held to the three holes an equipment can have. All three are filled, so
    // the answer is 0xFF and not hole 3.
    const Case cases[] = {
        {"holes 0 and 1, a gem in 0", 2, {{0, kOtherGem}}, 1},
        {"the entry of hole 0 is empty", 2, {{0, 0}}, 0},
        {"both holes filled", 2, {{0, kOtherGem}, {1, kOtherGem + 100}}, 0xFF},
        {"no holes and no gems", 0, {}, 0xFF},
        {"holes and no gems", 3, {}, 0},
        {"a gem in hole 1 only", 3, {{1, kOtherGem}}, 0},
        {"a claimed hole count of 100 reads as 3", 100, {{0, kOtherGem}, {1, kOtherGem + 100}, {2, kOtherGem + 200}}, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell);
        t.GiveEquipment(kBag, kEquipCell, {.holes = c.holes, .gems = c.gems});
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        t.LuaBool(N::kLuaSend, false, {0});
        ASSERT_EQ(t.host.RequestCount(), 1);
        EXPECT_EQ(t.LastRequestBytes()[13], c.hole);
    }
}

// The record has room for three gem entries, and a count beyond that must not lead the search past
// them. Holes 0 and 1 are taken, so 4 and 127 give hole 2. A negative count reads no entry at all
// and gives hole 0.
TEST_F(Inlay, ClaimedGemCountsReadNoMoreThanTheThreeEntries)
{
    for (int8_t claimed : {int8_t(4), int8_t(127), int8_t(-1)}) {
        SCOPED_TRACE(int(claimed));
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell);
        th::ItemView* equipment = t.GiveEquipment(kBag, kEquipCell, {.holes = 3, .gems = {{0, kOtherGem}, {1, kOtherGem + 100}}});
        // Replaces the true count of 2 that the setup wrote, after the entries themselves are in
        // place.
        gw::WriteField<int8_t>(equipment->data + gw::kEquipDataOffset, gw::Equip::GemCount, claimed);
        // What follows the third entry: a fourth "entry" naming hole 2 would take the free hole.
        gw::WriteField<int8_t>(equipment->data + gw::kEquipDataOffset, gw::Equip::Gems + 3 * gw::Equip::GemEntrySize, 2);
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        t.LuaBool(N::kLuaSend, false, {0});
        ASSERT_EQ(t.host.RequestCount(), 1);
        EXPECT_EQ(t.LastRequestBytes()[13], claimed < 0 ? 0 : 2);
    }
}

// Three levels share a band: 1 to 3 give 1, 4 to 6 give 2 and 7 to 9 give 3. Levels outside 1 to 9
// give band 0, as the cases 10, 0 and -5 show.
TEST_F(Inlay, TheCharmIsSearchedInTheGemLevelsBand)
{
    struct Case {
        int level, band;
    };
    const Case cases[] = {{1, 1}, {3, 1}, {4, 2}, {6, 2}, {7, 3}, {9, 3}, {10, 0}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        th::InlaySession t(CreateEquipBeset);
        t.GiveGem(kGemCell, {.level = c.level});
        t.GiveEquipment(kBag, kEquipCell);
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        // Placing the pair is enough to start the search, as the scripts must be told about the
        // charm. The bound variant is tried when the plain one finds nothing.
        ASSERT_EQ(t.items.finds.size(), 2u) << "plain, then bound";
        EXPECT_EQ(t.items.finds[0].useCode, 110);
        EXPECT_EQ(t.items.finds[0].variant, 0);
        EXPECT_EQ(t.items.finds[1].variant, 1);
        EXPECT_EQ(t.items.finds[0].level, c.band);
        EXPECT_EQ(t.items.finds[1].level, c.band);
    }
}

TEST_F(Inlay, AHostAnsweringACharmOutsideTheBagHasNoCharm)
{
    PlaceReady();
    // Each is an answer that names no cell of the bag; 120 already counts as outside. None may
    // reach byte 11, where 255 would fit and 4000 would be cut.
    for (int answer : {120, 255, 4000, -7}) {
        s.items.forcedFind = answer;
        // Forgets the earlier request, so the count of 1 is checked afresh for each answer.
        host.hub.events.clear();
        s.LuaBool(N::kLuaSend, true, {1});
        ASSERT_EQ(host.RequestCount(), 1);
        const auto bytes = s.LastRequestBytes();
        EXPECT_EQ(bytes[9], 0);
        EXPECT_EQ(bytes[11], 0);
        // The charm counts as absent, so the script's 1 is passed on just as with a bag that has
        // none.
        EXPECT_EQ(bytes[14], 1);
    }
}

TEST_F(Inlay, SendingWithoutAPickedGemOrCellsSendsNothing)
{
    s.Lua(N::kLuaSend, {0, 0});
    EXPECT_EQ(host.info.texts, std::vector<std::string>{N::kNoGemTip});
    PlaceReady();
    // Empties the cell behind the module's back. The gem is still remembered, so the tip does not
    // apply, and the missing copy alone has to stop the request.
    s.Grid().views[1] = nullptr;
    s.Lua(N::kLuaSend, {0, 0});
    EXPECT_EQ(host.RequestCount(), 0);
    // Too few arguments: nothing.
    EXPECT_EQ(s.Lua(N::kLuaSend, {0}), 0);
    EXPECT_EQ(host.RequestCount(), 0);
}

// ---- the reply ----

TEST_F(Inlay, ASuccessClearsTheGemCellEvenWithTheDialogClosed)
{
    PlaceReady();
    // Kept because the cell is empty after the reply, and the release can be checked just through
    // this pointer.
    IItemView* gemCopy = s.Grid().GetView(1);
    host.ui.scriptEvents.clear();
    // Operation 4 is the module's own, as in the request, and result 0 means success. The
    // equipment stays in cell 0 so that another gem can follow.
    EXPECT_EQ(host.Reply(0, 4), 1);
    EXPECT_EQ(s.Grid().GetView(1), nullptr);
    EXPECT_NE(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(ViewReleases(gemCopy), 1);
    EXPECT_EQ(s.Messages(), std::vector<int>{20035});
    EXPECT_EQ(s.Events(65), std::vector<std::string>{"1, 0, 0"}); // told before the cell is cleared
    // The remembered gem went with its copy, so a second send stops at the tip and does not repeat
    // the request.
    s.Lua(N::kLuaSend, {0, 0});
    EXPECT_EQ(host.info.texts, std::vector<std::string>{N::kNoGemTip});

    // A new session never opened its dialog. The gem's view is put into the grid by hand, and the
    // reply still clears it and shows the message.
    th::InlaySession closed(CreateEquipBeset);
    closed.Grid().views[1] = closed.items.CreateItemView(0, kGem);
    EXPECT_EQ(closed.host.Reply(0, 4), 1);
    EXPECT_EQ(closed.Grid().GetView(1), nullptr);
    EXPECT_EQ(closed.Messages(), std::vector<int>{20035});
}

// The result is shown under its own number, whether negative or positive, and consumed. Neither
// the cells nor the remembered gem are lost, which the successful send at the end proves.
TEST_F(Inlay, AFailureShowsItsNumberAndKeepsTheCells)
{
    PlaceReady();
    EXPECT_EQ(host.Reply(-3, 4), 1);
    EXPECT_EQ(host.Reply(20158, 4), 1);
    EXPECT_EQ(s.Messages(), (std::vector<int>{-3, 20158}));
    EXPECT_NE(s.Grid().GetView(1), nullptr);
    EXPECT_EQ(host.Reply(0, 5), 0) << "another module's operation";
    EXPECT_EQ(host.Raise(2700, 22, 0, 0), 0) << "no payload";
    s.LuaBool(N::kLuaSend, false, {0});
    EXPECT_EQ(host.RequestCount(), 1);
}

// ---- the script's functions ----

TEST_F(Inlay, ClearingCellOneShowsTheGemInHoleZeroWithAComposedTooltip)
{
    // 60020055, of another family than the picked gem, so that PlaceReady can place that gem on an
    // equipment which already holds this one.
    const int inlaid = kOtherGem + 55;
    PlaceReady({.holes = 3, .gems = {{0, inlaid}, {1, kOtherGem + 300}}});
    unsigned char* t = s.items.Template(inlaid);
    // Five bytes, so the terminating zero is copied along with the four letters.
    std::memcpy(t + th::InlayField::NameText, "Ruby", 5);
    std::memcpy(t + th::InlayField::InfoText, "Info", 5);
    // Attribute number, type and value. Type 2 is shown with a percent sign and type 0 plain, and
    // an attribute number of -1 marks an unused entry that leaves no line in the text.
    const th::InlayGemAttr attrs[3] = {{3, 2, 12}, {-1, 0, 40}, {7, 0, 300}};
    // An entry takes 4 bytes: the number, the type and a two-byte value, so the third one starts 8
    // bytes in.
    for (int i = 0; i < 3; ++i) {
        gw::WriteField<int8_t>(t, th::InlayField::GemAttributes + 4 * i, attrs[i].attributeId);
        gw::WriteField<int8_t>(t, th::InlayField::GemAttributes + 4 * i + 1, attrs[i].type);
        gw::WriteField<uint16_t>(t, th::InlayField::GemAttributes + 4 * i + 2, attrs[i].value);
    }
    s.items.attrNames[3] = "Attack";
    s.items.attrNames[7] = "Defence";
    IItemView* picked = s.Grid().GetView(1);
    host.ui.pointerUpdates = 0;

    // With a gem in hole 0, clearing the gem cell does not leave it empty: the picked gem's copy
    // is released and a view of the inlaid gem takes its place. The gem in hole 1 is not shown.
    s.Lua(N::kLuaClearCell, {1});
    IItemView* shown = s.Grid().GetView(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetTypeId(), inlaid);
    EXPECT_EQ(shown->GetKind(), gw::ItemKind::Gem);
    EXPECT_EQ(ViewReleases(picked), 1);
    EXPECT_EQ(host.ui.pointerUpdates, 1);
    // The first value is 0 although cell 1 is filled, because the gem shown there was not picked
    // by the player.
    EXPECT_EQ(s.Events(65).back(), "0, 0, 0");
    // Built as name, blank line, heading, one line per used attribute and the description. The 12
    // of type 2 becomes "12%" before "Attack", and the entry with the value 40 is left out.
    const std::string expected = std::string("/C03") + "Ruby" + "/C00" + "\n" + "\n" + "/C02已镶嵌的宝石/C00" + "\n" +
                                 "/C01+" + "12" + "%" + "Attack" + "/C00\n" + "/C01+" + "300" + "Defence" + "/C00\n" +
                                 "/C06" + "Info" + "/C00";
    EXPECT_EQ(s.Tooltip(1), std::make_pair(1, expected));

    // Once more: cell 1 already shows that gem.
    s.Lua(N::kLuaClearCell, {1});
    // The same view stays and is not released; making it anew would be needless. The pointer is
    // updated nevertheless.
    EXPECT_EQ(s.Grid().GetView(1), shown);
    EXPECT_EQ(ViewReleases(shown), 0);
    EXPECT_EQ(host.ui.pointerUpdates, 2);
    // Sending now has no picked gem.
    s.Lua(N::kLuaSend, {0, 0});
    EXPECT_EQ(host.info.texts.back(), N::kNoGemTip);
    // The gem view is released once the grid is emptied.
    s.Lua(N::kLuaClearCell, {0});
    EXPECT_EQ(ViewReleases(shown), 1);
}

// The gem view the module makes for the inlaid gem is the client's object: it is drawn through its link
// whatever the order of the object's interfaces.
TEST_F(Inlay, TheInlaidGemViewIsDrawnThroughItsLinkInEveryLayout)
{
    for (const th::MadeItemCase& c : th::kMadeItemCases) {
        th::InlaySession t{CreateEquipBeset};
        // Set before the view is made, since it decides how the object behind it is laid out.
        t.items.madeItemLayout = c.layout;
        t.items.madeItemAnswersLink = c.answersLink;
        t.GiveGem(kGemCell);
        t.GiveEquipment(kBag, kEquipCell, {.holes = 3, .gems = {{0, kOtherGem + 55}}});
        ASSERT_EQ(t.PickAndUseOn(kGemCell, kEquipCell), 1);
        t.Lua(N::kLuaClearCell, {1});
        th::MadeItem* gem = t.items.MadeItemOf(t.Grid().GetView(1));
        ASSERT_NE(gem, nullptr) << c.what;
        EXPECT_EQ(t.DrawCell(1), 0);
        EXPECT_EQ(gem->draws, 1) << c.what;
        // No tooltip call shows that the draw reached the link's draw method and did not end up in
        // a neighbouring one, which an interface pointer taken at the wrong place could cause.
        EXPECT_EQ(gem->tooltipCalls, 0) << c.what;
    }
}

TEST_F(Inlay, ClearingCellsOfTheScript)
{
    PlaceReady();
    host.ui.pointerUpdates = 0;
    // The grid has cells 0 and 1; other numbers, negative ones too, do not even update the
    // pointer.
    s.Lua(N::kLuaClearCell, {2});
    s.Lua(N::kLuaClearCell, {-1});
    EXPECT_EQ(host.ui.pointerUpdates, 0) << "other cells: nothing";
    // Cell 1 on an equipment without a gem in hole 0: the cell is emptied.
    s.Lua(N::kLuaClearCell, {1});
    // The default equipment has no gem in hole 0, so there is nothing to show in place of the
    // picked one.
    EXPECT_EQ(s.Grid().GetView(1), nullptr);
    EXPECT_EQ(host.ui.pointerUpdates, 1);
    s.Lua(N::kLuaClearCell, {1});
    EXPECT_EQ(host.ui.pointerUpdates, 2) << "an empty cell: only the pointer";
    s.Lua(N::kLuaClearCell, {0});
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    EXPECT_EQ(host.ui.pointerUpdates, 3);
}

TEST_F(Inlay, AnEquipmentWithoutItsRecordCountsAsHavingNoGems)
{
    // An equipment whose record cannot be had. The module must take the null for no gems instead
    // of reading through it.
    struct NoRecord : th::EquipItem {
        const unsigned char* GW_THISCALL GetEquipData() override { return nullptr; }
    };
    PlaceReady({.gems = {{0, kOtherGem}}});
    th::Item* held = s.ItemAt(kBag, kEquipCell);
    // The pair is placed with an intact item first, and the exchange comes later, so the loss of
    // the record meets a dialog that is already open.
    auto replacement = std::make_unique<NoRecord>();
    replacement->view = held->view;
    // The view now leads to the replacement. Moving the unique_ptr into the session's list
    // afterwards leaves the object where it is, so this raw pointer stays valid and the session
    // keeps the item alive.
    held->view->object = replacement.get();
    held->view = nullptr;
    s.items.items.push_back(std::move(replacement));

    s.Lua(N::kLuaClearCell, {1});
    EXPECT_EQ(s.Grid().GetView(1), nullptr) << "no gem in hole 0 to show";
    // A gem is put into cell 1 by hand, as clearing no longer shows one. Its composed text needs
    // the record, so the answer is 1 with an empty text.
    s.Grid().views[1] = s.items.CreateItemView(0, kOtherGem);
    EXPECT_EQ(s.Tooltip(1), std::make_pair(1, std::string()));
}

TEST_F(Inlay, OpeningAndClosingFromTheScript)
{
    PlaceReady();
    s.Lua(N::kLuaSetOpen, {0});
    EXPECT_EQ(s.inlay->IsOpen(), 0);
    EXPECT_EQ(s.Grid().GetView(0), nullptr);
    // Closing leaves the state that Open enters. Opening through the script, further down, does
    // not add to this list.
    EXPECT_EQ(host.actors.player.states.left, std::vector<int>{5});
    // Closed: the dialog's callbacks do nothing.
    EXPECT_EQ(s.CellQuery(0), 0);
    EXPECT_EQ(s.Tooltip(0).first, 0);
    s.Lua(N::kLuaSetOpen, {1});
    // The script opens the dialog directly, without a pick and with an empty grid.
    EXPECT_EQ(s.inlay->IsOpen(), 1);
    EXPECT_EQ(host.actors.player.states.left.size(), 1u);
    EXPECT_EQ(s.Lua(N::kLuaSetOpen), 0);
    EXPECT_EQ(s.inlay->IsOpen(), 1) << "no argument: nothing";
    // The inventory changes while open: the script is told again.
    const size_t told = s.Events(65).size();
    host.Raise(3300, 12);
    EXPECT_EQ(s.Events(65).size(), told) << "an empty dialog tells nothing";
}

// A charm that arrives after the placing changes the second value from 0 to 1 with the next
// inventory event. The event itself is answered with 0, so other modules get it too. Once closed,
// nothing more is told.
TEST_F(Inlay, InventoryChangesAreToldWhileOpen)
{
    PlaceReady();
    s.GiveCharm(30);
    EXPECT_EQ(host.Raise(3300, 12), 0);
    EXPECT_EQ(s.Events(65).back(), "1, 1, 0");
    s.Lua(N::kLuaSetOpen, {0});
    const size_t told = s.Events(65).size();
    host.Raise(3300, 12);
    EXPECT_EQ(s.Events(65).size(), told);
}

TEST_F(Inlay, CostAndLevelOfTheGemInCellOne)
{
    // A row for gem level 2, the level of the default gem; 3000 is the value the script receives
    // as cost.
    s.SetGemLevelRow(2, 10, 20, 3000, 40);
    EXPECT_EQ(s.Lua(N::kLuaGetCost), 1);
    // With an empty cell the cost is 0 but the level is -1, so the script can tell a missing gem
    // from a gem of level 0.
    EXPECT_EQ(s.LuaResult(), 0);
    EXPECT_EQ(s.Lua(N::kLuaGetCardLevel), 1);
    EXPECT_EQ(s.LuaResult(), -1);
    PlaceReady();
    EXPECT_EQ(s.Lua(N::kLuaGetCost), 1);
    EXPECT_EQ(s.LuaResult(), 3000);
    EXPECT_EQ(s.Lua(N::kLuaGetCardLevel), 1);
    EXPECT_EQ(s.LuaResult(), 2);
    // Without the row the cost falls back to 0, even though the gem is still there.
    host.resources.tables[22].rows.clear();
    EXPECT_EQ(s.Lua(N::kLuaGetCost), 1);
    EXPECT_EQ(s.LuaResult(), 0);
}

// ---- the dialog's cells ----

TEST_F(Inlay, CellQueriesDrawsAndTooltips)
{
    PlaceReady();
    std::array<uint8_t, 3> answer{};
    EXPECT_EQ(s.CellQuery(0, &answer), 1);
    EXPECT_EQ(answer, (std::array<uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(s.CellQuery(1, &answer), 1);
    EXPECT_EQ(answer, (std::array<uint8_t, 3>{1, 0, 1}));
    EXPECT_EQ(s.CellQuery(2, &answer), 1);
    // 0xEE is what the answer holds before the call. For a cell outside the grid the module
    // answers 1 but writes nothing.
    EXPECT_EQ(answer, (std::array<uint8_t, 3>{0xEE, 0xEE, 0xEE}));
    s.Lua(N::kLuaClearCell, {1});
    EXPECT_EQ(s.CellQuery(1, &answer), 1);
    // Clearing has emptied cell 1, and an empty cell answers with three zeros. Compare the 1, 0, 1
    // of a filled one.
    EXPECT_EQ(answer, (std::array<uint8_t, 3>{0, 0, 0}));

    auto* link0 = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(0)));
    EXPECT_EQ(s.DrawCell(0), 0);
    EXPECT_EQ(s.DrawCell(1), 0);
    // Two cells were drawn and the equipment's copy once, so each draw touches its own cell. The
    // draw callback answers 0, unlike the query and the tooltip.
    EXPECT_EQ(link0->draws, 1);

    link0->tooltip = "the equipment's own text";
    EXPECT_EQ(s.Tooltip(0), std::make_pair(1, link0->tooltip));
    link0->tooltip.clear(); // the host answers no text
    EXPECT_EQ(s.Tooltip(0), std::make_pair(1, std::string()));
    // The gem's copy has no text of its own here, and the composed text does not apply to a picked
    // gem, so an empty text with 1 is expected.
    EXPECT_EQ(s.Tooltip(1), std::make_pair(1, std::string())) << "cell 1 without both items";
    EXPECT_EQ(s.Tooltip(5), std::make_pair(1, std::string()));
    EXPECT_EQ(s.Tooltip(0, 8).first, 0) << "another control";
}

TEST_F(Inlay, TooltipsAreBoundedAndTheEmptyCellHasItsText)
{
    PlaceReady();
    auto* link1 = static_cast<th::ItemLink*>(DisplayLink(s.Grid().GetView(1)));
    link1->tooltip = std::string(3000, 'g');
    // Of 3000 characters 1279 arrive, which together with the terminating zero makes 1280 bytes.
    EXPECT_EQ(s.Tooltip(1), std::make_pair(1, std::string(1279, 'g')));
    s.Lua(N::kLuaClearCell, {0});
    s.Lua(N::kLuaSetOpen, {1});
    // An empty equipment cell explains itself with a fixed text, where an empty gem cell would
    // have none to offer.
    EXPECT_EQ(s.Tooltip(0), std::make_pair(1, std::string(N::kEmptyCellTip)));
}

// Inlay asks the gem-compose module's single instance; the test opens that dialog as the player would.
TEST_F(Inlay, TheComposeDialogBeingOpenChangesTheRefusals)
{
    s.GiveGem(kGemCell);
    s.items.Give(kBag, 6, {.typeId = 300, .kind = gw::ItemKind::Ordinary});
    // The pick has to be armed before the compose dialog opens, because arming is refused from
    // then on, as the last line shows.
    ASSERT_EQ(s.Use(kBag, kGemCell), 1);
    IEquipCardCompose* compose = host.Create(CreateEquipCardCompose, "EquipCardCompose", 12);
    ASSERT_NE(compose, nullptr);
    // Loads the interface again with the second module present, so that both have registered with
    // the host.
    host.LoadUi();
    compose->Open(false);
    if (!compose->IsOpen())
        GTEST_SKIP() << "the gem-compose dialog does not open in this build";
    EXPECT_EQ(s.UseOn(kBag, kGemCell, kBag, 6), 1);
    // An item that is no equipment is normally refused with 20031; while the compose dialog is
    // open the number is 20155.
    EXPECT_EQ(s.Messages(), std::vector<int>{20155});
    s.Cancel();
    EXPECT_EQ(s.Use(kBag, kGemCell), 0) << "no pick while composing";
}

} // namespace
