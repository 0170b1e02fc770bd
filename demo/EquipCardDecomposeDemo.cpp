// One gem decompose at a non-player character: the service opens the dialog, the player uses a level-4 gem,
// the script asks the cost and the charms and sends; the server answers.
#include <map>
#include <string>

#include "Demo.h"
#include "GemHost.h"

namespace {

using demo::Say;
using demo::PrintNewEvents;

const std::map<int, const char*> kEventNames = {{531, "OnOpenStoneDecompose"}, {532, "OnCheckDecompose"}};

// Follows the script's own order: the gem is used first, then the cost and the charm count are
// asked, then the decompose is sent. The server's reply comes last because it answers the request
// sent just before.
void DecomposeOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::DecomposeSession::Factory>(context.Find("CreateEquipCardDecompose"));
    if (!factory) {
        Say("CreateEquipCardDecompose missing");
        return;
    }
    th::DecomposeSession s(factory);
    size_t seen = 0;
    Say("ServiceOpen 3100/9 with service 102: the player enters state %d, the dialog opens",
        s.host.actors.player.states.entered.back());
    PrintNewEvents(s.host, kEventNames, seen);

    // The row and the charm are put in place before the gem is used, so they are there for
    // whatever the module reads from then on. The 4 in the first field matches the level of the
    // gem given below.
    unsigned char* row = s.host.resources.Table(22).AddRow(0x14);
    gw::WriteField<int32_t>(row, 0x0, 4);
    gw::WriteField<int32_t>(row, 0x8, 2500);
    s.host.items.itemNames[th::kDecomposeCharmBase + 40] = "DecomposeCharm3";
    th::GiveCharm(s.host, 30, 6666, gw::UseCode::DecomposeCharm, false, 1);
    s.GiveGem(11, {.level = 4, .typeId = 20000411});
    Say("the bag: a level-4 gem (type 20000411) in cell 11, a decompose charm of level 3 in cell 30");
    Say("the player uses the gem: answer %d", s.Use(1, 11));
    // Walks the six cells of the dialog after the single use, so the trace shows what that one
    // action put into each of them.
    for (int cell = 0; cell < 6; ++cell)
        Say("  dialog cell %d shows type %d", cell, s.Grid().GetView(cell)->GetTypeId());
    PrintNewEvents(s.host, kEventNames, seen);

    // The script function leaves its result on the Lua stack, where index -1 is the newest value.
    // It is read before the next call, which pushes values of its own.
    s.Lua(th::names::EquipCardDecompose::kLuaGetCost);
    Say("DecomposeGetCost: %.0f", lua_tonumber(s.host.ui.L, -1));
    // This one leaves two results: the charm count was pushed first and so lies at -2, with the
    // gem's level above it at -1.
    s.Lua(th::names::EquipCardDecompose::kLuaCountCharms);
    Say("CountStoneDeComposeCharm: %.0f charms, gem level %.0f", lua_tonumber(s.host.ui.L, -2),
        lua_tonumber(s.host.ui.L, -1));
    s.Lua(th::names::EquipCardDecompose::kLuaDecompose);
    // The request's bytes are fetched and printed before the reply, so the line shows what the
    // script's call sent and nothing that the answer may set off.
    const std::vector<uint8_t> r = s.LastRequest();
    Say("DecomposeCard: service %d, bytes 0-8: %s", int(s.host.LastRequest()->p[0]), demo::Hex(r, 9).c_str());
    s.host.Reply(0, 16);
    // The free cells are counted after the reply; if the two numbers are equal, the grid has been
    // emptied.
    Say("the server answers result 0: message %d, %d free grid cells of %d", s.host.remind.messages.back(),
        s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    PrintNewEvents(s.host, kEventNames, seen);
}

demo::Register decompose("Gem decompose: a level-4 gem into four of level 3", &DecomposeOnce);

} // namespace
