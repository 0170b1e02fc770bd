// A client host built in the Microsoft ABI: compiled by clang for i686-pc-windows-msvc, so its objects carry
// Microsoft's vtables, __thiscall members and run-time type information, as the real client's do. It links
// into the Windows test program (built by mingw) and drives the library's modules from Microsoft-ABI code:
// every call the DLL makes into the host lands here, and every module call made here crosses into the DLL.
//
// No C++ library is used (none exists for this target here): plain classes, fixed buffers, and C linkage for
// what the test program calls.
#include <stdarg.h>

#include "ActorAttach.h"
#include "EquipSplitRow.h"
#include "FightingCapabilityHost.h"
#include "HostItems.h"
#include "Message15.h"
#include "Modules.h"
#include "Reputation.h"
#include "Requests.h"

extern "C" int _vsnprintf(char* buffer, size_t size, const char* format, va_list args);
extern "C" void* memcpy(void* to, const void* from, size_t n);
extern "C" void* memset(void* to, int value, size_t n);
extern "C" int strcmp(const char* a, const char* b);
extern "C" size_t strlen(const char* text);
extern "C" void* malloc(size_t size);
extern "C" void free(void* block);

// The fixture's own allocation functions (Microsoft-decorated; the test program's C++ library has others).
void* operator new(size_t size) { return malloc(size ? size : 1); }
// Pairs with the malloc in operator new above. That one asks for at least one byte, so a zero-size
// request still gets a block of its own to be freed here.
void operator delete(void* block) noexcept { free(block); }
// The sized form a C++14 compiler may choose for a delete expression; free finds the block's size
// by itself, so the argument is ignored.
void operator delete(void* block, size_t) noexcept { free(block); }

namespace {

// Bounded copy that cuts the text to fit and ends it with a zero: "Item" into 4 bytes becomes
// "Ite". A null source gives an empty string.
void CopyText(char* to, size_t size, const char* from)
{
    size_t i = 0;
    // The test is i + 1 < size rather than i < size - 1, because size is unsigned and size - 1
    // would wrap to a huge value for 0.
    for (; from && from[i] && i + 1 < size; ++i)
        to[i] = from[i];
    to[i] = '\0';
}

// The seventeen IModule operations of a host component.
template <class I>
class FxModule : public I {
public:
    // The template parameter is the interface a component serves, so these neutral answers fill
    // the IModule slots once and each Fx class adds just its own operations.
    int __thiscall InitModule(IKernel*, IModuleManager*) override { return 0; }
    int __thiscall Release() override { return 0; }
    void __thiscall DeleteSelf() override {}
    IModuleManager* __thiscall GetManager() override { return nullptr; }
    void __thiscall SetModuleName(const char*) override {}
    const char* __thiscall GetModuleName() override { return "host"; }
    void __thiscall SetModuleId(int) override {}
    int __thiscall GetModuleId() override { return 0; }
    // The same constants, 1 and 256, that fx_check_module demands from the library's modules.
    int __thiscall ReservedQueryA() override { return 1; }
    int __thiscall ReservedQueryB() override { return 256; }
    int __thiscall PostManagerEvent(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }
    int __thiscall SendManagerEvent(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }
    int __thiscall PostEvent(int, int, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }
    int __thiscall SendEvent(int, int, GwParam, GwParam, GwParam, GwParam) override { return 0; }
    int __thiscall ForwardToKernel(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        return 0;
    }
    int __thiscall ForwardShortToKernel(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        return 0;
    }
    int __thiscall ReservedCall(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }
};
// The seventeen operations over bare IModule, for a component that carries its module part as a
// separate base; FxActorMgr is built that way.
class FxModulePart : public FxModule<IModule> {};

// ---- framework ----

class FxLogger : public ILogger {
public:
    // A variadic member cannot be __thiscall, since the callee does not know how many argument
    // bytes to pop, so it has no convention keyword. The same holds for the other variadic methods
    // here. The arguments are never read; only the call is counted.
    void Log(const char*, const char*, ...) override { ++lines; }
    int lines = 0;
};

// Subscription table plus a way to raise events by hand. Rows are only appended and later blanked,
// never moved, so indexes stay valid when a listener subscribes or unsubscribes while Dispatch is
// walking the table.
class FxEvents : public IEventManager {
public:
    // A row whose listener is null is dead: Dispatch skips it and its slot is not used again.
    struct Subscription {
        int type, sub, moduleId;
        IEventListener* listener;
    };
    void __thiscall Subscribe(int type, int sub, int moduleId, IEventListener* listener) override
    {
        // A row past kMost is dropped, yet the counter below still rises, so the counters tell how
        // many calls came in, not how many rows are live.
        if (count < kMost)
            rows[count++] = {type, sub, moduleId, listener};
        ++subscribed;
    }
    void __thiscall Unsubscribe(int type, int sub, int moduleId) override
    {
        // Counted even when no row matches. fx_check_module compares this total with the number of
        // subscriptions.
        ++unsubscribed;
        // Walks the whole table, so duplicate subscriptions of one module go together, while
        // another module's row for the same event stays live because the module id must match too.
        for (int i = 0; i < count; ++i)
            if (rows[i].type == type && rows[i].sub == sub && rows[i].moduleId == moduleId)
                rows[i].listener = nullptr;
    }
    // Hands one shared record to the live listeners of this type and subtype in subscription
    // order. The last listener's answer is returned, not the first non-zero one, and 0 comes back
    // when nobody listens.
    int Dispatch(int type, int sub, GwParam p0, GwParam p1)
    {
        EventRecord record;
        // Clears the fields and parameters not set below, so listeners see zeros there instead of
        // stack contents.
        memset(&record, 0, sizeof(record));
        record.Type = type;
        record.SubType = sub;
        record.Params[0] = p0;
        record.Params[1] = p1;
        int answer = 0;
        // count is read again on each pass, so a row added by a listener for this same event is
        // reached in the same dispatch.
        for (int i = 0; i < count; ++i)
            if (rows[i].listener && rows[i].type == type && rows[i].sub == sub)
                answer = rows[i].listener->DispatchEvent(&record);
        return answer;
    }
    static constexpr int kMost = 512;
    Subscription rows[kMost];
    int count = 0, subscribed = 0, unsubscribed = 0;
};

// Name directory and event sink in one. Events are counted and not passed on to FxEvents, so
// something a module sends never comes back to it unless a session dispatches it.
class FxHub : public IServiceHub {
public:
    IModule* __thiscall FindObject(const char* name) override
    {
        // The first match wins, so a second registration under a name already taken would never be
        // found. A null name matches nothing.
        for (int i = 0; i < count; ++i)
            if (name && strcmp(names[i], name) == 0)
                return objects[i];
        return nullptr;
    }
    const char* __thiscall GetCurrentStateName() override { return "GameState"; }
    int __thiscall PostEvent(int, int, int, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        ++posted;
        return 0;
    }
    int __thiscall SendEvent(int, int type, int sub, GwParam p0, GwParam p1, GwParam, GwParam) override
    {
        ++sent;
        // Only event 3800/4 with a non-zero p1 is taken for a module request: p1 is then the
        // address of kModuleRequestSize readable bytes and p0 the service number. Other events
        // just raise the sent counter.
        if (type == 3800 && sub == 4 && p1) {
            // Copied during the call, so the sender's buffer need not outlive it. A later request
            // overwrites this one, while the requests counter shows how many there were.
            memcpy(lastRequest, reinterpret_cast<const void*>(p1), sizeof(lastRequest));
            lastService = static_cast<int>(p0);
            ++requests;
        }
        return 0;
    }
    // Keeps the name pointer and not the text, so names must live as long as the hub; FxHost
    // passes literals. Entries past kMost are dropped without notice.
    void Register(const char* name, IModule* object)
    {
        if (count < kMost) {
            names[count] = name;
            objects[count++] = object;
        }
    }
    static constexpr int kMost = 64;
    const char* names[kMost];
    IModule* objects[kMost];
    int count = 0, posted = 0, sent = 0, requests = 0, lastService = -1;
    unsigned char lastRequest[gw::kModuleRequestSize] = {};
};

// Gives modules their way to the hub and logger. Both pointers are null until FxHost's constructor
// sets them.
class FxKernel : public IKernel {
public:
    IServiceHub* __thiscall GetServiceHub() override { return hub; }
    int __thiscall ModuleCall(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam,
                              GwParam) override
    {
        ++calls;
        // Echoing the id lets a caller see which id the module put in front of the arguments: a
        // module numbered 42 must get 42 back.
        return moduleId;
    }
    int __thiscall ModuleShortCall(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam,
                                   GwParam) override
    {
        ++calls;
        return moduleId;
    }
    ILogger* __thiscall GetLogger() override { return logger; }
    IServiceHub* hub = nullptr;
    ILogger* logger = nullptr;
    int calls = 0;
};

// The manager side of the same echo: the id comes back and a counter rises, with nothing delivered
// to a module.
class FxManager : public IModuleManager {
public:
    IModule* __thiscall FindModule(const char*) override { return nullptr; }
    int __thiscall RemoveModule(const char*, int) override { return 0; }
    int __thiscall PostModuleEvent(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        ++events;
        return moduleId;
    }
    int __thiscall SendModuleEvent(int moduleId, GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override
    {
        ++events;
        return moduleId;
    }
    int events = 0;
};

// ---- user interface ----

class FxControl : public IUiControl {
public:
    // A control that remembers only the last property written to it, besides the number of writes.
    // Sessions set id and rect directly before passing it to a callback.
    int __thiscall GetId() override { return id; }
    void __thiscall GetPosition(int out[2]) override
    {
        // The position is the first two entries of the same rect that GetRect returns whole, so
        // the two answers cannot disagree.
        out[0] = rect[0];
        out[1] = rect[1];
    }
    int* __thiscall GetRect(int out[4]) override
    {
        for (int i = 0; i < 4; ++i)
            out[i] = rect[i];
        return out;
    }
    float __thiscall QueryFloatA() override { return 0.0f; }
    float __thiscall QueryFloatB() override { return 0.0f; }
    void __thiscall SetProperty(const UiCommand* command) override
    {
        lastCmd = command->cmd;
        lastValue = command->value;
        ++sets;
    }
    void __thiscall GetProperty(UiCommand*) override {}
    int id = 0;
    int rect[4] = {0, 0, 100, 100};
    int lastCmd = 0, sets = 0;
    double lastValue = 0;
};

// Records what modules register with the interface, so a session can later play the player's part
// through Invoke and Lua. Entries are blanked on unregistering, not removed.
class FxGameUI : public FxModule<IGameUI> {
public:
    // Any name answers the one shared control, so writes meant for different controls all end up
    // in state and its lastCmd holds just the latest.
    IUiControl* __thiscall FindControl(const char*) override { return &state; }
    void RaiseScriptEvent(int eventId, const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        // _vsnprintf writes no terminator when the text fills the space it is given. Passing one
        // byte less keeps the final byte at its initial zero, so text cut at 511 characters still
        // ends properly.
        _vsnprintf(lastEventText, sizeof(lastEventText) - 1, format ? format : "", args);
        va_end(args);
        lastEvent = eventId;
        ++events;
    }
    void __thiscall RegisterUiCallback(int kind, UiCallback callback, int moduleId, int controlId, int, int, int) override
    {
        if (callbackCount < kMost)
            callbacks[callbackCount++] = {kind, callback, moduleId, controlId};
    }
    void __thiscall UnregisterCallbacks(int moduleId) override
    {
        // Callbacks and Lua functions are both matched by module id, so a module must have
        // registered under the same id that it unregisters with.
        for (int i = 0; i < callbackCount; ++i)
            if (callbacks[i].moduleId == moduleId)
                callbacks[i].callback = nullptr;
        for (int i = 0; i < luaCount; ++i)
            if (lua[i].moduleId == moduleId)
                lua[i].function = nullptr;
    }
    void __thiscall SetCursor(const char*) override {}
    void __thiscall UpdatePointer() override {}
    void __thiscall RegisterLuaFunction(const char* name, lua_CFunction function, int moduleId) override
    {
        // The name is copied, cut to 63 characters, and the index moves on only in the last
        // assignment so that the three writes hit one slot. Lua compares the whole name, so a
        // longer one would not be found.
        if (luaCount < kMost) {
            CopyText(lua[luaCount].name, sizeof(lua[luaCount].name), name);
            lua[luaCount].function = function;
            lua[luaCount++].moduleId = moduleId;
        }
    }
    ILuaHelper* __thiscall GetLuaHelper() override { return nullptr; }
    void __thiscall AnswerCursorQuery(const char*) override {}
    void __thiscall ShowMessageBox(const char*, const char*, int, int, int, int, int, int, const char*) override { ++boxes; }

