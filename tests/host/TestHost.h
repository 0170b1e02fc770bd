// An in-memory client: every host component the modules call, recording what they are asked and
// answering as the test arranges. A test drives it like a player's session (load the UI, put items,
// invoke callbacks and Lua functions, answer as the server) and reads back requests, messages and events.
#pragma once

#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Catalogue.h"
#include "ItemRecords.h"
#include "MaterialStacks.h"
#include "Modules.h"
#include "Requests.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

// The clear texts of the catalogue, as the client knows them (the client registers its components and
// reads the scripts' names under these texts).
namespace th::names {
#define TH_CLEAR_TEXT(id, kind, clear) inline constexpr const char id[] = clear;
#define TH_CLEAR_BLOCK(ns, block)                                                                              \
    namespace ns {                                                                                            \
    block(TH_CLEAR_TEXT, TH_CLEAR_TEXT)                                                                       \
    }
GW_CATALOGUE_BLOCKS(TH_CLEAR_BLOCK)
#undef TH_CLEAR_BLOCK
#undef TH_CLEAR_TEXT
} // namespace th::names

namespace th {

std::string Format(const char* format, va_list args);

// The seventeen IModule operations for a host component: it is a module of the host, not of the library.
template <class I>
class HostModule : public I {
public:
    int GW_THISCALL InitModule(IKernel*, IModuleManager*) override { return 0; }
    int GW_THISCALL Release() override { return 0; }
    void GW_THISCALL DeleteSelf() override {}
    IModuleManager* GW_THISCALL GetManager() override { return nullptr; }
    void GW_THISCALL SetModuleName(const char*) override {}
    const char* GW_THISCALL GetModuleName() override { return "host"; }
    void GW_THISCALL SetModuleId(int) override {}
    int GW_THISCALL GetModuleId() override { return 0; }
    int GW_THISCALL ReservedQueryA() override { return 1; }
    int GW_THISCALL ReservedQueryB() override { return 256; }
    int GW_THISCALL PostManagerEvent(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        return 0;
    }
    int GW_THISCALL SendManagerEvent(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }
    int GW_THISCALL PostEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3,
                              GwParam p4) override
    {
        posted.push_back({type, sub, {p0, p1, p2, p3, p4}});
        return 0;
    }
    int GW_THISCALL SendEvent(int, int, GwParam, GwParam, GwParam, GwParam) override { return 0; }
    int GW_THISCALL ForwardToKernel(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam,
                                    GwParam) override
    {
        return 0;
    }
    int GW_THISCALL ForwardShortToKernel(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        return 0;
    }
    int GW_THISCALL ReservedCall(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }

    struct Posted {
        int type, sub;
        GwParam p[5];
    };
    std::vector<Posted> posted; // events posted through this component's own IModule part
};

// The IModule part of a converted component (its service interface comes first).
class ModulePart : public HostModule<IModule> {};

// ---- framework ----

struct Event {
    int sender;
    int type;
    int sub;
    GwParam p[5];
    bool posted;
    std::vector<uint8_t> request; // the 138 request bytes of a ServerRequest
};

class EventManager : public IEventManager {
public:
    struct Subscription {
        int type, sub, moduleId;
        IEventListener* listener;
    };
    void GW_THISCALL Subscribe(int type, int sub, int moduleId, IEventListener* listener) override
    {
        subscriptions.push_back({type, sub, moduleId, listener});
    }
    void GW_THISCALL Unsubscribe(int type, int sub, int moduleId) override;
    // Hands the event to every subscribed listener; answers the last answer.
    int Dispatch(int type, int sub, const GwParam p[5]);
    std::vector<Subscription> subscriptions;
};

class Logger : public ILogger {
public:
    void Log(const char* channel, const char* format, ...) override;
    std::vector<std::string> lines; // "channel|text"
};

class ServiceHub : public IServiceHub {
public:
    explicit ServiceHub(EventManager& events) : m_events(events) {}
    IModule* GW_THISCALL FindObject(const char* name) override;
    const char* GW_THISCALL GetCurrentStateName() override { return stateName.c_str(); }
    int GW_THISCALL PostEvent(int senderId, int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3,
                              GwParam p4) override;
    int GW_THISCALL SendEvent(int senderId, int type, int sub, GwParam p0, GwParam p1, GwParam p2,
                              GwParam p3) override;

    void Register(const std::string& name, IModule* object) { objects[name] = object; }
    // Delivers the queued posted events to the subscribers.
    int DeliverPosted();

    std::unordered_map<std::string, IModule*> objects;
    std::vector<std::string> lookups; // every name asked for, in order
    std::vector<Event> events;        // everything posted or sent, in order
    std::deque<Event> queue;          // posted, not delivered yet
    std::string stateName = "GameState";
    // Called for a ServerRequest before it returns (a test may answer as the server right away).
    std::function<void(int service, const std::vector<uint8_t>& request)> onRequest;

private:
    EventManager& m_events;
};

class Kernel : public IKernel {
public:
    IServiceHub* GW_THISCALL GetServiceHub() override { return hub; }
    int GW_THISCALL ModuleCall(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam,
                               GwParam) override
    {
        ++moduleCalls;
        return moduleId;
    }
    int GW_THISCALL ModuleShortCall(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam,
                                    GwParam) override
    {
        ++moduleShortCalls;
        return moduleId;
    }
    ILogger* GW_THISCALL GetLogger() override { return logger; }

