// CEquipBeset: gem inlay. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipBeset";
} // namespace

class CEquipBeset final : public TModule<CEquipBeset, IEquipBeset> {
public:
    static const MessageMap<CEquipBeset> kMessageMap;

    void GW_THISCALL Open() override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipBeset> kEntries[] = {
    {2, 1, &CEquipBeset::OnLoadUi},
    {2, 4, &CEquipBeset::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipBeset> CEquipBeset::kMessageMap = {nullptr, kEntries};

int CEquipBeset::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipBeset::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipBeset* GW_CDECL CreateEquipBeset(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipBeset>(kernel, manager, name);
}