    // Every callback of that kind for the control (or for every control); the first non-zero answer.
    int Invoke(int kind, int controlId, void* record, IUiControl* control)
    {
        for (int i = 0; i < callbackCount; ++i) {
            const Callback& c = callbacks[i];
            // A registration with control id 0 acts as the wildcard: raising kind 22 for control
            // 58 reaches callbacks registered for 58 and for 0, but not those for 57.
            if (c.callback && c.kind == kind && (c.controlId == 0 || c.controlId == controlId))
                if (int answer = c.callback(record, control))
                    return answer;
        }
        return 0;
    }
    lua_CFunction Lua(const char* name)
    {
        // Blanked entries are passed over, so a name registered again after UnregisterCallbacks
        // finds the new function and not the dead one.
        for (int i = 0; i < luaCount; ++i)
            if (lua[i].function && strcmp(lua[i].name, name) == 0)
                return lua[i].function;
        return nullptr;
    }

    struct Callback {
        int kind;
        UiCallback callback;
        int moduleId, controlId;
    };
    struct LuaFunction {
        char name[64];
        lua_CFunction function;
        int moduleId;
    };
    static constexpr int kMost = 128;
    Callback callbacks[kMost];
    LuaFunction lua[kMost];
    int callbackCount = 0, luaCount = 0, events = 0, boxes = 0, lastEvent = 0;
    char lastEventText[512] = {};
    FxControl state;
};

// Both message calls feed the same two fields, so a reader of lastMessage cannot tell which of
// them was used. The format arguments are dropped.
class FxRemind : public FxModule<IRemindSystem> {
public:
    void __thiscall ShowFloatingNumber(int, int, int, int*, void*, int) override {}
    void __thiscall ShowMessage(int messageNumber, int) override
    {
        lastMessage = messageNumber;
        ++messages;
    }
    void ShowFormattedMessage(int, int messageNumber, const char*, ...) override
    {
        lastMessage = messageNumber;
        ++messages;
    }
    int lastMessage = 0, messages = 0;
};

// Keeps counts and no text: texts covers both text calls, choices the choice boxes.
class FxInfo : public FxModule<IInfoSystem> {
public:
    void ShowText(const char*, ...) override { ++texts; }
    void ShowTextEx(int, const char*, ...) override { ++texts; }
    void* __thiscall GetInspectedPlayer() override { return nullptr; }
    void __thiscall ShowChoiceBox(const char*, const char*, const char*, int) override { ++choices; }
    int texts = 0, choices = 0;
};

// Accepts drawing calls and records none of them; drawing is measured on the images instead.
class FxRenderer : public FxModule<IRenderer> {
public:
    void __thiscall EndClip() override {}
    void __thiscall BeginClip(int, int, int, int) override {}
    void __thiscall DrawText(int, int, int, int, const char*, int, int, unsigned int, int) override {}
};

// A picture with fixed measures, 21 by 20 with two frames. The three draw calls share one counter,
// which fx_refine_session adds up over the host's images.
class FxImage : public IImage {
public:
    int __thiscall GetWidth() override { return 21; }
    int __thiscall GetHeight() override { return 20; }
    int __thiscall GetFrameCount() override { return 2; }
    void __thiscall DrawTinted(int, int, unsigned int, int) override { ++draws; }
    void __thiscall DrawFrame(int, int, int) override { ++draws; }
    // Only counted, because the images are elements of an array inside FxHost and must not be
    // freed one by one.
    void __thiscall Release() override { ++released; }
    void __thiscall DrawFrameEx(int, int, int, int, unsigned int) override { ++draws; }
    int draws = 0, released = 0;
};

// ---- items ----

class FxItemLogic;
// FxItem and FxLink hold pointers to classes defined further down, so those of their methods that
// look inside a view or the item logic are defined after FxItemLogic.
class FxView;

// A held item. Equipment is a class of its own that is both an IItem and an IEquipItem, the equipment part
// at a non-zero offset, as a client's item hierarchy has it.
class FxItem : public IItem {
public:
    virtual ~FxItem() {}
    IItemView* __thiscall GetView() override;
    void __thiscall GetNames(char* a, int aSize, char* b, int bSize) override
    {
        CopyText(a, aSize > 0 ? size_t(aSize) : 0, "Item");
        // The second name is always empty, while the first is "Item" whatever the type.
        CopyText(b, bSize > 0 ? size_t(bSize) : 0, "");
    }
    int __thiscall GetGrade() override { return 0; }
    int __thiscall GetEquipPos() override { return position; }
    bool __thiscall CheckEquip(int, int) override { return true; }
    bool __thiscall CanInlay() override { return true; }
    bool __thiscall CheckSplit() override { return true; }
    bool __thiscall HasUseCost() override { return false; }
    bool __thiscall IsEquipReady() override { return true; }
    int __thiscall GetRowIndex() override { return 0; }
    int __thiscall GetRefineLevel() override { return refineLevel; }
    int __thiscall GetCountFactor() override { return 1; }
    const unsigned char* __thiscall GetTemplate() override;
    const unsigned char* __thiscall GetEquipData() override;
    bool __thiscall IsShownOnModel() override { return true; }
    bool __thiscall IsLockable() override { return true; }
    FxView* view = nullptr;
    int position = 0, refineLevel = 0;
};

// An override here replaces the method in each base that declares it with that signature, so a
// call through the IItem part and one through the IEquipItem part get the same answer. The
// FxItem:: prefix is what stops the forwarding methods from calling themselves.
class FxEquip : public FxItem, public IEquipItem {
public:
    IItemView* __thiscall GetView() override { return FxItem::GetView(); }
    void __thiscall GetNames(char* a, int aSize, char* b, int bSize) override { FxItem::GetNames(a, aSize, b, bSize); }
    // Differs from a plain item, which answers 0.
    int __thiscall GetGrade() override { return 5; }
    int __thiscall GetEquipPos() override { return FxItem::GetEquipPos(); }
    bool __thiscall CheckEquip(int a, int flag) override { return FxItem::CheckEquip(a, flag); }
    bool __thiscall CanInlay() override { return true; }
    bool __thiscall CheckSplit() override { return true; }
    bool __thiscall HasUseCost() override { return false; }
    bool __thiscall IsEquipReady() override { return true; }
    int __thiscall GetRowIndex() override { return 0; }
    int __thiscall GetRefineLevel() override { return refineLevel; }
    int __thiscall GetCountFactor() override { return 1; }
    const unsigned char* __thiscall GetTemplate() override { return FxItem::GetTemplate(); }
    const unsigned char* __thiscall GetEquipData() override { return FxItem::GetEquipData(); }
    bool __thiscall IsShownOnModel() override { return true; }
    bool __thiscall IsLockable() override { return true; }
};

class FxLink;

// What the modules see of an item: a block of raw item data, a small property table and a pointer
// to the object behind it. typeId, data and properties are stored apart, so writing one does not
// update the others.
class FxView : public IItemView {
public:
    // Views live in FxItemLogic's pool, so a release is noted and the view stays usable.
    void __thiscall Release() override { ++released; }
    int __thiscall GetTypeId() override { return typeId; }
    int __thiscall GetKind() override { return kind; }
    const unsigned char* __thiscall GetTemplate() override;
    void __thiscall SetItemData(const unsigned char* itemData, int size) override
    {
        // Copies at most kItemDataSize bytes. A shorter block replaces only the front of the data
        // and leaves the rest as it was; a null pointer or a size of 0 or less changes nothing.
        if (itemData && size > 0)
            memcpy(data, itemData, size < gw::kItemDataSize ? size_t(size) : sizeof(data));
    }
    const unsigned char* __thiscall GetItemData() override { return data; }
    void* __thiscall GetItem() override { return object; }
    void __thiscall SetProperty(int property, int value) override
    {
        // Properties outside 0 to 15 are ignored here and read as 0 in GetProperty.
        if (property >= 0 && property < 16)
            properties[property] = value;
    }
    int __thiscall GetProperty(int property) override { return property >= 0 && property < 16 ? properties[property] : 0; }
    // high is widened before the shift, since shifting a 32-bit value by 32 is undefined. With low
    // 5 and high 1 the uid is 4294967301.
    void __thiscall SetUid(uint32_t low, uint32_t high) override { uid = (uint64_t(high) << 32) | low; }
    uint64_t __thiscall GetUid() override { return uid; }
    FxItemLogic* logic = nullptr;
    int typeId = 0, kind = 0, released = 0;
    unsigned char data[gw::kItemDataSize] = {};
    int properties[16] = {};
    uint64_t uid = 0;
    // As a void pointer carries no type, a reader must cast it back to the same interface it was
    // stored as. For an FxEquip another base would mean another address.
    void* object = nullptr; // an FxItem (as IItem) for a held item, an FxLink for a display copy
};

// A display copy's tie to its source. The item data is a snapshot taken by SetSource, whereas the
// source item and its kind are looked up afresh on each call.
class FxLink : public IItemLink {
public:
    void __thiscall Draw(void*, int, int, int, int, int, int, int) override {}
    const char* __thiscall GetTooltip(void*, int, int) override { return nullptr; }
    IItemView* __thiscall GetView() override { return view; }
    const unsigned char* __thiscall GetItemData() override { return view ? view->data : nullptr; }
    void __thiscall SetSource(int container, int index) override;
    void* __thiscall GetItemObject() override { return this; }
    IItem* __thiscall GetSourceItem() override;
    int __thiscall GetSourceKind() override;
    int __thiscall GetSourceContainer() override { return sourceContainer; }
    int __thiscall GetSourcePos() override { return sourcePos; }
    FxItemLogic* logic = nullptr;
    FxView* view = nullptr;
    int sourceContainer = -1, sourcePos = -1;
};

// A row of cells holding borrowed view pointers. Bounds are checked against cells, the size in
// use, which FxItemLogic sets separately for some containers; it must not exceed kCells, the size
// of the arrays.
class FxContainer : public IItemContainer {
public:
    static constexpr int kCells = 120;
    int __thiscall GetId() override { return id; }
    int __thiscall GetCellCount() override { return cells; }
    int __thiscall GetFreeCount() override
    {
        int free = 0;
        for (int i = 0; i < cells; ++i)
            free += views[i] ? 0 : 1;
        return free;
    }
    // The count is not stored: units are always read from the view's own Count property.
    void __thiscall PutItemCount(int cell, IItemView* view, int count, int) override { PutItem(cell, view, count); }
    void __thiscall PutItem(int cell, IItemView* view, int) override
    {
        // Overwrites whatever was in the cell without releasing it. ClearCell uses this with a
        // null view, so a null is a normal value here.
        if (cell >= 0 && cell < cells)
            views[cell] = view;
    }
    IItemView* __thiscall GetView(int cell) override { return cell >= 0 && cell < cells ? views[cell] : nullptr; }
    bool __thiscall IsOccupied(int cell) override { return GetView(cell) != nullptr; }
    void __thiscall Refresh(int, int) override {}
    void __thiscall ClearCell(int cell) override { PutItem(cell, nullptr, 0); }
    void __thiscall RemoveView(int cell) override { ClearCell(cell); }
    void __thiscall ClearAll() override
    {
        for (int i = 0; i < cells; ++i)
            views[i] = nullptr;
    }
    // Lists a cell once for each unit in it, so the result counts units and not stacks: two stones
    // in cell 10 give the positions 10, 10. With max at 1 only the first is written.
    int __thiscall FindItems(int, int typeId, int* positions, int max) override
    {
        int found = 0;
        for (int i = 0; i < cells && found < max; ++i) {
            if (!views[i] || views[i]->GetTypeId() != typeId)
                continue;
            int units = views[i]->GetProperty(gw::ItemProperty::Count);
            // A view whose Count is 0 or negative still stands for one unit, as in CountInBag. The
            // limit is tested again here so that a large stack cannot run past the caller's array.
            for (int u = 0; u < (units > 0 ? units : 1) && found < max; ++u)
                positions[found++] = i;
        }
        return found;
    }
    void __thiscall MarkCell(int cell, int state) override
    {
        // Marks are kept apart from the views; clearing a cell or the whole container leaves its
        // mark standing.
        if (cell >= 0 && cell < cells)
            marks[cell] = state;
    }
    int id = 0, cells = kCells;
    IItemView* views[kCells] = {};
    int marks[kCells] = {};
};

// The second door to the same items: it holds none itself and forwards to the item logic that
// contains it, whose constructor sets the back pointer.
class FxItemSystem : public FxModule<IItemSystem> {
public:
    IItemContainer* __thiscall GetContainer(int containerId, int) override;
    IItemView* __thiscall GetView(int container, int, int index) override;
    IItem* __thiscall GetItem(int container, int, int index) override;
    FxItemLogic* logic = nullptr;
};

// Owner of the containers and of fixed pools of views, links and items. The pools only grow, so
// pointers given out stay good for the life of the host, and a fresh host is the way to empty
// them.
class FxItemLogic : public FxModule<IItemLogic> {
public:
    FxItemLogic()
    {
        // This object's address is handed out here and again in links and views, so an FxItemLogic
        // must stay where it was built and not be copied.
        system.logic = this;
        const int ids[kContainers] = {gw::ContainerId::Bag, gw::ContainerId::Equipped, gw::ContainerId::DialogGrid,
                                      gw::ContainerId::CapabilityCells};
        for (int i = 0; i < kContainers; ++i)
            containers[i].id = ids[i];
        // Indexes 1 and 3 follow the order of ids above, Equipped and CapabilityCells. Reordering
        // that list means changing these two lines. The other two keep the default of 120 cells.
        containers[1].cells = gw::kEquippedPositions;
        containers[3].cells = 5;
    }
    IItemSystem* __thiscall GetItemSystem() override { return &system; }
    IItemView* __thiscall CreateItemView(int kind, int typeId) override
    {
        FxView* view = NewView(kind, typeId);
        // Only a display copy gets a link as its object. Any other view made here has a null
        // object, because just Give attaches a held item.
        if (view && kind == gw::ItemKind::DisplayCopy && linkCount < kMostViews) {
            FxLink* link = &links[linkCount++];
            link->logic = this;
            link->view = view;
            view->object = static_cast<IItemLink*>(link);
        }
        return view;
    }
    IItemView* __thiscall CreateTemplateView(int typeId) override { return CreateItemView(gw::ItemKind::Ordinary, typeId); }
    int __thiscall GetTypeKind(int) override { return gw::ItemKind::Ordinary; }
    IItemView* __thiscall GetViewAt(int container, int index) override
    {
        FxContainer* c = Container(container);
        // Answers null for an unknown container as well as for an empty or out-of-range cell, so
        // callers need a single test.
        return c ? c->GetView(index) : nullptr;
    }
    const unsigned char* __thiscall GetTemplate(int) override { return templateBytes; }
    const char* __thiscall GetAttrName(int) override { return ""; }
    IItemContainer* __thiscall GetContainer(int containerId) override { return Container(containerId); }
    const char* __thiscall GetItemName(int) override { return "Item"; }
    void __thiscall ConvertLocation(int*, int*, int*) override {}
    uint8_t __thiscall GetContainerCode(int containerId) override { return static_cast<uint8_t>(containerId); }
    void __thiscall RefreshItem(void*, int) override {}
    void __thiscall QueryItemCount(int typeId, int, int, int, int* count) override
    {
        // Only the type id narrows the count; the remaining filters are ignored. A null result
        // pointer is allowed.
        if (count)
            *count = CountInBag(typeId);
    }
    int __thiscall PickMaterialStacks(int, int, MaterialStackList*, MaterialStackList*, int, int, int) override { return -1; }
    bool __thiscall PickMaterials(void*, int*, int, int, int) override { return false; }
    int __thiscall FindItem(int, int, int, int, int) override { return -1; }
    int __thiscall CountItems(int, int, int, int, int) override { return 0; }
    int __thiscall CountInBag(int typeId) override
    {
        int total = 0;
        // Needs no null test, since the constructor always gives one container the Bag id.
        FxContainer* bag = Container(gw::ContainerId::Bag);
        for (int i = 0; i < bag->cells; ++i)
            if (bag->views[i] && bag->views[i]->GetTypeId() == typeId) {
                const int n = bag->views[i]->GetProperty(gw::ItemProperty::Count);
                // Adds units, not cells: a stack of 2 and a view with no Count set make 3.
                total += n > 0 ? n : 1;
            }
        return total;
    }
    void __thiscall DrawCount(void*, int, unsigned int, int) override {}
    int __thiscall GetGold() override { return 0; }
    int __thiscall GetMoney() override { return 100000; }
    int __thiscall GetExtraMoney() override { return 0; }
    bool __thiscall IsExpired(IItemView*, int) override { return false; }
    void __thiscall EndItemUse() override {}
    int __thiscall CheckItem(IItemView*) override { return 0; }
    int __thiscall GetAttrDivisor(int) override { return 1; }