    IServiceHub* hub = nullptr;
    ILogger* logger = nullptr;
    int moduleCalls = 0;
    int moduleShortCalls = 0;
};

class ModuleManager : public IModuleManager {
public:
    IModule* GW_THISCALL FindModule(const char* moduleName) override;
    int GW_THISCALL RemoveModule(const char* moduleName, int moduleId) override;
    int GW_THISCALL PostModuleEvent(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam,
                                    GwParam) override
    {
        ++managerEvents;
        return moduleId;
    }
    int GW_THISCALL SendModuleEvent(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        ++managerEvents;
        return moduleId;
    }

    std::map<std::string, IModule*> modules;
    std::vector<std::pair<std::string, int>> removed;
    bool releaseOnRemove = true; // the host's manager releases a module it removes
    int managerEvents = 0;
};

// ---- user interface ----

class UiControl : public IUiControl {
public:
    virtual ~UiControl() = default; // the outfit preview control derives from it
    int GW_THISCALL GetId() override { return id; }
    void GW_THISCALL GetPosition(int out[2]) override
    {
        out[0] = rect[0];
        out[1] = rect[1];
    }
    int* GW_THISCALL GetRect(int out[4]) override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = rect[i];
        return out;
    }
    float GW_THISCALL QueryFloatA() override { return 0.0f; }
    float GW_THISCALL QueryFloatB() override { return 0.0f; }
    void GW_THISCALL SetProperty(const UiCommand* command) override
    {
        set.push_back({command->cmd, command->param, command->value});
    }
    void GW_THISCALL GetProperty(UiCommand* command) override;

    struct Command {
        int cmd, param;
        double value;
    };
    int id = 0;
    int rect[4] = {0, 0, 100, 100};
    std::vector<Command> set;
    std::map<std::pair<int, int>, double> answers; // (cmd, param) -> value answered by GetProperty
};

class LuaHelper : public HostModule<ILuaHelper> {
public:
    void GW_THISCALL SetTableInteger(lua_State* L, const char* key, int value, int index) override;
};

class GameUI : public HostModule<IGameUI> {
public:
    GameUI();
    ~GameUI();
    IUiControl* GW_THISCALL FindControl(const char* path) override;
    void RaiseScriptEvent(int eventId, const char* format, ...) override;
    void GW_THISCALL RegisterUiCallback(int kind, UiCallback callback, int moduleId, int controlId, int, int,
                                        int) override
    {
        callbacks.push_back({kind, callback, moduleId, controlId});
    }
    void GW_THISCALL UnregisterCallbacks(int moduleId) override;
    void GW_THISCALL SetCursor(const char* cursorName) override { cursors.push_back(cursorName ? cursorName : ""); }
    void GW_THISCALL UpdatePointer() override { ++pointerUpdates; }
    void GW_THISCALL RegisterLuaFunction(const char* name, lua_CFunction function, int moduleId) override;
    ILuaHelper* GW_THISCALL GetLuaHelper() override { return &luaHelper; }
    void GW_THISCALL AnswerCursorQuery(const char* cursorName) override
    {
        cursorAnswers.push_back(cursorName ? cursorName : "");
    }
    void GW_THISCALL ShowMessageBox(const char* text, const char* caption, int style, int a, int boxId, int, int,
                                    int, const char* boxName) override
    {
        messageBoxes.push_back({text ? text : "", caption ? caption : "", style, a, boxId, boxName ? boxName : ""});
    }

    // The control under a dotted path (made on first use).
    UiControl& Control(const std::string& path, int id = 0);
    // Calls the registered callbacks of that kind for the control (or registered for every control);
    // answers the first non-zero answer.
    int Invoke(int kind, int controlId, void* record, IUiControl* control = nullptr);
    bool HasCallback(int kind, int controlId = -1) const;
    // Calls a registered Lua function with the arguments already pushed by push; answers the count of results.
    int CallLua(const std::string& name, const std::function<void(lua_State*)>& push = {});
    bool HasLua(const std::string& name) const;
    std::vector<std::string> LuaNames(int moduleId) const;

    struct Callback {
        int kind;
        UiCallback callback;
        int moduleId;
        int controlId;
    };
    struct LuaFunction {
        std::string name;
        lua_CFunction function;
        int moduleId;
    };
    struct ScriptEventCall {
        int id;
        std::string args;
    };
    struct MessageBox {
        std::string text, caption;
        int style, a, boxId;
        std::string boxName;
    };
    std::vector<Callback> callbacks;
    std::vector<LuaFunction> lua;
    std::vector<ScriptEventCall> scriptEvents;
    std::vector<std::string> cursors, cursorAnswers, findControls;
    std::vector<MessageBox> messageBoxes;
    std::map<std::string, std::unique_ptr<UiControl>> controls;
    std::vector<int> unregistered;
    int pointerUpdates = 0;
    bool makeMissingControls = false; // FindControl makes a control for any path (a client with every control)
    LuaHelper luaHelper;
    lua_State* L = nullptr;
};

class RemindSystem : public HostModule<IRemindSystem> {
public:
    void GW_THISCALL ShowFloatingNumber(int kind, int, int amount, int*, void*, int) override
    {
        floating.push_back({kind, amount});
    }
    void GW_THISCALL ShowMessage(int messageNumber, int) override { messages.push_back(messageNumber); }
    void ShowFormattedMessage(int style, int messageNumber, const char* format, ...) override;

