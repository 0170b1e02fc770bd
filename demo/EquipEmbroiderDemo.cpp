// A short embroidery session: the embroidery service opens page 2, the player puts a fashion item in, the
// script rolls a candidate attribute for hole 1, the server answers, the host draws the two material cells
// while their animation runs, the script keeps the candidate and the server embroiders the hole.
#include <map>

#include <time.h>

#include "Demo.h"
#include "EmbroiderHost.h"

namespace {

using demo::Say;
using demo::Hex;
using demo::PrintNewEvents;
namespace N = th::names::EquipEmbroider;

// Names for the seven script events that PrintNewEvents may meet in this session.
const std::map<int, const char*> kEventNames = {
    {534, "OnOpenEquipEmBroid"},        {536, "OnUpdateEquipEmBroidSplit"}, {537, "OnUpdateEquipEmBroidOpen"},
    {538, "OnUpdateEquipEmBroid"},      {539, "OnUpdateEquipEmBroidClear"}, {540, "OnUpdateEquipEmBroidCut"},
    {541, "OnUpdateEquipEmBroidRubbing"}};

// Tells three kinds of cell apart. Type 0 means empty and is skipped, a source of 0 or more is the
// bag cell that was copied, and a negative source means the cell has no bag item behind it, so its
// type and count are printed instead.
void PrintGrid(th::EmbroiderSession& s)
{
    for (int cell = 0; cell < 7; ++cell) {
        if (!s.CellType(cell))
            continue;
        if (s.CellSource(cell) >= 0)
            Say("  dialog cell %d: a copy of bag cell %d", cell, s.CellSource(cell));
        else
            Say("  dialog cell %d: type %d, count %d", cell, s.CellType(cell), s.CellCount(cell));
    }
}

void EmbroiderOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::EmbroiderSession::Factory>(context.Find("CreateEquipEmbroider"));
    if (!factory) {
        Say("CreateEquipEmbroider missing");
        return;
    }
    // The loaded library paces the animation by the system's tick counter: the demo waits between draws.
    th::EmbroiderSession s(factory, {}, 5);
    size_t seen = 0;

    th::FashionSetup fashion;
    fashion.timed = true;
    // 3 * 86400 = 259200 seconds, which is three days.
    fashion.seconds = 3 * 86400;
    fashion.holeCount = 2;
    // The entries start with the hole index and its state: hole 0 has state 2, embroidered, with
    // attribute 21 and value 300. Hole 1 below has state 1, open, and no attribute yet.
    fashion.holes[0] = {0, 2, 21, 300};
    fashion.holes[1] = {1, 1, 0, 0};
    // The pointer is kept because the demo later plays the server and writes the new attribute
    // into this item's data.
    th::ItemView* item = s.GiveFashion(4, fashion);
    s.GiveMaterial(20, th::kEmbroidering, 3);
    // Together with cell 20 this makes 3 + 2 = 5 pieces, split between an unbound and a bound
    // stack.
    s.GiveMaterial(21, th::kEmbroidering, 2, true);
    s.GiveMaterial(30, th::kClearing, 4);
    Say("the bag: a timed fashion item in cell 4 (hole 0 embroidered with attribute 21, hole 1 open),");
    Say("embroidering material in cells 20 (3) and 21 (2, bound), clearing material in cell 30 (4)");

    Say("the player talks to the embroiderer: service 107");
    s.Service(107);
    PrintNewEvents(s.host, kEventNames, seen);
    Say("the player uses the fashion item from the bag (answer %d):", s.Use(4));
    PrintGrid(s);
    for (const auto& [cell, state] : s.Bag().marks)
        Say("  bag cell %d marked (%d)", cell, state);
    PrintNewEvents(s.host, kEventNames, seen);

    s.Lua(N::kLuaRoll, {1});
    int service = 0;
    // The comma expression first lets LastRequestBytes fill in service and then passes its value
    // on. Given as two separate arguments, the order would not be fixed and service could still be
    // read as 0.
    Say("the script rolls hole 1: service %d, bytes 0-13: %s", (s.LastRequestBytes(&service), service),
        Hex(s.LastRequestBytes(), 14).c_str());
    // The first number after the operation is the attribute, 18, and the third is its value, 40;
    // the script reads the same pair back below.
    s.Reply(0, 23, {18, 0, 40, 0});
    Say("the server answers the roll: attribute 18, value 40");
    PrintNewEvents(s.host, kEventNames, seen);
    s.Lua(N::kLuaGetRoll);
    Say("the script reads the candidate: %s", s.Result({N::kKeyHoleIndex, N::kKeyAttr, N::kKeyValue}).c_str());

    Say("the host draws cells 4 and 5 about every 21 ms; each line lists frame@x,y as drawn (one library tick moves both)");
    for (int pair = 1; pair <= 7; ++pair) {
        s.Draw(4, 100, 200);
        // The text is copied before cell 5 is drawn, because the next Draw replaces what Drawn()
        // reports.
        const std::string four = s.Drawn();
        s.Draw(5, 140, 200);
        const std::string five = s.Drawn();
        Say("  draw %d: cell 4 %s, cell 5 %s", pair, four.empty() ? "(stopped)" : four.c_str(),
            five.empty() ? "(stopped)" : five.c_str());
        // The wait is given in nanoseconds: 21 * 1000 * 1000 is 21 ms. Without it the seven pairs
        // would be drawn almost at once and the animation would hardly advance.
        const timespec wait{0, 21 * 1000 * 1000};
        nanosleep(&wait, nullptr);
    }
    const auto& counts = s.host.items.counts;
    Say("counts drawn: cell 4 %d, cell 5 %d (white)", counts[0].first, counts[1].first);

    s.Lua(N::kLuaKeepRoll, {1});
    Say("the script keeps the candidate: bytes 0-6: %s", Hex(s.LastRequestBytes(), 7).c_str());
    // The server embroiders hole 1 with the candidate.
    gw::WriteField<int8_t>(item->data, gw::kEquipDataOffset + 0xcd + 6 + 1, 2);
    // Hole records are 6 bytes apart from offset 0xcd, so hole 1 starts at 0xcd + 6 = 0xd3. The
    // state 2 goes to byte 1 of the record, attribute 18 to byte 2 and the 16-bit value 40 to
    // bytes 4 and 5, the same values as in the roll's answer.
    gw::WriteField<int8_t>(item->data, gw::kEquipDataOffset + 0xcd + 6 + 2, 18);
    gw::WriteField<uint16_t>(item->data, gw::kEquipDataOffset + 0xcd + 6 + 4, 40);
    // The answer comes after the item data has changed, so that the dialog, when it shows the item
    // again, finds the embroidered hole.
    s.Reply(0, 24);
    Say("the server answers: message %d; the dialog shows the item again:", s.host.remind.messages.back());
    PrintGrid(s);
    PrintNewEvents(s.host, kEventNames, seen);
    // The same query as after the roll, repeated to show that keeping the candidate has used it
    // up.
    s.Lua(N::kLuaGetRoll);
    Say("the candidate is forgotten: %s", s.Result().c_str());
}

demo::Register embroider("Embroidery: roll an attribute for hole 1 and keep it", &EmbroiderOnce);

} // namespace
