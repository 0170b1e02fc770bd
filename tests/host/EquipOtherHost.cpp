#include "EquipOtherHost.h"

#include <cstring>

#include "RefineHost.h"

namespace th {

MenuSession::MenuSession(Factory factory)
{
    using namespace names::Host;
    // The same item store answers under both the plain and the other logic name, so either lookup
    // sees the same items.
    host.hub.Register(kItemLogicPlain, &items);
    host.hub.Register(kItemLogic, &items);
    host.hub.Register(kItemSystemPlain, &items.menuSystem);
    host.hub.Register(names::EquipOther::kMenuFilter, &filter);
    host.hub.Register(names::EquipOther::kItemTipService, &itemTips);
    host.namedTables.Table(names::EquipOther::kMenuItemTable).AddRow(8);
    gw::WriteField<int32_t>(host.namedTables.Table(names::EquipOther::kMenuItemTable).rows.back().data(), 0, kMenuItem);
    using namespace names::FeatureModules;
    const char* const featureNames[] = {kFeature1, kFeature2, kFeature3, kFeature4, kFeature5, kFeature6, kFeature7};
    // Feature numbers start at 1 and the name array at 0. Numbers 3 and 7 get the variant with an
    // argument. The two lists own the objects while the manager holds bare pointers, and all of
    // them are handed the same opened.
    for (int number = 1; number <= gw::kFeatureModuleCount; ++number) {
        const char* name = featureNames[number - 1];
        IModule* module = nullptr;
        if (number == 3 || number == 7)
            module = withArgument.emplace_back(std::make_unique<FeatureWithArgument>(name, opened)).get();
        else
            module = plain.emplace_back(std::make_unique<FeaturePlain>(name, opened)).get();
        host.manager.modules[name] = module;
    }
    menu_ = host.Create(factory, "EquipOther", 18);
}

std::vector<unsigned char> MenuSession::NewMenu(int count)
{
    namespace M = gw::ContextMenu;
    // Leaves room for MostAppended entries beyond the count given. The 0xCC fill makes bytes
    // nobody wrote stand out from zeros; the first count entries keep that fill until the test
    // writes them.
    std::vector<unsigned char> menu(M::FirstEntry + static_cast<size_t>(count + M::MostAppended) * M::EntrySize, 0xCC);
    gw::WriteField<int32_t>(menu.data(), M::Count, count);
    return menu;
}

std::vector<MenuEntry> MenuSession::Entries(const std::vector<unsigned char>& menu)
{
    namespace M = gw::ContextMenu;
    std::vector<MenuEntry> entries;
    const int count = gw::ReadField<int32_t>(menu.data(), M::Count);
    // Trusts the count in the buffer, so that field must not exceed the entries allocated by
    // NewMenu.
    for (int k = 0; k < count; ++k) {
        const unsigned char* e = menu.data() + M::FirstEntry + static_cast<size_t>(k) * M::EntrySize;
        if (gw::ReadField<int32_t>(e, M::Owner) != M::kOwner)
            continue; // an entry the host put there itself
        entries.push_back({gw::ReadField<int32_t>(e, M::Command), gw::ReadField<int32_t>(e, M::LabelIndex),
                           reinterpret_cast<const char*>(e + M::Label)});
    }
    return entries;
}

ItemView* MenuSession::GiveEquipment(int container, int cell, int typeId, int grade)
{
    ItemSetup given;
    given.typeId = typeId;
    given.grade = grade;
    return items.Give(container, cell, given);
}

ItemView* MenuSession::GiveTool(int container, int cell, int typeId, int useCode)
{
    ItemSetup given;
    given.typeId = typeId;
    given.kind = gw::ItemKind::Ordinary;
    ItemView* view = items.Give(container, cell, given);
    // The use code sits in the type's template, so it applies to every item of that type,
    // including those given earlier.
    gw::WriteField<int16_t>(items.Template(typeId), gw::Tmpl::UseCode, static_cast<int16_t>(useCode));
    return view;
}

// Occupied cells keep their items. The fillers share type 1000, whose use code is set to 0 along
// the way.
void MenuSession::FillBag()
{
    for (int cell = 0; cell < gw::kBagCells; ++cell)
        if (!items.GetViewAt(gw::ContainerId::Bag, cell))
            GiveTool(gw::ContainerId::Bag, cell, 1000, 0);
}

// The count takes the full list size while at most kMaxGems entries are written, so a longer list
// claims more gems than are stored. Levels go to each gem type's template: listing one type twice
// with levels 3 and 5 leaves 5 for both.
void MenuSession::Inlay(ItemView* equipment, const std::vector<std::pair<int, int>>& gemTypesAndLevels)
{
    unsigned char* equip = equipment->data + gw::kEquipDataOffset;
    gw::WriteField<int8_t>(equip, gw::Equip::GemCount, static_cast<int8_t>(gemTypesAndLevels.size()));
    int k = 0;
    for (const auto& [type, level] : gemTypesAndLevels) {
        if (k < gw::kMaxGems)
            gw::WriteField<int32_t>(equip, gw::Equip::Gems + gw::Equip::GemEntrySize * k + 1, type);
        gw::WriteField<int16_t>(items.Template(type), gw::Tmpl::GemLevel, static_cast<int16_t>(level));
        ++k;
    }
}

// Each call adds another row. The text starts at 0x3f of 0x100 bytes, which leaves 193 bytes, or
// 192 characters and the closing zero.
void MenuSession::SetToolRow(const std::string& cursor)
{
    unsigned char* row = host.resources.Table(3).AddRow(0x100);
    std::memset(row, 0, 0x100);
    gw::WriteField<int32_t>(row, 0, kSplitTool);
    std::memcpy(row + 0x3f, cursor.c_str(), cursor.size() + 1);
}

int MenuSession::Lua(const char* name, const std::vector<double>& args)
{
    return host.ui.CallLua(name, [&](lua_State* L) {
        for (double a : args)
            lua_pushnumber(L, a);
    });
}

std::string MenuSession::LuaText(int index) const
{
    // Null for values that are neither string nor number; a number is turned into a string in its
    // stack slot.
    const char* text = lua_tostring(host.ui.L, index);
    return text ? text : "(none)";
}

int MenuSession::Click(int control, int cell)
{
    auto record = CallbackRecord({{0x0, control}, {0x4, cell}});
    return host.ui.Invoke(gw::UiKind::CellClick, control, record.data());
}

int MenuSession::CursorQuery(std::vector<unsigned char>* record)
{
    // Gives the callback a real record even when the test passes none, whereas Callback hands on a
    // null pointer.
    std::vector<unsigned char> local = CallbackRecord({});
    return host.ui.Invoke(gw::UiKind::CursorQuery, 0, record ? record->data() : local.data());
}

int MenuSession::Callback(int kind, std::vector<unsigned char>* record)
{
    return host.ui.Invoke(kind, 0, record ? record->data() : nullptr);
}

int MenuSession::Use(int container, int cell)
{
    // Lives on this stack frame, so the pointer in the event is good only until Raise returns.
    const int32_t place[2] = {container, cell};
    return host.Raise(3300, 17, reinterpret_cast<GwParam>(items.GetViewAt(container, cell)),
                      reinterpret_cast<GwParam>(place));
}

// The first two parameters stay 0: only the target and its place are passed, not the item being
// used.
int MenuSession::UseOn(int targetContainer, int targetCell)
{
    const int32_t place[2] = {targetContainer, targetCell};
    return host.Raise(3300, 18, 0, 0, reinterpret_cast<GwParam>(items.GetViewAt(targetContainer, targetCell)),
                      reinterpret_cast<GwParam>(place));
}

std::vector<std::string> MenuSession::Events(int id) const
{
    std::vector<std::string> out;
    for (const auto& e : host.ui.scriptEvents)
        if (e.id == id)
            out.push_back(e.args);
    return out;
}

std::vector<Event> MenuSession::SentEvents(int type, int sub) const
{
    std::vector<Event> out;
    for (const Event& e : host.hub.events)
        if (e.type == type && e.sub == sub)
            out.push_back(e);
    return out;
}

bool MenuSession::Logged(int line) const
{
    const std::string wanted = "Line:" + std::to_string(line);
    // The wanted text must end the line, so looking for 12 does not match "Line:123". The size
    // test comes first because the unsigned subtraction would wrap on a shorter line.
    for (const std::string& l : host.logger.lines)
        if (l.find("EquipOther") != std::string::npos && l.size() >= wanted.size() &&
            l.compare(l.size() - wanted.size(), wanted.size(), wanted) == 0)
            return true;
    return false;
}

} // namespace th
