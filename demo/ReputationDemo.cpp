// Two reputation records from the server: a rise inside a level, then a jump over a level's min.
#include "Demo.h"
#include "ReserveHost.h"

namespace {

using demo::Say;

// Feeds two reputation records to the module and prints what it posts, shows and attaches after
// each. The table row is added first, since the levels come from it. The print lambda keeps its
// three counters between calls, so the second call lists just the consequences of the second
// record.
void Reputation(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::ReserveSession::ReputationFactory>(context.Find("CreateReputationSystem"));
    if (!factory) {
        Say("CreateReputationSystem missing");
        return;
    }
    th::ReserveSession s(nullptr, factory);
    s.AddReputationRow(3, "Guild");
    Say("reputation 3 \"Guild\": levels Neutral 0, Friendly 10, Honored 30, Revered 60, Exalted 100, max 150");
    size_t posted = 0, formatted = 0, remindPosted = 0;
    auto print = [&] {
        // Events that were not posted are skipped in the output but still counted.
        for (; posted < s.host.hub.events.size(); ++posted) {
            const auto& e = s.host.hub.events[posted];
            if (e.posted)
                Say("posted %d/%d (id %d, new %d, old %d)", e.type, e.sub, int(e.p[0]), int(e.p[1]), int(e.p[2]));
        }
        for (; formatted < s.remind.formatted.size(); ++formatted)
            Say("message %d with \"%s\"", s.remind.formatted[formatted].number, s.remind.formatted[formatted].text.c_str());
        for (; remindPosted < s.remind.posted.size(); ++remindPosted)
            Say("posted through the message service: %d/%d (id %d, value %d)", s.remind.posted[remindPosted].type,
                s.remind.posted[remindPosted].sub, int(s.remind.posted[remindPosted].p[0]),
                int(s.remind.posted[remindPosted].p[1]));
    };
    // With Friendly starting at 10, a value of 8 stays in Neutral and crosses no level.
    s.ReputationRecord(3, 8);
    Say("server: message 15, kind 20, reputation 3 = 8");
    print();
    Say("level text of 8: \"%s\"", s.reputation->GetReputationLevelText(3, 8));
    // The count before the second record shows whether that record made an effect, and the last
    // one is read only then.
    const size_t effects = s.effects.made.size();
    // 64 lies between Revered at 60 and Exalted at 100, so the jump from 8 passes the starts at 10
    // and 30 and ends in Revered.
    s.ReputationRecord(3, 64);
    Say("server: reputation 3 = 64 (past Friendly and Honored: only Revered is announced)");
    print();
    if (s.effects.made.size() > effects)
        Say("effect %s attached to the player at %d", s.effects.made.back().file.c_str(), s.entities.points.back());
    Say("level text of 64: \"%s\"", s.reputation->GetReputationLevelText(3, 64));
}

demo::Register reputation("Reputation: two records, one crossing levels", &Reputation);

} // namespace
