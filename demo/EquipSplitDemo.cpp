// One material split: the service shows the dialog, the script opens tab 1, the player drags an equipment in
// and sees its materials, confirms, and the server answers with a success.
#include "Demo.h"
#include "RepairSplitHost.h"

namespace {

using demo::Say;

// Drives one material split through a session and prints the state after each step. MaterialSplit
// fills the table row, raises the service event, opens tab 1, moves an equipment in, presses the
// button and plays the server's answer. PrintOutputs lists the four output cells of control 1516;
// it runs before the confirmation and again after the reply, so the two listings can be compared.
void PrintOutputs(th::SplitSession& s)
{
    for (int k = 0; k < 4; ++k) {
        th::ItemView* v = s.Shown(1516, k);
        if (v)
            Say("  output cell %d: material %d x %d", k, v->typeId, v->properties[gw::ItemProperty::Count]);
        else
            Say("  output cell %d: empty", k);
    }
}

void MaterialSplit(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::SplitSession::Factory>(context.Find("CreateEquipSplit"));
    if (!factory) {
        Say("CreateEquipSplit missing");
        return;
    }
    th::SplitSession s(factory);
    th::SplitYield yield;
    // Index 0 of a pair holds the material and index 1 its amount, so the first pair means 30001 x
    // 3.
    yield.materials[0][0] = 30001, yield.materials[0][1] = 3;
    yield.materials[1][0] = 30002, yield.materials[1][1] = 1;
    yield.materials[2][0] = 30003, yield.materials[2][1] = 2;
    s.SetRow(5, yield);
    Say("data table 64, key 5: materials 30001 x 3, 30002 x 1, 30003 x 2");

    s.host.Raise(3100, 9, 0, 60);
    Say("3100/9 service 60: command %d on %s", s.host.ui.Control(th::names::EquipSplit::kMaterialDialog).set.back().cmd,
        th::names::EquipSplit::kMaterialDialog);
    s.OpenTab(1);
    Say("the script opens tab 1: open %d, confirm button 205 value %.1f", s.split->IsOpen(), s.Confirm(1).back());

    // The key 5 ties this equipment to the row set above; both numbers must change together.
    s.GiveEquipment(9, {.key = 5});
    s.Move(1, 9, 1515);
    Say("the player drags the equipment of bag cell 9 onto control 1515: the cell shows bag cell %d, confirm %.1f",
        s.SourceOf(1), s.Confirm(1).back());
    PrintOutputs(s);

    s.Button(66202);
    // Read after the button press, so that the last request is the one the confirmation sent.
    const th::Event* request = s.host.LastRequest();
    Say("confirm (button 66202): service %d, bytes 0-4: %02X %02X %02X %02X %02X", int(request->p[0]),
        request->request[0], request->request[1], request->request[2], request->request[3], request->request[4]);

    s.host.Reply(0, 9);
    // A source of -1 stands for an empty cell.
    Say("the server answers operation 9 with result 0: equipment cell %s, confirm %.1f",
        s.SourceOf(1) == -1 ? "empty" : "filled", s.Confirm(1).back());
    PrintOutputs(s);
    s.CloseTab(1);
    // Asked after CloseTab, so the count shows the views that outlive the dialog.
    Say("the script closes the dialog: open %d, views the module still holds: %d", s.split->IsOpen(),
        s.host.items.LiveViews());
}

demo::Register split("Equipment split: one material split", &MaterialSplit);

} // namespace
