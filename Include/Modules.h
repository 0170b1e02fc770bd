// The eighteen module interfaces. Each begins with the seventeen IModule operations and the IEventListener
// part, adds its own operations in this order, and ends with the deleting-destructor slot (DestroySelf),
// which DeleteSelf calls with 1 (destroy, then free).
#pragma once

#include <vector>

#include "HostItems.h"
#include "Reputation.h"

// Forward declarations are enough here because the interfaces below pass these three types only by
// pointer. Code that looks inside a view, an exchange row or a menu needs the full definition
// first.
class IItemView;
struct EquipExchangeRow;
struct ContextMenuBuffer;

// The new operations follow IModule's in the table of the first base, so declaration order is the
// binary contract. Counting from 0, the seventeen IModule operations take slots 0 to 16, Open is
// 17, IsOpen 18 and DestroySelf 19. An operation inserted or moved here makes a host built against
// the old order call the wrong function.
class IEquipRefine : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Open(uint8_t kind) = 0;
    // A one-byte result defines only the low byte of the return register on x86. Declaring it as
    // int on one side alone would make the caller read leftover upper bits and take a closed
    // window for an open one.
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    // Follows the Microsoft convention for a deleting destructor: bit 0 of flags asks for the
    // memory to be freed after destruction, and the object's address is returned. After a call
    // with 1 that address is dangling and must not be used. Being an ordinary virtual operation,
    // it takes exactly one slot whichever compiler builds it.
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IFightingCapabilitySystem : public IModule, public IEventListener {
public:
    virtual int GW_THISCALL Recalculate() = 0;
    virtual int GW_THISCALL GetBaseValue() = 0;
    virtual int GW_THISCALL GetEquipmentValue() = 0;
    virtual int GW_THISCALL GetCategoryValue(int category, bool self) = 0;
    virtual int GW_THISCALL GetSkillsValue() = 0;
    virtual int GW_THISCALL GetPetsValue() = 0;
    virtual int GW_THISCALL GetItemValue(IItemView* view, int flag, int petIndex) = 0;
    // Gives four results: the return value and the three ints written through a, b and c.
    // GetPetValueByIndex has the same three outputs but names the pet by index instead of by view.
    virtual int GW_THISCALL GetPetValue(IItemView* view, int* a, int* b, int* c, int flag) = 0;
    virtual int GW_THISCALL GetPetValueByIndex(int index, int* a, int* b, int* c) = 0;
    virtual int GW_THISCALL GetItemKindValue(IItemView* view, int flag) = 0;
    virtual int GW_THISCALL RefreshAll() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipCardCompose : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Open(bool skillMode) = 0;
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipBeset : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Open() = 0;
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipCardDecompose : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Open() = 0;
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

// Has no Open operation, so IsOpen is at slot 17 here and not at 18 as in IEquipRefine. A slot
// number taken from one interface therefore cannot be reused for another.
class IStoneSplit : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipRaise : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipGodBlessCast : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipAttrMerge : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipAttrRepair : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipEmbroider : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipSplit : public IModule, public IEventListener {
public:
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipExchange : public IModule, public IEventListener {
public:
    // The row comes back as a pointer to const, so callers read the exchange data in place and
    // must not change it.
    virtual const EquipExchangeRow* GW_THISCALL FindExchangeRow(int typeId) = 0;
    virtual const EquipExchangeRow* GW_THISCALL FindExchangeRowByTarget(int typeId) = 0;
    virtual int GW_THISCALL GetChosenTarget() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

// Nop holds slot 17, which keeps IsOpen at 18 and DestroySelf at 19. Without it a host asking slot
// 18 whether the window is open would run the destructor instead.
class IEquipLock : public IModule, public IEventListener {
public:
    virtual void GW_THISCALL Nop() = 0; // kept for the host's slot order; does nothing
    virtual uint8_t GW_THISCALL IsOpen() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipSuitSystem : public IModule, public IEventListener {
public:
    // In a 32-bit build the 64-bit uid takes two stack words, and a thiscall function removes its
    // own arguments. HasItem removes 8 bytes and FindItem 24 (8 for the uid, 12 for three
    // pointers, 4 for the bool), so both sides must agree on the widths or the stack is left
    // unbalanced.
    virtual int GW_THISCALL HasItem(uint64_t uid) = 0;
    virtual int GW_THISCALL FindItem(uint64_t uid, int* container, int* reserved, int* cell, bool withWorn) = 0;
    virtual int GW_THISCALL GetQuickSlotSuit(int cell) = 0;
    virtual void GW_THISCALL SetQuickSlotSuit(int cell, int outfit) = 0;
    virtual int GW_THISCALL IsEditMode() = 0;
    virtual int GW_THISCALL IsConfirmPending() = 0;
    virtual int GW_THISCALL UseQuickSlot(int cell) = 0;
    // Second half of the confirmation exchange: when IEquipConfirm::NeedsConfirmation answers 1
    // for a bag cell, the host asks the player and then calls this. The call names no cell, so the
    // module itself has to remember which item is waiting.
    virtual int GW_THISCALL ConfirmPending() = 0;
    virtual void GW_THISCALL SetPreviewAppearance(int8_t value) = 0;
    // Not the last slot in this interface: DestroySelf is 26 and UpdateSelectionEffect 27. Moving
    // the latter up among the other operations would shift the destructor slot.
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
    // The one operation after the destructor.
    virtual int GW_THISCALL UpdateSelectionEffect(int value) = 0;
};

// The only interface here with a third base. A pointer to the IEventListener or IUpdateAble part
// differs from the object's own address, so convert with static_cast or implicitly; a
// reinterpret_cast would use the wrong function table.
class IHpMpContainer : public IModule, public IEventListener, public IUpdateAble {
public:
    virtual bool GW_THISCALL SetContainer(int bagCell, bool quiet) = 0;
    virtual bool GW_THISCALL HasContainer() = 0;
    // Returns nothing, so a caller cannot learn from this call whether the request succeeded.
    virtual void GW_THISCALL RequestEquip(int bagCell) = 0;
    virtual void GW_THISCALL RequestNpcRefill() = 0;
    virtual int GW_THISCALL RefillCost(uint8_t currency) = 0;
    virtual int GW_THISCALL GetReserve(int kind) = 0;
    virtual int GW_THISCALL GetContainerIndex() = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IReputationSystem : public IModule, public IEventListener {
public:
    // The record comes by value: the host copies the 400 bytes onto the stack.
    virtual void GW_THISCALL SetReputations(ReputationValues values) = 0;
    // The pointer carries no length. SetReputations hands over exactly 100 values, so valid
    // indexes are 0 to 99. It is not const, so a write through it changes whatever storage it
    // points to.
    virtual int32_t* GW_THISCALL GetReputations() = 0;
    // A level name that fills its 32 bytes has no terminator in the row. Level 2's name starts at
    // 1368 + 36 * 2 + 4 = 1444 and may run through 1475, directly before level 3's minimum at
    // 1476. Text for the caller must therefore go through levelName, which copies and terminates
    // it, and the buffer must outlive the call.
    virtual const char* GW_THISCALL GetReputationLevelText(int id, int value) = 0;
    virtual int GW_THISCALL GetReputation(int id) = 0;
    virtual int GW_THISCALL GetReputationRowValue(int id) = 0;
    // Appends within the vector's reserved storage (Reputation.h); answers the number appended minus 1.
    virtual int GW_THISCALL ListReputationIds(HostIntVector* out) = 0;
    // The row is raw bytes; pass its bytes member to the accessors in Reputation.h, which know the
    // field offsets.
    virtual const ReputationRow* GW_THISCALL FindReputationRow(int id) = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

class IEquipOther : public IModule, public IEventListener {
public:
    virtual bool GW_THISCALL CheckItemFlag(int a, int container, int index) = 0;
    virtual bool GW_THISCALL IsPickMode() = 0;
    virtual bool GW_THISCALL SetPickMode(bool on) = 0;
    virtual bool GW_THISCALL IsSkillActive() = 0;
    // Appends after the entries already present. With 3 entries in the menu, the next starts at 4
    // + 23108 * 3 = 69328, and five more raise the count to 8, so the buffer needs 184868 bytes.
    // Command numbers restart at 4000 for each call whatever the menu held before. Nothing is
    // returned; the caller sees what was added by comparing the count.
    virtual void GW_THISCALL FillContextMenu(ContextMenuBuffer* menu, int itemTypeId, bool flag,
                                             int functionCode) = 0;
    virtual void* GW_THISCALL DestroySelf(unsigned int flags) = 0;
};

// The exported factories (cdecl, undecorated).
extern "C" {
// The undecorated name says nothing about parameters, so a changed signature still resolves by
// name and fails only when called. IModule is the first base, so the returned pointer can also
// serve as the IModule pointer without adjustment.
GW_EXPORT IEquipRefine* GW_CDECL CreateEquipRefine(IKernel* kernel, IModuleManager* manager, const char* name);
GW_EXPORT IFightingCapabilitySystem* GW_CDECL CreateFightingCapabilitySystem(IKernel* kernel,
                                                                             IModuleManager* manager,
                                                                             const char* name);
GW_EXPORT IEquipCardCompose* GW_CDECL CreateEquipCardCompose(IKernel* kernel, IModuleManager* manager,
                                                             const char* name);
GW_EXPORT IEquipBeset* GW_CDECL CreateEquipBeset(IKernel* kernel, IModuleManager* manager, const char* name);
GW_EXPORT IEquipCardDecompose* GW_CDECL CreateEquipCardDecompose(IKernel* kernel, IModuleManager* manager,
                                                                 const char* name);
GW_EXPORT IStoneSplit* GW_CDECL CreateStoneSplit(IKernel* kernel, IModuleManager* manager, const char* name);
GW_EXPORT IEquipRaise* GW_CDECL CreateEquipRaise(IKernel* kernel, IModuleManager* manager, const char* name);
GW_EXPORT IEquipGodBlessCast* GW_CDECL CreateEquipGodBlessCast(IKernel* kernel, IModuleManager* manager,
                                                               const char* name);
GW_EXPORT IEquipAttrMerge* GW_CDECL CreateEquipAttrMerge(IKernel* kernel, IModuleManager* manager,
                                                         const char* name);
GW_EXPORT IEquipAttrRepair* GW_CDECL CreateEquipAttrRepair(IKernel* kernel, IModuleManager* manager,
                                                           const char* name);
GW_EXPORT IEquipEmbroider* GW_CDECL CreateEquipEmbroider(IKernel* kernel, IModuleManager* manager,
                                                         const char* name);
GW_EXPORT IEquipSplit* GW_CDECL CreateEquipSplit(IKernel* kernel, IModuleManager* manager, const char* name);
GW_EXPORT IEquipExchange* GW_CDECL CreateEquipExchange(IKernel* kernel, IModuleManager* manager,
                                                       const char* name);
GW_EXPORT IEquipLock* GW_CDECL CreateEquipLock(IKernel* kernel, IModuleManager* manager, const char* name);
// The export and its module name are both without the word System that the interface carries, so
// neither can be derived from the interface name.
GW_EXPORT IEquipSuitSystem* GW_CDECL CreateEquipSuit(IKernel* kernel, IModuleManager* manager, const char* name);
GW_EXPORT IHpMpContainer* GW_CDECL CreateHpMpContainer(IKernel* kernel, IModuleManager* manager,
                                                       const char* name);
GW_EXPORT IReputationSystem* GW_CDECL CreateReputationSystem(IKernel* kernel, IModuleManager* manager,
                                                             const char* name);
GW_EXPORT IEquipOther* GW_CDECL CreateEquipOther(IKernel* kernel, IModuleManager* manager, const char* name);
}

// The 18 exports in the order of the module table, each with the module name a client gives it:
// X(factory, module name).
#define GW_MODULE_EXPORTS(X)                                                                                  \
    X(CreateEquipRefine, "EquipRefine")                                                                       \
    X(CreateFightingCapabilitySystem, "FightingCapabilitySystem")                                             \
    X(CreateEquipCardCompose, "EquipCardCompose")                                                             \
    X(CreateEquipBeset, "EquipBeset")                                                                         \
    X(CreateEquipCardDecompose, "EquipCardDecompose")                                                         \
    X(CreateStoneSplit, "StoneSplit")                                                                         \
    X(CreateEquipRaise, "EquipRaise")                                                                         \
    X(CreateEquipGodBlessCast, "EquipGodBlessCast")                                                           \
    X(CreateEquipAttrMerge, "EquipAttrMerge")                                                                 \
    X(CreateEquipAttrRepair, "EquipAttrRepair")                                                               \
    X(CreateEquipEmbroider, "EquipEmbroider")                                                                 \
    X(CreateEquipSplit, "EquipSplit")                                                                         \
    X(CreateEquipExchange, "EquipExchange")                                                                   \
    X(CreateEquipLock, "EquipLock")                                                                           \
    X(CreateEquipSuit, "EquipSuit")                                                                           \
    X(CreateHpMpContainer, "HpMpContainer")                                                                   \
    X(CreateReputationSystem, "ReputationSystem")                                                             \
    X(CreateEquipOther, "EquipOther")
