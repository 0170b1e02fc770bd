// CEquipExchange: equipment exchange at a trading character. Until the module's behaviour is built it loads, finds the user interface and unloads.
#include "Modules.h"
#include "ModuleSupport.h"

namespace {
constexpr const char kSourcePath[] = "GameLogic\\Gearwright\\EquipExchange";
} // namespace

class CEquipExchange final : public TModule<CEquipExchange, IEquipExchange> {
public:
    static const MessageMap<CEquipExchange> kMessageMap;

    const EquipExchangeRow* GW_THISCALL FindExchangeRow(int) override { return nullptr; }
    const EquipExchangeRow* GW_THISCALL FindExchangeRowByTarget(int) override { return nullptr; }
    int GW_THISCALL GetChosenTarget() override { return 0; }

    int OnLoadUi(EventRecord* record);
    int OnUnloadUi(EventRecord* record);

private:
    IGameUI* m_pGameUI = nullptr;
};

static const MessageMapEntry<CEquipExchange> kEntries[] = {
    {2, 1, &CEquipExchange::OnLoadUi},
    {2, 4, &CEquipExchange::OnUnloadUi},
    {0, 0, nullptr},
};
const MessageMap<CEquipExchange> CEquipExchange::kMessageMap = {nullptr, kEntries};

int CEquipExchange::OnLoadUi(EventRecord*)
{
    m_pGameUI = gw::LoadGameUi(Kernel(), kSourcePath, __LINE__);
    return 0;
}

int CEquipExchange::OnUnloadUi(EventRecord*)
{
    gw::UnloadGameUi(m_pGameUI, GetModuleId());
    return 0;
}

extern "C" GW_EXPORT IEquipExchange* GW_CDECL CreateEquipExchange(IKernel* kernel, IModuleManager* manager, const char* name)
{
    return CreateModuleObject<CEquipExchange>(kernel, manager, name);
}
