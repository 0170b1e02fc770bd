// A player for the fighting-capability benchmarks: a shape of items, pets, skills and container items on the
// test host, with every table the module reads, and the module loaded for it.
#pragma once

#include <memory>
#include <vector>

#include "CapabilityWorld.h"
#include "CastRange.h"
#include "Modules.h"

namespace bench::capability {

namespace names = th::names::FightingCapability;

// The amounts that set how much the module has to work through for one player. The constructor
// copies counts into int8 or uint8 fields of the items, so a value has to fit its byte; the loops
// that write the records run to the same counts.
struct Shape {
    int gemsPerItem;
    int castsPerItem;
    int holesPerItem;
    int pets;
    int itemsPerPet;
    int containerItems;
    int keysPerItem;
    // Selects between the full row counts listed in the constructor and four rows for each
    // category.
    bool fullCategories;
};

// One gem on each equipped item and two pets without items; no container items, and four rows in
// each category.
constexpr Shape kTypical = {1, 0, 0, 2, 0, 0, 0, false};
// Five pets and five container items take up all the places the constructor makes in the pet bag
// and in the capability cells.
constexpr Shape kHeavy = {3, 2, 3, 5, 6, 5, 52, true};

// A player with the shape's items, pets and skills on the test host, and every table the module reads.
class Player {
public:
    // Fills the tables and items first and creates the module last, so whatever it reads while
    // loading is already in place. Numbers repeated between the steps (7000, 555, 5001, 900) link
    // an item to its table row and have to change together.
    explicit Player(const Shape& shape)
    {
        for (const char* name : {names::kTable1, names::kTable2, names::kTable3, names::kTable4, names::kTable7,
                                 names::kTable8, names::kTable9})
            for (int i = 0; i < 20; ++i)
                gw::WriteField<int32_t>(host.namedTables.Table(name).AddRow(5), 1, i + 1);
        // Back-to-back ranges, each with its index as the result: row 3 holds 3000, 3999 and 3.
        for (int i = 0; i < 10; ++i) {
            unsigned char* row = host.namedTables.Table(names::kTable6).AddRow(12);
            gw::WriteField<int32_t>(row, 0, i * 1000);
            gw::WriteField<int32_t>(row, 4, i * 1000 + 999);
            gw::WriteField<int32_t>(row, 8, i);
        }
        // Keys 0 to 63 are the same span that the category rows below take with i % 64.
        for (int key = 0; key < 64; ++key) {
            unsigned char* b = host.namedTables.Table(names::kTable5).AddRow(6);
            gw::WriteField<int16_t>(b, 0, static_cast<int16_t>(key));
            gw::WriteField<int32_t>(b, 2, key);
            unsigned char* c = host.namedTables.Table(names::kTable10).AddRow(5);
            gw::WriteField<uint8_t>(c, 0, static_cast<uint8_t>(key));
            gw::WriteField<int32_t>(c, 1, key);
        }
        // The container items' keys follow the same formula with j % 40. As 40 is a multiple of 4,
        // each of them equals a row here: k = 5 gives 1105, and so does j = 45.
        for (int k = 0; k < 40; ++k)
            gw::WriteField<int32_t>(host.namedTables.Table(names::kTable11).AddRow(4), 0, 1000 + 100 * (k % 4) + k);

        // The two rows are keyed 7000 and 7001, the pair that Equipment writes into every
        // template.
        auto& ranges = host.resources.Table(gw::kCastRangeTable);
        for (int key = 0; key < 2; ++key) {
            unsigned char* row = ranges.AddRow(gw::CastRange::RowSize);
            gw::WriteField<int32_t>(row, 0, 7000 + key);
            for (int i = 0; i < gw::CastRange::EntryCount; ++i) {
                gw::WriteField<uint8_t>(row, gw::CastRange::Entries + 8 * i, static_cast<uint8_t>(i + 1));
                gw::WriteField<uint16_t>(row, gw::CastRange::Entries + 8 * i + 2, 100);
            }
        }
        // The value is an integer division, so neighbouring rows can share it: 60 and 65 both give
        // 6.
        for (int percent = 60; percent <= 160; percent += 5) {
            unsigned char* row = host.resources.Table(126).AddRow(5);
            gw::WriteField<uint8_t>(row, 0, static_cast<uint8_t>(percent));
            gw::WriteField<int32_t>(row, 1, percent / 10);
        }
        // Equipment stores this same 555 on items that have embroidery holes.
        gw::WriteField<int32_t>(host.resources.Table(125).AddRow(8), 0, 555);
        unsigned char* petRow = host.resources.Table(50).AddRow(0x280);
        gw::WriteField<int32_t>(petRow, 0, 5001);
        gw::WriteField<int32_t>(petRow, 0x253, 102);
        gw::WriteField<int32_t>(petRow, 0x273, 40);

        // Gems 900 to 902 get levels 1 to 3. Equipped items use 900 + g and pet items 900 + k % 3,
        // so a shape with more than three gems per item would need more templates here.
        for (int g = 0; g < 3; ++g)
            gw::WriteField<int16_t>(host.items.Template(900 + g), gw::Tmpl::GemLevel, static_cast<int16_t>(g + 1));
        host.items.attrDivisors[12] = 10;

        for (int pos = 0; pos < gw::kEquippedPositions; ++pos)
            Equipment(gw::ContainerId::Equipped, pos, 3000 + pos, shape);

        host.items.Container(gw::ContainerId::PetBag)->views.resize(5);
        for (int slot = 0; slot < shape.pets; ++slot) {
            // The bag item and the pet object below carry the same uid, which ties the two
            // together.
            const uint64_t uid = 70u + static_cast<unsigned>(slot);
            th::ItemView* pet = host.items.Give(gw::ContainerId::PetBag, slot, {.typeId = 5001, .kind = 3, .uid = uid});
            gw::WriteField<int16_t>(pet->data, 0x26, 55);
            // Records of seven bytes, with the int32 straight after the first byte and so
            // unaligned: for j = 2 they are at 0x9f and 0xa0.
            for (int j = 0; j < 6; ++j) {
                gw::WriteField<uint8_t>(pet->data, 0x91 + 7 * j, 1);
                gw::WriteField<int32_t>(pet->data, 0x92 + 7 * j, 1201 + j);
            }
            auto owned = std::make_unique<th::Pet>();
            owned->uid = 70u + static_cast<unsigned>(slot);
            owned->SetName("Pet");
            // Ownership passes to the world here, so uid and name are set beforehand; owned is
            // null afterwards.
            world.pets.pets[slot] = std::move(owned);
            for (int k = 0; k < shape.itemsPerPet; ++k) {
                auto* item = static_cast<th::ItemView*>(host.items.CreateItemView(7, 900 + k % 3));
                world.pets.equipment[{slot, k}] = item;
            }
        }

        host.items.Container(gw::ContainerId::CapabilityCells)->views.resize(5);
        for (int cell = 0; cell < shape.containerItems; ++cell) {
            gw::WriteField<int8_t>(host.items.Template(6000 + cell), 0x25d, 3);
            th::ItemView* v =
                host.items.Give(gw::ContainerId::CapabilityCells, cell, {.typeId = 6000 + cell, .kind = 17});
            gw::WriteField<uint8_t>(v->data, 0x2c, 4);
            gw::WriteField<int32_t>(v->data, 0x4b, 388 * 100000 + 123);
            gw::WriteField<uint8_t>(v->data, 0x2d, static_cast<uint8_t>(shape.keysPerItem));
            for (int j = 0; j < shape.keysPerItem; ++j)
                gw::WriteField<int32_t>(v->data, 0x2e + 4 * j, 1000 + 100 * (j % 4) + j % 40);
        }

        // Pairs of category and full row count: 518 rows in all when full, against 32 at four
        // each.
        const int rows[][2] = {{0, 18}, {1, 8}, {2, 19}, {3, 9}, {6, 80}, {10, 128}, {11, 128}, {12, 128}};
        for (auto [category, full] : rows) {
            const int n = shape.fullCategories ? full : 4;
            auto& bytes = host.capability.categoryRows[category];
            // Rows are 40 bytes, zero but for the leading key. With 128 rows the keys wrap, so
            // each of the 64 appears twice.
            bytes.assign(static_cast<size_t>(n) * 40, 0);
            for (int i = 0; i < n; ++i)
                gw::WriteField<int32_t>(bytes.data(), 40 * i, i % 64);
        }

        host.actors.player.properties[103] = 60;
        module = host.Create(CreateFightingCapabilitySystem, "FightingCapabilitySystem", 12);
        host.LoadUi();
    }

