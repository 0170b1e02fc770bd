/*
 * Checks the gw helpers that read exchange rows straight out of a data table, apart from the
 * module that uses them. Both tests fill a table through AddExchangeRow, one of them writing
 * further fields at the gw::ExchangeRow offsets, and compare what lookups and accessors return for
 * present, absent and out-of-range input.
 */
#include <gtest/gtest.h>

#include "EquipExchangeRow.h"
#include "TestHost.h"

namespace {

// Targets lie TargetSize bytes apart, so {400, 401} fills slots 0 and 1. The row is returned so
// that a test can write more fields.
unsigned char* AddExchangeRow(th::DataTable& table, int32_t key, std::initializer_list<int32_t> targets)
{
    unsigned char* row = table.AddRow(gw::ExchangeRow::RowSize);
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Key, key);
    int j = 0;
    for (int32_t target : targets)
        gw::WriteField<int32_t>(row, gw::ExchangeRow::Targets + gw::ExchangeRow::TargetSize * j++, target);
    return row;
}

TEST(EquipExchangeRow, KeyScanStopsAtAMissingRowTargetScanSkipsIt)
{
    th::DataTable table;
    AddExchangeRow(table, 100, {200});
    table.rows.emplace_back(); // a row the host cannot answer
    AddExchangeRow(table, 300, {400, 401});

    EXPECT_NE(gw::FindExchangeRow(&table, 100), nullptr);
    EXPECT_EQ(gw::FindExchangeRow(&table, 300), nullptr);
    // Row 300 lies behind the gap: the key scan ends before it, the target scan passes on and
    // finds 401 in its second slot.
    EXPECT_EQ(gw::exchangeRowKey(gw::FindExchangeRowByTarget(&table, 401)), 300);
    EXPECT_EQ(gw::FindExchangeRowByTarget(&table, 999), nullptr);
    EXPECT_EQ(gw::FindExchangeRow(nullptr, 100), nullptr);
    EXPECT_EQ(gw::FindExchangeRowByTarget(nullptr, 200), nullptr);
}

TEST(EquipExchangeRow, OnlyQualitiesOneAndTwoAskForAMaterial)
{
    th::DataTable table;
    unsigned char* row = AddExchangeRow(table, 1, {});
    gw::WriteField<int8_t>(row, gw::ExchangeRow::DefaultQuality, 2);
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Quality1Material, 501);
    gw::WriteField<int16_t>(row, gw::ExchangeRow::Quality1Count, 3);
    gw::WriteField<int32_t>(row, gw::ExchangeRow::Quality2Material, 502);
    gw::WriteField<int16_t>(row, gw::ExchangeRow::Quality2Count, 7);

    EXPECT_EQ(gw::exchangeDefaultQuality(row), 2);
    EXPECT_EQ(gw::exchangeQualityMaterial(row, 1).typeId, 501);
    EXPECT_EQ(gw::exchangeQualityMaterial(row, 1).count, 3);
    EXPECT_EQ(gw::exchangeQualityMaterial(row, 2).typeId, 502);
    EXPECT_EQ(gw::exchangeQualityMaterial(row, 2).count, 7);
    // DefaultQuality is 2 here, yet quality 0 yields type 0: the accessor does not fall back to
    // the default by itself.
    for (int quality : {0, 3, -1})
        EXPECT_EQ(gw::exchangeQualityMaterial(row, quality).typeId, 0);
    EXPECT_EQ(gw::exchangeTarget(row, 4), 0);
    EXPECT_EQ(gw::exchangeTarget(row, -1), 0);
}

} // namespace
