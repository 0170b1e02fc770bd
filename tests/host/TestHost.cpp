/*
 * Plays the client around a feature module, in memory. Host registers its components by name in
 * the hub, where a module finds them; the module then subscribes to events and registers UI
 * callbacks and Lua functions. A test drives these through Raise, Reply, DeliverPosted, Invoke and
 * CallLua, while most calls coming from the module are logged in plain containers for the test to
 * read. ItemLogic owns the views and items, and containers merely point at them. The image library
 * is the one piece of state that outlives a Host.
 */
#include "TestHost.h"

#include <algorithm>
#include <cstring>


namespace th {

// Text beyond 8191 characters is cut, since vsnprintf keeps the last byte for the terminator. The
// argument list is used up here; starting and ending it stays with the caller.
std::string Format(const char* format, va_list args)
{
    if (!format)
        return {};
    char buffer[8192];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

// ---- framework ----

void EventManager::Unsubscribe(int type, int sub, int moduleId)
{
    // Removes one match only, so a subscription made twice with the same numbers needs two calls
    // to disappear.
    auto it = std::find_if(subscriptions.begin(), subscriptions.end(), [&](const Subscription& s) {
        return s.type == type && s.sub == sub && s.moduleId == moduleId;
    });
    if (it != subscriptions.end())
        subscriptions.erase(it);
}

// Runs the listeners whose type and sub both match, in the order they subscribed. The result is
// the answer of the last one called, or 0 when nobody listens.
int EventManager::Dispatch(int type, int sub, const GwParam p[5])
{
    EventRecord record{};
    record.Type = type;
    record.SubType = sub;
    for (int i = 0; i < 5; ++i)
        record.Params[i] = p[i];
    // A listener may subscribe or unsubscribe while handling: walk a copy.
    const std::vector<Subscription> current = subscriptions;
    // A listener subscribed twice to one event, for instance under two module ids, hears it once.
    // As the walk uses a copy, a listener unsubscribed by an earlier one is still called in this
    // round, so the object must live until the dispatch ends.
    std::vector<IEventListener*> called;
    int answer = 0;
    for (const Subscription& s : current) {
        if (s.type != type || s.sub != sub)
            continue;
        if (std::find(called.begin(), called.end(), s.listener) != called.end())
            continue;
        called.push_back(s.listener);
        answer = s.listener->DispatchEvent(&record);
    }
    return answer;
}

void Logger::Log(const char* channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    lines.push_back(std::string(channel ? channel : "") + "|" + Format(format, args));
    va_end(args);
}

IModule* GW_THISCALL ServiceHub::FindObject(const char* name)
{
    const std::string key = name ? name : "";
    // Every lookup is logged, failed ones included, so a test can see which names a module asked
    // for.
    lookups.push_back(key);
    auto it = objects.find(key);
    return it == objects.end() ? nullptr : it->second;
}

int GW_THISCALL ServiceHub::PostEvent(int senderId, int type, int sub, GwParam p0, GwParam p1, GwParam p2,
                                      GwParam p3, GwParam p4)
{
    // A posted event goes to the log and to the queue, and no listener hears it before
    // DeliverPosted runs. The log entry stays after delivery.
    Event e{senderId, type, sub, {p0, p1, p2, p3, p4}, true, {}};
    events.push_back(e);
    queue.push_back(e);
    return 0;
}

int GW_THISCALL ServiceHub::SendEvent(int senderId, int type, int sub, GwParam p0, GwParam p1, GwParam p2,
                                      GwParam p3)
{
    // A sent event has four parameters; the fifth is set to 0 so listeners still find five.
    Event e{senderId, type, sub, {p0, p1, p2, p3, 0}, false, {}};
    if (type == gw::Event::ServerRequestType && sub == gw::Event::ServerRequestSub && p1) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p1);
        // For a server request p1 is the address of the request bytes. They are copied during the
        // call, because the sender's buffer need not outlive it, and exactly kModuleRequestSize
        // bytes are read, so the buffer must hold at least that many.
        e.request.assign(bytes, bytes + gw::kModuleRequestSize);
    }
    // Logged before onRequest runs, so a handler that looks up Host::LastRequest or answers with
    // Host::Reply already finds this request. Listeners are called last.
    events.push_back(e);
    if (!e.request.empty() && onRequest)
        onRequest(static_cast<int>(p0), e.request);
    return m_events.Dispatch(type, sub, e.p);
}

int ServiceHub::DeliverPosted()
{
    int delivered = 0;
    while (!queue.empty()) {
        // The event is copied and taken off the queue before its dispatch. Events posted by a
        // listener therefore join the end, are delivered in this same call and are counted too; a
        // listener that reposts on every delivery would keep the loop running.
        Event e = queue.front();
        queue.pop_front();
        m_events.Dispatch(e.type, e.sub, e.p);
        ++delivered;
    }
    return delivered;
}

IModule* GW_THISCALL ModuleManager::FindModule(const char* moduleName)
{
    auto it = modules.find(moduleName ? moduleName : "");
    return it == modules.end() ? nullptr : it->second;
}

int GW_THISCALL ModuleManager::RemoveModule(const char* moduleName, int moduleId)
{
    // The attempt is logged even for an unknown name. The module id is only recorded and plays no
    // part in the search.
    removed.push_back({moduleName ? moduleName : "", moduleId});
    auto it = modules.find(moduleName ? moduleName : "");
    if (it == modules.end())
        return -1;
    IModule* module = it->second;
    // The entry goes before DeleteSelf, so nothing that runs during the deletion can find the
    // dying module by name. Host's destructor also relies on the missing entry to avoid deleting
    // it a second time.
    modules.erase(it);
    if (releaseOnRemove)
        module->DeleteSelf();
    return 0;
}

