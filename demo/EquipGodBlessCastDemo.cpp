// One god-bless cast: open the service, drag an unbound equipment in, choose bound talismans, cast, answer
// as the server, let the host draw the cell until the roll shows (the delay is real time here), accept.
#include <map>

#include <time.h>
#include <unistd.h>

#include "CastMergeHost.h"
#include "Demo.h"

namespace {

using demo::Say;
using demo::PrintNewEvents;
using demo::PrintRequest;

// <chrono> does not compile with the project's GBK execution charset: the C clock instead.
long long MonotonicMs()
{
    timespec now{};
    // The monotonic clock is not moved when the system time is set, so the difference of two
    // readings is a true waiting time.
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are widened before the multiplication. Parts of a millisecond are cut off: 2 s
    // and 345678901 ns give 2000 + 345 = 2345.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const std::map<int, const char*> kEventNames = {
    {477, "OnOpenGodBlessCastDlg"}, {479, "EnableGodBlessButton"}, {480, "OnShowCurrentGodBless"},
    {481, "OnShowLatestGodBless"},  {482, "OnShowGodBlessBtn"},    {483, "OnShowChooseCharm"}};

// The caller keeps mark between calls, so the effect calls printed after the reply and those
// printed at the end come from one running log.
void PrintEffectCalls(th::DialogSession& s, size_t& mark)
{
    for (const std::string& call : s.effects.Since(mark))
        Say("effect service: %s", call.c_str());
}

void CastAccepted(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::CastSession::Factory>(context.Find("CreateEquipGodBlessCast"));
    if (!factory) {
        Say("CreateEquipGodBlessCast missing");
        return;
    }
    th::CastSession s(factory);
    size_t seen = 0, effects = 0;
    s.host.items.attrNames[3] = "Attack";
    s.host.items.attrNames[9] = "Critical";
    s.host.items.itemNames[20497011] = "Talisman(bound)";
    // 301 ties this row to the equipment, whose first range key is set to it below. The attributes
    // 3 and 9 in it are the two named above.
    s.AddRangeRow(301, {{3, 7}, {9, 100}});
    th::CastEquipment equipment;
    equipment.rangeKeys[0] = 301;
    equipment.bound = false;
    equipment.attrs = {{3, 1, 12}};
    s.GiveEquipment(4, equipment);
    // The talisman carries 197, the cast kind of the equipment, and the type id that was given a
    // name above.
    s.GiveTalisman(10, 20497011, 197, true);
    s.host.items.money = 1500;
    Say("the bag: an unbound equipment of cast kind 197 in cell 4 (Attack +12), a bound talisman in cell 10");

    // The service is opened before the script opens the dialog, and the equipment is placed only
    // after both.
    s.OpenService(90);
    s.Open();
    Say("service 90 opens, the script opens the dialog");
    PrintNewEvents(s.host, kEventNames, seen);
    s.Place(4);
    Say("the player drags the equipment into the cell; the talisman choice box (id %d) opens",
        s.host.info.choiceBoxes.back().boxId);
    PrintNewEvents(s.host, kEventNames, seen);
    s.Select(-2, 1);
    Say("the player prefers bound talismans");
    PrintNewEvents(s.host, kEventNames, seen);
    s.Press(66300);
    Say("the player presses cast");
    PrintRequest(s.host, 9);

    // After the result come the rolled values: 9 is the attribute named Critical and 80 its
    // amount.
    s.CastReply(0, {1, 9, 2, 80, 0, 0, 0, 0, 0});
    Say("the server rolls Critical +80%% (result 0)");
    PrintEffectCalls(s, effects);
    // Draws are left out of the log from here on; otherwise the waiting loop could add up to 2000
    // entries to what is printed at the end.
    s.effects.logDraws = false;
    int draws = 0;
    const long long start = MonotonicMs();
    // The roll shows with the second event 482. The limit of 2000 draws, at least 40 s with the 20
    // ms pauses, ends the loop if that event does not come.
    while (s.Events(482).size() < 2 && draws < 2000) {
        s.DrawCell();
        ++draws;
        // The delay runs in real time, so the loop really has to sleep; drawing faster would only
        // use up the draw limit sooner.
        usleep(20000);
    }
    const long long waited = MonotonicMs() - start;
    Say("the host draws the cell every 20 ms: the effect is drawn each time; after %d draws (%lld ms) the roll shows",
        draws, waited);
    PrintNewEvents(s.host, kEventNames, seen);

    s.Press(66302);
    Say("the player accepts the roll");
    PrintRequest(s.host, 6);
    s.host.Reply(0, 27);
    Say("the server keeps it (result 0)");
    PrintNewEvents(s.host, kEventNames, seen);
    // The interface is unloaded before the last print, so the effect calls made while it is torn
    // down are listed too.
    s.host.UnloadUi();
    PrintEffectCalls(s, effects);
}

demo::Register cast("God-bless cast: a cast rolled and accepted", &CastAccepted);

} // namespace
