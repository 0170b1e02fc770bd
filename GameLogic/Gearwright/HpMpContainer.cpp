// CHpMpContainer: the HP/MP reserve container. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\HpMpContainer";
} // namespace

class CHpMpContainer final : public TModule<CHpMpContainer, IHpMpContainer> {
public:
    static const MessageMap<CHpMpContainer> kMessageMap;

    bool GW_THISCALL SetContainer(int, bool) override { return false; }
    bool GW_THISCALL HasContainer() override { return false; }
    void GW_THISCALL RequestEquip(int) override {}
    void GW_THISCALL RequestNpcRefill() override {}
    int GW_THISCALL RefillCost(uint8_t) override { return 0; }
    int GW_THISCALL GetReserve(int) override { return 0; }
    int GW_THISCALL GetContainerIndex() override { return -1; }
    void GW_THISCALL Update(int) override {}

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CHpMpContainer> kEntries[] = {
    {2, 1, &CHpMpContainer::OnLoadUi},
    {2, 4, &CHpMpContainer::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CHpMpContainer> CHpMpContainer::kMessageMap = {nullptr, kEntries};

int CHpMpContainer::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CHpMpContainer::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IHpMpContainer* GW_CDECL CreateHpMpContainer(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CHpMpContainer>(kernel, manager, name);
}
