// A short outfit session: the server lists two outfits, the player selects one, drops a bag item that needs
// confirmation into the preview, saves, binds the outfit to the quick bar and uses it, renames it, and the
// host draws the preview once.
#include <string>

#include "Demo.h"
#include "OutfitSession.h"

namespace {

using demo::Say;
using demo::Hex;
namespace N = th::names::EquipSuit;

// Prints the outfit messages sent since the last call.
void PrintSent(th::OutfitSession& s, size_t& seen)
{
    // The counter belongs to the caller. The loop leaves it equal to the number of messages sent,
    // which is where the next call starts.
    for (; seen < s.Sent().size(); ++seen) {
        const auto& sent = s.Sent()[seen];
        // The first byte is the operation. A message without bytes counts as operation 0, which
        // avoids reading past its end.
        const int op = sent.bytes.empty() ? 0 : sent.bytes[0];
        // Operation 34 has 35 bytes followed by 13 for each entry, with the number of entries in
        // byte 34: two entries give 35 + 26 = 61 bytes. Operation 35 shows 6 bytes, the others 18.
        const size_t shown = op == 34 ? 35 + size_t(sent.bytes[34]) * 13 : op == 35 ? 6 : 2 + 16;
        Say("  outfit channel: message %d, op %d (a=%d, b=%d): %s", sent.message, op, sent.valueA, sent.valueB,
            Hex(sent.bytes, shown).c_str());
    }
}

std::string GridText(th::OutfitSession& s)
{
    std::string out;
    const std::vector<uint64_t> uids = s.GridUids();
    // The index is the cell number and a uid of 0 marks an empty cell, which is left out. With 701
    // at index 0 and 702 at index 3 the text is "cell 0 uid 701, cell 3 uid 702".
    for (size_t p = 0; p < uids.size(); ++p)
        if (uids[p])
            out += (out.empty() ? "" : ", ") + std::string("cell ") + std::to_string(p) + " uid " + std::to_string(uids[p]);
    return out.empty() ? "(empty)" : out;
}

void OutfitSession(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::OutfitSession::Factory>(context.Find("CreateEquipSuit"));
    if (!factory) {
        Say("CreateEquipSuit missing");
        return;
    }
    th::OutfitSession s(factory);
    size_t seen = 0;
    s.GiveEquipment(gw::ContainerId::Bag, 10, 701, 0); // a helmet, position 0
    s.GiveEquipment(gw::ContainerId::Bag, 11, 702, 3); // a coat, position 3
    s.GiveEquipment(gw::ContainerId::Bag, 12, 703, 6); // boots, position 6
    Say("the bag: uid 701 (position 0) in cell 10, 702 (position 3) in cell 11, 703 (position 6) in cell 12");

    for (int p : {0, 3, 6})
        s.KnowType(th::OutfitSession::TypeOf(p));
    s.ListReply({{0, "Knight", -1000, {{0, th::OutfitSession::TypeOf(0), 701}, {3, th::OutfitSession::TypeOf(3), 702}}},
                 {1, "", -1000, {}}});
    Say("server list (2700/8, op 37): outfit 1 \"Knight\" with uids 701 and 702, outfit 2 empty");

    // Outfits count from 0 in the calls and from 1 in the trace, so index 0 is outfit 1.
    s.Click(69, 0);
    Say("the player clicks outfit 1 in the list: the preview shows %s", GridText(s).c_str());

    // Set before the drop, which then leaves a confirmation pending. It goes back to 0 before the
    // server's reply is played.
    s.confirm.answer = 1;
    s.Drop(1, 12, 67, 6);
    Say("the player drops the boots on preview cell 6: the host wants a confirmation (pending %d)",
        s.suit->IsConfirmPending());
    s.suit->ConfirmPending();
    const th::Event* request = s.host.LastRequest();
    Say("  confirmation request: service %d, bytes 0-4: %s", int(request->p[0]), Hex(request->request, 5).c_str());
    s.confirm.answer = 0;
    s.ConfirmReply(0);
    Say("the server confirms (2700/22, op 8): the preview shows %s", GridText(s).c_str());

    s.Lua(N::kLuaSave);
    Say("the script saves the outfit:");
    PrintSent(s, seen);

    // Quick-bar cell 4 gets outfit index 0; the use of cell 4 below relies on this binding.
    s.suit->SetQuickSlotSuit(4, 0);
    Say("the host binds outfit 1 to quick-bar cell 4; the player uses the cell:");
    s.Use(2, 4);
    PrintSent(s, seen);

    s.LuaText(N::kLuaRename, "Paladin");
    Say("the script renames the outfit to \"Paladin\":");
    PrintSent(s, seen);
    s.RenameReply();
    // Checked after the server's reply, because the trace reports the name as confirmed.
    const bool named = s.Tooltip(69, 0).find("Paladin") != std::string::npos;
    Say("the server confirms (op 36): the list tooltip of outfit 1 %s the new name", named ? "shows" : "lacks");

    s.Lua(N::kLuaRotate, {1, 45});
    // Emptied after the rotation and before the draw, so the lines printed below come from the
    // draw alone.
    s.log.Clear();
    s.DrawPreview();
    Say("the player turns the preview by 45 degrees; the host draws control 39:");
    for (const std::string& line : s.log.lines)
        Say("  %s", line.c_str());
}

demo::Register outfits("Saved outfits: list, select, confirm an item, save, quick bar, rename, draw", &OutfitSession);

} // namespace
