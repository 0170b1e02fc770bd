// The fighting capability as a player meets it: the interface loads, the host reports changes, the total is
// published, and the detail trees answer the tree controls' questions, draw and explain themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "CapabilityWorld.h"
#include "CastRange.h"
#include "Ui.h"

namespace {

namespace names = th::names::FightingCapability;
using gw::WriteField;

// The module is created under this number, and the tests count the subscriptions, Lua names and
// unregistrations the host recorded for it.
constexpr int kModuleId = 12;
// These two control numbers are the ones the tree callbacks answer for; other numbers, such as 77
// in the tests below, are refused.
constexpr int kOwnTree = 1031;
constexpr int kInspectedTree = 1054;

// Record buffers as the host hands them to callbacks (the tooltip record holds its 4096-byte text area).
struct CallbackRecord {
    // The zero fill matters twice: fields a test does not set read as 0, and a text written
    // without a terminator still ends for Text(). The alignment lets the module read the buffer as
    // a record of 4-byte fields.
    alignas(4) unsigned char bytes[0x1100] = {};
    void* data() { return bytes; }
    // The fields are copied out with memcpy because reading an int32_t through a cast of a byte
    // array would break the aliasing rules.
    int32_t Int(int offset) const
    {
        int32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
    void SetInt(int offset, int32_t v) { std::memcpy(bytes + offset, &v, 4); }
    std::string Text() const { return reinterpret_cast<const char*>(bytes + gw::UiRec::TooltipText); }
};

// The base of all the fixtures here. It creates the module but does not load the interface: each
// test, or its fixture, first fills or removes host parts and then calls LoadUi, because the
// module looks up its components during that load.
class CapabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cap = host.Create(CreateFightingCapabilitySystem, "FightingCapabilitySystem", kModuleId);
        ASSERT_NE(cap, nullptr);
        // Both containers get five cells, so that tests can place items by cell numbers 0 to 4.
        // Tests that need more cells resize again.
        host.items.Container(gw::ContainerId::CapabilityCells)->views.resize(5);
        host.items.Container(gw::ContainerId::PetBag)->views.resize(5);
    }

    // A named table read by row index, the value at byte 1 of each row.
    void IndexTable(const char* name, const std::vector<int32_t>& values)
    {
        // A row is 5 bytes, one leading byte and then the 4-byte value, so the value is unaligned
        // and has to go through WriteField.
        for (int32_t v : values)
            WriteField<int32_t>(host.namedTables.Table(name).AddRow(5), 1, v);
    }
    // The value follows the key without padding, so the key type fixes the row layout: an int16_t
    // key gives 6-byte rows with the value at byte 2, a uint8_t key 5-byte rows with the value at
    // byte 1. A wrong key type would shift the value.
    template <class Key>
    void KeyedRow(th::DataTable& table, Key key, int32_t value)
    {
        unsigned char* row = table.AddRow(static_cast<int>(sizeof(Key)) + 4);
        WriteField<Key>(row, 0, key);
        WriteField<int32_t>(row, sizeof(Key), value);
    }

    // The equipment record lies inside the view's data. Offsets from gw::Equip count from this
    // address, while item kinds without that record use raw offsets from view->data.
    static unsigned char* Eq(th::ItemView* view) { return view->data + gw::kEquipDataOffset; }
    th::Item* Held(int container, int cell) { return host.items.HeldItemAt(container, cell); }

    // Counts since the start of the test, because nothing here clears the event list. Tests
    // therefore compare running totals, not the events of one step.
    int Raised(int id) const
    {
        int n = 0;
        for (const auto& e : host.ui.scriptEvents)
            n += e.id == id;
        return n;
    }
    std::vector<std::pair<int, int>> PropertySets() const { return host.actors.player.propertySets; }

    // Calls one of the module's callbacks as the tree control would.
    int Call(int kind, int controlId, CallbackRecord& record, th::UiControl* control = nullptr)
    {
        // A null control is passed on as it is, which one test uses to check that a tree callback
        // refuses it.
        return host.ui.Invoke(kind, controlId, record.data(), control);
    }
    th::UiControl& Tree(int id) { return host.ui.Control(std::string("tree.") + std::to_string(id), id); }

    th::Image* Img(const char* path) { return th::Images().Find(path); }

    // The order of these members matters: world is built with a reference to host, so host has to
    // be declared first. It is then also destroyed last.
    th::Host host;
    th::CapabilityWorld world{host};
    // Not owned by the fixture. The host's owned list keeps the module alive, which is why the
    // release test empties that list.
    IFightingCapabilitySystem* cap = nullptr;
};

// ---- base ----

TEST_F(CapabilityTest, BaseAddsLevelAndTheFourSources)
{
    host.actors.player.properties[103] = 45;
    world.sourceA.value = 59; // / 20, cut toward zero
    world.sourceB.value = 30;
    host.pworld.capabilityPart = 7;
    world.sourceC.value = 11;
    // The sources are set before the load here, but the negative value below is set after it and
    // still counts, so GetBaseValue asks the sources on each call instead of keeping what it read
    // at load.
    host.LoadUi();
    EXPECT_EQ(cap->GetBaseValue(), 45 + 2 + 30 + 7 + 11);

    // -59 / 20 cut toward zero is -2, so the sum is 91. Rounding down would give -3 and 90.
    world.sourceA.value = -59;
    EXPECT_EQ(cap->GetBaseValue(), 45 - 2 + 30 + 7 + 11);
}

TEST_F(CapabilityTest, MissingSourcesCountZeroAndTheOthersStillCount)
{
    world.sourceB.value = 30;
    world.sourceA.value = 1000;
    host.actors.hasPlayer = false;
    // Removed before LoadUi so that the lookup fails. The 1000 in source A would have added 50;
    // the zero in asked proves that it was not called at all.
    host.Remove(names::kBaseSourceA);
    host.LoadUi();
    EXPECT_EQ(cap->GetBaseValue(), 30);
    EXPECT_EQ(world.sourceA.asked, 0);
}

TEST_F(CapabilityTest, LooksUpItsComponentsInOrderWithoutLoggingMissingOnes)
{
    host.Remove(names::kPetManager);
    host.Remove(th::names::Host::kRenderer);
    // Drops the lookups made while the fixture was set up, so that the list below holds just those
    // of the load.
    host.hub.lookups.clear();
    host.LoadUi();
    namespace h = th::names::Host;
    // A lookup is listed even when it finds nothing, so the two removed components still have
    // their places. The named table manager is asked for twice, and both entries belong to the
    // expected order.
    const std::vector<std::string> expected = {
        h::kGameUi,        h::kRenderer,      h::kItemLogic,         h::kCapabilityProvider, h::kNamedTableMgr,
        names::kPetManager, h::kActorMgr,     names::kPointerService, names::kBaseSourceA,   names::kBaseSourceB,
        names::kBaseSourceC, h::kEffectMgrPlain, h::kInfoPlain,      h::kResourceMgrPlain,   h::kPWorldSystemPlain,
        h::kNamedTableMgr};
    EXPECT_EQ(host.hub.lookups, expected);
    EXPECT_TRUE(host.logger.lines.empty());
    EXPECT_TRUE(th::Images().made.empty()) << "no renderer, no images";
}

TEST_F(CapabilityTest, OnlyTheNineteenEquippedPositionsCount)
{
    // More cells than the 19 that count, so that items can lie just past the limit.
    host.items.Container(gw::ContainerId::Equipped)->views.resize(25);
    for (int pos : {0, 18, 19, 24}) {
        th::ItemView* v = host.items.Give(gw::ContainerId::Equipped, pos, {.typeId = 8000 + pos});
        WriteField<int8_t>(v->data + gw::kEquipDataOffset, 0x38, 10);
        // Each item claims position 0, which is a valid one. The items in cells 19 and 24 can then
        // be left out only because of their cell, and the sum is 10 + 10 from cells 0 and 18.
        host.items.HeldItemAt(gw::ContainerId::Equipped, pos)->equipPos = 0;
    }
    host.LoadUi();
    EXPECT_EQ(cap->GetEquipmentValue(), 20);
}

// ---- one equipment item, every contribution ----

