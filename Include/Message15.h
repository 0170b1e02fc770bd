// Server message 15 (event 2700/15, payload at p1): one record whose byte 0 names its kind. Two kinds reach
// this library: 55, the HP/MP container's automatic-refill switch (4 bytes), and 20, a reputation value
// (10253 bytes). A reader looks at byte 0 first and then reads only the bytes of that kind, so a short
// record of one kind is never read as the longer other one.
#pragma once

#include <cstdint>

namespace gw::Message15 {

inline constexpr int Sub = 15; // event 2700/15

namespace Kind {
inline constexpr uint8_t Reputation = 20;
inline constexpr uint8_t HpMpSwitch = 55;
} // namespace Kind

// Kind 55: bytes 0..3.
namespace HpMpSwitchAt {
inline constexpr int Kind = 0;   // uint8 55
inline constexpr int Flag = 1;   // uint8 1 or 2
inline constexpr int Zero = 2;   // uint8 0
inline constexpr int Switch = 3; // int8 automatic refill: 0 off, 1 on
inline constexpr int Size = 4;
} // namespace HpMpSwitchAt

struct HpMpSwitchRecord {
    uint8_t kind;
    uint8_t flag;
    uint8_t zero;
    int8_t autoRefill;
};

// Kind 20: the id, the new value, and a uint16 near the end that must be 0.
namespace ReputationAt {
inline constexpr int Kind = 0;  // uint8 20
inline constexpr int Id = 1;    // int16 reputation id
inline constexpr int Value = 3; // int32 the new value
inline constexpr int Tail = 10251; // uint16, 0 for a record the library takes
inline constexpr int Size = 10253;
} // namespace ReputationAt

struct ReputationRecord {
    uint8_t kind;
    int16_t id;
    int32_t value;
    uint16_t tail;
};

} // namespace gw::Message15