    FxContainer* Container(int id)
    {
        for (int i = 0; i < kContainers; ++i)
            if (containers[i].id == id)
                return &containers[i];
        return nullptr;
    }
    // Takes the next view from the pool and answers null once 64 have been used. The type id goes
    // into both the field and the item data, because modules can read either one.
    FxView* NewView(int kind, int typeId)
    {
        if (viewCount >= kMostViews)
            return nullptr;
        FxView* view = &views[viewCount++];
        view->logic = this;
        view->kind = kind;
        view->typeId = typeId;
        gw::WriteField<int32_t>(view->data, gw::Item::TypeId, typeId);
        return view;
    }
    // A held item in a bag cell; equipment is an FxEquip.
    FxView* Give(int cell, int typeId, int kind, int count, bool bound, int refineLevel)
    {
        FxView* view = NewView(kind, typeId);
        if (!view || itemCount >= kMostViews)
            return nullptr;
        gw::WriteField<uint8_t>(view->data, gw::Item::Position, static_cast<uint8_t>(cell));
        // The data byte is signed and holds at most 127, while the Count property below keeps the
        // full number. Larger counts would make the two disagree.
        gw::WriteField<int8_t>(view->data, gw::Item::Count, static_cast<int8_t>(count));
        gw::WriteField<uint8_t>(view->data, gw::Item::Bound, bound ? 1 : 0);
        view->properties[gw::ItemProperty::Count] = count;
        // Both arrays share one running index, so at each index just one of them is filled. Giving
        // an equipment and then a stone uses equips[0] and plain[1], and HeldItemAt relies on this
        // pattern.
        FxItem* item = kind == gw::ItemKind::Equipment ? static_cast<FxItem*>(&equips[itemCount]) : &plain[itemCount];
        ++itemCount;
        item->view = view;
        item->position = cell;
        item->refineLevel = refineLevel;
        // Stored as IItem, the type that readers of object expect for a held item.
        view->object = static_cast<IItem*>(item);
        Container(gw::ContainerId::Bag)->views[cell] = view;
        return view;
    }
    // Finds the item through its view, not through its stored position, so it still works after a
    // module has moved the view to another cell. Display copies and empty cells give null.
    FxItem* HeldItemAt(int container, int cell)
    {
        IItemView* view = GetViewAt(container, cell);
        for (int i = 0; i < itemCount; ++i) {
            // An equips slot with a view is the one in use at this index; otherwise the item is in
            // plain. For index 1 after an equipment and a stone, equips[1].view is null, so
            // plain[1] is looked at.
            FxItem* item = equips[i].view ? static_cast<FxItem*>(&equips[i]) : &plain[i];
            if (item->view == view && view)
                return item;
        }
        return nullptr;
    }

