// The one reader of server message 15: the kind first, then a typed record of that kind copied out with
// memcpy. Each module keeps its own checks on the fields.
#pragma once

#include "ItemRecords.h"
#include "Message15.h"

namespace gw {

// Byte 0 of the record; 0 for a missing payload (no kind of ours).
inline uint8_t Message15Kind(const unsigned char* payload) { return ReadField<uint8_t>(payload, 0); }

// Kind 55: bytes 0..3 and nothing past them. False for a missing payload or another kind.
inline bool ReadHpMpSwitch(const unsigned char* payload, Message15::HpMpSwitchRecord& out)
{
    using namespace Message15;
    if (!payload || Message15Kind(payload) != Kind::HpMpSwitch)
        return false;
    out.kind = ReadField<uint8_t>(payload, HpMpSwitchAt::Kind);
    out.flag = ReadField<uint8_t>(payload, HpMpSwitchAt::Flag);
    out.zero = ReadField<uint8_t>(payload, HpMpSwitchAt::Zero);
    out.autoRefill = ReadField<int8_t>(payload, HpMpSwitchAt::Switch);
    return true;
}

// Kind 20: the id, the value and the uint16 at byte 10251. False for a missing payload or another kind.
inline bool ReadReputationRecord(const unsigned char* payload, Message15::ReputationRecord& out)
{
    using namespace Message15;
    if (!payload || Message15Kind(payload) != Kind::Reputation)
        return false;
    out.kind = ReadField<uint8_t>(payload, ReputationAt::Kind);
    out.id = ReadField<int16_t>(payload, ReputationAt::Id);
    out.value = ReadField<int32_t>(payload, ReputationAt::Value);
    out.tail = ReadField<uint16_t>(payload, ReputationAt::Tail);
    return true;
}

} // namespace gw