    struct Formatted {
        int style, number;
        std::string text;
    };
    std::vector<int> messages;
    std::vector<Formatted> formatted;
    std::vector<std::pair<int, int>> floating;
};

class InfoSystem : public HostModule<IInfoSystem> {
public:
    void ShowText(const char* format, ...) override;
    void ShowTextEx(int style, const char* format, ...) override;
    void* GW_THISCALL GetInspectedPlayer() override { return inspected; }
    void GW_THISCALL ShowChoiceBox(const char* text, const char* option1, const char* option2, int boxId) override
    {
        choiceBoxes.push_back({text ? text : "", option1 ? option1 : "", option2 ? option2 : "", boxId});
    }
    struct ChoiceBox {
        std::string text, option1, option2;
        int boxId;
    };
    std::vector<std::string> texts;
    std::vector<ChoiceBox> choiceBoxes;
    void* inspected = nullptr;
};

class Effect final : public IEffect, public IEffectFunc {
public:
    explicit Effect(std::string f) : file(std::move(f)) {}
    void GW_THISCALL Release() override { ++released; }
    void GW_THISCALL Prepare() override { ++prepared; }
    std::string file;
    int released = 0;
    int prepared = 0;
};

class EffectMgr : public IEffectMgr, public ModulePart {
public:
    IEffect* GW_THISCALL CreateEffect(const char* effectFile, int, int loops, float, int, int) override;
    IScreenEffect* GW_THISCALL CreateEffectAt(const char*, int*, int, int, unsigned int) override { return nullptr; }
    int GW_THISCALL PlayEffect(IEffect* effect, int, int, int) override;
    void GW_THISCALL StopEffect(int handle) override { stopped.push_back(handle); }
    void GW_THISCALL DrawEffect(int handle, int x, int y) override { drawn.push_back({handle, x, y}); }

    struct Draw {
        int handle, x, y;
    };
    std::vector<std::unique_ptr<Effect>> effects;
    std::vector<int> played, stopped;
    std::vector<Draw> drawn;
};

class Renderer : public HostModule<IRenderer> {
public:
    void GW_THISCALL EndClip() override { ++clipsEnded; }
    void GW_THISCALL BeginClip(int, int, int, int) override { ++clipsBegun; }
    void GW_THISCALL DrawText(int x, int y, int w, int h, const char* text, int, int, unsigned int argb,
                              int alignment) override
    {
        texts.push_back({x, y, w, h, text ? text : "", argb, alignment});
    }
    struct Text {
        int x, y, w, h;
        std::string text;
        unsigned int argb;
        int alignment;
    };
    std::vector<Text> texts;
    int clipsBegun = 0, clipsEnded = 0;
};

class Image final : public IImage {
public:
    int GW_THISCALL GetWidth() override { return width; }
    int GW_THISCALL GetHeight() override { return height; }
    int GW_THISCALL GetFrameCount() override { return frames; }
    void GW_THISCALL DrawTinted(int x, int y, unsigned int argb, int) override { draws.push_back({x, y, -1, argb}); }
    void GW_THISCALL DrawFrame(int x, int y, int frame) override { draws.push_back({x, y, frame, 0}); }
    void GW_THISCALL Release() override { ++released; }
    void GW_THISCALL DrawFrameEx(int x, int y, int frame, int flags, unsigned int argb) override
    {
        draws.push_back({x, y, frame, argb, flags});
    }
    struct Draw {
        int x, y, frame;
        unsigned int argb;
        int flags = 0; // DrawFrameEx only
    };
    std::string path;
    int width = 64, height = 64, frames = 1;
    int released = 0;
    std::vector<Draw> draws;
};

// Images made by CreateIImageByPath: the test arranges sizes per path and reads the draws back.
struct ImageLibrary {
    struct Shape {
        int width = 64, height = 64, frames = 1;
        bool missing = false;
    };
    std::map<std::string, Shape> shapes;
    std::vector<std::unique_ptr<Image>> made;
    Image* Find(const std::string& path); // the last image made from that path
    // A new host starts with an empty library, unless clients live side by side and share it (a world of
    // several sessions at once, as the frame benchmark builds it).
    bool shared = false;
};
ImageLibrary& Images();

class Clock : public IClock, public ModulePart {
public:
    uint32_t GW_THISCALL GetMilliseconds() override { return now; }
    uint32_t now = 0;
};

// ---- items ----

class ItemLogic;

class ItemView final : public IItemView {
public:
    void GW_THISCALL Release() override { ++released; }
    int GW_THISCALL GetTypeId() override { return typeId; }
    int GW_THISCALL GetKind() override { return kind; }
    const unsigned char* GW_THISCALL GetTemplate() override;
    void GW_THISCALL SetItemData(const unsigned char* itemData, int size) override;
    const unsigned char* GW_THISCALL GetItemData() override { return hasData ? data : nullptr; }
    void* GW_THISCALL GetItem() override { return object; }
    void GW_THISCALL SetProperty(int property, int value) override { properties[property] = value; }
    int GW_THISCALL GetProperty(int property) override
    {
        auto it = properties.find(property);
        return it == properties.end() ? 0 : it->second;
    }
    void GW_THISCALL SetUid(uint32_t low, uint32_t high) override { uid = (uint64_t(high) << 32) | low; }
    uint64_t GW_THISCALL GetUid() override { return uid; }