// ---- user interface ----

void GW_THISCALL UiControl::GetProperty(UiCommand* command)
{
    auto it = answers.find({command->cmd, command->param});
    // Without an arranged answer for this command and parameter, the value the caller put in stays
    // untouched.
    if (it != answers.end())
        command->value = it->second;
}

void GW_THISCALL LuaHelper::SetTableInteger(lua_State* L, const char* key, int value, int index)
{
    // The value pushed first moves a relative index one further down; an absolute one stays.
    const int table = (index < 0 && index > LUA_REGISTRYINDEX) ? index - 1 : index;
    lua_pushinteger(L, value);
    // lua_setfield pops the value again, so the stack ends at its earlier height. A table given as
    // -1 is addressed as -2 here, one given as 3 stays 3.
    lua_setfield(L, table, key);
}

GameUI::GameUI() : L(luaL_newstate()) { luaL_openlibs(L); }

GameUI::~GameUI() { lua_close(L); }

IUiControl* GW_THISCALL GameUI::FindControl(const char* path)
{
    const std::string key = path ? path : "";
    // Logs the path whether or not a control exists. With makeMissingControls set, an unknown path
    // gets a new control with the default id instead of null.
    findControls.push_back(key);
    auto it = controls.find(key);
    if (it == controls.end() && makeMissingControls)
        return &Control(key);
    return it == controls.end() ? nullptr : it->second.get();
}

UiControl& GameUI::Control(const std::string& path, int id)
{
    // The id counts only when the control is created; a later call with another id returns the
    // existing control as it is. Each control sits behind its own pointer, so returned references
    // stay valid as more are added.
    auto& slot = controls[path];
    if (!slot) {
        slot = std::make_unique<UiControl>();
        slot->id = id;
    }
    return *slot;
}

void GameUI::RaiseScriptEvent(int eventId, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    scriptEvents.push_back({eventId, Format(format, args)});
    va_end(args);
}

void GW_THISCALL GameUI::UnregisterCallbacks(int moduleId)
{
    unregistered.push_back(moduleId);
    // One call drops both the UI callbacks and the Lua functions of a module, and leaves those of
    // other modules in their order.
    callbacks.erase(std::remove_if(callbacks.begin(), callbacks.end(),
                                   [&](const Callback& c) { return c.moduleId == moduleId; }),
                    callbacks.end());
    lua.erase(std::remove_if(lua.begin(), lua.end(), [&](const LuaFunction& f) { return f.moduleId == moduleId; }),
              lua.end());
}

void GW_THISCALL GameUI::RegisterLuaFunction(const char* name, lua_CFunction function, int moduleId)
{
    lua.push_back({name ? name : "", function, moduleId});
}

int GameUI::Invoke(int kind, int controlId, void* record, IUiControl* control)
{
    // Works on a copy, because a callback may register or unregister others while it runs.
    const std::vector<Callback> current = callbacks;
    for (const Callback& c : current) {
        // A callback registered for control 0 hears every control of its kind. An event on control
        // 57 runs those registered for 57 and for 0, but not those for 58.
        if (c.kind != kind || (c.controlId != 0 && c.controlId != controlId))
            continue;
        // The first non-zero answer ends the walk, so callbacks registered later do not see the
        // event.
        const int answer = c.callback(record, control);
        if (answer)
            return answer;
    }
    return 0;
}

bool GameUI::HasCallback(int kind, int controlId) const
{
    return std::any_of(callbacks.begin(), callbacks.end(), [&](const Callback& c) {
        // Control -1 asks for any control. Unlike Invoke, this compares ids exactly: a callback
        // registered for control 0 is not reported when asked about 57.
        return c.kind == kind && (controlId == -1 || c.controlId == controlId);
    });
}

// Returns the number of results, -1 for an unknown name, or -2 when the function's count is wrong.
// The results are left on the stack for the test to read until the next call.
int GameUI::CallLua(const std::string& name, const std::function<void(lua_State*)>& push)
{
    auto it = std::find_if(lua.begin(), lua.end(), [&](const LuaFunction& f) { return f.name == name; });
    if (it == lua.end())
        return -1;
    // Clears what the previous call left, so that the first argument lands at index 1, where a Lua
    // C function expects it.
    lua_settop(L, 0);
    if (push)
        push(L);
    const int before = lua_gettop(L);
    // The function is called directly, so its arguments stay on the stack beneath the results.
    // With two arguments and one result the height goes from 2 to 3, which matches a returned 1. A
    // function that pops its own arguments does not match and ends as -2.
    const int pushed = it->function(L);
    // What the function reported must match what it left on the stack.
    if (lua_gettop(L) - before != pushed)
        return -2;
    return pushed;
}

bool GameUI::HasLua(const std::string& name) const
{
    return std::any_of(lua.begin(), lua.end(), [&](const LuaFunction& f) { return f.name == name; });
}

std::vector<std::string> GameUI::LuaNames(int moduleId) const
{
    std::vector<std::string> names;
    for (const LuaFunction& f : lua)
        if (f.moduleId == moduleId)
            names.push_back(f.name);
    return names;
}

void RemindSystem::ShowFormattedMessage(int style, int messageNumber, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatted.push_back({style, messageNumber, Format(format, args)});
    va_end(args);
}

void InfoSystem::ShowText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    texts.push_back(Format(format, args));
    va_end(args);
}

void InfoSystem::ShowTextEx(int, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    texts.push_back(Format(format, args));
    va_end(args);
}