    static constexpr int kContainers = 4;
    static constexpr int kMostViews = 64;
    FxItemSystem system;
    FxContainer containers[kContainers];
    FxView views[kMostViews];
    FxLink links[kMostViews];
    FxEquip equips[kMostViews];
    FxItem plain[kMostViews];
    int viewCount = 0, linkCount = 0, itemCount = 0;
    unsigned char templateBytes[0x800] = {};
};

IItemView* __thiscall FxItem::GetView() { return view; }
const unsigned char* __thiscall FxItem::GetTemplate() { return view ? view->GetTemplate() : nullptr; }
// The equipment part lies inside the view's own data, so the pointer shows later changes made
// through SetItemData. An item without a view answers null.
const unsigned char* __thiscall FxItem::GetEquipData() { return view ? gw::equipData(view->data) : nullptr; }
// One template serves all type ids, so a stone and an equipment read the same bytes.
const unsigned char* __thiscall FxView::GetTemplate() { return logic ? logic->templateBytes : nullptr; }

// The location is recorded even when nothing lies there; in that case the copied data keeps its
// former contents. Later changes to the source do not reach the copy until this is called again.
void __thiscall FxLink::SetSource(int container, int index)
{
    sourceContainer = container;
    sourcePos = index;
    IItemView* source = logic ? logic->GetViewAt(container, index) : nullptr;
    if (source && view)
        memcpy(view->data, source->GetItemData(), gw::kItemDataSize);
}
IItem* __thiscall FxLink::GetSourceItem() { return logic ? logic->HeldItemAt(sourceContainer, sourcePos) : nullptr; }
int __thiscall FxLink::GetSourceKind()
{
    IItemView* source = logic ? logic->GetViewAt(sourceContainer, sourcePos) : nullptr;
    // -1 marks a source that is gone or was never set, as opposed to a real item kind.
    return source ? source->GetKind() : -1;
}

IItemContainer* __thiscall FxItemSystem::GetContainer(int containerId, int) { return logic->Container(containerId); }
IItemView* __thiscall FxItemSystem::GetView(int container, int, int index) { return logic->GetViewAt(container, index); }
IItem* __thiscall FxItemSystem::GetItem(int container, int, int index) { return logic->HeldItemAt(container, index); }

// ---- data, actors, network ----

class FxTable : public IDataTable {
public:
    // 0x1D is 29 bytes. The last field FxHost writes is 2 bytes wide at 0x1B, so it ends exactly
    // at the end of the row.
    static constexpr int kRows = 17, kRowSize = 0x1D;
    const unsigned char* __thiscall FindRow(int key, int) override
    {
        // The key is the 32-bit number at the start of a row. Only filled rows are searched, so
        // the zeroed spare row cannot match key 0.
        for (int i = 0; i < rowCount; ++i)
            if (gw::ReadField<int32_t>(rows[i], 0) == key)
                return rows[i];
        return nullptr;
    }
    const unsigned char* __thiscall GetRowAt(int index) override { return index >= 0 && index < rowCount ? rows[index] : nullptr; }
    int __thiscall GetRowCount() override { return rowCount; }
    unsigned char rows[kRows][kRowSize] = {};
    int rowCount = 0;
};

class FxResources : public FxModule<IResourceMgr> {
public:
    const unsigned char* __thiscall GetRow(int table, int key, int keyBytes) override
    {
        // Table 25 is the only one there is; another number gives null here and in GetTable.
        return table == 25 ? refineLevels.FindRow(key, keyBytes) : nullptr;
    }
    IDataTable* __thiscall GetTable(int table) override { return table == 25 ? &refineLevels : nullptr; }
    FxTable refineLevels;
};

// Permits any state change and counts the entries, so a module is never held back by what the
// actor is doing.
class FxStates : public IActorStates {
public:
    bool __thiscall CanEnter(int, int, int, int, int) override { return true; }
    bool __thiscall CanEnterState(int) override { return true; }
    void __thiscall Enter(int, int, int, int, int) override { ++entered; }
    void __thiscall Leave(int) override {}
    int entered = 0;
};

class FxActor : public IActor {
public:
    void __thiscall GetScreenPos(int out[2]) override { out[0] = out[1] = 0; }
    int __thiscall GetId() override { return 1; }
    void __thiscall SetAppearanceA(int) override {}
    int __thiscall GetAppearanceA() override { return 0; }
    void __thiscall SetAppearanceB(int) override {}
    int __thiscall GetAppearanceB() override { return 0; }
    IActorModel* __thiscall GetModel() override { return nullptr; }
    void __thiscall SetProperty(int id, int value) override
    {
        // Property 147 is the one the capability session reads back. Writes to other properties
        // are ignored, and capability remains -1 until the first write to this one.
        if (id == 147) {
            capability = value;
            ++capabilitySets;
        }
    }
    // Property 103 answers 60, the same number the equipment template asks for at 0x31A, so the
    // player just meets it.
    int __thiscall GetProperty(int id, int) override { return id == 103 ? 60 : 0; }
    IActorStates* __thiscall GetStates() override { return &states; }
    FxStates states;
    int capability = -1, capabilitySets = 0;
};

// Converted: the service interface first, its IModule part second.
class FxActorMgr : public IActorMgr, public FxModulePart {
public:
    IActor* __thiscall CreateActor(int, int, int, int, int, int) override { return nullptr; }
    // The player is a member of the manager, so the pointer stays valid as long as the host does.
    IActor* __thiscall GetLocalPlayer() override { return &player; }
    IActor* __thiscall GetLocalPet() override { return nullptr; }
    IActor* __thiscall FindActor(int) override { return nullptr; }
    bool __thiscall IsBusy() override { return false; }
    int __thiscall NewActorId() override { return 2; }
    FxActor player;
};

// Notes which check was asked for and returns without sending or confirming. The clearance has to
// be raised by hand, as fx_refine_session does with event 5400/4.
class FxSafeLock : public FxModule<ISafeLock> {
public:
    int __thiscall ConfirmAndSend(int checkId, int, unsigned char*, int, int, int) override
    {
        lastCheck = checkId;
        ++calls;
        return 0;
    }
    int lastCheck = -1, calls = 0;
};

class FxSender : public FxModule<IPacketSender> {
public:
    int __thiscall SendPacket(int, int, int, int) override { return 0; }
    void __thiscall SendSwitch(int, int, int) override {}
    void __thiscall Refresh(int) override {}
    // Gives out the same buffer each time, 1024 bytes, so one packet's contents are overwritten by
    // the next.
    unsigned char* __thiscall GetSendBuffer() override { return buffer; }
    unsigned char buffer[1024] = {};
};

class FxPWorld : public FxModule<IPWorldSystem> {
public:
    int __thiscall GetCapabilityPart() override { return 1000; }
};

// ---- the host ----

struct FxHost {
    FxHost()
    {
        kernel.hub = &hub;
        kernel.logger = &logger;
        // Several services are registered under a long and a short name. Both lead to the same
        // object, so its counters cover calls made through either.
        hub.Register("UI.GameUI", &ui);
        hub.Register("GameUI", &ui);
        hub.Register("Item.ItemLogic", &items);
        hub.Register("ItemLogic", &items);
        hub.Register("ItemSystem", &items.system);
        hub.Register("UI.InfoSystem", &info);
        hub.Register("InfoSystem", &info);
        hub.Register("UI.RemindSystem", &remind);
        hub.Register("RemindSystem", &remind);
        hub.Register("Render.Renderer", &renderer);
        hub.Register("Data.ResourceMgr", &resources);
        hub.Register("ResourceMgr", &resources);
        // The hub stores IModule pointers, and here the IModule part is the second base, so the
        // cast moves the address past the service interface. A caller wanting IActorMgr has to
        // cast across from there.
        hub.Register("Actor.ActorMgr", static_cast<FxModulePart*>(&actors));
        hub.Register("ActorSystem.ActorMgr", static_cast<FxModulePart*>(&actors));
        hub.Register("Net.SafeLock", &safeLock);
        hub.Register("SafeLock", &safeLock);
        hub.Register("Net.PacketSender", &sender);
        hub.Register("PWorldSystem.PWorldSystem", &pworld);
        // Fills 16 of the table's 17 rows, keyed 1 to 16. The row for level 8, for instance, holds
        // 80 at 0x06, 2 at 0x08, 800 at 0x0A and 100 at 0x1B.
        for (int level = 1; level <= 16; ++level) {
            unsigned char* row = resources.refineLevels.rows[resources.refineLevels.rowCount++];
            gw::WriteField<int32_t>(row, 0x00, level);
            gw::WriteField<int16_t>(row, 0x06, static_cast<int16_t>(level * 10));
            gw::WriteField<int16_t>(row, 0x08, 2);
            gw::WriteField<int32_t>(row, 0x0A, level * 100);
            gw::WriteField<int16_t>(row, 0x1B, 100);
        }
        // The equipment template: refinable, repairable, level 60 needed, money base 1000.
        gw::WriteField<uint8_t>(items.templateBytes, 0x303, 1);
        gw::WriteField<uint8_t>(items.templateBytes, 0x306, 1);
        gw::WriteField<int16_t>(items.templateBytes, 0x31A, 60);
        gw::WriteField<int32_t>(items.templateBytes, 0x356, 1000);
    }
    FxLogger logger;
    FxEvents events;
    FxHub hub;
    FxKernel kernel;
    FxManager manager;
    FxGameUI ui;
    FxItemLogic items;
    FxInfo info;
    FxRemind remind;
    FxRenderer renderer;
    FxResources resources;
    FxActorMgr actors;
    FxSafeLock safeLock;
    FxSender sender;
    FxPWorld pworld;
    FxImage images[32];
    int imageCount = 0;
};

// Null outside fx_begin and fx_end. Apart from fx_make_image, the functions that use it do so
// without a test.
FxHost* g_host = nullptr;

// How the host reaches a module's listener: every module interface has IModule first and IEventListener
// second, so the host steps over the IModule part as its compiler lays it out.
struct FxModuleInterface : IModule, IEventListener {};
// The downcast leaves the address alone and the conversion to the second base then adds the size
// of the IModule part. No object of the combined type is ever created; only its layout is used.
IEventListener* ListenerOf(IModule* module) { return static_cast<FxModuleInterface*>(module); }

using Factory = IModule*(__cdecl*)(IKernel*, IModuleManager*, const char*);

// Callback kinds the sessions raise.
constexpr int kCellUse = 15;
// Raised once per draw pass for each control in fx_refine_session.
constexpr int kControlDraw = 22;

// Makes a module ready for a session. Null from the factory is passed on before anything is
// registered.
IModule* Create(Factory factory, const char* name, int id)
{
    IModule* module = factory(&g_host->kernel, &g_host->manager, name);
    if (!module)
        return nullptr;
    // The id is set before subscribing, because subscriptions carry a module id and Unsubscribe
    // blanks only rows with the same one.
    module->SetModuleId(id);
    ListenerOf(module)->SubscribeAll(&g_host->events);
    return module;
}

// Each module interface ends with its own destroy slot, so the call has to go through exactly that
// interface; a different one could pick another slot. The argument 1 asks a Microsoft deleting
// destructor to free the memory as well, so the module must not be used afterwards.
template <class I>
void* Destroy(IModule* module)
{
    return static_cast<I*>(module)->DestroySelf(1);
}

// The record of a callback (0x1100 bytes, as the client's), ints at their offsets. Records live in static
// storage: a large stack frame would need the Microsoft stack probe, which the test program's run time lacks.
struct Record {
    unsigned char bytes[0x1100];
    // Starts from zeros, so a session fills in only the fields that it needs.
    Record() { memset(bytes, 0, sizeof(bytes)); }
    // Returns the record itself so that several fields can be set in one statement.
    Record& Int(int offset, int value)
    {
        gw::WriteField<int32_t>(bytes, offset, value);
        return *this;
    }
};

} // namespace

extern "C" {

// The images the library makes through Vellumark.dll come from here.
IImage* __cdecl fx_make_image(IRenderer*, const char*, int, int, int)
{
    // Tolerates a missing host and gives null once the 32 images are used. Slots are not given
    // back when an image is released.
    if (!g_host || g_host->imageCount >= 32)
        return nullptr;
    return &g_host->images[g_host->imageCount++];
}

void __cdecl fx_begin() { g_host = new FxHost(); }
void __cdecl fx_end()
{
    // Modules hold the kernel and manager passed to their factory, both of which are part of this
    // object, so they have to be released before it goes.
    delete g_host;
    g_host = nullptr;
}

// Every IModule and listener slot of one module, called from here. Answers a bit mask of failed checks.
int __cdecl fx_check_module(Factory factory, const char* name, int interfaceIndex)
{
    IModule* module = factory(&g_host->kernel, &g_host->manager, name);
    if (!module)
        return 1;
    int failed = 0;
    const char* got = module->GetModuleName();
    if (!got || strcmp(got, name) != 0)
        failed |= 2;
    // A new module must report -1 until it is given an id, and the manager must be the very one
    // passed to the factory.
    if (module->GetModuleId() != -1 || module->GetManager() != &g_host->manager)
        failed |= 4;
    // The id 42 is used by the forwarding checks further down, so it has to be set before them.
    module->SetModuleId(42);
    if (module->GetModuleId() != 42)
        failed |= 8;
    if (module->ReservedQueryA() != 1 || module->ReservedQueryB() != 256 || module->ReservedCall(1, 2, 3, 4, 5, 6) != 0)
        failed |= 16;
    // The counters are compared as differences, so earlier checks on the same host do not disturb
    // this one.
    const int posted = g_host->hub.posted, sent = g_host->hub.sent, managerEvents = g_host->manager.events;
    const int calls = g_host->kernel.calls;
    // The hub answers 0 to everything, so the counters are what prove that both calls really
    // crossed over to it.
    if (module->PostEvent(1, 2, 3, 4, 5, 6, 7) != 0 || module->SendEvent(1, 2, 3, 4, 5, 6) != 0 ||
        g_host->hub.posted != posted + 1 || g_host->hub.sent != sent + 1)
        failed |= 32;
    // The module is given seven and six arguments and has to put its own id in front. The manager
    // echoes that id, so 42 shows that it arrived in the right place.
    if (module->PostManagerEvent(1, 2, 3, 4, 5, 6, 7) != 42 || module->SendManagerEvent(1, 2, 3, 4, 5, 6) != 42 ||
        g_host->manager.events != managerEvents + 2)
        failed |= 64;
    // The same proof for the kernel, which takes the id followed by eight arguments or seven in
    // the short form.
    if (module->ForwardToKernel(1, 2, 3, 4, 5, 6, 7, 8) != 42 || module->ForwardShortToKernel(1, 2, 3, 4, 5, 6, 7) != 42 ||
        g_host->kernel.calls != calls + 2)
        failed |= 128;
    IEventListener* listener = ListenerOf(module);
    const int subscribed = g_host->events.subscribed;
    // A module that subscribes to nothing fails too, since the counter must have risen by at least
    // one.
    if (listener->SubscribeAll(&g_host->events) != 0 || g_host->events.subscribed <= subscribed)
        failed |= 256;
    const int unsubscribed = g_host->events.unsubscribed;
    // Unsubscribing has to mirror subscribing call for call: five subscriptions since the snapshot
    // need five removals.
    if (listener->UnsubscribeAll(&g_host->events) != 0 ||
        g_host->events.unsubscribed - unsubscribed != g_host->events.subscribed - subscribed)
        failed |= 512;
    // A null record has to be survived and answered with 0.
    if (listener->DispatchEvent(nullptr) != 0)
        failed |= 1024;
    // The deleting destructor is the last slot of the module's own interface.
    void* (*const destroyers[18])(IModule*) = {
        Destroy<IEquipRefine>,        Destroy<IFightingCapabilitySystem>, Destroy<IEquipCardCompose>,
        Destroy<IEquipBeset>,         Destroy<IEquipCardDecompose>,       Destroy<IStoneSplit>,
        Destroy<IEquipRaise>,         Destroy<IEquipGodBlessCast>,        Destroy<IEquipAttrMerge>,
        Destroy<IEquipAttrRepair>,    Destroy<IEquipEmbroider>,           Destroy<IEquipSplit>,
        Destroy<IEquipExchange>,      Destroy<IEquipLock>,                Destroy<IEquipSuitSystem>,
        Destroy<IHpMpContainer>,      Destroy<IReputationSystem>,         Destroy<IEquipOther>,
    };
    // Tested after the other checks, so their bits are still reported, and before the index is
    // used on the table.
    if (interfaceIndex < 0 || interfaceIndex >= 18)
        return failed | 2048;
    // Comes last because it ends the module. The returned address is compared only as a value and
    // must equal the IModule pointer, which is the start of the object.
    if (destroyers[interfaceIndex](module) != static_cast<void*>(module))
        failed |= 4096;
    return failed;
}

// A refine on the Microsoft-ABI host: load, open, use an equipment from bag cell 4 with two stones in cell
// 10, start, pass the safe lock's clearance, draw until the request goes out. Copies the request's bytes.
int __cdecl fx_refine_session(Factory factory, lua_State* L, unsigned char* request, int* service)
{
    IModule* refine = Create(factory, "EquipRefine", 7);
    if (!refine)
        return -1;
    // Raised before the window is opened, while the subscriptions made by Create are in place.
    g_host->events.Dispatch(2, 1, 0, 0);
    static_cast<IEquipRefine*>(refine)->Open(0);
    g_host->items.Give(4, 7004, gw::ItemKind::Equipment, 1, true, 8);
    g_host->items.Give(10, 20346030, gw::ItemKind::Ordinary, 2, false, 0);
    static Record use;
    // Offset 0 holds the control id, the same 1 that is passed to Invoke, and offset 4 the bag
    // cell 4 where the equipment was just put.
    use.Int(0x0, 1).Int(0x4, 4);
    g_host->ui.Invoke(kCellUse, 1, use.bytes, nullptr);
    // Shows that the use was accepted: the module must have placed something in the first cell of
    // the dialog grid.
    FxView* cell0 = static_cast<FxView*>(g_host->items.Container(gw::ContainerId::DialogGrid)->GetView(0));
    if (!cell0)
        return -2;
    lua_CFunction start = g_host->ui.Lua("Refine_Start");
    if (!start)
        return -3;
    // Empties the Lua stack, so the function sees no arguments left over from the caller.
    lua_settop(L, 0);
    start(L);
    // lastCheck starts at -1, so 24 proves that the start function went through the safe lock.
    if (g_host->safeLock.lastCheck != 24)
        return -4;
    // Plays the lock's reply. The 24 is the check id that was just asked for, and FxSafeLock would
    // never raise this itself.
    g_host->events.Dispatch(5400, 4, 24, 0);
    FxControl animation, glow;
    animation.id = 57;
    animation.rect[0] = 100, animation.rect[1] = 200, animation.rect[2] = 10, animation.rect[3] = 41;
    glow.id = 58;
    glow.rect[0] = 300, glow.rect[1] = 400, glow.rect[2] = 41, glow.rect[3] = 40;
    // Draws until the request is seen. The limit of 200 keeps a module that never sends from
    // hanging the program.
    for (int draw = 0; draw < 200 && g_host->hub.requests == 0; ++draw) {
        // Static, so they are cleared once and then reused in each pass; only the id at offset 0
        // is written again.
        static Record r58, r57;
        r58.Int(0, 58);
        r57.Int(0, 57);
        g_host->ui.Invoke(kControlDraw, 58, r58.bytes, &glow);
        g_host->ui.Invoke(kControlDraw, 57, r57.bytes, &animation);
    }
    // Zero means the draws ran out, more than one that a single pass sent the request repeatedly.
    // Both are failures.
    if (g_host->hub.requests != 1)
        return -5;
    memcpy(request, g_host->hub.lastRequest, gw::kModuleRequestSize);
    *service = g_host->hub.lastService;
    int images = 0;
    // Adds up the draws of every image made on this host, including those from before this
    // session.
    for (int i = 0; i < g_host->imageCount; ++i)
        images += g_host->images[i].draws;
    // Raised while the module is still subscribed. Unsubscribing then comes before the release, so
    // that no row in the event table points at a released module.
    g_host->events.Dispatch(2, 4, 0, 0);
    ListenerOf(refine)->UnsubscribeAll(&g_host->events);
    refine->Release();
    return images;
}

// A capability trigger: the player's level (60) and the instance part (1000) make the whole total.
int __cdecl fx_capability_trigger(Factory factory)
{
    IModule* capability = Create(factory, "FightingCapabilitySystem", 8);
    if (!capability)
        return -1;
    g_host->events.Dispatch(2, 1, 0, 0);
    // The event that should make the module work out and store the total. The value is read before
    // the closing event 2/4, which could otherwise change it.
    g_host->events.Dispatch(5200, 2, 0, 0);
    const int total = g_host->items.itemCount >= 0 ? g_host->actors.player.capability : -1;
    g_host->events.Dispatch(2, 4, 0, 0);
    ListenerOf(capability)->UnsubscribeAll(&g_host->events);
    capability->Release();
    return total;
}

} // extern "C"

namespace {

// ---- conversions made by the shipped DLL's modules on the fixture's objects ----
//
// Each session below runs one module of Gearwright.dll on a kernel of its own, whose hub finds the shared
// host's services and the session's own objects, so that the library (not the test program) converts the
// fixture's item, effect or actor model with its type bridge.

// A kernel and hub for one session: the shared host's user interface, items, messages and logger, then
// whatever the session registers.
struct FxBridgeHost {
    FxBridgeHost()
    {
        kernel.hub = &hub;
        kernel.logger = &g_host->logger;
        hub.Register("GameUI", &g_host->ui);
        hub.Register("UI.GameUI", &g_host->ui);
        hub.Register("ItemLogic", &g_host->items);
        hub.Register("ItemSystem", &g_host->items.system);
        hub.Register("RemindSystem", &g_host->remind);
        hub.Register("UI.RemindSystem", &g_host->remind);
        hub.Register("InfoSystem", &g_host->info);
    }
    IModule* Create(Factory factory, const char* name, int id)
    {
        IModule* module = factory(&kernel, &g_host->manager, name);
        if (!module)
            return nullptr;
        module->SetModuleId(id);
        ListenerOf(module)->SubscribeAll(&g_host->events);
        return module;
    }
    FxHub hub;
    FxKernel kernel;
};

// The interface unloads, and the module goes as the manager removes it: through its deleting destructor.
void EndSession(IModule* module)
{
    g_host->events.Dispatch(2, 4, 0, 0);
    ListenerOf(module)->UnsubscribeAll(&g_host->events);
    module->DeleteSelf();
}

// An event with four parameters, straight to one module's listener.
int SendTo(IModule* module, int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3)
{
    EventRecord record;
    memset(&record, 0, sizeof(record));
    record.Type = type;
    record.SubType = sub;
    record.Params[0] = p0;
    record.Params[1] = p1;
    record.Params[2] = p2;
    record.Params[3] = p3;
    return ListenerOf(module)->DispatchEvent(&record);
}

// -- an equipment whose two interfaces answer differently --

// The equipment part: answers from the view's item data.
class FxEquipPart : public IEquipItem {
public:
    IItemView* __thiscall GetView() override { return equipView; }
    void __thiscall GetNames(char* a, int aSize, char* b, int bSize) override
    {
        CopyText(a, aSize > 0 ? size_t(aSize) : 0, "Equipment");
        CopyText(b, bSize > 0 ? size_t(bSize) : 0, "");
    }
    int __thiscall GetGrade() override { return 3; }
    int __thiscall GetEquipPos() override { return 0; }
    bool __thiscall CheckEquip(int, int) override { return true; }
    bool __thiscall CanInlay() override { return true; }
    bool __thiscall CheckSplit() override { return true; }
    bool __thiscall HasUseCost() override { return false; }
    bool __thiscall IsEquipReady() override { return true; }
    int __thiscall GetRowIndex() override { return 0; }
    int __thiscall GetRefineLevel() override { return 0; }
    int __thiscall GetCountFactor() override { return 1; }
    const unsigned char* __thiscall GetTemplate() override { return equipView ? equipView->GetTemplate() : nullptr; }
    const unsigned char* __thiscall GetEquipData() override { return equipView ? gw::equipData(equipView->data) : nullptr; }
    bool __thiscall IsShownOnModel() override { return true; }
    bool __thiscall IsLockable() override { return true; }
    FxView* equipView = nullptr;
};

// The item part: blank equipment data, so an answer read through the wrong part shows.
class FxBlankItem : public FxItem {
public:
    const unsigned char* __thiscall GetEquipData() override { return blank; }
    unsigned char blank[gw::kItemDataSize] = {};
};

// The item part first with its data, the equipment part 16 bytes in.
class FxTwoFacedEquip : public FxBlankItem, public FxEquipPart {};

// -- effects and actors --

class FxCastEffect : public IEffect, public IEffectFunc {
public:
    void __thiscall Release() override { ++released; }
    void __thiscall Prepare() override { ++prepared; }
    int released = 0, prepared = 0;
};

// Converted: the service interface first, its IModule part second. Makes one effect per call from `next`.
class FxBridgeEffects : public IEffectMgr, public FxModulePart {
public:
    IEffect* __thiscall CreateEffect(const char*, int, int, float, int, int) override
    {
        ++created;
        return next;
    }
    IScreenEffect* __thiscall CreateEffectAt(const char*, int[2], int, int, unsigned int) override { return nullptr; }
    int __thiscall PlayEffect(IEffect* effect, int, int, int) override
    {
        ++played;
        playedEffect = effect;
        preparedAtPlay = own ? own->prepared : -1;
        return 77;
    }
    void __thiscall StopEffect(int) override {}
    void __thiscall DrawEffect(int, int, int) override {}
    IEffect* next = nullptr;
    FxCastEffect* own = nullptr; // the fixture's effect behind `next`, when it is one
    IEffect* playedEffect = nullptr;
    int created = 0, played = 0, preparedAtPlay = -1;
};

class FxBridgeEntities : public IEntityMgr, public FxModulePart {
public:
    void __thiscall AttachEffect(IEffect* effect, int point) override
    {
        ++attached;
        attachedEffect = effect;
        lastPoint = point;
    }
    IBackdrop* __thiscall GetBackdrop() override { return nullptr; }
    IEffect* attachedEffect = nullptr;
    int attached = 0, lastPoint = -1;
};

class FxModelActor : public FxActor {
public:
    IActorModel* __thiscall GetModel() override { return model; }
    IActorModel* model = nullptr;
};

// The local player with a model.
class FxBridgeActors : public FxActorMgr {
public:
    IActor* __thiscall GetLocalPlayer() override { return &modelPlayer; }
    FxModelActor modelPlayer;
};

// The reputation definition table: one row, id 4 "Guild", levels from 0, 10, 30, 60 and 100, top 150.
class FxReputationTable : public IDataTable {
public:
    FxReputationTable()
    {
        memset(row, 0, sizeof(row));
        gw::WriteField<int32_t>(row, gw::RepRow::Id, 4);
        CopyText(reinterpret_cast<char*>(row + gw::RepRow::Name), gw::RepRow::NameSize, "Guild");
        const int mins[gw::RepRow::LevelCount] = {0, 10, 30, 60, 100};
        for (int k = 0; k < gw::RepRow::LevelCount; ++k) {
            const int at = gw::RepRow::Levels + gw::RepRow::LevelSize * k;
            gw::WriteField<int32_t>(row, at + gw::RepRow::LevelMin, mins[k]);
            CopyText(reinterpret_cast<char*>(row + at + gw::RepRow::LevelName), gw::RepRow::LevelNameSize, "Level");
        }
        gw::WriteField<int32_t>(row, gw::RepRow::Max, 150);
    }
    const unsigned char* __thiscall FindRow(int key, int) override { return key == 4 ? row : nullptr; }
    const unsigned char* __thiscall GetRowAt(int index) override { return index == 0 ? row : nullptr; }
    int __thiscall GetRowCount() override { return 1; }
    unsigned char row[sizeof(ReputationRow)];
};

class FxNamedTables : public FxModule<INamedTableMgr> {
public:
    IDataTable* __thiscall GetTable(const char* name) override
    {
        return name && strcmp(name, "ReputationDefine") == 0 ? &reputations : nullptr;
    }
    FxReputationTable reputations;
};

// Data table 92's row under key 48 (2 bytes): the wash base rates by quality from byte 18, then the share of
// each material.
class FxRaiseTable : public IDataTable {
public:
    FxRaiseTable()
    {
        const int rates[4] = {40, 55, 70, 5}; // qualities 0, 1, 2, then each material
        for (int k = 0; k < 4; ++k)
            gw::WriteField<int32_t>(row, 18 + 4 * k, rates[k]);
    }
    const unsigned char* __thiscall FindRow(int key, int keyBytes) override
    {
        return key == 48 && keyBytes == 2 ? row : nullptr;
    }
    const unsigned char* __thiscall GetRowAt(int index) override { return index == 0 ? row : nullptr; }
    int __thiscall GetRowCount() override { return 1; }
    unsigned char row[64] = {};
};
class FxRaiseResources : public FxModule<IResourceMgr> {
public:
    const unsigned char* __thiscall GetRow(int, int, int) override { return nullptr; }
    IDataTable* __thiscall GetTable(int table) override { return table == 92 ? &raise : nullptr; }
    FxRaiseTable raise;
};

// -- actor models whose second interface has a name of the client's own --

class IModelSocket {
public:
    virtual int __thiscall SocketPoint(int a, int slot, int b, int c) = 0;
};

int g_socketAsked[4] = {-1, -1, -1, -1};
int g_socketCalls = 0;

// The model's ten operations, with data of its own after them.
class FxModelBody : public IActorModel {
public:
    void __thiscall SetPosition(int, int) override {}
    const int32_t* __thiscall GetPosition() override { return position; }
    void __thiscall SetSceneFlag(int) override {}
    void __thiscall GetExtent(int out[4], int) override { out[0] = out[1] = out[2] = out[3] = 0; }
    void __thiscall SetRotation(float) override {}
    float __thiscall GetRotation() override { return 0.0f; }
    void __thiscall Render(int, int, int, int, float) override {}
    void __thiscall SetBaseAppearance(int, int) override {}
    void __thiscall PutOnItem(const unsigned char*, int, int, int) override {}
    void __thiscall ResetPart(int, int) override {}
    int32_t position[2] = {0, 0};
    int32_t scale = 1;
};

int RecordSocket(int a, int slot, int b, int c)
{
    const int asked[4] = {a, slot, b, c};
    memcpy(g_socketAsked, asked, sizeof(asked));
    ++g_socketCalls;
    return 7000 + slot;
}

// The socket after the body and its data (16 bytes in), and as a virtual base.
class FxSocketModel : public FxModelBody, public IModelSocket {
public:
    int __thiscall SocketPoint(int a, int slot, int b, int c) override { return RecordSocket(a, slot, b, c); }
};
class FxVirtualSocketModel : public FxModelBody, public virtual IModelSocket {
public:
    int __thiscall SocketPoint(int a, int slot, int b, int c) override { return RecordSocket(a, slot, b, c); }
};
FxSocketModel g_socketModel;
FxVirtualSocketModel g_virtualSocketModel;
FxModelBody g_singleBaseModel;

// What one session makes, on the heap (a large stack frame would need the Microsoft stack probe).
struct FxBridgeObjects {
    FxBridgeHost bridge;
    FxRaiseResources resources;
    FxTwoFacedEquip equipment;
    FxBridgeEffects effects;
    FxCastEffect effect;
    FxBridgeEntities entities;
    FxBridgeActors actors;
    FxNamedTables tables;
};

} // namespace

extern "C" {

IItem* __cdecl fx_bare_equipment();
IEffect* __cdecl fx_bare_effect();
int __cdecl fx_bare_effect_prepared();
int __cdecl fx_bare_effect_released();

// The wash page's rate, which the raise module reads from the main equipment's equipment part (base rates
// 40, 55 and 70 for qualities 0, 1 and 2). Bag cell 4 holds a quality-1 equipment: the fixture's two-faced
// one (blank data seen as IItem, the view's seen as IEquipItem, 16 bytes in), or one without type
// information. Copies the text of the last rate event; answers the events the placement raised, or a
// negative step that failed.
int __cdecl fx_wash_rate(Factory factory, const char* name, lua_State* L, int bare, char* text, int size)
{
    FxBridgeObjects* o = new FxBridgeObjects();
    o->bridge.hub.Register("ResourceMgr", &o->resources);
    IModule* raise = o->bridge.Create(factory, name, 9);
    int answer = -1;
    if (raise) {
        g_host->events.Dispatch(2, 1, 0, 0);
        answer = -2;
        FxView* view = g_host->items.Give(4, 7101, gw::ItemKind::Equipment, 1, false, 0);
        lua_CFunction open = g_host->ui.Lua("lua_OpenEquipWashUI");
        if (view && open) {
            gw::WriteField<uint8_t>(view->data, gw::kEquipDataOffset + gw::Equip::Quality, 1);
            o->equipment.view = view;
            o->equipment.equipView = view;
            view->object = bare ? fx_bare_equipment() : static_cast<IItem*>(&o->equipment);
            lua_settop(L, 0);
            lua_pushnumber(L, 1);
            open(L);
            const int before = g_host->ui.events;
            g_host->ui.lastEventText[0] = '\0';
            SendTo(raise, 3300, 20, gw::ContainerId::Bag, 4, 1659, 0); // dragged onto the wash page's cell 0
            const int raised = g_host->ui.events - before;
            CopyText(text, size > 0 ? size_t(size) : 0, g_host->ui.lastEventText);
            answer = raised > 0 && g_host->ui.lastEvent == 487 ? raised : -3; // 487: OnUpdateEquipRaiseDlg
        }
        EndSession(raise);
    }
    delete o;
    return answer;
}

// A god-bless cast's success: the result effect is made, prepared through its IEffectFunc part and played.
// out: [0] effects made, [1] Prepare calls, [2] PlayEffect calls, [3] Prepare calls seen at PlayEffect,
// [4] 1 when the played effect is the one made, [5] Release calls once the module is gone.
int __cdecl fx_cast_effect(Factory factory, const char* name, int bare, int* out)
{
    FxBridgeObjects* o = new FxBridgeObjects();
    FxBridgeEffects& effects = o->effects;
    effects.next = bare ? fx_bare_effect() : static_cast<IEffect*>(&o->effect);
    effects.own = bare ? nullptr : &o->effect;
    o->bridge.hub.Register("EffectMgr", static_cast<FxModulePart*>(&effects));
    IModule* cast = o->bridge.Create(factory, name, 10);
    if (!cast) {
        delete o;
        return -1;
    }
    g_host->events.Dispatch(2, 1, 0, 0);
    static unsigned char reply[512];
    memset(reply, 0, sizeof(reply));
    reply[2] = gw::Op::Cast; // result 0: the cast succeeded
    g_host->events.Dispatch(2700, 22, 0, reinterpret_cast<GwParam>(reply));
    out[0] = effects.created;
    out[1] = bare ? fx_bare_effect_prepared() : o->effect.prepared;
    out[2] = effects.played;
    out[3] = effects.preparedAtPlay;
    out[4] = effects.played && effects.playedEffect == effects.next ? 1 : 0;
    EndSession(cast);
    out[5] = bare ? fx_bare_effect_released() : o->effect.released;
    delete o;
    return 0;
}

// Reputation 4 reaches its first level: the level effect is attached at the point the model's second
// interface answers. out: [0] AttachEffect calls, [1] the point, [2] 1 when the attached effect is the one
// made, [3] Release calls of the effect, [4..7] what the model's socket was asked, [8] socket calls.
// Answers the effects made.
int __cdecl fx_level_effect(Factory factory, const char* name, IActorModel* model, int* out)
{
    FxBridgeObjects* o = new FxBridgeObjects();
    o->effects.next = &o->effect;
    o->effects.own = &o->effect;
    o->actors.modelPlayer.model = model;
    for (int& a : g_socketAsked)
        a = -1;
    g_socketCalls = 0;
    FxHub& hub = o->bridge.hub;
    hub.Register("Actor.ActorMgr", static_cast<FxModulePart*>(&o->actors));
    hub.Register("Actor.EntityMgr", static_cast<FxModulePart*>(&o->entities));
    hub.Register("Effect.EffectMgr", static_cast<FxModulePart*>(&o->effects));
    hub.Register("Data.NamedTableMgr", &o->tables);
    IModule* reputation = o->bridge.Create(factory, name, 18);
    if (!reputation) {
        delete o;
        return -1;
    }
    g_host->events.Dispatch(2, 1, 0, 0);
    using namespace gw::Message15;
    static unsigned char record[ReputationAt::Size];
    memset(record, 0, sizeof(record));
    record[ReputationAt::Kind] = Kind::Reputation;
    gw::WriteField<int16_t>(record, ReputationAt::Id, 4);
    gw::WriteField<int32_t>(record, ReputationAt::Value, 10);
    g_host->events.Dispatch(gw::Event::ServerMessageType, Sub, 0, reinterpret_cast<GwParam>(record));
    EndSession(reputation);
    out[0] = o->entities.attached;
    out[1] = o->entities.lastPoint;
    out[2] = o->entities.attached && o->entities.attachedEffect == static_cast<IEffect*>(&o->effect) ? 1 : 0;
    out[3] = o->effect.released;
    memcpy(out + 4, g_socketAsked, sizeof(g_socketAsked));
    out[8] = g_socketCalls;
    const int made = o->effects.created;
    delete o;
    return made;
}

// Models whose second interface has a name of the client's own: 0 a socket 16 bytes in, 1 a virtual socket,
// 2 a single base; and where each one's second interface is (null for the single base).
IActorModel* __cdecl fx_socket_model(int which)
{
    IActorModel* models[3] = {&g_socketModel, &g_virtualSocketModel, &g_singleBaseModel};
    return which >= 0 && which < 3 ? models[which] : nullptr;
}
// What the socket models' second interface was asked last, (a, slot, b, c), and the calls since the last look.
const int* __cdecl fx_socket_asked()
{
    static int asked[5];
    memcpy(asked, g_socketAsked, sizeof(g_socketAsked));
    asked[4] = g_socketCalls;
    g_socketCalls = 0;
    return asked;
}
const void* __cdecl fx_socket_part(int which)
{
    const void* parts[3] = {static_cast<IModelSocket*>(&g_socketModel), static_cast<IModelSocket*>(&g_virtualSocketModel),
                            nullptr};
    return which >= 0 && which < 3 ? parts[which] : nullptr;
}

} // extern "C"

extern "C" {

// The count runs for the life of the host and covers script events from each session on it.
int __cdecl fx_script_event_count() { return g_host->ui.events; }

// An effect that is also an IEffectFunc (the second base), and one that is not.
class FxEffect : public IEffect, public IEffectFunc {
public:
    void __thiscall Release() override {}
    void __thiscall Prepare() override { ++prepared; }
    // Belongs to a global object, so it keeps counting across hosts and is not reset by fx_begin.
    int prepared = 0;
};
class FxPlainEffect : public IEffect {
public:
    void __thiscall Release() override {}
};
FxEffect g_effect;
FxPlainEffect g_plainEffect;
// Returns the same object as fx_effect_part, but at the address of its first base. A cast from one
// interface to the other can therefore be checked against a known answer.
IEffect* __cdecl fx_effect() { return &g_effect; }
IEffectFunc* __cdecl fx_effect_part() { return &g_effect; }
// An object without an IEffectFunc part, for which such a cast has no result to give.
IEffect* __cdecl fx_plain_effect() { return &g_plainEffect; }
int __cdecl fx_effect_prepared() { return g_effect.prepared; }

// An actor model whose attach interface is its second base.
class FxModel : public FxModelBody, public IActorAttach {
public:
    int __thiscall GetAttachPoint(int, int slot, int, int) override { return 9000 + slot; }
};
FxModel g_model;
IActorModel* __cdecl fx_model() { return &g_model; }
IActorAttach* __cdecl fx_model_part() { return &g_model; }

// Objects for the type bridge: an equipment (IEquipItem at a non-zero offset), an ordinary item.
IItem* __cdecl fx_equipment() { return static_cast<IItem*>(&g_host->items.equips[63]); }
IEquipItem* __cdecl fx_equipment_part() { return static_cast<IEquipItem*>(&g_host->items.equips[63]); }
IItem* __cdecl fx_plain_item() { return static_cast<IItem*>(&g_host->items.plain[63]); }

} // extern "C"

// ---- a client that goes away before the library does ----
// The container equipped on this host keeps the display copy it made for the reserve slot, its bar images
// and its panel effect. Then the client's objects go: every word of them is overwritten with the address of
// a vtable whose every slot reports the call, and the library is unloaded. The reserve slot, table 108 and
// the effect service are this section's own, served over the shared host's names.

#include "HpMpReserve.h"
#include "Message15.h"

namespace {

using HostCallReport = void(__cdecl*)();
HostCallReport g_onHostCall = nullptr;

// Any slot of any gone object lands here. The arguments a slot takes are unknown, so it cannot return:
// the report ends the program.
void __cdecl CalledAfterGone()
{
    if (g_onHostCall)
        g_onHostCall();
}
void* g_goneVtable[256];

void Poison(void* object, size_t size)
{
    for (size_t i = 0; i < 256; ++i)
        g_goneVtable[i] = reinterpret_cast<void*>(&CalledAfterGone);
    void** words = static_cast<void**>(object);
    for (size_t i = 0; i < size / sizeof(void*); ++i)
        words[i] = g_goneVtable;
}

class FxReserveSystem : public FxItemSystem {
public:
    IItemContainer* __thiscall GetContainer(int containerId, int a) override
    {
        return containerId == gw::ContainerId::ReserveSlot ? &slot : FxItemSystem::GetContainer(containerId, a);
    }
    FxContainer slot;
};

class FxReserveItems : public FxItemLogic {
public:
    FxReserveItems()
    {
        reserveSystem.logic = this;
        reserveSystem.slot.id = gw::ContainerId::ReserveSlot;
        reserveSystem.slot.cells = 1;
    }
    IItemSystem* __thiscall GetItemSystem() override { return &reserveSystem; }
    FxReserveSystem reserveSystem;
};

class FxReserveTables : public FxModule<IResourceMgr> {
public:
    const unsigned char* __thiscall GetRow(int table, int key, int keyBytes) override
    {
        return table == gw::ReserveRow::Table ? reserve.FindRow(key, keyBytes) : nullptr;
    }
    IDataTable* __thiscall GetTable(int table) override { return table == gw::ReserveRow::Table ? &reserve : nullptr; }
    FxTable reserve;
};

class FxPanelEffect : public IEffect {
public:
    void __thiscall Release() override { ++released; }
    int released = 0;
};

// Converted: the service interface first, its IModule part second.
class FxReserveEffects : public IEffectMgr, public FxModulePart {
public:
    IEffect* __thiscall CreateEffect(const char*, int, int, float, int, int) override
    {
        return made < 4 ? &effects[made++] : nullptr;
    }
    IScreenEffect* __thiscall CreateEffectAt(const char*, int*, int, int, unsigned int) override { return nullptr; }
    int __thiscall PlayEffect(IEffect*, int, int, int) override { return 7; }
    void __thiscall StopEffect(int) override {}
    void __thiscall DrawEffect(int, int, int) override {}
    FxPanelEffect effects[4];
    int made = 0;
};

struct FxReserveClient {
    FxReserveItems items;
    FxReserveTables tables;
    FxReserveEffects effects;
};
FxReserveClient* g_reserve = nullptr;

// A name the shared host serves already is served by this object instead.
void Serve(const char* name, IModule* object)
{
    FxHub& hub = g_host->hub;
    for (int i = 0; i < hub.count; ++i)
        if (strcmp(hub.names[i], name) == 0) {
            hub.objects[i] = object;
            return;
        }
    hub.Register(name, object);
}

constexpr int kReserveType = 26200001;
constexpr int kReserveCell = 5;

} // namespace

// ---- the item behind a view a module made ----
// A client's object behind an equipment preview is one item that is both an IItem and an IItemLink, its
// class laid out as the client likes. The outfit grid and the transfer preview inside the DLL must find its
// link through the bridge, from whichever interface the view's GetItem answers.

extern "C" void* __cdecl fx_bare_made_item();  // MsvcNoTypeInfo.cpp
extern "C" int __cdecl fx_bare_made_calls();

namespace {

enum FxMadeLayout { kItemFirst, kLinkFirst, kDataAhead, kWithoutTypeInfo };

// What the fixture reads back from the made item, and which interface its view answers.
class FxMadeItem {
public:
    virtual ~FxMadeItem() {}
    virtual void* Answer() = 0;
    FxView* view = nullptr;
    bool answersLink = false;
    int draws = 0, tooltips = 0;
};

// Bytes a client's item class keeps between its two interfaces.
struct FxBetween {
    int words[3] = {0x6e657761, 0x70696c74, 0x21};
};

template <class... Bases>
class FxMadeItemAs final : public Bases..., public FxMadeItem {
public:
    void* Answer() override { return answersLink ? static_cast<void*>(static_cast<IItemLink*>(this)) : static_cast<void*>(static_cast<IItem*>(this)); }
    // IItem (the parts of both interfaces that share a name are answered once)
    IItemView* __thiscall GetView() override { return view; }
    void __thiscall GetNames(char* a, int aSize, char* b, int bSize) override
    {
        CopyText(a, aSize > 0 ? size_t(aSize) : 0, "");
        CopyText(b, bSize > 0 ? size_t(bSize) : 0, "");
    }
    int __thiscall GetGrade() override { return 0; }
    int __thiscall GetEquipPos() override { return view ? gw::itemPosition(view->data) : 0; }
    bool __thiscall CheckEquip(int, int) override { return true; }
    bool __thiscall CanInlay() override { return false; }
    bool __thiscall CheckSplit() override { return false; }
    bool __thiscall HasUseCost() override { return false; }
    bool __thiscall IsEquipReady() override { return true; }
    int __thiscall GetRowIndex() override { return 0; }
    int __thiscall GetRefineLevel() override { return 4; }
    int __thiscall GetCountFactor() override { return 1; }
    const unsigned char* __thiscall GetTemplate() override { return view ? view->GetTemplate() : nullptr; }
    const unsigned char* __thiscall GetEquipData() override { return view ? gw::equipData(view->data) : nullptr; }
    bool __thiscall IsShownOnModel() override { return true; }
    bool __thiscall IsLockable() override { return false; }
    // IItemLink
    void __thiscall Draw(void*, int, int, int, int, int, int, int) override { ++draws; }
    const char* __thiscall GetTooltip(void*, int, int) override
    {
        ++tooltips;
        return "made item tip";
    }
    const unsigned char* __thiscall GetItemData() override { return view ? view->data : nullptr; }
    void __thiscall SetSource(int, int) override {}
    void* __thiscall GetItemObject() override { return static_cast<IItemLink*>(this); }
    IItem* __thiscall GetSourceItem() override { return nullptr; }
    int __thiscall GetSourceKind() override { return -1; }
    int __thiscall GetSourceContainer() override { return -1; }
    int __thiscall GetSourcePos() override { return -1; }
};

constexpr int kOutfitGrid = 67;
constexpr int kMergePairs = 88;

class FxMadeViewItems;

// The item system of FxMadeViewItems: the outfit grid besides the fixture's containers.
class FxMadeItemSystem : public FxItemSystem {
public:
    IItemContainer* __thiscall GetContainer(int containerId, int a) override;
    FxMadeViewItems* items = nullptr;
};

// The fixture's item service, whose views made with a kind other than the display copy's get a made item
// of one layout.
class FxMadeViewItems : public FxItemLogic {
public:
    FxMadeViewItems(int madeLayout, bool madeAnswersLink) : layout(madeLayout), answersLink(madeAnswersLink)
    {
        grid.id = kOutfitGrid;
        grid.cells = gw::kEquippedPositions;
        madeSystem.logic = this;
        madeSystem.items = this;
    }
    ~FxMadeViewItems()
    {
        for (int i = 0; i < madeCount; ++i)
            delete made[i];
    }
    IItemSystem* __thiscall GetItemSystem() override { return &madeSystem; }
    IItemView* __thiscall CreateItemView(int kind, int typeId) override
    {
        if (kind == gw::ItemKind::DisplayCopy)
            return FxItemLogic::CreateItemView(kind, typeId);
        FxView* view = NewView(kind, typeId);
        if (!view || madeCount >= kMostMade)
            return view;
        ++madeViews;
        if (layout == kWithoutTypeInfo) {
            view->object = fx_bare_made_item();
            return view;
        }
        FxMadeItem* item = layout == kLinkFirst   ? static_cast<FxMadeItem*>(new FxMadeItemAs<IItemLink, IItem>())
                           : layout == kDataAhead ? static_cast<FxMadeItem*>(new FxMadeItemAs<IItem, FxBetween, IItemLink>())
                                                  : static_cast<FxMadeItem*>(new FxMadeItemAs<IItem, IItemLink>());
        item->view = view;
        item->answersLink = answersLink;
        view->object = item->Answer();
        made[madeCount++] = item;
        return view;
    }
    IItemView* __thiscall GetViewAt(int container, int index) override
    {
        return container == kOutfitGrid ? grid.GetView(index) : FxItemLogic::GetViewAt(container, index);
    }
    IItemContainer* __thiscall GetContainer(int containerId) override
    {
        return containerId == kOutfitGrid ? &grid : FxItemLogic::GetContainer(containerId);
    }
    // Draws and tooltip calls of every made item (the one without type information counts its own).
    int Draws() const
    {
        int n = 0;
        for (int i = 0; i < madeCount; ++i)
            n += made[i]->draws;
        return n;
    }
    int Tooltips() const
    {
        int n = layout == kWithoutTypeInfo ? fx_bare_made_calls() : 0;
        for (int i = 0; i < madeCount; ++i)
            n += made[i]->tooltips;
        return n;
    }

