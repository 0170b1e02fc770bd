// One gem compose: open the dialog, use four level-3 gems of one attribute set from the bag with a compose
// charm there too, read what the script is told, start, let the host draw, answer as the server, draw to the end.
#include <map>
#include <string>

#include "Demo.h"
#include "GemHost.h"

namespace {

using demo::Say;
using demo::PrintNewEvents;
using demo::DrawAndPrint;

// Used only to label the trace; an id that is not listed is still printed, with "?" as its name.
const std::map<int, const char*> kEventNames = {
    {68, "OnOpenEquipComposeDlg"}, {69, "OnUpdateEquipCompose"}, {265, "OnDoCardCompose"}};

// Each step changes the one session s and then prints what changed, so the order of the steps is
// the scenario itself: the grid is filled before the start, the request goes out during the
// drawing, and the answer can come only after the request.
void ComposeOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::ComposeSession::Factory>(context.Find("CreateEquipCardCompose"));
    if (!factory) {
        Say("CreateEquipCardCompose missing");
        return;
    }
    th::ComposeSession s(factory);
    // Starting from 0 makes the first print include the events raised while the session was being
    // set up, the opening of the dialog among them.
    size_t seen = 0;
    Say("Open(0): the player enters state 5, the dialog opens");
    PrintNewEvents(s.host, kEventNames, seen);

    s.SetImage(1, 20, 21, 3);
    s.SetImage(4, 20, 21, 3);
    s.SetImage(5, 20, 21, 2);
    s.SetImage(7, 20, 21, 2);
    s.host.items.itemNames[5555] = "ComposeCharm3";
    th::GiveCharm(s.host, 30, 5555, gw::UseCode::ComposeCharm, false, 2);
    s.AllowPreview(30010);
    Say("the bag: four level-3 gems in cells 10-13 (attributes 5:120 and 9:65543), two compose charms in 30");
    // Bag cells 10 to 13 go into dialog cells 0 to 3 in the order of use. SourceOf(i) reads the
    // bag cell back from the dialog, so the line shows where the gem really landed.
    for (int i = 0; i < 4; ++i) {
        s.GiveGem(10 + i, {.level = 3, .typeId = 20000301});
        s.Use(1, 10 + i);
        Say("the player uses bag cell %d: dialog cell %d shows bag cell %d", 10 + i, i, s.SourceOf(i).second);
        PrintNewEvents(s.host, kEventNames, seen);
    }
    // In the dialog, cell 4 holds the result and cell 5 the charm, after the four gem cells.
    const int drawn = s.DrawCell(4);
    Say("cell 5 shows the charm of bag cell %d; the result cell draws the preview of type 30010 (answer %d)",
        s.SourceOf(5).second, drawn);

    s.Start();
    Say("the script starts the compose: start cue %08X", unsigned(th::CueCodes(s.host).back()));
    Say("the host draws controls 58 and 57; each line lists image:frame@x,y as drawn");
    // The condition is tested before each draw, so drawing stops right after the frame that sent
    // the request, or after 200 frames. The answer is the next frame's number: if draw 40 sends,
    // next is 41 and the line below prints 40.
    int next = DrawAndPrint(s, 1, [&] { return s.host.RequestCount() > 0; }, 200);
    const std::vector<uint8_t> r = s.LastRequest();
    Say("request at draw %d: service %d, bytes 0-28: %s", next - 1, int(s.host.LastRequest()->p[0]),
        demo::Hex(r, 29).c_str());
    // The condition never holds, so exactly three more frames are drawn. They show what the dialog
    // draws while it waits for the server.
    next = DrawAndPrint(s, next, [] { return false; }, 3);

    s.host.Reply(0, 5);
    Say("the server answers result 0 (message %d), success cue %08X", s.host.remind.messages.back(),
        unsigned(th::CueCodes(s.host).back()));
    PrintNewEvents(s.host, kEventNames, seen);
    // Numbering goes on from next, so the frames after the answer follow those of the wait.
    // Drawing ends when the session is idle, with 200 frames as the limit against an endless loop.
    DrawAndPrint(s, next, [&] { return s.Idle(); }, 200);
    Say("the grid is empty again: %d free cells of %d", s.Grid().GetFreeCount(), s.Grid().GetCellCount());
    PrintNewEvents(s.host, kEventNames, seen);
}

demo::Register compose("Gem compose: four level-3 gems into one of level 4", &ComposeOnce);

} // namespace
