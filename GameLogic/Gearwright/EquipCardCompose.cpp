// CEquipCardCompose: gem composing. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipCardCompose";
} // namespace

class CEquipCardCompose final : public TModule<CEquipCardCompose, IEquipCardCompose> {
public:
    static const MessageMap<CEquipCardCompose> kMessageMap;

    void GW_THISCALL Open(bool) override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipCardCompose> kEntries[] = {
    {2, 1, &CEquipCardCompose::OnLoadUi},
    {2, 4, &CEquipCardCompose::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipCardCompose> CEquipCardCompose::kMessageMap = {nullptr, kEntries};

int CEquipCardCompose::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipCardCompose::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipCardCompose* GW_CDECL CreateEquipCardCompose(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipCardCompose>(kernel, manager, name);
}

IEquipCardCompose* GemComposeInstance() { return CSingleton<CEquipCardCompose>::m_pSingleton; }