    ItemLogic* logic = nullptr;
    int typeId = 0;
    int kind = 0;
    unsigned char data[gw::kItemDataSize] = {};
    bool hasData = true;
    std::map<int, int> properties;
    uint64_t uid = 0;
    void* object = nullptr; // an IItem for a held item, an IItemLink for a display copy
    int released = 0;
    bool made = false; // made by CreateItemView or CreateTemplateView (the module that asked owns it)
};

class Item : public IItem {
public:
    virtual ~Item() = default; // the host keeps equipment (EquipItem) and other items in one list
    IItemView* GW_THISCALL GetView() override { return view; }
    void GW_THISCALL GetNames(char* a, int aSize, char* b, int bSize) override;
    int GW_THISCALL GetGrade() override { return gradeValue; }
    int GW_THISCALL GetEquipPos() override { return equipPos; }
    bool GW_THISCALL CheckEquip(int, int) override { return equipable; }
    bool GW_THISCALL CanInlay() override { return canInlay; }
    bool GW_THISCALL CheckSplit() override { return canSplit; }
    bool GW_THISCALL HasUseCost() override { return useCost; }
    bool GW_THISCALL IsEquipReady() override { return ready; }
    int GW_THISCALL GetRowIndex() override { return rowIndex; }
    int GW_THISCALL GetRefineLevel() override { return refineLevel; }
    int GW_THISCALL GetCountFactor() override { return countFactor; }
    const unsigned char* GW_THISCALL GetTemplate() override { return view ? view->GetTemplate() : nullptr; }
    const unsigned char* GW_THISCALL GetEquipData() override { return view ? gw::equipData(view->data) : nullptr; }
    bool GW_THISCALL IsShownOnModel() override { return shownOnModel; }
    bool GW_THISCALL IsLockable() override { return lockable; }

    ItemView* view = nullptr;
    std::string nameA, nameB;
    int gradeValue = 0, equipPos = 0, rowIndex = 0, refineLevel = 0, countFactor = 1;
    bool equipable = true, canInlay = true, canSplit = true, useCost = false, ready = true, shownOnModel = true,
         lockable = true;
};

// A held item that is equipment.
// Both of its interfaces carry the same operations: each answers as the held item does.
class EquipItem : public Item, public IEquipItem {
public:
    IItemView* GW_THISCALL GetView() override { return Item::GetView(); }
    void GW_THISCALL GetNames(char* a, int aSize, char* b, int bSize) override { Item::GetNames(a, aSize, b, bSize); }
    int GW_THISCALL GetGrade() override { return Item::GetGrade(); }
    int GW_THISCALL GetEquipPos() override { return Item::GetEquipPos(); }
    bool GW_THISCALL CheckEquip(int a, int flag) override { return Item::CheckEquip(a, flag); }
    bool GW_THISCALL CanInlay() override { return Item::CanInlay(); }
    bool GW_THISCALL CheckSplit() override { return Item::CheckSplit(); }
    bool GW_THISCALL HasUseCost() override { return Item::HasUseCost(); }
    bool GW_THISCALL IsEquipReady() override { return Item::IsEquipReady(); }
    int GW_THISCALL GetRowIndex() override { return Item::GetRowIndex(); }
    int GW_THISCALL GetRefineLevel() override { return Item::GetRefineLevel(); }
    int GW_THISCALL GetCountFactor() override { return Item::GetCountFactor(); }
    const unsigned char* GW_THISCALL GetTemplate() override { return Item::GetTemplate(); }
    const unsigned char* GW_THISCALL GetEquipData() override { return Item::GetEquipData(); }
    bool GW_THISCALL IsShownOnModel() override { return Item::IsShownOnModel(); }
    bool GW_THISCALL IsLockable() override { return Item::IsLockable(); }
};

class ItemLink final : public IItemLink {
public:
    void GW_THISCALL Draw(void*, int, int, int, int, int, int, int) override { ++draws; }
    const char* GW_THISCALL GetTooltip(void*, int, int) override { return tooltip.empty() ? nullptr : tooltip.c_str(); }
    IItemView* GW_THISCALL GetView() override { return view; }
    const unsigned char* GW_THISCALL GetItemData() override;
    // The copy shows the held item's record as it was when tied to it.
    void GW_THISCALL SetSource(int container, int index) override;
    void* GW_THISCALL GetItemObject() override { return this; }
    IItem* GW_THISCALL GetSourceItem() override;
    int GW_THISCALL GetSourceKind() override;
    int GW_THISCALL GetSourceContainer() override { return sourceContainer; }
    int GW_THISCALL GetSourcePos() override { return sourcePos; }

    ItemLogic* logic = nullptr;
    ItemView* view = nullptr;
    int sourceContainer = -1, sourcePos = -1;
    int draws = 0;
    std::string tooltip;
};

// The object behind a view a module made with a kind other than the display copy's (an equipment preview,
// a gem, a missing material): one item that is both an IItem and an IItemLink. A client lays such a class out
// as it likes, so the test host builds it in each of these ways, and its view's GetItem answers either
// interface (answersLink). An object of the last kind has no link at all.
enum class MadeItemLayout {
    ItemFirst, // IItem, then IItemLink
    LinkFirst, // IItemLink, then IItem
    DataAhead, // IItem, then data, then IItemLink
    ItemOnly,  // IItem alone, answered whatever answersLink says; it counts every operation asked of it
};

class MadeItem {
public:
    virtual ~MadeItem() = default;
    virtual IItem* AsHeld() = 0;
    virtual IItemLink* AsLink() = 0;
    // What the view's GetItem answers.
    void* Answer() { return answersLink ? static_cast<void*>(AsLink()) : static_cast<void*>(AsHeld()); }

