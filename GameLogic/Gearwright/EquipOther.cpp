// CEquipOther: the equipment menu and its tools. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipOther";
} // namespace

class CEquipOther final : public TModule<CEquipOther, IEquipOther> {
public:
    static const MessageMap<CEquipOther> kMessageMap;

    bool GW_THISCALL CheckItemFlag(int, int, int) override { return false; }
    bool GW_THISCALL IsPickMode() override { return false; }
    bool GW_THISCALL SetPickMode(bool) override { return false; }
    bool GW_THISCALL IsSkillActive() override { return false; }
    void GW_THISCALL FillContextMenu(ContextMenuBuffer*, int, bool, int) override {}

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipOther> kEntries[] = {
    {2, 1, &CEquipOther::OnLoadUi},
    {2, 4, &CEquipOther::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipOther> CEquipOther::kMessageMap = {nullptr, kEntries};

int CEquipOther::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipOther::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipOther* GW_CDECL CreateEquipOther(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipOther>(kernel, manager, name);
}
