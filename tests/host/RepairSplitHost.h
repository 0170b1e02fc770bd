// Attribute-repair and equipment-split sessions on the test host: the equipment a test hands over, data
// table 64's rows, and the player's and the server's moves (open, drop, use, repair or confirm, reply) in a
// few words. The host counts the views it made for the module and has not got back (ItemLogic::LiveViews).
#pragma once

#include <string>
#include <vector>

#include "EquipSplitRow.h"
#include "RefineHost.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

class RepairSession {
public:
    using Factory = IEquipAttrRepair* (*)(IKernel*, IModuleManager*, const char*);
    explicit RepairSession(Factory factory, bool load = true);

    // ---- arranging ----
    ItemView* GiveEquipment(int bagCell, int count = 1);
    ItemView* GiveOther(int bagCell);

    // ---- the player ----
    int Drop(int fromControl, int fromCell, int toControl = 7, int toCell = 0);
    int Use(int control, int cell);
    int Click(int control, int cell);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    void Open() { Lua(names::EquipAttrRepair::kLuaSetOpen, {1}); }
    void Close() { Lua(names::EquipAttrRepair::kLuaSetOpen, {0}); }
    void Clear() { Lua(names::EquipAttrRepair::kLuaClear, {0}); }
    // The repair function at that host clock reading.
    void RepairAt(uint32_t now);

    // ---- reading back ----
    ItemContainer& Grid() { return *host.items.Container(gw::ContainerId::DialogGrid); }
    ItemContainer& Bag() { return *host.items.Container(gw::ContainerId::Bag); }
    // The display copy in cell 0, or null.
    ItemView* Copy();
    // The bag cell cell 0 shows; -1 for none.
    int SourceOfCell0();
    // The packets sent as message 22.
    size_t Sent() const { return host.packets.packets.size(); }

    Host host;
    IEquipAttrRepair* repair = nullptr;
};

// An equipment as the split reads it.
struct SplitEquip {
    int refineLevel = 3;
    uint8_t key = 5;            // template +0x362
    bool refineSplittable = true; // template +0x2fd
    int gems = 0;               // EquipData +0x51
    int kind = gw::ItemKind::Equipment;
};

struct SplitYield {
    int materials[4][2] = {{30001, 2}, {30002, 1}, {0, 0}, {0, 0}}; // type id, count
    int refineType = 31000;
    int refineCounts[17] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9}; // by refine level 1..16
};

class SplitSession {
public:
    using Factory = IEquipSplit* (*)(IKernel*, IModuleManager*, const char*);
    explicit SplitSession(Factory factory, bool load = true);

    // ---- arranging ----
    // Table 64's row of a split key (replacing one already there).
    void SetRow(uint8_t key, const SplitYield& yield = {});
    ItemView* GiveEquipment(int bagCell, const SplitEquip& equip = {});

    // ---- the player ----
    int Move(int fromContainer, int fromCell, int toContainer, int toCell = 0);
    int Use(int control, int cell);
    int Button(int id) { return host.Raise(2600, 1301, id); }
    int Lua(const std::string& name, const std::vector<double>& args = {});
    void OpenTab(int tab) { Lua(names::EquipSplit::kLuaOpenUI, {double(tab)}); }
    void CloseTab(int tab) { Lua(names::EquipSplit::kLuaCloseUI, {double(tab)}); }
    // OpenUI, then the bag item used from the bag.
    void OpenAndPlace(int tab, int bagCell);

    // ---- reading back ----
    // The view the cell of that control shows, found by drawing it (null when nothing is drawn).
    ItemView* Shown(int control, int cell = 0);
    // The bag cell the equipment cell of a tab shows; -1 for none.
    int SourceOf(int tab);
    // The 205 values sent to a tab's confirm button, in order.
    std::vector<double> Confirm(int tab);
    std::vector<std::string> Events(int id) const;

    Host host;
    IEquipSplit* split = nullptr;
};

} // namespace th