    ItemView* view = nullptr;
    bool answersLink = false;
    bool shownOnModel = true;
    int refineLevel = 4;
    int draws = 0, tooltipCalls = 0;
    int itemCalls = 0; // IItem operations asked of an ItemOnly object
    bool tooltipNull = false;
    std::string fixedTooltip; // answered when set
    std::string tooltip;      // otherwise "tip <type> grade <grade>" of the record the view holds now
    std::function<void(int a, int b)> onTooltip;

protected:
    const char* Tooltip(int a, int b);
};

// Made for the view, which answers it from GetItem; the caller keeps it.
std::unique_ptr<MadeItem> MakeMadeItem(MadeItemLayout layout, ItemView* view, bool answersLink = false);

// Every layout with each interface answered: the cases a module must serve alike.
struct MadeItemCase {
    MadeItemLayout layout;
    bool answersLink;
    const char* what;
};
inline constexpr MadeItemCase kMadeItemCases[] = {
    {MadeItemLayout::ItemFirst, false, "IItem first, GetItem answering IItem"},
    {MadeItemLayout::ItemFirst, true, "IItem first, GetItem answering IItemLink"},
    {MadeItemLayout::LinkFirst, false, "IItemLink first, GetItem answering IItem"},
    {MadeItemLayout::LinkFirst, true, "IItemLink first, GetItem answering IItemLink"},
    {MadeItemLayout::DataAhead, false, "data ahead of IItemLink, GetItem answering IItem"},
    {MadeItemLayout::DataAhead, true, "data ahead of IItemLink, GetItem answering IItemLink"},
};

class ItemContainer final : public IItemContainer {
public:
    ItemContainer(int containerId, int cells) : id(containerId), views(static_cast<size_t>(cells), nullptr) {}
    int GW_THISCALL GetId() override { return id; }
    int GW_THISCALL GetCellCount() override { return static_cast<int>(views.size()); }
    int GW_THISCALL GetFreeCount() override;
    void GW_THISCALL PutItemCount(int cell, IItemView* view, int count, int) override { PutItem(cell, view, count); }
    void GW_THISCALL PutItem(int cell, IItemView* view, int count) override;
    IItemView* GW_THISCALL GetView(int cell) override;
    bool GW_THISCALL IsOccupied(int cell) override { return GetView(cell) != nullptr; }
    void GW_THISCALL Refresh(int, int) override { ++refreshes; }
    void GW_THISCALL ClearCell(int cell) override;
    void GW_THISCALL RemoveView(int cell) override { ClearCell(cell); }
    void GW_THISCALL ClearAll() override;
    int GW_THISCALL FindItems(int, int typeId, int* positions, int max) override;
    void GW_THISCALL MarkCell(int cell, int state) override;

    bool InRange(int cell) const { return cell >= 0 && cell < static_cast<int>(views.size()); }
    int id;
    std::vector<IItemView*> views;
    std::map<int, int> marks; // cell -> state (0 removes)
    std::vector<std::pair<int, int>> puts; // (cell, count) in order
    int refreshes = 0;
};

// What a test says about an item it gives the player.
struct ItemSetup {
    int typeId = 0;
    int kind = gw::ItemKind::Equipment;
    int count = 1;
    bool bound = false;
    int refineLevel = 0;
    int grade = 0;
    uint64_t uid = 0;
};

class ItemSystem : public HostModule<IItemSystem> {
public:
    explicit ItemSystem(ItemLogic& logic) : m_logic(logic) {}
    IItemContainer* GW_THISCALL GetContainer(int containerId, int) override;
    IItemView* GW_THISCALL GetView(int container, int, int index) override;
    IItem* GW_THISCALL GetItem(int container, int, int index) override;

private:
    ItemLogic& m_logic;
};

class ItemLogic : public HostModule<IItemLogic> {
public:
    ItemLogic();
    IItemSystem* GW_THISCALL GetItemSystem() override { return &system; }
    IItemView* GW_THISCALL CreateItemView(int kind, int typeId) override;
    IItemView* GW_THISCALL CreateTemplateView(int typeId) override;
    int GW_THISCALL GetTypeKind(int typeId) override;
    IItemView* GW_THISCALL GetViewAt(int container, int index) override;
    const unsigned char* GW_THISCALL GetTemplate(int typeId) override;
    const char* GW_THISCALL GetAttrName(int attributeId) override;
    IItemContainer* GW_THISCALL GetContainer(int containerId) override { return Container(containerId); }
    const char* GW_THISCALL GetItemName(int typeId) override;
    // Records the first parameter given and answers its code from convertedLocations (RaiseExchangeHost.cpp).
    void GW_THISCALL ConvertLocation(int* a, int* b, int* c) override;
    std::map<int, int> convertedLocations; // container -> the code written back (default: unchanged)
    std::vector<int> convertAsked;
    uint8_t GW_THISCALL GetContainerCode(int containerId) override;
    void GW_THISCALL RefreshItem(void*, int) override { ++refreshedItems; }
    void GW_THISCALL QueryItemCount(int typeId, int, int, int, int* count) override;
    // Recorded; answered by pickStacks when a test sets it, else -1 (the bag cannot supply).
    int GW_THISCALL PickMaterialStacks(int useClass, int useCode, MaterialStackList* cells, MaterialStackList* counts,
                                       int needed, int mode, int flag) override
    {
        picks.push_back({useClass, useCode, needed, mode, flag});
        return pickStacks ? pickStacks(cells, counts, needed, mode) : -1;
    }
    bool GW_THISCALL PickMaterials(void* keyList, int* count, int needed, int a, int preferBound) override
    {
        return pickMaterials ? pickMaterials(keyList, count, needed, a, preferBound) : false;
    }
    int GW_THISCALL FindItem(int container, int, int useCode, int variant, int level) override;
    int GW_THISCALL CountItems(int container, int, int useCode, int, int level) override;
    int GW_THISCALL CountInBag(int typeId) override;
    void GW_THISCALL DrawCount(void*, int n, unsigned int colour, int) override { counts.push_back({n, colour}); }
    int GW_THISCALL GetGold() override { return gold; }
    int GW_THISCALL GetMoney() override { return money; }
    int GW_THISCALL GetExtraMoney() override { return extraMoney; }
    bool GW_THISCALL IsExpired(IItemView* view, int) override;
    void GW_THISCALL EndItemUse() override { ++itemUsesEnded; }
    int GW_THISCALL CheckItem(IItemView* view) override;
    int GW_THISCALL GetAttrDivisor(int attributeId) override;

