// CFightingCapabilitySystem: the fighting-capability value and its detail tree. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\FightingCapabilitySystem";
} // namespace

class CFightingCapabilitySystem final : public TModule<CFightingCapabilitySystem, IFightingCapabilitySystem> {
public:
    static const MessageMap<CFightingCapabilitySystem> kMessageMap;

    int GW_THISCALL Recalculate() override { return 0; }
    int GW_THISCALL GetBaseValue() override { return 0; }
    int GW_THISCALL GetEquipmentValue() override { return 0; }
    int GW_THISCALL GetCategoryValue(int, bool) override { return 0; }
    int GW_THISCALL GetSkillsValue() override { return 0; }
    int GW_THISCALL GetPetsValue() override { return 0; }
    int GW_THISCALL GetItemValue(IItemView*, int, int) override { return 0; }
    int GW_THISCALL GetPetValue(IItemView*, int*, int*, int*, int) override { return 0; }
    int GW_THISCALL GetPetValueByIndex(int, int*, int*, int*) override { return 0; }
    int GW_THISCALL GetItemKindValue(IItemView*, int) override { return 0; }
    int GW_THISCALL RefreshAll() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CFightingCapabilitySystem> kEntries[] = {
    {2, 1, &CFightingCapabilitySystem::OnLoadUi},
    {2, 4, &CFightingCapabilitySystem::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CFightingCapabilitySystem> CFightingCapabilitySystem::kMessageMap = {nullptr, kEntries};

int CFightingCapabilitySystem::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CFightingCapabilitySystem::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IFightingCapabilitySystem* GW_CDECL CreateFightingCapabilitySystem(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CFightingCapabilitySystem>(kernel, manager, name);
}
