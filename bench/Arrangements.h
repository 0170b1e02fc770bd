// Dialogs as the benchmarks leave them open on the test host's sessions: one arrangement a dialog, shared by
// its own benchmarks and by the frame with every dialog open.
#pragma once

#include "EmbroiderHost.h"
#include "GemHost.h"
#include "RepairSplitHost.h"
#include "ReserveHost.h"

namespace bench {

// Both split tabs filled: the refine output and four material outputs.
inline void FillBothSplitTabs(th::SplitSession& s)
{
    th::SplitYield yield;
    for (int k = 0; k < 4; ++k)
        yield.materials[k][0] = 30001 + k, yield.materials[k][1] = k + 1;
    s.SetRow(5, yield);
    s.GiveEquipment(4);
    s.GiveEquipment(6);
    s.OpenTab(0);
    s.Move(1, 4, 1513);
    s.Move(1, 6, 1515);
}

// Page 2 of the embroidery dialog with a fashion item of three embroidered holes, and material in bag cells
// 1 to lastMaterialCell.
inline void OpenEmbroideryPage(th::EmbroiderSession& s, int lastMaterialCell)
{
    th::FashionSetup fashion;
    fashion.holeCount = 3;
    fashion.holes[0] = {0, 2, 21, 300};
    fashion.holes[1] = {1, 2, 18, 40};
    fashion.holes[2] = {2, 2, 26, 7};
    s.GiveFashion(0, fashion);
    for (int cell = 1; cell <= lastMaterialCell; ++cell)
        s.GiveMaterial(cell, cell % 2 ? th::kEmbroidering : th::kClearing, 5, cell % 3 == 0);
    s.Service(107);
    s.Use(0);
}

// Four gems alike in the compose dialog, their result previewable, and a compose charm in the bag.
inline void PlaceFourWithCharm(th::ComposeSession& s)
{
    s.AllowPreview(30010);
    th::GiveCharm(s.host, 30, 5555, gw::UseCode::ComposeCharm);
    s.PlaceFour();
}

// An equipped reserve container whose restore animations run (timers at the full period).
inline void EquipReserve(th::ReserveSession& s)
{
    th::Reserves r;
    r.current[0] = 640;
    s.GiveContainer(5, r);
    s.container->SetContainer(5, false);
}

} // namespace bench
