// The module contract between the client (the host) and this library.
//
// Every interface here is a vtable the host calls, possibly compiled by another compiler: pure virtual
// operations in a fixed order, no overloaded virtual names, no data members and no C++ virtual destructor
// (a module interface ends with one explicit deleting-destructor slot instead). Member operations are
// __thiscall on the DLL; factories, user-interface callbacks and Lua C functions are plain C functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#if defined(_WIN32) && defined(__i386__)
#define GW_THISCALL __thiscall
#define GW_CDECL __cdecl
#else
#define GW_THISCALL
#define GW_CDECL
#endif

#if defined(_WIN32)
#define GW_EXPORT
#else
#define GW_EXPORT __attribute__((visibility("default")))
#endif

#if defined(__GNUC__) && !defined(_WIN32)
#define GW_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))
#else
#define GW_NO_VPTR_CHECK
#endif

// Event parameters and forwarded values: integers or pointers, as wide as a pointer.
using GwParam = intptr_t;

class IKernel;
class IModuleManager;
class IEventManager;
struct EventRecord;

// Reports a failed internal check; never stops the program (common/StaticData.cpp).
void ReportAssertion(const char* expression, const char* file, int line);

// The host's module interface. Each module interface adds its own operations after these seventeen.
class IModule {
public:
    // Stores kernel and manager, sets the module id to -1; answers 0.
    virtual int GW_THISCALL InitModule(IKernel* kernel, IModuleManager* manager) = 0;
    // Unregistered modules delete themselves; registered ones ask the manager to remove them.
    virtual int GW_THISCALL Release() = 0;
    // Runs the deleting destructor: destroy, then free.
    virtual void GW_THISCALL DeleteSelf() = 0;
    virtual IModuleManager* GW_THISCALL GetManager() = 0;
    virtual void GW_THISCALL SetModuleName(const char* name) = 0;
    // Valid while the name is unchanged.
    virtual const char* GW_THISCALL GetModuleName() = 0;
    // Only the host sets the id; it keys subscriptions, callbacks and everything the module sends.
    virtual void GW_THISCALL SetModuleId(int id) = 0;
    virtual int GW_THISCALL GetModuleId() = 0;
    virtual int GW_THISCALL ReservedQueryA() = 0; // answers 1
    virtual int GW_THISCALL ReservedQueryB() = 0; // answers 256
    // IModuleManager::PostModuleEvent with (module id, the seven values); -1 without a manager.
    virtual int GW_THISCALL PostManagerEvent(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f,
                                             GwParam g) = 0;
    // IModuleManager::SendModuleEvent with (module id, the six values); -1 without a manager.
    virtual int GW_THISCALL SendManagerEvent(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f) = 0;
    // IServiceHub::PostEvent with the module id as sender; delivered later. -1 without kernel or hub.
    virtual int GW_THISCALL PostEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3,
                                      GwParam p4) = 0;
    // IServiceHub::SendEvent with the module id as sender; handled before it returns. -1 without kernel or hub.
    virtual int GW_THISCALL SendEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3) = 0;
    // IKernel::ModuleCall with (module id, the eight values); -1 without a kernel.
    virtual int GW_THISCALL ForwardToKernel(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f,
                                            GwParam g, GwParam h) = 0;
    // IKernel::ModuleShortCall with (module id, the seven values); -1 without a kernel.
    virtual int GW_THISCALL ForwardShortToKernel(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f,
                                                 GwParam g) = 0;
    // Ignores its arguments; answers 0.
    virtual int GW_THISCALL ReservedCall(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f) = 0;
};

// The second base of every module interface: the host subscribes and dispatches through it.
class IEventListener {
public:
    // Subscribes every message-map entry under the module id read at that moment; 0, or -1 without a module.
    virtual int GW_THISCALL SubscribeAll(IEventManager* manager) = 0;
    virtual int GW_THISCALL UnsubscribeAll(IEventManager* manager) = 0;
    // Calls the matching handlers in map order; stops at an answer of 1 or 2, else answers the last one's.
    virtual int GW_THISCALL DispatchEvent(EventRecord* record) = 0;
};

// Per-frame update with the milliseconds since the last frame (the HP/MP container only); answers 0.
class IUpdateAble {
public:
    virtual int GW_THISCALL Update(uint32_t elapsedMs) = 0;
};

// The host's event as handlers read it. The first 20 bytes belong to the host.
struct EventRecord {
    unsigned char HostHeader[20];
    int32_t Type;
    int32_t SubType;
    GwParam Params[5]; // p4 is filled only for posted events
};
static_assert(offsetof(EventRecord, Type) == 20 && offsetof(EventRecord, SubType) == 24);
static_assert(sizeof(void*) != 4 || (offsetof(EventRecord, Params) == 28 && sizeof(EventRecord) == 48),
              "the host hands 32-bit event records");

// One row of a module's constant event table; 0 in type or sub matches any value (no module uses it).
template <class T>
struct MessageMapEntry {
    int32_t type;
    int32_t sub;
    int (T::*handler)(EventRecord* record);
};

