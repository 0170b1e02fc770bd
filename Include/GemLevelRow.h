// Data table 22: one row per gem level with the costs the gem dialogs hand to their scripts (compose,
// decompose, inlay, removal). A missing row costs 0.
#pragma once

#include "HostItems.h"
#include "ItemRecords.h"

namespace gw {

inline constexpr int kGemLevelTable = 22;

// GemLevelRow, packed, read with IResourceMgr::GetRow (22, gem level, 4):
//   +0x00 int32 key: gem level
//   +0x04 int32 compose cost    +0x08 int32 decompose cost
//   +0x0c int32 inlay cost      +0x10 int32 removal cost
namespace GemLevel {
inline constexpr int Key = 0x00;
inline constexpr int ComposeCost = 0x04;
inline constexpr int DecomposeCost = 0x08;
inline constexpr int InlayCost = 0x0c;
inline constexpr int RemovalCost = 0x10;
inline constexpr int RowSize = 0x14;
} // namespace GemLevel

// The row of a gem level, or null (no service, no row).
inline const unsigned char* FindGemLevelRow(IResourceMgr* resources, int gemLevel)
{
    return resources ? resources->GetRow(kGemLevelTable, gemLevel, 4) : nullptr;
}

// One of the GemLevel cost offsets for a gem level; 0 without a row.
inline int32_t GemLevelCost(IResourceMgr* resources, int gemLevel, int costOffset)
{
    const unsigned char* row = FindGemLevelRow(resources, gemLevel);
    return row ? ReadField<int32_t>(row, costOffset) : 0;
}

} // namespace gw
