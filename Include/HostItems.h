// The host's item, data-table, actor and network services as the modules call them. Every pointer a
// component answers may be null. Records (ItemTemplate, ItemData, EquipData) are read through
// ItemRecords.h, never by casting.
#pragma once

#include "HostFramework.h"

class IItemSystem;
class IItemContainer;
class IItemView;
class IItemLink;
class IItem;
class IEquipItem;
class IDataTable;
class IActor;
class IActorStates;
class IActorModel;
class IBackdrop;
struct SkillLevelRecord;
class IPlayerSkill;
struct MaterialStackList;

class IItemLogic : public IModule {
public:
    virtual IItemSystem* GW_THISCALL GetItemSystem() = 0;
    // Kind 0 makes a display copy tied to a held item by IItemLink::SetSource; kind 2 an equipment preview.
    // The view belongs to the module that made it.
    virtual IItemView* GW_THISCALL CreateItemView(int kind, int typeId) = 0;
    virtual IItemView* GW_THISCALL CreateTemplateView(int typeId) = 0;
    virtual int GW_THISCALL GetTypeKind(int typeId) = 0;
    virtual IItemView* GW_THISCALL GetViewAt(int container, int index) = 0;
    virtual const unsigned char* GW_THISCALL GetTemplate(int typeId) = 0;
    virtual const char* GW_THISCALL GetAttrName(int attributeId) = 0;
    virtual IItemContainer* GW_THISCALL GetContainer(int containerId) = 0;
    virtual const char* GW_THISCALL GetItemName(int typeId) = 0;
    virtual void GW_THISCALL ConvertLocation(int* a, int* b, int* c) = 0;
    // Byte 0 of an item location key (1 for the bag).
    virtual uint8_t GW_THISCALL GetContainerCode(int containerId) = 0;
    virtual void GW_THISCALL RefreshItem(void* item, int a) = 0;
    virtual void GW_THISCALL QueryItemCount(int typeId, int a, int b, int c, int* count) = 0;
    // Chooses stacks of the material (UseClass, use code) whose counts add up to needed and fills both lists
    // in step (MaterialStacks.h); mode 1 only unbound stacks, 2 bound ones too. Negative: the bag cannot
    // supply the number, and the lists are not read.
    virtual int GW_THISCALL PickMaterialStacks(int useClass, int useCode, MaterialStackList* cells,
                                               MaterialStackList* counts, int needed, int mode, int flag) = 0;
    virtual bool GW_THISCALL PickMaterials(void* keyList, int* count, int needed, int a, int preferBound) = 0;
    // Bag index or -1; callers try variant 0, then 1.
    virtual int GW_THISCALL FindItem(int container, int a, int useCode, int variant, int level) = 0;
    virtual int GW_THISCALL CountItems(int container, int a, int useCode, int b, int level) = 0;
    virtual int GW_THISCALL CountInBag(int typeId) = 0;
    // Draws a number in the cell being drawn (colour 0xFFFFFFFF or 0xFFFF0000).
    virtual void GW_THISCALL DrawCount(void* record, int n, unsigned int colour, int a) = 0;
    virtual int GW_THISCALL GetGold() = 0;
    virtual int GW_THISCALL GetMoney() = 0;
    // Added to GetMoney before a cost is compared.
    virtual int GW_THISCALL GetExtraMoney() = 0;
    virtual bool GW_THISCALL IsExpired(IItemView* view, int a) = 0;
    // Ends the host's item-use mode after a tool or material was applied.
    virtual void GW_THISCALL EndItemUse() = 0;
    // 0 usable, 1 refused (message 20158), 2 refused as material (message 20484).
    virtual int GW_THISCALL CheckItem(IItemView* view) = 0;
    virtual int GW_THISCALL GetAttrDivisor(int attributeId) = 0;
};

class IItemSystem : public IModule {
public:
    virtual IItemContainer* GW_THISCALL GetContainer(int containerId, int a) = 0;
    virtual IItemView* GW_THISCALL GetView(int container, int a, int index) = 0;
    virtual IItem* GW_THISCALL GetItem(int container, int a, int index) = 0;
};

