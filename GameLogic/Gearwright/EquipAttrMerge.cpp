// CEquipAttrMerge: attribute transfer. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipAttrMerge";
} // namespace

class CEquipAttrMerge final : public TModule<CEquipAttrMerge, IEquipAttrMerge> {
public:
    static const MessageMap<CEquipAttrMerge> kMessageMap;

    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipAttrMerge> kEntries[] = {
    {2, 1, &CEquipAttrMerge::OnLoadUi},
    {2, 4, &CEquipAttrMerge::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipAttrMerge> CEquipAttrMerge::kMessageMap = {nullptr, kEntries};

int CEquipAttrMerge::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipAttrMerge::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipAttrMerge* GW_CDECL CreateEquipAttrMerge(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipAttrMerge>(kernel, manager, name);
}
