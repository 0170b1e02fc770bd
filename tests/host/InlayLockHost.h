// Pick-mode sessions on the test host: gem inlay and the equipment lock. A test gives the player gems,
// charms, lock items and equipment, then uses them as the player does (use from the bag, move the pointer,
// use on an item, answer box 24) and reads back the requests, records, messages and script events.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "BusyModule.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

// The template and record fields the inlay dialog reads (beside the shared ones of ItemRecords.h).
namespace InlayField {
inline constexpr int NameText = 0x0C;
inline constexpr int InfoText = 0x2C;
inline constexpr int EquipSlotType = 0x31;
inline constexpr int GemAttributes = 0x250;
inline constexpr int GemFitSlots = 0x25C;
inline constexpr int InlayFlag = 0x304;
} // namespace InlayField

// The item logic of a pick session: the test host's, with every FindItem call recorded.
class RecordingItemLogic : public ItemLogic {
public:
    struct FindCall {
        int container, useCode, variant, level;
    };
    int GW_THISCALL FindItem(int container, int a, int useCode, int variant, int level) override;
    // Answers null once createsLeft views have been made (-1: never).
    IItemView* GW_THISCALL CreateItemView(int kind, int typeId) override;
    std::vector<FindCall> finds;
    int createsLeft = -1;
    int forcedFind = -2; // any other value: answered by every FindItem (a host answering out of range)
};

struct InlayGemAttr {
    int8_t attributeId;
    int8_t type; // 2 = percent
    uint16_t value;
};

struct GemSetup {
    int typeId = 50010203;
    int level = 2;
    std::vector<int> fitSlots = {4}; // slot types the gem fits
    std::vector<InlayGemAttr> attrs = {};
    std::string name = "";
    std::string info = "";
    bool bound = false;
    int count = 1;
    int locked = 0;
};

struct InlayEquipSetup {
    int typeId = 7100;
    int slot = 4;
    int holes = 2;
    std::vector<std::pair<int, int>> gems = {}; // {hole index, gem type id} entries
    bool repairable = true;
    uint8_t inlayFlag = 0;
    bool canInlay = true;
    bool bound = false;
    bool lockable = true;
};

// The player and the pointer as every pick-mode module meets them.
class PickSession {
public:
    PickSession();
    // ---- the player ----
    // 3300/17: p0 the view, p1 {container, cell}, p2 its UseClass, p3 its UseCode.
    int Use(int container, int cell);
    int UseWith(int container, int cell, GwParam useClass, GwParam useCode);
    // 3300/18: p0 the used item's view, p2 the target's view, p3 {container, cell}.
    int UseOn(int usedContainer, int usedCell, int targetContainer, int targetCell);
    int UseViewOn(IItemView* used, IItemView* target, int targetContainer, int targetCell);
    // 501/505 with the pointer at (x, y).
    int MovePointer(int x, int y);
    int Cancel() { return host.Raise(3300, 19); }
    int CursorQuery(std::vector<unsigned char>* record = nullptr);
    int Hover(int control, int cell);
    int PointerAt(int a, int b);
    int Lua(const std::string& name, const std::vector<double>& args = {});
    // A Lua function called with a boolean first, then numbers.
    int LuaBool(const std::string& name, bool first, const std::vector<double>& rest);
    double LuaResult() const { return lua_tonumber(host.ui.L, -1); }
    ItemView* ViewAt(int container, int cell) { return static_cast<ItemView*>(items.GetViewAt(container, cell)); }
    Item* ItemAt(int container, int cell) { return items.HeldItemAt(container, cell); }
    ItemView* GiveEquipment(int container, int cell, const InlayEquipSetup& setup = {});

    std::vector<int> Messages() const { return host.remind.messages; }
    std::vector<std::string> Events(int id) const;
    std::vector<std::string> Cursors() const { return host.ui.cursors; }

    // Made before the host and destroyed after it: the modules release their views while the host goes.
    RecordingItemLogic items;
    Host host;
};

class InlaySession : public PickSession {
public:
    explicit InlaySession(IEquipBeset* (*factory)(IKernel*, IModuleManager*, const char*));

    ItemView* GiveGem(int cell, const GemSetup& setup = {});
    ItemView* GiveCharm(int cell, bool bound = false);
    // Table 22's row of a level with its four costs.
    void SetGemLevelRow(int level, int compose, int decompose, int inlay, int removal);

    // Picks the gem in the bag cell and uses it on the bag equipment: the usual road to the dialog.
    int PickAndUseOn(int gemCell, int equipmentCell);
    int AnswerBox(int boxId, int a = 0, int b = 0);
    int CellQuery(int cell, std::array<uint8_t, 3>* answer = nullptr, int control = 7);
    int DrawCell(int cell, int control = 7);
    // The tooltip of a cell ("" when none was written) and the callback's answer.
    std::pair<int, std::string> Tooltip(int cell, int control = 7);
    std::vector<uint8_t> LastRequestBytes() const;
    // (container, cell) of the held item a dialog cell's display copy shows; (-1, -1) for none.
    std::pair<int, int> SourceOf(int dialogCell);
    ItemContainer& Grid() { return *items.Container(gw::ContainerId::DialogGrid); }

    IEquipBeset* inlay = nullptr;
    BusyModule<IStoneSplit> busy;
};

class LockSession : public PickSession {
public:
    explicit LockSession(IEquipLock* (*factory)(IKernel*, IModuleManager*, const char*));

    ItemView* GiveLockItem(int container, int cell, int count = 1, int locked = 0);
    int Arm(int container, int cell) { return UseWith(container, cell, 58, 125); }
    // The lock item at (container, cell) used on a target.
    int ChooseTarget(int lockContainer, int lockCell, int targetContainer, int targetCell)
    {
        return UseOn(lockContainer, lockCell, targetContainer, targetCell);
    }
    int Send(double number) { return Lua(names::EquipLock::kLuaSend, {number}); }
    // The 13 record bytes of the last confirmation, empty when none.
    std::vector<uint8_t> LastRecord() const;

    IEquipLock* lock = nullptr;
};

} // namespace th
