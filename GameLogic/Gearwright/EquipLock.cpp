// CEquipLock: equipment locking. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipLock";
} // namespace

class CEquipLock final : public TModule<CEquipLock, IEquipLock> {
public:
    static const MessageMap<CEquipLock> kMessageMap;

    void GW_THISCALL Nop() override {}
    uint8_t GW_THISCALL IsOpen() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipLock> kEntries[] = {
    {2, 1, &CEquipLock::OnLoadUi},
    {2, 4, &CEquipLock::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipLock> CEquipLock::kMessageMap = {nullptr, kEntries};

int CEquipLock::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipLock::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipLock* GW_CDECL CreateEquipLock(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipLock>(kernel, manager, name);
}