class EquipmentValue : public CapabilityTest {
protected:
    // Builds one item to which every kind of contribution applies, with a different amount for
    // each, so that a wrong total points to the part that is missing. The tests below then change
    // one field at a time.
    void SetUp() override
    {
        // Has to come first: it creates the module and sizes the containers. A failed assertion in
        // it returns from that function alone, not from this one.
        CapabilityTest::SetUp();
        IndexTable(names::kTable1, {10, 20, 30, 40}); // grade 3 -> row 2
        IndexTable(names::kTable2, {5, 6});           // row index 1
        IndexTable(names::kTable3, {100, 200, 300});  // level byte 2
        IndexTable(names::kTable4, {0, 1, 2, 8});     // gem level 3

        // Cast ranges: key 7001 has attribute 9 with base 50; key 7002 lists attribute 5 without a range,
        // then with base 200.
        auto& ranges = host.resources.Table(gw::kCastRangeTable);
        unsigned char* r1 = ranges.AddRow(gw::CastRange::RowSize);
        WriteField<int32_t>(r1, 0, 7001);
        // The range is written into the fourth 8-byte entry, with the attribute in its first byte
        // and the base at byte 2. A search that stopped at the first blank entry would miss it.
        WriteField<uint8_t>(r1, gw::CastRange::Entries + 8 * 3, 9);
        WriteField<uint16_t>(r1, gw::CastRange::Entries + 8 * 3 + 2, 50);
        unsigned char* r2 = ranges.AddRow(gw::CastRange::RowSize);
        WriteField<int32_t>(r2, 0, 7002);
        // Attribute 5 appears twice, and the first entry gets no base. The search has to go on to
        // the second one, with base 200, to arrive at the expected 11.
        WriteField<uint8_t>(r2, gw::CastRange::Entries, 5);
        WriteField<uint8_t>(r2, gw::CastRange::Entries + 8, 5);
        WriteField<uint16_t>(r2, gw::CastRange::Entries + 8 + 2, 200);
        // Value by percent of the base: the first row whose share equals the attribute's value.
        auto& values = host.resources.Table(126);
        // The cast value 40 is 80 percent of base 50 and gives 22; 120 is 60 percent of 200 and
        // gives 11. Shares that match no row add nothing.
        for (auto [percent, value] : {std::pair{60, 11}, {80, 22}, {100, 33}}) {
            unsigned char* row = values.AddRow(5);
            WriteField<uint8_t>(row, 0, static_cast<uint8_t>(percent));
            WriteField<int32_t>(row, 1, value);
        }
        KeyedRow<int32_t>(host.resources.Table(125), 555, 17);

        host.items.attrDivisors[12] = 10;
        // Gem 900 has level 3, which is read as row 3 of the fourth table and gives 8.
        WriteField<int16_t>(host.items.Template(900), gw::Tmpl::GemLevel, 3);

        unsigned char* t = host.items.Template(3001);
        WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys, 7001);
        WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys + 4, 7002);

        view = host.items.Give(gw::ContainerId::Equipped, 4, {.typeId = 3001, .grade = 3});
        // Container 3 is the equipped container and cell 4 holds the item just given. The held
        // item carries the row index and position, the view carries the data record.
        Held(3, 4)->rowIndex = 1;
        unsigned char* e = Eq(view);
        WriteField<int8_t>(e, gw::Equip::LevelByte, 2);
        WriteField<int8_t>(e, 0x38, 4); // enhance
        WriteField<int8_t>(e, gw::Equip::CastAttrCount, 2);
        WriteField<int8_t>(e, gw::Equip::CastAttrs, 9);
        WriteField<uint16_t>(e, gw::Equip::CastAttrs + 2, 40); // 50 * 80 / 100 -> 22
        // The second cast attribute begins four bytes after the first, with its value again at
        // byte 2.
        WriteField<int8_t>(e, gw::Equip::CastAttrs + 4, 5);
        WriteField<int8_t>(e, gw::Equip::CastAttrs + 5, 2);
        WriteField<uint16_t>(e, gw::Equip::CastAttrs + 6, 120); // 200 * 60 / 100 -> 11
        WriteField<int8_t>(e, gw::Equip::EmbroideryHoleCount, 2);
        // Each hole takes 6 bytes. The second hole, at h + 6, has the same attribute and a value
        // of 50, but its second byte is 1 instead of 2, so it must not count; if it did, it would
        // add 50.
        const int h = gw::Equip::EmbroideryHoles;
        WriteField<int8_t>(e, h, 0);
        WriteField<int8_t>(e, h + 1, 2);
        WriteField<int8_t>(e, h + 2, 12);
        WriteField<uint16_t>(e, h + 4, 21); // (21 - 1) / 10 * 10 + 1
        WriteField<int8_t>(e, h + 6, 1);
        WriteField<int8_t>(e, h + 7, 1); // not embroidered
        WriteField<int8_t>(e, h + 8, 12);
        WriteField<uint16_t>(e, h + 10, 50);
        WriteField<int32_t>(e, gw::Equip::EmbroideryId, 555);
        WriteField<int8_t>(e, gw::Equip::GemCount, 1);
        // The gem's type id starts one byte into its entry, hence the + 1.
        WriteField<int32_t>(e, gw::Equip::Gems + 1, 900);
    }

    // The sums behind the expectations: 30 by grade, 6 by row index, 300 by level byte and 4 for
    // enhancement make 340. With 33 for cast attributes, 38 for embroidery and 8 for the gem, the
    // whole item is worth 419.
    static constexpr int kTableParts = 30 + 6 + 300 + 4;
    static constexpr int kCast = 22 + 11;
    static constexpr int kEmbroidery = 21 + 17;
    static constexpr int kGem = 8;
    th::ItemView* view = nullptr;
};

TEST_F(EquipmentValue, EveryContributionAdds)
{
    host.LoadUi();
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), kTableParts + kCast + kEmbroidery + kGem);
    EXPECT_EQ(cap->GetItemValue(view, 0, -1), kTableParts + kCast + kEmbroidery + kGem) << "the flag changes nothing";
    // The item is the only one equipped, so the sum over the equipment has to equal its own value.
    EXPECT_EQ(cap->GetEquipmentValue(), kTableParts + kCast + kEmbroidery + kGem);
}

TEST_F(EquipmentValue, WithoutCountFactorOnlyCastAndEmbroideryCount)
{
    // A factor of 0 takes away the table parts and the gem, 348 together, and leaves 33 + 38 = 71.
    Held(3, 4)->countFactor = 0;
    host.LoadUi();
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), kCast + kEmbroidery);
    WriteField<int32_t>(host.items.Template(3001), 0x32, -1); // the template says it always counts
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), kTableParts + kCast + kEmbroidery + kGem);
}

// An item is worth nothing only when its data is present, the timed flag is set and no seconds are
// left. The steps below break one of these conditions at a time. All writes come after the load,
// so the value is worked out from the current record.
TEST_F(EquipmentValue, TimedItemThatRanOutIsWorthNothing)
{
    host.LoadUi();
    WriteField<uint8_t>(Eq(view), gw::Equip::Timed, 1);
    WriteField<int32_t>(Eq(view), gw::Equip::Seconds, 0);
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), 0);
    WriteField<int32_t>(Eq(view), gw::Equip::Seconds, 60);
    EXPECT_GT(cap->GetItemValue(view, 1, -1), 0);
    WriteField<uint8_t>(Eq(view), gw::Equip::Timed, 0);
    // Negative seconds alone do not expire an item: without the timed flag they are ignored.
    WriteField<int32_t>(Eq(view), gw::Equip::Seconds, -5);
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), kTableParts + kCast + kEmbroidery + kGem);
    view->hasData = false; // a view without its record is not timed
    WriteField<uint8_t>(Eq(view), gw::Equip::Timed, 1);
    WriteField<int32_t>(Eq(view), gw::Equip::Seconds, 0);
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), kTableParts + kCast + kEmbroidery + kGem);
}

TEST_F(EquipmentValue, PositionAndPetIndexDecideWhatCounts)
{
    host.LoadUi();
    // A pet index of -1 asks for the player's own equipment, 0 to 4 for a pet's. For a pet's item,
    // position 13 still gives the table parts and 14 does not, and cast attributes and embroidery
    // are left out, so the first pet case is 340 + 8 = 348.
    struct Case {
        int pos, petIndex, expected;
    } cases[] = {
        {19, -1, kGem},                      // beyond the equipped positions: gems only
        {-1, -1, kGem},
        {13, 0, kTableParts + kGem},         // a pet's item: table parts and gems
        {14, 4, kGem},
        {13, 5, kGem},                       // no such pet
    };
    for (const Case& c : cases) {
        // Only the position stored in the held item changes; the item stays in cell 4.
        // GetItemValue therefore goes by that field and not by the cell.
        Held(3, 4)->equipPos = c.pos;
        EXPECT_EQ(cap->GetItemValue(view, 1, c.petIndex), c.expected) << c.pos << " " << c.petIndex;
    }
}

TEST_F(EquipmentValue, RowIndexesOutsideTheTablesCountNoRow)
{
    // With three table rows out of range and the gem entry empty, just the enhancement of 4
    // remains beside cast and embroidery: 4 + 33 + 38 = 75.
    Held(3, 4)->gradeValue = 0;       // row -1
    Held(3, 4)->rowIndex = 2;         // past the end
    WriteField<int8_t>(Eq(view), gw::Equip::LevelByte, -3);
    WriteField<int32_t>(Eq(view), gw::Equip::Gems + 1, 0); // an empty gem entry
    host.LoadUi();
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), 4 + kCast + kEmbroidery);
    for (const char* name : {names::kTable1, names::kTable2, names::kTable3})
        for (int asked : host.namedTables.Table(name).rowAtAsked)
            EXPECT_TRUE(asked >= 0 && asked < host.namedTables.Table(name).GetRowCount()) << name << " " << asked;
}

TEST_F(EquipmentValue, LevelByteIsTheRowItReads)
{
    host.LoadUi();
    // The level table is read at the byte itself: 0 is its first row; only a byte the table has no row
    // for counts nothing.
    struct Case {
        int8_t levelByte;
        int expectedLevelPart;
    } cases[] = {{0, 100}, {2, 300}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        WriteField<int8_t>(Eq(view), gw::Equip::LevelByte, c.levelByte);
        // The 300 that belongs to level byte 2 is swapped for the part under test, so byte 0 gives
        // 340 - 300 + 100 for the table parts. The cast to int in the message prints a number
        // where an int8_t would print a character.
        EXPECT_EQ(cap->GetItemValue(view, 1, -1), kTableParts - 300 + c.expectedLevelPart + kCast + kEmbroidery + kGem)
            << int{c.levelByte};
    }
}

TEST_F(EquipmentValue, CastAttributeWithoutMatchingShareOrRangeAddsNothing)
{
    // 41 is 82 percent of 50, and the share table has just 60, 80 and 100. Both cast attributes
    // drop out and 340 + 38 + 8 = 386 remains.
    WriteField<uint16_t>(Eq(view), gw::Equip::CastAttrs + 2, 41); // no share of 50 is 41
    WriteField<int8_t>(Eq(view), gw::Equip::CastAttrs + 4, 6);    // attribute 6 has no range
    host.LoadUi();
    EXPECT_EQ(cap->GetItemValue(view, 1, -1), kTableParts + kEmbroidery + kGem);
}

// ---- stars ----

TEST_F(CapabilityTest, StarValueIsComputedInDoubleAndCutTowardZero)
{
    host.LoadUi();
    // Use class 58 with use code 212 is what makes this kind-1 item a star; the kind alone does
    // not, as a plain kind-1 item is worth 0 in a later test.
    WriteField<uint8_t>(host.items.Template(4100), gw::Tmpl::UseClass, 58);
    WriteField<int16_t>(host.items.Template(4100), gw::Tmpl::UseCode, 212);
    th::ItemView* star = host.items.Give(gw::ContainerId::Bag, 0, {.typeId = 4100, .kind = 1});
    // The expected values follow (value - 1) / divisor * 10 + 1, cut toward zero at the end. Value
    // 2 with divisor 3 gives 4.33 and so 4; value 9 with divisor -4 gives -19. A divisor of 0
    // gives 0, and a result too large for an int32_t stops at 2147483647.
    struct Case {
        int divisor, value, expected;
    } cases[] = {
        {10, 1, 1},   {10, 21, 21}, {10, 0, 0}, // -0.1 * 10 + 1 = 0
        {10, 4, 4},   {3, 2, 4},    {20, 0, 0}, // 0.5 is cut to 0
        {10, -1, -1}, {0, 50, 0},   {1, 2147483647, 2147483647},
        {-4, 9, -19},
    };
    for (const Case& c : cases) {
        host.items.attrDivisors[7] = c.divisor;
        // Byte 0x10 of the star's data names the attribute, which selects the divisor set above.
        // The value follows at 0x11, unaligned.
        WriteField<int8_t>(star->data, 0x10, 7);
        WriteField<int32_t>(star->data, 0x11, c.value);
        EXPECT_EQ(cap->GetItemKindValue(star, 0), c.expected) << c.divisor << " " << c.value;
    }
}

