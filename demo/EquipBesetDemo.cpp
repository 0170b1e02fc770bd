// One gem inlay: use a gem from the bag, move the pointer, use the gem on an equipment, let the script read
// the cost and send with a charm, answer as the server, and show the gem already in hole 0.
#include <map>
#include <string>

#include "Demo.h"
#include "InlayLockHost.h"

namespace {

using demo::Say;
using demo::Hex;
using demo::PrintNewEvents;
namespace N = th::names::EquipBeset;

// Gives PrintNewEvents a readable name for the script event numbers expected here.
const std::map<int, const char*> kEventNames = {{64, "OnOpenEquipBesetDlg"}, {65, "OnUpdateEquipBeset"}};

void InlayOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<IEquipBeset* (*)(IKernel*, IModuleManager*, const char*)>(
        context.Find("CreateEquipBeset"));
    if (!factory) {
        Say("CreateEquipBeset missing");
        return;
    }
    th::InlaySession s(factory);
    // One position in the event list serves all the PrintNewEvents calls below, so each call goes
    // on where the previous one stopped.
    size_t seen = 0;
    // The row is for level 5, the level of the gem given next, and it has to be there before the
    // script asks for the cost.
    s.SetGemLevelRow(5, 100, 200, 3000, 400);
    // The gem fits slot 4, which is the slot of the equipment below. Change one without the other
    // and the two no longer match.
    s.GiveGem(10, {.typeId = 50010203, .level = 5, .fitSlots = {4}});
    // Three holes with hole 0 taken leave holes 1 and 2 free, so the first free hole is 1.
    s.GiveEquipment(1, 4, {.typeId = 7100, .slot = 4, .holes = 3, .gems = {{0, 60020011}}});
    s.GiveCharm(20);
    unsigned char* inlaid = s.items.Template(60020011);
    // Five bytes are the four letters and the closing zero, which the name needs to end as a C
    // string.
    std::memcpy(inlaid + th::InlayField::NameText, "Ruby", 5);
    // The attribute is written field by field: 3 in the first byte, 2 in the second and the 16-bit
    // value 12 from the third on. The 3 is the key under which attrNames gets "Attack" below,
    // which lets the tooltip find a name.
    gw::WriteField<int8_t>(inlaid, th::InlayField::GemAttributes, 3);
    gw::WriteField<int8_t>(inlaid, th::InlayField::GemAttributes + 1, 2);
    gw::WriteField<uint16_t>(inlaid, th::InlayField::GemAttributes + 2, 12);
    s.items.attrNames[3] = "Attack";
    Say("the bag: a level-5 gem in cell 10, an equipment with three holes (hole 0 holds a gem of another family)");
    Say("in cell 4, an inlay charm in cell 20");

    s.inlay->Open();
    Say("Open(): the player enters state %d, the grid is emptied", s.host.actors.player.states.entered.back());
    const int armed = s.Use(1, 10);
    Say("the player uses the gem: answer %d, cursor \"%s\"", armed, s.Cursors().back().c_str());
    // This is the starting point. The next point lies 3 and 4 units away, a straight distance of
    // 5, and the last one lies 6 to the side of the start; the two answers are kept to compare
    // them.
    s.MovePointer(100, 200);
    const int near = s.MovePointer(103, 204);
    const int far = s.MovePointer(106, 200);
    Say("the pointer moves from (100, 200) to (103, 204): answer %d; to (106, 200): answer %d", near, far);
    const int used = s.UseOn(1, 10, 1, 4);
    Say("the gem is used on the equipment: answer %d", used);
    Say("  dialog cell 0 shows bag cell %d, cell 1 bag cell %d", s.SourceOf(0).second, s.SourceOf(1).second);
    PrintNewEvents(s.host, kEventNames, seen);
    s.Lua(N::kLuaGetCost);
    Say("the script asks the cost: %.0f (table 22, level 5)", s.LuaResult());
    s.LuaBool(N::kLuaSend, true, {0});
    const th::Event* request = s.host.LastRequest();
    // The first request field is printed as the service number, and the raw bytes show the record
    // just built by the send.
    Say("the script sends with the charm: service %d, bytes 0-14: %s", int(request->p[0]),
        Hex(request->request, 15).c_str());
    s.host.Reply(0, 4);
    Say("the server answers result 0: message %d, cell 1 %s", s.Messages().back(),
        s.Grid().GetView(1) ? "still filled" : "cleared");
    PrintNewEvents(s.host, kEventNames, seen);
    s.Lua(N::kLuaSetOpen, {0});
    Say("the script closes the dialog: the player leaves state %d", s.host.actors.player.states.left.back());
    // The dialog was closed above, so the gem and equipment are put in again before the script can
    // clear cell 1.
    s.PickAndUseOn(10, 4);
    Say("the player picks the gem again and uses it on the equipment; the dialog opens again");
    PrintNewEvents(s.host, kEventNames, seen);
    s.Lua(N::kLuaClearCell, {1});
    // The view is used without a null check, so this relies on cell 1 being filled again, by the
    // gem in hole 0, once the placed gem is cleared.
    Say("the script clears cell 1: it shows the gem of hole 0 (type %d); its tooltip:", s.Grid().GetView(1)->GetTypeId());
    std::string tip = s.Tooltip(1).second;
    // The loop works by reference and so changes tip itself: line breaks become bars, which keeps
    // a tooltip of several lines on one output line.
    for (char& c : tip)
        if (c == '\n')
            c = '|';
    Say("  %s", tip.c_str());
    PrintNewEvents(s.host, kEventNames, seen);
}

demo::Register inlay("Gem inlay: a gem into the first free hole, with a charm", &InlayOnce);

} // namespace