class IItemContainer {
public:
    virtual int GW_THISCALL GetId() = 0;
    virtual int GW_THISCALL GetCellCount() = 0;
    virtual int GW_THISCALL GetFreeCount() = 0;
    virtual void GW_THISCALL PutItemCount(int cell, IItemView* view, int count, int a) = 0;
    virtual void GW_THISCALL PutItem(int cell, IItemView* view, int count) = 0;
    virtual IItemView* GW_THISCALL GetView(int cell) = 0;
    virtual bool GW_THISCALL IsOccupied(int cell) = 0;
    virtual void GW_THISCALL Refresh(int a, int b) = 0;
    virtual void GW_THISCALL ClearCell(int cell) = 0;
    virtual void GW_THISCALL RemoveView(int cell) = 0;
    virtual void GW_THISCALL ClearAll() = 0;
    virtual int GW_THISCALL FindItems(int a, int typeId, int* positions, int max) = 0;
    // Marks a bag cell whose item a dialog holds (state = the view's count property); 0 unmarks.
    virtual void GW_THISCALL MarkCell(int cell, int state) = 0;
};

class IItemView {
public:
    virtual void GW_THISCALL Release() = 0;
    virtual int GW_THISCALL GetTypeId() = 0;
    virtual int GW_THISCALL GetKind() = 0;
    virtual const unsigned char* GW_THISCALL GetTemplate() = 0;
    // The view takes a copy of the 257-byte record.
    virtual void GW_THISCALL SetItemData(const unsigned char* itemData, int size) = 0;
    virtual const unsigned char* GW_THISCALL GetItemData() = 0;
    // An IItem for a held item, an IItemLink for a display copy, or null (see HeldItem / DisplayLink). For a
    // view made with another kind (an equipment preview, a gem, a missing material) either interface of the
    // one object behind it (see MadeViewItem / MadeViewLink).
    virtual void* GW_THISCALL GetItem() = 0;
    virtual void GW_THISCALL SetProperty(int property, int value) = 0;
    virtual int GW_THISCALL GetProperty(int property) = 0;
    virtual void GW_THISCALL SetUid(uint32_t low, uint32_t high) = 0;
    virtual uint64_t GW_THISCALL GetUid() = 0;
};

class IItemLink {
public:
    virtual void GW_THISCALL Draw(void* record, int a, int b, int c, int d, int e, int f, int g) = 0;
    virtual const char* GW_THISCALL GetTooltip(void* record, int a, int b) = 0;
    virtual IItemView* GW_THISCALL GetView() = 0;
    virtual const unsigned char* GW_THISCALL GetItemData() = 0;
    virtual void GW_THISCALL SetSource(int container, int index) = 0;
    virtual void* GW_THISCALL GetItemObject() = 0;
    virtual IItem* GW_THISCALL GetSourceItem() = 0;
    virtual int GW_THISCALL GetSourceKind() = 0;
    virtual int GW_THISCALL GetSourceContainer() = 0;
    virtual int GW_THISCALL GetSourcePos() = 0;
};

// IItem and IEquipItem carry one list of operations in one order: IEquipItem is the same object seen as
// equipment, so each operation sits in the same slot of both vtables.
#define GW_HELD_ITEM_OPERATIONS                                                                               \
    virtual IItemView* GW_THISCALL GetView() = 0;                                                             \
    virtual void GW_THISCALL GetNames(char* a, int aSize, char* b, int bSize) = 0;                            \
    virtual int GW_THISCALL GetGrade() = 0;                                                                   \
    virtual int GW_THISCALL GetEquipPos() = 0;                                                                \
    virtual bool GW_THISCALL CheckEquip(int a, int flag) = 0;                                                 \
    virtual bool GW_THISCALL CanInlay() = 0;                                                                  \
    virtual bool GW_THISCALL CheckSplit() = 0;                                                                \
    virtual bool GW_THISCALL HasUseCost() = 0;                                                                \
    virtual bool GW_THISCALL IsEquipReady() = 0;                                                              \
    virtual int GW_THISCALL GetRowIndex() = 0;                                                                \
    virtual int GW_THISCALL GetRefineLevel() = 0;                                                             \
    virtual int GW_THISCALL GetCountFactor() = 0;                                                             \
    virtual const unsigned char* GW_THISCALL GetTemplate() = 0;                                               \
    virtual const unsigned char* GW_THISCALL GetEquipData() = 0;                                              \
    virtual bool GW_THISCALL IsShownOnModel() = 0;                                                            \
    virtual bool GW_THISCALL IsLockable() = 0;

class IItem {
public:
    GW_HELD_ITEM_OPERATIONS
};

// The same object as an IItem, seen as equipment: reached only through AsEquipItem.
class IEquipItem {
public:
    GW_HELD_ITEM_OPERATIONS
};