// ---- container 30 ----

class ContainerValue : public CapabilityTest {
protected:
    // Puts one kind-17 item into a cell. The type depends on the cell because the grade is stored
    // in the template: two cells sharing a type would share the grade too. The other parts go into
    // the item's own data.
    th::ItemView* Cell(int cell, int grade, uint8_t byteValue, int32_t levelId, const std::vector<int32_t>& keys)
    {
        const int type = 6000 + cell;
        WriteField<int8_t>(host.items.Template(type), 0x25d, static_cast<int8_t>(grade));
        th::ItemView* v = host.items.Give(gw::ContainerId::CapabilityCells, cell, {.typeId = type, .kind = 17});
        WriteField<uint8_t>(v->data, 0x2c, byteValue);
        WriteField<int32_t>(v->data, 0x4b, levelId);
        WriteField<uint8_t>(v->data, 0x2d, static_cast<uint8_t>(keys.size()));
        // The loop stops at the 52 keys the record holds. Key 7 covers bytes 0x4a to 0x4d and so
        // overlaps the level id written at 0x4b, so a cell that tests a level id needs fewer than
        // eight keys.
        for (size_t j = 0; j < keys.size() && j < 52; ++j)
            WriteField<int32_t>(v->data, 0x2e + 4 * static_cast<int>(j), keys[j]);
        return v;
    }
    // A key adds something only if this table has a row for it. The rows hold nothing but the key,
    // since the amount comes from the key's own digits.
    void KnownKeys(const std::vector<int32_t>& keys)
    {
        for (int32_t k : keys)
            WriteField<int32_t>(host.namedTables.Table(names::kTable11).AddRow(4), 0, k);
    }
};

TEST_F(ContainerValue, GradeByteLevelAndKeysAdd)
{
    KnownKeys({1234, 5934});
    // The id 38802345 counts as level 345. The whole cell is worth 4 + 9 + 345 + 3 = 361.
    Cell(0, 3, 9, 388 * 100000 + 2345, {1234, 5934, 1111});
    host.LoadUi();
    // grade 3 -> 4; byte 9; level 345; key 1234 -> hundreds 2 -> 3, 5934 -> 9 -> 0, 1111 unknown -> 0
    EXPECT_EQ(cap->Recalculate(), 4 + 9 + 345 + 3);
}

TEST_F(ContainerValue, EdgeCasesOfEachPart)
{
    // 934 and -1234 are listed as known on purpose: their zero below then comes from the hundreds
    // digit 9 and from the sign, not from a missing row.
    KnownKeys({1234, 934, 1400, -1234});
    struct Case {
        int grade;
        int32_t levelId;
        std::vector<int32_t> keys;
        int expected;
    } cases[] = {
        {5, 0, {}, 0},          {-1, 0, {}, 0},          {4, 0, {}, 6},
        {0, 349 * 100000 + 15, {}, 15}, {0, 348 * 100000 + 15, {}, 15}, {0, 12 * 100000 + 67, {}, 67},
        {0, -5, {}, 0},         {0, 0, {934}, 0},        {0, 0, {1400}, 7},
        {0, 0, {-1234}, 0},     {0, 0, {1234}, 3},
    };
    int cell = 0;
    for (const Case& c : cases) {
        // Empties the cells so that an earlier case cannot add to this one. The cell number goes
        // round all five cells, and a template used again gets its grade rewritten by Cell.
        host.items.Container(gw::ContainerId::CapabilityCells)->views.assign(5, nullptr);
        Cell(cell % 5, c.grade, 0, c.levelId, c.keys);
        // One load is enough, since each Recalculate reads the cells anew.
        if (cell == 0)
            host.LoadUi();
        EXPECT_EQ(cap->Recalculate(), c.expected) << "case " << cell;
        ++cell;
    }
}

TEST_F(ContainerValue, OnlyFiveCellsAndFiftyTwoKeysAreRead)
{
    KnownKeys({1200});
    // Cells 5 and 6 get a value of 1 like the others. If they were read, the sum would be 162
    // instead of 160.
    host.items.Container(gw::ContainerId::CapabilityCells)->views.resize(7);
    for (int cell = 0; cell < 7; ++cell)
        Cell(cell, 0, 1, 0, {});
    // Replaces the first cell. Hundreds digit 2 is worth 3 for each of the 52 keys, 156 in all,
    // and cells 1 to 4 add 1 each. The keys also run over the level id, which then reads as a
    // negative number and adds nothing.
    th::ItemView* full = Cell(0, 0, 0, 0, std::vector<int32_t>(52, 1200));
    WriteField<uint8_t>(full->data, 0x2d, 255); // claims more keys than the record holds
    host.LoadUi();
    EXPECT_EQ(cap->Recalculate(), 4 * 1 + 52 * 3);
}

// ---- item kinds ----

TEST_F(CapabilityTest, EachItemKindHasItsRule)
{
    IndexTable(names::kTable4, {0, 1, 2, 8});
    WriteField<int16_t>(host.items.Template(900), gw::Tmpl::GemLevel, 3);
    for (int level : {5, 8, 9, 0}) {
        unsigned char* row = host.resources.Table(102).AddRow(9);
        // A kind-20 item finds its level here: its template holds the row's key at 0x250, and the
        // level is byte 8 of the row.
        WriteField<int32_t>(row, 0, 100 + level);
        WriteField<int8_t>(row, 8, static_cast<int8_t>(level));
    }
    host.LoadUi();

    int cell = 0;
    // Each item gets a cell of its own, so views kept from earlier steps stay in place while later
    // ones are added.
    auto item = [&](int type, int kind) { return host.items.Give(gw::ContainerId::Bag, cell++, {.typeId = type, .kind = kind}); };
    auto tmpl = [&](int type, int useClass, int useCode) {
        WriteField<uint8_t>(host.items.Template(type), gw::Tmpl::UseClass, static_cast<uint8_t>(useClass));
        WriteField<int16_t>(host.items.Template(type), gw::Tmpl::UseCode, static_cast<int16_t>(useCode));
    };

    EXPECT_EQ(cap->GetItemKindValue(item(900, 7), 0), 8) << "a gem by its level";
    // The same type 900 under another kind is worth nothing, so the kind decides whether the gem
    // rule applies.
    EXPECT_EQ(cap->GetItemKindValue(item(900, 8), 0), 0);
    EXPECT_EQ(cap->GetItemKindValue(item(900, 13), 0), 0);

    // Levels 9 and 0 are worth 0 even with a bonus of 3: outside the valid levels the bonus does
    // not count either.
    for (auto [level, bonus, expected] : {std::tuple{5, 3, 12}, {8, 1, 14}, {9, 3, 0}, {0, 3, 0}}) {
        WriteField<int32_t>(host.items.Template(7000 + level), 0x250, 100 + level);
        th::ItemView* v = item(7000 + level, 20);
        WriteField<uint8_t>(v->data, 0x2f, static_cast<uint8_t>(bonus));
        EXPECT_EQ(cap->GetItemKindValue(v, 0), expected) << "kind 20 level " << level;
    }

    tmpl(7100, 67, 230);
    th::ItemView* pairs = item(7100, 1);
    // The count of 2 stands before the pairs, which take two bytes each. The third pair is written
    // but lies past the count, so the expected sum has terms for the first two alone, on top of a
    // base of 2.
    WriteField<int8_t>(pairs->data, 0x2b, 2);
    for (auto [j, a, b] : {std::tuple{0, 3, 4}, {1, 1, 9}, {2, 5, 5}}) {
        WriteField<int8_t>(pairs->data, 0x2c + 2 * j, static_cast<int8_t>(a));
        WriteField<int8_t>(pairs->data, 0x2d + 2 * j, static_cast<int8_t>(b));
    }
    EXPECT_EQ(cap->GetItemKindValue(pairs, 0), 2 + 8 + 0);
    WriteField<int8_t>(pairs->data, 0x2b, 0);
    EXPECT_EQ(cap->GetItemKindValue(pairs, 0), 2);
    // The base of 2 depends on the template's class and code, so it remains when the item has no
    // data.
    pairs->hasData = false;
    EXPECT_EQ(cap->GetItemKindValue(pairs, 0), 2);

    tmpl(7200, 70, 196);
    th::ItemView* material = item(7200, 17);
    WriteField<uint8_t>(material->data, 0x2c, 9);
    EXPECT_EQ(cap->GetItemKindValue(material, 0), 9) << "valued as a container item";
    // Changing the code in the template changes the answer for an item that already exists: the
    // template is read at the time of the call. The byte of 9 is still in the data but no longer
    // counts.
    tmpl(7200, 70, 195);
    EXPECT_EQ(cap->GetItemKindValue(material, 0), 0);

    EXPECT_EQ(cap->GetItemKindValue(item(7300, 1), 0), 0);
    EXPECT_EQ(cap->GetItemKindValue(nullptr, 0), 0);
}

// ---- pets ----

class PetValue : public CapabilityTest {
protected:
    // Sets up the tables a pet's value is read from. They are kept small, so that each row index
    // in the tests can be followed by hand.
    void SetUp() override
    {
        CapabilityTest::SetUp();
        IndexTable(names::kTable4, {0, 1, 2, 8});
        WriteField<int16_t>(host.items.Template(900), gw::Tmpl::GemLevel, 3);
        IndexTable(names::kTable7, {4, 6});     // H byte 2 -> row 1
        IndexTable(names::kTable8, {0, 5, 9});  // by skill count
        IndexTable(names::kTable9, {0, 13});    // I byte 1
        // Each row is an inclusive range of the attribute sum with its value. The order matters,
        // because a sum outside all ranges takes the last row.
        for (auto [low, high, value] : {std::tuple{0, 499, 3}, {500, 1499, 7}, {1500, 9999, 12}}) {
            unsigned char* row = host.namedTables.Table(names::kTable6).AddRow(12);
            WriteField<int32_t>(row, 0, low);
            WriteField<int32_t>(row, 4, high);
            WriteField<int32_t>(row, 8, value);
        }
        petRow = host.resources.Table(50).AddRow(0x280);
        // The row is found by the pet's type, so this number has to match the typeId in Pet().
        WriteField<int32_t>(petRow, 0, 5001);
        WriteField<int32_t>(petRow, 0x24f, 101); // below 40: no bonus, one extra skill
        WriteField<int32_t>(petRow, 0x253, 102); // below 70: a bonus skill
        WriteField<int32_t>(petRow, 0x257, 0);
        WriteField<int32_t>(petRow, 0x273, 40);
    }

