// One wash: the script opens the wash page, the player drags a sword and two identical swords onto the grid,
// presses the wash button, confirms for the material that carries a gem, and the server answers with a
// successful wash.
#include <map>
#include <string>

#include "Demo.h"
#include "RaiseExchangeHost.h"

namespace {

using demo::Say;
using demo::Hex;
using demo::PrintNewEvents;

const std::map<int, const char*> kEventNames = {
    {485, "OnOpenEquipRaiseDlg"}, {486, "EnableEquipRaiseButton"}, {487, "OnUpdateEquipRaiseDlg"}};

// The bag cells the grid's cells show, "-" for an empty one.
std::string ShownCells(th::RaiseSession& s)
{
    std::string cells;
    // A negative number stands for an empty cell. Shown cells 0, 1, -1 and 2 become "0 1 - 2", so
    // a value's place in the text is its grid cell.
    for (int shown : s.ShownCells()) {
        if (!cells.empty())
            cells += ' ';
        cells += shown < 0 ? std::string("-") : std::to_string(shown);
    }
    return cells;
}

// The host, the script and the player take turns here, and new events are printed after each turn.
// The table row, the money and the raise items are set before the service opens; the equipment is
// in the bag before it is dragged.
void WashOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::RaiseSession::Factory>(context.Find("CreateEquipRaise"));
    if (!factory) {
        Say("CreateEquipRaise missing");
        return;
    }
    th::RaiseSession s(factory);
    size_t seen = 0;
    th::WashRaiseRowSetup row;
    // The rates are indexed by quality, and the sword has quality 1. By these figures two
    // materials bring the rate to 40 + 2 * 15 = 70 percent.
    row.rates[1] = 40, row.addRate = 15;
    s.SetRow(row);
    // The two kinds of money add up to exactly the 1000 that the wash costs, so neither would be
    // enough alone.
    s.host.items.money = 800, s.host.items.extraMoney = 200;
    s.GiveRaiseItems(40, 2);
    Say("table 92 row 48: wash 1000 money and 1 item 20754000, rate 40%% for quality 1, +15%% per material");
    Say("the player has 800 + 200 money and two items 20754000 in bag cell 40");

    s.host.Raise(3100, 9, 0, 151);
    Say("the non-player character opens service 151:");
    PrintNewEvents(s.host, kEventNames, seen, "  ");
    s.OpenWash();
    Say("the script opens the wash page (lua_OpenEquipWashUI(1)):");
    PrintNewEvents(s.host, kEventNames, seen, "  ");

    th::RaiseEquip sword;
    s.GiveEquipment(0, sword);
    // Copied from the sword so that the gem is the only difference, which makes it still the same
    // equipment for use as a material.
    th::RaiseEquip gemmed = sword;
    gemmed.gems = 1;
    s.GiveEquipment(1, sword);
    s.GiveEquipment(2, gemmed);
    Say("the bag: a quality-1 sword in cell 0, the same sword in cell 1, one with a gem in cell 2");
    // Each pair is a bag cell and the wash cell it is dropped on. The sword to be washed goes into
    // cell 0 and the materials into cells 1 and 3.
    for (const auto& [bagCell, cell] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 3}}) {
        s.Drag(bagCell, th::kWashGrid, cell);
        Say("the player drags bag cell %d onto wash cell %d:", bagCell, cell);
        PrintNewEvents(s.host, kEventNames, seen, "  ");
    }
    Say("the grid's cells 0-5 show bag cells: %s", ShownCells(s).c_str());

    // The material with the gem makes the press ask first. The message is printed here, and the
    // request is read only after the confirmation below.
    s.Press(th::kWashButton);
    Say("the player presses the wash button 66303: confirmation message %d (a material carries a gem)",
        s.host.remind.messages.back());
    s.Confirm(th::kWashConfirm, 1);
    Say("the player confirms: request to service %d, bytes 0-13: %s", s.LastService(),
        Hex(s.LastRequestBytes(), 14).c_str());

    // The reply carries two values: result 0 for the request, and outcome 1 in the list for the
    // wash itself. It must follow the confirmation, which sends the request it answers.
    s.host.Reply(0, gw::Op::Wash, {1});
    Say("the server answers result 0, outcome 1: \"%s\" as message 53000",
        s.host.remind.formatted.back().text.c_str());
    PrintNewEvents(s.host, kEventNames, seen, "  ");
    // The cells are read again after the reply, so this line can be compared with the one printed
    // before the wash to see which materials are gone.
    Say("the grid's cells 0-5 now show: %s; container 1659 cell 0 holds a fresh copy of bag cell 0",
        ShownCells(s).c_str());
}

demo::Register wash("Equipment wash: a sword washed with two materials", &WashOnce);

} // namespace
