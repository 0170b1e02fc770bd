#include "ModuleSupport.h"

#include <cstring>

namespace gw {

void LogLookupFailure(IKernel* kernel, const char* sourcePath, int line)
{
    if (!kernel || !kernel->GetLogger())
        return;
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

IServiceHub* HubForLoad(IKernel* kernel, const char* sourcePath, int line)
{
    IServiceHub* hub = kernel ? kernel->GetServiceHub() : nullptr;
    if (!hub)
        LogLookupFailure(kernel, sourcePath, line);
    return hub;
}

IGameUI* LoadGameUi(IKernel* kernel, const char* sourcePath, int line)
{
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
    return name && std::strcmp(name, Clear(txt::Host::kWorldState)) == 0;
}

} // namespace gw
