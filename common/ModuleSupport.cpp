#include "ModuleSupport.h"

namespace gw {

void LogLookupFailure(IKernel* kernel, const char* sourcePath, int line)
{
    if (!kernel || !kernel->GetLogger())
        return;
    kernel->GetLogger()->Log("VesperinLog", "Assert File:%s Line:%d", sourcePath ? sourcePath : "", line);
}

IServiceHub* HubForLoad(IKernel* kernel, const char* sourcePath, int line)
{
    IServiceHub* hub = kernel ? kernel->GetServiceHub() : nullptr;
    if (!hub)
        LogLookupFailure(kernel, sourcePath, line);
    return hub;
}

} // namespace gw
