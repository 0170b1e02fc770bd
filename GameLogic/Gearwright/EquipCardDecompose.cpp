// CEquipCardDecompose: gem decomposing. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipCardDecompose";
} // namespace

class CEquipCardDecompose final : public TModule<CEquipCardDecompose, IEquipCardDecompose> {
public:
    static const MessageMap<CEquipCardDecompose> kMessageMap;

    void GW_THISCALL Open() override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipCardDecompose> kEntries[] = {
    {2, 1, &CEquipCardDecompose::OnLoadUi},
    {2, 4, &CEquipCardDecompose::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipCardDecompose> CEquipCardDecompose::kMessageMap = {nullptr, kEntries};

int CEquipCardDecompose::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipCardDecompose::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipCardDecompose* GW_CDECL CreateEquipCardDecompose(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipCardDecompose>(kernel, manager, name);
}
