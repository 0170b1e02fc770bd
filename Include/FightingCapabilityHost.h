// Host components that only the fighting-capability module calls, the rows its capability provider fills,
// and the host's record of an inspected player. The record is the host's: the library only reads it.
#pragma once

#include "HostItems.h"
#include "ItemRecords.h"

// ---- components ----

class IPet {
public:
    // A record whose name text starts at byte 16, or null.
    virtual const unsigned char* GW_THISCALL GetNameRecord() = 0;
    // Compared with IItemView::GetUid of the pet's view.
    virtual uint64_t GW_THISCALL GetUid() = 0;
};

class PetManager : public IModule {
public:
    // The own pet in slot 0..4, or null.
    virtual IPet* GW_THISCALL GetPet(int slot, int a) = 0;
    // The pet's k-th equipped item (k = 0..5), or null.
    virtual IItemView* GW_THISCALL GetPetEquipment(int slot, int k) = 0;
};

// Three sources of the capability base; the library only adds what they answer.
class BaseValueSourceA : public IModule {
public:
    virtual int GW_THISCALL GetValue() = 0;
};

class BaseValueSourceB : public IModule {
public:
    virtual int GW_THISCALL GetValue() = 0;
};

class BaseValueSourceC : public IModule {
public:
    virtual int GW_THISCALL GetValue() = 0;
};

// Converted. Called with the pointer fields of a tooltip record after a tooltip was answered.
class PointerService {
public:
    virtual void GW_THISCALL TrackPointer(int32_t* x, int32_t* y) = 0;
};

