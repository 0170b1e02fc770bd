// One exchange preview at a trading character: the script marks the upgraded form the player chose, the
// player puts the equipment into the upgrade grid, the server answers the preview, and the page lists what
// the exchange still needs.
#include <string>

#include "Demo.h"
#include "RaiseExchangeHost.h"

namespace {

using demo::Say;

// Type ids chosen for this demo. They tie the table rows, the material lists and the records below
// together, so a changed id has to stay distinct from the others.
constexpr int kBlade = 5000, kGreatBlade = 6000, kOre = 7001, kCrystal = 7002, kPolish = 7101;

void PreviewOnce(const demo::Context& context)
{
    auto factory = reinterpret_cast<th::ExchangeSession::Factory>(context.Find("CreateEquipExchange"));
    if (!factory) {
        Say("CreateEquipExchange missing");
        return;
    }
    th::ExchangeSession s(factory);
    // The exchange row, the target row and both material lists have to be in place before the
    // session acts on them. The blade appears among the materials of its own upgrade, and it has a
    // list of its own as well.
    s.AddExchangeRow(kBlade, {kGreatBlade}, 1, {kPolish, 2}, {kPolish, 4});
    s.AddTargetRow(kGreatBlade);
    s.SetMaterials(kGreatBlade, {{kBlade, 1}, {kOre, 3}, {kCrystal, 2}});
    s.SetMaterials(kBlade, {{kOre, 1}});
    s.host.items.itemNames[kOre] = "精铁";
    // Container 1 is the bag that the blade is put into below. On this host it converts to
    // location code 0x21, a value that cannot be mistaken for the raw 1 in a dump.
    s.host.items.convertedLocations[1] = 0x21;
    Say("table 40: blade %d upgrades into %d; quality 1 asks for 2 of polish %d", kBlade, kGreatBlade, kPolish);
    Say("table 28: %d needs the blade, 3 ore %d and 2 crystal %d; the blade's own list holds 1 ore", kGreatBlade,
        kOre, kCrystal);

    // The target is offered in list cell 2 before the script marks that cell, and the chosen
    // target is read back from the module itself, not from the demo's own constant.
    s.Offer(2, kGreatBlade);
    s.Choose(2);
    s.ShowTarget(kGreatBlade);
    Say("the script marks list cell 2 (MarkItemChosen(2)): chosen target %d, shown by the host in grid cell 1",
        s.exchange->GetChosenTarget());

    s.GiveEquipment(3, kBlade, 1);
    s.Use(1, 3);
    const th::Event* request = s.host.LastRequest();
    // Without a request the bytes stay empty, and the line below prints service -1 rather than
    // reading through a null pointer.
    const std::string bytes = request ? demo::Hex(request->request, 9) : std::string();
    Say("the player uses the blade in bag cell 3 while the upgrade page shows (page 4 asked %zu time(s))",
        s.trade.asked.size());
    Say("grid cell 2 shows it; preview request to service %d, bytes 0-8: %s", request ? int(request->p[0]) : -1,
        bytes.c_str());

    // The record has its full size and is zero except for the type id, so the preview describes a
    // great blade with all its other fields at 0.
    std::vector<uint8_t> record(gw::kItemDataSize, 0);
    gw::WriteField<int32_t>(record.data(), gw::Item::TypeId, kGreatBlade);
    s.Preview(record);
    Say("the server answers the preview with the upgraded blade's record:");
    // Only these cells are looked at, and those without a view are left out of the trace.
    for (int cell : {3, 8, 9, 10, 11, 12}) {
        IItemView* view = s.Grid().GetView(cell);
        if (!view)
            continue;
        // The view gives the type but the count comes from the grid's log of puts. The loop does
        // not stop at the first match, so the latest put wins: after puts of 1 and then 3 into
        // cell 8, it prints 3. A cell with no put prints 0.
        int count = 0;
        for (const auto& [putCell, putCount] : s.Grid().puts)
            if (putCell == cell)
                count = putCount;
        Say("  grid cell %d: type %d, count %d", cell, view->GetTypeId(), count);
    }
    Say("  script event 112 tradeNPC_EquipExchangeCutOff(%s)", s.CutOffs().back().c_str());

    // Ending the upgrade raises event 112 once more, so back() now gives the arguments of the
    // clearing and no longer those of the preview.
    s.Lua(th::names::EquipExchange::kLuaOnEndUpgrade);
    Say("the script ends the upgrade (OnEndUpgrade): the grid is cleared, event 112(%s)", s.CutOffs().back().c_str());
}

demo::Register preview("Equipment exchange: a preview of an upgrade", &PreviewOnce);

} // namespace