    static constexpr int kMostMade = 8;
    int layout;
    bool answersLink;
    FxContainer grid;
    FxMadeItemSystem madeSystem;
    FxMadeItem* made[kMostMade] = {};
    int madeCount = 0, madeViews = 0;
};

IItemContainer* __thiscall FxMadeItemSystem::GetContainer(int containerId, int a)
{
    return containerId == kOutfitGrid ? &items->grid : FxItemSystem::GetContainer(containerId, a);
}

// Table 64 with one split row, key 0 (the fixture's template), that yields two of material 30001.
class FxSplitTable : public IDataTable {
public:
    FxSplitTable()
    {
        gw::WriteField<int32_t>(row, gw::SplitRow::Materials, 30001);
        gw::WriteField<int16_t>(row, gw::SplitRow::Materials + gw::SplitRow::MaterialCountAt, 2);
    }
    const unsigned char* __thiscall FindRow(int key, int) override { return key == row[0] ? row : nullptr; }
    const unsigned char* __thiscall GetRowAt(int index) override { return index == 0 ? row : nullptr; }
    int __thiscall GetRowCount() override { return 1; }
    unsigned char row[gw::SplitRow::RowSize] = {};
};

// Table 88 with one pair (old 6001 -> new 6002) and table 64 with one split row.
class FxMergeResources : public FxModule<IResourceMgr> {
public:
    FxMergeResources()
    {
        pairs.rowCount = 1;
        gw::WriteField<int32_t>(pairs.rows[0], 0x0, 6001);
        gw::WriteField<int32_t>(pairs.rows[0], 0x4, 6002);
    }
    const unsigned char* __thiscall GetRow(int, int, int) override { return nullptr; }
    IDataTable* __thiscall GetTable(int table) override
    {
        return table == kMergePairs ? static_cast<IDataTable*>(&pairs) : table == gw::kSplitTable ? &split : nullptr;
    }
    FxTable pairs;
    FxSplitTable split;
};

// A session's own item service (and data tables), found before the fixture's; the rest is the fixture's.
// Made on the heap: it is too large for a stack frame without the Microsoft stack probe.
struct FxMadeViewSession {
    FxMadeViewSession(int layout, bool answersLink) : items(layout, answersLink)
    {
        hub.Register("Item.ItemLogic", &items);
        hub.Register("ItemLogic", &items);
        hub.Register("ItemSystem", &items.madeSystem);
        hub.Register("Data.ResourceMgr", &resources);
        hub.Register("ResourceMgr", &resources);
        for (int i = 0; i < g_host->hub.count; ++i)
            hub.Register(g_host->hub.names[i], g_host->hub.objects[i]);
        fixtureHub = g_host->kernel.hub;
        g_host->kernel.hub = &hub;
    }
    ~FxMadeViewSession() { g_host->kernel.hub = fixtureHub; }
    FxHub hub;
    FxMadeViewItems items;
    FxMergeResources resources;
    IServiceHub* fixtureHub = nullptr;
};

constexpr int kCellDraw = 17;
constexpr int kCellDrop = 16;
constexpr int kCellTooltip = 31;

void ReadTooltip(const Record& record, char* text, int size)
{
    CopyText(text, size > 0 ? size_t(size) : 0, reinterpret_cast<const char*>(record.bytes + 0x1c));
}


} // namespace

extern "C" {

void __cdecl fx_on_host_call(HostCallReport report) { g_onHostCall = report; }

// The container on this host: loaded, equipped through its interface, the frames counted through the
// IUpdateAble pointer this compiler takes from it (off, then with automatic refill on). Answers a bit mask
// of failed checks; the module is not released.
int __cdecl fx_reserve_session(Factory factory)
{
    g_reserve = new FxReserveClient();
    Serve("Item.ItemLogic", &g_reserve->items);
    Serve("ItemLogic", &g_reserve->items);
    Serve("ItemSystem", &g_reserve->items.reserveSystem);
    Serve("Data.ResourceMgr", &g_reserve->tables);
    Serve("ResourceMgr", &g_reserve->tables);
    Serve("EffectMgr", static_cast<FxModulePart*>(&g_reserve->effects));
    unsigned char* row = g_reserve->tables.reserve.rows[g_reserve->tables.reserve.rowCount++];
    gw::WriteField<int32_t>(row, 0, kReserveType);
    gw::WriteField<uint8_t>(row, gw::ReserveRow::Seconds, 3);
    gw::WriteField<uint8_t>(g_reserve->items.templateBytes, gw::Tmpl::UseClass, gw::kUseClassColon);
    gw::WriteField<int16_t>(g_reserve->items.templateBytes, gw::Tmpl::UseCode, gw::UseCode::HpMpReserve);
    FxView* bag = g_reserve->items.Give(kReserveCell, kReserveType, gw::ItemKind::Ordinary, 1, false, 0);
    // Every reserve at 5 of 1000: low, so the refill check has something to ask for.
    for (int block = 0; block < gw::Reserve::BlockCount; ++block) {
        const int at = gw::Reserve::BlocksAt + gw::Reserve::BlockSize * block;
        gw::WriteField<int32_t>(bag->data, at + gw::Reserve::Current, 5);
        gw::WriteField<int32_t>(bag->data, at + gw::Reserve::Total, 1000);
    }

    IModule* module = Create(factory, "HpMpContainer", 16);
    if (!module)
        return 1;
    auto* container = static_cast<IHpMpContainer*>(module);
    IUpdateAble* frame = container;
    int failed = 0;
    g_host->events.Dispatch(2, 1, 0, 0);
    if (frame->Update(16) != 0)
        failed |= 2; // no container yet
    if (!container->SetContainer(kReserveCell, false) || !g_reserve->items.reserveSystem.slot.views[0])
        failed |= 4;
    if (g_host->imageCount != 2 || g_reserve->effects.made != 1)
        failed |= 8;
    if (frame->Update(16) != 0 || frame->Update(0xFFFFFFFFu) != 0)
        failed |= 16; // automatic refill off
    static unsigned char on[4] = {gw::Message15::Kind::HpMpSwitch, 1, 0, 1};
    g_host->events.Dispatch(2700, gw::Message15::Sub, 0, reinterpret_cast<GwParam>(on));
    if (frame->Update(100) != 0 || frame->Update(5000) != 0 || frame->Update(3000) != 0 || frame->Update(1000) != 0)
        failed |= 32; // automatic refill on: the countdown, then the check
    return failed;
}

// The client's objects are gone: nothing of this host or of the section's client may be called any more.
void __cdecl fx_host_gone()
{
    Poison(g_host, sizeof(FxHost));
    Poison(g_reserve, sizeof(FxReserveClient));
}

// After the unload: the memory of the gone objects is given back without running anything of them.
void __cdecl fx_forget_host()
{
    free(g_host);
    free(g_reserve);
    g_host = nullptr;
    g_reserve = nullptr;
}

// The outfit grid: an equipment dropped from bag cell 4 into grid cell 4, then its tooltip. Answers the
// tooltip callback's answer (negative when the session could not be set up) and the text and calls seen.
int __cdecl fx_outfit_made_item(Factory factory, int layout, int answersLink, char* text, int textSize, int* calls)
{
    FxMadeViewSession* session = new FxMadeViewSession(layout, answersLink != 0);
    IModule* suit = Create(factory, "EquipSuit", 16);
    int answer = -1;
    if (suit) {
        g_host->events.Dispatch(2, 1, 0, 0);
        session->items.Give(4, 5004, gw::ItemKind::Equipment, 1, false, 0);
        static Record drop, tip;
        drop.Int(0x0, 1).Int(0x4, 4).Int(0x10, kOutfitGrid).Int(0x14, 4);
        g_host->ui.Invoke(kCellDrop, kOutfitGrid, drop.bytes, nullptr);
        answer = -2;
        if (session->items.grid.GetView(4)) {
            memset(tip.bytes, 0, sizeof(tip.bytes));
            tip.Int(0x0, kOutfitGrid).Int(0x4, 4);
            answer = g_host->ui.Invoke(kCellTooltip, kOutfitGrid, tip.bytes, nullptr);
            ReadTooltip(tip, text, textSize);
        }
        *calls = session->items.Tooltips();
        EndSession(suit);
    }
    delete session;
    return answer;
}

// The attribute transfer: the new equipment placed from bag cell 5, the server's preview record, then cell
// 2 drawn and its tooltip asked. Answers the tooltip callback's answer (negative when the session could not
// be set up), the text, and the draws and tooltip calls the made item saw.
int __cdecl fx_merge_made_item(Factory factory, lua_State* L, int layout, int answersLink, char* text, int textSize,
                               int* draws, int* calls)
{
    FxMadeViewSession* session = new FxMadeViewSession(layout, answersLink != 0);
    gw::WriteField<int32_t>(session->items.templateBytes, 0x0, 6002);
    IModule* merge = Create(factory, "EquipAttrMerge", 10);
    int answer = -1;
    if (merge) {
        g_host->events.Dispatch(2, 1, 0, 0);
        answer = -3;
        if (lua_CFunction open = g_host->ui.Lua("lua_EquipAttrMerge_OpenUI")) {
            lua_settop(L, 0);
            open(L);
            session->items.Give(5, 6002, gw::ItemKind::Equipment, 1, false, 0);
            static Record use, draw, tip;
            use.Int(0x0, 1).Int(0x4, 5);
            g_host->ui.Invoke(kCellUse, 1, use.bytes, nullptr);
            static unsigned char reply[3 + gw::kItemDataSize];
            memset(reply, 0, sizeof(reply));
            reply[2] = 26;
            gw::WriteField<int32_t>(reply + 3, gw::Item::TypeId, 6002);
            g_host->events.Dispatch(2700, 22, 0, reinterpret_cast<GwParam>(reply));
            answer = -2;
            if (session->items.madeViews == 1) {
                draw.Int(0x0, 10).Int(0x4, 20).Int(0x8, 40).Int(0xc, 40).Int(0x10, 1650).Int(0x14, 2);
                g_host->ui.Invoke(kCellDraw, 1650, draw.bytes, nullptr);
                memset(tip.bytes, 0, sizeof(tip.bytes));
                tip.Int(0x0, 1650).Int(0x4, 2);
                answer = g_host->ui.Invoke(kCellTooltip, 1650, tip.bytes, nullptr);
                ReadTooltip(tip, text, textSize);
            }
        }
        *draws = session->items.Draws();
        *calls = session->items.Tooltips();
        EndSession(merge);
    }
    delete session;
    return answer;
}

// The material split: tab 1 opened, the equipment used from bag cell 5, then the output cell (control 1516,
// cell 0), a template view, drawn and its tooltip asked. Answers the tooltip callback's answer (negative when
// the session could not be set up), the text, and the draws and tooltip calls the made item saw.
int __cdecl fx_split_made_item(Factory factory, lua_State* L, int layout, int answersLink, char* text, int textSize,
                               int* draws, int* calls)
{
    FxMadeViewSession* session = new FxMadeViewSession(layout, answersLink != 0);
    IModule* split = Create(factory, "EquipSplit", 13);
    int answer = -1;
    if (split) {
        g_host->events.Dispatch(2, 1, 0, 0);
        answer = -3;
        if (lua_CFunction open = g_host->ui.Lua("lua_EquipSplit_OpenUI")) {
            lua_settop(L, 0);
            lua_pushnumber(L, 1);
            open(L);
            session->items.Give(5, 7005, gw::ItemKind::Equipment, 1, false, 0);
            static Record use, draw, tip;
            use.Int(0x0, 1).Int(0x4, 5);
            g_host->ui.Invoke(kCellUse, 1, use.bytes, nullptr);
            answer = -2;
            if (session->items.madeViews == 1) {
                draw.Int(0x0, 10).Int(0x4, 20).Int(0x8, 40).Int(0xc, 40).Int(0x10, 1516).Int(0x14, 0);
                g_host->ui.Invoke(kCellDraw, 1516, draw.bytes, nullptr);
                memset(tip.bytes, 0, sizeof(tip.bytes));
                tip.Int(0x0, 1516).Int(0x4, 0);
                answer = g_host->ui.Invoke(kCellTooltip, 1516, tip.bytes, nullptr);
                ReadTooltip(tip, text, textSize);
            }
        }
        *draws = session->items.Draws();
        *calls = session->items.Tooltips();
        EndSession(split);
    }
    delete session;
    return answer;
}

} // extern "C"
