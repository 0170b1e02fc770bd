/*
 * Finds host components by name through the kernel's service hub and keeps the borrowed pointers
 * in the dialog structures. The three Find methods overwrite their fields with whatever the lookup
 * gives, null included, and differ in how they report a gap: the service dialogs say nothing, the
 * gem dialogs log, the pick dialogs answer false. The other functions serve load handlers that
 * need just the hub or the user interface, write to the host's logger and test the client's state.
 */
#include "ModuleSupport.h"

#include <cstring>

namespace gw {

// Without a kernel or a logger the failure goes unreported, so callers may pass on the same null
// kernel that made their lookup fail.
void LogLookupFailure(IKernel* kernel, const char* sourcePath, int line)
{
    if (!kernel || !kernel->GetLogger())
        return;
    // A null path becomes an empty string because %s must not receive a null pointer.
    kernel->GetLogger()->Log("VesperinLog", "Assert File:%s Line:%d", sourcePath ? sourcePath : "", line);
}

void LogText(IKernel* kernel, const char* text)
{
    if (!kernel || !kernel->GetLogger() || !text)
        return;
    kernel->GetLogger()->Log("VesperinLog", text);
}

void ServiceDialogHosts::FindServiceDialogHosts(IKernel* kernel)
{
    using namespace txt::Host;
    // A null kernel yields a null hub, which the Find templates turn into a null field, so the
    // lookups below need no test of their own.
    auto hub = [kernel] { return kernel ? kernel->GetServiceHub() : nullptr; };
    m_pGameUI = FindComponent<IGameUI>(hub(), kGameUiPlain);
    m_pActorMgr = FindConverted<IActorMgr>(hub(), kActorMgrPlain);
    m_pRemind = FindComponent<IRemindSystem>(hub(), kRemindPlain);
    m_pItemLogic = FindComponent<IItemLogic>(hub(), kItemLogicPlain);
    m_pItemSystem = FindComponent<IItemSystem>(hub(), kItemSystemPlain);
    m_pResourceMgr = FindComponent<IResourceMgr>(hub(), kResourceMgrPlain);
    m_pEffectMgr = FindConverted<IEffectMgr>(hub(), kEffectMgrPlain);
    m_pInfo = FindComponent<IInfoSystem>(hub(), kInfoPlain);
}

void GemDialogHosts::FindGemDialogHosts(IKernel* kernel, const char* sourcePath, const Lines& lines)
{
    using namespace txt::Host;
    auto hub = [kernel] { return kernel ? kernel->GetServiceHub() : nullptr; };
    m_pGameUI = FindComponent<IGameUI>(hub(), Clear(kGameUi));
    m_pPacketSender = FindComponent<IPacketSender>(hub(), Clear(kPacketSender));
    m_pItemLogic = FindComponent<IItemLogic>(hub(), Clear(kItemLogic));
    m_pInfo = FindComponent<IInfoSystem>(hub(), Clear(kInfo));
    m_pActorMgr = FindConverted<IActorMgr>(hub(), Clear(kActorMgr));
    m_pRemind = FindComponent<IRemindSystem>(hub(), Clear(kRemind));
    m_pRenderer = FindComponent<IRenderer>(hub(), Clear(kRenderer));
    m_pResourceMgr = FindComponent<IResourceMgr>(hub(), Clear(kResourceMgr));
    const void* mainObjects[] = {m_pGameUI, m_pPacketSender, m_pItemLogic, m_pInfo,
                                 m_pActorMgr, m_pRemind, m_pRenderer, m_pResourceMgr};
    // Runs after the eight lookups, so one gap does not keep the later fields from being filled.
    // The break keeps it to one line: with two objects missing, the log still gets a single entry.
    for (const void* found : mainObjects)
        if (!found) {
            LogLookupFailure(kernel, sourcePath, lines.mainLookups);
            break;
        }
    // From here a missing object costs one log line and leaves its field null; the answer of
    // CheckFound is dropped and the next lookup still runs.
    m_pSkillRecords = FindConverted<ISkillRecords>(hub(), Clear(kSkillRecords));
    CheckFound(kernel, m_pSkillRecords, sourcePath, lines.skillRecords);
    m_pLuaHelper = FindComponent<ILuaHelper>(hub(), Clear(kLuaHelper));
    CheckFound(kernel, m_pLuaHelper, sourcePath, lines.luaHelper);
    m_pSkillLevels = FindComponent<ISkillLevels>(hub(), Clear(kSkillLevels));
    CheckFound(kernel, m_pSkillLevels, sourcePath, lines.skillLevels);
    m_pSkillPoints = FindComponent<ISkillPoints>(hub(), Clear(kSkillPoints));
    CheckFound(kernel, m_pSkillPoints, sourcePath, lines.skillPoints);
}

bool PickDialogHosts::FindPickDialogHosts(IKernel* kernel)
{
    using namespace txt::Host;
    auto hub = [kernel] { return kernel ? kernel->GetServiceHub() : nullptr; };
    m_pGameUI = FindComponent<IGameUI>(hub(), Clear(kGameUi));
    m_pPacketSender = FindComponent<IPacketSender>(hub(), Clear(kPacketSender));
    m_pItemLogic = FindComponent<IItemLogic>(hub(), Clear(kItemLogic));
    m_pInfo = FindComponent<IInfoSystem>(hub(), Clear(kInfo));
    m_pActorMgr = FindConverted<IActorMgr>(hub(), Clear(kActorMgr));
    m_pRemind = FindComponent<IRemindSystem>(hub(), Clear(kRemind));
    m_pResourceMgr = FindComponent<IResourceMgr>(hub(), Clear(kResourceMgr));
    // m_pInfo is left out, so true does not promise it and its users must test it. On false the
    // fields that were found stay set.
    return m_pGameUI && m_pPacketSender && m_pItemLogic && m_pActorMgr && m_pRemind && m_pResourceMgr;
}

IServiceHub* HubForLoad(IKernel* kernel, const char* sourcePath, int line)
{
    IServiceHub* hub = kernel ? kernel->GetServiceHub() : nullptr;
    if (!hub)
        LogLookupFailure(kernel, sourcePath, line);
    return hub;
}

IGameUI* LoadGameUi(IKernel* kernel, const char* sourcePath, int line)
{
    // A missing hub is logged inside HubForLoad, and the early return keeps CheckFound from
    // logging the same failure twice.
    IServiceHub* hub = HubForLoad(kernel, sourcePath, line);
    if (!hub)
        return nullptr;
    IGameUI* ui = FindComponent<IGameUI>(hub, Clear(txt::Host::kGameUi));
    CheckFound(kernel, ui, sourcePath, line);
    return ui;
}

bool InWorldState(IServiceHub* hub)
{
    const char* name = hub ? hub->GetCurrentStateName() : nullptr;
    // The name is tested first because strcmp must not be given a null pointer.
    return name && std::strcmp(name, Clear(txt::Host::kWorldState)) == 0;
}

} // namespace gw
