// CEquipRefine: equipment refining and automatic refining. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipRefine";
} // namespace

class CEquipRefine final : public TModule<CEquipRefine, IEquipRefine> {
public:
    static const MessageMap<CEquipRefine> kMessageMap;

    void GW_THISCALL Open(uint8_t) override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipRefine> kEntries[] = {
    {2, 1, &CEquipRefine::OnLoadUi},
    {2, 4, &CEquipRefine::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipRefine> CEquipRefine::kMessageMap = {nullptr, kEntries};

int CEquipRefine::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipRefine::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipRefine* GW_CDECL CreateEquipRefine(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipRefine>(kernel, manager, name);
}