IEffect* GW_THISCALL EffectMgr::CreateEffect(const char* effectFile, int, int, float, int, int)
{
    // Each effect is allocated on its own, so a pointer handed out earlier survives growth of the
    // list.
    effects.push_back(std::make_unique<Effect>(effectFile ? effectFile : ""));
    return effects.back().get();
}

int GW_THISCALL EffectMgr::PlayEffect(IEffect* effect, int, int, int)
{
    for (size_t i = 0; i < effects.size(); ++i)
        if (effects[i].get() == effect) {
            // The handle is the effect's index plus one: the first effect made plays as 1, which
            // leaves 0 to mean that the effect is unknown.
            played.push_back(static_cast<int>(i) + 1);
            return static_cast<int>(i) + 1;
        }
    return 0;
}

ImageLibrary& Images()
{
    // One library serves the whole process, because CreateIImageByPath is a free function that
    // gets no Host to work with.
    static ImageLibrary library;
    return library;
}

Image* ImageLibrary::Find(const std::string& path)
{
    // Searched from the newest back, so of several images made from one path the latest is
    // returned.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if ((*it)->path == path)
            return it->get();
    return nullptr;
}

// ---- items ----

const unsigned char* GW_THISCALL ItemView::GetTemplate() { return logic ? logic->Template(typeId) : nullptr; }

void GW_THISCALL ItemView::SetItemData(const unsigned char* itemData, int size)
{
    if (!itemData)
        return;
    // The size is clamped to the record: a larger one is cut and a negative one copies nothing.
    // Fewer bytes than a full record leave the rest as it was.
    std::memcpy(data, itemData, static_cast<size_t>(std::clamp(size, 0, gw::kItemDataSize)));
    hasData = true;
}

void GW_THISCALL Item::GetNames(char* a, int aSize, char* b, int bSize)
{
    // Each buffer is optional. A name that does not fit is cut and still terminated.
    if (a && aSize > 0)
        snprintf(a, static_cast<size_t>(aSize), "%s", nameA.c_str());
    if (b && bSize > 0)
        snprintf(b, static_cast<size_t>(bSize), "%s", nameB.c_str());
}

const unsigned char* GW_THISCALL ItemLink::GetItemData()
{
    // Looks the source up anew on each call, so the answer follows whatever the source cell holds
    // now and turns null once that cell is empty.
    IItemView* source = logic ? logic->GetViewAt(sourceContainer, sourcePos) : nullptr;
    return source ? source->GetItemData() : nullptr;
}

void GW_THISCALL ItemLink::SetSource(int container, int index)
{
    sourceContainer = container;
    sourcePos = index;
    IItemView* source = logic ? logic->GetViewAt(container, index) : nullptr;
    const unsigned char* data = source ? source->GetItemData() : nullptr;
    // The view receives a snapshot of the source's record, while GetItemData keeps reading the
    // source itself. When the source cell is empty, the link still moves but the view keeps its
    // previous bytes and count.
    if (view && data)
        std::memcpy(view->data, data, gw::kItemDataSize);
    if (view && source)
        view->properties[gw::ItemProperty::Count] = source->GetProperty(gw::ItemProperty::Count);
}

IItem* GW_THISCALL ItemLink::GetSourceItem() { return logic ? logic->HeldItemAt(sourceContainer, sourcePos) : nullptr; }

int GW_THISCALL ItemLink::GetSourceKind()
{
    IItemView* source = logic ? logic->GetViewAt(sourceContainer, sourcePos) : nullptr;
    return source ? source->GetKind() : -1;
}

int GW_THISCALL ItemContainer::GetFreeCount()
{
    return static_cast<int>(std::count(views.begin(), views.end(), nullptr));
}

void GW_THISCALL ItemContainer::PutItem(int cell, IItemView* view, int count)
{
    // Logged even when the cell is out of range and nothing is stored. The count is only noted
    // here; the view's own count does not change.
    puts.push_back({cell, count});
    if (InRange(cell))
        views[static_cast<size_t>(cell)] = view;
}

IItemView* GW_THISCALL ItemContainer::GetView(int cell) { return InRange(cell) ? views[static_cast<size_t>(cell)] : nullptr; }

void GW_THISCALL ItemContainer::ClearCell(int cell)
{
    if (InRange(cell))
        views[static_cast<size_t>(cell)] = nullptr;
}

void GW_THISCALL ItemContainer::ClearAll() { std::fill(views.begin(), views.end(), nullptr); }

// One entry per unit: a cell holding several units is listed once per unit, its entries next to each other.
int GW_THISCALL ItemContainer::FindItems(int, int typeId, int* positions, int max)
{
    // Never writes more than max entries. Three units in cell 4 with max 2 give positions {4, 4}
    // and the result 2.
    int found = 0;
    for (size_t i = 0; i < views.size() && found < max; ++i) {
        if (!views[i] || views[i]->GetTypeId() != typeId)
            continue;
        // A view with a count of 0 still stands for one unit.
        const int units = std::max(1, views[i]->GetProperty(gw::ItemProperty::Count));
        for (int u = 0; u < units && found < max; ++u)
            positions[found++] = static_cast<int>(i);
    }
    return found;
}

void GW_THISCALL ItemContainer::MarkCell(int cell, int state)
{
    // State 0 removes the mark, so the map holds marked cells only.
    if (state == 0)
        marks.erase(cell);
    else
        marks[cell] = state;
}

// Asking for a container creates it when needed, whereas GetView below answers null for one that
// does not exist yet.
IItemContainer* GW_THISCALL ItemSystem::GetContainer(int containerId, int) { return m_logic.Container(containerId); }

IItemView* GW_THISCALL ItemSystem::GetView(int container, int, int index) { return m_logic.GetViewAt(container, index); }

