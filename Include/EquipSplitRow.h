// Data table 64: what an equipment yields when it is split, by the split key of its template. Read by the
// equipment split with IDataTable::FindRow (key, 1).
#pragma once

#include "HostItems.h"
#include "ItemRecords.h"

namespace gw {

inline constexpr int kSplitTable = 64;

// EquipSplitRow, packed, unaligned, key first:
//   +0x0             uint8  key: the equipment template's split key (ItemTemplate +0x362)
//   +0x1 + 6k        int32  material k's type id (k = 0..3; above 0 marks a material)
//   +0x5 + 6k        int16  material k's count
//   +0x19            int32  the refine split's output type id
//   +0x1b + 2L       int16  the refine split's output count for refine level L (L = 1..16: +0x1d .. +0x3b)
namespace SplitRow {
inline constexpr int Key = 0x0;
inline constexpr int Materials = 0x1;
inline constexpr int MaterialSize = 6;
inline constexpr int MaterialCountAt = 4; // within a material entry
inline constexpr int MaterialCount = 4;
inline constexpr int RefineOutputType = 0x19;
inline constexpr int RefineOutputCounts = 0x1b; // + 2L
inline constexpr int MaxRefineLevel = 16;
inline constexpr int RowSize = RefineOutputCounts + 2 * MaxRefineLevel + 2;
} // namespace SplitRow
static_assert(SplitRow::RowSize == 0x3d);
static_assert(SplitRow::Materials + SplitRow::MaterialSize * SplitRow::MaterialCount == SplitRow::RefineOutputType);

// ItemTemplate fields the split reads.
namespace SplitTmpl {
inline constexpr int RefineSplittable = 0x2fd; // 0: cannot be refine-split
inline constexpr int SplitKey = 0x362;
} // namespace SplitTmpl

inline uint8_t refineSplittable(const unsigned char* tmpl) { return ReadField<uint8_t>(tmpl, SplitTmpl::RefineSplittable); }
inline uint8_t splitKey(const unsigned char* tmpl) { return ReadField<uint8_t>(tmpl, SplitTmpl::SplitKey); }

struct SplitMaterial {
    int32_t typeId;
    int16_t count;
};
// k outside 0..3 reads as no material.
inline SplitMaterial splitMaterial(const unsigned char* row, int k)
{
    if (k < 0 || k >= SplitRow::MaterialCount)
        return {0, 0};
    const int at = SplitRow::Materials + SplitRow::MaterialSize * k;
    return {ReadField<int32_t>(row, at), ReadField<int16_t>(row, at + SplitRow::MaterialCountAt)};
}
inline bool isSplitMaterial(const SplitMaterial& m) { return m.typeId > 0 && m.count > 0; }

inline int32_t refineSplitOutputType(const unsigned char* row)
{
    return ReadField<int32_t>(row, SplitRow::RefineOutputType);
}
// A level outside 1..16 yields nothing.
inline int16_t refineSplitOutputCount(const unsigned char* row, int level)
{
    if (level < 1 || level > SplitRow::MaxRefineLevel)
        return 0;
    return ReadField<int16_t>(row, SplitRow::RefineOutputCounts + 2 * level);
}

// The row of a template's split key; null without the resource manager, the table, the template or a row.
inline const unsigned char* FindSplitRow(IResourceMgr* resources, const unsigned char* tmpl)
{
    IDataTable* table = resources && tmpl ? resources->GetTable(kSplitTable) : nullptr;
    return table ? table->FindRow(splitKey(tmpl), 1) : nullptr;
}

} // namespace gw