template <class T>
struct MessageMap {
    const MessageMap<T>* (*link)(); // a base class's map; null in every module of this library
    const MessageMapEntry<T>* entries; // ends at the first entry without a handler
};

// Implements IModule for a module interface I over the four framework members.
template <class I>
class TModuleHelper : public I {
public:
    TModuleHelper() = default;
    TModuleHelper(const TModuleHelper&) = delete;
    TModuleHelper& operator=(const TModuleHelper&) = delete;

    int GW_THISCALL InitModule(IKernel* kernel, IModuleManager* manager) override;
    int GW_THISCALL Release() override;
    void GW_THISCALL DeleteSelf() override { this->DestroySelf(1); }
    IModuleManager* GW_THISCALL GetManager() override { return m_pManager; }
    void GW_THISCALL SetModuleName(const char* name) override { m_strName = name ? name : ""; }
    const char* GW_THISCALL GetModuleName() override { return m_strName.c_str(); }
    void GW_THISCALL SetModuleId(int id) override { m_nModuleId = id; }
    int GW_THISCALL GetModuleId() override { return m_nModuleId; }
    int GW_THISCALL ReservedQueryA() override { return 1; }
    int GW_THISCALL ReservedQueryB() override { return 256; }
    int GW_THISCALL PostManagerEvent(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f,
                                     GwParam g) override;
    int GW_THISCALL SendManagerEvent(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f) override;
    int GW_THISCALL PostEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3,
                              GwParam p4) override;
    int GW_THISCALL SendEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3) override;
    int GW_THISCALL ForwardToKernel(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f, GwParam g,
                                    GwParam h) override;
    int GW_THISCALL ForwardShortToKernel(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e, GwParam f,
                                         GwParam g) override;
    int GW_THISCALL ReservedCall(GwParam, GwParam, GwParam, GwParam, GwParam, GwParam) override { return 0; }

    IKernel* Kernel() const { return m_pKernel; }

protected:
    ~TModuleHelper() = default;

private:
    int32_t m_nModuleId = -1;
    std::string m_strName;
    IModuleManager* m_pManager = nullptr;
    IKernel* m_pKernel = nullptr;
};

// The single-instance pointer of a module class, through which callbacks and Lua functions reach it.
template <class T>
class CSingleton {
public:
    static T* m_pSingleton;

protected:
    // The module class is not built yet when this runs: only the address is taken (no dynamic type check).
    GW_NO_VPTR_CHECK CSingleton() { m_pSingleton = static_cast<T*>(this); }
    ~CSingleton()
    {
        if (!m_pSingleton)
            ReportAssertion("m_pSingleton", "Include\\kernel", 1208);
        m_pSingleton = nullptr;
    }
};
template <class T>
T* CSingleton<T>::m_pSingleton = nullptr;

// The host's framework objects; see HostFramework.h for the whole set.
class IServiceHub;
class ILogger;

class IKernel {
public:
    // Asked anew at each use; may be null.
    virtual IServiceHub* GW_THISCALL GetServiceHub() = 0;
    virtual int GW_THISCALL ModuleCall(int moduleId, GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                       GwParam f, GwParam g, GwParam h) = 0;
    virtual int GW_THISCALL ModuleShortCall(int moduleId, GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                            GwParam f, GwParam g) = 0;
    // May be null; callers test it, then ask again to use it.
    virtual ILogger* GW_THISCALL GetLogger() = 0;
};

class IModuleManager {
public:
    // Finds this library's modules too.
    virtual IModule* GW_THISCALL FindModule(const char* moduleName) = 0;
    // The manager then releases the module.
    virtual int GW_THISCALL RemoveModule(const char* moduleName, int moduleId) = 0;
    virtual int GW_THISCALL PostModuleEvent(int moduleId, GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                            GwParam f, GwParam g) = 0;
    virtual int GW_THISCALL SendModuleEvent(int moduleId, GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                            GwParam f) = 0;
};

class IServiceHub {
public:
    // Answers the component's IModule part, or null; finds this library's modules by name too.
    virtual IModule* GW_THISCALL FindObject(const char* name) = 0;
    virtual const char* GW_THISCALL GetCurrentStateName() = 0;
    // Reaches the subscribers later; values only.
    virtual int GW_THISCALL PostEvent(int senderId, int type, int sub, GwParam p0, GwParam p1, GwParam p2,
                                      GwParam p3, GwParam p4) = 0;
    // Handled before it returns, so p1 may point to the caller's stack.
    virtual int GW_THISCALL SendEvent(int senderId, int type, int sub, GwParam p0, GwParam p1, GwParam p2,
                                      GwParam p3) = 0;
};

class IEventManager {
public:
    virtual void GW_THISCALL Subscribe(int type, int sub, int moduleId, IEventListener* listener) = 0;
    virtual void GW_THISCALL Unsubscribe(int type, int sub, int moduleId) = 0;
};

class ILogger {
public:
    // One formatted line on the channel (variable arguments: always cdecl).
    virtual void Log(const char* channel, const char* format, ...) = 0;
};

