// The HP/MP reserve container's records: the four reserve blocks of its ItemData, the row of data table
// 108, the reply of server message 121 and the event of a restore. All packed and little-endian.
#pragma once

#include <cstdint>

#include "ItemRecords.h"

namespace gw {

// ---- the reserve blocks of the container's ItemData ----
namespace Reserve {
inline constexpr int BlocksAt = 0x2b; // block k at 43 + 10 k
inline constexpr int BlockSize = 10;
inline constexpr int BlockCount = 4;
inline constexpr int Current = 0; // int32 amount held
inline constexpr int Total = 4;   // int32 capacity
inline constexpr int Largest = 8; // uint16 largest single restore
// Reserve kinds of a restore event, block = kind - FirstKind: character HP, character MP, pet HP, pet MP.
inline constexpr int CharacterHp = 101;
inline constexpr int CharacterMp = 102;
inline constexpr int PetHp = 103;
inline constexpr int PetMp = 104;
inline constexpr int FirstKind = CharacterHp;
} // namespace Reserve
static_assert(Reserve::BlocksAt + Reserve::BlockCount * Reserve::BlockSize <= kItemDataSize);

struct ReserveBlock {
    int32_t current = 0;
    int32_t total = 0;
    uint16_t largest = 0;
};

inline bool IsReserveKind(int kind) { return kind >= Reserve::CharacterHp && kind <= Reserve::PetMp; }

// Block 0..3 of a container's ItemData; another index or a null record reads as an empty block.
inline ReserveBlock reserveBlock(const unsigned char* itemData, int block)
{
    if (!itemData || block < 0 || block >= Reserve::BlockCount)
        return {};
    const int at = Reserve::BlocksAt + Reserve::BlockSize * block;
    return {ReadField<int32_t>(itemData, at + Reserve::Current), ReadField<int32_t>(itemData, at + Reserve::Total),
            ReadField<uint16_t>(itemData, at + Reserve::Largest)};
}

inline void setReserveCurrent(unsigned char* itemData, int block, int32_t current)
{
    if (block >= 0 && block < Reserve::BlockCount)
        WriteField<int32_t>(itemData, Reserve::BlocksAt + Reserve::BlockSize * block + Reserve::Current, current);
}

// A reserve container: UseClass ':' and UseCode 262.
inline bool isReserveContainer(const unsigned char* tmpl)
{
    return tmpl && useClass(tmpl) == kUseClassColon && useCode(tmpl) == UseCode::HpMpReserve;
}

// ---- data table 108, keyed by the container's type id (4 bytes) ----
namespace ReserveRow {
inline constexpr int Table = 108;
inline constexpr int Seconds = 28; // uint8 length of a restore animation
} // namespace ReserveRow

// ---- server message 121 (event 2700/121), the reply to messages 31 and 121 ----
namespace ReserveReply {
inline constexpr int Sub = 121;
inline constexpr int Result = 0;    // int16; not 0: shown as that message
inline constexpr int Operation = 2; // int8
inline constexpr int Cell = 3;      // uint8 bag cell of operation 2
inline constexpr int8_t GoldRefillDone = 1;
inline constexpr int8_t Equipped = 2;
inline constexpr int8_t Unequipped = 3;
inline constexpr int8_t NpcRefillDone = 4;
} // namespace ReserveReply

// ---- event 3300/27 ItemValueChanged: p0 the item's place, p1 its template, p2 the kind, p3 the change ----
namespace ItemPlace {
inline constexpr int Container = 0; // int8
inline constexpr int Cell = 2;      // int8
} // namespace ItemPlace

} // namespace gw