    th::ItemView* Pet(int cell, uint64_t uid)
    {
        th::ItemView* v = host.items.Give(gw::ContainerId::PetBag, cell, {.typeId = 5001, .kind = 3, .uid = uid});
        return v;
    }
    // Puts a pet into a slot of the player's pet manager. An item in the pet bag counts as this
    // pet only if the two uids are equal; its equipment is then found by the slot.
    void Own(int slot, uint64_t uid, const std::string& name)
    {
        auto pet = std::make_unique<th::Pet>();
        pet->uid = uid;
        pet->SetName(name);
        world.pets.pets[slot] = std::move(pet);
    }
    // Writes a record in which all parts of the pet's value are used, some of them negative, for
    // the worked example.
    void Fill(th::ItemView* v)
    {
        unsigned char* d = v->data;
        WriteField<int16_t>(d, 0x26, 45);
        // Pairs of a leading byte and a skill id, 7 bytes apart. In the worked example these four
        // give one raised and one extra skill; the entry with leading byte 0 and the one without
        // an id add nothing.
        const std::tuple<int, int32_t> skills[] = {{1, 1203}, {1, 1201}, {0, 1205}, {1, 0}};
        for (int j = 0; j < 4; ++j) {
            WriteField<uint8_t>(d, 0x91 + 7 * j, static_cast<uint8_t>(std::get<0>(skills[j])));
            WriteField<int32_t>(d, 0x92 + 7 * j, std::get<1>(skills[j]));
        }
        // The four attributes add up to 1000, which falls into the range 500 to 1499 and gives 7.
        for (auto [offset, value] : {std::pair{0x66, 100}, {0x72, 200}, {0x7e, 300}, {0x8a, 400}})
            WriteField<int32_t>(d, offset, value);
        WriteField<int8_t>(d, 0xb9, 2);
        WriteField<int16_t>(d, 0xba, 23);
        WriteField<int8_t>(d, 0xc0, 2);
        // Only the remainder by 100 counts, and it keeps its sign: 1234 gives 34 and -567 gives
        // -67, together -33.
        WriteField<int32_t>(d, 0xc1, 1234);
        WriteField<int32_t>(d, 0xc6, -567);
        WriteField<uint8_t>(d, 0x32, 2);
        WriteField<uint8_t>(d, 0x40, 1);
        WriteField<uint8_t>(d, 0x3c, 3);
        for (int j = 0; j < 3; ++j)
            WriteField<uint8_t>(d, 0x3d + j, static_cast<uint8_t>(5 + j));
    }
    unsigned char* petRow = nullptr;
};

TEST_F(PetValue, WorkedExample)
{
    th::ItemView* pet = Pet(0, 77);
    Fill(pet);
    Own(0, 77, "Ember");
    // Its equipment: a gem (8) and a kind-20 item of level 5 with bonus 3 (12).
    auto* gem = static_cast<th::ItemView*>(host.items.CreateItemView(7, 900));
    unsigned char* row = host.resources.Table(102).AddRow(9);
    WriteField<int32_t>(row, 0, 105);
    WriteField<int8_t>(row, 8, 5);
    WriteField<int32_t>(host.items.Template(7005), 0x250, 105);
    auto* charm = static_cast<th::ItemView*>(host.items.CreateItemView(20, 7005));
    WriteField<uint8_t>(charm->data, 0x2f, 3);
    // The key is the pet's slot and the position on the pet. Slot 0 is where Own put the pet with
    // uid 77.
    world.pets.equipment[{0, 0}] = gem;
    world.pets.equipment[{0, 3}] = charm;
    host.LoadUi();

    // skill-count part 9 (one raised + the band's bonus), extra 1, range 7, pet row 40, level 45, ten 20,
    // fifth 4, remainders 34 - 67, H 6, I 13, weighted bytes 0 + 12 + 28, equipment 20
    const int expected = 9 + 1 + 7 + 40 + 45 + 20 + 4 - 33 + 6 + 13 + 40 + 20;
    // The outputs start at -1 so that the 0 expected in a proves that it was written. The whole
    // value is 172; b collects the skill parts and remainders, -23, and c the level, 20, 4 and the
    // equipment, 89.
    int a = -1, b = -1, c = -1;
    EXPECT_EQ(cap->GetPetValue(pet, &a, &b, &c, 0), expected);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 9 + 1 - 33);
    EXPECT_EQ(c, 45 + 20 + 4 + 20);
    EXPECT_EQ(cap->GetPetValueByIndex(0, &a, &b, &c), expected);
    EXPECT_EQ(cap->GetPetsValue(), expected);
    EXPECT_EQ(cap->GetItemKindValue(pet, 0), expected);
    EXPECT_EQ(cap->GetPetValueByIndex(1, &a, &b, &c), 0);
    EXPECT_EQ(cap->GetPetValueByIndex(-1, &a, &b, &c), 0);
}

TEST_F(PetValue, LevelBandsPickTheTableColumn)
{
    th::ItemView* pet = Pet(0, 77);
    host.LoadUi();
    // Only the level and the band's skills count: 101 gives an extra skill (1), 102 a bonus skill (5), 0 nothing.
    for (auto [level, band] : {std::pair{39, 1}, {40, 5}, {69, 5}, {70, 0}}) {
        WriteField<int16_t>(pet->data, 0x26, static_cast<int16_t>(level));
        EXPECT_EQ(cap->GetPetValue(pet, nullptr, nullptr, nullptr, 0), 3 + 40 + level + band) << level;
    }
    EXPECT_TRUE(host.namedTables.Table(names::kTable7).rowAtAsked.empty()) << "an H byte of 0 is no row";
}

TEST_F(PetValue, AttributeSumOutsideEveryRangeTakesTheLastRow)
{
    th::ItemView* pet = Pet(0, 77);
    WriteField<int16_t>(pet->data, 0x26, 70);
    // 20000 lies above the last range's upper end of 9999, so the value 12 of the last row is
    // used.
    WriteField<int32_t>(pet->data, 0x66, 20000);
    host.LoadUi();
    EXPECT_EQ(cap->GetPetValue(pet, nullptr, nullptr, nullptr, 0), 12 + 40 + 70);
}

