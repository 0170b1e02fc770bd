/*
 * Checks that an owning cell releases the item view it holds exactly once: when another view
 * replaces it, when it is emptied, or when it is destroyed. Take passes that duty to the caller
 * instead. A grid of such cells must also cope with indexes outside its range without disturbing
 * the cells it has.
 */
#include <gtest/gtest.h>

#include "OwnedView.h"
#include "TestHost.h"

namespace {

using th::ItemView;

TEST(OwnedView, ReleasesEachViewOnceWhenRefilledEmptiedOrDestroyed)
{
    // The views outlive the inner block, so their counts can still be read after the cell is
    // destroyed.
    ItemView first, second, third;
    {
        gw::OwnedView cell;
        cell.Reset(&first);
        cell.Reset(&first); // the same view again stays held
        EXPECT_EQ(first.released, 0);
        cell.Reset(&second);
        EXPECT_EQ(first.released, 1);
        cell.Reset();
        EXPECT_EQ(second.released, 1);
        EXPECT_FALSE(cell);
        cell.Reset(&third);
    }
    EXPECT_EQ(third.released, 1);
    EXPECT_EQ(first.released, 1);
    EXPECT_EQ(second.released, 1);
}

TEST(OwnedView, TakeHandsTheViewOverWithoutReleasingIt)
{
    ItemView view;
    {
        gw::OwnedView cell;
        cell.Reset(&view);
        EXPECT_EQ(cell.Take(), &view);
    }
    EXPECT_EQ(view.released, 0);
}

TEST(OwnedViews, CellsOutsideTheGridTouchNothingAndLeakNothing)
{
    ItemView kept, stray;
    gw::OwnedViews<4> cells;
    cells.Reset(3, &kept);
    for (int cell : {-1, 4, 1 << 30}) {
        cells.Reset(cell); // no view: nothing happens
        EXPECT_EQ(cells.At(cell), nullptr);
        EXPECT_EQ(cells.Get(cell), nullptr);
    }
    // No cell can hold stray, so the refused call must release it at once or its reference would
    // be lost.
    cells.Reset(-1, &stray);
    EXPECT_EQ(stray.released, 1);
    EXPECT_EQ(cells.Get(3), &kept);
    cells.ResetAll();
    EXPECT_EQ(kept.released, 1);
}

} // namespace
