// The embroidery scissors and the rubbing tool on the test host: the player uses the tool from a container,
// uses it on an equipment, answers the box, and the item operation goes through the safe lock.
#include <gtest/gtest.h>

#include "EquipOtherHost.h"
#include "RefineHost.h"

namespace {

using th::MenuSession;

constexpr int kScissors = 5100;
constexpr int kScissorsB = 5101;
constexpr int kRubbing = 5102;

// Each test gets its own filled session. Container 1 holds the four tools in cells 0 to 3 and the
// targets in cells 10 to 12, while container 3 cell 4 holds the worn piece. The tests address
// items by these numbers, so moving one here changes what they exercise.
struct EquipTools : ::testing::Test {
    EquipTools()
    {
        s.host.LoadUi();
        s.GiveTool(1, 0, kScissors, 47);
        s.GiveTool(1, 1, kRubbing, 48);
        s.GiveTool(1, 2, kScissorsB, 49);
        s.GiveTool(1, 3, 5103, 111);
        embroidered = s.GiveEquipment(1, 10, 7100);
        // The embroidery id is what sets this piece apart from `plain`, whose id is not written
        // here. 901 has no special role: other tests write 5 and get the same scissors check.
        gw::WriteField<int32_t>(embroidered->data, gw::kEquipDataOffset + gw::Equip::EmbroideryId, 901);
        plain = s.GiveEquipment(1, 11, 7101);
        s.GiveTool(1, 12, 1000, 0); // no equipment
        worn = s.GiveEquipment(3, 4, 7102);
        gw::WriteField<int32_t>(worn->data, gw::kEquipDataOffset + gw::Equip::EmbroideryId, 902);
        // These names feed the text of the rubbing box. They differ so that a test can tell which
        // one comes first.
        th::Item* rubbing = s.items.HeldItemAt(1, 1);
        rubbing->nameA = "Rubbing";
        rubbing->nameB = "/C02";
    }
    // The 13 record bytes of the last confirmation (empty when none).
    std::vector<uint8_t> LastRecord() const
    {
        // Calling back() on an empty vector is undefined, so a test that sent nothing gets an
        // empty record to compare instead.
        if (host.safeLock.calls.empty())
            return {};
        const auto& bytes = host.safeLock.calls.back().bytes;
        return {bytes.begin(), bytes.begin() + gw::kItemOpRecordSize};
    }
    // Members are initialised in declaration order, so `s` must stay above `host` and `menu`,
    // which are taken from it.
    MenuSession s{CreateEquipOther};
    th::Host& host = s.host;
    IEquipOther* menu = s.menu_;
    th::ItemView* embroidered = nullptr;
    th::ItemView* plain = nullptr;
    th::ItemView* worn = nullptr;
};

// One arming attempt. `answer` is the result of the use, and 1 also means the tool must then be
// armed; `messages` and `cursors` must match in full, so an empty list asserts that nothing was
// shown.
struct ArmCase {
    const char* what;
    int cell;
    bool fullBag;
    int answer;
    std::vector<int> messages;
    std::vector<std::string> cursors;
};

TEST_F(EquipTools, UsingAToolFromTheBagArmsItByItsUseCode)
{
    const ArmCase cases[] = {
        {"scissors 47", 0, false, 1, {}, {"ArmSkillScissors"}},
        {"scissors 49", 2, false, 1, {}, {"ArmSkillScissors"}},
        {"rubbing 48", 1, false, 1, {}, {"ArmSkillRubbings"}},
        {"another use code", 3, false, 0, {}, {}},
        {"an item that is no ordinary item", 10, false, 0, {}, {}},
        {"scissors with a full bag", 0, true, 0, {20829}, {}},
        {"rubbing with a full bag", 1, true, 1, {}, {"ArmSkillRubbings"}},
    };
    for (const ArmCase& c : cases) {
        // A fresh session per case keeps an armed tool, a filled bag or recorded cursors from
        // reaching the next case. The fixture's own session stays unused here.
        MenuSession t{CreateEquipOther};
        t.host.LoadUi();
        t.GiveTool(1, 0, kScissors, 47);
        t.GiveTool(1, 1, kRubbing, 48);
        t.GiveTool(1, 2, kScissorsB, 49);
        t.GiveTool(1, 3, 5103, 111);
        t.GiveEquipment(1, 10, 7100);
        // The bag is filled last, when the tools already sit in their cells. Only the scissors are
        // refused by a full bag, with 20829; the rubbing tool still arms.
        if (c.fullBag)
            t.FillBag();
        EXPECT_EQ(t.Use(1, c.cell), c.answer) << c.what;
        EXPECT_EQ(t.menu_->IsSkillActive(), c.answer == 1) << c.what;
        EXPECT_EQ(t.Messages(), c.messages) << c.what;
        EXPECT_EQ(t.host.ui.cursors, c.cursors) << c.what;
    }
}

struct CheckCase {
    const char* what;
    int toolCell;
    int container, cell;
    int answer;
    std::vector<int> messages;
    int formatted; // the formatted box shown, 0 for none
};

TEST_F(EquipTools, UsingAnArmedToolChecksTheTargetInBranchOrder)
{
    // The worn piece carries embroidery id 902, yet both tools refuse it with 51008, so its place
    // decides before its embroidery does. An empty cell is refused without a message.
    const CheckCase cases[] = {
        {"scissors on an embroidered equipment", 0, 1, 10, 1, {51009}, 0},
        {"scissors on an equipment without embroidery", 0, 1, 11, 0, {51003}, 0},
        {"scissors on an item that is no equipment", 0, 1, 12, 0, {51004}, 0},
        {"scissors on a worn equipment", 0, 3, 4, 0, {51008}, 0},
        {"scissors on an empty cell", 0, 1, 50, 0, {}, 0},
        {"rubbing on an equipment without embroidery", 1, 1, 11, 1, {}, 51006},
        {"rubbing on an embroidered equipment", 1, 1, 10, 1, {}, 51005},
        {"rubbing on an item that is no equipment", 1, 1, 12, 0, {51007}, 0},
        {"rubbing on a worn equipment", 1, 3, 4, 0, {51008}, 0},
    };
    for (const CheckCase& c : cases) {
        // The cases share one session, so the recorded messages are cleared first. The count of
        // ended uses keeps growing and is therefore compared by its difference.
        host.remind.messages.clear();
        host.remind.formatted.clear();
        const int endedBefore = s.items.itemUsesEnded;
        ASSERT_EQ(s.Use(1, c.toolCell), 1) << c.what;
        EXPECT_EQ(s.UseOn(c.container, c.cell), c.answer) << c.what;
        EXPECT_EQ(s.Messages(), c.messages) << c.what;
        // The scissors' box 51009 is recorded among the plain messages, while the rubbing boxes
        // 51005 and 51006 are recorded as formatted ones.
        EXPECT_EQ(host.remind.formatted.empty() ? 0 : host.remind.formatted.back().number, c.formatted) << c.what;
        // An accepted target ends the item use exactly once, and a refused one leaves it open: the
        // difference is 1 or 0, the same as the answer.
        EXPECT_EQ(s.items.itemUsesEnded - endedBefore, c.answer) << c.what;
        EXPECT_TRUE(menu->IsSkillActive()) << c.what; // refusals and boxes keep the tool armed
    }
}

TEST_F(EquipTools, TheRubbingBoxShowsTheToolsTwoNamesSecondFirst)
{
    ASSERT_EQ(s.Use(1, 1), 1);
    ASSERT_EQ(s.UseOn(1, 11), 1);
    ASSERT_EQ(host.remind.formatted.size(), 1u);
    EXPECT_EQ(host.remind.formatted[0].style, 6);
    // The second name "/C02" comes first, then "Rubbing", then a closing "/C00" that belongs to
    // neither name.
    EXPECT_EQ(host.remind.formatted[0].text, "/C02Rubbing/C00");
}

TEST_F(EquipTools, RubbingNeedsTheToolStillInItsCellWithoutAMessage)
{
    ASSERT_EQ(s.Use(1, 1), 1);
    // The tool vanishes after arming, so the check has to look at its cell again rather than rely
    // on the armed state.
    s.items.Container(1)->ClearCell(1);
    EXPECT_EQ(s.UseOn(1, 11), 0);
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_TRUE(host.remind.formatted.empty());
}

// Being busy is tested at both steps: when the target is chosen and again when the box is
// answered, because the player can become busy while the box is open.
TEST_F(EquipTools, ABusyPlayerCannotUseOrSendAndNothingIsSent)
{
    ASSERT_EQ(s.Use(1, 0), 1);
    host.actors.busy = true;
    EXPECT_EQ(s.UseOn(1, 10), 0);
    EXPECT_EQ(s.Messages(), std::vector<int>{51025});
    host.actors.busy = false;
    ASSERT_EQ(s.UseOn(1, 10), 1);
    host.actors.busy = true;
    // The answer is 1 although nothing is sent: it tells that the box was handled, not that the
    // operation went out.
    EXPECT_EQ(s.AnswerBox(51009, 1), 1);
    EXPECT_EQ(s.Messages(), (std::vector<int>{51025, 51009, 51025}));
    EXPECT_TRUE(host.safeLock.calls.empty());
}

// The two codes are the bytes expected in the record for the containers: 1 gives 1, 8 gives 33 and
// 9 gives 36.
struct SendCase {
    const char* what;
    int toolContainer;
    int toolCell;
    int targetContainer;
    int targetCell;
    uint8_t toolCode, targetCode;
};

TEST_F(EquipTools, AConfirmationSendsTheItemOperationWithContainerCodes)
{
    const SendCase cases[] = {
        {"tool and target in the bag", 1, 0, 1, 10, 1, 1},
        {"tool in container 8", 8, 6, 1, 10, 33, 1},
        {"tool in container 9 on a target in 9", 9, 7, 9, 20, 36, 36},
    };
    for (const SendCase& c : cases) {
        MenuSession t{CreateEquipOther};
        t.host.LoadUi();
        t.GiveTool(c.toolContainer, c.toolCell, kScissors, 47);
        th::ItemView* target = t.GiveEquipment(c.targetContainer, c.targetCell, 7100);
        // Without an embroidery id the scissors would refuse the target, and the case would never
        // reach the box.
        gw::WriteField<int32_t>(target->data, gw::kEquipDataOffset + gw::Equip::EmbroideryId, 5);
        ASSERT_EQ(t.Use(c.toolContainer, c.toolCell), 1) << c.what;
        ASSERT_EQ(t.UseOn(c.targetContainer, c.targetCell), 1) << c.what;
        EXPECT_EQ(t.AnswerBox(51009, 1), 1);
        ASSERT_EQ(t.host.safeLock.calls.size(), 1u) << c.what;
        const auto& call = t.host.safeLock.calls[0];
        EXPECT_EQ(call.checkId, 21);
        EXPECT_EQ(call.message, 8);
        EXPECT_TRUE(call.withBuffer);
        EXPECT_EQ(call.buffer, t.host.packets.buffer);
        EXPECT_EQ(call.a, 1);
        EXPECT_EQ(call.extra, -1);
        EXPECT_EQ(call.last, -1);
        // The tool's cell stands before its 0xFF, the target's cell after its own. For the tool in
        // container 8 cell 6 and the target in bag cell 10 this gives 2, 33, 6, 0xFF, four zeros,
        // 5, 1, 0xFF, 10, 1. The casts are needed because a braced list does not accept a
        // narrowing int.
        const std::vector<uint8_t> expected = {2, c.toolCode, static_cast<uint8_t>(c.toolCell), 0xFF, 0, 0, 0, 0,
                                               5, c.targetCode, 0xFF, static_cast<uint8_t>(c.targetCell), 1};
        EXPECT_EQ(std::vector<uint8_t>(call.bytes.begin(), call.bytes.begin() + 13), expected) << c.what;
    }
}

TEST_F(EquipTools, EitherRubbingBoxSendsTheRubbingTargetAndARepeatSendsItAgain)
{
    ASSERT_EQ(s.Use(1, 1), 1);
    ASSERT_EQ(s.UseOn(1, 11), 1);
    EXPECT_EQ(s.AnswerBox(51006, 1), 1);
    const std::vector<uint8_t> expected = {2, 1, 1, 0xFF, 0, 0, 0, 0, 5, 1, 0xFF, 11, 1};
    EXPECT_EQ(LastRecord(), expected);
    // Box 51005 was not shown for this target, but its confirmation takes the same pending record.
    // Sending does not clear that record, so the same bytes go out again.
    EXPECT_EQ(s.AnswerBox(51005, 1), 1);
    EXPECT_EQ(host.safeLock.calls.size(), 2u);
    EXPECT_EQ(LastRecord(), expected);
    EXPECT_TRUE(menu->IsSkillActive()); // the tool stays armed after sending
}

TEST_F(EquipTools, ARefusedBoxOrAnotherBoxSendsNothing)
{
    ASSERT_EQ(s.Use(1, 0), 1);
    ASSERT_EQ(s.UseOn(1, 10), 1);
    EXPECT_EQ(s.AnswerBox(51009, 0), 1);
    // 51010 is not one of the tool's boxes, so it is left unhandled with 0, whereas the refused
    // 51009 counts as handled with 1.
    EXPECT_EQ(s.AnswerBox(51010, 1), 0);
    EXPECT_TRUE(host.safeLock.calls.empty());
}

TEST_F(EquipTools, AConfirmationBeforeAnyCheckSendsTheEmptyRecord)
{
    EXPECT_EQ(s.AnswerBox(51009, 1), 1);
    // With no target checked, the container codes and cells stay 0xFF, while the fixed bytes 2, 5
    // and the final 1 are still there.
    const std::vector<uint8_t> expected = {2, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 1};
    EXPECT_EQ(LastRecord(), expected);
}

TEST_F(EquipTools, CancellingOrARightClickPutsTheToolAway)
{
    ASSERT_EQ(s.Use(1, 0), 1);
    // Event 19 puts the tool away, after which using it on a target yields 0 with no message.
    EXPECT_EQ(host.Raise(3300, 19), 0);
    EXPECT_FALSE(menu->IsSkillActive());
    EXPECT_EQ(s.UseOn(1, 10), 0);
    EXPECT_TRUE(s.Messages().empty());

    // With no tool armed the click is passed on with 0, and the null record does no harm. With one
    // armed, the click below is consumed with 1.
    EXPECT_EQ(s.Callback(gw::UiKind::CellUse, nullptr), 0);
    ASSERT_EQ(s.Use(1, 1), 1);
    auto record = th::CallbackRecord({});
    EXPECT_EQ(s.Callback(gw::UiKind::CellUse, &record), 1);
    EXPECT_FALSE(menu->IsSkillActive());
    EXPECT_EQ(s.CursorQuery(), 0);
}

TEST_F(EquipTools, UnloadingDeletesTheToolObjectAndItsHandlersDoNothingWithoutIt)
{
    ASSERT_EQ(s.Use(1, 0), 1);
    host.UnloadUi();
    EXPECT_FALSE(menu->IsSkillActive());
    EXPECT_EQ(s.Use(1, 0), 0);
    EXPECT_EQ(s.UseOn(1, 10), 0);
    // The box still counts as handled after unloading, but with no tool object even the empty
    // record is not sent.
    EXPECT_EQ(s.AnswerBox(51009, 1), 1);
    EXPECT_TRUE(host.safeLock.calls.empty());
    EXPECT_EQ(host.Raise(3300, 19), 0);
    EXPECT_EQ(s.Callback(gw::UiKind::CellUse, nullptr), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Mended faults
// ---------------------------------------------------------------------------------------------------------

TEST_F(EquipTools, ASecondLoadWithoutUnloadReplacesTheToolObject)
{
    ASSERT_EQ(s.Use(1, 0), 1);
    host.LoadUi(); // the old object is deleted (the leak checker sees none left behind)
    // The replacement starts unarmed, so the scissors armed before the second load are forgotten.
    EXPECT_FALSE(menu->IsSkillActive());
    ASSERT_EQ(s.Use(1, 1), 1);
    EXPECT_TRUE(menu->IsSkillActive());
    host.UnloadUi();
    EXPECT_FALSE(menu->IsSkillActive());
}

TEST_F(EquipTools, ItemUseEventsWithoutTheirPlacesAreIgnored)
{
    // The item view is given but its place is zero; the next call leaves out both. Neither may arm
    // the tool.
    EXPECT_EQ(host.Raise(3300, 17, reinterpret_cast<GwParam>(s.items.GetViewAt(1, 0)), 0), 0);
    EXPECT_EQ(host.Raise(3300, 17, 0, 0), 0);
    EXPECT_FALSE(menu->IsSkillActive());
    ASSERT_EQ(s.Use(1, 0), 1);
    // Here the tool is armed and the target view is valid, but the target's place is missing. The
    // event must neither show a box nor end the item use.
    EXPECT_EQ(host.Raise(3300, 18, 0, 0, reinterpret_cast<GwParam>(embroidered), 0), 0);
    EXPECT_TRUE(s.Messages().empty());
    EXPECT_EQ(s.items.itemUsesEnded, 0);
}

struct MissingCase {
    std::string component;
    bool checks;   // the check still shows its box
    bool sends;    // the confirmation still sends (the last pending record, whatever the check did)
};

TEST(EquipToolsMissing, MissingComponentsAreSkippedNeverCalledThrough)
{
    using namespace th::names::Host;
    // Without the game UI or the item logic the check fails, yet the confirmation still makes one
    // call. Without the safe lock or the packet sender it is the other way round: the box appears
    // but nothing is sent.
    const MissingCase cases[] = {
        {kActorMgr, false, false}, {kRemind, false, false},   {kGameUi, false, true},
        {kSafeLock, true, false},  {kPacketSender, true, false}, {kItemLogic, false, true},
    };
    for (const MissingCase& c : cases) {
        MenuSession t{CreateEquipOther};
        t.host.Remove(c.component);
        // The item logic is registered under two names, so both must go for it to be really
        // missing.
        if (c.component == kItemLogic)
            t.host.Remove(kItemLogicPlain);
        t.host.LoadUi();
        t.GiveTool(1, 0, kScissors, 47);
        th::ItemView* target = t.GiveEquipment(1, 10, 7100);
        gw::WriteField<int32_t>(target->data, gw::kEquipDataOffset + gw::Equip::EmbroideryId, 5);
        // The result is left unasserted, since this table only fixes the outcome of the check and
        // of the sending.
        t.Use(1, 0);
        EXPECT_EQ(t.UseOn(1, 10) == 1, c.checks) << c.component;
        t.AnswerBox(51009, 1);
        EXPECT_EQ(t.host.safeLock.calls.size(), c.sends ? 1u : 0u) << c.component;
    }
}

TEST(EquipToolsMissing, ASenderWithoutABufferSendsNothing)
{
    // The sender is declared before the session, so it is destroyed after it and the registered
    // pointer stays valid for the session's whole life.
    struct NoBuffer : th::PacketSender {
        unsigned char* GW_THISCALL GetSendBuffer() override { return nullptr; }
    } sender;
    MenuSession t{CreateEquipOther};
    t.host.hub.Register(th::names::Host::kPacketSender, &sender);
    t.host.LoadUi();
    t.GiveTool(1, 0, kScissors, 47);
    th::ItemView* target = t.GiveEquipment(1, 10, 7100);
    gw::WriteField<int32_t>(target->data, gw::kEquipDataOffset + gw::Equip::EmbroideryId, 5);
    ASSERT_EQ(t.Use(1, 0), 1);
    ASSERT_EQ(t.UseOn(1, 10), 1);
    // The sender is present but yields a null buffer. The box is still handled, and the safe lock
    // must not be called.
    EXPECT_EQ(t.AnswerBox(51009, 1), 1);
    EXPECT_TRUE(t.host.safeLock.calls.empty());
}

} // namespace
