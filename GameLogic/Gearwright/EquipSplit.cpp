// CEquipSplit: equipment splitting. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipSplit";
} // namespace

class CEquipSplit final : public TModule<CEquipSplit, IEquipSplit> {
public:
    static const MessageMap<CEquipSplit> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipSplit> kEntries[] = {
    {2, 1, &CEquipSplit::OnLoadUi},
    {2, 4, &CEquipSplit::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipSplit> CEquipSplit::kMessageMap = {nullptr, kEntries};

int CEquipSplit::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipSplit::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipSplit* GW_CDECL CreateEquipSplit(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipSplit>(kernel, manager, name);
}
