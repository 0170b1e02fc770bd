// Sessions of the wash and raise pages and of the trade dialog's upgrade page on the test host: the data
// tables (92 for washing and raising; 9, 28 and 40 for the exchange), the trade page, the equipment a test
// hands over, and the player's, the script's and the server's moves in a few words.
#pragma once

#include <string>
#include <vector>

#include "EquipExchangeRow.h"
#include "TestHost.h"
#include "TradePage.h"
#include "Ui.h"

namespace th {

// A record for a callback: int32 values at byte offsets, room for the tooltip area.
std::vector<unsigned char> Record(std::initializer_list<std::pair<int, int>> ints);

// ---- wash and raise ----

inline constexpr int kWashGrid = 1659;
inline constexpr int kRaiseGrid = 1660;
inline constexpr int kRaiseItem = 20754000;
inline constexpr int kWashButton = 66303;
inline constexpr int kRaiseButton = 66304;
inline constexpr int kWashConfirm = 55448;
inline constexpr int kRaiseConfirm = 55449;

// Row 48 of data table 92.
struct WashRaiseRowSetup {
    int32_t washMoney = 1000;
    int32_t raiseMoney = 2000;
    int32_t washItems = 1;
    int32_t raiseItems = 2;
    int32_t rates[3] = {30, 40, 50};
    int32_t addRate = 10;
};

// An equipment as the pages compare it: its template's type text and variant byte, its quality and what it
// carries. Two equipment of one type share one template.
struct RaiseEquip {
    int typeId = 8100;
    const char* text = "Sword";
    uint8_t variant = 1;
    uint8_t quality = 1;
    int8_t gems = 0;
    int32_t embroidery = 0;
    int count = 1;
};

class RaiseSession {
public:
    using Factory = IEquipRaise* (*)(IKernel*, IModuleManager*, const char*);
    explicit RaiseSession(Factory factory);

    // ---- arranging ----
    void SetRow(const WashRaiseRowSetup& row);
    void RemoveRow();
    ItemView* GiveEquipment(int bagCell, const RaiseEquip& arranged = {});
    ItemView* GiveRaiseItems(int bagCell, int count);

    // ---- the player and the script ----
    int OpenWash(double flag = 1) { return Lua(names::EquipRaise::kLuaOpenWash, {flag}); }
    int OpenRaise(double flag = 1) { return Lua(names::EquipRaise::kLuaOpenRaise, {flag}); }
    int Lua(const std::string& name, const std::vector<double>& args = {});
    // Drags a bag cell onto a page's grid cell (event 3300/20).
    int Drag(int bagCell, int grid, int cell) { return host.Raise(3300, 20, 1, bagCell, grid, cell); }
    int DragOut(int grid, int cell, int toContainer = 1, int toCell = 0)
    {
        return host.Raise(3300, 20, grid, cell, toContainer, toCell);
    }
    int Press(int button) { return host.Raise(2600, 1301, button); }
    int Confirm(int number, int answer) { return host.Raise(3900, 2, number, answer); }
    int Use(int control, int cell);
    int Draw(int control, int cell);
    int Query(int control, int cell, std::vector<unsigned char>* out = nullptr);
    int Tooltip(int control, int cell, std::string* text = nullptr);

    // ---- reading back ----
    // The bag cell the module's copy in a cell shows, found by drawing the cell (-1: the cell is empty).
    int Shows(int cell, int grid = kWashGrid);
    std::vector<int> ShownCells(int grid = kWashGrid); // Shows for cells 0 to 5
    std::vector<std::string> Events(int id) const;
    std::string LastEvent(int id) const;
    std::vector<uint8_t> LastRequestBytes() const;
    int LastService() const;

    Host host;
    IEquipRaise* raise = nullptr;
};

// ---- exchange ----

inline constexpr int kExchangeList = gw::ContainerId::NpcExchangeList;
inline constexpr int kExchangeGrid = gw::ContainerId::ExchangeGrid;

class TradePageHost : public HostModule<TradePage> {
public:
    int GW_THISCALL IsPageActive(int page) override
    {
        asked.push_back(page);
        return page == activePage ? 1 : 0;
    }
    int activePage = 4;
    std::vector<int> asked;
};

struct MaterialSetup {
    int32_t typeId;
    int32_t count;
};

class ExchangeSession {
public:
    using Factory = IEquipExchange* (*)(IKernel*, IModuleManager*, const char*);
    explicit ExchangeSession(Factory factory);

    // ---- arranging ----
    // A table-40 row: the key, up to four targets, the default quality and the quality materials.
    unsigned char* AddExchangeRow(int32_t key, std::initializer_list<int32_t> targets, int8_t defaultQuality = 0,
                                  MaterialSetup quality1 = {0, 0}, MaterialSetup quality2 = {0, 0});
    // A table-28 row: up to four (material, count) entries.
    void SetMaterials(int32_t typeId, std::initializer_list<MaterialSetup> materials);
    void AddTargetRow(int32_t typeId); // table 9
    ItemView* GiveEquipment(int bagCell, int typeId, uint8_t quality = 1, int8_t gems = 0);
    // The host offers an upgraded form in the exchange list and, once chosen, shows it in grid cell 1.
    ItemView* Offer(int listCell, int typeId);
    ItemView* ShowTarget(int typeId);

    // ---- the player, the script and the server ----
    int Choose(int listCell) { return Lua(names::EquipExchange::kLuaMarkItemChosen, {double(listCell)}); }
    int Use(int control, int cell);
    int Drop(int fromControl, int fromCell, int toControl, int toCell);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    int Preview(const std::vector<uint8_t>& itemData, int16_t result = 0);

    // ---- reading back ----
    ItemContainer& Grid() { return *host.items.Container(kExchangeGrid); }
    std::vector<std::string> CutOffs() const; // the arguments of event 112, in order
    std::vector<uint8_t> LastRequestBytes() const;

    Host host;
    TradePageHost trade;
    IEquipExchange* exchange = nullptr;
};

} // namespace th
