// Microsoft-ABI objects compiled without run-time type information: nothing precedes their vtables that the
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

// An equipment, an effect and an actor model that do have the second interfaces the library converts to,
// only without type information: the modules of the DLL must give up on them, and call nothing there.
namespace {

class FxBareEquip : public IItem, public IEquipItem {
public:
    IItemView* __thiscall GetView() override { return nullptr; }
    void __thiscall GetNames(char*, int, char*, int) override {}
    int __thiscall GetGrade() override { return 3; }
    int __thiscall GetEquipPos() override { return 0; }
    bool __thiscall CheckEquip(int, int) override { return true; }
    bool __thiscall CanInlay() override { return true; }
    bool __thiscall CheckSplit() override { return true; }
    bool __thiscall HasUseCost() override { return false; }
    bool __thiscall IsEquipReady() override { return true; }
    int __thiscall GetRowIndex() override { return 0; }
    int __thiscall GetRefineLevel() override { return 7; }
    int __thiscall GetCountFactor() override { return 1; }
    const unsigned char* __thiscall GetTemplate() override { return nullptr; }
    const unsigned char* __thiscall GetEquipData() override { return data; }
    bool __thiscall IsShownOnModel() override { return true; }
    bool __thiscall IsLockable() override { return true; }
    unsigned char data[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}; // quality 2
};

class FxBareEffect : public IEffect, public IEffectFunc {
public:
    void __thiscall Release() override { ++released; }
    void __thiscall Prepare() override { ++prepared; }
    int released = 0, prepared = 0;
};

class FxBareSocket {
public:
    virtual int __thiscall Point(int, int slot, int, int)
    {
        ++calls;
        return 7000 + slot;
    }
    int calls = 0;
};

// Its own model operations: a class shared with the typed fixture would carry that file's type information.
class FxBareModel : public IActorModel, public FxBareSocket {
public:
    void __thiscall SetPosition(int, int) override {}
    const int32_t* __thiscall GetPosition() override { return position; }
    void __thiscall SetSceneFlag(int) override {}
    void __thiscall GetExtent(int out[4], int) override { out[0] = out[1] = out[2] = out[3] = 0; }
    void __thiscall SetRotation(float) override {}
    float __thiscall GetRotation() override { return 0.0f; }
    void __thiscall Render(int, int, int, int, float) override {}
    void __thiscall SetBaseAppearance(int, int) override {}
    void __thiscall PutOnItem(const unsigned char*, int, int, int) override {}
    void __thiscall ResetPart(int, int) override {}
    int32_t position[2] = {0, 0};
};

FxBareEquip g_bareEquip;
FxBareEffect g_bareEffect;
FxBareModel g_bareModel;

} // namespace

extern "C" {
IItem* __cdecl fx_bare_equipment() { return static_cast<IItem*>(&g_bareEquip); }
IEffect* __cdecl fx_bare_effect()
{
    g_bareEffect.released = g_bareEffect.prepared = 0;
    return &g_bareEffect;
}
int __cdecl fx_bare_effect_prepared() { return g_bareEffect.prepared; }
int __cdecl fx_bare_effect_released() { return g_bareEffect.released; }
IActorModel* __cdecl fx_bare_model() { return &g_bareModel; }
int __cdecl fx_bare_model_calls() { return g_bareModel.calls; }
}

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
