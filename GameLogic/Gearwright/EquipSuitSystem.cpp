// CEquipSuitSystem: the five saved outfits. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipSuitSystem";
} // namespace

class CEquipSuitSystem final : public TModule<CEquipSuitSystem, IEquipSuitSystem> {
public:
    static const MessageMap<CEquipSuitSystem> kMessageMap;

    int GW_THISCALL HasItem(uint64_t) override { return 0; }
    int GW_THISCALL FindItem(uint64_t, int*, int*, int*, bool) override { return 0; }
    int GW_THISCALL GetQuickSlotSuit(int) override { return 0; }
    void GW_THISCALL SetQuickSlotSuit(int, int) override {}
    int GW_THISCALL IsEditMode() override { return 0; }
    int GW_THISCALL IsConfirmPending() override { return 0; }
    int GW_THISCALL UseQuickSlot(int) override { return 1; }
    int GW_THISCALL ConfirmPending() override { return 0; }
    void GW_THISCALL SetPreviewAppearance(int8_t) override {}
    int GW_THISCALL UpdateSelectionEffect(int) override { return 1; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipSuitSystem> kEntries[] = {
    {2, 1, &CEquipSuitSystem::OnLoadUi},
    {2, 4, &CEquipSuitSystem::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipSuitSystem> CEquipSuitSystem::kMessageMap = {nullptr, kEntries};

int CEquipSuitSystem::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipSuitSystem::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipSuitSystem* GW_CDECL CreateEquipSuit(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipSuitSystem>(kernel, manager, name);
}
