/*
 * Writes one row for level 4 into the gem level table and reads each cost back through
 * gw::GemLevelCost.
 */
#include <gtest/gtest.h>

#include "GemLevelRow.h"
#include "TestHost.h"

namespace {

TEST(GemLevelRow, EachCostReadsItsOwnFieldAndAMissingRowCostsNothing)
{
    th::ResourceMgr resources;
    unsigned char* row = resources.Table(gw::kGemLevelTable).AddRow(gw::GemLevel::RowSize);
    gw::WriteField<int32_t>(row, gw::GemLevel::Key, 4);
    gw::WriteField<int32_t>(row, gw::GemLevel::ComposeCost, 100);
    gw::WriteField<int32_t>(row, gw::GemLevel::DecomposeCost, 200);
    gw::WriteField<int32_t>(row, gw::GemLevel::InlayCost, 300);
    gw::WriteField<int32_t>(row, gw::GemLevel::RemovalCost, 400);

    const struct {
        int offset;
        int32_t cost;
    } cases[] = {{gw::GemLevel::ComposeCost, 100},
                 {gw::GemLevel::DecomposeCost, 200},
                 {gw::GemLevel::InlayCost, 300},
                 {gw::GemLevel::RemovalCost, 400}};
    // The four costs differ, so reading a wrong offset shows up. Level 5 has no row and a null
    // resource manager offers no table; both must give 0.
    for (const auto& c : cases) {
        EXPECT_EQ(gw::GemLevelCost(&resources, 4, c.offset), c.cost);
        EXPECT_EQ(gw::GemLevelCost(&resources, 5, c.offset), 0);
        EXPECT_EQ(gw::GemLevelCost(nullptr, 4, c.offset), 0);
    }
}

} // namespace
