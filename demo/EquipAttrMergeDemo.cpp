// One attribute transfer: open the service, put the new and the old equipment in, read the preview and the
// scrolls needed, press transfer, choose bound scrolls first, answer as the server, draw the three cells.
#include <map>

#include "CastMergeHost.h"
#include "Demo.h"

namespace {

using demo::Say;
using demo::PrintNewEvents;
using demo::PrintRequest;

// Only names for the trace: an event with an id not listed here is still printed, with "?" as its
// name.
const std::map<int, const char*> kEventNames = {
    {478, "OnOpenEquipMergeDlg"}, {484, "EnableEquipMergeButton"}, {488, "OnUpdateNeedCharm"}};

// Plays the player, the host and the server in turn. The order of the steps matters, as each reply
// answers a request that the step before it caused.
void OneTransfer(const demo::Context& context)
{
    // Find answers the general factory type, so the pointer is cast to the type the session takes.
    // It is tested before the session is built on it.
    auto factory = reinterpret_cast<th::MergeSession::Factory>(context.Find("CreateEquipAttrMerge"));
    if (!factory) {
        Say("CreateEquipAttrMerge missing");
        return;
    }
    th::MergeSession s(factory);
    size_t seen = 0, effects = 0;
    s.host.items.itemNames[th::kScrollType] = "QualityScroll";
    s.AddPair(6001, 6002, 0, 2, 3);
    s.GiveEquipment(5, {.typeId = 6002, .quality = 0});
    s.GiveEquipment(3, {.typeId = 6001, .quality = 2});
    // By the costs printed below, going from quality 0 to 2 takes 2 + 3 = 5 scrolls. The two calls
    // give 2 + 4 = 6, so neither lot is enough alone.
    s.GiveScrolls(20, 2, false);
    s.GiveScrolls(30, 4, true);
    Say("table 88: old type 6001 pairs with new type 6002; raising quality 0 and quality 1 costs 2 and 3 scrolls");
    Say("the bag: new equipment (quality 0) in cell 5, old one (quality 2) in cell 3, scrolls in cells 20 and 30");

    s.OpenService(121);
    s.Open();
    PrintNewEvents(s.host, kEventNames, seen);
    s.Use(1, 5);
    Say("the player right-clicks the new equipment: it goes to cell 0");
    PrintNewEvents(s.host, kEventNames, seen);
    s.Place(3, 1);
    Say("the player drags the old equipment onto cell 1; both cells filled, the preview is asked for");
    PrintRequest(s.host, 10);
    PrintNewEvents(s.host, kEventNames, seen);
    std::vector<uint8_t> record(257, 0);
    // Byte 26 of the otherwise zero record holds the quality the preview shows, here the old
    // equipment's 2.
    record[0x10 + 0xa] = 2;
    s.PreviewReply(0, record);
    Say("the server's preview (quality 2) is shown in cell 2");

    s.Press(66301);
    Say("the player presses transfer: the choice box (id %d) opens", s.host.info.choiceBoxes.back().boxId);
    s.Confirm(-1, 1);
    Say("the player chooses bound scrolls first; the host finds them: ChoiceAccepted %d", s.Accepted().back());
    // Pressing transfer and confirming the box send no transfer yet; this selection does, so the
    // request is read only after it.
    s.Select(-1, 1);
    // Byte 9 of the request, the tenth, holds the number of scroll keys.
    Say("the selection sends the transfer with %d scroll keys", int(s.host.LastRequest()->request[9]));
    PrintRequest(s.host, 30);

    s.TransferReply(0);
    Say("the server transfers (result 0): the cells of the new and the old equipment empty");
    for (const std::string& call : s.effects.Since(effects))
        Say("effect service: %s", call.c_str());
    PrintNewEvents(s.host, kEventNames, seen);
    // Gives the cells x positions 100, 150 and 200, so at 40 wide they do not overlap.
    for (int cell = 0; cell < 3; ++cell)
        s.Draw(th::kMergeControl, cell, 100 + 50 * cell, 200, 40, 40);
    Say("the host draws the three cells; the effect plays over each:");
    for (const std::string& call : s.effects.Since(effects))
        Say("effect service: %s", call.c_str());
}

demo::Register merge("Attribute transfer: one transfer with bound scrolls", &OneTransfer);

} // namespace