// The cell's held item, or the item part of the object behind a view the module made.
IItem* GW_THISCALL ItemSystem::GetItem(int container, int, int index)
{
    // The pair -1, -1 stands for the current item. If none is set, the normal lookup runs and
    // finds its container only if a test made one with that id.
    if (container == -1 && index == -1 && m_logic.currentItem)
        return m_logic.currentItem;
    if (Item* held = m_logic.HeldItemAt(container, index))
        return held;
    // Views from CreateItemView have no entry among the held items, so their backing object is
    // searched by view instead.
    MadeItem* made = m_logic.MadeItemOf(m_logic.GetViewAt(container, index));
    return made ? made->AsHeld() : nullptr;
}

ItemLogic::ItemLogic() = default;

ItemContainer* ItemLogic::Container(int containerId)
{
    auto& slot = containers[containerId];
    if (!slot) {
        // The cell count is fixed at the first request: the bag and the equipped items have their
        // own sizes, any other id gets 64 cells.
        const int cells = containerId == gw::ContainerId::Bag        ? gw::kBagCells
                          : containerId == gw::ContainerId::Equipped ? gw::kEquippedPositions
                                                                     : 64;
        slot = std::make_unique<ItemContainer>(containerId, cells);
    }
    return slot.get();
}

// The bytes are made on first use and then kept, so fields a test writes through this pointer are
// what GetTemplate later shows the module. Any type id gets a template, zeroed apart from the id.
unsigned char* ItemLogic::Template(int typeId)
{
    auto& t = templates[typeId];
    if (t.empty()) {
        t.assign(0x800, 0);
        gw::WriteField<int32_t>(t.data(), gw::Tmpl::TypeId, typeId);
    }
    return t.data();
}

IItemView* GW_THISCALL ItemLogic::CreateItemView(int kind, int typeId)
{
    auto view = std::make_unique<ItemView>();
    view->logic = this;
    view->kind = kind;
    view->typeId = typeId;
    gw::WriteField<int32_t>(view->data, gw::Item::TypeId, typeId);
    // Marks the view as created on request, which LiveViews counts. Give does not set it for
    // arranged items.
    view->made = true;
    // A display copy is backed by a link to its source cell. Link and view point at each other,
    // and both are owned by this ItemLogic.
    if (kind == gw::ItemKind::DisplayCopy) {
        auto link = std::make_unique<ItemLink>();
        link->logic = this;
        link->view = view.get();
        view->object = link.get();
        links.push_back(std::move(link));
    }
    // Other kinds get a backing object only while a layout is set; without one this function
    // attaches none.
    if (madeItemLayout && kind != gw::ItemKind::DisplayCopy) {
        madeItems.push_back(MakeMadeItem(*madeItemLayout, view.get(), madeItemAnswersLink));
        view->object = madeItems.back()->Answer();
    }
    views.push_back(std::move(view));
    // Called once the view is stored and its object attached, so the handler sees a finished view.
    if (onCreateView)
        onCreateView(*views.back());
    return views.back().get();
}

MadeItem* ItemLogic::MadeItemOf(IItemView* view)
{
    for (const auto& item : madeItems)
        if (item->view == view)
            return item.get();
    return nullptr;
}

const char* MadeItem::Tooltip(int a, int b)
{
    ++tooltipCalls;
    // The handler runs before the text is chosen, so it can still set tooltipNull or fixedTooltip
    // for this very call.
    if (onTooltip)
        onTooltip(a, b);
    if (tooltipNull)
        return nullptr;
    if (!fixedTooltip.empty())
        return fixedTooltip.c_str();
    // The text is kept in a member because a raw pointer is returned; it holds until the next call
    // composes a new one. Type 50010301 with grade 3 gives "tip 50010301 grade 3".
    tooltip = "tip " + std::to_string(gw::itemTypeId(view->data)) + " grade " +
              std::to_string(gw::grade(gw::equipData(view->data)));
    return tooltip.c_str();
}

