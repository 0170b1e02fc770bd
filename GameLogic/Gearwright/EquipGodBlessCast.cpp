// CEquipGodBlessCast: god-bless casting. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipGodBlessCast";
} // namespace

class CEquipGodBlessCast final : public TModule<CEquipGodBlessCast, IEquipGodBlessCast> {
public:
    static const MessageMap<CEquipGodBlessCast> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipGodBlessCast> kEntries[] = {
    {2, 1, &CEquipGodBlessCast::OnLoadUi},
    {2, 4, &CEquipGodBlessCast::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipGodBlessCast> CEquipGodBlessCast::kMessageMap = {nullptr, kEntries};

int CEquipGodBlessCast::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipGodBlessCast::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipGodBlessCast* GW_CDECL CreateEquipGodBlessCast(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipGodBlessCast>(kernel, manager, name);
}
