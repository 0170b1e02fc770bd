// CStoneSplit: gem removal. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\StoneSplit";
} // namespace

class CStoneSplit final : public TModule<CStoneSplit, IStoneSplit> {
public:
    static const MessageMap<CStoneSplit> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CStoneSplit> kEntries[] = {
    {2, 1, &CStoneSplit::OnLoadUi},
    {2, 4, &CStoneSplit::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CStoneSplit> CStoneSplit::kMessageMap = {nullptr, kEntries};

int CStoneSplit::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CStoneSplit::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IStoneSplit* GW_CDECL CreateStoneSplit(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CStoneSplit>(kernel, manager, name);
}