namespace {

// Bytes a client's item class keeps between its two interfaces.
struct DataBetween {
    // As a base between the two interfaces, these words push the IItemLink part further from the
    // start of the object. Code that assumes the link directly follows the item would read them
    // instead of the link.
    int32_t words[3] = {0x7469706c, 0x6f6f7420, 0x00000021};
};

// One item that is both interfaces, its bases in the order given; the parts of IItem and IItemLink that share
// a name are answered once.
template <class... Bases>
class MadeItemAs final : public Bases..., public MadeItem {
public:
    // Both return the same object, but the conversion to each base adjusts the address, so the two
    // pointers can differ. A plain reinterpretation of one as the other would reach the wrong
    // function table.
    IItem* AsHeld() override { return this; }
    IItemLink* AsLink() override { return this; }
    // IItem
    IItemView* GW_THISCALL GetView() override { return view; }
    void GW_THISCALL GetNames(char* a, int aSize, char* b, int bSize) override
    {
        if (a && aSize > 0)
            a[0] = 0;
        if (b && bSize > 0)
            b[0] = 0;
    }
    int GW_THISCALL GetGrade() override { return 0; }
    int GW_THISCALL GetEquipPos() override { return gw::itemPosition(view->data); }
    bool GW_THISCALL CheckEquip(int, int) override { return true; }
    bool GW_THISCALL CanInlay() override { return false; }
    bool GW_THISCALL CheckSplit() override { return false; }
    bool GW_THISCALL HasUseCost() override { return false; }
    bool GW_THISCALL IsEquipReady() override { return true; }
    int GW_THISCALL GetRowIndex() override { return 0; }
    int GW_THISCALL GetRefineLevel() override { return refineLevel; }
    int GW_THISCALL GetCountFactor() override { return 1; }
    const unsigned char* GW_THISCALL GetTemplate() override { return view->GetTemplate(); }
    const unsigned char* GW_THISCALL GetEquipData() override { return gw::equipData(view->data); }
    bool GW_THISCALL IsShownOnModel() override { return shownOnModel; }
    bool GW_THISCALL IsLockable() override { return false; }
    // IItemLink
    void GW_THISCALL Draw(void*, int, int, int, int, int, int, int) override { ++draws; }
    const char* GW_THISCALL GetTooltip(void*, int a, int b) override { return Tooltip(a, b); }
    const unsigned char* GW_THISCALL GetItemData() override { return view->GetItemData(); }
    // This object is the item itself and not a reference to a cell, so it takes no source, and the
    // source queries below answer null or -1.
    void GW_THISCALL SetSource(int, int) override {}
    void* GW_THISCALL GetItemObject() override { return AsLink(); }
    IItem* GW_THISCALL GetSourceItem() override { return nullptr; }
    int GW_THISCALL GetSourceKind() override { return -1; }
    int GW_THISCALL GetSourceContainer() override { return -1; }
    int GW_THISCALL GetSourcePos() override { return -1; }
};

// An item without a link: a module that finds none must ask nothing of it, so every operation is counted.
class MadeItemAlone final : public IItem, public MadeItem {
public:
    // The host uses these two for its own lookups, so they are left out of the count.
    IItem* AsHeld() override { return this; }
    IItemLink* AsLink() override { return nullptr; }
    IItemView* GW_THISCALL GetView() override { return Asked(view); }
    void GW_THISCALL GetNames(char* a, int aSize, char* b, int bSize) override
    {
        Asked(0);
        if (a && aSize > 0)
            a[0] = 0;
        if (b && bSize > 0)
            b[0] = 0;
    }
    int GW_THISCALL GetGrade() override { return Asked(0); }
    int GW_THISCALL GetEquipPos() override { return Asked(0); }
    bool GW_THISCALL CheckEquip(int, int) override { return Asked(false); }
    bool GW_THISCALL CanInlay() override { return Asked(false); }
    bool GW_THISCALL CheckSplit() override { return Asked(false); }
    bool GW_THISCALL HasUseCost() override { return Asked(false); }
    bool GW_THISCALL IsEquipReady() override { return Asked(false); }
    int GW_THISCALL GetRowIndex() override { return Asked(0); }
    int GW_THISCALL GetRefineLevel() override { return Asked(refineLevel); }
    int GW_THISCALL GetCountFactor() override { return Asked(1); }
    const unsigned char* GW_THISCALL GetTemplate() override { return Asked(view->GetTemplate()); }
    const unsigned char* GW_THISCALL GetEquipData() override { return Asked(gw::equipData(view->data)); }
    bool GW_THISCALL IsShownOnModel() override { return Asked(shownOnModel); }
    bool GW_THISCALL IsLockable() override { return Asked(false); }

private:
    template <class T>
    T Asked(T answer)
    {
        // Hands the answer through unchanged, which lets each method above count itself in a
        // single expression.
        ++itemCalls;
        return answer;
    }
};

} // namespace

std::unique_ptr<MadeItem> MakeMadeItem(MadeItemLayout layout, ItemView* view, bool answersLink)
{
    std::unique_ptr<MadeItem> item;
    switch (layout) {
    case MadeItemLayout::ItemFirst:
        // The order of the template arguments is the order of the bases, and so decides which
        // interface lies at the start of the object.
        item = std::make_unique<MadeItemAs<IItem, IItemLink>>();
        break;
    case MadeItemLayout::LinkFirst:
        item = std::make_unique<MadeItemAs<IItemLink, IItem>>();
        break;
    case MadeItemLayout::DataAhead:
        item = std::make_unique<MadeItemAs<IItem, DataBetween, IItemLink>>();
        break;
    case MadeItemLayout::ItemOnly:
        item = std::make_unique<MadeItemAlone>();
        // There is no link part to hand out here, so the caller's wish is overridden.
        answersLink = false;
        break;
    }
    // Has to be set before the item is used, since its methods read through the view. The pointer
    // does not own the view.
    item->view = view;
    item->answersLink = answersLink;
    return item;
}

// A template view shows a type with the type's kind: made as CreateItemView makes a view of that kind, so
// that madeItemLayout backs it with a MadeItem; otherwise templateViewLinks gives it a bare link.
IItemView* GW_THISCALL ItemLogic::CreateTemplateView(int typeId)
{
    auto* view = static_cast<ItemView*>(CreateItemView(GetTypeKind(typeId), typeId));
    // An object already attached by CreateItemView, be it a display copy's link or a made item, is
    // kept.
    if (templateViewLinks && !view->object) {
        auto link = std::make_unique<ItemLink>();
        link->logic = this;
        link->view = view;
        view->object = link.get();
        links.push_back(std::move(link));
    }
    return view;
}

int ItemLogic::LiveViews() const
{
    // A view counts as live while it was made on request and never released. Released views stay
    // in the list, so pointers to them do not dangle and a test can still inspect them.
    return static_cast<int>(std::count_if(views.begin(), views.end(),
                                          [](const std::unique_ptr<ItemView>& v) { return v->made && v->released == 0; }));
}

int GW_THISCALL ItemLogic::GetTypeKind(int typeId)
{
    auto it = typeKinds.find(typeId);
    // A type nobody arranged counts as ordinary.
    return it == typeKinds.end() ? gw::ItemKind::Ordinary : it->second;
}