    // What the test host keeps of every call (rows asked, properties set) is let go, keeping its room.
    void Forget()
    {
        // Only the record of questions goes; the rows themselves stay for the next call.
        for (auto& [name, table] : host.namedTables.tables)
            table.rowAtAsked.clear();
        for (auto& [number, table] : host.resources.tables)
            table.rowAtAsked.clear();
        host.actors.player.propertySets.clear();
    }

    // Declared before world, which is constructed from it: members are initialised in this order
    // and destroyed in reverse.
    th::Host host;
    th::CapabilityWorld world{host};
    IFightingCapabilitySystem* module = nullptr;

private:
    void Equipment(int container, int pos, int typeId, const Shape& shape)
    {
        unsigned char* t = host.items.Template(typeId);
        gw::WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys, 7000);
        gw::WriteField<int32_t>(t, gw::Tmpl::CastRangeKeys + 4, 7001);
        th::ItemView* view = host.items.Give(container, pos, {.typeId = typeId, .grade = 3});
        // Cycles through 0 to 4, so position 7 gets row 2.
        host.items.HeldItemAt(container, pos)->rowIndex = pos % 5;
        unsigned char* e = view->data + gw::kEquipDataOffset;
        gw::WriteField<int8_t>(e, gw::Equip::LevelByte, static_cast<int8_t>(pos % 10));
        gw::WriteField<int8_t>(e, 0x38, 3);
        gw::WriteField<int8_t>(e, gw::Equip::GemCount, static_cast<int8_t>(shape.gemsPerItem));
        // Gem records are 28 bytes apart with the type id one byte in: g = 2 writes at Gems + 57.
        for (int g = 0; g < shape.gemsPerItem; ++g)
            gw::WriteField<int32_t>(e, gw::Equip::Gems + 28 * g + 1, 900 + g);
        gw::WriteField<int8_t>(e, gw::Equip::CastAttrCount, static_cast<int8_t>(shape.castsPerItem));
        for (int k = 0; k < shape.castsPerItem; ++k) {
            gw::WriteField<int8_t>(e, gw::Equip::CastAttrs + 4 * k, static_cast<int8_t>(35 + k)); // late in the row
            gw::WriteField<uint16_t>(e, gw::Equip::CastAttrs + 4 * k + 2, 150);             // a late share
        }
        gw::WriteField<int8_t>(e, gw::Equip::EmbroideryHoleCount, static_cast<int8_t>(shape.holesPerItem));
        for (int j = 0; j < shape.holesPerItem; ++j) {
            // Holes are six bytes apart: hole 2 starts 12 bytes in and has its 16-bit value at 16.
            const int h = gw::Equip::EmbroideryHoles + 6 * j;
            gw::WriteField<int8_t>(e, h, static_cast<int8_t>(j));
            gw::WriteField<int8_t>(e, h + 1, 2);
            gw::WriteField<int8_t>(e, h + 2, 12);
            gw::WriteField<uint16_t>(e, h + 4, 31);
        }
        if (shape.holesPerItem)
            gw::WriteField<int32_t>(e, gw::Equip::EmbroideryId, 555);
    }
};

} // namespace bench::capability