// The host's item seen as equipment: null for no item, an item that is no equipment, or an object that
// carries no run-time type information. The host's objects are polymorphic objects of the host's compiler:
// the DLL reads the Microsoft type information (the complete-object locator before the vtable and its class
// hierarchy, the base found by its decorated name); the Linux shared object asks the Itanium ABI's
// dynamic_cast, which every Linux host shares. Never cast a host object otherwise.
#if defined(_WIN32)
IEquipItem* AsEquipItem(IItem* item); // common/HostCast.cpp
#else
inline IEquipItem* AsEquipItem(IItem* item) { return item ? dynamic_cast<IEquipItem*>(item) : nullptr; }
#endif
// The object behind a view of a held item.
inline IItem* HeldItem(IItemView* view) { return view ? static_cast<IItem*>(view->GetItem()) : nullptr; }
// The object behind a display copy (kind 0).
inline IItemLink* DisplayLink(IItemView* view) { return view ? static_cast<IItemLink*>(view->GetItem()) : nullptr; }

// The object behind a view a module made with a kind other than the display copy's, seen as an item or as
// a link. GetItem may answer either interface of it, and the client's class may list the two in either
// order, with data between them: the bridge finds the complete object from the interface answered, then
// the wanted base in it. Null for null, an object without that interface, or one without run-time type
// information (the DLL reads the Microsoft type information as AsEquipItem does; the Linux shared object
// takes the complete object and its type from the Itanium vtable and asks the C++ run time for the base).
IItemLink* AsItemLink(void* item); // common/HostCast.cpp
IItem* AsItem(void* item);         // common/HostCast.cpp
inline IItemLink* MadeViewLink(IItemView* view) { return view ? AsItemLink(view->GetItem()) : nullptr; }
inline IItem* MadeViewItem(IItemView* view) { return view ? AsItem(view->GetItem()) : nullptr; }

class IResourceMgr : public IModule {
public:
    // Pointer to the packed row, key first, or null.
    virtual const unsigned char* GW_THISCALL GetRow(int table, int key, int keyBytes) = 0;
    virtual IDataTable* GW_THISCALL GetTable(int table) = 0;
};

class INamedTableMgr : public IModule {
public:
    virtual IDataTable* GW_THISCALL GetTable(const char* tableName) = 0;
};

class IDataTable {
public:
    virtual const unsigned char* GW_THISCALL FindRow(int key, int keyBytes) = 0;
    virtual const unsigned char* GW_THISCALL GetRowAt(int index) = 0;
    virtual int GW_THISCALL GetRowCount() = 0;
};

// Converted.
class IActorMgr {
public:
    // (id, 2, 1001, appearance A, appearance B, 0): the new actor, which the manager keeps and FindActor(id)
    // answers until the host drops it (the module then sees 2700/3 or 3500/103); null when none was made.
    virtual IActor* GW_THISCALL CreateActor(int id, int a, int b, int appearanceA, int appearanceB, int c) = 0;
    virtual IActor* GW_THISCALL GetLocalPlayer() = 0;
    virtual IActor* GW_THISCALL GetLocalPet() = 0;
    virtual IActor* GW_THISCALL FindActor(int id) = 0;
    virtual bool GW_THISCALL IsBusy() = 0;
    virtual int GW_THISCALL NewActorId() = 0;
};

class IActor {
public:
    virtual void GW_THISCALL GetScreenPos(int out[2]) = 0;
    virtual int GW_THISCALL GetId() = 0;
    virtual void GW_THISCALL SetAppearanceA(int value) = 0;
    virtual int GW_THISCALL GetAppearanceA() = 0;
    virtual void GW_THISCALL SetAppearanceB(int value) = 0;
    virtual int GW_THISCALL GetAppearanceB() = 0;
    virtual IActorModel* GW_THISCALL GetModel() = 0;
    // The capability value is published as property 147.
    virtual void GW_THISCALL SetProperty(int id, int value) = 0;
    // Property 103 is the level.
    virtual int GW_THISCALL GetProperty(int id, int a) = 0;
    virtual IActorStates* GW_THISCALL GetStates() = 0;
};

class IActorStates {
public:
    virtual bool GW_THISCALL CanEnter(int state, int a, int b, int c, int d) = 0;
    virtual bool GW_THISCALL CanEnterState(int state) = 0;
    virtual void GW_THISCALL Enter(int state, int a, int b, int c, int d) = 0;
    virtual void GW_THISCALL Leave(int state) = 0;
};

