// CEquipEmbroider: embroidery of fashion items. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipEmbroider";
} // namespace

class CEquipEmbroider final : public TModule<CEquipEmbroider, IEquipEmbroider> {
public:
    static const MessageMap<CEquipEmbroider> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipEmbroider> kEntries[] = {
    {2, 1, &CEquipEmbroider::OnLoadUi},
    {2, 4, &CEquipEmbroider::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipEmbroider> CEquipEmbroider::kMessageMap = {nullptr, kEntries};

int CEquipEmbroider::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipEmbroider::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipEmbroider* GW_CDECL CreateEquipEmbroider(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipEmbroider>(kernel, manager, name);
}
