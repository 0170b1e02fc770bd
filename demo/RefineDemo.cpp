// One refine from level 8: open the dialog, place an equipment, start, pass the safe lock, let the host
// draw, answer as the server (success and the milestone notice) and draw to the end.
#include <map>

#include "Demo.h"
#include "RefineHost.h"

namespace {

using demo::Say;
using demo::PrintNewEvents;
using demo::DrawAndPrint;

const std::map<int, const char*> kEventNames = {
    {62, "OnOpenEquipRefineDlg"}, {63, "OnUpdateEquipRefine"},     {231, "OnSetRefineStoneNumber"},
    {292, "OnAutoRefineStartNext"}, {293, "OnAutoRefineStop"}, {294, "OnAutoRefineUpdateUI"}};

// Two running positions tie the steps together: seen counts the script events already printed, and
// next is the number of the coming draw, handed from one DrawAndPrint call to the following one.
void RefineOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::RefineSession::Factory>(context.Find("CreateEquipRefine"));
    if (!factory) {
        Say("CreateEquipRefine missing");
        return;
    }
    th::RefineSession s(factory);
    size_t seen = 0;
    Say("Open(0): the player enters state 3, the dialog opens");
    PrintNewEvents(s.host, kEventNames, seen);

    th::EquipSetup setup;
    setup.level = 8;
    setup.counterCount = 3;
    setup.counters[0] = 2, setup.counters[1] = 5, setup.counters[2] = 8;
    th::ItemView* equipment = s.GiveEquipment(4, setup);
    s.GiveStones(10, th::kPlainStone, 1);
    s.GiveStones(11, th::kBoundStone, 1);
    Say("the bag: a bound equipment of refine level 8 in cell 4, a plain stone in 10, a bound one in 11");

    Say("the player uses the equipment from the bag:");
    // The equipment alone is used by hand. Stones that show up in the dialog cells listed below
    // were therefore placed there by the module.
    s.Use(1, 4);
    for (int cell = 0; cell <= 2; ++cell) {
        const auto [container, bagCell] = s.SourceOf(cell);
        Say("  dialog cell %d shows bag cell %d", cell, bagCell);
        (void)container;
    }
    for (const auto& [cell, state] : s.Bag().marks)
        Say("  bag cell %d marked (%d)", cell, state);
    PrintNewEvents(s.host, kEventNames, seen);
    // The Lua function leaves its result on top of the stack, where the next line reads it at
    // index -1, so no other Lua call may come between.
    s.Lua(th::names::EquipRefine::kLuaGetMoney);
    Say("money of the next refine: %.0f", lua_tonumber(s.host.ui.L, -1));

    // The comma expression runs Start() first, so calls.back() is the safe lock check that this
    // start asked for.
    Say("the script starts the refine; the safe lock is asked for check %d", (s.Start(), s.host.safeLock.calls.back().checkId));
    s.PassClearance();
    Say("5400/4: clearance passed, start cue posted, the start button disabled while the animation runs");

    Say("the host draws controls 58 and 57; each line lists image:frame@x,y as drawn");
    // The count is taken before drawing so that the loop stops at the first new request, whatever
    // was sent earlier. DrawAndPrint returns the number of the next draw, hence next - 1 for the
    // draw that sent it.
    const int before = s.host.RequestCount();
    int next = DrawAndPrint(s, 1, [&] { return s.host.RequestCount() > before; });
    const th::Event* request = s.host.LastRequest();
    Say("request at draw %d: service %d, bytes 0-33: %s", next - 1, int(request->p[0]),
        demo::Hex(request->request, 34).c_str());
    // The condition never holds, so the limit of 2 ends this run: two more draws while the answer
    // is still out.
    next = DrawAndPrint(s, next, [] { return false; }, 2);

    // The bag is brought to its state after the refine before the replies go in, so the module
    // handling them finds the stones gone. The value 9 goes into both the item's record and the
    // host's held item, which keeps the two in step.
    s.Bag().ClearCell(10); // the server uses the stones up
    s.Bag().ClearCell(11);
    gw::WriteField<int8_t>(equipment->data, 0xEF, 9);
    s.host.items.HeldItemAt(1, 4)->refineLevel = 9;
    s.host.Reply(0, 1, {4});
    s.host.Reply(0, 13);
    Say("the server takes the stones and answers: result 0 for bag cell 4 (message %d), then its milestone notice",
        s.host.remind.messages.back());
    PrintNewEvents(s.host, kEventNames, seen);
    DrawAndPrint(s, next, [&] { return s.Idle(); });
    PrintNewEvents(s.host, kEventNames, seen);
    Say("cues posted: start %08X, success %08X", unsigned(s.Cues()[0].second), unsigned(s.Cues()[1].second));
}

demo::Register refine("Equipment refine: one refine from level 8 to 9", &RefineOnce);

} // namespace