IItemView* GW_THISCALL ItemLogic::GetViewAt(int container, int index)
{
    // Uses find so that merely looking at a cell does not create its container.
    auto it = containers.find(container);
    return it == containers.end() ? nullptr : it->second->GetView(index);
}

const unsigned char* GW_THISCALL ItemLogic::GetTemplate(int typeId) { return Template(typeId); }

const char* GW_THISCALL ItemLogic::GetAttrName(int attributeId)
{
    auto it = attrNames.find(attributeId);
    // An unknown id gives an empty string and not null, so the caller can print the result
    // directly.
    return it == attrNames.end() ? "" : it->second.c_str();
}

const char* GW_THISCALL ItemLogic::GetItemName(int typeId)
{
    auto it = itemNames.find(typeId);
    return it == itemNames.end() ? "" : it->second.c_str();
}

uint8_t GW_THISCALL ItemLogic::GetContainerCode(int containerId)
{
    auto it = containerCodes.find(containerId);
    // Without an arranged code the id itself is used, reduced to its low byte: container 258 would
    // give 2.
    return it == containerCodes.end() ? static_cast<uint8_t>(containerId) : it->second;
}

void GW_THISCALL ItemLogic::QueryItemCount(int typeId, int, int, int, int* count)
{
    if (count)
        *count = CountInBag(typeId);
}

int GW_THISCALL ItemLogic::FindItem(int container, int, int useCode, int variant, int level)
{
    // The level is logged for the test but does not narrow the search.
    findCalls.push_back({container, useCode, variant, level});
    ItemContainer* bag = Container(container);
    for (int i = 0; i < bag->GetCellCount(); ++i) {
        IItemView* v = bag->GetView(i);
        if (!v || gw::useCode(v->GetTemplate()) != useCode)
            continue;
        const bool isBound = gw::bound(v->GetItemData()) != 0;
        // Variant 0 accepts only unbound items, any other variant only bound ones. The lowest
        // matching cell wins, and -1 means no match.
        if ((variant == 0) == !isBound)
            return i;
    }
    return -1;
}

int GW_THISCALL ItemLogic::CountItems(int container, int, int useCode, int, int)
{
    ItemContainer* bag = Container(container);
    int total = 0;
    for (int i = 0; i < bag->GetCellCount(); ++i) {
        IItemView* v = bag->GetView(i);
        // Adds up units and not cells, bound and unbound alike: cells with 5 and 0 units give 6,
        // because a found item counts as at least one.
        if (v && gw::useCode(v->GetTemplate()) == useCode)
            total += std::max(1, v->GetProperty(gw::ItemProperty::Count));
    }
    return total;
}

int GW_THISCALL ItemLogic::CountInBag(int typeId)
{
    ItemContainer* bag = Container(gw::ContainerId::Bag);
    int total = 0;
    for (int i = 0; i < bag->GetCellCount(); ++i) {
        IItemView* v = bag->GetView(i);
        // Matches the exact type id, where CountItems goes by the use code in the template.
        // QueryItemCount answers with this sum as well.
        if (v && v->GetTypeId() == typeId)
            total += std::max(1, v->GetProperty(gw::ItemProperty::Count));
    }
    return total;
}

bool GW_THISCALL ItemLogic::IsExpired(IItemView* view, int)
{
    // Expiry is arranged per view, by address, so another view of the same type is not affected.
    return std::find(expired.begin(), expired.end(), view) != expired.end();
}

int GW_THISCALL ItemLogic::CheckItem(IItemView* view)
{
    auto it = checkAnswers.find(view);
    return it == checkAnswers.end() ? 0 : it->second;
}

int GW_THISCALL ItemLogic::GetAttrDivisor(int attributeId)
{
    auto it = attrDivisors.find(attributeId);
    // The default of 1 leaves a value unchanged when it is divided.
    return it == attrDivisors.end() ? 1 : it->second;
}

// Places an arranged item in a cell, creating the container when needed. The view and its item are
// owned here; the returned pointer is for further arranging. An item already in the cell loses its
// place but is not destroyed.
ItemView* ItemLogic::Give(int container, int cell, const ItemSetup& arranged)
{
    auto view = std::make_unique<ItemView>();
    view->logic = this;
    view->typeId = arranged.typeId;
    view->kind = arranged.kind;
    view->uid = arranged.uid;
    gw::WriteField<uint64_t>(view->data, gw::Item::Uid, arranged.uid);
    gw::WriteField<uint8_t>(view->data, gw::Item::Position, static_cast<uint8_t>(cell));
    gw::WriteField<int32_t>(view->data, gw::Item::TypeId, arranged.typeId);
    // The count is written to the record and again as a property, because a module may read
    // either. The record holds it as a signed byte, so the two agree only up to 127.
    gw::WriteField<int8_t>(view->data, gw::Item::Count, static_cast<int8_t>(arranged.count));
    gw::WriteField<uint8_t>(view->data, gw::Item::Bound, arranged.bound ? 1 : 0);
    gw::WriteField<int8_t>(view->data, gw::kEquipDataOffset + gw::Equip::Grade, static_cast<int8_t>(arranged.grade));
    view->properties[gw::ItemProperty::Count] = arranged.count;
    // emplace keeps an existing entry: the first kind known for a type stays its kind, even if a
    // later item of that type is arranged with another.
    typeKinds.emplace(arranged.typeId, arranged.kind);

    std::unique_ptr<Item> item =
        arranged.kind == gw::ItemKind::Equipment ? std::make_unique<EquipItem>() : std::make_unique<Item>();
    item->view = view.get();
    item->refineLevel = arranged.refineLevel;
    item->gradeValue = arranged.grade;
    item->equipPos = cell;
    view->object = item.get();
    items.push_back(std::move(item));

    ItemView* raw = view.get();
    views.push_back(std::move(view));
    // at() throws for a cell outside the container, so a wrongly arranged test stops here.
    Container(container)->views.at(static_cast<size_t>(cell)) = raw;
    return raw;
}

