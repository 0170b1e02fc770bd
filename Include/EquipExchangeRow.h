// Data table 40: which equipment can be exchanged for which upgraded forms, and the materials its quality
// asks for. Read by the equipment exchange (its rows are also answered to other host features) and by the
// attribute transfer, which takes a row's default quality for an equipment whose own quality byte is 0.
#pragma once

#include "HostItems.h"
#include "ItemRecords.h"

namespace gw {

inline constexpr int kExchangeTable = 40;

// EquipExchangeRow, packed, key first:
//   +0x0        int32  key: the type id of an equipment that can be upgraded
//   +0x4 + 32j  target entry j (j = 0..3): int32 type id of an upgraded form; 28 bytes not read
//   +0x84       not read
//   +0x85       int8   default quality (used when the equipment's own quality byte reads 0)
//   +0x86       int32  quality material type for quality 1;  +0x8a int16 its count
//   +0x8c       int32  quality material type for quality 2;  +0x90 int16 its count
namespace ExchangeRow {
inline constexpr int Key = 0x0;
inline constexpr int Targets = 0x4;
inline constexpr int TargetSize = 32;
inline constexpr int TargetCount = 4;
inline constexpr int DefaultQuality = 0x85;
inline constexpr int Quality1Material = 0x86;
inline constexpr int Quality1Count = 0x8a;
inline constexpr int Quality2Material = 0x8c;
inline constexpr int Quality2Count = 0x90;
inline constexpr int RowSize = 0x92;
} // namespace ExchangeRow

inline int32_t exchangeRowKey(const unsigned char* row) { return ReadField<int32_t>(row, ExchangeRow::Key); }
// j outside 0..3 reads as no target.
inline int32_t exchangeTarget(const unsigned char* row, int j)
{
    if (j < 0 || j >= ExchangeRow::TargetCount)
        return 0;
    return ReadField<int32_t>(row, ExchangeRow::Targets + ExchangeRow::TargetSize * j);
}
inline bool exchangeListsTarget(const unsigned char* row, int32_t typeId)
{
    for (int j = 0; j < ExchangeRow::TargetCount; ++j)
        if (exchangeTarget(row, j) == typeId)
            return true;
    return false;
}
inline int8_t exchangeDefaultQuality(const unsigned char* row)
{
    return ReadField<int8_t>(row, ExchangeRow::DefaultQuality);
}

struct QualityMaterial {
    int32_t typeId; // 0: the quality asks for no material
    int16_t count;
};
// Qualities 1 and 2 ask for a material; any other quality for none.
inline QualityMaterial exchangeQualityMaterial(const unsigned char* row, int quality)
{
    if (quality == 1)
        return {ReadField<int32_t>(row, ExchangeRow::Quality1Material), ReadField<int16_t>(row, ExchangeRow::Quality1Count)};
    if (quality == 2)
        return {ReadField<int32_t>(row, ExchangeRow::Quality2Material), ReadField<int16_t>(row, ExchangeRow::Quality2Count)};
    return {0, 0};
}

// The first row, in table order, whose key is the type id; the scan stops at the first missing row.
// Null without the table.
inline const unsigned char* FindExchangeRow(IDataTable* table, int32_t typeId)
{
    if (!table)
        return nullptr;
    const int rows = table->GetRowCount();
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row = table->GetRowAt(i);
        if (!row)
            return nullptr;
        if (exchangeRowKey(row) == typeId)
            return row;
    }
    return nullptr;
}

// The first row that lists the type id among its four targets; missing rows are skipped.
inline const unsigned char* FindExchangeRowByTarget(IDataTable* table, int32_t typeId)
{
    if (!table)
        return nullptr;
    const int rows = table->GetRowCount();
    for (int i = 0; i < rows; ++i) {
        const unsigned char* row = table->GetRowAt(i);
        if (row && exchangeListsTarget(row, typeId))
            return row;
    }
    return nullptr;
}

} // namespace gw
