// CEquipAttrRepair: attribute repair. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipAttrRepair";
} // namespace

class CEquipAttrRepair final : public TModule<CEquipAttrRepair, IEquipAttrRepair> {
public:
    static const MessageMap<CEquipAttrRepair> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipAttrRepair> kEntries[] = {
    {2, 1, &CEquipAttrRepair::OnLoadUi},
    {2, 4, &CEquipAttrRepair::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipAttrRepair> CEquipAttrRepair::kMessageMap = {nullptr, kEntries};

int CEquipAttrRepair::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipAttrRepair::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipAttrRepair* GW_CDECL CreateEquipAttrRepair(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipAttrRepair>(kernel, manager, name);
}
