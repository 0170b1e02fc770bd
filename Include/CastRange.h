// Data table 77: the value ranges of cast attributes, one row per range key an equipment's template holds
// (ItemTemplate cast range keys, the first and then the second). Read by the god-bless cast dialog, which
// prints the ranges, and by the fighting capability, which values a cast attribute by its range's base.
#pragma once

#include "ItemRecords.h"

namespace gw {

inline constexpr int kCastRangeTable = 77;

// CastRangeRow, packed, key first:
//   +0x0            int32   key
//   +0x4 .. +0x2d   42 bytes not read by this library
//   +0x2e + 8i      range entry i (i = 0..39): +0 uint8 attribute id; +1 not read; +2 uint16 base
//                   (0 = no range); +4..+7 not read
namespace CastRange {
inline constexpr int Key = 0x0;
inline constexpr int Entries = 0x2e;
inline constexpr int EntrySize = 8;
inline constexpr int EntryCount = 40;
inline constexpr int RowSize = Entries + EntrySize * EntryCount;
} // namespace CastRange

struct CastRangeEntry {
    uint8_t attributeId;
    uint16_t base; // 0 = no range
};

inline int32_t castRangeRowKey(const unsigned char* row) { return ReadField<int32_t>(row, CastRange::Key); }

// i outside 0..39 reads as no range.
inline CastRangeEntry castRangeEntry(const unsigned char* row, int i)
{
    if (i < 0 || i >= CastRange::EntryCount)
        return {0, 0};
    const int at = CastRange::Entries + CastRange::EntrySize * i;
    return {ReadField<uint8_t>(row, at), ReadField<uint16_t>(row, at + 2)};
}

// A cast attribute's value range: base * 60 / 100 to base * 160 / 100 (integer division).
inline int castRangeLow(uint16_t base) { return base * 60 / 100; }
inline int castRangeHigh(uint16_t base) { return base * 160 / 100; }

} // namespace gw
