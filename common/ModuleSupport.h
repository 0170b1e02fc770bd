// What every module does with the host at LoadUi: reach the service hub, find components by name (plain,
// scrambled, or converted from their IModule part), log failed lookups with the shared line.
#pragma once

#include "Catalogue.h"
#include "Diagnostics.h"
#include "HostItems.h"

namespace gw {

// The hub for a LoadUi handler. A kernel without a hub is logged (sourcePath, line) and answers null:
// the module then loads nothing instead of failing.
IServiceHub* HubForLoad(IKernel* kernel, const char* sourcePath, int line);

// A component whose interface begins with the IModule operations.
template <class S>
S* FindComponent(IServiceHub* hub, const char* name)
{
    return hub ? ComponentAtModule<S>(hub->FindObject(name)) : nullptr;
}

// A component whose service interface is the object's first base and IModule its second.
template <class S>
S* FindConverted(IServiceHub* hub, const char* name)
{
    return hub ? ServiceBeforeModule<S>(hub->FindObject(name)) : nullptr;
}

// The common LoadUi pattern: after the lookups, one log line per failed check.
inline bool CheckFound(IKernel* kernel, const void* component, const char* sourcePath, int line)
{
    if (component)
        return true;
    LogLookupFailure(kernel, sourcePath, line);
    return false;
}

// The host objects of a service dialog that a non-player character opens (the attribute transfer and the
// god-bless cast), borrowed. A module keeps them as its base and finds them at LoadUi in the host's order,
// asking the kernel for the hub anew at each lookup; none is tested or logged, every use skips a missing one.
struct ServiceDialogHosts {
    IGameUI* m_pGameUI = nullptr;
    IActorMgr* m_pActorMgr = nullptr; // looked up with the others, never used
    IRemindSystem* m_pRemind = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IItemSystem* m_pItemSystem = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    IEffectMgr* m_pEffectMgr = nullptr;
    IInfoSystem* m_pInfo = nullptr;

    void FindServiceDialogHosts(IKernel* kernel);
};

// The host objects of the gem compose and gem decompose dialogs, borrowed, found at LoadUi under their
// scrambled names in the host's order, asking the kernel for the hub anew at each lookup. The first eight are
// checked together (one log line at lines.mainLookups when any is missing), the four skill and Lua objects
// one by one, each at its own line.
struct GemDialogHosts {
    struct Lines {
        int mainLookups, skillRecords, luaHelper, skillLevels, skillPoints;
    };

    IGameUI* m_pGameUI = nullptr;
    IPacketSender* m_pPacketSender = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IInfoSystem* m_pInfo = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IRenderer* m_pRenderer = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;
    ISkillRecords* m_pSkillRecords = nullptr;
    ILuaHelper* m_pLuaHelper = nullptr;
    ISkillLevels* m_pSkillLevels = nullptr;
    ISkillPoints* m_pSkillPoints = nullptr;

    void FindGemDialogHosts(IKernel* kernel, const char* sourcePath, const Lines& lines);
};

// The host objects of the dialogs that pick an item with the pick cursor (the gem inlay and the equipment
// lock), borrowed, found at LoadUi under their scrambled names in the host's order, asking the kernel for the
// hub anew at each lookup. Answers whether every one the dialogs test was found (the tip service is not).
struct PickDialogHosts {
    IGameUI* m_pGameUI = nullptr;
    IPacketSender* m_pPacketSender = nullptr;
    IItemLogic* m_pItemLogic = nullptr;
    IInfoSystem* m_pInfo = nullptr;
    IActorMgr* m_pActorMgr = nullptr;
    IRemindSystem* m_pRemind = nullptr;
    IResourceMgr* m_pResourceMgr = nullptr;

    bool FindPickDialogHosts(IKernel* kernel);
};

// The user interface found under its scrambled name at LoadUi (logged when missing or without a hub).
IGameUI* LoadGameUi(IKernel* kernel, const char* sourcePath, int line);

// Whether the client is in the state in which the game world is shown (the stored world-state name, compared
// byte for byte). No hub, or a hub that answers no name, is another state.
bool InWorldState(IServiceHub* hub);

// UnloadUi: ends every callback and Lua function registered under the module id.
inline void UnloadGameUi(IGameUI* ui, int moduleId)
{
    if (ui)
        ui->UnregisterCallbacks(moduleId);
}

} // namespace gw