Item* ItemLogic::HeldItemAt(int container, int cell)
{
    IItemView* view = GetViewAt(container, cell);
    if (!view)
        return nullptr;
    // Only items placed by Give are in this list; a view the module made gives null.
    for (auto& item : items)
        if (item->view == view)
            return item.get();
    return nullptr;
}

// ---- data tables ----

static bool KeyMatches(const std::vector<unsigned char>& row, int key, int keyBytes)
{
    // Only these widths can be compared; any other matches no row.
    if (keyBytes != 1 && keyBytes != 2 && keyBytes != 4)
        return false;
    if (row.size() < static_cast<size_t>(keyBytes))
        return false;
    uint32_t stored = 0;
    std::memcpy(&stored, row.data(), static_cast<size_t>(keyBytes));
    // Only the key's low bytes are compared: with 2 bytes the mask is 0xFFFF, so key -1 matches a
    // row that starts with FF FF. Four bytes need their own case because shifting a 32-bit value
    // by 32 is undefined.
    const uint32_t mask = keyBytes == 4 ? 0xFFFFFFFFu : ((1u << (8 * keyBytes)) - 1u);
    return stored == (static_cast<uint32_t>(key) & mask);
}

const unsigned char* GW_THISCALL DataTable::FindRow(int key, int keyBytes)
{
    // The first matching row wins, so of two rows with the same key the later one is reachable by
    // index only.
    for (const auto& row : rows)
        if (KeyMatches(row, key, keyBytes))
            return row.data();
    return nullptr;
}

const unsigned char* GW_THISCALL DataTable::GetRowAt(int index)
{
    // The index is logged before the range check, so requests past the end show up too.
    rowAtAsked.push_back(index);
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return nullptr;
    return rows[static_cast<size_t>(index)].data();
}

unsigned char* DataTable::AddRow(int size)
{
    // The new row is all zeros and therefore matches key 0 until the caller writes its key into
    // the first bytes.
    rows.emplace_back(static_cast<size_t>(size), 0);
    return rows.back().data();
}

DataTable* ResourceMgr::Find(int table)
{
    auto it = tables.find(table);
    if (it != tables.end())
        return &it->second;
    if (!fill)
        return nullptr;
    // The table is stored before fill runs, so a fill that asks for the same table gets it and
    // does not start over. It stays even if no rows were added, and later requests do not call
    // fill again.
    DataTable& made = tables[table];
    fill(table, made);
    return &made;
}

const unsigned char* GW_THISCALL ResourceMgr::GetRow(int table, int key, int keyBytes)
{
    DataTable* rows = Find(table);
    return rows ? rows->FindRow(key, keyBytes) : nullptr;
}

IDataTable* GW_THISCALL ResourceMgr::GetTable(int table) { return Find(table); }

IDataTable* GW_THISCALL NamedTableMgr::GetTable(const char* tableName)
{
    const std::string name = tableName ? tableName : "";
    auto it = tables.find(name);
    if (it != tables.end())
        return &it->second;
    if (!fill)
        return nullptr;
    DataTable& made = tables[name];
    // A named table has no number, so fill is told 0.
    fill(0, made);
    return &made;
}

// ---- skills ----

const SkillLevelRecord* GW_THISCALL SkillRecords::FindSkillRecord(int key)
{
    auto it = records.find(key);
    // The stored bytes are read in place as the record, so a test must arrange enough of them to
    // cover the fields the module reads.
    return it == records.end() ? nullptr : reinterpret_cast<const SkillLevelRecord*>(it->second.data());
}

IPlayerSkill* GW_THISCALL CapabilityProviderHost::FindSkill(int skillId, int, int)
{
    auto it = skills.find(skillId);
    return it == skills.end() ? nullptr : &it->second;
}

int GW_THISCALL CapabilityProviderHost::FillCategoryRows(int category, void* rowBuffer, int* count)
{
    if (recordAsked)
        asked.push_back(category);
    auto it = categoryRows.find(category);
    const size_t bytes = it == categoryRows.end() ? 0 : it->second.size();
    // Copies all arranged bytes without knowing the buffer's size, so the caller must provide room
    // for the whole category.
    if (rowBuffer && bytes)
        std::memcpy(rowBuffer, it->second.data(), bytes);
    // 96 bytes with a rowSize of 32 make 3 rows; an incomplete row at the end is not counted.
    // rowSize must not be 0.
    int rows = static_cast<int>(bytes / static_cast<size_t>(rowSize));
    // An arranged count replaces the computed one in both the result and *count, while the copied
    // bytes stay the same. This lets a test answer a count that differs from the data.
    if (auto answered = answeredCounts.find(category); answered != answeredCounts.end())
        rows = answered->second;
    if (count)
        *count = rows;
    return rows;
}

// ---- network ----

int GW_THISCALL PacketSender::SendPacket(int message, int a, int b, int c)
{
    // Takes a snapshot of the whole send buffer, so the next packet written into it does not
    // change the logged one.
    packets.push_back({message, a, std::vector<unsigned char>(buffer, buffer + sizeof(buffer)), b, c});
    return 0;
}

int GW_THISCALL SafeLock::ConfirmAndSend(int checkId, int message, unsigned char* buffer, int a, int extra,
                                         int last)
{
    Call call{checkId, message, a, extra, buffer != nullptr, {}, buffer, last};
    // Copies 64 bytes, so a buffer that is not null must be at least that long. The pointer is
    // logged as well, to show which buffer was passed.
    if (buffer)
        call.bytes.assign(buffer, buffer + 64);
    calls.push_back(call);
    // Runs after the call is logged, so the handler finds it as the last entry.
    if (onConfirm)
        onConfirm(checkId);
    return 0;
}

