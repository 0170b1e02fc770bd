// CReputationSystem: reputation values. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\ReputationSystem";
} // namespace

class CReputationSystem final : public TModule<CReputationSystem, IReputationSystem> {
public:
    static const MessageMap<CReputationSystem> kMessageMap;

    void GW_THISCALL SetReputations(const int32_t*) override {}
    int32_t* GW_THISCALL GetReputations() override { return nullptr; }
    const char* GW_THISCALL GetReputationLevelText(int, int) override { return ""; }
    int GW_THISCALL GetReputation(int) override { return 0; }
    int GW_THISCALL GetReputationRowValue(int) override { return -1; }
    int GW_THISCALL ListReputationIds(std::vector<int32_t>*) override { return -1; }
    const ReputationRow* GW_THISCALL FindReputationRow(int) override { return nullptr; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CReputationSystem> kEntries[] = {
    {2, 1, &CReputationSystem::OnLoadUi},
    {2, 4, &CReputationSystem::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CReputationSystem> CReputationSystem::kMessageMap = {nullptr, kEntries};

int CReputationSystem::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CReputationSystem::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IReputationSystem* GW_CDECL CreateReputationSystem(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CReputationSystem>(kernel, manager, name);
}
