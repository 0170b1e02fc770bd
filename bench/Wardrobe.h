// The saved-outfit world the benchmarks share. The outfit components only count their calls.
#pragma once

#include <string>
#include <vector>

#include "OutfitSession.h"
#include "Ui.h"

namespace bench {

// A player with a full bag of equipment, five saved outfits of nineteen items each from it, outfit 0 shown.
class Wardrobe {
public:
    Wardrobe()
    {
        for (int cell = 0; cell < gw::kBagCells; ++cell)
            s.GiveEquipment(gw::ContainerId::Bag, cell, 0x1000 + uint64_t(cell), cell % gw::kEquippedPositions, 1);
        for (int outfit = 0; outfit < gw::kOutfitCount; ++outfit) {
            th::ListBlock block{outfit, "Outfit" + std::to_string(outfit), -1000, {}};
            for (int p = 0; p < gw::kEquippedPositions; ++p) {
                const int cell = outfit * gw::kEquippedPositions + p;
                block.entries.push_back({static_cast<uint8_t>(p), th::OutfitSession::TypeOf(p), 0x1000 + uint64_t(cell)});
            }
            blocks.push_back(block);
        }
        s.log.recording = false;
        s.channel.recording = false;
        s.ListReply(blocks);
        s.Select(0);
    }
    th::OutfitSession s{CreateEquipSuit};
    std::vector<th::ListBlock> blocks;
};

} // namespace bench
