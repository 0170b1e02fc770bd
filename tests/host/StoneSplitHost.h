// A gem-removal session on the test host: removal tools, gems and equipment with gem entries in the bag or
// among the equipped items, the feature module the removal asks before it opens, and the player's, the
// script's and the server's moves (use the tool, point, use it on an equipment, select, confirm, reply) in a
// few words.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "FeatureModules.h"
#include "InlayLockHost.h"

namespace th {

// The equipment menu's feature module number 3 (Open (int), then IsOpen), answering IsOpen as the test says.
class OpenQuestionModule : public HostModule<gw::IFeatureWithArgument> {
public:
    int GW_THISCALL SubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL UnsubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL DispatchEvent(EventRecord*) override { return 0; }
    void GW_THISCALL Open(int argument) override { opened.push_back(argument); }
    uint8_t GW_THISCALL IsOpen() override
    {
        ++asked;
        return open;
    }
    uint8_t open = 0;
    int asked = 0;
    std::vector<int> opened;
};

struct RemovalGem {
    int typeId = 50010301;
    int level = 3;
    uint8_t useClass = 0; // non-zero: the gem disappears with its removal
};

class RemovalSession : public PickSession {
public:
    static constexpr int kToolType = 21110000;

    using Factory = IStoneSplit* (*)(IKernel*, IModuleManager*, const char*);
    explicit RemovalSession(Factory factory);

    // ---- arranging ----
    ItemView* GiveTool(int container, int cell, int count = 1, int locked = 0);
    // An equipment with the given {hole index, gem type id} entries; count is what byte 0x51 claims
    // (kEntryCount: the number of entries). At most three entries fit the record.
    static constexpr int kEntryCount = -1000;
    ItemView* GiveGemmedEquipment(int container, int cell, const std::vector<std::pair<int, int>>& entries,
                                  int count = kEntryCount);
    // The template of a gem type the dialog shows.
    void DefineGem(const RemovalGem& gem);
    // Table 22's row of a level with its removal cost.
    void SetRemovalCost(int level, int cost);

    // ---- the player ----
    int Arm(int toolCell) { return Use(gw::ContainerId::Bag, toolCell); }
    // The tool in the bag cell used on the target.
    int Choose(int toolCell, int targetContainer, int targetCell)
    {
        return UseOn(gw::ContainerId::Bag, toolCell, targetContainer, targetCell);
    }
    // Arms the tool and uses it on the target: the usual road to the dialog.
    int ArmAndChoose(int toolCell, int targetContainer, int targetCell);

    // ---- the script ----
    int SetOpen(double open) { return Lua(names::StoneSplit::kLuaSetOpen, {open}); }
    int Select(double cell) { return Lua(names::StoneSplit::kLuaSelect, {cell}); }
    int Confirm() { return Lua(names::StoneSplit::kLuaConfirm); }
    int EndUse() { return Lua(names::StoneSplit::kLuaEndUse); }
    // The two query functions' results (the cost as a number, the flag as 1/0); NaN when nothing was pushed.
    double Cost();
    double Disappears();

    // ---- the dialog's cells ----
    int CellQuery(int cell, std::array<uint8_t, 3>* answer = nullptr, int control = 7);
    // Draws a cell at (x, y) of size (w, h).
    int DrawCell(int cell, int x = 0, int y = 0, int w = 40, int h = 40, int control = 7);
    std::pair<int, std::string> Tooltip(int cell, int control = 7);
    // The frame image the module made last ("" path: the catalogue's), null when none.
    Image* Frame();

    // ---- reading back ----
    int Reply(int16_t result, uint8_t operation = 6) { return host.Reply(result, operation); }
    // The 11 request bytes of the last confirmation, empty when none.
    std::vector<uint8_t> LastRequest() const;
    ItemContainer& Grid() { return *items.Container(gw::ContainerId::DialogGrid); }
    // The type ids in grid cells 0..2 (0 for an empty cell).
    std::array<int, 3> GridTypes();
    std::vector<std::string> Tips() const { return host.info.texts; }

    IStoneSplit* removal = nullptr;
    OpenQuestionModule busy;
};

} // namespace th