    // ---- arranging the world ----
    ItemContainer* Container(int containerId); // made on first use (bag 120 cells, equipped 19, others 64)
    // The template of a type (0x800 bytes, made on first use), to be filled by the test.
    unsigned char* Template(int typeId);
    // Puts a held item into a container cell; answers its view.
    ItemView* Give(int container, int cell, const ItemSetup& arranged);
    Item* HeldItemAt(int container, int cell);
    // Views made for a module and not released yet.
    int LiveViews() const;

    ItemSystem system{*this};
    std::map<int, std::unique_ptr<ItemContainer>> containers;
    std::map<int, std::vector<unsigned char>> templates;
    std::map<int, int> typeKinds;
    std::map<int, std::string> itemNames, attrNames;
    std::map<int, int> attrDivisors;
    std::map<int, uint8_t> containerCodes;
    std::map<IItemView*, int> checkAnswers; // CheckItem answer per view (default 0)
    std::vector<IItemView*> expired;
    std::vector<std::unique_ptr<ItemView>> views;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<std::unique_ptr<ItemLink>> links;
    std::vector<std::pair<int, unsigned int>> counts;
    int gold = 0, money = 0, extraMoney = 0;
    int itemUsesEnded = 0, refreshedItems = 0;
    // Called for every view CreateItemView makes (a test host of one feature gives its views their objects).
    std::function<void(ItemView&)> onCreateView;
    // The host's material search, played by the test (none found when unset).
    std::function<bool(void* keyList, int* count, int needed, int a, int preferBound)> pickMaterials;
    // Every FindItem asked: (container, use code, variant, level).
    std::vector<std::vector<int>> findCalls;
    struct Pick {
        int useClass, useCode, needed, mode, flag;
    };
    std::vector<Pick> picks;
    std::function<int(MaterialStackList* cells, MaterialStackList* counts, int needed, int mode)> pickStacks;
    bool templateViewLinks = false; // template views carry a bare IItemLink (the host draws them through it)
    // When set, every view CreateItemView makes of a kind other than the display copy's, and so every template
    // view (made with its type's kind), is given a MadeItem of that layout instead, answering its IItemLink
    // from GetItem when madeItemAnswersLink is set.
    std::optional<MadeItemLayout> madeItemLayout;
    bool madeItemAnswersLink = false;
    std::vector<std::unique_ptr<MadeItem>> madeItems;
    // The host's current item, answered to GetItem (-1, 0, -1) (the item the player's pointer holds).
    IItem* currentItem = nullptr;
    MadeItem* MadeItemOf(IItemView* view);
};

// ---- data tables ----

class DataTable : public IDataTable {
public:
    const unsigned char* GW_THISCALL FindRow(int key, int keyBytes) override;
    const unsigned char* GW_THISCALL GetRowAt(int index) override;
    int GW_THISCALL GetRowCount() override { return static_cast<int>(rows.size()); }
    // Appends a packed row (key first) of the given size; answers it for the test to fill.
    unsigned char* AddRow(int size);
    std::vector<std::vector<unsigned char>> rows;
    std::vector<int> rowAtAsked;
};

class ResourceMgr : public HostModule<IResourceMgr> {
public:
    const unsigned char* GW_THISCALL GetRow(int table, int key, int keyBytes) override;
    IDataTable* GW_THISCALL GetTable(int table) override;
    DataTable& Table(int table) { return tables[table]; }
    std::map<int, DataTable> tables;
    // When set, a table asked for and not arranged is made and filled by it (a client with every table).
    std::function<void(int table, DataTable& rows)> fill;

private:
    DataTable* Find(int table);
};

class NamedTableMgr : public HostModule<INamedTableMgr> {
public:
    IDataTable* GW_THISCALL GetTable(const char* tableName) override;
    DataTable& Table(const std::string& name) { return tables[name]; }
    std::map<std::string, DataTable> tables;
    // As ResourceMgr::fill, for tables asked by name (the number is 0).
    std::function<void(int table, DataTable& rows)> fill;
};

// ---- actors ----

