// CEquipRaise: equipment raising and washing. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipRaise";
} // namespace

class CEquipRaise final : public TModule<CEquipRaise, IEquipRaise> {
public:
    static const MessageMap<CEquipRaise> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipRaise> kEntries[] = {
    {2, 1, &CEquipRaise::OnLoadUi},
    {2, 4, &CEquipRaise::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipRaise> CEquipRaise::kMessageMap = {nullptr, kEntries};

int CEquipRaise::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipRaise::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipRaise* GW_CDECL CreateEquipRaise(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipRaise>(kernel, manager, name);
}