// The model of an actor. The outfit preview places, turns, dresses and draws the preview actor's model.
class IActorModel {
public:
    virtual void GW_THISCALL SetPosition(int x, int y) = 0;
    // Answers the model's own two int32 {x, y} (read at once; may be null).
    virtual const int32_t* GW_THISCALL GetPosition() = 0;
    // 0 while the model is drawn into a control, 1 to put it back into the scene.
    virtual void GW_THISCALL SetSceneFlag(int flag) = 0;
    // Fills four int32 (a = 1); the fourth is the height a floating number rises above the actor.
    virtual void GW_THISCALL GetExtent(int out[4], int a) = 0;
    virtual void GW_THISCALL SetRotation(float degrees) = 0;
    virtual float GW_THISCALL GetRotation() = 0;
    // (0, -1, 1, 0, rotation in degrees).
    virtual void GW_THISCALL Render(int a, int b, int c, int d, float degrees) = 0;
    virtual void GW_THISCALL SetBaseAppearance(int appearanceA, int appearanceB) = 0;
    // Dresses the model with an item of that template at that refine level.
    virtual void GW_THISCALL PutOnItem(const unsigned char* itemTemplate, int appearanceB, int appearanceA,
                                       int refineLevel) = 0;
    // Position 0..18 back to the bare look of appearance B.
    virtual void GW_THISCALL ResetPart(int position, int appearanceB) = 0;
};

// Converted.
class IEntityMgr {
public:
    // Takes the effect over: it plays on the actor and the host releases it (ActorAttach.h).
    virtual void GW_THISCALL AttachEffect(IEffect* effect, int attachPoint) = 0;
    // The backdrop drawn behind the outfit preview, or null (IBackdrop: OutfitHost.h).
    virtual IBackdrop* GW_THISCALL GetBackdrop() = 0;
};

class INPCSystem : public IModule {
public:
    virtual uint32_t GW_THISCALL GetTalkingNpcId() = 0;
};

class IPWorldSystem : public IModule {
public:
    // Added to the capability base.
    virtual int GW_THISCALL GetCapabilityPart() = 0;
};

class ISkillPoints : public IModule {
public:
    virtual int GW_THISCALL GetPoints() = 0;
};

class ISkillLevels : public IModule {
public:
    virtual int GW_THISCALL GetSkillValue(int skillId) = 0;
    virtual int GW_THISCALL GetSkillLevel(int skillId) = 0;
};

// Converted.
class ISkillRecords {
public:
    // Key: skill id x 1000 + level.
    virtual const SkillLevelRecord* GW_THISCALL FindSkillRecord(int key) = 0;
    // Called in this order when the split-tool pick is confirmed.
    virtual void GW_THISCALL SetPickItem(int value) = 0;
    virtual void GW_THISCALL SetPickContainer(int value) = 0;
    virtual void GW_THISCALL SetPickIndex(int value) = 0;
    virtual void GW_THISCALL SetPickExtra(int value) = 0;
};

class CapabilityProvider : public IModule {
public:
    virtual IPlayerSkill* GW_THISCALL FindSkill(int skillId, int a, int b) = 0;
    // Number of rows filled into the caller's buffer, which holds gw::kCategoryRowCapacity CategoryRows
    // (FightingCapabilityHost.h); the count may be more than was written and is bounded by the caller.
    virtual int GW_THISCALL FillCategoryRows(int category, void* rowBuffer, int* count) = 0;
};

class IPlayerSkill {
public:
    virtual int GW_THISCALL GetLevel() = 0;
    virtual int GW_THISCALL GetExtraValue() = 0;
    virtual const SkillLevelRecord* GW_THISCALL GetRecord() = 0;
};

class ISafeLock : public IModule {
public:
    // With a buffer (a = 1): clears the operation under its check id, then sends the buffer as that message.
    // (24, 0, null, 0, 0, -1) only clears check id 24 and answers with 5400/4 or 5400/2.
    virtual int GW_THISCALL ConfirmAndSend(int checkId, int message, unsigned char* buffer, int a, int extra,
                                           int b) = 0;
};

class IPacketSender : public IModule {
public:
    // Sends the send buffer's content as that server message.
    virtual int GW_THISCALL SendPacket(int message, int a, int b, int c) = 0;
    virtual void GW_THISCALL SendSwitch(int a, int on, int mode) = 0;
    virtual void GW_THISCALL Refresh(int a) = 0;
    // Byte 0 is the operation code; the caller fills the payload in place.
    virtual unsigned char* GW_THISCALL GetSendBuffer() = 0;
};
