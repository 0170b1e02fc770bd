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

// The same for the object behind a made view: an item that is both interfaces, without type information.
// The modules find no link in it, so they neither draw it nor ask it for a tooltip.
namespace {

int g_bareMadeCalls = 0;

class FxBareMadeItem : public FxBareItem, public IItemLink {
public:
    IItemView* __thiscall GetView() override { return nullptr; }
    void __thiscall Draw(void*, int, int, int, int, int, int, int) override { ++g_bareMadeCalls; }
    const char* __thiscall GetTooltip(void*, int, int) override
    {
        ++g_bareMadeCalls;
        return "bare tip";
    }
    const unsigned char* __thiscall GetItemData() override { return nullptr; }
    void __thiscall SetSource(int, int) override { ++g_bareMadeCalls; }
    void* __thiscall GetItemObject() override { return nullptr; }
    IItem* __thiscall GetSourceItem() override { return nullptr; }
    int __thiscall GetSourceKind() override { return -1; }
    int __thiscall GetSourceContainer() override { return -1; }
    int __thiscall GetSourcePos() override { return -1; }
};

FxBareMadeItem g_bareMade;

} // namespace

extern "C" void* __cdecl fx_bare_made_item() { return static_cast<IItem*>(&g_bareMade); }
extern "C" int __cdecl fx_bare_made_calls() { return g_bareMadeCalls; }