// ---- the whole client ----

Host::Host()
{
    kernel.hub = &hub;
    kernel.logger = &logger;
    RegisterComponents();
    // The library outlives each Host, so a new one starts it empty unless a test has set shared.
    // Image pointers kept from an earlier Host end here.
    if (!Images().shared) {
        Images().made.clear();
        Images().shapes.clear();
    }
}

Host::~Host()
{
    for (IModule* module : owned) {
        // Deletes an owned module only while the manager still lists it; one taken out by
        // RemoveModule is not touched. The components are still alive at this point, so a module
        // can unregister from them as it goes.
        auto it = std::find_if(manager.modules.begin(), manager.modules.end(),
                               [&](const auto& entry) { return entry.second == module; });
        if (it != manager.modules.end())
            module->DeleteSelf();
    }
}

void Host::RegisterComponents()
{
    using namespace th::names::Host;
    // Registers one object under up to two names; null stands for a name the component does not
    // have. Both names lead to the same object, so its state and logs are shared.
    auto both = [&](const char* plain, const char* scrambledClear, IModule* object) {
        if (plain)
            hub.Register(plain, object);
        if (scrambledClear)
            hub.Register(scrambledClear, object);
    };
    both(kGameUiPlain, (kGameUi), &ui);
    both(kRemindPlain, (kRemind), &remind);
    both(kInfoPlain, (kInfo), &info);
    both(kEffectMgrPlain, (kEffectMgr), static_cast<ModulePart*>(&effects));
    both(nullptr, (kRenderer), &renderer);
    both(nullptr, (kLuaHelper), &ui.luaHelper);
    both(nullptr, (kClock), static_cast<ModulePart*>(&clock));
    both(kItemLogicPlain, (kItemLogic), &items);
    both(kItemSystemPlain, nullptr, &items.system);
    both(kResourceMgrPlain, (kResourceMgr), &resources);
    both(nullptr, (kNamedTableMgr), &namedTables);
    both(kActorMgrPlain, (kActorMgr), static_cast<ModulePart*>(&actors));
    both(kEntityMgrPlain, (kEntityMgr), static_cast<ModulePart*>(&entities));
    both(kNpcSystemPlain, nullptr, &npcs);
    both(kPWorldSystemPlain, nullptr, &pworld);
    both(nullptr, (kSkillPoints), &skillPoints);
    both(nullptr, (kSkillLevels), &skillLevels);
    both(nullptr, (kSkillRecords), static_cast<ModulePart*>(&skillRecords));
    both(nullptr, (kCapabilityProvider), &capability);
    both(kSafeLockPlain, (kSafeLock), &safeLock);
    both(nullptr, (kPacketSender), &packets);
}

int Host::Raise(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3, GwParam p4)
{
    const GwParam p[5] = {p0, p1, p2, p3, p4};
    // Goes straight to the listeners and past the hub, so raised events do not appear in
    // hub.events.
    return events.Dispatch(type, sub, p);
}

int Host::Reply(int16_t result, uint8_t operation, const std::vector<uint8_t>& data)
{
    // The message is the result in two bytes, the operation in one, then the data. Result 1 with
    // operation 6 begins 01 00 06 on a little-endian machine.
    lastReply.assign(3, 0);
    std::memcpy(lastReply.data(), &result, 2);
    lastReply[2] = operation;
    lastReply.insert(lastReply.end(), data.begin(), data.end());
    // Short replies are padded with zeros to 512 bytes, so a module that reads a fixed-size
    // structure stays inside the buffer; longer data is kept whole. This must come before the
    // address is taken below, since resizing can move the bytes.
    lastReply.resize(std::max<size_t>(lastReply.size(), 512), 0);
    return Raise(gw::Event::ServerMessageType, gw::Event::ModuleReplySub, 0,
                 reinterpret_cast<GwParam>(lastReply.data()));
}

const Event* Host::LastRequest() const
{
    // Searches from the newest event back. Only SendEvent fills in request bytes, so posted events
    // and other sent events are passed over.
    for (auto it = hub.events.rbegin(); it != hub.events.rend(); ++it)
        if (!it->request.empty())
            return &*it;
    return nullptr;
}

int Host::RequestCount() const
{
    return static_cast<int>(std::count_if(hub.events.begin(), hub.events.end(),
                                          [](const Event& e) { return !e.request.empty(); }));
}

} // namespace th

// The client's image library, as the loading program provides it.
extern "C" IImage* GW_CDECL CreateIImageByPath(IRenderer*, const char* resourcePath, int, int, int)
{
    const std::string path = resourcePath ? resourcePath : "";
    th::ImageLibrary& library = th::Images();
    // Checks count first because indexing alone would add an entry for every path a module loads.
    // A path without an arrangement gets the default shape.
    const th::ImageLibrary::Shape arranged = library.shapes.count(path) ? library.shapes[path] : th::ImageLibrary::Shape{};
    // A path arranged as missing gives null and leaves no image in the library, which lets a test
    // play a failed load.
    if (arranged.missing)
        return nullptr;
    auto image = std::make_unique<th::Image>();
    image->path = path;
    image->width = arranged.width;
    image->height = arranged.height;
    image->frames = arranged.frames;
    // The library keeps ownership and the module gets a plain pointer. Each call makes a new
    // image, even for a path loaded before.
    library.made.push_back(std::move(image));
    return library.made.back().get();
}