class ActorStates : public IActorStates {
public:
    bool GW_THISCALL CanEnter(int state, int, int, int, int) override { return !blocked.count(state); }
    bool GW_THISCALL CanEnterState(int state) override { return !blocked.count(state); }
    void GW_THISCALL Enter(int state, int, int, int, int) override { entered.push_back(state); }
    void GW_THISCALL Leave(int state) override { left.push_back(state); }
    std::map<int, bool> blocked;
    std::vector<int> entered, left;
};

// A model with nothing behind it: it keeps its place and turn; drawing and dressing it do nothing.
class PlainActorModel final : public IActorModel {
public:
    void GW_THISCALL SetPosition(int x, int y) override
    {
        position[0] = x;
        position[1] = y;
    }
    const int32_t* GW_THISCALL GetPosition() override { return position; }
    void GW_THISCALL SetSceneFlag(int) override {}
    void GW_THISCALL GetExtent(int out[4], int) override
    {
        out[0] = out[1] = out[2] = 0;
        out[3] = 40;
    }
    void GW_THISCALL SetRotation(float degrees) override { rotation = degrees; }
    float GW_THISCALL GetRotation() override { return rotation; }
    void GW_THISCALL Render(int, int, int, int, float) override {}
    void GW_THISCALL SetBaseAppearance(int, int) override {}
    void GW_THISCALL PutOnItem(const unsigned char*, int, int, int) override {}
    void GW_THISCALL ResetPart(int, int) override {}
    int32_t position[2] = {0, 0};
    float rotation = 0.0f;
};

class Actor : public IActor {
public:
    void GW_THISCALL GetScreenPos(int out[2]) override
    {
        out[0] = screen[0];
        out[1] = screen[1];
    }
    int GW_THISCALL GetId() override { return id; }
    void GW_THISCALL SetAppearanceA(int v) override { appearanceA = v; }
    int GW_THISCALL GetAppearanceA() override { return appearanceA; }
    void GW_THISCALL SetAppearanceB(int v) override { appearanceB = v; }
    int GW_THISCALL GetAppearanceB() override { return appearanceB; }
    IActorModel* GW_THISCALL GetModel() override { return model; }
    void GW_THISCALL SetProperty(int id_, int value) override
    {
        properties[id_] = value;
        propertySets.push_back({id_, value});
    }
    int GW_THISCALL GetProperty(int id_, int) override
    {
        auto it = properties.find(id_);
        return it == properties.end() ? 0 : it->second;
    }
    IActorStates* GW_THISCALL GetStates() override { return &states; }

    int id = 1;
    int screen[2] = {0, 0};
    int appearanceA = 0, appearanceB = 0;
    IActorModel* model = nullptr; // none unless given
    std::map<int, int> properties; // 103 = level
    std::vector<std::pair<int, int>> propertySets;
    ActorStates states;
};

// An actor the host made on request. Final, so that the deque holding them may end them: clang warns of
// ending a class with virtual functions and no virtual destructor that something could derive from.
class MadeActor final : public Actor {};

class ActorMgr : public IActorMgr, public ModulePart {
public:
    IActor* GW_THISCALL CreateActor(int id, int, int, int appearanceA, int appearanceB, int) override
    {
        if (!makesActors)
            return nullptr;
        MadeActor& actor = made.emplace_back();
        actor.id = id;
        actor.appearanceA = appearanceA;
        actor.appearanceB = appearanceB;
        actor.model = &madeModel;
        return &actor;
    }
    IActor* GW_THISCALL GetLocalPlayer() override { return hasPlayer ? &player : nullptr; }
    IActor* GW_THISCALL GetLocalPet() override { return hasPet ? &pet : nullptr; }
    IActor* GW_THISCALL FindActor(int id) override
    {
        if (id == player.id)
            return &player;
        for (MadeActor& actor : made)
            if (actor.id == id)
                return &actor;
        return nullptr;
    }
    bool GW_THISCALL IsBusy() override { return busy; }
    int GW_THISCALL NewActorId() override { return ++lastId; }
    Actor player, pet;
    bool hasPlayer = true, hasPet = false, busy = false;
    int lastId = 1000;
    // Actors made on request (none unless makesActors), all with the one plain model.
    bool makesActors = false;
    PlainActorModel madeModel;
    std::deque<MadeActor> made; // a deque: the actors stay where they are as more are made
};

class EntityMgr : public IEntityMgr, public ModulePart {
public:
    void GW_THISCALL AttachEffect(IEffect* effect, int) override { attached.push_back(effect); }
    IBackdrop* GW_THISCALL GetBackdrop() override { return nullptr; }
    std::vector<IEffect*> attached;
};

class NpcSystem : public HostModule<INPCSystem> {
public:
    uint32_t GW_THISCALL GetTalkingNpcId() override { return npcId; }
    uint32_t npcId = 0;
};

class PWorldSystem : public HostModule<IPWorldSystem> {
public:
    int GW_THISCALL GetCapabilityPart() override { return capabilityPart; }
    int capabilityPart = 0;
};

// ---- skills ----

class SkillPoints : public HostModule<ISkillPoints> {
public:
    int GW_THISCALL GetPoints() override { return points; }
    int points = 0;
};

class SkillLevels : public HostModule<ISkillLevels> {
public:
    int GW_THISCALL GetSkillValue(int skillId) override { return values[skillId]; }
    int GW_THISCALL GetSkillLevel(int skillId) override { return levels[skillId]; }
    std::map<int, int> values, levels;
};

