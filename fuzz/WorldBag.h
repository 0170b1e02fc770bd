// What the fuzz world's bag holds, cell by cell: the moves and the scenes name its items by these.
#pragma once

#include <cstdint>

#include "HpMpReserve.h"

namespace fz {

inline constexpr int kBagItems = 24;
// After them, in cells 24 to 48, the materials of the features, as a client's bag holds them: refine stones,
// four gems alike, a gem to break, the gem charms, fashion items and the embroidery materials, the cast
// talismans and quality scrolls, the raise items and two equipment of one type.
inline constexpr int kFeatureItems = 25;
inline constexpr int kBagCellsUsed = kBagItems + kFeatureItems;
inline constexpr int kPlainStone = 20346030;
inline constexpr int kBoundStone = 20346031;
inline constexpr int kComposeGem = 20000300;
inline constexpr int kBreakGem = 20000500;
inline constexpr int kComposeResultBase = 3001;
// The use codes of the first bag items, cell by cell (then again): the tools, the embroidery materials, the
// reserve container in cell 13.
inline constexpr int16_t kUseCodes[] = {0, 47, 48, 49, 110, 111, 120, 125, 210, 211, 212, 213, 214, gw::UseCode::HpMpReserve};
inline constexpr int kReserveCell = 13;
inline constexpr int16_t kLockUseCode = 125; // with use class 58: the lock item
static_assert(kUseCodes[kReserveCell] == gw::UseCode::HpMpReserve);

// The split tool of the equipment menu: its item row names the tool's cursor at this offset.
inline constexpr int kSplitToolType = 37100501;
inline constexpr int kSplitToolCursorAt = 0x3f;

// Item type ids of the bag: equipment, gems, materials and tools of every feature.
inline constexpr int32_t BagType(int cell) { return 7000 + cell; }

} // namespace fz
