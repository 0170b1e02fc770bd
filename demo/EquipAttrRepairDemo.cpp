// One attribute repair: the service opens the dialog, the player puts an equipment in, the script asks for
// the repair twice within 3000 ms (the second is refused), then the server answers with a success.
#include "Demo.h"
#include "RepairSplitHost.h"

namespace {

using demo::Say;
using demo::Hex;

// The caller owns seen, the index of the first message not yet printed. It is advanced to the end
// of the list, so RepairOnce can call this after the refused repair and again after the answer
// without printing a message twice.
void PrintMessages(th::RepairSession& s, size_t& seen)
{
    for (; seen < s.host.remind.messages.size(); ++seen)
        Say("  system message %d", s.host.remind.messages[seen]);
}

void RepairOnce(const demo::Context& context)
{
    // The function is found by name at run time, so the compiler cannot check this cast: Factory
    // has to match the exported function's real signature.
    auto factory = reinterpret_cast<th::RepairSession::Factory>(context.Find("CreateEquipAttrRepair"));
    if (!factory) {
        Say("CreateEquipAttrRepair missing");
        return;
    }
    th::RepairSession s(factory);
    size_t messages = 0;
    s.host.Raise(3100, 9, 0, 83);
    Say("3100/9 service 83: script event %d (%s)", s.host.ui.scriptEvents.back().id,
        s.host.ui.scriptEvents.back().args.c_str());
    s.Open();
    Say("the script opens the dialog: open %d, actor state %d entered", s.repair->IsOpen(),
        s.host.actors.player.states.entered.back());

    s.GiveEquipment(12, 1);
    Say("the bag: an equipment in cell 12");
    s.Drop(1, 12);
    Say("the player drags it onto cell 0: cell 0 shows bag cell %d, bag cell 12 marked (%d)", s.SourceOfCell0(),
        s.Bag().marks[12]);
    s.Copy()->properties[gw::ItemProperty::Count] = 1;

    s.RepairAt(40000);
    // back() needs at least one packet in the list, so this line relies on the first repair having
    // been sent.
    Say("repair at clock 40000 ms: message 22 sent, bytes 0-4: %s", Hex(s.host.packets.packets.back().bytes, 5).c_str());
    // 41500 - 40000 = 1500 ms, which is inside the 3000 ms wait. The packet total printed next
    // shows whether this call sent anything.
    s.RepairAt(41500);
    Say("repair again at 41500 ms: %zu packet(s) sent in all", s.Sent());
    PrintMessages(s, messages);

    s.host.Reply(0, 14);
    Say("the server answers operation 14 with result 0:");
    PrintMessages(s, messages);
    Say("  cell 0 %s, bag marks left: %zu, views the module still holds: %d",
        s.Grid().GetView(0) ? "still filled" : "empty", s.Bag().marks.size(), s.host.items.LiveViews());
    s.Close();
    Say("the script closes the dialog: open %d, actor state %d left", s.repair->IsOpen(),
        s.host.actors.player.states.left.back());
}

// Nothing else refers to RepairOnce: constructing this namespace-scope object is what hands it
// over with its title.
demo::Register repair("Attribute repair: one equipment, two repair calls within 3000 ms, success", &RepairOnce);

} // namespace
