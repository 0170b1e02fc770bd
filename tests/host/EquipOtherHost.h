// Equipment-menu sessions on the test host: the player opens an item's context menu, picks an entry, uses the
// split tool's pick mode and the embroidery tools. The seven feature modules are stand-ins registered under
// their names that record each Open and its argument; the menu filter records every question it is asked.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FeatureModules.h"
#include "MenuEntryFilter.h"
#include "TestHost.h"
#include "Ui.h"

namespace th {

// The host's menu filter: allows the function codes in `allowed`, records every (item type, code) asked.
class MenuFilter : public HostModule<IMenuEntryFilter> {
public:
    bool GW_THISCALL AllowsEntry(int itemTypeId, int functionCode) override
    {
        asked.push_back({itemTypeId, functionCode});
        return allowed.count(functionCode) != 0;
    }
    std::set<int> allowed;
    std::vector<std::pair<int, int>> asked;
};

// What the feature stand-ins were asked, in order: "name(argument)" or "name()".
using OpenLog = std::vector<std::string>;

class FeatureWithArgument final : public HostModule<gw::IFeatureWithArgument> {
public:
    FeatureWithArgument(std::string n, OpenLog& log) : name(std::move(n)), m_log(log) {}
    int GW_THISCALL SubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL UnsubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL DispatchEvent(EventRecord*) override { return 0; }
    void GW_THISCALL Open(int argument) override { m_log.push_back(name + "(" + std::to_string(argument) + ")"); }
    uint8_t GW_THISCALL IsOpen() override { return 0; }
    std::string name;

private:
    OpenLog& m_log;
};

class FeaturePlain final : public HostModule<gw::IFeaturePlain> {
public:
    FeaturePlain(std::string n, OpenLog& log) : name(std::move(n)), m_log(log) {}
    int GW_THISCALL SubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL UnsubscribeAll(IEventManager*) override { return 0; }
    int GW_THISCALL DispatchEvent(EventRecord*) override { return 0; }
    void GW_THISCALL Open() override { m_log.push_back(name + "()"); }
    std::string name;

private:
    OpenLog& m_log;
};

// The item system with the host's current item (GetItem (-1, 0, -1)).
class MenuItemSystem : public ItemSystem {
public:
    explicit MenuItemSystem(ItemLogic& logic) : ItemSystem(logic) {}
    IItem* GW_THISCALL GetItem(int container, int a, int index) override
    {
        if (container == -1 && index == -1)
            return current;
        return ItemSystem::GetItem(container, a, index);
    }
    IItem* current = nullptr;
};

// The item logic of a menu session: types without a template answer null to GetTemplate.
class MenuItemLogic : public ItemLogic {
public:
    IItemSystem* GW_THISCALL GetItemSystem() override { return &menuSystem; }
    const unsigned char* GW_THISCALL GetTemplate(int typeId) override
    {
        return missingTemplates.count(typeId) ? nullptr : ItemLogic::GetTemplate(typeId);
    }
    MenuItemSystem menuSystem{*this};
    std::set<int> missingTemplates;
};

struct MenuEntry {
    int command, labelIndex;
    std::string label;
    bool operator==(const MenuEntry&) const = default;
};

class MenuSession {
public:
    static constexpr int kSplitTool = 37100501;
    static constexpr int kMenuItem = 7100; // an equipment type with a row in the menu's item table

    using Factory = IEquipOther* (*)(IKernel*, IModuleManager*, const char*);
    explicit MenuSession(Factory factory);

    // ---- the context menu ----
    // A menu buffer holding `count` entries, with room for five more (bytes outside the fields stay 0xCC).
    static std::vector<unsigned char> NewMenu(int count = 0);
    static std::vector<MenuEntry> Entries(const std::vector<unsigned char>& menu);
    void Fill(std::vector<unsigned char>& menu, int itemTypeId, bool flag, int functionCode)
    {
        menu_->FillContextMenu(reinterpret_cast<ContextMenuBuffer*>(menu.data()), itemTypeId, flag, functionCode);
    }
    int MenuCommand(GwParam owner, GwParam label) { return host.Raise(3100, 2, owner, label); }

    // ---- items ----
    ItemView* GiveEquipment(int container, int cell, int typeId = kMenuItem, int grade = 0);
    ItemView* GiveTool(int container, int cell, int typeId, int useCode);
    void FillBag(); // no free cell left
    // Gems inlaid into the equipment at (container, cell): their type ids with template gem levels.
    void Inlay(ItemView* equipment, const std::vector<std::pair<int, int>>& gemTypesAndLevels);
    void SetToolRow(const std::string& cursor); // the split tool's row of table 3 with its cursor text

    // ---- the player ----
    int Lua(const char* name, const std::vector<double>& args = {});
    double LuaNumber(int index) const { return lua_tonumber(host.ui.L, index); }
    std::string LuaText(int index) const;
    int Click(int control, int cell);
    int CursorQuery(std::vector<unsigned char>* record = nullptr);
    int MovePointer() { return host.Raise(501, 505, 0, 0x00100010); }
    int Callback(int kind, std::vector<unsigned char>* record);
    int Use(int container, int cell);          // 3300/17
    int UseOn(int targetContainer, int targetCell); // 3300/18
    int AnswerBox(int number, int confirmed) { return host.Raise(3900, 2, number, confirmed); }

    std::vector<int> Messages() const { return host.remind.messages; }
    std::vector<std::string> Events(int id) const;
    std::vector<Event> SentEvents(int type, int sub) const;
    bool Logged(int line) const;

    MenuItemLogic items;
    OpenLog opened;
    MenuFilter filter;
    ModulePart itemTips;
    std::vector<std::unique_ptr<FeatureWithArgument>> withArgument;
    std::vector<std::unique_ptr<FeaturePlain>> plain;
    Host host;
    IEquipOther* menu_ = nullptr;
};

} // namespace th
