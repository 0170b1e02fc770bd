// A small equipped player's fighting capability: the total the library publishes, and the own detail tree
// as the tree control sees it (rows by layout, then what each row draws).
#include <cstring>
#include <memory>
#include <string>

#include "CapabilityWorld.h"
#include "Demo.h"
#include "Ui.h"

namespace {

namespace names = th::names::FightingCapability;
using gw::WriteField;

// Builds a small player in a host, lets the module compute its fighting capability and prints the
// total, its parts and the detail tree. ValueTable fills the value tables; Capability then adds
// the equipment, pet and seal, creates the module and raises an equipment change. That event makes
// the module compute, so the data must be in place and the module subscribed before it. Afterwards
// the tree is walked through the same callbacks a control would use, first a row's layout, then
// its drawing.
void ValueTable(th::Host& host, const char* name, std::initializer_list<int32_t> values)
{
    // A row is five bytes long and the value fills bytes 1 to 4. Rows are added in list order, so
    // the order of the list decides which row a value lands in.
    for (int32_t v : values)
        WriteField<int32_t>(host.namedTables.Table(name).AddRow(5), 1, v);
}

void Capability(const demo::Context& context)
{
    th::Host host;
    th::CapabilityWorld world{host};

    // What the client's tables say: grade, equipment row, level byte and gem level values.
    ValueTable(host, names::kTable1, {5, 12, 20, 30});
    ValueTable(host, names::kTable2, {3, 6, 9});
    ValueTable(host, names::kTable3, {0, 10, 20, 30});
    ValueTable(host, names::kTable4, {0, 4, 9, 15});
    // Type 900 is the gem written into the weapon below, so this template gives that gem its
    // level.
    WriteField<int16_t>(host.items.Template(900), gw::Tmpl::GemLevel, 2);
    // Index 12 matches the 12 written into the armour's embroidery hole below.
    host.items.attrDivisors[12] = 10;

    // The player: level 30 with three sources, a weapon with a gem, embroidered armour, a ring.
    host.actors.player.properties[103] = 30;
    world.sourceA.value = 400;
    world.sourceB.value = 15;
    world.sourceC.value = 5;
    th::ItemView* weapon = host.items.Give(gw::ContainerId::Equipped, 4, {.typeId = 3001, .grade = 3});
    // The row index is kept on the held item, while the fields that follow are written into the
    // bytes of the view.
    host.items.HeldItemAt(gw::ContainerId::Equipped, 4)->rowIndex = 2;
    // Offsets of the equipment fields count from this block, not from the start of the item
    // record. The pointer is moved to the armour before its fields are written.
    unsigned char* e = weapon->data + gw::kEquipDataOffset;
    WriteField<int8_t>(e, gw::Equip::LevelByte, 3);
    WriteField<int8_t>(e, 0x38, 6);
    WriteField<int8_t>(e, gw::Equip::GemCount, 1);
    // The type id starts one byte into the gem data, and the count of 1 covers this one gem.
    WriteField<int32_t>(e, gw::Equip::Gems + 1, 900);
    th::ItemView* armour = host.items.Give(gw::ContainerId::Equipped, 6, {.typeId = 3002, .grade = 2});
    e = armour->data + gw::kEquipDataOffset;
    WriteField<int8_t>(e, gw::Equip::EmbroideryHoleCount, 1);
    WriteField<int8_t>(e, gw::Equip::EmbroideryHoles + 1, 2);
    WriteField<int8_t>(e, gw::Equip::EmbroideryHoles + 2, 12);
    WriteField<uint16_t>(e, gw::Equip::EmbroideryHoles + 4, 41);
    host.items.Give(gw::ContainerId::Equipped, 14, {.typeId = 3003, .grade = 1});

    // One pet, and one item in the five-cell container.
    unsigned char* petRow = host.resources.Table(50).AddRow(0x280);
    // The row's key equals the type id of the pet given below.
    WriteField<int32_t>(petRow, 0, 5001);
    WriteField<int32_t>(petRow, 0x253, 102);
    WriteField<int32_t>(petRow, 0x273, 25);
    // The container needs its five cells before an item is put into cell 0.
    host.items.Container(gw::ContainerId::PetBag)->views.resize(5);
    th::ItemView* pet = host.items.Give(gw::ContainerId::PetBag, 0, {.typeId = 5001, .kind = 3, .uid = 70});
    WriteField<int16_t>(pet->data, 0x26, 45);
    auto owned = std::make_unique<th::Pet>();
    // The same uid as the pet's item in the bag, which links the two. Uid and name are set before
    // the move, since owned is null after it.
    owned->uid = 70;
    owned->SetName("Ember");
    world.pets.pets[0] = std::move(owned);
    host.items.Container(gw::ContainerId::CapabilityCells)->views.resize(5);
    WriteField<int8_t>(host.items.Template(6000), 0x25d, 3);
    // Ten bytes are the nine characters of the name and its closing zero.
    std::memcpy(host.items.Template(6000) + 0x1c, "Jade seal", 10);
    th::ItemView* seal = host.items.Give(gw::ContainerId::CapabilityCells, 0, {.typeId = 6000, .kind = 17});
    WriteField<uint8_t>(seal->data, 0x2c, 8);

    demo::Factory factory = context.Find("CreateFightingCapabilitySystem");
    // A missing factory and a factory that returns null both end as a null module, so one check
    // below covers both.
    auto* module = factory ? static_cast<IFightingCapabilitySystem*>(
                                 factory(&host.kernel, &host.manager, "FightingCapabilitySystem"))
                           : nullptr;
    if (!module) {
        demo::Say("factory missing");
        return;
    }
    module->SetModuleId(12);
    host.manager.modules["FightingCapabilitySystem"] = module;
    IEventListener* listener = module;
    // Must come before the equipment event is raised, or the module would not receive it.
    listener->SubscribeAll(&host.events);
    host.LoadUi();

    // The host reports an equipment change: the module recomputes, publishes and rebuilds its tree.
    host.Raise(3300, 13);
    // The total comes from the player's property, where the module publishes it, and the parts
    // come from the module itself.
    demo::Say("after an equipment change: total %d (base %d, equipment %d, skills %d, pets %d)",
              host.actors.player.properties[147], module->GetBaseValue(), module->GetEquipmentValue(),
              module->GetSkillsValue(), module->GetPetsValue());
    demo::Say("actor property 147 set %zu time(s); script event 170 raised %zu time(s)",
              host.actors.player.propertySets.size(), host.ui.scriptEvents.size());
    // The result is left on top of the Lua stack, where index -1 reads it.
    host.ui.CallLua(names::kLuaGetTotal);
    demo::Say("scripts read the total: %.0f", lua_tonumber(host.ui.L, -1));

    // The tree as the control walks it: each top row's layout and children, and what every row draws.
    th::UiControl& tree = host.ui.Control("capability.tree", 1031);
    // Draws one row and returns its texts joined by bars. The renderer's list is cleared first, so
    // texts of an earlier row do not leak into this one.
    auto draw = [&](int row) {
        unsigned char record[0x40] = {};
        WriteField<int32_t>(record, gw::UiRec::DrawWidth, 243);
        WriteField<int32_t>(record, gw::UiRec::DrawHeight, 33);
        WriteField<int32_t>(record, gw::UiRec::DrawControl, 1031);
        WriteField<int32_t>(record, gw::UiRec::DrawCell, row);
        host.renderer.texts.clear();
        host.ui.Invoke(gw::UiKind::CellDraw, 1031, record);
        std::string shown;
        for (const auto& t : host.renderer.texts)
            shown += (shown.empty() ? "" : " | ") + t.text;
        return shown;
    };
    for (int top : {1, 100, 200, 300, 400}) {
        // The row number goes in at offset 0. The callback fills in the width at 0xc, the height
        // at 0x10, the number of children at 0x24 and their row numbers from 0x28 on, four bytes
        // each. The buffer has room for 14 children: 0x60 - 0x28 is 56 bytes.
        unsigned char layout[0x60] = {};
        WriteField<int32_t>(layout, 0, top);
        host.ui.Invoke(gw::UiKind::TreeRowLayout, 1031, layout, &tree);
        demo::Say("row %-3d (%dx%d): %s", top, gw::ReadField<int32_t>(layout, 0xc), gw::ReadField<int32_t>(layout, 0x10),
                  draw(top).c_str());
        const int children = gw::ReadField<int32_t>(layout, 0x24);
        for (int i = 0; i < children; ++i) {
            const int child = gw::ReadField<int32_t>(layout, 0x28 + 4 * i);
            demo::Say("  row %-3d: %s", child, draw(child).c_str());
            // A child's own children are found the same way, in a separate record, because the
            // outer loop still reads layout. Rows of the third level are drawn without asking for
            // their layout.
            unsigned char sub[0x60] = {};
            WriteField<int32_t>(sub, 0, child);
            host.ui.Invoke(gw::UiKind::TreeRowLayout, 1031, sub, &tree);
            for (int j = 0; j < gw::ReadField<int32_t>(sub, 0x24); ++j) {
                const int detail = gw::ReadField<int32_t>(sub, 0x28 + 4 * j);
                demo::Say("    row %-3d: %s", detail, draw(detail).c_str());
            }
        }
    }
    host.UnloadUi();
    // The listener is the module itself seen through its base, so it has to be unsubscribed before
    // the release.
    listener->UnsubscribeAll(&host.events);
    module->Release();
}

demo::Register capability("Fighting capability of a small equipped player", &Capability);

} // namespace
