// One gem removal: use the removal tool, choose an equipment with two gems, select one, ask its cost,
// confirm through the safe lock and let the server answer.
#include <string>

#include "Demo.h"
#include "StoneSplitHost.h"

namespace {

using demo::Hex;
using demo::Say;

// The order matters: Arm starts the pick, Choose names the equipment, Select picks a gem, Confirm
// sends the request and Reply answers it.
void RemoveOnce(const demo::Context& context)
{
    // The cast is unchecked, so this signature must match the exported function exactly.
    auto factory = reinterpret_cast<IStoneSplit* (*)(IKernel*, IModuleManager*, const char*)>(
        context.Find("CreateStoneSplit"));
    if (!factory) {
        Say("CreateStoneSplit missing");
        return;
    }
    th::RemovalSession s(factory);
    constexpr int kRuby = 50010301, kJade = 50010402;
    s.DefineGem({.typeId = kRuby, .level = 3});
    s.DefineGem({.typeId = kJade, .level = 5, .useClass = 1});
    // The cost is set for gem level 5, which is kJade's level. Selecting cell 1 below therefore
    // gives a cost of 2500; kRuby, at level 3, gets no cost here.
    s.SetRemovalCost(5, 2500);
    s.GiveTool(1, 12);
    s.GiveGemmedEquipment(1, 4, {{0, kRuby}, {1, kJade}, {2, 0}});
    s.items.Give(1, 6, {.typeId = 300, .kind = gw::ItemKind::Ordinary});
    Say("the bag: a removal tool (use code 111) in cell 12, an equipment with gems in holes 0 and 1 (hole 2 empty)");
    Say("  in cell 4, an ordinary item in cell 6");
    const int armed = s.Arm(12);
    Say("the player uses the tool: answer %d, cursor \"%s\"", armed, s.Cursors().back().c_str());
    // The ordinary item is tried first to show that a refused target leaves the pick armed: the
    // equipment is chosen next without a second Arm.
    s.Choose(12, 1, 6);
    Say("used on the ordinary item: tip \"%s\", the pick stays", s.Tips().back().c_str());
    s.Choose(12, 1, 4);
    const auto cells = s.GridTypes();
    Say("used on the equipment: script event 183 OnOpenStoneSplitDlg(%s), grid 7 = [%d, %d, %d]",
        s.Events(183).back().c_str(), cells[0], cells[1], cells[2]);
    s.Select(1);
    Say("the script selects cell 1: event 184 OnUpdateStoneSplit(%s); lua_SplitGetCost = %.0f, IsDisappearStone = %s",
        s.Events(184).back().c_str(), s.Cost(), s.Disappears() == 1 ? "true" : "false");
    s.Confirm();
    // Taken after Confirm, so back() is the call that this confirmation made.
    const auto& call = s.host.safeLock.calls.back();
    Say("the script confirms: ConfirmAndSend(%d, %d, buffer, %d, %d, %d), StoneSplitRequest %s", call.checkId,
        call.message, call.a, call.extra, call.last, Hex(s.LastRequest()).c_str());
    s.Reply(0);
    Say("the server answers operation 6 with Result 0: message %d, dialog open %d, grid 7 emptied", s.Messages().back(),
        s.removal->IsOpen());
}

demo::Register removal("Gem removal: pick the tool, choose an equipment, remove a gem", &RemoveOnce);

} // namespace