class SkillRecords : public ISkillRecords, public ModulePart {
public:
    const SkillLevelRecord* GW_THISCALL FindSkillRecord(int key) override;
    void GW_THISCALL SetPickItem(int v) override { picks.push_back(v); }
    void GW_THISCALL SetPickContainer(int v) override { picks.push_back(v); }
    void GW_THISCALL SetPickIndex(int v) override { picks.push_back(v); }
    void GW_THISCALL SetPickExtra(int v) override { picks.push_back(v); }
    // Record bytes by key (skill id x 1000 + level); the layout belongs to the module that reads it.
    std::map<int, std::vector<unsigned char>> records;
    std::vector<int> picks;
};

class PlayerSkill : public IPlayerSkill {
public:
    int GW_THISCALL GetLevel() override { return level; }
    int GW_THISCALL GetExtraValue() override { return extra; }
    const SkillLevelRecord* GW_THISCALL GetRecord() override
    {
        return record.empty() ? nullptr : reinterpret_cast<const SkillLevelRecord*>(record.data());
    }
    int level = 0, extra = 0;
    std::vector<unsigned char> record;
};

class CapabilityProviderHost : public HostModule<CapabilityProvider> {
public:
    IPlayerSkill* GW_THISCALL FindSkill(int skillId, int, int) override;
    int GW_THISCALL FillCategoryRows(int category, void* rowBuffer, int* count) override;
    std::map<int, PlayerSkill> skills;
    // Rows per category as packed bytes of rowSize each; a provider may claim more than it was given room for.
    std::map<int, std::vector<unsigned char>> categoryRows;
    std::map<int, int> answeredCounts; // a count to answer instead of the rows copied (a provider that lies)
    bool recordAsked = false;          // off by default: the benchmarks count the host's allocations too
    std::vector<int> asked;            // the categories asked for, in order, while recordAsked
    int rowSize = 40;
};

// ---- network ----

class PacketSender : public HostModule<IPacketSender> {
public:
    int GW_THISCALL SendPacket(int message, int a, int, int) override;
    void GW_THISCALL SendSwitch(int, int on, int mode) override { switches.push_back({on, mode}); }
    void GW_THISCALL Refresh(int) override { ++refreshes; }
    unsigned char* GW_THISCALL GetSendBuffer() override { return hasBuffer ? buffer : nullptr; }

    struct Packet {
        int message, constant;
        std::vector<unsigned char> bytes; // the whole buffer at the time of sending
        int b = 0, c = 0;                 // the last two arguments
    };
    unsigned char buffer[1024] = {};
    bool hasBuffer = true; // false: the client has no send buffer to give (not connected)
    std::vector<Packet> packets;
    std::vector<std::pair<int, int>> switches;
    int refreshes = 0;
};

class SafeLock : public HostModule<ISafeLock> {
public:
    int GW_THISCALL ConfirmAndSend(int checkId, int message, unsigned char* buffer, int a, int extra, int) override;
    struct Call {
        int checkId, message, a, extra;
        bool withBuffer;
        std::vector<unsigned char> bytes;
        const unsigned char* buffer = nullptr;
        int last = 0; // the sixth argument
    };
    std::vector<Call> calls;
    // Called before ConfirmAndSend returns (a lock without a password may answer at once).
    std::function<void(int checkId)> onConfirm;
};

// ---- the whole client ----

class Host {
public:
    Host();
    ~Host();

    // Creates a module through its factory, gives it an id and subscribes it, as the client does.
    template <class I>
    I* Create(I* (*factory)(IKernel*, IModuleManager*, const char*), const char* name, int id)
    {
        I* module = factory(&kernel, &manager, name);
        if (!module)
            return nullptr;
        module->SetModuleId(id);
        module->SubscribeAll(&events);
        manager.modules[name] = module;
        hub.Register(name, module);
        owned.push_back(module);
        return module;
    }

    // Sends an event to the subscribers at once (the way the host hands events over); answers the last answer.
    int Raise(int type, int sub, GwParam p0 = 0, GwParam p1 = 0, GwParam p2 = 0, GwParam p3 = 0, GwParam p4 = 0);
    int LoadUi() { return Raise(2, 1); }
    int UnloadUi() { return Raise(2, 4); }
    // The server answers a message-22 request: Result, operation, then the operation's data.
    int Reply(int16_t result, uint8_t operation, const std::vector<uint8_t>& data = {});
    // The last ServerRequest sent (service number and bytes); empty when none.
    const Event* LastRequest() const;
    int RequestCount() const;

    // Registers every component under its plain and its scrambled names.
    void RegisterComponents();
    // Forgets one component, as a client that lacks it.
    void Remove(const std::string& name) { hub.objects.erase(name); }

    EventManager events;
    ServiceHub hub{events};
    Logger logger;
    Kernel kernel;
    ModuleManager manager;
    GameUI ui;
    RemindSystem remind;
    InfoSystem info;
    EffectMgr effects;
    Renderer renderer;
    Clock clock;
    ItemLogic items;
    ResourceMgr resources;
    NamedTableMgr namedTables;
    ActorMgr actors;
    EntityMgr entities;
    NpcSystem npcs;
    PWorldSystem pworld;
    SkillPoints skillPoints;
    SkillLevels skillLevels;
    SkillRecords skillRecords;
    CapabilityProviderHost capability;
    PacketSender packets;
    SafeLock safeLock;

    std::vector<IModule*> owned;
    std::vector<uint8_t> lastReply; // kept alive during the dispatch of Reply
};

} // namespace th