TEST_F(PetValue, StrangersAreValuedWithoutEquipment)
{
    th::ItemView* inSlot5 = Pet(4, 78);
    WriteField<int8_t>(inSlot5->data, 0x8, 5);
    th::ItemView* otherUid = Pet(1, 79);
    // Slot 1 holds a pet with uid 80, while the bag item has 79. The gem put on slot 1 must
    // therefore not be added to the item's value.
    Own(1, 80, "Other");
    world.pets.equipment[{1, 0}] = host.items.CreateItemView(7, 900);
    IndexTable(names::kTable4, {});
    host.LoadUi();
    for (th::ItemView* pet : {inSlot5, otherUid}) {
        WriteField<int16_t>(pet->data, 0x26, 70);
        EXPECT_EQ(cap->GetPetValue(pet, nullptr, nullptr, nullptr, 0), 3 + 40 + 70);
    }
    EXPECT_EQ(cap->GetPetValue(nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(PetValue, APetWornByItselfDoesNotRecurse)
{
    th::ItemView* pet = Pet(0, 77);
    WriteField<int16_t>(pet->data, 0x26, 70);
    Own(0, 77, "Loop");
    world.pets.equipment[{0, 0}] = pet;
    host.LoadUi();
    // The pet counts once for itself and once as its own equipment, 113 each, and the chain ends
    // there. Without that stop the call would never return.
    EXPECT_EQ(cap->GetPetValue(pet, nullptr, nullptr, nullptr, 0), 2 * (3 + 40 + 70));
}

// ---- the total, its publication and the events that recompute it ----

TEST_F(CapabilityTest, PropertyIsSetEveryTimeEventOnlyOnChange)
{
    host.LoadUi();
    // The load itself publishes nothing; three calls of Recalculate make exactly the three
    // property writes checked below.
    EXPECT_EQ(cap->Recalculate(), 0);
    EXPECT_EQ(Raised(170), 0) << "a first total of 0 is no change";
    host.actors.player.properties[103] = 5;
    EXPECT_EQ(cap->Recalculate(), 5);
    EXPECT_EQ(Raised(170), 1);
    EXPECT_EQ(cap->Recalculate(), 5);
    EXPECT_EQ(Raised(170), 1);
    ASSERT_EQ(PropertySets().size(), 3u);
    // The total is written to property 147 even when it has not changed, while event 170 is raised
    // only for a total that differs from the last one.
    EXPECT_EQ(PropertySets().back(), std::make_pair(147, 5));
    EXPECT_EQ(host.ui.scriptEvents.back().args, "");
}

TEST_F(CapabilityTest, WithoutTheInterfaceObjectNoEventButStillTheProperty)
{
    host.Remove(th::names::Host::kGameUi);
    host.LoadUi();
    host.actors.player.properties[103] = 5;
    EXPECT_EQ(cap->Recalculate(), 5);
    EXPECT_EQ(Raised(170), 0);
    EXPECT_EQ(PropertySets().size(), 1u);
    // Callbacks are registered through the interface object, so without it there are none; the
    // property goes to the player and does not need it.
    EXPECT_TRUE(host.ui.callbacks.empty());
}

TEST_F(CapabilityTest, TotalWrapsAsAnUnsignedSum)
{
    host.actors.player.properties[103] = 2147483647;
    world.sourceB.value = 2147483647;
    world.sourceC.value = 3;
    host.LoadUi();
    EXPECT_EQ(cap->Recalculate(), 1); // 0x7fffffff * 2 + 3 wraps to 1
    ASSERT_EQ(host.ui.CallLua(names::kLuaGetTotal), 1);
    EXPECT_EQ(lua_tonumber(host.ui.L, -1), 1.0);
}

TEST_F(CapabilityTest, EachTriggerRecomputesAndRebuildsTheOwnTree)
{
    host.LoadUi();
    const std::pair<int, int> triggers[] = {
        {2600, 1132}, {4100, 7},   {3300, 13},  {3300, 3300}, {3300, 14},  {5200, 2},  {5200, 3}, {5200, 5},
        {5200, 6},    {5200, 28},  {5200, 8},   {5200, 9},    {5200, 10},  {5200, 13}, {5200, 14}, {5200, 15},
        {5200, 18},   {5200, 24},  {5200, 19},  {5600, 2},    {5100, 4},   {5100, 5},
    };
    // Tied to the 24 subscriptions at the end of the test: a trigger added to the module's map has
    // to be added here, and both counts raised.
    ASSERT_EQ(std::size(triggers), 22u);
    int level = 0;
    for (auto [type, sub] : triggers) {
        // A new level for each trigger makes each total differ from the one before. Otherwise
        // event 170 would not be raised and its count could not equal the level.
        host.actors.player.properties[103] = ++level;
        EXPECT_EQ(host.Raise(type, sub), 0) << type << "/" << sub;
        EXPECT_EQ(PropertySets().back(), std::make_pair(147, level)) << type << "/" << sub;
        EXPECT_EQ(Raised(170), level);
        // The own tree holds the new base: its row 1 draws it.
        CallbackRecord draw;
        draw.SetInt(gw::UiRec::DrawControl, kOwnTree);
        draw.SetInt(gw::UiRec::DrawCell, 1);
        // Cleared so that the text checked below must come from this draw and not from an earlier
        // trigger.
        host.renderer.texts.clear();
        Call(gw::UiKind::CellDraw, kOwnTree, draw);
        ASSERT_FALSE(host.renderer.texts.empty());
        EXPECT_EQ(host.renderer.texts.back().text, std::to_string(level));
    }
    EXPECT_EQ(host.Raise(5200, 1), 0);
    EXPECT_EQ(PropertySets().size(), 22u) << "an event outside the map recomputes nothing";

    // The map holds 24 rows: the two interface events and the 22 triggers.
    int subscriptions = 0;
    for (const auto& s : host.events.subscriptions)
        subscriptions += s.moduleId == kModuleId;
    EXPECT_EQ(subscriptions, 24);
}

// ---- Lua functions and registration ----

TEST_F(CapabilityTest, RegistersLuaFunctionsThenCallbacksInOrder)
{
    host.LoadUi();
    // Order matters in both comparisons: the lists keep the sequence in which the module
    // registered its functions.
    EXPECT_EQ(host.ui.LuaNames(kModuleId), (std::vector<std::string>{names::kLuaBuildTree, names::kLuaGetTotal}));
    std::vector<std::pair<int, int>> callbacks;
    for (const auto& c : host.ui.callbacks)
        callbacks.push_back({c.kind, c.controlId});
    EXPECT_EQ(callbacks, (std::vector<std::pair<int, int>>{
                             {27, 0}, {26, 0}, {17, 1031}, {17, 1054}, {17, 1230}, {31, 0}, {10, 0}}));
    // Unloading has to remove the callbacks and the Lua functions, the latter with a single call
    // for the module's number.
    host.UnloadUi();
    EXPECT_TRUE(host.ui.callbacks.empty());
    EXPECT_EQ(host.ui.unregistered, std::vector<int>{kModuleId});
}

TEST_F(CapabilityTest, GetTotalPushesTheTotalUnsigned)
{
    host.actors.player.properties[103] = -1;
    host.LoadUi();
    ASSERT_EQ(host.ui.CallLua(names::kLuaGetTotal), 1);
    EXPECT_EQ(lua_tonumber(host.ui.L, -1), 4294967295.0);
    // One property write without any call of Recalculate: asking for the total from Lua works it
    // out and publishes it.
    EXPECT_EQ(PropertySets().size(), 1u);
}

TEST_F(CapabilityTest, BuildTreeTruncatesItsArgument)
{
    th::InspectedPlayer inspected;
    inspected.SetBase(40, 0, 0, 0, 0);
    // The host is given a pointer to the record, so inspected has to live as long as the module
    // may read it.
    host.info.inspected = inspected.bytes();
    host.LoadUi();
    auto inspectedBase = [&] {
        CallbackRecord draw;
        draw.SetInt(gw::UiRec::DrawControl, kInspectedTree);
        draw.SetInt(gw::UiRec::DrawCell, 1);
        host.renderer.texts.clear();
        Call(gw::UiKind::CellDraw, kInspectedTree, draw);
        return host.renderer.texts.empty() ? std::string("none") : host.renderer.texts.back().text;
    };
    EXPECT_EQ(inspectedBase(), "none") << "the inspected tree is built only on request";

    struct Case {
        // The argument is cut toward zero: 1.9 acts as 1 and rebuilds the own tree, 200.5 acts as
        // 200 and builds the inspected one. The write count runs on over the cases, so it stays at
        // 1 after the second. The last case changes nothing, and the inspected tree keeps its row.
        double n;
        size_t propertySets;
        std::string inspectedRow;
    } cases[] = {{2, 0, "none"}, {1.9, 1, "none"}, {200.5, 1, "40"}, {-1.5, 1, "40"}};
    for (const Case& c : cases) {
        EXPECT_EQ(host.ui.CallLua(names::kLuaBuildTree, [&](lua_State* L) { lua_pushnumber(L, c.n); }), 0);
        EXPECT_EQ(PropertySets().size(), c.propertySets) << c.n;
        EXPECT_EQ(inspectedBase(), c.inspectedRow) << c.n;
    }
    EXPECT_EQ(host.ui.CallLua(names::kLuaBuildTree), 0) << "no argument does nothing";
    EXPECT_EQ(PropertySets().size(), 1u);
}

TEST_F(CapabilityTest, CallbacksAndLuaFunctionsOfAReleasedModuleAnswerNothing)
{
    host.LoadUi();
    // Copies are taken because the host's own lists may change when the module goes. They stand
    // for a host that still holds a function after the release.
    const auto callbacks = host.ui.callbacks;
    const auto lua = host.ui.lua;
    cap->Release();
    // Drops the host's reference after Release, so the functions called below have to notice that
    // their module is gone and answer 0 without touching it.
    host.owned.clear();
    for (const auto& c : callbacks) {
        CallbackRecord r;
        r.SetInt(0, kOwnTree);
        r.SetInt(gw::UiRec::DrawControl, kOwnTree);
        EXPECT_EQ(c.callback(r.data(), &Tree(kOwnTree)), 0) << c.kind;
    }
    for (const auto& f : lua) {
        // The stack is reset for each function, and 1 is the argument that would rebuild the own
        // tree if the module were still there.
        lua_settop(host.ui.L, 0);
        lua_pushnumber(host.ui.L, 1);
        EXPECT_EQ(f.function(host.ui.L), 0) << f.name;
    }
}

// ---- skills ----

class SkillCategories : public CapabilityTest {
protected:
    // Sets the provider's answer for a category: rows of 40 bytes, with just the first integer
    // filled in. It replaces what the category had before.
    void Rows(int category, const std::vector<int32_t>& firsts)
    {
        auto& bytes = host.capability.categoryRows[category];
        bytes.assign(firsts.size() * 40, 0);
        for (size_t i = 0; i < firsts.size(); ++i)
            WriteField<int32_t>(bytes.data(), static_cast<int>(40 * i), firsts[i]);
    }
};

TEST_F(SkillCategories, OwnCategoriesByTheirRules)
{
    auto& table5 = host.namedTables.Table(names::kTable5);
    KeyedRow<int16_t>(table5, 301, 40);
    auto& table10 = host.namedTables.Table(names::kTable10);
    KeyedRow<uint8_t>(table10, 4, 9);
    Rows(0, {5, 7});
    Rows(1, {100});
    Rows(2, {301, 302});
    Rows(3, {4, 5});
    Rows(6, {11});
    Rows(10, {1});
    Rows(11, {2});
    Rows(12, {3});
    Rows(4, {1000});
    host.LoadUi();
    // Categories 0, 6, 10, 11 and 12 add up the first integers. Categories 2 and 3 use them as
    // keys into a table instead, where 302 and 5 have no row and add nothing; 1 and 4 give 0
    // whatever they hold.
    EXPECT_EQ(cap->GetCategoryValue(0, true), 12);
    EXPECT_EQ(cap->GetCategoryValue(1, true), 0);
    EXPECT_EQ(cap->GetCategoryValue(2, true), 40);
    EXPECT_EQ(cap->GetCategoryValue(3, true), 9);
    EXPECT_EQ(cap->GetCategoryValue(6, true), 11);
    EXPECT_EQ(cap->GetCategoryValue(4, true), 0);
    EXPECT_EQ(cap->GetSkillsValue(), 12 + 40 + 9 + 11 + 1 + 2 + 3) << "category 1 is not part of it";
}

TEST_F(SkillCategories, AProviderReportingMoreRowsThanTheCategoryKeepsIsReadUpToItsLimit)
{
    auto& table10 = host.namedTables.Table(names::kTable10);
    for (int key = 1; key <= 12; ++key)
        KeyedRow<uint8_t>(table10, static_cast<uint8_t>(key), 1);
    std::vector<int32_t> keys;
    for (int key = 1; key <= 12; ++key)
        keys.push_back(key);
    Rows(3, keys);
    Rows(0, std::vector<int32_t>(20, 1));
    // The answered count is what the provider claims, apart from the rows it wrote. The module has
    // to keep to its own limit and treat a negative count as no rows.
    host.capability.answeredCounts[0] = 1000000; // claims far more than it could have written
    Rows(6, std::vector<int32_t>(128, 1));       // fills the whole buffer it is handed
    host.capability.answeredCounts[6] = -3;
    host.LoadUi();
    // Each category has its own limit: 9 of the 12 rows count for category 3 and 18 of the 20 for
    // category 0, at 1 each. Category 10 takes all 128 rows of 2.
    EXPECT_EQ(cap->GetCategoryValue(3, true), 9);
    EXPECT_EQ(cap->GetCategoryValue(0, true), 18);
    EXPECT_EQ(cap->GetCategoryValue(6, true), 0);
    Rows(10, std::vector<int32_t>(128, 2));
    EXPECT_EQ(cap->GetCategoryValue(10, true), 256);
}

TEST_F(SkillCategories, InspectedCategoriesAreLookedUpNeverAdded)
{
    KeyedRow<int16_t>(host.namedTables.Table(names::kTable5), 11, 40);
    KeyedRow<uint8_t>(host.namedTables.Table(names::kTable10), 4, 9);
    th::InspectedPlayer inspected;
    inspected.SetSkills(0, {5, 7});
    inspected.SetSkills(1, {3});
    inspected.SetSkills(2, {11, 12});
    inspected.SetSkills(3, {4});
    inspected.SetSkills(10, {1, 2, 3});
    inspected.SetSkills(16, {});
    inspected.SetCategory6(77);
    host.info.inspected = inspected.bytes();
    host.LoadUi();
    // Kept to show that the lookup changes nothing. Asking for the absent categories 11 and 17
    // must not add an entry to the host's map, which still has its six nodes afterwards.
    const std::vector<unsigned char> before = inspected.record;

    struct Case {
        int category, expected;
    } cases[] = {{0, 2 + 12}, {1, 1 + 3}, {2, 40}, {3, 9}, {6, 77}, {10, 6}, {11, 0}, {16, 0}, {17, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(cap->GetCategoryValue(c.category, false), c.expected) << c.category;
    EXPECT_EQ(inspected.record, before) << "the host's record is read, never changed";
    EXPECT_EQ(inspected.nodes.size(), 6u);

    th::InspectedPlayer empty;
    // Category 6 has a value in the record, but the answer is still 0 because the map has no
    // elements.
    empty.SetCategory6(77);
    host.info.inspected = empty.bytes();
    EXPECT_EQ(cap->GetCategoryValue(6, false), 0) << "a map without elements answers 0";
    host.info.inspected = nullptr;
    EXPECT_EQ(cap->GetCategoryValue(0, false), 0);
}

TEST_F(SkillCategories, WithoutTheProviderEveryCategoryIsZero)
{
    Rows(0, {5});
    th::InspectedPlayer inspected;
    inspected.SetSkills(0, {5});
    host.info.inspected = inspected.bytes();
    // The inspected record holds its skills itself, and yet without the provider those count 0 as
    // well.
    host.Remove(th::names::Host::kCapabilityProvider);
    host.LoadUi();
    EXPECT_EQ(cap->GetCategoryValue(0, true), 0);
    EXPECT_EQ(cap->GetCategoryValue(0, false), 0);
}

// ---- the detail trees ----

class DetailTree : public PetValue {
protected:
    // Asks for a row's path as the tree control does: the row goes in at offset 0, the number of
    // ids comes back at 4 and the ids from 8 on. The path runs from the row up to its heading and
    // ends with -1.
    std::vector<int32_t> Path(int controlId, int row)
    {
        CallbackRecord r;
        r.SetInt(0, row);
        EXPECT_EQ(Call(gw::UiKind::TreeRowPath, controlId, r, &Tree(controlId)), 1);
        std::vector<int32_t> ids;
        for (int i = 0; i < r.Int(4); ++i)
            ids.push_back(r.Int(8 + 4 * i));
        return ids;
    }
    struct Layout {
        int indent, zero, width, height;
        std::vector<int32_t> children;
        // The defaulted comparison lets EXPECT_EQ compare whole layouts, children included.
        bool operator==(const Layout&) const = default;
    };
    Layout LayoutOf(int controlId, int row)
    {
        CallbackRecord r;
        r.SetInt(0, row);
        // Filled with 99 beforehand, so that the zero expected there must have been written by the
        // callback.
        r.SetInt(8, 99);
        EXPECT_EQ(Call(gw::UiKind::TreeRowLayout, controlId, r, &Tree(controlId)), 1);
        Layout l{r.Int(4), r.Int(8), r.Int(0xc), r.Int(0x10), {}};
        for (int i = 0; i < r.Int(0x24); ++i)
            l.children.push_back(r.Int(0x28 + 4 * i));
        return l;
    }
    // Draws a cell at (100, 200), 240 x 30; answers the texts drawn.
    std::vector<th::Renderer::Text> Draw(int controlId, int row, uint8_t flags = 0)
    {
        CallbackRecord r;
        r.SetInt(gw::UiRec::DrawX, 100);
        r.SetInt(gw::UiRec::DrawY, 200);
        r.SetInt(gw::UiRec::DrawWidth, 240);
        r.SetInt(gw::UiRec::DrawHeight, 30);
        r.SetInt(gw::UiRec::DrawControl, controlId);
        r.SetInt(gw::UiRec::DrawCell, row);
        r.bytes[gw::UiRec::DrawFlags] = flags;
        // Only the text list is cleared for each draw. Image draws pile up until ClearFrames is
        // called, so tests that count frames have to clear them first.
        host.renderer.texts.clear();
        EXPECT_EQ(Call(gw::UiKind::CellDraw, controlId, r), 0);
        return host.renderer.texts;
    }
    static std::vector<std::string> Strings(const std::vector<th::Renderer::Text>& texts)
    {
        std::vector<std::string> out;
        for (const auto& t : texts)
            out.push_back(t.text);
        return out;
    }
    std::vector<th::Image::Draw> Frames(const char* path)
    {
        th::Image* image = Img(path);
        return image ? image->draws : std::vector<th::Image::Draw>{};
    }
    void ClearFrames()
    {
        for (auto& image : th::Images().made)
            image->draws.clear();
    }
};

TEST_F(DetailTree, OwnPetsInSlotsZeroAndTwo)
{
    Own(0, 70, "Ember");
    Own(2, 72, "Frost");
    Pet(0, 70);
    Pet(2, 72);
    host.LoadUi();
    // Nothing is in the trees until they are built. RefreshAll builds them from the state set up
    // above.
    cap->RefreshAll();
    // Row numbers follow the order of the pets found, not their slots: slot 2 is the second pet
    // and becomes row 320, with its detail in 321. A row the tree does not have gives a path of
    // just -1.
    EXPECT_EQ(Path(kOwnTree, 321), (std::vector<int32_t>{321, 320, 300, -1}));
    EXPECT_EQ(Path(kOwnTree, 1), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(Path(kOwnTree, 999), (std::vector<int32_t>{-1}));
    EXPECT_EQ(LayoutOf(kOwnTree, 320), (Layout{0, 0, 212, 66, {321}}));
    EXPECT_EQ(LayoutOf(kOwnTree, 300), (Layout{28, 0, 212, 33, {310, 320}}));
    EXPECT_EQ(LayoutOf(kOwnTree, 1), (Layout{0, 0, 243, 101, {10}}));
    EXPECT_EQ(LayoutOf(kOwnTree, 100), (Layout{0, 0, 243, 138, {110}}));
    EXPECT_EQ(LayoutOf(kOwnTree, 200), (Layout{0, 0, 243, 55, {210}}));
    EXPECT_EQ(LayoutOf(kOwnTree, 400), (Layout{28, 0, 212, 33, {}}));
    EXPECT_EQ(LayoutOf(kOwnTree, 10), (Layout{0, 0, 243, 33, {}}));

    // The pet rows carry the slot: row 320's detail draws slot 2's summary (level 0 for an empty record).
    EXPECT_EQ(Strings(Draw(kOwnTree, 320)), (std::vector<std::string>{"Frost", "44"}));
    EXPECT_EQ(Strings(Draw(kOwnTree, 321)), (std::vector<std::string>{"0", "43", "1"}));

    // Tree callbacks answer only for the two trees.
    CallbackRecord r;
    r.SetInt(0, 1);
    // Set to 7 to show that a refused path question still resets the count to 0, so that a caller
    // does not read old ids.
    r.SetInt(4, 7);
    EXPECT_EQ(Call(gw::UiKind::TreeRowPath, 77, r, &Tree(77)), 0);
    EXPECT_EQ(r.Int(4), 0);
    EXPECT_EQ(Call(gw::UiKind::TreeRowLayout, 77, r, &Tree(77)), 0);
    EXPECT_EQ(Call(gw::UiKind::TreeRowPath, kOwnTree, r, nullptr), 0);
}

TEST_F(DetailTree, CellQueryAnswersEveryCellButTheTotal)
{
    host.LoadUi();
    for (auto [control, row, expected] : {std::tuple{kOwnTree, 1, 1}, {kInspectedTree, 10001, 1}, {kOwnTree, 10000, 0},
                                          {kInspectedTree, 10000, 0}, {77, 1, 0}}) {
        CallbackRecord r;
        r.SetInt(0, control);
        r.SetInt(4, row);
        EXPECT_EQ(Call(gw::UiKind::CellQuery, control, r), expected) << control << " " << row;
        // The answer is given twice, as the return value and in a byte of the record, and the two
        // have to agree.
        EXPECT_EQ(r.bytes[0x19], expected);
    }
}

TEST_F(DetailTree, TotalDigitsInTheOwnTree)
{
    // Ten frames, one per digit. The shape has to be set before LoadUi, since the images are made
    // during the load.
    th::Images().shapes[names::kImage0].frames = 10;
    host.LoadUi();
    auto digits = [&](int32_t level) {
        host.actors.player.properties[103] = level;
        cap->Recalculate();
        ClearFrames();
        Draw(kOwnTree, 10000);
        std::vector<std::pair<int, int>> drawn; // (x, frame)
        for (const auto& d : Frames(names::kImage0))
            drawn.push_back({d.x, d.frame});
        return drawn;
    };
    // x0 100, width 240: the digits are centred, 15 apart.
    EXPECT_EQ(digits(0), (std::vector<std::pair<int, int>>{{100 + (240 - 15) / 2 - 3, 0}}));
    EXPECT_EQ(digits(1205), (std::vector<std::pair<int, int>>{{187, 1}, {202, 2}, {217, 0}, {232, 5}}));
    EXPECT_TRUE(digits(2147483647).empty()) << "ten digits draw nothing";
    EXPECT_TRUE(digits(-123).empty()) << "the one negative digit is not in the strip";
}

TEST_F(DetailTree, InspectedTotalDigitsAreCountedNotTakenFromALogarithm)
{
    th::Images().shapes[names::kImage0].frames = 10;
    th::InspectedPlayer inspected;
    host.info.inspected = inspected.bytes();
    host.LoadUi();
    auto digits = [&](int32_t total) {
        // The total is changed in the record and drawn without a refresh: the inspected total is
        // read when the cell is drawn.
        inspected.SetTotal(total);
        ClearFrames();
        Draw(kInspectedTree, 10000);
        std::vector<std::pair<int, int>> drawn;
        for (const auto& d : Frames(names::kImage0))
            drawn.push_back({d.x, d.frame});
        return drawn;
    };
    // This tree draws from the last digit to the first. For 907 the 7 comes first, at 100 + 142 -
    // 18 = 224, and each further digit lies 15 to the left. The start depends on the digit count,
    // so a wrong count would show in the first position.
    const int right907 = 100 + (240 + 45) / 2 - 18;
    EXPECT_EQ(digits(907), (std::vector<std::pair<int, int>>{{right907, 7}, {right907 - 15, 0}, {right907 - 30, 9}}));
    EXPECT_TRUE(digits(0).empty());
    EXPECT_TRUE(digits(-5).empty());
    // Eight nines: a single-precision logarithm rounds to 8 and would count nine digits.
    const auto nines = digits(99999999);
    ASSERT_EQ(nines.size(), 8u);
    EXPECT_EQ(nines.front().first, 100 + (240 + 15 * 8) / 2 - 18);
    EXPECT_EQ(digits(1000).front().first, 100 + (240 + 15 * 4) / 2 - 18);
}

TEST_F(DetailTree, EffectCellDrawsTheEffectMadeAtLoad)
{
    host.LoadUi();
    ASSERT_EQ(host.effects.effects.size(), 1u);
    EXPECT_EQ(host.effects.effects[0]->file, "GZ60_31168.eff");
    ASSERT_EQ(host.effects.played.size(), 1u);
    Draw(kInspectedTree, 10001);
    ASSERT_EQ(host.effects.drawn.size(), 1u);
    EXPECT_EQ(host.effects.drawn[0].handle, host.effects.played[0]);
    // The effect is drawn at the middle of the cell, half of 240 and half of 30 from its corner.
    EXPECT_EQ(host.effects.drawn[0].x, 100 + 120);
    EXPECT_EQ(host.effects.drawn[0].y, 200 + 15);
}

TEST_F(DetailTree, EachLoadMakesOneEffectThatTheUnloadEnds)
{
    for (int round = 0; round < 2; ++round) {
        host.LoadUi();
        host.UnloadUi();
    }
    ASSERT_EQ(host.effects.effects.size(), 2u);
    for (const auto& effect : host.effects.effects)
        EXPECT_EQ(effect->released, 1);
    EXPECT_EQ(host.effects.stopped, (std::vector<int>{1, 2}));
    host.LoadUi();
    // The third effect has to be released by the load that replaces it, because no unload will
    // come for it.
    host.LoadUi(); // a load without an unload ends the effect it replaces
    EXPECT_EQ(host.effects.effects[2]->released, 1);
    EXPECT_EQ(host.effects.effects[3]->released, 0);
}

TEST_F(DetailTree, ImagesAreMadeAndReleasedInTheirOrder)
{
    host.LoadUi();
    // The fifth image is made after the twelfth, not in number order; the test fixes that
    // sequence.
    const std::vector<std::string> order = {names::kImage0, names::kImage1, names::kImage2, names::kImage3,
                                            names::kImage5, names::kImage6, names::kImage7, names::kImage8,
                                            names::kImage9, names::kImage10, names::kImage11, names::kImage4,
                                            names::kImage12, names::kImage13};
    std::vector<std::string> made;
    for (const auto& image : th::Images().made)
        made.push_back(image->path);
    EXPECT_EQ(made, order);
    // Each image must be released exactly once, so both a leak and a double release would fail
    // here.
    host.UnloadUi();
    for (const auto& image : th::Images().made)
        EXPECT_EQ(image->released, 1) << image->path;
}

TEST_F(DetailTree, RowsDrawIconsValuesAndMarkers)
{
    host.actors.player.properties[103] = 12;
    world.sourceA.value = 40;
    host.LoadUi();
    cap->RefreshAll();
    ClearFrames();
    // Flag 0x10 chooses which of the two markers is drawn. This draw sets it and the next one does
    // not, so each marker image is expected once and the icon twice. The value 14 is level 12 plus
    // 40 / 20.
    EXPECT_EQ(Strings(Draw(kOwnTree, 1, 0x10)), (std::vector<std::string>{"14"}));
    auto texts = Draw(kOwnTree, 1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, 207);
    EXPECT_EQ(texts[0].y, 209);
    EXPECT_EQ(texts[0].argb, 0xFF000000u);
    EXPECT_EQ(texts[0].alignment, 6);
    ASSERT_EQ(Frames(names::kImage3).size(), 2u);
    EXPECT_EQ(Frames(names::kImage3)[0].x, 130);
    EXPECT_EQ(Frames(names::kImage3)[0].y, 206);
    ASSERT_EQ(Frames(names::kImage1).size(), 1u) << "expanded marker once";
    EXPECT_EQ(Frames(names::kImage1)[0].frame, 1);
    EXPECT_EQ(Frames(names::kImage2).size(), 1u) << "collapsed marker once";

    // The base detail row: its icon and the five parts, 21 apart.
    texts = Draw(kOwnTree, 10);
    EXPECT_EQ(Strings(texts), (std::vector<std::string>{"12", "2", "0", "0", "0"}));
    EXPECT_EQ(texts[1].x, 257);
    EXPECT_EQ(texts[1].y, 225);
    EXPECT_EQ(Frames(names::kImage4).size(), 1u);
}

TEST_F(DetailTree, CellsAtTheEdgeOfTheCoordinateRangeDrawWithoutOverflow)
{
    th::Images().shapes[names::kImage0].frames = 10;
    host.actors.player.properties[103] = 123456789;
    host.LoadUi();
    cap->RefreshAll();
    for (int row : {10000, 10001, 1, 10, 110, 210, 300}) {
        CallbackRecord r;
        // The cell's corner is close to the ends of the int32_t range and its size is the largest
        // possible, so adding offsets in plain signed arithmetic would overflow. The rows are
        // chosen so that the different kinds of cell are all drawn.
        r.SetInt(gw::UiRec::DrawX, 2147483600);
        r.SetInt(gw::UiRec::DrawY, -2147483600);
        r.SetInt(gw::UiRec::DrawWidth, 2147483647);
        r.SetInt(gw::UiRec::DrawHeight, 2147483647);
        r.SetInt(gw::UiRec::DrawControl, kOwnTree);
        r.SetInt(gw::UiRec::DrawCell, row);
        EXPECT_EQ(Call(gw::UiKind::CellDraw, kOwnTree, r), 0);
    }
    // The total 123456789 has nine digits, the most that are drawn, so the digits are still drawn
    // at such coordinates.
    EXPECT_EQ(Frames(names::kImage0).size(), 9u);
}

TEST_F(DetailTree, EquipmentDetailPlacesEachSlotAndFoldsTheExtraSlotsIntoEleven)
{
    for (int pos = 0; pos < 19; ++pos) {
        th::ItemView* v = host.items.Give(gw::ContainerId::Equipped, pos, {.typeId = 8000 + pos});
        WriteField<int8_t>(Eq(v), 0x38, static_cast<int8_t>(pos + 1)); // each worth its position + 1
    }
    host.LoadUi();
    cap->RefreshAll();
    const auto texts = Draw(kOwnTree, 110);
    ASSERT_EQ(texts.size(), 14u);
    // The order in which the slots are drawn. The place depends on the slot itself: odd slots are
    // in the right column, and two slots share a line, so slot 13 is at x 297, y 324.
    const int slots[14] = {4, 6, 0, 2, 8, 10, 13, 1, 3, 9, 11, 12, 7, 5};
    for (int i = 0; i < 14; ++i) {
        const int slot = slots[i];
        // Slot 11 takes in positions 14 to 18 as well: 12 + 15 + 16 + 17 + 18 + 19 = 97. The other
        // slots show their own value.
        const int value = slot == 11 ? 12 + 15 + 16 + 17 + 18 + 19 : slot + 1;
        EXPECT_EQ(texts[i].text, std::to_string(value)) << slot;
        EXPECT_EQ(texts[i].x, 100 + 80 + 117 * (slot % 2)) << slot;
        EXPECT_EQ(texts[i].y, 200 + 4 + 20 * (slot / 2)) << slot;
        EXPECT_EQ(texts[i].w, 30);
    }
}

TEST_F(DetailTree, SkillDetailAsksForEachCategoryAsItDrawsIt)
{
    for (auto [category, first] : {std::pair{0, 5}, {3, 0}, {12, 1}, {11, 2}, {10, 4}, {2, 0}, {6, 9}}) {
        auto& bytes = host.capability.categoryRows[category];
        bytes.assign(40, 0);
        WriteField<int32_t>(bytes.data(), 0, first);
    }
    host.LoadUi();
    cap->RefreshAll();
    // Switched on after the refresh, so the list holds just the questions asked while the row is
    // drawn.
    host.capability.recordAsked = true;
    const auto texts = Draw(kOwnTree, 210);
    EXPECT_EQ(host.capability.asked, (std::vector<int>{0, 3, 12, 11, 10, 2, 6}));
    ASSERT_EQ(texts.size(), 5u);
    // Seven categories make five texts. Categories 12, 11 and 10 are shown as one number, 1 + 2 +
    // 4 = 7, and the other four have their own.
    const std::tuple<std::string, int, int> expected[5] = {
        {"5", 195, 203}, {"0", 195, 224}, {"7", 195, 245}, {"0", 287, 203}, {"9", 287, 224}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(texts[i].text, std::get<0>(expected[i])) << i;
        EXPECT_EQ(texts[i].x, std::get<1>(expected[i])) << i;
        EXPECT_EQ(texts[i].y, std::get<2>(expected[i])) << i;
    }
}

TEST_F(DetailTree, InspectedTreeReadsTheRecord)
{
    th::Images().shapes[names::kImage0].frames = 10;
    th::InspectedPlayer inspected;
    inspected.SetBase(30, 2, 3, 4, 5);
    inspected.SetPetCount(2);
    inspected.SetPet(0, 10, 20, 30, "ABCDEFGHIJKLM", 13); // a full 13-byte name without its NUL
    inspected.SetPet(1, 1, 2, 3, "Pip", 4);
    // The claimed count is cut to the five entries the record has. They are worth 6, 7, 8, 9 and
    // 10, hence the total of 40 and no row 460.
    inspected.SetContainerCount(7); // more than the five it holds
    for (int k = 0; k < 5; ++k)
        inspected.SetContainer(k, 1, 2, 3, k, "Seal", 5);
    th::ItemView* worn = host.items.Give(gw::ContainerId::Bag, 0, {.typeId = 8100});
    WriteField<int8_t>(Eq(worn), 0x38, 9);
    // The same item is worn in two slots at 9 each. The heading shows 18, and so does slot 11,
    // because slot 16 is folded into it.
    inspected.SetEquipView(11, worn);
    inspected.SetEquipView(16, worn);
    // The byte after the first name (the next entry's first line) is not a NUL either: the name is read
    // within its 13 bytes.
    host.info.inspected = inspected.bytes();
    host.LoadUi();
    cap->RefreshAll();

    EXPECT_EQ(Strings(Draw(kInspectedTree, 1)), (std::vector<std::string>{"44"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 100)), (std::vector<std::string>{"18"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 300)), (std::vector<std::string>{"66"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 310)), (std::vector<std::string>{"ABCDEFGHIJKLM", "60"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 321)), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 400)), (std::vector<std::string>{"40"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 450)), (std::vector<std::string>{"Seal", "10"}));
    EXPECT_EQ(Strings(Draw(kInspectedTree, 451)), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(Draw(kInspectedTree, 460).empty());
    EXPECT_EQ(Strings(Draw(kInspectedTree, 10)), (std::vector<std::string>{"30", "2", "3", "4", "5"}));
    const auto equipment = Draw(kInspectedTree, 110);
    ASSERT_EQ(equipment.size(), 14u);
    EXPECT_EQ(equipment[10].text, "18") << "slot 11 folds in slot 16";
}

TEST_F(DetailTree, WithoutARecordTheInspectedTreeIsZero)
{
    host.LoadUi();
    cap->RefreshAll();
    for (int row : {1, 100, 200, 300, 400})
        EXPECT_EQ(Strings(Draw(kInspectedTree, row)), (std::vector<std::string>{"0"})) << row;
    // There is no pet in an absent record, so row 310 does not exist and its path is just the end
    // mark.
    EXPECT_EQ(Path(kInspectedTree, 310), (std::vector<int32_t>{-1}));
    EXPECT_EQ(LayoutOf(kInspectedTree, 300).children, std::vector<int32_t>{});
}

TEST_F(DetailTree, PetNamesNeedTheirGateImageAndRenderer)
{
    // The missing image has to be set before the load, when images are made. Without it the pet's
    // name line draws no text at all, while the detail row below it is unaffected.
    th::Images().shapes[names::kImage10].missing = true;
    Own(0, 70, "Ember");
    Pet(0, 70);
    host.LoadUi();
    cap->RefreshAll();
    EXPECT_TRUE(Draw(kOwnTree, 310).empty());
    EXPECT_FALSE(Draw(kOwnTree, 311).empty());
    EXPECT_TRUE(Draw(1230, 1).empty()) << "control 1230 draws nothing";
}

TEST_F(DetailTree, ContainerRowsAndTheirBreakdown)
{
    WriteField<int8_t>(host.items.Template(6002), 0x25d, 2);
    // The 22 bytes are the 21 characters and the terminator. The row shows the first 15
    // characters.
    std::memcpy(host.items.Template(6002) + 0x1c, "A very long seal name", 22);
    th::ItemView* v = host.items.Give(gw::ContainerId::CapabilityCells, 3, {.typeId = 6002, .kind = 17});
    WriteField<uint8_t>(v->data, 0x2c, 5);
    WriteField<int32_t>(v->data, 0x4b, 1200042);
    host.LoadUi();
    cap->RefreshAll();
    EXPECT_EQ(Strings(Draw(kOwnTree, 410)), (std::vector<std::string>{"A very long sea", "49"}));
    // Grade 2 gives 2, the byte gives 5, the id 1200042 gives level 42 and there are no keys: 49
    // together. The item lies in cell 3 but is the first one found, so its rows are 410 and 411.
    EXPECT_EQ(Strings(Draw(kOwnTree, 411)), (std::vector<std::string>{"2", "5", "42", "0"}));
    EXPECT_EQ(Path(kOwnTree, 411), (std::vector<int32_t>{411, 410, 400, -1}));
    EXPECT_EQ(LayoutOf(kOwnTree, 410), (Layout{0, 0, 212, 77, {411}}));
}

// ---- tooltips ----

class Tooltips : public DetailTree {
protected:
    void SetUp() override
    {
        DetailTree::SetUp();
        Own(0, 70, "Ember");
        Pet(0, 70);
        host.items.Give(gw::ContainerId::CapabilityCells, 0, {.typeId = 6000, .kind = 17});
        host.LoadUi();
        cap->RefreshAll();
        // The tooltip code finds the tree by this path, so the control needs exactly this name to
        // be measured from.
        tree = &host.ui.Control(names::kTreePath, kOwnTree);
        tree->rect[0] = 50;
        tree->rect[1] = 60;
        // Rows are answered at screen points; the pointer is given in screen points too.
        for (int row : {10, 110, 210, 311, 411}) {
            // The row's corner as the control reports it, in screen points and with a fraction.
            // Less the control's own corner and the fraction this is (300, 400), so the pointer
            // that Hover sets lies exactly dx and dy from the row.
            tree->answers[{224, row}] = 50 + 300.7;
            tree->answers[{225, row}] = 60 + 400.2;
        }
    }
    // Hovers row `row` of a tree at (dx, dy) from the row's corner; answers the callback's answer.
    int Hover(int row, int dx, int dy, int controlId = kOwnTree)
    {
        record = CallbackRecord{};
        record.SetInt(0, controlId);
        record.SetInt(4, row);
        record.SetInt(0x10, 300 + dx);
        record.SetInt(0x14, 400 + dy);
        // Marks the text area so that an empty text can be told from one that was never written:
        // an answered call replaces the marks, a refused one leaves them.
        std::memset(record.bytes + 0x1c, 'q', 8);
        return Call(gw::UiKind::CellTooltip, controlId, record);
    }
    th::UiControl* tree = nullptr;
    CallbackRecord record;
};

TEST_F(Tooltips, BaseRowByBand)
{
    struct Case {
        int dy;
        const char* text;
    } cases[] = {{5, names::kTipBase1}, {15, names::kTipBase1}, {20, ""}, {30, names::kTipBase2},
                 {50, names::kTipBase3}, {56, names::kTipBase4}, {75, names::kTipBase4}, {90, names::kTipBase5},
                 {98, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Hover(10, 60, c.dy), 1) << c.dy;
        EXPECT_EQ(record.Text(), c.text) << c.dy;
    }
    ASSERT_FALSE(world.pointer.tracked.empty());
    // The pointer service is handed the addresses of the two coordinates inside the caller's
    // record, not copies of them.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(world.pointer.tracked.back().first), record.bytes + 0x10);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(world.pointer.tracked.back().second), record.bytes + 0x14);
}

TEST_F(Tooltips, EquipmentZonesReuseTheirTextUntilThePointerLeaves)
{
    EXPECT_EQ(Hover(110, 60, 5), 1); // column 1, row 1
    EXPECT_EQ(record.Text(), names::kTipEquip);
    EXPECT_EQ(Hover(110, 61, 6), 1);
    EXPECT_EQ(record.Text(), names::kTipEquip) << "the cached text within the zone";
    EXPECT_EQ(Hover(110, 130, 6), 1); // between the columns
    EXPECT_EQ(record.Text(), "");
    // The bands are 22 high, and the seventh ends at 12 + 22 * 6 = 144. One point above the edge
    // still has the text, the edge itself has none.
    EXPECT_EQ(Hover(110, 200, 12 + 22 * 6 - 1), 1); // column 2, row 7
    EXPECT_EQ(record.Text(), names::kTipEquip);
    EXPECT_EQ(Hover(110, 200, 12 + 22 * 6), 1); // on the band's edge
    EXPECT_EQ(record.Text(), "");
}

TEST_F(Tooltips, SkillZonesHaveTheirOwnTexts)
{
    struct Case {
        int dx, dy;
        const char* text;
    } cases[] = {{40, 5, names::kTipSkill1}, {214, 22, names::kTipSkill2}, {122, 30, names::kTipSkill3},
                 {140, 42, names::kTipSkill4}, {60, 62, names::kTipSkill5}, {140, 50, ""}, {125, 10, ""},
                 {60, 62, names::kTipSkill5}};
    for (const Case& c : cases) {
        EXPECT_EQ(Hover(210, c.dx, c.dy), 1);
        EXPECT_EQ(record.Text(), c.text) << c.dx << "," << c.dy;
    }
}

TEST_F(Tooltips, PetAndContainerDetailTexts)
{
    struct Case {
        int row, dx, dy;
        const char* text;
    } cases[] = {{311, 31, 3, names::kTipPet1},   {311, 95, 30, names::kTipPet2}, {311, 50, 50, names::kTipPet3},
                 {311, 50, 70, ""},                {311, 120, 10, ""},             {311, 50, 10, names::kTipPet1},
                 {411, 0, 5, names::kTipContainer1}, {411, 0, 35, names::kTipContainer2},
                 {411, 0, 45, names::kTipContainer3}, {411, 0, 75, names::kTipContainer4}, {411, 0, 40, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Hover(c.row, c.dx, c.dy), 1);
        EXPECT_EQ(record.Text(), c.text) << c.row << " " << c.dx << "," << c.dy;
    }
}

TEST_F(Tooltips, RowsWithoutTextsAndRefusals)
{
    EXPECT_EQ(Hover(1, 10, 10), 1);
    EXPECT_EQ(record.Text(), "");
    EXPECT_EQ(Hover(10, 60, 5, 77), 0) << "another control";
    EXPECT_EQ(record.bytes[0x1c], 'q');
    // Without the control there is no corner to measure from. The call is refused before the
    // pointer service is asked, which the unchanged count confirms.
    host.ui.controls.erase(names::kTreePath);
    const size_t tracked = world.pointer.tracked.size();
    EXPECT_EQ(Hover(10, 60, 5), 0) << "no tree control to measure from";
    EXPECT_EQ(world.pointer.tracked.size(), tracked);
    EXPECT_EQ(Hover(200, 60, 5), 1) << "rows that need no measure still answer";
}

} // namespace
