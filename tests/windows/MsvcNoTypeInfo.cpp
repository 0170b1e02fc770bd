// A Microsoft-ABI item compiled without run-time type information: nothing precedes its vtable that the
// type bridge may take for a locator, so it must answer null without a fault.
#include "HostItems.h"

namespace {

class FxBareItem : public IItem {
public:
    IItemView* __thiscall GetView() override { return nullptr; }
    void __thiscall GetNames(char*, int, char*, int) override {}
    int __thiscall GetGrade() override { return 0; }
    int __thiscall GetEquipPos() override { return 0; }
    bool __thiscall CheckEquip(int, int) override { return false; }
    bool __thiscall CanInlay() override { return false; }
    bool __thiscall CheckSplit() override { return false; }
    bool __thiscall HasUseCost() override { return false; }
    bool __thiscall IsEquipReady() override { return false; }
    int __thiscall GetRowIndex() override { return 0; }
    int __thiscall GetRefineLevel() override { return 7; }
    int __thiscall GetCountFactor() override { return 1; }
    const unsigned char* __thiscall GetTemplate() override { return nullptr; }
    const unsigned char* __thiscall GetEquipData() override { return nullptr; }
    bool __thiscall IsShownOnModel() override { return false; }
    bool __thiscall IsLockable() override { return false; }
};

FxBareItem g_bare;

} // namespace

extern "C" IItem* __cdecl fx_bare_item() { return &g_bare; }
