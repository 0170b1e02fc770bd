// One reserve container: the server equips it, restores the character from it, and with automatic refill on
// the frames run until a reserve is low and the gold refill goes out and comes back.
#include "Demo.h"
#include "ReserveHost.h"

namespace {

using demo::Say;
using demo::Hex;

// The three counters belong to the caller and mark how far each list has been printed. A call
// prints the entries past them and moves them on, so nothing appears twice. Output is grouped as
// texts, script events, then packets, so it does not show the order in which entries of different
// kinds arose.
void PrintNew(th::ReserveSession& s, size_t& events, size_t& texts, size_t& packets)
{
    for (; texts < s.host.info.texts.size(); ++texts)
        Say("text: %s", s.host.info.texts[texts].c_str());
    const auto all = s.ScriptEvents();
    for (; events < all.size(); ++events)
        Say("script event 604 UpdateHpMpContainerInfo(%s)", all[events].c_str());
    for (; packets < s.host.packets.packets.size(); ++packets) {
        const auto& p = s.host.packets.packets[packets];
        // Message 31 is seven bytes, the equip six, the gold refill one.
        const size_t length = p.message == 31 ? 7 : p.bytes[0] == 1 ? 1 : 6;
        Say("message %d to the server: %s", p.message, Hex(p.bytes, length).c_str());
    }
}

// The steps build on one another: the equip reply precedes the restore, and the server's switch
// message precedes the Update calls. The same three counters run through all the PrintNew calls.
void Container(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::ReserveSession::ContainerFactory>(context.Find("CreateHpMpContainer"));
    if (!factory) {
        Say("CreateHpMpContainer missing");
        return;
    }
    th::ReserveSession s(factory, nullptr);
    size_t events = 0, texts = 0, packets = 0;
    th::Reserves r;
    r.current[0] = 130;
    r.largest[0] = 120;
    s.GiveContainer(5, r);
    Say("bag cell 5: a reserve container, character HP 130/1000 (at most 120 a restore), the rest full");
    s.container->RequestEquip(5);
    PrintNew(s, events, texts, packets);
    s.Reply121(0, 2, 5);
    Say("server: equipped (121, operation 2, cell 5); the slot shows a copy, bag cell 5 marked %d",
        s.host.items.GetViewAt(1, 5)->GetProperty(gw::ItemProperty::LockedCount));
    PrintNew(s, events, texts, packets);

    th::ItemView* bag = static_cast<th::ItemView*>(s.host.items.GetViewAt(1, 5));
    // With no further offset this hits the current value of block 0, the HP reserve: 130 - 120 =
    // 10. The Restore call below passes the amount but not what is left, so the record is written
    // separately and first.
    gw::WriteField<int32_t>(bag->data, gw::Reserve::BlocksAt, 10); // the server took 120 from the reserve
    s.Restore(101, -120);
    const auto& n = s.remind.numbers.back();
    Say("restore of 120 HP: floating number kind %d over the player at (%d, %d); effect %s attached at %d", n.kind,
        n.x, n.y, s.effects.made.back().file.c_str(), s.entities.points.back());
    PrintNew(s, events, texts, packets);

    s.Lua({1});
    Say("script asks for automatic refill: switch (on %d, mode %d) sent; the state waits for the server",
        s.host.packets.switches.back().first, s.host.packets.switches.back().second);
    s.Switch(1, 0, 1);
    Say("server: message 15, kind 55, automatic refill on");
    PrintNew(s, events, texts, packets);

    s.host.items.gold = 50;
    Say("gold 50; HP reserve 10/1000 is not under 1%% yet");
    // The threshold is strict: 10 of 1000 is exactly 1% and does not count as low, while 9 of 1000
    // is 0.9% and does.
    gw::WriteField<int32_t>(bag->data, gw::Reserve::BlocksAt, 9);
    Say("another restore leaves 9/1000; the host calls Update every 1000 ms:");
    s.Restore(101, -1);
    // Texts and script events from this second restore are skipped, so the loop shows what the
    // Update calls add. The packet counter is left alone, so a packet sent during the restore
    // would still be printed under the first tick.
    texts = s.host.info.texts.size();
    events = s.ScriptEvents().size();
    for (int tick = 1; tick <= 5; ++tick) {
        s.container->Update(1000);
        Say("Update(1000) #%d", tick);
        PrintNew(s, events, texts, packets);
    }
    s.Reply121(0, 1);
    // The cost is parsed back out of the last formatted message, so that text must begin with a
    // number or std::stoi throws.
    Say("server: gold refill done (121, operation 1); cost %d shown, reserves full: HP %d/%d",
        std::stoi(s.remind.formatted.back().text), s.Block(5, 0).current, s.Block(5, 0).total);
    PrintNew(s, events, texts, packets);
}

demo::Register container("HP/MP reserve container: equip, a restore, automatic refill", &Container);

} // namespace