// ---- TModuleHelper ----

template <class I>
int GW_THISCALL TModuleHelper<I>::InitModule(IKernel* kernel, IModuleManager* manager)
{
    m_pKernel = kernel;
    m_pManager = manager;
    m_nModuleId = -1;
    return 0;
}

template <class I>
int GW_THISCALL TModuleHelper<I>::Release()
{
    IModuleManager* manager = this->GetManager();
    if (!manager || this->GetModuleId() == -1) {
        this->DeleteSelf();
        return 0;
    }
    return manager->RemoveModule(this->GetModuleName(), this->GetModuleId());
}

template <class I>
int GW_THISCALL TModuleHelper<I>::PostManagerEvent(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                                   GwParam f, GwParam g)
{
    IModuleManager* manager = this->GetManager();
    return manager ? manager->PostModuleEvent(this->GetModuleId(), a, b, c, d, e, f, g) : -1;
}

template <class I>
int GW_THISCALL TModuleHelper<I>::SendManagerEvent(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                                   GwParam f)
{
    IModuleManager* manager = this->GetManager();
    return manager ? manager->SendModuleEvent(this->GetModuleId(), a, b, c, d, e, f) : -1;
}

template <class I>
int GW_THISCALL TModuleHelper<I>::PostEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3,
                                            GwParam p4)
{
    IServiceHub* hub = m_pKernel ? m_pKernel->GetServiceHub() : nullptr;
    return hub ? hub->PostEvent(this->GetModuleId(), type, sub, p0, p1, p2, p3, p4) : -1;
}

template <class I>
int GW_THISCALL TModuleHelper<I>::SendEvent(int type, int sub, GwParam p0, GwParam p1, GwParam p2, GwParam p3)
{
    IServiceHub* hub = m_pKernel ? m_pKernel->GetServiceHub() : nullptr;
    return hub ? hub->SendEvent(this->GetModuleId(), type, sub, p0, p1, p2, p3) : -1;
}

template <class I>
int GW_THISCALL TModuleHelper<I>::ForwardToKernel(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                                  GwParam f, GwParam g, GwParam h)
{
    return m_pKernel ? m_pKernel->ModuleCall(this->GetModuleId(), a, b, c, d, e, f, g, h) : -1;
}

template <class I>
int GW_THISCALL TModuleHelper<I>::ForwardShortToKernel(GwParam a, GwParam b, GwParam c, GwParam d, GwParam e,
                                                       GwParam f, GwParam g)
{
    return m_pKernel ? m_pKernel->ModuleShortCall(this->GetModuleId(), a, b, c, d, e, f, g) : -1;
}

// A module class: the framework members, the single-instance pointer, the listener over the class's
// constant message map and the deleting destructor. T declares `static const MessageMap<T> kMessageMap;`.
template <class T, class I>
class TModule : public TModuleHelper<I>, public CSingleton<T> {
public:
    using Interface = I;

    int GW_THISCALL SubscribeAll(IEventManager* manager) override { return Walk(manager, true); }
    int GW_THISCALL UnsubscribeAll(IEventManager* manager) override { return Walk(manager, false); }

    int GW_THISCALL DispatchEvent(EventRecord* record) override
    {
        T* self = static_cast<T*>(this);
        int result = 0;
        if (!record)
            return result; // no event: no handler can read it
        for (const MessageMapEntry<T>* e = T::kMessageMap.entries; e->handler; ++e) {
            if ((e->type == 0 || e->type == record->Type) && (e->sub == 0 || e->sub == record->SubType)) {
                result = (self->*(e->handler))(record);
                if (result == 1 || result == 2)
                    return result;
            }
        }
        return result;
    }

    // The deleting-destructor slot that ends every module interface (bit 0 of flags: free the memory).
    void* GW_THISCALL DestroySelf(unsigned int flags) override
    {
        T* self = static_cast<T*>(this);
        if (flags & 1)
            delete self;
        else
            self->~T();
        return self;
    }

protected:
    ~TModule() = default;

private:
    int Walk(IEventManager* manager, bool subscribe)
    {
        T* self = static_cast<T*>(this);
        if (!self)
            return -1;
        for (const MessageMap<T>* map = &T::kMessageMap; map; map = map->link ? map->link() : nullptr) {
            for (const MessageMapEntry<T>* e = map->entries; e->handler; ++e) {
                if (!manager)
                    continue;
                if (subscribe)
                    manager->Subscribe(e->type, e->sub, self->GetModuleId(), self);
                else
                    manager->Unsubscribe(e->type, e->sub, self->GetModuleId());
            }
        }
        return 0;
    }
};

// The factory sequence every module shares: allocate without exceptions, init, name.
template <class T>
typename T::Interface* CreateModuleObject(IKernel* kernel, IModuleManager* manager, const char* name)
{
    T* object = new (std::nothrow) T();
    if (!object)
        return nullptr;
    typename T::Interface* module = object;
    if (module->InitModule(kernel, manager) < 0) {
        module->DeleteSelf();
        return nullptr;
    }
    module->SetModuleName(name);
    return module;
}