namespace gw {

// ---- CategoryRow: what CapabilityProvider::FillCategoryRows writes ----
// 40 bytes: +0 int32 first (read), +4 int32 second (written by the module), 32 bytes not read.
// The provider is always handed kCategoryRowCapacity rows and must not write more; the module reads no
// more rows than the category keeps, whatever count the provider answers.
struct CategoryRow {
    int32_t first;
    int32_t second;
    unsigned char rest[32];
};
static_assert(sizeof(CategoryRow) == 40);
inline constexpr int kCategoryRowCapacity = 128;

// ---- InspectedPlayerRecord (IInfoSystem::GetInspectedPlayer) ----
namespace Inspected {
inline constexpr int Total = 0x1271;         // int32, the inspected player's total
inline constexpr int Summary = 0x25c8;       // 346 bytes, below
inline constexpr int EquipViews = 0x2a7c;    // IItemView*[19], null = empty
inline constexpr int SkillMap = 0x2b98;      // 12-byte header, below
inline constexpr int ContainerNames = 0x2ba4; // char[5][32]
inline constexpr int ContainerNameSize = 32;
inline constexpr int Size = ContainerNames + 5 * ContainerNameSize;
static_assert(Size == 0x2c44);
} // namespace Inspected

// The summary, offsets from its start.
namespace InspectedSummary {
inline constexpr int Size = 346;
inline constexpr int LevelPart = 0x0;
inline constexpr int PartB = 0x4;
inline constexpr int PartC = 0x8;
inline constexpr int Category6 = 0x18;
inline constexpr int PetCount = 0x6c;
inline constexpr int Pets = 0x70; // entry k: three int32 detail lines, then char[13] name
inline constexpr int PetEntrySize = 25;
inline constexpr int PetLines = 3;
inline constexpr int PetName = 12;
inline constexpr int PetNameSize = 13;
inline constexpr int ContainerCount = 0xed;
inline constexpr int Containers = 0xf1; // entry k: four int32 parts, 4 bytes not read
inline constexpr int ContainerEntrySize = 20;
inline constexpr int PartD = 0x155;
inline constexpr int PartE = 0x159; // uint8
static_assert(Pets + 5 * PetEntrySize <= ContainerCount);
static_assert(Containers + 5 * ContainerEntrySize == PartD && PartE + 1 == Size);
} // namespace InspectedSummary

inline constexpr int kInspectedEntries = 5; // pets and container items a summary holds

// The skill map at +0x2b98: a 12-byte header {uint32 reserved; const InspectedSkillNode* nodes;
// int32 count}, count at +0x2ba0. The nodes are an array of count entries, one per skill category
// (in category order); each points to its category's entries. The library looks categories up and never
// changes the map.
struct InspectedSkillEntry {
    int32_t a;     // not read
    int32_t value;
    int32_t b;     // not read
};
static_assert(sizeof(InspectedSkillEntry) == 12);

struct InspectedSkillNode {
    int32_t category;
    int32_t entryCount;
    const InspectedSkillEntry* entries;
};

namespace InspectedSkillMapHeader {
inline constexpr int Reserved = 0x0;
inline constexpr int Nodes = 0x4;
inline constexpr int Count = 0x8;
inline constexpr int Size = 12;
} // namespace InspectedSkillMapHeader
static_assert(Inspected::SkillMap + InspectedSkillMapHeader::Count == 0x2ba0);
static_assert(Inspected::SkillMap + InspectedSkillMapHeader::Size == Inspected::ContainerNames);

template <class T>
inline T* ReadPointer(const unsigned char* record, int offset)
{
    // The host's records hold 32-bit pointers.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(ReadField<uint32_t>(record, offset)));
}

inline int32_t inspectedTotal(const unsigned char* r) { return ReadField<int32_t>(r, Inspected::Total); }
inline const unsigned char* inspectedSummary(const unsigned char* r) { return r ? r + Inspected::Summary : nullptr; }
inline IItemView* inspectedEquipView(const unsigned char* r, int i)
{
    return (i >= 0 && i < kEquippedPositions) ? ReadPointer<IItemView>(r, Inspected::EquipViews + 4 * i) : nullptr;
}
inline int32_t inspectedSkillNodeCount(const unsigned char* r)
{
    return ReadField<int32_t>(r, Inspected::SkillMap + InspectedSkillMapHeader::Count);
}
// The node of a category, or null when the map has none (an absent category is an empty list).
inline const InspectedSkillNode* findInspectedSkillNode(const unsigned char* r, int category)
{
    const int32_t count = inspectedSkillNodeCount(r);
    const auto* nodes = ReadPointer<const InspectedSkillNode>(r, Inspected::SkillMap + InspectedSkillMapHeader::Nodes);
    if (!nodes || count <= 0)
        return nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (nodes[i].category == category)
            return &nodes[i];
    return nullptr;
}
// Container item name i (at most 32 bytes, not always terminated); copy it with a bound.
inline const char* inspectedContainerName(const unsigned char* r, int i)
{
    return (r && i >= 0 && i < kInspectedEntries)
               ? reinterpret_cast<const char*>(r + Inspected::ContainerNames + Inspected::ContainerNameSize * i)
               : nullptr;
}

// Summary fields (s = inspectedSummary(record), or zeros).
inline int32_t summaryPetCount(const unsigned char* s)
{
    return clampCount(ReadField<int32_t>(s, InspectedSummary::PetCount), kInspectedEntries);
}
inline int32_t summaryPetLine(const unsigned char* s, int k, int line)
{
    return ReadField<int32_t>(s, InspectedSummary::Pets + InspectedSummary::PetEntrySize * k + 4 * line);
}
// Pet name k: 13 bytes, not always terminated.
inline const char* summaryPetName(const unsigned char* s, int k)
{
    return s ? reinterpret_cast<const char*>(s + InspectedSummary::Pets + InspectedSummary::PetEntrySize * k +
                                             InspectedSummary::PetName)
             : nullptr;
}
inline int32_t summaryContainerCount(const unsigned char* s)
{
    return clampCount(ReadField<int32_t>(s, InspectedSummary::ContainerCount), kInspectedEntries);
}
inline int32_t summaryContainerPart(const unsigned char* s, int k, int part)
{
    return ReadField<int32_t>(s, InspectedSummary::Containers + InspectedSummary::ContainerEntrySize * k + 4 * part);
}

} // namespace gw
